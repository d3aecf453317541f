/*
 * Plays a jump's animations so that they fit its planned flight, and launches her so that her
 * hands meet the grab point as the flight ends. Play drives it in a fixed order: BuildRequests
 * fits the requests to the plan, TimeAtFlightEnd finds the pose at its end, HandTarget turns that
 * pose into a place for her origin, SolveLaunch aims at it and StartRequests sets the rates by the
 * solved time. The result goes back through resultTime and the player's launchVelocity. A replay
 * during an animation switch stops after the first step and submits the requests.
 */
#include "player/states/jump_align_record.h"

#include <cmath>

#include "anim/anim_pose.h"
#include "anim/anim_request.h"
#include "anim/anim_section.h"
#include "core/math/angles.h"
#include "core/math/quaternion.h"
#include "player/jump_kind_record.h"
#include "player/markup_hang_geometry.h"
#include "player/motion/motion.h"
#include "player/player.h"
#include "player/player_machine.h"
#include "player/player_probes.h"
#include "player/player_tuning.h"
#include "player/states/jump_flight.h"
#include "player/states/state_routines.h"
#include "world/game_tracker.h"
#include "world/instance/instance.h"
#include "world/markup/markup.h"
#include "physics/instance_physics.h"

namespace {

constexpr float kHalfGravity = 2.862215f;
constexpr float kMinimumRate = 0.01f;
constexpr float kSlowestFlight = 5.0f;  // horizontal speed below which the flight's slope is not fitted
// Stands in resultTime for a flight without a known end. It must stay above zero, because the jump
// state takes a positive result time as proof that the record launched her.
constexpr float kNoTargetTime = 10000.0f;
constexpr float kDegToRadians = 3.14159265f / 180.0f;

constexpr uint32_t kKindHangD = 0x4000000;
constexpr uint32_t kKindHangE = 0x40000;
constexpr uint32_t kKindHangC = 0x8000000;
constexpr uint32_t kKindHangB = 0x400000;
constexpr uint32_t kKindRope = 0x80000;

// The swimming states, whose jump out of the water is a short hop back.
bool LeavingWater() {
    const int32_t state = g_playerStateMachine ? g_playerStateMachine->BaseIndex() : -1;
    return state == 17 || state == 21 || state == 46;
}

Vector Turned(const Vector& v, float heading) {
    Vector out;
    MATH_RotateXY(&out, v, heading);
    return out;
}

}  // namespace

void JumpAlignRecord::FitRequest(AnimRequest* request, float a, float b, AnimSection* section) const {
    // A window that does not open has no rate to fit to.
    if (!(b - a > 0.0f)) return;
    // Lengths are in hundredths of a frame: a length of 3000 between frames 0 and 20 gives 30 /
    // 20, a rate of 1.5.
    float rate = section->GetRequestLength(*request) * 0.01f / (b - a);
    // The floor keeps the rate above zero, since TimeAtFlightEnd divides by it.
    if (rate <= kMinimumRate) rate = kMinimumRate;
    request->rate = rate;
}

