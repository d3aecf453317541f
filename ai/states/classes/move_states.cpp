/*
 * Moves an enemy about: it plans a path, walks it in one of two manners, steps aside when pushed,
 * and flies or swims where no path is needed. Row 28 asks for the path and passes the order to row
 * 29, which looks at each path step and sends the walk on to row 32 (plain), row 31 (looking at a
 * target), a turn in place or a link. The path and its agent live in the enemy record. Rows 29 to
 * 33 and 43 work on the channel's move block, so what one row leaves there, such as the path
 * heading, the gait or the flags, is what the next one reads. Row 25 stands apart, with the
 * aiming-line block as its state.
 */
#include "ai/states/classes/move_states.h"

#include <cmath>
#include <cstddef>
#include <cstring>

#include "ai/behaviour/state_requests.h"
#include "ai/behaviour/tactical_module.h"
#include "ai/enemy/enemy_data_format.h"
#include "ai/enemy/enemy_hits.h"
#include "ai/enemy/enemy_messages.h"
#include "ai/enemy/enemy_record.h"
#include "ai/enemy/enemy_vocals.h"
#include "ai/enemy/tuning_chain.h"
#include "ai/states/classes/link_states.h"
#include "ai/states/paths/nav_agent.h"
#include "ai/states/paths/path_request.h"
#include "ai/states/perception.h"
#include "ai/states/services/attack_services.h"
#include "ai/states/services/move_services.h"
#include "ai/states/services/voice_death.h"
#include "core/math/angles.h"
#include "anim/anim_component.h"
#include "anim/anim_decode.h"
#include "anim/anim_section.h"
#include "anim/anim_format.h"
#include "core/util/random.h"
#include "world/instance/instance_anim.h"
#include "world/game_tracker.h"
#include "world/messages/message_catalogue.h"
#include "world/messages/message_payloads.h"

// Row 28 reads its MoveChoice block through a PathMoveRequest pointer and sends copies of it on as
// the walk's request. The two layouts must therefore stay in step; a field added to one of them
// has to be added to the others.
static_assert(sizeof(PathMoveRequest) == sizeof(stateblock::PathMove));
static_assert(offsetof(PathMoveRequest, to) == offsetof(stateblock::PathMove, to));
static_assert(sizeof(PathMoveRequest) <= sizeof(stateblock::MoveChoice));
static_assert(offsetof(PathMoveRequest, to) == offsetof(stateblock::MoveChoice, to));
static_assert(sizeof(MoveAsideRequest) <= 32);
// The walk's turn-in-place keeps its data in the move block's cleared bytes,
// before the path's points.
static_assert(sizeof(stateblock::StandTurn) <= offsetof(stateblock::Move, points));

