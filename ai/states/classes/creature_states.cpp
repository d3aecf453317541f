#include "ai/states/classes/creature_states.h"

#include <algorithm>
#include <cmath>

#include "ai/behaviour/nodes/node_tuning.h"
#include "ai/behaviour/tactical_module.h"
#include "ai/enemy/collision_proxy.h"
#include "ai/enemy/enemy_data_format.h"
#include "ai/enemy/enemy_messages.h"
#include "ai/enemy/enemy_record.h"
#include "ai/enemy/enemy_vocals.h"
#include "ai/enemy/tuning_chain.h"
#include "ai/enemy/type_variants.h"
#include "ai/states/services/attack_services.h"
#include "ai/states/services/move_services.h"
#include "ai/states/services/voice_death.h"
#include "anim/anim_component.h"
#include "anim/anim_object_data.h"
#include "anim/anim_section.h"
#include "camera/camera.h"
#include "camera/camera_effects.h"
#include "core/math/angles.h"
#include "physics/collision_classes.h"
#include "physics/contact.h"
#include "player/player_camera.h"
#include "world/game_tracker.h"
#include "world/instance/instance_messages.h"
#include "world/messages/message_payloads.h"
#include "world/units/stream_units.h"
#include "world/units/unit_format.h"

namespace {


constexpr uint32_t kMsgChargeTrigger = 0x1000073;
constexpr uint32_t kMsgBreakObject = 0x800091;
constexpr uint32_t kQueryRefusesBreak = 233;

// The shake of a break or of running into a wall: frames and intensity.
constexpr int32_t kImpactShakeFrames = 15;
constexpr int32_t kImpactShakeIntensity = 3200;
// A contact whose normal is this flat is a wall.
constexpr float kWallNormalZ = 0.5f;
// The player's control flags that hold the charge back.
constexpr uint32_t kControlFlag2 = 1u << 2;
constexpr uint32_t kControlFlag21 = 1u << 21;
constexpr uint32_t kControlFlag29 = 1u << 29;
// Attack flag: a charge ends its clock while she is so held.
constexpr uint32_t kAttackStopsOnHold = 1u << 15;

const AiClock kNever{0xFFFFFu, 0xFFFFFFFFu};

template <class T>
const T* Tuning(const EnemyRecord* r, const uint8_t* (*find)(const TuningRecord*)) {
    return r && r->chain.current ? reinterpret_cast<const T*>(find(r->chain.current)) : nullptr;
}

const EnemyAttackRecord* Attack(const Ptr32<uint8_t>& p) {
    return reinterpret_cast<const EnemyAttackRecord*>(p.Get());
}

Instance* Player() {
    return g_gameTracker.playerInstance.Get();
}

bool Plays(Instance* instance, int32_t entry) {
    return entry != 0 && ENEMY_GetPlayingAnim(instance, kAnimSectionBody) == entry;
}

void Shake() {
    CAMERA_StartShake(&g_camera, kImpactShakeFrames, kImpactShakeIntensity);
}

// Damage the creature does to itself, with the point it came from.
void SelfDamage(Instance* instance, float amount, const Vector* point) {
    HitPayload hit{};
    if (point) {
        hit.hitPoint = *point;
        hit.hasHitPoint = 1;
    }
    hit.amount = amount;
    ENEMY_ApplyDamage(instance, &hit, amount, 0);
}

// An intro of the enemy's unit, or null.
const Intro* UnitIntro(const Instance* instance, int32_t introId) {
    return introId > 0 ? STREAM_FindIntro(instance->unitId, introId) : nullptr;
}

// --- Type 9 ---------------------------------------------------------------------------------

struct Type9 {
    EnemyRecord* r;
    EnemyType9Data* d;  // null on other types
    const TuningType9* t;
};

Type9 GetType9(Instance* instance) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    EnemyType9Data* d = r ? ENEMY_GetType9Data(&r->variant) : nullptr;
    return Type9{r, d, Tuning<TuningType9>(r, ENEMY_FindTuning240)};
}

stateblock::Type9Action* Charge(Instance* instance, int32_t channel) {
    return STATE_Block<stateblock::Type9Action, stateblock::Type9Action>(instance, channel);
}

float DistanceSq(const Vector& a, const Vector& b) {
    const float x = a.x - b.x, y = a.y - b.y, z = a.z - b.z;
    return x * x + y * y + z * z;
}

// The end of the charge plays once.
void PlayChargeEnd(Instance* instance, const TuningType9* t) {
    if (t->endAnimation == 0 || Plays(instance, t->endAnimation) ||
        ENEMY_GetRequestedAnim(instance, kAnimSectionBody) == t->endAnimation)
        return;
    STATE_PlayBody(instance, t->endAnimation, true);
}

