/*
 * Moves her through water in five states: at the surface, diving, climbing out, plunging in and
 * under water. Enter sets the medium, capsule, motion mode and control mode; messages and the
 * running blend record then change the phase and the speed target, and Process turns these into
 * motion. The phase and medium live in waterFlags, the stroke marks in owner->stateFlags. The
 * in-water bit of contactFlags must be cleared before a state is left for dry ground, because the
 * Exit methods read it to decide whether to drop the sound override.
 */
#include "player/states/water_states.h"

#include <cmath>

#include "anim/anim_layer.h"
#include "anim/anim_section.h"
#include "audio/playing_sounds.h"
#include "audio/sound_environment.h"
#include "core/game_variables.h"
#include "core/math/angles.h"
#include "core/math/quaternion.h"
#include "core/memory/ptr32.h"
#include "player/blend/interpo_blend.h"
#include "player/equipment/equipment.h"
#include "player/equipment/equipment_data.h"
#include "player/equipment_slots.h"
#include "player/interaction_contacts.h"
#include "player/markup/path_geometry.h"
#include "player/markup_slots.h"
#include "player/markup_hang_geometry.h"
#include "player/message_filter.h"
#include "player/motion/control_modes.h"
#include "player/motion/motion.h"
#include "player/player.h"
#include "player/player_anim.h"
#include "player/player_damage.h"
#include "player/player_input.h"
#include "player/player_machine.h"
#include "player/player_object.h"
#include "player/player_probes.h"
#include "player/player_tuning.h"
#include "player/states/ground_locomotion.h"
#include "player/states/state_routines.h"
#include "player/swim_motion.h"
#include "player/world/water_level.h"
#include "physics/character_proxy.h"
#include "camera/camera.h"
#include "objects/families/water.h"
#include "ui/hud/fade_groups.h"
#include "world/game_tracker.h"
#include "world/instance/instance.h"
#include "world/instance/instance_messages.h"
#include "world/markup/markup.h"
#include "world/messages/message_payloads.h"
#include "world/statemachine/state_messages.h"
#include "world/messages/message_catalogue.h"
#include "physics/instance_physics.h"

