/*
 * Steers the player for the blend controller: it turns stick, camera, aim point and nearby
 * obstacles into a target heading, a lean, animation weights and obstacle reactions. SetTurn works
 * out the target heading and turnDelta, on which the timed turns, the lean and the facing offset
 * all build. ApplyTurnMode translates the current record's turn mode into a control mode and a
 * rate. UpdateObstacle leaves behind the heading that turn mode 10 uses and the ledge copy that
 * EnterObstacleHold sends on. Results go to gPlayer and to the weights of the current animation
 * section.
 */
#include <cmath>

#include "anim/anim_layer.h"
#include "anim/anim_object_data.h"
#include "anim/anim_section.h"
#include "camera/camera.h"
#include "core/math/angles.h"
#include "core/math/matrix.h"
#include "player/equipment/equipment.h"
#include "player/look/look_at.h"
#include "player/markup_hang_geometry.h"
#include "player/markup_slots.h"
#include "player/motion/control_modes.h"
#include "player/player.h"
#include "player/player_input.h"
#include "player/player_machine.h"
#include "player/player_probes.h"
#include "player/player_utility.h"
#include "player/targets/target_lists.h"
#include "player/world/wall_probe.h"
#include "player/player_object.h"
#include "player/player_tuning.h"
#include "player/blend/interpo_blend.h"
#include "player/player_anim.h"
#include "world/game_tracker.h"
#include "world/instance/instance.h"
#include "world/messages/message_ring.h"
#include "world/messages/message_catalogue.h"
#include "player/player_messages.h"

namespace {

// Scales radians so that 45 degrees, pi / 4, becomes 1.
constexpr float kFourOverPi = 1.2732395f;
// So large that taking the minimum with it leaves a turn rate unchanged.
constexpr float kNoCap = 1e8f;

float FrameTime() {
    return g_gameTracker.timeMult;
}


float Clamp(float x, float low, float high) {
    return x < low ? low : (x > high ? high : x);
}

// v moved toward target by at most step.
float MoveToward(float v, float target, float step) {
    // Lands exactly on the target instead of passing it: from 0.2 toward 1 by 0.5 gives 0.7, and
    // the next step gives 1.
    if (target > v + step) return v + step;
    if (target < v - step) return v - step;
    return target;
}

float InstanceHeading(const Instance* instance) {
    return instance ? instance->rotation.z : 0.0f;
}

// A busy weapon outranks the variant: with both set, the weapon-busy column is read.
int32_t ObstacleChoice(const ObstacleRecord* r, bool nearLedge, bool weaponBusy, bool variant) {
    if (nearLedge) return weaponBusy ? r->nearWeaponBusy : (variant ? r->nearVariant : r->nearPlain);
    return weaponBusy ? r->weaponBusy : (variant ? r->variant : r->plain);
}

int32_t ObstacleResultOf(const ObstacleRecord* r, bool weaponBusy, bool variant) {
    return weaponBusy ? r->resultWeaponBusy : (variant ? r->resultVariant : r->resultPlain);
}

}  // namespace

