/*
 * Runs the states that tie her to another object: holding a hooked line, hauling along it through
 * a motor joint or a rope joint, working a turret, moving with a carried object, and a paired
 * animation with her proxy suspended. Enter sets up animation, joints, proxy or camera, Process
 * drives them frame by frame, and Exit releases what the state took. The line states share the
 * grabbed handle and look at which state is being entered to decide whether it survives the
 * change. They ask the blend controller for a transition to leave, while the turret and paired
 * states set the next state on the machine directly.
 */
#include "player/states/object_hold_states.h"

#include <cmath>

#include "anim/anim_component.h"
#include "anim/anim_controller.h"
#include "anim/anim_section.h"
#include "camera/camera.h"
#include "camera/camera_player_views.h"
#include "core/game_variables.h"
#include "core/math/angles.h"
#include "core/math/matrix.h"
#include "objects/interaction_record.h"
#include "objects/physical_objects.h"
#include "objects/turrets/turret.h"
#include "objects/turrets/turret_aim.h"
#include "physics/character_proxy.h"
#include "physics/collision_geometry.h"
#include "physics/collision_items.h"
#include "physics/coupled_joints.h"
#include "physics/game_world.h"
#include "physics/joint_rows.h"
#include "physics/line_probes.h"
#include "physics/physics_joint.h"
#include "physics/physics_world.h"
#include "physics/rigid_body.h"
#include "platform/pc/controllers.h"
#include "player/blend/interpo_blend.h"
#include "player/equipment/equipment.h"
#include "player/markup_slots.h"
#include "player/motion/control_modes.h"
#include "player/motion/motion.h"
#include "player/player.h"
#include "player/player_anim.h"
#include "player/player_input.h"
#include "player/player_machine.h"
#include "player/player_object.h"
#include "player/player_probes.h"
#include "player/player_tuning.h"
#include "player/reach_slots.h"
#include "player/states/ground_locomotion.h"
#include "player/states/interaction_actions.h"
#include "player/weapon_state.h"
#include "ui/hud/fade_groups.h"
#include "world/game_tracker.h"
#include "world/instance/attachment.h"
#include "world/instance/instance.h"
#include "world/instance/instance_messages.h"
#include "world/messages/message_payloads.h"
#include "world/units/object_format.h"
#include "core/resources/section_bounds.h"
#include "physics/instance_physics.h"
#include "world/messages/message_catalogue.h"

