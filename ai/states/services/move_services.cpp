/*
 * Turns the movement decisions of enemy states into animation requests, headings, velocities and
 * state requests. Most functions fetch the enemy record from the instance and give up with null,
 * false or zero when there is none. Animation choices end in ENEMY_SetRequestedAnim, which fills
 * the controller's pending slot; state changes go to the record's state machine, and a step that
 * cannot go on interrupts the tree. The move mode in the record is shared state: it decides which
 * sector is kept at the next choice. Path following reads the move block, and replanning rewrites
 * the block's goal once a new path is loaded.
 */
#include "ai/states/services/move_services.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "ai/behaviour/nodes/node_tuning.h"
#include "ai/behaviour/state_requests.h"
#include "ai/behaviour/tactical_module.h"
#include "ai/enemy/enemy_anim_controller.h"
#include "ai/enemy/enemy_data_format.h"
#include "ai/enemy/enemy_record.h"
#include "ai/enemy/enemy_services.h"
#include "ai/enemy/tuning_chain.h"
#include "ai/jobs/ai_clock.h"
#include "ai/jobs/proximity_set.h"
#include "ai/nav/nav_clients.h"
#include "ai/states/enemy_state_machine.h"
#include "ai/states/follow_module.h"
#include "ai/states/paths/nav_agent.h"
#include "ai/states/services/attack_services.h"
#include "ai/states/services/voice_death.h"
#include "ai/states/state_params.h"
#include "ai/states/state_registry.h"
#include "anim/anim_object_data.h"
#include "core/math/angles.h"
#include "core/memory/ptr32.h"
#include "core/util/random.h"
#include "physics/instance_physics.h"
#include "world/messages/message_catalogue.h"
#include "world/units/stream_units.h"
#include "world/units/unit_format.h"
#include "physics/line_probes.h"
#include "platform/host/host.h"
#include "world/game_tracker.h"
#include "world/instance/attachment.h"
#include "world/instance/instance_messages.h"
#include "world/instance/lite_instance.h"
#include "world/instance/model_queries.h"
#include "world/markup/markup.h"
#include "world/messages/message_payloads.h"
#include "world/messages/message_ring.h"
#include "world/units/object_format.h"

namespace {

// The two limits lie midway between the turn sizes 45, 90 and 180 degrees, so the size nearest to
// the wanted angle is tried first.
constexpr float kTurnWide = 2.3561945f;    // 135 degrees
constexpr float kTurnMiddle = 1.1780972f;  // 67.5 degrees
// Keeps a running mode a little past its sector's edge, so a direction wavering around the edge
// does not swap animations each tick.
constexpr float kModeSlack = 0.19634955f;  // pi / 16
constexpr float kQuarter = 0.7853982f;     // pi / 4
constexpr float kThreeQuarters = 2.3561945f;
constexpr uint32_t kFreeAlways = 0x1;
constexpr uint32_t kFreeInWater = 0x2;
constexpr uint32_t kFollowDetachBits = 0x1 | 0x2 | 0x8;
constexpr uint8_t kNoGroundSurface = 255;

const TuningMovement* Movement(EnemyRecord* r) {
    return reinterpret_cast<const TuningMovement*>(ENEMY_FindTuning068(r->chain.current));
}

// Whether d lies in the mode's sector widened by the slack on each side.
bool InSector(int32_t mode, float d, float slack) {
    // Without slack the sectors are: 1 within 45 degrees of the facing, 3 from 45 to 135, 4 from
    // -135 to -45, 2 the rest behind. With the slack of 11.25 degrees mode 1 holds up to 56.25.
    // Any other mode lies in no sector, so a record without a mode gets a fresh choice.
    switch (mode) {
        case 1: return std::fabs(d) <= kQuarter + slack;
        case 3: return d > kQuarter - slack && d <= kThreeQuarters + slack;
        case 4: return d >= -kThreeQuarters - slack && d < -kQuarter + slack;
        case 2: return std::fabs(d) > kThreeQuarters - slack;
        default: return false;
    }
}

int32_t ModeOf(float d) {
    // The three sectors are tested without slack, and an angle in none of them must be behind.
    for (int32_t mode : {1, 3, 4})
        if (InSector(mode, d, 0.0f)) return mode;
    return 2;
}

}  // namespace

const AnimEntry* ENEMY_FindAnimEntry(Instance* instance, int32_t entry) {
    // Entry 0 means no animation and returns quietly; a nonzero entry without a row is a data
    // error and is reported.
    if (entry == 0 || !instance) return nullptr;
    const AnimEntry* row = OBJECT_FindAnimTableRow(instance->object, uint32_t(entry));
    if (!row) {
        char text[128];
        snprintf(text, sizeof text, "Enemy %s: animation entry 0x%08x is not in its animation table\n",
                 ENEMY_InstanceName(instance), unsigned(entry));
        HOST_DebugOutput(text);
    }
    return row;
}

