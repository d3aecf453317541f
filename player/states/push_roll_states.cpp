/*
 * Lets the player push and pull a rigid body, or walk a ball along, through physics bodies and
 * joints that stand in for her. A local base state picks the body from an interaction slot,
 * records the grab and pushes a start state over itself; a working state follows, then a let-go
 * state that ends in ground movement. The working states build proxies and joints on entry, keep
 * them in the base and undo them on exit. Unhandled messages go down to the base, and its Process
 * can end the whole hold, so the working states check that it is still hers before going on.
 */
#include "player/states/push_roll_states.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "anim/anim_section.h"
#include "core/math/angles.h"
#include "core/math/matrix.h"
#include "core/resources/section_bounds.h"
#include "physics/character_proxy.h"
#include "physics/collision_geometry.h"
#include "physics/coupled_joints.h"
#include "physics/game_world.h"
#include "physics/joint_rows.h"
#include "physics/line_probes.h"
#include "physics/mass.h"
#include "physics/physics_joint.h"
#include "physics/physics_world.h"
#include "physics/rigid_body.h"
#include "physics/vector_ops.h"
#include "platform/host/host.h"
#include "player/look/look_at.h"
#include "player/motion/control_modes.h"
#include "player/motion/motion.h"
#include "player/motion/move_blend.h"
#include "player/player.h"
#include "player/player_alignment.h"
#include "player/player_anim.h"
#include "player/player_damage.h"
#include "player/player_input.h"
#include "player/player_machine.h"
#include "player/player_object.h"
#include "player/player_probes.h"
#include "player/player_stick.h"
#include "player/states/player_state_registry.h"
#include "player/states/state_routines.h"
#include "world/game_tracker.h"
#include "world/instance/instance.h"
#include "world/instance/instance_messages.h"
#include "world/messages/message_payloads.h"
#include "world/messages/message_ring.h"
#include "world/units/object_format.h"
#include "world/messages/message_catalogue.h"
#include "physics/instance_physics.h"

// Shared by both families, so one grab at a time. It holds the object's side of the grab, while
// the body pointer and the anchor in the body's frame sit in PlayerData.heldBody; the two setup
// routines fill both together, and a reader needs both to agree.
PlayerPushRecord g_playerPushRecord{};

