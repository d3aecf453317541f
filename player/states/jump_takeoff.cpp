#include "player/states/jump_takeoff.h"

#include <cstring>

#include "core/math/angles.h"
#include "core/math/matrix.h"
#include "player/blend/interpo_blend.h"
#include "player/jump_kind_record.h"
#include "player/ledge_sweep.h"
#include "player/markup_hang_geometry.h"
#include "player/markup_reach.h"
#include "player/markup_slots.h"
#include "player/player_machine.h"
#include "player/player_object.h"
#include "player/player_probes.h"
#include "player/player_tuning.h"
#include "player/states/state_routines.h"
#include "world/game_tracker.h"
#include "world/markup/markup.h"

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
constexpr float kDegrees = 0.0174533f;
constexpr uint32_t kKindLedge = 0x40000000;
constexpr uint32_t kKindHang = 0x40000;
constexpr uint32_t kKindVault = 0x4000000;
constexpr int32_t kLocalFall = 2;
constexpr int32_t kKindFallSearch = 26;
constexpr int32_t kKindStanding = 2;
constexpr int32_t kKindDropDown = 10;
constexpr int32_t kKindStandingLaunch = 24;
// Her tuning: the drop that makes a fall's grab class 1, and the distance
// and flight time a class-1 grab needs.
constexpr TuningField<float> kTuningGrabDropHeight{2692};
constexpr TuningField<float> kTuningGrabClassDistance{2696};
constexpr TuningField<float> kTuningGrabClassFlight{2700};

int16_t ReachHeight(const MarkupLink* link, size_t offset) {
    const PlayerMarkupReach* reach = PLAYER_GetReachRecord(link);
    int16_t value = 0;
    if (reach) memcpy(&value, reinterpret_cast<const uint8_t*>(reach) + offset, sizeof value);
    return value;
}

Vector Turned(const Vector& v, float heading) {
    Vector out;
    MATH_RotateXY(&out, v, heading);
    return out;
}

void SetGrabFacing(PlayerData& d, float heading) {
    d.grabHeading = heading;
    d.grabRotation = MATH_IdentityMatrix;
    d.grabRotation.RotateZ(heading);
}

// The launch velocity that carries her from the position to the hang point:
// straight in t frames toward a moving target, else the ballistic arc.
bool LaunchToHangPoint(const PlayerData& d, int32_t kind, const Vector& position, bool moving, float contactTime,
                       float verticalSpeed, Vector* velocity, float* flightTime) {
    const Vector delta(d.hangPoint.x - position.x, d.hangPoint.y - position.y, d.hangPoint.z - position.z);
    if (moving) {
        // A contact at once leaves no time to divide by.
        if (!(contactTime > 0.0f)) return false;
        *velocity = Vector(delta.x / contactTime, delta.y / contactTime,
                           (delta.z + kHalfGravity * contactTime * contactTime) / contactTime);
        *flightTime = contactTime;
        return true;
    }
    int32_t early = PLAYER_IsReachableByJump(kind, delta) ? 1 : 0;
    *velocity = Vector(0.0f, 0.0f, verticalSpeed);
    return PLAYER_SolveBallisticLaunch(delta, &early, velocity, kJumpGravity, flightTime);
}

}  // namespace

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
        grabClass = dx * dx + dy * dy + dz * dz > reach * reach && hit.contactTime >= t.Get(kTuningGrabClassFlight);
    } else if (middle <= h && h < high) {
        grabClass = 2;
    }
    if (grabClass == 2 && link && (link->flags & kKindLedge)) {
        // Whether she has room to hang there, in the frame of the edge.
        Vector a, b;
        if (MARKUP_GetEdgeEnds(link, hit.edge, &a, &b)) {
            Vector forward(b.x - a.x, b.y - a.y, 0.0f);
            forward.Normalize();
            Matrix frame = MATH_IdentityMatrix;
            const Vector side(-forward.y, forward.x, 0.0f);  // up × forward
            MATH_SetMatrixRows(&frame, side, forward, Vector(0.0f, 0.0f, 1.0f));
            frame.m[3][0] = hit.grabPoint.x;
            frame.m[3][1] = hit.grabPoint.y;
            frame.m[3][2] = hit.grabPoint.z;
            if (!PLAYER_HasRoomAtGrab(frame)) grabClass = 0;
        }
        if (grabClass == 2 && gPlayer && gPlayer->gripPrompt == 1) gPlayer->gripPrompt = 0;
    }
    return grabClass;
}

