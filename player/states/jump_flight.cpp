/*
 * Runs her flight from take-off until a grab, a landing or a fall. Enter resets the flight's
 * fields and launches her, either directly or through a JumpAlignRecord that fits animation and
 * launch to the grab target; Process then works frame by frame on steering, gravity, lean and the
 * change to the next state, HandleMessage answers contacts and buttons, and Exit undoes what Enter
 * put on her section. A nonzero grabKind means she flies at a target, and most branches turn on
 * it. The apex bit in gPlayerMoveFlags decides whether ground contact may land her. The animation
 * globals tie the state to the record, which replays instead of launching while gJumpAnimSwitching
 * is set.
 */
#include "player/states/jump_flight.h"

#include <cmath>
#include <initializer_list>
#include <cstring>
#include <new>

#include "anim/anim_component.h"
#include "anim/anim_object_data.h"
#include "anim/anim_section.h"
#include "anim/anim_vm.h"
#include "camera/camera.h"
#include "core/game_variables.h"
#include "core/math/angles.h"
#include "player/blend/interpo_blend.h"
#include "player/jump_kind_record.h"
#include "player/markup/path_geometry.h"
#include "player/markup_slots.h"
#include "player/motion/control_modes.h"
#include "player/motion/motion.h"
#include "player/player.h"
#include "player/player_alignment.h"
#include "player/player_anim.h"
#include "player/player_damage.h"
#include "player/player_input.h"
#include "player/player_machine.h"
#include "player/player_object.h"
#include "player/player_probes.h"
#include "player/player_tuning.h"
#include "player/equipment/equipment.h"
#include "player/equipment_slots.h"
#include "player/states/interaction_actions.h"
#include "player/weapon_state.h"
#include "physics/collider.h"
#include "ui/debug/debug_menu_items.h"
#include "world/messages/message_payloads.h"
#include "player/world/water_level.h"
#include "player/states/ground_locomotion.h"
#include "player/states/jump_align_record.h"
#include "player/states/locomotion_variants.h"
#include "player/states/jump_takeoff.h"
#include "player/states/rope/rope_states.h"
#include "player/targets/target_lists.h"
#include "world/game_tracker.h"
#include "world/instance/instance.h"
#include "world/instance/instance_messages.h"
#include "world/markup/markup.h"
#include "world/messages/message_catalogue.h"
#include "physics/instance_physics.h"

// The jump animation state last chosen. It is kept while hold-to-grab shows the generic jump, so
// that the reach can be put back.
int16_t gJumpAnimId = 0;
// 1 while the generic jump stands in for the reach, so that UpdateHoldToGrab switches once for
// each change of the button rather than every frame.
int32_t gJumpReachSuppressed = 0;
uint8_t gJumpAnimSwitching = 0;

