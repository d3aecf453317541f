#pragma once
#include <cstdint>

#include "core/math/vector.h"

struct GameTracker;
struct Instance;

// The enemy class's reactions to the physics step: heavy objects that hit
// an enemy riding a parent object kill it, and after the step the enemy
// follows its collision proxy and hears of what the proxy touched.

// Part kinds (the hit kind of a sphere) of a melee strike: an enemy's
// striking sphere of the own kind meeting a part of the other kind tells
// the other that it was struck.
constexpr uint8_t kPartKindStrike = 9;
constexpr uint8_t kPartKindStruck = 8;

// An impact kills when its speed along the normal and that times the
// hitting body's mass both pass these.
constexpr float kDeadlyImpactSpeed = 50.0f;
constexpr float kDeadlyImpactMomentum = 1000.0f;

void ENEMY_FamilyCollide(Instance* instance, GameTracker* tracker);
void ENEMY_FamilyPostMove(Instance* instance, GameTracker* tracker);