bool PLAYER_FindJumpTarget(int32_t kind, Vector* velocity, const Vector& carrierVelocity, float heading,
                           const Vector& position, bool excludePrevious) {
    PlayerData* d = gPlayer;
    if (!d) return false;
    const Vector v = *velocity;
    const JumpKindRecord* record = PLAYER_GetJumpKindRecord(kind);
    const Instance* player = g_gameTracker.playerInstance.Get();

    LedgeSweepQuery query{};
    query.start = position;
    query.start.z += record ? record->sweepStartHeight : 0.0f;
    query.launchVelocity = Vector(v.x, -v.y, v.z);
    query.extraVelocity = carrierVelocity;
    query.gravity = kJumpGravity;
    query.playerHeading = player ? player->rotation.z : 0.0f;
    query.launchHeading = heading;
    query.minimumTime = record ? record->sweepMinimumTime : 0.0f;
    query.minimumDistance = record ? float(record->sweepMinimumDistance) : 0.0f;
    query.coneAngle = record ? record->sweepConeDegrees * kDegrees : 0.0f;
    query.jumpKind = int16_t(d->jumpKind);

    // Not the link she jumps from: its edge while she moves, the whole link
    // while she stands.
    MarkupLink* target = static_cast<MarkupLink*>(const_cast<void*>(d->markupTarget));
    if (excludePrevious) {
        if (d->prevMarkupLink) query.exclusions.Resize(1, SweepExclusion{d->prevMarkupLink, -1});
    } else if (target && kind != kKindDropDown && v.z >= 0.0f &&
               !(kind == kKindStandingLaunch && v.x == 0.0f && v.y == 0.0f)) {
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
        if (kind == kKindStandingLaunch && v.x == 0.0f && v.y == 0.0f) {
            SetGrabFacing(*d, query.playerHeading);
        } else {
            d->baseHeading = hit.grabHeading;
            SetGrabFacing(*d, hit.grabHeading);
        }
        d->grabMarkup = link;
        d->grabPoint = Vector(hit.grabPoint.x + hit.contactTime * link->velocity.x,
                              hit.grabPoint.y + hit.contactTime * link->velocity.y,
                              hit.grabPoint.z + hit.contactTime * link->velocity.z);
        d->grabPointVelocity = link->velocity;
        d->grabKind = PLAYER_GetMarkupKind(link);
        d->grabEdgeParam = hit.edgePosition;
        const Vector& lv = link->velocity;
        d->grabTargetMoving = lv.x * lv.x + lv.y * lv.y + lv.z * lv.z > 0.01f;
        d->grabRope = link->instance;
        d->grabClass = PLAYER_ClassifyGrabHeight(hit, kind);

        Vector facing = Turned(Vector(0.0f, -1.0f, 0.0f), d->grabHeading);
        facing.Normalize();
        PLAYER_GetHandPointForKind(&d->hangPoint, d->grabPoint, link, facing);

        Vector launch;
        float flightTime = 0.0f;
        found = LaunchToHangPoint(*d, kind, position, d->grabTargetMoving, hit.contactTime, hit.flight.velocity.z,
                                  &launch, &flightTime) &&
                !PLAYER_TrajectoryBlocked({hit.flight.start, launch, hit.flight.gravity, flightTime});
        if (found) {
            d->flightTime = flightTime;
            const Vector local = Turned(launch, -d->grabHeading);
            *velocity = Vector(local.x, -local.y, local.z);
            return true;
        }
    }
    PLAYER_ReleasePathMarkup();
    d->flightTime = 0.0f;
    d->baseHeading = heading;
    SetGrabFacing(*d, heading);
    // Without a target she flies with the kind's launch and her carrier's motion.
    Vector world = Turned(Vector(v.x, -v.y, v.z), heading);
    world = Vector(world.x + carrierVelocity.x, world.y + carrierVelocity.y, world.z + carrierVelocity.z);
    const Vector local = Turned(world, -heading);
    *velocity = Vector(local.x, -local.y, local.z);
    return false;
}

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
    if (found && d->grabMarkup && d->grabMarkup == d->markupTarget && !alternate.IsNearZero()) {
        v = Vector(alternate.x * scale, alternate.y * scale, alternate.z);
        found = PLAYER_FindJumpTarget(kind, &v, carrier, heading, position, false);
    }
    d->launchVelocity = Vector(v.x, -v.y, v.z, v.w);
    return found;
}