bool ENEMY_MovesFreely(Instance* instance) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    if (!r) return false;
    const auto* free = reinterpret_cast<const TuningBehaviourFlags*>(ENEMY_FindTuning236(r->chain.current));
    // The second bit frees the enemy just while it is submerged; without the tuning it is not
    // free.
    return free && ((free->bits & kFreeAlways) || ((free->bits & kFreeInWater) && r->membership.submerged));
}

// Null comes back just without a record. An entry of 0, another section or a missing row leaves
// the pending slot as it was and still returns the controller, so the result does not tell whether
// the request was taken.
EnemyAnimController* ENEMY_SetRequestedAnim(Instance* instance, int32_t entry, int32_t section, bool restart) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    if (!r) return nullptr;
    if (entry == 0 || (section != kAnimSectionBody && section != kAnimSectionUpper)) return &r->anim;
    const AnimEntry* row = ENEMY_FindAnimEntry(instance, entry);
    if (!row) return &r->anim;
    const uint32_t bit = section == kAnimSectionBody ? kAnimRestart0 : kAnimRestart1;
    r->anim.pending[section] = row;
    // The restart bit is written both ways, so a request without restart also cancels a restart
    // still waiting from an earlier one.
    r->anim.flags = restart ? r->anim.flags | bit : r->anim.flags & ~bit;
    return &r->anim;
}

int32_t ENEMY_GetRequestedAnim(Instance* instance, int32_t section) {
    const EnemyRecord* r = ENEMY_GetRecord(instance);
    if (!r || (section != kAnimSectionBody && section != kAnimSectionUpper)) return 0;
    // The row's address as a number; ENEMY_NextSequenceAnim compares the playing one, read the
    // same way, with the entries of its tuning.
    return int32_t(PTR32_Address(r->anim.pending[section]));
}

int32_t ENEMY_GetPlayingAnim(Instance* instance, int32_t section) {
    const EnemyRecord* r = ENEMY_GetRecord(instance);
    if (!r || (section != kAnimSectionBody && section != kAnimSectionUpper)) return 0;
    return int32_t(PTR32_Address(r->anim.current[section]));
}

void ENEMY_ClearRequestedAnim(Instance* instance, int32_t section) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    if (!r || (section != kAnimSectionBody && section != kAnimSectionUpper)) return;
    r->anim.pending[section] = nullptr;
    // Unlike a request for entry 0, which changes nothing, this empties the slot and raises the
    // section's restart bit.
    r->anim.flags |= section == kAnimSectionBody ? kAnimRestart0 : kAnimRestart1;
}

void ENEMY_SetVelocity(Instance* instance, const Vector& velocity, float gravity) {
    instance->velocity = Vector(velocity.x, velocity.y, velocity.z, 0.0f);
    // Gravity goes in with the sign it is given, as the z acceleration; the old acceleration is
    // replaced, not added to.
    instance->acceleration = Vector(0.0f, 0.0f, gravity, 0.0f);
}

void ENEMY_StopMotion(Instance* instance) {
    instance->velocity = Vector(0.0f, 0.0f, 0.0f, 0.0f);
    instance->acceleration = Vector(0.0f, 0.0f, 0.0f, 0.0f);
}

float ENEMY_GetLaunchApexHeight(Instance* instance) {
    const float vz = instance->velocity.z;
    // The rise is v squared / 2g with g fixed at 3: a vertical speed of 60 gives 600. The
    // instance's own acceleration is not read, and the sign of the speed makes no difference.
    return vz * vz * 0.16666667f;
}

void ENEMY_StartBallistic(Instance* instance, const Vector& velocity, bool backward, bool turn, float gravity) {
    ENEMY_SetVelocity(instance, velocity, gravity);
    EnemyRecord* r = ENEMY_GetRecord(instance);
    // The velocity is set in any case. The body turns to it only when it moves more than 1 in the
    // plane, since a nearly vertical launch has no useful heading.
    if (!r || !turn || MATH_VectorLengthXY(velocity) <= 1.0f) return;
    const TuningMovement* m = Movement(r);
    // The tuning gives the body's angle to the flight in degrees, index 0 for backward and 1 for
    // forward, so a backward leap can keep its face to the start.
    const float offset = m ? float(m->flightHeading[backward ? 0 : 1]) * kMathRadiansPerDegree : 0.0f;
    instance->rotation.z = MATH_WrapAngle2Pi(MATH_HeadingOfVector(velocity) + offset);
}

