/*
 * Switches a camera between its modes and keeps what it needs to come back. CAMERA_SetMode runs
 * the old mode's leaving work and then the new mode's entry, which reads the settings waiting in
 * the marker block. CAMERA_PopMode runs a deferred change if one waits, else returns to the top of
 * a three-deep stack, whose marker modes carry a snapshot of their state. Distances have a stack
 * of their own. Look and aim have their own entry functions and end through
 * CAMERA_EndOverrideMode, which pops. The setters at the end write single values, at once or for
 * blending.
 */
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "camera/camera.h"
#include "camera/camera_math.h"
#include "camera/camera_effects.h"
#include "camera/camera_marker.h"
#include "camera/camera_player_views.h"
#include "camera/camera_settings.h"
#include "core/general_data.h"
#include "core/math/angles.h"
#include "core/trace/call_record.h"
#include "core/util/random.h"
#include "platform/host/host.h"
#include "player/player.h"
#include "render/port/port.h"
#include "world/game_tracker.h"
#include "world/instance/instance.h"
#include "world/instance/instance_messages.h"
#include "world/units/stream_units.h"
#include "world/messages/message_catalogue.h"

// The functions without a camera argument, such as CAMERA_SetRoll and CAMERA_HoldLook, act on this
// one.
Camera g_camera;
CameraModuleState g_cameraModule;