namespace {

// The dispatcher starts the plain walk within 30 degrees, while the plain walk stops to turn in
// place beyond 45. The gap between the two keeps a heading near one limit from flipping the enemy
// between rows.
constexpr float kFacingAhead = 30.0f * kMathRadiansPerDegree;
constexpr float kTurnInPlaceBeyond = 45.0f * kMathRadiansPerDegree;
// 11.25 degrees: how close the body must be to the heading its gait asks for before another gait
// may be chosen.
constexpr float kGaitSlack = kMathPi / 16.0f;
// A look distance of -2 means the walk may not look at a target, -1 that it may look but has no
// distance set. Other values are path lengths, below which the walk looks from start to end.
constexpr float kNoLook = -2.0f;
constexpr float kLookWithoutDistance = -1.0f;
constexpr float kPlainArrival = 2000.0f;
constexpr float kLookArrival = 2500.0f;
constexpr float kStopBeforePath = 0.9f;
constexpr uint32_t kNoLinkKinds = 0x1000;  // tuning-record flag: paths take no links
constexpr float kPushFlat = 0.5f;
constexpr int32_t kAsideTicks = 150;
// The side step's turn speed in degrees, scaled by the frame's delta time. It starts at 0.1, grows
// while the enemy is still being pushed up to 10, and shrinks when it is free, though not below 1.
constexpr float kAsideTurnStart = 0.1f;
constexpr float kAsideTurnStep = 0.1f;
constexpr float kAsideTurnMost = 10.0f;
constexpr float kAsideTurnLeast = 1.0f;
constexpr float kAsideSweep = 135.0f * kMathRadiansPerDegree;
constexpr float kAsideGiveSide = 90.0f * kMathRadiansPerDegree;
constexpr int32_t kGaitClockTicks = 5;
constexpr float kTurnFollowsPlayer = 160000.0f;  // 400 squared
constexpr int32_t kNoAge = 0x7FFFFFFF;

stateblock::Move* Block(Instance* instance, int32_t channel) {
    return STATE_Block<stateblock::Move, stateblock::Move>(instance, channel);
}

float Dt(EnemyRecord* r) {
    return r->stateMachine.GetDeltaTime();
}

uint32_t GameMs() {
    return uint32_t(g_gameTracker.gameTimeMs);
}

PerceptionTarget* Best(EnemyRecord* r) {
    return r->perception.GetBestTarget(kNoAge, true);
}

bool SeenClearly(const PerceptionTarget* t) {
    return (t->flags & kTargetSeenClear) && !t->InnerSidesBlocked();
}

// Game milliseconds while a best target hides, else 0.
uint32_t HiddenMark(EnemyRecord* r) {
    const PerceptionTarget* best = Best(r);
    return best && !(best->flags & kTargetSeenClear) ? GameMs() : 0;
}

bool InWater(EnemyRecord* r) {
    return r->membership.submerged != 0;
}

const MoveAnimSet* Anims(const MoveData* d) {
    return d ? d->anims.Get() : nullptr;
}

// An enemy in water uses the water stand if the set has one, else the ordinary stand. Without move
// data the result is 0, which stands for no animation.
int32_t StandAnim(EnemyRecord* r, const MoveData* d) {
    const MoveAnimSet* a = Anims(d);
    if (!a) return 0;
    return InWater(r) && a->standWater ? a->standWater : a->stand;
}

// The four gait animations in mode order: forward, backward, the sides.
struct Gaits {
    int32_t anims[4];
};
// Gait n uses entry n - 1: gait 1 is forward, 2 backward, 3 and 4 the sides. Gait 0 means none
// chosen yet, so it must not be used as an index. Missing data gives four zeros, not a null
// pointer.
Gaits GaitsOf(const MoveData* d) {
    const MoveAnimSet* a = Anims(d);
    if (!a) return Gaits{{0, 0, 0, 0}};
    return Gaits{{a->forward, a->backward, a->sides[0], a->sides[1]}};
}

// Straight-line distance on the ground plane; height is left out. It can be shorter than what is
// left of the path.
float GoalDistance(Instance* instance, const stateblock::Move* b) {
    return std::hypot(b->points[1].x - instance->position.x, b->points[1].y - instance->position.y);
}

void TurnToward(Instance* instance, EnemyRecord* r, float heading, float rate) {
    MATH_TurnAngleToward(&instance->rotation.z, heading, rate * Dt(r) * kMathRadiansPerDegree);
}

bool TurnAllowed(Instance* instance, const MoveData* d) {
    return d && AI_TestConditionPairs(d->turnSet.entries, instance);
}

// The walk's turn-in-place toward the point along the heading as far off
// as the goal.
void RequestMoveTurn(Instance* instance, int32_t channel, const stateblock::Move* b, float heading) {
    // The move data must not be null here, as its turn set is dereferenced below. Callers ensure
    // this by asking TurnAllowed first, which is false without move data.
    const float distance = GoalDistance(instance, b);
    Vector ahead;
    MATH_DirectionFromHeading(&ahead, heading);
    TurnRequest turn;
    AI_InitMoveRequest(&turn, &b->moveData.Get()->turnSet,
                       Vector(instance->position.x + ahead.x * distance, instance->position.y + ahead.y * distance,
                              instance->position.z));
    ENEMY_RequestStateOnChannelKind3(instance, channel, kStateRowMoveTurn, &turn);
}

// Turns a path heading more than 45 degrees off in place when the move data
// allows it, else at the walk rate; true when it asked for the turn state.
bool TurnToPath(Instance* instance, EnemyRecord* r, int32_t channel, const stateblock::Move* b, float heading) {
    const MoveData* d = b->moveData.Get();
    // The difference is wrapped before it is compared: headings of 350 and 10 degrees are 20
    // apart, not 340, so that case turns while walking.
    if (std::fabs(MATH_WrapAnglePi(heading - instance->rotation.z)) > kTurnInPlaceBeyond && TurnAllowed(instance, d)) {
        RequestMoveTurn(instance, channel, b, heading);
        return true;
    }
    if (d) TurnToward(instance, r, heading, d->walkTurnRate);
    return false;
}

// Changes the row without sending a request. StartWalk returns early when it finds no request, so
// the block's flags and deadline and the agent's loaded path carry over to the next walk row.
void Request(EnemyRecord* r, int32_t channel, int32_t row) {
    r->stateMachine.Request(channel, row, nullptr);
}

void Stand(Instance* instance, EnemyRecord* r, int32_t channel, const MoveData* d) {
    const int32_t anim = StandAnim(r, d);
    ENEMY_RequestStateOnChannelKind21(instance, channel, kStateRowStand, &anim);
}

// One path step with the move data's turn rate; a steering result updates
// the block's path heading.
NavFollowResult Step(Instance* instance, EnemyRecord* r, stateblock::Move* b) {
    NavFollowResult result{};
    const MoveData* d = b->moveData.Get();
    // Without move data the turn rate is 0. The block's path heading changes just for steering and
    // carrot results, so after a link or an arrival it still holds the last real heading, which
    // the gait choice and the side step rely on.
    r->nav.Follow(&result, d ? d->followTurnRate : 0.0f, 0, Dt(r), instance);
    if (result.type == kNavFollowSteering || result.type == kNavFollowAtCarrot) b->pathHeading = result.heading;
    return result;
}

// A walk without a followed target goes where the record's destination
// is: a spline follower moves it on while the walk runs. Moved beyond the
// move data's re-plan distance, the destination gets a new path.
void FollowDestination(Instance* instance, EnemyRecord* r, stateblock::Move* b) {
    const MoveData* d = b->moveData.Get();
    // A negative re-plan distance switches this off, and a live target reference leaves the matter
    // to ENEMY_ReplanToTarget, which the walk rows call right after this.
    if (!d || d->replanDistance < 0 || INSTANCE_RefGet(&b->target)) return;
    const Vector& to = r->moveDestination;
    if (!(std::hypot(to.x - b->points[1].x, to.y - b->points[1].y) > float(d->replanDistance))) return;
    // The last argument is the set of allowed link kinds; 0 means that the new path takes no
    // links, unlike the first path, for which row 28 passes LinkFlags.
    r->requester->Request(&r->path, instance->position, instance->unitId, to, b->goalUnit, 0);
    // On failure or an unfinished query the block's points stay as they were. The distance test
    // above then still holds at the next update and the path is asked for again.
    if (!r->requester->IsDone() || r->requester->Failed()) return;
    r->nav.LoadPath(&r->path, d->arrival);
    b->points[0] = instance->position;
    b->points[1] = to;
}

// Once the game clock has passed the give-up time with no target hiding,
// the move hands control back. True when it did.
bool GiveUp(Instance* instance, EnemyRecord* r, stateblock::Move* b) {
    if (!(b->giveUpSeconds > 0.0f)) return false;
    b->giveUpMark = 0;
    const PerceptionTarget* best = Best(r);
    if (best && !SeenClearly(best)) b->giveUpMark = GameMs();
    // With giveUpSeconds at 3 and the game clock at 5000 ms, a hiding target puts the mark at
    // 5000, the difference is 0 and the move goes on. With no target hiding the mark is 0, and
    // 5000 is above 3000, so the move ends.
    if (double(GameMs()) - double(b->giveUpMark) > double(b->giveUpSeconds) * 1000.0) {
        ENEMY_InterruptBehaviour(instance, true);
        return true;
    }
    return false;
}

// A time limit of -1 never ends; 0 ends at the first update.
bool TimedOut(const stateblock::Move* b) {
    return b->timeLimit >= 0 && AI_Clock.HasReached(b->deadline);
}

// Arrival: the goal object is offered for carrying; else a walk that
// followed the player starts its arrival attack on her.
bool ArrivalOffers(Instance* instance, int32_t channel, const stateblock::Move* b) {
    // True means that a pick-up or an attack has taken over. Callers then must not interrupt the
    // behaviour, or they would cut off what was just started.
    const MoveData* d = b->moveData.Get();
    if (d && INSTANCE_RefGet(&b->goalObject) &&
        ENEMY_TryPickUp(instance, b->goalObject, InstanceRef{nullptr, 0}, instance->rotation.z, d->lookArrival,
                        d->secondLookArrival, channel))
        return true;
    return ENEMY_RequestMeleeOnPlayer(instance, INSTANCE_RefGet(&b->target));
}

// Loads the block's stored path into the agent and sets the look flag and
// the deadline as a walk does on entry.
void StartWalk(EnemyRecord* r, stateblock::Move* b, const StateParams* params) {
    // The kind is written as 12 and not taken from the row, because three different rows enter
    // through here. A row change without such a request leaves the running walk's block, path and
    // deadline untouched.
    const auto* request = STATE_Request<PathMoveRequest>(params, 12);
    if (!request) return;
    ENEMY_LoadMoveRequest(b, request);
    const MoveData* d = b->moveData.Get();
    r->nav.LoadPath(&r->path, d ? d->arrival : kPlainArrival);
    b->giveUpMark = HiddenMark(r);
    // Must follow ENEMY_LoadMoveRequest, which clears the always-look flag. With a look distance
    // of 1500, a path of 1200 sets the flag and one of 1800 does not. The no-look value of -2 gets
    // through the flag test too, but no path is shorter than that.
    if ((b->flags & kMoveHasLookDistance) && PATH_Length(&r->path) < b->lookDistance) b->flags |= kMoveAlwaysLook;
    if (b->timeLimit >= 0) b->deadline = STATE_After(b->timeLimit);
    // Destination and goal start out equal, so FollowDestination measures 0 and plans nothing
    // until something moves the record's destination.
    r->moveDestination = b->points[1];
}

void PlayForward(Instance* instance, const MoveData* d, bool restart) {
    const MoveAnimSet* a = Anims(d);
    if (a) STATE_PlayBody(instance, a->forward, restart);
}

// The hit of a walk, of kind 0 (others are the enemy's own to handle; false):
// handled without a reaction while a target is known and flinching is
// allowed; once the reaction clock is reached the upper body flinches on
// channel 1 toward the attacker while the legs walk on.
bool WalkHit(Instance* instance, const stateblock::Move* b, const void* data, uint32_t id) {
    const auto* hit = ENEMY_MessageRecordOf<kMsgHit>(id, data);
    if (hit && hit->kind != 0) return false;
    EnemyRecord* r = ENEMY_GetRecord(instance);
    if (!hit || !r || !Best(r) || (b && (b->flags & kMoveNoFlinch))) return true;
    ENEMY_OnHit(instance, hit, false);
    // Health is tested after ENEMY_OnHit, so the test sees the value that call leaves, and an
    // enemy with none left does not flinch. Before the reaction clock is reached the hit counts as
    // handled, but shows no flinch.
    if (r->health <= 0.0f || !AI_Clock.HasReached(r->hitReactionGate) || !r->chain.current) return true;
    const void* reactions = ENEMY_FindTuning072(r->chain.current);
    Instance* attacker = ENEMY_MessageInstance(hit->source.Raw());
    if (!reactions || !attacker) return true;
    FlinchRequest flinch;
    // The direction is the offset from the enemy to the attacker, with its full length. The
    // request goes to channel 1, so the walk's own row on its channel is not replaced.
    ENEMY_InitPositionRecord(&flinch,
                             Vector(attacker->position.x - instance->position.x,
                                    attacker->position.y - instance->position.y,
                                    attacker->position.z - instance->position.z),
                             reactions);
    ENEMY_RequestStateOnChannelKind9(instance, 1, kStateRowOverlay, &flinch);
    return true;
}

// A push flat enough (|z| below 0.5) becomes a side step back to the row.
bool WalkPushed(Instance* instance, uint32_t id, const void* data, bool returnToPoint) {
    // A restored ground sends a zero push, which the side step answers with a random side. For
    // touches, a push with |z| of 0.5 or more is swallowed without a step, since it points too
    // much up or down to be dodged sideways. returnToPoint chooses the row that follows the step:
    // the plain walk for true, the looking walk for false.
    if (id == kMsgGroundRestored) {
        MoveAsideRequest aside;
        ENEMY_InitPositionValueRecord(&aside, Vector(0.0f, 0.0f, 0.0f), returnToPoint);
        ENEMY_RequestStateKind20(instance, kStateRowMoveAside, &aside);
        return true;
    }
    if (id != kMsgProxyTouchedWorld && id != kMsgProxyTouchedObject) return false;
    const auto* push = ENEMY_TouchPush(id, data);
    if (push && std::fabs(push->z) < kPushFlat) {
        MoveAsideRequest aside;
        ENEMY_InitPositionValueRecord(&aside, Vector(push->x, push->y, push->z), returnToPoint);
        ENEMY_RequestStateKind20(instance, kStateRowMoveAside, &aside);
    }
    return true;
}

// The hit and the pushes a walk answers; true when consumed.
bool WalkMessage(Instance* instance, const stateblock::Move* b, uint32_t id, const void* data, bool returnToPoint) {
    if (id != kMsgHit) return WalkPushed(instance, id, data, returnToPoint);
    return WalkHit(instance, b, data, id);
}

// The point a walk looks at: the face reference, else the best target.
bool LookPoint(EnemyRecord* r, const stateblock::Move* b, Vector* point, bool* facing) {
    // The face reference wins over perception, and facing tells the caller which one was used. The
    // point is written just when the result is true, so callers must check that before they read
    // it.
    if (Instance* face = INSTANCE_RefGet(&b->face)) {
        *point = face->position;
        *facing = true;
        return true;
    }
    *facing = false;
    if (const PerceptionTarget* best = Best(r)) {
        *point = best->position;
        return true;
    }
    return false;
}

float GaitHeading(float look, int32_t gait) {
    return ENEMY_HeadingOffsetForMode(gait, look);
}

// How far the animation's root moves forward (along -y) over its length;
// 0 for an entry that names no animation.
float ForwardMotion(Instance* instance, int32_t entry) {
    // The entry holds an address in 32 bits, which points to the 16-bit number of the animation; 0
    // means none.
    const auto* row = reinterpret_cast<const int16_t*>(uintptr_t(uint32_t(entry)));
    const AnimData* a = row ? INSTANCE_GetAnimEntry(instance, *row) : nullptr;
    if (!a) return 0.0f;
    // Each tick counts for 0.01, so 40 frames of 3 ticks give a length of 1.2. The root is sampled
    // at that end point, and y is negated because forward is -y, which makes a forward motion
    // positive.
    const float length = float(a->frameCount) * float(a->ticksPerFrame) * 0.01f;
    return -ANIM_SampleRootTranslation(a, length).y;
}

}  // namespace

