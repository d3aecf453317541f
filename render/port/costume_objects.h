#pragma once
#include <cstdint>

// The heroine's costume and cinematic figures on the shader path: each
// instance of the unit whose object name holds "cine_nyra" or
// "costume_nyra" and that is not hidden gets its scene object once, drawn
// per frame at the instance's matrix. Called every game frame; nothing on
// the fixed path or without a scene.
void GFX_BindCostumeObjects(int32_t unitId);
// Whether an object name names a costume figure.
bool GFX_IsCostumeName(const char* name);
