/*
 * Moves the player through water and keeps her air. A speed target is eased into a stroke speed,
 * which the swim motion turns along her pitch, adds to the water's current and hands to the motion
 * system as a request. The phase and medium bits in waterFlags and the wave offset carry over from
 * frame to frame, so one call leaves them for the next. Air falls below zero while she is under,
 * and drowning reads that debt to time its hits. Most functions do nothing without a player, and
 * the motion itself also needs a valid water volume.
 */
#include "player/swim_motion.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "anim/anim_section.h"
#include "camera/camera.h"
#include "core/game_variables.h"
#include "core/math/angles.h"
#include "core/math/matrix.h"
#include "core/math/quaternion.h"
#include "core/resources/section_bounds.h"
#include "objects/families/water.h"
#include "objects/physob_services.h"
#include "physics/character_proxy.h"
#include "platform/host/host.h"
#include "player/blend/interpo_blend.h"
#include "player/motion/control_modes.h"
#include "player/motion/motion.h"
#include "player/player.h"
#include "player/player_anim.h"
#include "player/player_damage.h"
#include "player/player_machine.h"
#include "player/player_object.h"
#include "player/player_probes.h"
#include "player/player_routines.h"
#include "player/player_tuning.h"
#include "world/game_tracker.h"
#include "world/instance/instance.h"
#include "world/instance/instance_messages.h"
#include "world/messages/message_catalogue.h"
#include "world/messages/message_payloads.h"
#include "world/messages/message_ring.h"

namespace {

// State numbers as PLAYER_SetState takes them; they must agree with the locals given in
// player/states/water_states.h.
constexpr int32_t kLocalSurface = 17;
constexpr int32_t kLocalUnderwater = 21;
constexpr uint32_t kContactInWater = 0x40000;
constexpr uint32_t kSurfaceMoveFlags = 0x100071;
constexpr int32_t kControlSurface = 8;
constexpr int32_t kCameraModeStill = 4;
constexpr int32_t kDamageDrowning = 3;
constexpr uint32_t kSwimBlendVariant = 13;
constexpr int32_t kPropulsionRequest = 2;

// The number in braces is the field's place in the tuning block and the type is how it is read
// there, so both must match the data.
constexpr TuningField<float> kProbeStartFactor{8};
constexpr TuningField<float> kRiseSpeed{272};
constexpr TuningField<float> kRiseExtra{276};
constexpr TuningField<int16_t> kSurfaceMomentum{328};
constexpr TuningField<int16_t> kRefillFrames{366};
constexpr TuningField<int16_t> kDrownPercent{368};
constexpr TuningField<int16_t> kDrownInterval{370};
constexpr TuningField<float> kCurrentSurface{372};
constexpr TuningField<float> kCurrentDeep{376};
constexpr TuningField<int16_t> kProbeAbove{394};
constexpr TuningField<float> kPropulsionGain{628};
constexpr TuningField<uint16_t> kDrownHurtAnim{2606};

// The swim floats the states hand to the speed target, and the pitch and
// pull values: all must be numbers.
constexpr uint32_t kSwimFloatOffsets[] = {240, 244, 248, 252, 256, 260, 264, 268, 272, 276, 280, 284,
                                          288, 292, 296, 300, 304, 308, 372, 376, 428, 628};

const PlayerTuning& Tuning() {
    return g_playerTuningBlock;
}

float FrameTime() {
    return g_gameTracker.timeMult;
}

// Null stands for being out of the water; callers test for it before they ask the volume anything.
Instance* Volume(const PlayerData& d) {
    return d.waterVolume ? INSTANCE_Validate(d.waterVolume) : nullptr;
}

// The rotation of the segment she steers by (none: unturned).
Vector Turned(const Instance* instance, int32_t segment, const Vector& local) {
    const Matrix* m = instance->matrices ? INSTANCE_SegmentMatrixAt(instance, segment, nullptr) : nullptr;
    if (!m) return local;
    Vector out;
    MATH_TransformDirection(&out, *m, local);
    return out;
}

}  // namespace

// The animation's rate is read once, here: a factor of 20 on a layer playing at 1.5 gives a target
// of 30, and a later change of rate has no effect until this is called again.
void PLAYER_SetSwimSpeedTarget(Instance* instance, float factor, float rate) {
    if (!gPlayer) return;
    float speedValue = 1.0f;
    if (const AnimSection* section = instance ? PLAYER_BaseSection(instance) : nullptr)
        if (section->layerCount > 0) speedValue = section->layers[section->currentLayer].rate;
    gPlayer->swimSpeedTarget = factor * speedValue;
    gPlayer->swimSpeedRate = rate;
    if (instance) instance->acceleration = Vector(0.0f, 0.0f, 0.0f, 0.0f);
}