namespace {


constexpr int32_t kLocalFall = 2;
constexpr int32_t kLocalDeath = 16;
constexpr int32_t kLocalSurface = 17;
constexpr int32_t kLocalUnderwater = 21;
constexpr int32_t kLocalGround = 33;
constexpr int32_t kLocalLedgeHang = 54;
// Passed with the death state when drowning has used up her health.
constexpr uintptr_t kDrowned = 1;

// Message code 0 reports the stick at rest, so it can stand as a case beside the named codes.
constexpr uint32_t kStickRest = 0;

constexpr uint32_t kContactInWater = 0x40000;
// A whole value written over contactFlags, not a single bit. It lacks the in-water bit, so the
// Exit that follows treats her as out.
constexpr uint32_t kContactJumpedOut = 5;
constexpr uint32_t kContactWaded = 0x100000;
constexpr uint32_t kAbilitySwim = 0x2;
constexpr uint32_t kMoveFlagBob = 0x100;
// Her action-flag bit of a fast stroke begun.
constexpr uint32_t kActionFastStroke = 0x20;

// These bits belong to owner->stateFlags. The queued mark asks for another stroke when the present
// one loops, and the stick mark says the stick was last reported deflected.
constexpr uint32_t kFlagStrokeQueued = 0x1;
constexpr uint32_t kFlagRising = 0x2;
constexpr uint32_t kFlagStick = 0x4;

// Surface word bits (player/world/water_level.h's result word).
constexpr uint32_t kSurfaceHighByte = 8;
// The high-byte marks are written as a byte shifted by 8, so this one is 0x4000. It must not be
// confused with the ceiling mark 0x40 in the low byte.
constexpr uint32_t kSurfaceJumpOut = 0x40 << kSurfaceHighByte;
constexpr uint32_t kSurfaceOut = 0xc << kSurfaceHighByte;
constexpr uint32_t kSurfaceShallow = 0x3 << kSurfaceHighByte;
constexpr uint32_t kSurfaceCeilingMark = 0x40;
constexpr uint32_t kSurfaceCeilingSwap = 0x20;

// The braces hold byte offsets into the tuning block, and the type says how the value is stored
// there. Both must match the data's layout.
constexpr TuningField<int32_t> kSoundAfterNoAir{216};
constexpr TuningField<int32_t> kSoundSurface{220};
constexpr TuningField<float> kBobRate{240};
constexpr TuningField<float> kBobAmplitude{244};
constexpr TuningField<float> kDeepSlowRate{248};
constexpr TuningField<float> kDeepRestRate{252};
constexpr TuningField<float> kDeepFast{256};
constexpr TuningField<float> kDeepFastRate{260};
constexpr TuningField<float> kDeepSlow{264};
constexpr TuningField<float> kDeepHeldRate{268};
constexpr TuningField<float> kRiseSpeed{272};
constexpr TuningField<float> kRiseExtra{276};
constexpr TuningField<float> kSurfaceSlow{280};
constexpr TuningField<float> kSurfaceSlowRate{284};
constexpr TuningField<float> kSurfaceRestRate{288};
constexpr TuningField<float> kSurfaceFast{292};
constexpr TuningField<float> kSurfaceFastRate{296};
constexpr TuningField<float> kPitchLowest{300};
constexpr TuningField<float> kPitchHighest{304};
constexpr TuningField<float> kAfterFastRate{308};
constexpr TuningField<int16_t> kSurfaceOffset = kTuningSwimSurfaceOffset;
constexpr TuningField<int16_t> kSurfacingDepth{324};
constexpr TuningField<int16_t> kDivePitchStep{350};
constexpr TuningField<int16_t> kDiveDown{352};
constexpr TuningField<float> kCurrentSurface{372};
constexpr TuningField<float> kCurrentDeep{376};
constexpr TuningField<int16_t> kHighestPitch{382};
constexpr TuningField<int16_t> kPitchRecovery{392};
constexpr TuningField<int16_t> kProbeAbove{394};
constexpr TuningField<uint8_t> kLevelMode{426};
constexpr TuningField<float> kLevelRate{428};

const PlayerTuning& Tuning() {
    return g_playerTuningBlock;
}

float FrameTime() {
    return g_gameTracker.timeMult;
}

float T(TuningField<float> f) {
    return Tuning().Get(f);
}

// Speed pair (x, y): the target factor x (none: 0) at rate y.
void Speed(Instance* player, const TuningField<float>* factor, TuningField<float> rate) {
    // A null factor means slowing to a stop; the rate then says how fast.
    PLAYER_SetSwimSpeedTarget(player, factor ? T(*factor) : 0.0f, T(rate));
}

uint32_t Phase(const PlayerData& d) {
    // The result is a set of bits, so callers test it with & and can ask for several phases at
    // once.
    return d.waterFlags & kWaterPhaseMask;
}

bool Held(int32_t action) {
    return PLAYER_IsActionDown(action);
}

void ShowAir() {
    PLAYER_ShowAir();
}

// The water states take damage records as they come while damage is on.
void TakeHit(const StateMessage* message) {
    const HitPayload* hit = MSG_Read<kMsgHit>(*message);
    // A message without a readable payload is ignored, and with the health flag off the hit has no
    // effect though the callers still consume it.
    if (hit && (g_gameTracker.gameFlags & kGameFlagHealthActive)) PLAYER_ApplyDamage(hit->amount, hit->kind, hit);
}

void Queue(PlayerObject* owner, uint32_t code) {
    // Puts the action on her deferred queue, for presses that arrive while the present state
    // cannot act on them.
    MSG_QueueAdd(&owner->deferred, code, 0, 0);
}

void SetState(int32_t local, uintptr_t data = 0) {
    if (g_playerStateMachine) PLAYER_SetState(g_playerStateMachine, local, data);
}

// Her capsule: upright while at rest, tilted with her pitch while stroking.
void ProxyByPhase(const PlayerData& d) {
    if (Phase(d) & kWaterPhaseRest) {
        PLAYER_SetCollisionProxyShape(Tuning().Get(kTuningSwimRestShape).Get());
    } else {
        const PlayerProxyShape* stroke = Tuning().Get(kTuningSwimStrokeShape).Get();
        PLAYER_SetCollisionProxyShape(stroke);
        // The tilt works on the stroke shape, so that shape is put in place first.
        PLAYER_TiltCollisionProxy(stroke);
    }
}

int32_t BlendRecordId(const PlayerData& d) {
    // The value -1 matches no swim record, so a missing or inactive blend makes the surface and
    // underwater states request a new one.
    return d.blend && d.blend->active ? d.blend->currentIndex : -1;
}

Instance* Volume(const PlayerData& d) {
    return d.waterVolume ? INSTANCE_Validate(d.waterVolume) : nullptr;
}

// The stick's strength as the swim states sort it: past the first band a
// stroke, else rest.
bool StickStrokes(const PlayerData& d) {
    // The limit is the band's lower edge: with centre 0.5 and half-width 0.1, a magnitude of 0.4
    // still rests and 0.41 strokes.
    return d.stickMagnitude > Tuning().Get(kTuningBandCentre2) - Tuning().Get(kTuningBandWidth2);
}

const PlayerWaterStatus* Status(const StateMessage* message) {
    return MSG_Read<kMsgWaterStatus>(*message);
}


// A medium's speed pairs, and how the blend's three swim records of it
// (rest, slow, fast, numbered on from restRecord) set its phase: restWhen
// and fastWhen are the phases that take the rest or fast speed on the way.
struct SwimSet {
    // Keeping both media in one shape lets the stick, stroke and blend helpers serve the surface
    // and the deep alike. The phase that fits the medium is found from the record number:
    // restRecord, then +1 for slow and +2 for fast.
    uint32_t medium;
    TuningField<float> restRate, slow, slowRate, fast, fastRate;
    uint32_t restWhen, fastWhen;
    int32_t restRecord;
};
// Records 411, 412 and 413. At the surface the rest speed is taken over from a slow or fast
// stroke, and the fast speed from rest or slow; other phases change without a new speed.
constexpr SwimSet kSurfaceSet{kWaterMediumSurface, kSurfaceRestRate, kSurfaceSlow, kSurfaceSlowRate, kSurfaceFast,
                              kSurfaceFastRate, kWaterPhaseSlow | kWaterPhaseFast,
                              kWaterPhaseRest | kWaterPhaseSlow, 411};
// Records 421, 422 and 423. Here whichever other phase she is in, not just a stroke, takes the new
// speed.
constexpr SwimSet kDeepSet{kWaterMediumDeep, kDeepRestRate, kDeepSlow, kDeepSlowRate, kDeepFast, kDeepFastRate,
                           kWaterPhaseMask & ~kWaterPhaseRest, kWaterPhaseMask & ~kWaterPhaseFast, 421};

// Answers whether the record was one of the set's three.
bool FollowBlendRecord(PlayerObject* owner, const SwimSet& s, int32_t id) {
    PlayerData& d = owner->data;
    Instance* player = owner->instance;
    // The blend leads and the flags follow: the record now playing decides which medium and phase
    // she should have. Record 413 met in the slow phase sets the fast speed, then the surface
    // medium and the fast phase.
    const bool medium = (d.waterFlags & s.medium) != 0;
    const uint32_t phase = Phase(d);
    uint32_t wanted;
    if (id == s.restRecord) {
        // When flags and record already agree nothing is written, so the speed target is not set
        // again on each frame.
        if (medium && (phase & kWaterPhaseRest)) return true;
        if (phase & s.restWhen) Speed(player, nullptr, s.restRate);
        wanted = kWaterPhaseRest;
    } else if (id == s.restRecord + 1) {
        // A requested fast stroke may still be showing the slow record. Without this exception the
        // phase would be pulled back to slow before the blend arrived.
        if (medium && ((phase & kWaterPhaseSlow) || (d.waterFlags & kWaterFastRequested))) return true;
        if (!(phase & kWaterPhaseSlow)) Speed(player, &s.slow, s.slowRate);
        wanted = kWaterPhaseSlow;
    } else if (id == s.restRecord + 2) {
        if (medium && (phase & kWaterPhaseFast)) return true;
        if (phase & s.fastWhen) Speed(player, &s.fast, s.fastRate);
        wanted = kWaterPhaseFast;
    } else {
        // A record outside the three changes nothing, and the caller decides whether it is
        // acceptable.
        return false;
    }
    PLAYER_SetWaterMedium(s.medium);
    PLAYER_SetWaterPhase(wanted);
    return true;
}

// The stick at rest: she stops stroking.
void StickAtRest(PlayerObject* owner, const SwimSet& s) {
    // Speed and phase change once, on leaving a stroke, so repeated rest messages do not restart
    // the slowing. The stick mark is cleared each time.
    if (!(Phase(owner->data) & kWaterPhaseRest)) {
        Speed(owner->instance, nullptr, s.restRate);
        PLAYER_SetWaterPhase(kWaterPhaseRest);
    }
    owner->stateFlags &= ~kFlagStick;
}

// The stick deflected: a slow stroke starts, or one under way marks a
// follow-up; a stick too weak to stroke rests her.
void StickStroke(PlayerObject* owner, const SwimSet& s, bool strokes) {
    PlayerData& d = owner->data;
    if (strokes) {
        if (Phase(d) & (kWaterPhaseSlow | kWaterPhaseFast)) {
            // A running stroke is not restarted. Its follow-up is marked here, unless a fast
            // stroke has been requested and already settles what comes next.
            if (!(d.waterFlags & kWaterFastRequested)) owner->stateFlags = kFlagStrokeQueued;
        } else {
            Speed(owner->instance, &s.slow, s.slowRate);
            PLAYER_SetWaterPhase(kWaterPhaseSlow);
        }
    } else if (!(Phase(d) & kWaterPhaseRest)) {
        Speed(owner->instance, nullptr, s.restRate);
        PLAYER_SetWaterPhase(kWaterPhaseRest);
    }
    // Set even when the stick is too weak to stroke, so at this point the mark means deflected,
    // not stroking.
    owner->stateFlags |= kFlagStick;
}

// Action 139: a fast stroke, or during one only the mark of a follow-up
// (it comes at the stroke animation's event 1). Answers whether one started.
bool FastStroke(PlayerObject* owner, const SwimSet& s) {
    PlayerData& d = owner->data;
    // Read before the phase is changed below, since afterwards a new stroke and a running one
    // would look the same.
    const bool under = (Phase(d) & kWaterPhaseFast) != 0;
    if (under) owner->stateFlags |= kFlagStrokeQueued;
    // The request is marked before the blend is asked for, so it stands when the blend choice is
    // made.
    d.waterFlags |= kWaterFastRequested;
    PLAYER_RequestWaterBlend();
    if (under) return false;
    PLAYER_SetWaterPhase(kWaterPhaseFast);
    Speed(owner->instance, &s.fast, s.fastRate);
    PLAYER_SetFlags2(kActionFastStroke);
    return true;
}
}  // namespace

// --- Local 17: at the surface --------------------------------------------------------------

