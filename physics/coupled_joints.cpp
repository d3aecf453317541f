/*
 * Turns joints that couple two bodies into rows for the constraint solver. The initialisers
 * convert world-space anchors and axes to body-local ones and attach the joint last, or leave
 * early when PHYS_BeginJointInit refuses; the gear copies its geometry from two existing joints
 * instead. Later a builder brings the stored data back to world space through JointEnds, hands
 * Jacobians, errors, target velocities and force bounds to a JointRowSink, and returns how many
 * rows were written. The swing-twist builder reads limit states that PHYS_UpdateSwingTwistLimits
 * computes, so that pass has to run before it.
 */
#include "physics/coupled_joints.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "physics/physics_joint.h"
#include "physics/rigid_body.h"
#include "physics/vector_ops.h"

namespace {

constexpr float kLargest = FLT_MAX;
constexpr float kLargestCone = 1.4835298f;  // 85 degrees
// The swing limits' margin is on the cone's cosine.
constexpr float kConeMargin = 0.01f;
const Vector kZero(0.0f, 0.0f, 0.0f);
const Vector kWorldAxes[3] = {Vector(1.0f, 0.0f, 0.0f), Vector(0.0f, 1.0f, 0.0f), Vector(0.0f, 0.0f, 1.0f)};

// Needs a vector of nonzero length, since it divides by that length. Callers whose cross product
// can vanish test IsNearZero first.
Vector Unit(const Vector& v) {
    return PHYS_Scale(v, 1.0f / std::sqrt(PHYS_LengthSquared(v)));
}

// World x and y on body 1, world x and z on body 2: the relative orientation
// of the moment held by the angular and the fixed joint.
void WorldFrames(PhysicsJoint* joint, RigidBody* body1, RigidBody* body2) {
    // Just the four axes that OrientationRows reads are stored; body 1's z and body 2's y are not
    // set here.
    joint->frame1[0] = PHYS_JointLocalVector(body1, kWorldAxes[0]);
    joint->frame1[1] = PHYS_JointLocalVector(body1, kWorldAxes[1]);
    joint->frame2[0] = PHYS_JointLocalVector(body2, kWorldAxes[0]);
    joint->frame2[2] = PHYS_JointLocalVector(body2, kWorldAxes[2]);
}

// Locks all three turns with three right angles: x1 to z2, y1 to z2 and y1 to x2. All the axes
// started as world axes, so the three dot products begin at zero, and a small relative turn about
// y, x or z disturbs the first, second or third of them respectively.
void OrientationRows(JointRowSink* sink, const PhysicsJoint* joint, const JointEnds& ends) {
    const Vector y1 = ends.Axis1(joint->frame1[1]);
    const Vector z2 = ends.Axis2(joint->frame2[2]);
    sink->PerpendicularRow(ends.Axis1(joint->frame1[0]), z2);
    sink->PerpendicularRow(y1, z2);
    sink->PerpendicularRow(y1, ends.Axis2(joint->frame2[0]));
}

// A slider's reference: its world anchor 2 along its axis.
float SliderTravel(const PhysicsJoint* slider) {
    // The value depends on where the world origin lies, so it only has meaning as a difference: 12
    // stored at initialisation and 15 measured later is a travel of 3.
    const RigidBody* body = slider->body2;
    const Vector axis = PHYS_Rotate(body->orientation, slider->frame2[2]);
    return PHYS_Dot(PHYS_Add(body->position, PHYS_Rotate(body->orientation, slider->anchor2)), axis);
}

// The rows of types 13 and 14: a world point P and world directions n
// (unrotated), force-bounded.
void PointDirectionRow(JointRowSink* sink, const JointEnds& ends, const Vector& point, const Vector& n, float velocity,
                       float lo, float hi) {
    // A null body 1 stands for the world: its lever is zero, so its angular term vanishes too.
    // Body 2 must not be null. The row measures the speed of body 2's point minus that of body 1's
    // along n; its error is always 0, so callers steer it through velocity and bounds alone.
    const Vector lever1 = ends.body1 ? PHYS_Sub(point, ends.body1->position) : kZero;
    const Vector lever2 = PHYS_Sub(point, ends.body2->position);
    sink->Row(PHYS_Neg(n), PHYS_Cross(n, lever1), n, PHYS_Cross(lever2, n), 0.0f, velocity, lo, hi);
}

}  // namespace

