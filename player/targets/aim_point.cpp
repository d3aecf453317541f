/*
 * Decides what the player aims at and keeps the point she aims toward. The update picks a target
 * record from her control flags, held slot and targeting mode, then writes the aim point from a
 * crosshair probe, the target or a far spot ahead; the pose and distance functions read that point
 * afterwards, so they see this frame's aim only if the update ran first. The second half runs the
 * timed focus: starting it marks two instances and counts them, and ending it takes marks off,
 * frees the target and eases time back to normal.
 */
#include "player/targets/aim_point.h"

#include <cmath>

#include "audio/playing_sounds.h"
#include "camera/camera.h"
#include "core/math/angles.h"
#include "physics/line_probes.h"
#include "platform/pc/clock.h"
#include "player/equipment/aim_record.h"
#include "player/equipment/equipment.h"
#include "player/slow_motion.h"
#include "player/equipment/equipment_data.h"
#include "player/markup_slots.h"
#include "player/player.h"
#include "player/player_alignment.h"
#include "player/player_damage.h"
#include "player/player_machine.h"
#include "player/player_messages.h"
#include "player/player_tuning.h"
#include "player/targets/target_lists.h"
#include "player/targets/target_tests.h"
#include "ui/hud/fade_groups.h"
#include "world/game_tracker.h"
#include "world/instance/instance_messages.h"
#include "world/instance/object_names.h"
#include "world/messages/message_catalogue.h"
#include "world/messages/message_payloads.h"
#include "world/messages/message_ring.h"
#include "world/units/object_tracker.h"

// PLAYER_StartFocus adds two, one for the target and one for the player, and PLAYER_ClearFocusMark
// takes one off. The byte wraps, so one step below zero reads 255, which a new focus treats like
// 0.
uint8_t g_playerFocusCount;
uint8_t g_playerFocusFlag;
PlayerAimPose g_playerAimPose;

