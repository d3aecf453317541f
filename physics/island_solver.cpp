#include "physics/island_solver.h"

// No body moves yet: the solver stage leaves the world as it is.
void PHYS_SolveIslands(PhysicsWorld*, float, int32_t) {
}