namespace {


constexpr int32_t kFamilyHandleOwner = 30;
constexpr int32_t kLocalGrabObject = 39, kLocalHoldA = 40, kLocalHoldB = 41;
constexpr int32_t kHandSegment = 5;
// Variants asked of the blend controller. A request does nothing when she has no blend controller,
// so asking to let go does not by itself end the state.
constexpr int32_t kTransitionLetGo = 25, kTransitionWeapon = 26, kTransitionDraw = 27;
constexpr int32_t kUpperLayer = 1, kFullBody = 0;
constexpr int32_t kAnimLineAim = 259, kAnimLineHold = 261, kAnimHaulA = 262, kAnimHaulB = 263,
                  kAnimHaulEnd = 264;
constexpr int32_t kAnimDeviceTake = 252, kAnimDeviceTurn = 253, kAnimDeviceLeave = 254, kAnimDeviceLimit = 255;
constexpr int32_t kActionJump = 85, kActionLetGo = 183, kActionDraw = 184, kActionLeaveDevice = 202,
                  kActionUseDevice = 203;
constexpr int32_t kWeaponStateLine = 9;
constexpr int32_t kFadeGroupLine = 19;
constexpr uint32_t kControlFace = 0x1000, kControlLineGone = 0x40, kControlDeviceBit = 0x1;
constexpr int32_t kControlFacePoint = 4;
constexpr int32_t kMotionAnimated = 3;
constexpr int32_t kCameraHeldView = 14;
constexpr uint8_t kDeviceCameraFlag = 0x10;
constexpr int32_t kDataKindStops = 17;
constexpr uint32_t kScratchImpulse = 10;
constexpr float kHoldFrames = 60.0f;
constexpr float kHaulForce = 660.0f;
constexpr float kFeetProbe = 50.0f;
constexpr uint32_t kMoveFlagsHold = 0x51, kMoveFlagGravity = 8, kMoveFlagsPaired = 0xC0020040;

constexpr TuningField<int16_t> kTuningOwnDevice{794};
// Used by the rope haul alone; PLAYER_CheckHoldData checks these three before play relies on them.
constexpr TuningField<float> kTuningRopeRest{2356}, kTuningRopePullSpeed{2360}, kTuningRopeForce{2364};

// The turn animation last played at a device, for every device she works.
int32_t s_lastDeviceAnim = kAnimDeviceTurn;

// Null when there is no player instance, which is why callers test the result or fall back to a
// zero position.
Instance* Player() {
    return g_gameTracker.playerInstance.Get();
}

float Frame() {
    return g_gameTracker.timeMult;
}

void Transition(PlayerData& d, int32_t variant) {
    if (d.blend) d.blend->RequestTransition(variant);
}

void StartSet(PlayerData& d, int32_t set, bool preferred) {
    if (d.blend) d.blend->StartSet(set, preferred);
}

bool BlendActive(const PlayerData& d) {
    return d.blend && d.blend->active;
}

// Switches to point-facing control only while no blend is active. The per-frame callers write
// turnPoint first, so the mode works from the current point.
void FaceMode(PlayerData& d) {
    if (!BlendActive(d)) PLAYER_SetControlMode(Player(), kControlFacePoint);
}

bool Going(const Instance* object) {
    return object->flags & INSTANCE_FLAG_LITE;
}

// Grab messages go to objects that are not on their way out.
template <auto entry>
void PostUnlessGoing(Instance* object) {
    if (object && !Going(object)) MSG_Post<entry>(object);
}

void PostLetGo(Instance* handle) {
    if (handle) MSG_Post<kMsgLetGo>(handle, 0);
}

// The physical object the hooked handle is linked to.
Instance* LinkedObject(Instance* handle) {
    return handle ? INSTANCE_Validate(MSG_Query<kQueryLinked>(handle))
                  : nullptr;
}

Vector HandPosition() {
    Vector hand{};
    if (Instance* player = Player()) {
        // Her own position goes in first, so it stands wherever the segment call writes nothing;
        // without a player the result is the origin.
        hand = player->position;
        INSTANCE_GetSegmentPosition(player, kHandSegment, &hand);
    }
    return hand;
}

RigidBody* CarrierBody(const PlayerData& d) {
    return d.carrier ? d.carrier->physicsBody : nullptr;
}

// What her upper-body layer plays (-1 nothing, or no heroine).
int32_t UpperAnim() {
    return gPlayer ? PLAYER_GetLayerAnimIndex(kUpperLayer) : -1;
}

// Plays one of her animations (-1 stops the layer); nothing without her.
void PlayAnim(int32_t anim, int32_t layer, int32_t blend = -1) {
    if (Instance* player = Player(); player && gPlayer) PLAYER_PlayAnim(player, anim, -1, blend, -1, layer, 0);
}

void PlayUpper(int32_t anim) {
    PlayAnim(anim, kUpperLayer);
}

void DestroyJoint(PhysicsJoint*& joint) {
    if (!joint) return;
    PhysicsJoint* j = joint;
    // The slot is emptied before the joint is destroyed, so a removal callback arriving during the
    // destroy finds no match and leaves the state alone.
    joint = nullptr;
    if (g_gameWorld) PHYS_DestroyJoint(g_gameWorld, j);
}

// A fresh joint in the state's slot, or none when the pool is empty.
template <class State>
PhysicsJoint* NewJoint(State* state) {
    // The old joint goes first, so a state holds at most one and its slot is returned before a new
    // one is asked for.
    DestroyJoint(state->joint);
    state->joint = g_gameWorld ? PHYS_CreateJoint(g_gameWorld) : nullptr;
    return state->joint;
}

// The world removed the joint with one of its bodies: the state forgets it.
template <class State>
void JointRemoved(void* userData, PhysicsJoint* joint) {
    State* state = static_cast<State*>(userData);
    // The comparison keeps a late callback for an earlier joint from clearing the slot of the one
    // that replaced it.
    if (state && state->joint == joint) state->joint = nullptr;
}

// The hold joints carry their state, whose pointer the removal clears.
template <class State>
void Own(PhysicsJoint* joint, State* state) {
    PHYS_SetJointData(joint, state);
    PHYS_SetJointReleaseCallback(joint, JointRemoved<State>);
}

Vector Towards(const Vector& from, const Vector& to) {
    return Vector(to.x - from.x, to.y - from.y, to.z - from.z);
}

float Distance(const Vector& a, const Vector& b) {
    return Towards(a, b).Length();
}

// The larger of two axes by magnitude, the second on a tie.
float Larger(float a, float b) {
    return std::fabs(a) > std::fabs(b) ? a : b;
}

}  // namespace

// Finds what she stands on. A carrier answers at once; otherwise a line from 50 above her position
// to 50 below it, ignoring herself, must hit geometry of kind 2 that has an owner. The hold states
// use it to let go of an object she is standing on, which she would otherwise be hauling against
// her own weight.
Instance* PLAYER_GetObjectUnderFeet() {
    if (!gPlayer) return nullptr;
    if (gPlayer->carrier) return gPlayer->carrier;
    Instance* player = Player();
    if (!player) return nullptr;
    Vector top = player->position, bottom = player->position;
    top.z += kFeetProbe;
    bottom.z -= kFeetProbe;
    LineHit hit{};
    if (!PHYS_LineQuery(kProbeMaskCharacter, top, bottom, &hit, player) || hit.kind != 2 || !hit.geometry) return nullptr;
    const GeomOwner* owner = static_cast<const GeomOwner*>(hit.geometry->userData);
    return owner ? owner->instance.Get() : nullptr;
}

// Reports bad rope tuning through bounds. The sign matters as well as finiteness: the pull-in
// speed is negated before it reaches the motor, so a negative value would pay the rope out instead
// of drawing it in.
void PLAYER_CheckHoldData(const SectionBounds& bounds, const uint8_t* tuning) {
    const PlayerTuning t{tuning};
    const struct {
        TuningField<float> field;
        const char* name;
    } values[] = {
        {kTuningRopeRest, "player tuning's haul rope rest length"},
        {kTuningRopePullSpeed, "player tuning's haul rope pull-in speed"},
        {kTuningRopeForce, "player tuning's haul rope force limit"},
    };
    for (const auto& v : values) {
        const float x = t.Get(v.field);
        if (!(std::isfinite(x) && x > 0.0f)) bounds.Fail(v.name, "is not a finite positive number");
    }
}

// --- 39: holding the line ----------------------------------------------------------------

