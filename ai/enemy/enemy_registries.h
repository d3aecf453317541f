#pragma once
#include <cstdint>

#include "ai/jobs/ai_clock.h"
#include "core/math/vector.h"

struct Instance;
struct AttackerRing;
struct RagdollImpulseModule;
struct InstanceRef;

// Live enemies per kind (the object id of the instance's object), with two
// activity counters per kind; ten kinds at most, an eleventh is not counted.
constexpr int32_t kEnemyKindEntries = 10;
struct EnemyKindEntry {
    int32_t objectId;  // 0 free
    int32_t live;
    AiClock lastStartA;
    AiClock lastStartB;
    int16_t counterA;
    int16_t counterB;
};
struct EnemyKindRegistry {
    EnemyKindEntry entries[kEnemyKindEntries];
};
extern EnemyKindRegistry* g_enemyKindRegistry;

void AI_CreateEnemyKindRegistry();
void AI_DestroyEnemyKindRegistry();
void ENEMY_RegisterKind(Instance* instance);
void ENEMY_UnregisterKind(Instance* instance);
void ENEMY_BeginKindActivityA(Instance* instance);
void ENEMY_EndKindActivityA(Instance* instance);
bool ENEMY_GetKindActivityA(int32_t* count, AiClock* lastStart, Instance* instance);
void ENEMY_BeginKindActivityB(Instance* instance);
void ENEMY_EndKindActivityB(Instance* instance);
bool ENEMY_GetKindActivityB(int32_t* count, AiClock* lastStart, Instance* instance);

void ENEMY_ClearAttackerRing(AttackerRing* ring);
void ENEMY_RememberAttacker(AttackerRing* ring, Instance* instance);
bool ENEMY_IsRecentAttacker(const AttackerRing* ring, Instance* instance);

// 0 before start, 1 after end, the share between (start equal to end: 0
// before it, 1 from it on).
float AI_ClockProgress(const AiClock& t, const AiClock& start, const AiClock& end);
