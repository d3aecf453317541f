#pragma once
#include <cstdint>

#include "core/math/vector.h"
#include "core/memory/ptr32.h"

struct Instance;
struct TacticalModule;
struct AiClock;

// Shared condition tests and time services of the enemies' tactical
// decisions.

// Radius squared strictly above the planar distance squared: a radius of 0
// never holds.
bool AI_IsWithinDistance2D(const Vector& a, const Vector& b, float radius);
// The instance's animation of that row turns or moves its root.
bool ENEMY_AnimHasRootMotion(Instance* instance, int32_t row);
bool ENEMY_TestAnimCondition(Instance* instance, const int16_t* condition);
// Three pairs of references to animation rows, null ones absent: some pair
// has both rows moving the root.
bool AI_TestConditionPairs(const Ptr32<int16_t>* pairs, Instance* instance);
bool ENEMY_IsCurrentState(Instance* instance, int32_t channel, int32_t row);
bool AI_BitIsClear(const uint32_t* bits, int32_t bit);
void AI_SetTimeWindow(TacticalModule* module, const AiClock& now, int32_t category, int32_t a, int32_t b,
                      bool setGlobal, int32_t globalSeconds);