void PlayerStateGrabObject::Enter(StateContext*, const StateMessage& message) {
    PlayerData& d = owner->data;
    // A markup target still held from the previous state is released before the line takes over.
    if (d.markupTarget) PLAYER_ReleaseMarkupTarget(-1);
    d.contactFlags = 1;
    StartSet(d, 20, true);
    groundKind = PLAYER_StartingBand(message.data);
    PLAYER_UpdateSpeedBand(&groundKind, &groundDelay, 0.0f);
    // Without an active blend nothing else sets up her facing, so her present heading becomes the
    // base and point-facing control is chosen here.
    if (!BlendActive(d)) {
        if (Instance* player = Player()) d.baseHeading = player->rotation.z;
        PLAYER_SetControlMode(Player(), kControlFacePoint);
    }
    // A running aim animation is left to finish; the play-animation message in HandleMessage later
    // replaces it with the hold.
    if (UpperAnim() != kAnimLineAim) PlayUpper(kAnimLineHold);
}

// A null result uses the message up, while returning the message leaves it to the caller. Actions
// 84 and 87 are swallowed so that they have no effect while she holds the line.
StateMessage* PlayerStateGrabObject::HandleMessage(StateContext*, StateMessage* message) {
    PlayerData& d = owner->data;
    switch (message->code) {
        case MSG_ActionPressed(kActionJump):
            d.jumpKind = 2;
            return nullptr;
        case MSG_ActionPressed(kActionDraw):
            // The draw leads to the weapon transition only while the line is the weapon state; in
            // other states the press is still used up.
            if (d.weaponState == kWeaponStateLine) Transition(d, kTransitionWeapon);
            return nullptr;
        case MSG_ActionPressed(kActionLetGo):
        case kMsgLetGo:
            Transition(d, kTransitionLetGo);
            return nullptr;
        case MSG_ActionPressed(84):
        case MSG_ActionPressed(87):
            return nullptr;
        case kMsgPlayerPlayAnim:
            if (UpperAnim() == kAnimLineAim) PlayUpper(kAnimLineHold);
            return nullptr;
        default:
            return message;
    }
}

void PlayerStateGrabObject::Process(StateContext*, uintptr_t) {
    PlayerData& d = owner->data;
    if (Instance* handle = PLAYER_GetGrabbedObject()) {
        // She turns to the handle only while this control bit is set; otherwise her heading is
        // left as it is.
        if (d.controlFlags & kControlFace) {
            d.turnPoint = handle->position;
            FaceMode(d);
        }
        if (Instance* linked = LinkedObject(handle)) {
            // Standing on the linked object ends the hold, since the line would then pull on what
            // carries her.
            if (linked == PLAYER_GetObjectUnderFeet()) Transition(d, kTransitionLetGo);
            HUD_TriggerFadeGroupIfEnabled(kFadeGroupLine);
        }
    } else if ((d.controlFlags & kControlLineGone) || d.weaponState == 0) {
        // Having no handle is not enough to leave: the state waits until the line-gone bit is set
        // or the weapon state is 0, so the time before a handle exists does not cancel the hold.
        Transition(d, kTransitionLetGo);
    }
}

void PlayerStateGrabObject::Exit(StateContext*, const StateMessage&) {
    // The index being entered tells a move into a haul from a real departure. Both hauls need the
    // same handle, so posting let-go or stopping the upper layer here would cut the line just as
    // the haul starts.
    const int32_t next = g_playerStateMachine ? g_playerStateMachine->enteringIndex : -1;
    if (next == kLocalHoldA || next == kLocalHoldB) return;
    PostLetGo(PLAYER_GetGrabbedObject());
    PlayUpper(-1);
}

// --- 40: hauling with a motor joint ------------------------------------------------------

PlayerStatePhysicsHoldA::~PlayerStatePhysicsHoldA() {
    // The joint carries a raw pointer to this state as its user data, so it must not outlive the
    // state.
    DestroyJoint(joint);
}

void PlayerStatePhysicsHoldA::AttachMotorJoint(RigidBody* body1, RigidBody* body2, const Vector& anchor1,
                                               const Vector& anchor2) {
    // A joint needs a body to drive: without one the state keeps none.
    PhysicsJoint* j = body2 ? NewJoint(this) : nullptr;
    if (!j) {
        DestroyJoint(joint);
        return;
    }
    PHYS_InitAnchorPairJoint(j, body1, body2, anchor1, anchor2);
    // A new joint starts with zero target and zero force on its three axes, so it exerts no motor
    // pull until Process sets both for the frame.
    for (int32_t axis = 0; axis < 3; ++axis) {
        PHYS_SetJointMotorTarget(j, axis, 0.0f);
        PHYS_SetJointMotorMaxForce(j, axis, 0.0f);
    }
    // The hauled object keeps meeting the world (and the carrier) it is
    // held to: without the flag it would sink through the floor.
    PHYS_SetJointCollision(j, true);
    Own(j, this);
}

void PlayerStatePhysicsHoldA::Enter(StateContext*, const StateMessage&) {
    PlayerData& d = owner->data;
    StartSet(d, 21, true);
    FaceMode(d);
    previousHand = HandPosition();
    Instance* handle = PLAYER_GetGrabbedObject();
    Instance* object = LinkedObject(handle);
    Vector a{};
    if (object) {
        // The throw message goes out before the joint is built and is withheld from an object that
        // is on its way out.
        PostUnlessGoing<kMsgType10Throw>(object);
        RigidBody* b = object->physicsBody;
        a = handle->position;
        Instance* player = Player();
        const Vector her = player ? player->position : Vector{};
        RigidBody* c = CarrierBody(d);
        // Three arrangements are possible. With a carrier and an object body, the two are joined;
        // with a carrier only, the carrier itself is moved; with no carrier, the object is held
        // without a first body. When none applies, no joint is made and the first Process asks to
        // let go.
        if (d.carrier && b)
            AttachMotorJoint(c, b, her, a);
        else if (d.carrier && c)
            AttachMotorJoint(nullptr, c, Vector{}, her);
        else if (!d.carrier && b)
            AttachMotorJoint(nullptr, b, Vector{}, a);
    }
    if (joint) {
        // The present hand-to-handle distance counts as slack, so the haul begins without a jerk
        // and pulls only when the distance grows beyond it.
        restDistance = Distance(previousHand, a);
        holdTimer = kHoldFrames;
    } else {
        restDistance = 0.0f;
        holdTimer = 1.0f;
    }
    PlayUpper(kAnimHaulA);
}

