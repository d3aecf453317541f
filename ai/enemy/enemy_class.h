#pragma once
#include <cstdint>

struct GameTracker;
struct Instance;
struct TuningRecord;

// The class "enemy": its handlers, the creation and teardown of an enemy's
// record, and the enemy statistics the music follows.
void ENEMY_FamilyInit(Instance* instance, GameTracker* tracker);
void ENEMY_FamilyProcess(Instance* instance, GameTracker* tracker);
uint64_t ENEMY_FamilyQuery(Instance* instance, uint32_t code);
uint64_t ENEMY_FamilyMessage(Instance* instance, uint32_t code, uint32_t payload);

void ENEMY_Create(Instance* instance);
void ENEMY_Destroy(Instance* instance);

// Every geometry of the instance gets collision class 9; type 9 also sets
// geometry flags 0x47.
void ENEMY_SetGeomClasses(Instance* instance);
void ENEMY_SetGeomClassesType9(Instance* instance);
// The collision entries of the current model: enemies keep their spheres
// of classes other than 4, 7 and 9 (the role bits 0x4A off) and lose the
// geometries of those; type 9 keeps every sphere but the first as a class-9
// hit volume; type 11 numbers its spheres by their place in the list.
void ENEMY_SetupCollisionEntries(Instance* instance);
void ENEMY_SetupCollisionEntriesType9(Instance* instance);
void ENEMY_IndexCollisionEntriesType11(Instance* instance);
// The +72 record's pairs {segment, part}: each takes the part the object's
// model markers give its segment, then a key equal to an override key takes
// that key's value.
void ENEMY_ResolveTuningPairs(Instance* instance, const TuningRecord* record);
// Frees the marker the enemy's tactics hold: its held bit in the enemy's
// own unit is cleared.
void ENEMY_ClearHeldMarker(Instance* instance);

// Counters of characters for the music: zeroed, counted over the active
// list, then music variables 50, 51, 52 and 55.
void AI_UpdateEnemyStats();
void ENEMY_CountForStats(Instance* instance);
// The squared distance at which the nearest-enemy variable saturates:
// 40800 units.
constexpr float kEnemyStatsFar = 1664640000.0f;

// The index of the current tuning record in the enemy's list; -1 for one
// outside it.
int32_t ENEMY_CurrentTuningIndex(Instance* instance);
