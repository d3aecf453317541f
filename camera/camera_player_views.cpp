/*
 * Places the camera for the three player views and turns the view angles for aiming. The look view
 * eases its distance, focus and angles toward goals, while the aim and held-object views work out
 * an eye point and a focus and then read the angles back from the line between them. Stick and
 * mouse input changes lookAngles, the assist may pull those angles toward a target, and the next
 * aim update builds the view from the result. The blend timers live in g_cameraModule and the
 * assist's lock in the player's camera data, so both outlast a frame.
 */
#include "camera/camera_player_views.h"

#include <algorithm>
#include <cmath>

#include "camera/camera.h"
#include "camera/camera_vectors.h"
#include "camera/camera_collision.h"
#include "camera/camera_effects.h"
#include "camera/camera_math.h"
#include "core/game_variables.h"
#include "core/math/angles.h"
#include "core/math/quaternion.h"
#include "player/player_camera.h"
#include "player/player_machine.h"
#include "player/targets/aim_point.h"
#include "player/targets/target_lists.h"
#include "player/targets/target_tests.h"
#include "render/port/port.h"
#include "world/game_tracker.h"
#include "world/instance/instance.h"
#include "world/instance/instance_messages.h"
#include "world/messages/message_catalogue.h"

namespace {

using camvec::Add;
using camvec::Length;
using camvec::Sub;
using camvec::Unit;

constexpr float kDegrees = kMathPi / 180.0f;
constexpr float kLookLockPitch = 0.6135923f;
constexpr float kSlowestLookTurn = 0.009203885f;
constexpr float kFarLook = 10000.0f;
constexpr int32_t kAimSegment = 5;
constexpr int32_t kAimingState = 30;
constexpr int32_t kHoldingState = 44;

// Goes through a quaternion, so an offset and the direction (0, -1, 0) turned by the same angles
// stay fixed relative to one another.
Vector Turned(const Vector& angles, const Vector& v) {
    Quaternion q;
    q.FromEuler(angles);
    Vector out;
    q.RotateVector(&out, v);
    return out;
}

float Frame() {
    return g_gameTracker.timeMult;
}

// The angles are kept in radians and reported in degrees, the yaw shifted by half a turn: a yaw of
// pi is stored as 0, a yaw of 0 as -180.
void ReportAngles(const Camera* camera) {
    GAMEVAR_Set(121, camera->targetAngles.z / kDegrees - 180.0f, false);
    GAMEVAR_Set(120, camera->targetAngles.x / kDegrees, false);
}

// The angles of the line from the eye to the focus: pitch up positive, the
// yaw of the view.
void LookAlong(Camera* camera) {
    const Vector d = Unit(Sub(camera->focus, camera->position));
    camera->distance = Length(Sub(camera->focus, camera->position));
    // The clamp keeps a rounding error in d.z from leaving the domain of asin, which would give
    // NaN. Taking a quarter turn off atan2 makes a line along +y yaw 0.
    camera->targetAngles =
        Vector(std::asin(std::clamp(d.z, -1.0f, 1.0f)), 0.0f, CAMERA_WrapAngle(std::atan2(d.y, d.x) - kMathPi / 2.0f));
    camera->rotation = camera->targetAngles;
    ReportAngles(camera);
}

// The two Bezier controls of the player's aim blend.
float Ease(float t) {
    const PlayerCameraData* player = PLAYER_CameraData();
    // Without player data the blend runs linearly.
    return player ? CAMERA_BezierEase(player->aim.ease[0], player->aim.ease[1], t) : t;
}

void SetFade(Instance* instance, float fade) {
    if (!instance) return;
    instance->fadeMode = 0;
    instance->fade = fade;
}

// The assist's weight of an offset: full inside the inner window, none at
// the outer edge.
float AssistWeight(float offset, float inner, float outer, float curve) {
    // With a curve of 2 the weight is 1 - 1/2 = 0.5 inside the inner window, 1 - 1/1.5 = 0.33
    // halfway out and 0 at the outer edge. Windows of equal size give g = 1 and so no pull, and d
    // = 0 is caught before the division.
    const float span = outer - inner;
    const float g = span != 0.0f ? std::clamp((std::fabs(offset) - inner) / span, 0.0f, 1.0f) : 1.0f;
    const float d = curve + g * (1.0f - curve);
    return d != 0.0f ? 1.0f - 1.0f / d : 0.0f;
}

}  // namespace

