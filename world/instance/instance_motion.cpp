/*
 * Moves instances by velocity and acceleration, turns them, and plays the splines that carry them.
 * The helpers that set or limit velocity share one convention, that forward is -y at rotation
 * zero, and the integrating calls turn the result into a change of position. A spline starts from
 * its saved record or else from the intro's settings, and is then stepped by a playback call that
 * watches for a target, a range or the end of the track. Segment blending and the placing of the
 * camera use the same rotation helpers.
 */
#include "world/instance/instance_motion.h"

#include <cmath>

#include "anim/anim_component.h"
#include "anim/spline_sets.h"
#include "camera/camera.h"
#include "core/math/angles.h"
#include "core/math/euler.h"
#include "core/math/matrix.h"
#include "core/math/quaternion.h"
#include "core/trace/call_record.h"
#include "core/util/little_endian.h"
#include "fx/softbody/soft_body.h"
#include "physics/rigid_body.h"
#include "player/player.h"
#include "world/eventcode/spline_services.h"
#include "world/game_tracker.h"
#include "world/instance/instance.h"
#include "world/instance/instance_anim.h"
#include "world/instance/turn_offsets.h"
#include "world/save/save_records_format.h"
#include "world/save/saved_records.h"
#include "world/units/object_format.h"
#include "world/units/unit_format.h"

namespace {

// Bits of `splineFlags` (and of an intro's start settings).
constexpr uint16_t kSplineStopAtTarget = 0x1;
constexpr uint16_t kSplineRange = 0x2;
constexpr uint16_t kSplinePingPong = 0x80;
constexpr uint16_t kSplineMoving = 0x200;
constexpr uint32_t kIntroSplineReverse = 0x100;
constexpr uint32_t kIntroSplineMoving = 0x200;
// Bits 4 to 7: the loop modes (bits 4-6 saved as loop bits 1, 2 and 4).
constexpr uint32_t kSplineModeFirstBit = 4;
// Object bits: the second flag word's 0x200000 plays no spline; the first
// word's 0x4000 stops at every end of the track.
constexpr uint32_t kObjectNoSplineBit = 0x200000;
constexpr uint32_t kObjectStopsAtEnd = 0x4000;
constexpr int32_t kSegmentBlendController = 10;
constexpr float kBobLimit = -3072.0f;

float FrameFactor() {
    return g_gameTracker.timeMultCopy;
}

// Only x, y and z are turned; w is handed through, which lets callers keep the old w of a
// velocity.
Vector Rotated(const Vector& rotation, const Vector& v) {
    Matrix m;
    m.FromEulerZYX(rotation);
    Vector out;
    m.MulDirection(&out, v);
    out.w = v.w;
    return out;
}

// The saved record of the instance's spline, when there is one.
bool RestoreSpline(Instance* instance, SplineSet* set) {
    const uint8_t* record = SAVE_FindSplineRecord(instance);
    if (!record) return false;
    SPLINE_SetInstanceTime(instance, int16_t(LE_Get16(record, kSplineRecordFrame)));
    // The jump to the saved frame must not count as movement, so the previous position is drawn
    // level with the new one.
    instance->previousPosition = instance->position;
    // One saved word restores both the spline flags and the reverse and playing bits, which live
    // in the instance's general flags.
    const uint16_t flags = uint16_t(LE_Get16(record, kSplineRecordPathWord));
    instance->splineFlags = int16_t(flags);
    instance->splineRangeStart = int16_t(LE_Get16(record, kSplineRecordWord2));
    instance->splineRangeEnd = int16_t(LE_Get16(record, kSplineRecordWord3));
    if (flags & kSplinePathReverse)
        instance->flags |= INSTANCE_FLAG_SPLINE_REVERSE;
    else
        instance->flags &= ~INSTANCE_FLAG_SPLINE_REVERSE;
    if (flags & kSplinePathPlaying)
        instance->flags |= INSTANCE_FLAG_SPLINE_PLAYING;
    else
        instance->flags &= ~INSTANCE_FLAG_SPLINE_PLAYING;
    // The lowest set bit wins. A flags word with 0x20 set, and 0x10 clear, matches at bit 1 and
    // gives track mode 2.
    for (uint32_t bit = 0; bit < 3; ++bit) {
        if (flags & (1u << (kSplineModeFirstBit + bit))) {
            SPLINE_ChangeTrackModes(set, 0, uint8_t(1u << bit));
            break;
        }
    }
    return true;
}

// Needs an intro. The spline flags are cleared ahead of the calls below, so that nothing those
// calls set is lost.
void StartFromIntro(Instance* instance) {
    const Intro* intro = instance->intro;
    const uint32_t settings = intro->flags;
    instance->splineFlags = 0;
    EVENT_SetSplineFrame(instance, 0);
    EVENT_SetSplineMoving(instance, (settings & kIntroSplineMoving) ? 1 : 0);
    EVENT_SetSplineReverse(instance, (settings & kIntroSplineReverse) ? 1 : 0);
    if (settings & kSplineStopAtTarget) EVENT_MoveSplineTo(instance, intro->splineRangeEnd);
    if (settings & kSplineRange) EVENT_SetSplineRange(instance, intro->splineRangeStart, intro->splineRangeEnd);
    // Bits 4 to 7 stand for modes 1 to 4: 0x40 asks for mode 3. Each set bit is applied, in rising
    // order.
    for (int32_t mode = 1; mode <= 4; ++mode)
        if (settings & (1u << (kSplineModeFirstBit + uint32_t(mode - 1)))) EVENT_SetSplineMode(instance, mode);
}

// The end of the track: playback stops, or with ping-pong turns round.
void AtTrackEnd(Instance* instance) {
    // This comes before the ping-pong test, so such an object stops at both ends but still has its
    // direction turned, ready to run back when it is started again.
    if (instance->object->flags & kObjectStopsAtEnd) instance->flags &= ~INSTANCE_FLAG_SPLINE_PLAYING;
    if (uint16_t(instance->splineFlags) & kSplinePingPong) {
        instance->flags ^= INSTANCE_FLAG_SPLINE_REVERSE;
        return;
    }
    instance->flags &= ~INSTANCE_FLAG_SPLINE_PLAYING;
    instance->splineFlags = int16_t(uint16_t(instance->splineFlags) & ~kSplineMoving);
    EVENT_SetSplineMoving(instance, 0);
}

}  // namespace

