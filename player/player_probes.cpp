/*
 * Works out what surrounds the player and keeps the player record in step with it: steps, headroom
 * and drops by line probes, then falls, carriers, the collision proxy, water, pushing and holds on
 * markup links. The functions share the tracked player instance, the tuning block and the frame
 * time as globals, and leave much of their result in gPlayer. A grab takes two calls in order: the
 * first finds a link and stores it in gPlayer->markupLink, and PLAYER_GetMarkupAttachPoint then
 * turns that link into the markupTarget fields. Speed bands, timed offsets and fast moves count
 * frame time or compare with the previous frame, so they need to run once per frame.
 */
#include "player/player_probes.h"

#include <algorithm>
#include <initializer_list>
#include <cmath>

#include "audio/sound_groups.h"
#include "core/game_variables.h"
#include "core/math/angles.h"
#include "core/math/euler.h"
#include "core/math/quaternion.h"
#include "core/memory/allocator.h"
#include "core/util/text.h"
#include "objects/physob_events.h"
#include "physics/character_proxy.h"
#include "physics/collision_geometry.h"
#include "physics/collision_items.h"
#include "physics/instance_physics.h"
#include "physics/line_probes.h"
#include "physics/rigid_body.h"
#include "player/markup/markup_search.h"
#include "player/blend/interpo_blend.h"
#include "player/markup_hang_geometry.h"
#include "player/markup_slots.h"
#include "player/player.h"
#include "player/player_anim.h"
#include "player/player_damage.h"
#include "player/player_machine.h"
#include "player/player_object.h"
#include "player/player_report.h"
#include "player/player_tuning.h"
#include "player/player_utility.h"
#include "world/game_tracker.h"
#include "world/instance/instance.h"
#include "world/instance/instance_matrices.h"
#include "world/instance/instance_messages.h"
#include "world/markup/markup.h"
#include "world/markup/markup_camera.h"
#include "world/messages/message_ring.h"
#include "world/units/object_format.h"
#include "world/messages/message_catalogue.h"

