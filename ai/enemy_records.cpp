#include "ai/enemy_records.h"

#include <cstring>

#include "core/trace/call_record.h"
#include "world/instance/instance_messages.h"
#include "world/instance/object_classes.h"
#include "world/units/object_format.h"

namespace {
constexpr uint32_t kEnemyIntroBlock = 15;
bool s_oneShot;
}  // namespace

uint8_t g_enemyGroundProbeFlag;

void AI_InitBirthRecord(void* record) {
    TRACE_NoteCall("AI_InitBirthRecord");
    memset(record, 0, kEnemyBirthRecordSize);
    memcpy(record, &kEnemyIntroBlock, sizeof kEnemyIntroBlock);
}

// The child's follow offset is the enemy messages' to set.
void AI_AdoptChild(Instance* instance, int32_t, Instance* child) {
    TRACE_NoteCall("AI_AdoptChild");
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
    if (!instance || !instance->object) return nullptr;
    if (!(instance->object->flags2 & kObjectEnemy) && !OBJECT_IsEnemyClass(instance->object)) return nullptr;
    return static_cast<EnemyRecord*>(instance->classData);
}
