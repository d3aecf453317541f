#pragma once

struct Instance;

// The collision geometries of an instance, as the instances move them.

// Moves the instance's collision geometries to its new segment matrices.
void PHYS_UpdateInstanceGeoms(Instance* instance);