namespace {

// PushBase and RollBase compare the local state's index with the first two before they cast, so
// these must stay the indices of the push base and the roll base.
constexpr int32_t kStatePush = 60, kStateRoll = 61, kStateGroundMove = 33;
constexpr int32_t kSlotPush = 27, kSlotRoll = 28;
constexpr int32_t kActionSlide = 189;
constexpr uint32_t kPushMoveFlags = 8;
constexpr int32_t kPushMotionMode = 3;
constexpr uint32_t kProbeGround = 0x442411E3;
// Distances from the anchor along the push direction. The free-space probe runs from 1 to 145,
// starting just off the face and reaching 10 beyond the proxy's centre at 135. The ground probe is
// separate: it goes 512 down from the ball's centre.
constexpr float kProbeFrom = 1.0f, kProbeTo = 145.0f, kProxyDistance = 135.0f, kGroundProbe = 512.0f;
// Compared with the horizontal length of a unit normal, which is the sine of its angle from the
// vertical: 0.05 is about 2.9 degrees, so only nearly level faces fall below it.
constexpr float kVerticalNormal = 0.05f;
// The first flag waives the speed and spin checks of pushing and the ground check of rolling; the
// second turns the stick's angle into a pure left or right.
constexpr uint32_t kObjectSteady = 0x100000, kObjectSidewaysOnly = 0x4000000;
constexpr float kHitTime = 7.0f;
// Weight gained per unit of timeMult, so the upper body goes from 0 to 1 in 4 units.
constexpr float kWeightRate = 0.25f;
constexpr uint8_t kProxyGeomFlags = 0x1F;
constexpr float kProxyBounce = 0.1f;
// The six controllers of her body segment the bases switch off: the types
// in the order of their mask bits.
constexpr int32_t kControllerTypes[6] = {38, 100, 32, 34, 8, 14};
// Two of the six types above. The roll base's exit turns them off before it restores the mask, so
// one that was off when she entered ends off even if it was switched on meanwhile.
constexpr int32_t kRollControllersOff[2] = {32, 8};

PlayerTuning Tuning() {
    return g_playerTuningBlock;
}

PlayerStateMachine* Machine() {
    return g_playerStateMachine;
}

Instance* Player() {
    return g_gameTracker.playerInstance.Get();
}

// Gives null when the state at the bottom is not the push base, which callers have to expect: an
// Exit may run when there is no such base to clean up.
PlayerStatePhysicsPushA* PushBase(const MachineState* state) {
    MachineState* local = state ? state->local : nullptr;
    return local && local->index == kStatePush ? static_cast<PlayerStatePhysicsPushA*>(local) : nullptr;
}

PlayerStatePhysicsPushB* RollBase(const MachineState* state) {
    MachineState* local = state ? state->local : nullptr;
    return local && local->index == kStateRoll ? static_cast<PlayerStatePhysicsPushB*>(local) : nullptr;
}

// Whether the base is still her local state (a hurt or a knock-back in its
// Process changes it).
bool StillBase(const PlayerObject* owner, const MachineState* base) {
    // Walks from the top of her stack to the bottom state and compares addresses. A null base
    // answers false, so a caller can pass on what PushBase or RollBase gave without testing it
    // first.
    const MachineState* s = owner ? owner->top : nullptr;
    while (s && s->below) s = s->below;
    return base && s == base;
}

// Called when the world has removed the joint that ties her to the body. With the pointer null,
// PLAYER_RestorePushedBody returns at once in the later Exit and does not write to a body that has
// gone.
void ForgetPushedBody(PlayerObject* owner) {
    PlayerData& d = owner->data;
    d.heldBody.body = nullptr;
    g_playerPushRecord.pushedBody = nullptr;
}

void ToGround() {
    if (PlayerStateMachine* machine = Machine()) PLAYER_SetState(machine, kStateGroundMove, 0);
}

void Replace(int32_t id) {
    PLAYER_ReplacePushedState(Machine(), id, 0);
}

Vector Up() {
    return Vector(0.0f, 0.0f, 1.0f, 0.0f);
}

// The conjugate is the inverse only for a unit quaternion; the conversions into a body's frame
// rest on that.
Quaternion Conj(const Quaternion& q) {
    return Quaternion(-q.x, -q.y, -q.z, q.w);
}

Vector ToWorld(const RigidBody* body, const Vector& local) {
    Vector out;
    body->orientation.RotateVector(&out, local);
    return PHYS_Add(out, body->position);
}

// Inverse of ToWorld. For a body at (100, 0, 0) with a quarter turn that takes x to y, the world
// point (100, 50, 0) has the offset (0, 50, 0) and becomes (50, 0, 0); ToWorld leads back to the
// same point.
Vector ToBody(const RigidBody* body, const Vector& world) {
    Vector out;
    Conj(body->orientation).RotateVector(&out, PHYS_Sub(world, body->position));
    return out;
}

Vector Flat(const Vector& v) {
    return Vector(v.x, v.y, 0.0f, 0.0f);
}

float FlatLength(const Vector& v) {
    return sqrtf(v.x * v.x + v.y * v.y);
}

Vector Facing(const Instance* player) {
    Vector f;
    MATH_DirectionFromHeading(&f, player ? player->rotation.z : 0.0f);
    return f;
}

// The joint removal callback: the player hears of the joint at once.
void PostJointRemoved(void*, PhysicsJoint* joint) {
    if (Instance* player = Player()) MSG_Post<kMsgJointRemoved>(player, joint);
}

// Makes a joint with no type yet; the caller has to initialise it as one. Null means there is no
// world or no joint left, and the working states then let go in their Process because the slot is
// empty.
PhysicsJoint* NewJoint() {
    PhysicsJoint* joint = g_gameWorld ? PHYS_CreateJoint(g_gameWorld) : nullptr;
    if (!joint) return nullptr;
    PHYS_SetJointData(joint, nullptr);
    PHYS_SetJointReleaseCallback(joint, PostJointRemoved);
    return joint;
}

// Takes the address of the slot and always leaves it null, so an Exit can call it for joints that
// were never made and a second call does nothing.
void DestroyJoint(PhysicsJoint** joint) {
    if (*joint && g_gameWorld) PHYS_DestroyJoint(g_gameWorld, *joint);
    *joint = nullptr;
}

void DestroyBody(RigidBody** body) {
    if (*body && g_gameWorld) PHYS_DestroyBody(g_gameWorld, *body);
    *body = nullptr;
}

// A sphere geometry for a proxy body, its user record naming her.
CollisionGeometry* NewProxyGeom(float radius, uintptr_t user[4]) {
    // The four user words live in the caller's array. Both callers pass the base state's geomUser,
    // which outlasts the pushed state that asks for the geometry.
    CollisionGeometry* g = g_gameWorld ? PHYS_CreateGeom(g_gameWorld) : nullptr;
    if (!g) return nullptr;
    PHYS_SetGeomSphere(g, radius);
    user[0] = reinterpret_cast<uintptr_t>(Player());
    user[1] = user[2] = user[3] = 0;
    PHYS_SetGeomData(g, user);
    PHYS_SetGeomFriction(g, 0.0f);
    PHYS_SetGeomBounce(g, kProxyBounce);
    PHYS_SetGeomFlags(g, kProxyGeomFlags);
    return g;
}

// A body of the mass with a solid sphere's inertia of the radius, damping
// 0, her as its user, placed with identity orientation.
RigidBody* NewProxyBody(float mass, float radius, const char* name, const Vector& at) {
    // The radius shapes the inertia only; no geometry is made here. It can therefore differ from
    // the radius of the sphere attached later, as it does for rolling.
    RigidBody* body = g_gameWorld ? PHYS_CreateBody(g_gameWorld) : nullptr;
    if (!body) return nullptr;
    MassProperties m;
    MASS_SetSphere(&m, mass, radius);
    PHYS_SetBodyMass(body, m);
    PHYS_SetBodyLinearDamping(body, 0.0f);
    PHYS_SetBodyAngularDamping(body, 0.0f);
    PHYS_SetBodyData(body, Player());
    PHYS_SetBodyName(body, name);
    PHYS_SetBodyPosition(body, at);
    PHYS_SetBodyQuaternion(body, Quaternion(0.0f, 0.0f, 0.0f, 1.0f));
    return body;
}

// Remembers which controllers were active before switching them off, one bit for each table entry.
// If only types 100 and 34 were active, bits 1 and 3 are set and the mask is 0xA. The mask is
// cleared first, so without an animation section the later restore switches nothing on.
void SwitchOffControllers(uint32_t* mask) {
    *mask = 0;
    AnimSection* section = PLAYER_BaseSection(Player());
    if (!section) return;
    const int32_t segment = Tuning().Get(kTuningBodySegment) & 0xFFFF;
    for (int32_t i = 0; i < 6; ++i) {
        if (section->IsControllerActive(segment, kControllerTypes[i])) *mask |= 1u << i;
        section->DeactivateController(segment, kControllerTypes[i]);
    }
}

// Only switches on what the mask names; a controller with a clear bit is left as it is, not
// switched off. The table order must match the one used when the mask was made.
void RestoreControllers(uint32_t mask) {
    AnimSection* section = PLAYER_BaseSection(Player());
    if (!section) return;
    const int32_t segment = Tuning().Get(kTuningBodySegment) & 0xFFFF;
    for (int32_t i = 0; i < 6; ++i)
        if (mask & (1u << i)) section->ActivateController(segment, kControllerTypes[i]);
}

void SetUpperWeight(float w) {
    if (AnimSection* upper = PLAYER_UpperSection(Player())) upper->weight = w;
}

// Fades the upper body in over the full-body animation: at a timeMult of 1 the weight goes 0.25,
// 0.5, 0.75, 1 and then stays, held by the minimum.
void RaiseUpperWeight() {
    if (AnimSection* upper = PLAYER_UpperSection(Player()))
        upper->weight = std::fmin(1.0f, upper->weight + kWeightRate * g_gameTracker.timeMult);
}

void Hands(bool on) {
    if (!gPlayer) return;
    for (LimbTargetController* hand : gPlayer->limbTargetControllers) {
        if (!hand) continue;
        if (on)
            hand->TurnOn();
        else
            hand->TurnOff();
    }
}

// A tuning animation on her section (0 full body, 1 upper body), unmirrored.
void PlayOnSection(int16_t anim, int32_t layer) {
    Instance* player = Player();
    if (player) PLAYER_PlayObjectAnim(player, anim, player, layer, -1, 0);
}

void MarkFirstLayer(bool on) {
    if (AnimSection* section = PLAYER_BaseSection(Player())) {
        if (on)
            section->MarkFirstLayer();
        else
            section->UnmarkFirstLayer();
    }
}

CharacterProxy* Proxy() {
    Instance* player = Player();
    return player ? player->characterProxy : nullptr;
}

void ClearProxyContacts() {
    if (CharacterProxy* proxy = Proxy()) PHYS_ClearCharacterProxyContacts(proxy);
}

// A missing instance or object gives 0, which reads as neither steady nor sideways-only.
uint32_t ObjectFlags(const Instance* instance) {
    return instance && instance->object ? instance->object->flags : 0;
}

// Her entry into either base: proxy shape, move flags, gravity, motion and
// control modes.
void EnterBase(const PlayerProxyShape* shape) {
    Instance* player = Player();
    PLAYER_SetCollisionProxyShape(shape);
    gPlayerMoveFlags = kPushMoveFlags;
    if (gPlayer) gPlayer->animLayers.fullBodyIndex = 0;
    if (player) PLAYER_SetGravity(player, kPhysGravity);
    gPlayerMotionMode = kPushMotionMode;
    if (player) PLAYER_SetControlMode(player, 0);
}

// What both bases answer alike: damage, knock-back and contact reports.
// Answers true when consumed.
bool HandleBaseCommon(StateMessage* message, uint8_t* hurt, uint8_t* knockedBack) {
    // Hits and knock-backs are only noted here in the base's two flags. The change of state waits
    // for the base's Process, so the states are not taken down in the middle of handling a
    // message.
    switch (message->code) {
        case kMsgPhysicalContact:
            // Contacts of her proxies are hers alone.
            return true;
        case kMsgHit: {
            const HitPayload* hit = MSG_Read<kMsgHit>(*message);
            if (!hit || !gPlayer) return false;
            const Instance* source = hit->source.Get();
            // The base takes only hits that have no source or name her as the source. A hit from
            // someone else, one that comes while reactions are barred or her hurt timer runs, one
            // with the top bit of byteH set and one of amount 0 are passed on unhandled.
            if ((source && source != Player()) || (gPlayerMoveFlags & PLAYERMOVE_NO_REACTION) ||
                gPlayer->hurtTimer != 0.0f || int8_t(hit->byteH) < 0 || hit->amount == 0.0f)
                return false;
            gPlayer->hitTimer = kHitTime;
            // Health is touched only while the game has it active, but the hurt flag below is
            // raised either way, so the hit still breaks her hold.
            if (g_gameTracker.gameFlags & kGameFlagHealthActive) PLAYER_ApplyDamage(hit->amount, hit->kind, hit);
            *hurt = 1;
            return true;
        }
        case kMsgKnockBack:
            *knockedBack = 1;
            return true;
        case kMsgAnimEnd:
        case kMsgStick:
        case 0:
            return true;
        default:
            return false;
    }
}

// The stick's angle off her facing, in degrees; ±90 for a sideways-only
// object.
float StickAngle(const Instance* player, const Vector& facing, uint32_t objectFlags) {
    PlayerStateMachine* machine = Machine();
    if (!machine || !gPlayer || !player) return 0.0f;
    Vector stick;
    MATH_DirectionFromHeading(&stick, PLAYER_GetStickWorldHeading(&machine->stick));
    // The magnitude is in units of 4096: 2048 gives a vector of length 0.5.
    stick = PHYS_Scale(stick, gPlayer->stickMagnitude / 4096.0f);
    // Up crossed with the facing gives her left: facing along x, the side is y. A positive angle
    // thus means a stick to her left.
    const Vector side = PHYS_Cross(Up(), facing);
    float angle = PLAYER_SignedAngleDeg(facing, side, stick);
    // The sign alone survives, so a small lean of -5 degrees becomes -90, and an exact 0 counts as
    // +90.
    if (objectFlags & kObjectSidewaysOnly) angle = angle < 0.0f ? -90.0f : 90.0f;
    return angle;
}

// The rise limit takes the absolute value, so it catches a falling body as well as a climbing one.
// Both comparisons are strict: a body exactly at a limit passes.
bool TooFast(const RigidBody* body, float horizontal, float vertical) {
    const Vector v = PHYS_GetBodyLinearVel(body);
    return FlatLength(v) > horizontal || fabsf(v.z) > vertical;
}

// The let-go states: ground movement when the animation ends; the stick,
// the use key and their own release keys are swallowed.
StateMessage* LetGoMessage(PlayerState* state, StateContext* context, StateMessage* message, uint32_t arm,
                           uint32_t fire) {
    // The arm and fire codes are swallowed because the base would answer them by replacing the
    // pushed state with this same let-go state, which would start its animation again.
    const uint32_t code = message->code;
    if (code == kMsgAnimEnd) {
        ToGround();
        return nullptr;
    }
    if (code == 0 || code == kMsgStick || code == MSG_ActionReleased(83) || code == arm || code == fire) return nullptr;
    return state->HandleMessageByBottom(context, message);
}

}  // namespace

// --- Shared routines --------------------------------------------------------------------

void PLAYER_OverridePushedBody(PushOverrides* saved, RigidBody* body, uint8_t bits, float angular, float linear,
                               float geomValue) {
    // Saves and replaces only the values whose bits are set; the other fields of the record stay
    // as they were. PLAYER_RestorePushedBody must therefore be given the same bits.
    if (!body) return;
    if (bits & kPushOverrideAngular) {
        saved->angularDamping = PHYS_GetBodyAngularDamping(body);
        PHYS_SetBodyAngularDamping(body, angular);
    }
    if (bits & kPushOverrideLinear) {
        saved->linearDamping = PHYS_GetBodyLinearDamping(body);
        PHYS_SetBodyLinearDamping(body, linear);
    }
    if (bits & kPushOverrideGeomValue) {
        int32_t n = 0;
        for (CollisionGeometry* g = body->geometries; g; g = g->nextInBody, ++n) {
            // The record has room for a fixed number of values. The walk stops before altering a
            // geometry whose old value could not be kept, so those beyond the limit keep their own
            // friction.
            if (n == kPushSavedGeoms) {
                char line[160];
                snprintf(line, sizeof line,
                         "WARNING: pushed body %s has more than %d geometries; the others keep their values\n",
                         body->name, kPushSavedGeoms);
                HOST_DebugOutput(line);
                break;
            }
            saved->geomValues[n] = PHYS_GetGeomFriction(g);
            PHYS_SetGeomFriction(g, geomValue);
        }
    }
}