void PlayerStateSwimA::Enter(StateContext*, const StateMessage&) {
    PlayerData& d = owner->data;
    Instance* player = owner->instance;
    PLAYER_SetWaterMedium(kWaterMediumSurface);
    // A fast stroke from below is not carried to the surface; it must be started anew.
    d.waterFlags &= ~kWaterPhaseFast;
    PLAYER_SetCollisionProxyShape(Tuning().Get(kTuningSwimRestShape).Get());
    SOUND_ClearEnvironmentOverride();
    gPlayerMoveFlags = 0x100151;
    d.pushVelocity = Vector(0.0f, 0.0f, 0.0f, 0.0f);
    // Assigned rather than added, which drops contact marks left from ground or air.
    d.contactFlags = kContactInWater;
    gPlayerMotionMode = 6;
    Speed(player, nullptr, kSurfaceRestRate);
    if (player) PLAYER_SetControlMode(player, 8);
    d.pitchRotation.x = 0.0f;
    d.waterSteering = 0;
    // At the surface her height comes from the water status message, so no vertical speed may
    // remain to work against it.
    if (player) player->velocity.z = 0.0f;
    d.animSignals = 0;
    owner->stateFlags |= kFlagRising;
    int32_t sound = Tuning().Get(kSoundSurface);
    // Negative air means she came up after running out. She starts again from 0 and the other
    // sound is chosen; air of exactly 0 still gets the normal one.
    if (d.air < 0.0f) {
        d.air = 0.0f;
        sound = Tuning().Get(kSoundAfterNoAir);
    }
    ShowAir();
    // A sound number of 0 or below in the tuning means silence.
    if (sound > 0 && player) SOUND_PlayAt(player->position, sound, 1.0f, 100, 0, 0.0f);
}

void PlayerStateSwimA::Process(StateContext*, uintptr_t) {
    PlayerData& d = owner->data;
    Instance* player = owner->instance;
    if (!player) return;
    ProxyByPhase(d);
    d.waterSteering = 0;
    gPlayerMoveFlags |= kMoveFlagBob;
    PLAYER_RefillAir();
    ShowAir();
    HUD_TriggerFadeGroup(2);
    // A ledge within reach: the blend turns her to face it.
    if (g_playerControlLock != 1 && PLAYER_FindLedgeFromWater(owner) > 0 && d.blend && d.blend->active)
        d.blend->SetTurn(d.grabPathHeading + kMathPi, 1, false);
    // The animation raises signal 0x2 to mark where the stroke pushes, and the fast target is set
    // from there.
    if (d.animSignals & 0x2) Speed(player, &kSurfaceFast, kSurfaceFastRate);
    // Cleared again before the copy, so that the player data and the instance agree on level
    // motion.
    player->velocity.z = 0.0f;
    d.velocity = player->velocity;
    // Limits the pitch to the tuned range before the motion below uses it.
    d.pitchRotation.x = fmaxf(fminf(d.pitchRotation.x, T(kPitchHighest)), T(kPitchLowest));
    const float a = (Phase(d) & kWaterPhaseRest) ? 1.0f : T(kCurrentSurface);
    // The order matters: momentum is carried over first, then the speed moves toward its target,
    // and the motion is built last from both.
    PLAYER_CarrySwimMomentum(owner, true);
    PLAYER_UpdateSwimSpeed();
    PLAYER_ApplySwimMotion(owner, a, 0.0f);
    // A steep dive sent her under: leaving the surface cleared its medium.
    if (!(d.waterFlags & kWaterMediumSurface)) return;
    const int32_t id = BlendRecordId(d);
    // Records 403 and 414 are not part of the surface set but are allowed to play on, so they must
    // not trigger a new request.
    if (!FollowBlendRecord(owner, kSurfaceSet, id) && id != 403 && id != 414) PLAYER_RequestWaterBlend();
    // With something overhead she cannot stay at the surface and goes on under water.
    if (!PLAYER_IsOpenAbove(player)) SetState(kLocalUnderwater);
}

StateMessage* PlayerStateSwimA::HandleMessage(StateContext*, StateMessage* message) {
    PlayerData& d = owner->data;
    Instance* player = owner->instance;
    switch (message->code) {
    case kStickRest:
        StickAtRest(owner, kSurfaceSet);
        return nullptr;
    case kMsgStick:
        // Once the surface medium is gone the stick no longer starts strokes here, though the
        // message is still consumed.
        if (d.waterFlags & kWaterMediumSurface) StickStroke(owner, kSurfaceSet, StickStrokes(d));
        return nullptr;
    case kMsgAnimEnd:
        // After an exit animation she counts as out of the water, and the motion request hands her
        // to gravity.
        if (Phase(d) & kWaterPhaseExit) {
            d.contactFlags &= ~kContactInWater;
            PLAYER_SetMotionRequest(&g_playerMotionRequests[0], 0.0f, 0.0f, kPhysGravity, kMotionRequestWorld, 1.0f);
        }
        return nullptr;
    case kMsgAnimLooped:
        // A fast stroke is judged when its animation loops: a new request repeats it, a held stick
        // falls back to slow, and otherwise she rests. The last two use the after-fast rate, so
        // the speed runs down differently than from a slow stroke.
        if (Phase(d) & kWaterPhaseFast) {
            if (d.waterFlags & kWaterFastRequested) {
                PLAYER_SetWaterPhase(kWaterPhaseFast);
                Speed(player, &kSurfaceFast, kSurfaceFastRate);
                owner->stateFlags &= ~kFlagStrokeQueued;
            } else if (owner->stateFlags & kFlagStick) {
                PLAYER_SetWaterPhase(kWaterPhaseSlow);
                Speed(player, &kSurfaceSlow, kAfterFastRate);
            } else {
                PLAYER_SetWaterPhase(kWaterPhaseRest);
                Speed(player, nullptr, kAfterFastRate);
            }
        } else if (!(Phase(d) & kWaterPhaseRest) && !(owner->stateFlags & kFlagStick)) {
            PLAYER_SetWaterPhase(kWaterPhaseRest);
            Speed(player, nullptr, kSurfaceRestRate);
        }
        return nullptr;
    case MSG_ActionPressed(139):
        FastStroke(owner, kSurfaceSet);
        return nullptr;
    case MSG_ActionPressed(211):
    case MSG_ActionPressed(212): {
        const int8_t slot = message->code == MSG_ActionPressed(211) ? 5 : 6;
        // An empty slot returns the message for other handlers. A filled one consumes the press
        // even at full health, where the item is kept.
        if (!INSTANCE_RefGet(&d.equipSlots[slot][0])) return message;
        if (d.health < PLAYER_GetMaxHealth()) PLAYER_UseItem(slot);
        return nullptr;
    }
    // Swallowed here so that ground reports and these actions do not reach the machine's own
    // handler while she floats.
    case MSG_ActionPressed(81):
    case MSG_ActionPressed(83):
    case MSG_ActionPressed(84):
    case MSG_ActionPressed(85):
    case MSG_ActionPressed(135):
    case MSG_ActionPressed(137):
    case MSG_ActionReleased(85):
    case kMsgNoGround:
    case kMsgGroundPlain:
    case kMsgGroundSteep:
        return nullptr;
    case kMsgWaterStatus: {
        const PlayerWaterStatus* status = Status(message);
        // Without the swim ability her health is emptied at the first status message, before her
        // height is touched.
        if (!(d.abilityFlags & kAbilitySwim)) {
            d.health = 0.0f;
            return nullptr;
        }
        if (!status || !player) return nullptr;
        // She follows the waves by a limited step. With offset -40, wave 3 and surface 200 the
        // target is 163; from 150 with a step of 8 she goes to 158, then to 163.
        const float target = float(Tuning().Get(kSurfaceOffset)) + d.waveOffset + status->surfaceHeight;
        const float step = T(kRiseExtra);
        const float change = target - player->position.z;
        player->position.z += fmaxf(-step, fminf(step, change));
        owner->bobPhase = 0.0f;
        // Either shallow or out marks her as leaving, which lets Exit clear the remaining water
        // flags.
        if (status->result & (kSurfaceOut | kSurfaceShallow)) d.contactFlags &= ~kContactInWater;
        return nullptr;
    }
    case kMsgLedgeReachable: {
        const PlayerLedgeReach* reach = MSG_Read<kMsgLedgeReachable>(*message);
        if (!reach || !player) return nullptr;
        // The ledge height is taken relative to where she floats. With reach 60, offset -40, ledge
        // 230 and position 150 the difference is 40, so she may grab it; at ledge 260 it is 70 and
        // she may not.
        if (float(Tuning().Get(kTuningWaterLedgeReach)) >=
            float(Tuning().Get(kSurfaceOffset)) + reach->reachHeight - player->position.z) {
            // Her motion is stopped and the in-water bit cleared before the hang begins, as Exit
            // must find the bit clear.
            PLAYER_LaunchWithVelocity(player, 0.0f, 0.0f, 0.0f, 0.0f);
            d.contactFlags &= ~kContactInWater;
            SetState(kLocalLedgeHang, PLAYER_MakeMarkupArgument(1, nullptr));
        }
        return nullptr;
    }
    case kMsgHit:
        TakeHit(message);
        return nullptr;
    case kMsgPlayerInteract:
        PLAYER_StartInteraction(owner);
        return nullptr;
    default:
        return message;
    }
}