// Both pointers must be valid, as neither is tested here. The look speeds cleared are those of
// g_camera, whatever out points to.
void CAMERA_SetFocusFromInstance(Instance* instance, Vector* out) {
    *out = instance->position;
    out->z += float(uint32_t(INSTANCE_Query(instance, kQueryHeight)));
    g_camera.lookPitchVelocity = g_camera.lookYawVelocity = g_camera.lookAcceleration = 0.0f;
}

void CAMERA_LookModeUpdate(Camera* camera) {
    Instance* target = camera->target;
    if (!target) return;
    // The wanted focus is carried along by the target's own movement since the last frame instead
    // of being computed anew, so it has to be seeded first, as CAMERA_SetEyePoint does.
    camera->desiredFocus = Add(camera->desiredFocus, Sub(camera->targetPosition, camera->targetPreviousPosition));
    const float behind = CAMERA_WrapAngle(target->rotation.z + kMathPi);
    // A camera farther out than the look distance is brought in at once: distance, angles and
    // focus jump together and the eye is placed from them. The approach further down aims no
    // farther than lookDistance, so this does not repeat each frame.
    if (camera->distance > camera->lookDistance) {
        GFX_StartFade(100, 0, 0);
        GFX_StartFade(0, 10, 0);
        camera->distance = camera->lookDistance;
        camera->angles = camera->lookAngles;
        camera->angles.z = CAMERA_WrapAngle(camera->lookAngles.z + behind);
        camera->rotation = camera->angles;
        camera->focus = camera->savedFocus = camera->desiredFocus;
        CAMERA_OrbitPoint(&camera->position, camera->focus, camera->angles, camera->distance);
        CAMERA_SetProjectionDistance(camera, 512.0f);
    }
    // The fade grows as the eye closes in: 0 at a distance of 576 or more, 0.5 at 320 and 1 at 64
    // or less, where the target is also flagged hidden. The held object fades with the target so
    // that it doesn't hang in view alone.
    const float g = std::clamp(4096.0f - (camera->distance - 64.0f) * 8.0f, 0.0f, 4096.0f);
    SetFade(target, g / 4096.0f);
    if (const PlayerCameraData* player = PLAYER_CameraData()) SetFade(player->held.object, g / 4096.0f);
    if (g >= 4096.0f) target->flags |= INSTANCE_FLAG_HIDDEN;
    Vector probeEye;
    // The probe reaches out to the full look distance even when the camera is nearer. Testing just
    // the present short line would find it clear and let the camera move back out into the
    // obstacle.
    CAMERA_OrbitPoint(&probeEye, camera->focus, camera->angles, std::fmax(camera->distance, camera->lookDistance));
    if (CAMERA_CheckCollision(camera, probeEye, 1))
        CAMERA_ApproachWithRate(7, &camera->distance, std::fmin(camera->lookDistance, camera->limitedDistance),
                                &camera->distanceVelocity, &camera->distanceAcceleration, 512.0f);
    else
        CAMERA_ApproachWithRate(3, &camera->distance, camera->lookDistance, &camera->distanceVelocity,
                                &camera->distanceAcceleration, 32.0f);
    // On a cut the distance approached above is thrown away and the focus lands on its goal
    // without easing.
    if (camera->flags & CAMERA_FLAG_CUT) {
        camera->focus = camera->desiredFocus;
        camera->distance = camera->targetDistance;
    } else {
        CAMERA_ApproachVector(3, &camera->focus, camera->desiredFocus, &camera->focusVelocity,
                              &camera->focusAcceleration, 256.0f);
    }
    float pitch = camera->lookAngles.x;
    // Wrapped pitches between the cap and pi are held to the cap, so 0.8 becomes about 0.614.
    // Values of pi or more, which stand for the other direction, pass unchanged.
    if (camera->aimLock == 1) {
        const float wrapped = CAMERA_WrapAngle(pitch);
        if (wrapped > kLookLockPitch && wrapped < kMathPi) pitch = kLookLockPitch;
    }
    camera->targetAngles = Vector(pitch, camera->lookAngles.y, CAMERA_WrapAngle(camera->lookAngles.z + behind));
    ReportAngles(camera);
    const float saved = camera->savedDistance;
    // The turn gets faster the closer the camera has come: with a saved distance of 1000 and a
    // distance of 500 it is 0.5 * pi / 32, about 0.049. The floor covers a saved distance of 0 and
    // a camera at or beyond the saved distance, where the term would stop the turn or go negative.
    const float s = std::fmax(saved != 0.0f ? (1.0f - camera->distance / saved) * kMathPi / 32.0f : 0.0f,
                              kSlowestLookTurn);
    CAMERA_ApproachAngle(3, &camera->angles.z, camera->targetAngles.z, &camera->lookYawVelocity,
                         &camera->lookAcceleration, s);
    CAMERA_ApproachAngle(3, &camera->angles.x, camera->targetAngles.x, &camera->lookPitchVelocity,
                         &camera->lookAcceleration, s);
    camera->angles.y = camera->targetAngles.y;
    // The lens effect scales just the distance used for placing the eye. Storing it in
    // camera->distance would feed it into the next frame's approach.
    CAMERA_OrbitPoint(&camera->position, camera->focus, camera->angles,
                      camera->distance * CAMERA_UpdateLensEffect(camera));
    // With aimLock set the view direction follows the line between the focus saved on entry and
    // the eye, eased on its own speeds, instead of copying the orbit angles.
    if (camera->aimLock) {
        Vector toEye;
        CAMERA_AnglesBetween(&toEye, camera->savedFocus, camera->position);
        CAMERA_ApproachAngle(3, &camera->rotation.x, toEye.x, &camera->pitchVelocity, &camera->pitchAcceleration,
                             kMathPi / 32.0f);
        CAMERA_ApproachAngle(3, &camera->rotation.z, toEye.z, &camera->yawVelocity, &camera->yawAcceleration,
                             kMathPi / 32.0f);
    } else {
        camera->rotation = camera->angles;
    }
    // Taken before the tilt is added, so controlYaw holds the plain view yaw; swapping these steps
    // would put the tilt into it.
    camera->controlYaw = camera->rotation.z;
    CAMERA_ApproachWithRate(9, &camera->yawTilt, 0.0f, &camera->yawTiltVelocity, &camera->tiltAcceleration,
                            0.027611654f);
    camera->rotation.z = CAMERA_WrapAngle(camera->rotation.z + camera->yawTilt);
    camera->distanceChanged = 0;
}