// The null test covers a body that went away during the hold. Values go back by position in the
// body's geometry list, so the list must keep its order between the override and this call.
void PLAYER_RestorePushedBody(const PushOverrides* saved, RigidBody* body, uint8_t bits) {
    if (!body) return;
    if (bits & kPushOverrideAngular) PHYS_SetBodyAngularDamping(body, saved->angularDamping);
    if (bits & kPushOverrideLinear) PHYS_SetBodyLinearDamping(body, saved->linearDamping);
    if (bits & kPushOverrideGeomValue) {
        int32_t n = 0;
        for (CollisionGeometry* g = body->geometries; g && n < kPushSavedGeoms; g = g->nextInBody, ++n)
            PHYS_SetGeomFriction(g, saved->geomValues[n]);
    }
}

// Finds the face nearest to the point by measuring each coordinate against the box's half size,
// not by raw distance from the centre. In a box of 200 by 100 by 100 the local point (90, 48, 0)
// has the ratios 0.9, 0.96 and 0, so the y face wins although x is larger. The result is turned
// back into the world.
Vector PLAYER_BoxFaceNormal(const CollisionGeometry* geometry, const Vector& point) {
    const Quaternion q = PHYS_GetGeomQuaternion(geometry);
    Vector local;
    Conj(q).RotateVector(&local, PHYS_Sub(point, PHYS_GetGeomPosition(geometry)));
    const float c[3] = {local.x, local.y, local.z};
    const float half[3] = {geometry->shape.x * 0.5f, geometry->shape.y * 0.5f, geometry->shape.z * 0.5f};
    int32_t best = -1;
    float bestRatio = 0.0f;
    // Later axes win ties: walk from z back to x and keep the first largest.
    for (int32_t axis = 2; axis >= 0; --axis) {
        // An axis without a positive size, or one that is not a number, is left out before the
        // division.
        if (!(half[axis] > 0.0f)) continue;
        const float ratio = fabsf(c[axis] / half[axis]);
        if (best < 0 || ratio > bestRatio) {
            best = axis;
            bestRatio = ratio;
        }
    }
    float n[3] = {0.0f, 0.0f, 0.0f};
    // The sign of the coordinate picks which of the two opposite faces it is, 0 counting as the
    // positive one. If no axis was usable the normal stays zero.
    if (best >= 0) n[best] = c[best] < 0.0f ? -1.0f : 1.0f;
    Vector out;
    q.RotateVector(&out, Vector(n[0], n[1], n[2], 0.0f));
    return out;
}

// Works out in the world where she pushes and which way the face looks, then stores both in the
// body's frame so that they follow it as it moves and turns. With a null body the shared fields
// are still set, but the anchor and direction keep their old values.
void PLAYER_SetupPushRecord(PlayerHeldBody* record, Instance* instance, RigidBody* body, CollisionGeometry* geometry,
                            const Vector& point, const Vector& normal, const ModelMarker* marker) {
    INSTANCE_RefSet(&g_playerPushRecord.instance, instance);
    g_playerPushRecord.bodyData = body ? PHYS_GetBodyData(body) : nullptr;
    record->body = body;
    g_playerPushRecord.geometry = geometry;
    g_playerPushRecord.marker = marker;
    if (!body) return;
    Vector anchor, direction = normal;
    if (marker && instance) {
        Quaternion turn;
        turn.FromEuler(instance->rotation);
        Vector second;
        // The marker's second point is read as three floats from spare16 and written straight over
        // x, y and z, which have to stay next to each other in Vector.
        memcpy(&second.x, marker->spare16, 3 * sizeof(float));
        second.w = 0.0f;
        Vector a, b;
        turn.RotateVector(&a, Vector(marker->point[0], marker->point[1], marker->point[2], 0.0f));
        turn.RotateVector(&b, second);
        a = PHYS_Add(a, instance->position);
        b = PHYS_Add(b, instance->position);
        // Both marker points are in the world by now; she holds the middle between them.
        anchor = PHYS_Scale(PHYS_Add(a, b), 0.5f);
        const Vector segment = PHYS_Sub(b, a);
        // Only a segment at most 45 degrees from level gives a direction of its own. From (0, 0,
        // 0) to (0, 100, 0), the cross product with up gives +x; swapping the two points would
        // give -x, so their order decides the side she pushes from. A steeper segment keeps the
        // normal passed in.
        if (segment.z * segment.z <= segment.x * segment.x + segment.y * segment.y) {
            Vector across = PHYS_Cross(segment, Up());
            // Two coinciding points have no direction; the passed normal stands.
            if (PHYS_LengthSquared(across) > 0.0f) direction = PHYS_Unit(across);
        }
    } else {
        // Slides the contact point sideways along the face until it is level with the body's
        // centre, so that a straight push does not turn the body. Normal (1, 0, 0) gives the
        // tangent (0, -1, 0); with the point (50, 30, 20) and the body at the origin the shift is
        // 30 along it, and the anchor is (50, 0, 20). The height is unchanged.
        Vector tangent = PHYS_Cross(normal, Up());
        if (PHYS_LengthSquared(tangent) > 0.0f) tangent = PHYS_Unit(tangent);
        anchor = PHYS_Add(point, PHYS_Scale(tangent, PHYS_Dot(tangent, PHYS_Sub(body->position, point))));
    }
    anchor.w = direction.w = 0.0f;
    record->localPoint = ToBody(body, anchor);
    // A direction is only rotated; taking off the body's position as for the anchor would spoil
    // it.
    Conj(body->orientation).RotateVector(&record->localDirection, direction);
}

// The anchor is the point of the ball's surface along the contact normal, kept in the ball's own
// frame, so it turns as the ball rolls. Without a geometry the radius is 0 and the anchor is the
// centre. There is no marker for a ball.
void PLAYER_SetupRollRecord(PlayerHeldBody* record, Instance* instance, RigidBody* body, CollisionGeometry* geometry,
                            const Vector& normal) {
    INSTANCE_RefSet(&g_playerPushRecord.instance, instance);
    g_playerPushRecord.bodyData = body ? PHYS_GetBodyData(body) : nullptr;
    record->body = body;
    g_playerPushRecord.geometry = geometry;
    g_playerPushRecord.marker = nullptr;
    if (!body) return;
    const float r = geometry ? PHYS_GetGeomRadius(geometry) : 0.0f;
    record->localPoint = ToBody(body, PHYS_Add(body->position, PHYS_Scale(normal, r)));
    Conj(body->orientation).RotateVector(&record->localDirection, normal);
}

Vector PLAYER_PushAnchor(const PlayerHeldBody& record) {
    return record.body ? ToWorld(record.body, record.localPoint) : Vector(0.0f, 0.0f, 0.0f, 0.0f);
}

Vector PLAYER_PushDirection(const PlayerHeldBody& record) {
    Vector out(0.0f, 0.0f, 0.0f, 0.0f);
    if (record.body) record.body->orientation.RotateVector(&out, record.localDirection);
    return out;
}

// Gives both hands a world target each time it runs, so they follow the moving object. With a
// marker the targets come from its two points; otherwise they are laid out around the anchor on
// the pushed face.
void PLAYER_UpdatePushHandTargets() {
    if (!gPlayer) return;
    const PlayerHeldBody& r = gPlayer->heldBody;
    LimbTargetController* const* hands = gPlayer->limbTargetControllers;
    const PlayerTuning t = Tuning();
    Vector target[2];
    const Instance* object = INSTANCE_RefGet(&g_playerPushRecord.instance);
    if (g_playerPushRecord.marker && object) {
        const float* offset = static_cast<const float*>(t.At(kTuningPushMarkerOffset.offset));
        Matrix turn;
        // The object's first matrix is preferred, as it is the pose already worked out for it; the
        // angles serve when there are no matrices.
        if (object->matrices)
            turn = object->matrices[0];
        else
            turn.FromEulerZYX(object->rotation);
        Vector second;
        memcpy(&second.x, g_playerPushRecord.marker->spare16, 3 * sizeof(float));
        const Vector points[2] = {Vector(g_playerPushRecord.marker->point[0], g_playerPushRecord.marker->point[1], g_playerPushRecord.marker->point[2], 0.0f), second};
        for (int32_t i = 0; i < 2; ++i) {
            // The tuning offset is added before the rotation, so it is measured in the object's
            // frame and turns with it.
            const Vector p(points[i].x + offset[0], points[i].y + offset[1], points[i].z + offset[2], 0.0f);
            MATH_TransformDirection(&target[i], turn, p);
            target[i] = PHYS_Add(target[i], object->position);
        }
    } else {
        if (!r.body) return;
        const Vector a = PLAYER_PushAnchor(r), n = PLAYER_PushDirection(r);
        // Builds axes on the face: u is up with its part along the normal taken out, s the
        // sideways axis. For the normal (1, 0, 0), u is (0, 0, 1) and s is (0, 1, 0). On a level
        // face u and s are zero, and both targets fall on the anchor moved by the depth alone.
        Vector u = PHYS_Sub(Up(), PHYS_Scale(n, PHYS_Dot(Up(), n)));
        if (PHYS_LengthSquared(u) > 0.0f) u = PHYS_Unit(u);
        Vector s = PHYS_Cross(u, n);
        if (PHYS_LengthSquared(s) > 0.0f) s = PHYS_Unit(s);
        const float depth = t.Get(kTuningPushHandDepth);
        target[0] = PHYS_Add(a, PHYS_Add(PHYS_Scale(s, t.Get(kTuningPushHandLeftSide)),
                                         PHYS_Add(PHYS_Scale(u, t.Get(kTuningPushHandLeftUp)), PHYS_Scale(n, depth))));
        target[1] = PHYS_Add(a, PHYS_Add(PHYS_Scale(s, t.Get(kTuningPushHandRightSide)),
                                         PHYS_Add(PHYS_Scale(u, t.Get(kTuningPushHandRightUp)), PHYS_Scale(n, depth))));
    }
    for (int32_t i = 0; i < 2; ++i)
        if (hands[i]) hands[i]->SetTarget(target[i]);
}

