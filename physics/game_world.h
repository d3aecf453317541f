#pragma once
#include <cstdint>

#include "core/math/vector.h"

struct Instance;
struct PhysicsWorld;

// The game's one physics world: created before the first level, emptied
// when a level is left, destroyed after the main loop; null when it could
// not be made, and every glue operation then does nothing.
extern PhysicsWorld* g_gameWorld;
// The half-step rule's state: after a long frame every frame is stepped in
// two halves until 90 frames of normal length have passed.
extern bool g_halfStepMode;
extern float g_halfStepTime;
// The colour the world's debug rays are drawn in.
extern Vector g_physicsRayColour;

// Create-if-absent: a present world is kept with its bodies. Either way the
// contact-sound component is (re)initialised, which ignores a second call.
void PHYS_CreateGameWorld();
// Destroys the world and releases the contact-sound tables.
void PHYS_DestroyGameWorld();
// Empties the world's pools and resets the contact-sound rows.
void PHYS_ResetWorld();
// The per-frame step; dt is the frame's length in frames of 1/30 s.
void PHYS_StepGameWorld(float dt);
// Moves the game world's contents (the streaming origin moved).
void PHYS_ShiftWorld(const Vector& offset);
// The camera's switch of the world's ray drawing.
void PHYS_SetDrawRays(uint8_t on);