// A nonzero band forces both target and band and remembers them for a latched turn. With band 0
// the target comes from the remembered turn if one is latched, and otherwise from the stick or the
// record's reference.
void InterpoBlend::SetTurn(float target, int32_t band, bool latch) {
    // The reference starts as her own heading, so relativeAngle is measured from where she faces
    // unless the record names another reference.
    referenceHeading = heading = InstanceHeading(instance);
    bool referenceSet = false;
    if (band != 0) speedBand = band;
    float bandTimer = 0.0f;
    PLAYER_UpdateSpeedBand(&speedBand, &bandTimer, 0.0f);
    headingSnapshot = heading;
    stickHeading = g_playerStateMachine ? MATH_WrapAngle2Pi(PLAYER_GetStickWorldHeading(&g_playerStateMachine->stick)) : 0.0f;
    if (current) {
        // With both flags set, the aim point wins over the camera.
        if (current->flags & kBlendAimReference) {
            referenceHeading = MATH_HeadingBetweenPoints(instance->position, gPlayer->aimPoint);
            referenceSet = true;
        } else if (current->flags & kBlendCameraReference) {
            referenceHeading = MATH_WrapAngle2Pi(g_camera.rotation.z + kMathPi);
            referenceSet = true;
        }
    }
    float steer;
    if (band != 0) {
        // Stored again because the band update above may have replaced the forced value.
        speedBand = latchedSpeedBand = band;
        targetHeading = latchedTarget = target;
        steer = target;
    } else if (turnLatched) {
        // While latched the stick does not move the target. Moving turnStart along as well makes
        // the shift measured further down zero.
        targetHeading = turnStart = latchedTarget;
        speedBand = latchedSpeedBand;
        steer = latchedTarget;
    } else {
        steer = stickHeading;
        // In band 1 or lower without a reference, neither branch applies and targetHeading keeps
        // its earlier value.
        if (speedBand > 1)
            targetHeading = stickHeading;
        else if (referenceSet)
            targetHeading = referenceHeading;
    }
    // Wrapping picks the short way round: a target of 6.1 and a heading of 0.1 give about -0.28,
    // not 6.0.
    turnDelta = MATH_WrapAnglePi(targetHeading - heading);
    relativeAngle = MATH_WrapAnglePi(targetHeading - referenceHeading);
    // Set after the choice above, so the latch first counts in the next call, which then uses
    // latchedTarget.
    if (latch) turnLatched = true;

    // At a frame time of 1 a quarter of the new direction is mixed in, and from 4 on the new
    // direction replaces the old one. Heading 0 points along -y, hence the sine and the negated
    // cosine; z has no input and fades out.
    const float k = Clamp(FrameTime() * 0.25f, 0.0f, 1.0f);
    smoothedDirection.x = (1.0f - k) * smoothedDirection.x + k * sinf(steer);
    smoothedDirection.y = (1.0f - k) * smoothedDirection.y + k * -cosf(steer);
    smoothedDirection.z = (1.0f - k) * smoothedDirection.z;
    smoothedDirection.w = 0.0f;
    if (instance) {
        Matrix r;
        r.FromEulerZYX(instance->rotation);
        const Vector& d = smoothedDirection;
        // Each component is the dot product with one row of the rotation, which expresses the
        // direction relative to the instance, while gPlayer gets the unrotated one.
        Vector local(d.x * r.m[0][0] + d.y * r.m[0][1] + d.z * r.m[0][2],
                     d.x * r.m[1][0] + d.y * r.m[1][1] + d.z * r.m[1][2],
                     d.x * r.m[2][0] + d.y * r.m[2][1] + d.z * r.m[2][2], 0.0f);
        ANIM_SetBlendMoveDirection(local);
    }
    // The pose's turn-and-speed blend reads it in the world.
    if (gPlayer) gPlayer->moveDirection = smoothedDirection;

    // Adjusts a timed turn under way when its target has moved. In these modes turnTarget holds
    // the signed angle still to turn, not a heading.
    if (turnMode == 1 || turnMode == 7) {
        float d = MATH_WrapAnglePi(targetHeading - turnStart);
        float& rate = gPlayer->turnRate;
        float& remaining = gPlayer->turnTarget;
        if (d != 0.0f && remaining != 0.0f) {
            // In units of 1/4096 turn per frame the two numbers are 5 and 30 degrees per frame. A
            // rate of 100 gives a cap of 341.33, a rate of 400 one of 456.89.
            const float cap = fmaxf(rate + 56.88889f, 341.33334f);
            const float l = MATH_WrapAnglePi(targetHeading - heading);
            // A shift against the way still to go is taken the long way round. That makes it
            // larger than pi, so it fails the test below and the running turn stays as it is: -0.5
            // becomes about 5.78.
            if (d < -0.1f && l > 0.0f)
                d += kMath2Pi;
            else if (d > 0.1f && l < 0.0f)
                d -= kMath2Pi;
            if (fabsf(d) < kMathHalfPi) {
                // Rate and angle grow by the same proportion, so the turn still ends on time: rate
                // 100 with 1.0 left and a shift of 0.2 become 120 and 1.2. The rate must come
                // first, since it needs the old angle.
                rate += d * (rate / remaining);
                remaining += d;
                rate = Clamp(fabsf(rate), 0.0f, cap);
                // The next call then measures only what the target has moved since this one.
                turnStart = targetHeading;
            }
        }
    }
}