namespace {

constexpr uint32_t kDebugDodgeCombos = 0x1000;
constexpr uint32_t kDebugJump = 0x10000000;
constexpr uint32_t kMoveFlagNoHit = 0x400;
constexpr uint32_t kMoveFlagNoGround = 0x40000;
constexpr uint32_t kLeanSide = 0x20;
constexpr uint32_t kLeanPositive = 0x10;
constexpr float kNoGround = -32767.0f;
constexpr float kHitTime = 7.0f;
constexpr int32_t kHoldToGrabVariable = 33;
constexpr int32_t kHoldToGrabAction = 231;
constexpr int32_t kLocalRopeGrab = 59;
constexpr int32_t kKindLeanless = 20;
constexpr uint32_t kKindRopeGrab = 0x80000;
// Set once she is on her way down. Ground messages land her only while it is set, which keeps the
// ground she is leaving from ending the jump.
constexpr uint32_t kMoveFlagApex = 0x8;
constexpr uint32_t kFlightMoveFlags = 0x40;
// Exactly the kinds with a row in kGrabStates. 0x20000000 and 0x100000 have a reach animation but
// are not among them.
constexpr uint32_t kGrabKinds = 0x4f4c0000;
constexpr uint32_t kKindLedge = 0x40000000;
constexpr uint32_t kKindHangBar = 0x40000;
// Kinds for which Process clears the apex bit each frame, so ground contact on the way to them
// does not land her.
constexpr uint32_t kNoApexKinds = 0xc400000;
// Targets that still get the apex bit when she starts to descend. No bit is shared with
// kNoApexKinds, so the two rules in Process cannot fight.
constexpr uint32_t kApexKinds = 0x20040000;
constexpr uint32_t kNormalKinds = 0x8400000;
constexpr uint32_t kKindPole = 0x2000000;
constexpr uint32_t kKindHangA = 0x1000000;
constexpr uint32_t kControlNoJumpCut = 0x2000;
constexpr uint32_t kControlAction83 = 0x2000000;
constexpr int32_t kLocalFall = 2;
constexpr int32_t kLocalJumpLand = 5;
constexpr int32_t kLocalLand = 22;
constexpr int32_t kLocalLedgeHang = 54;
constexpr int32_t kKindRoll = 19;
constexpr int32_t kKindTurned = 17;
constexpr int32_t kKindTurnAround = 12;
constexpr int32_t kKindTargeted = 6;
constexpr int32_t kBodyController = 34;
constexpr float kLateLedgeAir = 3.0f;
// Start value of rebounceTimer; the time since take-off is read as this value less the timer.
constexpr float kRebounceStart = 5000.0f;
constexpr float kTwoOverPi = 0.63662f;
constexpr float kCos45 = 0.707106f;

constexpr TuningField<int16_t> kTuningJumpAnimGeneric{2636};
constexpr TuningField<int16_t> kTuningJumpAnimLong{2660};
constexpr TuningField<float> kTuningLongJumpFrames{2700};
constexpr TuningField<int32_t> kTuningLateLedgeOff{2708};
constexpr TuningField<float> kTuningJumpPressDelay{2276};
constexpr TuningField<int16_t> kTuningAirUpperAnim{2662};
constexpr TuningField<float> kTuningLeanGain{2664};
constexpr TuningField<float> kTuningLeanLargest{2668};
constexpr TuningField<float> kTuningLeanFade{2672};

// One row ties a target kind to the place in the tuning block that holds its animation. Searches
// stop at the first row that matches, so the order settles a kind with several bits.
struct KindAnim {
    uint32_t kind;
    uint32_t offset;
    bool twoStep;  // under hold-to-grab the reach shows only while the hold is down
};
// The reach animation by grab-target kind, in the order the kind is chosen.
constexpr KindAnim kKindAnims[] = {
    {0x40000000, 2642, true}, {0x20000000, 2636, false}, {0x40000, 2650, false},   {0x8000000, 2654, true},
    {0x4000000, 2648, false}, {0x2000000, 2638, true},   {0x1000000, 2658, false}, {0x400000, 2640, true},
    {0x100000, 2656, false},  {0x80000, 2644, true},
};

bool TwoStepKind(uint32_t kind) {
    for (const KindAnim& row : kKindAnims)
        if (kind & row.kind) return row.twoStep;
    return false;
}

struct KindState {
    uint32_t kind;
    int32_t state;
};
// The state that carries out the grab for each kind. -1 means that no state is entered at the end
// of the flight and she flies on.
constexpr KindState kGrabStates[] = {
    {0x40000, 62}, {0x80000, 59}, {0x400000, 56}, {0x1000000, -1},
    {0x2000000, 55}, {0x4000000, 58}, {0x8000000, 57}, {0x40000000, kLocalLedgeHang},
};

const PlayerTuning& Tuning() {
    return g_playerTuningBlock;
}

float FrameTime() {
    return g_gameTracker.timeMult;
}

// A jump has a target while the search's kind stands (a failed search, a
// dropped grab and a target that went away clear it).
bool HasTarget(const PlayerData& d) {
    return d.grabKind != 0;
}

Vector Turned(const Vector& v, float heading) {
    Vector out;
    MATH_RotateXY(&out, v, heading);
    return out;
}

Vector Unit2(const Vector& v) {
    Vector out(v.x, v.y, 0.0f);
    // A vector without horizontal length comes back as zero instead of being divided by it.
    const float length = hypotf(out.x, out.y);
    return length > 0.0f ? Vector(out.x / length, out.y / length, 0.0f) : out;
}

// How far the target's reference direction turns from the jump's own, as
// the jump animation's blend (0 to 1), and the side it lies on.
void TargetBlend(const PlayerData& d, float* blend, bool* mirrored) {
    const Vector b = Turned(Vector(0.0f, 1.0f, 0.0f), d.grabHeading);
    const Vector l = Turned(Vector(-1.0f, 0.0f, 0.0f), d.grabHeading);
    const MarkupLink* link = d.grabMarkup;
    const uint32_t kind = d.grabKind;
    const int32_t edge = int32_t(d.grabEdgeParam);
    // A kind that none of the branches below covers keeps the jump's own direction, which gives a
    // blend of about 0.
    Vector n = b;
    if (link && (kind & kNormalKinds)) {
        MARKUP_GetLinkNormal(link, &n);
    } else if (link && (kind & kKindLedge)) {
        PLAYER_GetPathSegmentDirection(&n, link, edge, -kMathHalfPi);
    } else if (link && (kind & kKindPole)) {
        Vector d0, d1;
        PLAYER_GetPathSegmentDirection(&d0, link, edge, 0.0f);
        PLAYER_GetPathSegmentDirection(&d1, link, edge, -kMathHalfPi);
        d0 = Unit2(d0);
        d1 = Unit2(d1);
        // Picks the one of four directions, along the edge or across it and either way, that lies
        // nearest the jump: within 45 degrees of the edge's line it is that line, otherwise the
        // one across.
        const float along = MATH_DotProduct(b, d0);
        if (along > kCos45)
            n = d0;
        else if (along < -kCos45)
            n = Vector(-d0.x, -d0.y, 0.0f);
        else
            n = MATH_DotProduct(d1, b) > 0.0f ? d1 : Vector(-d1.x, -d1.y, 0.0f);
    } else if (link && (kind & kKindHangA)) {
        Vector p1, p2;
        MARKUP_GetLinkPoint(link, &p1, 1);
        MARKUP_GetLinkPoint(link, &p2, 2);
        n = Unit2(Vector(p2.x - p1.x, p2.y - p1.y, 0.0f));
    }
    n = Unit2(n);
    // Rounding can push the product just past 1, where acosf has no answer, hence the clamp. A
    // direction 45 degrees off gives a blend of 0.5, and 90 degrees or more gives 1.
    const float cosine = MATH_Clamp(MATH_DotProduct(n, b), -1.0f, 1.0f);
    *blend = fminf(1.0f, acosf(cosine) * kTwoOverPi);
    *mirrored = MATH_DotProduct(l, n) > 0.0f;
}

// The launch as the alignment's evaluation makes it: her heading to the
// jump's, gravity, and the planned launch velocity in the world.
void Launch(Instance* player, const PlayerData& d) {
    player->rotation.z = d.grabHeading;
    PLAYER_SetGravity(player, kPhysGravity);
    const Vector& v = d.launchVelocity;
    PLAYER_LaunchWithVelocity(player, kPhysGravity, v.x, -v.y, v.z);
}

bool AnyMoveActionDown() {
    for (int32_t action = 1; action <= 4; ++action)
        if (PLAYER_IsActionDown(action)) return true;
    return false;
}

// Hold-to-grab: the reach animation shows only while its action is down.
bool HoldToGrab(const PlayerData& d) {
    return GAMEVAR_Get(kHoldToGrabVariable) != 0.0f && d.jumpKind != kKindTurned;
}

// A change of her jump animation state: the graph's new list takes the
// place of the one her alignment record holds, and the record replays its
// animations rather than launching her again.
void SwitchJumpAnim(AnimSection* section, int32_t state, bool mirrored) {
    if (!section) return;
    if (AnimExpressionVM* vm = section->GetExpressionVM())
        if (AnimNativeContext* natives = vm->Natives()) natives->replaceTop = 1;
    // Raised just around the state change, so that a graph evaluated inside it replays the
    // animations, while a later ordinary change launches her in full.
    gJumpAnimSwitching = 1;
    section->ChangeState(state, mirrored ? 1 : 0);
    gJumpAnimSwitching = 0;
}

// The reach animation shown while the hold is down, the generic jump while
// it is up.
void UpdateHoldToGrab(AnimSection* section) {
    // Acts only when the button and the shown animation disagree. The side she is mirrored to is
    // carried over in both directions.
    const bool down = PLAYER_IsActionDown(kHoldToGrabAction);
    if (down && gJumpReachSuppressed) {
        SwitchJumpAnim(section, gJumpAnimId, section && section->IsMirrored());
        gJumpReachSuppressed = 0;
    } else if (!down && !gJumpReachSuppressed) {
        SwitchJumpAnim(section, Tuning().Get(kTuningJumpAnimGeneric), section && section->IsMirrored());
        gJumpReachSuppressed = 1;
    }
}

// A weapon held ready in the air goes back to its ordinary state as she
// leaves the flight, unless a rope or the fall takes her.
void EndAirborneWeapon(int32_t entering) {
    if (entering == kLocalRopeGrab || entering == kLocalFall || !gPlayer) return;
    if (PLAYER_IsWeaponOut() && gPlayer->heldSlot == 4 && gPlayer->weaponState == 8) PLAYER_SetWeaponState(11);
}

// Hurt in the air: she lets go of what she flew at and, with a target,
// falls; hits she shrugs off change nothing. The machine applies the damage.
void TakeHit(PlayerData& d, Instance* player, const HitPayload* hit) {
    if (!hit || !player) return;
    const Instance* aimed = PLAYER_HitTarget(hit);
    const int32_t type = hit->kind;
    // A hit aimed at someone else, a running hurt timer, the no-hit flag and kinds 0, 1 and 5 end
    // here. A hit that names no target counts as hers.
    if ((aimed && aimed != player) || (gPlayerMoveFlags & kMoveFlagNoHit) || d.hurtTimer != 0.0f ||
        int8_t(hit->byteH) < 0 || type == 0 || type == 1 || type == 5)
        return;
    d.hitTimer = kHitTime;
    // Noted before the release below, because dropping the grab clears the kind that HasTarget
    // reads.
    const bool target = HasTarget(d);
    PLAYER_ReleasePathMarkup();
    // The speed is saved for both outcomes, but without a target she stays in the jump and flies
    // on.
    d.velocity = player->velocity;
    if (target) {
        PLAYER_SetGravity(player, kPhysGravity);
        gPlayerMoveFlags |= kMoveFlagApex;
        PLAYER_SetState(g_playerStateMachine, kLocalFall, 0);
    }
    CAMERA_EndOverrideModeOf(&g_camera);
}

}  // namespace

