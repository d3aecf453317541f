#include "player/slow_motion.h"

#include <algorithm>
#include <cmath>

#include "camera/camera.h"
#include "core/math/angles.h"
#include "core/math/matrix.h"
#include "platform/pc/clock.h"
#include "player/equipment/aim_record.h"
#include "player/equipment_slots.h"
#include "player/targets/target_config.h"
#include "player/equipment/equipment.h"
#include "player/player_alignment.h"
#include "player/player_machine.h"
#include "player/player_object.h"
#include "player/player_tuning.h"
#include "player/targets/aim_point.h"
#include "player/targets/target_lists.h"
#include "player/weapon_state.h"
#include "world/game_tracker.h"
#include "world/instance/instance.h"
#include "world/instance/instance_messages.h"
#include "world/units/object_format.h"
#include "world/messages/message_catalogue.h"

namespace {

constexpr uint32_t kInstanceFlagNoManualTarget = 0x400000;
constexpr int32_t kNoSegment = 255;
constexpr int32_t kEventPhaseStart = 150, kEventArmEnded = 117, kEventCameraBack = 115;
constexpr int32_t kCameraSettingsAll = 263;
// Bit of her statistics byte: she was in a slow-motion aim.
constexpr uint8_t kStatisticSlowAim = 0x4;
// The aim block's value that limits how long she may aim in the phase.
constexpr int32_t kAimBlockPhaseLimit = 3;
// Real milliseconds to frames of 1/30 s.
constexpr float kFramesPerMillisecond = 0.03f;

SlowMotionClock s_clock = nullptr;
const SlowMotionKeyTable* s_keys = nullptr;
int8_t s_keyMode = 0;

Instance* Player() {
    return g_gameTracker.playerInstance.Get();
}

int32_t BaseState() {
    return g_playerStateMachine ? g_playerStateMachine->BaseIndex() : -1;
}

// The key's kind in the table; -1 when it is not there.
int32_t KeyKind(int16_t key) {
    if (!s_keys || !s_keys->keys) return -1;
    for (int32_t i = 0; i < s_keys->count; ++i)
        if (s_keys->keys[i].key == key) return s_keys->keys[i].kind;
    return -1;
}

bool InPhaseStates(int32_t base) {
    return base == 31 || base == 23 || base == 25 || base == 24;
}

// The phase's camera distances; a tuning without them (0 or less) leaves
// the camera alone, since a projection distance of 0 would draw nothing.
bool PhaseCameraTuned() {
    const PlayerTuning& t = g_playerTuningBlock;
    return t.Get(kTuningPhaseProjection) > 0.0f && t.Get(kTuningPhaseDistance) > 0;
}

void WriteCamera(float distance, float projection) {
    Camera& c = g_camera;
    c.distance = c.targetDistance = c.limitedDistance = c.requestedDistance = distance;
    c.distanceChanged = 1;
    c.projectionDistance = projection;
    CAMERA_SetProjectionDistance(&c, projection);
}

// The framing camera's fixed arguments: a view 90 degrees wide, level, a
// blend weight of a half, the eye a quarter turn's half off the line, her
// first segment.
constexpr float kFramingFov = 90.0f, kFramingPitch = 0.0f, kFramingWeight = 0.5f, kFramingAngle = 0.7853982f;
constexpr int32_t kFramingSegment = 1;
// Without a target she frames the point this far before her.
constexpr float kFramingUntargetedReach = 200.0f;

bool FramingCameraOn() {
    return g_playerTuningBlock.Get(kTuningFramingCamera) >= 0;
}

float ModelRadius(const Instance* instance) {
    const ObjectModel* model = instance->object ? OBJECT_GetModel(instance->object, instance->model) : nullptr;
    return model ? model->boundingRadius : 0.0f;
}

// How wide the two bodies spread as seen from the eye `back` units behind
// her along `line`, and the middle of the spread, both as turns from that
// line (radians). A body the eye stands in fills half a turn each way.
struct FramingSpread {
    float width, middle;
};

FramingSpread SpreadFrom(const FramingScene& s, const Vector& line, float back) {
    const float playerRadius = std::max(0.0f, s.playerRadius), targetRadius = std::max(0.0f, s.targetRadius);
    const float eyeX = s.player.x - back * line.x, eyeY = s.player.y - back * line.y;
    const Vector toTarget(s.target.x - eyeX, s.target.y - eyeY, 0.0f);
    const float targetDistance = std::sqrt(toTarget.x * toTarget.x + toTarget.y * toTarget.y);
    const float playerHalf = back > playerRadius ? std::asin(playerRadius / back) : kMathHalfPi;
    const float targetHalf = targetDistance > targetRadius ? std::asin(targetRadius / targetDistance) : kMathHalfPi;
    const float targetTurn = MATH_AngleDifference(MATH_HeadingOfVector(line), MATH_HeadingOfVector(toTarget));
    const float low = std::min(-playerHalf, targetTurn - targetHalf);
    const float high = std::max(playerHalf, targetTurn + targetHalf);
    return {high - low, (high + low) * 0.5f};
}

// Places the camera's free target where the framing's eye stands, turned
// the way it looks; false when nothing could be framed.
bool PlaceFramingTarget(float fovDegrees, float angle, int32_t segment) {
    Instance* player = Player();
    if (!player) return false;
    FramingScene scene{};
    // Her segment's second axis points behind her (she faces -y).
    Vector behind;
    if (const Matrix* m = player->matrices ? INSTANCE_SegmentMatrixAt(player, segment, nullptr) : nullptr) {
        scene.player = Vector(m->m[3][0], m->m[3][1], m->m[3][2]);
        behind = Vector(m->m[1][0], m->m[1][1], m->m[1][2]);
    } else {
        scene.player = player->position;
        Vector facing;
        MATH_DirectionFromHeading(&facing, player->rotation.z);
        behind = Vector(-facing.x, -facing.y, -facing.z);
    }
    TargetRecord* target = PLAYER_SelectWeaponTarget();
    Instance* aimed = target ? INSTANCE_RefGet(&target->instance) : nullptr;
    if (aimed) {
        scene.target = aimed->position;
        PLAYER_GetTargetPoint(&scene.target, target);
    } else {
        scene.target = Vector(scene.player.x - kFramingUntargetedReach * behind.x,
                              scene.player.y - kFramingUntargetedReach * behind.y,
                              scene.player.z - kFramingUntargetedReach * behind.z);
    }
    scene.playerRadius = ModelRadius(player);
    scene.targetRadius = aimed ? ModelRadius(aimed) : 0.0f;
    Vector eye;
    float heading = 0.0f;
    if (!PLAYER_SolveFramingPosition(scene, fovDegrees * kMathRadiansPerDegree, angle * 0.5f, &eye, &heading))
        return false;
    Instance* record = CAMERA_GetFreeTarget();
    record->position = eye;
    record->rotation = Vector(0.0f, 0.0f, heading);
    return true;
}

// Where the glide between the saved camera and the phase's stands: the
// phase's values once the ramp is over, the saved ones at its start.
float Glide(float phase, float saved, const PlayerFocus& f) {
    if (!(f.remaining > 0.0f) || !(f.total > 0.0f)) return phase;
    return phase + (saved - phase) * f.remaining / f.total;
}

}  // namespace

