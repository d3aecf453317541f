/*
 * Ties ropes to the physics world and drives a climber on them. A rope with a free end runs a
 * particle chain that is pinned anew at each update; a rope held at both ends is a straight line,
 * with a joint when a body holds an end. With exactly one free end a climber becomes two bodies on
 * motorised joints; with both ends held, just a distance along the line. A proxy is constructed
 * once and can then be initialised repeatedly, each time releasing its former bodies and joints
 * first. Inputs set between updates are used by the next one.
 */
#include "physics/rope_proxy.h"

#include <algorithm>
#include <cmath>

#include "audio/effects/contact_sounds.h"
#include "core/math/euler.h"
#include "core/math/matrix.h"
#include "core/math/quaternion.h"
#include "core/trace/call_record.h"
#include "core/util/random.h"
#include "fx/textured_strip.h"
#include "physics/collision_classes.h"
#include "physics/collision_geometry.h"
#include "physics/game_world.h"
#include "physics/joint_queries.h"
#include "physics/joint_rows.h"
#include "physics/mass.h"
#include "physics/physics_joint.h"
#include "physics/physics_world.h"
#include "physics/rigid_body.h"
#include "physics/vector_ops.h"
#include "world/game_tracker.h"
#include "world/instance/instance_messages.h"

namespace {

constexpr float kNearZero = 1.1920929e-7f;
constexpr float kHalfPi = 1.5707964f;
// The slide motor may use up to this many times the climber's weight.
constexpr float kClimberWeightFactor = 8.0f;
constexpr uint8_t kJointIterations = 20;
constexpr float kClimberBounce = 0.5f;
constexpr float kClimberCapsuleShortening = 200.0f;
constexpr float kClimberRadiusShare = 0.05f;
constexpr float kRopeRadiusShare = 0.5f;
constexpr float kWorldGravity = 3.0f;
constexpr float kPinnedSlack = 100.0f;
constexpr float kWindPeriod = 30.0f;
constexpr float kReleaseJitter = 5.0f;
constexpr float kSlideHold = 0.3f;
constexpr float kSwingTop = 1.57f;
constexpr float kSwingPushEnd = 1.07f;
constexpr float kSwingBack = 0.5f;
constexpr float kSwingSettle = 0.2f;
constexpr float kClimbingDamping = 0.1f;
constexpr float kSteepRope = 0.707f;
constexpr int32_t kSoundRowKind = 2;
// The chain a rope proxy lays out: density and gravity come from the rope.
constexpr float kChainDamping = 0.02f;
constexpr float kChainFriction = 0.1f;
constexpr float kChainBending = 1.0f;
constexpr float kChainRatio = 0.95f;
constexpr float kChainFirstPerGravity = 10.0f;
constexpr int32_t kChainIterations = 5;
constexpr float kChainSleepSpeed = 1.0f;
constexpr float kChainSleepTime = 30.0f;

RopeProxy* s_proxies;

}  // namespace

// Compared with the z part of the rope's direction; 0.45 is about 63 degrees from the vertical.
float g_ropeHangTilt = 0.45f;
float g_ropeHangDamping = 0.1f;