// Needs the player's camera data and a target and otherwise leaves the camera as it was. Collision
// is tested on the blended eye, so the blend can't carry the camera through an obstacle the test
// reports.
void CAMERA_AimModeUpdate(Camera* camera) {
    const PlayerCameraData* player = PLAYER_CameraData();
    Instance* target = camera->target;
    if (!player || !target) return;
    if (camera->flags & CAMERA_FLAG_CUT) camera->distance = camera->targetDistance;
    const Matrix* m = target->matrices ? INSTANCE_SegmentMatrixAt(target, kAimSegment, "the aim view") : nullptr;
    // Row 3 of the segment's matrix is its translation. A target without matrices falls back to
    // its own position.
    Vector aimPoint = m ? Vector(m->m[3][0], m->m[3][1], m->m[3][2]) : target->position;
    aimPoint.z += player->aim.pointHeight;
    camera->desiredPosition = Add(aimPoint, Turned(camera->lookAngles, player->aim.offset));
    // The eye is offset from the aim point but looks at a spot lookDistance ahead of that point,
    // so the view line and the aim line meet there. The focus is then set on the view line at
    // targetDistance from the eye.
    const Vector look = Add(aimPoint, Turned(camera->lookAngles, Vector(0.0f, -1.0f, 0.0f)), player->aim.lookDistance);
    camera->desiredFocus = Add(camera->desiredPosition, Unit(Sub(look, camera->desiredPosition)), camera->targetDistance);
    float& timer = g_cameraModule.aimBlend;
    if (timer > 0.0f) timer -= Frame();
    camera->blendTime = int32_t(std::fmax(timer, 0.0f));
    if (timer > 0.0f && player->aim.blendTime > 0) {
        // The timer counts down, so with a blend time of 10 and 4 left the share is Ease(0.6). It
        // is applied from where the eye and focus are now, not from where the blend began, so the
        // steps compound toward the goal.
        const float t = Ease(1.0f - timer / float(player->aim.blendTime));
        camera->desiredPosition = Add(camera->position, Sub(camera->desiredPosition, camera->position), t);
        camera->focus = Add(camera->focus, Sub(camera->desiredFocus, camera->focus), t);
    } else {
        camera->focus = camera->desiredFocus;
    }
    if (CAMERA_CheckCollision(camera, camera->desiredPosition, 1))
        camera->position = Add(camera->desiredFocus, Unit(Sub(camera->desiredPosition, camera->desiredFocus)),
                               camera->limitedDistance);
    else
        camera->position = camera->desiredPosition;
    // Has to come last, because it derives distance, angles and rotation from the final eye and
    // focus.
    LookAlong(camera);
}