void PLAYER_SetSlowMotionClock(SlowMotionClock clock) {
    s_clock = clock;
}

uint64_t PLAYER_SlowMotionNow() {
    return s_clock ? s_clock() : PC_GetTimeMs();
}

void PLAYER_SetSlowMotionKeys(const SlowMotionKeyTable* table) {
    s_keys = table;
}

int8_t PLAYER_GetSlowMotionKeyMode() {
    return s_keyMode;
}

void PLAYER_StartSlowMotion(int16_t key) {
    if (!gPlayer) return;
    PlayerData& d = *gPlayer;
    if (!(d.controlFlags & PLAYERCTRL_FOCUS) || (d.controlFlags & PLAYERCTRL_LOCKED)) return;
    PLAYER_EndFocusMark();
    s_keyMode = 0;
    const int32_t kind = KeyKind(key);
    if (kind == 0) return;
    if (kind == 2) s_keyMode = 1;
    const PlayerTuning& t = g_playerTuningBlock;
    PlayerFocus& f = d.focus;
    d.controlFlags |= PLAYERCTRL_LOCKED;
    f.savedScale = g_gameTracker.timeScale;
    f.endScale = t.Get(kTuningSlowScale);
    f.remaining = f.total = float(t.Get(kTuningSlowPhaseFrames));
    f.startTime = int64_t(PLAYER_SlowMotionNow());
    if (FramingCameraOn()) {
        PLAYER_FindSplineMarker();
        PLAYER_FrameSlowMotionTarget(kFramingFov, kFramingPitch, kFramingWeight, kFramingAngle, kFramingSegment);
    }
    if (Instance* player = Player()) PLAYER_FireObjectEvent(player, kEventPhaseStart, kNoSegment, 0);
    d.controlFlags |= PLAYERCTRL_29;
    if (PhaseCameraTuned()) {
        CAMERA_SaveSettings(&g_camera, kCameraSettingsAll);
        f.savedProjection = g_camera.projectionDistance;
        f.savedDistance = g_camera.distance;
    }
    Instance* target = INSTANCE_RefGet(&f.target);
    if (target && !(target->flags & kInstanceFlagNoManualTarget))
        PLAYER_SetManualTarget(target, nullptr, int32_t(MSG_Query<kQueryTargetSegment>(target)));
}

