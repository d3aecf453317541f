#pragma once
#include <cstdint>

struct PhysicsWorld;

// The solver stage of a step (dt > 0): islands of bodies joined by joints
// and contacts are solved and integrated, then put to sleep when still.
// keepForces keeps the bodies' accumulators for a following step.
void PHYS_SolveIslands(PhysicsWorld* world, float dt, int32_t keepForces);
