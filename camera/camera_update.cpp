/*
 * Runs the camera's frame and turns player input into camera motion. CAMERA_Update takes a waiting
 * marker, refreshes the projection, target motion, player flags, water and time scale, lets the
 * current mode's handler place the eye, and then applies the shake. CAMERA_FollowTarget handles
 * the sticks, mouse and buttons: it steers the yaw and pitch goals the handlers work from, and a
 * long hold enters look mode, aim mode or the free turn. The steps communicate through fields of
 * the camera and g_cameraModule, so their order matters.
 */
#include <cmath>

#include "camera/camera.h"
#include "camera/camera_math.h"
#include "camera/camera_effects.h"
#include "camera/camera_marker.h"
#include "camera/camera_player_views.h"
#include "camera/camera_options.h"
#include "camera/camera_settings.h"
#include "core/general_data.h"
#include "core/math/angles.h"
#include "core/trace/call_record.h"
#include "platform/pc/controllers.h"
#include "fx/screen_effect_start.h"
#include "player/look/look_input.h"
#include "player/player.h"
#include "player/equipment/equipment.h"
#include "player/player_machine.h"
#include "render/port/port.h"
#include "world/game_tracker.h"
#include "world/instance/instance.h"
#include "world/instance/instance_messages.h"
#include "world/instance/orbit_camera.h"
#include "world/messages/message_catalogue.h"

CameraPadInput g_cameraPad;
// Optional hooks for the two cine modes; RunHandler skips a null one.
CameraCineStep g_cameraStreamedCineStep;
CameraCineStep g_cameraCineStep;

