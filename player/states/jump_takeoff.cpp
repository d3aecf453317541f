/*
 * Chooses the launch velocity of a jump and runs the take-off that leads into the flight. On
 * entering, the take-off takes the launch of the jump kind, sweeps its arc for a ledge or other
 * markup, and stores target, facing, hang point, flight time and launch in the shared player data.
 * It then waits for the animation's message, or launches at the next step for kind 18 or with
 * compression switched off. The launch corrects the stored target for its motion during the wait,
 * solves the velocity again and sets local state 1. The stored launch velocity is relative to the
 * grab heading, with forward along negative y, so the two must change together.
 */
#include "player/states/jump_takeoff.h"

#include <cfloat>
#include <cmath>
#include <cstring>

#include "anim/anim_component.h"
#include "anim/anim_layer.h"
#include "anim/anim_section.h"
#include "core/math/angles.h"
#include "core/math/matrix.h"
#include "core/math/quaternion.h"
#include "physics/sweep_and_prune.h"
#include "player/equipment/equipment.h"
#include "player/motion/control_modes.h"
#include "player/motion/motion.h"
#include "player/player.h"
#include "player/player_anim.h"
#include "player/timed_impulses.h"
#include "player/weapon_state.h"
#include "ui/debug/debug_menu_items.h"
#include "world/instance/instance.h"
#include "world/instance/instance_messages.h"
#include "player/blend/interpo_blend.h"
#include "player/jump_kind_record.h"
#include "player/ledge_sweep.h"
#include "player/markup_hang_geometry.h"
#include "player/markup_reach.h"
#include "player/markup_slots.h"
#include "player/player_machine.h"
#include "player/player_object.h"
#include "player/player_probes.h"
#include "player/player_report.h"
#include "player/player_tuning.h"
#include "player/states/state_routines.h"
#include "world/game_tracker.h"
#include "world/markup/markup.h"
#include "world/messages/message_catalogue.h"
#include "physics/instance_physics.h"

// Without player data this is her own heading. The kinds with a fixed offset leave backwards (4,
// 9, 12) or a quarter turn to one side (7, 14 and 8, 15). Kinds 16 and 24 follow a deflected stick
// and differ without one: 16 goes backwards, 24 straight ahead. The sum can leave one full turn,
// so it is wrapped at the end.
float PLAYER_GetJumpHeading() {
    const Instance* player = g_gameTracker.playerInstance.Get();
    const float heading = player ? player->rotation.z : 0.0f;
    const PlayerData* d = gPlayer;
    if (!d) return MATH_WrapAngle2Pi(heading);
    const PlayerStick* stick = g_playerStateMachine ? &g_playerStateMachine->stick : nullptr;
    const bool deflected = stick && stick->deflection > 0.0f;
    float h;
    switch (d->jumpKind) {
    case 4:
    case 9:
    case 12:
        h = heading + kMathPi;
        break;
    case 7:
    case 14:
        h = heading + kMathHalfPi;
        break;
    case 8:
    case 15:
        h = heading - kMathHalfPi;
        break;
    case 16:
        h = deflected ? stick->heading : heading + kMathPi;
        break;
    case 21:
    case 22:
        h = d->jumpOffHeading;
        break;
    case 24:
        h = deflected ? stick->heading : heading;
        break;
    default:
        // While the blend controller turns her, the jump leaves the way she is turning to.
        h = d->blend && d->blend->active ? d->blend->targetHeading : heading;
        break;
    }
    return MATH_WrapAngle2Pi(h);
}