namespace {

// The angular and the fixed joint: anchors from one point, world frames.
void InitOrientationLock(PhysicsJoint* joint, uint8_t type, uint8_t rows, RigidBody* body1, RigidBody* body2,
                         const Vector& anchor) {
    // On refusal no frame or anchor is written and the joint is not attached.
    if (!PHYS_BeginJointInit(joint, type, rows)) return;
    WorldFrames(joint, body1, body2);
    joint->anchor1 = PHYS_JointLocalPoint(body1, anchor);
    joint->anchor2 = PHYS_JointLocalPoint(body2, anchor);
    PHYS_AttachJoint(joint, body1, body2);
}

}  // namespace

// Reserves three rows, for orientation alone. The anchors are still stored, because the optional
// linear limits in PHYS_BuildAngularRows measure from them.
void PHYS_InitAngularJoint(PhysicsJoint* joint, RigidBody* body1, RigidBody* body2, const Vector& anchor) {
    InitOrientationLock(joint, kJointAngular, 3, body1, body2, anchor);
}

// Reserves six rows: the anchor point rows and the three orientation rows.
void PHYS_InitFixedJoint(PhysicsJoint* joint, RigidBody* body1, RigidBody* body2, const Vector& anchor) {
    InitOrientationLock(joint, kJointFixed, 6, body1, body2, anchor);
}

void PHYS_InitAnchorPairJoint(PhysicsJoint* joint, RigidBody* body1, RigidBody* body2, const Vector& point1,
                              const Vector& point2) {
    if (!PHYS_BeginJointInit(joint, kJointAnchorPair, 3)) return;
    joint->anchor1 = PHYS_JointLocalPoint(body1, point1);
    joint->anchor2 = PHYS_JointLocalPoint(body2, point2);
    // Multiplying the first motor's bit by 7 sets it and the next two bits, as 0x10 would give
    // 0x70. With target 0 and the largest force, the anchors are held at zero relative velocity
    // until a caller changes the motors.
    joint->flags |= kJointMotor0 * 7;
    for (JointMotorSlot& motor : joint->motors) motor = JointMotorSlot{0.0f, kLargest};
    PHYS_AttachJoint(joint, body1, body2);
}

// Both source joints must be non-null here, since their types and frames are read at once. The
// gear ties the second bodies of the two joints to each other; the first bodies take no part in
// its rows.
void PHYS_InitGearJoint(PhysicsJoint* joint, PhysicsJoint* jointA, PhysicsJoint* jointB, float ratio) {
    if (!PHYS_BeginJointInit(joint, kJointGear, 1)) return;
    joint->frame1[2] = jointA->frame2[2];
    if (jointA->type == kJointHinge) {
        joint->anchor1 = jointA->anchor1;
        joint->param1 = 0.0f;
        joint->flags |= kJointGearHingeA;
    } else if (jointA->type == kJointSlider) {
        joint->anchor1 = jointA->anchor2;
        // Taking the present travel as reference makes the slider's coordinate start at zero,
        // wherever it stands when the gear is made.
        joint->param1 = SliderTravel(jointA);
        joint->flags |= kJointGearSliderA;
    }
    joint->frame2[2] = jointB->frame2[2];
    joint->anchor2 = jointB->anchor2;
    if (jointB->type == kJointHinge) {
        joint->param2 = 0.0f;
        joint->flags |= kJointGearHingeB;
    } else if (jointB->type == kJointSlider) {
        joint->param2 = SliderTravel(jointB);
        joint->flags |= kJointGearSliderB;
    }
    joint->jointA = jointA;
    joint->jointB = jointB;
    joint->ratio = ratio;
    // Body 1 of the gear is joint A's body 2, which is why the axis copied into frame1 came from
    // A's frame2: it is already local to the right body.
    PHYS_AttachJoint(joint, jointA->body2, jointB->body2);
}

// Body 1 is null, so the body is pulled towards a pose in the world. The six rows are three linear
// and three angular ones.
void PHYS_InitTargetJoint(PhysicsJoint* joint, RigidBody* body, const Vector& point, JointTargetCallback callback) {
    if (!PHYS_BeginJointInit(joint, kJointTarget, 6)) return;
    joint->anchor2 = PHYS_JointLocalPoint(body, point);
    joint->targetCallback = callback;
    joint->flags |= kJointCollide;
    PHYS_AttachJoint(joint, nullptr, body);
}

