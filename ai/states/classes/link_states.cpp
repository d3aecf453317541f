/*
 * Takes an enemy across a link in three steps, take-off, flight and landing, for leaps and two
 * kinds of traversal. One class serves each step for all kinds, and its row number selects the
 * animation, the launch and the next row. The take-off stores a traversal's ends in the channel's
 * move block; the flight computes its launch from them and the landing compares heights with them,
 * so the block must survive all three steps. The end of an animation leads from take-off to flight
 * and from landing back to moving, while touching the ground ends the flight.
 */
#include "ai/states/classes/link_states.h"

#include <cmath>

#include "ai/enemy/collision_proxy.h"
#include "ai/enemy/enemy_anim_controller.h"
#include "ai/enemy/enemy_data_format.h"
#include "ai/enemy/enemy_hits.h"
#include "ai/enemy/enemy_messages.h"
#include "ai/enemy/enemy_record.h"
#include "ai/enemy/tuning_chain.h"
#include "ai/states/follow_module.h"
#include "ai/states/services/move_services.h"
#include "core/math/angles.h"
#include "core/math/matrix.h"
#include "physics/character_proxy.h"
#include "world/game_tracker.h"
#include "world/messages/message_catalogue.h"
#include "world/messages/message_payloads.h"

namespace {

// The launch formulas below have this value worked in: 6 is twice its size, 1.5 is half of it, and
// 3 appears as itself. Changing it means changing them too.
constexpr float kLinkGravity = -3.0f;
constexpr float kRiseSlack = 3.0f;        // a smaller height difference takes no extra rise
constexpr float kSlopeShaping = -50.0f;   // below it the +68 slope shapes the rising arc
constexpr float kSmallest = 0.00001f;
constexpr float kLandNearEnd = 160.0f;
constexpr float kNudge = 10.0f;
constexpr float kFlatProxyHeight = 1.0f;
// Set by the take-off and the flight while a link is crossed.
constexpr uint32_t kFollowCrossingLink = kFollowNoGroundProbe;

// The rows of one kind of link.
struct LinkRows {
    int32_t prepare, flight, land;
};
constexpr LinkRows kLeap{kStateRowLeapPrepare, kStateRowLeap, kStateRowLeapLand};
constexpr LinkRows kTraverseA{kStateRowTraverseAPrepare, kStateRowTraverseA, kStateRowTraverseALand};
constexpr LinkRows kTraverseB{kStateRowTraverseBPrepare, kStateRowTraverseB, kStateRowTraverseBLand};

// Relies on the row numbers being ordered leap, traverse A, traverse B, with each kind's prepare
// row the lowest of its three.
const LinkRows& RowsOf(int32_t row) {
    if (row >= kTraverseB.prepare) return kTraverseB;
    if (row >= kTraverseA.prepare) return kTraverseA;
    return kLeap;
}

// The animation of the row's step (0 take-off, 1 flight, 2 landing).
int32_t LinkAnim(const MoveData* data, int32_t row, int32_t step) {
    if (!data) return 0;
    const LinkRows& rows = RowsOf(row);
    // RowsOf returns a reference to one of the three constants, so comparing addresses identifies
    // the kind.
    if (&rows == &kTraverseB) return data->traverseBAnims[step];
    if (&rows == &kTraverseA) return data->traverseAAnims[step];
    return data->leapAnims[step];
}

stateblock::Move* MoveBlock(Instance* instance, int32_t channel) {
    return STATE_Block<stateblock::Move, stateblock::Move>(instance, channel);
}
// The link's ends, copied from the traversal request.
Vector& LinkStart(stateblock::Move* b) {
    return b->points[2];
}
Vector& LinkEnd(stateblock::Move* b) {
    return b->points[3];
}

void Request(Instance* instance, int32_t channel, int32_t row) {
    if (EnemyStateMachine* m = STATE_MachineOf(instance)) m->Request(channel, row, nullptr);
}

// Off ground following, dismounted, crossing.
void StartCrossing(Instance* instance, EnemyRecord* r) {
    ENEMY_DetachFromGround(instance);
    r->mounted = 0;
    r->follow.flags |= kFollowCrossingLink;
}

// The take-off and flight end: into a landing (or death) the follow module
// takes over again.
void EndCrossing(EnemyRecord* r, const EnemyState* next, int32_t landing, bool landOnDeath) {
    const int32_t nextRow = next ? next->row : -1;
    // Following resumes only for a ragdoll death, the given landing row or, if allowed, the plain
    // landing. The crossing flag is cleared whatever comes next.
    if (nextRow == kStateRowDieRagdoll || nextRow == landing || (landOnDeath && nextRow == kStateRowLand))
        r->follow.flags |= kFollowActive;
    r->follow.flags &= ~kFollowCrossingLink;
}

// The flat proxy of a traversal, and its tuned height after it.
void FlattenProxy(Instance* instance, EnemyRecord* r) {
    CharacterProxy* proxy = instance->characterProxy;
    if (!proxy) return;
    PHYS_SetCharacterProxySize(proxy, ENEMY_GetProxyShape(instance).radius, kFlatProxyHeight);
    // Marks the flattened size as one to keep until RestoreProxy clears the flag.
    r->anim.flags |= kAnimKeepProxySize;
}
void RestoreProxy(Instance* instance, EnemyRecord* r) {
    CharacterProxy* proxy = instance->characterProxy;
    if (!proxy) return;
    const EnemyProxyShape shape = ENEMY_GetProxyShape(instance);
    // The size call takes the height without the radius at either end: a height of 180 and a
    // radius of 40 give 100.
    PHYS_SetCharacterProxySize(proxy, shape.radius, shape.height - 2.0f * shape.radius);
    r->anim.flags &= ~kAnimKeepProxySize;
}

// The instance's last movement per tick: its root translation now less the
// previous one; zero without both matrices.
Vector LastMovement(Instance* instance) {
    const Matrix* now = INSTANCE_SegmentMatrixAt(instance, 0, nullptr);
    const Matrix* before = INSTANCE_SegmentMatrixAt(instance, 0, nullptr, true);
    const float dt = g_gameTracker.timeMult;
    if (!now || !before || dt <= 0.0f) return Vector(0.0f, 0.0f, 0.0f);
    // Row 3 of the matrix holds the translation. A move of 12 units over a time step of 2 is 6 per
    // tick.
    return Vector((now->m[3][0] - before->m[3][0]) / dt, (now->m[3][1] - before->m[3][1]) / dt,
                  (now->m[3][2] - before->m[3][2]) / dt);
}

void EnterLeap(Instance* instance, const MoveData* data) {
    Vector v = LastMovement(instance);
    // A negative limit means no cap. Scaling x and y alike keeps the direction: (30, 40) has speed
    // 50, and under a cap of 25 becomes (15, 20). The vertical speed is left alone.
    if (data && data->leapSpeedMost >= 0.0f) {
        const float speed = MATH_VectorLengthXY(v);
        if (speed > data->leapSpeedMost) {
            v.x *= data->leapSpeedMost / speed;
            v.y *= data->leapSpeedMost / speed;
        }
    }
    ENEMY_SetVelocity(instance, v, data ? data->leapGravity : kLinkGravity);
}

// A rising jump onto the link's end: the vertical speed that rises by the
// height (plus the extra rise) under gravity 3, the horizontal part scaled
// to arrive as it comes down.
void EnterTraverseA(Instance* instance, EnemyRecord* r, stateblock::Move* b, const MoveData* data) {
    const Vector& end = LinkEnd(b);
    const Vector d(end.x - instance->position.x, end.y - instance->position.y, end.z - instance->position.z);
    const float rise = data ? data->traverseARise : 0.0f;
    float c = std::fabs(d.z);
    // Beyond the slack, the extra rise is added and the height by which the link's start lies
    // above the enemy is taken off.
    if (c > kRiseSlack) c += rise - (LinkStart(b).z - instance->position.z);
    // A start far above the enemy would ask for a negative rise.
    const float v = std::sqrt(6.0f * std::fmax(c, 0.0f));
    float s = data ? data->traverseAFactor : 0.0f;
    const float horizontal = std::hypot(d.x, d.y);
    const auto* movement = reinterpret_cast<const TuningMovement*>(ENEMY_FindTuning068(r->chain.current));
    // The two minimum distances keep the divisions below away from zero.
    if (movement && movement->sideOffset < kSlopeShaping && std::fabs(d.z) >= 1.0f && horizontal >= 1.0f) {
        const float h = rise / std::fabs(d.z);
        // With a rise of 30 over a height of 90, h is 1/3 and the numerator 1.5. A side offset of
        // -150 over 200 units makes the denominator 2, so s is 0.75.
        s = (std::sqrt(h / (h + 1.0f)) + 1.0f) / ((50.0f - float(movement->sideOffset)) / horizontal + 1.0f);
    }
    // The flight lasts v * s / 3 ticks, so s counts in units of the time to the top. With v = 30
    // and s = 2 that is 20 ticks, and 100 units are covered at 5 per tick. A product near zero
    // gives a purely vertical jump.
    const float k = v * s > kSmallest ? 3.0f / (v * s) : 0.0f;
    ENEMY_SetVelocity(instance, Vector(d.x * k, d.y * k, v), kLinkGravity);
}

// The ballistic hop's horizontal distance and speed; no hop when either is
// too small to divide by.
bool HopOf(stateblock::Move* b, const MoveData* data, float* f, float* g) {
    const Vector& a = LinkStart(b);
    const Vector& e = LinkEnd(b);
    *f = std::hypot(e.x - a.x, e.y - a.y);
    *g = data ? data->traverseBSpeed : 0.0f;
    return *f >= 1.0f && *g > 0.0f;
}

// From the link's start onto its end in f / g ticks under gravity 3.
void EnterTraverseB(Instance* instance, stateblock::Move* b, const MoveData* data) {
    float f, g;
    // Starts at rest; PostUpdate makes the same test and sends a living enemy straight to the
    // landing.
    if (!HopOf(b, data, &f, &g)) {
        ENEMY_SetVelocity(instance, Vector(0.0f, 0.0f, 0.0f), kLinkGravity);
        return;
    }
    const Vector& a = LinkStart(b);
    const Vector& e = LinkEnd(b);
    // With T = f / g ticks, the height gained is vz * T - 1.5 * T * T, solved here for vz. For f =
    // 200, g = 20 and a climb of 40, T is 10 and vz = 4 + 15 = 19; check: 190 - 150 = 40.
    const float vz = (e.z - a.z) / f * g + 1.5f * f / g;
    ENEMY_SetVelocity(instance, Vector((e.x - a.x) / f * g, (e.y - a.y) / f * g, vz), kLinkGravity);
}

}  // namespace