// Rebuilds the joint if the bodies have changed, measures how far the hand has drawn away from the
// handle, and turns that excess into motor targets. The haul ends on a timer, when the handle or
// joint is gone, or when she stands on the object.
void PlayerStatePhysicsHoldA::Process(StateContext*, uintptr_t) {
    PlayerData& d = owner->data;
    Instance* handle = PLAYER_GetGrabbedObject();
    if (!handle || !joint) {
        Transition(d, kTransitionLetGo);
        return;
    }
    Instance* object = LinkedObject(handle);
    Instance* player = Player();
    const Vector her = player ? player->position : Vector{};
    const Vector h = HandPosition();
    const Vector a = handle->position;
    RigidBody* b = object ? object->physicsBody : nullptr;
    RigidBody* c = CarrierBody(d);

    // The joint follows her onto and off carriers.
    if (b) {
        // No rebuild happens when the carrier is the hauled body itself, as a joint cannot
        // usefully tie a body to itself.
        if (c != PHYS_GetJointBody1(joint) && c != b) AttachMotorJoint(c, b, c ? her : Vector{}, a);
    } else if (c != PHYS_GetJointBody2(joint)) {
        // When she has left the carrier and the object has no body, c is null and this call drops
        // the joint.
        AttachMotorJoint(nullptr, c, Vector{}, her);
    }

    const float reach = Distance(h, a);
    float excess = reach - restDistance;
    // The rest distance only shrinks during a haul, like a ratchet. From a rest of 500, a reach of
    // 480 lowers the rest to 480 with no pull; going back to 500 then gives an excess of 20 and
    // the joint pulls.
    if (excess <= 0.0f) restDistance = reach;
    Vector target{}, impulse{};
    float force = 0.0f;
    if ((b || c) && excess > 0.0f) {
        Vector v;
        float m;
        if (b) {
            v = b->linearVelocity;
            m = b->mass;
            // Enabled each time it is pulled, so that a body which had been put to rest responds
            // to the motor.
            PHYS_EnableBody(b);
        } else {
            // With only the carrier to move, the pull is reversed. The direction below runs from
            // handle to hand, so an excess of 20 becomes -20 and the target points from the hand
            // toward the handle, drawing the carrier to it.
            excess = -excess;
            v = Vector(-c->linearVelocity.x, -c->linearVelocity.y, -c->linearVelocity.z);
            m = c->mass;
            PHYS_EnableBody(c);
        }
        Vector dir = Towards(a, h);
        const float len = dir.Length();
        if (len > 0.0f) dir = Vector(dir.x / len, dir.y / len, dir.z / len);
        // The excess serves directly as speed: a hand drawn 20 beyond the rest distance asks for a
        // target 20 long, so the pull eases off as the object catches up.
        target = Vector(dir.x * excess, dir.y * excess, dir.z * excess);
        impulse = Vector((target.x - v.x) * m, (target.y - v.y) * m, (target.z - v.z) * m);
        force = kHaulForce;
    }
    // Tested again because a rebuild earlier in this call may have left the state without a joint.
    // With no excess, target and force are both zero and the motor goes slack.
    if (joint) {
        const float t[3] = {target.x, target.y, target.z};
        for (int32_t axis = 0; axis < 3; ++axis) {
            PHYS_SetJointMotorTarget(joint, axis, t[axis]);
            PHYS_SetJointMotorMaxForce(joint, axis, force);
        }
    } else if (object && !Going(object)) {
        // Rebuilding failed (the pool ran dry): push the object this frame
        // and leave at the next.
        const MessageScratch* push = MSG_FillScratch(kScratchImpulse, handle, nullptr, &impulse, nullptr, nullptr, 0);
        MSG_Post<kMsgPhysicsImpulse>(object, push);
    }
    d.turnPoint = a;
    FaceMode(d);
    // Counts down in frames scaled by the time multiplier. At a multiplier of 1 the timer reaches
    // 0 after 60 calls, and since only values below 0 count, the 61st asks to let go.
    holdTimer -= Frame();
    previousHand = h;
    if (holdTimer < 0.0f) Transition(d, kTransitionLetGo);
    if (object && object == PLAYER_GetObjectUnderFeet()) Transition(d, kTransitionLetGo);
}

// The haul cannot be broken off by hand: let-go, jump and the other listed actions are swallowed.
// The play-animation message ends it early, beside the conditions in Process.
StateMessage* PlayerStatePhysicsHoldA::HandleMessage(StateContext*, StateMessage* message) {
    switch (message->code) {
        case kMsgPlayerPlayAnim:
            Transition(owner->data, kTransitionLetGo);
            return nullptr;
        case kMsgStick:
        case kMsgLetGo:
        case MSG_ActionPressed(81):
        case MSG_ActionPressed(83):
        case MSG_ActionPressed(84):
        case MSG_ActionPressed(85):
        case MSG_ActionPressed(87):
            return nullptr;
        default:
            return message;
    }
}