void PlayerStateSwimA::Exit(StateContext*, const StateMessage&) {
    PlayerData& d = owner->data;
    // Going on to another water state keeps the other flags, including a requested fast stroke.
    // Leaving the water wipes them, so nothing of the swim shows on land.
    d.waterFlags &= ~kWaterMediumSurface;
    if (!(d.contactFlags & kContactInWater)) {
        SOUND_ClearEnvironmentOverride();
        d.waterFlags = 0;
    }
    d.animSignals = 0;
}

// --- Local 18: diving from the surface --------------------------------------------------------

void PlayerStateSwimB::Enter(StateContext*, const StateMessage&) {
    PlayerData& d = owner->data;
    Instance* player = owner->instance;
    PLAYER_SetWaterPhase(kWaterPhaseDive);
    PLAYER_SetCollisionProxyShape(Tuning().Get(kTuningSwimStrokeShape).Get());
    // Compares the whole word and must come before contactFlags is overwritten below. Coming
    // straight from water the override is left as it is.
    if (d.contactFlags != kContactInWater) SOUND_SetEnvironmentOverride();
    gPlayerMoveFlags = 0x100071;
    d.contactFlags = kContactInWater;
    gPlayerMotionMode = 6;
    if (player) PLAYER_SetControlMode(player, 6);
    d.statePhase = 0;
    Speed(player, nullptr, kSurfaceRestRate);
    // Air below zero is lifted to 0, so the dive does not begin with a debt.
    if (d.air < 0.0f) d.air = 0.0f;
    ShowAir();
}

void PlayerStateSwimB::Process(StateContext*, uintptr_t) {
    PlayerData& d = owner->data;
    // The animation's signal 0x2 starts the turn downward. The step is in 4096ths: 41 with a frame
    // time of 1 adds about 0.01 a frame, so the limit of 0.25 below is passed after 25 frames.
    if (d.animSignals & 0x2) d.pitchRotation.x += float(Tuning().Get(kDivePitchStep)) * FrameTime() / 4096.0f;
    // Past this pitch she leaves the surface motion mode 6 for mode 5, the one the plunge and
    // underwater states use.
    if (d.pitchRotation.x > 0.25f) gPlayerMotionMode = 5;
    // Until signal 0x1 appears there is no downward speed, so she does not sink while the
    // animation is still gathering.
    const float b = (d.animSignals & 0x1) ? -float(Tuning().Get(kDiveDown)) : 0.0f;
    const float a = (Phase(d) & kWaterPhaseRest) ? 1.0f : T(kCurrentSurface);
    // Held at 0 because the dive has no strokes; the downward speed b does the work.
    d.swimSpeed = 0.0f;
    PLAYER_ApplySwimMotion(owner, a, b);
}

StateMessage* PlayerStateSwimB::HandleMessage(StateContext*, StateMessage* message) {
    PlayerData& d = owner->data;
    switch (message->code) {
    case kMsgWaterStatus:
        if (const PlayerWaterStatus* status = Status(message)) {
            // Kept because the end of the animation, handled below, needs the last status and
            // carries none itself.
            d.statePhase = status->result;
            if (status->result & (0x1 << kSurfaceHighByte)) d.contactFlags &= ~kContactInWater;
        }
        return nullptr;
    case kMsgAnimEnd:
        // Presses of 83 are swallowed during the dive, so one still held at its end is queued as a
        // fresh press.
        if (Held(83)) Queue(owner, MSG_ActionPressed(83));
        if (d.statePhase & 0x30) owner->stateFlags |= kFlagRising;
        return nullptr;
    // Pitch and fast-stroke presses are saved rather than lost, ready for the state after the
    // dive.
    case MSG_ActionPressed(135):
    case MSG_ActionPressed(136):
    case MSG_ActionPressed(139):
        Queue(owner, message->code);
        return nullptr;
    case kMsgHit:
        TakeHit(message);
        return nullptr;
    case kMsgPlayerStepDone:
    case kMsgLook:
    case kMsgNoGround:
    case kMsgGroundSteep:
    case MSG_ActionPressed(83):
    case MSG_ActionPressed(84):
        return nullptr;
    default:
        return message;
    }
}

void PlayerStateSwimB::Exit(StateContext*, const StateMessage&) {
    PlayerData& d = owner->data;
    // The deep medium is set before the dive phase goes, so the blend requested next finds her
    // under water.
    PLAYER_SetWaterMedium(kWaterMediumDeep);
    d.waterFlags &= ~kWaterPhaseDive;
    PLAYER_RequestWaterBlend();
    PLAYER_CarrySwimMomentum(owner, false);
    // If the status found shallow water on the way, this undoes the medium just set along with the
    // other water flags.
    if (!(d.contactFlags & kContactInWater)) {
        SOUND_ClearEnvironmentOverride();
        d.animSignals = 0;
        d.waterFlags = 0;
    }
    // A pitch action held through the dive keeps her pointed at the highest pitch and is queued
    // again; a tuned 60 degrees becomes about 1.05 radians. Otherwise she levels.
    if (Held(135)) {
        Queue(owner, MSG_ActionPressed(135));
        d.pitchRotation.x = float(Tuning().Get(kHighestPitch)) * kMathRadiansPerDegree;
    } else {
        d.pitchRotation.x = 0.0f;
    }
}

// --- Local 19: climbing out ------------------------------------------------------------------

