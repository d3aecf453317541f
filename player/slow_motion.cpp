#include "player/slow_motion.h"

#include "camera/camera.h"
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
#include "world/game_tracker.h"
#include "world/instance/instance.h"
#include "world/instance/instance_messages.h"

namespace {

constexpr uint32_t kInstanceFlagNoManualTarget = 0x400000;
constexpr uint32_t kQueryTargetSegment = 342;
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
    if (Instance* player = Player()) PLAYER_FireObjectEvent(player, kEventPhaseStart, kNoSegment, 0);
    d.controlFlags |= PLAYERCTRL_29;
    if (PhaseCameraTuned()) {
        CAMERA_SaveSettings(&g_camera, kCameraSettingsAll);
        f.savedProjection = g_camera.projectionDistance;
        f.savedDistance = g_camera.distance;
    }
    Instance* target = INSTANCE_RefGet(&f.target);
    if (target && !(target->flags & kInstanceFlagNoManualTarget))
        PLAYER_SetManualTarget(target, nullptr, int32_t(INSTANCE_Query(target, kQueryTargetSegment)));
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
    // Aiming longer than the weapon allows ends the phase as leaving the
    // aiming states does.
    const float limit = PLAYER_GetArmedAimBlock().values[kAimBlockPhaseLimit];
    const bool heldTooLong = d.aimController && d.aimController->aimTime > limit;
    if (!InPhaseStates(BaseState()) || heldTooLong) PLAYER_EndFocus();
}
