#pragma once
#include <cstdint>

#include "ai/enemy/enemy_class.h"

struct GameTracker;
struct Instance;

// The enemy class's collide and post-move handlers, its intro data block
// (type 15) and the start of an enemy born hidden.
void ENEMY_FamilyCollide(Instance* instance, GameTracker* tracker);
void ENEMY_FamilyPostMove(Instance* instance, GameTracker* tracker);
void ENEMY_ApplyIntroBlock(Instance* instance, void* data);
// Cancels the enemy's pending AI work and hides and suspends it and each
// of its direct children.
void ENEMY_StartFromIntro(Instance* instance);

// The AI's proximity set of enemies and the player.
void AI_AddToProximitySet(Instance* instance);
void AI_RemoveFromProximitySet(Instance* instance);
void AI_UpdateProximityEntry(Instance* instance);