// A list of one request is stretched over the whole flight, a list of three is divided by the
// slope of the path, and any other count leaves out empty.
void JumpAlignRecord::BuildRequests(AnimRequestList* out, AnimSection* section) const {
    *out = AnimRequestList();
    const AnimRequestList* list = Count() > 0 ? At(0) : nullptr;
    if (!list) return;
    const float t = flightTime;
    if (list->GetCount() == 1) {
        AnimRequest only = list->Get(0);
        if (t > 0.0f) FitRequest(&only, 0.0f, t, section);
        out->Add(only);
        return;
    }
    if (list->GetCount() != 3) return;

    AnimRequest rise = list->Get(0), apex = list->Get(1), fall = list->Get(2);
    const JumpKindRecord* kind = PLAYER_GetJumpKindRecord(gPlayer ? gPlayer->jumpKind : 1);
    const float riseAngle = kind ? kind->riseAngleDegrees : 0.0f;
    const float fallAngle = kind ? kind->fallAngleDegrees : 0.0f;
    const float s = hypotf(launchVelocity.x, launchVelocity.y);
    const float vz = launchVelocity.z;
    // The times at which the path's slope reaches the two angles.
    const float t1 = (tanf(riseAngle * kDegToRadians) * s - vz) / gravity;
    // The slope is (vz + gravity * time) / s, solved here for the time. With s 40, vz 60, gravity
    // -5 and angles of 45 and -45 degrees, t1 is (40 - 60) / -5 = 4 and t2 is (-40 - 60) / -5 =
    // 20.
    const float t2 = (tanf(fallAngle * kDegToRadians) * s - vz) / gravity;

    if (t > 0.0f && s > kSlowestFlight) {
        // A launch already flatter than the rise angle has no rise to show, and one already past
        // the fall angle as well plays the fall alone.
        if (t1 <= 0.0f) {
            if (t2 > 0.0f) {
                FitRequest(&apex, t1, t, section);
                out->Add(apex);
            }
            out->Add(fall);
        } else if (t1 > t) {
            // The flight ends while the path is still steeper than the rise angle, so the rise
            // fills all of it.
            FitRequest(&rise, 0.0f, t, section);
            out->Add(rise);
        } else {
            FitRequest(&rise, 0.0f, t1, section);
            out->Add(rise);
            // With t1 4 and t2 20, a flight of 30 frames gives the apex frames 4 to 20 and leaves
            // the fall at its own rate; a flight of 12 gives the apex frames 4 to 12 and drops the
            // fall.
            if (t >= t2) {
                FitRequest(&apex, t1, t2, section);
                out->Add(apex);
                out->Add(fall);
            } else {
                FitRequest(&apex, t1, t, section);
                out->Add(apex);
            }
        }
    } else if (t <= 0.0f && t1 > 0.0f && t2 > 0.0f && s > kSlowestFlight) {
        // Without a flight time the two slope times alone set the rates, and the fall keeps its
        // own because its end is unknown.
        FitRequest(&rise, 0.0f, t1, section);
        FitRequest(&apex, t1, t2, section);
        out->Add(rise);
        out->Add(apex);
        out->Add(fall);
    } else {
        if (vz > 0.0f) out->Add(rise);
        out->Add(apex);
        out->Add(fall);
    }
}

// Adds up how long each request lasts at its rate until one reaches the flight's end. If the first
// lasts 4 frames and the second has length 1600 at rate 2, thus 8 frames, a flight of 10 ends in
// the second at 16 * (10 - 4) / 8 = frame 12 of its animation. An empty list answers 0 and leaves
// out untouched.
float JumpAlignRecord::TimeAtFlightEnd(AnimRequest* out, const AnimRequestList& list, AnimSection* section) const {
    const int32_t count = list.GetCount();
    if (count == 0) return 0.0f;
    float sum = 0.0f;
    for (int32_t i = 0; i < count; ++i) {
        const AnimRequest request = list.Get(i);
        const float length = section->GetRequestLength(request);
        const float d = length / (request.rate * 100.0f);
        if (sum + d >= flightTime && d > 0.0f) {
            *out = request;
            return length * 0.01f * (flightTime - sum) / d;
        }
        sum += d;
    }
    *out = list.Get(count - 1);
    return section->GetRequestLength(*out) * 0.01f;
}

void JumpAlignRecord::HandTarget(Vector* out, const AnimRequest& request, float time, AnimSection* section) const {
    const PlayerData* d = gPlayer;
    Vector p = d ? d->grabPoint : Vector(0.0f, 0.0f, 0.0f, 0.0f);
    const MarkupLink* link = d ? d->grabMarkup : nullptr;
    const uint32_t kind = link ? link->flags : 0;
    const float heading = d ? d->grabHeading : 0.0f;
    const auto gap = [](TuningField<int16_t> root, TuningField<int16_t> hand) {
        return float(g_playerTuningBlock.Get(root)) - float(g_playerTuningBlock.Get(hand));
    };
    // These tests are not exclusive, so shifts of several kinds add up, except that the bar's
    // height below replaces what was added to z before it.
    if (kind & kKindHangD) p.z += gap(kTuningRootDownPole, kTuningHandDownPole);
    if (kind & kKindHangE) {
        const Vector f = Turned(Vector(0.0f, 1.0f, 0.0f), heading);
        const float forward = gap(kTuningRootForwardHang, kTuningHandForwardHang);
        p.x += f.x * forward;
        p.y += f.y * forward;
        p.z += gap(kTuningRootDownHang, kTuningHandDownHang);
    }
    if (kind & kKindHangC) p.z += gap(kTuningRootDownWall, kTuningHandDownWall);
    if (kind & kKindHangB) {
        Vector n;
        MARKUP_GetLinkNormal(link, &n);
        const float out = gap(kTuningRootBarOut, kTuningHandBarOut);
        p.x += n.x * out;
        p.y += n.y * out;
        p.z = PLAYER_GetGrabMarkupHeight(link, d->grabPoint.z);
    }
    if (kind & kKindRope) p.z += gap(kTuningRootDownRope, kTuningHandDownRope);

    Vector at(0.0f, 0.0f, 0.0f, 0.0f);
    Quaternion unused;
    ANIM_PredictSegmentPosition(section, request, segment, time * 100.0f, true, &at, &unused);
    // The predicted segment position is relative to her origin and unturned; it has to be turned
    // to the grab heading before it is taken off the grab point.
    const Vector offset = Turned(at, heading);
    *out = Vector(p.x - offset.x, p.y - offset.y, p.z - offset.z, 0.0f);
}