void PHYS_InitSwingTwistJoint(PhysicsJoint* joint, const SwingTwistParams& p) {
    if (!PHYS_BeginJointInit(joint, kJointSwingTwist, 6)) return;
    Vector s, t;
    PHYS_PerpendicularBasis(p.axis2, &s, &t);
    // u is perpendicular to t, so the sine term of the twist angle starts at zero. When t is
    // parallel to axis1 this product vanishes; the other branch then builds the frame from s,
    // which is perpendicular to t and so cannot be parallel to axis1 as well. Both axes must be
    // nonzero.
    Vector u = PHYS_Cross(t, p.axis1), v;
    if (u.IsNearZero()) {
        v = Unit(PHYS_Cross(p.axis1, s));
        u = PHYS_Cross(v, p.axis1);
    } else {
        u = Unit(u);
        v = Unit(PHYS_Cross(p.axis1, u));
    }
    joint->frame1[0] = PHYS_JointLocalVector(p.body1, u);
    joint->frame1[1] = PHYS_JointLocalVector(p.body1, v);
    joint->frame1[2] = PHYS_JointLocalVector(p.body1, p.axis1);
    joint->frame2[0] = PHYS_JointLocalVector(p.body2, s);
    joint->frame2[1] = PHYS_JointLocalVector(p.body2, t);
    joint->frame2[2] = PHYS_JointLocalVector(p.body2, p.axis2);
    joint->anchor1 = PHYS_JointLocalPoint(p.body1, p.anchor);
    joint->anchor2 = PHYS_JointLocalPoint(p.body2, p.anchor);
    // The cone is kept as a cosine, so a wider cone means a smaller number: 60 degrees gives 0.5,
    // and the clamp at 85 degrees keeps it at about 0.087 or more. The limit is therefore broken
    // when the measured cosine falls to this value or below.
    joint->limits[0].low = std::cos(std::clamp(p.cone, 0.0f, kLargestCone));
    joint->limits[1].low = p.twistLow;
    joint->limits[1].high = p.twistHigh;
    joint->motors[0].maxForce = p.friction;
    PHYS_AttachJoint(joint, p.body1, p.body2);
}

int32_t PHYS_BuildAngularRows(PhysicsJoint* joint, JacobianRow* rows, float* error, float* targetVelocity, float* low,
                              float* high, int32_t firstRow, const StepInfo& step) {
    JointRowSink sink = PHYS_JointRowSink(joint, rows, error, targetVelocity, low, high, firstRow);
    const JointEnds ends = PHYS_GetJointEnds(joint);
    OrientationRows(&sink, joint, ends);
    // The orientation takes the first three rows; linear limits along the world axes are
    // considered only when activeRows leaves room for more.
    if (joint->activeRows >= 4)
        for (int32_t k = 0; k < 3; ++k) sink.LinearLimit(kWorldAxes[k], ends.r1, ends.r2, k, step);
    return sink.Written();
}

int32_t PHYS_BuildFixedRows(PhysicsJoint* joint, JacobianRow* rows, float* error, float* targetVelocity, float* low,
                            float* high, int32_t firstRow, const StepInfo&) {
    JointRowSink sink = PHYS_JointRowSink(joint, rows, error, targetVelocity, low, high, firstRow);
    const JointEnds ends = PHYS_GetJointEnds(joint);
    sink.PointRows(ends);
    OrientationRows(&sink, joint, ends);
    return sink.Written();
}

int32_t PHYS_BuildAnchorPairRows(PhysicsJoint* joint, JacobianRow* rows, float* error, float* targetVelocity,
                                 float* low, float* high, int32_t firstRow, const StepInfo&) {
    JointRowSink sink = PHYS_JointRowSink(joint, rows, error, targetVelocity, low, high, firstRow);
    const JointEnds ends = PHYS_GetJointEnds(joint);
    // Pure velocity rows: the error is 0, so anchors that have drifted apart are not pulled
    // together. A target of 2 on the x motor asks anchor 2 to move at +2 relative to anchor 1. The
    // force limit is used with both signs and must not be negative.
    for (int32_t k = 0; k < 3; ++k) {
        const Vector& e = kWorldAxes[k];
        const JointMotorSlot& motor = joint->motors[k];
        sink.Row(PHYS_Neg(e), PHYS_Cross(e, ends.r1), e, PHYS_Cross(ends.r2, e), 0.0f, motor.target, -motor.maxForce,
                 motor.maxForce);
    }
    return sink.Written();
}

