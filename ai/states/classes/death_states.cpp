/*
 * Takes an enemy from the killing blow to its removal from the world. Each dying state clears a
 * per-channel block, sets clock deadlines in it, and plays an animation or hands the body to a
 * ragdoll. At the death deadline the enemy is either deactivated on the spot or moved on to the
 * corpse state. The corpse runs a fade over its own time, then records the death and marks the
 * instance dead. The scripted removal skips the block and the fade: it records the death on entry
 * and sends a removal message from a later update.
 */
#include "ai/states/classes/death_states.h"

#include <cmath>
#include <cstdio>

#include "ai/enemy/collision_proxy.h"
#include "ai/enemy/death_ragdoll.h"
#include "ai/enemy/enemy_data_format.h"
#include "ai/enemy/enemy_messages.h"
#include "ai/enemy/enemy_record.h"
#include "ai/enemy/tuning_chain.h"
#include "ai/jobs/ai_scheduler.h"
#include "ai/states/services/move_services.h"
#include "ai/states/services/voice_death.h"
#include "core/math/angles.h"
#include "core/math/matrix.h"
#include "physics/instance_physics.h"
#include "platform/host/host.h"
#include "world/game_tracker.h"
#include "world/messages/message_catalogue.h"
#include "world/save/saved_memory.h"
#include "world/units/object_format.h"

namespace {

constexpr float kQuarterTurn = 0.7853982f;      // 45 degrees
constexpr float kThreeQuarterTurn = 2.3561945f;  // 135 degrees
constexpr float kRightAngle = 1.5707964f;
// Hits exactly on a sector's edge land in the front or side sector even
// when the headings round a hair past it.
constexpr float kSectorSlack = 1e-5f;
constexpr float kDirectionalGravity = -2.4f;
constexpr float kFallGravity = -3.0f;
constexpr int32_t kObjectTypeProxyOwner = 10;

// Death blocks (kind 2).
struct DeathBlock {
    // Written by Fresh; the corpse's fade measures its progress from here.
    AiClock start;
    // When dying ends; in the corpse state, when the corpse goes.
    AiClock death;
    // Used by the directional death alone: when its PreUpdate makes the body limp, unless a
    // message has done so earlier.
    AiClock ragdoll;
    uint8_t limp;   // went limp once; the ragdoll is not built twice
    uint8_t gone;   // the corpse was marked for removal
};

DeathBlock* Block(Instance* instance, int32_t channel) {
    return STATE_Block<DeathBlock, stateblock::Idle>(instance, channel);
}

// May be null. The states here read the B tuning first, then A, and fall back to zero when the
// enemy has neither.
const TuningDeathA* TuningA(EnemyRecord* r) {
    return reinterpret_cast<const TuningDeathA*>(ENEMY_FindTuning080(r->chain.current));
}

const TuningDeathB* TuningB(EnemyRecord* r) {
    return reinterpret_cast<const TuningDeathB*>(ENEMY_FindTuning084(r->chain.current));
}

// The channel's death block, emptied and started now; null without a record.
DeathBlock* Fresh(Instance* instance, int32_t channel, EnemyRecord** record) {
    *record = ENEMY_GetRecord(instance);
    DeathBlock* b = Block(instance, channel);
    // With either one missing nothing is cleared or started, and the calling Enter returns before
    // it changes the instance.
    if (!*record || !b) return nullptr;
    *b = DeathBlock{};
    b->start = AI_Clock;
    return b;
}

void ReleaseInstancePhysics(Instance* instance) {
    if (instance->physicsBody) PHYS_FreeInstancePhysics(instance);
}

bool RagdollForbidden(EnemyRecord* r) {
    return (r->anim.flags & kAnimNoRagdoll) != 0;
}

// Only the counts are reset; the stored entries stay as they are.
void ClearMeasures(EnemyRecord* r) {
    r->ragdoll.impulseCount = 0;
    r->ragdoll.hitCount = 0;
}

// Shared by the three dying states. The limp flag is set before the build, so a failed build is
// not tried again from this block.
void GoLimp(Instance* instance, DeathBlock* b) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    if (!r || b->limp) return;
    b->limp = 1;
    ENEMY_DisableCollisionProxy(instance);
    // Jobs and animation sections are given up only once the ragdoll exists. If the build fails
    // the enemy keeps both, though its proxy is already disabled and its measures are still
    // cleared.
    if (ENEMY_BuildDeathRagdoll(&r->anim, instance)) {
        ENEMY_RemoveAllJobs(instance);
        ENEMY_ReleaseAnimSections(instance);
    }
    ClearMeasures(r);
}