bool ENEMY_RequestLaunch(Instance* instance, bool backward, float height, float angle) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    const TuningMovement* m = r ? Movement(r) : nullptr;
    // A zero in the tuning for this direction means the enemy has no such launch.
    if (!m || m->flightSlow[backward ? 0 : 1] == 0) return false;
    // A negative height asks for the tuned launch; the angle passed with it is then replaced too.
    if (height < 0.0f) {
        height = float(m->launchHeight);
        angle = float(m->launchAngle);
    }
    // A backward launch goes half a turn from the facing. The angle is passed as a fraction of a
    // full turn: 45 degrees become 0.125.
    LaunchParams launch{height, instance->rotation.z + (backward ? kMathPi : 0.0f), angle / 360.0f};
    LaunchRequest request{};
    ENEMY_ComputeLaunchVelocity(&request.velocity, instance, &launch);
    request.flag = backward ? 1 : 0;
    const StateParams params{&request, 4};
    return r->stateMachine.Request(0, 6, &params);
}

// Requests the playable turn animation closest in size and returns the angle it turns, signed like
// the request. That may differ from the wanted angle, so the caller should go by the result; 0
// with entry 0 means no turn could be played.
float ENEMY_ChooseTurnAnim(Instance* instance, const TurnSet* turnSet, float angle, int32_t* entry) {
    *entry = 0;
    if (!turnSet) return 0.0f;
    // Entries by size: 45, 90, 180 degrees, positive then negative.
    static constexpr int32_t kWide[] = {4, 2, 0};
    static constexpr int32_t kMiddle[] = {2, 4, 0};
    // The numbers are the indexes of the positive entries. An angle of 100 degrees takes the
    // middle order: 90 first (2), then 180 (4), then 45 (0).
    static constexpr int32_t kNarrow[] = {0, 2, 4};
    static constexpr float kTurns[] = {kQuarter, 2.0f * kQuarter, kMathPi};
    const float size = std::fabs(angle);
    const int32_t* order = size > kTurnWide ? kWide : size > kTurnMiddle ? kMiddle : kNarrow;
    // The negative entry follows its positive twin, hence order + side. An angle of exactly 0
    // counts as negative.
    const int32_t side = angle > 0.0f ? 0 : 1;
    for (int32_t i = 0; i < 3; ++i) {
        const Ptr32<int16_t>& choice = turnSet->entries[order[i] + side];
        if (!ENEMY_CanPlayAnimOrNull(instance, choice.Get())) continue;
        const int32_t e = int32_t(choice.Raw());
        *entry = e;
        ENEMY_SetRequestedAnim(instance, e, kAnimSectionBody, true);
        // Half the index gives the size: 0, 2 and 4 become 45, 90 and 180 degrees.
        return side == 0 ? kTurns[order[i] / 2] : -kTurns[order[i] / 2];
    }
    return 0.0f;
}

// Spreads the turn over the remaining ticks: the rate needed to arrive in time is limited, then
// the angular speed moves toward it by the acceleration. The caller keeps planned heading, speed
// and remaining time between calls; the rates are in degrees, the stored speed in radians per
// tick.
void ENEMY_UpdateTurnInPlace(Instance* instance, const Vector& target, float* plannedHeading, float* angularSpeed,
                             float acceleration, float largestRate, float* remaining) {
    const float dt = g_gameTracker.timeMult;
    // With the time used up, the plan starts again from the real heading, and the divisor below
    // stays at 1 or more. The turn then goes on correcting toward the target.
    if (*remaining <= 1.0f) {
        *plannedHeading = instance->rotation.z;
        *remaining = 1.0f;
    }
    const float wanted = MATH_WrapAnglePi(MATH_HeadingBetweenPoints(instance->position, target) - *plannedHeading);
    const float limit = largestRate * kMathRadiansPerDegree;
    // 90 degrees to go in 30 ticks ask for 3 degrees per tick, cut to the largest rate in either
    // direction.
    const float rate = std::fmax(-limit, std::fmin(limit, wanted / *remaining));
    const float step = acceleration * kMathRadiansPerDegree * dt;
    // The minimum and maximum stop the speed exactly at the wanted rate, so it does not swing
    // around it.
    if (*angularSpeed < rate)
        *angularSpeed = std::fmin(rate, *angularSpeed + step);
    else
        *angularSpeed = std::fmax(rate, *angularSpeed - step);
    *plannedHeading += *angularSpeed * dt;
    // Both headings get the same step. The planned one may run past a full turn, which the wrapped
    // difference above allows for.
    instance->rotation.z = MATH_WrapAngle2Pi(instance->rotation.z + *angularSpeed * dt);
    *remaining -= dt;
}

// Turns toward heading 0 by lowering the angle, even where raising it would be shorter: from 350
// degrees it goes down through 180.
void ENEMY_TurnHeadingDown(Instance* instance, float rate) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    if (!r || instance->rotation.z == 0.0f) return;
    const float step = rate * r->stateMachine.GetDeltaTime() * kMathRadiansPerDegree;
    // Within one step of 0 on either side the heading snaps to it, so it neither passes 0 nor
    // wraps around and starts over.
    if (std::fabs(MATH_WrapAnglePi(instance->rotation.z)) <= step)
        instance->rotation.z = 0.0f;
    else
        instance->rotation.z = MATH_WrapAngle2Pi(instance->rotation.z - step);
}