// Despite its name, the force argument is the velocity wanted at the anchor. A quarter of the gap
// to the present velocity, times the mass, becomes the force, cut to mass times the tuning limit.
// With mass 100, 20 wanted and 8 present, that is 0.25 * 100 * 12 = 300; a limit of 2 cuts it to
// 200.
void PLAYER_ApplyPushForce(RigidBody* body, const Vector& anchor, const Vector& force, bool slide) {
    if (!body) return;
    const float mass = PHYS_GetBodyMass(body);
    const Vector v = PHYS_GetBodyPointVelocity(body, anchor);
    Vector g = PHYS_Scale(PHYS_Sub(force, v), 0.25f * mass);
    // Only level pushing: gravity and contacts are left to decide the body's vertical motion.
    g.z = 0.0f;
    g.w = 0.0f;
    const float limit = mass * Tuning().Get(kTuningPushForceLimit);
    const float length = sqrtf(PHYS_LengthSquared(g));
    // Scaling the whole vector keeps its direction, which cutting each axis by itself would not.
    if (length > limit && length > 0.0f) g = PHYS_Scale(g, limit / length);
    // Sliding pushes through the centre and then stops the spin, so the body moves without
    // turning. Otherwise the force acts at the anchor, where a push off the centre line also turns
    // it.
    if (slide)
        PHYS_AddBodyForce(body, g);
    else
        PHYS_AddBodyForceAtPoint(body, g, anchor);
    PHYS_EnableBody(body);
    if (slide) PHYS_SetBodyAngularVel(body, Vector(0.0f, 0.0f, 0.0f, 0.0f));
}

// Shows her effort: the upper body is blended by the gap between wanted and present velocity, so
// it eases off as the object reaches its speed. The previous point is kept by the calling state
// and limits how far the blend moves in one frame.
void PLAYER_UpdatePushBlend(RigidBody* body, const Vector& anchor, const Vector& force, Vector* previous) {
    Instance* player = Player();
    if (!body || !player) return;
    const PlayerTuning t = Tuning();
    const Vector d = PHYS_Sub(force, PHYS_GetBodyPointVelocity(body, anchor));
    const Vector facing = Facing(player), side = PHYS_Cross(Up(), facing);
    const float fx = PHYS_Dot(d, facing), fy = PHYS_Dot(d, side);
    // A quarter turn: (x, y) -> (-y, x).
    const float scale = t.Get(kTuningPushForce);
    // With a gap of 50 forward and -25 to the side and a scale of 100, the point is (0.25, 0.5).
    // The clamp below keeps it within the blend's range of -1 to 1.
    float x = scale != 0.0f ? -fy / scale : 0.0f, y = scale != 0.0f ? fx / scale : 0.0f;
    x = std::fmax(-1.0f, std::fmin(1.0f, x));
    y = std::fmax(-1.0f, std::fmin(1.0f, y));
    const float step = t.Get(kTuningPushBlendStep) * g_gameTracker.timeMult;
    const float dx = x - previous->x, dy = y - previous->y, far = sqrtf(dx * dx + dy * dy);
    // Moves along the straight line to the new point, at most one step. From (0, 0) to (0.25, 0.5)
    // the distance is 0.559, so a step of 0.1 reaches about (0.045, 0.089).
    if (far > step && far > 0.0f) {
        x = previous->x + dx * step / far;
        y = previous->y + dy * step / far;
    }
    previous->x = x;
    previous->y = y;
    AnimSection* upper = PLAYER_UpperSection(player);
    if (!upper) return;
    const int16_t anim = t.Get(kTuningPushAnim);
    // Started only when another animation is on the section; playing it on each call would hold it
    // at its beginning.
    if (upper->GetAnimId() != anim) PlayOnSection(anim, 1);
    upper->weightParams[0] = x;
    upper->weightParams[1] = y;
}

// Unlike the push blend, this follows the actual velocity of the ball at the anchor, so her arms
// go with the surface under her hands. The step limit is shared with pushing.
void PLAYER_UpdateRollBlend(RigidBody* ball, const Vector& facing, Vector* previous) {
    Instance* player = Player();
    if (!ball || !player || !gPlayer) return;
    const PlayerTuning t = Tuning();
    const Vector side = PHYS_Cross(Up(), facing);
    const Vector v = PHYS_GetBodyPointVelocity(ball, PLAYER_PushAnchor(gPlayer->heldBody));
    Vector point;
    const Vector up = Up();
    PLAYER_DirectionBlendPoint(&point, &v, t.Get(kTuningRollBlendScale), &facing, &side, &up);
    const float step = t.Get(kTuningPushBlendStep) * g_gameTracker.timeMult;
    const float dx = point.x - previous->x, dy = point.y - previous->y, far = sqrtf(dx * dx + dy * dy);
    if (far > step && far > 0.0f) {
        point.x = previous->x + dx * step / far;
        point.y = previous->y + dy * step / far;
    }
    previous->x = point.x;
    previous->y = point.y;
    AnimSection* upper = PLAYER_UpperSection(player);
    if (!upper) return;
    const int16_t anim = t.Get(kTuningRollAnim);
    if (upper->GetAnimId() != anim) PlayOnSection(anim, 1);
    upper->weightParams[0] = point.x;
    upper->weightParams[1] = point.y;
    // Speeds below 1 count as 1, so the animation does not stop with the ball. With a factor of
    // 0.02, a speed of 30 plays at 0.6 and a resting ball at 0.02.
    upper->SetPlaybackRate(std::fmax(1.0f, sqrtf(PHYS_LengthSquared(v))) * t.Get(kTuningRollRateFactor));
}

// Spreads the way evenly over the time left by taking dt / remaining of what is still to go. With
// 10 units, a dt of 1 and 90 to cover, remaining becomes 9 and she moves 10; each further call
// moves 10 too, and the ninth snaps to the target.
void PLAYER_StepAlignMove(PlayerStatePhysicsRollStart::Align* a) {
    const float dt = g_gameTracker.timeMult;
    a->remaining -= dt;
    // Snapping once a single step is left makes her arrive exactly and keeps the division below
    // away from zero and negative time.
    if (a->remaining <= dt) {
        a->position = a->target;
        a->heading = a->targetHeading;
        a->done = 1;
        return;
    }
    const Vector step = PHYS_Scale(PHYS_Sub(a->target, a->position), dt / a->remaining);
    a->position = PHYS_Add(a->position, step);
    // The heading takes the same fraction of the shorter way round, so the turn ends together with
    // the walk.
    const float difference = fabsf(MATH_WrapAnglePi(a->targetHeading - a->heading));
    MATH_TurnAngleToward(&a->heading, a->targetHeading, dt * difference / a->remaining);
}

// Compares the body's up axis with its attitude when she grabbed it, so an object that already
// stood at a slant starts at 0. Turning about its own up axis is no tilt either. The lean is split
// into one along the push direction and one across it, with limits in degrees.
bool PLAYER_IsPushedTilted(const RigidBody* body, const Quaternion& grabOrientation, const Vector& direction) {
    if (!body) return false;
    const PlayerTuning t = Tuning();
    // The body's up axis now, in its frame at grab time.
    Vector up;
    body->orientation.RotateVector(&up, Up());
    Vector then;
    Conj(grabOrientation).RotateVector(&then, up);
    // Towards her (along the push direction) and across it, in the grab frame.
    Vector along;
    Conj(grabOrientation).RotateVector(&along, Flat(direction));
    if (PHYS_LengthSquared(along) > 0.0f) along = PHYS_Unit(Flat(along));
    const Vector across = PHYS_Cross(Up(), along);
    // Positive means leaning toward her side. An up axis of 0.342 along and 0.940 up gives 20
    // degrees, which is tested against the forward limit; its negative is tested against the back
    // limit.
    const float forward = atan2f(PHYS_Dot(then, along), then.z);
    // The absolute value lets one limit serve for both sides.
    const float sideways = atan2f(fabsf(PHYS_Dot(then, across)), then.z);
    return forward > t.Get(kTuningPushTiltForward) * kMathRadiansPerDegree || -forward > t.Get(kTuningPushTiltBack) * kMathRadiansPerDegree ||
           sideways > t.Get(kTuningPushTiltSide) * kMathRadiansPerDegree;
}

