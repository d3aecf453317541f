#pragma once
#include <cstdint>

#include "core/math/vector.h"

struct Instance;

// Stamps the animation controller, the state machine and the tactical
// module's event clocks with the current AI time.
void ENEMY_ResetClocks(Instance* instance);
// Records the death in the saved game, so the enemy does not come back, and
// marks the instance removed.
void ENEMY_RemovePermanently(Instance* instance);
// Births an object of a loaded type at the enemy (or at one of its
// segments: negative numbers the segment of a world matrix); not exact: 110
// units higher with the enemy's rotation. Null when the type is not loaded
// or the birth fails.
Instance* ENEMY_SpawnObject(Instance* instance, int32_t objectType, int32_t segment, int32_t value, bool exact);

struct PlayAnimRequest;

// Hidden: the enemy and its children are hidden and suspended, and the
// enemy senses and moves no more until it is shown again. Showing keeps its
// item hidden, and a carried object it has hidden itself.
void ENEMY_Hide(Instance* instance);
void ENEMY_Unhide(Instance* instance);
// {owner, index, start, blend, mode, flag 0, duration -1}: played until
// another state replaces it.
void ENEMY_BuildPlayAnimRequest(PlayAnimRequest* request, Instance* owner, int32_t index, int32_t start,
                                int32_t blend, int32_t mode);

struct ReactionPayload;
struct NoiseRecord;
struct EnemyRecord;

// A knock-back: with a record only one from the player launches the enemy
// (and only at a speed worth the name); without one it drops from where it
// stands. Nothing for a dead enemy or one whose tuning forbids launches.
void ENEMY_Launch(Instance* instance, const ReactionPayload* record);
// Heard when the source lies nearer than the hearing range its loudness
// selects.
bool ENEMY_OnNoise(Instance* instance, const uint8_t* record);
// Seized by first (with second): a paired reaction where the tuning has one,
// else the seizer is told, and the enemy notices it.
void ENEMY_OnGrabbed(Instance* instance, Instance* first, Instance* second);
// Every world position the enemy keeps moves by the offset.
void ENEMY_Relocate(EnemyRecord* record, const Vector& offset);