void PLAYER_UpdateSlowMotion() {
    if (!gPlayer) return;
    PlayerData& d = *gPlayer;
    PlayerFocus& f = d.focus;
    if (d.controlFlags & PLAYERCTRL_FOCUS) {
        const int32_t top = PLAYER_TopStateIndex();
        if (top == 12 || top == 13 || top == 16) {
            PLAYER_CancelFocus();
            return;
        }
        if (top == 42 || top == 29) g_playerProgress.statistics |= kStatisticSlowAim;
        f.remaining -= g_gameTracker.timeMult;
        const float elapsed = f.total - f.remaining;
        const float ramp = float(g_playerTuningBlock.Get(kTuningSlowRampFrames));
        // A ramp of 0 frames reaches the focus scale at once.
        if (ramp > 0.0f && elapsed <= ramp)
            g_gameTracker.timeScale = f.savedScale + (f.endScale - f.savedScale) * elapsed / ramp;
        else
            g_gameTracker.timeScale = f.endScale;
        if (f.remaining > 0.0f) return;
        if (Instance* player = Player()) PLAYER_FireObjectEvent(player, kEventArmEnded, kNoSegment, 0);
        PLAYER_EndFocusMark();
        f.target = InstanceRef{};
    }
    // The real-time ramp; a clock that steps back counts as no time.
    const int64_t now = int64_t(PLAYER_SlowMotionNow());
    const int64_t delta = now > f.startTime ? now - f.startTime : 0;
    f.startTime = now;
    if (f.remaining > 0.0f) {
        f.remaining -= float(delta) * kFramesPerMillisecond;
        if (f.remaining <= 0.0f || f.total <= 0.0f) {
            f.remaining = 0.0f;
            g_gameTracker.timeScale = f.endScale;
        } else {
            g_gameTracker.timeScale = f.endScale + (f.savedScale - f.endScale) * f.remaining / f.total;
        }
    }
    const PlayerTuning& t = g_playerTuningBlock;
    const float phaseDistance = float(t.Get(kTuningPhaseDistance)), phaseProjection = t.Get(kTuningPhaseProjection);
    if (!(d.controlFlags & (PLAYERCTRL_29 | PLAYERCTRL_LOCKED))) {
        // After the phase the camera glides back in real time, then its
        // own settings return.
        if (!(d.controlFlags & PLAYERCTRL_FOCUS_ENDED) || !PhaseCameraTuned()) return;
        float distance = f.savedDistance, projection = f.savedProjection;
        if (f.remaining > 0.0f && f.total > 0.0f) {
            distance = f.savedDistance + (phaseDistance - f.savedDistance) * f.remaining / f.total;
            projection = f.savedProjection + (phaseProjection - f.savedProjection) * f.remaining / f.total;
        } else {
            CAMERA_RestoreSettings(&g_camera, kCameraSettingsAll);
            d.controlFlags &= ~PLAYERCTRL_FOCUS_ENDED;
            if (Instance* player = Player()) PLAYER_FireObjectEvent(player, kEventCameraBack, kNoSegment, 0);
        }
        WriteCamera(distance, projection);
        return;
    }
    if (PhaseCameraTuned())
        WriteCamera(Glide(phaseDistance, f.savedDistance, f), Glide(phaseProjection, f.savedProjection, f));
    // The framing follows both of them every frame of the phase camera.
    if ((d.controlFlags & PLAYERCTRL_29) && FramingCameraOn())
        PLAYER_UpdateSlowMotionFraming(kFramingFov, kFramingPitch, kFramingWeight, kFramingAngle, kFramingSegment);
    // Aiming longer than the weapon allows ends the phase as leaving the
    // aiming states does.
    const float limit = PLAYER_GetArmedAimBlock().values[kAimBlockPhaseLimit];
    const bool heldTooLong = d.aimController && d.aimController->aimTime > limit;
    if (!InPhaseStates(BaseState()) || heldTooLong) PLAYER_EndFocus();
}

