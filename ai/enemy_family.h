#pragma once
#include <cstdint>

#include "ai/enemy/enemy_class.h"
#include "ai/enemy/enemy_intro.h"
#include "ai/enemy/enemy_physics.h"
#include "ai/jobs/proximity_set.h"

struct GameTracker;
struct Instance;


// What an enemy launcher adds to a shot at its current target: the
// target's displacement since the last frame and the AI's time step. Least
// form until the target motion watch exists: no launcher has a lead.
struct Vector;
bool AI_GetLauncherTargetLead(const Instance* launcher, Vector* displacement, float* timeStep);
// Whether a launcher's serial word is one of the two the enemy code
// registers for its world-contact hits. Least form: none is registered.
bool AI_IsSpecialLauncherSerial(uint32_t serial);
