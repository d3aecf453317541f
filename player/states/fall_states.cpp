/*
 * Drives four player states: the fall, the slide on steep ground, a landing placed by a record,
 * and the drop. Enter sets up motion mode, animation and timers, Process advances them and looks
 * for a way out, and HandleMessage turns ground, contact, input and animation messages into the
 * next state, answering null for a message it has used up. The states share PlayerData:
 * fallStartHeight and airTime run on from one to the next, while statePhase and stateValue mean
 * different things in the fall and the drop, so both reset them on entry.
 */
#include "player/states/fall_states.h"

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <new>

#include "anim/anim_component.h"
#include "anim/anim_section.h"
#include "core/game_variables.h"
#include "core/math/quaternion.h"
#include "physics/character_proxy.h"
#include "player/blend/interpo_blend.h"
#include "player/equipment/equipment.h"
#include "player/equipment_slots.h"
#include "player/markup_slots.h"
#include "player/motion/control_modes.h"
#include "player/motion/motion.h"
#include "player/player.h"
#include "player/player_alignment.h"
#include "player/player_anim.h"
#include "player/player_input.h"
#include "player/player_machine.h"
#include "player/player_object.h"
#include "player/player_probes.h"
#include "player/player_tuning.h"
#include "player/states/ground_locomotion.h"
#include "player/states/interaction_actions.h"
#include "player/states/jump_align_record.h"
#include "player/states/jump_flight.h"
#include "player/states/jump_takeoff.h"
#include "player/targets/target_lists.h"
#include "player/weapon_state.h"
#include "player/world/ground_probe.h"
#include "world/game_tracker.h"
#include "world/instance/instance.h"
#include "world/instance/instance_messages.h"
#include "world/instance/model_queries.h"
#include "world/markup/markup.h"
#include "world/messages/message_queue.h"
#include "player/player_messages.h"
#include "world/messages/message_catalogue.h"
#include "ui/debug/debug_menu_items.h"
#include "physics/instance_physics.h"