namespace {

constexpr float kFarAim = 10000.0f;
// The camera modes in which a cinematic source or a scene moves the camera.
constexpr int16_t kCameraModeSceneSource = 11, kCameraModeScene = 12;
constexpr float kFarAimGrapple = 14142.1357f;  // 10000 x sqrt 2
// Sends the untargeted aim point high up, and with the grapple in hand switches the target
// category from 2 to 3 or 8.
constexpr uint32_t kControlFlag800 = 0x800;
constexpr uint32_t kFocusMark = 0x100;
constexpr int32_t kNoSegment = 255;
constexpr int32_t kFadeGroupFocus = 16;
constexpr int32_t kCameraSettingsAll = 263;
constexpr int32_t kHeldReactionState = 23;
constexpr float kSmoothingWindow = 3.0f;
constexpr int32_t kSmoothingSamples = 16;

Instance* Player() {
    return g_gameTracker.playerInstance;
}

int32_t BaseState() {
    const PlayerStateMachine* machine = g_playerStateMachine;
    // Without a machine the answer is -1, which equals none of the state numbers compared here, so
    // callers need no null test.
    return machine ? machine->BaseIndex() : -1;
}

bool Live(const Instance* instance) {
    return instance && !(instance->flags & (INSTANCE_FLAG_DEAD | INSTANCE_FLAG_LITE));
}

Vector Facing(float heading) {
    // Heading 0 faces (0, -1) and a quarter turn faces (1, 0); the look point and the aim frame
    // below use the same convention.
    return Vector(std::sin(heading), -std::cos(heading), 0.0f);
}

// The manual target: one record of hers for the whole game, never freed
// (holders keep counted handles on it).
TargetRecord* ManualRecord() {
    static TargetRecord* record = new TargetRecord();
    return record;
}

// A target record's validity: the manual target's byte and instance, a
// candidate's own test.
bool RecordValid(const TargetRecord* record) {
    // The manual record must be ruled out first: it is a plain TargetRecord, and the cast below
    // holds for candidates only.
    if (record == ManualRecord()) return gPlayer && gPlayer->manualTargetValid && INSTANCE_RefGet(&record->instance);
    return static_cast<const TargetCandidate*>(record)->IsValid();
}

TargetRecord* HeldSpecialRecord() {
    // Holds the candidate that PLAYER_StartSpecialAim assigned; an empty slot means there was
    // none.
    if (!gPlayer || !gPlayer->lockRecord.slot) return nullptr;
    return static_cast<TargetRecord*>(static_cast<HandleOwner*>(gPlayer->lockRecord.slot->pointer.Get()));
}

TargetRecord* Best(int32_t category) {
    return PLAYER_GetCategoryBestTarget(category);
}

// The crosshair: a probe from the camera along its view.
void ProbeCrosshair(PlayerData& d) {
    const PlayerTuning& t = g_playerTuningBlock;
    const float length = t.Get(kTuningCrosshairRange), nearest = t.Get(kTuningCrosshairNear);
    const Vector from = g_camera.position;
    const Vector forward = TARGET_CameraForward();
    ProbeResult probe{};
    probe.start = from;
    probe.end = Vector(from.x + forward.x * length, from.y + forward.y * length, from.z + forward.z * length);
    // Cleared before the probe so that a miss, or a hit on something other than the three shapes
    // below, does not leave last frame's instance behind.
    d.crosshairInstance = InstanceRef{};
    PHYS_LineProbe(kProbeMaskSight, &probe, Player());
    if (probe.kind == 0) {
        d.manualAimPoint = probe.end;
        d.crosshairDistance = length;
        return;
    }
    const Vector hit = probe.end;
    const float dx = hit.x - from.x, dy = hit.y - from.y, dz = hit.z - from.z;
    const float distance = std::sqrt(dx * dx + dy * dy + dz * dz);
    // A hit too close is pushed out along the same line: with a nearest distance of 200, a hit at
    // 50 puts the point at 200. The instance that was hit is still recorded below.
    if (distance < nearest) {
        d.manualAimPoint =
            Vector(from.x + forward.x * nearest, from.y + forward.y * nearest, from.z + forward.z * nearest);
        d.crosshairDistance = nearest;
    } else {
        d.manualAimPoint = hit;
        d.crosshairDistance = distance;
    }
    if (probe.kind == kProbeHitSphere || probe.kind == kProbeHitBox || probe.kind == kProbeHitCapsule)
        INSTANCE_RefSet(&d.crosshairInstance, probe.instance.Get());
}

// Where the aim point goes without a target.
void AimAhead(PlayerData& d, const Instance* player) {
    const uint32_t cf = d.controlFlags;
    // The point stays as it was last written while this flag is set.
    if (cf & PLAYERCTRL_KEEP_AIM_POINT) return;
    if (cf & kControlFlag800) {
        const Vector f = Facing(player->rotation.z);
        // Going out and up by the same length aims 45 degrees above the horizon, plus her aim
        // height.
        d.manualAimPoint = Vector(player->position.x + kFarAimGrapple * f.x, player->position.y + kFarAimGrapple * f.y,
                                  player->position.z + kFarAimGrapple + PLAYER_GetAimHeight());
        return;
    }
    // While armed, or when the heading is taken from the point, aimHeading rules and may differ
    // from the way her body faces.
    const float heading = (cf & PLAYERCTRL_AIM_ARMED) || d.headingFromPoint ? d.aimHeading : player->rotation.z;
    const Vector f = Facing(heading);
    d.manualAimPoint = Vector(player->position.x + kFarAim * f.x, player->position.y + kFarAim * f.y,
                              player->position.z + PLAYER_GetAimHeight());
}

// The target the aim point follows this frame.
TargetRecord* AimPointTarget(PlayerData& d) {
    // The order of the tests is the priority: the first that applies decides. A null answer makes
    // PLAYER_UpdateAimPoint fall back on the far point ahead.
    const uint32_t cf = d.controlFlags;
    if (cf & PLAYERCTRL_CROUCH_TARGET) return Best(6);
    // Such an item, when out but not being aimed, follows no target even if one is available.
    const bool kind3Out = PLAYER_IsSlotItemKind3(-1) && PLAYER_IsWeaponOut() && !(cf & PLAYERCTRL_AIMING);
    if ((cf & PLAYERCTRL_AIM_ARMED) || kind3Out || BaseState() == 30 || (cf & PLAYERCTRL_KEEP_AIM_POINT))
        return nullptr;
    if (d.heldSlot == kPlayerGrappleSlot) {
        if (!(cf & kControlFlag800)) return Best(2);
        TargetRecord* target = Best(3);
        return target ? target : Best(8);
    }
    if (d.targetingMode == 3) {
        if (d.manualTargetValid) return ManualRecord();
        TargetRecord* target = Best(1);
        return target ? target : Best(0);
    }
    // A time of zero or more means the manual target's hold is running; PLAYER_AbortFocus writes
    // -1 to end it. A lock comes first, and the manual record steps in when the locked instance
    // has no candidate.
    if (d.manualTargetTime >= 0.0f) {
        TargetRecord* locked = (cf & PLAYERCTRL_LOCKED) ? PLAYER_GetAimTarget() : nullptr;
        return locked ? locked : ManualRecord();
    }
    if (cf & PLAYERCTRL_LOW_TARGET) return Best(1);
    if (cf & PLAYERCTRL_SPECIAL_AIM) return HeldSpecialRecord();
    // Mode 0 follows the aim target even when she is not aiming, unless special aiming is on.
    if ((cf & PLAYERCTRL_AIMING) || (d.targetingMode == 0 && !(cf & PLAYERCTRL_SPECIAL_AIMING)))
        return PLAYER_GetAimTarget();
    return nullptr;
}

// The last place is the newest sample and index 0 the oldest, so ages grow toward the front.
struct SmoothingWindow {
    float ages[kSmoothingSamples];
    float first[kSmoothingSamples];
    float second[kSmoothingSamples];
};
SmoothingWindow s_smoothing;

// Made on demand by PLAYER_FindSplineMarker and let go by PLAYER_EndFocus, which flags the
// instance dead first.
InstanceRef s_splineMarker;

// Time eases back toward 1 from where it is now over the frames given.
void EaseBack(PlayerFocus& focus, float frames) {
    // Starting from the current scale avoids a jump when an ease is begun in the middle of
    // another. This only sets up the ease; it does not change the time scale itself.
    focus.savedScale = g_gameTracker.timeScale;
    focus.endScale = 1.0f;
    focus.remaining = focus.total = frames;
    focus.startTime = int64_t(PLAYER_SlowMotionNow());
}

}  // namespace