// Spreads the turn that the animation does not make itself over the frames of the blend, of the
// clip or of both, and hands it to control mode 10. It reads turnDelta, so SetTurn must have run
// for the current target.
void InterpoBlend::TimedTurn(float cap) {
    int32_t n = 0;
    float a = 0.0f, p = 0.0f;
    if (const AnimSection* section = Section()) {
        if (const AnimEntry* entry = ANIM_GetAnimEntry(instance, section->GetAnimId())) n = entry->blendFrames;
        if (const AnimData* anim = section->GetCurrentAnim()) {
            const Vector r(anim->rotation[0], anim->rotation[1], anim->rotation[2], 0.0f);
            if (!r.IsNearZero()) a = anim->rotation[2];
            p = float(anim->frameCount) * float(anim->ticksPerFrame) * 0.01f;
        }
    }
    // A mirrored clip turns the other way.
    if (mirrored) a = -a;
    const uint32_t flags = current ? current->flags : 0;
    // Blend frames count only during a transition. With 8 blend frames, a clip of 20 and both
    // flags set, the turn takes 8 + 20 - 1 = 27 frames; with neither flag it is done in one.
    float frames = (inTransition && (flags & kBlendTurnDuringBlend)) ? float(n) : 0.0f;
    if (flags & kBlendTurnAfterBlend) frames += p;
    frames -= 1.0f;
    if (frames <= 0.0f) frames = 1.0f;
    turnStart = targetHeading;
    const float angle = MATH_WrapAnglePi(turnDelta - a);
    // The rate is unsigned, the direction being kept in turnTarget. A quarter turn over 9 frames
    // gives 1024 / 9, about 114.
    gPlayer->turnRate = fminf(fabsf(angle / frames) / kMath2Pi * 4096.0f, cap);
    gPlayer->turnTarget = angle;
    // The record's cap is already in turnRate, so this limit is put out of reach.
    PLAYER_SetMaxTimedTurnRate(1e13f);
    PLAYER_SetControlMode(instance, 10);
}

void InterpoBlend::ApplyTurnMode() {
    float rate = float(g_playerTuningBlock.Get(kTuningDefaultTurnRate));
    const float cap = current && current->turnRateCap > 0 ? float(current->turnRateCap) : kNoCap;
    // Without a record the present mode stays; without useRecordTurn the mode falls back to 0.
    const int32_t newMode = useRecordTurn ? (current ? current->turnMode : turnMode) : 0;
    // Leaving mode 8 for 0, 2, 3, 4 or 12 to 15 puts her on the target heading at once, so an
    // unfinished turn is not left part way. Modes 1 and 5 to 11 take over from the heading she
    // has.
    if (turnMode == 8 && newMode != 8 && newMode != 1 && (newMode < 5 || newMode > 11) && instance &&
        instance->rotation.z != targetHeading)
        instance->rotation.z = targetHeading;
    const bool changed = newMode != turnMode;
    turnMode = newMode;
    // Must come before the cases below, because the timed ones set the latch again.
    turnLatched = false;

    // Makes the present heading the turn target. The rate is captured by reference, so a case that
    // changes it first passes on its own value, still limited by the cap.
    auto hold = [&](int32_t controlMode) {
        gPlayer->turnTarget = InstanceHeading(instance);
        PLAYER_SetControlMode(instance, controlMode);
        gPlayer->turnRate = fminf(rate, cap);
    };
    auto blendRate = [&] {
        if (!inTransition) return;
        int32_t frames = 0;
        if (current && current->animation >= 0)
            if (const AnimEntry* entry = ANIM_GetAnimEntry(instance, current->animation)) frames = entry->blendFrames;
        // 2048 is half a turn, so this rate covers half a turn within the blend: 16 frames give
        // 128 per frame. Outside a transition the tuning's rate stands.
        rate = 2048.0f / float(frames > 1 ? frames : 1);
    };
    // Latching first makes SetTurn take latchedTarget and refresh turnDelta from it, which
    // TimedTurn then spreads over its frames.
    auto timed = [&] {
        turnLatched = true;
        SetTurn(0.0f, 0, false);
        TimedTurn(cap);
    };
    switch (newMode) {
        case 1:
            TimedTurn(cap);
            break;
        case 2:
            hold(1);
            break;
        case 3:
            hold(13);
            break;
        case 4:
            // A copy, so later movement of the aim point does not shift the point she turns to.
            gPlayer->turnPoint = gPlayer->aimPoint;
            PLAYER_SetControlMode(instance, 4);
            break;
        case 5:
            blendRate();
            hold(1);
            break;
        case 6:
        case 11:
            blendRate();
            hold(13);
            break;
        case 7:
            timed();
            break;
        case 8:
        case 9: {
            float h = targetHeading;
            // A handler may put another heading in its place.
            PLAYER_Post<kMsgHeadingQuery>(&h);
            // Band 1 stores the heading as latchedTarget, where timed() picks it up.
            SetTurn(h, 1, false);
            timed();
            break;
        }
        case 10:
            // The heading is the one UpdateObstacle computed last.
            SetTurn(obstacleHeading, 1, false);
            timed();
            break;
        case 12:
            hold(8);
            break;
        case 13:
            hold(2);
            break;
        case 14:
            rate = 0.0f;
            hold(14);
            break;
        case 15:
            rate = 0.0f;
            hold(15);
            break;
        default:
            // Done only on the change into this mode, so repeated calls do not overwrite a control
            // mode set elsewhere in the meantime.
            if (changed) {
                gPlayer->turnTarget = InstanceHeading(instance);
                PLAYER_SetControlMode(instance, 0);
            }
            break;
    }
}