void EnemyStateLinkPrepare::Enter(Instance* instance, int32_t channel, const EnemyState*, const StateParams* params) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    stateblock::Move* b = MoveBlock(instance, channel);
    if (!r || !b) return;
    // A leap takes no link ends, since its flight continues the enemy's last movement. For a
    // traversal without a request, the block keeps the points it already has.
    if (row != kStateRowLeapPrepare)
        if (const auto* link = STATE_Request<stateblock::TwoPoints>(params, requestKind)) {
            LinkStart(b) = link->a;
            LinkEnd(b) = link->b;
        }
    StartCrossing(instance, r);
    STATE_PlayBody(instance, LinkAnim(b->moveData.Get(), row, 0), true);
}

bool EnemyStateLinkPrepare::HandleMessage(Instance* instance, int32_t channel, uint32_t id, const void*) {
    if (id != kMsgAnimEnd && id != kMsgAnimLooped) return false;
    Request(instance, channel, RowsOf(row).flight);
    return true;
}

void EnemyStateLinkPrepare::Leave(Instance* instance, int32_t, const EnemyState* next, const StateParams*) {
    // The take-off also resumes following when the plain landing row comes next, which the flight
    // does not ask for.
    if (EnemyRecord* r = ENEMY_GetRecord(instance)) EndCrossing(r, next, RowsOf(row).land, true);
}

