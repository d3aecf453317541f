#pragma once
#include <cstdint>

// A fade of the whole screen toward percent (100 = black) over frames, drawn
// by the port at the end of each frame; (0, 0) ends it.
void FX_StartScreenFade(int32_t percent, int32_t frames);