namespace {

constexpr float kTwoPi = 2.0f * kMathPi;
// Integer angles count 4096 to the turn, so 1024 is a quarter turn. The next constant is the
// inverse, 4096 / 2π.
constexpr float kUnitsToRadians = kTwoPi / 4096.0f;
constexpr float kRadiansToUnits = 651.8986f;
constexpr float kStartPitch = 6.195919f;  // 355 degrees
constexpr int32_t kStartBlendTime = 8;
constexpr float kStartFocusSpeed = 200.0f;
constexpr float kLookDistance = 2000.0f;
constexpr int16_t kLookTurnCounter = 8;
constexpr float kNoStick = -1000.0f;
constexpr float kLowFocusScale = 0.32f;
constexpr int16_t kEndOverrideFade = 5;

bool IsOneOf(int32_t mode, std::initializer_list<int32_t> modes) {
    for (int32_t m : modes)
        if (m == mode) return true;
    return false;
}

void PushDistance(Camera* camera, float value) {
    // The top is the index of the newest entry, -1 when empty. When full, the oldest is dropped:
    // a, b, c plus d becomes b, c, d, with the top set to 1 so that the increment below lands on
    // slot 2.
    if (camera->distanceStackTop >= 2) {
        camera->distanceStack[0] = camera->distanceStack[1];
        camera->distanceStack[1] = camera->distanceStack[2];
        camera->distanceStackTop = 1;
    }
    camera->distanceStack[++camera->distanceStackTop] = value;
}

bool PopDistance(Camera* camera, float* value) {
    // On an empty stack the output is left untouched, so callers must look at the result.
    if (camera->distanceStackTop < 0) return false;
    *value = camera->distanceStack[camera->distanceStackTop--];
    return true;
}

// The follow camera's distance and angles kept for the mode that comes back.
void SaveFollow(Camera* camera) {
    // Distance and pitch are kept as the targets being approached, the yaw as it currently stands.
    // RetakePlayer brings all three back.
    PushDistance(camera, camera->targetDistance);
    camera->savedPitch = camera->targetAngles.x;
    camera->savedYaw = camera->angles.z;
}

void ClearFocusSmoothing(Camera* camera) {
    camera->focusVelocity = camera->focusAcceleration = Vector(0.0f, 0.0f, 0.0f);
    camera->eyeVelocity = camera->eyeAcceleration = Vector(0.0f, 0.0f, 0.0f);
}

// A marker camera hands over: the follow angles take the view.
void LeaveMarkerMode(Camera* camera, bool full) {
    // The snapshot must come first, since it copies the angles that the next line overwrites.
    CAMERA_SnapshotFollowState(camera);
    camera->targetAngles = camera->angles = camera->rotation;
    // Measured between the actual eye and focus, so the follow camera starts from the view the
    // marker camera left.
    camera->distance = MATH_Distance(camera->position, camera->focus);
    camera->rollTarget = camera->roll = camera->rollRate = 0.0f;
    if (!full) return;
    camera->overrideCounter = 0;
    camera->lastStick[0] = camera->lastStick[1] = kNoStick;
    camera->lookAngles = Vector(0.0f, 0.0f, 0.0f);
}

void ClearModuleOffsets() {
    CAMERA_ClearViewOffsets();
    g_cameraModule.pullSpeed = g_cameraModule.pullVelocity = g_cameraModule.pullAcceleration = 0.0f;
}

const PlayerHeldCamera* HeldCamera() {
    // Points into the player's own data rather than a copy, and is null when there is no player
    // camera data.
    const PlayerCameraData* data = PLAYER_CameraData();
    return data ? &data->held : nullptr;
}

// Mode 14's zoom: entering scales the projection by the held object's
// factor over its first frame count; leaving brings back the projection
// the camera had when it entered, over the second.
void ZoomForHeldObject(Camera* camera) {
    const PlayerHeldCamera* held = HeldCamera();
    // Stored before the null test, so leaving has a projection to return to even if no held data
    // was found.
    g_cameraModule.heldProjectionBase = camera->projectionTarget;
    if (!held) return;
    camera->projectionTarget *= held->zoomFactor;
    // With both distances at 320, a factor of 1.5 and 10 frames, the target is 480 and the rate 16
    // per frame. Zero frames would divide by zero, so that case jumps.
    if (held->zoomFrames[0] != 0)
        camera->projectionRate = (camera->projectionTarget - camera->projectionDistance) / float(held->zoomFrames[0]);
    else
        CAMERA_SetProjectionDistance(camera, camera->projectionTarget);
}

void UnzoomFromHeldObject(Camera* camera) {
    const PlayerHeldCamera* held = HeldCamera();
    const float base = g_cameraModule.heldProjectionBase;
    // Written as a negated test so that NaN is turned away along with zero and negative bases.
    if (!(base > 0.0f)) return;
    camera->projectionTarget = base;
    // Both frame counts must be set: a zoom that came in as a jump also goes out as one.
    if (held && held->zoomFrames[0] != 0 && held->zoomFrames[1] != 0)
        camera->projectionRate = (camera->projectionTarget - camera->projectionDistance) / float(held->zoomFrames[1]);
    else
        CAMERA_SetProjectionDistance(camera, camera->projectionTarget);
}

// Runs while camera->mode is still the old mode and the marker block is still full. Pushes made
// here are what a later CAMERA_PopMode comes back to.
void Leave(Camera* camera, int32_t old, int32_t next, int32_t startBlend) {
    switch (old) {
        case CAMERA_MODE_FOLLOW:
        case CAMERA_MODE_RECENTRE:
        case CAMERA_MODE_FOLLOW_RECENTRED:
        case CAMERA_MODE_FROZEN:
            // Going to the track camera pushes nothing; the path, the cinematics and the frozen
            // view push the old mode with its distance and angles.
            if (next == CAMERA_MODE_TRACK) {
                ClearFocusSmoothing(camera);
            } else if (IsOneOf(next,
                               {CAMERA_MODE_PATH, CAMERA_MODE_STREAMED_CINE, CAMERA_MODE_CINE, CAMERA_MODE_FROZEN})) {
                CAMERA_PushMode(camera, old);
                SaveFollow(camera);
            }
            break;
        case CAMERA_MODE_TRACK:
            // Must precede LeaveMarkerMode, which overwrites the angles and distance that the push
            // saves. It also happens from track to track, so the earlier marker can return.
            CAMERA_PushMode(camera, CAMERA_MODE_TRACK);
            if (next != CAMERA_MODE_TRACK) LeaveMarkerMode(camera, true);
            break;
        case CAMERA_MODE_PATH:
            // The path camera is not pushed, so a later pop goes to whatever was stacked before
            // it.
            if (next != CAMERA_MODE_PATH) LeaveMarkerMode(camera, false);
            break;
        case CAMERA_MODE_LOOK:
        case CAMERA_MODE_AIM:
            // This pops, so camera->mode is afterwards the mode that lay under look or aim.
            // Pushing it again keeps it stacked beneath the mode being entered.
            CAMERA_EndOverrideMode(camera);
            CAMERA_PushMode(camera, camera->mode);
            if (IsOneOf(next, {CAMERA_MODE_PATH, CAMERA_MODE_STREAMED_CINE, CAMERA_MODE_CINE})) {
                // Ending the override may have reset the blend time, so the value from before the
                // change is put back.
                camera->blendTime = startBlend;
                camera->lastStick[0] = camera->lastStick[1] = kNoStick;
                // SaveFollow keeps the current yaw, so that is first set to the target yaw.
                camera->angles.z = camera->targetAngles.z;
                SaveFollow(camera);
            }
            camera->turnCounter = 0;
            camera->turnWord = 0;
            break;
        case CAMERA_MODE_HELD_OBJECT:
            UnzoomFromHeldObject(camera);
            break;
        default:
            break;
    }
}

void EnterFollow(Camera* camera, int32_t old, int32_t next) {
    CAMERA_ClearStickTurn(camera);
    // The recentre mode is only a request: it is stored as the recentred follow mode with the
    // recentre flag raised.
    if (next == CAMERA_MODE_RECENTRE) {
        camera->mode = CAMERA_MODE_FOLLOW_RECENTRED;
        camera->flags |= CAMERA_FLAG_RECENTRE;
        camera->targetDistance = kCameraStartDistance;
        camera->turnAmount = 0;
    } else {
        camera->mode = int16_t(next);
        camera->flags &= ~CAMERA_FLAG_RECENTRE;
    }
    // This is a reference, not a copy, so everything needed from the block must be read before it
    // is cleared further down.
    const CameraMarkerBlock& marker = camera->marker;
    camera->lockInput = marker.lockInput;
    camera->cut = marker.cut;
    camera->leadFactor = float(marker.leadFactor);
    camera->returnToMarker = 0;
    // Tests the blend time left by the previous mode, so it has to stand before the line that
    // replaces it.
    if (camera->blendTime == 0 || marker.cut) {
        camera->flags |= CAMERA_FLAG_CUT_SETTLE;
        CAMERA_SetStickTurnActive(camera);
    }
    // A marker blend time of 0 stands for the default of 8 and does not mean an instant change.
    camera->blendTime = marker.blendTime ? marker.blendTime : kStartBlendTime;
    // The desired focus still holds the marker camera's value, so it is computed anew for the
    // target.
    if ((old == CAMERA_MODE_TRACK || old == CAMERA_MODE_PATH) && camera->target)
        CAMERA_ComputeFocus(camera, &camera->desiredFocus);
    CAMERA_ClearMarkerBlock(&camera->marker);
    ClearModuleOffsets();
    if (old == CAMERA_MODE_HELD_OBJECT)
        CAMERA_SetSettingsDirtyHeld();
    else
        CAMERA_SetSettingsDirty();
}

// Returns false when the change waits for the next pop.
bool EnterMarker(Camera* camera, int32_t next) {
    // While the target aims, any marker mode but the path is put aside: number and block are
    // copied, and CAMERA_PopMode enters it later. The live block is cleared so that its settings
    // do not reach another mode meanwhile.
    if ((camera->flags & CAMERA_FLAG_TARGET_AIMS) && next != CAMERA_MODE_PATH) {
        camera->pendingMode = uint8_t(next);
        camera->deferredMarker = camera->marker;
        camera->deferredValid = 1;
        CAMERA_ClearMarkerBlock(&camera->marker);
        return false;
    }
    // The stick and alternate numbers are variants of the track mode. They survive only as
    // useAlternateSet and the stick-turn switch, while camera->mode becomes plain track.
    camera->useAlternateSet = next == CAMERA_MODE_TRACK_ALTERNATE || next == CAMERA_MODE_TRACK_STICK_ALTERNATE;
    if (next == CAMERA_MODE_TRACK_STICK || next == CAMERA_MODE_TRACK_STICK_ALTERNATE) CAMERA_SetStickTurnActive(camera);
    camera->mode = next == CAMERA_MODE_PATH ? CAMERA_MODE_PATH : CAMERA_MODE_TRACK;
    camera->pathDone = 0;
    CAMERA_TakeMarkerSplines(camera);
    CAMERA_SetProjectionDistance(camera, kCameraStartProjection);
    if (camera->fadeFrames) {
        GFX_StartFade(100, 0, 0);
        GFX_StartFade(0, 2 * camera->fadeFrames, 0);
    }
    return true;
}

void EnterHeldObject(Camera* camera) {
    CAMERA_ClearStickTurn(camera);
    camera->flags |= CAMERA_FLAG_RECENTRE;
    camera->targetDistance = kCameraStartDistance;
    camera->mode = CAMERA_MODE_HELD_OBJECT;
    camera->cut = 0;
    camera->lockInput = 1;
    // Has to be read before the marker block is cleared below.
    camera->leadFactor = float(camera->marker.leadFactor);
    camera->returnToMarker = 0;
    const PlayerHeldCamera* held = HeldCamera();
    // Without held data the turn counter and the blend are both 0, and the zoom leaves the
    // projection alone.
    camera->turnCounter = held ? held->blendLength : 0;
    g_cameraModule.heldBlend = held ? float(held->blendLength) : 0.0f;
    CAMERA_ClearMarkerBlock(&camera->marker);
    ZoomForHeldObject(camera);
}

// The stacked state of a marker mode goes back into the record.
void RestoreMarkerState(Camera* camera, const CameraModeState& s, bool keepDistanceAndAngles) {
    camera->position = s.position;
    camera->focus = s.focus;
    camera->desiredPosition = s.desiredPosition;
    camera->desiredFocus = s.desiredFocus;
    camera->targetAngles = s.targetAngles;
    camera->focusVelocity = s.focusVelocity;
    camera->focusAcceleration = s.focusAcceleration;
    camera->targetDistance = s.targetDistance;
    camera->focusSpeed = s.focusSpeed;
    camera->lookAngles = s.lookAngles;
    camera->sets[0] = s.sets[0];
    camera->sets[1] = s.sets[1];
    camera->markerTuning = s.tuning;
    camera->useAlternateSet = s.useAlternateSet;
    camera->markerUnitId = s.markerUnitId;
    camera->blendTime = s.blendTime;
    // When kept, the current distance and angles stay as the starting point toward the restored
    // targets. Otherwise they are taken from the snapshot and the view stands there at once.
    if (keepDistanceAndAngles) {
        camera->blendAngles = 1;
    } else {
        camera->distance = s.distance;
        camera->angles = s.angles;
    }
}

// A field added here needs its counterpart in RestoreMarkerState, which puts back everything
// except currentUnitId, with distance and angles depending on its flag. The projection is not
// saved; CAMERA_PopMode resets it.
void SaveMarkerState(const Camera* camera, CameraModeState* s) {
    s->position = camera->position;
    s->focus = camera->focus;
    s->desiredPosition = camera->desiredPosition;
    s->desiredFocus = camera->desiredFocus;
    s->angles = camera->angles;
    s->targetAngles = camera->targetAngles;
    s->focusVelocity = camera->focusVelocity;
    s->focusAcceleration = camera->focusAcceleration;
    s->targetDistance = camera->targetDistance;
    s->distance = camera->distance;
    s->focusSpeed = camera->focusSpeed;
    s->lookAngles = camera->lookAngles;
    s->sets[0] = camera->sets[0];
    s->sets[1] = camera->sets[1];
    s->tuning = camera->markerTuning;
    s->useAlternateSet = camera->useAlternateSet;
    s->currentUnitId = g_gameTracker.currentUnitId;
    s->markerUnitId = camera->markerUnitId;
    s->blendTime = camera->blendTime;
}

void StartDissolve(int16_t frames) {
    GFX_StartFade(100, 0, 0);
    GFX_StartFade(0, 2 * frames, 0);
}

// The player becomes the target again after a cinematic or a frozen view.
void RetakePlayer(Camera* camera) {
    Instance* player = g_gameTracker.playerInstance;
    // Without a player the old target stays, but the saved settings are still restored.
    if (player) {
        camera->target = player;
        camera->targetOffsetX = camera->targetOffsetY = 0.0f;
        camera->targetHeight = CAMERA_GetTargetHeight(camera);
    }
    // 7 asks for distance, pitch and yaw. Bit 0x100 stays out because CAMERA_PopMode calls this
    // function, and that bit would pop a second mode.
    CAMERA_RestoreSettings(camera, 7);
}

}  // namespace