void JumpAlignRecord::SolveLaunch(const Vector& target, JumpLaunch* out) const {
    out->start = startPoint;
    out->velocity = launchVelocity;
    out->gravity = gravity;
    // A solve that finds no arc keeps the plan.
    out->time = flightTime;
    const Vector d(target.x - startPoint.x, target.y - startPoint.y, target.z - startPoint.z, 0.0f);
    const float t = flightTime;
    // A moving target keeps the planned time and the velocity is worked out directly: 100 units up
    // in 10 frames needs (100 + 286.2) / 10 = 38.6 upward. The division needs a time above zero,
    // which Play checks first.
    if (gPlayer && gPlayer->grabTargetMoving) {
        out->velocity = Vector(d.x / t, d.y / t, (d.z + kHalfGravity * t * t) / t, 0.0f);
        out->time = t;
        return;
    }
    int32_t early = PLAYER_IsReachableByJump(gPlayer ? gPlayer->jumpKind : 1, d) ? 1 : 0;
    Vector velocity = launchVelocity;
    float time = 0.0f;
    if (PLAYER_SolveBallisticLaunch(d, &early, &velocity, kPhysGravity, &time)) {
        out->velocity = velocity;
        out->time = time;
    }
}

int32_t JumpAlignRecord::StartRequests(AnimSection* section, const AnimRequestList& list, const JumpLaunch&,
                                       float resultTime) const {
    int32_t started = 0;
    for (int32_t i = 0; i < list.GetCount(); ++i) {
        AnimRequest request = list.Get(i);
        // A plan of 20 frames solved as 25 multiplies each rate by 0.8, so the animations still
        // end with the flight. Without a planned time the factor would be 0, hence the test.
        if (flightTime > 0.0f && resultTime > 0.0f) request.rate *= flightTime / resultTime;
        started += section->SubmitRequest(request) ? 1 : 0;
    }
    return started;
}

void JumpAlignRecord::Play(AnimSection* section) {
    if (!section) return;
    AnimRequestList built;
    BuildRequests(&built, section);
    if (gJumpAnimSwitching == 1) {
        // A switch of the animation state only replays the animations: all
        // of one or three, the last of two.
        for (int32_t i = built.GetCount() == 2 ? 1 : 0; i < built.GetCount(); ++i) section->SubmitRequest(built.Get(i));
        return;
    }
    PlayerData* d = gPlayer;
    Instance* player = g_gameTracker.playerInstance.Get();
    AnimRequest request;
    const float x = TimeAtFlightEnd(&request, built, section);
    JumpLaunch launch{startPoint, launchVelocity, gravity, flightTime};
    if (flightTime > 0.0f) {
        Vector p;
        HandTarget(&p, request, x, section);
        SolveLaunch(p, &launch);
        resultTime = launch.time;
        if (d) {
            Matrix back = MATH_IdentityMatrix;
            // The transposed rotation undoes the grab rotation, which brings the solved world
            // velocity back into the frame launchVelocity is kept in.
            MATH_TransposeRotation(&back, d->grabRotation);
            MATH_TransformDirection(&d->launchVelocity, back, launch.velocity);
            d->launchVelocity.w = 0.0f;
        }
    } else {
        resultTime = kNoTargetTime;
        if (d && LeavingWater()) {
            // A hop of (10, 50) becomes (4, -20): two fifths of the speed, with the second axis
            // reversed and the upward speed kept.
            d->launchVelocity.x *= 0.4f;
            d->launchVelocity.y *= -0.4f;
        }
    }
    if (player && d) {
        if (player->rotation.z != d->grabHeading) player->rotation.z = d->grabHeading;
        PLAYER_SetGravity(player, kPhysGravity);
        const Vector& v = d->launchVelocity;
        PLAYER_LaunchWithVelocity(player, kPhysGravity, v.x, -v.y, v.z);
    }
    // Started last, because the rates depend on the result time settled above.
    StartRequests(section, built, launch, resultTime);
}