void PlayerStatePhysicsHoldA::Exit(StateContext*, const StateMessage&) {
    // The joint goes before the handle is told to let go, so the handle never acts on the message
    // while the motor still pulls. Unlike the rope haul, this happens whichever state comes next.
    DestroyJoint(joint);
    PostLetGo(PLAYER_GetGrabbedObject());
}

// --- 41: hauling with a rope joint -------------------------------------------------------

PlayerStatePhysicsHoldB::~PlayerStatePhysicsHoldB() {
    DestroyJoint(joint);
}

// Replaces any joint the state has with a rope joint at the tuned rest length. When no joint can
// be had, the old one is already gone and the slot stays null.
void PlayerStatePhysicsHoldB::AttachRopeJoint(RigidBody* body1, RigidBody* body2, const Vector& anchor1,
                                              const Vector& anchor2) {
    PhysicsJoint* j = NewJoint(this);
    if (!j) return;
    PHYS_InitRopeJoint(j, body1, body2, anchor1, anchor2, g_playerTuningBlock.Get(kTuningRopeRest));
    // Only axis 0 is driven, along the rope; target and force start at zero and Process sets them
    // for each frame.
    PHYS_EnableJointMotor(j, 0, true);
    PHYS_SetJointMotorTarget(j, 0, 0.0f);
    PHYS_SetJointMotorMaxForce(j, 0, 0.0f);
    PHYS_SetJointCollision(j, true);
    Own(j, this);
}

namespace {

// The object's body, or the body of the instance it hangs behind when that
// one lends it.
RigidBody* HauledBody(Instance* object) {
    if (!object) return nullptr;
    if (object->physicsBody) return object->physicsBody;
    Instance* behind = object->parent;
    // The parent lends its body only if it belongs to family 30 and answers 0 to the part query;
    // otherwise the object counts as having no body.
    if (behind && PHYSOB_IsFamily(behind, kFamilyHandleOwner) && MSG_Query<kQueryPartTargetable>(behind, 0) == 0)
        return behind->physicsBody;
    return nullptr;
}

}  // namespace

void PlayerStatePhysicsHoldB::Enter(StateContext*, const StateMessage&) {
    PlayerData& d = owner->data;
    StartSet(d, 22, true);
    FaceMode(d);
    entryHand = HandPosition();
    Instance* handle = PLAYER_GetGrabbedObject();
    if (Instance* object = LinkedObject(handle)) {
        PostUnlessGoing<kMsgType10Throw>(object);
        RigidBody* b = HauledBody(object);
        RigidBody* c = CarrierBody(d);
        Instance* player = Player();
        const Vector her = player ? player->position : Vector{};
        if (b) {
            RigidBody* body1 = d.carrier ? c : nullptr;
            // Nothing is attached when the object is the very carrier she stands on. With a
            // carrier the rope starts at her position, without one at her hand.
            if (body1 != b) AttachRopeJoint(body1, b, d.carrier ? her : entryHand, handle->position);
        } else if (c) {
            // The roles are swapped when only the carrier can move: the handle is the fixed end
            // and the carrier is drawn to it.
            AttachRopeJoint(nullptr, c, handle->position, her);
        }
    }
    PlayUpper(kAnimHaulB);
}

// Leaves early for a lost handle, an object that is activated by the pull, or one she stands on.
// Otherwise it checks that the joint still ties the right bodies, moves its free end and sets the
// rope's speed.
void PlayerStatePhysicsHoldB::Process(StateContext*, uintptr_t) {
    PlayerData& d = owner->data;
    Instance* handle = PLAYER_GetGrabbedObject();
    if (!handle) {
        Transition(d, kTransitionLetGo);
        return;
    }
    Instance* object = LinkedObject(handle);
    if (object && !Going(object)) {
        const int32_t* kindRecord = static_cast<const int32_t*>(object->introBlock);
        // An object whose intro block starts with 17 is not hauled: the pull activates it with its
        // interaction value and the line is let go at once.
        if (kindRecord && *kindRecord == kDataKindStops) {
            MSG_Post<kMsgActivate>(object, int32_t(OBJECT_GetInteractionValue(object)));
            Transition(d, kTransitionLetGo);
            PostLetGo(handle);
            return;
        }
    }
    if (object && object == PLAYER_GetObjectUnderFeet()) {
        Transition(d, kTransitionLetGo);
        PostLetGo(handle);
        return;
    }
    if (!joint) {
        PostLetGo(handle);
        return;
    }
    RigidBody* b = HauledBody(object);
    RigidBody* c = CarrierBody(d);
    RigidBody* j1 = PHYS_GetJointBody1(joint);
    RigidBody* j2 = PHYS_GetJointBody2(joint);
    // Both orders are accepted because Enter builds both. With no carrier the pair is (null,
    // object); with only the carrier it is (null, carrier), which matches the second order as b is
    // null. Stepping on or off a carrier breaks the match and ends the haul instead of rebuilding
    // the joint.
    if (!((j1 == c && j2 == b) || (j1 == b && j2 == c))) {
        Transition(d, kTransitionLetGo);
        return;
    }
    if (j1) PHYS_EnableBody(j1);
    if (j2) PHYS_EnableBody(j2);

    Instance* player = Player();
    const Vector her = player ? player->position : Vector{};
    Vector freeEnd, otherEnd;
    if (b) {
        freeEnd = HandPosition();
        otherEnd = handle->position;
        // An anchor without a body does not follow her by itself, so it is moved to the hand on
        // each call. On a carrier the first body moves the anchor.
        if (!d.carrier) PHYS_SetJointWorldAnchor(joint, freeEnd);
    } else {
        freeEnd = handle->position;
        otherEnd = her;
        PHYS_SetJointWorldAnchor(joint, freeEnd);
    }
    const PlayerTuning t = g_playerTuningBlock;
    const float rest = t.Get(kTuningRopeRest);
    const float span = Distance(freeEnd, otherEnd);
    // A negative speed shortens the rope. With a rest of 300, a span of 400 gives -10 and a span
    // of 250 gives +5, easing toward the rest length; beyond a span of 600 the fixed pull-in speed
    // takes over.
    const float speed = span > 2.0f * rest ? -t.Get(kTuningRopePullSpeed) : (span - rest) * -0.1f;
    PHYS_SetJointMotorTarget(joint, 0, speed);
    PHYS_SetJointMotorMaxForce(joint, 0, t.Get(kTuningRopeForce));
    d.turnPoint = handle->position;
    FaceMode(d);
}