namespace {

constexpr float kHalfGravity = 2.862215f;
constexpr uint32_t kKindLedge = 0x40000000;
constexpr uint32_t kKindHang = 0x40000;
constexpr uint32_t kKindVault = 0x4000000;
constexpr int32_t kLocalFall = 2;
constexpr int32_t kKindFallSearch = 26;
constexpr int32_t kKindStanding = 2;
constexpr int32_t kKindDropDown = 10;
constexpr int32_t kKindStandingLaunch = 24;
// Her tuning: the drop that makes a fall's grab class 1, and the flight
// time a class-1 grab needs.
constexpr TuningField<float> kTuningGrabDropHeight{2692};
constexpr TuningField<float> kTuningGrabClassFlight{2700};

// Reads a 16-bit height at a byte offset of the link's reach record, and 0 without a record. Three
// zero heights make both bands of the classification empty, so such a link ends in class 3.
int16_t ReachHeight(const MarkupLink* link, size_t offset) {
    const PlayerMarkupReach* reach = LEDGE_GetKindReachRecord(link);
    int16_t value = 0;
    if (reach) memcpy(&value, reinterpret_cast<const uint8_t*>(reach) + offset, sizeof value);
    return value;
}

// Turns a vector about the vertical axis. Turning by a heading takes her frame to the world, and
// turning by the negative heading brings it back.
Vector Turned(const Vector& v, float heading) {
    Vector out;
    MATH_RotateXY(&out, v, heading);
    return out;
}

// Heading and matrix describe the same facing and must be set together. The matrix starts from
// identity each time, so earlier turns do not add up.
void SetGrabFacing(PlayerData& d, float heading) {
    d.grabHeading = heading;
    d.grabRotation = MATH_IdentityMatrix;
    d.grabRotation.RotateZ(heading);
}

// The launch velocity that carries her from the position to the hang point:
// straight in t frames toward a moving target, else the ballistic arc.
bool LaunchToHangPoint(const PlayerData& d, int32_t kind, const Vector& position, bool moving, float contactTime,
                       float verticalSpeed, Vector* velocity, float* flightTime) {
    // For a moving target the height after t frames is vz * t - kHalfGravity * t * t, and solving
    // that for vz gives the formula below. With a delta of (0, -300, 100) and t = 20 the velocity
    // is y = -300 / 20 = -15 and z = (100 + 2.862215 * 400) / 20, about 62.2.
    const Vector delta(d.hangPoint.x - position.x, d.hangPoint.y - position.y, d.hangPoint.z - position.z);
    if (moving) {
        // A contact at once leaves no time to divide by.
        if (!(contactTime > 0.0f)) return false;
        *velocity = Vector(delta.x / contactTime, delta.y / contactTime,
                           (delta.z + kHalfGravity * contactTime * contactTime) / contactTime);
        *flightTime = contactTime;
        return true;
    }
    // The solver receives the flag by address and a velocity holding just the vertical speed; the
    // horizontal part starts at zero and is its to fill in.
    int32_t early = PLAYER_IsReachableByJump(kind, delta) ? 1 : 0;
    *velocity = Vector(0.0f, 0.0f, verticalSpeed);
    return PLAYER_SolveBallisticLaunch(delta, &early, velocity, kPhysGravity, flightTime);
}

}  // namespace

// Gives the grab class from how high she meets the edge. A fall search (kind 26) goes by the drop
// alone, and kinds 2 and 10 are class 0. Otherwise the link's three heights form two half-open
// bands: with 0, 40 and 80, a height of 20 is in the lower band (class 0 or 1), 40 is already
// class 2, and 80 or a negative height is class 3.
int32_t PLAYER_ClassifyGrabHeight(const LedgeSweepHit& hit, int32_t kind) {
    const Instance* player = g_gameTracker.playerInstance.Get();
    const PlayerTuning& t = g_playerTuningBlock;
    if (kind == kKindFallSearch)
        return player && player->position.z - hit.grabPoint.z >= t.Get(kTuningGrabDropHeight) ? 1 : 0;
    if (kind == kKindStanding || kind == kKindDropDown) return 0;
    const MarkupLink* link = hit.link;
    const int16_t low = ReachHeight(link, 56), middle = ReachHeight(link, 60), high = ReachHeight(link, 62);
    const float h = hit.heightOverEdge;
    int32_t grabClass = 3;
    if (low <= h && h < middle) {
        const float reach = t.Get(kTuningGrabClassDistance);
        const Vector from = player ? player->position : Vector(0.0f, 0.0f, 0.0f);
        const float dx = hit.grabPoint.x - from.x, dy = hit.grabPoint.y - from.y, dz = hit.grabPoint.z - from.z;
        // The comparison gives 1 for a grab both far enough away and late enough in the flight,
        // else 0. Squared lengths are compared, which spares a square root.
        grabClass = dx * dx + dy * dy + dz * dz > reach * reach && hit.contactTime >= t.Get(kTuningGrabClassFlight);
    } else if (middle <= h && h < high) {
        grabClass = 2;
    }
    // A class 2 grab on a ledge drops to class 0 when there is no room. If the edge's ends cannot
    // be read, the test is skipped and class 2 stays.
    if (grabClass == 2 && link && (link->flags & kKindLedge)) {
        // Whether she has room to hang there, in the frame of the edge.
        Vector a, b;
        if (MARKUP_GetEdgeEnds(link, hit.edge, &a, &b)) {
            // The edge is flattened first, so the frame stands upright on a sloping edge too. An
            // edge along +x gives forward (1, 0, 0) and side (0, 1, 0).
            Vector forward(b.x - a.x, b.y - a.y, 0.0f);
            forward.Normalize();
            Matrix frame = MATH_IdentityMatrix;
            const Vector side(-forward.y, forward.x, 0.0f);  // up × forward
            MATH_SetMatrixRows(&frame, side, forward, Vector(0.0f, 0.0f, 1.0f));
            // Row 3 is the translation: it places the frame at the grab point, where the room is
            // tested.
            frame.m[3][0] = hit.grabPoint.x;
            frame.m[3][1] = hit.grabPoint.y;
            frame.m[3][2] = hit.grabPoint.z;
            if (!PLAYER_HasRoomAtGrab(frame)) grabClass = 0;
        }
        // Comes after the room test, so a grab just lowered to class 0 leaves the prompt as it
        // was.
        if (grabClass == 2 && gPlayer && gPlayer->gripPrompt == 1) gPlayer->gripPrompt = 0;
    }
    return grabClass;
}

