#pragma once
#include <cstdint>

#include "ai/enemy/enemy_record.h"
#include "ai/enemy/type_variants.h"
#include "world/instance/instance.h"

// What level code reaches of the enemy AI: the default placement of the
// enemies it spawns, the binding of a spawned enemy to the instance that
// made it, and the one-shot flag the next enemy evaluation takes.

// An enemy intro data block (type 15) with default data: 84 bytes. Bytes 16
// to 27 keep what the caller left there.
constexpr uint32_t kEnemyBirthRecordSize = 84;
void AI_InitSpawnPlacement(void* record);

// The spawned enemy follows parent, keeping where it stands relative to it;
// the caller hears 0x100012 with the spawned instance.
void ENEMY_AttachSpawnedToParent(Instance* caller, Instance* parent, Instance* spawned);

// Set by level code; the next enemy evaluation reads and clears it.
void ENEMY_SetOneShotFlag();
bool ENEMY_TakeOneShotFlag();
