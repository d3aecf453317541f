#pragma once
#include <cstdint>

#include "core/math/matrix.h"
#include "core/math/quaternion.h"

struct RigidBody;

// The last stages of an island's step: each body takes its external forces,
// is held under the speed and spin limits and moves, a fast one stopped
// short of thin geometry by a sweep along its move; then the island sleeps
// when all its bodies stayed still for the world's sleep time.

// Above these the integrator scales a velocity down so that its largest
// component equals the limit, with a warning naming the body.
constexpr float kBodySpeedLimit = 600.0f;
constexpr float kBodySpinLimit = 1.5f;

// Forces (invInertia: the body's inverse inertia in world axes), limits and
// the move; a body frozen for the step is left alone.
void PHYS_IntegrateBody(RigidBody* body, const Matrix& invInertia, float dt);
// The placement after dt, with continuous collision for a body whose
// geometries ask for it; an asleep body stays.
void PHYS_MoveBody(RigidBody* body, float dt);
// normalize(q + dt/2 · (ω, 0)·q).
Quaternion PHYS_PredictOrientation(const RigidBody* body, float dt);
// The step's forces are cleared (the accumulators too unless keepForces);
// the island's shared timer counts down while every body is still and
// sleeps at 0, else starts again from sleepTime.
void PHYS_UpdateSleep(RigidBody* const* bodies, int32_t count, float dt, int32_t keepForces, float sleepTime);
// Told of each awake body as its island falls asleep at the end of its
// countdown (the objects layer reports its objects' rests); not told of an
// island woken by a touch that sleeps again without having counted down.
// None by default.
using PhysSleepListener = void (*)(RigidBody* body);
void PHYS_SetSleepListener(PhysSleepListener listener);
