#include "ai/enemy/boss_types.h"

#include <cmath>
#include <utility>

#include "ai/enemy/enemy_data_format.h"
#include "ai/enemy/enemy_messages.h"
#include "ai/enemy/enemy_queries.h"
#include "ai/enemy/enemy_record.h"
#include "ai/enemy/tuning_chain.h"
#include "world/instance/instance_messages.h"
#include "ai/enemy/type_variants.h"
#include "ai/behaviour/tactical_module.h"
#include "objects/projectiles/projectile.h"
#include "objects/weapons/weapon.h"
#include "ui/hud/hud.h"
#include "world/game_tracker.h"
#include "world/messages/message_payloads.h"
#include "world/save/profile_data.h"
#include "world/save/saved_memory.h"
#include "world/units/object_format.h"
#include <cstring>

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

namespace {

constexpr uint32_t kMessageHit = 0x1000000;
constexpr uint32_t kMessageTimedHold = 0x1000072;
constexpr uint32_t kMessageBossMeterIfAllowed = 0x2000025;
constexpr uint32_t kMessageHoldOrder = 0x201000E;
constexpr uint8_t kSavedEventTimedHold = 0x40;

const TuningType10* Tuning10(const EnemyRecord* r) {
    return reinterpret_cast<const TuningType10*>(ENEMY_FindTuning(r->chain.current, 244));
}

Vector Minus(const Vector& a, const Vector& b) {
    return Vector(a.x - b.x, a.y - b.y, a.z - b.z, 0.0f);
}

}  // namespace

const WeaponData* ENEMY_ShotWeapon(Instance* shot) {
    if (!shot) return nullptr;
    if (const WeaponData* weapon = PHYSOB_WeaponData(shot)) return weapon;
    const ProjectileRecord* projectile = PHYSOB_ProjRecord(shot);
    return projectile ? PHYSOB_WeaponData(INSTANCE_RefGet(&projectile->launcher)) : nullptr;
}

Vector ENEMY_PlayerVelocity() {
    const Instance* player = g_gameTracker.playerInstance.Get();
    const float seconds = g_gameTracker.timeMult / 30.0f;
    if (!player || !(seconds > 0.0f)) return Vector(0.0f, 0.0f, 0.0f, 0.0f);
    const Vector moved = Minus(player->position, player->previousPosition);
    return Vector(moved.x / seconds, moved.y / seconds, moved.z / seconds, 0.0f);
}

uint64_t ENEMY_Type10Message(Instance* instance, const void* message) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    if (!r || !message) return ENEMY_HandleMessage(instance, message);
    const auto* words = static_cast<const uint32_t*>(message);
    EnemyType10Data* d = ENEMY_GetType10Data(&r->variant);
    switch (words[0]) {
        case kMessageHit: {
            const HitPayload* hit = ENEMY_MessageRecordOf<HitPayload>(words[1], kMessageHit);
            const Instance* attacker = hit ? ENEMY_MessageInstance(hit->source.Raw()) : nullptr;
            const TuningType10* t = Tuning10(r);
            if (attacker && attacker->object && t &&
                (attacker->object->objectId == t->ignoredAttackers[1] ||
                 attacker->object->objectId == t->ignoredAttackers[0]))
                return 1;
            return ENEMY_HandleMessage(instance, message);
        }
        case kMessageTimedHold:
            if (g_profileData) g_profileData[kProfileLevelCodeBits] |= kSavedEventTimedHold;
            r->timedHoldRequest = 1;
            return 1;
        case kMessageBossMeterIfAllowed:
            INSTANCE_RefSet(&BossReference, instance);
            g_hud.SetBossMeterSource(ENEMY_BossMeterType9);
            return 1;
        case kMessageHoldOrder:
            if (d) d->action = 1;
            return 1;
        default: return ENEMY_HandleMessage(instance, message);
    }
}

uint64_t ENEMY_Type10Query(Instance* instance, uint32_t code) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    EnemyType10Data* d = r ? ENEMY_GetType10Data(&r->variant) : nullptr;
    if (!r) return ENEMY_HandleQuery(instance, code);
    switch (code) {
        case 193: {
            const TuningType10* t = Tuning10(r);
            if (!t || INSTANCE_GetQueryData() != t->weakPointId) break;
            if (!d) return 1;
            return d->partnerFlag == 0 || d->carryReady == 0 ? 1 : 0;
        }
        case 213: {
            if (!d) return 0;
            Instance* player = g_gameTracker.playerInstance.Get();
            if (!player) return 0;
            Vector v = ENEMY_PlayerVelocity();
            v.z = 0.0f;
            float scale = 0.0f;
            if (const uint8_t* extra = ENEMY_GetType10Extra(instance)) std::memcpy(&scale, extra, sizeof scale);
            v = Vector(v.x * scale, v.y * scale, 0.0f, 0.0f);
            // The shot's speed is the distance over the weapon's flight time;
            // without a weapon, or a time of 0, no lead.
            const WeaponData* weapon = ENEMY_ShotWeapon(ENEMY_MessageInstance(INSTANCE_GetQueryData()));
            float t = 0.0f;
            if (weapon && weapon->ballisticTime > 0.0f) {
                const float speed = Minus(player->position, instance->position).Length() / weapon->ballisticTime;
                float times[2];
                if (AI_SolveIntercept(instance->position, speed, player->position, v, times) >= 1) t = times[0];
            }
            // Kept in the record, so the answer stays valid after the call.
            const float aim[4] = {player->position.x + v.x * t, player->position.y + v.y * t, instance->position.z,
                                  0.0f};
            std::memcpy(d->storage, aim, sizeof aim);
            return uint64_t(uintptr_t(d->storage));
        }
        case 214: {
            const uint8_t* extra = ENEMY_GetType10Extra(instance);
            if (!extra) return 0;
            int16_t value;
            std::memcpy(&value, extra + 4, sizeof value);
            return uint64_t(uint32_t(int32_t(value)));
        }
        case 356: return d ? d->forcedAttack : 0;
        case 357: return d && d->partnerFlag ? 1 : 0;
        case 358: return d ? uint64_t(uintptr_t(INSTANCE_RefGet(&d->holder))) : 0;
        case 359: return r->timedHoldRequest;
        default: break;
    }
    return ENEMY_HandleQuery(instance, code);
}

void ENEMY_InstallTypeCallbacks(EnemyRecord* record, int32_t objectType) {
    if (objectType == 9) {
        record->messageCallback = ENEMY_Type9Message;
        record->queryCallback = ENEMY_Type9Query;
        return;
    }
    if (objectType == 10) {
        record->messageCallback = ENEMY_Type10Message;
        record->queryCallback = ENEMY_Type10Query;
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