namespace {

constexpr uint32_t kFallMoveFlags = 0xc9;
constexpr uint32_t kDropMoveFlags = 0x408;
constexpr uint32_t kDebugDodgeCombos = 0x1000;
constexpr uint32_t kPromptRecover = 0x10;

// Grab kinds are single bits but are compared whole, not masked, so a value with two of these bits
// set would match none of the tests below.
constexpr uint32_t kKindLedge = 0x40000000;
constexpr uint32_t kKindPole = 0x2000000;
constexpr uint32_t kKindHangBar = 0x40000;
constexpr uint32_t kKindGround = 0x1000000;

// Indices in the state machine's own numbering. A fall lands through kLocalJumpLand (5);
// PlayerStateLand is local 22, and no state here enters it.
constexpr int32_t kLocalJump = 1;
constexpr int32_t kLocalFall = 2;
constexpr int32_t kLocalSlide = 3;
constexpr int32_t kLocalSteepFall = 4;
constexpr int32_t kLocalJumpLand = 5;
constexpr int32_t kLocalActionA = 13;
constexpr int32_t kLocalDeath = 16;
constexpr int32_t kLocalHangFromAbove = 28;
constexpr int32_t kLocalGroundMove = 33;
constexpr int32_t kLocalLedgeHang = 54;
constexpr int32_t kLocalRopeGrab = 59;
constexpr int32_t kFallJumpKind = 26;
constexpr int32_t kHoldToGrabVariable = 33;
constexpr int32_t kHoldToGrabAction = 231;
constexpr int32_t kRecoverAction = 230;
constexpr int32_t kSteepFallAnim = 200;
constexpr int32_t kDeathFromDrop = 3;
// Both limits are the z of a unit normal, so a smaller value is a steeper surface: 0.95 is a tilt
// of about 18 degrees, 0.8 about 37. They serve different tests. A 30 degree slope has z 0.87, so
// a pressed contact on it ends the fall in a landing, while PLAYER_SteepFallVelocity still slides
// her down it.
constexpr float kSteepNormalZ = 0.95f;
constexpr float kFlatContactZ = 0.8f;
constexpr float kLateLedgeAir = 3.0f;
constexpr float kDeepGroundRecord = -400.0f;
constexpr float kDropContactFrames = 30.0f;

constexpr TuningField<Ptr32<PlayerProxyShape>> kTuningDropShape{2560};
constexpr TuningField<Ptr32<PlayerProxyShape>> kTuningFallShape{2628};
constexpr TuningField<Ptr32<PlayerProxyShape>> kTuningLandShape{3560};
constexpr TuningField<int16_t> kTuningDropAnim{2610};
constexpr TuningField<int16_t> kTuningDropAnimRecover{2620};
constexpr TuningField<uint32_t> kTuningRecoverFrom{2592};
constexpr TuningField<uint32_t> kTuningRecoverTo{2596};
constexpr TuningField<int16_t> kTuningFallRunLimit{2836};
constexpr TuningField<int16_t> kTuningFallSpeedLimit{2838};
constexpr TuningField<uint8_t> kTuningLandFlags{3604};
constexpr TuningField<float> kTuningDropPush{96};
constexpr TuningField<int32_t> kTuningFaceGroup{516};
constexpr TuningField<int16_t> kTuningJumpAnimGeneric{2636};
constexpr TuningField<int32_t> kTuningLateLedgeOff{2708};
constexpr TuningField<float> kTuningHangClassDrop{2692};

const PlayerTuning& Tuning() {
    return g_playerTuningBlock;
}

float FrameTime() {
    return g_gameTracker.timeMult;
}

// Without a state machine this gives -1, which equals no state index, so callers treat her as
// having come from the ground.
int32_t PreviousLocalState() {
    return g_playerStateMachine ? g_playerStateMachine->GetHistory(1) : -1;
}

// Tells the landing states whether fallStartHeight belongs to a descent still going on. If so they
// charge fall damage from it; if not they start a new measurement at her present height.
bool CameFromTheAir() {
    const int32_t previous = PreviousLocalState();
    return previous == kLocalJump || previous == kLocalFall || previous == kLocalHangFromAbove;
}

bool AnyMoveActionDown() {
    for (int32_t action = 1; action <= 4; ++action)
        if (PLAYER_IsActionDown(action)) return true;
    return false;
}

// What the argument means is up to the state entered: a 0 or 1 switch, a packed markup argument,
// -1, or a pointer to a probe record. A pointer must still be valid when that state's Enter reads
// it.
void SetState(int32_t state, uintptr_t argument) {
    PLAYER_SetState(g_playerStateMachine, state, argument);
}

// The landing every fall ends in: the ground states hear of it, and the
// landing state learns whether a direction was held.
void LandFromFall(PlayerData& d, Instance* player) {
    if (player) MSG_Post<kMsgLanded>(player);
    // In the fall, stateScalar holds the airTime of the latest press of action 81, or 0 without
    // one. Here it becomes the time from that press to the landing: pressed at 12 and landing at
    // 30 leaves 18, with no press the full 30. This must run before the state change, so that the
    // landing finds the difference and not the time stamp.
    d.stateScalar = d.airTime - d.stateScalar;
    SetState(kLocalJumpLand, AnyMoveActionDown() ? 1 : 0);
}

// The ground record's normal; one that is not a unit vector is not trusted.
Vector ContactNormal(const PlayerData& d, const GroundProbeRequest* record) {
    if (!record) return d.defaultNormal;
    const Vector& n = record->groundNormal;
    // The squared length is tested, which spares a square root. A normal of (0.6, 0, 0.8) gives
    // 1.0 and is used; a zeroed one gives 0, and a NaN fails both comparisons, so these fall back
    // to defaultNormal.
    const float lengthSq = n.x * n.x + n.y * n.y + n.z * n.z;
    return lengthSq > 0.99f && lengthSq < 1.01f ? n : d.defaultNormal;
}

// Entry 0 carries gravity or the steep fall's correction and entry 1 the drop's braking push, so
// one can be changed or cleared without touching the other.
void Request(int32_t index, const Vector& v, int16_t kind, float strength) {
    PLAYER_SetMotionRequest(&g_playerMotionRequests[index], v.x, v.y, v.z, kind, strength);
}

void GravityRequest() {
    Request(0, Vector(0.0f, 0.0f, kPhysGravity), kMotionRequestLocal, 1.0f);
}

// A weapon held ready in the air goes back to its ordinary state once she
// leaves the air, unless a rope takes her.
void EndAirborneWeapon(int32_t entering) {
    // Exit passes the index of the state being entered. For the rope the weapon state is left as
    // it is, since the grapple is still in use there.
    if (entering == kLocalRopeGrab || !gPlayer) return;
    if (PLAYER_IsWeaponOut() && gPlayer->heldSlot == 4 && gPlayer->weaponState == 8) PLAYER_SetWeaponState(11);
}

void UseGrappleOnTargets() {
    for (int32_t category : {3, 8})
        if (PLAYER_GetCategoryBestTarget(category)) PLAYER_UseItem(4);
}

}  // namespace

// Sets jumpKind to 26 and overwrites launchVelocity even when nothing is found; only a missing
// player leaves both alone. The carrier whose motion is added comes from the markup she last held,
// if its instance still exists, else from the carrier field. The search works with y negated, so y
// is flipped on the way in and flipped back on the way out.
bool PLAYER_FindFallTarget() {
    PlayerData* d = gPlayer;
    Instance* player = g_gameTracker.playerInstance.Get();
    if (!d || !player) return false;
    Instance* carrier = d->prevMarkupLink ? INSTANCE_RefGet(&d->prevMarkupLink->instance) : nullptr;
    if (!carrier) carrier = d->carrier;
    d->jumpKind = kFallJumpKind;
    Vector v(d->velocity.x, -d->velocity.y, d->velocity.z);
    Vector carrierVelocity(0.0f, 0.0f, 0.0f);
    PLAYER_GetCarrierVelocity(&carrierVelocity, carrier);
    const bool found =
        PLAYER_FindJumpTarget(kFallJumpKind, &v, carrierVelocity, player->rotation.z, player->position, true);
    // The search leaves its launch in v (the carrier's motion when it found
    // nothing); the fall launches with it either way.
    d->launchVelocity = Vector(v.x, -v.y, v.z, v.w);
    return found;
}