int32_t ENEMY_Type11ZoneSide(Instance* instance) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    const auto* t = r && r->chain.current ? reinterpret_cast<const TuningType11*>(ENEMY_FindTuning248(r->chain.current))
                                          : nullptr;
    const Intro* a = t && t->zoneMarkerA > 0 ? STREAM_FindIntro(instance->unitId, t->zoneMarkerA) : nullptr;
    const Intro* b = t && t->zoneMarkerB > 0 ? STREAM_FindIntro(instance->unitId, t->zoneMarkerB) : nullptr;
    // Zero also stands for no zone: no tuning, a marker number of 0 or less, or a marker not found
    // in the enemy's unit.
    if (!a || !b) return 0;
    const Vector& p = instance->position;
    // The y test comes first, against the far sides of the two markers; x counts just for a
    // position between them in y. Inside means x from marker B's to marker A's.
    if (p.y > b->position.y) return -1;
    if (p.y < a->position.y) return 1;
    return p.x < b->position.x || p.x > a->position.x ? 1 : 0;
}

// Chooses the mode from the angle between the way of moving and the facing. The current mode is
// kept while the angle lies in its widened sector: at 50 degrees mode 1 stays, but a fresh choice
// would give 3. An unchanged mode returns true without a request unless forced.
bool ENEMY_SelectMoveMode(Instance* instance, float facing, const int32_t* anims, float heading, bool force) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    if (!r) return false;
    const float d = MATH_WrapAnglePi(heading - facing);
    const int32_t mode = InSector(r->moveMode, d, kModeSlack) ? r->moveMode : ModeOf(d);
    if (mode != r->moveMode || force) return ENEMY_PlayMoveModeAnim(instance, anims, mode);
    return true;
}

bool ENEMY_SelectMoveModeToward(Instance* instance, const Vector* point, const int32_t* anims, float heading,
                                bool force) {
    // Without a point to face, the body's own heading is the facing.
    const float facing = point ? MATH_HeadingBetweenPoints(instance->position, *point) : instance->rotation.z;
    return ENEMY_SelectMoveMode(instance, facing, anims, heading, force);
}

// The list holds the entries of modes 1 to 4 in order. A mode without an entry returns false and
// leaves the record's mode alone, so the next choice tries again.
bool ENEMY_PlayMoveModeAnim(Instance* instance, const int32_t* anims, int32_t mode) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    if (!r || !anims || mode < 1 || mode > 4) return false;
    const int32_t entry = anims[mode - 1];
    if (entry == 0) return false;
    ENEMY_SetRequestedAnim(instance, entry, kAnimSectionBody, false);
    r->moveMode = mode;
    return true;
}

namespace {

// The animations both record layouts name.
struct MoveAnimChoice {
    int32_t front;
    const int32_t* frontList;
    int32_t frontCount;
    int32_t back;
    int32_t sidePositive;
    int32_t sideNegative;
};

// Takes a side animation when the sideways part is the larger or is forced, else front or back. A
// side without an animation also falls through to front or back. The picked byte is set for a
// front animation and never cleared here, so the caller must zero it first.
void ChooseMoveAnim(int32_t* out, uint8_t* picked, const MoveAnimChoice& choice, float side, float forward,
                    bool force) {
    *out = 0;
    if (std::fabs(side) > std::fabs(forward) || force) *out = side > 0.0f ? choice.sidePositive : choice.sideNegative;
    if (*out != 0) return;
    if (forward >= 0.0f) {
        RANDOM_PickOrDefault(out, choice.front, choice.frontList, choice.frontCount);
        if (picked) *picked = 1;
    } else {
        *out = choice.back;
    }
}

}  // namespace

void ENEMY_ChooseMoveAnim(int32_t* out, uint8_t* picked, const ReactionEntry* record, float side, float forward,
                          bool force) {
    const MoveAnimChoice choice{record->front,        record->frontList,   record->frontCount,
                                record->back,         record->sidePositive, record->sideNegative};
    ChooseMoveAnim(out, picked, choice, side, forward, force);
}

void ENEMY_ChooseMoveAnimAlt(int32_t* out, uint8_t* picked, const ReactionList* record, float side, float forward,
                             bool force) {
    // This layout's front list is reached through a helper, while the other record holds a pointer
    // to it; past that both share one choice.
    const MoveAnimChoice choice{record->front, TUNING_ReactionFrontList(record), record->frontCount,
                                record->back,  record->sidePositive,             record->sideNegative};
    ChooseMoveAnim(out, picked, choice, side, forward, force);
}

