#pragma once

// Closes the sound driver; safe when it was never opened.
void SNDDRV_Shutdown();