bool PLAYER_IsPushedTooFast(const RigidBody* body) {
    return body && TooFast(body, Tuning().Get(kTuningPushSpeedLimit), Tuning().Get(kTuningPushRiseLimit));
}

bool PLAYER_IsPushedSpinning(const RigidBody* body) {
    return body && sqrtf(PHYS_LengthSquared(PHYS_GetBodyAngularVel(body))) > Tuning().Get(kTuningPushSpinLimit);
}

// Catches a proxy flung about by the weld or by its contacts even when the object itself is still
// slow. No proxy counts as not too fast.
bool PLAYER_IsProxyTooFast(const RigidBody* proxy) {
    if (!proxy) return false;
    return sqrtf(PHYS_LengthSquared(PHYS_GetBodyLinearVel(proxy))) > Tuning().Get(kTuningPushProxySpeedLimit) ||
           sqrtf(PHYS_LengthSquared(PHYS_GetBodyAngularVel(proxy))) > Tuning().Get(kTuningPushProxySpinLimit);
}

bool PLAYER_IsRolledTooFast(const RigidBody* body) {
    return body && TooFast(body, Tuning().Get(kTuningRollSpeedLimit), Tuning().Get(kTuningRollRiseLimit));
}

// Only objects held by a marker can be slid; the marker is cleared as she lets go.
bool PLAYER_IsSlideModeHeld() {
    return gPlayer && g_playerPushRecord.marker && PLAYER_IsActionDown(kActionSlide);
}

Vector PLAYER_PushForceForAngle(float angle, float magnitude, float frontWidth, float backWidth,
                                const Vector& direction) {
    // Turns the widths of the front and back sectors into angles off her facing. Widths of 90 and
    // 90 give 45, -45, 135 and -135; what lies between the sectors is the sides.
    const float limits[4] = {frontWidth * 0.5f, -frontWidth * 0.5f, 180.0f - backWidth * 0.5f,
                             backWidth * 0.5f - 180.0f};
    Vector force;
    PLAYER_PushPullDirection(&force, angle, magnitude, PLAYER_ClassifyPushForce(angle, limits), direction, limits);
    return force;
}

// --- Local 60: the push base -------------------------------------------------------------

void PlayerStatePhysicsPushA::Enter(StateContext*, const StateMessage&) {
    PlayerData& d = owner->data;
    EnterBase(Tuning().Get(kTuningPushShape).Get());
    // Done before the early returns below, because Exit restores from this mask however she
    // leaves.
    SwitchOffControllers(&controllerMask);
    joint = nullptr;
    proxy = nullptr;
    proxyGeom = nullptr;
    releaseArmed = hurt = knockedBack = 0;
    d.drawContactFlag = 1;
    const ReachSlot slot = d.interactionSlots[kSlotPush];
    Vector normal = slot.contactNormal;
    // For a box the reported contact normal, which can come from an edge or corner, gives way to
    // the normal of the face she touches.
    if (slot.geometry && PHYS_GetGeomType(slot.geometry) == kGeomBox)
        normal = PLAYER_BoxFaceNormal(slot.geometry, slot.contactPoint);
    float distanceSq = 0.0f;
    const ModelMarker* marker = slot.instance ? PLAYER_FindNearestGrabMarker(slot.instance, &distanceSq) : nullptr;
    const float reach = Tuning().Get(kTuningGrabMarkerReach);
    // An object that has markers can only be held at one of them: when the nearest is out of reach
    // she gives up and does not fall back to the contact point.
    if (marker && distanceSq >= reach * reach) {
        ToGround();
        return;
    }
    // A nearly level face, a top or an underside, offers nothing to push against sideways. A
    // marker brings its own direction, so it is exempt.
    if (!marker && FlatLength(PHYS_Cross(normal, Up())) < kVerticalNormal) {
        ToGround();
        return;
    }
    RigidBody* body = slot.geometry ? PHYS_GetGeomBody(slot.geometry) : nullptr;
    if (!body) {
        ToGround();
        return;
    }
    // The record has to be filled before the start state is pushed, since that state's Enter
    // already reads the held body and sets the hand targets from it.
    PLAYER_SetupPushRecord(&d.heldBody, slot.instance, body, slot.geometry, slot.contactPoint, normal, marker);
    if (PlayerStateMachine* machine = Machine()) machine->PushState(owner, g_playerStatePushPullStartId, 0);
}

StateMessage* PlayerStatePhysicsPushA::HandleMessage(StateContext*, StateMessage* message) {
    switch (message->code) {
        case kMsgJointRemoved:
            // The weld is only ever removed by the world when the pushed
            // body goes (the proxy is ours): the body goes with it.
            if (MSG_Read<kMsgJointRemoved>(*message) == joint) {
                joint = nullptr;
                ForgetPushedBody(owner);
            }
            return nullptr;
        case MSG_ActionReleased(205):
            // Letting go takes two steps: 205 must first be released, and only then does a press
            // of 206 count. This keeps the press that began the hold from ending it at once.
            releaseArmed = 1;
            return nullptr;
        case MSG_ActionPressed(206):
            if (releaseArmed) Replace(g_playerStateAnimToMoveBId);
            return nullptr;
        case kMsgRestorePushedState:
            Replace(g_playerStateAnimToMoveBId);
            return nullptr;
        default:
            return HandleBaseCommon(message, &hurt, &knockedBack) ? nullptr : message;
    }
}

void PlayerStatePhysicsPushA::Process(StateContext*, uintptr_t) {
    // Where a noted hit or knock-back takes effect. The pushed state calls this from its own
    // Process, and may find that the base is no longer hers when it returns.
    if (hurt || knockedBack) ToGround();
}

void PlayerStatePhysicsPushA::Exit(StateContext*, const StateMessage&) {
    RestoreControllers(controllerMask);
    MarkFirstLayer(false);
    owner->data.drawContactFlag = 0;
    SetUpperWeight(0.0f);
    // Hands go on in the start state and are not turned off by the pushed states' exits, so this
    // covers every way out, the let-go included.
    Hands(false);
}

// --- Global 99: taking hold ------------------------------------------------------------

void PlayerStatePushPullStart::Enter(StateContext*, const StateMessage&) {
    PlayerData& d = owner->data;
    ClearProxyContacts();
    // Set only while she takes hold; this state's Exit clears it before pushing begins.
    g_playerPushRecord.pushedBody = d.heldBody.body;
    MarkFirstLayer(false);
    Vector stand;
    Matrix turn;
    if (PLAYER_GetHangPoint(&stand, &turn)) {
        Quaternion q;
        q.FromMatrix(turn);
        PLAYER_SetAlignTarget(q, stand);
        // The stand point is kept in the body's frame, so the check at the end of the animation
        // measures against the object's place then, not its place now.
        if (PlayerStatePhysicsPushA* base = PushBase(this)) base->standPoint = ToBody(d.heldBody.body, stand);
    }
    const int16_t anim = Tuning().Get(kTuningPushTakeHoldAnim);
    PlayOnSection(anim, 0);
    PlayOnSection(anim, 1);
    PLAYER_UpdatePushHandTargets();
    Hands(true);
}

StateMessage* PlayerStatePushPullStart::HandleMessage(StateContext* context, StateMessage* message) {
    switch (message->code) {
        case kMsgAnimEnd: {
            PlayerData& d = owner->data;
            PlayerStatePhysicsPushA* base = PushBase(this);
            Instance* player = Player();
            RigidBody* body = d.heldBody.body;
            if (base && player && body) {
                // Before the pushing starts, three things are checked again, as the object may
                // have moved during the animation: she is near the stand point on the level, near
                // it in height, and the space where she and the proxy will be is free. If one
                // fails she goes back to ground movement.
                const Vector stand = ToWorld(body, base->standPoint);
                const Vector off = PHYS_Sub(stand, player->position);
                const PlayerTuning t = Tuning();
                if (FlatLength(off) <= t.Get(kTuningPushReachHorizontal) &&
                    fabsf(off.z) <= t.Get(kTuningPushReachVertical)) {
                    const Vector a = PLAYER_PushAnchor(d.heldBody), n = PLAYER_PushDirection(d.heldBody);
                    LineHit hit{};
                    if (!PHYS_LineQuery(kProbeMaskCharacter, PHYS_Add(a, PHYS_Scale(n, kProbeFrom)),
                                        PHYS_Add(a, PHYS_Scale(n, kProbeTo)), &hit, player)) {
                        Replace(g_playerStatePushPullId);
                        return nullptr;
                    }
                }
            }
            ToGround();
            return nullptr;
        }
        case 0:
        case kMsgStick:
        case MSG_ActionReleased(83):
            return nullptr;
        default:
            return HandleMessageByBottom(context, message);
    }
}

void PlayerStatePushPullStart::Process(StateContext* context, uintptr_t word) {
    RaiseUpperWeight();
    ProcessByBottom(context, word);
}