// The first matching row wins: 0x40080000 takes the animation of 0x40000000, not that of 0x80000.
// Kind 0 matches none and gives the generic jump.
int16_t PLAYER_GetJumpAnimForKind(uint32_t kind) {
    for (const KindAnim& row : kKindAnims)
        if (kind & row.kind) return Tuning().Get(TuningField<int16_t>{row.offset});
    return Tuning().Get(kTuningJumpAnimGeneric);
}

int32_t PLAYER_GetGrabStateForKind(uint32_t kind) {
    // Bits outside the mask are dropped first. Kind 0 answers -1, which is how Process keeps
    // flying on frames without a grab.
    kind &= kGrabKinds;
    for (const KindState& row : kGrabStates)
        if (kind & row.kind) return row.state;
    return -1;
}

float PLAYER_AirLean(float previous, float gain, float largest, float fade) {
    Instance* player = g_gameTracker.playerInstance.Get();
    if (!player || !g_playerStateMachine) return previous;
    const PlayerStick& stick = g_playerStateMachine->stick;
    Vector s, f;
    MATH_DirectionFromHeading(&s, PLAYER_GetStickWorldHeading(&stick));
    MATH_DirectionFromHeading(&f, player->rotation.z);
    const Vector side(-f.y, f.x, 0.0f);  // (0, 0, 1) x f
    // The part of the stick that points across her heading: pushing straight ahead or back gives
    // 0, and pushing fully sideways gives the whole deflection times the gain.
    const float target = stick.deflection * (s.x * side.x + s.y * side.y) * gain;
    const float dt = FrameTime();
    float lean = target;
    const float change = target - previous;
    // The lean follows the stick by at most largest per frame: from 0.2 toward 0.8 with largest
    // 0.1 and a frame time of 1 it goes to 0.3.
    if (fabsf(change) > largest * dt) lean = previous + (change > 0.0f ? largest : -largest) * dt;
    if (AnimSection* section = PLAYER_BaseSection(player)) {
        // The section keeps side and strength apart: the flags carry the sign and leanWeight the
        // size.
        if (lean > 0.0f)
            section->leanFlags |= kLeanSide | kLeanPositive;
        else
            section->leanFlags &= ~(kLeanSide | kLeanPositive);
        const int32_t kind = gPlayer ? gPlayer->jumpKind : 0;
        // Kinds 19 and 20 show no lean, yet the value is still followed and returned. The fade
        // touches only the shown weight, not the value carried to the next frame.
        section->leanWeight = kind == kKindRoll || kind == kKindLeanless ? 0.0f : fabsf(lean) * fade;
    }
    if (g_debugMenuSwitches.playerDebug & kDebugJump) {
        const Vector from(player->position.x, player->position.y, player->position.z + 300.0f);
        const Vector to(from.x + side.x * lean * 640.0f, from.y + side.y * lean * 640.0f, from.z);
        COLL_DebugLine(from, to, Vector(1.0f, 1.0f, 0.0f));
    }
    return lean;
}