// Takes the velocity in the jump kind's form, with forward along positive y, and writes the result
// back in that form. True means that it now leads to the hang point and that the target fields are
// filled. False with player data means a free jump along the heading with the carrier's motion
// added; without player data nothing is written.
bool PLAYER_FindJumpTarget(int32_t kind, Vector* velocity, const Vector& carrierVelocity, float heading,
                           const Vector& position, bool excludePrevious) {
    PlayerData* d = gPlayer;
    if (!d) return false;
    // The launch is copied because the velocity parameter is overwritten on the way, while the
    // exclusion tests and the free jump below still need the original.
    const Vector v = *velocity;
    const JumpKindRecord* record = PLAYER_GetJumpKindRecord(kind);
    const Instance* player = g_gameTracker.playerInstance.Get();

    LedgeSweepQuery query{};
    query.start = position;
    query.start.z += record ? record->sweepStartHeight : 0.0f;
    // The y axis flips here: the kinds count forward as positive, while her model looks along
    // negative y.
    query.launchVelocity = Vector(v.x, -v.y, v.z);
    query.extraVelocity = carrierVelocity;
    query.gravity = kPhysGravity;
    query.playerHeading = player ? player->rotation.z : 0.0f;
    query.launchHeading = heading;
    query.minimumTime = record ? record->sweepMinimumTime : 0.0f;
    query.minimumDistance = record ? float(record->sweepMinimumDistance) : 0.0f;
    query.coneAngle = record ? record->sweepConeDegrees * kMathRadiansPerDegree : 0.0f;
    query.jumpKind = int16_t(d->jumpKind);

    // Not the link she jumps from: its edge while she moves, the whole link
    // while she stands.
    MarkupLink* target = static_cast<MarkupLink*>(const_cast<void*>(d->markupTarget));
    // With excludePrevious the previous link is kept out as a whole, and the current target is not
    // excluded, even when there is no previous link.
    if (excludePrevious) {
        if (d->prevMarkupLink) query.exclusions.Resize(1, SweepExclusion{d->prevMarkupLink, -1});
    } else if (target && kind != kKindDropDown && v.z >= 0.0f &&
               !(kind == kKindStandingLaunch && v.x == 0.0f && v.y == 0.0f)) {
        // The limit is a squared speed, so below 0.01 she counts as still. Edge -1 stands for the
        // whole link. Otherwise the parameter is cut to its whole part: 3.7 excludes edge 3 and
        // leaves the link's other edges open.
        const bool still = v.x * v.x + v.y * v.y + v.z * v.z <= 0.0001f;
        query.exclusions.Resize(1, SweepExclusion{target, still ? -1 : int32_t(d->markupTargetParam)});
    }

    LedgeSweepHit hit{};
    bool found = PLAYER_LedgeSweep(query, &hit);
    // From a hang bar she does not fall onto a vault.
    if (found && d->prevGrabKind == kKindHang && PLAYER_GetMarkupKind(hit.link) == kKindVault &&
        g_playerStateMachine && g_playerStateMachine->BaseIndex() == kLocalFall)
        found = false;
    if (found) {
        MarkupLink* link = hit.link;
        d->markupReach = hit.rising;
        // A standing launch straight up keeps the way she faces now and leaves the base heading
        // alone, while other launches turn her to the edge.
        if (kind == kKindStandingLaunch && v.x == 0.0f && v.y == 0.0f) {
            SetGrabFacing(*d, query.playerHeading);
        } else {
            d->baseHeading = hit.grabHeading;
            SetGrabFacing(*d, hit.grabHeading);
        }
        d->grabMarkup = link;
        // The grab point is led to where the link will be at contact. A link moving at (2, 0, 0)
        // with contact in 15 frames shifts it by 30 along x.
        d->grabPoint = Vector(hit.grabPoint.x + hit.contactTime * link->velocity.x,
                              hit.grabPoint.y + hit.contactTime * link->velocity.y,
                              hit.grabPoint.z + hit.contactTime * link->velocity.z);
        d->grabPointVelocity = link->velocity;
        d->grabKind = PLAYER_GetMarkupKind(link);
        d->grabEdgeParam = hit.edgePosition;
        const Vector& lv = link->velocity;
        // Compared squared: a link faster than 0.1 counts as moving and gets the straight solution
        // by contact time instead of the arc.
        d->grabTargetMoving = lv.x * lv.x + lv.y * lv.y + lv.z * lv.z > 0.01f;
        d->grabRope = link->instance;
        d->grabClass = PLAYER_ClassifyGrabHeight(hit, kind);

        // The hand point depends on the grab heading and the led grab point, so both must be set
        // before this.
        Vector facing = Turned(Vector(0.0f, -1.0f, 0.0f), d->grabHeading);
        facing.Normalize();
        PLAYER_GetHandPointForKind(&d->hangPoint, d->grabPoint, link, facing);

        Vector launch;
        float flightTime = 0.0f;
        // The order matters: the trajectory test uses the launch and flight time that the solver
        // has just filled in, and is skipped when solving fails. A blocked path turns the hit into
        // a free jump.
        found = LaunchToHangPoint(*d, kind, position, d->grabTargetMoving, hit.contactTime, hit.flight.velocity.z,
                                  &launch, &flightTime) &&
                !PLAYER_TrajectoryBlocked({hit.flight.start, launch, hit.flight.gravity, flightTime});
        if (found) {
            d->flightTime = flightTime;
            // Turned back by the grab heading, not by the launch heading passed in. Whoever uses
            // the stored velocity must turn it by the grab heading again.
            const Vector local = Turned(launch, -d->grabHeading);
            *velocity = Vector(local.x, -local.y, local.z);
            return true;
        }
    }
    // Reached without a hit, and also when a hit could not be solved or was blocked. In the latter
    // case fields were already written for that target, so flight time and facing are set anew for
    // the free jump.
    PLAYER_ReleasePathMarkup();
    d->flightTime = 0.0f;
    d->baseHeading = heading;
    SetGrabFacing(*d, heading);
    // Without a target she flies with the kind's launch and her carrier's motion.
    Vector world = Turned(Vector(v.x, -v.y, v.z), heading);
    // The carrier's velocity is in world axes, so the launch is turned into the world, added to it
    // and turned back. With a resting carrier the two turns cancel and the kind's own launch comes
    // out.
    world = Vector(world.x + carrierVelocity.x, world.y + carrierVelocity.y, world.z + carrierVelocity.z);
    const Vector local = Turned(world, -heading);
    *velocity = Vector(local.x, -local.y, local.z);
    return false;
}