void EnemyStateLinkFlight::Enter(Instance* instance, int32_t channel, const EnemyState*, const StateParams*) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    stateblock::Move* b = MoveBlock(instance, channel);
    if (!r || !b) return;
    const MoveData* data = b->moveData.Get();
    StartCrossing(instance, r);
    if (row == kStateRowLeap) {
        EnterLeap(instance, data);
    } else {
        if (row == kStateRowTraverseA)
            EnterTraverseA(instance, r, b, data);
        else
            EnterTraverseB(instance, b, data);
        // Only traversals flatten the proxy, and Leave restores it under the same row test; the
        // two must stay matched.
        FlattenProxy(instance, r);
    }
    STATE_PlayBody(instance, LinkAnim(data, row, 1), true);
}

void EnemyStateLinkFlight::PostUpdate(Instance* instance, int32_t channel) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    stateblock::Move* b = MoveBlock(instance, channel);
    if (!r || !b) return;
    const MoveData* data = b->moveData.Get();
    const bool alive = r->health > 0.0f;
    float f, g;
    if (row == kStateRowTraverseB && alive && !HopOf(b, data, &f, &g)) {
        // No hop to fly: straight onto the landing.
        Request(instance, channel, kStateRowTraverseBLand);
        return;
    }
    // Must use the same gravity as the launch in Enter, or the arc misses the point it was
    // computed for.
    ENEMY_IntegrateMotion(instance, r->stateMachine.GetDeltaTime(),
                          row == kStateRowLeap && data ? data->leapGravity : kLinkGravity);
    if (r->follow.flags & kFollowOnGround) {
        if (alive) {
            // A leap moves navigation past the link on touching down; a traversal leaves that to
            // its landing state, which first checks the height.
            if (row == kStateRowLeap) r->nav.SkipSegment();
            Request(instance, channel, RowsOf(row).land);
        } else {
            // An enemy that died in flight takes the plain landing with its flag set to 1 instead
            // of the link's own landing.
            const uint8_t flag = 1;
            const StateParams p{const_cast<uint8_t*>(&flag), 6};
            r->stateMachine.Request(channel, kStateRowLand, &p);
        }
    } else if (!alive) {
        // Dead but still in the air: the airborne state takes over with the present velocity, so
        // the fall continues without a jump in speed.
        LaunchRequest flight{instance->velocity, 1};
        const StateParams p{&flight, 4};
        r->stateMachine.Request(channel, kStateRowAirborne, &p);
    }
}