void PLAYER_GetTargetPoint(Vector* out, const TargetRecord* target) {
    Instance* instance = target ? INSTANCE_RefGet(&target->instance) : nullptr;
    // The output is left untouched for a missing, dead or lite instance, so callers that need a
    // usable point fill it in beforehand.
    if (!Live(instance)) return;
    PLAYER_GetObjectTargetPoint(out, instance, target->part);
}

TargetRecord* PLAYER_GetManualTarget() {
    return ManualRecord();
}

TargetRecord* PLAYER_GetAimTarget() {
    if (!gPlayer) return nullptr;
    const PlayerData& d = *gPlayer;
    // A lock answers for itself: if its instance is gone the result is null, with no fallback to
    // the manual or best target.
    if (d.controlFlags & PLAYERCTRL_LOCKED) {
        Instance* focus = INSTANCE_RefGet(&d.focus.target);
        return focus ? PLAYER_FindTargetCandidate(focus, 0) : nullptr;
    }
    // A running hold is enough, so the record returned here may have no valid instance;
    // RecordValid tests that separately.
    if (d.manualTargetTime >= 0.0f || d.manualTargetValid) return ManualRecord();
    return Best(0);
}

TargetCandidate* PLAYER_SelectWeaponCategoryTarget(bool mark) {
    if (!gPlayer || gPlayer->weaponSlot == -1) return nullptr;
    PlayerData& d = *gPlayer;
    TargetCandidate* target = nullptr;
    // The flag matches the category that supplied the target: 1 goes with LOW_TARGET and 6 with
    // CROUCH_TARGET. AimPointTarget later reads the flag and follows the same category.
    uint32_t chosen = PLAYERCTRL_CROUCH_TARGET;
    if (d.controlFlags & PLAYERCTRL_SPECIAL_AIMING) {
        target = PLAYER_GetCategoryBestTarget(1);
        if (target) chosen = PLAYERCTRL_LOW_TARGET;
    }
    if (!target) target = PLAYER_GetCategoryBestTarget(6);
    if (mark && target) d.controlFlags |= chosen;
    return target;
}

void PLAYER_SetManualTarget(Instance* instance, const void* pointRecord, int32_t part) {
    if (!gPlayer) return;
    TargetRecord* record = ManualRecord();
    INSTANCE_RefSet(&record->instance, instance);
    record->part = part;
    // The pointer itself is kept, not what it points at, so the record has to outlive its use as
    // the manual target.
    gPlayer->manualTargetPoint = pointRecord;
    gPlayer->manualTargetValid = 1;
    // In mode 3 a manual target takes the place of special aim; PLAYER_ClearManualTarget turns it
    // on again if she is still aiming.
    if (gPlayer->targetingMode == 3) gPlayer->controlFlags &= ~PLAYERCTRL_SPECIAL_AIM;
}

void PLAYER_ClearManualTarget() {
    if (!gPlayer) return;
    PlayerData& d = *gPlayer;
    TargetRecord* record = ManualRecord();
    record->instance = InstanceRef{};
    record->part = -1;
    d.manualTargetPoint = nullptr;
    d.manualTargetValid = 0;
    if ((d.controlFlags & PLAYERCTRL_AIMING) && d.targetingMode == 3) {
        d.controlFlags |= PLAYERCTRL_SPECIAL_AIM;
        PLAYER_GetCategoryBestTarget(0);
    }
}

void PLAYER_SetLeapTargetConfig(const TargetCategoryConfig* config) {
    PLAYER_SetCategoryActiveConfig(0, config, true);
}

void PLAYER_RestoreLeapTargetConfig(const TargetCategoryConfig* config) {
    PLAYER_SetCategoryActiveConfig(0, config, false);
    if (!gPlayer) return;
    // Aiming in mode 0 needs the tuning's own config back on category 0; in other cases null is
    // passed.
    const bool special = gPlayer->targetingMode == 0 && (gPlayer->controlFlags & PLAYERCTRL_AIMING);
    PLAYER_SetCategoryActiveConfig(0, special ? g_playerTuningBlock.Get(kTuningSpecialAimConfig).Get() : nullptr,
                                   false);
}

void PLAYER_StartSpecialAim() {
    if (!gPlayer) return;
    PlayerData& d = *gPlayer;
    d.controlFlags |= PLAYERCTRL_SPECIAL_AIM;
    // The old hold goes first, so with no best target nothing stale stays held.
    d.lockRecord.Assign(nullptr);
    if (TargetCandidate* best = PLAYER_GetCategoryBestTarget(0)) d.lockRecord.Assign(best);
    d.specialAimTimer = 0.0f;
    // These two modes keep a hold on category 0 while aiming. It is released for the special aim,
    // and PLAYER_EndSpecialAim sets it up again.
    if (d.targetingMode == 1 || d.targetingMode == 2) PLAYER_ReleaseCategoryHold(0);
}

