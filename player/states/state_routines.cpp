/*
 * Shared steps that player states call: starting work on an object, answering questions about what
 * she holds or aims at, and solving launches. State passes through gPlayer, g_gameTracker and the
 * tuning block, and much of the code tolerates a missing player by returning null, false or zero.
 * The PlayerState methods forward to the state in local, or serve as ready-made Exit and message
 * handlers. The solvers use the height equation z = u*t + g*t*t/2, so gravity is negative for a
 * normal arc.
 */
#include "player/states/state_routines.h"

#include <cmath>
#include <cstring>

#include "core/resources/section_bounds.h"
#include "core/util/random.h"
#include "physics/character_proxy.h"
#include "physics/line_probes.h"
#include "objects/interaction_record.h"
#include "player/markup/path_geometry.h"
#include "player/motion/control_modes.h"
#include "player/player.h"
#include "player/player_alignment.h"
#include "player/player_routines.h"
#include "player/player_machine.h"
#include "player/player_object.h"
#include "player/player_tuning.h"
#include "world/game_tracker.h"
#include "world/instance/instance.h"
#include "world/instance/instance_matrices.h"
#include "world/instance/instance_messages.h"
#include "world/markup/markup.h"
#include "world/messages/message_catalogue.h"
#include "core/math/angles.h"

namespace {

// Instance flags 0x20, 0x400000 and 0x800000 end a hold.
constexpr uint32_t kNotHoldable = INSTANCE_FLAG_DEAD | INSTANCE_FLAG_LITE | INSTANCE_FLAG_RECORD_DEATH;
constexpr uint32_t kControlLinkedObject = 0x800;
constexpr float kRightAngle = 1.5707964f;
constexpr int32_t kLocalStateFall = 2;
constexpr int32_t kJumpKindOwnVelocity = 18;
constexpr int32_t kJumpKindStandingLaunch = 24;
constexpr float kLowestLaunchSpeed = 0.1f;
constexpr float kRoomProbeAhead = 80.0f;
// The random unit's scale: 2^-23 keeps 23 bits below 1 (the float just
// above it would round the largest draw up to exactly 1).
constexpr float kRandomUnitScale = 1.0f / 8388608.0f;
constexpr float kHalfTurn = 3.14159274f;

// Both points are given in the frame's own axes and get w = 1, as positions rather than
// directions, before the query runs between them in world space.
bool ProbeHits(const Matrix& frame, const Vector& from, const Vector& to) {
    Vector start, end;
    MATH_TransformPoint(&start, frame, Vector(from.x, from.y, from.z, 1.0f));
    MATH_TransformPoint(&end, frame, Vector(to.x, to.y, to.z, 1.0f));
    LineHit hit{};
    return PHYS_LineQuery(kProbeMaskCharacter, start, end, &hit, g_gameTracker.playerInstance);
}

}  // namespace

void PLAYER_BeginObjectInteraction(ObjectInteraction* state, PlayerObject* owner) {
    const PlayerData* d = gPlayer;
    Instance* object = nullptr;
    // The range test must come before the shift, since shifting a 32-bit value by a negative count
    // or by 32 is undefined. Slot 3 tests mask bit 0x8.
    if (d && state->slot >= 0 && state->slot < 32 && (d->interactionMask & (1u << state->slot)))
        object = PLAYER_GetReachSlotInstance(state->slot);
    // Written even when null, so neither the state nor the owner keeps an object from an earlier
    // interaction.
    state->object = object;
    if (owner) owner->interactionObject = object;
    Instance* player = g_gameTracker.playerInstance.Get();
    if (!object) {
        // Nothing to align to or play: only the steering goes to the state.
        if (player) PLAYER_SetControlMode(player, 0);
        return;
    }
    const float angle = MSG_Query<kQueryTurnedRound>(object) ? kHalfTurn : 0.0f;
    const InteractionRecord* record = OBJECT_GetInteractionRecord(object);
    PLAYER_SetAlignTargetByKind(record ? &record->range : nullptr, player, object, angle);
    const int32_t number = MSG_Query<kQueryPairedAnim>(object);
    // An object without a record still plays its animation, with 0 in place of the record's value.
    PLAYER_PlayObjectAnimOnPlayer(object, number, record ? record->value : 0);
    if (player) PLAYER_SetControlMode(player, 0);
}

