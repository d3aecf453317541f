/*
 * Turns the stick into the player's heading through numbered steering modes.
 * PLAYER_ProcessStickByMode feeds the pad's axes to the machine's stick processor, copies the
 * results into gPlayer and then runs PLAYER_SteerByControlMode, which reads those fields and turns
 * rotation.z toward the mode's target. PLAYER_SetControlMode undoes what the old mode left behind
 * before it prepares the new one. The modes share turnRate and turnTarget, whose meaning changes
 * with the mode, so a caller must fill them for the mode it selects.
 */
#include "player/motion/control_modes.h"

#include <cmath>

#include "anim/anim_layer.h"
#include "anim/anim_section.h"
#include "core/math/angles.h"
#include "platform/pc/controllers.h"
#include "player/player_anim.h"
#include "player/player_input.h"
#include "player/player_machine.h"
#include "player/player_object.h"
#include "player/player_tuning.h"
#include "world/game_tracker.h"
#include "world/instance/instance.h"
#include "world/instance/instance_anim.h"
#include "world/instance/instance_messages.h"

float g_playerMaxTimedTurnRate = 0.0f;

namespace {

// A deflection of 1 is stored as a stickMagnitude of 4096.
constexpr float kMagnitudeScale = 4096.0f;
constexpr float kRateToRadians = kMathPi / 2048.0f;  // 4096ths of a turn to radians
// 256 of 4096 is a sixteenth of a turn: 22.5 degrees a frame at a time factor of 1.
constexpr float kFacePointRate = 256.0f;
// Radians, about 0.06 of a degree; modes 9 and 10 count a smaller rest as arrived.
constexpr float kTurnDone = 0.001f;
// Mode 14 ignores a stick within 20 degrees of ahead or of behind.
constexpr float kReverseLow = 0.34906584f;
constexpr float kReverseHigh = 2.792527f;
constexpr int32_t kPitchController = 14;
constexpr float kPitchBlendOut = 600.0f;
constexpr int32_t kActionDive = 135;
constexpr int32_t kActionRise = 136;
constexpr uint32_t kWaterCalm = 0x10;
constexpr uint32_t kWaterFast = 0x40;

float FrameFactor() {
    return g_gameTracker.timeMult;
}

// Turns her heading toward target by rate 4096ths of a turn this frame.
void TurnAt(Instance* player, float target, float rate) {
    // The step is in radians: rate 256 at a time factor of 1 gives 256 × π / 2048, about 0.393.
    MATH_TurnAngleToward(&player->rotation.z, target, rate * kRateToRadians * FrameFactor());
}

// Both are tested because a stick pushed straight ahead has a relative angle of 0 but still a
// magnitude.
bool StickActive(const PlayerData& d) {
    return d.stickMagnitude != 0.0f || d.stickRelAngle != 0.0f;
}

int32_t PitchSegment() {
    return g_playerTuningBlock.Get(kTuningUpperSegment);
}

// False for a null section, so a caller that gets true may use the section without another check.
bool PitchActive(AnimSection* section) {
    return section && section->IsControllerActive(PitchSegment(), kPitchController);
}

// Modes 1 and 13: follow the stick, or the heading opposite it.
void Follow(Instance* player, PlayerData& d, float target) {
    if (!StickActive(d)) return;
    // A rate of 0 asks for the tuning default. It is written back, so it then stands until
    // something sets turnRate to 0 again, as entering mode 1 or 13 does.
    if (d.turnRate == 0.0f) d.turnRate = float(g_playerTuningBlock.Get(kTuningDefaultTurnRate));
    TurnAt(player, target, d.turnRate);
}

// Modes 3, 4 and 5: face a heading at the caller's rate or 256.
void FaceHeading(Instance* player, PlayerData& d, float target) {
    // Entering modes 3 to 5 does not clear turnRate, so a rate left there is used as it is; the
    // 256 applies only when it is 0.
    if (d.turnRate == 0.0f) d.turnRate = kFacePointRate;
    if (target != player->rotation.z) TurnAt(player, target, d.turnRate);
}

// Works with the pitch negated against pitchRotation.x and negates it back when storing. The water
// picks acceleration, speed limit and yaw rate, the held action picks a target pitch, and
// pitchSpeed carries the approach from one frame to the next.
void SwimSteering(Instance* player, PlayerData& d) {
    const PlayerTuning& t = g_playerTuningBlock;
    const float s = d.stickMagnitude / kMagnitudeScale;
    const float pitch = -d.pitchRotation.x;
    float accel, limit, yaw;
    // The calm values also serve a centred stick, and the calm flag wins when both water flags are
    // set.
    if ((d.swimFlags & kWaterCalm) || s == 0.0f) {
        accel = t.Get(kTuningSwimPitchAccelCalm);
        limit = t.Get(kTuningSwimPitchLimitCalm);
        yaw = t.Get(kTuningSwimYawRateCalm);
    } else if (d.swimFlags & kWaterFast) {
        accel = t.Get(kTuningSwimPitchAccelFast);
        limit = t.Get(kTuningSwimPitchLimitFast);
        yaw = t.Get(kTuningSwimYawRateFast);
    } else {
        accel = t.Get(kTuningSwimPitchAccel);
        limit = t.Get(kTuningSwimPitchLimit);
        yaw = t.Get(kTuningSwimYawRate);
    }
    float lowest = float(t.Get(kTuningSwimPitchLowest)) * kMathRadiansPerDegree;
    float highest = float(t.Get(kTuningSwimTiltRange)) * kMathRadiansPerDegree;
    // With neither action held the target stays equal to the pitch, which leads to the last branch
    // below: the speed drops to 0 and the pitch is held.
    float target = pitch;
    if (g_playerInputEnabled) {
        // Dive is tested first, so it wins when both are held. The deflection mixes the two tuning
        // angles: with 20 degrees at rest and 60 at full, a half deflection aims at 40.
        if (PLAYER_IsActionDown(kActionDive))
            target = (float(t.Get(kTuningSwimDivePitchRest)) * (1.0f - s) + float(t.Get(kTuningSwimDivePitchFull)) * s) *
                     kMathRadiansPerDegree;
        else if (PLAYER_IsActionDown(kActionRise))
            target = (float(t.Get(kTuningSwimRisePitchRest)) * (1.0f - s) + float(t.Get(kTuningSwimRisePitchFull)) * s) *
                     kMathRadiansPerDegree;
    }
    const float f = FrameFactor();
    // The limit on the side she turns toward becomes the target, so the
    // pitch never passes it.
    if (pitch < target) {
        // A speed left from the other direction is not dropped but worked off by accel a frame, so
        // a reversal passes through 0 first.
        d.pitchSpeed = fminf(d.pitchSpeed + accel * f, limit);
        highest = fminf(highest, target);
    } else if (pitch > target) {
        d.pitchSpeed = fmaxf(d.pitchSpeed - accel * f, -limit);
        lowest = fmaxf(lowest, target);
    } else {
        // The exact comparison can hold because the clamp below stores the target itself once the
        // pitch would pass it.
        d.pitchSpeed = 0.0f;
    }
    MATH_TurnAngleToward(&player->rotation.z, d.stickHeading, yaw * kRateToRadians * f);
    // pitchSpeed is in 4096ths of a turn per frame, like the yaw rate.
    float next = pitch + d.pitchSpeed * kRateToRadians * f;
    if (next > highest) next = highest;
    if (next < lowest) next = lowest;
    d.pitchRotation = Vector(-next, 0.0f, 0.0f, 0.0f);
    AnimSection* section = PLAYER_BaseSection(player);
    // Switched on only when it is not active yet; PLAYER_SetControlMode takes it off when she
    // leaves the swim modes.
    if (section && !PitchActive(section)) section->ActivateController(PitchSegment(), kPitchController);
    INSTANCE_SetSegmentController(player, PitchSegment(), kPitchController, d.pitchRotation, 4.0f, 3);
}

// Mode 15: the turn spread over the frames left of her current animation.
void AnimationTimedFollow(Instance* player, PlayerData& d) {
    // Already radians for this frame. In this mode turnRate holds that unit too, which is why the
    // turn below is called directly and not through TurnAt, which would convert it again.
    const float highest = float(g_playerTuningBlock.Get(kTuningTurnRateHighest)) * FrameFactor() * kRateToRadians;
    const float target = MATH_WrapAnglePi(d.stickHeading);
    // Wrapped after the subtraction, so headings on both sides of ±π give the short way round.
    const float remaining = fabsf(MATH_WrapAnglePi(target - player->rotation.z));
    float framesLeft = 0.0f;
    if (AnimSection* section = PLAYER_BaseSection(player)) {
        if (const AnimLayer* layer = section->CurrentLayer()) {
            const int32_t last = INSTANCE_GetAnimFrameCount(player, int32_t(layer - section->layers));
            const int32_t now = INSTANCE_GetAnimPlayerState(player);
            // Past the last frame, or standing still, no frames are left.
            if (last > now && layer->rate > 0.0f) framesLeft = float(last - now) / layer->rate;
        }
    }
    // One radian over those 5 frames gives 0.2 a frame, unless the tuning cap is lower. Without
    // frames left she turns at the cap.
    d.turnRate = framesLeft > 0.0f ? fminf(highest, remaining / framesLeft) : highest;
    MATH_TurnAngleToward(&player->rotation.z, target, d.turnRate);
}

}  // namespace