StateMessage* PlayerStatePhysicsHoldB::HandleMessage(StateContext*, StateMessage* message) {
    PlayerData& d = owner->data;
    switch (message->code) {
        case MSG_ActionPressed(kActionJump):
            d.jumpKind = 2;
            return nullptr;
        // Here the player may let go at will, unlike in the motor haul, where both this action and
        // the let-go message are swallowed.
        case MSG_ActionPressed(kActionLetGo):
        case kMsgLetGo:
            Transition(d, kTransitionLetGo);
            return nullptr;
        // The draw follows only when the weapon is out, the upper layer plays the rope haul and
        // the draw action has been released; holding the button keeps the haul going from loop to
        // loop.
        case kMsgPlayerAnimLoopRequest:
            // The upper layer's pass over its end: the haul that plays there
            // is the one the draw waits for.
            if (PLAYER_IsWeaponOut() && UpperAnim() == kAnimHaulB && !PLAYER_IsActionDown(kActionDraw))
                Transition(d, kTransitionDraw);
            return nullptr;
        case kMsgStick:
        case MSG_ActionPressed(83):
        case MSG_ActionPressed(84):
        case MSG_ActionPressed(87):
            return nullptr;
        default:
            return message;
    }
}

void PlayerStatePhysicsHoldB::Exit(StateContext*, const StateMessage&) {
    DestroyJoint(joint);
    const int32_t next = g_playerStateMachine ? g_playerStateMachine->enteringIndex : -1;
    // Returning to the plain hold keeps the line, since that state goes on with the same handle; a
    // change to another state lets it go.
    if (next != kLocalGrabObject) PostLetGo(PLAYER_GetGrabbedObject());
    PlayUpper(kAnimHaulEnd);
}

// --- 44: working a turret ----------------------------------------------------------------

namespace {

// Compares the object id with the tuned one. Such a device is turned to suit the camera on entry
// and leaves her proxy untouched; others make the proxy passive.
bool IsOwnDevice(const Instance* device) {
    return device && device->object && device->object->objectId == g_playerTuningBlock.Get(kTuningOwnDevice);
}

}  // namespace

// Takes hold of the turret in her reach slot and starts phase 0. The phases run 0 taking, 1
// working, 2 leaving, 3 done, and HandleMessage moves them on as the animations end.
void PlayerStateTurnWheel::Enter(StateContext*, const StateMessage&) {
    PlayerData& d = owner->data;
    // The slot counts only while its bit is set in the interaction mask; otherwise the device is
    // null and the later steps skip it.
    device = (d.interactionMask & (1u << slot)) ? PLAYER_GetReachSlotInstance(slot) : nullptr;
    if (d.blend) d.blend->Reset(true);
    TurretRecord* r = device ? PHYSOB_Turret(device) : nullptr;
    const TurretData* data = r ? PHYSOB_TurretData(device) : nullptr;
    if (r && IsOwnDevice(device)) {
        r->yaw = r->pitch = 0.0f;
        if (device->anim && device->anim->count > 0 && data->yawSegment > 0)
            device->anim->sections[0].SetControllerVector(data->yawSegment, ANIMCTRL_LOCAL_ROTATION,
                                                          Vector(kMathPi / 2.0f, 0.0f, 0.0f));
        // The device faces opposite the camera's heading, brought below a full turn: a camera
        // heading of 4.0 gives about 7.14, which wraps to 0.86.
        float heading = g_camera.rotation.z + kMathPi;
        while (heading >= kMath2Pi) heading -= kMath2Pi;
        device->rotation = Vector(0.0f, 0.0f, heading);
        d.controlFlags &= ~kControlDeviceBit;
    }
    Instance* player = Player();
    PlayAnim(kAnimDeviceTake, kFullBody);
    gPlayerMotionMode = kMotionAnimated;
    // Exit tests the same device in the same way, so the proxy is resumed exactly where this
    // branch would have made it passive.
    if (device && !IsOwnDevice(device) && player && player->characterProxy)
        PHYS_SetCharacterProxyPassive(player->characterProxy);
    d.statePhase = 0;
    follow = 0;
    if (r) {
        PHYSOB_SetTurretOperator(device, player);
        // Copied after the reset above, so her own device starts from zero angles and others from
        // where they were left.
        pitch = r->pitch;
        yaw = r->yaw;
    }
    useMode = 0;
    CAMERA_ClearAimAssist();
    if (data && (data->flags & kDeviceCameraFlag)) CAMERA_SetMode(&g_camera, kCameraHeldView);
    PLAYER_SetControlMode(player, 0);
}