void CAMERA_NoteModeChange(const Camera* camera) {
    // snprintf cuts a longer line to fit, which very large coordinates can cause.
    char line[160];
    snprintf(line, sizeof line, "camera mode %d eye (%.1f %.1f %.1f) focus (%.1f %.1f %.1f)\n", int(camera->mode),
             double(camera->position.x), double(camera->position.y), double(camera->position.z),
             double(camera->focus.x), double(camera->focus.y), double(camera->focus.z));
    HOST_DebugOutput(line);
}

void CAMERA_Init(Camera* camera) {
    TRACE_NoteCall("CAMERA_Init");
    // Everything starts at zero, so the lines below set only what needs another value, such as the
    // stack tops, where 0 would mean one entry.
    memset(static_cast<void*>(camera), 0, sizeof *camera);
    for (auto& entry : camera->shakeTable) {
        for (int i = 0; i < 3; ++i) {
            // One generator step per table entry: bits 16 to 23 give 0 to 255, shifted to -128 to
            // 127. The seed is shared, so changing the number of draws changes the random values
            // that follow.
            g_randSeed = g_randSeed * 1103515245u + 12345u;
            entry[i] = int16_t(int32_t((g_randSeed >> 16) & 0xFF) - 128);
        }
    }
    camera->rotation.x = camera->angles.x = camera->targetAngles.x = kStartPitch;
    camera->targetDistance = camera->distance = kCameraStartDistance;
    camera->limitedDistance = camera->requestedDistance = kCameraStartDistance;
    camera->projectionDistance = camera->projectionTarget = kCameraStartProjection;
    camera->viewLeft = 0.0f;
    camera->viewRight = 512.0f;
    camera->viewTop = 0.0f;
    camera->viewBottom = 384.0f;
    camera->farDistance = 12000.0f;
    camera->scaleX = camera->scaleY = 1.0f;
    camera->blendTime = kStartBlendTime;
    camera->focusSpeed = kStartFocusSpeed;
    camera->flags |= CAMERA_FLAG_CUT;
    camera->wantedTimeScale = 1.0f;
    camera->centreGoal = camera->secondYawGoal = -1000.0f;
    camera->worldToView = camera->viewToWorld = camera->worldToScreen = camera->screenBasis = MATH_IdentityMatrix;
    CAMERA_ClearMarkerBlock(&camera->marker);
    CAMERA_ClearMarkerBlock(&camera->deferredMarker);
    camera->modeStackTop = camera->distanceStackTop = -1;
    camera->pendingMode = kCameraNoPendingMode;
    if (camera->target) CAMERA_EndOverrideMode(camera);
    camera->mode = CAMERA_MODE_FOLLOW;
    // The mode is already follow, so unless the cleared marker asks for a cut this takes the early
    // way out of CAMERA_SetMode, which pushes an entry. The stack is therefore emptied again
    // below.
    CAMERA_SetMode(camera, CAMERA_MODE_FOLLOW);
    camera->flags |= CAMERA_FLAG_STARTED;
    camera->modeStackTop = camera->distanceStackTop = -1;
    for (int32_t& m : camera->modeStack) m = 0;
    CAMERA_SetProjectionDistance(camera, kCameraStartProjection);
    camera->rollTarget = camera->roll = camera->rollRate = 0.0f;
    camera->pendingMode = kCameraNoPendingMode;
    camera->holdWords[0] = camera->holdWords[1] = 0;
    camera->fromPitch = camera->fromYaw = camera->fromDistance = 0.0f;
    const GeneralCameraBlock& general = GENERAL_GetCameraBlock();
    // Stored in thousandths: 1500 becomes 1.5.
    camera->nearRadius = float(general.nearRadius) * 0.001f;
    // Both copies take the size of the camera's arrays, so the general block's arrays must be at
    // least as large.
    memcpy(camera->pitchLimits, general.pitchLimits, sizeof camera->pitchLimits);
    memcpy(camera->collisionDistances, general.collisionDistances, sizeof camera->collisionDistances);
    camera->stickYawSpeed = general.stickYawSpeed;
    camera->stickPitchSpeed = general.stickPitchSpeed;
    camera->stickOffsetSpeed = general.stickOffsetSpeed;
    // The previous eye is the one module value that is carried across the reset.
    const Vector eye = g_cameraModule.previousEye;
    g_cameraModule = CameraModuleState{};
    g_cameraModule.previousEye = eye;
    camera->stickTurnPitchStep = kMathPi / 128.0f;
    CAMERA_ResetPullState();
    CAMERA_SetPendingMarker(nullptr);
    g_cameraLens = CameraLensState{};
    CAMERA_SetDefaultSettingsData(general.defaultSettingsId);
    // Entering mode 0 here pushes nothing and says nothing: say it.
    CAMERA_NoteModeChange(camera);
}