// Built like the aim view but around the held object, with its own timer and no collision test.
void CAMERA_HeldObjectUpdate(Camera* camera) {
    const PlayerCameraData* player = PLAYER_CameraData();
    if (!player || !player->held.object) return;
    const PlayerHeldCamera& held = player->held;
    if (camera->flags & CAMERA_FLAG_CUT) camera->distance = camera->targetDistance;
    Vector point = held.object->position;
    point.z += held.viewHeight;
    // Kind 3 ignores the held pitch and stays level; the yaw is the sum of the two aim angles.
    const Vector angles(held.kind == 3 ? 0.0f : held.pitch, 0.0f, held.aimAngles[0] + held.aimAngles[1]);
    camera->desiredPosition = Add(point, Turned(angles, held.viewOffset));
    const Vector look = Add(point, Turned(angles, Vector(0.0f, -1.0f, 0.0f)), kFarLook);
    camera->desiredFocus = Add(camera->desiredPosition, Unit(Sub(look, camera->desiredPosition)), camera->targetDistance);
    float& timer = g_cameraModule.heldBlend;
    if (timer > 0.0f) timer -= Frame();
    if (timer > 0.0f && held.blendLength > 0) {
        const float t = Ease(1.0f - timer / float(held.blendLength));
        camera->position = Add(camera->position, Sub(camera->desiredPosition, camera->position), t);
        camera->focus = Add(camera->focus, Sub(camera->desiredFocus, camera->focus), t);
    } else {
        camera->position = camera->desiredPosition;
        camera->focus = camera->desiredFocus;
    }
    LookAlong(camera);
    camera->angles = camera->targetAngles;
}

void CAMERA_AimInput(Camera* camera, Instance*) {
    const PlayerCameraData* player = PLAYER_CameraData();
    if (!player) return;
    const CameraPadInput& pad = g_cameraPad;
    const bool inputOn = !camera->lockInput && !(camera->transitionFlags & 0x30);
    // The stick pushed farther wins on each axis, and the right one wins a tie.
    const auto larger = [](float a, float b) { return std::fabs(a) >= std::fabs(b) ? a : b; };
    const float sx = GAMEVAR_Get(14), sy = GAMEVAR_Get(15);
    const float h = inputOn ? larger(pad.rightX, pad.leftX) * sx : 0.0f;
    const float v = inputOn ? larger(pad.rightY, pad.leftY) * sy : 0.0f;
    const float k = Frame();
    const float pitchSpeed = player->aim.pitchSpeed * kDegrees, yawSpeed = player->aim.yawSpeed * kDegrees;
    camera->lookAngles.x += pitchSpeed * k * v;
    camera->lookAngles.z -= yawSpeed * k * h;
    // Mouse movement isn't scaled by the frame factor as the stick terms are, and counts at twice
    // their speed.
    if (inputOn) {
        camera->lookAngles.x += pitchSpeed * 2.0f * pad.mouseY * sy;
        camera->lookAngles.z -= yawSpeed * 2.0f * pad.mouseX * sx;
    }
    camera->lookAngles.z = CAMERA_WrapAngle(camera->lookAngles.z);
    // The assist runs only while a stick is deflected, so mouse movement alone gets no pull.
    if (h != 0.0f || v != 0.0f) CAMERA_AimAssist(&camera->lookAngles);
    const float lo = player->aim.pitchLimits[0] * kDegrees, hi = player->aim.pitchLimits[1] * kDegrees;
    // Limiting after the assist keeps its pull inside the pitch range too. Limits in the wrong
    // order are skipped, since std::clamp is undefined for them.
    if (lo <= hi) camera->lookAngles.x = std::clamp(camera->lookAngles.x, lo, hi);
}

