/*
 * Keeps the variables in one byte table: a write stores the low eight bits, so 256 becomes 0, and
 * indices outside are ignored or read as 0.
 */
#include "audio/music_variables.h"

namespace {

constexpr int32_t kMusicVariableCount = 256;
uint8_t s_musicVariables[kMusicVariableCount];

}  // namespace

void MUSIC_SetVariable(int32_t n, int32_t value) {
    if (n >= 0 && n < kMusicVariableCount) s_musicVariables[n] = uint8_t(value);
}

int32_t MUSIC_GetVariable(int32_t n) {
    return n >= 0 && n < kMusicVariableCount ? s_musicVariables[n] : 0;
}

uint8_t* MUSIC_Variables() {
    return s_musicVariables;
}
