#include "ai/enemy/boss_types.h"

#include <cmath>
#include <utility>

#include "ai/enemy/enemy_data_format.h"
#include "ai/enemy/enemy_messages.h"
#include "ai/enemy/enemy_queries.h"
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

uint64_t ENEMY_Type9Message(Instance* instance, const void* message) {
    constexpr uint32_t kMessageBossMeterIfAllowed = 0x2000025;
    if (message && static_cast<const uint32_t*>(message)[0] == kMessageBossMeterIfAllowed) return 1;
    return ENEMY_HandleMessage(instance, message);
}

uint64_t ENEMY_Type9Query(Instance* instance, uint32_t code) {
    constexpr uint32_t kQueryWeakPointTargetable = 355;
    return code == kQueryWeakPointTargetable ? 0 : ENEMY_HandleQuery(instance, code);
}

void ENEMY_InstallTypeCallbacks(EnemyRecord* record, int32_t objectType) {
    if (objectType == 9) {
        record->messageCallback = ENEMY_Type9Message;
        record->queryCallback = ENEMY_Type9Query;
        return;
    }
    ENEMY_SetDefaultMessageHandler(record);
    ENEMY_SetDefaultQueryHandler(record);
}

int32_t AI_SolveIntercept(const Vector& shooter, float speed, const Vector& target, const Vector& velocity,
                          float times[2]) {
    const float dx = target.x - shooter.x, dy = target.y - shooter.y, dz = target.z - shooter.z;
    const float a = velocity.x * velocity.x + velocity.y * velocity.y + velocity.z * velocity.z - speed * speed;
    const float b = 2.0f * (dx * velocity.x + dy * velocity.y + dz * velocity.z);
    const float c = dx * dx + dy * dy + dz * dz;
    const float disc = b * b - 4.0f * a * c;
    if (disc < 0.0f) return 0;
    if (disc == 0.0f) {
        // A double root with b = 0 is no meeting at all.
        if (b == 0.0f) return 0;
        times[0] = -2.0f * c / b;
        times[1] = 0.0f;
        return times[0] >= 0.0f ? 1 : 0;
    }
    const float r = std::sqrt(disc);
    // A root that is past, or one at infinity (a target exactly as fast as
    // the shot has one meeting, not two), is no meeting.
    int32_t n = 0;
    for (const float denominator : {-b - r, r - b}) {
        if (denominator == 0.0f) continue;
        const float t = 2.0f * c / denominator;
        if (std::isfinite(t) && t >= 0.0f) times[n++] = t;
    }
    if (n < 2) times[1] = 0.0f;
    if (n == 2 && times[0] < times[1]) std::swap(times[0], times[1]);
    return n;
}