// Leans by the angle still to turn, up to the record's limit: with a limit of 20 degrees, a
// turnDelta of 1.0 gives 0.349. Without a limit the target is 0, and the lean eases back instead
// of dropping.
void InterpoBlend::UpdateLean() {
    if (active && current && current->leanLimit > 0.0f) {
        const float limit = current->leanLimit * kMathRadiansPerDegree;
        leanTarget = Clamp(turnDelta, -limit, limit);
    } else {
        leanTarget = 0.0f;
    }
    // Held to 1 so that a long frame lands on the target and does not swing past it.
    const float k = fminf(1.0f, FrameTime() * g_playerTuningBlock.Get(kTuningLeanRate));
    lean = k * leanTarget + (1.0f - k) * lean;
    gPlayer->leanValue = lean;
}

// On a slope (0x4) it drives the section's weight from the incline, and otherwise in water
// (0x40000) from stick and heading. The slope wins when both bits are set.
void InterpoBlend::UpdateSlopeBlend() {
    // The reach controllers that would give the tracked point are not built
    // yet: the ring's own sample stands.
    const Vector p = slopeIndex < 0 ? Vector(0.0f, 0.0f, 0.0f, 0.0f) : slopeSamples[slopeIndex];
    if (slopeIndex < 0) {
        slopeSamples[0] = slopeSamples[1] = p;
        slopeIndex = 0;
    }
    Vector d = p;
    d.Sub(slopeSamples[slopeIndex]);
    if (d.x * d.x + d.y * d.y + d.z * d.z >= 0.01f) {
        slopeSamples[slopeIndex] = p;
        slopeIndex ^= 1;
    } else {
        d = p;
        d.Sub(slopeSamples[slopeIndex ^ 1]);
    }
    // The first call only zeroes target and blend; the incline is used from the next one on.
    if (!slopeInitialised) {
        slopeInitialised = true;
        slopeTarget = slopeBlend = 0.0f;
    } else {
        float a = 0.0f;
        if (instance && instance->matrices) {
            const Vector axis = instance->matrices[0].Row(1);
            const Vector& n = gPlayer->groundNormal;
            // Zero when this axis lies flat along the ground. For small inclines the dot product
            // is close to the angle, so the scale matches that of the path below.
            a = (axis.x * n.x + axis.y * n.y + axis.z * n.z) * kFourOverPi;
        }
        const float h = sqrtf(d.x * d.x + d.y * d.y);
        // The path's own steepness counts only beyond 5 units of horizontal travel, which also
        // keeps the division away from zero. A rise of 10 over 10 gives 1.
        const float b = h > 5.0f ? atanf(d.z / h) * kFourOverPi : a;
        float v;
        // With equal signs the steeper reading wins, and with opposite signs the ground does: 0.3
        // and 0.5 give 0.5, but 0.3 and -0.5 give 0.3.
        if (a > -0.01f && a < 0.01f)
            v = b;
        else if ((a < 0.0f) != (b < 0.0f) && b != 0.0f)
            v = a;
        else if (a < 0.0f)
            v = fminf(a, b);
        else
            v = fmaxf(a, b);
        if (v > -0.01f && v < 0.01f) v = 0.0f;
        slopeTarget = Clamp(-v, -1.0f, 1.0f);
    }
    AnimSection* section = Section();
    const uint8_t kind = section ? section->entryKind : 0;
    if (gPlayer->contactFlags & 0x4) {
        if (slopeBlend != 0.0f || slopeTarget != 0.0f) {
            const float k = fminf(1.0f, FrameTime() * g_playerTuningBlock.Get(kTuningSlopeRate));
            slopeBlend = k * slopeTarget + (1.0f - k) * slopeBlend;
        }
        if (section && kind == 7) section->weightParams[0] = slopeBlend;
        return;
    }
    if (!(gPlayer->contactFlags & 0x40000)) {
        if (section && kind == 7) section->weightParams[0] = 0.0f;
        return;
    }
    // The swim blend.
    const float rx = Clamp(float(g_playerTuningBlock.Get(kTuningSwimSideRate)) * FrameTime() * 0.01f, 0.0f, 1.0f);
    // The tuning value counts in hundredths: 20 at a frame time of 1 allows a step of 0.2.
    const float ry = Clamp(float(g_playerTuningBlock.Get(kTuningSwimForwardRate)) * FrameTime() * 0.01f, 0.0f, 1.0f);
    const float w = MATH_WrapAnglePi(targetHeading - phase);
    const float tiltRange = float(g_playerTuningBlock.Get(kTuningSwimTiltRange)) * -kMathRadiansPerDegree;
    // The range is negated, so tilt has the opposite sign of swimPitch when the tuning value is
    // positive. A range of 0 gives no tilt instead of a division by zero.
    const float tilt = tiltRange != 0.0f ? Clamp(gPlayer->swimPitch / tiltRange, -1.0f, 1.0f) : 0.0f;
    // Nine tenths of the last side weight stay and the heading gap is taken off: 0.5 with a gap of
    // 0.2 gives 0.25. It must be read before phase closes half the gap.
    const float x = Clamp(0.9f * blendX - w, -1.0f, 1.0f);
    phase = MATH_WrapAngle2Pi(phase + w * 0.5f);
    float y = g_playerStateMachine ? g_playerStateMachine->stick.y : 0.0f;
    // Bit 0x10 outranks 0x4. With neither bit the stick's value stands.
    if (gPlayer->swimFlags & 0x10) {
        y = tilt;
    } else if (gPlayer->swimFlags & 0x4) {
        y = PLAYER_IsActionDown(135) ? -1.0f : (PLAYER_IsActionDown(136) ? 1.0f : 0.0f);
        // Input in the direction she is already tilted fades out toward the limit: at a tilt of
        // 0.8 a full input counts 0.36, and at 1 nothing.
        if (y * tilt > 0.0f) y = (1.0f - tilt * tilt) * y;
    }
    if (!section) return;
    switch (kind) {
        case 7: {
            const float y2 = MoveToward(blendY, y, ry);
            const float x2 = MoveToward(blendX, x, rx);
            section->weightParams[0] = x2;
            blendX = x2;
            blendY = y2;
            break;
        }
        case 2:
            // The side is shown by mirroring for this section only, without changing the mirrored
            // field, while the weight uses the size of x.
            section->SetFlag20(x >= 0.0f ? mirrored : !mirrored);
            section->weightParams[0] = MoveToward(blendY, fabsf(x), rx);
            blendY = y;
            blendX = x;
            break;
        case 5: {
            float y2 = MoveToward(blendY, y, ry);
            float x2 = MoveToward(blendX, x, rx);
            const float len2 = x2 * x2 + y2 * y2;
            // Keeps the pair within the unit circle, so a diagonal is no stronger than a straight
            // input: 0.8 and 0.8 become about 0.71 each.
            if (len2 > 1.0f) {
                const float len = sqrtf(len2);
                x2 /= len;
                y2 /= len;
            }
            // The second weight has no sign, so mirroring has to carry the side: mirrored for
            // negative x, unmirrored for positive, unchanged at 0. It is applied at once to agree
            // with the weights set below.
            if ((x2 < 0.0f && !mirrored) || (x2 > 0.0f && mirrored)) {
                mirrored = !mirrored;
                section->SetFlag20(mirrored);
                section->ApplyMirrorRequest();
            }
            section->weightParams[0] = y2;
            section->weightParams[1] = fabsf(x2);
            blendX = x2;
            blendY = y2;
            break;
        }
        default:
            section->weightParams[0] = section->weightParams[1] = 0.0f;
            blendX = blendY = 0.0f;
            break;
    }
}