namespace {

// The climb's root motion starts from her root segment: its reference points
// put the ledge's climb-out point in that segment's frame and turn her
// forward (minus the segment's second axis) onto the way into the ledge
// (minus its normal). The normal is the hang's: the held edge's direction e
// turned to (e.y, -e.x, 0), out of the wall toward her.
// She climbs out upright: the tilt the water gave her is taken off first,
// and the root frame the climb starts from keeps only her heading. Tilted,
// the climb's rise and its way onto the ledge leaned with her, and how far
// depended on how the frames cut the blend's turn.
void AlignClimbOut(Instance* player, const PlayerData& d, float across, float up) {
    // Works from the markup target and markupPoint, so both must be set before the call. If a
    // matrix, section, link or edge is missing, the climb keeps its present reference points and
    // her tilt is left alone.
    const Matrix* tilted = player ? INSTANCE_SegmentMatrixAt(player, 0, nullptr) : nullptr;
    AnimSection* section = player ? PLAYER_BaseSection(player) : nullptr;
    const MarkupLink* link = static_cast<const MarkupLink*>(d.markupTarget);
    Vector a, b;
    if (!tilted || !section || !link || !MARKUP_GetEdgeEnds(link, MATH_TruncateToInt32(d.markupTargetParam), &a, &b))
        return;
    // The edge direction turned a quarter in the horizontal plane. An edge from (0, 0) to (10, 0)
    // gives (0, -10), which becomes (0, -1) once normalized.
    Vector dir(b.y - a.y, a.x - b.x, 0.0f, 0.0f);
    if (dir.x == 0.0f && dir.y == 0.0f) return;  // an upright edge has no side
    dir.Normalize();
    player->rotation.x = player->rotation.y = 0.0f;
    Matrix level;
    level.FromEulerZYX(Vector(0.0f, 0.0f, player->rotation.z, 0.0f));
    // The level frame stands where the tilted root stood, so removing the tilt turns her without
    // shifting her.
    level.SetTranslation(tilted->Row(3));
    const Matrix* root = &level;
    const Vector offset(across * dir.x, across * dir.y, up, 0.0f);
    // Takes the tuned offset back from the edge point. With dir (0, -1), across 30, up 90 and the
    // point (5, 0, 200) the goal is (5, 30, 110).
    const Vector goal(d.markupPoint.x - offset.x, d.markupPoint.y - offset.y, d.markupPoint.z - offset.z, 0.0f);
    Quaternion rootRotation;
    rootRotation.FromMatrix(*root);
    Quaternion inverse;
    MATH_QuaternionInverse(&inverse, rootRotation);
    const Vector at = root->Row(3);
    Vector local;
    // The goal is made relative to the root before it is rotated. Rotating the world position
    // itself would mix her place in the world into the offset.
    inverse.RotateVector(&local, Vector(goal.x - at.x, goal.y - at.y, goal.z - at.z, 0.0f));
    const Vector forward = root->Row(1);
    Quaternion turn;
    Quaternion::FromTwoVectors(&turn, Vector(-forward.x, -forward.y, -forward.z, 0.0f),
                               Vector(-dir.x, -dir.y, -dir.z, 0.0f));
    // The quaternion travels as a plain vector with its parts in x, y, z, w order.
    ANIM_SetReferencePoints(section, Vector(turn.x, turn.y, turn.z, turn.w), local);
}

}  // namespace

void PlayerStateWaterExit::Enter(StateContext*, const StateMessage&) {
    PlayerData& d = owner->data;
    Instance* player = owner->instance;
    PLAYER_SetWaterMedium(kWaterMediumSurface);
    PLAYER_SetWaterPhase(kWaterPhaseExit);
    PLAYER_SetCollisionProxyShape(Tuning().Get(kTuningSwimExitShape).Get());
    // The climb's animation carries her through space that the proxy would collide with. Exit must
    // resume it.
    if (player && player->characterProxy) PHYS_SuspendCharacterProxy(player->characterProxy);
    SOUND_ClearEnvironmentOverride();
    gPlayerMoveFlags = 0;
    d.contactFlags = kContactInWater;
    gPlayerMotionMode = 3;
    d.statePhase = 0;
    // The ledge she swam to becomes the markup she climbs onto, and the
    // climb's animation is carried to it.
    if (d.grabMarkup) {
        // The grab is copied into the markup fields first, because the alignment below reads
        // markupPoint.
        d.markupLink = d.grabMarkup;
        d.markupLinkParam = d.grabEdgeParam;
        d.markupPoint = d.grabPoint;
        const float across = float(Tuning().Get(kTuningClimbOutAcross));
        const float up = float(Tuning().Get(kTuningClimbOutUp));
        PLAYER_GetMarkupAttachPoint(Vector(0.0f, across, up, 0.0f), kMathPi * 0.5f);
        AlignClimbOut(player, d, across, up);
    }
    // Air is full as soon as the climb starts, not when she stands on the ledge.
    d.air = float(Tuning().Get(kTuningFullAir));
    PLAYER_SetAirShown(100.0f);
}

namespace {

// The ledge she climbs onto, while its markup is still there.
bool ClimbTargetHolds(const PlayerData& d) {
    // A link whose flags read zero counts as gone, even if the pointer is still set.
    return d.markupTarget && MARKUP_GetLinkFlags(static_cast<const MarkupLink*>(d.markupTarget));
}

void FallOffClimb(PlayerData& d) {
    // The blend is reset before the fall begins, so the climb's records do not play on in the air.
    if (d.blend) d.blend->Reset(true);
    SetState(kLocalFall);
}

}  // namespace

void PlayerStateWaterExit::Process(StateContext*, uintptr_t) {
    PlayerData& d = owner->data;
    // The request is repeated until record 499 plays in the exit phase, then it stops so the climb
    // is not restarted.
    if (!(BlendRecordId(d) == 499 && (Phase(d) & kWaterPhaseExit))) PLAYER_RequestWaterBlend();
    // A target that was never set is let through here; the after-move handler treats that case as
    // lost too and drops her.
    if (d.markupTarget && !ClimbTargetHolds(d)) FallOffClimb(d);
}

StateMessage* PlayerStateWaterExit::HandleMessage(StateContext*, StateMessage* message) {
    PlayerData& d = owner->data;
    switch (message->code) {
    case kMsgAfterMove:
        // Without the ledge she climbs to she falls back.
        if (ClimbTargetHolds(d))
            PLAYER_FollowHeldLink(false, false, nullptr);
        else
            FallOffClimb(d);
        return nullptr;
    case kMsgWaterStatus:
        if (const PlayerWaterStatus* status = Status(message)) {
            d.statePhase = status->result;
            if (status->result & (0x1 << kSurfaceHighByte)) d.contactFlags &= ~kContactInWater;
        }
        return nullptr;
    case kMsgHit:
        TakeHit(message);
        return nullptr;
    // The climb cannot be interrupted by looks, ground reports or these presses, so they stop
    // here. The animation's end is swallowed as well and does not change state.
    case kMsgPlayerStepDone:
    case kMsgLook:
    case kMsgNoGround:
    case kMsgGroundSteep:
    case kMsgAnimEnd:
    case MSG_ActionPressed(83):
    case MSG_ActionPressed(84):
        return nullptr;
    default:
        return message;
    }
}

void PlayerStateWaterExit::Exit(StateContext*, const StateMessage&) {
    PlayerData& d = owner->data;
    Instance* player = owner->instance;
    d.waterFlags &= ~kWaterPhaseExit;
    PLAYER_RequestWaterBlend();
    PLAYER_ReleaseMarkupTarget(19);
    // Out on her feet she takes her standing shape at once: the climbing
    // one, low about her feet, lay half in the floor and lifted her off it.
    // The proxy waited in the water while the climb carried her out.
    const int32_t entering = g_playerStateMachine ? g_playerStateMachine->enteringIndex : -1;
    if (entering == kLocalGround) PLAYER_SetCollisionProxyShape(Tuning().Get(kTuningGroundShape).Get());
    // The shape comes first, then the position, then the resume. Resumed earlier, the proxy's next
    // move would sweep from its place in the water and drag her back.
    PLAYER_PlaceProxyWithBody(player);
    if (player && player->characterProxy) PHYS_ResumeCharacterProxy(player->characterProxy);
    d.contactFlags &= ~kContactInWater;
    d.waterFlags = 0;
    SOUND_ClearEnvironmentOverride();
    d.animSignals = 0;
}

