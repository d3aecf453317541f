#pragma once

struct Instance;

// The level's physics world: created at every level load, reset when play
// ends and destroyed at shut-down.
void PHYS_CreateGameWorld();
void PHYS_DestroyGameWorld();
// Empties the world's pools and the contact-sound slots.
void PHYS_ResetWorld();
bool PHYS_GameWorldExists();
// One step of the world per frame.
void PHYS_StepGameWorld(float timeMult);
// The per-frame update of every instance's rope and climber proxies.
void PHYS_UpdateRopeProxies();
void PHYS_UpdateClimberProxies();
// Draws the soft-body proxy of an instance.
void PHYS_DrawSoftBody(Instance* instance);
