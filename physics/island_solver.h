#pragma once
#include <cstdint>

#include "core/math/vector.h"

struct PhysicsRows;
struct PhysicsWorld;

// The solver stage of a step (dt > 0): the awake bodies are split into
// islands joined by joints and by contacts between two movable bodies; each
// island gets gravity, its forces and damping, has its joint and contact
// rows solved by projected Gauss-Seidel on row forces, warm-started from
// last step's answers, then its bodies are integrated and the island is put
// to sleep when it stayed still. keepForces keeps the bodies' accumulators
// for a following step.
void PHYS_SolveIslands(PhysicsWorld* world, float dt, int32_t keepForces);
// One island from the world's island lists.
void PHYS_IntegrateIsland(PhysicsWorld* world, int32_t bodies, int32_t joints, int32_t contacts, float dt);

// The solver's two passes over an island's rows, with acceleration holding
// a linear and an angular vector per island body. Prepare computes each
// row's inverse-mass Jacobian, right-hand side and inverse diagonal, then
// turns the rows' starting impulses into accelerations; iterate relaxes the
// rows in order, clamping each impulse to its bounds.
void PHYS_PrepareRows(PhysicsWorld* world, const PhysicsRows& rows, int32_t rowCount, int32_t bodies,
                      Vector* acceleration);
void PHYS_IterateRows(const PhysicsRows& rows, int32_t rowCount, Vector* acceleration, int32_t iterations);