void RANDOM_PickOrDefault(int32_t* out, int32_t fallback, const int32_t* list, int32_t n) {
    if (!list || n < 0) n = 0;
    // The fallback is one more outcome beside the list: with three entries each of the four has
    // about one chance in four. An empty list still draws a random number and yields the fallback.
    const int32_t r = RAND_Next() % (n + 1);
    *out = r == 0 ? fallback : list[r - 1];
}

bool MATH_WithinXYAndHeight(const Vector& a, const Vector& b, float distance, float height) {
    // A negative height switches the height test off. Both comparisons are strict, so a distance
    // of 0 matches nothing.
    return MATH_DistanceXY(a, b) < distance && (height < 0.0f || std::fabs(a.z - b.z) < height);
}

void ENEMY_ResetTacticalAttack(EnemyRecord* record) {
    record->attackDone[0] = record->attackDone[1] = 0;
}

void ENEMY_DetachFromGround(Instance* instance) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    if (!r) return;
    // The follow flags, the parent, the carrier's id and the ground surface are cleared together,
    // so none of them still ties the enemy to what it stood on.
    r->follow.flags &= ~kFollowDetachBits;
    r->follow.parent = InstanceRef{nullptr, 0};
    instance->carrierIntroId = 0;
    instance->groundSurfaceId = kNoGroundSurface;
}

// ---------------------------------------------------------------------------
// Paths.

namespace {

constexpr float kLinkFacing = 0.5235988f;    // 30 degrees
constexpr float kLinkTurnInPlace = 0.7853982f;  // 45 degrees
constexpr int32_t kRowMoveTurn = 30;
constexpr int32_t kRowLeapPrepare = 40;
constexpr int32_t kRowTraverseAPrepare = 59;
constexpr int32_t kRowTraverseBPrepare = 62;
constexpr int16_t kNodeChasePlayer = 15;
constexpr int32_t kMoveTypeNoReplan = 11;

// Whether the enemy's mesh region leads to the point's.
bool CanReachPoint(Instance* instance, const Vector& point) {
    int32_t ownUnit = 0, theirUnit = 0;
    const int32_t own = NAV_LocatePoint(&ownUnit, nullptr, instance->position);
    const int32_t theirs = NAV_LocatePoint(&theirUnit, nullptr, point);
    if (own < 0 || theirs < 0) return false;
    // A region's number counts only together with its unit, so both must match to be the same
    // region. A point off the mesh has already given false.
    return (own == theirs && ownUnit == theirUnit) || NAV_RegionsConnected(own, ownUnit, theirs, theirUnit);
}

}  // namespace

// Turns the enemy to the path's heading before it may enter a link. Over 45 degrees off it asks
// for a turn state if one can play; otherwise, and from 30 to 45, it turns gradually; within 30 it
// starts the link's state.
void ENEMY_FollowPathStep(Instance* instance, int32_t channel, stateblock::Move* block, const NavFollowResult* result) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    if (!r || !block || !result) return;
    const MoveData* data = block->moveData.Get();
    const float d = MATH_WrapAnglePi(result->heading - instance->rotation.z);
    if (std::fabs(d) > kLinkFacing) {
        if (std::fabs(d) > kLinkTurnInPlace && data && AI_TestConditionPairs(data->turnSet.entries, instance)) {
            // Toward the point along the link's heading as far off as the goal.
            const Vector& goal = block->points[1];
            // Keeps the goal's distance but swaps its direction: a goal 300 by 400 away puts the
            // turn's point 500 ahead along the link's heading.
            const float distance = std::hypot(goal.x - instance->position.x, goal.y - instance->position.y);
            Vector ahead;
            MATH_DirectionFromHeading(&ahead, result->heading);
            TurnRequest turn;
            AI_InitMoveRequest(&turn, &data->turnSet,
                               Vector(instance->position.x + ahead.x * distance,
                                      instance->position.y + ahead.y * distance, instance->position.z));
            ENEMY_RequestStateOnChannelKind3(instance, channel, kRowMoveTurn, &turn);
        } else if (data) {
            MATH_TurnAngleToward(&instance->rotation.z, result->heading,
                                 data->walkTurnRate * r->stateMachine.GetDeltaTime() * kMathRadiansPerDegree);
        }
        // While still more than 30 degrees off, no link is started; a later call does it once the
        // heading fits.
        return;
    }
    stateblock::TwoPoints link;
    ENEMY_InitTwoPointRecord(&link, result->linkStart, result->linkEnd);
    switch (result->type) {
    case kNavFollowLink1:
        ENEMY_RequestStateOnChannelKind19(instance, channel, kRowTraverseAPrepare, &link);
        break;
    case kNavFollowLink2:
        r->stateMachine.Request(channel, kRowLeapPrepare, nullptr);
        break;
    case kNavFollowLink3:
        ENEMY_RequestStateOnChannelKind19(instance, channel, kRowTraverseBPrepare, &link);
        break;
    // Other step types need no state of their own, so the running move goes on.
    default:
        break;
    }
}