// Eases an extra facing angle toward turnDelta, but only while the lean is close to zero, so a
// turn is not shown by both at once.
void InterpoBlend::UpdateFacingOffset() {
    if (active && current && (current->flags & kBlendFacingOffset) && lean > -0.01f && lean < 0.01f)
        facingTarget = MATH_WrapAnglePi(turnDelta);
    else
        facingTarget = 0.0f;
    if (facingOffset == 0.0f && facingTarget == 0.0f) return;
    const float k = fminf(1.0f, FrameTime() * g_playerTuningBlock.Get(kTuningFacingRate));
    // Wrapping the difference and then the sum keeps to the short way across pi: from 3.0 to -3.0
    // it moves up by about 0.28, not down by 6.
    facingOffset = MATH_WrapAnglePi(facingOffset + k * MATH_WrapAnglePi(facingTarget - facingOffset));
    // Close to zero the offset is cut to exactly 0, which ends the facing turn and lets the test
    // above skip later calls.
    if (facingOffset >= -0.01f && facingOffset <= 0.01f) {
        facingOffset = 0.0f;
        gPlayer->facingTurnTarget = heading;
        gPlayer->facingTurnActive = 0;
        return;
    }
    // The start is taken once per turn, while the target below follows in each call.
    if (!gPlayer->facingTurnActive) {
        gPlayer->facingTurnStart = MATH_WrapAnglePi(heading);
        gPlayer->facingTurnActive = 1;
    }
    gPlayer->facingTurnTarget = targetHeading;
}