// There are two ways to a grab. With the hold-to-grab variable on and the action held, a pending
// grab may be taken early or a new search made. Independently of that, the last test hands over a
// pending kind once its flight time has run down to zero. Process calls this once a frame and acts
// on the result.
FallGrabChoice PLAYER_ChooseFallGrab() {
    PlayerData& d = *gPlayer;
    FallGrabChoice choice{0, true};
    const bool pending = d.grabKind != 0;
    if (GAMEVAR_Get(kHoldToGrabVariable) != 0.0f) {
        if (!PLAYER_IsActionDown(kHoldToGrabAction)) {
            // Releasing the action rules out a ledge alone. Other pending kinds still pass the
            // test at the end of the function.
            choice.ledgeAllowed = false;
        } else if (d.grabCooldown > 0.0f) {
        } else if (pending && d.flightTimeLeft > 0.0f && d.flightTimeLeft <= 4.0f) {
            choice.kind = d.grabKind;
        } else {
            // grabSearch is raised just for the length of this search and lowered again below, so
            // an early return added in between would leave it set.
            d.grabSearch = 1;
            PLAYER_FindFallTarget();
            if (d.grabMarkup && d.grabMarkup == d.prevGrabMarkup) {
                // Found again where she just let go: a hang, a pole or a bar
                // is not taken again at once; anything else is.
                if (d.prevGrabKind == kKindLedge || d.prevGrabKind == kKindPole || d.prevGrabKind == kKindHangBar)
                    d.grabMarkup = nullptr, d.grabKind = 0;
                else
                    d.flightTimeLeft = 0.0f;
            }
            d.grabSearch = 0;
        }
    }
    // The comparison with exactly zero relies on the time being set to 0, as Enter and the branch
    // above do, and not merely coming near it.
    if (d.grabKind != 0 && d.flightTimeLeft == 0.0f) choice.kind = d.grabKind;
    return choice;
}

// Adds to the velocity the part of gravity that runs along the surface, then turns most of the
// motion into the surface downhill. Leaves out untouched when it answers false, so the caller must
// check the answer before reading it.
bool PLAYER_SteepFallVelocity(const Vector& v, const Vector& normal, Vector* out) {
    Vector n = normal;
    n.Normalize();
    if (n.z >= kSteepNormalZ) return false;
    // Gravity minus its component along n. With n = (0.6, 0, 0.8) and gravity g on z, the added
    // part is (-0.48g, 0, 0.36g), which is at right angles to n. The dot product below therefore
    // measures just how far the old velocity points into the surface.
    Vector h(v.x + n.x * -kPhysGravity * n.z, v.y + n.y * -kPhysGravity * n.z, v.z + kPhysGravity + n.z * -kPhysGravity * n.z);
    const float d = h.x * n.x + h.y * n.y + h.z * n.z;
    // a lies level across the slope and b, the cross product of n and a, points straight down it:
    // n = (0.6, 0, 0.8) gives a = (0, -1, 0) and b = (0.8, 0, -0.6). For a normal pointing
    // straight down a has no length, and the fixed axis stands in for it to avoid dividing by
    // zero.
    Vector a(n.y, -n.x, 0.0f);  // n × (0, 0, 1)
    if (a.IsNearZero())
        a = Vector(-1.0f, 0.0f, 0.0f);
    else
        a.Normalize();
    Vector b(n.y * a.z - n.z * a.y, n.z * a.x - n.x * a.z, n.x * a.y - n.y * a.x);
    if (b.IsNearZero())
        b = Vector(0.0f, -1.0f, 0.0f);
    else
        b.Normalize();
    // A velocity going into the surface loses three quarters of that part and gains the same
    // amount downhill. With d = -100, k is 75: 25 still presses into the surface, which keeps her
    // in contact, and 75 is added along b. A velocity leaving the surface is not changed.
    if (d < 0.0f && n.z < 1.0f) {
        const float k = -d * 0.75f;
        h = Vector(h.x + (n.x + b.x) * k, h.y + (n.y + b.y) * k, h.z + (n.z + b.z) * k);
    }
    *out = h;
    return true;
}

// --- 2: the fall ------------------------------------------------------------------------