StateMessage* PlayerStateTurnWheel::HandleMessage(StateContext*, StateMessage* message) {
    PlayerData& d = owner->data;
    switch (message->code) {
        case kMsgAnimEnd:
            if (d.statePhase == 0) {
                d.statePhase = 1;
                follow = 1;
                PlayAnim(kAnimDeviceTurn, kFullBody);
            } else if (d.statePhase == 2) {
                // The phase moves on before the state change, so another animation end cannot ask
                // for it twice.
                d.statePhase = 3;
                if (g_playerStateMachine) PLAYER_SetState(g_playerStateMachine, followUp, 0);
            }
            return nullptr;
        case kMsgAnimEvent40:
            follow = 1;
            return nullptr;
        case kMsgAnimEvent41:
            follow = 0;
            return nullptr;
        case MSG_ActionPressed(kActionLeaveDevice):
            // Leaving is accepted only in the working phase; a press while taking hold or already
            // leaving is used up without effect. The operator is cleared at once, before the
            // leaving animation has played.
            if (d.statePhase == 1) {
                d.statePhase = 2;
                PlayAnim(kAnimDeviceLeave, kFullBody);
                if (device) PHYSOB_SetTurretOperator(device, nullptr);
            }
            return nullptr;
        default:
            return message;
    }
}

// Turns the sticks into turret angles, lets the turret apply its limits, reads the result back,
// then handles firing and animation. Seating her comes last, so she follows the angles of this
// same frame.
void PlayerStateTurnWheel::Process(StateContext*, uintptr_t) {
    PlayerData& d = owner->data;
    const TurretData* data = device ? PHYSOB_TurretData(device) : nullptr;
    TurretRecord* r = device ? PHYSOB_Turret(device) : nullptr;
    if (!data || !r) return;
    // Steering and firing need the working phase and a nonzero charge; seating below goes on
    // without them.
    if (d.statePhase == 1 && MSG_Query<kQueryTurretCharge>(device) != 0) {
        const ControllerState* pad = g_playerInputEnabled ? PAD_GetController(0) : nullptr;
        auto axis = [pad](int32_t n) { return pad ? pad->GetAxis(n) : 0.0f; };
        const float sx = GAMEVAR_Get(14), sy = GAMEVAR_Get(15);
        // The stronger of two axes wins rather than their sum: 0.3 and -0.8 give -0.8. Axes 16 and
        // 17 are added separately at double weight below.
        const float x = Larger(axis(0), axis(2)) * sx;
        const float y = -Larger(axis(1), axis(3)) * sy;
        const float x2 = axis(16) * sx;
        const float y2 = -axis(17) * sy;
        yaw -= (2.0f * x2 + x) * data->playerYawRate;
        pitch -= (2.0f * y2 + y) * data->playerPitchRate;
        yaw = MATH_AngleDifference(0.0f, yaw);  // into [-pi, pi]
        Vector look(pitch, 0.0f, yaw);
        CAMERA_AimAssist(&look);
        pitch = look.x;
        yaw = look.z;
        if (data->mode == kTurretModeRig) pitch = 0.0f;

        // The turret keeps its angles within its limits; where it stopped
        // short, the stick's angles stop with it.
        PHYSOB_RotateWithLimits(device, MATH_AngleDifference(r->yaw, yaw), pitch - r->pitch);
        const bool limited =
            std::fabs(MATH_AngleDifference(r->yaw, yaw)) > 1e-6f || std::fabs(r->pitch - pitch) > 1e-6f;
        // Taking the angles back from the turret stops them from building up past a limit;
        // otherwise the stick would first have to unwind the surplus before the turret moved
        // again.
        yaw = r->yaw;
        pitch = r->pitch;

        int32_t use = useMode;
        // The use action is read only in mode 0, and counts as released while player input is
        // disabled. Other modes keep the value they had.
        if (data->mode == 0) use = g_playerInputEnabled && PLAYER_IsActionDown(kActionUseDevice) ? 1 : 0;
        if (PHYSOB_TurretCanFire(device)) {
            if (use == 1) PHYSOB_TurretStartFiring(device);
        } else if (data->mode == 0 && use == 0) {
            PHYSOB_TurretStopFiring(device);
        }
        useMode = use;

        const int32_t anim = limited ? kAnimDeviceLimit : kAnimDeviceTurn;
        // The animation is restarted only when it changes, so holding against a limit does not
        // replay it every frame.
        if (s_lastDeviceAnim != anim) {
            PlayAnim(anim, kFullBody, 2);
            s_lastDeviceAnim = anim;
        }
    }
    // Events 40 and 41 switch this on and off, so the taking and leaving animations can move her
    // freely between them.
    if (follow) {
        if (Instance* player = Player()) {
            Matrix placement = MATH_IdentityMatrix;
            PHYSOB_TurretSeat(device, &player->position, &placement);
            Vector::EulerFromMatrix(&player->rotation, placement);
        }
    }
}

void PlayerStateTurnWheel::Exit(StateContext*, const StateMessage&) {
    const TurretData* data = device ? PHYSOB_TurretData(device) : nullptr;
    if (data && (data->flags & kDeviceCameraFlag)) {
        CAMERA_SetMode(&g_camera, 0);
    }
    Instance* player = Player();
    if (device && !IsOwnDevice(device) && player && player->characterProxy)
        PHYS_ResumeCharacterProxy(player->characterProxy);
    // The leave action has usually cleared the operator already; this covers a state change that
    // arrives without it.
    if (device) PHYSOB_SetTurretOperator(device, nullptr);
}

// --- 31: moving with the carried object --------------------------------------------------