// Null clears only the link and leaves the other fields as they were, so the link has to be tested
// before the copy is used as a ledge.
void InterpoBlend::SetObstacleRecord(const NearLedgeResult* result) {
    if (result)
        obstacleCopy = *result;
    else
        obstacleCopy.link = nullptr;
}

// Gathers the nearest ledge or else the wall contact, derives angle, distance, side and a heading
// along it, and then runs the reaction that the obstacle record names for the situation.
void InterpoBlend::UpdateObstacle() {
    const Vector f(sinf(stickHeading), -cosf(stickHeading), 0.0f, 0.0f);
    obstacleRecord = gPlayer->obstacleRecord;
    // The record has been refreshed by now; in this motion mode the rest stays untouched.
    if (gPlayerMotionMode == 10) return;
    if (PLAYER_IsCinematicRunning() || !active) {
        gPlayer->ledgeOffer2 = gPlayer->ledgeOffer6 = 0;
        return;
    }
    NearLedgeResult best{}, second{};
    const int32_t n = PLAYER_FindNearLedges(instance, &best, &second);
    if (n > 0)
        SetObstacleRecord(&best);
    else
        gPlayer->ledgeOffer2 = gPlayer->ledgeOffer6 = 0;
    gPlayer->nearLedgeFound = n > 0;
    // Leaves before impactWord is read, so its bits wait until there is a record.
    if (!obstacleRecord) return;

    const bool s5 = impactWord & 0x10, s6 = impactWord & 0x20;
    // Cleared once read, so an impact counts for one update.
    impactWord = 0;
    const uint32_t flags = current ? current->flags : 0;
    const bool variant = flags & kBlendProbeC, bit13 = flags & kBlendProbeA, bit14 = flags & kBlendProbeB;
    const bool weaponBusy = PLAYER_IsWeaponBusy();
    const int32_t result = ObstacleResultOf(obstacleRecord, weaponBusy, variant);

    int32_t t;
    float angle, distance;
    Vector d;
    if (n > 0) {
        t = ObstacleChoice(obstacleRecord, true, weaponBusy, variant);
        obstacleHasTarget = true;
        d = best.edgeDirection;
        // 0 degrees means the stick points straight along d, 90 that it points across it.
        angle = MATH_SafeAcos(f.x * d.x + f.y * d.y + f.z * d.z) * kMathDegreesPerRadian;
        const float dx = best.point.x - instance->position.x, dy = best.point.y - instance->position.y;
        distance = sqrtf(dx * dx + dy * dy);
        SetObstacleRecord(&best);
    } else {
        t = ObstacleChoice(obstacleRecord, false, weaponBusy, variant);
        obstacleHasTarget = false;
        Vector c;
        PLAYER_GetWallContact(&d, &c);
        angle = MATH_SafeAcos(f.x * d.x + f.y * d.y + f.z * d.z) * kMathDegreesPerRadian;
        // Measures only along d, so a shift sideways along the wall adds nothing: an offset of
        // (30, 40) with d along y gives 40.
        distance = fabsf((c.x - instance->position.x) * d.x + (c.y - instance->position.y) * d.y);
        obstacleCopy.link = nullptr;
        obstacleCopy.point = instance->position;
        // Without a ledge the copy's point is put 10000 units away from her, instead of staying on
        // a ledge found earlier.
        obstacleCopy.point.x -= 10000.0f;
    }
    // The heading that faces along the obstacle: up x d.
    const Vector u(-d.y, d.x, 0.0f, 0.0f);
    const float len = sqrtf(u.x * u.x + u.y * u.y);
    // Gives a heading at right angles to d: for d along +x it is 0, which faces -y. A d without
    // horizontal part also gives 0.
    float h = MATH_SafeAcos(len > 0.0f ? u.y / len : 1.0f);
    if (u.x > 0.0f) h = -h;
    // Of the two ways along the obstacle this keeps the one within a quarter turn of her heading:
    // at heading 3.0, an h of 0 becomes pi.
    if (fabsf(MATH_WrapAnglePi(h - heading)) > kMathHalfPi) h = MATH_WrapAnglePi(h + kMathPi);
    obstacleHeading = h;
    bool left = false;
    int32_t sidePair = 0;
    if (instance && instance->matrices) {
        const Vector axis = instance->matrices[0].Row(0);
        const float dot = axis.x * d.x + axis.y * d.y + axis.z * d.z;
        // 0.7 is the cosine of about 45 degrees, so a side counts only when the obstacle is more
        // beside her than ahead or behind.
        if (dot > 0.7f) {
            sidePair = 1;
        } else if (dot < -0.7f) {
            sidePair = -1;
            left = true;
        }
    }
    gPlayer->obstacleSide[0] = gPlayer->obstacleSide[1] = sidePair;

    obstacleKind = t;
    obstacleResult = result;
    // Heading, sides, kind and result are already stored, while stance and countdown keep their
    // earlier values.
    if (bit13) return;
    // Drops into the default case: no reaction, but a request is still allowed. obstacleKind keeps
    // the record's choice.
    if (bit14) t = 0;

    bool request = false;
    auto stopArm = [&] {
        // Stops only an arm animation started here, so one played by other code is left alone.
        if (upperAnimPlaying) {
            PLAYER_PlayAnim(instance, -1, -1, -1, -1, 1, 0);
            upperAnimPlaying = false;
        }
    };
    auto resetTimer = [&] {
        if (obstacleTimer > 0.0f) obstacleTimer = 0.0f;
    };
    const float reachTime = g_playerTuningBlock.Get(kTuningReachOutTime);
    switch (t) {
        case 1:
            if (s5) {
                gPlayer->obstacleLeanOn = 1;
                gPlayer->obstacleReachedOut = 0;
                request = distance <= g_playerTuningBlock.Get(kTuningReachOutDistance);
                holdCountdown = 0;
                obstacleStance = 0;
            } else if (s6) {
                gPlayer->obstacleLeanOn = gPlayer->obstacleReachedOut = 0;
                // The timer grows right after this, so the animation starts once per reach, and
                // only if nothing else has the upper body.
                if (obstacleTimer == 0.0f && !weaponBusy && PLAYER_GetUpperAnimNumber(instance) == -1) {
                    PLAYER_PlayAnim(instance, left ? 226 : 227, -1, -1, -1, 1, 0);
                    upperAnimPlaying = true;
                }
                obstacleTimer += FrameTime();
                if (AnimSection* upper = PLAYER_UpperSection(instance))
                    upper->weight = reachTime > 0.0f ? Clamp(obstacleTimer / reachTime, 0.0f, 1.0f) : 1.0f;
                // The arm fades in over reachTime, and only then may a request go out. The timer
                // is not reset here, so contact that lasts keeps the finished state.
                if (obstacleTimer < reachTime) {
                    holdCountdown = 2;
                    obstacleStance = 1;
                } else {
                    gPlayer->obstacleReachedOut = 1;
                    request = true;
                    holdCountdown = 0;
                    obstacleStance = 0;
                }
            } else {
                gPlayer->obstacleLeanOn = gPlayer->obstacleReachedOut = 0;
                holdCountdown = 2;
                obstacleStance = 0;
                stopArm();
                resetTimer();
            }
            break;
        case 2:
            gPlayer->obstacleReachedOut = 0;
            stopArm();
            resetTimer();
            holdCountdown = 2;
            // The stronger reaction is tested first, and either the impact bit or the stick's
            // angle is enough for it.
            if (s5 || angle > g_playerTuningBlock.Get(kTuningObstacleAngle3)) {
                gPlayer->obstacleLeanOn = 1;
                obstacleStance = 3;
            } else if (s6 || angle > g_playerTuningBlock.Get(kTuningObstacleAngle1)) {
                gPlayer->obstacleLeanOn = 0;
                obstacleStance = 1;
            } else {
                gPlayer->obstacleLeanOn = 0;
                obstacleStance = 0;
            }
            break;
        case 3:
            gPlayer->obstacleLeanOn = gPlayer->obstacleReachedOut = 0;
            holdCountdown = 2;
            obstacleStance = 3;
            stopArm();
            resetTimer();
            break;
        default:
            gPlayer->obstacleLeanOn = gPlayer->obstacleReachedOut = 0;
            request = true;
            stopArm();
            resetTimer();
            break;
    }
    if (result == 2 && n > 0) {
        gPlayer->ledgeOffer2 = 1;
        SetObstacleRecord(&best);
    } else if (result == 6 && n > 0) {
        // A ledge result without a ledge matches no branch here; the empty search has already
        // withdrawn both offers.
        gPlayer->ledgeOffer6 = 1;
        SetObstacleRecord(&best);
    } else if (result != 2 && result != 6) {
        gPlayer->ledgeOffer2 = gPlayer->ledgeOffer6 = 0;
    }
    // Result 5 has to wait until the reaction above lets the request through, for example at the
    // end of a reach.
    if (request && result == 5) RequestTransition(34);
}