bool IsBreakable(const TuningType9* t, const Instance* other) {
    for (int16_t id : t->breakables)
        if (id > 0 && other->introId == id) return true;
    return false;
}

void Stun(Instance* instance, stateblock::Type9Action* b, const TuningType9* t, const Vector* point) {
    b->cleared.stunned = 1;
    Shake();
    STATE_PlayBody(instance, t->stunAnimation, true);
    SelfDamage(instance, t->selfDamage[1], point);
}

}  // namespace

// --- EnemyStateType9Wait --------------------------------------------------------------------

void EnemyStateType9Wait::Enter(Instance* instance, int32_t, const EnemyState*, const StateParams*) {
    Type9 k = GetType9(instance);
    if (!k.r) return;
    if (const auto* t = Tuning<TuningReaction>(k.r, ENEMY_FindTuning232)) {
        const bool engaged = k.r->tactical.meterRising && t->stanceAnimation != 0;
        STATE_PlayBody(instance, engaged ? t->stanceAnimation : t->animation, true);
    }
    if (k.d && k.t) {
        k.d->rumbleClock = STATE_After(k.t->rumbleDelay);
        k.d->rumbled = 0;
    }
}

void EnemyStateType9Wait::PostUpdate(Instance* instance, int32_t) {
    Type9 k = GetType9(instance);
    if (!k.r) return;
    if (k.d && k.t && !k.d->rumbled && AI_Clock.HasReached(k.d->rumbleClock)) {
        k.d->rumbled = 1;
        CAMERA_ShakeWithRumble(&g_camera, k.t->rumble[0], k.t->rumble[1]);
    }
    Instance* player = Player();
    const auto* count = Tuning<TuningRolledCount>(k.r, ENEMY_FindTuning256);
    if (!k.r->tactical.meterRising || !player || !count) return;
    // The stance's walk is move data; the loader checked it as such.
    const auto* move = reinterpret_cast<const MoveData*>(uintptr_t(uint32_t(count->moveStyle)));
    if (!move) return;
    Vector ahead;
    ENEMY_PredictTargetPosition(instance, player, &ahead, move->leadTime);
    ENEMY_TurnTowardPoint(instance, ahead, move->walkTurnRate);
}

bool EnemyStateType9Wait::HandleMessage(Instance* instance, int32_t channel, uint32_t id, const void*) {
    if (id != kStateMsgAnimEnded && id != kStateMsgAnimLooped) return false;
    if (EnemyRecord* r = ENEMY_GetRecord(instance)) r->attackDone[0] = r->attackDone[1] = 0;
    STATE_Finish(instance, channel, false);
    return true;
}

void EnemyStateType9Wait::Leave(Instance* instance, int32_t, const EnemyState*, const StateParams*) {
    Type9 k = GetType9(instance);
    if (!k.r) return;
    if (const auto* t = Tuning<TuningReaction>(k.r, ENEMY_FindTuning232)) {
        TacticalModule& tm = k.r->tactical;
        tm.windowStart = AI_Clock;
        AI_Clock.PlusSeconds(&tm.windowEnd, t->windowSeconds);
        tm.windowSecondEnd = tm.windowEnd;
        AI_Clock.PlusSeconds(&k.r->reactionReady, t->cooldown);
    }
    if (k.d) k.d->cycleActive = 0;
}

// --- EnemyStateType9Action ------------------------------------------------------------------

void EnemyStateType9Action::Enter(Instance* instance, int32_t channel, const EnemyState*, const StateParams* params) {
    Type9 k = GetType9(instance);
    stateblock::Type9Action* b = Charge(instance, channel);
    if (!k.r || !b) return;
    ENEMY_InitType9Block(b, STATE_Request<Type9ActionRequest>(params, kRequestType9Action));
    if (!k.t) return;
    b->cleared.chargeClock = STATE_After(k.t->chargeTicks);
    if (Instance* target = INSTANCE_RefGet(&b->target)) b->startDistanceSq = DistanceSq(instance->position, target->position);
    if (k.t->chargeAnimationOn) STATE_PlayBody(instance, k.t->chargeAnimation, true);
}