// The step uses the velocity from before the call plus half the acceleration term, and only then
// is the velocity advanced. With a velocity of 2, an acceleration of 4 and t = 0.5, the position
// gains 1 + 0.5 = 1.5 and the velocity becomes 4. The pointer returned is to the instance's own
// velocity.
Vector* INSTANCE_IntegrateMotion(Instance* instance, Vector* position, float t) {
    const Vector v = instance->velocity, a = instance->acceleration;
    position->x += v.x * t + a.x * t * t / 2.0f;
    position->y += v.y * t + a.y * t * t / 2.0f;
    position->z += v.z * t + a.z * t * t / 2.0f;
    position->w += v.w * t + a.w * t * t / 2.0f;
    instance->velocity = Vector(v.x + a.x * t, v.y + a.y * t, v.z + a.z * t, v.w + a.w * t);
    return &instance->velocity;
}

void INSTANCE_ClampVelocity(Instance* instance, float tx, float ty, float tz) {
    float* v = &instance->velocity.x;
    float* a = &instance->acceleration.x;
    const float target[3] = {tx, ty, tz};
    for (int i = 0; i < 3; ++i) {
        // An axis is stopped only when its acceleration has carried it to the target or beyond:
        // acceleration -2, velocity -5 and target -4 give velocity -4 and acceleration 0. Without
        // acceleration an axis is left alone.
        if ((a[i] < 0.0f && v[i] <= target[i]) || (a[i] > 0.0f && v[i] >= target[i])) {
            a[i] = 0.0f;
            v[i] = target[i];
        }
    }
}

// Solves distance = a * t² / 2 for a start from rest: 9 units in 3 seconds need 2. A time of zero
// answers 0 to avoid the division.
float INSTANCE_AccelerationToCover(float distance, float time) {
    return time == 0.0f ? 0.0f : 2.0f * distance / (time * time);
}