void PlayerStateFall::Enter(StateContext*, const StateMessage& message) {
    // Argument 0 means she simply lost her footing, so a grab target is searched for and, if
    // found, she is launched at it. A nonzero argument skips the search, keeps her heading for
    // kMsgHeadingQuery and launches her with the velocity she has.
    PlayerData& d = owner->data;
    Instance* player = owner->instance;
    const uintptr_t argument = message.data;
    d.grabSearch = 0;
    PLAYER_ReleaseMarkupTarget(-1);
    const int32_t previous = PreviousLocalState();
    // Coming from a jump, a steep fall or a hang from above, the old start height stays, so a
    // broken descent is measured as one. If a steep fall begins at 1000, she drops off it at 700
    // and meets another steep surface at 200, the damage is reckoned from 800 and not from 500.
    if (player && previous != kLocalJump && previous != kLocalSteepFall && previous != kLocalHangFromAbove) {
        d.fallStartHeight = player->position.z;
        d.jumpStartPoint = player->position;
    }
    const PlayerTuning& t = Tuning();
    PLAYER_SetCollisionProxyShape(t.Get(kTuningFallShape).Get());
    PLAYER_ReleasePathMarkup();
    // Cleared before the search and the align record, so that time from an earlier flight cannot
    // delay a grab. If no new time is worked out it stays 0, and a pending grab is taken in the
    // first Process.
    d.flightTime = d.flightTimeLeft = 0.0f;
    if (!player) return;
    AnimSection* section = PLAYER_BaseSection(player);
    if (section) section->MarkFirstLayer();

    bool target = false;
    if (argument == 0) {
        target = PLAYER_FindFallTarget();
        if (target) {
            gPlayerMotionMode = 10;
            PLAYER_SetGravity(player, kPhysGravity);
            const Vector& v = d.launchVelocity;
            PLAYER_LaunchWithVelocity(player, kPhysGravity, v.x, -v.y, v.z);
            d.stateScalar = 0.0f;
            d.statePhase = 0;
            d.stateValue = 0;
            d.turnSide = 0;
            PLAYER_SetControlMode(player, 0);
        }
    } else {
        d.grabHeading = player->rotation.z;
    }
    if (!target) {
        PLAYER_SetFallSpeedLimit(player, float(t.Get(kTuningFallSpeedLimit)) * 0.1f);
        PLAYER_SetRunSpeedLimit(player, float(t.Get(kTuningFallRunLimit)) * 0.1f);
        d.stateScalar = 0.0f;
        d.statePhase = 0;
        d.stateValue = 0;
        PLAYER_SetGravity(player, kPhysGravity);
        PLAYER_LaunchWithVelocity(player, kPhysGravity, d.velocity.x, d.velocity.y, d.velocity.z);
        gPlayerMotionMode = 10;
        d.turnSide = 0;
        // An active blend keeps the control mode it is running with; switching it here would cut
        // into the blend.
        if (!d.blend || !d.blend->active) PLAYER_SetControlMode(player, 0);
    }
    // The jump press that began this fall is seen again by it, once.
    if (argument != 0 && PLAYER_IsActionDown(85)) MSG_QueueAdd(&owner->pending, MSG_ActionPressed(85), 0, 0);
    gPlayerMoveFlags = kFallMoveFlags;

    // Built after the launch because it takes her velocity as it then stands. A failed allocation
    // gives null, which is passed on, and flightTime then keeps its value. The record is handed
    // over here and not deleted, and it has to be set before ChangeState starts the animation that
    // uses it.
    JumpAlignRecord* align = new (std::nothrow)
        JumpAlignRecord(player->position, player->velocity, kPhysGravity, d.flightTime, PLAYER_GetJumpAlignSegment());
    if (section) section->weightParams[0] = 0.0f;
    PLAYER_SetAnimTargetRecord(align);
    if (d.grabKind == 0) d.launchVelocity = player->velocity;
    gJumpAnimId = PLAYER_GetJumpAnimForKind(d.grabKind);
    if (section) section->ChangeState(gJumpAnimId, 0);
    // The record is read only while her section still holds it.
    if (align && PLAYER_GetAnimTargetRecord() == align && align->resultTime > 0.0f) d.flightTime = align->resultTime;
    d.flightTimeLeft = d.flightTime;
    d.airLean = 0.0f;
    d.airTime = 0.0f;
}

void PlayerStateFall::Process(StateContext*, uintptr_t) {
    PlayerData& d = owner->data;
    Instance* player = owner->instance;
    if (!player) return;
    // Her time in the air: the late ledge waits for it, a dodge press is timed by it.
    d.airTime += FrameTime();
    // The choice is made after airTime has advanced and before anything else, because a grab ends
    // the fall and makes the rest of the frame pointless. A ledge that is not allowed drops
    // through to the code below and the fall goes on.
    const FallGrabChoice choice = PLAYER_ChooseFallGrab();
    if (choice.kind == kKindLedge) {
        if (choice.ledgeAllowed) {
            SetState(kLocalLedgeHang, PLAYER_MakeMarkupArgument(1, nullptr));
            return;
        }
    } else if (choice.kind == kKindGround) {
        // The ground states take this kind when she lands on it.
        return;
    } else {
        // Kind 0, meaning no grab, comes through here too. A negative answer means that no state
        // takes the kind.
        const int32_t next = PLAYER_GetGrabStateForKind(choice.kind);
        if (next >= 0) {
            SetState(next, 0);
            return;
        }
    }
    if (d.interactBlock) PLAYER_InteractionProcess(owner);
    PLAYER_WatchDeadlyFall();
    const PlayerTuning& t = Tuning();
    if (t.Get(kTuningLateLedgeOff) == 0 && d.grabKind == 0) {
        LateLedge late{};
        // The search stands first in the condition, so it also runs during the early part of the
        // fall, when its result is not yet used. Once airTime passes 3 the ledge found is written
        // in as if it had been the pending grab, which is what the hang state is given to work
        // from.
        if (PLAYER_FindLateLedge(&late) && d.airTime > kLateLedgeAir) {
            d.grabMarkup = late.link;
            d.grabPoint = late.point;
            d.grabEdgeParam = late.param;
            d.grabKind = kKindLedge;
            // Class 1 marks a hang caught after a long drop. The height is taken from the start of
            // the descent, so a jump or steep fall before this fall counts towards it.
            d.grabClass = d.fallStartHeight - player->position.z >= t.Get(kTuningHangClassDrop) ? 1 : 0;
            SetState(kLocalLedgeHang, PLAYER_MakeMarkupArgument(1, nullptr));
        }
    }
}

