#pragma once
#include <cstdint>

// The overlay that soaks and stains the heroine's model.
void FX_SoakPlayer(int32_t fresh);
void FX_StainPlayer(int32_t selector, int32_t amount, int32_t passes);
