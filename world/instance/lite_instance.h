#pragma once
#include <cstdint>

#include "core/math/vector.h"

struct Instance;
struct Intro;

// Light-weight instances: records without handlers, in a pool of their own.

// Builds the pool (engine start and every level start).
void LITE_InitPool();
// A light-weight instance for an intro whose object asks for one; null
// when none can be made.
Instance* INSTANCE_BirthLiteFromIntro(Intro* intro, int32_t unitId);
// Light-weight instances of a unit: moved with it, removed when it goes.
void LITE_MoveUnit(int32_t unitId, const Vector& offset);
void LITE_RemoveUnit(int32_t unitId);
// The per-frame pass of the light-weight instances.
void LITE_UpdateAll();
// Whether a light-weight instance uses the object.
bool LITE_UsesObject(int32_t objectId);
