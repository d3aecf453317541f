#include "ai/enemy/enemy_services.h"

#include <cstdlib>

#include "ai/enemy/enemy_record.h"
#include "core/math/matrix.h"
#include "world/save/saved_memory.h"
#include "world/units/object_tracker.h"

void ENEMY_ResetClocks(Instance* instance) {
    EnemyRecord* record = ENEMY_GetRecord(instance);
    if (!record) return;
    record->anim.ResetClock();
    record->stateMachine.ResetClock();
    record->tactical.StampEventClocks();
}

void ENEMY_RemovePermanently(Instance* instance) {
    SAVE_MarkDeathPersistent(instance);
    SAVE_RecordInstanceDeath(instance);
    instance->flags |= INSTANCE_FLAG_DEAD;
}

Instance* ENEMY_SpawnObject(Instance* instance, int32_t objectType, int32_t segment, int32_t value, bool exact) {
    ObjectData* data = OBJECT_GetLoadedData(objectType);
    if (!data) return nullptr;
    Vector position = instance->position;
    if (segment != 0 && instance->matrices) {
        // A failed lookup keeps the enemy's position.
        if (const Matrix* m = INSTANCE_SegmentMatrixAt(instance, std::abs(segment), "ENEMY_SpawnObject"))
            position = Vector(m->m[3][0], m->m[3][1], m->m[3][2], position.w);
    }
    Vector rotation(0.0f, 0.0f, 0.0f, 0.0f);
    if (!exact) {
        rotation = instance->rotation;
        position.z += 110.0f;
    }
    Instance* born = INSTANCE_BirthObject(instance->unitId, position, rotation, nullptr, data, value, 1);
    if (!born) return nullptr;
    born->flags2 |= 0x20000;
    return born;
}