// Translates the order into the block's own form. Urgency becomes the look distance, limitA the
// give-up seconds and holdTime the time limit; the order's flags[3] is not passed on.
void ENEMY_CopyMoveChoiceRequest(PathMoveRequest* block, const MoveChoiceRequest* q) {
    ENEMY_InitPathMoveRequest(block, q->from, q->to, q->fromArea, q->toArea, static_cast<const MoveData*>(q->style),
                              q->urgency, q->limitA, int16_t(q->moveCode), q->holdTime, q->handle3, q->handle1,
                              q->handle2, 0, q->flags[0], q->flags[1], q->flags[2], q->flags[4]);
}

void ENEMY_LoadMoveRequest(stateblock::Move* b, const PathMoveRequest* q) {
    b->points[0] = q->from;
    b->points[1] = q->to;
    b->goalUnit = q->goalUnit;
    b->moveData = q->moveData;
    b->target = q->target;
    b->face = q->face;
    b->goalObject = q->goalObject;
    b->moveType = q->moveType;
    b->timeLimit = q->timeLimit;
    b->useStopAnimation = q->useStopAnimation;
    b->giveUpSeconds = q->giveUpSeconds;
    b->lookDistance = q->lookDistance;
    b->previousRow = q->previousRow;
    // Just these five flags are rebuilt from the request. The others, such as looking by the clock
    // or returning to the point, survive a new request, so code that sets them must also clear
    // them.
    uint32_t flags = b->flags & ~(kMoveNoFlinch | kMoveFlag3 | kMoveMayLook | kMoveHasLookDistance | kMoveAlwaysLook);
    if (q->noFlinch) flags |= kMoveNoFlinch;
    if (q->flag3) flags |= kMoveFlag3;
    if (q->lookDistance != kNoLook) flags |= kMoveMayLook;
    if (q->lookDistance != kLookWithoutDistance) flags |= kMoveHasLookDistance;
    b->flags = flags;
}

// ---------------------------------------------------------------------------
// Row 28.

namespace {

PathMoveRequest* Choice(Instance* instance, int32_t channel) {
    return STATE_Block<PathMoveRequest, stateblock::MoveChoice>(instance, channel);
}

// The link kinds the move data has animations for.
uint32_t LinkFlags(EnemyRecord* r, const MoveData* d) {
    // One animation out of a kind's three is enough to allow that kind of link. Note the pairing:
    // leaps are kind 2, traversals A kind 1 and traversals B kind 3. With a result of 0 the
    // planner is allowed no links.
    if (!d || (r->chain.current && (r->chain.current->flags & kNoLinkKinds))) return 0;
    uint32_t flags = 0;
    if (d->leapAnims[0] || d->leapAnims[1] || d->leapAnims[2]) flags |= kPathAllowKind2;
    if (d->traverseAAnims[0] || d->traverseAAnims[1] || d->traverseAAnims[2]) flags |= kPathAllowKind1;
    if (d->traverseBAnims[0] || d->traverseBAnims[1] || d->traverseBAnims[2]) flags |= kPathAllowKind3;
    return flags;
}

}  // namespace

void EnemyStateChooseMove::Enter(Instance* instance, int32_t channel, const EnemyState* previous,
                                 const StateParams* params) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    PathMoveRequest* b = Choice(instance, channel);
    if (!r || !b) return;
    const auto* order = STATE_Request<MoveChoiceRequest>(params, requestKind);
    if (order) {
        ENEMY_CopyMoveChoiceRequest(b, order);
    } else {
        // Without an order the enemy's own position is both start and goal. The other defaults
        // mean no looking, no give-up time and, with -1, no time limit.
        ENEMY_InitPathMoveRequest(b, instance->position, instance->position, 0, 0, nullptr, kNoLook, 0.0f, 0, -1,
                                  InstanceRef{}, InstanceRef{}, InstanceRef{}, 0, 0, 0, 0, 0);
    }
    // Set after the block has been filled, since both branches above write the whole request.
    b->previousRow = int16_t(previous ? previous->row : -1);
    r->moveDestination = b->to;
}

void EnemyStateChooseMove::PostUpdate(Instance* instance, int32_t channel) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    PathMoveRequest* b = Choice(instance, channel);
    if (!r || !b) return;
    const MoveData* d = b->moveData.Get();
    if (ENEMY_MovesFreely(instance)) {
        // Flying and swimming enemies need no path.
        PathMoveRequest free = *b;
        free.from = instance->position;
        free.previousRow = int16_t(row);
        ENEMY_RequestStateOnChannelKind12(instance, channel, kStateRowMoveFree, &free);
        return;
    }
    // The query can take several updates. queryStarted keeps it from being asked again while it
    // runs, and a refusal leaves it at 0 so that the next update tries once more.
    if (!b->queryStarted) {
        if (r->requester->Request(&r->path, instance->position, instance->unitId, b->to, b->goalUnit,
                                  LinkFlags(r, d)) == 0)
            return;  // refused for this frame: asked again
        b->queryStarted = 1;
    }
    if (!r->requester->IsDone()) return;
    // No path: the enemy stands and the behaviour is interrupted with false, where a walk that
    // ends by arriving passes true. queryStarted is still set here and is cleared by Leave.
    if (r->requester->Failed()) {
        Stand(instance, r, channel, d);
        ENEMY_InterruptBehaviour(instance, false);
        return;
    }
    // Cleared before the copy, so that the walk's request does not carry the mark of a running
    // query. The found path itself is not in the request: it waits in the enemy record until
    // StartWalk loads it into the agent.
    b->queryStarted = 0;
    PathMoveRequest walk = *b;
    // The enemy may have moved while the query ran, so the walk starts from where it is now and
    // not from where the order was given.
    walk.from = instance->position;
    walk.previousRow = int16_t(row);
    ENEMY_RequestStateOnChannelKind12(instance, channel, kStateRowMoveToTarget, &walk);
    // Stored after the path was found, so a move that failed, or one made without a path, does not
    // replace the record's stored move.
    if (b->tellTactical)
        r->storedMove = StoredMove{1, walk.from, instance->unitId, walk.to, walk.goalUnit, d, walk.goalObject};
}