// Stores the launch for the current jump kind and answers whether it has a target. Without player
// data or a player instance it returns false and leaves the stored launch untouched. Set the jump
// kind before calling, since both the launch and the heading are read from it.
bool PLAYER_SelectJumpLaunch(Instance* carrierOwner) {
    PlayerData* d = gPlayer;
    const Instance* player = g_gameTracker.playerInstance.Get();
    if (!d || !player) return false;
    const int32_t kind = d->jumpKind;
    Vector v, alternate;
    PLAYER_GetJumpKindLaunch(kind, &v, &alternate);
    const float heading = PLAYER_GetJumpHeading();
    const Vector position = player->position;

    float scale = 1.0f;
    const JumpKindRecord* record = PLAYER_GetJumpKindRecord(kind);
    if (record && record->analogScaling) {
        const float low = record->deflectionLow, high = record->deflectionHigh;
        const float stick = g_playerStateMachine ? g_playerStateMachine->stick.deflection : 0.0f;
        // The stick is clamped to the record's range and mapped onto its scales. With a range of
        // 0.2 to 1, scales of 0.5 to 1 and the stick at 0.6, the scale is 0.5 + 0.5 * 0.4 / 0.8 =
        // 0.75. The vertical speed is not scaled.
        const float s = MATH_Clamp(stick, low, high);
        // A range of no width takes the low end's scale instead of dividing by it.
        scale = high > low ? record->scaleLow + (record->scaleHigh - record->scaleLow) * (s - low) / (high - low)
                           : record->scaleLow;
        v.x *= scale;
        v.y *= scale;
    }

    Vector carrier(0.0f, 0.0f, 0.0f);
    PLAYER_GetCarrierVelocity(&carrier, carrierOwner);
    bool found = PLAYER_FindJumpTarget(kind, &v, carrier, heading, position, false);
    // When the search finds the very link she is on, the kind's alternate launch, if it has one,
    // is tried instead. It is scaled from its own values because the first search has overwritten
    // v. The second answer replaces the first, even when it finds nothing.
    if (found && d->grabMarkup && d->grabMarkup == d->markupTarget && !alternate.IsNearZero()) {
        v = Vector(alternate.x * scale, alternate.y * scale, alternate.z);
        found = PLAYER_FindJumpTarget(kind, &v, carrier, heading, position, false);
    }
    // Stored with y flipped into her model's axes. The launch step can therefore turn it straight
    // into the world without another flip.
    d->launchVelocity = Vector(v.x, -v.y, v.z, v.w);
    return found;
}