// Plans a new path when the target has drifted far enough from the goal of the current one. False
// means no new path was loaded, and the navigation agent and the block keep their old goal.
bool ENEMY_ReplanToTarget(Instance* instance, stateblock::Move* block) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    if (!r || !block) return false;
    Instance* target = INSTANCE_RefGet(&block->target);
    const MoveData* data = block->moveData.Get();
    if (!target || block->moveType == kMoveTypeNoReplan || !data) return false;
    Vector goal;
    // The node that chases the player aims at the position perception holds for her; other nodes,
    // or a player without a slot, use the predicted position.
    const PerceptionTarget* player =
        r->tree.GetActiveNodeType() == kNodeChasePlayer ? r->perception.FindSlot(g_gameTracker.playerInstance) : nullptr;
    if (player)
        goal = player->position;
    else
        ENEMY_PredictTargetPosition(instance, target, &goal, data->leadTime);
    const Vector& old = block->points[1];
    const float dz = std::fabs(old.z - goal.z);
    const float d = std::hypot(old.x - goal.x, old.y - goal.y);
    // Height and distance must both pass. A negative upper limit means no limit, but a negative
    // lower distance turns replanning off. With distance limits of 200 and 1000, a drift of 150 or
    // 1000 is refused and 500 accepted.
    if (dz < float(data->replanHeight)) return false;
    if (data->replanHeightMost >= 0 && !(dz < float(data->replanHeightMost))) return false;
    if (!(data->replanDistance >= 0 && float(data->replanDistance) < d)) return false;
    if (data->replanDistanceMost >= 0 && !(d < float(data->replanDistanceMost))) return false;
    // Asked after the cheap limits and before the path request, so a goal the mesh cannot lead to
    // costs no search.
    if (!CanReachPoint(instance, goal)) return false;
    r->requester->Request(&r->path, instance->position, instance->unitId, goal, target->unitId, 0);
    if (r->requester->Failed()) return false;
    r->nav.LoadPath(&r->path, data->arrival);
    // Written after success alone, because the next call measures the drift from this goal.
    block->points[0] = instance->position;
    block->points[1] = goal;
    block->goalUnit = target->unitId;
    return true;
}

// ---------------------------------------------------------------------------
// Sequences, side steps, pick-ups, carrying and contact.

namespace {

constexpr float kSideStepRoom = 400.0f;
constexpr float kFaceProbe = 200.0f;
constexpr float kSideStepKeepAway = 200.0f;
constexpr float kGroundProbeReach = 100.0f;
constexpr float kPushStrength = 200.0f;
// The push's falloff and limits: those of a blow, not a blast.
constexpr float kPushFalloff = 0.125f;
constexpr float kPushReach = 400.0f;
constexpr float kPushLift = 0.25f;
constexpr float kPushBound = 32000.0f;

const PartnerReactionSet* PartnerSet(Instance* instance, bool second) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    const auto* t = r ? reinterpret_cast<const TuningPartner*>(ENEMY_FindTuning076(r->chain.current)) : nullptr;
    return t ? &t->sets[second ? 1 : 0] : nullptr;
}

const TuningCarry* Carry(Instance* instance) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    return r ? reinterpret_cast<const TuningCarry*>(ENEMY_FindTuning224(r->chain.current)) : nullptr;
}

Instance* Referenced(const InstanceRef& ref) {
    // A serial that no longer matches means the instance's place has been taken by another, so a
    // stale reference counts as null.
    return ref.instance && ref.instance->serial == ref.serial ? ref.instance : nullptr;
}

uint32_t FloatBits(float f) {
    // The reaction message takes whole numbers, so floats travel as their bit patterns; a
    // conversion would change the value.
    uint32_t v;
    memcpy(&v, &f, sizeof v);
    return v;
}

}  // namespace

bool ENEMY_RequestTunedLaunch(Instance* instance, bool second) {
    const PartnerReactionSet* set = PartnerSet(instance, second);
    // A negative launch height in the set falls back to the movement tuning's height and angle
    // inside ENEMY_RequestLaunch.
    return set && ENEMY_RequestLaunch(instance, false, float(set->launchHeight), float(set->launchAngle));
}

// Steps start, loop, end, then 0 for finished, judged by what is playing now. Steps with entry 0
// are skipped, and any animation from outside the sequence begins it at its first step present.
int32_t ENEMY_NextSequenceAnim(Instance* instance, bool second) {
    const PartnerReactionSet* set = PartnerSet(instance, second);
    if (!set) return 0;
    const int32_t current = ENEMY_GetPlayingAnim(instance, kAnimSectionBody);
    // Nothing playing is no step of the sequence, even where an entry is 0.
    if (current != 0 && (current == set->start || current == set->loop))
        return current == set->start && set->loop ? set->loop : set->end;
    if (current != 0 && current == set->end) return 0;
    return set->start ? set->start : set->loop ? set->loop : set->end;
}

