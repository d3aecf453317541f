#pragma once
#include <cstdint>

struct GameTracker;
struct Instance;

// The enemy family's class handlers, its intro data block (type 15) and the
// start of an enemy born hidden.
void ENEMY_FamilyInit(Instance* instance, GameTracker* tracker);
void ENEMY_FamilyProcess(Instance* instance, GameTracker* tracker);
void ENEMY_FamilyCollide(Instance* instance, GameTracker* tracker);
uint64_t ENEMY_FamilyQuery(Instance* instance, uint32_t code);
uint64_t ENEMY_FamilyMessage(Instance* instance, uint32_t code, uint32_t payload);
void ENEMY_FamilyAfterMove(Instance* instance, GameTracker* tracker);
void ENEMY_ApplyIntroBlock(Instance* instance, void* data);
// Cancels the enemy's pending AI work and hides and suspends it and each
// of its direct children.
void ENEMY_StartFromIntro(Instance* instance);

// The AI's proximity set of enemies and the player.
void AI_AddToProximitySet(Instance* instance);
void AI_RemoveFromProximitySet(Instance* instance);
void AI_UpdateProximityEntry(Instance* instance);