// The corpse is not kept: the enemy is deactivated where it fell.
void DeactivateAtDeath(Instance* instance, EnemyRecord* r) {
    const EnemyData* data = ENEMY_GetData(instance);
    // Only this object type loses its proxy here; the corpse state destroys it whatever the type.
    if (data && data->objectType == kObjectTypeProxyOwner) ENEMY_DestroyCollisionProxy(instance);
    ENEMY_Deactivate(&r->anim, instance, true);
}

// At the death deadline: deactivated, or on to the corpse.
void EndDying(Instance* instance, EnemyRecord* r, bool force) {
    // PostUpdate calls this on each update past the deadline while the state lasts, so it can run
    // more than once.
    if (r->flags & kEnemyDeactivateAtDeath) {
        DeactivateAtDeath(instance, r);
        return;
    }
    // The mark has to be on the channel before the request below, or that request would be judged
    // without it.
    if (force) r->stateMachine.channels[0].flags |= kChannelAcceptAny;
    r->stateMachine.RequestPrimary(instance, kStateRowDead, nullptr);
}

// Used by both the corpse's end and the scripted removal, so the save gets the same record either
// way.
void Death(Instance* instance) {
    SAVE_MarkDeathPersistent(instance);
    SAVE_RecordInstanceDeath(instance);
}

// Counts the sector's entries, then walks to a random one of them, giving each the same weight
// apart from the modulo. With sectors 1, 3, 1 and sector 1 wanted, n is 2; a pick of 1 passes
// index 0, skips index 1 without counting it and returns 2. Returns -1 when no entry matches,
// which includes an empty list.
int32_t PickInSector(const TuningDeathB* b, int32_t sector) {
    const DeathDirectionalEntry* entries = TUNING_DeathEntries(b);
    int32_t n = 0;
    for (int32_t i = 0; i < b->count; ++i) n += entries[i].sector == sector;
    if (n == 0) return -1;
    int32_t pick = STATE_Rand15() % n;
    for (int32_t i = 0; i < b->count; ++i)
        if (entries[i].sector == sector && pick-- == 0) return i;
    return -1;
}

// The facing that puts the hit's heading d in the middle of the sector: the turn from the result
// to d is 0, 180, +90 or -90 degrees for sectors 1 to 4. For d = 1.0 and sector 3 it is 1.0 -
// 1.5708 = -0.5708, wrapped to about 5.7124.
float SectorHeading(float d, int32_t sector) {
    switch (sector) {
        case 2: return MATH_WrapAngle2Pi(d + kMathPi);
        case 3: return MATH_WrapAngle2Pi(d - kRightAngle);
        case 4: return MATH_WrapAngle2Pi(d + kRightAngle);
        default: return MATH_WrapAngle2Pi(d);
    }
}

AiClock RagdollDeadline(int32_t minimum, int32_t maximum) {
    // The maximum is excluded: 10 and 15 give delays of 10 to 14. An equal or smaller maximum
    // yields the minimum, which also keeps the modulo away from zero.
    const int32_t delay = maximum > minimum ? minimum + STATE_Rand15() % (maximum - minimum) : minimum;
    return STATE_After(delay);
}

}  // namespace

// The front is tested first and the back is whatever remains, so the order settles the shared
// edges. A turn of 0.79 is just past the front and gives 3, -2.0 gives 4 and 3.0 gives 2.
int32_t ENEMY_DeathSector(float t) {
    if (std::fabs(t) <= kQuarterTurn + kSectorSlack) return 1;
    if (t >= -kThreeQuarterTurn - kSectorSlack && t < -kQuarterTurn) return 4;
    if (t > kQuarterTurn && t <= kThreeQuarterTurn + kSectorSlack) return 3;
    return 2;
}