void PLAYER_AirWaterRecord(PlayerObject* owner, const PlayerWaterStatus* record) {
    Instance* player = owner ? owner->instance : nullptr;
    if (!record || !player) return;
    // In water without vertical speed or downward acceleration she would hang there, so gravity is
    // put back.
    if (record->bodyDepth < 0.0f && player->velocity.z == 0.0f && player->acceleration.z >= 0.0f)
        PLAYER_SetGravity(player, kPhysGravity);
    // Cleared before the record is handed on, so the contact handling starts from a bit that is
    // not left over from an earlier frame.
    owner->data.contactFlags &= ~PLAYERSTATUS_IN_WATER;
    PLAYER_OnContactRecord(owner, record, 1);
    // A floor depth of -50 sets the flag; -32767 is the mark for no ground and does not.
    if (record->floorDepth < 0.0f && record->floorDepth != kNoGround) gPlayerMoveFlags |= kMoveFlagNoGround;
}

void PLAYER_AirPushAway(const Instance* object) {
    if (object) PLAYER_AirPushAwayFrom(object->position);
}

void PLAYER_AirPushAwayFrom(const Vector& point) {
    Instance* player = g_gameTracker.playerInstance.Get();
    if (!player) return;
    const Vector away(player->position.x - point.x, player->position.y - point.y, player->position.z - point.z);
    Vector d;
    PLAYER_WorldToLocal(&d, &away);
    // The push is worked out in her local frame with the second axis negated, and its height is
    // dropped so that it acts sideways only.
    d = Vector(d.x, -d.y, 0.0f);
    // A point straight above or below her gives no horizontal direction to normalise, so there is
    // no push.
    if (d.IsNearZero()) return;
    d.Normalize();
    Vector v = player->velocity;
    const float speed = fmaxf(1.0f, sqrtf(v.x * v.x + v.y * v.y + v.z * v.z));
    const float dt = FrameTime();
    if (d.x * v.x + d.y * v.y < 0.0f) {
        // She is moving toward the point: the push is half her speed per frame, at most 10. A
        // speed of 12 gives 6, a speed of 40 gives 10.
        const float k = fminf(10.0f, speed * 0.5f) * dt;
        v = Vector(v.x + d.x * k, v.y + d.y * k, v.z);
    } else {
        // Already moving along or away, she gains 10 per frame, and the total speed including the
        // vertical part is capped at 100.
        v = Vector(v.x + d.x * 10.0f * dt, v.y + d.y * 10.0f * dt, v.z);
        const float length = sqrtf(v.x * v.x + v.y * v.y + v.z * v.z);
        if (length > 100.0f) v = Vector(v.x * 100.0f / length, v.y * 100.0f / length, v.z * 100.0f / length);
    }
    // The vertical speed is left as it was, even when the cap scaled the copy.
    player->velocity.x = v.x;
    player->velocity.y = v.y;
}