// --- Local 20: plunging in -------------------------------------------------------------------

void PlayerStateSwimC::Enter(StateContext*, const StateMessage& message) {
    PlayerData& d = owner->data;
    Instance* player = owner->instance;
    const int32_t k = d.jumpKind;
    PLAYER_SetWaterMedium(kWaterMediumDeep);
    PLAYER_SetWaterPhase(kWaterPhasePlunge);
    PLAYER_SetCollisionProxyShape(Tuning().Get(kTuningSwimRestShape).Get());
    PLAYER_ReleasePathMarkup();
    PLAYER_ClearPreviousTarget();
    gPlayerMoveFlags = 0x100070;
    // Jump kinds 19 and 23 take the sinking branch even when the message asks for the rise.
    const bool rolled = k == 19 || k == 23;
    // Data 1 enters already rising, with no wave offset. Other values sink first, and data 2 also
    // tips her pitch to 0.25.
    if (rolled || message.data != 1) {
        d.riseToSurface = 0;
        if (player) PLAYER_SetControlMode(player, 2);
        if (message.data == 2) d.pitchRotation.x = 0.25f;
        SOUND_SetEnvironmentOverride();
    } else {
        d.riseToSurface = 1;
        d.waveOffset = 0.0f;
        if (player) PLAYER_SetControlMode(player, 0);
        // In the rising case the override is set just when she was not already in water.
        if (d.contactFlags != kContactInWater) SOUND_SetEnvironmentOverride();
    }
    d.carrier = nullptr;
    d.waterSteering = 0;
    d.pitchSpeed = 0.0f;
    d.contactFlags = kContactInWater;
    if (AnimSection* section = player ? PLAYER_BaseSection(player) : nullptr) section->SetPlaybackRate(1.0f);
    const float full = float(Tuning().Get(kTuningFullAir));
    // The air is capped, not refilled: a tank above full is cut down and a lower one stays as it
    // is.
    if (d.air > full) d.air = full;
    ShowAir();
    gPlayerMotionMode = 5;
    owner->bobPhase = 0.0f;
    owner->stateFlags = 0;
    d.animSignals = 0;
    Speed(player, nullptr, kDeepRestRate);
    if (d.blend) {
        // The set is started before the transition is requested, so the request applies to the new
        // set.
        d.blend->StartSet(30, true);
        if (rolled) d.blend->RequestTransition(50);
    }
}

void PlayerStateSwimC::Process(StateContext*, uintptr_t) {
    PlayerData& d = owner->data;
    Instance* player = owner->instance;
    if (!player) return;
    // The height at which she would float. Rising below it adds the rise speed and its extra;
    // sinking above it pulls down. With rise 2, extra 6 and dive 20, b is 8 or -18, and in the
    // remaining cases it is 0.
    const float s = float(Tuning().Get(kSurfaceOffset)) + d.waveOffset + d.waterSurfaceHeight;
    float b = 0.0f;
    if (d.riseToSurface && player->position.z < s)
        b = T(kRiseSpeed) + T(kRiseExtra);
    else if (!d.riseToSurface && player->position.z > s)
        b = T(kRiseSpeed) - float(Tuning().Get(kDiveDown));
    // Water marked as not for swimming is left to the underwater state, which knows how to let her
    // fall through it. No air is drained on the way.
    if (WATER_IsNoSwim(Volume(d))) {
        SetState(kLocalUnderwater);
        return;
    }
    d.waterSteering = 0;
    d.statePhase = 1;
    if (player->velocity.z > 0.0f) owner->stateFlags |= kFlagRising;
    PLAYER_DrainAir(false);
    ShowAir();
    HUD_TriggerFadeGroup(2);
    PLAYER_CarrySwimMomentum(owner, false);
    // The plunge has no stroke speed, so the motion comes from carried momentum and b.
    d.swimSpeed = 0.0f;
    PLAYER_ApplySwimMotion(owner, 1.0f, b);
}

StateMessage* PlayerStateSwimC::HandleMessage(StateContext*, StateMessage* message) {
    PlayerData& d = owner->data;
    Instance* player = owner->instance;
    switch (message->code) {
    case kMsgWaterStatus:
        if (d.abilityFlags & kAbilitySwim) {
            // For a depth limit of 200, a floorDepth of -150 turns her upward because -200 is less
            // than -150, while -250 does not.
            const PlayerWaterStatus* status = Status(message);
            // Sinking no deeper than the status's depth limit, she rises.
            if (status && -float(status->probeMode) < status->floorDepth) d.riseToSurface = 1;
            ShowAir();
        } else {
            d.health = 0.0f;
        }
        return nullptr;
    case kMsgAnimLooped:
        PLAYER_SetWaterPhase(kWaterPhaseRest);
        Speed(player, nullptr, kDeepRestRate);
        // With a blend running, the next state is left to it; without one the loop itself must
        // move her on.
        if (!d.blend || !d.blend->active) SetState(kLocalUnderwater);
        return nullptr;
    case kMsgMotionStopped:
        gPlayerMotionMode = 5;
        return nullptr;
    case kMsgProxyContact:
        // Touching something while rising ends the plunge early. While sinking, contact is
        // ignored.
        if (d.riseToSurface) SetState(kLocalUnderwater);
        return nullptr;
    case MSG_ActionPressed(134):
        if (d.waterFlags & kWaterMediumDeep) {
            // A fast stroke asked for during the plunge cancels the rise. It is marked both as
            // queued and as requested, so the underwater state finds it waiting.
            d.riseToSurface = 0;
            owner->stateFlags |= kFlagStrokeQueued;
            d.waterFlags |= kWaterFastRequested;
            PLAYER_RequestWaterBlend();
        } else {
            Queue(owner, MSG_ActionPressed(134));
        }
        return nullptr;
    case kMsgHit:
        TakeHit(message);
        return nullptr;
    case kMsgPlayerInteract:
        PLAYER_StartInteraction(owner);
        return nullptr;
    case kMsgNoGround:
    case kMsgGroundPlain:
    case kMsgLedgeReachable:
    case kMsgGroundSteep:
    case kMsgAnimEnd:
    case MSG_ActionPressed(83):
    case MSG_ActionPressed(84):
    case MSG_ActionPressed(85):
    case MSG_ActionReleased(85):
        return nullptr;
    default:
        return message;
    }
}

// waterFlags is not cleared here, unlike in the underwater Exit, so the stroke request and phase
// carry over.
void PlayerStateSwimC::Exit(StateContext*, const StateMessage&) {
    PlayerData& d = owner->data;
    AnimSection* section = owner->instance ? PLAYER_BaseSection(owner->instance) : nullptr;
    if (!(d.contactFlags & kContactInWater)) SOUND_ClearEnvironmentOverride();
    d.animSignals = 0;
    if (section) section->SetPlaybackRate(1.0f);
}

// --- Local 21: under water -------------------------------------------------------------------