// --- 37: the take-off ---------------------------------------------------------------------

namespace {

constexpr uint32_t kDebugNoJumpCompression = 0x400;
constexpr uint32_t kTakeoffMoveFlags = 0x49;
constexpr int32_t kLocalFlight = 1;
constexpr int32_t kKindRunning = 1;
constexpr int32_t kKindPlain = 18;
constexpr int32_t kKindRoll = 19;
constexpr int32_t kKindAction85 = 20;
constexpr int32_t kKindWalkJump = 25;
constexpr int32_t kKindTurned = 17;
constexpr int32_t kTransitionRoll = 50;
constexpr int32_t kTransitionAction85 = 51;
constexpr int32_t kCarrierPushKind = 4;
constexpr int32_t kUpperController = 14;
constexpr int32_t kControlModeUpper = 11;
constexpr int32_t kRootAlignSegment = 83;
// Two kinds that align by the hand whatever their grab class; one of the two bits is the hang
// kind's.
constexpr uint32_t kHandAlignKinds = 0x20040000;
constexpr uint32_t kLateLedgeRecord = 0x40000000;
constexpr uint32_t kLinkSuspended = 0x80000000u;
constexpr float kStickOver = 0.5f;
constexpr TuningField<int16_t> kTuningTakeoffAnimState{2712};
constexpr TuningField<float> kTuningCarrierPushFactor{3348};
constexpr TuningField<float> kTuningCarrierPushFrames{3352};

Instance* Player() {
    return g_gameTracker.playerInstance.Get();
}

bool BlendActive(const PlayerData& d) {
    return d.blend && d.blend->active;
}

// The blend controller is told how far she still has to turn to the jump's
// heading (whole degrees), and that a jump asks it.
void TellBlendTurn(PlayerData& d) {
    // Needs a blend controller, which callers check with BlendActive, and a grab heading already
    // chosen by the search. The conversion to whole degrees drops the fraction: 29.9 becomes 29.
    const Instance* player = Player();
    const float heading = player ? player->rotation.z : 0.0f;
    d.blend->rangeValue9 = int32_t(MATH_AngleDifference(heading, d.grabHeading) * kMathDegreesPerRadian);
    d.blend->conditions |= kCondRequestAlt;
    d.blend->latchedConditions |= kCondRequestAlt;
}

Vector Minus(const Vector& a, const Vector& b) {
    return Vector(a.x - b.x, a.y - b.y, a.z - b.z);
}

// The nearest points of segments p0-p1 and q0-q1: their squared distance,
// with the parameter along the second.
float SegmentGap(const Vector& p0, const Vector& p1, const Vector& q0, const Vector& q1, float* along) {
    // Solves for both parameters, then clamps. With 0,0 to 10,0 and 4,3 to 4,8 the first pass
    // gives s = 0.4 and t = -0.6; t is clamped to 0, s stays 0.4, and the squared distance is 9.
    const Vector u = Minus(p1, p0), v = Minus(q1, q0), w = Minus(p0, q0);
    const float a = MATH_DotProduct(u, u), b = MATH_DotProduct(u, v), c = MATH_DotProduct(v, v);
    const float dd = MATH_DotProduct(u, w), e = MATH_DotProduct(v, w);
    const float denominator = a * c - b * b;
    // Nearly parallel segments, or one without length, make the denominator vanish; the start of
    // the first segment is then taken instead of dividing.
    float s = denominator > 1e-6f ? MATH_Clamp((b * e - c * dd) / denominator, 0.0f, 1.0f) : 0.0f;
    float t = c > 0.0f ? (b * s + e) / c : 0.0f;
    // Once t is clamped, the old s no longer belongs to it, so the nearest point on the first
    // segment is worked out again for the clamped end.
    if (t < 0.0f || t > 1.0f) {
        t = MATH_Clamp(t, 0.0f, 1.0f);
        s = a > 0.0f ? MATH_Clamp((b * t - dd) / a, 0.0f, 1.0f) : 0.0f;
    }
    *along = t;
    const Vector gap(w.x + s * u.x - t * v.x, w.y + s * u.y - t * v.y, w.z + s * u.z - t * v.z);
    return MATH_DotProduct(gap, gap);
}

}  // namespace

