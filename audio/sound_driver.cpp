#include "audio/sound_driver.h"

// The mixer comes with the audio layer; until then there is nothing to close.
void SNDDRV_Shutdown() {}
