/*
 * Turns a turret toward a target, picks that target, decides when it fires and places its
 * operator. PHYSOB_TurretAimAngles makes wanted angles and a speed from a point, PHYSOB_AimTurret
 * adds sway and cuts the turn to one frame's step, and PHYSOB_RotateWithLimits clamps it, drives
 * animation or sound, and stores the result. The TurretRecord carries angles, sway and timers from
 * frame to frame. Its angles are radians in the turret's baseFrame, while TurretData holds whole
 * degrees for limits and tenths of a degree for rates and sway.
 */
#include "objects/turrets/turret_aim.h"

#include <cmath>

#include "anim/anim_component.h"
#include "anim/anim_controller.h"
#include "anim/anim_section.h"
#include "audio/effects/contact_sounds.h"
#include "core/math/angles.h"
#include "core/math/matrix.h"
#include "core/util/random.h"
#include "objects/physob_services.h"
#include "objects/turrets/turret.h"
#include "physics/line_probes.h"
#include "player/player_object.h"
#include "world/game_tracker.h"
#include "world/instance/instance.h"
#include "world/instance/instance_messages.h"
#include "world/units/object_format.h"
#include "world/messages/message_catalogue.h"

namespace {

constexpr float kRandomScale = 1.0f / 32767.0f;
// Stands in when a target has no usable previous pose. It exceeds what an int16_t range can hold,
// so SpeedScale clamps it to the larger end.
constexpr float kUnknownSpeed = 100000.0f;
// In radians, about 0.06 of a degree; smaller changes do not start or prolong the turning
// animation.
constexpr float kAnimMoveEpsilon = 0.001f;
constexpr uint32_t kUntargetable = 0x4000000 | 0x40000000;
constexpr uint32_t kSightProbe = 0x45A41983;      // what her sight stops at
constexpr uint32_t kStandardSightProbe = 0x472419A3;  // a standard turret's: its shots' own

float Frame() {
    return g_gameTracker.timeMult;
}

// Into (-pi, pi] by whole turns.
float Wrap(float a) {
    // Works in turns: 270 degrees is 0.75 turns, gives 1.5 pi, and comes out as -pi/2. Because
    // floor rounds downward, -90 degrees also has the fraction 0.75 and gives the same result.
    const float turns = a * kMathInv2Pi;
    float w = (turns - std::floor(turns)) * kMath2Pi;
    if (w > kMathPi) w -= kMath2Pi;
    return w;
}

// Turns per frame factor; a frame factor of 0 turns at no rate.
float RateOf(float step) {
    const float f = Frame();
    return f != 0.0f ? step / f : 0.0f;
}

// The scale a target's speed gives within a range; a range whose ends are
// equal scales by 0.
float SpeedScale(float speed, int16_t low, int16_t high) {
    // Equal ends would divide by zero below.
    if (low == high) return 0.0f;
    const float lo = float(low), hi = float(high);
    // The clamp sorts the ends first, so a reversed range works too: with low 100, high 20 and
    // speed 40 the result is (40 - 100) / (20 - 100) = 0.75.
    const float s = MATH_Clamp(speed, lo < hi ? lo : hi, lo < hi ? hi : lo);
    return (s - lo) / (hi - lo);
}

// Segment 0 and negative numbers count as no segment, so data can switch a part off and the root
// is not turned by these controllers.
bool HasSegment(const Instance* instance, int32_t segment) {
    if (segment <= 0 || !instance->object) return false;
    const ObjectModel* model = OBJECT_GetModel(instance->object, instance->model);
    return model && segment < model->segmentCount;
}

// The world position of the segment, read from the translation row of its matrix. Without the
// segment or its matrices the turret's own position serves.
Vector SegmentOrigin(Instance* turret, int32_t segment) {
    if (HasSegment(turret, segment) && turret->matrices)
        if (const Matrix* m = INSTANCE_SegmentMatrixAt(turret, segment, nullptr))
            return Vector(m->m[3][0], m->m[3][1], m->m[3][2]);
    return turret->position;
}

// An angle after limiting; limitState is 0 inside the limits, 1 at the minimum and 2 at the
// maximum.
struct Clamped {
    float angle;
    int32_t limitState;
    bool clamped;
};

// An angle exactly on a limit does not count as clamped.
Clamped ClampAngle(float angle, float minimum, float maximum) {
    if (angle < minimum) return {minimum, 1, true};
    if (angle > maximum) return {maximum, 2, true};
    return {angle, 0, false};
}

// The rate a turn sample reports: only the step that reaches a limit keeps
// its state and rate; pushing on against it reports nothing.
TurnSample Sample(Instance* turret, const Clamped& c, bool wasTurning, float step, uint32_t channel) {
    // Starts as a silent sample with rate 0 and state 0. The channel is 0 for yaw and 1 for pitch.
    TurnSample s{turret, 0.0f, 0, channel};
    if (!c.clamped) {
        s.rate = RateOf(step);
    } else if (wasTurning) {
        s.rate = RateOf(step);
        s.limitState = c.limitState;
    }
    return s;
}

void SetControllers(Instance* turret, const TurretData* data, float yaw, float pitch) {
    AnimComponent* anim = turret->anim;
    if (!anim || anim->count < 1) return;
    AnimSection& section = anim->sections[0];
    // When one segment carries both angles they must go out in one vector, since each of the
    // separate writes below sets the other angle to zero.
    if (data->yawSegment == data->pitchSegment) {
        if (HasSegment(turret, data->yawSegment))
            section.SetControllerVector(data->yawSegment, ANIMCTRL_LOCAL_ROTATION, Vector(pitch, 0.0f, yaw));
        return;
    }
    if (HasSegment(turret, data->yawSegment))
        section.SetControllerVector(data->yawSegment, ANIMCTRL_LOCAL_ROTATION, Vector(0.0f, 0.0f, yaw));
    if (HasSegment(turret, data->pitchSegment))
        section.SetControllerVector(data->pitchSegment, ANIMCTRL_LOCAL_ROTATION, Vector(pitch, 0.0f, 0.0f));
}

}  // namespace