void EnemyStateDieDirectional::Enter(Instance* instance, int32_t channel, const EnemyState*,
                                     const StateParams* params) {
    EnemyRecord* r;
    DeathBlock* b = Fresh(instance, channel, &r);
    if (!b) return;
    const auto* request = STATE_Request<DieDirectionalRequest>(params, kRequestDieDirectional);
    // A zero vector has no heading. The enemy's own facing then stands in, which makes the turn 0
    // and the sector 1.
    const bool directed = request && MATH_VectorLengthSquared(request->direction) > 0.0f;
    const float d = directed ? MATH_HeadingOfVector(request->direction) : instance->rotation.z;
    const TuningDeathA* a = TuningA(r);
    const TuningDeathB* tb = TuningB(r);
    int32_t anim = 0, deathTime = 0, delayMin = 0, delayMax = 0;
    const float* thresholds = nullptr;
    if (tb) {
        thresholds = tb->thresholds;
        deathTime = tb->deathTime;
        // A mounted death has one animation and keeps its heading. Under the B tuning its delays
        // stay 0, so a ragdoll that waits is due at once.
        if (r->mounted && tb->mounted) {
            anim = tb->mounted;
        } else if (tb->count > 0) {
            const float t = MATH_WrapAnglePi(d - instance->rotation.z);
            // Falls back in steps: the exact sector, then the front or back half, then any entry.
            // A turn of 2.0 with no entry for sector 3 tries sector 2, because 2.0 is beyond a
            // right angle.
            int32_t pick = PickInSector(tb, ENEMY_DeathSector(t));
            if (pick < 0) pick = PickInSector(tb, std::fabs(t) <= kRightAngle ? 1 : 2);
            if (pick < 0) pick = STATE_Rand15() % tb->count;
            const DeathDirectionalEntry& e = TUNING_DeathEntries(tb)[pick];
            anim = e.animation;
            delayMin = e.ragdollDelay[0];
            delayMax = e.ragdollDelay[1];
            // Uses the sector of the entry that was picked, not the one measured, so a substitute
            // animation still lines up with the hit.
            instance->rotation.z = SectorHeading(d, e.sector);
        }
    } else if (a) {
        thresholds = a->thresholds;
        delayMin = a->ragdollDelay[0];
        delayMax = a->ragdollDelay[1];
        deathTime = a->deathTime;
        if (r->mounted && a->mounted) {
            anim = a->mounted;
        } else {
            // An empty list plays nothing; the timers still run.
            if (a->count > 0) anim = TUNING_DeathAnims(a)[STATE_Rand15() % a->count];
            instance->rotation.z = MATH_WrapAngle2Pi(d);
        }
    }
    STATE_PlayBody(instance, anim, true);
    b->death = STATE_After(deathTime);
    // The ragdoll waits only when the request allows it, no count is positive and both sums are
    // strictly below their thresholds. Without tuning there are no thresholds, so it does not
    // wait.
    const bool waits = !(request && request->noRagdollDelay) && !ENEMY_AnyCountPositive(r) && thresholds &&
                       ENEMY_SumVectorLengths(r) < thresholds[0] && ENEMY_SumValues(r) < thresholds[1];
    if (waits) {
        b->ragdoll = RagdollDeadline(delayMin, delayMax);
        ClearMeasures(r);
    } else {
        // Already reached at the next PreUpdate. The measures are kept for now; GoLimp clears them
        // after its build.
        b->ragdoll = AI_Clock;
    }
    if (ENEMY_MovesFreely(instance)) {
        const Vector& v = instance->velocity;
        // v refers to the instance's own velocity, so the scaled vector is completed before the
        // call can change it.
        ENEMY_SetVelocity(instance, Vector(v.x / 30.0f, v.y / 30.0f, v.z / 30.0f), kFallGravity);
    }
    ENEMY_BeginDeath(instance);
    ENEMY_PlayDeathVoice(instance);
    // Both stay set until the dying animation ends, when HandleMessage swaps them for
    // kEnemyBodyDriven.
    r->flags |= kEnemyDyingAnimA | kEnemyDyingAnimB;
}

void EnemyStateDieDirectional::PreUpdate(Instance* instance, int32_t channel) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    DeathBlock* b = Block(instance, channel);
    if (!r || !b || ENEMY_GetDeathRagdoll(instance)) return;
    // Tested on every update, so a body whose ragdoll is forbidden at the deadline can still go
    // limp once the flag is cleared.
    if (AI_Clock.HasReached(b->ragdoll) && !RagdollForbidden(r) && !b->limp) {
        ReleaseInstancePhysics(instance);
        GoLimp(instance, b);
    }
}

