#include "audio/sound.h"

// Sounds and the sound information come with the audio layer; until then
// nothing plays.
int32_t SOUND_Play(int32_t) {
    return 0;
}

int32_t SOUND_GetCountdownSoundId() {
    return 0;
}