Vector PHYSOB_TurretLocal(Instance* turret, const Vector& point, const Vector& origin) {
    const TurretRecord* r = PHYSOB_Turret(turret);
    Vector v = point;
    v.Sub(origin);
    // Without a record there is no aiming frame, so the offset comes back in world axes.
    if (!r) return v;
    // The rows of baseFrame are its axes, so each component is the dot product of the offset with
    // one row.
    const Matrix& f = r->baseFrame;
    return Vector(v.x * f.m[0][0] + v.y * f.m[0][1] + v.z * f.m[0][2],
                  v.x * f.m[1][0] + v.y * f.m[1][1] + v.z * f.m[1][2],
                  v.x * f.m[2][0] + v.y * f.m[2][1] + v.z * f.m[2][2]);
}

bool PHYSOB_RotateWithLimits(Instance* turret, float dYaw, float dPitch) {
    TurretRecord* r = PHYSOB_Turret(turret);
    if (!r) return false;
    const TurretData* d = PHYSOB_TurretData(turret);
    // Yaw is wrapped before it is clamped, so limits of -180 and 180 let it turn right round: 170
    // degrees plus 20 becomes -170, which is inside. Pitch is clamped without wrapping.
    const Clamped yaw = ClampAngle(Wrap(r->yaw + dYaw), float(d->minYaw) * kMathRadiansPerDegree, float(d->maxYaw) * kMathRadiansPerDegree);
    const Clamped pitch =
        ClampAngle(r->pitch + dPitch, float(d->minPitch) * kMathRadiansPerDegree, float(d->maxPitch) * kMathRadiansPerDegree);
    // The samples need the turning flags of the previous call, so they are taken before the flags
    // are replaced below.
    const TurnSample yawSample = Sample(turret, yaw, r->yawTurning != 0, dYaw, 0);
    const TurnSample pitchSample = Sample(turret, pitch, r->pitchTurning != 0, dPitch, 1);
    // A clamped step clears the flag, which keeps Sample silent while the turret goes on pushing
    // against that limit.
    r->yawTurning = !yaw.clamped && dYaw != 0.0f;
    r->pitchTurning = !pitch.clamped && dPitch != 0.0f;
    // Both changes compare against the stored angles, so they must be worked out before the record
    // is updated at the end.
    const float yawChange = std::fabs(MATH_AngleDifference(r->yaw, yaw.angle));
    const float pitchChange = std::fabs(pitch.angle - r->pitch);
    // 255 means no turning animation; only then are the turning sounds driven.
    if (d->turnAnim != 255) {
        if (yawChange > kAnimMoveEpsilon || pitchChange > kAnimMoveEpsilon) {
            // Each moving call refills the timer, and the animation starts only when it has run
            // out, so a continuous turn does not restart it every frame.
            if (r->turnAnimTimer <= 0.0f) PHYSOB_PlayAnimOnce(turret, d->turnAnim);
            r->turnAnimTimer = float(d->turnAnimHold);
        }
    } else if (r->active) {
        if (const ContactDefList* sound = d->yawSound.Get())
            ContactSounds::DriveSound(&g_contactSounds, yawSample, sound);
        if (const ContactDefList* sound = d->pitchSound.Get())
            ContactSounds::DriveSound(&g_contactSounds, pitchSample, sound);
    }
    SetControllers(turret, d, yaw.angle, pitch.angle);
    // Judged by the turn really made after clamping, not by the step asked for.
    const bool moved = yawChange > kMathRadiansPerDegree;
    r->yaw = yaw.angle;
    r->pitch = pitch.angle;
    return moved && !yaw.clamped && !pitch.clamped;
}