StateMessage* PlayerState::HandleMessageByBottom(StateContext* context, StateMessage* message) {
    // The test against this stops a state that is itself the local one from calling itself without
    // end. With nothing below, the message comes back unconsumed.
    return local && local != this ? local->HandleMessage(context, message) : message;
}

void PlayerState::ProcessByBottom(StateContext* context, uintptr_t word) {
    if (local && local != this) local->Process(context, word);
}

StateMessage* PlayerState::FallOnAnimEnd(StateContext* context, StateMessage* message) {
    if (message->code != kMsgAnimEvent5) return HandleMessageByBottom(context, message);
    // Cleared before the change of state, so the fall starts from rest instead of from speed left
    // by the animation.
    if (gPlayer) gPlayer->velocity = Vector(0.0f, 0.0f, 0.0f, 0.0f);
    if (context && context->machine) context->machine->SetState(context, kLocalStateFall, 0);
    // Reset after SetState, so a request deferred before or during the change cannot replace the
    // fall.
    gPlayerDeferredState = -1;
    return nullptr;
}

void PlayerState::ExitResumeProxy(StateContext* context, const StateMessage&) {
    if (context && context->instance && context->instance->characterProxy)
        PHYS_ResumeCharacterProxy(context->instance->characterProxy);
}

void PlayerState::ExitClearHeldValue(StateContext*, const StateMessage&) {
    if (gPlayer) gPlayer->heldActionValue = 0.0f;
}

int32_t PLAYER_ReplacePushedState(PlayerStateMachine* machine, int32_t globalId, uintptr_t argument) {
    // The 0 answer means nothing was changed, and a deferred request is then left standing.
    if (!machine || !machine->owner) return 0;
    machine->ReplacePushedState(machine->owner, globalId, argument);
    gPlayerDeferredState = -1;
    return 1;
}

void PLAYER_PlaceProxyWithBody(Instance* player) {
    CharacterProxy* proxy = player ? player->characterProxy : nullptr;
    if (!proxy) return;
    // Where the matrix pass keeps it: on her hips, as her matrices place
    // them from her root, carried on by however far her position has moved
    // since they were built; or at her position itself.
    Vector base = player->position;
    const Matrix* root = INSTANCE_RootMatrix(player);
    const Matrix* hips = INSTANCE_SegmentMatrixAt(player, 1, nullptr);
    // The stored base tells which rule was in use. An exact match with the hips means it was
    // copied from them; otherwise her position is used. With position (10, 0, 0), root (8, 0, 0)
    // and hips (8, 0, 95) the new base is (10, 0, 95).
    const Vector kept = INSTANCE_ProxyBase(player);
    if (root && hips) {
        const Vector a = root->Row(3), b = hips->Row(3);
        if (kept.x == b.x && kept.y == b.y && kept.z == b.z)
            base = Vector(base.x + b.x - a.x, base.y + b.y - a.y, base.z + b.z - a.z, 0.0f);
    }
    PHYS_SetCharacterProxyBase(proxy, base);
    PHYS_SyncCharacterProxy(proxy);
}

Instance* PLAYER_GetGrabbedObject() {
    if (!gPlayer) return nullptr;
    Instance* object = INSTANCE_RefGet(&gPlayer->grabToolTarget);
    if (!object) return nullptr;
    const Instance* player = g_gameTracker.playerInstance.Get();
    // Asking has a side effect: an object that has changed parent or carries an ending flag is
    // dropped from gPlayer, so later calls answer null at once.
    if (object->parent != player || (object->flags & kNotHoldable)) {
        gPlayer->grabToolTarget = InstanceRef{};
        return nullptr;
    }
    return object;
}

Instance* PLAYER_GetGrabbedLinkedObject() {
    Instance* object = PLAYER_GetGrabbedObject();
    // A held object proves gPlayer is set, because PLAYER_GetGrabbedObject returns null without
    // it.
    if (!object || !(gPlayer->controlFlags & kControlLinkedObject)) return nullptr;
    return INSTANCE_Validate(MSG_Query<kQueryLinked>(object));
}