StateMessage* PlayerStateFall::HandleMessage(StateContext*, StateMessage* message) {
    PlayerData& d = owner->data;
    Instance* player = owner->instance;
    if (d.interactBlock && !PLAYER_InteractionHandleMessage(owner, message)) return nullptr;
    switch (message->code) {
    case kMsgGroundPlain:
        LandFromFall(d, player);
        return nullptr;
    case kMsgGroundSteep:
        SetState(kLocalSteepFall, reinterpret_cast<uintptr_t>(MSG_Read<kMsgGroundSteep>(*message)));
        return nullptr;
    case kMsgGroundBelow:
        // The phase is raised when ground is near and action 81 was pressed during this fall and
        // is still held. It depends on a debug menu switch; without that the message is just used
        // up.
        if (MSG_Read<kMsgGroundBelow>(*message) && (g_debugMenuSwitches.playerDebug & kDebugDodgeCombos) && d.stateValue &&
            PLAYER_IsActionDown(81))
            d.statePhase = 1;
        return nullptr;
    case kMsgGroundPressed: {
        // A contact too steep to stand on pushes her off what she touched.
        InterpoBlend::SetFlagByte(d.blend, true);
        if (player) d.velocity = player->velocity;
        const GroundProbeRequest* contact = MSG_Read<kMsgGroundPressed>(*message);
        // A missing record yields defaultNormal, so the outcome then depends on that normal. A
        // contact with z 0.7 pushes her away and the fall continues; one with 0.9 is a landing.
        if (ContactNormal(d, contact).z < kFlatContactZ) {
            PLAYER_AirPushAway(contact ? contact->groundInstance : nullptr);
            return nullptr;
        }
        LandFromFall(d, player);
        return nullptr;
    }
    case kMsgProxyStanding:
        // The push of what she touches, by the normal of her contact: away
        // from where her proxy touches it.
        if (d.contactNormal.z < kFlatContactZ) {
            if (const ProxyContact* contact = MSG_Read<kMsgProxyStanding>(*message))
                PLAYER_AirPushAwayFrom(contact->position);
            return nullptr;
        }
        LandFromFall(d, player);
        return nullptr;
    case kMsgHeadingQuery:
        if (float* heading = MSG_Read<kMsgHeadingQuery>(*message)) *heading = d.grabHeading;
        return nullptr;
    case kMsgWaterStatus:
        PLAYER_AirWaterRecord(owner, MSG_Read<kMsgWaterStatus>(*message));
        return nullptr;
    case MSG_ActionPressed(81):
        // The time stamp is overwritten by each further press, so LandFromFall measures from the
        // latest one.
        d.stateValue = 1;
        d.stateScalar = d.airTime;
        return nullptr;
    case MSG_ActionPressed(85):
    case MSG_ActionPressed(186):
        UseGrappleOnTargets();
        return nullptr;
    case kMsgProjHooked:
        if (const Instance* hooked = MSG_Read<kMsgProjHooked>(*message); hooked && PLAYER_AttachGrappleRope(owner)) {
            // The phase is stored before the state change because the rope state starts from it.
            d.statePhase = PLAYER_GrappleHoldPhase(hooked);
            SetState(kLocalRopeGrab, 0);
        }
        return nullptr;
    case kMsgNoGround:
    case kMsgAnimEnd:
    case kMsgStick:
    case MSG_ActionReleased(85):
    case kMsgStepDone:
    case kMsgProxyContact:
        return nullptr;
    default:
        return message;
    }
}

void PlayerStateFall::Exit(StateContext*, const StateMessage&) {
    PlayerData& d = owner->data;
    Instance* player = owner->instance;
    d.airTime += FrameTime();
    owner->fallEndWord = 2;
    gPlayerMotionMode = 3;
    if (AnimSection* section = player ? PLAYER_BaseSection(player) : nullptr) section->UnmarkFirstLayer();
    EndAirborneWeapon(g_playerStateMachine ? g_playerStateMachine->enteringIndex : -1);
    PLAYER_StopPendingSound();
    // Forgets what she let go of, so the bar on taking the same hang, pole or bar again lasts for
    // one fall.
    d.prevGrabKind = 0;
}

// --- 4: the steep fall ------------------------------------------------------------------