// Kinds with plainLaunch are launched here with the plan and play the generic jump. Other kinds
// hand the plan to a JumpAlignRecord, whose playing during ChangeState launches her, and Launch
// steps in when that did not happen.
void PlayerStateJump::Enter(StateContext*, const StateMessage&) {
    PlayerData& d = owner->data;
    Instance* player = owner->instance;
    PLAYER_ReleaseMarkupTarget(-1);
    if (g_playerStateMachine) g_playerStateMachine->stateWord = 0;
    const bool target = HasTarget(d);
    const PlayerTuning& t = Tuning();
    PLAYER_SetCollisionProxyShape((target ? t.Get(kTuningTargetShape) : t.Get(kTuningGroundShape)).Get());
    gPlayerMotionMode = 10;
    // Assigned rather than added, so the apex and no-hit bits of an earlier state do not leak into
    // this flight.
    gPlayerMoveFlags = kFlightMoveFlags;
    if (!player) return;
    PLAYER_SetControlMode(player, 0);
    AnimSection* section = PLAYER_BaseSection(player);
    const int32_t body = t.Get(kTuningBodySegment);
    if (section && !section->IsControllerActive(body, kBodyController))
        section->ActivateController(body, kBodyController);

    // stateScalar will hold the air time at which action 81 was pressed and statePhase whether
    // that press counts. The landing reads both, so they have to start at zero.
    d.stateScalar = 0.0f;
    d.statePhase = 0;
    d.stateValue = 0;
    // The launch height serves until Process finds the apex and replaces it with the height there.
    d.fallStartHeight = player->position.z;
    d.jumpStartPoint = player->position;
    // No weapon while rising.
    d.weaponsAllowed = d.holdByteA = d.holdByteB = 0;

    const JumpKindRecord* record = PLAYER_GetJumpKindRecord(d.jumpKind);
    if (record && record->plainLaunch == 1) {
        PLAYER_SetGravity(player, kPhysGravity);
        const Vector& v = d.launchVelocity;
        PLAYER_LaunchWithVelocity(player, kPhysGravity, v.x, -v.y, v.z);
        if (section) section->ChangeState(t.Get(kTuningJumpAnimGeneric), 0);
    } else {
        float blend = 0.0f;
        bool mirrored = section && section->IsMirrored();
        if (target) TargetBlend(d, &blend, &mirrored);
        // Written before the state change below, so that the value is in place when the jump
        // animation starts.
        if (section) section->weightParams[0] = blend;

        // The plan is relative to the jump's heading while the record expects world axes.
        const Vector world = Turned(d.launchVelocity, d.grabHeading);
        JumpAlignRecord* align = new (std::nothrow)
            JumpAlignRecord(player->position, world, kPhysGravity, d.flightTime, PLAYER_GetJumpAlignSegment());
        PLAYER_SetAnimTargetRecord(align);

        if (d.jumpKind == kKindTurnAround && !(d.grabKind & kGrabKinds))
            localFlagA = PLAYER_IsActionDown(130) ? 1 : 0;
        gJumpAnimId = PLAYER_GetJumpAnimForKind(d.grabKind);
        gJumpReachSuppressed = 0;
        if (section) section->ChangeState(gJumpAnimId, mirrored ? 1 : 0);
        // The reach state is entered first because that change is the one that launches her; the
        // switch to the generic jump after it only replays. If the hold is already down,
        // UpdateHoldToGrab brings the reach back in the next Process.
        if (section && HoldToGrab(d) && TwoStepKind(d.grabKind)) {
            SwitchJumpAnim(section, t.Get(kTuningJumpAnimGeneric), mirrored);
            gJumpReachSuppressed = 1;
        }
        // The record's evaluation launches her and writes the flight time
        // it launched her for. A record that could not be made (or that
        // her section, lacking a graph, dropped at once), or that her graph
        // has not played, leaves the planned flight: she launches with the
        // plan.
        if (align && PLAYER_GetAnimTargetRecord() == align && align->resultTime > 0.0f) {
            // The solved time replaces the planned one. Without a target it is 10000, so the
            // countdown starts far from any grab.
            d.flightTime = align->resultTime;
        } else {
            Launch(player, d);
        }
    }
    // Has to follow the launch, since the record may have changed the flight time.
    d.flightTimeLeft = d.flightTime;
    d.jumpCutApplied = 0;
    // Her upper body's own airborne animation, over whatever the jump plays.
    if (player->anim && player->anim->count > 2) {
        AnimSection& upper = player->anim->sections[2];
        if (const AnimEntry* entry = ANIM_GetAnimEntry(player, t.Get(kTuningAirUpperAnim))) {
            upper.PlayAnimEntry(entry, 1);
            upper.weight = 1.0f;
        }
    }
    d.airLean = 0.0f;
    d.airTime = 0.0f;
    d.rebounceTimer = kRebounceStart;
    d.jumpBuffered = 0.0f;
}