// With this debug switch the take-off launches at its first step, and a standing jump is not
// turned into a running one at launch.
bool PLAYER_JumpCompressionOff() {
    return (g_debugMenuSwitches.playerDebug & kDebugNoJumpCompression) != 0;
}

// The segment is the tuning's hand segment for a class 2 ledge grab or a kind in the hand mask,
// and the root segment otherwise, also without player data.
int32_t PLAYER_GetJumpAlignSegment() {
    const PlayerData* d = gPlayer;
    if (!d) return kRootAlignSegment;
    const uint32_t kind = d->grabKind;
    if ((d->grabClass == 2 && (kind & kKindLedge)) || (kind & kHandAlignKinds))
        return g_playerTuningBlock.Get(kTuningHandSegmentB);
    return kRootAlignSegment;
}

// Looks for a ledge within reach along a short line ahead of and above segment 1. The output is
// written while candidates are compared, so it may hold a ledge even when the answer is false; use
// it after a true result.
bool PLAYER_FindLateLedge(LateLedge* out) {
    Instance* player = Player();
    const PlayerData* d = gPlayer;
    if (!player || !d || !g_markupManager || !g_markupManager->broadPhase) return false;
    const PlayerTuning& t = g_playerTuningBlock;
    // The late catch ends once she has dropped as far as the tuning's limit below the height where
    // the fall began.
    if (!(d->fallStartHeight - player->position.z < t.Get(kTuningFallHeightStart))) return false;
    const Matrix* hand = INSTANCE_SegmentMatrixAt(player, 1, "late ledge");
    if (!hand) return false;
    const Vector from = hand->Row(3);
    const Vector facing = Turned(Vector(0.0f, -1.0f, 0.0f), player->rotation.z);
    const float ahead = t.Get(kTuningLateReachAhead);
    const Vector to(from.x + facing.x * ahead, from.y + facing.y * ahead, from.z + t.Get(kTuningLateReachUp));

    Array8<CandidatePair> candidates;
    float reach = 1.0f;
    uint32_t unused = 0;
    g_markupManager->broadPhase->CastRay(&reach, &unused, from, Minus(to, from), 3, LEDGE_CollectCandidate,
                                        &candidates);
    float best = FLT_MAX;
    for (const CandidatePair& candidate : candidates) {
        MarkupLink* link = candidate.link.Get();
        if (!link || !link->record || !(link->record->flags & kLateLedgeRecord) || (link->flags & kLinkSuspended))
            continue;
        Vector a, b;
        if (!MARKUP_GetEdgeEnds(link, candidate.edge, &a, &b)) continue;
        // Only an edge she faces from its open side: its direction turned a
        // quarter left points the way she looks.
        const Vector edge = Minus(b, a);
        // With facing (0, -1) an edge running toward -x passes: a quarter turn left of (-1, 0) is
        // (0, -1). The same edge running toward +x is refused.
        if (-edge.y * facing.x + edge.x * facing.y <= 0.0f) continue;
        float along = 0.0f;
        const float gap = SegmentGap(from, to, a, b, &along);
        // Gaps are squared here; the root is taken just for a new best. Of two equally near edges
        // the first one met stays.
        if (gap >= best) continue;
        best = gap;
        out->distance = sqrtf(gap);
        out->link = link;
        out->edge = candidate.edge;
        out->point = Vector(a.x + along * edge.x, a.y + along * edge.y, a.z + along * edge.z);
        // The parameter joins the edge number and the place along it: a quarter of the way along
        // edge 2 is 2.25.
        out->param = float(candidate.edge) + LEDGE_EdgeFraction(out->point, a, b);
    }
    // The first test must come first, as the distance has not been written when no candidate
    // passed.
    return best < FLT_MAX && out->distance <= t.Get(kTuningLateLedgeDistance);
}