void ENEMY_PlayNextSequenceAnim(Instance* instance, int32_t channel, bool second, AiClock* timer) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    if (!r || (channel != 0 && channel != 1)) return;
    const int32_t entry = ENEMY_NextSequenceAnim(instance, second);
    if (entry) {
        ENEMY_SetRequestedAnim(instance, entry, kAnimSectionBody, true);
    } else {
        // The sequence is over: the channel is opened to any request and the tree interrupted, so
        // something else can be chosen.
        r->stateMachine.channels[channel].flags |= kChannelAcceptAny;
        r->tree.Interrupt(instance, channel == 1);
    }
    const PartnerReactionSet* set = PartnerSet(instance, second);
    // The end animation is held for the tuned ticks, counted from now.
    if (set && entry == set->end && timer) {
        *timer = AI_Clock;
        timer->AddTicks(set->holdTicks);
    }
}

// Picks a random place between lower and upper that is at least 200 from the current one, and
// plays the matching side step. The target is written just when the animation could be requested.
bool ENEMY_PickSideStep(Instance* instance, const int32_t* anims, float current, float upper, float lower,
                        float* target) {
    if (!(upper - lower > kSideStepRoom)) return false;
    // The draw leaves out 400 at the top, the width of the gap around the current value. With 0 to
    // 1000 and a current 500, it runs from 0 to 600: 250 stays, while 350 passes 300 and becomes
    // 750. So the result never exceeds upper.
    float value = lower + (upper - kSideStepRoom - lower) * (float(RAND_Next()) / 32767.0f);
    if (value > current - kSideStepKeepAway) value += kSideStepRoom;
    // A lower value is reached with the move of mode 4, a higher one with mode 3.
    if (!ENEMY_PlayMoveModeAnim(instance, anims, value < current ? 4 : 3)) return false;
    *target = value;
    return true;
}

bool ENEMY_TryPickUp(Instance* instance, const InstanceRef& object, const InstanceRef& throwTarget, float heading,
                     float reach, float height, int32_t channel) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    const TuningCarry* carry = Carry(instance);
    Instance* o = Referenced(object);
    if (!r || !carry || !o || (channel != 0 && channel != 1)) return false;
    if (height > -1.0f && !(std::fabs(o->position.z - instance->position.z) < reach)) return false;
    if (reach > -1.0f) {
        const auto* tactics = reinterpret_cast<const TuningTactics*>(ENEMY_FindTuning144(r->chain.current));
        // The distance is measured from where the approach should end, not from the enemy's
        // centre. An offset of 30 by 40 gives 50, so a reach of 20 accepts objects more than 30
        // and less than 70 away.
        const float hand = tactics ? std::hypot(tactics->approachOffset[0], tactics->approachOffset[1]) : 0.0f;
        if (!(std::fabs(MATH_DistanceXY(instance->position, o->position) - hand) < reach)) return false;
    }
    CarryRequest request{object, throwTarget, heading};
    const StateParams params{&request, kRequestCarry};
    r->stateMachine.Request(channel, kStateRowPickUp, &params);
    // True tells that the pick-up was requested; the state machine's own answer is not passed on.
    return true;
}

void ENEMY_CheckGroundBelow(Instance* instance, bool check, const Vector& point) {
    if (!check) return;
    const Vector top(point.x, point.y, point.z + kGroundProbeReach);
    const Vector bottom(point.x, point.y, point.z - kGroundProbeReach);
    LineHit hit{};
    // The line runs from 100 above the point to 100 below. Any ground hit ends the check; without
    // one the tree is interrupted, so the enemy does not walk on over a drop.
    if (PHYS_LineQuery(kProbeMaskGround, top, bottom, &hit, instance)) return;
    if (EnemyRecord* r = ENEMY_GetRecord(instance)) r->tree.Interrupt(instance, false);
}

bool ENEMY_AttachCarried(const InstanceRef& object, Instance* instance) {
    Instance* o = Referenced(object);
    const TuningCarry* carry = Carry(instance);
    // An object that already hangs on something is refused, so two carriers cannot hold it at
    // once.
    if (!o || !carry || o->parent) return false;
    // Taken out of the proximity set, put to rest and paused before it is attached;
    // ENEMY_DetachCarried undoes these steps after the detachment.
    AI_RemoveFromProximitySet(o);
    MSG_Post<kMsgWakeBody>(o, 0);
    MSG_Post<kMsgPause>(o);
    const Vector offset(carry->offset[0], carry->offset[1], carry->offset[2]);
    INSTANCE_AttachAcrossSegments(o, instance, carry->segments[0], carry->segments[1], offset, nullptr);
    return true;
}