int32_t PHYS_BuildGearRows(PhysicsJoint* joint, JacobianRow* rows, float* error, float* targetVelocity, float* low,
                           float* high, int32_t firstRow, const StepInfo&) {
    // Without both source joints the gear writes no rows and leaves its bodies free.
    if (!joint->jointA || !joint->jointB) return 0;
    JointRowSink sink = PHYS_JointRowSink(joint, rows, error, targetVelocity, low, high, firstRow);
    const JointEnds ends = PHYS_GetJointEnds(joint);
    const float ratio = joint->ratio;
    const Vector a1 = ends.Axis1(joint->frame1[2]), a2 = ends.Axis2(joint->frame2[2]);
    float sA, sB;
    Vector linear1 = kZero, angular1, linear2 = kZero, angular2;
    if (joint->flags & kJointGearSliderA) {
        sA = PHYS_Dot(ends.p1, a1) - joint->param1;
        // Body 1's terms carry -ratio, so the row's velocity is B's rate minus ratio times A's.
        // The cross product is the anchor's lever term; its operands are swapped, which supplies
        // the minus sign.
        linear1 = PHYS_Scale(a1, -ratio);
        angular1 = PHYS_Scale(PHYS_Cross(a1, ends.r1), ratio);
    } else {
        sA = joint->param1;
        angular1 = PHYS_Scale(a1, -ratio);
    }
    if (joint->flags & kJointGearSliderB) {
        sB = PHYS_Dot(ends.p2, a2) - joint->param2;
        linear2 = a2;
        angular2 = PHYS_Cross(ends.r2, a2);
    } else {
        sB = joint->param2;
        angular2 = a2;
    }
    // With ratio 2, A moved by 3 and B by 5, the error is 5 - 2 * 3 = -1: B is 1 short. The bounds
    // let the row push either way as hard as needed.
    sink.Row(linear1, angular1, linear2, angular2, sB - ratio * sA, 0.0f, -kLargest, kLargest);
    return sink.Written();
}

// For this type anchor1 is a world point and frame2[0] and frame2[1] are world directions, unlike
// the body-local values the initialisers store. Each direction has its own force bound.
int32_t PHYS_BuildFrictionRows(PhysicsJoint* joint, JacobianRow* rows, float* error, float* targetVelocity, float* low,
                               float* high, int32_t firstRow, const StepInfo&) {
    JointRowSink sink = PHYS_JointRowSink(joint, rows, error, targetVelocity, low, high, firstRow);
    const JointEnds ends = PHYS_GetJointEnds(joint);
    for (int32_t k = 0; k < 2; ++k) {
        const float bound = joint->motors[k].maxForce;
        PointDirectionRow(&sink, ends, joint->anchor1, joint->frame2[k], 0.0f, -bound, bound);
    }
    return sink.Written();
}

int32_t PHYS_BuildSoftContactRows(PhysicsJoint* joint, JacobianRow* rows, float* error, float* targetVelocity,
                                  float* low, float* high, int32_t firstRow, const StepInfo& step) {
    JointRowSink sink = PHYS_JointRowSink(joint, rows, error, targetVelocity, low, high, firstRow);
    const JointEnds ends = PHYS_GetJointEnds(joint);
    // Friction bounded by the normal row's impulse of the previous solve.
    for (int32_t k = 0; k < 2; ++k) {
        // Here maxForce acts as a coefficient: 0.5 with a previous normal impulse of 8 bounds
        // friction to plus or minus 4. Index 2 is the normal row written last below, so the order
        // of the three rows must not change. While that impulse is 0 there is no friction.
        const float bound = joint->motors[k].maxForce * joint->rowImpulse[2];
        PointDirectionRow(&sink, ends, joint->anchor1, joint->frame2[k], 0.0f, -bound, bound);
    }
    // param1 acts as stiffness and param2 as damping; the denominator must not be zero.
    const float spring = joint->param1 / (joint->param1 * step.dt + joint->param2);
    // A negative length is penetration, and four allowances of it are tolerated. With spring 0.5,
    // allowance 1 and length -10 the minimum is -6 and the push is 3; at length -3 the sum is 1,
    // the minimum 0, and there is no push. The row's lower bound of 0 lets it push the bodies
    // apart but not hold them together.
    const float push = -spring * std::min(4.0f * step.depthAllowance + joint->length, 0.0f);
    PointDirectionRow(&sink, ends, joint->anchor1, joint->frame2[2], push, 0.0f, kLargest);
    return sink.Written();
}

