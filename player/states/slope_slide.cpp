/*
 * Slides the player down a slope. Enter finds the surface normal and bends her velocity along the
 * surface. From then on each pressed ground contact first measures her real motion in
 * PLAYER_UpdateSlideContact, then sets the speed and asks for the push in PLAYER_UpdateSlideSpeed,
 * which needs the fresh measurement. They share fields of PlayerData: surfaceNormal gives the
 * direction, airLean holds the slide speed and pushVelocity the measured velocity. Process keeps
 * her collision shape tilted and her blend turned to the slope. The slide can end in a fall,
 * ground movement or a jump.
 */
#include "player/states/slope_slide.h"

#include <cmath>

#include "anim/anim_component.h"
#include "anim/anim_layer.h"
#include "anim/anim_section.h"
#include "core/math/angles.h"
#include "core/math/quaternion.h"
#include "physics/character_proxy.h"
#include "physics/line_probes.h"
#include "player/blend/interpo_blend.h"
#include "player/motion/motion.h"
#include "player/player.h"
#include "player/player_alignment.h"
#include "player/player_anim.h"
#include "player/player_machine.h"
#include "player/player_object.h"
#include "player/player_probes.h"
#include "player/player_tuning.h"
#include "player/states/ground_locomotion.h"
#include "player/targets/aim_point.h"
#include "world/game_tracker.h"
#include "world/instance/instance.h"
#include "world/instance/instance_messages.h"
#include "world/messages/message_catalogue.h"
#include "physics/instance_physics.h"

namespace {

// That is 178.2 degrees. Added to a heading or taken from it, it gives two headings, one on each
// side of the opposite direction; an exact half turn would give the same heading twice.
constexpr float kHalfTurnShort = 3.1101768f;  // 0.495 of a turn
constexpr float kProbeAhead = 50.0f;
constexpr float kProbeDown = 200.0f;
constexpr float kSteepNormalZ = 0.95f;
constexpr float kJumpTurnLimit = 0.3f;
constexpr int32_t kTurnModeSlide = 4;
// Compared with statePhase, which Process counts up and each pressed contact sets back to 0.
constexpr int32_t kFramesBeforeFall = 4;
constexpr int32_t kStateFall = 2;
constexpr int32_t kStateGroundMove = 33;

PlayerTuning Tuning() {
    return g_playerTuningBlock;
}

const PlayerProxyShape* SlideShape() {
    return Tuning().Get(kTuningSlideShape).Get();
}

float FrameTime() {
    return g_gameTracker.timeMult;
}

float DownhillHeading(const Vector& n) {
    // The flat part of an upward normal points downhill: (0.6, 0, 0.8) gives the direction (1, 0).
    // On level ground that part is zero and cannot be normalised, so a small vertical vector takes
    // its place.
    Vector h(n.x, n.y, 0.0f, 0.0f);
    if (h.IsNearZero()) h = Vector(0.0f, 0.0f, 0.001f, 0.0f);
    h.Normalize();
    return MATH_HeadingOfVector(h);
}

// The slide's fall and run speed limits on a surface of normal n.
void SetSpeedLimits(Instance* player, const Vector& n) {
    const float limit = float(Tuning().Get(kTuningSlideLimit));
    PLAYER_SetFallSpeedLimit(player, limit * n.z);
    PLAYER_SetRunSpeedLimit(player, limit * sqrtf(n.x * n.x + n.y * n.y));
}

int32_t PreviousLocalState() {
    return g_playerStateMachine ? g_playerStateMachine->GetHistory(1) : -1;
}

}  // namespace

// p is the angle in degrees between downhill and her heading. Within 90 degrees she is turned
// downhill, beyond that nearly uphill, and the sign of p picks the variant. 120 gives 31 and
// downhill + 178.2 degrees; 90 gives 32; 0 and -90 both give 30.
PlayerSlideFacing PLAYER_SlideFacing(float downhill, float p) {
    if (p < -90.0f) return {33, MATH_WrapAngle2Pi(downhill - kHalfTurnShort)};
    if (p > 90.0f) return {31, MATH_WrapAngle2Pi(downhill + kHalfTurnShort)};
    if (p > 0.0f) return {32, downhill};
    return {30, downhill};
}

Vector PLAYER_SlideDownhill(const Vector& n, const Instance* player) {
    // Below 0.95, a slope of more than about 18 degrees, two cross products give the steepest way
    // down: for n = (0.6, 0, 0.8) across is (0, -0.6, 0) and d becomes (0.8, 0, -0.6). On level
    // ground the products would be zero and have no direction.
    if (n.z < kSteepNormalZ) {
        const Vector up(0.0f, 0.0f, 1.0f, 0.0f);
        Vector across, d;
        MATH_CrossProduct(&across, n, up);
        MATH_CrossProduct(&d, n, across);
        d.Normalize();
        return d;
    }
    // Her back: the second axis of her rotation about z, negated, flat.
    const float h = player ? player->rotation.z : 0.0f;
    return Vector(sinf(h), -cosf(h), 0.0f, 0.0f);
}