void CAMERA_SetMode(Camera* camera, int32_t next) {
    const int32_t old = camera->mode;
    // Taken before Leave, which can change the blend time by ending look or aim.
    const int32_t startBlend = camera->blendTime;
    // Asking again for the running follow mode only pushes it, so that a matching pop finds an
    // entry to take off. A cut in the marker forces the full entry instead.
    if (next == old && !camera->marker.cut &&
        (old == CAMERA_MODE_FOLLOW ||
         (old == CAMERA_MODE_FOLLOW_RECENTRED && !(camera->flags & CAMERA_FLAG_RECENTRE)))) {
        CAMERA_PushMode(camera, old);
        return;
    }
    Leave(camera, old, next, startBlend);
    switch (next) {
        case CAMERA_MODE_FOLLOW:
        case CAMERA_MODE_RECENTRE:
        case CAMERA_MODE_FOLLOW_RECENTRED:
            EnterFollow(camera, old, next);
            break;
        case CAMERA_MODE_TRACK:
        case CAMERA_MODE_PATH:
        case CAMERA_MODE_TRACK_STICK:
        case CAMERA_MODE_TRACK_ALTERNATE:
        case CAMERA_MODE_TRACK_STICK_ALTERNATE:
            // The change was deferred: the mode is unchanged, so neither the angles nor the debug
            // line are written. The leaving work above has already run.
            if (!EnterMarker(camera, next)) return;
            break;
        case CAMERA_MODE_STREAMED_CINE:
        case CAMERA_MODE_CINE:
            CAMERA_ClearStickTurn(camera);
            ClearModuleOffsets();
            camera->mode = int16_t(next);
            break;
        case CAMERA_MODE_HELD_OBJECT:
            EnterHeldObject(camera);
            break;
        case CAMERA_MODE_FROZEN:
            camera->mode = CAMERA_MODE_FROZEN;
            CAMERA_SetSettingsDirty();
            break;
        default:
            // The modes without entry work, and numbers outside the sixteen,
            // are stored as they come.
            camera->mode = int16_t(next);
            break;
    }
    // Read only now because the leaving work can replace targetAngles.
    camera->anglesAtChange = camera->targetAngles;
    CAMERA_NoteModeChange(camera);
}