void ENEMY_DetachCarried(const InstanceRef& object, Instance* instance) {
    Instance* o = Referenced(object);
    // Nothing happens unless this enemy is still the parent, so a late call cannot take the object
    // from another carrier.
    if (!o || o->parent != instance) return;
    INSTANCE_Detach(o);
    INSTANCE_FreeModelPoints(instance);
    MSG_Post<kMsgResume>(o);
    MSG_Post<kMsgWakeBody>(o, 1);
    AI_AddToProximitySet(o);
}

void ENEMY_UpdateCarriedPhysics(Instance* instance) {
    for (Instance* child = instance->firstChild; child; child = child->nextSibling) {
        if (!child->physicsBody) continue;
        // The order matters: the instance takes its placement from the body, the matrices are
        // built from that, and the markup is refreshed last.
        PHYS_UpdateInstanceFromBody(child, child->physicsBody);
        INSTANCE_BuildStaticMatrices(child, child->model);
        const ObjectModel* model = OBJECT_GetModel(child->object, child->model);
        if (model && model->markup) MARKUP_RefreshInstance(g_markupManager, child);
    }
}

void ENEMY_ReleaseReference(InstanceRef* reference) {
    // A stale reference gets no message but is cleared all the same, so a second call does
    // nothing.
    if (Instance* o = Referenced(*reference)) MSG_Post<kMsgHoldAnchor>(o, 0);
    *reference = InstanceRef{nullptr, 0};
}

void ENEMY_PushTarget(Instance* instance, Instance* target, uint8_t* pushed) {
    if (!target) return;
    // The push points from the enemy to the target, so it drives the target away. The caller's
    // byte is set here and never cleared.
    const float heading = MATH_HeadingBetweenPoints(instance->position, target->position);
    const ReactionPayload* reaction = MSG_NewReaction(instance, int32_t(FloatBits(kPushStrength)), int32_t(FloatBits(heading)), 0, 0,
                                     0, 0, 0, 0, int32_t(FloatBits(kPushFalloff)), int32_t(FloatBits(kPushReach)),
                                     int32_t(FloatBits(kPushReach)), int32_t(FloatBits(kPushLift)),
                                     int32_t(FloatBits(kPushBound)), int32_t(FloatBits(-kPushBound)),
                                     int32_t(FloatBits(kPushBound)), 0, 0);
    MSG_Post<kMsgKnockBack>(target, reaction);
    if (pushed) *pushed = 1;
}

// Tests a point 200 away in the mode's direction against the best target. A mode outside 1 to 4
// has no direction to test and passes; for a real one, having no target means false.
bool ENEMY_CanFaceMode(Instance* instance, int32_t mode) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    if (!r) return false;
    float angle;
    switch (mode) {
        case 1: angle = 0.0f; break;
        case 2: angle = kMathPi; break;
        case 3: angle = kMathHalfPi; break;
        case 4: angle = -kMathHalfPi; break;
        default: return true;
    }
    const PerceptionTarget* best = r->perception.GetBestTarget(0x7fffffff, false);
    if (!best) return false;
    // Heading 0 faces -y.
    const float heading = instance->rotation.z + angle;
    // At heading 0, mode 3 adds a quarter turn, so the probe lies 200 along +x.
    const Vector ahead(instance->position.x + std::sin(heading) * kFaceProbe,
                       instance->position.y - std::cos(heading) * kFaceProbe, instance->position.z);
    return ENEMY_IsPointAllowed(instance, ahead, best->position);
}

// Direction 0 means none and plays the fallback. The rule picks at random (0), the opposite (1),
// the next in turn (2), or keeps the last one; the result is stored for the next call.
void ENEMY_PlayDirectionalReaction(Instance* instance, const DirectionalAnims& anims, int32_t* direction, int32_t how) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    if (!r) return;
    int32_t next;
    switch (how) {
        case 0: next = RAND_Next() % 5; break;
        case 1: {
            // Swaps 1 with 2 and 3 with 4; 0 has no opposite and stays.
            static constexpr int32_t kOpposite[5] = {0, 2, 1, 4, 3};
            next = *direction >= 0 && *direction <= 4 ? kOpposite[*direction] : 0;
            break;
        }
        case 2: next = *direction >= 0 ? (*direction + 1) % 5 : 0; break;
        default: next = *direction; break;
    }
    // A direction the enemy may not move in becomes 0 rather than another direction.
    if (next != 0 && !ENEMY_CanFaceMode(instance, next)) next = 0;
    int32_t entry = next >= 1 && next <= 4 ? anims.directions[next - 1] : 0;
    // Reached for direction 0 and for a direction without an animation; the latter is still
    // remembered as the direction.
    if (entry == 0) entry = anims.inWater && r->membership.submerged ? anims.inWater : anims.fallback;
    // Riding overrides the whole choice and resets the direction, so the first reaction after
    // getting off starts from 0.
    if (r->mounted) {
        entry = anims.mounted;
        next = 0;
    }
    ENEMY_SetRequestedAnim(instance, entry, kAnimSectionBody, true);
    *direction = next;
}