// Reads the stick fields of gPlayer, so they must be written before this runs.
void PLAYER_SteerByControlMode(Instance* player) {
    if (!player || !gPlayer) return;
    PlayerData& d = *gPlayer;
    switch (d.controlMode) {
        case 1:
            Follow(player, d, d.stickHeading);
            break;
        case 2:
        case 6:
            SwimSteering(player, d);
            break;
        case 3:
            // When the reference no longer gives an object she keeps her heading.
            if (Instance* object = INSTANCE_RefGet(&d.faceObject))
                FaceHeading(player, d, MATH_HeadingBetweenPoints(player->position, object->position));
            break;
        case 4:
            FaceHeading(player, d, MATH_HeadingBetweenPoints(player->position, d.turnPoint));
            break;
        case 5:
            // Here turnPoint.z is itself a heading in radians, not a coordinate.
            FaceHeading(player, d, d.turnPoint.z);
            break;
        case 7:
            d.turnRate = 0.0f;
            break;
        case 8:
            if (!StickActive(d)) {
                d.turnRate = 0.0f;
                break;
            }
            // Chosen anew each frame, so a change of water takes effect at once and a caller's
            // rate is overwritten.
            d.turnRate = (d.swimFlags & kWaterCalm)  ? g_playerTuningBlock.Get(kTuningSurfaceYawRateCalm)
                         : (d.swimFlags & kWaterFast) ? g_playerTuningBlock.Get(kTuningSurfaceYawRateFast)
                                                      : g_playerTuningBlock.Get(kTuningSurfaceYawRate);
            TurnAt(player, d.stickHeading, d.turnRate);
            break;
        case 9:
            // turnTarget is a heading here and the rate is the caller's. The relative stick angle
            // is taken again after the turn because it was measured from the old heading. turnRate
            // becomes 0 once she has arrived.
            if (fabsf(MATH_AngleDifference(player->rotation.z, d.turnTarget)) > kTurnDone) {
                TurnAt(player, d.turnTarget, d.turnRate);
                d.stickRelAngle = MATH_AngleDifference(player->rotation.z, d.stickHeading);
            } else {
                d.turnRate = 0.0f;
            }
            break;
        case 10: {
            // turnTarget is the signed angle still to turn here, not a heading. From −0.5 with
            // steps of 0.2 it goes to −0.3, −0.1 and 0, and the next call sets turnRate to 0.
            const float r = d.turnTarget;
            if (fabsf(r) > kTurnDone) {
                const float step = d.turnRate * kRateToRadians * FrameFactor();
                MATH_TurnAngleToward(&player->rotation.z, player->rotation.z + r, step);
                d.turnTarget = step >= fabsf(r) ? 0.0f : r > 0.0f ? r - step : r + step;
            } else {
                d.turnRate = 0.0f;
            }
            break;
        }
        case 13:
            Follow(player, d, MATH_WrapAnglePi(d.stickHeading + kMathPi));
            break;
        case 14: {
            const float off = fabsf(d.stickRelAngle);
            if (d.stickMagnitude > 0.0f && off > kReverseLow && off < kReverseHigh) {
                const float lowest = float(g_playerTuningBlock.Get(kTuningTurnRateLowest));
                // The tuning value is a floor: a faster rate from the caller is kept.
                if (d.turnRate < lowest) d.turnRate = lowest;
                TurnAt(player, MATH_WrapAnglePi(d.stickHeading + kMathPi), d.turnRate);
            }
            break;
        }
        case 15:
            AnimationTimedFollow(player, d);
            break;
        default:  // 0, 11 and 12 do not turn her
            break;
    }
}