// A product of opposite signs has no real root: it gives 0 like a zero one.
float INSTANCE_SpeedToReach(float acceleration, float height) {
    // From v² = 2 * a * h: an acceleration of -10 over a height of -5 gives the root of 100, a
    // speed of 10. The signs need only agree.
    const float product = acceleration * height;
    return product > 0.0f ? sqrtf(2.0f * product) : 0.0f;
}

void INSTANCE_SetForwardVelocity(Instance* instance, const Vector& rotation, float speed) {
    instance->velocity = Rotated(rotation, Vector(0.0f, -speed, 0.0f, instance->velocity.w));
}

// A zero speed or acceleration clears the whole vector, w included; otherwise w is kept.
void INSTANCE_SetForwardMotion(Instance* instance, const Vector& rotation, float speed, float acceleration) {
    instance->velocity =
        speed == 0.0f ? MATH_VectorZero : Rotated(rotation, Vector(0.0f, -speed, 0.0f, instance->velocity.w));
    instance->acceleration = acceleration == 0.0f
                                 ? MATH_VectorZero
                                 : Rotated(rotation, Vector(0.0f, -acceleration, 0.0f, instance->acceleration.w));
}

// The quarter turn makes this agree with the forward helpers: angle 0 gives (0, -speed). The
// vertical velocity is untouched, so a fall goes on.
void INSTANCE_SetPlanarVelocity(Instance* instance, float angle, float speed) {
    instance->velocity.x = cosf(angle - kTurnOffsetQuarter) * speed;
    instance->velocity.y = sinf(angle - kTurnOffsetQuarter) * speed;
}

// The direction need not have unit length: (3, 4, 0) at speed 10 gives (6, 8, 0). A zero direction
// gives no movement, not a division by zero.
void INSTANCE_SetVelocityAlong(Instance* instance, const Vector& direction, float speed) {
    const float length = direction.Length();
    const float s = length > 0.0f ? speed / length : 0.0f;
    instance->velocity = Vector(direction.x * s, direction.y * s, direction.z * s, instance->velocity.w);
}

// Integrates into a zero vector, so velocity advances as usual while the displacement can still be
// turned before it reaches the position. The y flip makes a positive velocity y mean forward, as
// forward is -y in the segment's frame. Without matrices the displacement is used unturned. With
// keepHeight the height stays put, though the vertical velocity still changes.
void INSTANCE_MoveInSegmentFrame(Instance* instance, float t, int32_t segment, int32_t keepHeight) {
    Vector d = MATH_VectorZero;
    INSTANCE_IntegrateMotion(instance, &d, t);
    d.y = -d.y;
    Vector moved = d;
    if (instance->matrices) instance->matrices[segment].MulDirection(&moved, d);
    instance->position.x += moved.x;
    instance->position.y += moved.y;
    if (!keepHeight) instance->position.z += moved.z;
}

// The displacement comes from the velocity before the cap, so a cap applied here shows in the
// movement of the next call.
void INSTANCE_MoveCapped(Instance* instance, const Vector& carrier, float t, float maxHorizontal, float maxFall) {
    const Vector v = instance->velocity, a = instance->acceleration;
    Vector d(v.x * t + a.x * t * (t / 2.0f), v.y * t + a.y * t * (t / 2.0f), v.z * t + a.z * t * (t / 2.0f));
    d.y = -d.y;
    const Vector n(v.x + a.x * t, v.y + a.y * t, v.z + a.z * t, v.w);
    Vector excess = MATH_VectorZero;
    const float h = sqrtf(carrier.x * carrier.x + carrier.y * carrier.y);
    // The cap applies to the instance's own share; what the carrier moves beyond it is let
    // through. With a cap of 10, a carrier at 15 leaves an excess of 5; a new velocity of 20 less
    // 5 is 15, which is cut to 10, and the 5 is added back to give 15.
    if (h > maxHorizontal) {
        const float k = (h - maxHorizontal) / h;
        excess = Vector(carrier.x * k, carrier.y * k, 0.0f);
    }
    const Vector u(n.x - excess.x, n.y - excess.y, 0.0f);
    const float ul = sqrtf(u.x * u.x + u.y * u.y);
    if (ul > maxHorizontal) {
        const float k = maxHorizontal / ul;
        instance->velocity = Vector(u.x * k + excess.x, u.y * k + excess.y, n.z, n.w);
    } else {
        instance->velocity = n;
    }
    // Limits falling alone: with maxFall 20 a velocity of -30 becomes -20, while upward speed
    // passes unchanged.
    instance->velocity.z = n.z > -maxFall ? n.z : -maxFall;
    Vector turned;
    MATH_RotateXY(&turned, d, instance->rotation.z);
    instance->position.x += turned.x;
    instance->position.y += turned.y;
    instance->position.z += d.z;
}