void PlayerStateSteepFall::Enter(StateContext*, const StateMessage& message) {
    PlayerData& d = owner->data;
    Instance* player = owner->instance;
    gPlayerMoveFlags = kFallMoveFlags;
    gPlayerMotionMode = 10;
    if (!player) return;
    PLAYER_SetGravity(player, kPhysGravity);
    // After a descent from the air, damage is charged but the start height is kept, so a fall that
    // follows this slide goes on measuring from the same point.
    if (CameFromTheAir())
        PLAYER_ApplyFallDamage(d.fallStartHeight - player->position.z, 1.0f);
    else
        d.fallStartHeight = player->position.z;
    PLAYER_PlayAnim(player, kSteepFallAnim, -1, -1, -1, 0, 0);
    // Entered with the probe's record of the steep contact.
    d.surfaceNormal = ContactNormal(d, MSG_Read<kMsgGroundSteep>(kMsgGroundSteep.code, message.data));
}

void PlayerStateSteepFall::Process(StateContext*, uintptr_t) {
    PlayerData& d = owner->data;
    Instance* player = owner->instance;
    const float dt = FrameTime();
    // The velocity is a distance divided by dt, so a frame of no length, as when time stands
    // still, has to be left out.
    if (!player || dt <= 0.0f) return;
    // Measured from how far she really moved, not from the velocity asked for, so whatever blocked
    // her is already accounted for. Moving 3 units in a dt of 0.5 gives 6.
    const Vector v((player->position.x - player->previousPosition.x) / dt,
                   (player->position.y - player->previousPosition.y) / dt,
                   (player->position.z - player->previousPosition.z) / dt);
    PLAYER_WorldToLocal(&d.velocity, &v);
    Vector h;
    if (!PLAYER_SteepFallVelocity(v, d.surfaceNormal, &h)) return;
    const Vector change(h.x - v.x, h.y - v.y, h.z - v.z);
    // The request is the difference between the wanted and the measured velocity. When there is
    // none, a zero request is still written, or the last frame's correction would stay in entry 0.
    if (change.x * change.x + change.y * change.y + change.z * change.z > 0.0f)
        Request(0, change, kMotionRequestWorld, 1.0f);
    else
        Request(0, Vector(0.0f, 0.0f, 0.0f), kMotionRequestLocal, 1.0f);
}

StateMessage* PlayerStateSteepFall::HandleMessage(StateContext*, StateMessage* message) {
    PlayerData& d = owner->data;
    Instance* player = owner->instance;
    switch (message->code) {
    case kMsgNoGround:
        gPlayerMotionMode = 10;
        PLAYER_SetGravityFromData();
        // Argument 0 makes the fall look for something to grab. Its Enter sees that she came from
        // the steep fall and keeps the start height.
        SetState(kLocalFall, 0);
        return nullptr;
    case kMsgGroundPlain:
        if (player) MSG_Post<kMsgLanded>(player);
        d.stateScalar = 0.0f;
        d.statePhase = 0;
        SetState(kLocalJumpLand, AnyMoveActionDown() ? 1 : 0);
        return nullptr;
    case kMsgGroundSteep:
        // Process steers by this normal, so renewing it with each report lets the slide follow a
        // surface that curves.
        if (const GroundProbeRequest* contact = MSG_Read<kMsgGroundSteep>(*message))
            d.surfaceNormal = contact->groundNormal;
        else
            d.surfaceNormal = d.defaultNormal;
        return nullptr;
    case kMsgProxyContact:
    case MSG_ActionReleased(85):
    case MSG_ActionPressed(83):
    case MSG_ActionPressed(84):
    case MSG_ActionPressed(85):
        return nullptr;
    case kMsgGroundPressed:
        InterpoBlend::SetFlagByte(d.blend, true);
        d.velocity = Vector(0.0f, 0.0f, 0.0f, d.velocity.w);
        SetState(kLocalSlide, reinterpret_cast<uintptr_t>(MSG_Read<kMsgGroundPressed>(*message)));
        return nullptr;
    default:
        return message;
    }
}

// --- 22: the landing the ground probe found ----------------------------------------------

void PlayerStateLand::Enter(StateContext*, const StateMessage& message) {
    // The argument is a pointer to a LandingRecord or 0. Without a record there is no align target
    // and no animation, and the state ends through the kMsgAnimEnd it posts to itself.
    PlayerData& d = owner->data;
    Instance* player = owner->instance;
    const LandingRecord* record = reinterpret_cast<const LandingRecord*>(message.data);
    gPlayerMoveFlags = 0x40;
    gPlayerMotionMode = 3;
    const PlayerTuning& t = Tuning();
    PLAYER_SetCollisionProxyShape(t.Get(kTuningLandShape).Get());
    if (!player) return;
    PLAYER_SetControlMode(player, (t.Get(kTuningLandFlags) & 0x4) ? 1 : 0);
    // Gravity and velocity are zeroed so that they do not pull her away while she is aligned to
    // the record's point.
    PLAYER_SetGravity(player, 0.0f);
    PLAYER_LaunchWithVelocity(player, 0.0f, 0.0f, 0.0f, 0.0f);
    AnimSection* section = PLAYER_BaseSection(player);
    if (record) {
        Quaternion turn;
        turn.FromAxisAngle(Vector(0.0f, 0.0f, 1.0f), player->rotation.z);
        PLAYER_SetAlignTarget(turn, record->point);
        // Decides between a long and a short landing: with airTime 40 and a limit of 30 the flag
        // is 1, with 20 it is 0.
        d.longAirLanding = d.airTime >= float(record->longAirFrames) ? 1 : 0;
    }
    if (section) {
        section->weightParams[0] = 0.5f;
        section->weightParams[1] = 0.0f;
        if (record) section->ChangeState(record->animState, 0);
    }
    // A landing that plays nothing to its end is over at once.
    if (!record || !PLAYER_PlaysToAnEnd(section)) PLAYER_Post<kMsgAnimEnd>(0);
    if (CameFromTheAir())
        PLAYER_ApplyFallDamage(d.fallStartHeight - player->position.z, 1.0f);
    else
        d.fallStartHeight = player->position.z;
    d.jumpKind = 2;
}