uint32_t PLAYER_StickQuadrantMessage(float angle) {
    // An angle already in (−π, π] is taken as it stands: wrapping it again
    // could move ±π/4 off its border by a rounding.
    const float a = angle > -kMathPi && angle <= kMathPi ? angle : MATH_WrapAnglePi(angle);
    const float quarter = kMathPi / 4.0f, threeQuarters = 3.0f * kMathPi / 4.0f;
    // The quadrants are 90 degrees wide and centred on the axes: 40 degrees is ahead, 50 right,
    // −50 left and 140 behind. Behind must be tested first, since the tests after it would also
    // accept its angles. An angle exactly on a border goes to the side or to behind.
    if (fabsf(a) >= threeQuarters) return kStickMessageBehind;
    if (a >= quarter) return kStickMessageRight;
    if (a <= -quarter) return kStickMessageLeft;
    return kStickMessageAhead;
}

uint32_t PLAYER_ProcessStickByMode(Instance* player) {
    PlayerStateMachine* machine = g_playerStateMachine;
    if (!machine || !player) return 0;
    // With input off or no pad, zeros are still fed, so the stick processor sees a released stick
    // instead of keeping its last reading.
    float x = 0.0f, y = 0.0f;
    if (g_playerInputEnabled) {
        if (const ControllerState* pad = PAD_GetController(0)) {
            x = pad->GetAxis(0);
            y = pad->GetAxis(1);
        }
    }
    PlayerStick* stick = &machine->stick;
    PLAYER_SetStickSlotHeading(stick, player->rotation.z, false);
    PLAYER_FeedStick(stick, x, y);
    uint32_t result = stick->deflection != 0.0f ? kStickMessageDeflected : 0;
    // Without player data the deflection is still reported, but nothing is stored or steered.
    if (!gPlayer) return result;
    PlayerData& d = *gPlayer;
    d.stickMagnitude = stick->deflection * kMagnitudeScale;
    d.stickRelAngle = stick->headingOffset;
    d.stickHeading = stick->heading;
    d.stickScreenAngle = stick->angle;
    PLAYER_SteerByControlMode(player);
    // Mode 0 does not turn her, so the caller gets the stick's quadrant in place of the plain
    // deflected message.
    if (d.controlMode == 0 && result != 0) result = PLAYER_StickQuadrantMessage(d.stickRelAngle);
    return result;
}