bool g_playerGrabbedTargetable;

bool PLAYER_IsGrabbedObjectTargetable(const Instance* object) {
    return object && g_playerGrabbedTargetable;
}

bool PLAYER_TestAnimCondition55() {
    return false;
}

bool PLAYER_IsMarkupTargetSkewed() {
    // The inner fabsf makes left and right alike, the outer one measures the distance from a right
    // angle. An angle of -92 degrees is 2 degrees off and counts as skewed; 90.5 does not.
    return gPlayer && gPlayer->markupTarget && fabsf(fabsf(gPlayer->markupTargetAngle) - kRightAngle) > kMathRadiansPerDegree;
}

float PLAYER_GetTuningCurveValue(int32_t index) {
    const PlayerTuning& t = g_playerTuningBlock;
    const int32_t count = t.Get(kTuningCurveCount);
    if (count <= 0) return 0.0f;
    // Clamping follows the count test, because with no entries count - 1 would be -1. With 5
    // entries, index 7 reads entry 4, 16 bytes past the first.
    if (index < 0) index = 0;
    if (index >= count) index = count - 1;
    return t.Get(TuningField<float>{kTuningCurveFirst.offset + 4u * uint32_t(index)});
}

bool PLAYER_GetJumpKindLaunch(int32_t kind, Vector* launch, Vector* alternate) {
    // Bad kinds are replaced before the special cases are compared, so they take the plain record
    // path.
    if (kind < kJumpKindFirst || kind > kJumpKindLast) kind = kJumpKindFirst;
    if (kind == kJumpKindOwnVelocity) {
        const Vector v = gPlayer ? gPlayer->launchVelocity : Vector(0.0f, 0.0f, 0.0f, 0.0f);
        *launch = *alternate = v;
        return true;
    }
    const JumpKindRecord* r = PLAYER_GetJumpKindRecord(kind);
    *launch = r ? Vector(r->launch[0], r->launch[1], r->launch[2], 0.0f) : Vector(0.0f, 0.0f, 0.0f, 0.0f);
    *alternate = r ? Vector(r->alternate[0], r->alternate[1], r->alternate[2], 0.0f) : Vector(0.0f, 0.0f, 0.0f, 0.0f);
    const float stick = g_playerStateMachine ? g_playerStateMachine->stick.deflection : 0.0f;
    // The vertical parts stay, giving a straight upward jump. A missing state machine counts as a
    // resting stick.
    if (kind == kJumpKindStandingLaunch && stick == 0.0f) {
        launch->x = launch->y = 0.0f;
        alternate->x = alternate->y = 0.0f;
    }
    return true;
}

bool PLAYER_SolveBallisticLaunch(const Vector& d, int32_t* early, Vector* velocity, float g, float* outTime) {
    // Without gravity there is no arc to solve.
    if (g == 0.0f) return false;
    const float m = g * 0.5f;
    float u = velocity->z;
    // For a level target the early solution would be time 0, the start itself, so the late one is
    // forced. The small least speed keeps the flight time above zero.
    if (d.z == 0.0f) {
        *early = 0;
        if (u <= kLowestLaunchSpeed) u = kLowestLaunchSpeed;
    }
    // This is the square of the least vertical speed that reaches d.z. With g = -10 and d.z = 5 it
    // is 100, so a wanted speed of 0 becomes 10, r is 0 and the time is 1. For a target below the
    // start it is negative and r is real at whatever speed.
    const float k = -4.0f * m * d.z;
    float r;
    if (u * u < k) {
        u = sqrtf(k);
        r = 0.0f;
    } else {
        r = sqrtf(u * u - k);
    }
    // The early root is positive just when u exceeds r, which means a target above the start. With
    // u = 15 in the example above, r is about 11.18 and the times are 0.38 rising and 2.62
    // falling.
    const float t = (*early && u > r) ? (r - u) / (2.0f * m) : (-u - r) / (2.0f * m);
    // Written as a negated comparison so that a NaN time fails too.
    if (!(t > 0.0f)) return false;
    *outTime = t;
    *velocity = Vector(d.x / t, d.y / t, u, d.w / t);
    return true;
}