void EnemyStateChooseMove::Leave(Instance* instance, int32_t channel, const EnemyState*, const StateParams*) {
    // A row change in the middle of a query would otherwise leave the mark set, and the next order
    // would wait for a query it had not asked for.
    if (PathMoveRequest* b = Choice(instance, channel)) b->queryStarted = 0;
}

// ---------------------------------------------------------------------------
// Row 29: the dispatcher.

void EnemyStateMoveToTarget::Enter(Instance* instance, int32_t channel, const EnemyState*,
                                   const StateParams* params) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    stateblock::Move* b = Block(instance, channel);
    if (r && b) StartWalk(r, b, params);
}

void EnemyStateMoveToTarget::PostUpdate(Instance* instance, int32_t channel) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    stateblock::Move* b = Block(instance, channel);
    if (!r || !b) return;
    const MoveData* d = b->moveData.Get();
    // Both re-planning calls come before the step, so the step already follows the new path if
    // there is one.
    FollowDestination(instance, r, b);
    ENEMY_ReplanToTarget(instance, b);
    const NavFollowResult result = Step(instance, r, b);
    switch (result.type) {
    case kNavFollowSteering: {
        Vector look;
        bool facing = false;
        const bool looks = LookPoint(r, b, &look, &facing);
        const float arrival = d ? d->arrival : kPlainArrival;
        const bool near = looks && std::hypot(look.x - instance->position.x, look.y - instance->position.y) < arrival;
        // Looking needs the permission flag and one reason: it is always on, there is a face
        // reference, or the look point is nearer than the arrival distance. This is tested before
        // the heading, because the looking walk can go sideways or backward and need not face the
        // path first.
        if ((b->flags & kMoveMayLook) && ((b->flags & kMoveAlwaysLook) || facing || near)) {
            Request(r, channel, kStateRowMoveAlongPath);
        } else if (std::fabs(MATH_WrapAnglePi(result.heading - instance->rotation.z)) <= kFacingAhead) {
            Request(r, channel, kStateRowMoveToPoint);
        } else {
            // Reached with the path more than 30 degrees off. At 40 degrees the enemy turns at the
            // walk rate and stays in this row; at 60 it asks for the turn in place if the move
            // data allows one, and otherwise also turns here. Once within 30 degrees, a later
            // update starts the plain walk.
            TurnToPath(instance, r, channel, b, result.heading);
        }
        break;
    }
    case kNavFollowAtCarrot:
        if (d) TurnToward(instance, r, result.heading, d->walkTurnRate);
        break;
    case kNavFollowArrived:
        // The interrupt is skipped when a pick-up or an attack has begun, as it would end that
        // too.
        if (!ArrivalOffers(instance, channel, b)) ENEMY_InterruptBehaviour(instance, true);
        break;
    case kNavFollowLink1:
    case kNavFollowLink2:
    case kNavFollowLink3:
        ENEMY_FollowPathStep(instance, channel, b, &result);
        break;
    default:
        ENEMY_InterruptBehaviour(instance, true);
        break;
    }
}

// ---------------------------------------------------------------------------
// Row 32: the plain walk.

void EnemyStateMoveToPoint::Enter(Instance* instance, int32_t channel, const EnemyState* previous,
                                  const StateParams* params) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    stateblock::Move* b = Block(instance, channel);
    if (!r || !b) return;
    StartWalk(r, b, params);
    const MoveData* d = b->moveData.Get();
    const int32_t from = previous ? previous->row : -1;
    // Coming from another walk row the legs are already moving, so the start animation is left out
    // and the forward gait plays at once. Other rows, such as a stand, lead in with the start
    // animation if there is one; HandleMessage switches to the forward gait when it ends.
    const bool walking = from == kStateRowChooseMove || from == kStateRowMoveToTarget ||
                         from == kStateRowMoveAlongPath || from == kStateRowMoveToPoint;
    if (walking || !d || !d->walkStartAnimation)
        PlayForward(instance, d, true);
    else
        STATE_PlayBody(instance, d->walkStartAnimation, true);
    ENEMY_PlayMoveVoice(instance, &b->points[1], b->moveType);
}

void EnemyStateMoveToPoint::PostUpdate(Instance* instance, int32_t channel) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    stateblock::Move* b = Block(instance, channel);
    if (!r || !b) return;
    const MoveData* d = b->moveData.Get();
    // Tested before the path step, so a time limit of 0 ends the walk without a step being taken.
    if (TimedOut(b)) {
        Request(r, channel, kStateRowMoveToTarget);
        ENEMY_InterruptBehaviour(instance, true);
        return;
    }
    FollowDestination(instance, r, b);
    ENEMY_ReplanToTarget(instance, b);
    const NavFollowResult result = Step(instance, r, b);
    switch (result.type) {
    case kNavFollowSteering: {
        if (GiveUp(instance, r, b)) return;
        // Either the row is about to change to the turn, and nothing more may be started here, or
        // the enemy has been turned a little toward the path and walks on.
        if (TurnToPath(instance, r, channel, b, result.heading)) return;
        const PerceptionTarget* best = Best(r);
        const float arrival = d ? d->arrival : kPlainArrival;
        // A hidden target does not count here, while the dispatcher accepts a known target whether
        // it is seen or not. The always-look and look-by-clock flags lead to the looking walk
        // without a target near.
        const bool near = best && (best->flags & kTargetSeenClear) &&
                          std::hypot(best->position.x - instance->position.x,
                                     best->position.y - instance->position.y) < arrival;
        if ((b->flags & kMoveMayLook) && ((b->flags & (kMoveAlwaysLook | kMoveLookByClock)) || near)) {
            Request(r, channel, kStateRowMoveAlongPath);
            return;
        }
        // Both the playing and the requested animation are checked, because a request may not have
        // started playing yet. Without this the stop animation would be started afresh at each
        // update and would not get to its end.
        if (b->useStopAnimation && d && d->walkStopAnimation &&
            ENEMY_GetPlayingAnim(instance, kAnimSectionBody) != d->walkStopAnimation &&
            ENEMY_GetRequestedAnim(instance, kAnimSectionBody) != d->walkStopAnimation) {
            // Stop where the stop animation's own motion ends on the goal.
            const float motion = ForwardMotion(instance, d->walkStopAnimation);
            const float left = r->nav.RemainingDistance();
            const float goal = GoalDistance(instance, b);
            if (motion > 0.0f && goal < left - motion && goal > kStopBeforePath * left)
                STATE_PlayBody(instance, d->walkStopAnimation, true);
        }
        break;
    }
    case kNavFollowAtCarrot:
        // The agent has no steering to give, so the choice goes back to the dispatcher, unless a
        // turn in place was asked for, which this request would replace.
        if (!TurnToPath(instance, r, channel, b, result.heading)) Request(r, channel, kStateRowMoveToTarget);
        break;
    case kNavFollowArrived:
        if (ArrivalOffers(instance, channel, b)) break;
        Request(r, channel, kStateRowMoveToTarget);
        ENEMY_InterruptBehaviour(instance, true);
        break;
    case kNavFollowLink1:
    case kNavFollowLink2:
    case kNavFollowLink3:
        ENEMY_FollowPathStep(instance, channel, b, &result);
        break;
    default:
        Request(r, channel, kStateRowMoveToTarget);
        break;
    }
}

