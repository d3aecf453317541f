#include "ai/enemy_records.h"

#include <cstring>

#include "core/trace/call_record.h"
#include "world/instance/instance_messages.h"
#include "world/units/object_format.h"

namespace {
constexpr uint32_t kEnemyIntroBlock = 15;
bool s_oneShot;
}  // namespace

InstanceRef g_enemyPair[2];
uint8_t g_enemyGroundProbeFlag;

void AI_InitBirthRecord(void* record) {
    TRACE_NoteCall("AI_InitBirthRecord");
    memset(record, 0, kEnemyBirthRecordSize);
    memcpy(record, &kEnemyIntroBlock, sizeof kEnemyIntroBlock);
}

void AI_AdoptChild(Instance* instance, int32_t, Instance* child) {
    TRACE_NoteCall("AI_AdoptChild");
    if (EnemyRecord* record = ENEMY_GetRecord(child))
        record->parentOffset =
            Vector(child->position.x - instance->position.x, child->position.y - instance->position.y,
                   child->position.z - instance->position.z, 0.0f);
    INSTANCE_Post(instance, kMessageChildAttached, PTR32_Address(child));
}

void ENEMY_SetOneShotFlag() {
    s_oneShot = true;
}

bool ENEMY_TakeOneShotFlag() {
    const bool set = s_oneShot;
    s_oneShot = false;
    return set;
}

EnemyRecord* ENEMY_GetRecord(Instance* instance) {
    if (!instance || !instance->object || !(instance->object->flags2 & kObjectEnemy)) return nullptr;
    return static_cast<EnemyRecord*>(instance->classData);
}

EnemyType10Data* ENEMY_GetType10Data(EnemyRecord* record) {
    return record ? record->type10 : nullptr;
}

int64_t g_aiClock;

bool ENEMY_IsDyingOrDead(Instance* instance) {
    const EnemyRecord* record = ENEMY_GetRecord(instance);
    return record && record->dyingOrDead;
}