void PlayerStatePushPullStart::Exit(StateContext*, const StateMessage&) {
    g_playerPushRecord.pushedBody = nullptr;
    MarkFirstLayer(true);
}

// --- Global 98: pushing and pulling -------------------------------------------------------

void PlayerStatePushPull::Enter(StateContext*, const StateMessage&) {
    PlayerData& d = owner->data;
    PlayerStatePhysicsPushA* base = PushBase(this);
    ClearProxyContacts();
    // From here her own character proxy is passive and a sphere welded to the object takes her
    // place; Exit resumes it.
    if (CharacterProxy* p = Proxy()) PHYS_SetCharacterProxyPassive(p);
    MarkFirstLayer(true);
    RigidBody* body = d.heldBody.body;
    // Leaving early keeps the joint slot null, and the first Process then changes to the let-go.
    if (!base || !body) return;
    // The reference for the tilt check, taken as pushing starts.
    base->grabOrientation = body->orientation;
    const PlayerTuning t = Tuning();
    const float radius = t.Get(kTuningPushProxyRadius);
    const Vector anchor = PLAYER_PushAnchor(d.heldBody), direction = PLAYER_PushDirection(d.heldBody);
    base->proxyGeom = NewProxyGeom(radius, base->geomUser);
    if (base->proxyGeom) {
        // The proxy's mass is a share of the object's, so the weld joins bodies of related weight
        // whatever is pushed.
        base->proxy = NewProxyBody(PHYS_GetBodyMass(body) * t.Get(kTuningPushProxyMass), radius, "pushPullProxy",
                                   PHYS_Add(anchor, PHYS_Scale(direction, kProxyDistance)));
        if (!base->proxy) {
            // No body took the geometry over, so it has to be destroyed here; after the attach it
            // goes with its body.
            PHYS_DestroyGeom(g_gameWorld, base->proxyGeom);
            base->proxyGeom = nullptr;
        } else {
            PHYS_AttachGeom(base->proxy, base->proxyGeom);
            base->joint = NewJoint();
            if (base->joint) {
                // The weld makes object and proxy move as one, so an obstacle behind her stops a
                // pull just as one ahead stops a push.
                PHYS_InitFixedJoint(base->joint, base->proxy, body, anchor);
                PHYS_SetJointIterations(base->joint, t.Get(kTuningPushIterations));
            }
        }
    }
    // The overrides stand even when a pool ran out: the Exit gives them back.
    PLAYER_OverridePushedBody(&base->saved, body, t.Get(kTuningPushOverrides), t.Get(kTuningPushAngularDamping),
                              t.Get(kTuningPushLinearDamping), t.Get(kTuningPushGeomValue));
    blendPoint = Vector(0.0f, 0.0f, 0.0f, 0.0f);
    movePair = Vector(0.5f, 0.5f, 0.0f, 0.0f);
    PLAYER_UpdatePushHandTargets();
    Hands(true);
}

StateMessage* PlayerStatePushPull::HandleMessage(StateContext* context, StateMessage* message) {
    switch (message->code) {
        case 0:
        case kMsgStick:
        // The end of an animation means nothing here; she holds on until a check fails, she lets
        // go or the base ends it.
        case kMsgAnimEnd:
        case MSG_ActionReleased(83):
            return nullptr;
        default:
            return HandleMessageByBottom(context, message);
    }
}

void PlayerStatePushPull::Process(StateContext* context, uintptr_t word) {
    RaiseUpperWeight();
    // The base goes first, as a noted hit can take her to the ground there. The base's members
    // must not be used until the check below has passed.
    ProcessByBottom(context, word);
    PlayerStatePhysicsPushA* base = PushBase(this);
    PlayerStateMachine* machine = Machine();
    if (!machine || !StillBase(owner, base)) return;
    PlayerData& d = owner->data;
    Instance* player = Player();
    RigidBody* body = d.heldBody.body;
    PLAYER_UpdatePushHandTargets();
    // The weld is missing if it could not be made on entry or if the world has removed it.
    if (!base->joint || !body || !player) {
        Replace(g_playerStateAnimToMoveBId);
        return;
    }
    const Vector anchor = PLAYER_PushAnchor(d.heldBody), direction = PLAYER_PushDirection(d.heldBody);
    if (PLAYER_IsPushedTilted(body, base->grabOrientation, direction)) {
        Replace(g_playerStateAnimToMoveBId);
        return;
    }
    const uint32_t flags = ObjectFlags(INSTANCE_RefGet(&g_playerPushRecord.instance));
    // Steady objects skip all three limits, though not the tilt check above.
    if (!(flags & kObjectSteady) &&
        (PLAYER_IsPushedTooFast(body) || PLAYER_IsPushedSpinning(body) || PLAYER_IsProxyTooFast(base->proxy))) {
        Replace(g_playerStateAnimToMoveBId);
        return;
    }
    if (base->proxy) PHYS_AddBodyForce(base->proxy, Vector(0.0f, 0.0f, 3.0f, 0.0f));
    const PlayerTuning t = Tuning();
    const Vector facing = Facing(player);
    const float angle = StickAngle(player, facing, flags);
    // The direction points from the object toward her; the sector the stick falls in decides
    // whether the result pushes, pulls or goes sideways.
    Vector force = PLAYER_PushForceForAngle(angle, t.Get(kTuningPushForce), t.Get(kTuningPushSectorFront),
                                            t.Get(kTuningPushSectorBack), direction);
    const bool slide = PLAYER_IsSlideModeHeld();
    // Takes out the part along her facing: facing (1, 0, 0), a force of (3, 4, 0) becomes (0, 4,
    // 0), so a slid object goes only sideways.
    if (slide) force = PHYS_Sub(force, PHYS_Scale(facing, PHYS_Dot(force, facing)));
    PLAYER_ApplyPushForce(body, anchor, force, slide);
    if (base->proxy) {
        const MoveAnimParams params{t.Get(kTuningPushForce), t.Get(kTuningPushBlendSpeed), t.Get(kTuningPushIdleAnim),
                                    t.Get(kTuningPushMoveAnim), t.Get(kTuningPushRateBySpeed),
                                    t.Get(kTuningPushRateBySide)};
        // Her legs follow the proxy's real motion, not the stick, so they slow when the object is
        // blocked.
        const Vector v = PHYS_GetBodyPointVelocity(base->proxy, base->proxy->position);
        PLAYER_UpdateMoveAnimation(&v, &movePair, &params);
    }
    PLAYER_UpdatePushBlend(body, anchor, force, &blendPoint);
}

void PlayerStatePushPull::Exit(StateContext*, const StateMessage&) {
    PlayerData& d = owner->data;
    if (CharacterProxy* p = Proxy()) PHYS_ResumeCharacterProxy(p);
    if (PlayerStatePhysicsPushA* base = PushBase(this)) {
        // Uses the same tuning bits as the override on entry. The held body may be null by now, in
        // which case nothing is restored.
        PLAYER_RestorePushedBody(&base->saved, d.heldBody.body, Tuning().Get(kTuningPushOverrides));
        SetUpperWeight(0.0f);
        // The joint goes before the proxy it is attached to.
        DestroyJoint(&base->joint);
        // The body takes its geometry with it.
        DestroyBody(&base->proxy);
        base->proxyGeom = nullptr;
    }
    g_playerPushRecord.marker = nullptr;
}

// --- Global 100: letting go of the pushed object ------------------------------------------

void PlayerStateAnimToMoveB::Enter(StateContext*, const StateMessage&) {
    PlayOnSection(Tuning().Get(kTuningPushLetGoAnim), 0);
    // She can let go while still taking hold, and then the pushing state's Exit, which also clears
    // the marker, has never run.
    g_playerPushRecord.marker = nullptr;
}

StateMessage* PlayerStateAnimToMoveB::HandleMessage(StateContext* context, StateMessage* message) {
    return LetGoMessage(this, context, message, MSG_ActionReleased(205), MSG_ActionPressed(206));
}

void PlayerStateAnimToMoveB::Process(StateContext* context, uintptr_t word) {
    ProcessByBottom(context, word);
}

// --- Local 61: the roll base -------------------------------------------------------------

void PlayerStatePhysicsPushB::Enter(StateContext*, const StateMessage&) {
    PlayerData& d = owner->data;
    EnterBase(Tuning().Get(kTuningRollShape).Get());
    SwitchOffControllers(&controllerMask);
    const ReachSlot slot = d.interactionSlots[kSlotRoll];
    RigidBody* body = slot.geometry ? PHYS_GetGeomBody(slot.geometry) : nullptr;
    // Cleared before the walk-up is pushed: what it and the roll make is
    // kept here.
    anchorJoint = ballJoint = angularJoint = hingeJoint = nullptr;
    proxy = pivot = nullptr;
    proxyGeom = nullptr;
    releaseArmed = hurt = knockedBack = 0;
    // The test comes after the slots are cleared, so that leaving here gives Exit and any later
    // reader null pointers.
    if (!body) {
        ToGround();
        return;
    }
    PLAYER_SetupRollRecord(&d.heldBody, slot.instance, body, slot.geometry, slot.contactNormal);
    g_playerPushRecord.pushedBody = body;
    ClearProxyContacts();
    if (PlayerStateMachine* machine = Machine()) machine->PushState(owner, g_playerStatePhysicsRollStartId, 0);
}