bool EnemyStateMoveToPoint::HandleMessage(Instance* instance, int32_t channel, uint32_t id, const void* data) {
    stateblock::Move* b = Block(instance, channel);
    if (WalkMessage(instance, b, id, data, true)) return true;
    if (id != kMsgAnimEnd || !b) return false;
    const MoveData* d = b->moveData.Get();
    const int32_t playing = ENEMY_GetPlayingAnim(instance, kAnimSectionBody);
    // The end of the start animation leads into the walking gait, and the end of the stop
    // animation finishes the walk just as an arrival does. The result is false even so, which
    // leaves the message open to others.
    if (d && d->walkStartAnimation && playing == d->walkStartAnimation) PlayForward(instance, d, true);
    if (d && d->walkStopAnimation && playing == d->walkStopAnimation) {
        if (EnemyRecord* r = ENEMY_GetRecord(instance)) Request(r, channel, kStateRowMoveToTarget);
        ENEMY_InterruptBehaviour(instance, true);
    }
    return false;
}

// ---------------------------------------------------------------------------
// Row 31: walking while looking at a target.

namespace {

// Steps i to iii of the looking walk: the look heading, the gait, the body.
// False when the face reference steers it (nothing more this update).
bool LookAndGait(Instance* instance, EnemyRecord* r, stateblock::Move* b, bool force) {
    const MoveData* d = b->moveData.Get();
    Vector look;
    bool facing = false;
    const bool looks = LookPoint(r, b, &look, &facing);
    const float rate = d ? d->lookTurnRate : 0.0f;
    // The look heading does not jump to the look point but swings there at the look turn rate.
    // With nothing to look at it equals the body's rotation, so no turn is left over when a new
    // target appears.
    if (looks)
        MATH_TurnAngleToward(&b->lookHeading, MATH_HeadingBetweenPoints(instance->position, look),
                             rate * Dt(r) * kMathRadiansPerDegree);
    else
        b->lookHeading = instance->rotation.z;
    const Gaits gaits = GaitsOf(d);
    // A new gait is picked when there is none, when the caller forces it at an animation's end, or
    // when the body has reached the heading of the present one. Holding back until then keeps the
    // legs from changing step in the middle of a turn.
    if (b->gait == 0 || force ||
        std::fabs(MATH_WrapAnglePi(instance->rotation.z - GaitHeading(b->lookHeading, b->gait))) < kGaitSlack) {
        // The record's moveMode hands the present gait to the selection and brings the chosen one
        // back, so it must be set before the call and read after it.
        r->moveMode = b->gait;
        ENEMY_SelectMoveMode(instance, b->lookHeading, gaits.anims, b->pathHeading, force);
        b->gait = r->moveMode;
    }
    if (b->gait != 0) TurnToward(instance, r, GaitHeading(b->lookHeading, b->gait), rate);
    return !facing;
}

}  // namespace

void EnemyStateMoveAlongPath::Enter(Instance* instance, int32_t channel, const EnemyState*,
                                    const StateParams* params) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    stateblock::Move* b = Block(instance, channel);
    if (!r || !b) return;
    StartWalk(r, b, params);
    ENEMY_PlayMoveVoice(instance, &b->points[1], b->moveType);
    r->moveMode = 1;
    // Gait 0 makes the first LookAndGait choose a gait whatever the body's heading, and the look
    // swings out from the direction the body faces now.
    b->gait = 0;
    b->lookHeading = instance->rotation.z;
    b->gaitClock = STATE_After(kGaitClockTicks);
}

void EnemyStateMoveAlongPath::PreUpdate(Instance* instance, int32_t channel) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    stateblock::Move* b = Block(instance, channel);
    if (!r || !b) return;
    const MoveData* d = b->moveData.Get();
    FollowDestination(instance, r, b);
    ENEMY_ReplanToTarget(instance, b);
    const NavFollowResult result = Step(instance, r, b);
    switch (result.type) {
    case kNavFollowSteering: {
        if (GiveUp(instance, r, b)) return;
        // False means that a face reference steers the walk. Such a walk keeps its eyes on that
        // point and must not reach the turn in place below, which would turn the body to the path.
        if (!LookAndGait(instance, r, b, false)) return;
        if (b->flags & kMoveAlwaysLook) return;
        if ((b->flags & kMoveLookByClock) && !AI_Clock.HasReached(b->lookUntil)) return;
        if (const PerceptionTarget* best = Best(r)) {
            const float near = d ? d->lookArrival : kLookArrival;
            const float second = d ? d->secondLookArrival : -1.0f;
            // A target within the look distances keeps the looking walk as it is. The turn in
            // place below is for the case where nothing holds the look any more and the body is
            // over 45 degrees off the path.
            if (MATH_WithinXYAndHeight(instance->position, best->position, near, second)) return;
        }
        if (std::fabs(MATH_WrapAnglePi(result.heading - instance->rotation.z)) > kTurnInPlaceBeyond &&
            TurnAllowed(instance, d))
            RequestMoveTurn(instance, channel, b, result.heading);
        break;
    }
    case kNavFollowAtCarrot:
        // The carrot, link and failure cases drop the gait and bring the look back to the body, so
        // that no stale sideways gait is left in the shared block for the row that follows.
        b->lookHeading = instance->rotation.z;
        b->gait = 0;
        if (d) TurnToward(instance, r, result.heading, d->lookTurnRate);
        Request(r, channel, kStateRowMoveToTarget);
        break;
    case kNavFollowArrived:
        if (ArrivalOffers(instance, channel, b)) break;
        STATE_PlayBody(instance, StandAnim(r, d), true);
        b->gait = 0;
        Request(r, channel, kStateRowMoveToTarget);
        ENEMY_InterruptBehaviour(instance, true);
        break;
    case kNavFollowLink1:
    case kNavFollowLink2:
    case kNavFollowLink3:
        b->lookHeading = instance->rotation.z;
        b->gait = 0;
        ENEMY_FollowPathStep(instance, channel, b, &result);
        break;
    default:
        b->lookHeading = instance->rotation.z;
        b->gait = 0;
        Request(r, channel, kStateRowMoveToTarget);
        break;
    }
}

bool EnemyStateMoveAlongPath::HandleMessage(Instance* instance, int32_t channel, uint32_t id, const void* data) {
    stateblock::Move* b = Block(instance, channel);
    if (WalkMessage(instance, b, id, data, false)) return true;
    if (id != kMsgAnimEnd || !b) return false;
    EnemyRecord* r = ENEMY_GetRecord(instance);
    if (!r) return false;
    // The gait's animation has ended and the next must be chosen now. The step refreshes the path
    // heading that the choice depends on, and force skips the wait for the body to finish turning.
    const NavFollowResult result = Step(instance, r, b);
    if (result.type == kNavFollowSteering || result.type == kNavFollowAtCarrot) LookAndGait(instance, r, b, true);
    return false;
}

void EnemyStateMoveAlongPath::Leave(Instance* instance, int32_t, const EnemyState* next, const StateParams*) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    // The gait mode is kept for a side step, which returns to this row, and cleared for other
    // rows. Row 43's Leave does the same in the other direction, so the mode survives the whole
    // detour.
    if (r && !(next && next->row == kStateRowMoveAside)) r->moveMode = 0;
}

// ---------------------------------------------------------------------------
// Row 43: the side step.

namespace {

// These numbers must match the order in Gaits, where the sides are entries 2 and 3.
constexpr int32_t kGaitLeft = 3;
constexpr int32_t kGaitRight = 4;

// The side step borrows the third path point of the block for its starting position.
Vector& AsideStart(stateblock::Move* b) {
    return b->points[2];
}

}  // namespace