void INSTANCE_Bob(Instance* instance, float* phase, float depth, float rate, float amplitude) {
    // Depth counts from 0 down to -3072, and deeper values act like -3072. The factor turns that
    // into a share of the amplitude: -3072 gives all of it, -1536 half.
    const float limited = depth < kBobLimit ? kBobLimit : depth > 0.0f ? 0.0f : depth;
    const float k = limited * amplitude * (-1.0f / 3072.0f);
    *phase += FrameFactor() * rate * 4.0f;
    // One subtraction is enough as long as a step stays below a full turn of 4096. The phase also
    // runs on at depth 0 or above, where the height is left alone.
    if (*phase > 4096.0f) *phase -= 4096.0f;
    // 4096 phase units are a turn.
    if (depth < 0.0f) instance->position.z += k * cosf(*phase * (kMath2Pi / 4096.0f));
}

void INSTANCE_SetRotation(Instance* instance, const Vector& rotation) {
    // Must come before the assignment: the soft bodies are handed the new rotation while the
    // instance still holds the old one.
    FX_MoveSoftBodies(instance, instance->position, rotation);
    instance->rotation = rotation;
    if (instance == g_gameTracker.playerInstance && gPlayer)
        gPlayer->facing = gPlayer->heading = rotation.z;
    // The physics body keeps its own orientation as a quaternion, so it has to be told of the turn
    // separately.
    if (instance->physicsBody) {
        Matrix m;
        m.FromEulerZYX(rotation);
        Quaternion q;
        MATH_MatrixToQuaternion(&q, m);
        PHYS_SetBodyQuaternion(instance->physicsBody, q);
    }
}

// The no-spline flag set here also matters to the matrix pass, which keeps the matrices of an
// unmoved instance only when that flag is set. When there is a spline, a saved record takes the
// place of the intro's settings.
void INSTANCE_StartSpline(Instance* instance) {
    SplineSet* set = SPLINE_GetInstanceSplineSet(instance);
    if (!set || (instance->object->flags2 & kObjectNoSplineBit)) {
        instance->flags &= ~INSTANCE_FLAG_SPLINE_PLAYING;
        instance->flags |= INSTANCE_FLAG_NO_SPLINE;
        return;
    }
    if (!RestoreSpline(instance, set)) StartFromIntro(instance);
}