namespace {

float FrameFactor() {
    return g_gameTracker.timeMult;
}

float Distance(const Vector& a, const Vector& b) {
    return std::sqrt(PHYS_LengthSquared(PHYS_Sub(a, b)));
}

// Release callback of a rope joint. The sound entry is found by the joint's index, so it is
// cleared here while the joint can still be asked for it. The comparison keeps a newer joint that
// the proxy may already hold.
void ForgetRopeJoint(void* data, PhysicsJoint* joint) {
    RopeProxy* proxy = static_cast<RopeProxy*>(data);
    if (g_gameWorld) ContactSounds::ClearBodyEntry(&g_contactSounds, PHYS_GetJointIndex(g_gameWorld, joint));
    if (proxy->ropeJoint == joint) proxy->ropeJoint = nullptr;
}

void RopeJointTies(RopeProxy* proxy, PhysicsJoint* joint) {
    // The joint keeps the proxy's address for the callback, so the proxy must stay in place as
    // long as the joint lives.
    PHYS_SetJointData(joint, proxy);
    PHYS_SetJointReleaseCallback(joint, ForgetRopeJoint);
    const RopeDescription& d = proxy->description;
    if (d.sounds && g_gameWorld) {
        ContactSounds::SetBodyEntry(&g_contactSounds, joint, d.sounds, kSoundRowKind);
        ContactSounds::SetBodySpeedRange(&g_contactSounds, joint, d.soundSpeeds[0], d.soundSpeeds[1]);
    }
}

void DestroyJoint(PhysicsJoint** joint) {
    // Without a world there is nothing to destroy the joint in, and only the pointer is dropped.
    if (*joint && g_gameWorld) PHYS_DestroyJoint(g_gameWorld, *joint);
    *joint = nullptr;
}

// The joint goes before the bodies it connects, and the geometry before the body that carries it.
// Every pointer is cleared, so a second call does nothing.
void DestroyClimberParts(RopeProxy* p) {
    PhysicsWorld* world = g_gameWorld;
    DestroyJoint(&p->climberJoint);
    if (p->climberGeom && world) PHYS_DestroyGeom(world, p->climberGeom);
    p->climberGeom = nullptr;
    if (p->ropeBody && world) PHYS_DestroyBody(world, p->ropeBody);
    if (p->climberBody && world) PHYS_DestroyBody(world, p->climberBody);
    p->ropeBody = nullptr;
    p->climberBody = nullptr;
}

void DestroyAll(RopeProxy* p) {
    DestroyJoint(&p->ropeJoint);
    DestroyClimberParts(p);
}

void ClearInputs(RopeProxy* p) {
    p->windTimer = p->climbTime = p->pushTimer = 0.0f;
    p->climbInput = p->turnInput = 0.0f;
    p->swingInput = p->moving = p->stopped = false;
    // Zero matches neither swing direction, so the first push starts its timer afresh.
    p->pushDirection = 0;
}

int32_t EndState(RigidBody* body, bool fixed) {
    // A body outranks the fixed flag when a description gives both.
    if (body) return kRopeEndOnBody;
    return fixed ? kRopeEndFixed : kRopeEndFree;
}

// The rope's ends as a climber sees them: the upper one (A when level), the
// lower one (a physical rope's is the climber), the direction up and the
// span.
struct RopeLine {
    Vector upper, lower, up;
    float span;
    bool upperIsA;
};

RopeLine LineOf(const RopeProxy* p) {
    const Vector a = ROPE_GetEndA(p), b = ROPE_GetEndB(p);
    RopeLine line;
    line.upperIsA = a.z >= b.z;
    line.upper = line.upperIsA ? a : b;
    line.lower = line.upperIsA ? b : a;
    if (p->physical && p->climber.climber) line.lower = p->climber.climber->position;
    const Vector d = PHYS_Sub(line.upper, line.lower);
    line.span = std::sqrt(PHYS_LengthSquared(d));
    // Ends that coincide leave no direction, so straight up is used instead of dividing by almost
    // zero.
    line.up = line.span > kNearZero ? PHYS_Scale(d, 1.0f / line.span) : Vector(0.0f, 0.0f, 1.0f);
    return line;
}

Matrix RotationOfEuler(const Vector& angles) {
    Matrix m;
    m.FromEulerZYX(angles);
    m.SetTranslation(Vector(0.0f, 0.0f, 0.0f, 1.0f));
    return m;
}

Vector Turn(const Matrix& m, const Vector& v) {
    Vector out;
    MATH_TransformPoint(&out, m, Vector(v.x, v.y, v.z, 1.0f));
    return Vector(out.x, out.y, out.z);
}

// A frame whose z axis runs up the rope, turned about it to the heading.
Quaternion RopeFrame(const Vector& up, float heading) {
    Quaternion tilt, yaw, q;
    Quaternion::FromTwoVectors(&tilt, Vector(0.0f, 0.0f, 1.0f), up);
    yaw.FromAxisAngle(Vector(0.0f, 0.0f, 1.0f), heading);
    MATH_QuaternionMultiply(&q, tilt, yaw);
    q.Normalize();
    return q;
}

// Rope joint frames that follow the climber's turn on the rope.
void AlignRopeJoint(RopeProxy* p) {
    // The type test leaves alone the joint that ties two held ends together, which has no such
    // frames to turn.
    if (!p->ropeBody || !p->climberJoint || !p->ropeJoint || PHYS_GetJointType(p->ropeJoint) != kJointUniversal)
        return;
    // Builds two perpendicular axes turned by the hinge angle. At 0 they are (0, 1, 0) and (1, 0,
    // 0), the pair BuildClimber starts with; after a quarter turn they are (−1, 0, 0) and (0, 1,
    // 0).
    const float a = PHYS_GetHingeAngle(p->climberJoint);
    const Vector y(-std::sin(a), std::cos(a), 0.0f);
    const Vector z(std::cos(a), std::sin(a), 0.0f);
    const RigidBody* first = PHYS_GetJointBody1(p->ropeJoint);
    // The first frame is given in the upper body's own coordinates. An end fixed in the world has
    // no body, so the axes stay as they are.
    const Vector y1 = first ? PHYS_WorldVectorToBody(first, y) : y;
    const Vector z1 = first ? PHYS_WorldVectorToBody(first, z) : z;
    PHYS_SetJointFrames(p->ropeJoint, y1, z1, y, z);
}

RigidBody* NewProxyBody(const MassProperties& mass, Instance* climber, const char* name) {
    RigidBody* body = PHYS_CreateBody(g_gameWorld);
    if (!body) return nullptr;
    PHYS_SetBodyMass(body, mass);
    PHYS_SetBodyData(body, climber);
    PHYS_SetBodyName(body, name);
    PHYS_SetBodySleepParams(body, BodySleepParams{0.5f, 0.01f, 0});
    return body;
}

// Hangs a rope body from the upper end by a universal joint, and the climber's body from the rope
// body by a joint that slides, turns and swings. Each part is stored in the proxy as soon as it
// exists, so that after a failure halfway ROPE_AttachClimber can remove what was made. The old
// pointers are overwritten, so an earlier climber must be detached first.
bool BuildClimber(RopeProxy* p, const RopeLine& line, bool turnMotor, float radius) {
    const ClimberDescription& c = p->climber;
    Instance* climber = c.climber;
    p->proxyMass = p->description.density * line.span;
    MassProperties mass;
    MASS_SetSphere(&mass, p->proxyMass, line.span * kRopeRadiusShare);
    p->ropeBody = NewProxyBody(mass, climber, "Rope Proxy");
    MASS_SetCapsule(&mass, c.mass, c.size * kClimberRadiusShare, c.size);
    p->climberBody = NewProxyBody(mass, climber, "Climber Proxy");
    if (!p->ropeBody || !p->climberBody) return false;
    PHYS_SetBodyDominance(p->climberBody, 2);
    PHYS_SetBodyDamageSwitch(p->climberBody, 0);
    PHYS_SetBodyDamageSpeed(p->climberBody, 0.0f);

    const float heading = climber ? climber->rotation.z : 0.0f;
    const Quaternion frame = RopeFrame(line.up, heading);
    // Here climbPosition is still a distance from the lower end: with span 1000 and position 300
    // the body starts 700 straight below the upper end.
    const Vector climberAt = PHYS_Sub(line.upper, Vector(0.0f, 0.0f, line.span - p->climbPosition));
    PHYS_SetBodyPosition(p->ropeBody, line.upper);
    PHYS_SetBodyQuaternion(p->ropeBody, frame);
    PHYS_SetBodyPosition(p->climberBody, climberAt);
    PHYS_SetBodyQuaternion(p->climberBody, frame);

    p->climberGeom = PHYS_CreateGeom(g_gameWorld);
    if (!p->climberGeom) return false;
    PHYS_SetGeomBox(p->climberGeom, c.sides);
    // Sides less than 200 high would give a negative length, so 150 becomes 0 rather than −50.
    PHYS_SetGeomCapsule(p->climberGeom, radius, std::max(c.sides.z - kClimberCapsuleShortening, 0.0f));
    PHYS_SetGeomFriction(p->climberGeom, 0.0f);
    PHYS_SetGeomBounce(p->climberGeom, kClimberBounce);
    PHYS_SetGeomClass(p->climberGeom, kClassRope);
    p->climberOwner = GeomOwner{climber, nullptr, 0, nullptr};
    // The geometry points into the proxy, so climberOwner has to outlive it.
    PHYS_SetGeomData(p->climberGeom, &p->climberOwner);
    PHYS_AttachGeom(p->climberBody, p->climberGeom);

    // Null for an end fixed in the world.
    RigidBody* upperBody = line.upperIsA ? p->description.bodyA : p->description.bodyB;
    p->ropeJoint = PHYS_CreateJoint(g_gameWorld);
    if (!p->ropeJoint) return false;
    PHYS_InitUniversalJoint(p->ropeJoint, upperBody, p->ropeBody, line.upper, Vector(0.0f, 1.0f, 0.0f),
                            Vector(1.0f, 0.0f, 0.0f));
    RopeJointTies(p, p->ropeJoint);
    p->climberJoint = PHYS_CreateJoint(g_gameWorld);
    if (!p->climberJoint) return false;
    PHYS_InitSlidingUniversalJoint(p->climberJoint, p->ropeBody, p->climberBody, climberAt,
                                   Vector(0.0f, 0.0f, 1.0f), Vector(-1.0f, 0.0f, 0.0f));
    PhysicsJoint* j = p->climberJoint;
    PHYS_EnableJointMotor(j, 0, true);
    PHYS_SetJointMotorTarget(j, 0, 0.0f);
    // Axis 0 slides along the rope. With gravity 5 and mass 2 the motor may use 5 × 2 × 8 = 80 to
    // hold or lift the climber.
    PHYS_SetJointMotorMaxForce(j, 0, p->description.gravity * c.mass * kClimberWeightFactor);
    PHYS_EnableJointMotor(j, 1, turnMotor);
    PHYS_SetJointMotorTarget(j, 1, 0.0f);
    // Axis 2 is the swing and axis 1 the turn about the rope. UpdatePhysicalClimber sets new
    // targets for them at each update; zero only holds them until then.
    PHYS_EnableJointMotor(j, 2, true);
    PHYS_SetJointMotorTarget(j, 2, 0.0f);
    PHYS_SetJointIterations(p->ropeJoint, kJointIterations);
    PHYS_SetJointIterations(j, kJointIterations);

    PHYS_SetBodyLinearVel(p->climberBody, c.startVelocity);
    AlignRopeJoint(p);
    return true;
}

// The swing motor's target: pushing forwards while the swing input is held
// and no climbing is asked, falling back otherwise.
float SwingTarget(RopeProxy* p, float s, float f) {
    const ClimberDescription& c = p->climber;
    // Any climb input, up or down, ends the forward push.
    const bool forward = p->swingInput && p->climbInput == 0.0f;
    float limit = forward ? c.pushLimitForward : c.pushLimitBackward;
    if (p->hangMode == 0) {
        const float reference = p->description.referenceLength;
        // The limit grows with the climber's distance from the top and is full at the square of
        // the reference length. With reference 10, a distance of 50 gives half of it, and 200 is
        // capped at the whole.
        limit = std::min(s * limit / (reference * reference), limit);
    }
    const float angle = p->swingAngle;
    const int32_t direction = forward ? 1 : -1;
    auto grow = [&] {
        // A change of direction restarts the ramp. With gain 0.02 and f = 1 the target is 0.02,
        // then 0.04, and so on up to the limit.
        if (p->pushDirection != direction) p->pushTimer = 0.0f;
        p->pushDirection = direction;
        p->pushTimer += f;
    };
    if (forward) {
        // With limit 0.05 the push lasts up to max(1.57 − 0.25, 1.07) = 1.32. There the settling
        // term below gives 0.25 × 0.2 = 0.05 as well, so the target passes over without a jump.
        if (angle < std::max(kSwingTop - 5.0f * limit, kSwingPushEnd)) {
            grow();
            return std::min(limit, p->pushTimer * c.pushGainForward);
        }
        return (kSwingTop - angle) * kSwingSettle;
    }
    // The way back mirrors this: with limit 0.05 the climber is driven back until the angle is
    // 0.25, where −0.2 × 0.25 again equals −0.05, and then eases towards 0.
    if (angle > std::min(kSwingBack, 5.0f * limit)) {
        grow();
        return -std::min(limit, p->pushTimer * c.pushGainBackward);
    }
    return angle * -kSwingSettle;
}

void UpdatePhysicalClimber(RopeProxy* p, const RopeLine& line, float f) {
    RigidBody* rope = p->ropeBody;
    RigidBody* climber = p->climberBody;
    PhysicsJoint* joint = p->climberJoint;
    if (!rope || !climber || !joint) return;
    // Freezes a stopped climber in the hang modes other than 0. Motor targets and velocities are
    // zeroed too, so that no old motion is left when ROPE_ReactivateClimber wakes the bodies.
    if (p->hangMode != 0 && p->stopped) {
        PHYS_DeactivateBody(rope);
        PHYS_DeactivateBody(climber);
        for (PhysicsJoint* j : {p->climberJoint, p->ropeJoint})
            if (j)
                for (int32_t axis = 0; axis < 3; ++axis) PHYS_SetJointMotorTarget(j, axis, 0.0f);
        for (RigidBody* body : {rope, climber}) {
            PHYS_SetBodyLinearVel(body, Vector(0.0f, 0.0f, 0.0f));
            PHYS_SetBodyAngularVel(body, Vector(0.0f, 0.0f, 0.0f));
        }
        return;
    }
    const ClimberDescription& c = p->climber;
    const RopeDescription& d = p->description;
    const Vector ropeAt = PHYS_GetBodyPosition(rope), climberAt = PHYS_GetBodyPosition(climber);
    const float s = Distance(ropeAt, climberAt);
    // How far she hangs below the rope body along the rope: the distance
    // while she is under it, negative once past its top, so a climb that
    // overshoots the upper margin stops instead of going on up and away.
    const float below = PHYS_Dot(PHYS_Sub(ropeAt, climberAt), PHYS_BodyVectorToWorld(rope, Vector(0.0f, 0.0f, 1.0f)));
    const float offset = PHYS_GetSlidingUniversalOffset(joint);
    // Must be read before SwingTarget, which works from the stored angle.
    p->swingAngle = PHYS_GetSlidingUniversalAngle2(joint);
    // The world's own pull is taken as 3, so only the difference from the rope's gravity is added.
    // Gravity 5, mass 2 and weight factor 1 add 4 downwards.
    PHYS_AddBodyForce(climber, Vector(0.0f, 0.0f, -(d.gravity - kWorldGravity) * p->weightFactor * c.mass));

    PHYS_SetJointMotorTarget(joint, 2, SwingTarget(p, s, f));
    PHYS_SetJointMotorTarget(joint, 1, p->hangMode == 0 ? p->turnInput : 0.0f);
    // Climbing stops one unit before the inset, so the slide motor is not asked to run into the
    // margin.
    const bool follow = (p->climbInput > 0.0f && below > d.insetA + 1.0f) ||
                        (p->climbInput < 0.0f && line.span - below > d.insetB + 1.0f);
    if (follow) {
        PHYS_SetJointMotorTarget(joint, 0, p->climbInput);
        p->moving = true;
    } else {
        // The first update after a climb takes the present offset as the place to hold. From then
        // on the motor pulls back at 0.3 of the drift, so a slip of 10 is answered with speed 3.
        if (p->moving) p->climbPosition = offset;
        PHYS_SetJointMotorTarget(joint, 0, (p->climbPosition - offset) * kSlideHold);
        p->moving = false;
    }

    const Vector x = PHYS_BodyVectorToWorld(climber, Vector(1.0f, 0.0f, 0.0f));
    const Vector v = PHYS_GetBodyLinearVel(climber);
    // Damps only the speed along the climber's own x axis and leaves the rest of the swing alone.
    // Damping 0.1 gives −0.1 for f = 1 and −0.19 for f = 2, the share of that speed to take away.
    const float decay = std::pow(1.0f - d.climbSpeedDamping, f) - 1.0f;
    PHYS_SetBodyLinearVel(climber, PHYS_Add(v, PHYS_Scale(x, decay * PHYS_Dot(x, v))));
    AlignRopeJoint(p);

    // 1 when the rope hangs straight down, 0.707 at 45 degrees and 0 when it is level.
    const float tilt = PHYS_BodyVectorToWorld(rope, Vector(0.0f, 0.0f, 1.0f)).z;
    const bool rising = PHYS_GetBodyLinearVel(climber).z > 0.0f;
    float damping;
    if (p->hangMode == 0) {
        // Hang mode 0 gets the stronger damping only while the climber rises on a rope more than
        // 45 degrees from the vertical; falling back is damped as usual.
        if (tilt < kSteepRope && rising)
            damping = kClimbingDamping;
        else
            damping = p->useDescriptionDamping ? std::clamp(d.hangingDamping, 0.0f, 1.0f) : 0.0f;
    } else {
        float base = p->useDescriptionDamping ? p->extraDamping : 0.0f;
        // Here the tilt rule replaces the base, and the offset is added afterwards, so it counts
        // in both cases. The clamp keeps the sum between 0 and 1.
        if (tilt < g_ropeHangTilt && rising) base = g_ropeHangDamping;
        damping = std::clamp(base + p->dampingOffset, 0.0f, 1.0f);
    }
    for (RigidBody* body : {rope, climber}) {
        PHYS_SetBodyLinearDamping(body, damping);
        PHYS_SetBodyAngularDamping(body, damping);
    }

    p->climbTime += f;
    const Quaternion q = PHYS_GetBodyQuaternion(climber);
    // The body sits at the grab point, so the climber's origin is found by taking the turned grab
    // offset away.
    p->climberPlace = PHYS_Sub(PHYS_GetBodyPosition(climber), PHYS_Rotate(q, c.grabPoint));
    Matrix m;
    m.FromQuaternion(q);
    Vector angles;
    MATH_MatrixToEuler(&angles, m, EULER_ORDER_ZYX);
    angles.x += p->swingAngle;
    // Hang modes 1 and 2 face a quarter turn to either side of the rope's frame.
    if (p->hangMode == 2) angles.z += kHalfPi;
    if (p->hangMode == 1) angles.z -= kHalfPi;
    p->climberAngles = Vector(angles.x, angles.y, angles.z);
}

void UpdateKinematicClimber(RopeProxy* p, const RopeLine& line, float f) {
    const RopeDescription& d = p->description;
    float t = p->climbPosition + p->climbInput * f;
    // The order of the limits decides which one wins: insetB is applied after insetA, and the last
    // two keep the result on the rope whatever the insets say. Span 100 with insetA 10 and insetB
    // 5 allows 5 to 90.
    t = std::min(t, line.span - d.insetA);
    t = std::max(t, d.insetB);
    t = std::min(t, line.span);
    t = std::max(t, 0.0f);
    p->climbPosition = t;
    const Quaternion frame = RopeFrame(line.up, p->yaw);
    p->climberPlace = PHYS_Sub(PHYS_Add(line.lower, PHYS_Scale(line.up, t)), PHYS_Rotate(frame, p->climber.grabPoint));
    // Added after the frame was built, so a turn shows in the next update.
    p->yaw += p->turnInput * f;
    const int32_t upperState = line.upperIsA ? p->endStateA : p->endStateB;
    RigidBody* upperBody = line.upperIsA ? d.bodyA : d.bodyB;
    // No joint carries this climber, so the weight is put on the body by hand, at the point where
    // the rope is tied: mass 2 presses down with 6.
    if (upperState == kRopeEndOnBody && upperBody) {
        PHYS_EnableBody(upperBody);
        PHYS_AddBodyForceAtPoint(upperBody, Vector(0.0f, 0.0f, -kWorldGravity * p->climber.mass), line.upper);
    }
}

// Pins the chain's held end: to the rope body along its length while a
// climber hangs, else to the end that holds it.
void PinChain(RopeProxy* p) {
    RopeChain* chain = &p->chain;
    // ROPE_InitProxy lays the chain from a free end towards the other end, so a held end is always
    // the last particle.
    const int32_t last = chain->particleCount - 1;
    if (p->climber.climber && p->ropeBody) {
        // Leaves the last 100 units above the climber unpinned. At distance 500 the reach is 400.
        const float reach = p->climberBody
                                ? Distance(PHYS_GetBodyPosition(p->ropeBody), PHYS_GetBodyPosition(p->climberBody)) -
                                      kPinnedSlack
                                : 0.0f;
        float t = 0.0f;
        for (int32_t i = last; i >= 0; --i) {
            // restLength leads from particle i to the next one, so it is added before particle i
            // is placed. With segments of 150 and reach 400 the particles at 0, 150 and 300 are
            // pinned, and 450 ends the loop. The lower ones stay free and dangle.
            if (i < last) t += chain->particles[i].restLength;
            // The last particle is exempt, so the top stays pinned even when the reach is
            // negative.
            if (i < last && t > reach) break;
            const Vector local(0.0f, 0.0f, -t);
            ROPE_PinParticle(chain, i, PHYS_BodyPointToWorld(p->ropeBody, local),
                             PHYS_GetBodyLocalPointVelocity(p->ropeBody, local));
        }
        return;
    }
    const RopeDescription& d = p->description;
    // With two free ends none of these cases applies, and the chain falls freely.
    if (p->endStateA == kRopeEndOnBody && d.bodyA) {
        ROPE_PinParticle(chain, last, PHYS_BodyPointToWorld(d.bodyA, p->anchorA),
                         PHYS_GetBodyLocalPointVelocity(d.bodyA, p->anchorA));
    } else if (p->endStateB == kRopeEndOnBody && d.bodyB) {
        ROPE_PinParticle(chain, last, PHYS_BodyPointToWorld(d.bodyB, p->anchorB),
                         PHYS_GetBodyLocalPointVelocity(d.bodyB, p->anchorB));
    } else if (p->endStateA == kRopeEndFixed) {
        ROPE_PinParticle(chain, last, d.endA, Vector(0.0f, 0.0f, 0.0f));
    } else if (p->endStateB == kRopeEndFixed) {
        ROPE_PinParticle(chain, last, d.endB, Vector(0.0f, 0.0f, 0.0f));
    }
}

bool HasFreeEnd(const RopeProxy* p) {
    return p->endStateA == kRopeEndFree || p->endStateB == kRopeEndFree;
}

void ReleaseEnd(RopeProxy* p, bool endA) {
    if ((endA ? p->endStateA : p->endStateB) == kRopeEndFree) return;
    // Edits a copy, so that the proxy's own description still names both bodies while the end
    // points are read from them.
    RopeDescription d = p->description;
    if (endA) {
        if (p->endStateA == kRopeEndOnBody && d.bodyA) d.endA = ROPE_GetEndA(p);
        d.bodyA = nullptr;
        d.fixedA = false;
        // The other end's body may have moved since the rope was made. Its point is refreshed
        // because ROPE_InitProxy measures the span and the anchors from these points.
        if (p->endStateB == kRopeEndOnBody && d.bodyB) d.endB = ROPE_GetEndB(p);
    } else {
        if (p->endStateB == kRopeEndOnBody && d.bodyB) d.endB = ROPE_GetEndB(p);
        d.bodyB = nullptr;
        d.fixedB = false;
        if (p->endStateA == kRopeEndOnBody && d.bodyA) d.endA = ROPE_GetEndA(p);
    }
    Vector normals[kRopePlanes];
    float offsets[kRopePlanes];
    const int32_t planes = ROPE_GetPlanes(&p->chain, normals, offsets);
    // Rebuilds the rope with the new end states. This also drops a climber and lays the chain out
    // straight and at rest.
    ROPE_InitProxy(p, d);
    // ROPE_InitProxy keeps the chain's planes, so the list is emptied before the saved ones go
    // back; otherwise they would be entered twice or refused for lack of room.
    p->chain.planeCount = 0;
    for (int32_t k = 0; k < planes; ++k) ROPE_AddPlane(&p->chain, normals[k], offsets[k]);
    ROPE_Jitter(&p->chain, kReleaseJitter);
}

}  // namespace