void CAMERA_PushMode(Camera* camera, int32_t mode) {
    int32_t top = camera->modeStackTop + 1;
    // When full, the oldest entry is dropped. The snapshots shift together with the modes, since
    // both are found by the same index.
    if (top >= 3) {
        top = 2;
        camera->modeStack[0] = camera->modeStack[1];
        camera->modeStack[1] = camera->modeStack[2];
        camera->modeState[0] = camera->modeState[1];
        camera->modeState[1] = camera->modeState[2];
    }
    camera->modeStackTop = int16_t(top);
    camera->modeStack[top] = mode;
    // Only the two marker modes have a snapshot; for the others the slot keeps stale contents,
    // which CAMERA_PopMode does not read.
    if (mode == CAMERA_MODE_TRACK || mode == CAMERA_MODE_PATH) SaveMarkerState(camera, &camera->modeState[top]);
}

void CAMERA_PopMode(Camera* camera) {
    // A deferred marker change goes before the stack, which this path does not pop itself.
    if (camera->pendingMode != kCameraNoPendingMode) {
        // Look and aim are dropped to follow first; otherwise CAMERA_SetMode would leave them
        // through CAMERA_EndOverrideMode, which pops again from inside this pop.
        if (camera->mode == CAMERA_MODE_LOOK || camera->mode == CAMERA_MODE_AIM) camera->mode = CAMERA_MODE_FOLLOW;
        camera->marker = camera->deferredMarker;
        camera->deferredValid = 0;
        const int32_t pending = camera->pendingMode;
        camera->pendingMode = kCameraNoPendingMode;
        // Must be cleared before CAMERA_SetMode, or EnterMarker would defer the same change once
        // more.
        camera->flags &= ~CAMERA_FLAG_TARGET_AIMS;
        CAMERA_SetMode(camera, pending);
        return;
    }
    if (camera->modeStackTop >= 0) {
        // The fade is used up by this pop, so the next one does not dissolve unless it is asked
        // for again.
        if (camera->fadeFrames) {
            StartDissolve(camera->fadeFrames);
            camera->fadeFrames = 0;
        }
        const int32_t current = camera->mode;
        if (current == CAMERA_MODE_PATH) {
            if (camera->marker.cut || camera->blendTime == 0)
                camera->flags |= CAMERA_FLAG_CUT_SETTLE;
            else
                camera->blendTime = kStartBlendTime;
        }
        const int32_t top = camera->modeStackTop;
        const int32_t m = camera->modeStack[top];
        if (m == CAMERA_MODE_TRACK || m == CAMERA_MODE_PATH) {
            const CameraModeState& saved = camera->modeState[top];
            // If the marker's unit is not found, nothing is restored and the mode stays as it is,
            // yet the entry is still taken off below.
            if (STREAM_FindUnit(saved.markerUnitId)) {
                // This test, and the one in the restore call, must see the present blend time,
                // which the restore replaces with the saved one.
                if (camera->blendTime == 0) camera->marker.cut = 1;
                CAMERA_SetProjectionDistance(camera, kCameraStartProjection);
                RestoreMarkerState(camera, saved, camera->blendTime != 0 || current == CAMERA_MODE_LOOK);
                camera->mode = int16_t(m);
            }
        } else if (m == CAMERA_MODE_LOOK) {
            if (IsOneOf(current, {CAMERA_MODE_TRACK, CAMERA_MODE_PATH, CAMERA_MODE_STREAMED_CINE, CAMERA_MODE_CINE})) {
                float d;
                // The popped value lasts only in camera->distance, as targetDistance is set to
                // kLookDistance below.
                if (PopDistance(camera, &d)) camera->distance = camera->targetDistance = d;
                camera->flags |= CAMERA_FLAG_CUT;
            }
            camera->mode = CAMERA_MODE_LOOK;
            camera->turnCounter = kLookTurnCounter;
            camera->targetDistance = kLookDistance;
        } else if (m >= 0 && (m <= CAMERA_MODE_FOLLOW_RECENTRED || m == CAMERA_MODE_FROZEN)) {
            // Coming back from the frozen view keeps the projection as it is.
            if (current != CAMERA_MODE_FROZEN) CAMERA_SetProjectionDistance(camera, kCameraStartProjection);
            if (IsOneOf(current, {CAMERA_MODE_PATH, CAMERA_MODE_STREAMED_CINE, CAMERA_MODE_CINE, CAMERA_MODE_FROZEN}))
                RetakePlayer(camera);
            camera->mode = int16_t(m);
            camera->turnWord = 0;
            // Replaces the target distance that RetakePlayer may just have restored, so these two
            // modes start from the default distance.
            if (m == CAMERA_MODE_RECENTRE || m == CAMERA_MODE_FROZEN) {
                camera->flags |= CAMERA_FLAG_RECENTRE;
                camera->targetDistance = kCameraStartDistance;
                camera->turnAmount = 0;
            } else {
                camera->flags &= ~CAMERA_FLAG_RECENTRE;
            }
            CAMERA_SetSettingsDirty();
        } else {
            // Other modes, such as the cinematics, aim and the held object, come back as a bare
            // number without their entry work.
            camera->mode = int16_t(m);
        }
        camera->modeStackTop = int16_t(top - 1);
        if (camera->mode != current) CAMERA_NoteModeChange(camera);
    }
    // Also reached with an empty stack, so a pop that changes nothing still rebuilds the view.
    CAMERA_RebuildView(camera);
}