void INSTANCE_UpdateSplinePlayback(Instance* instance, SplineSet* spline) {
    TRACE_NoteCall("INSTANCE_UpdateSplinePlayback");
    if (!spline) return;
    const uint32_t f = instance->flags;
    // 0 while not playing, else -1 or 1. The frames before (b) and after (d) the step bound the
    // stretch covered, which the tests below compare with the target or range.
    const int32_t dir = !(f & INSTANCE_FLAG_SPLINE_PLAYING) ? 0 : (f & INSTANCE_FLAG_SPLINE_REVERSE) ? -1 : 1;
    int32_t b = SPLINE_GetCurrentFrame(spline);
    const bool ended = SPLINE_StepInstance(instance, spline, dir) != 0;
    const int32_t d = SPLINE_GetCurrentFrame(spline);
    const int32_t e = SPLINE_GetDuration(spline);
    const uint16_t flags = uint16_t(instance->splineFlags);
    if (flags & kSplineStopAtTarget) {
        const int32_t target = instance->splineTarget;
        bool stop;
        if (dir == 1) {
            if (b > e) b = e;
            // The second half catches a step across the loop point: with a duration of 100, going
            // from frame 95 to 5 passes a target of 3, since 5 >= 3 and 103 >= 95.
            stop = (d >= target && target >= b) || (d < b && d >= target && e + target >= b);
        } else {
            // The mirror case for playing backward, from frame 4 to 97 past a target of 98, as 104
            // >= 98. A paused spline comes here too and stops at once if it already stands on the
            // target.
            stop = (target >= d && (b >= target || (b < d && b + e >= target))) || d >= e;
        }
        if (stop) {
            instance->flags &= ~INSTANCE_FLAG_SPLINE_PLAYING;
            // Sets the exact target frame, since the step may have gone past it. Returning here
            // leaves out the track-end handling, so ping-pong does not turn the direction.
            SPLINE_SetInstanceTime(instance, target);
            instance->splineFlags = int16_t(flags & ~kSplineStopAtTarget);
            return;
        }
        if (!ended) return;
    } else if (flags & kSplineRange) {
        // The range is cut to the track, so a stored end beyond the duration means the last frame.
        const int32_t s = instance->splineRangeStart < 0 ? 0 : instance->splineRangeStart;
        const int32_t t = instance->splineRangeEnd > e ? e : instance->splineRangeEnd;
        const bool passed = dir == 1 ? ((t >= b && d >= t) || d < s) : ((b >= s && s >= d) || d > t);
        if (passed) {
            // With a range of 10 to 40, a forward step from 38 to 41 has passed the end. A
            // wrapping track goes back to 10 and plays on; another is set to 40 and falls through
            // to the track-end handling, which stops it or turns it round.
            if (SPLINE_GoverningTrackWraps(spline)) {
                SPLINE_SetInstanceTime(instance, dir == 1 ? s : t);
                if (!ended) return;
            } else {
                SPLINE_SetInstanceTime(instance, dir == 1 ? t : s);
            }
        } else if (!ended) {
            return;
        }
    } else if (!ended) {
        return;
    }
    AtTrackEnd(instance);
}

void INSTANCE_ApplySegmentBlend(const SegmentBlendRequest* request) {
    Instance* instance = request->instance;
    // Without matrices or an animation section the request is dropped without a result.
    if (!instance->matrices || !instance->anim || instance->anim->count == 0) return;
    Quaternion source, target, blended;
    MATH_MatrixToQuaternion(&source, instance->matrices[request->sourceSegment]);
    MATH_MatrixToQuaternion(&target, instance->matrices[request->targetSegment]);
    // The target turns toward the source: weight 0 keeps it, 1 takes the source's.
    MATH_QuaternionSlerp(request->weight, target, source, &blended);
    Vector angles;
    MATH_QuaternionToEuler(blended, &angles, EULER_ORDER_ZYX);
    AnimSection& section = instance->anim->sections[0];
    const int32_t segment = request->targetSegment;
    // The controller is added once and used again by later requests for the same segment.
    if (!section.HasController(segment, kSegmentBlendController))
        section.AddController(segment, kSegmentBlendController);
    section.ActivateController(segment, kSegmentBlendController);
    section.BlendControllerTo(segment, kSegmentBlendController, angles, request->blendTime * 100.0f);
    // The request's address is stored, not a copy, so the request must stay in place for as long
    // as the controller's user value is read.
    section.SetControllerUserValue(segment, kSegmentBlendController, PTR32_Address(request));
}

// The camera sits at its distance along -y of its own rotation. With zero rotation and offsets, a
// distance of 500 and a target at y 100 put it at y -400. The offsets and height are added along
// the world axes, unturned.
void CAMERA_PlaceBehindTarget() {
    Camera& camera = g_camera;
    const Vector d = Rotated(camera.rotation, Vector(0.0f, -camera.distance, 0.0f));
    const Instance* target = camera.target;
    // The follow modes follow the target; the others keep where it was.
    const bool follows = camera.mode == CAMERA_MODE_FOLLOW || camera.mode == CAMERA_MODE_FOLLOW_RECENTRED;
    // Updated before the position is worked out from it. A follow mode without a target uses the
    // last stored place.
    if (follows && target) camera.targetPosition = target->position;
    const Vector& from = camera.targetPosition;
    camera.position = Vector(from.x + d.x + camera.targetOffsetX, from.y + d.y + camera.targetOffsetY,
                             from.z + d.z + camera.targetHeight, camera.position.w);
}