void PlayerStateHoldObjectMove::Enter(StateContext*, const StateMessage&) {
    PlayerData& d = owner->data;
    const InteractionActionRecord* r = d.interactBlock;
    // The gravity bit is added only for an airborne record; a missing record leaves just the base
    // flags.
    gPlayerMoveFlags = kMoveFlagsHold | (r && r->airborne ? kMoveFlagGravity : 0);
    d.contactFlags = 1;
    StartSet(d, 32, false);
    if (r) Transition(d, r->kind);
    d.keepTargetMark = 0;
}

// Handles step end, landing and animation end itself and passes the rest to the shared interaction
// handler, whose answer it returns.
StateMessage* PlayerStateHoldObjectMove::HandleMessage(StateContext*, StateMessage* message) {
    PlayerData& d = owner->data;
    const InteractionActionRecord* r = d.interactBlock;
    switch (message->code) {
        case kMsgPlayerStepDone: {
            // The oldest state the machine remembers.
            const int32_t back = g_playerStateMachine ? g_playerStateMachine->history[4] : -1;
            if (g_playerStateMachine) PLAYER_SetState(g_playerStateMachine, back >= 0 ? back : 33, 0);
            return nullptr;
        }
        case kMsgGroundPlain:
            if (r && !r->airborne && (gPlayerMoveFlags & kMoveFlagGravity)) {
                if (Instance* player = Player()) MSG_Post<kMsgLanded>(player);
                if (gPlayerMotionMode != kMotionAnimated) {
                    PLAYER_SetGravity(Player(), kPhysGravity);
                    gPlayerMoveFlags |= kMoveFlagGravity;
                    gPlayerMotionMode = kMotionAnimated;
                }
            }
            return nullptr;
        case kMsgAnimEnd:
        case kMsgAnimLooped:
            if (r && (r->flags & INTERACT_THROUGH_HOOK)) {
                // Through the hook, the line is let go only once the carry has been taken; until
                // then the animation's end is used up and the hold goes on.
                if (d.carryTaken) {
                    PostLetGo(INSTANCE_RefGet(&d.grabToolTarget));
                    if (BlendActive(d)) Transition(d, 1);
                }
            } else if (r && r->airborne && !d.carryTaken) {
                Transition(d, 0);
            }
            return nullptr;
        default:
            return PLAYER_InteractionHandleMessage(owner, message);
    }
}

void PlayerStateHoldObjectMove::Process(StateContext*, uintptr_t) {
    PLAYER_InteractionProcess(owner);
}

void PlayerStateHoldObjectMove::Exit(StateContext*, const StateMessage&) {
    PlayerData& d = owner->data;
    // The target is chosen anew unless something set the keep mark after Enter cleared it. This
    // comes before the interaction is ended.
    if (!d.keepTargetMark) d.markedTarget = PLAYER_SelectWeaponTarget();
    PLAYER_EndInteractionAction();
}

// --- 38: a paired animation with the proxy off -------------------------------------------

void PlayerStateProxyAnim::Enter(StateContext*, const StateMessage&) {
    PlayerData& d = owner->data;
    gPlayerMoveFlags = kMoveFlagsPaired;
    gPlayerMotionMode = kMotionAnimated;
    // Fills use, including the object that is posted to further down, so it has to come before
    // that test.
    PLAYER_BeginObjectInteraction(&use, owner);
    Instance* player = Player();
    if (player && player->characterProxy) {
        // Contacts are cleared before the proxy is suspended, so none from before the animation
        // linger while it is off; Exit resumes the proxy.
        PHYS_ClearCharacterProxyContacts(player->characterProxy);
        PHYS_SuspendCharacterProxy(player->characterProxy);
    }
    if (use.object) MSG_Post<kMsgObjectUse>(use.object, OBJECT_GetInteractionValue(use.object));
    d.drawContactFlag = 1;
}

// Shields the animation from interruption: hits, knock-back, stick and timer messages are used up.
// A secondary hit is answered by marking attackAnswer and posting a hold phase to the attacker,
// and an animation end leads to the follow-up state.
StateMessage* PlayerStateProxyAnim::HandleMessage(StateContext*, StateMessage* message) {
    const uint32_t code = message->code;
    switch (code) {
        case kMsgAnimEnd:
        case kMsgAnimLooped:
            // An end message carrying -2 does not count as the end of this animation and is used
            // up without leaving.
            if (MSG_ReadAny<kMsgAnimEnd, kMsgAnimLooped>(*message) != -2 && g_playerStateMachine)
                PLAYER_SetState(g_playerStateMachine, followUp, 0);
            return nullptr;
        case kMsgAnimEvent4:
        case kMsgHit:
        case kMsgStateTimer:
        case kMsgKnockBack:
        case kMsgStick:
            return nullptr;
        case kMsgSecondaryHit: {
            owner->data.attackAnswer = 1;
            // The attacker is the hit's source.
            const HitPayload* hit = MSG_Read<kMsgSecondaryHit>(*message);
            if (Instance* attacker = hit ? INSTANCE_Validate(hit->source.Get()) : nullptr)
                MSG_Post<kMsgHoldPhase>(attacker, 1);
            return nullptr;
        }
        default:
            break;
    }
    if (code & 0x80000000u) {
        // The top bit marks an action press and the rest is its number: 0x8000005F is action 95,
        // which falls in 94 to 97 and is swallowed.
        const uint32_t action = code & 0x7FFFFFFFu;
        if (action == 84 || (action >= 94 && action <= 97) || (action >= 210 && action <= 212)) return nullptr;
    }
    return message;
}

void PlayerStateProxyAnim::Exit(StateContext*, const StateMessage&) {
    Instance* player = Player();
    if (player && player->characterProxy) PHYS_ResumeCharacterProxy(player->characterProxy);
    owner->data.drawContactFlag = 0;
}