int32_t PHYS_BuildConeLimitRows(PhysicsJoint* joint, JacobianRow* rows, float* error, float* targetVelocity, float* low,
                                float* high, int32_t firstRow, const StepInfo&) {
    JointRowSink sink = PHYS_JointRowSink(joint, rows, error, targetVelocity, low, high, firstRow);
    if (joint->limits[0].state != 1) return 0;
    const JointEnds ends = PHYS_GetJointEnds(joint);
    // Turning body 2 about s swings its axis towards body 1's, so the force bound from 0 upwards
    // can only close the cone. s is left at its natural length, the sine of the angle, because its
    // product with the relative spin is then exactly the rate of the cosine that the error is
    // measured in.
    const Vector s = PHYS_Cross(ends.Axis2(joint->frame2[2]), ends.Axis1(joint->frame1[2]));
    const JointLimitSlot& cone = joint->limits[0];
    sink.Angular(s, cone.value - cone.low + kConeMargin, 0.0f, 0.0f, kLargest);
    return sink.Written();
}

int32_t PHYS_BuildTargetRows(PhysicsJoint* joint, JacobianRow* rows, float* error, float* targetVelocity, float* low,
                             float* high, int32_t firstRow, const StepInfo& step) {
    JointRowSink sink = PHYS_JointRowSink(joint, rows, error, targetVelocity, low, high, firstRow);
    // The floats of pose have no initial value, so the callback has to set the fields read below:
    // speed, lowForce and highForce count only with a drive direction, the others in either case.
    TargetPose pose;
    joint->targetCallback(&pose, joint, step.dt);
    const JointEnds ends = PHYS_GetJointEnds(joint);
    const RigidBody* body = ends.body2;
    const Vector d = PHYS_Sub(ends.p2, pose.point);
    const Vector pointVelocity = PHYS_Add(body->linearVelocity, PHYS_Cross(body->angularVelocity, ends.r2));
    // This is an output: the anchor's measured speed along the drive direction, left in the joint
    // where the callback can read it at its next call. The rows use pose.speed instead.
    joint->motors[0].target = PHYS_Dot(pose.direction, pointVelocity);
    auto linear = [&](const Vector& n, float velocity, float lo, float hi) {
        sink.Row(kZero, kZero, n, PHYS_Cross(ends.r2, n), PHYS_Dot(n, d), velocity, lo, hi);
    };
    // Without a drive direction the anchor is held along the world axes with one force limit. With
    // one, that direction gets its own speed and force range, and the two perpendicular to it keep
    // the plain limit.
    if (pose.direction.IsNearZero()) {
        for (const Vector& n : kWorldAxes) linear(n, 0.0f, -pose.forceLimit, pose.forceLimit);
    } else {
        Vector p, q;
        PHYS_PerpendicularBasis(pose.direction, &p, &q);
        linear(pose.direction, pose.speed, pose.lowForce, pose.highForce);
        linear(p, 0.0f, -pose.forceLimit, pose.forceLimit);
        linear(q, 0.0f, -pose.forceLimit, pose.forceLimit);
    }
    const Vector xt = PHYS_Rotate(pose.orientation, kWorldAxes[0]), yt = PHYS_Rotate(pose.orientation, kWorldAxes[1]);
    const Vector x2 = PHYS_Rotate(body->orientation, kWorldAxes[0]), z2 = PHYS_Rotate(body->orientation, kWorldAxes[2]);
    const float t = pose.torqueLimit;
    // The same three right angles as in OrientationRows, between the body's own axes and the
    // target's. Each error is a cosine that is zero when aligned: a turn of 30 degrees about the
    // target's y gives z2 * xt = 0.5.
    sink.Row(kZero, kZero, kZero, PHYS_Cross(z2, xt), PHYS_Dot(z2, xt), 0.0f, -t, t);
    sink.Row(kZero, kZero, kZero, PHYS_Cross(z2, yt), PHYS_Dot(z2, yt), 0.0f, -t, t);
    sink.Row(kZero, kZero, kZero, PHYS_Cross(x2, yt), PHYS_Dot(x2, yt), 0.0f, -t, t);
    return sink.Written();
}