// The order matters: the step-up probe and the grab end the frame early, so what comes after them
// runs only while she is still in flight. Each change of state is followed by a return for the
// same reason.
void PlayerStateJump::Process(StateContext*, uintptr_t) {
    PlayerData& d = owner->data;
    Instance* player = owner->instance;
    if (!player) return;
    const PlayerTuning& t = Tuning();
    const float dt = FrameTime();
    const bool target = HasTarget(d);
    const JumpKindRecord* record = PLAYER_GetJumpKindRecord(d.jumpKind);
    AnimSection* section = PLAYER_BaseSection(player);
    uint32_t grab = 0;

    d.airTime += dt;
    if (target) {
        // The grab falls on the frame the flight would end in: with 0.6 left and a frame time of 1
        // the kind is taken now. On other frames grab stays 0.
        if (d.flightTimeLeft < dt) grab = d.grabKind;
    } else if (d.jumpKind != kKindRoll) {
        // Changing gJumpAnimId makes this test fail from then on, so the switch to the long jump
        // happens once.
        if (gJumpAnimId == t.Get(kTuningJumpAnimGeneric) && d.airTime >= t.Get(kTuningLongJumpFrames)) {
            gJumpAnimId = t.Get(kTuningJumpAnimLong);
            SwitchJumpAnim(section, gJumpAnimId, section && section->IsMirrored());
        }
        // Weapons open up at the top of the jump, when she stops rising, and only without a
        // target.
        if (player->velocity.z <= 0.0f) d.weaponsAllowed = 1;
    }

    // A step she reaches in the air lands her on it. The tracker's second
    // probe flag makes the probe take what the player's probes take.
    if (!target) {
        uint8_t& probing = g_gameTracker.secondProbeByte;
        const uint8_t was = probing;
        probing = 1;
        LandingRecord landing{};
        const bool found = PLAYER_ProbeStepUp(&landing);
        probing = was;
        if (found) {
            // The landing record lives on the stack, so its address is good only until this
            // function returns.
            PLAYER_SetState(g_playerStateMachine, kLocalLand, uintptr_t(&landing));
            return;
        }
    }

    if (record && record->airControl && !target && g_playerStateMachine) {
        const PlayerStick& stick = g_playerStateMachine->stick;
        const float stickHeading = PLAYER_GetStickWorldHeading(&stick);
        Vector push = Turned(Vector(0.0f, -(stick.deflection * record->airPush), 0.0f), stickHeading);
        if (record->airNoForwardPush) {
            const Vector facing = Turned(Vector(0.0f, -1.0f, 0.0f), player->rotation.z);
            const float forward = push.x * facing.x + push.y * facing.y;
            // Takes out the part of the push along her facing: a push of (3, 4) while facing (0,
            // 1) becomes (3, 0). Pushes sideways and backward remain.
            if (forward > 0.0f) push = Vector(push.x - forward * facing.x, push.y - forward * facing.y, 0.0f);
        }
        PLAYER_SetMotionRequest(&g_playerMotionRequests[1], push.x, push.y, 0.0f, kMotionRequestWorld, 1.0f);
        d.turnTarget = stickHeading;
        float heading = player->rotation.z;
        MATH_TurnAngleToward(&heading, stickHeading, dt * record->airTurnRate);
        // The velocity is turned by the same angle as her heading, so her path bends with her and
        // she loses no speed by turning.
        const float change = heading - player->rotation.z;
        Vector v;
        MATH_RotateXY(&v, player->velocity, change);
        player->velocity = Vector(v.x, v.y, v.z, player->velocity.w);
        player->rotation.z = heading;
    }

    const int32_t next = PLAYER_GetGrabStateForKind(grab);
    if (next >= 0) {
        const uintptr_t argument = next == kLocalLedgeHang ? PLAYER_MakeMarkupArgument(1, nullptr) : 0;
        PLAYER_SetState(g_playerStateMachine, next, argument);
        return;
    }

    // The tuning value is in hundredths: 50 gives a request of -0.5 on the local vertical axis.
    PLAYER_SetMotionRequest(&g_playerMotionRequests[0], 0.0f, 0.0f, -0.01f * float(t.Get(kTuningAirDrag)),
                            kMotionRequestLocal, 1.0f);

    // A jump cut short: once the press ends while she rises, the stronger
    // gravity of her kind holds for the rest of the jump.
    if (record && record->jumpCutGravity != 1.0f && !target && !(d.controlFlags & kControlNoJumpCut) &&
        !PLAYER_GetCategoryBestTarget(3) && !PLAYER_GetCategoryBestTarget(8) &&
        (!PLAYER_IsActionDown(85) || d.jumpCutApplied) && player->velocity.z > 0.0f) {
        const float g = record->jumpCutGravity * kPhysGravity;
        const Vector v = player->velocity;
        PLAYER_SetGravity(player, g);
        PLAYER_LaunchWithVelocity(player, g, v.x, v.y, v.z);
        // From here on the flag stands in for the released button, so pressing it again during the
        // same rise does not bring the lighter gravity back.
        d.jumpCutApplied = 1;
    }

    if (target && (d.grabKind & kNoApexKinds)) gPlayerMoveFlags &= ~kMoveFlagApex;
    // Without a target, or with one of kApexKinds, the first frame of descent sets the bit and
    // restarts the fall height from there. Other targets do not get the bit here.
    if (player->velocity.z < 0.0f && !(gPlayerMoveFlags & kMoveFlagApex) && (!target || (d.grabKind & kApexKinds))) {
        gPlayerMoveFlags |= kMoveFlagApex;
        d.fallStartHeight = player->position.z;
    }

    // The target's markup lost its flags during the flight, so there is nothing left to grab. She
    // lets go and falls on with her present speed.
    if (target && d.grabMarkup && !MARKUP_GetLinkFlags(d.grabMarkup)) {
        PLAYER_ReleasePathMarkup();
        d.velocity = player->velocity;
        PLAYER_SetState(g_playerStateMachine, kLocalFall, 0);
        return;
    }

    if (d.interactBlock) PLAYER_InteractionProcess(owner);

    // The lean fades out over the last frames before the grab.
    float fade = 1.0f;
    const float window = t.Get(kTuningLeanFade);
    // With a window of 10 frames and 6 left the fade is (6 - 1) / 10 = 0.5. It reaches 0 one frame
    // before the end, so she arrives upright.
    if (window > d.flightTimeLeft) fade = fmaxf(0.0f, (d.flightTimeLeft - 1.0f) / window);
    d.airLean = PLAYER_AirLean(d.airLean, t.Get(kTuningLeanGain), t.Get(kTuningLeanLargest), fade);
    if (target && (d.grabKind & kKindRopeGrab))
        if (Instance* rope = INSTANCE_RefGet(&d.grabRope))
            PLAYER_PullRopeTowardGrab(d.flightTimeLeft, d.grabMarkup, rope, d.grabPoint, t.Get(kTuningRopePullWindow));

    PLAYER_WatchDeadlyFall();

    if (t.Get(kTuningLateLedgeOff) == 0 && !target) {
        LateLedge late{};
        // A ledge found in the first 3 frames is ignored, which keeps her from catching one right
        // at take-off.
        if (PLAYER_FindLateLedge(&late) && d.airTime > kLateLedgeAir) {
            d.grabMarkup = late.link;
            d.grabPoint = late.point;
            d.grabEdgeParam = late.param;
            d.grabKind = kKindLedge;
            const Vector& s = d.jumpStartPoint;
            const float dx = player->position.x - s.x, dy = player->position.y - s.y, dz = player->position.z - s.z;
            const float far = t.Get(kTuningGrabClassDistance);
            // True only when she is both far enough from the take-off point and long enough in the
            // air. The distances are compared squared, which saves a root.
            d.grabClass = dx * dx + dy * dy + dz * dz > far * far && d.airTime >= t.Get(kTuningLongJumpFrames);
            PLAYER_SetState(g_playerStateMachine, kLocalLedgeHang, PLAYER_MakeMarkupArgument(1, nullptr));
            return;
        }
    }

    if (HoldToGrab(d)) UpdateHoldToGrab(section);
}