void EnemyStateDieDirectional::PostUpdate(Instance* instance, int32_t channel) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    DeathBlock* b = Block(instance, channel);
    if (!r || !b) return;
    if (!AI_Clock.HasReached(b->death)) {
        // Until the deadline the body is moved here only while it is free, has no ragdoll and is
        // off the ground.
        if (ENEMY_MovesFreely(instance) && !ENEMY_GetDeathRagdoll(instance) &&
            !(r->follow.flags & kFollowOnGround))
            ENEMY_IntegrateMotion(instance, r->stateMachine.GetDeltaTime(), kDirectionalGravity);
        return;
    }
    // Released here only on the way to the corpse; an enemy to be deactivated goes straight to
    // EndDying.
    if (!(r->flags & kEnemyDeactivateAtDeath)) ReleaseInstancePhysics(instance);
    EndDying(instance, r, false);
}

bool EnemyStateDieDirectional::HandleMessage(Instance* instance, int32_t channel, uint32_t id, const void*) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    DeathBlock* b = Block(instance, channel);
    if (!r || !b) return false;
    if (id == kMsgGoLimp) {
        // Goes limp without waiting for the ragdoll deadline. Even when that is refused, the
        // measures are cleared and the message counts as handled.
        if (!ENEMY_GetDeathRagdoll(instance) && !RagdollForbidden(r)) GoLimp(instance, b);
        ClearMeasures(r);
        return true;
    }
    if (id == kMsgAnimEnd) {
        const TuningDeathB* tb = TuningB(r);
        const TuningDeathA* a = TuningA(r);
        // The dying animation is over, so the body changes to the tuning's loop until the death
        // deadline.
        STATE_PlayBody(instance, tb ? tb->loop : a ? a->loop : 0, true);
        r->flags &= ~(kEnemyDyingAnimA | kEnemyDyingAnimB);
        r->flags |= kEnemyBodyDriven;
        return true;
    }
    return false;
}

void EnemyStateDieDirectional::Leave(Instance* instance, int32_t, const EnemyState*, const StateParams*) {
    // The state may be left before or after the animation's end, so the flags of both phases are
    // cleared.
    if (EnemyRecord* r = ENEMY_GetRecord(instance))
        r->flags &= ~(kEnemyDyingAnimA | kEnemyBodyDriven | kEnemyDyingAnimB);
}

int32_t EnemyStateDieDirectional::RequestPriority(Instance* instance, int32_t channel, const EnemyState* requested,
                                                  const StateParams* params) {
    // Once a ragdoll has the body, a request for flight is turned down; others go by the base
    // class's rules.
    if (requested && requested->row == kStateRowAirborne && ENEMY_GetDeathRagdoll(instance)) return -1;
    return OverridingState::RequestPriority(instance, channel, requested, params);
}

void EnemyStateDieRagdoll::Enter(Instance* instance, int32_t channel, const EnemyState*, const StateParams*) {
    EnemyRecord* r;
    DeathBlock* b = Fresh(instance, channel, &r);
    if (!b) return;
    ReleaseInstancePhysics(instance);
    const TuningDeathB* tb = TuningB(r);
    const TuningDeathA* a = TuningA(r);
    b->death = STATE_After(tb ? tb->deathTime : a ? a->deathTime : 0);
    ENEMY_BeginDeath(instance);
    // Limp on entry or not at all: this state has no PreUpdate of its own to try again at a later
    // time.
    if (!RagdollForbidden(r)) GoLimp(instance, b);
    r->flags |= kEnemyBodyDriven;
}

void EnemyStateDieRagdoll::PostUpdate(Instance* instance, int32_t channel) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    DeathBlock* b = Block(instance, channel);
    // Passes force, unlike the other two deaths, so channel 0 is opened before the corpse is
    // requested.
    if (r && b && AI_Clock.HasReached(b->death)) EndDying(instance, r, true);
}

void EnemyStateDieRagdoll::Leave(Instance* instance, int32_t, const EnemyState*, const StateParams*) {
    if (EnemyRecord* r = ENEMY_GetRecord(instance)) r->flags &= ~kEnemyBodyDriven;
}

void EnemyStateDieHeld::Enter(Instance* instance, int32_t channel, const EnemyState*, const StateParams*) {
    EnemyRecord* r;
    DeathBlock* b = Fresh(instance, channel, &r);
    if (!b) return;
    const TuningDeathB* tb = TuningB(r);
    const TuningDeathA* a = TuningA(r);
    STATE_PlayBody(instance, tb ? tb->held : a ? a->held : 0, true);
    b->death = STATE_After(tb ? tb->deathTime : a ? a->deathTime : 0);
    ENEMY_BeginDeath(instance);
    ENEMY_DetachFromGround(instance);
    Vector velocity(0.0f, 0.0f, 0.0f);
    const float f = g_gameTracker.timeMult;
    // The throw is the root's movement between the last two sets of matrices, divided by the time
    // step: 3 units over a step of 1.5 give 2. With a zero step or missing matrices the enemy
    // drops from rest.
    if (f > 0.0f && instance->matrices && instance->previousMatrices) {
        const Vector now = instance->matrices[0].Row(3);
        const Vector before = instance->previousMatrices[0].Row(3);
        velocity = Vector((now.x - before.x) / f, (now.y - before.y) / f, (now.z - before.z) / f);
    }
    ENEMY_SetVelocity(instance, velocity, kFallGravity);
}