void PLAYER_UpdateSwimSpeed() {
    PlayerData* d = gPlayer;
    if (!d) return;
    const Instance* volume = Volume(*d);
    if (!volume || WATER_IsNoSwim(volume)) return;
    // The sign of the rate is dropped because the comparisons below choose the direction. From 10
    // toward 12 at a step of 1.5 she goes to 11.5; the next step would pass the target, so neither
    // branch holds and she lands on 12.
    const float step = fabsf(d->swimSpeedRate) * FrameTime();
    if (d->swimSpeed + step < d->swimSpeedTarget)
        d->swimSpeed += step;
    else if (d->swimSpeed - step > d->swimSpeedTarget)
        d->swimSpeed -= step;
    else
        d->swimSpeed = d->swimSpeedTarget;
}

void PLAYER_ApplySwimMotion(PlayerObject* owner, float a, float b) {
    PlayerData& d = owner->data;
    Instance* instance = owner->instance;
    Instance* volume = Volume(d);
    if (!volume || !instance) {
        // Out of the water the current bit must not linger from the last frame she swam.
        d.waterFlags &= ~kWaterInCurrent;
        return;
    }
    Vector current;
    PHYSOB_WaterCurrentAt(&current, volume, instance->position);
    current.x *= a;
    current.y *= a;
    current.z *= a;
    if (current.IsNearZero())
        d.waterFlags &= ~kWaterInCurrent;
    else
        d.waterFlags |= kWaterInCurrent;

    const float theta = d.pitchRotation.x, s = d.swimSpeed;
    // Forward is -y and a positive pitch points down: level (0) gives (0, -s, b), and a quarter
    // turn gives about (0, 0, b - s).
    const Vector stroke =
        Turned(instance, d.waterSteering, Vector(0.0f, -cosf(theta) * s, b - sinf(theta) * s, 0.0f));
    const Vector& own = instance->velocity;
    const Vector v = Turned(instance, d.waterSteering, Vector(own.x, -own.y, own.z, 0.0f));

    const float wave = PHYSOB_WaterWaveAt(volume, instance->position);
    // Only the change since the last call is added. With an offset of 3, a wave of 5 lifts her by
    // 2; adding the whole wave each frame would make her climb without end.
    if (wave != 0.0f) instance->position.z += wave - d.waveOffset;
    d.waveOffset = wave;

    Vector want(stroke.x + current.x, stroke.y + current.y, stroke.z + current.z, 0.0f);
    // What she already does is taken off so that the request holds just the missing part. In
    // no-swim water it stays on, and the whole stroke and current are asked for.
    if (!WATER_IsNoSwim(volume)) {
        want.x -= v.x;
        want.y -= v.y;
        want.z -= v.z;
    }
    const PlayerTuning& t = Tuning();
    // At the surface, a wanted downward speed beyond the two rise values together takes her under:
    // with 10 and 5, a want.z of -16 does it and -15 does not.
    if ((d.waterFlags & kWaterMediumSurface) && want.z < -(t.Get(kRiseSpeed) + t.Get(kRiseExtra)) &&
        g_playerStateMachine)
        PLAYER_SetState(g_playerStateMachine, kLocalUnderwater, 0);
    // A non-zero b keeps the request coming even when her motion already matches the stroke.
    if (!(want.IsNearZero() && b == 0.0f)) {
        const float g = t.Get(kPropulsionGain);
        // The gain splits the result: at 0.25 a quarter of the missing velocity is requested and
        // 0.75 goes along as the last argument.
        PLAYER_SetMotionRequest(&g_playerMotionRequests[kPropulsionRequest], g * want.x, g * want.y, g * want.z,
                                kMotionRequestWorld, 1.0f - g);
    }
    g_playerMotionRequests[0].kind = kMotionRequestOff;

    // The harm is not scaled by frame time, so a harmful volume posts its full amount on each
    // call.
    const int32_t harm = MSG_Query<kQueryWaterDamage>(volume);
    if (harm > 0) {
        HitPayload* hit = MSG_NewHit(volume, volume, 0, float(harm), 0, 0, 0, -1, kDamageDrowning, 0, 0, 0, nullptr,
                                     nullptr, 255, -1, 0, nullptr, 0, 1.0f);
        if (hit) MSG_Post<kMsgHit>(instance, hit);
    }
}