void PLAYER_TiltProxyToSurface(const PlayerProxyShape* shape, float normalZ) {
    Instance* player = g_gameTracker.playerInstance.Get();
    CharacterProxy* proxy = player ? player->characterProxy : nullptr;
    if (!proxy || !shape) return;
    // Capping at 1 keeps acosf defined when rounding leaves the normal slightly too long; a normal
    // that does not point up gives no tilt. The shape's angles are in degrees, so the tilt is
    // added in degrees: normalZ 0.5 is 60, and a shape angle of 20 makes 80. Only the first angle
    // changes.
    const float tilt = normalZ > 0.0f ? acosf(fminf(normalZ, 1.0f)) : 0.0f;
    const float first = MATH_WrapAnglePi((tilt / kMathRadiansPerDegree + shape->rotation[0]) * kMathRadiansPerDegree);
    Quaternion q;
    q.FromEuler(Vector(first, shape->rotation[1] * kMathRadiansPerDegree, shape->rotation[2] * kMathRadiansPerDegree, 0.0f));
    q.Normalize();
    PHYS_SetCharacterProxyRotation(proxy, q);
}

void PLAYER_UpdateSlideContact(Instance* player) {
    if (!player || !gPlayer) return;
    PlayerData& d = *gPlayer;
    const float dt = FrameTime();
    Vector v = PLAYER_VelocityToWorld(player->velocity);
    // Speed lost to an obstacle is lost to the slide too: airLean may not exceed her real speed.
    // PLAYER_UpdateSlideSpeed then builds up from the lower value.
    d.airLean = fminf(d.airLean, v.Length());
    if (v.IsNearZero()) {
        // When her velocity reads as zero, the distance moved since the last contact stands in for
        // it. stateVector holds that last position, and zero means there is none yet, as after
        // Enter. With a frame time of 0 the velocity stays zero.
        if (d.stateVector.IsNearZero())
            v = d.pushVelocity;
        else if (dt != 0.0f)
            v = Vector((player->position.x - d.stateVector.x) / dt, (player->position.y - d.stateVector.y) / dt,
                       (player->position.z - d.stateVector.z) / dt, 0.0f);
    }
    // Stored only after the difference above has been taken, or that difference would be zero.
    d.stateVector = player->position;
    if (v.IsNearZero()) {
        d.pushVelocity = Vector(0.0f, 0.0f, 0.0f, 0.0f);
        d.pushDecay = 0.0f;
        return;
    }
    const int16_t rate = Tuning().Get(kTuningSlideRateFrames);
    d.pushVelocity = v;
    d.pushDecay = d.pushDecay <= 0.01f && rate > 0 ? 1.0f / float(rate) : 0.0f;
}

void PLAYER_UpdateSlideSpeed(Instance* player) {
    if (!player || !gPlayer) return;
    PlayerData& d = *gPlayer;
    const Vector& n = d.surfaceNormal;
    SetSpeedLimits(player, n);
    const Vector down = PLAYER_SlideDownhill(n, player);
    const float gain = float(Tuning().Get(kTuningSlideGain)), limit = float(Tuning().Get(kTuningSlideLimit));
    const float dt = FrameTime();
    // The speed grows by the gain, starts at no less than the gain and stops at the limit. With
    // gain 100, limit 1000 and dt 1, 0 becomes 100 and 950 becomes 1000, not 1050.
    d.airLean = fminf(fmaxf(d.airLean + gain * dt, gain), limit);
    // The push is the wanted velocity less the measured one; divided by the frame time it closes
    // the gap within one frame.
    Vector push(d.airLean * down.x - d.pushVelocity.x, d.airLean * down.y - d.pushVelocity.y,
                d.airLean * down.z - d.pushVelocity.z, 0.0f);
    // A frame of no time moves nothing: the push is not divided by it.
    if (dt != 0.0f) push = Vector(push.x / dt, push.y / dt, push.z / dt, 0.0f);
    PLAYER_SetMotionRequest(&g_playerMotionRequests[0], push.x, push.y, push.z, kMotionRequestWorld, 1.0f);
}

