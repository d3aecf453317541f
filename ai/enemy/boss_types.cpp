#include "ai/enemy/boss_types.h"

#include "ai/enemy/enemy_data_format.h"
#include "ai/enemy/enemy_messages.h"
#include "ai/enemy/enemy_record.h"
#include "ai/enemy/tuning_chain.h"
#include "world/instance/instance_messages.h"

namespace {

// The live boss and its record; null when the reference has gone.
EnemyRecord* Boss(Instance** instance) {
    *instance = INSTANCE_RefGet(&BossReference);
    return *instance ? ENEMY_GetRecord(*instance) : nullptr;
}

void WriteMeter(const EnemyRecord* r, float* meter, float* meterLimit) {
    if (!ENEMY_FindTuning256(r->chain.current)) return;
    *meter = r->tactical.meter;
    *meterLimit = r->tactical.meterLimit;
}

}  // namespace

void ENEMY_BossMeterDefault(float* value, float* maximum, float* meter, float* meterLimit) {
    Instance* instance;
    const EnemyRecord* r = Boss(&instance);
    if (!r) {
        *value = *maximum = 1.0f;
        return;
    }
    const auto* rolled = reinterpret_cast<const TuningRolledValue*>(ENEMY_FindTuning048(r->chain.current));
    *value = r->health;
    *maximum = rolled ? rolled->base : 1.0f;
    WriteMeter(r, meter, meterLimit);
}

void ENEMY_BossMeterType9(float* value, float* maximum, float* meter, float* meterLimit) {
    ENEMY_BossMeterDefault(value, maximum, meter, meterLimit);
}

EnemyBossMeter ENEMY_BossMeterFor(Instance* instance) {
    const EnemyData* data = ENEMY_GetData(instance);
    const int32_t type = data ? data->objectType : 0;
    return type == 9 || type == 10 ? ENEMY_BossMeterType9 : ENEMY_BossMeterDefault;
}