void PlayerStateLand::Process(StateContext*, uintptr_t) {
    const bool deflected = g_playerStateMachine && g_playerStateMachine->stick.deflection > 0.0f;
    // Follows the stick through the whole landing, so a jump started from here takes kind 1 with
    // the stick pushed and kind 2 with it at rest.
    owner->data.jumpKind = deflected ? 1 : 2;
}

StateMessage* PlayerStateLand::HandleMessage(StateContext*, StateMessage* message) {
    // The looped message counts as an end as well, so an animation that repeats cannot hold her in
    // the landing.
    if (message->code == kMsgAnimEnd || message->code == kMsgAnimLooped) {
        SetState(kLocalGroundMove, uintptr_t(-1));
        return nullptr;
    }
    return message;
}

void PlayerStateLand::Exit(StateContext*, const StateMessage&) {
    Instance* player = owner->instance;
    if (player && player->characterProxy) PHYS_ResumeCharacterProxy(player->characterProxy);
}

// --- 48: the drop -----------------------------------------------------------------------

namespace {

// The push against her horizontal motion that slows the drop's slide.
// Without a positive divisor there is no push and no slide time.
float DropPush(Instance* player) {
    const float divisor = Tuning().Get(kTuningDropPush);
    Vector h(player->velocity.x, player->velocity.y, 0.0f);
    if (divisor <= 0.0f || h.IsNearZero()) {
        Request(1, Vector(0.0f, 0.0f, 0.0f), kMotionRequestLocal, 1.0f);
        return 0.0f;
    }
    const float speed = sqrtf(h.x * h.x + h.y * h.y);
    // Above a speed of 1 the direction is made a unit vector and the push has constant strength.
    // Below that the small velocity is used as it is, so the push fades with it instead of
    // throwing her backwards.
    if (speed * speed > 1.0f) h = Vector(h.x / speed, h.y / speed, 0.0f);
    Request(1, Vector(-h.x * divisor, -h.y * divisor, 0.0f), kMotionRequestLocal, 1.0f);
    // Three times the time the push needs to stop her, as an upper limit for the slide: speed 300
    // with a divisor of 30 gives 30.
    return 3.0f * fabsf(speed / divisor);
}

}  // namespace

void PlayerStateDrop::Enter(StateContext*, const StateMessage& message) {
    PlayerData& d = owner->data;
    Instance* player = owner->instance;
    contactTimer = 0.0f;
    const PlayerTuning& t = Tuning();
    PLAYER_SetCollisionProxyShape(t.Get(kTuningDropShape).Get());
    if (!player) return;
    INSTANCE_ClearFaceGroupFlag(player, t.Get(kTuningFaceGroup));
    player->velocity.z = 0.0f;
    gPlayerMoveFlags |= kDropMoveFlags;
    gPlayerMotionMode = 10;
    PLAYER_ResetMotionRequests();
    // Taken once, from the speed at entry. Process calls DropPush again to turn the push with her
    // motion but ignores the result, since storing it would restart the timer. A result of 0 ends
    // the slide in the first Process.
    slideTimer = DropPush(player);
    player->acceleration = Vector(0.0f, 0.0f, 0.0f, player->acceleration.w);
    d.statePhase = 0;
    d.stateValue = 0;
    recover = 0;
    // When this answers true no drop animation is started and recover and stateValue stay 0.
    // Process then checks her health before anything that could let her get up.
    if (!PLAYER_ApplyFallDamage(d.fallStartHeight - player->position.z, 1.0f)) {
        AnimSection* section = PLAYER_BaseSection(player);
        recover = message.data == 1 ? 1 : 0;
        const bool started =
            section && section->ChangeState(recover ? t.Get(kTuningDropAnimRecover) : t.Get(kTuningDropAnim), 0);
        // The end she waits for is that of the queue her state starts: a
        // drop that starts none, or one that never ends, is done with its
        // animation at once (she lay down for good, flickering between the
        // ground and the pose the animation left her in).
        if (!started || !PLAYER_PlaysToAnEnd(section)) d.stateValue = 1;
    }
    PLAYER_SetUpperLayerActive(false);
    microseconds = 0;
    onGround = 1;
}

