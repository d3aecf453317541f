#pragma once
#include <cstdint>

// The music sequencer as the level's music services use it: music is chosen
// by name for a music slot (the empty name plays nothing), with fade times in
// frames. The sequencer comes with the audio layer; until then the requests
// are only noted.
void MUSIC_Play(int32_t slot, const char* name, int32_t fadeOut, int32_t fadeIn);
void MUSIC_Select(int32_t slot, const char* name, int32_t frames);