TargetRecord* PLAYER_EndSpecialAim() {
    if (!gPlayer) return nullptr;
    PlayerData& d = *gPlayer;
    d.controlFlags &= ~PLAYERCTRL_SPECIAL_AIM;
    // Read before lockRecord is emptied below, since the slot is the one place it can be found.
    // The caller gets a pointer that lockRecord no longer backs.
    TargetRecord* held = HeldSpecialRecord();
    if ((d.controlFlags & PLAYERCTRL_AIMING) && (d.targetingMode == 1 || d.targetingMode == 2)) {
        if (held)
            PLAYER_SelectCategoryTarget(0, static_cast<TargetCandidate*>(held));
        else
            PLAYER_HoldCategoryTarget(0);
    }
    d.specialAimTimer = 0.0f;
    d.lockRecord.Assign(nullptr);
    return held;
}

bool PLAYER_SceneHasCamera() {
    return g_camera.mode == kCameraModeSceneSource || g_camera.mode == kCameraModeScene;
}

Vector PLAYER_AimEye() {
    const Instance* player = Player();
    // When a scene moves the camera its position says nothing about her view, so the eye is put at
    // her own aim height instead.
    if (!PLAYER_SceneHasCamera() || !player) return Vector(g_camera.position.x, g_camera.position.y, g_camera.position.z);
    return Vector(player->position.x, player->position.y, player->position.z + PLAYER_GetAimHeight());
}

void PLAYER_UpdateAimPoint(bool snap) {
    Instance* player = Player();
    if (!gPlayer || !player || BaseState() == 44) return;
    PlayerData& d = *gPlayer;
    TargetRecord* target = AimPointTarget(d);
    const bool scene = PLAYER_SceneHasCamera();
    // The camera's heading runs opposite to hers, hence the half turn: a camera at 0 gives her an
    // aim heading of pi.
    if ((d.controlFlags & PLAYERCTRL_AIM_ARMED) && !scene)
        d.aimHeading = MATH_WrapAngle2Pi(g_camera.rotation.z + kMathPi);
    else if (snap)
        d.aimHeading = player->rotation.z;
    // Aiming by crosshair skips the chosen target altogether. It needs the player's own camera, so
    // a scene falls through to the target or the point ahead.
    if (!scene && (BaseState() == 30 || (d.targetingMode == 3 && (d.controlFlags & PLAYERCTRL_AIM_ARMED)))) {
        ProbeCrosshair(d);
        return;
    }
    if (!target) {
        AimAhead(d, player);
        return;
    }
    // A target that is no longer valid leaves the last point standing; she does not swing to the
    // point ahead until no record is chosen.
    if (RecordValid(target)) PLAYER_GetTargetPoint(&d.manualAimPoint, target);
    if (d.headingFromPoint) d.aimHeading = MATH_HeadingBetweenPoints(player->position, d.manualAimPoint);
}

float PLAYER_GetAimHeight() {
    const int32_t top = PLAYER_TopStateIndex();
    // In states 23 and 43 she aims from low down: a height of 180 gives 36 there and 126
    // otherwise.
    return g_playerTuningBlock.Get(kTuningPlayerHeight) * (top == 23 || top == 43 ? 0.2f : 0.7f);
}

void PLAYER_SnapToAimTarget() {
    Instance* player = Player();
    const TargetRecord* target = PLAYER_GetAimTarget();
    Instance* instance = target ? INSTANCE_RefGet(&target->instance) : nullptr;
    if (!player || !instance || !MSG_Query<kQueryTargetable>(instance)) return;
    // A fallback for PLAYER_GetTargetPoint, which writes nothing when the instance is dead or
    // lite.
    Vector point = instance->position;
    PLAYER_GetTargetPoint(&point, target);
    const float heading = MATH_HeadingBetweenPoints(player->position, point);
    const float limit = float(g_playerTuningBlock.Get(kTuningSnapDegrees)) * kMathRadiansPerDegree;
    // The turn is immediate but only within the limit: at 30 degrees, a target 20 degrees off
    // turns her fully and one 40 degrees off not at all.
    if (std::fabs(MATH_AngleDifference(player->rotation.z, heading)) < limit) player->rotation.z = heading;
}

void PLAYER_UpdateLookDirection(Instance* instance) {
    if (!gPlayer || !instance) return;
    PlayerData& d = *gPlayer;
    const float step = MATH_AngleDifference(d.lookHeading, d.lookHeadingWanted);
    if (step == 0.0f) return;
    // A quarter of the remaining angle is covered per unit of frame time: 40 degrees left becomes
    // 30, then 22.5. Taking the difference from 0 brings the sum back into the signed range.
    float heading = MATH_AngleDifference(0.0f, d.lookHeading + step * g_gameTracker.timeMult * 0.25f);
    const float fromFacing = MATH_AngleDifference(instance->rotation.z, heading);
    // Within a degree of her facing the look is over; the return comes before the writes below, so
    // the heading and point keep their last values.
    if (std::fabs(fromFacing) <= kMathRadiansPerDegree) {
        d.lookTurn = 0;
        return;
    }
    // Her look stays within a quarter turn of her body on either side: facing 0, a heading of 100
    // degrees is held at 90.
    if (fromFacing > kMathPi / 2.0f) heading = MATH_AngleDifference(0.0f, instance->rotation.z + kMathPi / 2.0f);
    if (fromFacing < -kMathPi / 2.0f) heading = MATH_AngleDifference(0.0f, instance->rotation.z - kMathPi / 2.0f);
    d.lookHeading = heading;
    const float height = g_playerTuningBlock.Get(kTuningPlayerHeight);
    d.lookTargetPoint = Vector(instance->position.x + 1000.0f * std::sin(heading),
                               instance->position.y - 1000.0f * std::cos(heading),
                               instance->position.z + 0.75f * height);
}

