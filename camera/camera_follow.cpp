/*
 * Runs one frame of a camera that orbits its target: it finds the point to look at, chooses goals
 * for pitch, distance and yaw, lets the collision check shorten the distance, then eases the
 * current values toward those goals and places the eye. CAMERA_FollowCameraUpdate fixes that
 * order, because the goal steps write desiredFocus, targetAngles, targetDistance and limitedPitch,
 * which the easing steps read later in the frame. State that lasts between frames is kept in the
 * camera record and in the module state behind M(). A non-zero cut makes distance, pitch, yaw and
 * focus jump to their goals instead of easing.
 */
#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "camera/camera.h"
#include "camera/camera_math.h"
#include "camera/camera_collision.h"
#include "camera/camera_effects.h"
#include "camera/camera_marker.h"
#include "camera/camera_settings.h"
#include "core/general_data.h"
#include "core/math/angles.h"
#include "core/math/projection.h"
#include "player/player.h"
#include "player/player_probes.h"
#include "world/game_tracker.h"
#include "world/instance/instance.h"
#include "world/instance/instance_messages.h"
#include "world/messages/message_catalogue.h"

namespace {

constexpr float kTwoPi = 2.0f * kMathPi;
// Settings are in degrees and the camera's angles in radians: multiply by this to convert, divide
// to go back.
constexpr float kDegrees = kMathPi / 180.0f;
// Marks a setting the data leaves open. It is compared not just with pitches but also with curve
// values, the aiming distance and the aiming pitch limit, so -999 can't serve as a real value
// there.
constexpr float kUnsetPitch = -999.0f;
// The pitches of the four inner curve points when the data leaves them unset.
constexpr float kDefaultCurvePitch[4] = {45.0f, 22.5f, 0.0f, -30.0f};
// Sideways speeds up to this size give no lead. Larger ones have it subtracted, so a speed of 7
// counts as 1 and the lead grows from zero without a jump.
constexpr float kLeadDeadBand = 6.0f;
// CAMERA_FollowCameraUpdate blends its pitch cap between these two distances with the factor
// 0.004, which is 1 / (400 - 150). Change either distance and that factor must change too.
constexpr float kCloseDistance = 150.0f;
constexpr float kNearDistance = 400.0f;
constexpr float kClosePitch = 0.17453294f;  // 10 degrees

CameraModuleState& M() {
    return g_cameraModule;
}

float Length3(const Vector& v) {
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

// The null check matters while there is no player: a null instance would otherwise compare equal
// to the empty player.
bool IsPlayer(const Instance* instance) {
    return instance && instance == g_gameTracker.playerInstance.Get();
}

// The view's forward direction along the ground.
Vector Forward(float yaw) {
    // Yaw 0 looks along +y, and a quarter turn looks along -x.
    return Vector(-std::sin(yaw), std::cos(yaw), 0.0f);
}

// Gives 0 for a zero divisor, so two equal settings make a blend drop out instead of spreading
// infinity or NaN into the view.
float SafeDivide(float a, float b) {
    return b != 0.0f ? a / b : 0.0f;
}

// A settings curve of six points from the four inner ones.
void BuildCurve(const Camera* camera, const int16_t values[4], const float defaults[4], float out[6][2]) {
    // The inner points fill slots 1 to 4. Slots 0 and 5 repeat the values of their neighbours
    // farther out, which keeps the curve flat at its ends: with the default pitches and a
    // curveAbove of 10, the value for 45 degrees also holds up to 55.
    for (int i = 0; i < 4; ++i) {
        const float pitch = float(camera->curvePitch[i]);
        out[i + 1][0] = pitch == kUnsetPitch ? kDefaultCurvePitch[i] : pitch;
        const float value = float(values[i]);
        // Unset values are replaced only for callers that pass defaults; with nullptr, -999 is
        // used as it stands.
        out[i + 1][1] = defaults && value == kUnsetPitch ? defaults[i] : value;
    }
    out[0][0] = out[1][0] + camera->curveAbove;
    out[0][1] = out[1][1];
    out[5][0] = out[4][0] - camera->curveBelow;
    out[5][1] = out[4][1];
}

// Rebuilds the points on each call, so nothing needs refreshing when settings change. x is a pitch
// in degrees in the settings' sense, the negated view pitch.
float Curve(const Camera* camera, const int16_t values[4], const float defaults[4], float x) {
    float points[6][2];
    BuildCurve(camera, values, defaults, points);
    return CAMERA_EvaluateCurve(points, x);
}

// Turns the slope of the target's recent path into a pitch goal. Positions and slope angles sit in
// two rings that share slopeIndex, and the goal is the average of the angle ring, so a single
// steep step has little effect.
void SlopePitch(Camera* camera, float* goal) {
    Instance* target = camera->target;
    const uint32_t pf = camera->playerFlags;
    const bool fallingFast = camera->targetVerticalSpeed < -100.0f;
    // Filling the whole history with one position makes the next slopes start flat; otherwise the
    // path from before the cut would tilt the new view.
    if (camera->cut || (pf & 0x8000)) {
        for (int i = 0; i < kCameraSlopeHistory; ++i) {
            camera->slopePositions[i] = target ? target->position : camera->focus;
            camera->slopeAngles[i] = 0.0f;
        }
        camera->pitchBias = 0.0f;
        *goal = 0.0f;
        return;
    }
    // The ring moves on only when the target has moved far enough, so a target at rest doesn't
    // fill it with copies of one point. Right after a store, the slot behind the index in ring
    // order holds the oldest position.
    const bool stored = camera->targetStep > 9.0f;
    if (stored) camera->slopePositions[camera->slopeIndex] = camera->focus;
    const Vector& newest = camera->slopePositions[camera->slopeIndex];
    const Vector& oldest = camera->slopePositions[(camera->slopeIndex + 1) % kCameraSlopeHistory];
    float dz = newest.z - oldest.z;
    const float gx = newest.x - oldest.x, gy = newest.y - oldest.y;
    const float g = std::sqrt(gx * gx + gy * gy);
    // Height changes count only with one of these player flags or in a fast fall. Otherwise a
    // slope of 0 goes into the ring and the goal fades out over the history.
    if (!((pf & 0x340040) || fallingFast)) dz = 0.0f;
    float slope = 0.0f;
    if (std::fabs(dz) > 1.0f && g > 1.0f) {
        // This direction is the reverse of Forward(angles.z), so align is -1 for movement straight
        // along the view, 1 for movement against it and 0 sideways. A rise of 100 over 100 units
        // along the view gives +45 degrees, which the clamp below cuts to 30.
        const float yaw = camera->angles.z - kMathPi / 2.0f;
        const float align = (gx / g) * std::cos(yaw) + (gy / g) * std::sin(yaw);
        slope = -std::atan2(dz, g) * align;
        // Small height differences count in part: 25 units halve the slope, and at 50 the factor
        // reaches 1, so there is no jump where the scaling ends.
        if (std::fabs(dz) < 50.0f) slope *= std::fabs(dz) * 0.02f;
        slope = std::clamp(slope, fallingFast ? -80.0f * kDegrees : -kMathPi / 6.0f, kMathPi / 6.0f);
    }
    camera->slopeAngles[camera->slopeIndex] = slope;
    float sum = 0.0f;
    for (float a : camera->slopeAngles) sum += a;
    *goal = sum / float(kCameraSlopeHistory);
    if (stored) camera->slopeIndex = (camera->slopeIndex + 1) % kCameraSlopeHistory;
}

// Chooses the pitch that is added to the user's own: from the player's aim, from what the player
// holds, or from the slope of the path. UpdatePitchAndDistance adds the result to targetAngles.x.
void UpdatePitchBias(Camera* camera) {
    float goal = 0.0f;
    // Called even where its goal is dropped below, so that the slope history stays current and a
    // cut still resets it.
    SlopePitch(camera, &goal);
    const uint32_t pf = camera->playerFlags;
    const bool markerPoint = (camera->lookKinds & 0x70) != 0;
    if (markerPoint) goal = 0.0f;
    if (camera->flags & CAMERA_FLAG_TARGET_AIMS) {
        const PlayerCameraData* player = PLAYER_CameraData();
        // Together with the next line this negates the aim pitch, limits it to 90 degrees either
        // way and lowers it by 11.25 degrees. A level aim, or no player data, therefore gives
        // -11.25 degrees.
        float aimGoal = -(player ? player->aim.pitch : 0.0f) - kMathPi / 2.0f;
        aimGoal = std::clamp(aimGoal, -kMathPi, 0.0f) + kMathPi / 2.0f - kMathPi / 16.0f;
        if (camera->cut)
            camera->pitchBias = aimGoal;
        else
            CAMERA_ApproachAngleValue(&camera->pitchBias, aimGoal, &camera->pitchVelocity, &camera->pitchAcceleration,
                                      kMathPi / 128.0f, 16.0f);
    } else if (pf & CAMPLAYER_HOLDING) {
        const PlayerCameraData* player = PLAYER_CameraData();
        const float heldGoal = player ? player->held.pitch * -0.92f : 0.0f;
        CAMERA_ApproachAngleValue(&camera->pitchBias, heldGoal, &camera->pitchVelocity, &camera->pitchAcceleration,
                                  kMathPi / 256.0f, 8.0f);
    } else {
        const bool fallingFast = camera->targetVerticalSpeed < -100.0f;
        // Positive slopes count a quarter and negative ones five eighths, except in a fast fall,
        // where they count in full: 30 degrees become 7.5, and -30 become -18.75.
        goal = goal > 0.0f ? goal / 4.0f : (fallingFast ? goal : goal * 0.625f);
        goal = std::clamp(goal, fallingFast ? -1.5358897f : -kMathPi / 8.0f, kMathPi / 8.0f);
        // Far away the slope matters less: the factor is 1 at 2400, one half at 2656 and 0 from
        // 2912 on.
        if (camera->targetDistance > 2400.0f) goal *= std::fmax(0.0f, (2912.0f - camera->targetDistance) / 512.0f);
        // The slope case starts from rest each frame and leaves the record's pitchVelocity alone,
        // which UpdatePitch needs for easing angles.x.
        float velocity = 0.0f, acceleration = 0.0f;
        CAMERA_ApproachAngle(3, &camera->pitchBias, goal, &velocity, &acceleration, kMathPi / 256.0f);
    }
    // A marker point with these distance bits takes no bias, whatever the branches above have set.
    if (markerPoint && (camera->distanceKinds & 0x30)) camera->pitchBias = 0.0f;
    camera->pitchBias = CAMERA_WrapSigned(camera->pitchBias);
}

// Gives the limits in degrees in the settings' sense. The caller negates them, so upper becomes
// the smallest view pitch and lower the largest.
void PitchLimits(const Camera* camera, float* upper, float* lower) {
    if (camera->playerFlags & CAMPLAYER_HOLDING) {
        *upper = 45.0f;
        *lower = -53.0f;
        return;
    }
    // The first curve pitch is taken as the highest and the last as the lowest; pitchMax and
    // pitchMin can only narrow that range.
    const float first = camera->curvePitch[0] == kUnsetPitch ? kDefaultCurvePitch[0] : camera->curvePitch[0];
    const float last = camera->curvePitch[3] == kUnsetPitch ? kDefaultCurvePitch[3] : camera->curvePitch[3];
    *upper = std::fmin(first, camera->pitchMax);
    *lower = std::fmax(last, camera->pitchMin);
    // A stick pushed past half way opens the range by the lengths of the curve's flat ends. On
    // release the range shrinks again, and the clamp in UpdatePitchAndDistance brings pitchOffset
    // back with it.
    if (std::fabs(g_cameraPad.rightY) > 0.5f) {
        *upper += camera->curveAbove;
        *lower -= camera->curveBelow;
    }
}

// Aiming with a lock: the pitch keeps the aim point between two lines of
// the 448-line screen, and otherwise settles toward the aiming pitch.
void AimPitch(Camera* camera) {
    const uint32_t pf = camera->playerFlags;
    // A reference into the module state, so the value carries over to the next frame and each
    // change below is kept.
    float& aimPitch = M().aimPitch;
    // While the view is turned by the stick offsets, the pitch stays where it was, so the two
    // don't add up.
    if ((pf & CAMPLAYER_STICK_OFFSETS) &&
        std::sqrt(M().viewPitchOffset * M().viewPitchOffset + M().viewYawOffset * M().viewYawOffset) > 0.01f) {
        camera->limitedPitch = aimPitch;
        camera->pitchOffset = 0.0f;
        return;
    }
    // Without a weapon target the normal limited pitch is kept and remembered, which makes later
    // aiming start from the current view.
    if (!PLAYER_GetWeaponTargetInstance()) {
        aimPitch = camera->limitedPitch;
        return;
    }
    const PlayerCameraData* player = PLAYER_CameraData();
    const GeneralCameraBlock& g = GENERAL_GetCameraBlock();
    const Vector point = player ? player->aim.point : camera->focus;
    Vector screen;
    MATH_SetCurrentMatrix(camera->worldToScreen);
    MATH_ProjectToScreen(point, &screen);
    const float lines = 448.0f;
    const float y = screen.y, z = screen.z;
    const float l = std::clamp((camera->distance - 600.0f) * 0.0007142857f, 0.0f, 1.0f);
    const float top = 0.09f + 0.13f * l, bottom = 0.78f;
    const float k = CAMERA_FrameFactor();
    if (z > 0.0f && y > bottom * lines) {
        aimPitch -= std::fmin(k * ((y - (bottom - 0.05f) * lines) / lines) * 8.0f * kDegrees, 3.0f * kDegrees);
    } else if (z > 0.0f && y < top * lines) {
        aimPitch += std::fmin(k * (((top + 0.05f) * lines - y) / lines) * 8.0f * kDegrees, 3.0f * kDegrees);
    } else {
        const float limit = camera->aimPitchLimit == kUnsetPitch ? g.aimPitchLimit : camera->aimPitchLimit;
        const float a = -limit * kDegrees;
        const float step = 0.5f * kDegrees * k;
        // The 5 percent margin keeps this slow settling from pushing the point back over a border
        // that the branches above would then correct, which would make the view swing. A point
        // with z at or below 0 has no usable screen line, so the pitch settles regardless.
        if ((y > (top + 0.05f) * lines || z <= 0.0f) && aimPitch > a) aimPitch = std::fmax(a, aimPitch - step);
        if ((y < (bottom - 0.05f) * lines || z <= 0.0f) && aimPitch < a) aimPitch = std::fmin(a, aimPitch + step);
    }
    aimPitch = std::clamp(aimPitch, -45.0f * kDegrees, 45.0f * kDegrees);
    camera->limitedPitch = aimPitch;
    camera->pitchOffset = 0.0f;
    // This path skips the distance curve in UpdatePitchAndDistance, so the aiming distance has to
    // be set here.
    if (!(pf & CAMPLAYER_STICK_OFFSETS)) {
        const float distance = camera->aimDistance == kUnsetPitch ? g.aimDistance : camera->aimDistance;
        camera->targetDistance = camera->requestedDistance = distance;
    }
}

// Adds up the pitch, limits it, and then reads the curves at that pitch for distance, zoom, focus
// height and tilt. It must run before the collision check and the easing steps, which use
// limitedPitch, requestedDistance and targetDistance.
void UpdatePitchAndDistance(Camera* camera) {
    UpdatePitchBias(camera);
    float upper, lower;
    PitchLimits(camera, &upper, &lower);
    const float sum =
        CAMERA_WrapSigned(CAMERA_WrapSigned(camera->targetAngles.x + camera->pitchBias) + camera->pitchOffset);
    // The settings' sense is the negated view pitch.
    const float top = -upper * kDegrees, bottom = -lower * kDegrees;
    // Negating swaps the ends: settings limits of 45 and -30 become a view pitch range of -45 to
    // 30 degrees.
    float limited = sum;
    if (limited < top) limited = top;
    if (limited > bottom) limited = bottom;
    // What the limit cuts off is also taken out of the user's offset. With a sum of 35 and a limit
    // of 30, the offset loses 5 degrees, so a stick pushed back takes effect at once instead of
    // first working off a hidden surplus.
    if (limited != sum) camera->pitchOffset += limited - sum;
    camera->limitedPitch = limited;
    const uint32_t pf = camera->playerFlags;
    if (pf & CAMPLAYER_HANG) {
        AimPitch(camera);
    } else {
        // Kept equal to the normal pitch here, so that AimPitch starts from the current view
        // without a jump.
        M().aimPitch = camera->limitedPitch;
        const float pitch = (camera->transitionFlags & 0x40) ? camera->targetAngles.x : camera->limitedPitch;
        const float x = -CAMERA_WrapSigned(pitch) / kDegrees;
        const GeneralCameraBlock& g = GENERAL_GetCameraBlock();
        // With a lock, the lock distance replaces the curve.
        const float curveDistance = (pf & CAMPLAYER_LOCKED) ? PLAYER_GetLockDistance()
                                                            : Curve(camera, camera->curveDistance, g.curveDistance, x);
        // The curve's inner points come from elements 1 to 4; element 0 isn't read here.
        const int16_t steps[4] = {int16_t(g.pitchStep[1]), int16_t(g.pitchStep[2]), int16_t(g.pitchStep[3]),
                                  int16_t(g.pitchStep[4])};
        camera->stickPitchStep = Curve(camera, steps, nullptr, x) * kDegrees;
        // The zoom curve is in percent: a value of 10 makes the projection goal 1.1 times the
        // start value.
        const float zoom = Curve(camera, camera->curveZoom, nullptr, x) * 0.01f;
        CAMERA_SetProjectionTarget(camera, (1.0f + zoom) * kCameraStartProjection, 2.0f);
        camera->curveHeight = Curve(camera, camera->curveHeights, nullptr, x);
        camera->curveTilt = Curve(camera, camera->curveTilts, nullptr, x);
        // Before any settings were applied the curves are empty: the
        // distance stays where it was set.
        float goal = camera->settingsApplied ? curveDistance : camera->targetDistance;
        // A marker's distance was already limited in MarkerLook, so the limits in the other branch
        // aren't repeated. During a blend it starts from fromDistance: from 800 to 1200 at a blend
        // of 0.25 gives 900. Clearing distancePending lets that value reach targetDistance just
        // below.
        if ((camera->distanceKinds & 0x07) && M().markerDistance != 0.0f) {
            goal = M().markerDistance;
            if (camera->markerBlend < 1.0f) {
                goal = camera->fromDistance + (goal - camera->fromDistance) * camera->markerBlend;
                camera->distancePending = 0;
            }
        } else {
            if (camera->minDistance != 0.0f) goal = std::fmax(goal, camera->minDistance);
            if (camera->maxDistance != 0.0f) goal = std::fmin(goal, camera->maxDistance);
        }
        // While a distance change is pending, targetDistance keeps its value and only
        // requestedDistance follows the settings.
        if (!camera->distancePending) camera->targetDistance = goal;
        camera->requestedDistance = goal;
        if (camera->cut) camera->distance = camera->limitedDistance = camera->targetDistance;
    }
}

}  // namespace

// How strongly the view follows the target's heading, from how it moves
// relative to the view (nothing when it moves straight away or straight
// toward the camera) and from the distance.
void CAMERA_FollowGain(const Camera* camera, float* gainOut, float* largestStep) {
    *largestStep = camera->yawFollowMax * 0.001f * kDegrees * CAMERA_FrameFactor();
    *gainOut = 0.0f;
    const GeneralCameraBlock& g = GENERAL_GetCameraBlock();
    const Vector v(camera->targetPosition.x - camera->targetPreviousPosition.x,
                   camera->targetPosition.y - camera->targetPreviousPosition.y, 0.0f);
    const float length = std::sqrt(v.x * v.x + v.y * v.y);
    // A target that did not move has no direction to compare. Both outputs are already set, with a
    // gain of 0.
    if (length <= 0.0f) return;
    const Vector f = Forward(camera->angles.z);
    // Cosine between the movement and the view: 1 straight away from the camera, -1 straight
    // toward it.
    const float c = (v.x * f.x + v.y * f.y) / length;
    // For the ranges below to follow one another, followAngles must rise from the first to the
    // second element, and again from the third to the fifth.
    const float ca1 = std::cos(g.followAngles[0] * kDegrees), ca2 = std::cos(g.followAngles[1] * kDegrees);
    const float ca4 = std::cos(g.followAngles[2] * kDegrees), ca5 = std::cos(g.followAngles[3] * kDegrees);
    const float ca6 = std::cos(g.followAngles[4] * kDegrees);
    const float b = g.followBoost;
    float gain;
    // The pieces meet at their borders. The gain is 0 for movement straight away, climbs to 1 + b
    // at ca2, falls to 1 at -ca6, stays there until -ca5 and drops to 0 at -ca4.
    if (c > ca1)
        gain = 0.0f;
    else if (c > ca2)
        gain = (1.0f + b) * SafeDivide(ca1 - c, ca1 - ca2);
    else if (c < -ca4)
        gain = 0.0f;
    else if (c < -ca5)
        gain = SafeDivide(c + ca4, ca4 - ca5);
    else if (c < -ca6)
        gain = 1.0f;
    else
        gain = 1.0f + b * SafeDivide(c + ca6, ca2 + ca6);
    // The setting is in thousandths, so 1000 leaves the gain unchanged.
    gain *= camera->yawFollow * 0.001f;
    const float d = camera->distance;
    // Close to the target the view doesn't follow by itself: the gain is 0 below followNear and
    // reaches full strength at followFar, with half of it midway.
    if (d < g.followNear)
        gain = 0.0f;
    else if (d < g.followFar)
        gain *= SafeDivide(d - g.followNear, g.followFar - g.followNear);
    *gainOut = gain;
}

namespace {

// Scales the automatic turning while a follow delay is running, from 0 at the full delay to 1 when
// it has run out. With a length of 40 and 30 left, the result is 0.25. A length that isn't
// positive stops the turning for as long as a delay is set.
float DelayScale(const Camera* camera) {
    if (camera->followDelay == 0.0f) return 1.0f;
    const float length = GENERAL_GetCameraBlock().followDelay;
    if (!(length > 0.0f) || camera->followDelay >= length) return 0.0f;
    return (length - camera->followDelay) / length;
}

// Turns the view part of the way after a moving target, and stays out of the way while another
// turn, blend or hold is active.
void AutomaticYaw(Camera* camera) {
    const uint32_t pf = camera->playerFlags;
    if (camera->mode != CAMERA_MODE_FOLLOW || camera->targetSpeed <= 0.5f || (pf & 0x1A0) || camera->blendAngles ||
        camera->yawPending || camera->turnWord || camera->holdWords[0] || camera->holdWords[1])
        return;
    Vector between;
    // The yaw is measured between the new focus and the eye's place from the last frame, so the
    // target's sideways movement is what produces a difference to close.
    CAMERA_AnglesBetween(&between, camera->desiredFocus, camera->position);
    const float d = CAMERA_AngleDifference(between.z, camera->angles.z);
    float gain, limit;
    CAMERA_FollowGain(camera, &gain, &limit);
    // std::clamp needs a lower bound no greater than the upper one, which a negative limit would
    // break.
    limit = std::fabs(limit);
    float step = std::clamp(gain * d, -limit, limit) * DelayScale(camera);
    // A NaN or infinity stored in targetAngles would carry over into later frames, so such a step
    // is dropped.
    if (!std::isfinite(step)) step = 0.0f;
    const float yaw = CAMERA_WrapAngle(camera->angles.z + step);
    // With these flags, a yaw outside the allowed range is handed on as pendingYaw. The yawPending
    // set with it keeps this function from acting again until it is cleared.
    if ((pf & 0x44000) && !(pf & 0x20002)) {
        const float limited = CAMERA_ClampYawToRange(camera, yaw, 0);
        if (limited != yaw) {
            camera->pendingYaw = limited;
            camera->yawPending = 1;
        }
    } else {
        camera->targetAngles.z = yaw;
    }
    // Recorded in units of 4096 to a turn, with the fraction cut off: a step of 0.1 radians gives
    // 65.
    camera->turnAmount = int16_t(MATH_TruncateToInt32(step * 4096.0f / kTwoPi));
    // The user's pitch offset returns while the target moves.
    if (!(camera->lookKinds & 0x0F) && !(camera->flags & CAMERA_FLAG_TARGET_AIMS) && !(pf & CAMPLAYER_HANG)) {
        const float back = camera->targetSpeed * camera->pitchReturn * CAMERA_FrameFactor() * 0.04f;
        // An offset smaller than one step is set to zero, since subtracting the full step would
        // carry it past zero and make it swing.
        if (std::fabs(camera->pitchOffset) <= back)
            camera->pitchOffset = 0.0f;
        else
            camera->pitchOffset -= std::copysign(back, camera->pitchOffset);
    }
}

// Aiming with a lock, or climbing: the view turns toward the aim point as
// it gets farther from the target.
void TrackAimYaw(Camera* camera, const Instance* target) {
    const PlayerCameraData* player = PLAYER_CameraData();
    const Instance* weapon = PLAYER_GetWeaponTargetInstance();
    const Vector* point = nullptr;
    if (camera->playerFlags & CAMPLAYER_STICK_OFFSETS)
        point = player ? &player->aim.point : nullptr;
    else if (weapon)
        point = &weapon->position;
    // Without a point to aim at, the goal is the current yaw, so the view holds still.
    float goal = camera->angles.z;
    if (point) {
        const float b = std::sqrt((point->x - target->position.x) * (point->x - target->position.x) +
                                  (point->y - target->position.y) * (point->y - target->position.y));
        const float toPoint = CAMERA_YawToPoint(camera, *point);
        // Within 300 units the yaw is held, because a near point changes direction quickly with
        // small movements. Beyond that the share of the turn rises to all of it at 1400; at 850 it
        // is half.
        if (b > 1400.0f)
            goal = toPoint;
        else if (b > 300.0f)
            goal = CAMERA_WrapAngle(camera->angles.z +
                                    CAMERA_AngleDifference(toPoint, camera->angles.z) * (b - 300.0f) / 1100.0f);
    }
    const GeneralCameraBlock& g = GENERAL_GetCameraBlock();
    // A zero setting is replaced by 1.
    const float divisor = g.turnDivisor != 0.0f ? g.turnDivisor : 1.0f;
    CAMERA_ApproachAngleValue(&camera->wantedYaw, goal, &camera->yawVelocity, &camera->yawAcceleration,
                              g.turnSpeed * kDegrees, divisor);
    // UpdateYaw begins by copying targetAngles.z into wantedYaw, so the eased value would be lost
    // without this.
    camera->targetAngles.z = camera->wantedYaw;
}

// Steers the yaw goal by the target's own heading, or hands over to TrackAimYaw with
// CAMPLAYER_HANG. It works on targetAngles.z after AutomaticYaw, and UpdateYaw then eases the real
// yaw toward the result.
void TrackTargetYaw(Camera* camera) {
    const Instance* target = camera->target;
    if (!target) return;
    if (camera->playerFlags & CAMPLAYER_HANG) {
        TrackAimYaw(camera, target);
        return;
    }
    const float goal = CAMERA_WrapAngle(target->rotation.z + kMathPi);
    if (camera->cut) {
        camera->targetAngles.z = goal;
        return;
    }
    if (camera->turnWord) return;
    const bool aims = (camera->flags & CAMERA_FLAG_TARGET_AIMS) != 0;
    // The limit is 11.25 degrees when the target aims and about 2.1 otherwise. A running follow
    // delay shrinks it, and at 0 the approach is skipped.
    const float limit = (aims ? kMathPi / 16.0f : 3.0f * kMathPi / 256.0f) * DelayScale(camera);
    if (limit <= 0.0f) return;
    CAMERA_ApproachAngleValue(&camera->targetAngles.z, goal, &camera->yawVelocity, &camera->yawAcceleration, limit,
                              aims ? 2.0f : 9.0f);
}

// Eases the distance toward the smaller of the wanted distance and the one the walls allow, so it
// must run after the collision check.
void UpdateDistance(Camera* camera) {
    const float goal = std::fmin(camera->targetDistance, camera->limitedDistance);
    if (camera->cut) {
        camera->distance = goal;
        return;
    }
    float limit = 12.0f, divisor = 8.0f;
    // Tested first so that a wall takes precedence over markers and blends: the eye has to come in
    // quickly, or it would stay behind the wall. Without a special case, the small limit of 12
    // applies.
    if (camera->limitedDistance < camera->distance) {
        limit = 512.0f;
        divisor = 2.0f;
    } else if (M().markerDistance != 0.0f) {
        limit = 256.0f;
        divisor = 2.0f;
    } else if (camera->distancePending) {
        if (camera->transitionFlags & 0x40) {
            limit = 256.0f;
            divisor = 2.0f;
        } else {
            // A longer blend gives a smaller limit: a blendTime of 32 gives 4096 / 4 = 1024, and
            // 64 gives 512.
            limit = camera->blendTime > 0 ? 4096.0f / (float(camera->blendTime) * 0.125f) : 512.0f;
            divisor = 8.0f;
        }
    }
    if (camera->extraSmoothing > 0.0f) divisor += camera->extraSmoothing;
    // Must be read before the approach changes the distance. Carried velocity can take an inward
    // move past its goal, and the check after the call stops it there.
    const bool movingIn = goal < camera->distance;
    CAMERA_ApproachValue(&camera->distance, goal, &camera->distanceVelocity, &camera->distanceAcceleration, limit,
                         divisor);
    if (movingIn && camera->distance < goal) camera->distance = goal;
}

void UpdatePitch(Camera* camera) {
    if (camera->cut || (camera->flags & kCameraCutFlags)) {
        camera->angles.x = camera->limitedPitch;
        // Cleared so that motion from before the cut doesn't push the pitch on in the next frame.
        camera->pitchVelocity = camera->pitchAcceleration = 0.0f;
        return;
    }
    // This kind of turn sets the pitch directly, bypassing the bias and the limits held in
    // limitedPitch.
    if (camera->turnWord == 3 && !(camera->flags & CAMERA_FLAG_TARGET_AIMS)) {
        camera->angles.x = camera->targetAngles.x;
        return;
    }
    int32_t kind = 3;
    float limit = kMathPi / 64.0f;
    if ((camera->flags & CAMERA_FLAG_TARGET_AIMS) || (camera->transitionFlags & 0x40)) {
        kind = 7;
        limit = kMathPi / 32.0f;
    } else if (camera->pitchPending) {
        // A timed blend passes a negative limit built from blendTime, such as -131072 for 32,
        // where the other cases pass a positive angle. UpdateYaw does the same.
        limit = camera->blendTime > 0 ? -float(camera->blendTime) * 4096.0f : kMathPi / 64.0f;
    }
    CAMERA_ApproachAngle(kind, &camera->angles.x, camera->limitedPitch, &camera->pitchVelocity,
                         &camera->pitchAcceleration, limit);
}

void UpdateYaw(Camera* camera) {
    camera->wantedYaw = camera->targetAngles.z;
    if (camera->cut) {
        camera->angles.z = camera->targetAngles.z;
    } else if (camera->turnWord == 1) {
        CAMERA_ApproachAngleValue(&camera->angles.z, camera->wantedYaw, &camera->yawVelocity, &camera->yawAcceleration,
                                  5.0f * kMathPi / 64.0f, 2.0f);
    } else {
        int32_t kind = 7;
        float limit = 5.0f * kMathPi / 64.0f;
        if (camera->blendAngles && !(camera->transitionFlags & 0x40) && camera->blendTime > 0) {
            kind = 3;
            limit = -float(camera->blendTime) * 4096.0f;
        } else if (camera->flags & CAMERA_FLAG_TARGET_AIMS) {
            kind = 3;
            limit = kMathPi / 16.0f;
        }
        CAMERA_ApproachAngle(kind, &camera->angles.z, camera->wantedYaw, &camera->yawVelocity, &camera->yawAcceleration,
                             limit);
    }
    // The blend ends once the yaw is within about 0.35 degrees of its goal. Until then blendAngles
    // keeps AutomaticYaw from changing that goal.
    if (camera->blendAngles && CAMERA_AngleSpan(camera->angles.z, camera->targetAngles.z) < kMathPi / 512.0f)
        camera->blendAngles = 0;
}

void SmoothFocus(Camera* camera) {
    const float k = CAMERA_FrameFactor();
    // These flags are tested before cut because they also set the distance. This overrides what
    // UpdateDistance has just eased; the collision check is skipped with these flags, so no wall
    // limit applies.
    if (camera->flags & kCameraCutFlags) {
        camera->focus = camera->desiredFocus;
        camera->distance = camera->targetDistance;
        if ((camera->flags & CAMERA_FLAG_CUT_SETTLE) && !(camera->flags & CAMERA_FLAG_TARGET_AIMS) &&
            camera->yawPending)
            CAMERA_SetYawEverywhere(camera, camera->pendingYaw);
        camera->focusVelocity = camera->focusAcceleration = Vector(0.0f, 0.0f, 0.0f);
        return;
    }
    if (camera->cut) {
        camera->focus = camera->desiredFocus;
        camera->focusVelocity = camera->focusAcceleration = Vector(0.0f, 0.0f, 0.0f);
        return;
    }
    const uint32_t pf = camera->playerFlags;
    if ((pf & CAMPLAYER_HANG) && !(pf & CAMPLAYER_STICK_OFFSETS)) {
        CAMERA_ApproachVector(3, &camera->focus, camera->desiredFocus, &camera->focusVelocity,
                              &camera->focusAcceleration, camera->focusSpeed);
        return;
    }
    const Vector gap(camera->focus.x - camera->desiredFocus.x, camera->focus.y - camera->desiredFocus.y,
                     camera->focus.z - camera->desiredFocus.z);
    // The gap is divided by the frame factor so that slow frames don't count as a larger lag. With
    // a factor of 1, gaps up to 50 give a divisor of 8, 150 gives 6, and 250 or more gives 4.
    float divisor = std::clamp(9.0f - SafeDivide(Length3(gap), k) * 0.02f, 4.0f, 8.0f);
    if (camera->distance < 200.0f) divisor = 2.0f;
    if (camera->extraSmoothing > 0.0f) {
        divisor += camera->extraSmoothing;
        // The extra smoothing runs down here. UpdateDistance has already used the same value this
        // frame, so its place before this function matters.
        camera->extraSmoothing = std::fmax(0.0f, camera->extraSmoothing - k);
    }
    CAMERA_SpringVector(&camera->focus, camera->desiredFocus, &camera->focusVelocity, &camera->focusAcceleration,
                        camera->focusSpeed, divisor);
}

// Shifts the wanted focus sideways according to the target's sideways speed. It changes
// desiredFocus in place, so it must follow CAMERA_ComputeFocus and run once for each result.
void Lead(Camera* camera) {
    const float limited = std::fmin(camera->limitedDistance, camera->targetDistance);
    float f = camera->leadFactor != 0.0f ? camera->leadFactor : GENERAL_GetCameraBlock().defaultLeadFactor;
    // Below 1000 the factor moves toward 200: at a distance of 500, a factor of 400 becomes 300.
    if (limited < 1000.0f) {
        const float u = std::fmin((1000.0f - limited) * 0.001f, 1.0f);
        f = f * (1.0f - u) + 200.0f * u;
    }
    float s = camera->targetSideSpeed;
    s = std::fabs(s) <= kLeadDeadBand ? 0.0f : s - std::copysign(kLeadDeadBand, s);
    const float k = CAMERA_FrameFactor();
    // With a factor of 450, a speed of 10 and a frame factor of 1, the dead band leaves 4 and the
    // goal is -40. A frame factor of 0 would divide by zero, so it gives no lead.
    const float goal = k > 0.0f ? -(f * s / (k * 45.0f)) : 0.0f;
    // A shrinking lead gets a larger limit and a smaller divisor than a growing one.
    if (std::fabs(M().lead) > std::fabs(goal))
        CAMERA_ApproachValue(&M().lead, goal, &M().leadVelocity, &M().leadAcceleration, 24.0f, 2.0f);
    else
        CAMERA_ApproachValue(&M().lead, goal, &M().leadVelocity, &M().leadAcceleration, 16.0f, 4.0f);
    const float yaw = camera->rotation.z;
    camera->desiredFocus.x -= M().lead * std::cos(yaw);
    camera->desiredFocus.y -= M().lead * std::sin(yaw);
}

void MarkerLook(Camera* camera) {
    // The low bits and the marker distance are rebuilt each frame. If no anchor is found below,
    // both stay cleared and UpdatePitchAndDistance goes back to its curve.
    camera->lookKinds &= 0xF0;
    M().markerDistance = 0.0f;
    const bool pointKind = (camera->lookKinds & 0x70) != 0;
    Vector anchor;
    if (pointKind) {
        if (camera->turnWord == 1) camera->markerAnchor = camera->position;
        anchor = camera->markerAnchor;
    } else if (Vector trackFocus; !CAMERA_TrackFocus(camera, &anchor, &trackFocus)) {
        return;
    }
    camera->lookKinds |= 0x01;
    if (!(camera->distanceKinds & 0x07)) return;
    // With these bits the distance is measured in space, otherwise along the ground only.
    const bool threeD = (camera->distanceKinds & 0x30) != 0;
    Vector d(camera->desiredFocus.x - anchor.x, camera->desiredFocus.y - anchor.y,
             threeD ? camera->desiredFocus.z - anchor.z : 0.0f);
    float distance = Length3(d);
    // An anchor that is too close is pushed away from the focus along the same line: at 200 with a
    // minimum of 300, the offset is scaled by 1.5. A distance of 0 has no direction and would
    // divide by zero, so the anchor stays.
    if (camera->minDistance != 0.0f && distance < camera->minDistance && distance > 0.0f) {
        const float s = camera->minDistance / distance;
        camera->markerAnchor = Vector(camera->desiredFocus.x - d.x * s, camera->desiredFocus.y - d.y * s,
                                      threeD ? camera->desiredFocus.z - d.z * s : anchor.z);
    }
    // A limit of 0 means there is none. The maximum is applied last, so it wins if the two cross.
    if (camera->minDistance != 0.0f) distance = std::fmax(distance, camera->minDistance);
    if (camera->maxDistance != 0.0f) distance = std::fmin(distance, camera->maxDistance);
    M().markerDistance = distance;
}

// Once the aiming that CAMERA_BeginTargetAim started from a track has ended, goes back to the
// saved mode.
void ReturnToMarker(Camera* camera) {
    if (!camera->returnToMarker || (camera->flags & CAMERA_FLAG_TARGET_AIMS)) return;
    // Cleared before the update at the end, which could otherwise come back in here and pop a
    // second mode.
    camera->returnToMarker = 0;
    camera->cut = 1;
    camera->fadeFrames = 5;
    // Saved before the mode is popped and written back afterwards, so that the return starts from
    // the eye and focus of this frame.
    const Vector eye = camera->position;
    const Vector focus = camera->desiredFocus;
    CAMERA_PopMode(camera);
    camera->desiredPosition = eye;
    camera->focus = focus;
    camera->blendTime = 40;
    CAMERA_FollowUpdate(camera);
}

}  // namespace

// Interpolates between points that must run from the highest pitch to the lowest, and holds the
// end values outside them. Between (45, 1000) and (22.5, 800), a pitch of 33.75 gives 900.
float CAMERA_EvaluateCurve(const float points[6][2], float x) {
    if (x >= points[0][0]) return points[0][1];
    if (x <= points[5][0]) return points[5][1];
    for (int i = 0; i < 5; ++i) {
        const float hi = points[i][0], lo = points[i + 1][0];
        if (x <= hi && x >= lo) {
            // Two points at the same pitch give the upper point's value.
            if (hi == lo) return points[i][1];
            const float t = (x - lo) / (hi - lo);
            return points[i + 1][1] + (points[i][1] - points[i + 1][1]) * t;
        }
    }
    // Reached when no span contains x, as with a NaN or with points out of order.
    return points[5][1];
}

// Adds the target's offset to *out, so the caller must put a position there first. The offset
// turns with the target's root segment; without matrices it is applied along the world's axes. It
// also stores the current targetHeight in the camera.
void CAMERA_TargetPoint(Camera* camera, Vector* out) {
    camera->targetHeight = CAMERA_GetTargetHeight(camera);
    Vector offset(camera->targetOffsetX, camera->targetOffsetY, camera->targetHeight);
    if (camera->playerFlags & 0x10) offset.y = -80.0f;
    const Instance* target = camera->target;
    Vector turned = offset;
    const Matrix* root =
        target && target->matrices ? INSTANCE_SegmentMatrixAt(target, 0, "the camera's focus") : nullptr;
    if (root) MATH_TransformDirection(&turned, *root, offset);
    out->x += turned.x;
    out->y += turned.y;
    out->z += turned.z;
}

// Works out the point the view should look at, before lead and smoothing. The base is the target's
// root segment or, without matrices, its position; an eased height offset or a second target then
// changes it.
void CAMERA_ComputeFocus(Camera* camera, Vector* out) {
    Instance* target = camera->target;
    if (!target) {
        *out = camera->focus;
        return;
    }
    const uint32_t pf = camera->playerFlags;
    // With these flags the position of segment 3 is the focus as it stands: heights, offsets and
    // the second target are skipped.
    if (pf & 0x18000) {
        if (const Matrix* m = INSTANCE_SegmentMatrixAt(target, 3, "the camera's focus")) {
            *out = Vector(m->m[3][0], m->m[3][1], m->m[3][2]);
            return;
        }
    }
    const Matrix* root = target->matrices ? INSTANCE_SegmentMatrixAt(target, 0, "the camera's focus") : nullptr;
    Vector p = root ? Vector(root->m[3][0], root->m[3][1], root->m[3][2]) : target->position;
    float h = camera->focusHeight + (IsPlayer(target) ? camera->signalHeight : 0.0f);
    p.z += float(int32_t(INSTANCE_Query(target, kQueryHeightOffset)));
    const bool climbing = (pf & kCamPlayerHangOrClimb) && !(pf & CAMPLAYER_STICK_OFFSETS);
    int32_t kind = 9;
    float limit = 8.0f;
    if ((camera->flags & CAMERA_FLAG_TARGET_AIMS) && (pf & CAMPLAYER_STICK_OFFSETS) &&
        PLAYER_GetWeaponTargetInstance()) {
        h = 0.0f;
    } else if (!climbing) {
        if (camera->mode == CAMERA_MODE_FOLLOW || camera->mode == CAMERA_MODE_FOLLOW_RECENTRED)
            h += camera->curveHeight;
        // Follows the height outside climbing, so that the minimum taken during a climb starts
        // from the last normal value.
        M().lowestFocusHeight = p.z;
    } else {
        h = GENERAL_GetCameraBlock().climbHeight;
        kind = 3;
        limit = 32.0f;
        if (pf & 0x82000A) {
            // During these moves the base height can only go down, which keeps a distant view from
            // bobbing with the body. Up to a distance of 400 the real height is used, from 1000
            // the lowest one, and at 700 the middle of the two.
            M().lowestFocusHeight = std::fmin(M().lowestFocusHeight, p.z);
            const float low = M().lowestFocusHeight;
            if (camera->distance > 1000.0f)
                p.z = low;
            else if (camera->distance > 400.0f)
                p.z += (low - p.z) * (camera->distance - 400.0f) / 600.0f;
        } else {
            M().lowestFocusHeight = target->position.z;
            p.z = M().lowestFocusHeight;
        }
    }
    // The height offset is eased on its own, apart from the target's movement, so a changed
    // setting or the start of a climb doesn't make the focus jump.
    if (camera->cut)
        M().heightOffset = h;
    else
        CAMERA_ApproachWithRate(kind, &M().heightOffset, h, &M().heightVelocity, &M().heightAcceleration, limit);
    Instance* second = camera->secondTarget;
    if (second && second != target) {
        // In this branch the result is built from the player's position rather than p; the call
        // still refreshes targetHeight.
        CAMERA_TargetPoint(camera, &p);
        const Vector player(target->position.x, target->position.y,
                            target->position.z + GENERAL_GetCameraBlock().heightScale *
                                                     float(uint32_t(INSTANCE_Query(target, kQueryHeight))));
        const Vector s = second->position;
        const float o = MATH_Distance(s, player);
        const float t = camera->secondTargetRange;
        Vector screen;
        MATH_SetCurrentMatrix(camera->worldToScreen);
        MATH_ProjectToScreen(player, &screen);
        if (o < t && screen.y > 160.0f) {
            // The second target counts fully within half its range and fades out toward the end:
            // with a range of 1000, a distance of 750 gives 0.5. At 1 the focus is midway between
            // the two, at 0 it is the player, which matches the other branch.
            float v = o < t / 2.0f ? 1.0f : (t - o) / (t / 2.0f);
            v *= 1.0f - second->fade;
            *out = Vector((player.x + v * s.x + (1.0f - v) * player.x) / 2.0f,
                          (player.y + v * s.y + (1.0f - v) * player.y) / 2.0f,
                          (player.z + v * s.z + (1.0f - v) * player.z) / 2.0f);
        } else {
            *out = player;
        }
    } else {
        CAMERA_TargetPoint(camera, &p);
        // The height offset is limited by the distance: nothing up to 192 units, 202 at 1000. A
        // close camera would otherwise look past the target.
        const float reach = std::fmax(0.0f, camera->distance / 4.0f - 48.0f);
        p.z += std::clamp(M().heightOffset, -reach, reach);
        *out = p;
    }
    camera->lastFocusHeight = out->z;
}

void CAMERA_PlaceEye(Camera* camera, const Vector& angles) {
    // Advances the lens by one frame, so it must be called once per frame.
    const float eyeDistance = camera->distance * CAMERA_UpdateLensEffect(camera);
    CAMERA_OrbitPoint(&camera->desiredPosition, camera->focus, angles, eyeDistance);
    // The corrections below change position alone; desiredPosition keeps the plain orbit point.
    camera->position = camera->desiredPosition;
    camera->rotation = angles;
    Instance* target = camera->target;
    const float h = target ? float(uint32_t(INSTANCE_Query(target, kQueryHeight))) : 0.0f;
    const float x = camera->distance;
    // At four thirds of the target's height the method changes: nearer than that the eye is
    // raised, farther away the view is tilted. Both are 0 at the border, so the change doesn't
    // show.
    const float t = h * 4.0f / 3.0f;
    float pitchGoal = 0.0f, yawGoal = 0.0f;
    if (x < t) {
        const GeneralCameraBlock& g = GENERAL_GetCameraBlock();
        const float a = g.eyeHeightFactor + ((camera->flags & CAMERA_FLAG_RECENTRE) ? 0.08f : 0.0f);
        camera->position.z += 0.75f * (a - g.heightScale) * (t - x);
    } else if (x > 0.0f) {
        const float v = x < 2000.0f ? SafeDivide(x - t, 2000.0f - t) : 1.0f;
        const uint32_t pf = camera->playerFlags;
        float u = (camera->tiltBase + ((camera->mode == 0 || camera->mode == 2) ? camera->curveTilt : 0.0f)) * 0.001f;
        if ((pf & kCamPlayerHangOrClimb) && !(pf & CAMPLAYER_STICK_OFFSETS))
            u = GENERAL_GetCameraBlock().climbTilt * 0.001f;
        // As x is positive here, the result depends on the ratio alone. A tilt of 100 with v at 1
        // gives atan(0.075), about 4.3 degrees.
        pitchGoal = std::atan2(0.75f * u * v * x, x);
        yawGoal = std::atan2(camera->tiltSecond * 0.001f * v * x, x);
    }
    if (camera->cut || (camera->flags & kCameraCutFlags)) {
        camera->pitchTilt = pitchGoal;
        camera->yawTilt = yawGoal;
    } else {
        CAMERA_ApproachWithRate(9, &camera->pitchTilt, pitchGoal, &camera->pitchTiltVelocity, &camera->tiltAcceleration,
                                kMathPi / 1024.0f);
        CAMERA_ApproachWithRate(9, &camera->yawTilt, yawGoal, &camera->yawTiltVelocity, &camera->tiltAcceleration,
                                kMathPi / 1024.0f);
    }
    // Tilts and view offsets turn the view only. The orbit angles stay as they are, so the eye
    // doesn't move with them.
    camera->rotation.x += camera->pitchTilt;
    camera->rotation.z += camera->yawTilt;
    // The view offsets fade out close to the target: none up to 150, half at 225, full from 300.
    float w = 0.0f;
    if (x >= 300.0f)
        w = 1.0f;
    else if (x > 150.0f)
        w = (x - 150.0f) / 150.0f;
    camera->rotation.x += M().viewPitchOffset * w;
    camera->rotation.z += M().viewYawOffset * w;
    // The eye stands at the marker itself here, replacing the orbit position.
    if ((camera->playerFlags & CAMPLAYER_FULL_RECENTRE) && (camera->lookKinds & 0x70))
        camera->position = camera->markerAnchor;
}

void CAMERA_FollowCameraUpdate(Camera* camera) {
    CAMERA_UpdateStateSettings();
    camera->focusSpeed = 768.0f;
    // On a moving carrier, focus and eye are moved along first, so the smoothing only has to deal
    // with the player's own movement. The frame factor is capped at 2 to keep one long frame from
    // throwing the view ahead.
    if (IsPlayer(camera->target)) {
        Vector carrier(0.0f, 0.0f, 0.0f, 0.0f);
        PLAYER_GetCarrierVelocity(&carrier, nullptr);
        if (!carrier.IsNearZero()) {
            const float s = std::fmin(CAMERA_FrameFactor(), 2.0f);
            for (Vector* v : {&camera->focus, &camera->position}) {
                v->x += carrier.x * s;
                v->y += carrier.y * s;
                v->z += carrier.z * s;
            }
        }
    }
    CAMERA_ComputeFocus(camera, &camera->desiredFocus);
    // MarkerLook measures from the focus before Lead shifts it and must set markerDistance before
    // UpdatePitchAndDistance reads it. AutomaticYaw then works with the shifted focus.
    MarkerLook(camera);
    Lead(camera);
    UpdatePitchAndDistance(camera);
    AutomaticYaw(camera);
    // UpdatePitchAndDistance may just have changed curveHeight. A cut has no easing to catch up
    // with that, so the focus is computed again, this time without the lead.
    if (camera->cut) CAMERA_ComputeFocus(camera, &camera->desiredFocus);
    const uint32_t pf = camera->playerFlags;
    const bool aimsWithoutTurn = (camera->flags & CAMERA_FLAG_TARGET_AIMS) && !(camera->flags & CAMERA_FLAG_AIM_TURNS);
    if (aimsWithoutTurn || (camera->flags & CAMERA_FLAG_RECENTRE) || camera->targetInWater || (pf & CAMPLAYER_HANG)) {
        TrackTargetYaw(camera);
    } else if ((pf & 0x20) && !(camera->previousPlayerFlags & 0x20)) {
        // When this flag first appears, the yaw goal moves to the nearest quarter turn, unless it
        // is within 11.25 degrees already: 70 degrees go to 90, while 100 are left alone.
        const float quarter = kMathPi / 2.0f;
        const float r = std::fmod(CAMERA_WrapAngle(camera->rotation.z), quarter);
        const float correction = r > quarter / 2.0f ? quarter - r : -r;
        if (std::fabs(correction) > kMathPi / 16.0f)
            camera->targetAngles.z = CAMERA_WrapAngle(camera->rotation.z + correction);
    }
    // Done before the collision check, which would otherwise probe along the angles from before
    // the cut.
    if (camera->cut) {
        camera->distance = camera->targetDistance;
        camera->angles.x = camera->limitedPitch;
        camera->angles.z = camera->targetAngles.z;
        camera->focus = camera->desiredFocus;
    }
    if (!(camera->flags & kCameraCutFlags)) {
        // Probes to the larger of the two distances, so that walls are found both where the eye is
        // and where it wants to go.
        const float probe = std::fmax(camera->requestedDistance, camera->distance);
        camera->lastProbeDistance = camera->requestedDistance;
        Vector from = camera->desiredFocus;
        from.z += M().heightOffset;
        Vector eye;
        CAMERA_OrbitPoint(&eye, from, camera->angles, probe);
        camera->collisionState = CAMERA_CheckCollision(camera, eye, 0);
        if ((pf & CAMPLAYER_FULL_RECENTRE) && (camera->lookKinds & 0x70)) camera->collisionState = 0;
    }
    UpdateDistance(camera);
    UpdatePitch(camera);
    UpdateYaw(camera);
    SmoothFocus(camera);
    // A local copy, so the cap for close distances doesn't change the stored pitch, which comes
    // back as the distance grows.
    Vector angles(CAMERA_WrapSigned(camera->angles.x), camera->angles.y, camera->angles.z);
    camera->pitchAtLimit = 0;
    if (camera->distance < kNearDistance) {
        float largest = kClosePitch;
        if (camera->distance >= kCloseDistance) {
            // Between the two distances the cap moves from 10 degrees to the pitch itself: at 275,
            // a pitch of 30 degrees is held to 20.
            const float w = (camera->distance - kCloseDistance) * 0.004f;
            largest = kClosePitch * (1.0f - w) + angles.x * w;
        }
        if (angles.x > largest) {
            angles.x = largest;
            camera->pitchAtLimit = 1;
        }
    }
    CAMERA_PlaceEye(camera, angles);
    CAMERA_UpdateRoll(camera);
    const Instance* player = g_gameTracker.playerInstance;
    // cut counts frames. It isn't counted down while the player is in another unit than the
    // current one, so the view keeps jumping to its goals until the two agree.
    if (camera->cut && (!player || player->unitId == g_gameTracker.currentUnitId)) --camera->cut;
    // Comes last because it can change the mode and run another update.
    ReturnToMarker(camera);
}

// Starts the aiming view for the camera's own target; calls for other instances are ignored.
void CAMERA_BeginTargetAim(Camera* camera, Instance* instance) {
    if (!instance || instance != camera->target.Get()) return;
    auto aimDistances = [camera] {
        // limitedDistance is set as well, since UpdateDistance takes the smaller of the two and an
        // old wall limit would hold the eye in.
        camera->targetDistance = camera->limitedDistance = camera->requestedDistance = 1600.0f;
        camera->blendTime = 32;
        camera->blendAngles = 0;
        camera->flags |= CAMERA_FLAG_TARGET_AIMS;
    };
    if (camera->mode == CAMERA_MODE_TRACK) {
        // The track mode is saved for ReturnToMarker, which pops it after the aiming. The
        // distances are set after CAMERA_SetMode so that they stand whatever the mode change does.
        CAMERA_PushMode(camera, CAMERA_MODE_TRACK);
        camera->cut = 1;
        camera->fadeFrames = 5;
        CAMERA_SetMode(camera, CAMERA_MODE_FOLLOW);
        aimDistances();
        camera->returnToMarker = 1;
    } else if (camera->mode == CAMERA_MODE_PATH) {
        CAMERA_PushMode(camera, CAMERA_MODE_FOLLOW);
        camera->flags |= CAMERA_FLAG_TARGET_AIMS;
    } else {
        if (camera->mode == CAMERA_MODE_FOLLOW)
            CAMERA_FlipFocusToFront(camera);
        else
            CAMERA_SetMode(camera, CAMERA_MODE_FOLLOW);
        aimDistances();
    }
}

// The view that looks past the target at the point, turned by the general
// aiming angle.
float CAMERA_YawToPoint(const Camera* camera, const Vector& point) {
    const Instance* target = camera->target;
    // Without a target, the current focus takes its place.
    const Vector from = target ? target->position : camera->focus;
    return CAMERA_WrapAngle(CAMERA_YawBetween(point, from) + GENERAL_GetCameraBlock().aimAngle * kDegrees);
}

// Rebuilds the focus from the eye. The eye normally orbits the focus, so the reversed yaw and
// pitch lead back from the eye to the point in front of it. Using rotation includes the tilts, so
// the focus lies where the view really points.
void CAMERA_FlipFocusToFront(Camera* camera) {
    Vector angles = camera->rotation;
    angles.z += kMathPi;
    angles.x = -angles.x;
    CAMERA_OrbitPoint(&camera->focus, camera->position, angles, camera->distance);
}