// Takes the nearest candidate by distance, not the one best centred, among those inside both outer
// windows with a line of sight. The pull starts when the same candidate comes out best in two runs
// in a row.
void CAMERA_AimAssist(Vector* lookAngles) {
    PlayerCameraData* player = PLAYER_CameraData();
    const int32_t state = PLAYER_TopStateIndex();
    if (!player || (state != kAimingState && state != kHoldingState)) return;
    PlayerAimAssist& assist = player->assist;
    Vector origin = g_camera.position;
    static constexpr int32_t kAiming[] = {0, 1, 2, 3, 7, 8};
    static constexpr int32_t kHolding[] = {0, 1, 7};
    const int32_t* categories = kAiming;
    int32_t categoryCount = 6;
    if (state == kHoldingState) {
        const Instance* object = player->held.object;
        const Matrix* m = object && object->matrices
                              ? INSTANCE_SegmentMatrixAt(object, object->centreSegment, "the aim assist")
                              : nullptr;
        if (m)
            origin = Vector(m->m[3][0], m->m[3][1], m->m[3][2]);
        else if (object)
            origin = object->position;
        categories = kHolding;
        // With aimingKind set just the first category, 0, is searched.
        categoryCount = player->held.aimingKind ? 1 : 3;
    }
    Instance* best = nullptr;
    float bestDistance = 0.0f;
    float bestOffsets[2] = {0.0f, 0.0f};
    for (int32_t c = 0; c < categoryCount; ++c) {
        int32_t count = 0;
        TargetCandidate** list = nullptr;
        PLAYER_ListCategoryCandidates(categories[c], &count, &list);
        for (int32_t i = 0; i < count; ++i) {
            Instance* candidate = INSTANCE_RefGet(&list[i]->instance);
            if (!candidate) continue;
            Vector point = candidate->position;
            PLAYER_GetTargetPoint(&point, list[i]);
            Vector towards;
            CAMERA_AnglesBetween(&towards, origin, point);
            const float yaw = CAMERA_AngleDifference(towards.z, lookAngles->z);
            const float pitch = CAMERA_AngleDifference(towards.x, lookAngles->x);
            if (std::fabs(yaw) >= assist.yawOuter || std::fabs(pitch) >= assist.pitchOuter) continue;
            const float distance = Length(Sub(point, origin));
            // The distance test comes before the line-of-sight test, so that one runs just for
            // candidates that could win. At equal distance the earlier candidate stays.
            if (best && distance >= bestDistance) continue;
            if (!TARGET_HasLineOfSight(g_gameTracker.playerInstance, origin, list[i], nullptr)) continue;
            best = candidate;
            bestDistance = distance;
            bestOffsets[0] = yaw;
            bestOffsets[1] = pitch;
        }
    }
    // On a yaw offset of 0.1 a weight of 0.5 turns the look by 0.05. When the best candidate
    // differs from a lock already held, neither branch runs and the previous offsets are applied
    // once more; with no lock they are zeroed.
    if (best && best == assist.lock) {
        assist.offsets[0] =
            bestOffsets[0] * AssistWeight(bestOffsets[0], assist.yawInner, assist.yawOuter, assist.yawCurve);
        assist.offsets[1] =
            bestOffsets[1] * AssistWeight(bestOffsets[1], assist.pitchInner, assist.pitchOuter, assist.pitchCurve);
    } else if (!assist.lock) {
        assist.offsets[0] = assist.offsets[1] = 0.0f;
    }
    lookAngles->z = CAMERA_WrapAngle(lookAngles->z + assist.offsets[0]);
    lookAngles->x += assist.offsets[1];
    assist.lock = best;
    assist.lookAngles = *lookAngles;
}

void CAMERA_ClearAimAssist() {
    if (PlayerCameraData* player = PLAYER_CameraData()) {
        player->assist.lock = nullptr;
        player->assist.offsets[0] = player->assist.offsets[1] = 0.0f;
        player->assist.lookAngles = Vector(0.0f, 0.0f, 0.0f);
    }
}

int32_t CAMERA_GetAimBlendTime(const Camera* camera) {
    return camera->holdWords[1] ? camera->blendTime : 0;
}

// Seeds focus and desiredFocus with the same point, so the look view's focus approach starts with
// no gap to close.
void CAMERA_SetEyePoint(Instance* instance, Vector* record) {
    if (!instance || !record) return;
    CAMERA_SetFocusFromInstance(instance, record);
    g_camera.desiredFocus = g_camera.focus = *record;
    g_camera.lookAngles = Vector(0.0f, 0.0f, 0.0f);
    g_camera.lookSpeed = 0.0f;
}