bool PHYSOB_AimTurret(Instance* turret, float wantedYaw, float wantedPitch, float targetSpeed) {
    TurretRecord* r = PHYSOB_Turret(turret);
    if (!r) return false;
    const TurretData* d = PHYSOB_TurretData(turret);
    // k and j run from 0 to 1 and choose between the first and second entry of the rate and sway
    // pairs, separately for yaw and pitch.
    const float k = SpeedScale(targetSpeed, d->yawSpeedRange[0], d->yawSpeedRange[1]);
    const float j = SpeedScale(targetSpeed, d->pitchSpeedRange[0], d->pitchSpeedRange[1]);
    if (d->swayBlend > 0.0f) {
        r->swayTimer -= Frame();
        // New sway is drawn when the interval has run out, but on every call while the player
        // operates the turret.
        if (r->swayTimer <= 0.0f || PHYSOB_IsTurretOperatedByPlayer(turret)) {
            // Four draws are made each time: two for the sizes and two whose lowest bit picks the
            // sign.
            const int32_t d1 = RAND_Next(), d2 = RAND_Next(), d3 = RAND_Next(), d4 = RAND_Next();
            // At k = 0 the size is exactly the first entry; a higher k widens the random part.
            // With entries 10 and 30, k 0.5 and a draw at half scale it is 10 + 0.5 * 0.5 * 20 =
            // 15 tenths, or 1.5 degrees.
            float yawSway = (float(d->yawSway[0]) + k * float(d1) * kRandomScale * float(d->yawSway[1] - d->yawSway[0])) *
                            kTenthDegree;
            float pitchSway =
                (float(d->pitchSway[0]) + j * float(d2) * kRandomScale * float(d->pitchSway[1] - d->pitchSway[0])) *
                kTenthDegree;
            if (d3 & 1) yawSway = -yawSway;
            if (d4 & 1) pitchSway = -pitchSway;
            // swayBlend is the weight of the new draw. At 0.25, an old sway of 0 and a draw of 2
            // degrees give 0.5, so the aim drifts instead of jumping.
            r->yawSway = (1.0f - d->swayBlend) * r->yawSway + d->swayBlend * yawSway;
            r->pitchSway = (1.0f - d->swayBlend) * r->pitchSway + d->swayBlend * pitchSway;
            r->swayTimer = float(d->swayInterval);
        }
    }
    wantedYaw += r->yawSway;
    wantedPitch += r->pitchSway;
    // The largest turn for this frame. Rates of 20 and 60 at k = 0.5 give 40 tenths, so 4 degrees
    // at a frame factor of 1.
    const float yawStep = (float(d->yawRate[0]) + k * float(d->yawRate[1] - d->yawRate[0])) * kTenthDegree * Frame();
    const float pitchStep =
        (float(d->pitchRate[0]) + j * float(d->pitchRate[1] - d->pitchRate[0])) * kTenthDegree * Frame();
    // Limiting to plus or minus the step lets a smaller remaining turn finish exactly instead of
    // overshooting.
    const float dYaw = MATH_Clamp(MATH_AngleDifference(r->yaw, wantedYaw), -yawStep, yawStep);
    const float dPitch = MATH_Clamp(Wrap(wantedPitch - r->pitch), -pitchStep, pitchStep);
    return PHYSOB_RotateWithLimits(turret, dYaw, dPitch);
}