void PLAYER_UpdateAimPose(Instance* instance, int32_t level) {
    if (!gPlayer || !instance) return;
    const PlayerData& d = *gPlayer;
    PlayerAimPose& pose = g_playerAimPose;
    Instance* held = PLAYER_GetCurrentSlotObject(0);
    // Leaving here keeps the pose inputs from the last call; they are not reset to the middle.
    if (d.heldSlot == -1 || d.weaponState == 0 || d.weaponState == 11 || !held || pose.kind == 0) return;
    // Into her frame: her heading turns her forward (0, -1, 0) onto the
    // world's; the upper body's own reference is not kept apart from it.
    const Vector& p = instance->position;
    const float ox = d.manualAimPoint.x - p.x, oy = d.manualAimPoint.y - p.y;
    const float oz = d.manualAimPoint.z - (p.z + PLAYER_GetAimHeight());
    const float h = level ? 0.0f : instance->rotation.z;
    // Undoes her heading: a point straight along her facing comes out as (0, -1) times its
    // distance. With level set, h is 0 and the offset stays in world axes.
    const float x = ox * std::cos(h) + oy * std::sin(h), y = -ox * std::sin(h) + oy * std::cos(h);
    const EquipmentData* data = EQUIP_GetData(held);
    const PlayerTuning& t = g_playerTuningBlock;
    // A zero limit in the equipment's data means it has none of its own, and the tuning's value is
    // used.
    const float left = (data && data->yawLimitLeft != 0.0f ? data->yawLimitLeft : t.Get(kTuningAimYawLeft)) *
                       kMathRadiansPerDegree;
    const float right = (data && data->yawLimitRight != 0.0f ? data->yawLimitRight : t.Get(kTuningAimYawRight)) *
                        kMathRadiansPerDegree;
    const float pitchLimit =
        (data && data->pitchLimit != 0.0f ? data->pitchLimit : t.Get(kTuningAimPitchLimit)) * kMathRadiansPerDegree;
    // Straight ahead, (0, -1), gives a quarter turn less a quarter turn, so 0. Local +x gives +90
    // degrees, held by the left limit, and -x gives -90, held by the right one. The wrap matters
    // because the raw difference can reach -270 degrees.
    float yaw = MATH_WrapAnglePi(std::atan2(-y, -x) - kMathPi / 2.0f);
    const float yawLimit = yaw > 0.0f ? left : right;
    yaw = yaw > 0.0f ? std::fmin(yaw, left) : std::fmax(yaw, -right);
    // The sign is turned over, so a point above her gives a negative pitch.
    float pitch = -std::atan2(oz, std::sqrt(x * x + y * y));
    pitch = std::fmax(-pitchLimit, std::fmin(pitch, pitchLimit));
    // The share runs from -1 to 1 with the sign reversed: a yaw of 30 degrees against a left limit
    // of 60 gives -0.5. The test avoids dividing by a zero limit.
    const float yawShare = yawLimit != 0.0f ? -yaw / yawLimit : 0.0f;
    const float pitchShare = pitchLimit != 0.0f ? pitch / pitchLimit : 0.0f;
    switch (pose.kind) {
        case 5:
        case 8:
        case 11:
            pose.inputs[0] = yawShare;
            // Maps the pitch onto 0 to 1: the negative limit gives 0, level gives 0.5 and the
            // positive limit gives 1.
            pose.inputs[1] = pitchLimit != 0.0f ? (pitch + pitchLimit) / (2.0f * pitchLimit) : 0.5f;
            break;
        case 6:
            // In state 41 the first input carries the pitch instead of the yaw.
            pose.inputs[0] = BaseState() == 41 ? pitchShare : yawShare;
            pose.inputs[1] = 0.5f;
            break;
        default:
            pose.inputs[0] = pose.inputs[1] = 0.5f;
            break;
    }
}