// Answering null means the message is dealt with, and answering the message itself passes it on.
StateMessage* PlayerStateJump::HandleMessage(StateContext*, StateMessage* message) {
    PlayerData& d = owner->data;
    Instance* player = owner->instance;
    // A running interaction sees each message first, and what it keeps does not reach the flight.
    if (d.interactBlock && !PLAYER_InteractionHandleMessage(owner, message)) return nullptr;
    switch (message->code) {
    case MSG_ActionPressed(81):
        d.stateScalar = d.airTime;
        return nullptr;
    case MSG_ActionPressed(186):
        for (int32_t category : {3, 8})
            if (PLAYER_GetCategoryBestTarget(category)) PLAYER_UseItem(4);
        return nullptr;
    case kMsgHit:
        TakeHit(d, player, MSG_Read<kMsgHit>(*message));
        return message;
    case kMsgGroundBelow:
        if (MSG_Read<kMsgGroundBelow>(*message) && (g_debugMenuSwitches.playerDebug & kDebugDodgeCombos) && PLAYER_IsActionDown(81))
            d.statePhase = 1;
        return nullptr;
    case kMsgWaterStatus:
        PLAYER_AirWaterRecord(owner, MSG_Read<kMsgWaterStatus>(*message));
        return nullptr;
    case MSG_ActionPressed(83):
        return (d.controlFlags & kControlAction83) ? nullptr : message;
    // Kept back so that these do not act on her while she is in the air.
    case MSG_ActionPressed(84):
    case kMsgWeaponsAllowed:
    case kMsgWeaponsBlocked:
    case kMsgGroundSteep:
    case kMsgNoGround:
    case MSG_ActionReleased(85):
        return nullptr;
    case MSG_ActionPressed(85):
        // A press too soon after take-off does not count: with a delay of 5 a timer at 4997 is 3
        // along and ignored, while one at 4990 is 10 along and buffered.
        if (kRebounceStart - d.rebounceTimer > Tuning().Get(kTuningJumpPressDelay)) d.jumpBuffered = kRebounceStart;
        return nullptr;
    case kMsgHeadingQuery:
        // Answers the heading planned for the jump, not the one she has turned to.
        if (float* heading = MSG_Read<kMsgHeadingQuery>(*message)) *heading = d.grabHeading;
        return nullptr;
    case kMsgProxyStanding:
        // Away from where her proxy touches what she flies into.
        if (const ProxyContact* contact = MSG_Read<kMsgProxyStanding>(*message))
            PLAYER_AirPushAwayFrom(contact->position);
        return nullptr;
    case kMsgProjHooked:
        if (const Instance* hooked = MSG_Read<kMsgProjHooked>(*message); hooked && PLAYER_AttachGrappleRope(owner)) {
            d.statePhase = PLAYER_GrappleHoldPhase(hooked);
            PLAYER_SetState(g_playerStateMachine, kLocalRopeGrab, 0);
        }
        return nullptr;
    case kMsgProxyContact:
        // Touching something on the way to a target ends that jump in a fall; without a target the
        // contact is ignored.
        if (HasTarget(d) && player) {
            PLAYER_ReleasePathMarkup();
            PLAYER_ClearPreviousTarget();
            PLAYER_SetGravity(player, kPhysGravity);
            d.velocity = player->velocity;
            PLAYER_SetState(g_playerStateMachine, kLocalFall, 0);
        }
        return nullptr;
    case kMsgGroundPressed:
        // Before the apex the ground wipes the stored speed and the test below then leaves her in
        // flight; after it her speed is kept for the landing.
        if (gPlayerMoveFlags & kMoveFlagApex) {
            InterpoBlend::SetFlagByte(d.blend, true);
            if (player) d.velocity = player->velocity;
        } else {
            d.velocity = Vector(0.0f, 0.0f, 0.0f, d.velocity.w);
        }
        [[fallthrough]];
    case kMsgGroundPlain:
        if (!(gPlayerMoveFlags & kMoveFlagApex)) return nullptr;
        if (HasTarget(d) && (d.grabKind & kKindHangBar)) {
            // Grabbed on the next frame.
            d.flightTimeLeft = 0.0f;
            return nullptr;
        }
        if (player) MSG_Post<kMsgLanded>(player);
        if (d.statePhase) {
            if (d.jumpKind == kKindTargeted && (d.controlFlags & kControlAction83) && player) {
                // Her heading is saved before she is turned to the stick, so the old one is not
                // lost to the landing.
                d.savedHeading = player->rotation.z;
                player->rotation.z = d.stickHeading;
            }
            // Turns the moment of the press into the time since it: pressed at 12 and landed at 20
            // gives 8. Without a counted press it is 0.
            d.stateScalar = d.airTime - d.stateScalar;
        } else {
            d.stateScalar = 0.0f;
        }
        // The argument tells the landing whether a move button is held.
        PLAYER_SetState(g_playerStateMachine, kLocalJumpLand, AnyMoveActionDown() ? 1 : 0);
        return nullptr;
    default:
        return message;
    }
}

void PlayerStateJump::Exit(StateContext*, const StateMessage&) {
    PlayerData& d = owner->data;
    d.rebounceTimer = 0.0f;
    Instance* player = owner->instance;
    AnimSection* section = player ? PLAYER_BaseSection(player) : nullptr;
    const int32_t body = Tuning().Get(kTuningBodySegment);
    if (section && section->IsControllerActive(body, kBodyController))
        section->DeactivateController(body, kBodyController);
    if (section) {
        // The lean is taken off the section here, as it would otherwise stay on in the next state.
        section->leanWeight = 0.0f;
        section->leanValue = 0.0f;
        section->leanFlags &= ~kLeanSide;
    }
    d.weaponsAllowed = 0;
    PLAYER_UpdateTwoHandedFlags();
    // The state she is going to decides what is kept: a fall or a rope grab leaves the weapon as
    // it is, and a fall also lets the pending sound go on.
    const int32_t entering = g_playerStateMachine ? g_playerStateMachine->enteringIndex : -1;
    EndAirborneWeapon(entering);
    d.jumpCutApplied = 0;
    if (entering != kLocalFall) PLAYER_StopPendingSound();
}
