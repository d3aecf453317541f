#pragma once
#include <cstdint>

// The weather's lightning as the unit fog reads it each drawn frame: a
// flash level from 0 (none) to 4096, the flash colour (channels 0 to 255)
// and a fog level that pulls the fog in while the flash lasts.
struct LightningValues {
    int32_t flashLevel;
    float colour[3];
    int32_t fogLevel;
};

const LightningValues& FX_GetLightning();
// The weather effects set it; they come with the effects subsystem.
void FX_SetLightning(const LightningValues& values);