void PLAYER_GetAimPointByDistance(Instance* instance, Vector* outPoint, float* outValue, const TargetRecord* target) {
    const PlayerTuning& t = g_playerTuningBlock;
    const float n = t.Get(kTuningAimNear), f = t.Get(kTuningAimFar);
    const Vector at = instance->position;
    float weight = 1.0f;
    if (target) {
        Vector point = at;
        PLAYER_GetTargetPoint(&point, target);
        const Vector d(point.x - at.x, point.y - at.y, point.z - at.z);
        // Distance is measured along the ground only, but the scaling below also applies to the
        // height, so the direction to the target is kept.
        const float g = std::sqrt(d.x * d.x + d.y * d.y);
        if (g < n) {
            // With a near limit of 200, a target 100 away has its offset doubled, which puts the
            // point at 200 with a weight of 0.
            weight = 0.0f;
            // A target straight above or below keeps its point: there is no
            // direction to pull it along.
            *outPoint = g > 0.0f ? Vector(at.x + d.x * n / g, at.y + d.y * n / g, at.z + d.z * n / g) : point;
        } else if (g > f) {
            weight = 1.0f;
            *outPoint = Vector(at.x + d.x * f / g, at.y + d.y * f / g, at.z + d.z * f / g);
        } else {
            // Between the limits the weight is linear: near 200 and far 1000 give 0.5 at 600.
            // Equal limits would divide by zero, so they give 1.
            weight = f == n ? 1.0f : (g - n) / (f - n);
            *outPoint = point;
        }
    } else {
        const float ramp = t.Get(kTuningAimRampTime);
        const float timer = gPlayer ? gPlayer->itemUseTime : -1.0f;
        // A timer of -1 or more gives the full weight, and earlier times ramp up to it: with a
        // ramp of 8, a timer of -5 gives 0.5 and -9 gives 0.
        weight = ramp != 0.0f ? std::fmin(1.0f, (timer + 1.0f) / ramp + 1.0f) : 1.0f;
        Vector toward = gPlayer ? Vector(gPlayer->manualAimPoint.x - at.x, gPlayer->manualAimPoint.y - at.y,
                                         gPlayer->manualAimPoint.z - at.z)
                                : Vector(0.0f, 0.0f, 0.0f);
        toward.Normalize();
        const float reach = n + weight * (f - n);
        *outPoint = Vector(at.x + toward.x * reach, at.y + toward.y * reach, at.z + toward.z * reach);
    }
    const float near = t.Get(kTuningAimValueNear), far = t.Get(kTuningAimValueFar);
    *outValue = near + weight * (far - near);
}

void PLAYER_SmoothSamples(float* sumA, float* sumB, float a, float b) {
    SmoothingWindow& w = s_smoothing;
    // Each sample moves one place toward the front and ages by this frame's time; the oldest drops
    // out.
    for (int32_t i = 0; i + 1 < kSmoothingSamples; ++i) {
        w.ages[i] = w.ages[i + 1] + g_gameTracker.timeMult;
        w.first[i] = w.first[i + 1];
        w.second[i] = w.second[i + 1];
    }
    const int32_t newest = kSmoothingSamples - 1;
    w.ages[newest] = 0.0f;
    w.first[newest] = b;
    w.second[newest] = a;
    *sumA = *sumB = 0.0f;
    // Ages only grow toward the front, so the loop can stop at the first one past the window. At a
    // frame time of 1 the ages 0, 1, 2 and 3 count, four samples. These are sums, not averages, so
    // they depend on the frame rate.
    for (int32_t i = newest; i >= 0 && w.ages[i] <= kSmoothingWindow; --i) {
        *sumA += w.first[i];
        *sumB += w.second[i];
    }
}

void PLAYER_ResetSmoothing() {
    s_smoothing = SmoothingWindow{};
    // Empty places are older than the window.
    for (float& age : s_smoothing.ages) age = kSmoothingWindow + 1.0f;
}

void PLAYER_StrikeLockedTarget(uintptr_t weaponWord) {
    // The word carries an Instance pointer; zero is turned away below.
    Instance* weapon = reinterpret_cast<Instance*>(weaponWord);
    Instance* player = Player();
    if (!gPlayer || !player || !weapon) return;
    PlayerData& d = *gPlayer;
    Instance* held = INSTANCE_RefGet(&d.focus.target);
    if (!Live(held)) return;
    const EquipmentData* data = EQUIP_GetData(weapon);
    const int32_t part = int32_t(MSG_Query<kQueryTargetSegment>(held));
    Vector aimPoint;
    // A null point goes into the hit when the model gives no position for the segment.
    const Vector* point = PLAYER_AskModelPoint(&aimPoint, held, uint32_t(part)) ? &aimPoint : nullptr;
    const float amount = data ? data->blowAmount + data->blowBase : 0.0f;
    HitPayload* hit =
        MSG_NewHit(player, nullptr, 0, amount, 0, 0, 0, -1, data ? data->blowKind : 0, d.weaponSlot, -1, 0, point,
                   nullptr, uint8_t(part), -1, 1, &weapon->position, 1, 1.0f);
    MSG_Post<kMsgHit>(held, hit);
    MSG_Post<kMsgChargeTrigger>(held);
    const PlayerTuning& t = g_playerTuningBlock;
    // Starts the manual target's hold. While it is positive, PLAYER_EndFocus plays no end sound
    // and PLAYER_AbortFocus keeps the manual target.
    d.manualTargetTime = t.Get(kTuningHeldTargetTime);
    if (const int32_t sound = t.Get(kTuningHeldHitSound)) SOUND_Play(sound);
    PLAYER_FireObjectEvent(player, 114, kNoSegment, 0);
}