Vector PLAYER_SolveTakeoffPoint(const TakeoffLaunch* launch, const Vector& target, bool early) {
    const float m = launch->gravity * 0.5f;
    const float u = launch->velocity.z;
    const float k = -4.0f * m * (target.z - launch->start.z);
    // Here the velocity is fixed, so a target too high is not corrected: r becomes 0 and the time
    // is that of the arc's top.
    const float r = u * u < k ? 0.0f : sqrtf(u * u - k);
    // Without gravity the division is skipped and the take-off point lies straight below or above
    // the target.
    float t = m == 0.0f ? 0.0f : early ? (r - u) / (2.0f * m) : (-u - r) / (2.0f * m);
    if (t < 0.0f) t = 0.0f;
    const Vector& v = launch->velocity;
    return Vector(target.x - v.x * t, target.y - v.y * t, launch->start.z, target.w - v.w * t);
}

bool PLAYER_HasRoomAtGrab(const Matrix& frame) {
    const PlayerTuning& t = g_playerTuningBlock;
    const float h = float(t.Get(kTuningGrabRoomHeight));
    const float d = float(t.Get(kTuningGrabRoomDepth));
    const float height = t.Get(kTuningPlayerHeight);
    // Heights and depths are in the frame's axes. With depth 40 and height 10 the first line runs
    // from y = 80 to y = -40 at z = 10; the second stands at y = -20 and is tried after the first
    // finds nothing.
    if (ProbeHits(frame, Vector(0.0f, kRoomProbeAhead, h), Vector(0.0f, -d, h))) return false;
    return !ProbeHits(frame, Vector(0.0f, -d / 2.0f, h), Vector(0.0f, -d / 2.0f, h + height));
}

void PLAYER_SnapshotMarkupTarget(PathCursor* cursor) {
    *cursor = PathCursor{};
    if (!gPlayer) return;
    MarkupLink* link = static_cast<MarkupLink*>(const_cast<void*>(gPlayer->markupTarget));
    cursor->link = link;
    cursor->parameter = gPlayer->markupTargetParam;
    cursor->position = gPlayer->markupPoint;
    cursor->direction = gPlayer->markupTargetNormal;
    cursor->kinds = link ? link->flags : 0;
}

void MarkupCandidateList::Clear(PathQuery* query) {
    query->eventCount = 0;
    // Goes over the whole array, not just the events counted before, so no old link survives past
    // the count.
    for (PathEvent& e : query->events) {
        e.link = nullptr;
        e.kind = 0;
    }
}

float PLAYER_RandomUnit() {
    // The largest draw gives 8388607 / 8388608, which a float holds exactly, so 1 is not reached.
    return float(g_randomGenerator.Next() & 0x7FFFFFu) * kRandomUnitScale;
}

int32_t PLAYER_RandomRange(int32_t low, int32_t high) {
    if (high < low) return low;
    // Widened first because high - low can overflow 32 bits. For -2 to 3 the span is 6, and a draw
    // of 20 gives -2 + 2 = 0.
    const uint64_t span = uint64_t(int64_t(high) - low) + 1;
    const uint32_t draw = g_randomGenerator.Next();
    // The whole 32-bit range takes the draw as it is (its span does not fit
    // the modulus).
    return int32_t(int64_t(low) + int64_t(span > 0xFFFFFFFFull ? draw : draw % uint32_t(span)));
}

void PLAYER_CheckStateRoutineData(const SectionBounds& bounds, const uint8_t* tuning) {
    const PlayerTuning t{tuning};
    PLAYER_CheckJumpKindRecords(bounds, tuning);
    const int32_t count = t.Get(kTuningCurveCount);
    // Tested before the count is widened to unsigned, where -1 would turn into a huge size. Zero
    // passes, as the curve lookup answers 0 for it.
    if (count < 0) bounds.Fail("player tuning's curve count", "is negative");
    if (count > 0)
        bounds.Bytes(tuning + kTuningCurveFirst.offset, uint64_t(count) * sizeof(float), 4, "player tuning's curve");
}
