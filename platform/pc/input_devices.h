#pragma once

// Destroys the input manager; safe when none was created.
void INPUT_Shutdown();
// True when a pad was plugged in or out since the last check; the platform
// tick then rescans.
bool INPUT_CheckPadConnections();
// Enumerates the devices again and chooses a pad.
void INPUT_Rescan();
// The input manager's use-mouse switch: the mouse drives play (the window
// then captures the pointer). False without a manager.
bool INPUT_IsMouseEnabled();