void EnemyStateMoveAside::Enter(Instance* instance, int32_t channel, const EnemyState*, const StateParams* params) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    stateblock::Move* b = Block(instance, channel);
    if (!r || !b) return;
    const auto* request = STATE_Request<MoveAsideRequest>(params, requestKind);
    const Vector push = request ? request->push : Vector(0.0f, 0.0f, 0.0f);
    const bool back = request && request->returnToPoint;
    b->flags = back ? (b->flags | kMoveReturnToPoint) : (b->flags & ~kMoveReturnToPoint);
    // Must be read before gait and look heading are overwritten below. The plain walk does not
    // keep those two up to date, so its reference is the body's rotation.
    const float reference = back ? instance->rotation.z : GaitHeading(b->lookHeading, b->gait);
    if (push.x == 0.0f && push.y == 0.0f && push.z == 0.0f) {
        b->firstSide = (STATE_Rand15() & 2) ? kGaitLeft : kGaitRight;
    } else {
        // The side away from the push.
        Vector across;
        MATH_RotateXY(&across, Vector(0.0f, -1.0f, 0.0f), reference);
        // The z part of the cross product of the facing direction and the push. Facing (0, -1), a
        // push of (1, 0) gives 1 and so the left gait; (-1, 0) gives -1 and the right one. A push
        // straight along the facing gives 0 and also goes right.
        const float z = across.x * push.y - across.y * push.x;
        b->firstSide = z > 0.0f ? kGaitLeft : kGaitRight;
    }
    b->gait = b->firstSide;
    b->secondSide = 0;
    AsideStart(b) = instance->position;
    b->lookHeading = reference;
    b->turnSpeed = kAsideTurnStart;
    // The first update is treated as pushed, so the step begins by swinging away from the path and
    // not by turning back to it.
    b->flags |= kMovePushedAgain;
    b->asideUntil = STATE_After(kAsideTicks);
}

void EnemyStateMoveAside::PreUpdate(Instance* instance, int32_t channel) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    stateblock::Move* b = Block(instance, channel);
    if (!r || !b) return;
    const MoveData* d = b->moveData.Get();
    const bool back = b->flags & kMoveReturnToPoint;
    // An enemy wedged in place does not try for ever: when the time is up it stands and the
    // behaviour is interrupted with false, as for a path that failed.
    if (AI_Clock.HasReached(b->asideUntil)) {
        Stand(instance, r, channel, d);
        ENEMY_InterruptBehaviour(instance, false);
        return;
    }
    // The result is not needed, but the call refreshes the path heading from which the swing below
    // is measured.
    Step(instance, r, b);
    const float dt = Dt(r);
    bool turned = false;
    if (b->gait != 0 &&
        std::fabs(MATH_WrapAnglePi(instance->rotation.z - GaitHeading(b->lookHeading, b->gait))) < kGaitSlack) {
        turned = true;
        if (b->flags & kMovePushedAgain) {
            // While pushes go on, the look swings toward 135 degrees to one side of the path. The
            // aim lies past the 90 degrees at which the side is given up, so that limit is really
            // crossed. With the path at 0 and a left gait, the look climbs to just over 90, then
            // the right side starts again from 0.
            const float sweep = b->gait == kGaitLeft ? kAsideSweep : -kAsideSweep;
            MATH_TurnAngleToward(&b->lookHeading, MATH_WrapAngle2Pi(b->pathHeading + sweep),
                                 b->turnSpeed * dt * kMathRadiansPerDegree);
            // The start moves along while the enemy is being pushed, so the distance measured
            // further down counts just the stretch walked free of contact.
            AsideStart(b) = instance->position;
            if (std::fabs(MATH_WrapAnglePi(b->lookHeading - b->pathHeading)) > kAsideGiveSide) {
                if (b->secondSide == 0) {
                    // This side is blocked: the other one, once.
                    b->secondSide = b->gait == kGaitLeft ? kGaitRight : kGaitLeft;
                    b->gait = b->secondSide;
                    b->lookHeading = b->pathHeading;
                } else {
                    // The second side has also swung past 90 degrees, so neither way round is open
                    // and the side step is given up.
                    STATE_PlayBody(instance, StandAnim(r, d), true);
                    Stand(instance, r, channel, d);
                    ENEMY_InterruptBehaviour(instance, false);
                    return;
                }
            }
            b->turnSpeed = std::fmin(b->turnSpeed + kAsideTurnStep * dt, kAsideTurnMost);
        } else {
            // No push since the last update: the look eases back toward the path, more slowly as
            // it goes on, so that the enemy rounds the obstacle and does not turn straight into it
            // again.
            MATH_TurnAngleToward(&b->lookHeading, b->pathHeading, b->turnSpeed * dt * kMathRadiansPerDegree);
            b->turnSpeed = std::fmax(b->turnSpeed - kAsideTurnStep * dt, kAsideTurnLeast);
        }
    }
    const Gaits gaits = GaitsOf(d);
    if (back) {
        // On the way back to the plain walk the enemy goes forward, whichever side was picked; the
        // side just shapes the heading. Without a forward animation the gait is 0, which ends in
        // the stand below.
        b->gait = gaits.anims[0] ? 1 : 0;
        if (b->gait) STATE_PlayBody(instance, gaits.anims[0], false);
    } else if (turned) {
        // Facing the look point, the gait that steps along the look heading;
        // without one the side stays.
        Vector look;
        bool facing = false;
        if (LookPoint(r, b, &look, &facing)) {
            r->moveMode = b->gait;
            ENEMY_SelectMoveModeToward(instance, &look, gaits.anims, b->lookHeading, false);
            b->gait = r->moveMode;
        }
    }
    if (b->gait != 0) {
        TurnToward(instance, r, GaitHeading(b->lookHeading, b->gait),
                   d ? (back ? d->followTurnRate : d->lookTurnRate) : 0.0f);
        const float moved =
            std::hypot(instance->position.x - AsideStart(b).x, instance->position.y - AsideStart(b).y);
        // Far enough from the last contact, the walk resumes in the row it was pushed out of. The
        // path and deadline are still in place, as the request carries no parameters.
        if (d && moved > float(d->sideStep)) Request(r, channel, back ? kStateRowMoveToPoint : kStateRowMoveAlongPath);
    } else {
        Stand(instance, r, channel, d);
        ENEMY_InterruptBehaviour(instance, false);
    }
    // Good for one update: a touch message must set it again before the next one, or the enemy
    // counts as free.
    b->flags &= ~kMovePushedAgain;
}

bool EnemyStateMoveAside::HandleMessage(Instance* instance, int32_t channel, uint32_t id, const void*) {
    if (id != kMsgProxyTouchedWorld && id != kMsgProxyTouchedObject && id != kMsgGroundRestored) return false;
    // A touch during the side step does not start another one. It just marks the push for the next
    // update, so the tried sides and the time limit stay as they are.
    if (stateblock::Move* b = Block(instance, channel)) b->flags |= kMovePushedAgain;
    return true;
}

void EnemyStateMoveAside::Leave(Instance* instance, int32_t, const EnemyState* next, const StateParams*) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    if (r && !(next && next->row == kStateRowMoveAlongPath)) r->moveMode = 0;
}

// ---------------------------------------------------------------------------
// Row 30.

void EnemyStateMoveTurn::PostUpdate(Instance* instance, int32_t channel) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    stateblock::Move* b = Block(instance, channel);
    if (r && b) {
        NavFollowResult result{};
        // Keeps the path agent up to date during the turn, with a turn rate of 0 and the result
        // unused.
        r->nav.Follow(&result, 0.0f, 0, Dt(r), instance);
        // The turn keeps its point at the start of the block's cleared bytes.
        auto* point = reinterpret_cast<Vector*>(b->cleared);
        const MoveData* d = b->moveData.Get();
        if (Instance* player = g_gameTracker.playerInstance) {
            Vector predicted;
            // The turn follows the player just while her predicted position is within 400 of the
            // stored point. An offset of (300, 200, 0) gives 130000 and moves the point; (300,
            // 300, 0) gives 180000 and leaves it, so a turn toward another spot is not drawn to
            // her.
            ENEMY_PredictTargetPosition(instance, player, &predicted, d ? d->leadTime : 0.0f);
            const float dx = predicted.x - point->x, dy = predicted.y - point->y, dz = predicted.z - point->z;
            if (dx * dx + dy * dy + dz * dz < kTurnFollowsPlayer) *point = predicted;
        }
    }
    // Comes last, so the turn works with the point set above. It also runs when the record or the
    // block is missing.
    EnemyStateTurnInPlace::PostUpdate(instance, channel);
}

// ---------------------------------------------------------------------------
// Row 25: stepping about while facing the target.

