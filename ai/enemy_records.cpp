/*
 * Supports level code that spawns enemies, and gives the rest of the AI its way from an instance
 * to its enemy record. A spawn gets default intro data, then may be tied to a parent.
 */
#include "ai/enemy_records.h"

#include <cstring>

#include "core/trace/call_record.h"
#include "world/instance/instance_messages.h"
#include "world/instance/object_classes.h"
#include "world/units/object_format.h"
#include "world/messages/message_catalogue.h"

namespace {
constexpr uint32_t kEnemyIntroBlock = 15;
bool s_oneShot;
}  // namespace

uint8_t g_enemyGroundProbeFlag;

void AI_InitSpawnPlacement(void* record) {
    TRACE_NoteCall("AI_InitSpawnPlacement");
    auto* bytes = static_cast<uint8_t*>(record);
    // Far-off limits: the spawned enemy keeps no leash.
    constexpr float kUnbounded = 1000000000.0f;
    constexpr int32_t kSpawnAttributeSet = 10;
    constexpr uint32_t kSpawnWord = 0x30000000;
    memcpy(bytes, &kEnemyIntroBlock, sizeof kEnemyIntroBlock);
    memcpy(bytes + 4, &kUnbounded, 4);
    memcpy(bytes + 8, &kUnbounded, 4);
    // Bytes 13 to 27 are not written.
    bytes[12] = 0;
    // Clears bytes 28 to 83, so it must come before the writes at 44 and 48.
    memset(bytes + 28, 0, kEnemyBirthRecordSize - 28);
    memcpy(bytes + 44, &kSpawnAttributeSet, 4);
    memcpy(bytes + 48, &kSpawnWord, 4);
}

void ENEMY_AttachSpawnedToParent(Instance* caller, Instance* parent, Instance* spawned) {
    TRACE_NoteCall("ENEMY_AttachSpawnedToParent");
    if (!spawned) return;
    if (EnemyRecord* r = ENEMY_GetRecord(spawned); r && parent) {
        // The offset is a plain world-space difference, taken together with the parent's rotation
        // at this moment.
        const Vector offset(spawned->position.x - parent->position.x, spawned->position.y - parent->position.y,
                            spawned->position.z - parent->position.z, 0.0f);
        r->follow.AttachTo(parent, offset, parent->rotation);
    }
    // Sent even when no parent was given and nothing was attached.
    if (caller) MSG_Post<kMsgChildAttached>(caller, spawned);
}

void ENEMY_SetOneShotFlag() {
    s_oneShot = true;
}

bool ENEMY_TakeOneShotFlag() {
    const bool set = s_oneShot;
    // Several sets before one take count as a single set.
    s_oneShot = false;
    return set;
}

EnemyRecord* ENEMY_GetRecord(Instance* instance) {
    if (!instance || !instance->object) return nullptr;
    // Either mark is enough; without one, classData is not treated as an enemy record.
    if (!(instance->object->flags2 & kObjectEnemy) && !OBJECT_IsEnemyClass(instance->object)) return nullptr;
    return static_cast<EnemyRecord*>(instance->classData);
}