StateMessage* PlayerStatePhysicsPushB::HandleMessage(StateContext*, StateMessage* message) {
    switch (message->code) {
        case kMsgJointRemoved: {
            PhysicsJoint* gone = MSG_Read<kMsgJointRemoved>(*message);
            // The ball joint goes with the ball (the pivot is ours).
            if (gone && gone == ballJoint) ForgetPushedBody(owner);
            // Empties whichever slot held the joint. Rolling needs all four, so its next Process
            // finds one missing and lets go.
            for (PhysicsJoint** j : {&anchorJoint, &ballJoint, &angularJoint, &hingeJoint})
                if (*j == gone) *j = nullptr;
            return nullptr;
        }
        case MSG_ActionReleased(207):
            // The same two steps as for pushing: a release of 207 arms, and a press of 208 then
            // lets go.
            releaseArmed = 1;
            return nullptr;
        case MSG_ActionPressed(208):
            if (releaseArmed) Replace(g_playerStateAnimToMoveAId);
            return nullptr;
        default:
            return HandleBaseCommon(message, &hurt, &knockedBack) ? nullptr : message;
    }
}

void PlayerStatePhysicsPushB::Process(StateContext*, uintptr_t) {
    if (hurt || knockedBack) ToGround();
}

void PlayerStatePhysicsPushB::Exit(StateContext*, const StateMessage&) {
    if (AnimSection* section = PLAYER_BaseSection(Player())) {
        const int32_t segment = Tuning().Get(kTuningBodySegment) & 0xFFFF;
        // Has to come before the restore, which would otherwise be undone for these two types.
        for (int32_t type : kRollControllersOff)
            if (section->IsControllerActive(segment, type)) section->DeactivateController(segment, type);
    }
    RestoreControllers(controllerMask);
    MarkFirstLayer(false);
}

// --- Global 96: walking up to the ball ------------------------------------------------------

void PlayerStatePhysicsRollStart::Enter(StateContext*, const StateMessage&) {
    PlayerData& d = owner->data;
    ClearProxyContacts();
    g_playerPushRecord.pushedBody = d.heldBody.body;
    MarkFirstLayer(false);
    // The time for the walk-up, in units of timeMult; StepAlignMove counts it down.
    align.remaining = 10.0f;
    align.done = 0;
    const int16_t anim = Tuning().Get(kTuningRollWalkAnim);
    PlayOnSection(anim, 0);
    PlayOnSection(anim, 1);
    Instance* player = Player();
    if (player && d.heldBody.body) {
        const Vector offset = Flat(PHYS_Sub(d.heldBody.body->position, player->position));
        // The target is the ball's x and y at her own height.
        PLAYER_SetAlignTarget(Quaternion(0.0f, 0.0f, 0.0f, 1.0f), PHYS_Add(player->position, offset));
    }
}

StateMessage* PlayerStatePhysicsRollStart::HandleMessage(StateContext* context, StateMessage* message) {
    switch (message->code) {
        case kMsgAnimEnd:
            // Rolling begins at whichever comes first, the end of this animation or the arrival
            // found in Process.
            Replace(g_playerStatePhysicsRollId);
            return nullptr;
        case 0:
        case kMsgStick:
        case MSG_ActionReleased(83):
            return nullptr;
        default:
            return HandleMessageByBottom(context, message);
    }
}

void PlayerStatePhysicsRollStart::Process(StateContext* context, uintptr_t word) {
    ProcessByBottom(context, word);
    PlayerStatePhysicsPushB* base = RollBase(this);
    PlayerStateMachine* machine = Machine();
    if (!machine || !StillBase(owner, base)) return;
    PlayerData& d = owner->data;
    Instance* player = Player();
    const RigidBody* ball = d.heldBody.body;
    if (!player || !ball) return;
    const Vector c = ball->position;
    const float r = g_playerPushRecord.geometry ? PHYS_GetGeomRadius(g_playerPushRecord.geometry) : 0.0f;
    Vector away = Flat(PHYS_Sub(player->position, c));
    if (PHYS_LengthSquared(away) > 0.0f) away = PHYS_Unit(away);
    const float reach = r + Tuning().Get(kTuningRollGap);
    // She is led to the nearest point around the ball, a gap outside its surface and at her own
    // height. With the ball at (0, 0), her at (300, 400) and radius plus gap of 100, the unit
    // vector is (0.6, 0.8) and the target (60, 80).
    align.target = Vector(c.x + away.x * reach, c.y + away.y * reach, player->position.z, 0.0f);
    align.targetHeading = MATH_HeadingOfVector(Flat(PHYS_Sub(c, player->position)));
    // Position and heading are read from her afresh each frame, and the target follows the ball;
    // only the time left and the done mark carry over between frames.
    align.position = player->position;
    align.heading = player->rotation.z;
    PLAYER_StepAlignMove(&align);
    player->position = Vector(align.position.x, align.position.y, align.position.z, player->position.w);
    player->rotation = Vector(0.0f, 0.0f, align.heading, player->rotation.w);
    if (align.done) Replace(g_playerStatePhysicsRollId);
}

void PlayerStatePhysicsRollStart::Exit(StateContext*, const StateMessage&) {
    g_playerPushRecord.pushedBody = nullptr;
    MarkFirstLayer(true);
}

// --- Global 95: rolling -------------------------------------------------------------------

void PlayerStatePhysicsRoll::Enter(StateContext*, const StateMessage&) {
    PlayerData& d = owner->data;
    PlayerStatePhysicsPushB* b = RollBase(this);
    ClearProxyContacts();
    if (CharacterProxy* p = Proxy()) PHYS_SetCharacterProxyPassive(p);
    MarkFirstLayer(true);
    blendPoint = Vector(0.5f, 0.5f, 0.0f, 0.0f);
    movePair = Vector(0.5f, 0.5f, 0.0f, 0.0f);
    SetUpperWeight(1.0f);
    RigidBody* o = d.heldBody.body;
    Instance* player = Player();
    // This and the early returns below can leave a joint slot empty, which Process takes as the
    // sign to let go; Exit destroys what was made up to then.
    if (!b || !o || !player) return;
    const PlayerTuning t = Tuning();
    const float mass = PHYS_GetBodyMass(o) * t.Get(kTuningRollBodyMass);
    const float r = t.Get(kTuningRollProxyRadius);
    const Vector at = o->position;
    // Four times the radius gives sixteen times the inertia of a solid sphere of that radius, as
    // inertia goes with its square, which makes the body slower to turn under the same torque.
    b->pivot = NewProxyBody(mass, 4.0f * r, "physicsRollPivot", at);
    if (!b->pivot) return;
    const auto made = [](PhysicsJoint** slot) { return (*slot = NewJoint()) != nullptr; };
    if (!made(&b->anchorJoint)) return;
    // The chain runs from the world to the pivot, from the pivot to the ball and from the pivot to
    // her proxy. This first joint carries the motors that drive the pivot over the ground.
    PHYS_InitAnchorPairJoint(b->anchorJoint, nullptr, b->pivot, at, at);
    if (!made(&b->ballJoint)) return;
    // Joined at the ball's centre, the ball can turn freely in all directions while the pivot
    // pulls it along.
    PHYS_InitBallJoint(b->ballJoint, b->pivot, o, at);
    if (!made(&b->angularJoint)) return;
    PHYS_InitAngularJoint(b->angularJoint, nullptr, b->pivot, at);
    b->proxyGeom = NewProxyGeom(r, b->geomUser);
    if (!b->proxyGeom) return;
    b->proxy = NewProxyBody(mass, 4.0f * r, "physicsRollProxy", at);
    if (!b->proxy) {
        PHYS_DestroyGeom(g_gameWorld, b->proxyGeom);
        b->proxyGeom = nullptr;
        return;
    }
    const Vector c = at;
    const Vector from = Flat(PHYS_Sub(player->position, c));
    Quaternion turn;
    turn.FromAxisAngle(Up(), MATH_HeadingOfVector(PHYS_Neg(from)));
    // The turn must be set before the offset of the geometry is worked out, because ToBody uses
    // it.
    PHYS_SetBodyQuaternion(b->proxy, turn);
    PHYS_AttachGeom(b->proxy, b->proxyGeom);
    const float ballRadius = g_playerPushRecord.geometry ? PHYS_GetGeomRadius(g_playerPushRecord.geometry) : 0.0f;
    const Vector unit = PHYS_LengthSquared(from) > 0.0f ? PHYS_Unit(from) : Vector(0.0f, 0.0f, 0.0f, 0.0f);
    // The proxy's origin is the ball's centre and its sphere sits out at her side: a radius of 80
    // and a gap of 40 put it 120 away. Turning the proxy about its origin thus carries the sphere
    // round the ball.
    const Vector side = PHYS_Add(c, PHYS_Scale(unit, ballRadius + t.Get(kTuningRollGap)));
    PHYS_SetGeomPosition(b->proxyGeom, ToBody(b->proxy, side));
    if (!made(&b->hingeJoint)) return;
    // The upright hinge lets her proxy circle the ball; its motor is driven by the sideways part
    // of the stick.
    PHYS_InitHingeJoint(b->hingeJoint, b->proxy, b->pivot, at, Up());
    PHYS_EnableJointMotor(b->hingeJoint, 0, true);
    PLAYER_OverridePushedBody(&b->saved, o, t.Get(kTuningRollOverrides), t.Get(kTuningRollAngularDamping),
                              t.Get(kTuningRollLinearDamping), t.Get(kTuningRollGeomValue));
}