void EnemyStateType9Action::PostUpdate(Instance* instance, int32_t channel) {
    Type9 k = GetType9(instance);
    stateblock::Type9Action* b = Charge(instance, channel);
    if (!k.t || !b) return;
    const uint32_t control = PLAYER_GetControlFlags();
    const EnemyAttackRecord* attack = Attack(k.t->actionAttack);
    if (attack && (attack->flags & kAttackStopsOnHold) && (control & (kControlFlag29 | kControlFlag21)))
        b->cleared.chargeClock = AiClock{0, 0};
    const bool charges = Plays(instance, k.t->chargeAnimation);
    Instance* target = INSTANCE_RefGet(&b->target);
    if (charges && AI_Clock.IsBefore(b->cleared.chargeClock)) {
        const Intro* marker = k.d && k.d->actionDone ? UnitIntro(instance, k.t->markerId) : nullptr;
        if (b->targetMode && target)
            ENEMY_TurnTowardPoint(instance, target->position, k.t->turnRate);
        else if (marker)
            ENEMY_TurnTowardPoint(instance, marker->position, k.t->turnRate);
    }
    if (b->targetMode) {
        if (charges && AI_Clock.IsAfter(b->cleared.strikeClock)) b->cleared.strikeClock = kNever;
        if (b->cleared.charging) {
            const float reach = k.t->chargeDistance;
            if (!b->cleared.broke && DistanceSq(instance->position, b->chargeStart) >= reach * reach)
                PlayChargeEnd(instance, k.t);
        } else if (DistanceSq(instance->position, b->startPoint) >= b->startDistanceSq &&
                   !(control & (kControlFlag2 | kControlFlag21 | kControlFlag29))) {
            PlayChargeEnd(instance, k.t);
        }
    } else if (k.d && k.d->actionDone) {
        const float reach = k.t->markerDistance;
        if (DistanceSq(instance->position, b->startPoint) >= reach * reach) PlayChargeEnd(instance, k.t);
    }
}

bool EnemyStateType9Action::HandleMessage(Instance* instance, int32_t channel, uint32_t id, const void* data) {
    Type9 k = GetType9(instance);
    stateblock::Type9Action* b = Charge(instance, channel);
    if (!k.t || !b) return false;
    const uint32_t word = PTR32_Address(data);
    switch (id) {
        case kMsgChargeTrigger:
            b->cleared.charging = 1;
            STATE_PlayBody(instance, k.t->startAnimation, true);
            b->chargeStart = instance->position;
            return true;
        case kMessageAttackHit: {
            const auto* hit = ENEMY_MessageRecordOf<AttackRecord>(word, id);
            Instance* other = hit ? ENEMY_MessageInstance(hit->second.Raw()) : nullptr;
            if (!other || b->cleared.broke) return true;
            if (b->targetMode && b->cleared.charging && IsBreakable(k.t, other) &&
                INSTANCE_Query(other, kQueryRefusesBreak) == 0) {
                b->cleared.broke = 1;
                Shake();
                SelfDamage(instance, k.t->selfDamage[0], nullptr);
                if (k.d) k.d->broke[0] = 1;
                INSTANCE_Post(other, kMsgBreakObject, 0);
                STATE_PlayBody(instance, k.t->breakAnimation, true);
            }
            return true;
        }
        case kMessageAttackTerrain: {
            const auto* wall = ENEMY_MessageRecordOf<AttackRecord>(word, id);
            const auto* points = wall ? static_cast<const ContactPoint*>(wall->second.Get()) : nullptr;
            for (uint32_t i = 0; points && i < wall->third; ++i) {
                if (std::fabs(points[i].normal.z) >= kWallNormalZ) continue;
                if (!b->cleared.charging) {
                    STATE_Finish(instance, channel, false);
                    return true;
                }
                const bool running = Plays(instance, k.t->chargeAnimation) && !b->cleared.stunned;
                if (running || Plays(instance, k.t->startAnimation)) Stun(instance, b, k.t, &points[i].position);
                return true;
            }
            return true;
        }
        case kStateMsgPush: {
            const auto* push = ENEMY_MessageRecordOf<Vector>(word, id);
            if (!push || std::fabs(push->z) >= kWallNormalZ) return false;
            if (!b->cleared.charging) {
                STATE_Finish(instance, channel, false);
            } else if (!b->cleared.stunned && Plays(instance, k.t->chargeAnimation)) {
                Vector along = instance->position;
                along.Add(*push);
                Stun(instance, b, k.t, &along);
            }
            return false;
        }
        case kStateMsgAnimEnded:
            if (b->cleared.broke && Plays(instance, k.t->breakAnimation))
                STATE_PlayBody(instance, k.t->afterBreakAnimation, true);
            else if (Plays(instance, k.t->afterBreakAnimation))
                STATE_PlayBody(instance, k.t->lastAnimation, true);
            else if (Plays(instance, k.t->startAnimation))
                STATE_PlayBody(instance, k.t->chargeAnimation, true);
            else
                STATE_Finish(instance, channel, false);
            return true;
        default:
            return false;
    }
}