bool PHYSOB_TurretTargetInLimits(Instance* turret, const Vector& point, float* heading) {
    const TurretData* d = PHYSOB_TurretData(turret);
    if (!d) return false;
    // Measured from the yaw segment, the pivot the heading turns about.
    const Vector v = PHYSOB_TurretLocal(turret, point, SegmentOrigin(turret, d->yawSegment));
    // All bounds here are strict, so a point on a bound is outside. Written as a negated test, a
    // NaN also fails.
    if (!(float(d->minHeight) < v.z && v.z < float(d->maxHeight))) return false;
    const float squared = v.x * v.x + v.y * v.y + v.z * v.z;
    const float near = float(d->minDistance), far = float(d->maxDistance);
    // Compared as squares, which saves a square root.
    if (!(near * near < squared && squared < far * far)) return false;
    const float h = MATH_WrapAnglePi(MATH_HeadingOfVector(v));
    if (!(float(d->minYaw) * kMathRadiansPerDegree < h && h < float(d->maxYaw) * kMathRadiansPerDegree)) return false;
    // Written only on success; a caller must not read it after a false answer.
    if (heading) *heading = h;
    return true;
}

bool PHYSOB_TurretAimAngles(Instance* turret, float* yaw, float* pitch, float* speed, Instance* target) {
    TurretRecord* r = PHYSOB_Turret(turret);
    if (!r) return false;
    Vector point;
    // A given target is aimed at by its position. With null, the stored aim point is used, but the
    // record's target must still exist.
    if (target) {
        point = target->position;
    } else {
        target = INSTANCE_RefGet(&r->target);
        point = r->aimPoint;
    }
    if (!target) return false;
    float heading = 0.0f;
    // yaw, pitch and speed are left unwritten on every false return, so callers may read them only
    // after true.
    if (!PHYSOB_TurretTargetInLimits(turret, point, &heading)) return false;
    // Pitch is measured from the pitch segment, while the heading came from the yaw segment; the
    // two pivots can lie apart.
    const Vector v = PHYSOB_TurretLocal(turret, point, SegmentOrigin(turret, PHYSOB_TurretData(turret)->pitchSegment));
    *yaw = heading;
    *pitch = std::atan2(v.z, std::sqrt(v.x * v.x + v.y * v.y));
    // Speed is the distance moved since the last frame divided by the frame factor, so it needs a
    // previous pose and a factor other than 0.
    if (target->matrices && target->previousMatrices && Frame() != 0.0f) {
        Vector moved = target->position;
        moved.Sub(target->previousPosition);
        *speed = moved.Length() / Frame();
    } else {
        *speed = kUnknownSpeed;
    }
    return true;
}

Instance* PHYSOB_TurretFindTarget(Instance* turret) {
    TurretRecord* r = PHYSOB_Turret(turret);
    if (!r) return nullptr;
    // A locked target wins outright, without the kind or limit tests below.
    if (Instance* locked = INSTANCE_RefGet(&r->lockedTarget)) return locked;
    Instance* best = nullptr;
    float bestSum = 0.0f;
    for (Instance* other = g_instanceActiveList; other; other = other->next) {
        if (other == turret || (other->flags & INSTANCE_FLAG_DEAD)) continue;
        if (uint32_t(MSG_Query<kQueryHealthState>(other)) & kUntargetable) continue;
        const uint32_t kind = uint32_t(MSG_Query<kQueryKind>(other));
        // Each target flag admits its own kind bits; a turret with neither flag finds nobody.
        const bool acceptable = ((r->targetFlags & kTurretTargetsPlayerKind) && (kind & 0x1)) ||
                                ((r->targetFlags & kTurretTargetsCarriers) && (kind & 0x300));
        if (!acceptable) continue;
        float yaw, pitch, speed;
        // Also drops whatever lies outside the target limits, so the angles compared below are
        // valid.
        if (!PHYSOB_TurretAimAngles(turret, &yaw, &pitch, &speed, other)) continue;
        // The smallest signed sum: as the family always chose.
        if (!best || yaw + pitch < bestSum) {
            // The sum keeps its sign, so yaw -40 with pitch 5 (-35) beats yaw 10 with pitch 5
            // (15). On a tie the earlier instance in the list stays.
            best = other;
            bestSum = yaw + pitch;
        }
    }
    return best;
}

void PHYSOB_TurretTrackTarget(Instance* turret) {
    TurretRecord* r = PHYSOB_Turret(turret);
    if (!r) return;
    const TurretData* d = PHYSOB_TurretData(turret);
    float yaw, pitch, speed;
    if (PHYSOB_TurretAimAngles(turret, &yaw, &pitch, &speed, nullptr)) {
        PHYSOB_AimTurret(turret, yaw, pitch, speed);
    } else if (d->swayBlend > 0.0f) {
        // Without a target the turret holds its angles, and the sway is set to its upper entry
        // with a full interval. The next target is therefore first aimed at with that offset,
        // unless the player operates the turret.
        r->swayTimer = float(d->swayInterval);
        r->yawSway = float(d->yawSway[1]) * kTenthDegree;
        r->pitchSway = float(d->pitchSway[1]) * kTenthDegree;
    }
}