void PlayerStateSlide::Enter(StateContext*, const StateMessage& message) {
    Instance* player = owner->instance;
    PlayerData& d = owner->data;
    if (!player) return;
    const PlayerTuning t = Tuning();
    PLAYER_SetCollisionProxyShape(SlideShape());
    gPlayerMoveFlags = 0x1000c9;

    // The surface: the normal of the ground probe's record of the contact
    // the steep fall hands on, else her default one, probed ahead when it
    // has no slope to it (a miss keeps it).
    if (const GroundProbeRequest* contact = MSG_Read<kMsgGroundPressed>(kMsgGroundPressed.code, message.data)) {
        d.surfaceNormal = contact->groundNormal;
    } else {
        if (d.defaultNormal.x == 0.0f && d.defaultNormal.y == 0.0f) {
            const float h = player->rotation.z;
            ProbeResult probe{};
            probe.start = Vector(player->position.x + sinf(h) * kProbeAhead, player->position.y - cosf(h) * kProbeAhead,
                                 player->position.z, 0.0f);
            probe.end = Vector(probe.start.x, probe.start.y, probe.start.z - kProbeDown, 0.0f);
            PHYS_LineProbe(kProbeMaskCharacter, &probe, player);
            if (probe.kind != 0) d.defaultNormal = probe.normal;
        }
        d.surfaceNormal = d.defaultNormal;
    }
    const Vector n = d.surfaceNormal;
    const float downhill = DownhillHeading(n);

    const int32_t previous = PreviousLocalState();
    // Fall damage is taken only when the slide follows one of these local states, 2 being the
    // fall. The height is where the fall began less where she is now. Without a machine the
    // previous state is -1 and nothing is applied.
    if (previous == 1 || previous == 2 || previous == 4 || previous == 28)
        PLAYER_ApplyFallDamage(d.fallStartHeight - player->position.z, 1.0f);

    // Her velocity along the surface, at most the slide's limit.
    Vector v = PLAYER_VelocityToWorld(d.velocity);
    // The part of her velocity into the surface is removed before the limit is applied, so a hard
    // landing does not use up speed she has along the slope.
    const float along = MATH_DotProduct(v, n);
    v = Vector(v.x - along * n.x, v.y - along * n.y, v.z - along * n.z, 0.0f);
    const float limit = float(t.Get(kTuningSlideLimit));
    const float length = v.Length();
    if (length > limit && length > 0.0f) v = Vector(v.x * limit / length, v.y * limit / length, v.z * limit / length, 0.0f);
    const Vector velocity = PLAYER_VelocityToLocal(v);
    player->velocity = velocity;

    const Vector down = PLAYER_SlideDownhill(n, player);
    // Negative if she arrives moving uphill; the first PLAYER_UpdateSlideSpeed then lifts it to
    // the gain.
    d.airLean = MATH_DotProduct(v, down);
    d.stateVector = Vector(0.0f, 0.0f, 0.0f, 0.0f);
    d.pushVelocity = Vector(0.0f, 0.0f, 0.0f, 0.0f);
    const int16_t rate = t.Get(kTuningSlideRateFrames);
    d.pushDecay = rate > 0 ? 1.0f / float(rate) : 0.0f;

    PLAYER_TiltProxyToSurface(SlideShape(), n.z);

    const PlayerSlideFacing facing =
        PLAYER_SlideFacing(downhill, MATH_AngleDifference(downhill, player->rotation.z) / kMathRadiansPerDegree);
    d.turnSide = 0;
    if (InterpoBlend* blend = d.blend) {
        blend->RequestTransition(facing.variant);
        blend->SetTurn(facing.heading, kTurnModeSlide, true);
    }

    // The share of gravity along the slope: with n.z at 0.8 the root is 0.6. fmaxf keeps the root
    // defined when rounding puts n.z above 1.
    d.stateScalar = kPhysGravity * sqrtf(fmaxf(0.0f, 1.0f - n.z * n.z));
    const float acrossDown = MATH_DotProduct(v, down);
    const Vector across(v.x - acrossDown * down.x, v.y - acrossDown * down.y, v.z - acrossDown * down.z, 0.0f);
    d.airTime = rate > 0 ? across.Length() / float(rate) : 0.0f;

    // Gravity is off while the motion requests carry her down; kMsgNoGround puts it back.
    PLAYER_SetGravity(player, 0.0f);
    gPlayerMotionMode = 12;
    MSG_QueuePurge(&owner->pending, 0);
    d.weaponsAllowed = 1;
    PLAYER_SetLeapTargetConfig(t.Get(kTuningSlideAimConfig).Get());
    d.effortCounter += t.Get(kTuningSlideEffort);

    SetSpeedLimits(player, n);
    // Written again after the calls above, so she starts with this velocity whatever they did to
    // it.
    player->velocity = velocity;
    PLAYER_SetMotionRequest(&g_playerMotionRequests[0], 0.0f, 0.0f, 0.0f, kMotionRequestWorld, 1.0f);
    d.statePhase = 0;
    d.slideActive = 1;
}