void ROPE_ConstructProxy(RopeProxy* p) {
    // These must be null before the first ROPE_InitProxy, which destroys whatever they point to.
    p->ropeBody = p->climberBody = nullptr;
    p->climberGeom = nullptr;
    p->ropeJoint = p->climberJoint = nullptr;
    p->endStateA = p->endStateB = kRopeEndUnusable;
    p->climber = ClimberDescription{};
    p->span = p->proxyMass = 0.0f;
    ClearInputs(p);
    p->climbPosition = p->yaw = p->swingAngle = 0.0f;
    p->physical = p->freeEndFirst = p->useDescriptionDamping = false;
    p->hangMode = 0;
    p->dampingOffset = 0.0f;
    p->climberRef = InstanceRef{nullptr, 0};
    p->extraDamping = 0.01f;
    p->weightFactor = 1.0f;
    // Both lists hold addresses inside the proxy, so it must be constructed just once and must not
    // move until ROPE_DestroyProxy takes it off again.
    ROPE_LinkChain(&p->chain);
    p->nextProxy = s_proxies;
    s_proxies = p;
}

void ROPE_DestroyProxy(RopeProxy* p) {
    // Done while the proxy is still whole, because the joint's release callback reads and writes
    // it.
    DestroyAll(p);
    ROPE_UnlinkChain(&p->chain);
    for (RopeProxy** link = &s_proxies; *link; link = &(*link)->nextProxy)
        if (*link == p) {
            *link = p->nextProxy;
            break;
        }
    p->nextProxy = nullptr;
}