void PlayerStateDrop::Process(StateContext*, uintptr_t) {
    PlayerData& d = owner->data;
    Instance* player = owner->instance;
    if (!player) return;
    slideTimer -= FrameTime();
    DropPush(player);
    if (gPlayer && gPlayer->health <= 0.0f) {
        gPlayer->hurtTimer = 0.0f;
        gPlayer->hurtKind = 0;
        gPlayer->attacker = nullptr;
        SetState(kLocalDeath, kDeathFromDrop);
        return;
    }
    const Vector& v = player->velocity;
    // Two conditions must meet before she leaves: statePhase says the slide ended on the ground,
    // stateValue that the animation is done. Whichever comes last makes the change, here or in
    // kMsgAnimEvent5. In the air the phase is put back to 0, so a finished animation alone does
    // not end the drop.
    if (v.x * v.x + v.y * v.y + v.z * v.z < 1.0f || slideTimer <= 0.0f) {
        player->velocity.x = player->velocity.y = 0.0f;
        if (onGround) {
            PLAYER_SetGravity(player, kPhysGravity);
            player->velocity.z = 0.0f;
            gPlayerMotionMode = 3;
            d.statePhase = 1;
        } else {
            gPlayerMotionMode = 10;
            d.statePhase = 0;
            player->acceleration.z = kPhysGravity;
            GravityRequest();
        }
        if (d.stateValue && d.statePhase) {
            SetState(recover ? kLocalGroundMove : kLocalActionA, 0);
            return;
        }
    }
    microseconds += g_gameTracker.frameTimeUs;
    // The same window, with both ends excluded, is tested where the recover action is handled.
    // Change the two together, or the prompt will show at times when the press does nothing.
    if (onGround && !recover && microseconds > Tuning().Get(kTuningRecoverFrom) &&
        microseconds < Tuning().Get(kTuningRecoverTo))
        d.promptFlags |= kPromptRecover;
}

StateMessage* PlayerStateDrop::HandleMessage(StateContext*, StateMessage* message) {
    PlayerData& d = owner->data;
    Instance* player = owner->instance;
    switch (message->code) {
    case kMsgNoGround:
        // Already moving down, she goes over to the fall. Otherwise gravity is switched on and she
        // stays in the drop, so a brief loss of ground does not break it off; a later report finds
        // her sinking.
        if (player && player->velocity.z < 0.0f) {
            SetState(kLocalFall, 0);
        } else {
            if (player) player->acceleration.z = kPhysGravity;
            GravityRequest();
            onGround = 0;
        }
        return nullptr;
    case kMsgGroundPlain:
        if (player) player->acceleration.z = 0.0f;
        Request(0, Vector(0.0f, 0.0f, 0.0f), kMotionRequestLocal, 1.0f);
        onGround = 1;
        return nullptr;
    case kMsgGroundBelow: {
        // Restarts the recovery window with each report of ground below her, so it counts from the
        // last of them.
        microseconds = 0;
        if (player) player->acceleration.z = kPhysGravity;
        GravityRequest();
        onGround = 0;
        // The ground found below her reach: how far down it lies.
        const GroundProbeRequest* below = MSG_Read<kMsgGroundBelow>(*message);
        const float drop = below ? below->delta[2] : 0.0f;
        // Ground at -450 is too far down and starts a fall; at -100 she stays in the drop. A
        // missing record counts as 0, which is near.
        if (drop < kDeepGroundRecord) {
            SetState(kLocalFall, 0);
        } else {
            // Adds up over these reports and is cleared in Enter alone. Past 30 she is taken to be
            // on the ground even though the probe still sees it below her, so hovering just above
            // it cannot keep her in the drop for good.
            contactTimer += FrameTime();
            if (contactTimer > kDropContactFrames) {
                Request(0, Vector(0.0f, 0.0f, 0.0f), kMotionRequestLocal, 1.0f);
                onGround = 1;
            }
        }
        return nullptr;
    }
    case kMsgAnimEvent5:
        d.stateValue = 1;
        if (d.statePhase) SetState(recover ? kLocalGroundMove : kLocalActionA, 0);
        return nullptr;
    case MSG_ActionPressed(kRecoverAction):
        if (onGround && !recover && microseconds > Tuning().Get(kTuningRecoverFrom) &&
            microseconds < Tuning().Get(kTuningRecoverTo))
            SetState(kLocalActionA, 1);
        return nullptr;
    case kMsgGroundSteep:
        return nullptr;
    default:
        return message;
    }
}

void PlayerStateDrop::Exit(StateContext*, const StateMessage&) {
    Instance* player = owner->instance;
    // Strength 0 switches off the braking push, which would otherwise act on in the next state. It
    // stands before the null check because it does not need the player.
    Request(1, Vector(0.0f, 0.0f, 0.0f), kMotionRequestLocal, 0.0f);
    // Takes back 0x400 of the 0x408 set on entry; the 0x8 bit stays until the move flags are next
    // written.
    gPlayerMoveFlags &= ~0x400u;
    if (!player) return;
    INSTANCE_SetFaceGroupFlag(player, Tuning().Get(kTuningFaceGroup));
    PLAYER_SetUpperLayerActive(true);
}