void PLAYER_CarrySwimMomentum(PlayerObject* owner, bool neverUp) {
    PlayerData& d = owner->data;
    const Instance* instance = owner->instance;
    const float ft = FrameTime();
    Vector m(0.0f, 0.0f, 0.0f, 0.0f);
    // A frame of no time moved her nowhere.
    if (instance && ft > 0.0f) {
        // Dividing by the frame time gives a speed per unit of time: 6 units moved in a frame of 2
        // become a push of 3.
        m = Vector(instance->position.x - instance->previousPosition.x,
                   instance->position.y - instance->previousPosition.y,
                   instance->position.z - instance->previousPosition.z, 0.0f);
        m.x /= ft;
        m.y /= ft;
        m.z /= ft;
    }
    if (m.IsNearZero()) {
        d.pushVelocity = Vector(0.0f, 0.0f, 0.0f, 0.0f);
        d.pushDecay = 0.0f;
        return;
    }
    d.pushVelocity = m;
    // A decay already running above 0.01 is kept. Otherwise the tuning's whole number is read in
    // 4096ths, so 2048 gives 0.5.
    if (d.pushDecay <= 0.01f) d.pushDecay = float(Tuning().Get(kSurfaceMomentum)) / 4096.0f;
    if (neverUp && d.pushVelocity.z > 0.0f) d.pushVelocity.z = 0.0f;
}

void PLAYER_RequestWaterBlend() {
    PlayerData* d = gPlayer;
    if (!d || !d->blend) return;
    // The shift brings the six phase bits down to 0 to 5. Taking p - 1 away bit by bit leaves zero
    // for a single bit: 0x40 becomes 4, and 4 & 3 is 0; slow and fast together become 6, and 6 & 5
    // is 4, so no blend is asked for.
    const uint32_t p = (d->waterFlags >> 4) & 0x3f;
    const bool onePhase = p != 0 && (p & (p - 1)) == 0;
    if (onePhase && (d->waterFlags & kWaterFastRequested)) d->blend->RequestTransition(kSwimBlendVariant);
}

void PLAYER_SetWaterPhase(uint32_t phase) {
    PlayerData* d = gPlayer;
    if (!d) return;
    // The phase is not masked, so pass phase bits alone. The fast request is dropped before the
    // blend is asked for: entering the fast phase starts no transition, while entering another
    // phase with the request pending does.
    d->waterFlags = (d->waterFlags & ~kWaterPhaseMask) | phase;
    if (phase == kWaterPhaseFast) d->waterFlags &= ~kWaterFastRequested;
    PLAYER_RequestWaterBlend();
}

void PLAYER_SetWaterMedium(uint32_t medium) {
    if (gPlayer) gPlayer->waterFlags = (gPlayer->waterFlags & ~kWaterMediumMask) | medium;
}

void PLAYER_TiltCollisionProxy(const PlayerProxyShape* shape) {
    Instance* player = g_gameTracker.playerInstance;
    CharacterProxy* proxy = player ? player->characterProxy : nullptr;
    if (!shape || !proxy || !gPlayer) return;
    // The shape's angles are in degrees and her pitch in radians, hence the conversion before
    // adding. A shape at 90 degrees with a pitch of -30 degrees stands at 60.
    const float x = MATH_WrapAnglePi(shape->rotation[0] * kMathRadiansPerDegree + gPlayer->pitchRotation.x);
    Quaternion q;
    q.FromEuler(
        Vector(x, shape->rotation[1] * kMathRadiansPerDegree, shape->rotation[2] * kMathRadiansPerDegree, 0.0f));
    q.Normalize();
    PHYS_SetCharacterProxyRotation(proxy, q);
}

bool PLAYER_IsOpenAbove(const Instance* instance) {
    const PlayerTuning& t = Tuning();
    const float top = float(t.Get(kProbeAbove));
    // Exact equality is meant: the space counts as open only when the probe answers its full reach
    // unchanged.
    return PLAYER_ProbeVertical(instance->position, top, t.Get(kProbeStartFactor) * 0.1f) == top;
}

void PLAYER_SurfaceFromDive(PlayerObject* owner) {
    PlayerData& d = owner->data;
    // The state changes first, so the values below replace anything the change itself writes to
    // these fields during the call.
    if (g_playerStateMachine) PLAYER_SetState(g_playerStateMachine, kLocalSurface, 0);
    d.contactFlags = kContactInWater;
    if (owner->instance) PLAYER_SetControlMode(owner->instance, kControlSurface);
    d.waterSteering = 0;
    gPlayerMoveFlags = kSurfaceMoveFlags;
    const float momentum = float(Tuning().Get(kSurfaceMomentum));
    // One tuning number serves two scales: the request takes it raw, the decay in 4096ths, so 1024
    // gives a strength of 1024 and a decay of 0.25.
    g_playerMotionRequests[0].strength = momentum;
    d.pushDecay = momentum / 4096.0f;
    d.waveOffset = 0.0f;
    d.stateValue = 0;
}