void PHYSOB_TurretFireDecision(Instance* turret) {
    TurretRecord* r = PHYSOB_Turret(turret);
    if (!r) return;
    const TurretData* d = PHYSOB_TurretData(turret);
    if (r->aimEnabled && INSTANCE_RefGet(&r->target) && PHYSOB_TurretTargetInLimits(turret, r->aimPoint, nullptr)) {
        // The cone is measured from the turret's position, not from a segment as the target limits
        // are.
        const Vector v = PHYSOB_TurretLocal(turret, r->aimPoint, turret->position);
        const float squared = v.x * v.x + v.y * v.y + v.z * v.z;
        const float near = float(d->coneMinRange), far = float(d->coneMaxRange);
        // Relative to the current yaw, so the turret must have turned close enough. Heading 179
        // and yaw -179 differ by 358 degrees, which wraps to -2.
        const float offset = Wrap(MATH_HeadingOfVector(v) - r->yaw);
        if (float(d->coneMinHeight) < v.z && v.z < float(d->coneMaxHeight) && near * near < squared &&
            squared < far * far && float(d->coneMinYaw) * kMathRadiansPerDegree < offset && offset < float(d->coneMaxYaw) * kMathRadiansPerDegree) {
            PHYSOB_TurretStartFiring(turret);
            return;
        }
    }
    // Only winding up or firing is broken off; other states are left to run their course.
    if (r->fireState == TURRET_WIND_UP || r->fireState == TURRET_FIRING) PHYSOB_SetTurretFireState(turret, TURRET_COOL_DOWN);
}

void PHYSOB_TurretSeat(Instance* turret, Vector* position, Matrix* orientation) {
    TurretRecord* r = PHYSOB_Turret(turret);
    if (!r) return;
    // Used when segment 3 has no matrix: 200 units along the frame's y axis.
    Vector offset(0.0f, 200.0f, 0.0f);
    if (HasSegment(turret, 3) && turret->matrices)
        if (const Matrix* m = INSTANCE_SegmentMatrixAt(turret, 3, nullptr))
            offset = PHYSOB_TurretLocal(turret, Vector(m->m[3][0], m->m[3][1], m->m[3][2]), turret->position);
    // The aiming frame turned about z by the yaw: its rows are the axes.
    const float c = std::cos(r->yaw), s = std::sin(r->yaw);
    Matrix o = r->baseFrame;
    for (int col = 0; col < 3; ++col) {
        // Read from baseFrame and not from o, whose first row is overwritten before the second is
        // computed. At a yaw of 90 degrees row 0 becomes the old row 1, and row 1 the old row 0
        // negated.
        const float x = r->baseFrame.m[0][col], y = r->baseFrame.m[1][col];
        o.m[0][col] = c * x + s * y;
        o.m[1][col] = -s * x + c * y;
    }
    // The orientation carries no translation; the place is handed out separately.
    o.m[3][0] = o.m[3][1] = o.m[3][2] = 0.0f;
    Vector p = turret->position;
    for (int col = 0; col < 3; ++col) {
        // The reverse of PHYSOB_TurretLocal, with the yaw added: the offset is laid out along the
        // turned axes.
        const float add = offset.x * o.m[0][col] + offset.y * o.m[1][col] + offset.z * o.m[2][col];
        if (col == 0) p.x += add;
        if (col == 1) p.y += add;
        if (col == 2) p.z += add;
    }
    // Either output may be null. Without a record neither is written.
    if (position) *position = p;
    if (orientation) *orientation = o;
}

void PHYSOB_TurretPlayerAim(Instance* turret) {
    TurretRecord* r = PHYSOB_Turret(turret);
    const TurretData* d = PHYSOB_TurretData(turret);
    if (!r || !d) return;
    Instance* user = INSTANCE_RefGet(&r->operatorRef);
    if (!user) {
        INSTANCE_RefSet(&r->operatorRef, nullptr);
        r->operatorRef.serial = 0;
        return;
    }
    // Another operator leaves the player's aim point untouched.
    if (user != g_gameTracker.playerInstance.Get() || !gPlayer) return;
    ProbeResult probe{};
    // The barrel supplies the line's two ends, so it must be asked before the probe runs;
    // probe.end is read only afterwards.
    PHYSOB_TurretBarrel(turret, &probe.start, &probe.end);
    PHYS_LineProbe(d->mode == kTurretModeStandard ? kStandardSightProbe : kSightProbe, &probe, turret);
    gPlayer->turretAimPoint = probe.end;
}