void CAMERA_SaveSettings(Camera* camera, int32_t flags) {
    // The bits are 1 for distance, 2 for pitch, 4 for yaw and 0x100 for the mode. Distances stack
    // up to three deep, but pitch and yaw have one slot each, so a nested save overwrites them.
    if (flags & 1) PushDistance(camera, camera->targetDistance);
    if (flags & 2) camera->savedPitch = camera->targetAngles.x;
    if (flags & 4) camera->savedYaw = camera->angles.z;
    if (flags & 0x100) CAMERA_PushMode(camera, camera->mode);
}

void CAMERA_RestoreSettings(Camera* camera, int32_t flags) {
    if (flags & 1) {
        float d;
        // With nothing on the distance stack the present distances stay.
        if (PopDistance(camera, &d)) {
            camera->targetDistance = d;
            camera->requestedDistance = d;
            if (camera->cut)
                camera->limitedDistance = d;
            else
                camera->distanceChanged = 1;
        }
    }
    // The setters take whole units, so the way through them drops a fraction of a unit, less than
    // 0.0016 radians.
    if (flags & 2) CAMERA_SetPitch(camera, MATH_TruncateToInt32(camera->savedPitch * kRadiansToUnits));
    if (flags & 4) CAMERA_SetYaw(camera, MATH_TruncateToInt32(camera->savedYaw * kRadiansToUnits));
    if (flags & 0x100) CAMERA_PopMode(camera);
}

CameraInstanceRef& CameraInstanceRef::operator=(Instance* p) {
    instance = p;
    // The serial is noted along with the pointer so that Get can tell this instance from a later
    // one in the same memory.
    serial = p ? p->serial : 0;
    return *this;
}

Instance* CameraInstanceRef::Get() const {
    Instance* p = instance.Get();
    // Memory reused for another instance carries a different serial, so an old reference reads as
    // null instead of as the newcomer. The memory itself has to stay readable for this test.
    return p && p->serial == serial ? p : nullptr;
}

Instance* CAMERA_GetFreeTarget() {
    // Static, so below 4 GB like the camera that points at it.
    static Instance s_freeTarget{};
    return &s_freeTarget;
}

void CAMERA_SetTarget(Camera* camera, Instance* instance) {
    TRACE_NoteCall("CAMERA_SetTarget");
    camera->target = instance;
    // Raised even for a null target, before the early return.
    camera->flags |= CAMERA_FLAG_CUT;
    if (!instance) return;
    camera->targetPosition = instance->position;
    // An instance without an object gives up its position only; offsets and height keep their
    // former values.
    if (!instance->object) return;
    camera->targetOffsetX = camera->targetOffsetY = 0.0f;
    // The player's height is scaled and lowered for the low focus, whereas other instances use the
    // queried height as it is.
    if (instance == g_gameTracker.playerInstance.Get())
        camera->targetHeight = CAMERA_GetTargetHeight(camera);
    else
        camera->targetHeight = float(uint32_t(INSTANCE_Query(instance, kQueryHeight)));
}

float CAMERA_GetTargetHeight(const Camera* camera) {
    Instance* target = camera->target;
    if (!target) return 0.0f;
    float h = float(uint32_t(INSTANCE_Query(target, kQueryHeight))) * GENERAL_GetCameraBlock().heightScale;
    // A height of 100 at a scale of 1.5 gives 150, and 48 with the low focus.
    if (camera->playerFlags & CAMPLAYER_LOW_FOCUS) h *= kLowFocusScale;
    return h;
}

void CAMERA_ReleaseTarget(Camera* camera, Instance* instance) {
    // An instance that is not the current target has no effect, so this may be called for any
    // instance that goes away.
    if (!instance || instance != camera->target.Get()) return;
    if (camera->mode == CAMERA_MODE_PATH) {
        // The path goes on playing; the pushed follow mode is what its end will pop to.
        CAMERA_PushMode(camera, CAMERA_MODE_FOLLOW);
    } else if (camera->returnToMarker) {
        camera->cut = 1;
        camera->fadeFrames = kEndOverrideFade;
        CAMERA_PopMode(camera);
    } else {
        CAMERA_SetMode(camera, CAMERA_MODE_FOLLOW);
        camera->turnWord = 0;
    }
    camera->flags &= ~CAMERA_FLAG_TARGET_AIMS;
}

void CAMERA_ClearTargetFlag(Camera* camera, Instance* instance) {
    if (instance && instance == camera->target.Get()) camera->flags &= ~CAMERA_FLAG_AIM_TURNS;
}