void PlayerStateSlide::Process(StateContext*, uintptr_t) {
    PlayerData& d = owner->data;
    ++d.statePhase;
    InterpoBlend* blend = d.blend;
    if (blend && blend->active) {
        const Vector& n = d.surfaceNormal;
        if (Vector(n.x, n.y, 0.0f, 0.0f).IsNearZero()) {
            // With a level normal there is no downhill to turn to, so the blend is switched off
            // and the tilt is left as it was.
            InterpoBlend::SetFlagByte(blend, false);
            return;
        }
        float h = DownhillHeading(n);
        const Instance* player = owner->instance;
        const AnimSection* section =
            player && player->anim && player->anim->count > 0 ? &player->anim->sections[0] : nullptr;
        // turnSide counts only while the first section's first layer is blending. Cleared here, it
        // lets the heading return from nearly uphill to downhill.
        if (section && !(section->layers && section->layers[0].IsBlending())) d.turnSide = 0;
        if (d.turnSide != 0) h = MATH_WrapAngle2Pi(h + float(d.turnSide) * kHalfTurnShort);
        blend->SetTurn(h, kTurnModeSlide, false);
    }
    PLAYER_TiltProxyToSurface(SlideShape(), d.surfaceNormal.z);
}

StateMessage* PlayerStateSlide::HandleMessage(StateContext*, StateMessage* message) {
    PlayerData& d = owner->data;
    Instance* player = owner->instance;
    InterpoBlend* blend = d.blend;
    switch (message->code) {
    case kMsgNoGround:
        gPlayerMotionMode = 10;
        PLAYER_SetGravityFromData();
        // The first frames of a slide may lose contact over a bump.
        if (d.statePhase >= kFramesBeforeFall && player) {
            PLAYER_PlayAnim(player, 92, -1, -1, -1, 0, 0);
            d.velocity = Vector(player->velocity.x, -player->velocity.y, player->velocity.z, 0.0f);
            PLAYER_SetState(g_playerStateMachine, kStateFall, 0);
        }
        return nullptr;
    case kMsgGroundPlain: {
        const GroundProbeRequest* contact = MSG_Read<kMsgGroundPlain>(*message);
        Instance* object = contact ? contact->groundInstance : nullptr;
        // The blend is left alone only if she still stands on the object that carries her; another
        // object, plain ground or a missing contact switches it off. Ground movement follows when
        // there is no active blend.
        if (d.slideActive && contact && (object || d.carrier)) {
            if (object != d.carrier) InterpoBlend::SetFlagByte(blend, false);
        } else {
            InterpoBlend::SetFlagByte(blend, false);
        }
        if (!blend || !blend->active) PLAYER_SetState(g_playerStateMachine, kStateGroundMove, 0);
        return nullptr;
    }
    case kMsgGroundPressed:
        d.statePhase = 0;
        InterpoBlend::SetFlagByte(blend, true);
        // The order matters: the speed step reads the pushVelocity and the lowered airLean that
        // the contact step has just written.
        PLAYER_UpdateSlideContact(player);
        PLAYER_UpdateSlideSpeed(player);
        return nullptr;
    case kMsgAnimEnd:
        d.turnSide = 0;
        if (blend && blend->active)
            blend->SetTurn(DownhillHeading(d.surfaceNormal), kTurnModeSlide, false);
        else if (player)
            PLAYER_PlayAnim(player, d.lastAnim == 196 ? 194 : 195, -1, -1, -1, 0, 0);
        return nullptr;
    case MSG_ActionPressed(131):
        // During an active blend the press is only noted in jumpKind. Otherwise she takes her turn
        // target at once, and the jump is 4 if she then faces more than 0.3 radians, about 17
        // degrees, away from downhill to either side, else 3.
        if (blend && blend->active) {
            d.jumpKind = 3;
        } else if (player) {
            player->rotation.z = d.turnTarget;
            d.surfaceNormal.Normalize();
            const float away = fabsf(MATH_AngleDifference(player->rotation.z, MATH_HeadingOfVector(d.surfaceNormal)));
            PLAYER_StartJump(player, away > kJumpTurnLimit ? 4 : 3);
        }
        return nullptr;
    default:
        return message;
    }
}

void PlayerStateSlide::Exit(StateContext*, const StateMessage&) {
    PlayerData& d = owner->data;
    // Exit takes back the weapon permission, the aim configuration and slideActive that Enter set.
    // The configuration is read from the same tuning entry in both places, so the two must be
    // changed together.
    InterpoBlend::SetFlagByte(d.blend, false);
    if (owner->instance) MSG_Post<kMsgBlendReleases>(owner->instance);
    d.weaponsAllowed = 0;
    PLAYER_RestoreLeapTargetConfig(Tuning().Get(kTuningSlideAimConfig).Get());
    d.statePhase = 0;
    d.slideActive = 0;
}