bool EnemyStateLinkFlight::HandleMessage(Instance* instance, int32_t, uint32_t id, const void* data) {
    const uint32_t word = PTR32_Address(data);
    if (id == kMsgHit) {
        // The hit is applied here, yet false is returned, so the message also counts as unhandled.
        if (const auto* hit = ENEMY_MessageRecordOf<kMsgHit>(id, word)) ENEMY_OnHit(instance, hit, false);
        return false;
    }
    if (id != kMsgProxyTouchedWorld) return false;
    const auto* impulse = ENEMY_MessageRecordOf<kMsgProxyTouchedWorld>(id, word);
    // An impulse that points up with almost no sideways part means contact from below. The enemy
    // is moved 10 units forward, which is -y at zero yaw.
    if (impulse && impulse->z > 0.0f && MATH_VectorLengthXY(*impulse) < 1.0f) {
        Vector step;
        MATH_RotateXY(&step, Vector(0.0f, -kNudge, 0.0f), instance->rotation.z);
        instance->position.x += step.x;
        instance->position.y += step.y;
    }
    return true;
}

void EnemyStateLinkFlight::Leave(Instance* instance, int32_t, const EnemyState* next, const StateParams*) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    if (!r) return;
    // Traversals pass -1, so reaching their own landing row does not resume following; traverse A
    // does so at the end of its landing animation.
    EndCrossing(r, next, row == kStateRowLeap ? kStateRowLeapLand : -1, false);
    if (row != kStateRowLeap) RestoreProxy(instance, r);
}

void EnemyStateLinkLand::Enter(Instance* instance, int32_t channel, const EnemyState*, const StateParams*) {
    stateblock::Move* b = MoveBlock(instance, channel);
    EnemyRecord* r = ENEMY_GetRecord(instance);
    if (!b || !r) return;
    STATE_PlayBody(instance, LinkAnim(b->moveData.Get(), row, 2), true);
    // Only the height is compared. With the end at 500, landing at 620 is 120 off and skips the
    // segment; landing at 700 is 200 off and keeps it current.
    if (row != kStateRowLeapLand && std::fabs(instance->position.z - LinkEnd(b).z) <= kLandNearEnd)
        r->nav.SkipSegment();
}

bool EnemyStateLinkLand::HandleMessage(Instance* instance, int32_t channel, uint32_t id, const void*) {
    if (id != kMsgAnimEnd && id != kMsgAnimLooped) return false;
    // Following is switched on before the move is requested, so the enemy is back under ground
    // following when it sets off.
    if (row == kStateRowTraverseALand)
        if (EnemyRecord* r = ENEMY_GetRecord(instance)) r->follow.flags |= kFollowActive;
    Request(instance, channel, kStateRowMoveToTarget);
    return true;
}