void CAMERA_EndOverrideMode(Camera* camera) {
    const int32_t left = camera->mode;
    // With neither mode running, only the look hold and the counter are reset and nothing is
    // popped.
    if (left != CAMERA_MODE_LOOK && left != CAMERA_MODE_AIM) {
        camera->holdWords[0] = 0;
        camera->overrideCounter = 0;
        return;
    }
    // Copied before the pop, which can overwrite both from a marker snapshot.
    const Vector eye = camera->position;
    const Vector focus = camera->focus;
    // Cut and fade have to be set before the pop, since it reads them to choose a jump and to
    // start the dissolve.
    camera->cut = 1;
    camera->fadeFrames = kEndOverrideFade;
    CAMERA_PopMode(camera);
    camera->targetDistance = camera->savedDistance;
    ClearModuleOffsets();
    if (camera->mode == CAMERA_MODE_TRACK) {
        // The eye and focus from before the pop replace the restored ones, and the track handler
        // runs at once so that its state fits them.
        camera->desiredPosition = eye;
        camera->focus = focus;
        CAMERA_FollowUpdate(camera);
    } else {
        // The saved yaw counts only without a target; with one, the yaw becomes the target's
        // facing plus half a turn.
        camera->targetAngles = Vector(camera->savedPitch, camera->savedRoll, camera->savedYaw);
        camera->blendTime = kStartBlendTime;
        if (const Instance* target = camera->target)
            camera->targetAngles.z = CAMERA_WrapAngle(target->rotation.z + kMathPi);
        camera->blendAngles = 1;
        camera->angles.x = camera->rotation.x = camera->savedPitch;
    }
    // Uses the mode noted at the start, because the pop has changed camera->mode.
    if (left == CAMERA_MODE_LOOK) PLAYER_EndLook(camera->target);
    camera->flags &= ~CAMERA_FLAG_OVERRIDE_ENDED;
    if (Instance* target = camera->target) {
        target->flags &= ~INSTANCE_FLAG_HIDDEN;
        target->fade = 0.0f;
    }
    if (const PlayerCameraData* player = PLAYER_CameraData())
        if (player->held.object) player->held.object->fade = 0.0f;
}

void CAMERA_HoldLook() {
    g_camera.holdWords[0] = 1;
}

void CAMERA_CancelOverrideMode() {
    g_camera.holdWords[0] = 0;
    CAMERA_EndOverrideMode(&g_camera);
}

void CAMERA_HoldAim() {
    g_camera.holdWords[1] = 1;
}

void CAMERA_CancelAimMode() {
    g_camera.holdWords[1] = 0;
    // Ends look as well as aim, since the called function goes by the current mode and not by
    // which hold was cleared.
    CAMERA_EndOverrideMode(&g_camera);
}

void CAMERA_EndOverrideModeOf(Camera* camera) {
    camera->holdWords[0] = 0;
    CAMERA_EndOverrideMode(camera);
}

void CAMERA_EnterLookMode(Camera* camera) {
    camera->lookDistance = 0.0f;
    // The push comes before any other change of view state, because for a marker mode it takes the
    // snapshot to return to.
    CAMERA_PushMode(camera, camera->mode);
    camera->savedDistance = camera->targetDistance;
    camera->savedPitch = camera->targetAngles.x;
    camera->savedRoll = camera->targetAngles.y;
    camera->savedYaw = camera->targetAngles.z;
    camera->mode = CAMERA_MODE_LOOK;
    camera->targetDistance = 0.0f;
    camera->lookAngles = Vector(0.0f, 0.0f, 0.0f);
    if (Instance* target = camera->target) {
        CAMERA_SetFocusFromInstance(target, &camera->desiredFocus);
        // Turns the target to face along the view. CAMERA_EndOverrideMode uses the same half turn
        // the other way, from facing to camera yaw.
        target->rotation.z = CAMERA_WrapAngle(camera->rotation.z + kMathPi);
    }
    // Without a target this is the desired focus left over from the previous mode.
    camera->focus = camera->desiredFocus;
    CAMERA_NoteModeChange(camera);
}

void CAMERA_EnterAimMode(Camera* camera, Instance* instance) {
    // Null keeps the present target.
    if (instance) camera->target = instance;
    camera->lookSpeed = 0.0f;
    CAMERA_PushMode(camera, camera->mode);
    camera->savedDistance = camera->targetDistance;
    camera->lookAngles = Vector(0.0f, 0.0f, 0.0f);
    camera->lookAngles.z = CAMERA_WrapAngle(camera->rotation.z + kMathPi);
    camera->savedPitch = camera->targetAngles.x;
    camera->savedRoll = camera->targetAngles.y;
    camera->savedYaw = camera->targetAngles.z;
    camera->mode = CAMERA_MODE_AIM;
    const PlayerCameraData* player = PLAYER_CameraData();
    if (player) {
        camera->targetDistance = player->aim.offset.Length();
        camera->turnCounter = player->aim.blendTime;
        camera->blendTime = player->aim.blendTime;
        g_cameraModule.aimBlend = float(player->aim.blendTime);
    }
    camera->eyeVelocity = camera->eyeAcceleration = Vector(0.0f, 0.0f, 0.0f);
    if (player && player->aim.zoom > 0.0f) {
        // From 320 with a zoom of 2 over 8 frames, the target is 640 and the rate 40 per frame;
        // zero frames jump there.
        camera->projectionTarget *= player->aim.zoom;
        if (player->aim.zoomFrames != 0)
            camera->projectionRate =
                (camera->projectionTarget - camera->projectionDistance) / float(player->aim.zoomFrames);
        else
            CAMERA_SetProjectionDistance(camera, camera->projectionTarget);
    }
    CAMERA_ClearAimAssist();
    CAMERA_NoteModeChange(camera);
}

