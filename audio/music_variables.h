#pragma once
#include <cstdint>

// The 256 music variables: bytes that sequences read and that signals,
// sound markers, attack waves and level code set.
void MUSIC_SetVariable(int32_t n, int32_t value);
int32_t MUSIC_GetVariable(int32_t n);
// The variables, for the sequencer.
uint8_t* MUSIC_Variables();