bool PLAYER_SolveFramingPosition(const FramingScene& scene, float fov, float offset, Vector* position,
                                 float* heading) {
    const float dx = scene.target.x - scene.player.x, dy = scene.target.y - scene.player.y;
    const float length = std::sqrt(dx * dx + dy * dy);
    if (!(length > 0.0f) || !(fov > 0.0f)) return false;
    // The eye looks at her along `line`: the line from her to the aimed
    // point turned by the offset, so it stands behind her and to one side.
    Vector line;
    MATH_RotateXY(&line, Vector(dx / length, dy / length, 0.0f), offset);
    // The spread narrows as the eye backs away: find the nearest place
    // where it fits the view, doubling out and then halving in.
    float inside = std::max(1.0f, std::max(0.0f, scene.playerRadius)) * 2.0f;
    for (int32_t i = 0; i < 64 && SpreadFrom(scene, line, inside).width > fov; ++i) inside *= 2.0f;
    float outside = std::max(0.0f, scene.playerRadius);
    if (SpreadFrom(scene, line, outside).width <= fov) inside = outside;
    for (int32_t i = 0; i < 48 && inside - outside > 1e-4f * inside; ++i) {
        const float middle = (inside + outside) * 0.5f;
        if (SpreadFrom(scene, line, middle).width <= fov)
            inside = middle;
        else
            outside = middle;
    }
    const FramingSpread spread = SpreadFrom(scene, line, inside);
    *position = Vector(scene.player.x - inside * line.x, scene.player.y - inside * line.y, scene.player.z);
    float h = MATH_WrapAngle2Pi(MATH_HeadingOfVector(line) + spread.middle);
    if (h >= kMath2Pi) h = 0.0f;
    *heading = h;
    return true;
}

void PLAYER_FrameSlowMotionTarget(float fovDegrees, float pitchDegrees, float weight, float angle, int32_t segment) {
    Instance* record = CAMERA_GetFreeTarget();
    if (!PlaceFramingTarget(fovDegrees, angle, segment)) {
        // Nothing to frame: the camera follows from where she stands.
        if (Instance* player = Player()) {
            record->position = player->position;
            record->rotation = Vector(0.0f, 0.0f, player->rotation.z);
        }
    }
    Camera& c = g_camera;
    CAMERA_SaveSettings(&c, kCameraSettingsAll);
    CAMERA_SetMode(&c, CAMERA_MODE_FOLLOW);
    CAMERA_SetTarget(&c, record);
    CAMERA_SetPitch(&c, -MATH_TruncateToInt32(pitchDegrees * 4096.0f / 360.0f));
    CAMERA_CenterBehindTarget(&c);
    // The blend lasts the weight of the view's width in frames; the width
    // is the camera's own (from its projection distance over the 512-wide
    // drawing space), 30 degrees when that makes no sense, at most 90.
    float view = c.projectionDistance > 0.0f ? 2.0f * std::atan(256.0f / c.projectionDistance) / kMathRadiansPerDegree
                                             : 0.0f;
    if (!(view > 0.0f && view < 10000.0f)) view = 30.0f;
    view = std::min(view, 90.0f);
    CAMERA_SetBlendTime(&c, int32_t(std::lround(std::max(0.0f, weight) * view)));
}

void PLAYER_UpdateSlowMotionFraming(float fovDegrees, float, float, float angle, int32_t segment) {
    PlaceFramingTarget(fovDegrees, angle, segment);
}