void PLAYER_StartHeldReaction(uintptr_t) {
    Instance* player = Player();
    if (!gPlayer || !player) return;
    Instance* held = INSTANCE_RefGet(&gPlayer->focus.target);
    // Asked before the push and again after it: if the target still has not reacted, she does not
    // enter the state. With no target held, the state is entered directly.
    if (held && !MSG_Query<kQueryReacted>(held)) {
        MSG_Post<kMsgPushed>(held, PLAYER_NewImpactReaction(player, int32_t(MSG_Word(gPlayer->attackRecord))));
        if (!MSG_Query<kQueryReacted>(held)) return;
    }
    PLAYER_SetState(g_playerStateMachine, kHeldReactionState, 0);
}

// --- Timed focus --------------------------------------------------------------------------

bool PLAYER_CanStartFocus() {
    // FOCUS_ENDED blocks a new focus after PLAYER_EndFocus until the bit is cleared, as
    // PLAYER_CancelFocus does.
    return gPlayer && !(gPlayer->controlFlags & (PLAYERCTRL_LOCKED | PLAYERCTRL_FOCUS | PLAYERCTRL_FOCUS_ENDED));
}

void PLAYER_StartFocus(Instance* instance, float duration, int32_t value) {
    Instance* player = Player();
    // A zero duration would start a focus with no time to run, so nothing is marked or counted.
    if (!gPlayer || duration == 0.0f) return;
    PlayerData& d = *gPlayer;
    PlayerFocus& focus = d.focus;
    const PlayerTuning& t = g_playerTuningBlock;
    d.controlFlags |= PLAYERCTRL_FOCUS;
    focus.savedScale = g_gameTracker.timeScale;
    focus.endScale = t.Get(kTuningFocusEndScale);
    focus.remaining = focus.total = duration;
    focus.value = 0.0f;
    focus.state = -1;
    INSTANCE_RefSet(&focus.target, instance);
    focus.word = value;
    for (Instance* marked : {instance, player})
        if (marked) marked->flags3 |= kFocusMark;
    // Tested before the count goes up, so the flag is raised on the first focus and left alone
    // while marks remain.
    if (g_playerFocusCount == 0 || g_playerFocusCount == 255) g_playerFocusFlag = 1;
    g_playerFocusCount = uint8_t(g_playerFocusCount + 2);
    HUD_TriggerFadeGroup(kFadeGroupFocus);
    if (const int32_t sound = t.Get(kTuningFocusStartSound)) SOUND_Play(sound);
    if (player) PLAYER_FireObjectEvent(player, 116, kNoSegment, 0);
}

void PLAYER_ClearFocusMark(Instance* instance) {
    if (instance) instance->flags3 &= ~kFocusMark;
    // The count goes down even when the instance is null or carries no mark; callers must pair
    // each call with one counted mark.
    g_playerFocusCount = uint8_t(g_playerFocusCount - 1);
    if (g_playerFocusCount == 0) g_playerFocusFlag = 0;
}

void PLAYER_ReleaseMarkedInstance(Instance* instance) {
    // The mark bit prevents an instance from being counted off twice. Read as signed, a count of
    // 255 is -1 and is refused along with 0.
    if (!instance || !(instance->flags3 & kFocusMark) || int8_t(g_playerFocusCount) <= 0) return;
    PLAYER_ClearFocusMark(instance);
}

void PLAYER_ResetFocusMarks() {
    // Only the counters are reset. An instance may still carry its mark, but
    // PLAYER_ReleaseMarkedInstance ignores it while the count is 0.
    g_playerFocusCount = 0;
    g_playerFocusFlag = 0;
}

void PLAYER_EndFocusMark() {
    if (!gPlayer) return;
    PlayerData& d = *gPlayer;
    d.controlFlags &= ~PLAYERCTRL_FOCUS;
    Instance* target = INSTANCE_RefGet(&d.focus.target);
    // A target that is gone, dead or lite is passed over here, and its share of the count is not
    // taken off by this function.
    if (Live(target)) PLAYER_ClearFocusMark(target);
    PLAYER_ClearFocusMark(Player());
    EaseBack(d.focus, float(g_playerTuningBlock.Get(kTuningFocusMarkEndFrames)));
    HUD_FadeOutGroup(kFadeGroupFocus);
}