// Ends the take-off: settles the final kind and launch, then changes to the flight. The state may
// be null, which counts as no waiting time; a null owner does nothing.
void PLAYER_LaunchJump(PlayerStateJumpTakeoff* state, PlayerObject* owner) {
    if (!owner) return;
    PlayerData& d = owner->data;
    Instance* player = owner->instance;
    const PlayerStick* stick = g_playerStateMachine ? &g_playerStateMachine->stick : nullptr;
    // A standing jump without a target takes the stick's direction at the last moment. The heading
    // and kind are changed before the launch is selected again, because the selection reads both.
    // A target found by it goes through the steps below.
    if (d.jumpKind == kKindStanding && d.grabKind == 0 && player && stick && stick->deflection > kStickOver) {
        player->rotation.z = stick->heading;
        if (!PLAYER_JumpCompressionOff()) {
            d.jumpKind = kKindRunning;
            PLAYER_SelectJumpLaunch(nullptr);
        }
    }
    d.carrier = nullptr;
    if (d.grabKind != 0 && player) {
        // The target has moved on while she crouched.
        const float e = state ? state->timer : 0.0f;
        const Vector& m = d.grabPointVelocity;
        // Both points move by the same amount, which keeps the offset between hand and edge. After
        // 6 frames of waiting, a target moving at (2, 0, 0) puts both 12 further along x.
        d.grabPoint = Vector(d.grabPoint.x + e * m.x, d.grabPoint.y + e * m.y, d.grabPoint.z + e * m.z);
        d.hangPoint = Vector(d.hangPoint.x + e * m.x, d.hangPoint.y + e * m.y, d.hangPoint.z + e * m.z);
        // Just the vertical speed of this is used, as the seed for the arc. If solving fails, the
        // launch and flight time from the selection stay.
        const Vector w = Turned(d.launchVelocity, d.grabHeading);
        Vector launch;
        float flightTime = d.flightTime;
        if (LaunchToHangPoint(d, d.jumpKind, player->position, d.grabTargetMoving, d.flightTime, w.z, &launch,
                              &flightTime)) {
            d.flightTime = flightTime;
            d.launchVelocity = Turned(launch, -d.grabHeading);
        }
    }
    if (d.grabKind != 0) PLAYER_ReportJump(d.jumpKind, d.grabKind, d.grabPoint, d.flightTime);
    const JumpKindRecord* record = PLAYER_GetJumpKindRecord(d.jumpKind);
    if (record && record->jumpCount != 0.0f) PLAYER_TrackPreviousTarget(record->jumpCount);
    // Comes last, once the launch, flight time and target are final.
    PLAYER_SetState(g_playerStateMachine, kLocalFlight, 0);
}

