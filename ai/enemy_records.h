#pragma once
#include <cstdint>

#include "ai/enemy/enemy_record.h"
#include "ai/enemy/type_variants.h"
#include "world/instance/instance.h"

// What level code reaches of the enemy AI: the default birth record of the
// enemies it births, the adoption of a newly born enemy by the instance that
// made it, and the one-shot flag the next enemy evaluation takes.

// An enemy intro data block (type 15) with default data: 84 bytes.
constexpr uint32_t kEnemyBirthRecordSize = 84;
void AI_InitBirthRecord(void* record);

// The instance hears 0x100012 with the child.
void AI_AdoptChild(Instance* instance, int32_t ignored, Instance* child);

// Set by level code; the next enemy evaluation reads and clears it.
void ENEMY_SetOneShotFlag();
bool ENEMY_TakeOneShotFlag();