void PLAYER_EndFocus() {
    Instance* player = Player();
    if (!gPlayer) return;
    PlayerData& d = *gPlayer;
    const PlayerTuning& t = g_playerTuningBlock;
    d.controlFlags &= ~PLAYERCTRL_29;
    // The target goes before the message and event are sent, while LOCKED is cleared after them:
    // whatever they run at once finds the lock flag set but no target.
    d.focus.target = InstanceRef{};
    PLAYER_Post<kMsgFocusEnded>();
    if (player) PLAYER_FireObjectEvent(player, 151, kNoSegment, 0);
    d.controlFlags &= ~PLAYERCTRL_LOCKED;
    EaseBack(d.focus, float(t.Get(kTuningFocusEndFrames)));
    // A negative value means no framing camera was in use, so the camera and the marker are left
    // alone.
    if (t.Get(kTuningFramingCamera) >= 0) {
        CAMERA_SetTarget(&g_camera, player);
        CAMERA_CenterBehindTarget(&g_camera);
        CAMERA_RestoreSettings(&g_camera, kCameraSettingsAll);
        // The call answers true only when the handle holds a live reference, which is what allows
        // it to be followed here without another test.
        if (PLAYER_FindSplineMarker()) INSTANCE_RefGet(&s_splineMarker)->flags |= INSTANCE_FLAG_DEAD;
        s_splineMarker = InstanceRef{};
    }
    d.focus.ending = 0;
    d.controlFlags |= PLAYERCTRL_FOCUS_ENDED;
    if (d.aimController) d.aimController->countdowns[0] = t.Get(kTuningFocusCountdown);
    if (d.manualTargetTime <= 0.0f)
        if (const int32_t sound = t.Get(kTuningFocusEndSound)) SOUND_Play(sound);
}

void PLAYER_CancelFocus() {
    Instance* player = Player();
    if (!gPlayer) return;
    PlayerData& d = *gPlayer;
    // PLAYER_EndFocus sets FOCUS_ENDED, so that bit has to be cleared after it and not before.
    if (d.controlFlags & PLAYERCTRL_LOCKED) PLAYER_EndFocus();
    d.controlFlags &= ~PLAYERCTRL_FOCUS_ENDED;
    if (d.controlFlags & PLAYERCTRL_FOCUS) {
        if (player) PLAYER_FireObjectEvent(player, 117, kNoSegment, 0);
        PLAYER_EndFocusMark();
    }
    // Both endings above set up a gradual ease. These writes come last and overrule it, so time is
    // back to 1 at once with nothing left to run.
    d.focus.savedScale = 1.0f;
    g_gameTracker.timeScale = 1.0f;
    d.focus.remaining = 0.0f;
}

void PLAYER_AbortFocus() {
    if (!gPlayer) return;
    PlayerData& d = *gPlayer;
    if (d.focus.total >= 0.0f) {
        d.focus.total = -1.0f;
        // A hold still running keeps the manual target; once it is used up, -1 marks it as off for
        // the tests that accept zero as running.
        if (d.manualTargetTime <= 0.0f) {
            PLAYER_ClearManualTarget();
            d.manualTargetTime = -1.0f;
        }
    }
    PLAYER_EndFocus();
}

bool PLAYER_FindSplineMarker() {
    // A marker that still exists is reused, so repeated calls do not create more.
    if (INSTANCE_RefGet(&s_splineMarker)) return true;
    const int32_t id = OBJECT_GetIdByName("SplMarker");
    ObjectData* data = id > 0 ? OBJECT_GetLoadedData(id) : nullptr;
    const Instance* player = Player();
    if (!data || !player) return false;
    const Vector zero(0.0f, 0.0f, 0.0f);
    // Born at the origin of her unit with no rotation; whoever uses the marker has to place it.
    INSTANCE_RefSet(&s_splineMarker, INSTANCE_BirthObject(player->unitId, zero, zero, nullptr, data, 0, 0));
    return INSTANCE_RefGet(&s_splineMarker) != nullptr;
}

float PLAYER_GetFocusCameraValue() {
    return gPlayer ? gPlayer->focus.value : 0.0f;
}

bool PLAYER_IsCandidateInRange(const TargetCandidate* candidate, const CandidateRange& range, bool flip) {
    const Instance* player = Player();
    const Instance* instance = candidate ? INSTANCE_RefGet(&candidate->instance) : nullptr;
    if (!player || !instance) return false;
    Vector point = instance->position;
    TARGET_GetCandidatePoint(candidate, &point);
    Vector offset(point.x - player->position.x, point.y - player->position.y, point.z - player->position.z);
    const float distance = offset.Length();
    // Written as a negated comparison so that a distance that is not a number is refused as well;
    // the height test works the same way.
    if (!(distance < range.maxDistance)) return false;
    if (!(offset.z > range.minHeight && offset.z < range.maxHeight)) return false;
    // Without a frame, or with its value at zero, the offset stays in world axes and her heading
    // plays no part.
    if (range.useFrame && *range.useFrame) {
        const float h = player->rotation.z;
        Vector local(offset.x * std::cos(h) + offset.y * std::sin(h), -offset.x * std::sin(h) + offset.y * std::cos(h),
                     offset.z);
        // Mirroring left and right lets one range description serve both sides.
        if (flip) local.x = -local.x;
        // Turning back by the offset brings the middle of the range onto the cone's axis, so the
        // test below needs only its width.
        MATH_RotateXY(&offset, local, -range.headingOffsetDegrees * kMathRadiansPerDegree);
    }
    return MATH_IsInViewCone(offset, range.coneDegrees * kMathRadiansPerDegree, kMathPi);
}

void PLAYER_RefreshAimController(AimRecord* aim) {
    if (!aim || !gPlayer) return;
    // Modes 1 to 3 keep the record; in mode 0 or any other it is emptied.
    if (gPlayer->targetingMode < 1 || gPlayer->targetingMode > 3) aim->Clear();
}