void PlayerStateSwimD::Enter(StateContext*, const StateMessage& message) {
    PlayerData& d = owner->data;
    Instance* player = owner->instance;
    PLAYER_SetWaterMedium(kWaterMediumDeep);
    d.waterFlags &= ~kWaterPhaseFast;
    PLAYER_RequestWaterBlend();
    PLAYER_SetCollisionProxyShape(Tuning().Get(kTuningSwimRestShape).Get());
    PLAYER_ReleasePathMarkup();
    PLAYER_ClearPreviousTarget();
    gPlayerMoveFlags = 0x100070;
    // Data 1 continues upward and other values hold her depth; data 2 adds the same 0.25 pitch as
    // in the plunge.
    if (message.data == 1) {
        d.riseToSurface = 1;
        d.waveOffset = 0.0f;
        if (player) PLAYER_SetControlMode(player, 0);
        if (d.contactFlags == kContactInWater)
            SOUND_SetEnvironmentOverride();
        else
            SOUND_ClearEnvironmentOverride();
    } else {
        d.riseToSurface = 0;
        if (player) PLAYER_SetControlMode(player, 2);
        if (message.data == 2) d.pitchRotation.x = 0.25f;
        SOUND_SetEnvironmentOverride();
    }
    d.waterSteering = 0;
    d.contactFlags = kContactInWater;
    if (AnimSection* section = player ? PLAYER_BaseSection(player) : nullptr) section->SetPlaybackRate(1.0f);
    const float full = float(Tuning().Get(kTuningFullAir));
    if (d.air > full) d.air = full;
    ShowAir();
    gPlayerMotionMode = 5;
    owner->bobPhase = 0.0f;
    owner->stateFlags = 0;
    // The leftover pitch recovery is cleared, or an old release would turn her on entry.
    d.stateScalar = 0.0f;
    d.animSignals = 0;
    // A pitch action already held sends no new press, so its stroke has to be started here.
    if (Held(135) || Held(136)) {
        if (Phase(d) & (kWaterPhaseSlow | kWaterPhaseFast)) {
            if (!(d.waterFlags & kWaterFastRequested)) owner->stateFlags = kFlagStrokeQueued;
        } else {
            Speed(player, &kDeepFast, kDeepFastRate);
            PLAYER_SetWaterPhase(kWaterPhaseFast);
        }
        owner->stateFlags |= kFlagStick;
    }
}

void PlayerStateSwimD::Process(StateContext*, uintptr_t) {
    PlayerData& d = owner->data;
    Instance* player = owner->instance;
    if (!player) return;
    const PlayerTuning& t = Tuning();
    ProxyByPhase(d);
    // The basic rise speed applies even when she is not heading for the surface. The branches
    // below may replace it.
    float b = T(kRiseSpeed) + (d.riseToSurface ? T(kRiseExtra) : 0.0f);
    d.velocity = player->velocity;
    if (WATER_IsNoSwim(Volume(d))) {
        // Water she cannot swim in: she sinks as she falls.
        PLAYER_SetGravity(player, kPhysGravity);
        PLAYER_LaunchWithVelocity(player, kPhysGravity, d.velocity.x, d.velocity.y, d.velocity.z);
        gPlayerMotionMode = 10;
        // Replaces the rise speed altogether, so there is no lift in such water.
        b = kPhysGravity;
    } else {
        gPlayerMotionMode = 5;
    }
    const float above = float(t.Get(kProbeAbove));
    // A distance shorter than the probe's length means something was hit above her.
    const bool ceiling = PLAYER_ProbeVertical(player->position, above, above * 0.1f) < above;
    if (ceiling) {
        d.riseToSurface = 0;
        // The status handler reads this flag: under a ceiling she neither surfaces nor keeps the
        // ceiling mark in the result.
        d.stateFlag = 1;
        b = -float(t.Get(kDiveDown));
    } else {
        d.stateFlag = 0;
    }
    d.waterSteering = 0;
    d.statePhase = 1;
    if (player->velocity.z > 0.0f) owner->stateFlags |= kFlagRising;

    // Her pitch levels out after a pitch action is let go, or by itself.
    const uint8_t mode = t.Get(kLevelMode);
    // Degrees scaled by the frame time and turned into radians, so the levelling takes equally
    // long at different frame rates.
    const float rate = T(kLevelRate) * kMathRadiansPerDegree * FrameTime();
    // Mode 1 needs her at rest with the stick almost centred, mode 2 just needs both pitch actions
    // released. With another mode she does not level by herself.
    const bool levels = (mode == 1 && (Phase(d) & kWaterPhaseRest) && d.stickMagnitude <= 0.01f) ||
                        (mode == 2 && !Held(135) && !Held(136));
    const float g = levels ? rate : 0.0f;
    float& theta = d.pitchRotation.x;
    float& r = d.stateScalar;
    // After a release the pitch runs on to the angle -r, whatever the levelling mode. With r =
    // 0.35 it falls by one rate step a frame until it is -0.35 or lower, then r becomes 0 and
    // levelling may begin. A negative r mirrors this upward. A ceiling holds up the positive case.
    if (r > 0.0f && !ceiling) {
        if (r > -theta)
            theta -= rate;
        else
            r = 0.0f;
    } else if (r < 0.0f) {
        if (r < -theta)
            theta += rate;
        else
            r = 0.0f;
    } else if (theta != 0.0f && g > 0.0f) {
        // The last step is cut to land on 0. With a step of 0.02, a pitch of 0.03 goes to 0.01 and
        // then to 0; a full step would swing past and back.
        theta = fabsf(theta) <= g ? 0.0f : theta - copysignf(g, theta);
    }

    PLAYER_DrainAir(true);
    ShowAir();
    HUD_TriggerFadeGroup(2);
    // Drowning counts as death when it has emptied her health. Speed, pitch and velocity are
    // stopped before the state changes, and the return keeps the motion code below from moving her
    // again.
    if (PLAYER_ApplyDrowning(player) && d.health <= 0.0f) {
        Speed(player, nullptr, kDeepRestRate);
        d.swimSpeed = 0.0f;
        d.pitchRotation = Vector(0.0f, 0.0f, 0.0f, 0.0f);
        gPlayerMotionMode = 3;
        player->velocity = Vector(0.0f, 0.0f, 0.0f, 0.0f);
        SetState(kLocalDeath, kDrowned);
        gPlayerDeferredState = -1;
        return;
    }
    const float a = (Phase(d) & kWaterPhaseRest) ? 1.0f : T(kCurrentDeep);
    PLAYER_CarrySwimMomentum(owner, false);
    PLAYER_UpdateSwimSpeed();
    PLAYER_ApplySwimMotion(owner, a, b);
    const int32_t id = BlendRecordId(d);
    // Record 424 may play on in the deep medium although it is not one of the set's three.
    if (!FollowBlendRecord(owner, kDeepSet, id) && !(id == 424 && (d.waterFlags & kWaterMediumDeep)))
        PLAYER_RequestWaterBlend();
}