void EnemyStateDieHeld::PreUpdate(Instance* instance, int32_t channel) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    DeathBlock* b = Block(instance, channel);
    if (!r || !b || ENEMY_GetDeathRagdoll(instance)) return;
    ENEMY_IntegrateMotion(instance, r->stateMachine.GetDeltaTime(), kFallGravity);
    // The same deadline that ends dying in PostUpdate, so unless a message comes sooner the body
    // falls in its animation for the whole time.
    if (AI_Clock.HasReached(b->death) && !RagdollForbidden(r)) GoLimp(instance, b);
}

void EnemyStateDieHeld::PostUpdate(Instance* instance, int32_t channel) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    DeathBlock* b = Block(instance, channel);
    if (!r || !b) return;
    if (AI_Clock.HasReached(b->death)) EndDying(instance, r, false);
    r->flags |= kEnemyBodyDriven;
}

bool EnemyStateDieHeld::HandleMessage(Instance* instance, int32_t channel, uint32_t id, const void*) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    DeathBlock* b = Block(instance, channel);
    if (!r || !b || id != kMsgGoLimp) return false;
    if (!ENEMY_GetDeathRagdoll(instance) && !RagdollForbidden(r)) GoLimp(instance, b);
    ClearMeasures(r);
    return true;
}

void EnemyStateDieHeld::Leave(Instance* instance, int32_t, const EnemyState*, const StateParams*) {
    if (EnemyRecord* r = ENEMY_GetRecord(instance)) r->flags &= ~kEnemyDyingAnimA;
}

void EnemyStateDead::Enter(Instance* instance, int32_t channel, const EnemyState*, const StateParams*) {
    EnemyRecord* r;
    DeathBlock* b = Fresh(instance, channel, &r);
    if (!b) return;
    const TuningDeathB* tb = TuningB(r);
    const TuningDeathA* a = TuningA(r);
    // The deadline now counts the corpse's time, starting afresh from this entry.
    b->death = STATE_After(tb ? tb->corpseTime : a ? a->corpseTime : 0);
    ENEMY_DestroyCollisionProxy(instance);
    ENEMY_Deactivate(&r->anim, instance, true);
}

void EnemyStateDead::PostUpdate(Instance* instance, int32_t channel) {
    DeathBlock* b = Block(instance, channel);
    // Keeps the death from being recorded again on updates that follow the corpse's end.
    if (!b || b->gone) return;
    if (!AI_Clock.HasReached(b->death)) {
        const float span = b->death.Elapsed(b->start, 1.0f);
        // Rises from 0 to 1 over the corpse's time: 50 ticks into 200 give 0.25. The guard avoids
        // a division by zero when the span is empty.
        const float t = span > 0.0f ? AI_Clock.Elapsed(b->start, 1.0f) / span : 1.0f;
        instance->fade = std::fmin(1.0f, std::fmax(0.0f, t));
        instance->secondFade = 0.0f;
        return;
    }
    Death(instance);
    instance->flags |= INSTANCE_FLAG_DEAD;
    b->gone = 1;
    char text[128];
    snprintf(text, sizeof text, "Enemy %s corpse gone\n", ENEMY_InstanceName(instance));
    HOST_DebugOutput(text);
}

void EnemyStateRemoved::Enter(Instance* instance, int32_t, const EnemyState*, const StateParams*) {
    Death(instance);
}

void EnemyStateRemoved::PostUpdate(Instance* instance, int32_t) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    if (!r) return;
    // The first PostUpdate only arms the flag; the message goes out from the next one on, so the
    // enemy lasts at least one full update in this state.
    if (r->flags & kEnemyRemovalArmed) {
        const uint32_t message[2] = {kMsgRemoveWithCarried, 0};
        ENEMY_DeliverMessage(instance, message);
    }
    r->flags |= kEnemyRemovalArmed;
}
