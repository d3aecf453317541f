#pragma once
#include <cstdint>

struct Instance;

// Physical objects as the frame's draw uses them.

// Whether the instance's object data is a physical-object block of that
// family (31 soft bodies, 36 ropes).
bool PHYSOB_IsFamily(const Instance* instance, int32_t family);
// Draws a rope physical object.
void PHYSOB_DrawRope(Instance* instance);
