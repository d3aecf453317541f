#pragma once
#include <cstdint>

struct Instance;

// Physical objects as the frame's draw uses them.

// Whether the instance's object data is a physical-object block of that
// family (31 soft bodies, 36 ropes).
bool PHYSOB_IsFamily(const Instance* instance, int32_t family);
// Tests answer the family question; null takes the answer back (none).
using PhysobFamilyScript = bool (*)(const Instance* instance, int32_t family);
void PHYSOB_ScriptFamilies(PhysobFamilyScript script);
// Family 33 is a water volume: its class data begins with the height of
// its surface.
constexpr int32_t kPhysobWaterVolume = 33;
float PHYSOB_GetWaterSurfaceHeight(const Instance* instance);
struct RopeProxy;
// The rope a family-31 object strings, or null.
RopeProxy* PHYSOB_GetRopeProxy(Instance* instance);
// Draws a rope physical object.
void PHYSOB_DrawRope(Instance* instance);

struct GameTracker;
struct Intro;

// The physical class's init and de-init: installs the family's handlers.
void PHYSOB_Init(Instance* instance, GameTracker* tracker);
// The intro data blocks of the physical families (types 2, 7, 10, 12, 13,
// 14, 16, 18), given the data behind the type word.
void PHYSOB_ApplyIntroBlock(Instance* instance, void* data);
// Copies an intro's placement (position and rotation) to another and applies
// the source's sound settings.
void PHYSOB_CopyPlacement(const Intro* source, Intro* destination);
// The per-frame step of physical objects that hold the hook's state.
void PHYSOB_FrameHook(Instance* instance, GameTracker* tracker);
// Families 30 and 34 keep sub-part instances in their class data: up to
// capacity of them go to parts; answers how many.
constexpr int32_t kPhysobMaxSubParts = 16;
int32_t PHYSOB_GetSubParts(Instance* instance, Instance** parts, int32_t capacity);
