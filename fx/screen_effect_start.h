#pragma once
#include <cstdint>

// Starts one of the effects subsystem's screen effects with three
// parameters. The effects come with their subsystem; until then the call is
// noted and nothing is drawn.
void FX_StartScreenEffect(int32_t a, int32_t b, int32_t c);