void PlayerStateJumpTakeoff::Enter(StateContext*, const StateMessage&) {
    PlayerData& d = owner->data;
    Instance* player = owner->instance;
    if (player) d.takeoffPoint = player->position;
    d.stateValue = 0;
    timer = 0.0f;
    gPlayerMoveFlags = kTakeoffMoveFlags;
    PLAYER_SetMotionRequest(&g_playerMotionRequests[2], 0.0f, 0.0f, 0.0f, kMotionRequestWorld, 0.0f);
    gPlayerMotionMode = 3;
    // Cleared before the selection, since a search without a hit does not write the class and
    // would leave the last jump's.
    d.grabClass = 0;

    const auto* held = static_cast<const MarkupLink*>(d.markupTarget);
    Instance* carrierOwner = held ? INSTANCE_RefGet(&held->instance) : nullptr;
    const bool found = PLAYER_SelectJumpLaunch(carrierOwner);
    // The weapon is put away just for a jump with a target; a free jump keeps it out.
    if (found && PLAYER_IsWeaponOut()) {
        PLAYER_ReleaseWeaponTarget();
        PLAYER_PutAwayEquipment();
    }

    const PlayerTuning& t = g_playerTuningBlock;
    // The carrier has to be used here, because the launch clears it. The force points down the
    // world's z axis.
    if (d.carrier && player && g_playerStateMachine) {
        // Her push off presses down on what she stands on.
        TimedImpulse push{};
        const float force = t.Get(kTuningCarrierPushFactor) * t.Get(kTuningGroundPressWeight) * 3.0f;
        push.Set(kCarrierPushKind, d.carrier, player, player->position, Vector(0.0f, 0.0f, -force),
                 t.Get(kTuningCarrierPushFrames));
        PLAYER_AddTimedImpulse(g_playerStateMachine->timedImpulses, push);
    }

    const int32_t kind = d.jumpKind;
    const bool blendActive = BlendActive(d);
    AnimSection* section = player ? PLAYER_BaseSection(player) : nullptr;
    // An active blend controller keeps the base animation from being changed here, except for kind
    // 25.
    if (!blendActive || kind == kKindWalkJump) {
        if (kind == kKindTurned && section) {
            // Kind 17 gives its animation the turn from her facing to the grab point. The
            // direction is flattened so that the turn stays level, and without a target the
            // identity means no turn. It is set before the state change below.
            Quaternion turn(0.0f, 0.0f, 0.0f, 1.0f);
            if (d.grabKind && player) {
                const Vector facing = Turned(Vector(0.0f, -1.0f, 0.0f), player->rotation.z);
                Vector toward(d.grabPoint.x - player->position.x, d.grabPoint.y - player->position.y, 0.0f);
                toward.Normalize();
                Quaternion::FromTwoVectors(&turn, facing, toward);
            }
            ANIM_SetReferencePoints(section, Vector(turn.x, turn.y, turn.z, turn.w), Vector(0.0f, 0.0f, 0.0f));
        }
        // Kind 18 gets no take-off animation, since it launches at the first step.
        if (kind != kKindPlain && section) section->ChangeState(t.Get(kTuningTakeoffAnimState), 0);
    }
    if (blendActive) TellBlendTurn(d);
    // Kinds 5 and 6 run the upper controller, started just when it is not already active. Their
    // control mode is set for a free jump without blending; with a target it is left as it is.
    if (kind == 5 || kind == 6) {
        if (!blendActive && !found && player) PLAYER_SetControlMode(player, kControlModeUpper);
        const int32_t segment = t.Get(kTuningUpperSegment);
        if (section && !section->IsControllerActive(segment, kUpperController))
            section->ActivateController(segment, kUpperController);
    } else if (!blendActive && player) {
        PLAYER_SetControlMode(player, 0);
    }
}

void PlayerStateJumpTakeoff::Process(StateContext*, uintptr_t) {
    // Counts the waiting time in scaled frames; the launch moves the target on by this much.
    timer += g_gameTracker.timeMult;
    PlayerData& d = owner->data;
    if (d.jumpKind == kKindPlain || PLAYER_JumpCompressionOff()) {
        PLAYER_LaunchJump(this, owner);
        return;
    }
    // Told again at each step, because the angle left changes as she turns.
    if (BlendActive(d)) TellBlendTurn(d);
}

// A null answer means the message is used up; returning the message leaves it unhandled.
StateMessage* PlayerStateJumpTakeoff::HandleMessage(StateContext*, StateMessage* message) {
    PlayerData& d = owner->data;
    switch (message->code) {
    case kMsgAnimEnd:
    case kMsgAnimEvent5:
        PLAYER_LaunchJump(this, owner);
        return nullptr;
    case MSG_ActionPressed(83):
    case MSG_ActionPressed(84):
        return nullptr;
    case MSG_ActionPressed(85):
        // Only a running jump changes kind, so a second press requests no further transition. The
        // launch is not selected again: the velocity chosen for the running jump stays.
        if (d.jumpKind == kKindRunning) {
            d.jumpKind = kKindAction85;
            if (BlendActive(d)) d.blend->RequestTransition(kTransitionAction85);
        }
        // The press is the next state's too: it sees it on the next drain.
        MSG_QueueAdd(&owner->pending, message->code, message->data, 0);
        return nullptr;
    case MSG_ActionPressed(116):
        // The roll is taken on the same terms, but its press is not queued for the next state.
        if (d.jumpKind == kKindRunning) {
            d.jumpKind = kKindRoll;
            if (BlendActive(d)) d.blend->RequestTransition(kTransitionRoll);
        }
        return nullptr;
    case kMsgHeadingQuery:
        if (float* heading = MSG_Read<kMsgHeadingQuery>(*message)) *heading = d.grabHeading;
        return nullptr;
    // Ground and water reports and the release of action 85 are swallowed, so they cannot
    // interrupt the take-off.
    case kMsgGroundSteep:
    case kMsgNoGround:
    case kMsgGroundPlain:
    case kMsgGroundPressed:
    case kMsgWaterStatus:
    case MSG_ActionReleased(85):
        return nullptr;
    default:
        return message;
    }
}

// Together with the point stored on entering, this tells how far the take-off carried her.
void PlayerStateJumpTakeoff::Exit(StateContext*, const StateMessage&) {
    if (owner->instance) owner->data.takeoffEndPoint = owner->instance->position;
}