int32_t PHYS_BuildAngularMotorRows(PhysicsJoint* joint, JacobianRow* rows, float* error, float* targetVelocity,
                                   float* low, float* high, int32_t firstRow, const StepInfo&) {
    JointRowSink sink = PHYS_JointRowSink(joint, rows, error, targetVelocity, low, high, firstRow);
    const JointMotorSlot& motor = joint->motors[0];
    // The axis is passed on unrotated, so frame2[2] has to hold a world direction for this type.
    sink.Angular(joint->frame2[2], 0.0f, motor.target, -motor.maxForce, motor.maxForce);
    return sink.Written();
}

void PHYS_UpdateSwingTwistLimits(PhysicsJoint* joint) {
    const JointEnds ends = PHYS_GetJointEnds(joint);
    JointLimitSlot& cone = joint->limits[0];
    // c is 1 for aligned axes and falls as they swing apart. With a 60 degree cone, a swing of 70
    // degrees gives 0.342, below 0.5, and state 1. The 0.99 test also keeps the limit off within
    // about 8 degrees of alignment, however narrow the cone.
    const float c = PHYS_Dot(ends.Axis1(joint->frame1[2]), ends.Axis2(joint->frame2[2]));
    cone.value = c;
    // Near anti-parallel axes the swing direction is undefined: no limit.
    cone.state = std::fabs(c) < 0.99f && c <= cone.low ? 1 : 0;
    JointLimitSlot& twist = joint->limits[1];
    const Vector x1 = ends.Axis1(joint->frame1[0]);
    // The angle of body 1's x axis seen in body 2's x-y plane, negated so that it tells body 2's
    // twist against body 1. It lies between -pi and pi, so twist limits outside that range are
    // never reached.
    twist.value = std::atan2(-PHYS_Dot(x1, ends.Axis2(joint->frame2[1])), PHYS_Dot(x1, ends.Axis2(joint->frame2[0])));
    // The low limit is tested first and wins if both hold.
    twist.state = twist.value <= twist.low ? 1 : twist.value >= twist.high ? 2 : 0;
}

int32_t PHYS_BuildSwingTwistRows(PhysicsJoint* joint, JacobianRow* rows, float* error, float* targetVelocity,
                                 float* low, float* high, int32_t firstRow, const StepInfo&) {
    JointRowSink sink = PHYS_JointRowSink(joint, rows, error, targetVelocity, low, high, firstRow);
    const JointEnds ends = PHYS_GetJointEnds(joint);
    sink.PointRows(ends);
    const Vector a2 = ends.Axis2(joint->frame2[2]);
    const Vector s = PHYS_Cross(a2, ends.Axis1(joint->frame1[2]));
    Vector d, b;
    // Parallel axes give no swing direction and Unit would divide by zero, so any direction
    // perpendicular to a2 serves; d, b and a2 are mutually perpendicular either way.
    if (s.IsNearZero()) {
        PHYS_PerpendicularBasis(a2, &d, &b);
    } else {
        d = Unit(s);
        b = PHYS_Cross(a2, d);
    }
    const float friction = joint->motors[0].maxForce;
    const JointLimitSlot& cone = joint->limits[0];
    // With a stored cosine of 0.5 and a measured 0.342 the error is 0.342 - 0.5 + 0.01 = -0.148.
    // Inside the cone the same row becomes friction, so the row count does not depend on the limit
    // state.
    if (cone.state == 1)
        sink.Angular(d, cone.value - cone.low + kConeMargin, 0.0f, 0.0f, kLargest);
    else
        sink.Angular(d, 0.0f, 0.0f, -friction, friction);
    const JointLimitSlot& twist = joint->limits[1];
    // Each stop pushes one way only: the low one with forces from 0 up, the high one with forces
    // from 0 down. The margin has opposite signs for the same reason.
    if (twist.state == 1)
        sink.Angular(a2, twist.value - twist.low + kJointAngularMargin, 0.0f, 0.0f, kLargest);
    else if (twist.state == 2)
        sink.Angular(a2, twist.value - twist.high - kJointAngularMargin, 0.0f, -kLargest, 0.0f);
    else
        sink.Angular(a2, 0.0f, 0.0f, -friction, friction);
    // The swing about b does not change the cone angle to first order, so this row has friction
    // and no limit.
    sink.Angular(b, 0.0f, 0.0f, -friction, friction);
    return sink.Written();
}
