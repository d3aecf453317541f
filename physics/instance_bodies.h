#pragma once

#include "core/math/quaternion.h"
#include "core/math/vector.h"

struct Instance;

// The bodies and collision geometries of an instance, as the instances move
// them and ask them.

// Moves the instance's collision geometries to its new segment matrices.
void PHYS_UpdateInstanceGeoms(Instance* instance);
// Sets a body's orientation and refreshes its geometries.
void PHYS_SetBodyQuaternion(void* body, const Quaternion& rotation);
// The body's linear velocity in world units per frame.
Vector PHYS_GetBodyLinearVel(void* body);
// Tests give bodies a velocity; null takes it back (bodies at rest).
void PHYS_ScriptBodyVelocity(const Vector* velocity);