namespace {

constexpr float kTwoPi = 2.0f * kMathPi;
constexpr uint32_t kWaterSurfaceFlag = 0x20000000;
constexpr float kTimeScaleStep = 0.025f;
constexpr float kDeadZone = 0.15f;
// Marks a yaw goal as absent. It lies far outside the wrapped angles and is compared exactly, so a
// goal must be cleared with this very constant.
constexpr float kNoGoal = -1000.0f;
constexpr uint32_t kCameraInputOff = 0x100000;
constexpr uint32_t kFreeTurnFlag = 0x1000;

// The free turn: a long hold turns the camera round the player by the stick.
struct FreeTurn {
    bool running;
    bool first;  // its first frame turns even without the stick
};
FreeTurn s_freeTurn;

// Undoes the start in CAMERA_FollowTarget: the pad state pushed there is popped here, so call it
// only while the free turn runs.
void EndFreeTurn() {
    PAD_PopState();
    s_freeTurn.running = false;
    g_gameTracker.gameFlags &= ~kFreeTurnFlag;
}

// The recentring goal, else the second yaw goal; either counts as the user
// turning the camera.
void ApproachYawGoals(Camera* camera) {
    float* goal = nullptr;
    // The recentring goal comes first; a second goal waits until it is gone. Both share one
    // velocity and acceleration, which is why these are zeroed on arrival.
    if (camera->centreGoal != kNoGoal) {
        goal = &camera->centreGoal;
        CAMERA_ApproachAngleValue(&camera->wantedYaw, camera->centreGoal, &camera->centreVelocity,
                                  &camera->centreAcceleration, 3.0f * kMathPi / 64.0f, 2.5f);
    } else if (camera->secondYawGoal != kNoGoal) {
        goal = &camera->secondYawGoal;
        CAMERA_ApproachAngle(7, &camera->wantedYaw, camera->secondYawGoal, &camera->centreVelocity,
                             &camera->centreAcceleration, kMathPi / 8.0f);
    }
    if (!goal) return;
    camera->targetAngles.z = camera->wantedYaw;
    camera->turnWord = 1;
    // Within pi/256, about 0.7 degrees, the goal counts as reached and is cleared, which stops the
    // approach on the next call.
    if (CAMERA_AngleSpan(camera->wantedYaw, *goal) < kMathPi / 256.0f) {
        *goal = kNoGoal;
        camera->centreVelocity = camera->centreAcceleration = 0.0f;
    }
}

float Length3(const Vector& v) {
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

// A waiting camera marker is taken, or deferred while the target aims.
void TakePendingMarker(Camera* camera) {
    if (!CAMERA_LoadPendingMarker(camera)) return;
    const int32_t mode = camera->marker.mode;
    if (mode == -1) return;
    Instance* player = g_gameTracker.playerInstance;
    // Taking the marker would pull the view away while the target aims, or in path mode when the
    // player's query asks for a delay. The mode and a copy are then parked in the camera, and the
    // live marker block is cleared.
    const bool defer = (camera->flags & CAMERA_FLAG_TARGET_AIMS) ||
                       (camera->mode == CAMERA_MODE_PATH && player && INSTANCE_Query(player, kQueryDefersMarker));
    if (defer) {
        camera->pendingMode = uint8_t(mode);
        camera->deferredMarker = camera->marker;
        camera->deferredMarker.cut = 1;
        camera->deferredValid = 1;
        CAMERA_ClearMarkerBlock(&camera->marker);
    } else {
        CAMERA_SetMode(camera, mode);
    }
}

void RampProjection(Camera* camera) {
    // Exact equality ends the ramp, so the projection is applied here only while it changes. A
    // rate of 0 jumps straight to the target.
    if (camera->projectionTarget == camera->projectionDistance) return;
    if (camera->projectionRate != 0.0f)
        CAMERA_ApproachWithRate(7, &camera->projectionDistance, camera->projectionTarget,
                                &g_cameraModule.projectionVelocity, &g_cameraModule.projectionAcceleration,
                                camera->projectionRate);
    else
        camera->projectionDistance = camera->projectionTarget;
    CAMERA_ApplyProjection(camera, camera->projectionDistance);
}

void TrackTarget(Camera* camera, float k) {
    Instance* target = camera->target;
    if (!target) return;
    // Last update's values must be saved before the new ones overwrite them; the movement v below
    // is their difference.
    camera->targetPreviousPosition = camera->targetPosition;
    camera->targetPreviousRotation = camera->targetRotation;
    camera->targetPosition = target->position;
    camera->targetRotation = target->rotation;
    // This compares the eye, not the target: the current position against the one CAMERA_Update
    // saved when its previous run began.
    camera->targetStill = !MATH_VectorsDiffer(camera->position, g_cameraModule.previousEye);
    const Vector v(camera->targetPosition.x - camera->targetPreviousPosition.x,
                   camera->targetPosition.y - camera->targetPreviousPosition.y,
                   camera->targetPosition.z - camera->targetPreviousPosition.z);
    const float ground = std::sqrt(v.x * v.x + v.y * v.y);
    // A very short frame would blow up the division, so below 0.01 both speeds read 0.
    camera->targetSpeed = k < 0.01f ? 0.0f : ground / k;
    camera->targetVerticalSpeed = k < 0.01f ? 0.0f : v.z / k;
    camera->targetStep = Length3(v);
    // A rotation of 0 faces along negative y: a step of (0, -10) then gives a forward value of 10.
    // Unlike targetSpeed, the forward and side values aren't divided by k, so they are distances
    // per update.
    const float facing = camera->targetRotation.z - kMathPi / 2.0f;
    camera->targetForwardSpeed = v.x * std::cos(facing) + v.y * std::sin(facing);
    // The target's sideways speed across the view.
    const float yaw = camera->angles.z;
    camera->targetSideSpeed = v.x * std::cos(yaw) + v.y * std::sin(yaw);
}

void UpdateWater(Camera* camera) {
    const PlayerCameraData* player = PLAYER_CameraData();
    // The eye counts as under water at or below the water level. Its position still comes from the
    // previous update, since the mode's handler runs later.
    bool under = player && player->hasWater && player->waterLevel >= camera->position.z;
    if (under && camera->mode == CAMERA_MODE_STREAMED_CINE && (player->waterFlags & kWaterSurfaceFlag)) under = false;
    // Keeps the low four bits, which CAMERA_CenterBehindTarget reads, and rebuilds the high four.
    camera->viewKinds = uint8_t((camera->viewKinds & 0x0F) | (under ? kCameraUnderWater : 0));
}

// Slow motion asked for by level code is held: the time scale comes back
// toward the target the time-scale services set.
void RecoverTimeScale() {
    GameTracker& t = g_gameTracker;
    const float step = kTimeScaleStep * t.realTimeMult;
    const float wanted = t.timeScaleTarget;
    // Snaps once less than a step remains, so the scale can't swing around the target; a zero step
    // snaps as well. From 0.5 to 1 with realTimeMult 1 takes 20 updates of 0.025.
    if (std::fabs(wanted - t.timeScale) < step || !(step > 0.0f))
        t.timeScale = wanted;
    else
        t.timeScale += wanted > t.timeScale ? step : -step;
}

void RunHandler(Camera* camera) {
    switch (camera->mode) {
        case CAMERA_MODE_FOLLOW:
        case CAMERA_MODE_FOLLOW_RECENTRED:
            CAMERA_FollowCameraUpdate(camera);
            break;
        case CAMERA_MODE_TRACK:
            CAMERA_FollowUpdate(camera);
            break;
        case CAMERA_MODE_PATH:
            CAMERA_PathCameraUpdate(camera);
            break;
        case CAMERA_MODE_LOOK:
            CAMERA_LookModeUpdate(camera);
            break;
        case CAMERA_MODE_ORBIT:
            WORLD_OrbitCamera(camera);
            break;
        case CAMERA_MODE_STREAMED_CINE:
            if (g_cameraStreamedCineStep) g_cameraStreamedCineStep(camera);
            // Applied on each update of this mode, after the hook, so a distance the hook has just
            // set takes effect in the same frame.
            CAMERA_ApplyProjection(camera, camera->projectionDistance);
            break;
        case CAMERA_MODE_CINE:
            if (g_cameraCineStep) g_cameraCineStep(camera);
            break;
        case CAMERA_MODE_AIM:
            CAMERA_AimModeUpdate(camera);
            break;
        case CAMERA_MODE_HELD_OBJECT:
            CAMERA_HeldObjectUpdate(camera);
            break;
        default:
            break;  // 1, 7, 8 to 10, 15 and numbers outside the sixteen
    }
}

// How far the eye moved starts a screen effect of the general data.
void MovedEffects(const Camera* camera, const Vector& before) {
    const GeneralCameraBlock& g = GENERAL_GetCameraBlock();
    const float moved = MATH_Distance(camera->position, before);
    for (const GeneralCameraMovedEffect& e : g.moved) {
        // The first match wins, so larger distances have to come first: with 500 before 100, a
        // move of 600 starts the first effect and one of 200 the second. An entry with distance 0
        // is off.
        if (e.distance > 0.0f && moved > e.distance) {
            FX_StartScreenEffect(e.effect[0], e.effect[1], e.effect[2]);
            return;
        }
    }
}

// Beyond a quarter of its travel, an axis leans the view by up to `speed`
// (pi/4096 units), against the stick's direction.
float StickOffsetGoal(float axis, float speed) {
    constexpr float kStickFree = 0.25f;
    if (!(std::fabs(axis) > kStickFree)) return 0.0f;
    // The travel from 0.25 to 1 is rescaled to 0 to 1, so the offset grows from zero without a
    // jump. With speed 512, a full axis gives pi/8 and an axis of 0.625 half of that, both with
    // the sign reversed.
    return -std::copysign(speed / 4096.0f * ((std::fabs(axis) - kStickFree) * 4.0f / 3.0f) * kMathPi, axis);
}

// The stick's view offsets of mode 3 (and of the player states that ask for
// them): both ease toward their goals, and back when the stick rests. A
// marker with a turn rate lets the stick take the camera from it for good.
void TurnViewOffsets(Camera* camera, float x, float y) {
    CameraModuleState& m = g_cameraModule;
    const float limit = camera->stickOffsetSpeed * kMathPi / 8192.0f;
    constexpr float kOffsetDivisor = 11.60498f;
    CAMERA_ApproachValue(&m.viewYawOffset, StickOffsetGoal(x, camera->stickYawSpeed) * 0.8f, &m.viewYawVelocity,
                         &m.viewYawAcceleration, limit, kOffsetDivisor);
    CAMERA_ApproachValue(&m.viewPitchOffset, StickOffsetGoal(y, camera->stickPitchSpeed), &m.viewPitchVelocity,
                         &m.viewPitchAcceleration, limit, kOffsetDivisor);
    // Tested at speed 1 and not at the camera's own speeds, so a camera whose stick speeds are 0
    // still notices the stick.
    const bool deflected = StickOffsetGoal(x, 1.0f) != 0.0f || StickOffsetGoal(y, 1.0f) != 0.0f;
    if (camera->mode == CAMERA_MODE_TRACK && deflected && camera->markerTuning.turnRate != 0.0f) m.giveWay = 2;
}

}  // namespace

float CAMERA_FrameFactor() {
    return g_gameTracker.timeMult;
}

void CAMERA_Update(Camera* camera) {
    TRACE_NoteCall("CAMERA_Update");
    // The eye before this update, kept for the distance moved and for previousEye.
    const Vector before = camera->position;
    // Latches the cut before the steps below look at it; the request flags are cleared only after
    // the handler, so it can still read them.
    if (camera->flags & kCameraCutFlags) camera->cut = 1;
    const float k = CAMERA_FrameFactor();
    TakePendingMarker(camera);
    RampProjection(camera);
    // Must run before CAMERA_ComputePlayerFlags, which reads the vertical speed set here.
    TrackTarget(camera, k);
    CAMERA_ComputePlayerFlags(camera);
    UpdateWater(camera);
    RecoverTimeScale();
    if (camera->mode != CAMERA_MODE_LOOK && camera->mode != CAMERA_MODE_AIM) CAMERA_UpdateTransition(camera);
    if (camera->cut && camera->mode != CAMERA_MODE_ORBIT) {
        // The fades start once per cut. fadeDone is rearmed only by an update without a cut in
        // path or streamed cine mode, so a cut that lasts several frames doesn't restart them.
        if (!g_cameraModule.fadeDone) {
            GFX_StartFade(100, 0, 0);
            GFX_StartFade(0, 10, 0);
            g_cameraModule.fadeDone = 1;
        }
    } else if (camera->mode == CAMERA_MODE_PATH || camera->mode == CAMERA_MODE_STREAMED_CINE) {
        g_cameraModule.fadeDone = 0;
    }
    RunHandler(camera);
    camera->flags &= ~kCameraCutFlags;
    // Needs the final position from the handler, as viewPoint is built from it.
    CAMERA_ApplyShakeOffset(camera);
    // The turn amount from CAMERA_FollowTarget serves one handler run and is then dropped.
    camera->turnAmount = 0;
    camera->followDelay = std::fmax(camera->followDelay - k, 0.0f);
    // A cut moves the eye in one jump, which would otherwise count as a large movement and start
    // an effect.
    if (!camera->cut && g_gameTracker.playState != PLAYSTATE_PAUSED && camera->mode != CAMERA_MODE_ORBIT)
        MovedEffects(camera, before);
    // Stored last because TrackTarget compares against the older value earlier in the update.
    g_cameraModule.previousEye = before;
}

// Translates the player's state and control flags into the camera's own flag word. Call it once
// per update: it also shifts the previous flags and the previous water state, so a second call
// would lose the changes between frames.
uint32_t CAMERA_ComputePlayerFlags(Camera* camera) {
    const int32_t state = PLAYER_TopStateIndex();
    const PlayerCameraData* player = PLAYER_CameraData();
    const uint32_t control = PLAYER_GetControlFlags();
    uint32_t f = 0;
    // State 59 gets neither flag from the controls. The hang control, or climbing with the lock,
    // sets the climb flag; climbing without the lock sets the hang flag.
    if (state != 59) {
        if (control & PLAYERCTRL_HANG)
            f |= CAMPLAYER_CLIMB;
        else if ((control & PLAYERCTRL_CLIMB) && state != 52)
            f |= (control & PLAYERCTRL_LOCK_CLIMB) ? CAMPLAYER_CLIMB : CAMPLAYER_HANG;
    }
    switch (state) {
        case 44:
            f |= 0x200;
            break;
        case 43:
        case 23:
            f |= 0x400;
            break;
        case 59:
            f |= 0x800;
            break;
        case 58:
        case 62:
            f |= 0x1000;
            break;
        case 55:
            f |= 0x2000;
            break;
        case 56:
            f |= 0x80000;
            break;
        case 39:
        case 40:
        case 41:
            if (!(camera->transitionFlags & 0x0C)) f |= 0x400080;
            break;
        case 54:
            f |= 0x10;
            // Added only out of the water, while the target isn't rising, and for climb kinds
            // other than 1 and 2.
            if (player && !player->swimming && camera->targetVerticalSpeed < 0.01f && player->climbKind != 1 &&
                player->climbKind != 2)
                f |= 0x4000;
            break;
        case 17:
            f |= 0x8000;
            break;
        case 33:
            f |= 0x40;
            break;
        case 35:
            f |= 0x40000;
            break;
        case 26:
            f |= 0x100000;
            break;
        case 3:
            f |= 0x200000;
            break;
        case -1:
        case 24:
        case 1:
            f |= 2;
            break;
        case 5:
            f |= 8;
            break;
        case 31:
            f |= 0x800000;
            break;
        case 16:
            f |= 0x4000000;
            break;
        case 18:
        case 21:
        case 46:
            f |= 0x10000;
            break;
        default:
            break;
    }
    // Bit 0x100 is left out when 0x80 is already set.
    if (player && player->mode == 6) f |= (f & 0x80) ? 2 : 0x102;
    // In modes 0 to 2 these transition bits suppress the hang and climb flags, whatever the
    // controls say.
    if (camera->mode >= 0 && camera->mode <= 2 && (camera->transitionFlags & 0x03)) f &= ~kCamPlayerHangOrClimb;
    Instance* target = camera->target;
    camera->targetWasInWater = camera->targetInWater;
    camera->targetInWater = target && INSTANCE_Query(target, kQueryInWater) ? 1 : 0;
    // Only the frame of entering the water resets the counter, which is why the old state is saved
    // first.
    if (camera->targetInWater && !camera->targetWasInWater) camera->turnCounter = 0;
    // Runs after the state flags so that a locked target overrides hanging and climbing.
    if (player && player->lockedTarget && !PLAYER_TestControlFlag29() && player->aim.tuning >= 0.0f) {
        f &= ~kCamPlayerHangOrClimb;
        f |= CAMPLAYER_LOCKED;
    }
    camera->previousPlayerFlags = camera->playerFlags;
    camera->playerFlags = f;
    return f;
}

void CAMERA_FollowTarget(Camera* camera, Instance* player) {
    TRACE_NoteCall("CAMERA_FollowTarget");
    const PlayerCameraData* data = PLAYER_CameraData();
    if (g_cameraInputWord & kCameraInputOff) return;
    // The flag is set although this file's free turn isn't running, so the camera leaves the input
    // alone.
    if ((g_gameTracker.gameFlags & kFreeTurnFlag) && !s_freeTurn.running) return;
    const float k = CAMERA_FrameFactor();
    const bool inputOff = camera->lockInput || (camera->transitionFlags & 0x30);
    // Blocked input also forgets a held button, so the hold branch below can't start or keep an
    // override.
    if (inputOff) camera->holdWords[0] = camera->holdWords[1] = 0;
    const bool hold = !inputOff && (camera->holdWords[0] || camera->holdWords[1]);
    const CameraPadInput& pad = g_cameraPad;
    float x =
        std::fabs(pad.rightX) <= kDeadZone ? 0.0f : (pad.rightX - std::copysign(kDeadZone, pad.rightX)) * 1.1764706f;
    // The yaw step below multiplies by k again, so a mouse movement turns the camera equally far
    // at any frame length.
    if (k > 0.0f) x += pad.mouseX / k;
    if (CAMERA_GetOption12()) x = -x;
    if (inputOff || (camera->playerFlags & CAMPLAYER_HOLDING)) x = 0.0f;
    float y = CAMERA_GetOption13() ? -pad.rightY : pad.rightY;
    if (inputOff) y = 0.0f;
    // Vertical movement or hanging withdraws the user's turn, and any value other than 1 is reset
    // to 0. The exception is state 59's flag with an idle left stick, which leaves the word as it
    // is.
    if (std::fabs(camera->targetVerticalSpeed) > 0.5f || camera->turnWord != 1 ||
        (camera->playerFlags & CAMPLAYER_HANG))
        if (!((camera->playerFlags & 0x800) && !pad.leftStickMoved)) camera->turnWord = 0;
    if (s_freeTurn.running) {
        if (!hold) {
            EndFreeTurn();
        } else if (!camera->holdWords[1]) {
            // Full deflection turns pi/128, about 1.4 degrees, per call. The first frame turns
            // that far even with a resting stick.
            const float step = (x == 0.0f && s_freeTurn.first) ? kMathPi / 128.0f : kMathPi / 128.0f * x;
            // All three yaws take the same step, so the gaps between them stay the same and
            // nothing has to catch up.
            camera->angles.z = CAMERA_WrapAngle(camera->angles.z + step);
            camera->rotation.z = CAMERA_WrapAngle(camera->rotation.z + step);
            camera->targetAngles.z = CAMERA_WrapAngle(camera->targetAngles.z + step);
        }
        s_freeTurn.first = false;
    }
    // A yaw goal would pull against the free turn, so it waits until that ends.
    if (!s_freeTurn.running) ApproachYawGoals(camera);
    const int32_t mode = camera->mode;
    const bool aims = (camera->flags & CAMERA_FLAG_TARGET_AIMS) != 0;
    if ((mode == 0 || mode == 2 || mode == 15) && !(camera->signalFlags & CAMERA_SIGNAL_NO_STICK_TURN) && !aims) {
        if (x != 0.0f) {
            // A full stick at k = 1 turns about 8.8 degrees.
            const float yaw = camera->targetAngles.z + x * k * 0.15339808f;
            camera->targetAngles.z = CAMERA_ClampYawToRange(camera, CAMERA_WrapAngle(yaw), 1);
            // Keeps the yaw goals' starting point on the clamped yaw, so a later approach doesn't
            // begin from an outdated angle.
            camera->wantedYaw = camera->targetAngles.z;
            camera->turnWord = 1;
            camera->turnAmount = int16_t(-4096.0f * x);
        } else if (pad.recentrePressed && !PLAYER_GetWeaponTargetInstance()) {
            CAMERA_CenterBehindTarget(camera, 0);
        }
        if (std::fabs(y) > 0.5f) {
            // Only the outer half of the stick's travel pitches: y = 1 with k = 1 gives pi/128. At
            // the pitch limit a negative y is ignored, while a positive one can still lead away
            // from it.
            const float step = (std::fabs(y) - 0.5f) * kMathPi / 128.0f * k * 2.0f;
            if (y > 0.0f || !camera->pitchAtLimit) camera->pitchOffset += y > 0.0f ? -step : step;
        }
        camera->pitchOffset = std::fmax(-kMathPi, std::fmin(kMathPi, camera->pitchOffset));
    }
    if (mode == CAMERA_MODE_TRACK || (camera->playerFlags & CAMPLAYER_STICK_OFFSETS)) TurnViewOffsets(camera, x, y);
    if ((g_cameraInputWord & 0x2000000) && (pad.zoomIn || pad.zoomOut)) {
        // A fixed step of 20 per call; zoomIn wins when both are pressed.
        camera->targetDistance += pad.zoomIn ? -20.0f : 20.0f;
        camera->targetDistance = std::fmax(200.0f, std::fmin(4096.0f, camera->targetDistance));
    }
    if (hold) {
        // Counting needs this flag, which the release branch below sets outside look and aim mode.
        // After leaving either of them, a fresh hold therefore has to follow an update without
        // one.
        if (camera->flags & CAMERA_FLAG_OVERRIDE_ENDED) {
            ++camera->overrideCounter;
            if (mode == CAMERA_MODE_LOOK)
                PLAYER_LookInputHook(player, &camera->lookTwist, &camera->lookHeadingShare, camera);
            if (mode == CAMERA_MODE_AIM) CAMERA_AimInput(camera, player);
            // From the fourth counted call on, state 30 enters aim mode and other states look
            // mode, if the player allows it.
            if (camera->overrideCounter > 3 && mode != CAMERA_MODE_LOOK && mode != CAMERA_MODE_AIM &&
                !(camera->signalFlags & CAMERA_SIGNAL_NO_OVERRIDE)) {
                if (PLAYER_TopStateIndex() == 30) {
                    CAMERA_EnterAimMode(camera, player);
                } else if (PLAYER_CanStartLook(player)) {
                    CAMERA_EnterLookMode(camera);
                    PLAYER_StartLook(player);
                }
            }
            // From the fifteenth counted call on, the option and player flag 2 allow the free
            // turn. The pad state pushed here is popped by EndFreeTurn.
            if (camera->overrideCounter > 14 && !s_freeTurn.running && g_cameraFreeTurnOption &&
                (camera->playerFlags & 2)) {
                PAD_PushState();
                s_freeTurn.running = true;
                s_freeTurn.first = true;
                g_gameTracker.gameFlags |= kFreeTurnFlag;
            }
        }
    } else {
        // Read before CAMERA_EndOverrideMode, which may change the mode.
        const bool wasHeld = camera->mode == CAMERA_MODE_LOOK || camera->mode == CAMERA_MODE_AIM;
        CAMERA_EndOverrideMode(camera);
        if (!wasHeld) camera->flags |= CAMERA_FLAG_OVERRIDE_ENDED;
    }
    (void)data;
}

// Clears velocities and accelerations along with the offsets, so the next easing in
// TurnViewOffsets starts from rest.
void CAMERA_ClearViewOffsets() {
    CameraModuleState& m = g_cameraModule;
    m.viewPitchOffset = m.viewYawOffset = 0.0f;
    m.viewPitchVelocity = m.viewYawVelocity = m.viewPitchAcceleration = m.viewYawAcceleration = 0.0f;
}

void CAMERA_CenterBehindTarget(Camera* camera, int32_t clearLook) {
    TRACE_NoteCall("CAMERA_CenterBehindTarget");
    if (camera->mode == CAMERA_MODE_FROZEN) {
        camera->turnWord = 0;
        return;
    }
    if (camera->playerFlags & kCamPlayerHangOrClimb) return;
    const Instance* target = camera->target;
    float goal;
    // The mask joins the flags of states 54, 55 and 56. In these cases the camera isn't sent
    // behind the target: the goal is the pending one, or else the current yaw, clamped to the
    // allowed range.
    if ((camera->viewKinds & 0x07) || (camera->playerFlags & 0x82010)) {
        goal = CAMERA_ClampYawToRange(camera, camera->centreGoal == kNoGoal ? camera->angles.z : camera->centreGoal, 0);
    } else {
        goal = CAMERA_WrapAngle((target ? target->rotation.z : camera->angles.z) + kMathPi);
        const float d = CAMERA_AngleDifference(goal, camera->angles.z);
        const float deadZone = 0.5235988f;
        if (std::fabs(d) > deadZone) {
            // Beyond 30 degrees a moving target pushes the goal further: a difference of 90
            // degrees at speed 150 adds (90 - 30) * 150 / 300 = 30 degrees.
            const float push = (std::fabs(d) - deadZone) * camera->targetSpeed / 300.0f;
            goal += d > 0.0f ? push : -push;
        }
    }
    camera->centreGoal = CAMERA_WrapAngle(goal);
    // The new goal starts from rest and replaces both older goals.
    camera->centreVelocity = camera->centreAcceleration = 0.0f;
    camera->secondYawGoal = kNoGoal;
    if (clearLook) camera->pitchOffset = 0.0f;
    // All yaws restart from where the camera points now, so the approach begins without a jump.
    camera->rotation.z = camera->targetAngles.z = camera->angles.z;
    camera->wantedYaw = camera->angles.z;
}

void CAMERA_UpdateRoll(Camera* camera) {
    if (camera->rollRate != 0.0f) {
        const float step = camera->rollRate * CAMERA_FrameFactor();
        // Ends exactly on the target once a step would reach or pass it, and rate 0 then stops the
        // motion. The sign of rollRate has to point toward rollTarget, since the step is added
        // without checking the direction.
        if (std::fabs(camera->rollTarget - camera->roll) <= std::fabs(step)) {
            camera->roll = camera->rollTarget;
            camera->rollRate = 0.0f;
        } else {
            camera->roll += step;
        }
        if (camera->roll >= kTwoPi) camera->roll -= kTwoPi;
    }
    // Copied on each call, even when no roll is running, so rotation.y follows a roll set
    // directly.
    camera->rotation.y = camera->roll;
}