// --- Air ------------------------------------------------------------------------------------

void PLAYER_ShowAir() {
    if (!gPlayer) return;
    const float full = float(Tuning().Get(kTuningFullAir));
    // Air below zero gives a negative percent here; PLAYER_NoteAirTenth clamps it for its own use.
    PLAYER_SetAirShown(full > 0.0f ? gPlayer->air * 100.0f / full : 0.0f);
}

void PLAYER_SetAirShown(float percent) {
    // The old value must be read before the new one is stored, or no crossing could be seen.
    const float before = GAMEVAR_Get(kGameVarAirShown);
    GAMEVAR_Set(kGameVarAirShown, percent, true);
    PLAYER_NoteAirTenth(before, percent);
}

void PLAYER_NoteAirTenth(float before, float after) {
    // The tenth nearest the new value that lies past the old one: leaving a
    // tenth is not crossing it, reaching one is.
    if (!std::isfinite(before) || !std::isfinite(after)) return;
    // The meter reads 0 to 100: a refill's step past full, brought back on
    // the next frame, reaches nothing new.
    before = std::clamp(before, 0.0f, 100.0f);
    after = std::clamp(after, 0.0f, 100.0f);
    if (before == after) return;
    // Falling from 83 to 78 rounds up to 80, which lies below 83 and is printed. From 80 to 78 the
    // tenth is again 80, where she already was, so nothing is printed. From 55 to 31 only 40 is
    // named.
    const float tenth = after < before ? std::ceil(after / 10.0f) * 10.0f : std::floor(after / 10.0f) * 10.0f;
    if (after < before ? tenth >= before : tenth <= before) return;
    char line[32];
    snprintf(line, sizeof line, "Player air: %d%%\n", int(tenth));
    HOST_DebugOutput(line);
}

void PLAYER_RefillAir() {
    PlayerData* d = gPlayer;
    if (!d || GAMEVAR_Get(kGameVarAirFrozen) != 0.0f) return;
    const PlayerTuning& t = Tuning();
    const float full = float(t.Get(kTuningFullAir));
    const float frames = float(t.Get(kRefillFrames));
    // With full air of 1200 and 60 refill frames she gains 20 a frame. Zero frames skips the
    // division and fills her at once.
    if (d->air < full && frames > 0.0f)
        d->air += full * FrameTime() / frames;
    else
        d->air = full;
}

void PLAYER_DrainAir(bool cameraStops) {
    PlayerData* d = gPlayer;
    if (!d || GAMEVAR_Get(kGameVarAirFrozen) != 0.0f) return;
    if (cameraStops && g_camera.mode == kCameraModeStill) return;
    // There is no floor at zero: PLAYER_ApplyDrowning needs the air to go on falling below it.
    d->air -= FrameTime();
}

bool PLAYER_ApplyDrowning(Instance* instance) {
    PlayerData* d = gPlayer;
    if (!d) return false;
    const PlayerTuning& t = Tuning();
    const float interval = float(t.Get(kDrownInterval));
    if (d->air > -interval) return false;
    // Giving the interval back times the next hit: at an interval of 60 she is hit at -60, returns
    // to 0 and has 60 more frames. One call gives one hit, and any further debt waits for the next
    // call.
    d->air += interval;
    if (g_gameTracker.gameFlags & kGameFlagHealthActive)
        PLAYER_ApplyDamage(float(t.Get(kDrownPercent)) * PLAYER_GetMaxHealth() * 0.01f, kDamageDrowning, nullptr);
    // Health is read after the damage, so a killing blow plays no hurt animation.
    if (d->health > 0.0f && instance) PLAYER_PlayLayerAnim(instance, t.Get(kDrownHurtAnim));
    return true;
}

void PLAYER_CheckSwimTuning(const SectionBounds& bounds, const uint8_t* tuning) {
    const PlayerTuning t{tuning};
    for (uint32_t offset : kSwimFloatOffsets)
        if (!std::isfinite(t.Get(TuningField<float>{offset})))
            bounds.Fail("player tuning's swim values", "are not all finite numbers");
    // Zero is allowed because the air code handles it: no refill frames means an instant refill,
    // and no full air shows as 0 percent.
    if (t.Get(kTuningFullAir) < 0 || t.Get(kRefillFrames) < 0 || t.Get(kDrownInterval) < 0)
        bounds.Fail("player tuning's air values", "are not all zero or positive");
}