void CAMERA_SetFlagBits(Camera* camera, int32_t bits) {
    // This word is separate from camera->flags, which holds the CAMERA_FLAG_ bits.
    camera->signalFlags |= uint32_t(bits);
}

void CAMERA_ClearFlagBits(Camera* camera, int32_t bits) {
    camera->signalFlags &= ~uint32_t(bits);
}

void CAMERA_SetBlendTime(Camera* camera, int32_t frames) {
    camera->blendTime = frames;
    camera->markerTuning.blendTime = frames;
    // A zero blend leaves the focus no frames to travel in, so in these modes it jumps to where it
    // was heading.
    if (frames == 0 && IsOneOf(camera->mode, {0, 1, 2, 14, 15})) camera->focus = camera->desiredFocus;
}

void CAMERA_SetPitch(Camera* camera, int32_t angle) {
    // 1024 units give π/2, and -512 wraps round to 5.498.
    const float pitch = CAMERA_WrapAngle(float(angle) * kUnitsToRadians);
    camera->pitchPending = 1;
    camera->settingsPitch = pitch;
    camera->marker.pitch = pitch;
    // Without a blend, or on a cut, the pitch takes effect now and its offsets are dropped;
    // otherwise it waits as pending.
    if (camera->blendTime == 0 || camera->cut) {
        camera->pitchBias = camera->pitchOffset = 0.0f;
        camera->targetAngles.x = camera->angles.x = camera->limitedPitch = pitch;
    }
}

void CAMERA_SetDistance(Camera* camera, int32_t distance) {
    camera->distancePending = 1;
    camera->requestedDistance = float(distance);
    camera->marker.distance = float(distance);
    // Only a zero blend time applies the distance at once; unlike pitch and yaw, a cut does not.
    if (camera->blendTime == 0) camera->distance = camera->targetDistance = camera->limitedDistance = float(distance);
}

void CAMERA_SetYaw(Camera* camera, int32_t angle) {
    const float yaw = CAMERA_WrapAngle(float(angle) * kUnitsToRadians);
    camera->turnWord = 0;
    camera->yawPending = 1;
    camera->settingsYaw = yaw;
    // A turn already in progress keeps its target while a blend runs.
    if (camera->yawTurnRate == 0.0f) camera->targetAngles.z = yaw;
    if (camera->blendTime != 0 && !camera->cut) {
        camera->marker.yaw = yaw;
    } else {
        camera->targetAngles.z = camera->angles.z = camera->pendingYaw = camera->wantedYaw = yaw;
        camera->marker.yaw = yaw;
    }
    camera->blendAngles = 1;
}

void CAMERA_SetSignalHeight(Camera* camera, int32_t value) {
    camera->signalHeight = float(value);
}

void CAMERA_SetRoll(int32_t angle, int32_t frames) {
    Camera* camera = &g_camera;
    float a = float(angle) * kUnitsToRadians;
    if (frames == 0) {
        // Takes off a single turn, so 5120 units become 1024.
        if (a >= kTwoPi) a -= kTwoPi;
        camera->roll = camera->rollTarget = a;
        camera->rollRate = 0.0f;
    } else {
        // Not wrapped, so 8192 units from a roll of 0 make two full turns. 1024 units over 30
        // frames give a rate of about 0.052 radians per frame.
        camera->rollTarget = a;
        camera->rollRate = (a - camera->roll) / float(frames);
    }
}

namespace {

float Degrees(float a) {
    if (!std::isfinite(a)) return 0.0f;
    // floor rounds down, so negative angles come up into the range too: -π/2 gives 270 degrees.
    a -= std::floor(a / kTwoPi) * kTwoPi;
    return a * (180.0f / kMathPi);
}

}  // namespace

float CAMERA_GetYawDegrees() {
    return Degrees(g_camera.angles.z);
}

float CAMERA_GetPitchDegrees() {
    return Degrees(g_camera.angles.x);
}

bool CAMERA_IsPathDone(const Camera* camera) {
    return camera->pathDone != 0;
}

void CAMERA_ClearMarkerBlock(CameraMarkerBlock* block) {
    *block = CameraMarkerBlock{};
    // Zero is a real mode, follow, so an empty block needs -1 here; the point tags are marked the
    // same way.
    block->mode = -1;
    for (CameraPointSet& set : block->sets)
        for (int16_t& tag : set.tags) tag = -1;
}

void CAMERA_SnapshotFollowState(Camera* camera) {
    camera->fromPitch = camera->angles.x;
    camera->fromYaw = camera->angles.z;
    // The target distance is recorded here, not the current one, next to the current pitch and
    // yaw.
    camera->fromDistance = camera->targetDistance;
    camera->fromLimits[0] = camera->pitchTilt;
    camera->fromLimits[1] = camera->yawTilt;
    for (float& v : camera->fromVelocities) v = 0.0f;
}

void CAMERA_SetYawEverywhere(Camera* camera, float yaw) {
    // Shown, current and target yaw are set together, so no difference is left to turn through.
    camera->rotation.z = camera->angles.z = camera->targetAngles.z = yaw;
}

void CAMERA_SetStickTurnActive(Camera* camera) {
    camera->stickTurnActive = 1;
}

void CAMERA_ClearStickTurn(Camera* camera) {
    camera->stickTurnActive = 0;
}

// The track camera reports the unit of its marker.
int32_t CAMERA_GetViewUnitId(const Camera* camera) {
    return camera->mode == CAMERA_MODE_TRACK ? camera->markerUnitId : -1;
}