// Marks the hold in the conditions, the latched conditions and the buttons, then enters state 54
// with the ledge found last.
void InterpoBlend::EnterObstacleHold() {
    if (!active) return;
    if (countdown < 2.0f) countdown = 2.0f;
    conditions |= kCondObstacleHold;
    latchedConditions |= kCondObstacleHold;
    obstacleHold = true;
    PressButton(11);
    // The state gets its own copy in message memory, as the next UpdateObstacle may overwrite
    // obstacleCopy.
    NearLedgeResult* result = static_cast<NearLedgeResult*>(MSG_Alloc(sizeof(NearLedgeResult)));
    *result = obstacleCopy;
    inTransition = true;
    Reset(true);
    PLAYER_SetState(g_playerStateMachine, 54, PLAYER_MakeMarkupArgument(4, result));
}

// Moves stored world positions along when the origin shifts, so that comparing them with new
// positions shows no false jump. The fall height is a height alone and takes only z.
void InterpoBlend::ShiftOrigin(const Vector& offset) {
    for (Vector& sample : slopeSamples) sample.Add(offset);
    gPlayer->clearedVector.Add(offset);
    gPlayer->fallStartHeight += offset.z;
    for (ReachController* reach : gPlayer->reachControllers)
        if (reach) reach->ShiftOrigin(offset);
    if (gPlayer->leanController) gPlayer->leanController->ShiftOrigin(offset);
}

// Stores the address of the result, not its contents, so the result must live as long as the
// argument; EnterObstacleHold takes both from the message memory.
uintptr_t PLAYER_MakeMarkupArgument(int32_t kind, const NearLedgeResult* result) {
    MarkupArgument* argument = static_cast<MarkupArgument*>(MSG_Alloc(sizeof(MarkupArgument)));
    argument->result = result;
    argument->kind = kind;
    // The path slot of kind 4 belongs to the markup hang, which is not built
    // yet: only the argument is made.
    return reinterpret_cast<uintptr_t>(argument);
}