// Setting the current mode again changes nothing, not even turnRate. A null player still switches
// the mode and skips the steps that need the instance or its section.
void PLAYER_SetControlMode(Instance* player, int32_t mode) {
    if (!gPlayer) return;
    PlayerData& d = *gPlayer;
    const int32_t old = d.controlMode;
    if (mode == old) return;
    AnimSection* section = player ? PLAYER_BaseSection(player) : nullptr;
    // Modes 2 and 6 both steer through SwimSteering, so a change to either keeps the pitch and its
    // controller.
    const bool toSwim = mode == 2 || mode == 6;
    switch (old) {
        case 0:
        case 1:
        case 7:
        case 11:
        case 13:
            if (PitchActive(section)) {
                // Cut at once rather than blended, and she goes back to baseHeading; stickHeading
                // follows, so the stick target does not pull her away from it.
                section->DeactivateController(PitchSegment(), kPitchController);
                if (player) player->rotation.z = d.baseHeading;
                d.stickHeading = d.baseHeading;
            }
            break;
        case 2:
        case 6:
            if (!toSwim && PitchActive(section)) section->BlendController(PitchSegment(), kPitchController, kPitchBlendOut);
            break;
        case 3:
            // Dropped so that a later mode 3 does not turn to the old object.
            d.faceObject = InstanceRef{};
            break;
        case 8:
            if (!toSwim) {
                if (PitchActive(section)) section->BlendController(PitchSegment(), kPitchController, kPitchBlendOut);
                d.pitchRotation.x = 0.0f;
            }
            break;
        default:
            break;
    }
    // Set again below for modes 2, 6 and 8. While it is 1, motion.cpp moves her in the frame of
    // segment 1 instead of the root.
    d.waterSteering = 0;
    switch (mode) {
        case 0:
            d.pitchRotation.x = 0.0f;
            d.pitchRotation.z = 0.0f;
            break;
        case 1:
        case 13:
            // 0 makes Follow load the tuning default on the first active stick. The heading is
            // read after the old mode's exit above, so it includes a return to baseHeading.
            d.turnRate = 0.0f;
            if (player) d.stickHeading = player->rotation.z;
            break;
        case 2:
        case 6:
        case 8:
            d.waterSteering = 1;
            break;
        default:
            break;
    }
    d.controlMode = mode;
}

void PLAYER_SetMaxTimedTurnRate(float rate) {
    g_playerMaxTimedTurnRate = rate;
}

void PLAYER_SetTurnTargetHeading(float angle) {
    // Suits mode 9, which compares headings; mode 10 keeps a signed remainder in the same field.
    if (gPlayer) gPlayer->turnTarget = MATH_WrapAngle2Pi(angle);
}