namespace {

constexpr int32_t kRequestAimLine = 14;
constexpr uint32_t kReactRandom = 0;
constexpr uint32_t kReactOpposite = 1;
constexpr uint32_t kReactNext = 2;

// The aiming-line block (kind 11) as this state reads it: the flags word
// the tree's node reads at 64 and the line record where the aiming states
// keep theirs.
struct DirectionalBlock {
    AiClock deadline;  // 0
    uint8_t spare8[56];
    uint32_t flags;     // 64
    int32_t direction;  // 68: 0 to 4
    uint8_t spare72[64];
    const TuningAimLine* record;  // 136
};
// The spare bytes serve to put flags and record at the offsets the aiming-line block uses. When a
// field is added, shrink the spare bytes by its size, or these checks fail.
static_assert(offsetof(DirectionalBlock, flags) == offsetof(stateblock::AimLine, clearedWord));
static_assert(offsetof(DirectionalBlock, record) == offsetof(stateblock::AimLine, clearedMarks));
static_assert(sizeof(DirectionalBlock) <= sizeof(stateblock::AimLine));

DirectionalBlock* Directional(Instance* instance, int32_t channel) {
    return STATE_Block<DirectionalBlock, stateblock::AimLine>(instance, channel);
}

// The line record's steps in direction order; its hold is the default.
void PlayDirection(Instance* instance, DirectionalBlock* b, uint32_t how) {
    const TuningAimLine* t = b->record;
    if (!t) return;
    // The braces list the steps for directions 1 to 4, with the tracking animation in second
    // place. Reordering them would make the stored direction play the wrong step.
    const DirectionalAnims anims{t->hold, t->holdInWater, t->hold, {t->forward, t->tracking, t->left, t->right}};
    ENEMY_PlayDirectionalReaction(instance, anims, &b->direction, int32_t(how));
}

}  // namespace

void EnemyStateDirectionalMove::Enter(Instance* instance, int32_t channel, const EnemyState*,
                                      const StateParams* params) {
    DirectionalBlock* b = Directional(instance, channel);
    if (!b) return;
    const auto* request = STATE_Request<AimLineRequest>(params, kRequestAimLine);
    if (request) b->record = request->record;
    // Without a record the deadline is the present moment, so the first update already marks the
    // state as done.
    b->deadline = STATE_After(b->record ? b->record->moveTicks : 0);
    if (request && request->direction >= 0) {
        // The next one after value - 1: the value itself, modulo 5.
        b->direction = request->direction - 1;
        PlayDirection(instance, b, kReactNext);
    } else {
        PlayDirection(instance, b, kReactRandom);
    }
}

void EnemyStateDirectionalMove::PostUpdate(Instance* instance, int32_t channel) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    DirectionalBlock* b = Directional(instance, channel);
    if (!r || !b) return;
    if (const PerceptionTarget* best = r->perception.GetBestTarget(kNoAge, false)) {
        if (b->record) {
            // The target's instance may be gone while perception still remembers the point; the
            // aim offset is then zero.
            Instance* who = best->Target();
            const Vector offset = who ? ENEMY_AimOffsetOf(who) : Vector(0.0f, 0.0f, 0.0f);
            const Vector at(best->point.x + offset.x, best->point.y + offset.y, best->point.z + offset.z);
            ENEMY_TurnTowardPoint(instance, at, b->record->turnRate);
        }
        if (!SeenClearly(best) && r->mounted) {
            // A mounted enemy that lost sight of its target gets off.
            ActionRequest off;
            const void* use = r->chain.current ? ENEMY_FindTuning192(r->chain.current) : nullptr;
            AI_InitActionRequestAtPoint(&off, Vector(0.0f, 0.0f, 0.0f), use, nullptr, nullptr, 0);
            ENEMY_RequestStateKind23(instance, kStateRowUseObject, &off);
            return;
        }
    }
    if (AI_Clock.HasReached(b->deadline)) {
        // The deadline does not stop the movement. It opens the channel to any request and sets
        // the done flag, and the enemy goes on stepping until another state takes over.
        r->stateMachine.channels[channel].flags |= kChannelAcceptAny;
        b->flags |= kDirectionalDone;
    }
    // A step in a direction the enemy can't take from here is swapped for a random one. Direction
    // 0 is exempt from the test.
    if (b->direction != 0 && !ENEMY_CanFaceMode(instance, b->direction)) PlayDirection(instance, b, kReactRandom);
    if (b->flags & kDirectionalOffMesh) {
        if (r->nav.GetLocation(nullptr, nullptr)) b->flags &= ~kDirectionalOffMesh;
    } else if (!r->nav.GetLocation(nullptr, nullptr)) {
        // The flag makes this happen once for each time the enemy leaves the mesh. Without it the
        // direction would be reversed again at each update until the enemy was back, and it would
        // jitter at the edge. Direction 0 has no opposite, so it gets a random one.
        PlayDirection(instance, b, b->direction == 0 ? kReactRandom : kReactOpposite);
        b->flags |= kDirectionalOffMesh;
    }
}

bool EnemyStateDirectionalMove::HandleMessage(Instance* instance, int32_t channel, uint32_t id, const void*) {
    if (id != kMsgProxyTouchedWorld && id != kMsgProxyTouchedObject && id != kMsgGroundRestored) return false;
    // A touch turns the step round at once, without a row change, so the deadline keeps running.
    if (DirectionalBlock* b = Directional(instance, channel)) PlayDirection(instance, b, kReactOpposite);
    return true;
}

// ---------------------------------------------------------------------------
// Row 33: free movement.

namespace {

constexpr uint32_t kFreeOnlyInWater = 0x2;
constexpr float kFreeLeaveWaterHeight = 500.0f;
constexpr float kFreeBlendStart = 0.5f;
constexpr float kFreeSpeedStep = 0.2f;  // per update
constexpr float kFreeGoalReached = 1.0f;
constexpr float kFramesPerSecond = 30.0f;

const TuningBehaviourFlags* FreeTuning(EnemyRecord* r) {
    return r->chain.current ? reinterpret_cast<const TuningBehaviourFlags*>(ENEMY_FindTuning236(r->chain.current))
                            : nullptr;
}

// Turns the vector's direction toward the wanted one by at most `limit`
// radians, keeping its length.
Vector TurnDirection(const Vector& from, const Vector& to, float limit) {
    const float a = std::sqrt(from.x * from.x + from.y * from.y + from.z * from.z);
    const float c = std::sqrt(to.x * to.x + to.y * to.y + to.z * to.z);
    // With no direction to turn from, the wanted vector is taken as it is. This is how the first
    // update after Enter, with its zero velocity, gets its direction.
    if (!(a > 0.0f) || !(c > 0.0f)) return to;
    const Vector u(from.x / a, from.y / a, from.z / a);
    const Vector w(to.x / c, to.y / c, to.z / c);
    // Rounding can push the product of two unit vectors just past 1 or -1, where acos gives no
    // number, so it is clamped.
    const float cosine = std::fmax(-1.0f, std::fmin(1.0f, u.x * w.x + u.y * w.y + u.z * w.z));
    const float angle = std::acos(cosine);
    if (angle <= limit) return to;
    // The part of w across u, as a unit vector: the plane the turn lies in.
    Vector across(w.x - u.x * cosine, w.y - u.y * cosine, w.z - u.z * cosine);
    const float n = std::sqrt(across.x * across.x + across.y * across.y + across.z * across.z);
    if (!(n > 0.0f)) {
        // Straight back: any way round, here through the horizontal.
        across = std::fabs(u.z) < 0.9f ? Vector(-u.y, u.x, 0.0f) : Vector(1.0f, 0.0f, 0.0f);
        const float m = std::sqrt(across.x * across.x + across.y * across.y + across.z * across.z);
        across = Vector(across.x / m, across.y / m, across.z / m);
    } else {
        across = Vector(across.x / n, across.y / n, across.z / n);
    }
    const float cs = std::cos(limit), sn = std::sin(limit);
    // Goes the allowed angle from u toward w in their common plane. With u along x, w along y and
    // a limit of 0.1 the direction is (cos 0.1, sin 0.1, 0). The result has the length of the
    // wanted vector, not that of the old one.
    return Vector((u.x * cs + across.x * sn) * c, (u.y * cs + across.y * sn) * c, (u.z * cs + across.z * sn) * c);
}

}  // namespace

