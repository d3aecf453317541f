#include "ai/states/enemy_damage.h"

#include "ai/enemy/enemy_record.h"
#include "ai/states/state_registry.h"

namespace {
bool s_oneHitKill;
constexpr uint32_t kEnemyHitImmune = 0x800;
}  // namespace

void ENEMY_SetOneHitKill(bool on) {
    s_oneHitKill = on;
}

bool ENEMY_OneHitKill() {
    return s_oneHitKill;
}

void ENEMY_RequestDeath(Instance* instance, const HitPayload*, bool special) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    if (!r || ENEMY_IsDyingOrDead(instance)) return;
    // A death outranks whatever holds the channel; the special death (a
    // held or ragdoll end) has no state of its own yet and falls the same
    // way.
    (void)special;
    r->stateMachine.channels[0].flags |= kChannelAcceptAny;
    r->stateMachine.RequestPrimary(instance, kStateRowDieDirectional, nullptr);
}

void ENEMY_ApplyDamage(Instance* instance, const HitPayload* hit, float amount, int32_t hitKind) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    if (!r || (r->flags & kEnemyHitImmune)) return;
    if (s_oneHitKill)
        r->health = 0.0f;
    else
        r->health -= amount;
    r->damageTotal += amount;
    if (r->health <= 0.0f) ENEMY_RequestDeath(instance, hit, hitKind == 8 || hitKind == 10 || hitKind == 11);
}

void ENEMY_ApplyLethalDamage(Instance* instance, const HitPayload* hit, int32_t hitKind) {
    if (const EnemyRecord* r = ENEMY_GetRecord(instance)) ENEMY_ApplyDamage(instance, hit, r->health, hitKind);
}