bool ROPE_InitProxy(RopeProxy* p, const RopeDescription& description) {
    p->physical = false;
    p->description = description;
    // Removes the parts of the former rope. It leaves the description alone, which is why that can
    // be stored first.
    ROPE_ReleaseProxy(p);
    const RopeDescription& d = p->description;
    p->span = Distance(d.endB, d.endA);
    // Written as a negation so that a span that is not a number is refused as well. The insets
    // must leave some rope between them: 60 and 40 on a span of 100 fail.
    if (!(p->span > 0.0f) || d.insetA + d.insetB >= p->span) {
        p->endStateA = p->endStateB = kRopeEndUnusable;
        return false;
    }
    p->endStateA = EndState(d.bodyA, d.fixedA);
    p->endStateB = EndState(d.bodyB, d.fixedB);
    if (d.bodyA) p->anchorA = PHYS_WorldPointToBody(d.bodyA, d.endA);
    if (d.bodyB) p->anchorB = PHYS_WorldPointToBody(d.bodyB, d.endB);

    const bool freeA = p->endStateA == kRopeEndFree, freeB = p->endStateB == kRopeEndFree;
    // Two ends fixed in the world need no joint, as neither can move.
    if (!freeA && !freeB && (d.bodyA || d.bodyB)) {
        PhysicsJoint* joint = g_gameWorld ? PHYS_CreateJoint(g_gameWorld) : nullptr;
        if (!joint) {
            p->endStateA = p->endStateB = kRopeEndUnusable;
            return false;
        }
        // The world end, when there is one, is the joint's first.
        if (d.bodyB)
            PHYS_InitRopeJoint(joint, d.bodyA, d.bodyB, d.endA, d.endB, p->span);
        else
            PHYS_InitRopeJoint(joint, nullptr, d.bodyA, d.endB, d.endA, p->span);
        // Only the joint's first row is softened.
        const float softness[6] = {d.jointSoftness, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
        PHYS_SetJointRowSoftness(joint, softness);
        RopeJointTies(p, joint);
        p->ropeJoint = joint;
    }
    // True for exactly one free end. A rope with two has a chain as well, but ROPE_AttachClimber
    // refuses it.
    p->physical = freeA != freeB;
    if (!freeA && !freeB) return true;
    // Softness and correction are zero, so the solver only stops segments from changing length and
    // does not repair errors already there; ROPE_RelaxChain does that after each step. The wished
    // first length is 10 × gravity, 50 for gravity 5, and is cut to the span if longer.
    const RopeChainParams params{d.density,  kChainDamping,   0.0f,
                                 0.0f,       kChainFriction,  d.gravity,
                                 kChainBending, kChainRatio, kChainFirstPerGravity * d.gravity,
                                 kChainIterations, kChainSleepSpeed, kChainSleepTime,
                                 true};
    const Vector still(0.0f, 0.0f, 0.0f);
    // Says that particle 0 lies at B, which ROPE_GetEndB needs to know.
    p->freeEndFirst = !freeA;
    if (freeA)
        ROPE_InitChain(&p->chain, params, d.endA, still, d.endB, still);
    else
        ROPE_InitChain(&p->chain, params, d.endB, still, d.endA, still);
    return true;
}

// Leaves the description, the hang mode and the damping settings as they are. The end states make
// the proxy refuse updates, drawing and climbers until ROPE_InitProxy succeeds again.
void ROPE_ReleaseProxy(RopeProxy* p) {
    DestroyAll(p);
    p->endStateA = p->endStateB = kRopeEndUnusable;
    p->climber.climber = nullptr;
    p->span = p->proxyMass = 0.0f;
    ClearInputs(p);
    p->physical = p->freeEndFirst = false;
    p->climberRef = InstanceRef{nullptr, 0};
}

bool ROPE_AttachClimber(RopeProxy* p, const ClimberDescription& climber, bool turnMotor, float climberRadius) {
    if (p->endStateA == kRopeEndUnusable || p->endStateB == kRopeEndUnusable) return false;
    if (p->endStateA == kRopeEndFree && p->endStateB == kRopeEndFree) return false;
    // Stored before LineOf runs, since on a physical rope that takes the climber's position as the
    // lower end.
    p->climber = climber;
    const RopeLine line = LineOf(p);
    const RopeDescription& d = p->description;
    Instance* who = climber.climber;
    const Vector position = who ? who->position : Vector(0.0f, 0.0f, 0.0f);
    const Vector rotation = who ? who->rotation : Vector(0.0f, 0.0f, 0.0f);
    const Vector grab = PHYS_Add(Turn(RotationOfEuler(rotation), climber.grabPoint), position);
    // Projects the grab point onto the rope: 20 to the side and 300 above the lower end of an
    // upright rope gives 300. The limits below keep the result on the rope.
    float t = PHYS_Dot(PHYS_Sub(grab, line.lower), line.up);
    t = std::max(t, d.insetB);
    t = std::min(t, line.span - d.insetA);
    t = std::max(t, 0.0f);
    t = std::min(t, line.span);
    p->climbPosition = t;
    p->climberPlace = position;
    p->climberAngles = Vector(rotation.x, rotation.y, rotation.z);
    // Kept for ROPE_PushClimber, which pushes at right angles to it.
    if (p->hangMode != 0) p->climbDirection = line.up;
    if (p->physical) {
        if (!g_gameWorld || !BuildClimber(p, line, turnMotor, climberRadius)) {
            // Removes the parts that BuildClimber managed to make.
            ROPE_DetachClimber(p);
            return false;
        }
        // A physical climber holds a slide offset, not a distance along the
        // rope: she hangs where the joint was built, at offset 0. Holding
        // the distance instead would haul her up by it right after a catch.
        p->climbPosition = PHYS_GetSlidingUniversalOffset(p->climberJoint);
    } else {
        p->yaw = rotation.z;
    }
    // Inputs given before the catch are dropped, and the push and wind timers start again.
    ClearInputs(p);
    p->swingAngle = 0.0f;
    return true;
}

void ROPE_DetachClimber(RopeProxy* p) {
    // A rope joint that holds two ends together stays: only the climber's
    // joint to the upper end goes.
    if (p->ropeJoint && PHYS_GetJointType(p->ropeJoint) != kJointRope) DestroyJoint(&p->ropeJoint);
    DestroyClimberParts(p);
    p->climber.climber = nullptr;
}

void ROPE_DropClimber(RopeProxy* p) {
    // Goes by the kind of rope rather than the kind of joint, so the joint between two held ends
    // stays here too. Unlike ROPE_DetachClimber, it also ends the stopped state.
    if (p->physical) DestroyJoint(&p->ropeJoint);
    DestroyClimberParts(p);
    p->climber.climber = nullptr;
    p->stopped = false;
}

void ROPE_ReleaseEndA(RopeProxy* p) {
    ReleaseEnd(p, true);
}

void ROPE_ReleaseEndB(RopeProxy* p) {
    ReleaseEnd(p, false);
}

bool ROPE_UpdateProxy(RopeProxy* p) {
    if (p->endStateA == kRopeEndUnusable || p->endStateB == kRopeEndUnusable) return false;
    const float f = FrameFactor();
    const RopeLine line = LineOf(p);
    if (p->climber.climber) {
        if (p->physical)
            UpdatePhysicalClimber(p, line, f);
        else
            UpdateKinematicClimber(p, line, f);
    }
    // Climb and turn requests last for one update and have to be set again each time, while the
    // swing input holds until it is cleared.
    p->climbInput = 0.0f;
    p->turnInput = 0.0f;
    RopeChain* chain = &p->chain;
    // A rope held at both ends has no chain to move, so its update ends here.
    if (!HasFreeEnd(p) || chain->particleCount <= 0) return true;
    // The step still runs with the pins of the last update. Then the pins move to where the bodies
    // are now, and only after that does ROPE_RelaxChain draw the free particles after them;
    // relaxed earlier, the chain would be measured from the old place.
    ROPE_StepChain(chain, f);
    ROPE_UnpinAll(chain);
    PinChain(p);
    // With f = 1 the timer passes 30 after 31 updates, and the next one brings the gust. It comes
    // after the pinning, so pinned particles are left out.
    if (p->windTimer > kWindPeriod) {
        const float strength = p->description.windStrength;
        const float x = RAND_FloatRange(-1.0f, 1.0f);
        const float y = RAND_FloatRange(-1.0f, 1.0f);
        const float z = RAND_FloatRange(-1.0f, 1.0f);
        ROPE_AddVelocity(chain, Vector(x * strength, y * strength, z * strength));
        p->windTimer = 0.0f;
    } else {
        p->windTimer += f;
    }
    ROPE_RelaxChain(chain);
    return true;
}

void ROPE_SetSwingInput(RopeProxy* p) {
    p->swingInput = true;
    p->climbTime = 0.0f;
}

void ROPE_ClearSwingInput(RopeProxy* p) {
    p->swingInput = false;
}

void ROPE_SetClimbInput(RopeProxy* p, float speed) {
    p->climbInput = speed;
}

void ROPE_SetTurnInput(RopeProxy* p, float rate) {
    p->turnInput = rate;
}

void ROPE_ReactivateClimber(RopeProxy* p) {
    // Wakes the bodies that UpdatePhysicalClimber put to rest; clearing stopped keeps it from
    // doing so again at once.
    if (p->ropeBody) PHYS_ActivateBody(p->ropeBody);
    if (p->climberBody) PHYS_ActivateBody(p->climberBody);
    p->stopped = false;
}

void ROPE_SetClimberVelocity(RopeProxy* p, const Vector& velocity) {
    if (p->climberBody) PHYS_SetBodyLinearVel(p->climberBody, velocity);
}

void ROPE_PushClimber(RopeProxy* p, float amount) {
    if (!p->climberBody) return;
    const Vector up = PHYS_BodyVectorToWorld(p->climberBody, Vector(0.0f, 0.0f, 1.0f));
    // At right angles to both the stored rope direction and the climber's up axis. If the two are
    // parallel there is no such direction, and nothing is pushed.
    const Vector across = PHYS_Cross(p->climbDirection, up);
    const float length = std::sqrt(PHYS_LengthSquared(across));
    if (!(length > 0.0f)) return;
    PHYS_AddBodyForceAtPoint(p->climberBody, PHYS_Scale(across, amount / length),
                             PHYS_GetBodyPosition(p->climberBody));
}

void ROPE_SetClimberRef(RopeProxy* p, Instance* instance) {
    INSTANCE_RefSet(&p->climberRef, instance);
}

void ROPE_GetEndPoints(const RopeProxy* p, Vector* a, Vector* b) {
    const Vector endA = ROPE_GetEndA(p), endB = ROPE_GetEndB(p);
    const Vector d = PHYS_Sub(endB, endA);
    const float squared = PHYS_LengthSquared(d);
    // A squared length: ends closer than about 0.03 give no dependable direction, so they are
    // returned without the insets.
    if (squared <= 0.001f) {
        *a = endA;
        *b = endB;
        return;
    }
    const Vector u = PHYS_Scale(d, 1.0f / std::sqrt(squared));
    *a = PHYS_Add(endA, PHYS_Scale(u, p->description.insetA));
    *b = PHYS_Sub(endB, PHYS_Scale(u, p->description.insetB));
}

Vector ROPE_GetEndA(const RopeProxy* p) {
    if (p->endStateA == kRopeEndOnBody && p->description.bodyA)
        return PHYS_BodyPointToWorld(p->description.bodyA, p->anchorA);
    // When A is free the chain is laid out from A, so its first particle is the one to look for.
    if (p->endStateA == kRopeEndFree && p->chain.particleCount > 0) return ROPE_FirstFreeEnd(&p->chain);
    return p->description.endA;
}

Vector ROPE_GetEndB(const RopeProxy* p) {
    if (p->endStateB == kRopeEndOnBody && p->description.bodyB)
        return PHYS_BodyPointToWorld(p->description.bodyB, p->anchorB);
    // B is at the first particle when A is held, and at the last when both ends are free.
    if (p->endStateB == kRopeEndFree && p->chain.particleCount > 0)
        return p->freeEndFirst ? ROPE_FirstFreeEnd(&p->chain) : ROPE_LastFreeEnd(&p->chain);
    return p->description.endB;
}

float ROPE_GetClimberDistance(const RopeProxy* p) {
    // A climber on a rope held at both ends has no body, so the stored place is used.
    const Vector at = p->climberBody ? PHYS_GetBodyPosition(p->climberBody) : p->climberPlace;
    return Distance(ROPE_GetEndA(p), at);
}

float ROPE_GetClimberSpeed(const RopeProxy* p) {
    if (!p->climber.climber || !p->climberBody) return 0.0f;
    // The axis that counts as forward depends on the hang mode. The result is signed, negative
    // when moving backwards.
    const Vector forward = p->hangMode == 0 ? PHYS_BodyVectorToWorld(p->climberBody, Vector(0.0f, -1.0f, 0.0f))
                                            : PHYS_BodyVectorToWorld(p->climberBody, Vector(1.0f, 0.0f, 0.0f));
    return PHYS_Dot(PHYS_GetBodyLinearVel(p->climberBody), forward);
}

void ROPE_ShiftProxy(RopeProxy* p, const Vector& offset) {
    // Only points in the world are moved. Anchors are in body coordinates and follow their bodies,
    // which are not shifted here.
    p->description.endA = PHYS_Add(p->description.endA, offset);
    p->description.endB = PHYS_Add(p->description.endB, offset);
    ROPE_ShiftChain(&p->chain, offset);
}

void ROPE_DrawProxy(RopeProxy* p) {
    // While climberRef names an instance, the rope is not drawn here.
    if (p->endStateA == kRopeEndUnusable || p->endStateB == kRopeEndUnusable || p->climberRef.instance) return;
    const RopeDescription& d = p->description;
    // A rope names its texture slot and colour; the rest is the ropes' own.
    static const StripSettings kRopeStrip = [] {
        StripSettings s;
        s.width = 6.0f;
        s.textureLength = 64.0f;
        s.scroll = 0.0f;
        s.colour = 0x80808080;
        return s;
    }();
    StripSettings settings;
    settings.colour = d.colour;
    settings.texture = int32_t(d.texture);
    // A rope with a free end is drawn from its particles. One held at both ends passes its two end
    // points, because its chain is not stepped.
    if (HasFreeEnd(p)) {
        FX_DrawTexturedStrip(&settings, kRopeStrip, nullptr, &p->chain, nullptr, nullptr);
        return;
    }
    const Vector a = ROPE_GetEndA(p), b = ROPE_GetEndB(p);
    FX_DrawTexturedStrip(&settings, kRopeStrip, nullptr, &p->chain, &a, &b);
}

void ROPE_ProxyAddPlane(RopeProxy* p, const Vector& normal, float offset) {
    ROPE_AddPlane(&p->chain, normal, offset);
}

void ROPE_ProxyJitter(RopeProxy* p, float amount) {
    ROPE_Jitter(&p->chain, amount);
}

void ROPE_ProxyLocalImpulse(RopeProxy* p, const Vector& centre, float radius, const Vector& impulse) {
    ROPE_LocalImpulse(&p->chain, centre, radius, impulse);
}

void PHYS_UpdateRopeProxies() {
    TRACE_NoteCall("PHYS_UpdateRopeProxies");
    // The next pointer is read after the update, so an update must not take its own proxy off the
    // list.
    for (RopeProxy* p = s_proxies; p; p = p->nextProxy) ROPE_UpdateProxy(p);
}