void EnemyStateMoveFree::Enter(Instance* instance, int32_t channel, const EnemyState*, const StateParams* params) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    stateblock::Move* b = Block(instance, channel);
    if (!r || !b) return;
    if (const auto* request = STATE_Request<PathMoveRequest>(params, requestKind)) {
        ENEMY_LoadMoveRequest(b, request);
        if (b->timeLimit >= 0) b->deadline = STATE_After(b->timeLimit);
    }
    // Taken from the block even when no request came, so re-entering without one goes on to the
    // same goal.
    r->freeGoal = b->points[1];
    b->giveUpMark = HiddenMark(r);
    const MoveData* d = b->moveData.Get();
    if (d && d->freeAnimation) STATE_PlayBody(instance, d->freeAnimation, false);
    r->freeVelocity = Vector(0.0f, 0.0f, 0.0f);
    r->freeBlend = kFreeBlendStart;
}

void EnemyStateMoveFree::PostUpdate(Instance* instance, int32_t channel) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    stateblock::Move* b = Block(instance, channel);
    const TuningBehaviourFlags* t = r ? FreeTuning(r) : nullptr;
    // Row 33 needs its tuning record: without it the enemy is not moved, and the time limits at
    // the end are not looked at either.
    if (!r || !b || !t) return;
    const bool alive = r->health > 0.0f;
    // The height is kept after the enemy leaves the water, so the later steps can still measure
    // from the last known surface.
    if (InWater(r)) r->freeSurfaceHeight = r->membership.surfaceHeight;
    const bool surfaceKnown = r->freeSurfaceHeight != kFreeSurfaceNone;
    const bool waterBound = t->bits & kFreeOnlyInWater;

    // The goal: above the followed target, else the stored one.
    Vector goal = r->freeGoal;
    if (Instance* target = INSTANCE_RefGet(&b->target))
        goal = Vector(target->position.x, target->position.y, target->position.z + t->free.aboveTarget);
    if (!waterBound && alive && InWater(r) && surfaceKnown) {
        // A flyer that fell into water climbs out of it.
        goal.z = r->freeSurfaceHeight + kFreeLeaveWaterHeight;
        // The behaviour may choose something else at once, and the open channel lets that in.
        // Until it does, the climb goes on with 500 above the surface as its height.
        ENEMY_InterruptBehaviour(instance, true);
        r->stateMachine.channels[channel].flags |= kChannelAcceptAny;
    }
    const Vector& anchor = instance->initialPosition;
    Vector away(goal.x - anchor.x, goal.y - anchor.y, goal.z - anchor.z);
    const float reach = std::sqrt(away.x * away.x + away.y * away.y + away.z * away.z);
    // The goal is pulled back onto a sphere round the starting place: with a leash of 1000 and a
    // goal 4000 away, k is 0.25. It comes after the target and the water have had their say, so it
    // limits those goals too. The test on reach rules out a division by zero.
    if (reach > t->free.leash && reach > 0.0f) {
        const float k = std::fmax(t->free.leash, 0.0f) / reach;
        goal = Vector(anchor.x + away.x * k, anchor.y + away.y * k, anchor.z + away.z * k);
    }

    // Direction and speed.
    const Vector to(goal.x - instance->position.x, goal.y - instance->position.y, goal.z - instance->position.z);
    const float distance = std::sqrt(to.x * to.x + to.y * to.y + to.z * to.z);
    // Applied once per update and not scaled by the frame time.
    const float limit = t->free.turnLimit * kMathRadiansPerDegree;
    Vector direction = r->freeVelocity;
    // Within 1 of the goal the offset is too short to give a steady direction, so the old one is
    // kept.
    if (distance > kFreeGoalReached) {
        const Vector wanted(to.x / distance * t->free.cruise, to.y / distance * t->free.cruise, to.z / distance * t->free.cruise);
        direction = TurnDirection(r->freeVelocity, wanted, limit);
    }
    // Speed depends on the distance measured against the cruise value. With cruise 200, speedNear
    // 0.4 and speedFar 1.0, a distance of 100 gives near = 0.5 and a wanted speed of 0.7; from 200
    // on it is 1.0.
    const float near = t->free.cruise > 0.0f ? std::fmin(distance / t->free.cruise, 1.0f) : 1.0f;
    const float wantedSpeed = t->free.speedNear + (t->free.speedFar - t->free.speedNear) * near;
    // The speed moves by at most 0.2 an update: from 0.3 to a wanted 1.0 it goes through 0.5, 0.7
    // and 0.9.
    r->freeSpeed += std::fmax(-kFreeSpeedStep, std::fmin(kFreeSpeedStep, wantedSpeed - r->freeSpeed));
    r->freeBlend = r->freeSpeed;
    // The free-movement animation plays as fast as the enemy moves.
    if (instance->anim && instance->anim->count > kAnimSectionBody)
        instance->anim->sections[kAnimSectionBody].SetPlaybackRate(r->freeSpeed);
    const float length = std::sqrt(direction.x * direction.x + direction.y * direction.y + direction.z * direction.z);
    // Brought to unit length first, so the speed is cruise times freeSpeed whichever branch above
    // gave the direction. A zero direction stays zero and is not divided.
    r->freeVelocity = length > 0.0f ? Vector(direction.x / length * t->free.cruise * r->freeSpeed,
                                             direction.y / length * t->free.cruise * r->freeSpeed,
                                             direction.z / length * t->free.cruise * r->freeSpeed)
                                    : Vector(0.0f, 0.0f, 0.0f);

    // The move.
    const float step = g_gameTracker.timeMult / kFramesPerSecond;
    const Vector from = instance->position;
    instance->position.x += r->freeVelocity.x * step;
    instance->position.y += r->freeVelocity.y * step;
    instance->position.z += r->freeVelocity.z * step;
    if (waterBound && alive && surfaceKnown) {
        // A swimmer that has left the water ends the state here, before the depth clamp, the turn
        // and the time limits. Its position has already been moved for this update.
        if (!InWater(r)) {
            STATE_Finish(instance, channel, true);  // on channel 0 it also asks the tree again
            return;
        }
        const float top = r->freeSurfaceHeight - t->free.shallowest;
        const float bottom = r->freeSurfaceHeight - t->free.deepest;
        // With the surface at 1000, shallowest 50 and deepest 400, z is held between 600 and 950.
        // The lower bound is applied last, so it wins if the two ever cross.
        instance->position.z = std::fmax(bottom, std::fmin(top, instance->position.z));
        // The clamp may have changed the move, so the velocity is worked out again from the way
        // really covered; otherwise the next update would steer from a dive that did not happen. A
        // step of 0 would divide by zero.
        if (step > 0.0f)
            r->freeVelocity = Vector((instance->position.x - from.x) / step, (instance->position.y - from.y) / step,
                                     (instance->position.z - from.z) / step);
    }
    // Straight up or down there is no heading to take, so the body keeps the one it has. The turn
    // uses the same limit as the velocity.
    if (r->freeVelocity.x != 0.0f || r->freeVelocity.y != 0.0f)
        MATH_TurnAngleToward(&instance->rotation.z,
                             MATH_HeadingBetweenPoints(Vector(0.0f, 0.0f, 0.0f),
                                                       Vector(r->freeVelocity.x, r->freeVelocity.y, 0.0f)),
                             limit);

    // Checked after the move, unlike in the plain walk, so a time limit of 0 still allows one
    // update of movement.
    if (TimedOut(b)) {
        ENEMY_InterruptBehaviour(instance, true);
        return;
    }
    GiveUp(instance, r, b);
}

bool EnemyStateMoveFree::HandleMessage(Instance* instance, int32_t channel, uint32_t id, const void* data) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    stateblock::Move* b = Block(instance, channel);
    // Hits are answered as on the ground, but touches and ground messages are not taken here: free
    // movement has no side step.
    if (id == kMsgHit) return WalkHit(instance, b, data, id);
    if (id != kMsgAnimEnd || !b || !r) return false;
    const MoveData* d = b->moveData.Get();
    // The move also ends when its animation has played through, even if the goal is not reached.
    // As in the walks, the message itself is left unconsumed.
    if (d && d->freeAnimation && ENEMY_GetPlayingAnim(instance, kAnimSectionBody) == d->freeAnimation)
        ENEMY_InterruptBehaviour(instance, true);
    return false;
}