StateMessage* PlayerStatePhysicsRoll::HandleMessage(StateContext* context, StateMessage* message) {
    switch (message->code) {
        case 0:
        case kMsgStick:
        case kMsgAnimEnd:
        case MSG_ActionReleased(83):
            return nullptr;
        default:
            return HandleMessageByBottom(context, message);
    }
}

void PlayerStatePhysicsRoll::Process(StateContext* context, uintptr_t word) {
    PlayerStatePhysicsPushB* b = RollBase(this);
    PlayerData& d = owner->data;
    RigidBody* o = d.heldBody.body;
    Instance* player = Player();
    // Tested before the base's Process, so a missing part leads to the let-go without driving half
    // a chain.
    if (!b || !o || !player || !b->anchorJoint || !b->ballJoint || !b->angularJoint || !b->hingeJoint) {
        Replace(g_playerStateAnimToMoveAId);
        return;
    }
    LineHit hit{};
    const bool ground = PHYS_LineQuery(kProbeGround, o->position, PHYS_Sub(o->position, Vector(0, 0, kGroundProbe)),
                                       &hit, INSTANCE_RefGet(&g_playerPushRecord.instance));
    // No ground within reach ends the hold unless the object is steady; the speed limits hold for
    // steady objects too.
    if ((!ground && !(ObjectFlags(INSTANCE_RefGet(&g_playerPushRecord.instance)) & kObjectSteady)) || PLAYER_IsRolledTooFast(o)) {
        Replace(g_playerStateAnimToMoveAId);
        return;
    }
    ProcessByBottom(context, word);
    PlayerStateMachine* machine = Machine();
    if (!machine || !StillBase(owner, b)) return;
    const PlayerTuning t = Tuning();
    const Vector facing = Facing(player), side = PHYS_Cross(Up(), facing);
    const float angle = StickAngle(player, facing, 0);
    // The direction argument points from the object toward her, hence the negated facing. The
    // result is then split: the forward part moves the ball, the sideways part swings her round
    // it.
    const Vector r = PLAYER_PushForceForAngle(angle, t.Get(kTuningRollForce), t.Get(kTuningRollSectorFront),
                                              t.Get(kTuningRollSectorBack), PHYS_Neg(facing));
    const float forward = PHYS_Dot(r, facing), sideways = PHYS_Dot(r, side);
    const float m = PHYS_GetBodyMass(o);
    const float proxyMass = b->proxy ? PHYS_GetBodyMass(b->proxy) : 0.0f;
    const float pivotMass = b->pivot ? PHYS_GetBodyMass(b->pivot) : 0.0f;
    const Vector drive = PHYS_Scale(facing, forward);
    PHYS_SetJointMotorTarget(b->anchorJoint, 0, drive.x);
    PHYS_SetJointMotorTarget(b->anchorJoint, 1, drive.y);
    // The force allowed to the motors grows with the mass of all three bodies, so heavy and light
    // balls answer alike.
    const float limit = (m + proxyMass + pivotMass) * t.Get(kTuningRollMotorFactor);
    PHYS_SetJointMotorMaxForce(b->anchorJoint, 0, limit);
    PHYS_SetJointMotorMaxForce(b->anchorJoint, 1, limit);
    // No motor force on the third axis, so the ball can follow the ground up and down.
    PHYS_SetJointMotorMaxForce(b->anchorJoint, 2, 0.0f);
    PHYS_EnableBody(o);
    if (b->pivot) PHYS_AddBodyForce(b->pivot, Vector(0.0f, 0.0f, 3.0f * pivotMass, 0.0f));
    if (b->proxy) PHYS_AddBodyForce(b->proxy, Vector(0.0f, 0.0f, 3.0f * proxyMass, 0.0f));
    const float rollForce = t.Get(kTuningRollForce);
    // The motor speed is the sideways share of the full force times the hinge speed: -20 of 40 at
    // 0.02 gives -0.01.
    PHYS_SetJointMotorTarget(b->hingeJoint, 0,
                             rollForce != 0.0f ? sideways / rollForce * t.Get(kTuningRollHingeSpeed) : 0.0f);
    PHYS_SetJointMotorMaxForce(b->hingeJoint, 0, t.Get(kTuningRollMotorFactor) * 100.0f * m);
    if (b->proxy && b->proxyGeom) {
        const MoveAnimParams params{rollForce, t.Get(kTuningRollBlendSpeed), t.Get(kTuningRollIdleAnim),
                                    t.Get(kTuningRollMoveAnim), t.Get(kTuningRollRateBySpeed),
                                    t.Get(kTuningRollRateBySide)};
        // Taken at the sphere, not at the body's origin: the origin is at the ball's centre, where
        // circling round the ball would hardly show.
        const Vector v = PHYS_GetBodyPointVelocity(b->proxy, PHYS_GetGeomPosition(b->proxyGeom));
        PLAYER_UpdateMoveAnimation(&v, &movePair, &params);
    }
    PLAYER_UpdateRollBlend(o, facing, &blendPoint);
}

void PlayerStatePhysicsRoll::Exit(StateContext*, const StateMessage&) {
    PlayerData& d = owner->data;
    if (CharacterProxy* p = Proxy()) PHYS_ResumeCharacterProxy(p);
    if (PlayerStatePhysicsPushB* b = RollBase(this)) {
        PLAYER_RestorePushedBody(&b->saved, d.heldBody.body, Tuning().Get(kTuningRollOverrides));
        // Joints first, then the bodies they connect. Slots that were never filled are null and
        // pass through without effect.
        for (PhysicsJoint** j : {&b->anchorJoint, &b->ballJoint, &b->angularJoint, &b->hingeJoint}) DestroyJoint(j);
        DestroyBody(&b->pivot);
        DestroyBody(&b->proxy);
        b->proxyGeom = nullptr;
    }
    g_playerPushRecord.pushedBody = nullptr;
    SetUpperWeight(0.0f);
}

// --- Global 97: letting go of the ball -------------------------------------------------------

void PlayerStateAnimToMoveA::Enter(StateContext*, const StateMessage&) {
    PlayOnSection(Tuning().Get(kTuningRollLetGoAnim), 0);
}

StateMessage* PlayerStateAnimToMoveA::HandleMessage(StateContext* context, StateMessage* message) {
    return LetGoMessage(this, context, message, MSG_ActionReleased(207), MSG_ActionPressed(208));
}

void PlayerStateAnimToMoveA::Process(StateContext* context, uintptr_t word) {
    ProcessByBottom(context, word);
}

// --- Load check ------------------------------------------------------------------------------

void PLAYER_CheckPushData(const SectionBounds& bounds, const uint8_t* tuning, int32_t animCount) {
    // Reads the block handed in for checking, not the one in use through Tuning().
    const PlayerTuning t{tuning};
    bounds.Unrecorded().Record(t.Get(kTuningPushShape).Get(), "player tuning's push shape", true);
    bounds.Unrecorded().Record(t.Get(kTuningRollShape).Get(), "player tuning's roll shape", true);
    for (const TuningField<int16_t> f : {kTuningPushTakeHoldAnim, kTuningPushAnim, kTuningPushLetGoAnim,
                                         kTuningPushIdleAnim, kTuningPushMoveAnim, kTuningRollWalkAnim,
                                         kTuningRollAnim, kTuningRollLetGoAnim, kTuningRollIdleAnim,
                                         kTuningRollMoveAnim}) {
        const int16_t anim = t.Get(f);
        // Without an animation table nothing is played at all.
        if (animCount > 0 && (anim < 0 || anim >= animCount)) {
            char field[64];
            snprintf(field, sizeof field, "player tuning's push animation at %u", unsigned(f.offset));
            bounds.Fail(field, "lies outside her animation list");
        }
    }
    for (const TuningField<float> f :
         {kTuningPushHandLeftSide, kTuningPushHandLeftUp, kTuningPushHandRightSide, kTuningPushHandRightUp,
          kTuningPushHandDepth, kTuningPushReachHorizontal, kTuningPushReachVertical, kTuningPushProxyRadius,
          kTuningPushProxyMass, kTuningPushForce, kTuningPushForceLimit, kTuningPushSectorFront,
          kTuningPushSectorBack, kTuningPushBlendStep, kTuningRollGap, kTuningRollProxyRadius, kTuningRollBodyMass,
          kTuningRollForce, kTuningRollSectorFront, kTuningRollSectorBack, kTuningHangDistance}) {
        // A value that is not a number fails every comparison, so a force limit of that kind would
        // never cut anything, and the result would spread into forces and positions.
        if (!std::isfinite(t.Get(f))) {
            char field[64];
            snprintf(field, sizeof field, "player tuning's push value at %u", unsigned(f.offset));
            bounds.Fail(field, "is not a finite number");
        }
    }
    // Three consecutive floats, at offsets 0, 4 and 8, the same ones the hand targets read through
    // a float pointer.
    for (uint32_t i = 0; i < 3; ++i) {
        const float value = t.Get(TuningField<float>{kTuningPushMarkerOffset.offset + 4 * i});
        if (!std::isfinite(value)) bounds.Fail("player tuning's push marker offsets", "are not finite numbers");
    }
}