namespace {

constexpr uint16_t kStepAcceptsTerrain = 0x1;
constexpr uint16_t kStepAcceptsGeometry = 0x2;
constexpr uint32_t kObjectNoStepUp = 0x4000000;
constexpr char kStepDrawbridge[] = "co_amlin_drawbridge";
constexpr float kStillSpeedSq = 1.0f;
constexpr uint32_t kControlFlagNoDrop = 0x2000000;
constexpr int32_t kPlayerModeNoLedge = 1;
constexpr int32_t kMarkupJumpKind = 10;
constexpr float kJumpKindTenHeight = 200.0f;
constexpr uint32_t kLinkReachKinds = 0xc440000;
constexpr uint32_t kLinkRope = 0x80000;
constexpr uint32_t kGrabMarker = 0x20000;
constexpr float kFastMove = 40.0f;
constexpr float kHangDrop = 290.0f;
constexpr int32_t kSwimState = 20;
constexpr int32_t kLandState = 5;
constexpr int32_t kFallEvent = 173;
constexpr uint32_t kLinkPole = 0x400000;
// Besides the rope and root-from-hands bits this mask holds 0x4000000, 0x8000000 and kLinkPole, so
// links of those grab kinds attach as ledges. The remaining grab kind, 0x40000000, is in
// kLinkPathKinds.
constexpr uint32_t kLinkLedgeKinds = 0xc4c0000;
constexpr uint32_t kLinkPathKinds = 0x43800000;
constexpr uint32_t kLinkNormalKinds = 0x8400000;
constexpr uint32_t kLinkRootFromHands = 0x40000;
constexpr float kProxyRadius = 100.0f;
constexpr float kProxyHeightBelow = 264.0f;
constexpr float kProxyMass = 28.82383f;
constexpr float kProxySpare = 5.72443f;
constexpr float kLargestFloat = 3.4028235e38f;
constexpr uint8_t kProxyClass = 7;
constexpr uint8_t kProxyHitKindA = 7, kProxyHitKindB = 9;
constexpr uint8_t kProxyKeptFlags = 0x34;

Instance* Player() {
    return g_gameTracker.playerInstance;
}

const PlayerTuning& Tuning() {
    return g_playerTuningBlock;
}

Vector Add(const Vector& a, const Vector& b) {
    return Vector(a.x + b.x, a.y + b.y, a.z + b.z, 0.0f);
}

Vector Sub(const Vector& a, const Vector& b) {
    return Vector(a.x - b.x, a.y - b.y, a.z - b.z, 0.0f);
}

Vector Scale(const Vector& a, float s) {
    return Vector(a.x * s, a.y * s, a.z * s, 0.0f);
}

float Dot(const Vector& a, const Vector& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// In band n when the deflection clears the band's lower edge (entering from
// below needs the upper half of its width, staying needs only the lower)
// and stays below the next band's edge the same way.
bool InBand(float s, int32_t band, int32_t stored, float centre, float width, bool top, float nextCentre,
            float nextWidth) {
    // With a centre of 100 and a width of 20, the band is entered from below at 110 but kept until
    // the deflection falls to 90, so a stick wobbling around 100 does not flip between bands.
    const bool above = stored < band ? s >= centre + width / 2.0f : s > centre - width / 2.0f;
    if (top) return above;
    // The strict and non-strict comparisons mirror those of the line above, so a deflection
    // exactly on a shared edge belongs to one of the two neighbouring bands and not to both or
    // neither.
    const bool below = stored <= band ? s < nextCentre + nextWidth / 2.0f : s <= nextCentre - nextWidth / 2.0f;
    return above && below;
}

Instance* GeometryInstance(const CollisionGeometry* geometry) {
    const GeomOwner* owner = geometry ? static_cast<const GeomOwner*>(geometry->userData) : nullptr;
    return owner ? owner->instance.Get() : nullptr;
}

// An instance without a physics body does not count as still. Speeds are compared squared, which
// spares the square roots, so a changed limit must be given squared too.
bool StillBody(const Instance* instance) {
    const RigidBody* body = instance ? instance->physicsBody : nullptr;
    if (!body) return false;
    const Vector& v = body->linearVelocity;
    const Vector& w = body->angularVelocity;
    return Dot(v, v) < kStillSpeedSq && Dot(w, w) < kStillSpeedSq;
}

bool IsDrawbridge(const Instance* instance) {
    const char* name = instance && instance->object ? instance->object->name.Get() : nullptr;
    return name && UTIL_CompareNoCase(name, kStepDrawbridge) == 0;
}

// The two mask bits are independent: a mask of 2 takes any geometry but no terrain. Without bit 2,
// geometry passes only when it is of type 0 and belongs to the drawbridge or to a body that is
// nearly at rest.
bool StepFloorAccepted(const LineHit& hit, uint16_t mask) {
    if (hit.kind == 1) return mask & kStepAcceptsTerrain;
    if (hit.kind != 2) return false;
    if (mask & kStepAcceptsGeometry) return true;
    const Instance* owner = GeometryInstance(hit.geometry);
    return hit.geometry && hit.geometry->type == 0 && (IsDrawbridge(owner) || StillBody(owner));
}

// The carrier a stored reference names, cleared once its instance has lost
// its matrices.
Instance* LiveCarrier(InstanceRef* ref) {
    Instance* instance = INSTANCE_RefGet(ref);
    // Both sets are needed because a carrier without a body gets its velocity from the difference
    // between them. Emptying the reference also keeps later calls from finding the dead carrier
    // again.
    if (instance && (!instance->matrices || !instance->previousMatrices)) {
        *ref = InstanceRef{};
        return nullptr;
    }
    return instance;
}

// A direction of a link's path segment n (points n and n + 1).
Vector LinkSegmentDirection(const MarkupLink* link, int32_t n) {
    Vector a, b;
    MARKUP_GetLinkPoint(link, &a, n);
    MARKUP_GetLinkPoint(link, &b, n + 1);
    Vector d = Sub(b, a);
    // Two coinciding points give no direction, and normalising their difference would divide by a
    // length of about 0, so the X axis stands in.
    if (d.IsNearZero()) return Vector(1.0f, 0.0f, 0.0f, 0.0f);
    d.Normalize();
    return d;
}

// Fills the hold fields of gPlayer for a ledge-type link. Neither gPlayer nor the link is checked
// here; PLAYER_GetMarkupAttachPoint does that before calling.
void AttachToLedgeLink(const Vector& point, MarkupLink* link, float t) {
    PlayerData& d = *gPlayer;
    d.markupTarget = link;
    // The place is an edge number and a fraction along it: only the
    // fraction is held short of the edge's end, so the hands stay on the
    // edge she grabbed.
    const int32_t lastEdge = std::max(int32_t(link->edgeCount) - 1, 0);
    // On a link of 4 edges, 2.75 stays 2.75, while 4.0 becomes edge 3 with a fraction of 1.0,
    // which is then held to 0.9999 and stored as 3.9999. A negative value ends at 0, and a link
    // with no edges uses edge 0.
    const int32_t edge = std::clamp(MATH_TruncateToInt32(t), 0, lastEdge);
    d.markupTargetParam = float(edge) + std::clamp(t - float(edge), 0.0f, 0.9999f);
    d.markupTargetPoint = point;
    d.markupTargetAngle = 0.0f;
    // The hold is derived from markupPoint and not from the point argument, so markupPoint must be
    // up to date before the attach. Links flagged for it replace the plain copy with a root
    // position worked out from the hand point.
    d.holdPoint = d.markupPoint;
    if (link->flags & kLinkRootFromHands) PLAYER_RootForHandPoint(&d.holdPoint, &d.markupPoint);
    d.markupTargetNormal = Vector(0.0f, 0.0f, -1.0f, 0.0f);
    // Links of these kinds supply their own facing. For the others the direction is the player's
    // current heading, the Y axis turned by her yaw, or plain Y when there is no player.
    if (link->flags & kLinkNormalKinds) {
        MARKUP_GetLinkNormal(link, &d.markupTargetDirection);
    } else {
        const Instance* player = Player();
        MATH_RotateXY(&d.markupTargetDirection, Vector(0.0f, 1.0f, 0.0f, 0.0f), player ? player->rotation.z : 0.0f);
    }
    d.markupTargetState = -1;
    // From here on the link is held through markupTarget. PLAYER_IsReachableByJump reads
    // grabMarkup as the jump's target, so a leftover value would make it judge a later jump by
    // this link.
    d.grabMarkup = nullptr;
}

// The path counterpart of AttachToLedgeLink: it takes the link from gPlayer itself, keeps the
// parameter unclamped, stores the caller's heading as the angle and derives the hold point from
// the hands in every case.
void AttachToPathLink(const Vector& point, float t, float heading) {
    PlayerData& d = *gPlayer;
    MarkupLink* link = d.markupLink;
    d.markupTarget = link;
    d.markupTargetParam = t;
    d.markupTargetPoint = point;
    d.markupTargetAngle = MATH_WrapAnglePi(heading);
    PLAYER_RootForHandPoint(&d.holdPoint, &d.markupPoint);
    // For path links this field holds the direction along the segment, whose number is the whole
    // part of t: 2.6 uses points 2 and 3.
    d.markupTargetNormal = LinkSegmentDirection(link, MATH_TruncateToInt32(t));
    const Vector& n = d.markupTargetNormal;
    Vector across(n.y, -n.x, 0.0f, 0.0f);
    // The across vector is the segment's direction turned a quarter in the ground plane, so (1, 0,
    // 0) gives (0, -1, 0). A vertical segment leaves nothing to normalise, and its own direction
    // is used instead.
    if (fabsf(across.x) < 0.0001f && fabsf(across.y) < 0.0001f && fabsf(across.z) < 0.0001f) {
        d.markupTargetDirection = n;
    } else {
        across.Normalize();
        d.markupTargetDirection = across;
    }
    d.markupTargetState = -1;
    d.grabMarkup = nullptr;
}

// The first grab kind a link offers; 0 for none.
int32_t GrabKind(const MarkupLink* link, bool underHands) {
    // The order is a priority: a link with several of these bits reports the first one listed.
    // 0x40000000 must stay last, because the break would also skip whatever came after it.
    for (uint32_t kind : {0x4000000u, 0x8000000u, 0x40000000u}) {
        if (kind == 0x40000000u && !underHands) break;
        if (link->flags & kind) return int32_t(kind);
    }
    return 0;
}

// Shared body of both grab functions: the configuration picks the search rule, and the result is
// the flag of the kind grabbed, or 0. kLinkPole is tested first and so wins over the other kinds.
int32_t Grab(Instance* player, int32_t configuration, bool underHands) {
    if (!gPlayer || !player) return 0;
    MarkupLink* link = PLAYER_FindMarkupByRule(PLAYER_GetMarkupRule(configuration), player);
    if (!link || !link->record || !MARKUP_GetLinkData(link->record)) return 0;
    // Posted before the kind is known, so the message also goes out for a link that then yields 0.
    // In that case markupLink keeps its earlier value.
    MSG_Post<kMsgTakePath>(player, link);
    const int32_t kind = (link->flags & kLinkPole) ? int32_t(kLinkPole) : GrabKind(link, underHands);
    if (kind == 0) return 0;
    gPlayer->markupLink = link;
    return kind;
}

}  // namespace

// --- Speed bands ---------------------------------------------------------------------

void PLAYER_UpdateSpeedBand(int32_t* band, float* timer, float delay) {
    const PlayerTuning& t = Tuning();
    const float s = g_playerStateMachine ? g_playerStateMachine->stick.deflection : 0.0f;
    const float c2 = t.Get(kTuningBandCentre2), c3 = t.Get(kTuningBandCentre3), c4 = t.Get(kTuningBandCentre4);
    const float w2 = t.Get(kTuningBandWidth2), w3 = t.Get(kTuningBandWidth3), w4 = t.Get(kTuningBandWidth4);
    const int32_t b = *band;
    // Band 1 has no test of its own: it is what remains when no higher band claims the deflection,
    // including when there is no state machine and the deflection reads as 0.
    int32_t n = 1;
    if (InBand(s, 2, b, c2, w2, false, c3, w3))
        n = 2;
    else if (InBand(s, 3, b, c3, w3, false, c4, w4))
        n = 3;
    else if (InBand(s, 4, b, c4, w4, true, 0.0f, 0.0f))
        n = 4;
    // Without a delay the band changes at once, and the next test then finds no difference and
    // clears the timer.
    if (delay == 0.0f) *band = n;
    if (n == *band) {
        *timer = 0.0f;
        return;
    }
    // A timer of 0 means that no wait is running. With a delay of 3 and a frame time of 1,
    // successive calls leave 3, 2, 1 and 0, so the band changes on the fourth. A candidate that
    // changes during the wait does not restart it, and the band taken is the one found on the last
    // call; only a return to the stored band cancels the wait.
    if (*timer == 0.0f)
        *timer = delay;
    else
        *timer -= g_gameTracker.timeMult;
    if (*timer <= 0.0f) {
        *timer = 0.0f;
        *band = n;
    }
}

// --- The step-up probe ---------------------------------------------------------------

bool PLAYER_ProbeStepUp(LandingRecord* result) {
    Instance* player = Player();
    if (!player) return false;
    const PlayerTuning& t = Tuning();
    const GameTracker& tr = g_gameTracker;
    // The first tracker byte takes precedence, so the character mask applies only when
    // playerProbeByte is 0 and secondProbeByte is set.
    const uint32_t mask =
        tr.playerProbeByte ? kProbeMaskEnemyGround : tr.secondProbeByte ? kProbeMaskCharacter : kProbeMaskGround;
    const Vector p = player->position;
    Vector f;
    MATH_DirectionFromHeading(&f, player->rotation.z);
    const float reach = Vector(t.Get(kTuningStepReachX), t.Get(kTuningStepReachY), t.Get(kTuningStepReachZ)).Length();
    const float h1 = t.Get(kTuningStepFirstHeight), h2 = t.Get(kTuningStepSecondHeight);

    LineHit hit{};
    const Vector start1(p.x, p.y, p.z + h1, 0.0f);
    if (!PHYS_LineQuery(mask, start1, Add(start1, Scale(f, t.Get(kTuningStepFirstLength))), &hit, player))
        return false;
    const Vector toHit = Sub(hit.point, start1);
    const float g = toHit.IsNearZero() ? 0.0f : toHit.Length();

    const Vector start2(p.x, p.y, p.z + h2, 0.0f);
    // The upper probe goes past the face by the tuned reach: with the face 40 away and a reach of
    // 30 it runs 70 units. Anything it hits means there is no room above the step.
    const Vector end2 = Add(start2, Scale(f, g + reach));
    if (PHYS_LineQuery(mask, start2, end2, &hit, player)) return false;

    // Subtracting h2 - h1 ends the downward probe at the first height again. With heights of 20
    // and 120, only a floor between 20 and 120 above the player's position counts as a step.
    const Vector end3(end2.x, end2.y, end2.z - (h2 - h1), 0.0f);
    // Cleared because the same record served the earlier queries, and the checks below must see
    // only what the downward probe found.
    hit = LineHit{};
    if (!PHYS_LineQuery(mask, end2, end3, &hit, player)) return false;
    if (!StepFloorAccepted(hit, t.Get(kTuningStepSurfaceMask))) return false;
    // This object flag overrides the surface mask: geometry that was accepted just above is still
    // refused when its owner carries it.
    if (hit.kind == 2) {
        const Instance* owner = GeometryInstance(hit.geometry);
        if (owner && owner->object && (owner->object->flags & kObjectNoStepUp)) return false;
    }
    // The upward part of a unit normal is the cosine of the slope, so a limit of 45 degrees asks
    // for more than about 0.707. A slope exactly at the limit is refused.
    if (!(hit.normal.z > cosf(t.Get(kTuningStepSteepest) * kMathRadiansPerDegree))) return false;
    result->floor = hit.point;
    // The floor is the spot the probe touched, one reach beyond the face. Taking the reach off
    // again puts the point level with the face but at the height of the new floor.
    result->point = Sub(hit.point, Scale(f, reach));
    result->animState = t.Get(kTuningStepValueA);
    result->longAirFrames = t.Get(kTuningStepValueB);
    return true;
}

// --- Vertical probes and ledges ------------------------------------------------------

float PLAYER_ProbeVertical(const Vector& position, float to, float from) {
    const Vector start(position.x, position.y, position.z + from, 0.0f);
    const Vector end(position.x, position.y, position.z + to, 0.0f);
    LineHit hit{};
    if (!PHYS_LineQuery(kProbeMaskCharacter, start, end, &hit, Player())) return to;
    return hit.point.z - position.z;
}

bool PLAYER_IsHeadroomClear(const Instance* instance) {
    const float reach = Tuning().Get(kTuningPlayerHeight);
    // The exact comparison works because a miss hands back the limit unchanged. Starting a tenth
    // of the height up keeps a surface at the position itself from counting as an obstacle.
    return PLAYER_ProbeVertical(instance->position, reach, reach * 0.1f) == reach;
}

bool PLAYER_IsDropBelow(const Instance* instance) {
    if (!instance->matrices || (gPlayer && (gPlayer->controlFlags & kControlFlagNoDrop))) return false;
    const float depth = Tuning().Get(kTuningLedgeDropDepth);
    // A miss returns -depth, whose size equals depth and so counts as a drop. With a depth of 300,
    // a floor 120 below gives 120 and no drop.
    return depth <= fabsf(PLAYER_ProbeVertical(instance->position, -depth, 10.0f));
}

bool PLAYER_FindLedgeBelow(Instance* instance, NearLedgeResult* out) {
    if (g_gameTracker.playerMode == kPlayerModeNoLedge) return false;
    // The drop test runs first, so the ledge search is skipped, and out is not passed on, while
    // there is floor close below.
    return PLAYER_IsDropBelow(instance) && PLAYER_FindHangLedge(instance, out);
}

// --- Falls ---------------------------------------------------------------------------

float PLAYER_FallDamageFor(float h, float k) {
    const PlayerTuning& t = Tuning();
    const float t1 = t.Get(kTuningFallHeightStart), t2 = t.Get(kTuningFallHeightHalf),
                t3 = t.Get(kTuningFallHeightDeadly);
    const float m = PLAYER_GetMaxHealth();
    const bool damageOn = GAMEVAR_Get(42) == 0.0f;
    // Beyond the deadly height neither the factor nor game variable 42 has any effect. Those two
    // act only on the lower bands, which cost nothing unless the variable is 0.
    if (h > t3) return m;
    // Bands of no height would divide by 0: a fall in one costs its upper end.
    if (h > t2 && damageOn) return t3 > t2 ? k * (m / 2.0f + (m / 2.0f) * (h - t2) / (t3 - t2)) : k * m;
    if (h > t1 && damageOn) return t2 > t1 ? k * (m / 2.0f) * (h - t1) / (t2 - t1) : k * m / 2.0f;
    return 0.0f;
}

// Returns whether the player's health is at or below 0 afterwards, not whether this fall did harm.
// A harmless fall therefore still gives true if her health was already gone.
bool PLAYER_ApplyFallDamage(float height, float factor) {
    const float amount = PLAYER_FallDamageFor(height, factor);
    if (amount > 0.0f) {
        PLAYER_ReportFall(height, amount);
        PLAYER_ApplyDamage(amount, kDamageTypeFall, nullptr);
    }
    return gPlayer && gPlayer->health <= 0.0f;
}

// Deals the full maximum health whatever the drop, which serves only the report. The answer is
// read back from the health that remains.
bool PLAYER_ApplyEndlessFallDamage(float drop) {
    const float amount = PLAYER_GetMaxHealth();
    PLAYER_ReportFall(drop, amount);
    PLAYER_ApplyDamage(amount, kDamageTypeFall, nullptr);
    return gPlayer && gPlayer->health <= 0.0f;
}

// Foresees a deadly landing while she is still falling. fallSoundPending acts as a latch: the mute
// and the event happen once, and PLAYER_StopPendingSound must clear it before they can happen
// again.
void PLAYER_WatchDeadlyFall() {
    Instance* player = Player();
    if (!gPlayer || !player || !gPlayer->fallWatch || gPlayer->fallSoundPending) return;
    // The difficulty factor is applied outside the fall formula, so it also scales the full cost
    // of a deadly height. A cost of 100 at a factor of 0.5 is 50, which does not yet trigger at 60
    // health.
    const float damage = PLAYER_FallDamageFor(gPlayer->fallStartHeight - player->position.z, 1.0f) *
                         PLAYER_DifficultyDamageFactor();
    if (damage < gPlayer->health) return;
    SOUND_MuteListedGroups(1);
    PHYSOB_TriggerEvent(player, kFallEvent, 255, 0, &player->position);
    gPlayer->fallSoundPending = 1;
}

void PLAYER_StopPendingSound() {
    if (!gPlayer) return;
    gPlayer->fallSoundPending = 0;
    const int32_t last = g_playerStateMachine ? g_playerStateMachine->GetHistory(0) : -1;
    // Undoes the mute of PLAYER_WatchDeadlyFall unless history entry 0 is the land state. Without
    // a state machine the value is -1, so the groups are released.
    if (last != kLandState) SOUND_MuteListedGroups(0);
}

// --- Carriers ------------------------------------------------------------------------

void PLAYER_GetCarrierVelocity(Vector* out, Instance* carrier) {
    Instance* player = Player();
    if (!carrier && gPlayer) {
        carrier = gPlayer->carrier;
        // The stored pointer is cleared along with the local one, so a carrier that has lost its
        // matrices is dropped for good and the next source gets its turn.
        if (carrier && (!carrier->matrices || !carrier->previousMatrices)) carrier = gPlayer->carrier = nullptr;
        if (!carrier) carrier = LiveCarrier(&gPlayer->trackedTarget);
        if (!carrier) carrier = LiveCarrier(&gPlayer->hangInstance);
    }
    if (!carrier) return;
    // The body's velocity is taken at the player's position, so the turning of the carrier counts
    // as well as its travel.
    if (carrier->physicsBody) {
        *out = PHYS_GetBodyPointVelocity(carrier->physicsBody, player ? player->position : carrier->position);
        return;
    }
    if (!carrier->matrices || !carrier->previousMatrices) return;
    // Only the translation of the first matrix is compared, so a carrier without a body that turns
    // on the spot gives 0. A shift of 6 in a frame time of 1.5 gives a velocity of 4.
    const Vector now = carrier->matrices[0].Row(3), before = carrier->previousMatrices[0].Row(3);
    // The divisor is capped at 2, and a frame of time 0 moves nothing.
    const float dt = std::min(g_gameTracker.timeMult, 2.0f);
    *out = dt > 0.0f ? Scale(Sub(now, before), 1.0f / dt) : Vector(0.0f, 0.0f, 0.0f, 0.0f);
}

// --- The collision proxy -------------------------------------------------------------

void PLAYER_SetCollisionProxyShape(const PlayerProxyShape* shape) {
    Instance* player = Player();
    CharacterProxy* proxy = player ? player->characterProxy : nullptr;
    if (!shape || !proxy) return;
    PHYS_SetCharacterProxySize(proxy, shape->radius, shape->height);
    PHYS_SetCharacterProxyOffset(proxy, Vector(shape->offset[0], shape->offset[1], shape->offset[2], 0.0f));
    Quaternion q;
    q.FromEuler(Vector(shape->rotation[0] * kMathRadiansPerDegree, shape->rotation[1] * kMathRadiansPerDegree,
                       shape->rotation[2] * kMathRadiansPerDegree, 0.0f));
    q.Normalize();
    PHYS_SetCharacterProxyRotation(proxy, q);
}

// Sorts only the sphere items of the instance and leaves other kinds alone. Spheres of the two
// proxy hit kinds stay with changed enable bits, and the rest are removed.
void PLAYER_SetupCharacterGeometry(Instance* instance) {
    if (InstanceGeomList* list = instance ? instance->collisionGeometry : nullptr) {
        // Runs from the end because PHYS_RemoveInstanceGeom can take entries out during the loop,
        // and a removal at i must not move the entries still to be visited.
        for (int32_t i = list->count - 1; i >= 0; --i) {
            const CollisionGeometry* g = list->geometries[i];
            const GeomOwner* owner = g ? static_cast<const GeomOwner*>(g->userData) : nullptr;
            CollisionItem* item = owner ? owner->item.Get() : nullptr;
            if (!item || item->kind != kItemSphere) continue;
            // A sphere without shape data gets hit kind 0, matches neither kept kind and is
            // removed. For those kept, bit 0 is cleared and the kept flags are added, so an enable
            // of 0x01 becomes 0x34.
            const uint8_t hitKind = item->shape ? item->shape.Get()[kSphereHitKind] : 0;
            if (hitKind == kProxyHitKindA || hitKind == kProxyHitKindB)
                item->enable = uint8_t((item->enable & ~1u) | kProxyKeptFlags);
            else
                PHYS_RemoveInstanceGeom(instance, item);
        }
    }
}

// Can be called again on the same instance: an existing proxy block is reused and set up anew. If
// the allocation fails, the spheres have already been sorted but characterProxy stays null.
void PLAYER_CreateCollisionProxy(Instance* instance) {
    PLAYER_SetupCharacterGeometry(instance);
    if (!instance->characterProxy) {
        void* memory = MEM_Alloc(sizeof(CharacterProxy));
        if (!memory) return;
        instance->characterProxy = static_cast<CharacterProxy*>(memory);
        // The block comes as raw memory with no constructor run, so it must be initialised before
        // any other proxy call reads it.
        PHYS_InitCharacterProxy(instance->characterProxy);
    }
    CharacterProxy* proxy = instance->characterProxy;
    PHYS_CreateCharacterProxy(proxy, instance, kProxyRadius, Tuning().Get(kTuningPlayerHeight) - kProxyHeightBelow,
                              kProxyMass, kProxySpare, kLargestFloat, kLargestFloat, kProxyClass, 1);
    PHYS_SetCharacterProxyOffset(proxy, Vector(0.0f, 0.0f, 0.0f, 0.0f));
    // Born where each frame's matrix pass keeps it (segment 1), not at the
    // model's root below it: pulled up there in its first frame, the body
    // would be driven past the physics world's speed limit.
    PHYS_SetCharacterProxyBase(proxy, INSTANCE_ProxyBase(instance));
    // Synchronised last, once size, offset and base are all in place.
    PHYS_SyncCharacterProxy(proxy);
}

// The acceleration is cleared on the instance passed in even when there is no player record; the
// two water values go to gPlayer only.
void PLAYER_SetWaterLevel(Instance* instance, float depth, float value) {
    instance->acceleration = Vector(0.0f, 0.0f, 0.0f, 0.0f);
    if (!gPlayer) return;
    // The base section keeps no scale of its own here: it is 1.
    gPlayer->waterSurfaceOffset = depth;
    gPlayer->waterValue = value;
}

bool PLAYER_IsReachableByJump(int32_t kind, const Vector& offset) {
    if (kind == 2) return false;
    if (kind == kMarkupJumpKind) return offset.z > kJumpKindTenHeight;
    // The jump's target, as the target search stored it.
    if (gPlayer && gPlayer->grabMarkup) {
        const uint32_t flags = gPlayer->grabMarkup->flags;
        // For these kinds the target search has already decided, and its stored answer replaces
        // the distance test below.
        if (flags & kLinkReachKinds) return gPlayer->markupReach != 0;
        if (flags & kLinkRope) return false;
    }
    // The target must be higher than it is far, that is, steeper than 45 degrees. An offset of
    // (30, 40, 60) is 50 away and 60 up and passes; at a height of 45 it fails, as does any target
    // below her.
    return sqrtf(offset.x * offset.x + offset.y * offset.y) < offset.z;
}

// The result points into the object's own model data and must not be freed. Test the pointer and
// not the distance for a miss, because distanceSq is 0 then too.
const ModelMarker* PLAYER_FindNearestGrabMarker(const Instance* instance, float* distanceSq) {
    *distanceSq = 0.0f;
    const ObjectData* object = instance->object;
    if (!object) return nullptr;
    Matrix rotation;
    rotation.FromEulerZYX(Vector(instance->rotation.x, instance->rotation.y, instance->rotation.z, 0.0f));
    const ModelMarker* best = nullptr;
    float bestSq = 0.0f;
    for (int32_t m = 0; m < object->modelCount; ++m) {
        const ObjectModel* model = OBJECT_GetModel(object, m);
        if (!model || !model->markers) continue;
        for (int32_t i = 0; i < model->markerCount; ++i) {
            const ModelMarker& marker = model->markers[i];
            if (!(marker.key & kGrabMarker)) continue;
            Vector at;
            // Marker points are stored relative to the model, so they are turned by the instance's
            // rotation and later moved by its position before they are compared.
            MATH_TransformDirection(&at, rotation, Vector(marker.point[0], marker.point[1], marker.point[2], 0.0f));
            const Instance* player = Player();
            // Nearest means nearest to the player, even though the markers belong to the instance.
            // The instance's own position is used only when there is no player.
            const Vector from = player ? player->position : instance->position;
            const Vector d = Sub(Add(at, instance->position), from);
            const float sq = Dot(d, d);
            if (!best || sq < bestSq) {
                best = &marker;
                bestSq = sq;
            }
        }
    }
    *distanceSq = bestSq;
    return best;
}

// --- Push and pull -------------------------------------------------------------------

int32_t PLAYER_ClassifyPushForce(float x, const float a[4]) {
    if (x > 0.0f) return x < a[0] ? 0 : x < a[2] ? 3 : 1;
    return x > a[1] ? 0 : x > a[3] ? 2 : 1;
}

void PLAYER_PushPullDirection(Vector* out, float a, float speed, int32_t pushClass, const Vector& direction,
                              const float limits[4]) {
    Vector h(direction.x, direction.y, 0.0f, 0.0f);
    // A direction that is nearly vertical has no usable flat part, so the reverse of the player's
    // heading is used. Otherwise the flat part is not normalised, and its length carries through
    // into the result.
    if (h.Length() < 0.05f) {
        const Instance* player = Player();
        MATH_DirectionFromHeading(&h, player ? player->rotation.z + kMathPi : kMathPi);
    }
    const float u = gPlayer ? gPlayer->stickMagnitude / 4096.0f : 0.0f;
    // A band of no width would divide by 0: its end's full turn applies.
    auto share = [](float x, float from, float to) { return to != from ? (x - from) / (to - from) : 1.0f; };
    switch (pushClass) {
    case 0:
        *out = Scale(h, -speed * u);
        break;
    case 1:
        *out = Scale(h, speed * u);
        break;
    // Each side band turns the push into the pull across its own width:
    // class 2 lies between limits 1 and 3 (negative angles), class 3
    // between limits 0 and 2.
    case 2:
        MATH_RotateXY(out, Scale(h, -u), share(a, limits[1], limits[3]) * -180.0f * kMathRadiansPerDegree);
        *out = Scale(*out, speed);
        break;
    default:
        // With limits of 45 and 135, an angle of 90 is half way through the band and turns the
        // vector by 90 degrees. The turn is 0 at the near limit and 180 at the far one, so the
        // result joins classes 0 and 1 without a jump.
        MATH_RotateXY(out, Scale(h, -u), share(a, limits[0], limits[2]) * 180.0f * kMathRadiansPerDegree);
        *out = Scale(*out, speed);
        break;
    }
}

// The size is the angle between a and c, and b only decides the sign: it is negative when c lies
// on b's side or square to it. A c lying 30 degrees from a towards b gives -30.
float PLAYER_SignedAngleDeg(const Vector& a, const Vector& b, const Vector& c) {
    if (c.IsNearZero()) return 0.0f;
    const float degrees = MATH_AngleBetweenVectors(a, c) * kMathDegreesPerRadian;
    return -degrees * (Dot(b, c) >= 0.0f ? 1.0f : -1.0f);
}

// --- Timed offsets -------------------------------------------------------------------

const Vector& PLAYER_StartTimedOffset(PlayerTimedOffset* record, const Vector& total, float duration) {
    record->remaining = record->duration = duration;
    record->total = total;
    record->applied = Vector(0.0f, 0.0f, 0.0f, 0.0f);
    return record->total;
}

// Ends the movement where it is: what has been applied stays, and the rest of the total is never
// added.
void PLAYER_StopTimedOffset(PlayerTimedOffset* record) {
    record->remaining = 0.0f;
}

// Spreads the total over the duration in proportion to frame time. The instance is used only when
// no target is given, so it may be null otherwise.
void PLAYER_StepTimedOffset(PlayerTimedOffset* record, Instance* instance, Vector* target) {
    if (record->remaining == 0.0f) return;
    Vector* to = target ? target : &instance->position;
    const float dt = g_gameTracker.timeMult;
    record->remaining -= dt;
    if (record->remaining <= 0.0f || !(record->duration > 0.0f)) {
        // The last call adds what is missing instead of another share. A total of 100 over 10 with
        // frames of 3 gives 30, 30, 30 and then 10, so uneven frames and rounding do not shift the
        // end point.
        const Vector rest = Sub(record->total, record->applied);
        *to = Vector(to->x + rest.x, to->y + rest.y, to->z + rest.z, to->w);
        record->applied = record->total;
        record->remaining = 0.0f;
        return;
    }
    const Vector step = Scale(record->total, dt / record->duration);
    record->applied = Add(record->applied, step);
    *to = Vector(to->x + step.x, to->y + step.y, to->z + step.z, to->w);
}

// --- Fast moves, hanging and placing -------------------------------------------------

void PLAYER_TrackFastMove(PlayerObject* owner, float window, float amount) {
    Instance* player = owner ? owner->instance : nullptr;
    if (!player || !player->matrices || !player->previousMatrices) return;
    PlayerData& d = owner->data;
    const Vector now = player->matrices[0].Row(3), before = player->previousMatrices[0].Row(3);
    // Height is left out, so falling or climbing alone never counts as a fast move.
    const float moved = sqrtf((now.x - before.x) * (now.x - before.x) + (now.y - before.y) * (now.y - before.y));
    const uint32_t ms = uint32_t(g_gameTracker.gameTimeMs);
    // The limit grows with the frame time: 40 units at 1 and 80 at 2. The subtraction is unsigned
    // and so survives a wrap of the millisecond clock, and the window is given in seconds.
    if (moved > kFastMove * g_gameTracker.timeMult && float(ms - d.runEffortTime) < window * 1000.0f)
        d.runEffortFlag = 1;
    // The amount is added only in the call where the flag changes from clear to set. This function
    // never clears the flag, so a second addition needs it to be reset elsewhere.
    if (d.runEffortFlag && !d.runEffortPrevious) d.effortCounter += amount;
    d.runEffortPrevious = d.runEffortFlag;
}

bool PLAYER_GetHangPoint(Vector* point, Matrix* rotation) {
    if (!gPlayer || !gPlayer->heldBody.body) return false;
    const RigidBody* body = gPlayer->heldBody.body;
    const Quaternion& q = body->orientation;
    // The hold is stored in the body's own space, so turning it by the current orientation and
    // adding the body's position makes the hang point follow a swinging body.
    Vector p, dir;
    q.RotateVector(&p, gPlayer->heldBody.localPoint);
    q.RotateVector(&dir, gPlayer->heldBody.localDirection);
    p = Add(p, body->position);
    *point = Add(p, Scale(dir, Tuning().Get(kTuningHangDistance)));
    // The drop is taken straight down in world space, however the body is tilted: with a level
    // direction, a grip at a height of 1000 gives a point at 710.
    point->z -= kHangDrop;
    Vector flat(-dir.x, -dir.y, 0.0f, 0.0f);
    // The rotation faces against the hold direction. When that direction is nearly vertical it has
    // no heading, so a fixed one is used.
    if (Dot(flat, flat) <= 0.0001f) flat = Vector(0.0f, -1.0f, 0.0f, 0.0f);
    rotation->FromEulerZYX(Vector(0.0f, 0.0f, MATH_HeadingOfVector(flat), 0.0f));
    return true;
}

bool PLAYER_GetHeldBodyPose(Vector* position, Matrix* rotation) {
    const Instance* player = Player();
    if (!gPlayer || !player || !gPlayer->heldBody.body) return false;
    const RigidBody* body = gPlayer->heldBody.body;
    *position = body->geometries ? body->geometries->worldPosition : body->position;
    // Only the horizontal place comes from the body; the height stays the player's own, so the
    // body's rise and fall do not move her.
    position->z = player->position.z;
    rotation->FromQuaternion(body->orientation);
    return true;
}

// Writes only x and y of out and z of rotation, so the caller must set the other components. The
// heading written is not wrapped and can exceed pi.
void PLAYER_PlaceInFrontOf(const Instance* instance, float distance, Vector* out, Vector* rotation, float angle) {
    const Vector* placement = MSG_Query<kQueryRotation>(const_cast<Instance*>(instance));
    // An answer to the rotation query takes precedence over the instance's own rotation.
    const float facing = placement ? placement->z : instance->rotation.z;
    rotation->z = angle + facing + kMathPi;
    Vector offset;
    MATH_RotateXY(&offset, Vector(0.0f, -distance, 0.0f, 0.0f), angle);
    out->x = instance->position.x + offset.x;
    out->y = instance->position.y + offset.y;
}

// --- Water reports -------------------------------------------------------------------

void PLAYER_OnContactRecord(PlayerObject* owner, const PlayerWaterStatus* record, int32_t argument) {
    if (!owner || !record) return;
    PlayerData& d = owner->data;
    Instance* player = owner->instance;
    const uint32_t w = record->result;
    // Read once before any state change, so both tests below judge by the status she had when the
    // record arrived.
    const bool inWater = d.contactFlags & PLAYERSTATUS_IN_WATER;
    if (!(w & PLAYERWATER_DEEP) && !inWater && d.blend) d.blend->SetWaterDepthClass(w);
    if ((w & PLAYERWATER_DEEP) && !inWater && g_playerStateMachine) {
        g_playerStateMachine->SetState(owner, kSwimState, uintptr_t(argument));
        // A state deferred earlier is dropped, so it cannot replace the swim state just set.
        gPlayerDeferredState = -1;
        d.inFlight = 0;
        PLAYER_EndUpperBodyAnim(player);
        const PlayerTuning& t = Tuning();
        for (TuningField<int32_t> f : {kTuningHandSegmentA, kTuningHandSegmentB, kTuningFootSegmentA, kTuningFootSegmentB})
            PLAYER_SpawnArcs(player, t.Get(f), 1, 1);
    }
    // A separate test and not an else: one record can both start the swim and report the hips
    // sinking, and both sets of effects then run.
    if (w & PLAYERWATER_HIPS_SANK) {
        MSG_QueuePurge(&owner->pending, 0);
        const PlayerTuning& t = Tuning();
        PLAYER_SpawnArcs(player, t.Get(kTuningHandSegmentA), 4, 1);
        PLAYER_SpawnArcs(player, t.Get(kTuningHandSegmentB), 4, 1);
        d.inFlight = 0;
    }
}

// --- Markup grabs --------------------------------------------------------------------

int32_t PLAYER_GrabNearestMarkup(Instance* instance) {
    return Grab(instance, 0, false);
}

// Differs from PLAYER_GrabNearestMarkup in using search rule 1 and in also accepting the
// 0x40000000 kind.
int32_t PLAYER_GrabMarkupUnderHands(PlayerObject* owner) {
    return Grab(owner ? owner->instance : nullptr, 1, true);
}

// Returns nothing: the attachment is written into gPlayer. Ledge kinds are tested first and win
// when a link has bits of both groups, and a link with neither leaves the record unchanged.
void PLAYER_GetMarkupAttachPoint(const Vector& point, float heading) {
    if (!gPlayer || !gPlayer->markupLink) return;
    const uint32_t flags = gPlayer->markupLink->flags;
    if (flags & kLinkLedgeKinds)
        AttachToLedgeLink(point, gPlayer->markupLink, gPlayer->markupLinkParam);
    else if (flags & kLinkPathKinds)
        AttachToPathLink(point, gPlayer->markupLinkParam, heading);
}

void PLAYER_ClearGroundFields() {
    if (!gPlayer) return;
    gPlayer->carrierOffset = 0.0f;
    gPlayer->carrierSmoothing = 0;
}

// --- Camera entries of the current markup ----------------------------------------------

namespace {

// The link whose entry last gave the camera its setting (compared only).
const MarkupLink* s_lastCameraLink = nullptr;

// Cases 9 and 10 read gPlayer unchecked and rely on PLAYER_GetMarkupCameraEntry having returned
// early without it. With no state machine the base is -1, so cases 6 and 7 fail.
bool CameraCondition(uint8_t kind, const MarkupLink* link) {
    const int32_t base = g_playerStateMachine ? g_playerStateMachine->BaseIndex() : -1;
    switch (kind) {
        case 1: return PLAYER_HasMarkupTargetForHang();
        case 2: return PLAYER_IsHangingWithTarget();
        case 3: return PLAYER_IsOnPathInState1();
        case 4: return PLAYER_IsOnPathInState2();
        case 5: return PLAYER_HasOnlyPreviousTarget();
        case 6: return base == 1 && PLAYER_HasOnlyPreviousTarget();
        case 7: return base == 2 && PLAYER_HasOnlyPreviousTarget();
        case 8: return !MARKUP_GetLinkFlags(link) && PLAYER_HasOnlyPreviousTarget();
        case 9: return gPlayer->holdMode == 1;
        case 10: return gPlayer->holdMode == 2;
        case 11: return PLAYER_HasMarkupTargetForHang() || PLAYER_IsHangingWithTarget();
        default: return false;
    }
}

// Tests a place given as segment n and hundredths m against a range that includes both ends. For a
// range from 2/30 to 4/50, 2.25 is outside, 3.99 and 4.50 are inside and 4.51 is outside. A last
// segment of -1 means no end, and a negative last hundredth takes in the whole segment.
bool EntryHolds(const MarkupCameraEntry& e, int32_t n, int32_t m, const MarkupLink* link) {
    if (e.value == 0) return false;
    const int32_t last = e.lastSegment == -1 ? INT32_MAX : e.lastSegment;
    if (n < e.firstSegment || n > last) return false;
    if (n == e.firstSegment && m < e.firstHundredth) return false;
    if (n == last && m > (e.lastHundredth < 0 ? 100 : e.lastHundredth)) return false;
    return CameraCondition(e.condition, link);
}

}  // namespace

// Has three outcomes: true with an entry, true with a null entry and value 0 for a link that has
// none in force, and false for no answer. out is reset first, so it never holds old data.
bool PLAYER_GetMarkupCameraEntry(PlayerMarkupCamera* out) {
    *out = PlayerMarkupCamera{nullptr, nullptr, 0, 0};
    if (!gPlayer) return false;
    MarkupLink* link = PLAYER_GetCurrentMarkup();
    const float p = PLAYER_GetCurrentMarkupParameter();
    // Written as a negated comparison so that a NaN parameter is refused along with negative ones.
    if (!link || !link->record || !(p >= 0.0f) || !PLAYER_IsBlendIdle()) return false;
    const PlayerData& d = *gPlayer;
    const bool holding = d.markupTarget || d.grabMarkup;
    const int32_t id = link->record->markupId;
    // A link of this kind without link data counts only while she holds on in a mode other than 1
    // or 2.
    if (!MARKUP_GetLinkData(link->record) && (link->flags & 0x40000000u) &&
        !(holding && d.holdMode != 1 && d.holdMode != 2))
        return false;
    int32_t count = 0;
    const MarkupCameraEntry* entries = MARKUP_GetCameraEntries(link->record, &count);
    const int32_t n = int32_t(p);
    // A parameter of 3.75 splits into segment 3 and 75 hundredths. The fraction is cut off, not
    // rounded.
    const int32_t m = int32_t((p - float(n)) * 100.0f);
    // The first entry that holds wins, so the order of a link's entries decides between
    // overlapping ranges.
    for (int32_t i = 0; i < count; ++i)
        if (EntryHolds(entries[i], n, m, link)) {
            *out = PlayerMarkupCamera{link, &entries[i], entries[i].value, id};
            s_lastCameraLink = link;
            return true;
        }
    // Once she no longer holds on, the link that last supplied an entry gives no answer instead of
    // an empty setting. The remembered link is not cleared here; only another link's entry
    // replaces it.
    if (link == s_lastCameraLink && !holding) return false;
    *out = PlayerMarkupCamera{link, nullptr, 0, id};
    return true;
}