StateMessage* PlayerStateSwimD::HandleMessage(StateContext*, StateMessage* message) {
    PlayerData& d = owner->data;
    Instance* player = owner->instance;
    const PlayerTuning& t = Tuning();
    switch (message->code) {
    case kStickRest:
        // A centred stick does not end the stroke while a pitch action is held or the pitch is
        // still recovering. The message is consumed in both cases.
        if (!Held(135) && !Held(136) && d.stateScalar == 0.0f) StickAtRest(owner, kDeepSet);
        return nullptr;
    case kMsgStick:
    case MSG_ActionPressed(135):
    case MSG_ActionPressed(136):
        // The pitch actions stroke by themselves, so holding one counts as a strong stick.
        if (d.waterFlags & kWaterMediumDeep) StickStroke(owner, kDeepSet, StickStrokes(d) || Held(135) || Held(136));
        return nullptr;
    case MSG_ActionReleased(135):
        // The sign picks the side Process recovers to: 135 ends with a positive pitch, 136 with a
        // negative one.
        d.stateScalar = -float(t.Get(kPitchRecovery)) * kMathRadiansPerDegree;
        return nullptr;
    case MSG_ActionReleased(136):
        d.stateScalar = float(t.Get(kPitchRecovery)) * kMathRadiansPerDegree;
        return nullptr;
    case MSG_ActionPressed(139):
        if (!(d.waterFlags & kWaterMediumDeep)) {
            // Outside the deep medium the press is queued as 134, the code the plunge state takes
            // for a fast stroke.
            Queue(owner, MSG_ActionPressed(134));
            return nullptr;
        }
        d.riseToSurface = 0;
        // Set when a stroke really starts, not when one under way is just marked for a follow-up.
        if (FastStroke(owner, kDeepSet)) d.strokeValue = 100.0f;
        return nullptr;
    case kMsgAnimLooped:
        if (Phase(d) & kWaterPhaseFast) {
            // Unlike at the surface, the queued mark decides the repeat here and is used up by it.
            // Otherwise a held direction gives a slow stroke and none gives rest.
            if (owner->stateFlags & kFlagStrokeQueued) {
                PLAYER_SetWaterPhase(kWaterPhaseFast);
                Speed(player, &kDeepFast, kDeepFastRate);
                owner->stateFlags &= ~kFlagStrokeQueued;
            } else if ((Held(83) || Held(84) || Held(85)) && (d.waterFlags & kWaterMediumDeep)) {
                PLAYER_SetWaterPhase(kWaterPhaseSlow);
                Speed(player, &kDeepSlow, kDeepHeldRate);
            } else {
                PLAYER_SetWaterPhase(kWaterPhaseRest);
                Speed(player, nullptr, kDeepRestRate);
            }
        } else if (!(Phase(d) & kWaterPhaseRest) && !(owner->stateFlags & kFlagStick)) {
            PLAYER_SetWaterPhase(kWaterPhaseRest);
            Speed(player, nullptr, kDeepRestRate);
        }
        return nullptr;
    case kMsgAnimEvent4:
        if (Held(83) || Held(84) || Held(85)) {
            PLAYER_SetWaterPhase(kWaterPhaseSlow);
            Speed(player, &kDeepSlow, kDeepHeldRate);
        } else {
            PLAYER_SetWaterPhase(kWaterPhaseRest);
            Speed(player, nullptr, kDeepRestRate);
        }
        return nullptr;
    case kMsgWaterStatus: {
        // Read as writable because the result and the body depth are corrected below, for whoever
        // reads the payload afterwards.
        PlayerWaterStatus* status = MSG_Read<kMsgWaterStatus>(*message);
        if (!status || !player) return nullptr;
        if (d.stateFlag && (status->result & kSurfaceCeilingMark))
            status->result = uint16_t((status->result & ~kSurfaceCeilingMark) | kSurfaceCeilingSwap);
        if (!(d.abilityFlags & kAbilitySwim)) {
            d.health = 0.0f;
            return nullptr;
        }
        WATER_ApplyBob(player, &owner->bobPhase, status->bodyDepth, T(kBobRate), T(kBobAmplitude));
        // Near the surface, less than 64 units down, the bob flag is on; deeper it is taken off.
        if (status->bodyDepth > -64.0f)
            gPlayerMoveFlags |= kMoveFlagBob;
        else
            gPlayerMoveFlags &= ~kMoveFlagBob;
        // A weapon in hand flagged for it takes her out of the water at once.
        const EquipmentData* held = EQUIP_GetWeaponData(PLAYER_GetHeldWeapon(0));
        // The in-water bit is cleared before the change to ground movement, so Exit drops the
        // sound override, and her air is refilled.
        if (held && (held->weaponFlags & WEAPONFLAG_LEAVES_WATER)) {
            SOUND_ClearEnvironmentOverride();
            d.contactFlags &= ~kContactInWater;
            d.air = float(t.Get(kTuningFullAir));
            SetState(kLocalGround);
            return nullptr;
        }
        if (status->result & (0x20 << kSurfaceHighByte)) g_playerMotionRequests[0].strength = 48.0f;
        // She surfaces when high enough, unless there is a ceiling or the last contact faced
        // downward, which would mean something is above her.
        if (status->bodyDepth > float(t.Get(kSurfacingDepth)) && !d.stateFlag && d.contactNormal.z >= 0.0f) {
            PLAYER_SurfaceFromDive(owner);
            float lift = float(t.Get(kSurfaceOffset)) - d.waveOffset - status->bodyDepth;
            const float limit = T(kRiseExtra);
            // The correction is limited per message, and upward speed she already has is taken off
            // it so the rise is not counted twice. A lift of 30 with limit 16 and speed 5 becomes
            // 11.
            lift = fmaxf(-limit, fminf(limit, lift));
            if (player->velocity.z >= 0.0f && lift >= 0.0f) lift -= player->velocity.z;
            player->position.z += lift;
            // The payload's depth is moved by the same amount, so it still agrees with her new
            // position.
            status->bodyDepth += lift;
        }
        // Tested before the plain way out, so when both marks are set the jump wins and its
        // stronger request is used.
        if (status->result & kSurfaceJumpOut) {
            d.contactFlags = kContactJumpedOut;
            PLAYER_SetMotionRequest(&g_playerMotionRequests[0], 0.0f, 0.0f, kPhysGravity, kMotionRequestWorld, 56.0f);
            player->velocity = d.contactNormal;
            d.air = float(t.Get(kTuningFullAir));
            PLAYER_SetControlMode(player, 11);
            d.velocity = player->velocity;
            SetState(kLocalFall);
        } else if (status->result & kSurfaceOut) {
            // Overwrites the in-water bit as well, which tells Exit she has left the water.
            d.contactFlags = kContactWaded;
            PLAYER_SetControlMode(player, 11);
            d.air = float(t.Get(kTuningFullAir));
            d.velocity = player->velocity;
            SetState(kLocalFall);
            PLAYER_SetMotionRequest(&g_playerMotionRequests[0], 0.0f, 0.0f, kPhysGravity, kMotionRequestWorld, 1.0f);
        }
        ShowAir();
        return nullptr;
    }
    case kMsgKill:
        Speed(player, nullptr, kDeepRestRate);
        d.swimSpeed = 0.0f;
        d.pitchRotation = Vector(0.0f, 0.0f, 0.0f, 0.0f);
        gPlayerMotionMode = 3;
        if (player) player->velocity = Vector(0.0f, 0.0f, 0.0f, 0.0f);
        // Stops her motion but returns the message unconsumed, so the handler that acts on the
        // death still gets it.
        return message;
    case kMsgMotionStopped:
        gPlayerMotionMode = 5;
        return nullptr;
    case kMsgProxyContact:
        if (d.riseToSurface) SetState(kLocalUnderwater);
        return nullptr;
    case kMsgHit:
        TakeHit(message);
        return nullptr;
    case kMsgPlayerInteract:
        PLAYER_StartInteraction(owner);
        return nullptr;
    case kMsgNoGround:
    case kMsgGroundPlain:
    case kMsgLedgeReachable:
    case kMsgGroundSteep:
    case kMsgAnimEnd:
    case MSG_ActionPressed(83):
    case MSG_ActionPressed(84):
    case MSG_ActionPressed(85):
    case MSG_ActionReleased(85):
        return nullptr;
    default:
        return message;
    }
}

void PlayerStateSwimD::Exit(StateContext*, const StateMessage&) {
    PlayerData& d = owner->data;
    AnimSection* section = owner->instance ? PLAYER_BaseSection(owner->instance) : nullptr;
    d.waterFlags &= ~kWaterMediumDeep;
    if (!(d.contactFlags & kContactInWater)) SOUND_ClearEnvironmentOverride();
    d.animSignals = 0;
    if (section) section->SetPlaybackRate(1.0f);
    // Clears the phase and the stroke request too, even when the next state is another water
    // state, whose Enter then sets its own medium.
    d.waterFlags = 0;
}
