#pragma once

// The multiplexed-stream player's two folders: where sound streams are looked
// for, and the second folder tried after it. Both end with a backslash.
void MUL_SetFolders(const char* streamFolder, const char* secondFolder);
const char* MUL_GetStreamFolder();
const char* MUL_GetSecondFolder();
