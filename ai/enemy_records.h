#pragma once
#include <cstdint>

#include "core/math/vector.h"
#include "world/instance/instance.h"

// What level code reaches of the enemy AI until the AI's own records exist:
// the default birth record of the enemies it births, the adoption of a newly
// born enemy by the instance that made it, the one-shot flag the next enemy
// evaluation takes, and an enemy's record with its type-10 data, whose
// companion instance is the large enemy's moving part.

// An enemy intro data block (type 15) with default data: 84 bytes.
constexpr uint32_t kEnemyBirthRecordSize = 84;
void AI_InitBirthRecord(void* record);

// The child's enemy record learns its offset from the instance, and the
// instance hears 0x100012 with the child.
void AI_AdoptChild(Instance* instance, int32_t ignored, Instance* child);

// Set by level code; the next enemy evaluation reads and clears it.
void ENEMY_SetOneShotFlag();
bool ENEMY_TakeOneShotFlag();

struct EnemyType10Data {
    InstanceRef partner;  // the enemy it is paired with
    Instance* companion;  // the part level code moves
};
// The AI clock: seconds with a 20-bit fraction.
constexpr int64_t kAiClockOne = int64_t(1) << 20;
extern int64_t g_aiClock;

struct EnemyRecord {
    Vector parentOffset;  // from the instance that adopted it
    EnemyType10Data* type10;
    // Until this AI clock value the player cannot make it her current
    // target (some of its states set it).
    int64_t targetingDelay;
    // Set while its first channel holds a death or removal state.
    uint8_t dyingOrDead;
    // The motion per frame of the carrier it rides, kept here by enemies
    // that answer query 1 with bit 9.
    Vector carrierMotion;
};

// Set by the enemy code around its ground probe: the character ground
// probe then casts with the enemies' line-probe flags.
extern uint8_t g_enemyGroundProbeFlag;
// The record an enemy object's instance holds in its class data; null for
// other instances.
EnemyRecord* ENEMY_GetRecord(Instance* instance);
EnemyType10Data* ENEMY_GetType10Data(EnemyRecord* record);
// True while the enemy's first channel holds a death or removal state; false
// for an instance without an enemy record.
bool ENEMY_IsDyingOrDead(Instance* instance);

// The two enemies paired last.
extern InstanceRef g_enemyPair[2];
