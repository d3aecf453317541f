/*
 * Turns joints into constraint rows for the solver. The initialisers claim an untyped joint, store
 * its anchors and axes in each body's own coordinates and attach it. At each step a row builder
 * turns that geometry back into world axes, and a sink appends rows at a moving index, each
 * pairing Jacobian parts with an error, a target velocity and force bounds. Limits and motors
 * share one decision, which may also add force straight to the bodies. Builders read activeRows to
 * see whether limit rows are due, so the limit pass has to run before them.
 */
#include "physics/joint_rows.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "physics/physics_joint.h"
#include "physics/physics_warning.h"
#include "physics/rigid_body.h"
#include "physics/vector_ops.h"

namespace {

// Stands for an open side of a row's force range. A range of -kLargest to kLargest makes an
// equality, while zero on one side makes a row that can act in a single direction.
constexpr float kLargest = FLT_MAX;
// A motor force at least this large is never applied straight to the bodies.
constexpr float kDirectForceBound = 1e30f;
const Vector kZero(0.0f, 0.0f, 0.0f);

const Vector kWorldAxes[3] = {Vector(1.0f, 0.0f, 0.0f), Vector(0.0f, 1.0f, 0.0f), Vector(0.0f, 0.0f, 1.0f)};

// v must have a length above zero, since it is divided by it; DirectionOr covers directions that
// may vanish.
Vector Unit(const Vector& v) {
    return PHYS_Scale(v, 1.0f / std::sqrt(PHYS_LengthSquared(v)));
}

// The unit direction of d, or world x when d is near zero.
Vector DirectionOr(const Vector& d) {
    return d.IsNearZero() ? kWorldAxes[0] : Unit(d);
}

// What a limit or motor row of one slot asks for, before its Jacobian.
struct LimitDecision {
    // The bounds apply to the row's force. A positive force acts along the axis on body 2 and
    // against it on body 1.
    float error, velocity, low, high;
    float direct;  // the force or torque along the axis put straight on the bodies (body 1's share)
};

// Chooses the row for slot p.index from its limit and motor flags. False means neither asks for a
// row, and then d is left unwritten, so callers must test the answer before reading it.
bool Decide(const PhysicsJoint* joint, const LimitRowParams& p, float margin, LimitDecision* d) {
    const int32_t i = p.index;
    const JointLimitSlot& limit = joint->limits[i];
    const JointMotorSlot& motor = joint->motors[i];
    // The flag bits of the three slots must stay consecutive, for the slot number is the shift
    // from slot 0's bit.
    const bool limitOn = joint->flags & (kJointLimit0 << i);
    const bool motorOn = joint->flags & (kJointMotor0 << i);
    // A plain motor row has no position error: it asks for the target velocity with at most
    // maxForce either way.
    const LimitDecision motorRow{0.0f, motor.target, -motor.maxForce, motor.maxForce, 0.0f};
    if (limitOn && motorOn) {
        float lo = limit.low, hi = limit.high;
        if (joint->flags & kJointAnticipateLimits) {
            // Moves the limit a motor is driving towards inwards, so that it takes hold early.
            // With target -2 and inverseErrorReduction 0.1, h is -0.2: a low limit of 0 takes
            // effect from 0.2, while the high one stays. The error below is still measured from
            // the real limit.
            const float h = motor.target * p.inverseErrorReduction;
            lo = std::max(limit.low, limit.low - h);
            hi = std::min(limit.high, limit.high - h);
        }
        const bool bounded = motor.maxForce < kDirectForceBound;
        // At the low limit the row may push upwards without bound. A motor driving away (target
        // above 0) moves into the direct force, leaving the row's lower bound at 0; one driving
        // into the limit or resting keeps its pull as the lower bound -maxForce. The margin leaves
        // a small overshoot uncorrected: at 0.05 below the limit with margin 0.035, the error is
        // -0.015.
        if (limit.value <= lo) {
            if (motor.target > 0.0f && !bounded) {
                *d = motorRow;
            } else if (motor.target > 0.0f) {
                *d = LimitDecision{limit.value - limit.low + margin, 0.0f, 0.0f, kLargest, -motor.maxForce};
            } else {
                *d = LimitDecision{limit.value - limit.low + margin, 0.0f, -motor.maxForce, kLargest, 0.0f};
            }
        } else if (limit.value >= hi) {
            // Mirror of the low limit: the open side is now negative, the margin is subtracted,
            // and the direct share of body 1 is positive, so body 2 is pushed back down the axis.
            if (motor.target < 0.0f && !bounded) {
                *d = motorRow;
            } else if (motor.target < 0.0f) {
                *d = LimitDecision{limit.value - limit.high - margin, 0.0f, -kLargest, 0.0f, motor.maxForce};
            } else {
                *d = LimitDecision{limit.value - limit.high - margin, 0.0f, -kLargest, motor.maxForce, 0.0f};
            }
        } else {
            *d = motorRow;
        }
        // With both flags on there is a row in every case, even between the limits, where it is
        // the motor's.
        return true;
    }
    if (limitOn) {
        // Without a motor the stored state decides, not a fresh comparison of value: 1 is at the
        // low limit, 2 at the high one, and other states need no row. The state must therefore be
        // current when rows are built.
        if (limit.state == 1) {
            *d = LimitDecision{limit.value - limit.low + margin, 0.0f, 0.0f, kLargest, 0.0f};
            return true;
        }
        if (limit.state == 2) {
            *d = LimitDecision{limit.value - limit.high - margin, 0.0f, -kLargest, 0.0f, 0.0f};
            return true;
        }
        return false;
    }
    if (motorOn) {
        *d = motorRow;
        return true;
    }
    return false;
}

void Store(float* error, float* targetVelocity, float* low, float* high, const LimitDecision& d) {
    *error = d.error;
    *targetVelocity = d.velocity;
    *low = d.low;
    *high = d.high;
}

}  // namespace

// Each initialiser calls this first and returns on false, so a refused joint keeps the geometry it
// had. rowCount is the number of rows the type's builder writes before any limit or motor row, and
// the two must be changed together.
bool PHYS_BeginJointInit(PhysicsJoint* joint, uint8_t type, uint8_t rowCount) {
    if (joint->type != 0) {
        // Its links would enter the body lists a second time.
        PHYS_Warning("WARNING: Joint of type %d cannot become type %d\n", joint->type, type);
        return false;
    }
    joint->type = type;
    joint->rowCount = rowCount;
    return true;
}

Vector PHYS_JointLocalPoint(const RigidBody* body, const Vector& point) {
    // The conjugate of a unit orientation is its inverse, so this undoes the body's placement:
    // first the position, then the rotation.
    return body ? PHYS_Rotate(PHYS_Conjugate(body->orientation), PHYS_Sub(point, body->position)) : point;
}

Vector PHYS_JointLocalVector(const RigidBody* body, const Vector& v) {
    return body ? PHYS_Rotate(PHYS_Conjugate(body->orientation), v) : v;
}

Vector JointEnds::Axis1(const Vector& v) const {
    return body1 ? PHYS_Rotate(body1->orientation, v) : v;
}

Vector JointEnds::Axis2(const Vector& v) const {
    // Unlike body 1, body 2 is used without a null test here and in the builders, so a joint held
    // to the world must have its moving body as body 2.
    return PHYS_Rotate(body2->orientation, v);
}

JointEnds PHYS_GetJointEnds(const PhysicsJoint* joint) {
    JointEnds e;
    e.body1 = joint->body1;
    e.body2 = joint->body2;
    // Without body 1 the stored anchor is already a world point, so it serves as both r1 and p1.
    e.r1 = e.body1 ? PHYS_Rotate(e.body1->orientation, joint->anchor1) : joint->anchor1;
    e.p1 = e.body1 ? PHYS_Add(e.body1->position, e.r1) : joint->anchor1;
    e.r2 = PHYS_Rotate(e.body2->orientation, joint->anchor2);
    e.p2 = PHYS_Add(e.body2->position, e.r2);
    return e;
}

JointRowSink PHYS_JointRowSink(PhysicsJoint* joint, JacobianRow* rows, float* error, float* targetVelocity, float* low,
                               float* high, int32_t firstRow) {
    // The last two values are the write index and the start it is measured from; Written() is
    // their difference.
    return JointRowSink{joint, rows, error, targetVelocity, low, high, firstRow, firstRow};
}

void JointRowSink::Row(const Vector& linear1, const Vector& angular1, const Vector& linear2, const Vector& angular2,
                       float e, float velocity, float lo, float hi) {
    JacobianRow& row = rows[at];
    // Without body 1 its parts keep the zeros the arrays were filled with, so callers may pass any
    // values for them.
    if (joint->body1) {
        row.linear1 = linear1;
        row.angular1 = angular1;
    }
    row.linear2 = linear2;
    row.angular2 = angular2;
    error[at] = e;
    targetVelocity[at] = velocity;
    low[at] = lo;
    high[at] = hi;
    ++at;
}

void JointRowSink::Angular(const Vector& axis, float e, float velocity, float lo, float hi) {
    // Equal and opposite parts make the row measure body 2's spin about the axis relative to body
    // 1.
    Row(kZero, PHYS_Neg(axis), kZero, axis, e, velocity, lo, hi);
}

void JointRowSink::PointRows(const JointEnds& ends) {
    const Vector d = PHYS_Sub(ends.p2, ends.p1);
    const float offset[3] = {d.x, d.y, d.z};
    for (int k = 0; k < 3; ++k) {
        const Vector& e = kWorldAxes[k];
        // The speed of anchor 2 along e is e·v2 + (r2 × e)·w2. Anchor 1's speed is subtracted, and
        // that minus sign is what turns r1 × e into e × r1. For r2 = (1, 0, 0) and e = (0, 1, 0),
        // r2 × e is (0, 0, 1): spin about z lifts the anchor along y.
        Row(PHYS_Neg(e), PHYS_Cross(e, ends.r1), e, PHYS_Cross(ends.r2, e), offset[k], 0.0f, -kLargest, kLargest);
    }
}

void JointRowSink::LineRow(const JointEnds& ends, const Vector& n) {
    // n turns with body 1, which adds to the rate of n·(p2 - p1). Taking body 1's lever to p2
    // instead of p1 accounts for that; with r1 the row would be wrong whenever the anchors are
    // apart along the free direction.
    const Vector lever1 = ends.body1 ? PHYS_Sub(ends.p2, ends.body1->position) : kZero;
    Row(PHYS_Neg(n), PHYS_Cross(n, lever1), n, PHYS_Cross(ends.r2, n), PHYS_Dot(n, PHYS_Sub(ends.p2, ends.p1)), 0.0f,
        -kLargest, kLargest);
}

void JointRowSink::PerpendicularRow(const Vector& u, const Vector& v) {
    // The error is the dot product, zero at a right angle; for unit vectors 0.1 means about 5.7
    // degrees off. The two cross products are its rate of change with each body's spin, so no
    // linear parts are needed.
    Row(kZero, PHYS_Cross(u, v), kZero, PHYS_Cross(v, u), PHYS_Dot(u, v), 0.0f, -kLargest, kLargest);
}

void JointRowSink::AngularLimit(const Vector& axis, int32_t index, const StepInfo& step) {
    // The levers are zero because an angular row does not read them. The two margins sit side by
    // side as plain floats, angular first, so their order matters.
    const LimitRowParams p{axis, kZero, kZero, step.inverseErrorReduction, kJointAngularMargin, step.depthAllowance,
                           index};
    // The builder answers 0 or 1. On 0 the index stays put and the next row takes this place, so
    // rows remain packed whichever slots are idle.
    at += PHYS_BuildAngularLimitRow(joint, &rows[at], &error[at], &targetVelocity[at], &low[at], &high[at], p);
}

void JointRowSink::LinearLimit(const Vector& axis, const Vector& lever1, const Vector& lever2, int32_t index,
                               const StepInfo& step) {
    const LimitRowParams p{axis, lever1, lever2, step.inverseErrorReduction, kJointAngularMargin, step.depthAllowance,
                           index};
    at += PHYS_BuildLinearLimitRow(joint, &rows[at], &error[at], &targetVelocity[at], &low[at], &high[at], p);
}

int32_t PHYS_BuildAngularLimitRow(PhysicsJoint* joint, JacobianRow* row, float* error, float* targetVelocity,
                                  float* low, float* high, const LimitRowParams& p) {
    LimitDecision d;
    if (!Decide(joint, p, p.angularMargin, &d)) return 0;
    if (joint->body1) row->angular1 = PHYS_Neg(p.axis);
    row->angular2 = p.axis;
    Store(error, targetVelocity, low, high, d);
    // The motor's share goes in as equal and opposite torques. At a low limit with maxForce 10,
    // direct is -10: body 1 gets -10 along the axis and body 2 gets +10, off the limit. It is
    // added to stepTorque, so building the same joint twice in a step would apply it twice.
    if (d.direct != 0.0f) {
        const Vector torque = PHYS_Scale(p.axis, d.direct);
        if (RigidBody* b1 = joint->body1) b1->stepTorque = PHYS_Add(b1->stepTorque, torque);
        joint->body2->stepTorque = PHYS_Sub(joint->body2->stepTorque, torque);
    }
    return 1;
}

int32_t PHYS_BuildLinearLimitRow(PhysicsJoint* joint, JacobianRow* row, float* error, float* targetVelocity, float* low,
                                 float* high, const LimitRowParams& p) {
    LimitDecision d;
    if (!Decide(joint, p, p.linearMargin, &d)) return 0;
    if (joint->body1) {
        row->linear1 = PHYS_Neg(p.axis);
        // axis × lever1 is the negative of lever1 × axis, matching the negated linear part.
        row->angular1 = PHYS_Cross(p.axis, p.lever1);
    }
    row->linear2 = p.axis;
    row->angular2 = PHYS_Cross(p.lever2, p.axis);
    Store(error, targetVelocity, low, high, d);
    // As in the angular case, but a force off the centre also turns the body, hence the lever ×
    // force torques. When both levers end at the same world point, the pair adds no net torque.
    if (d.direct != 0.0f) {
        const Vector force = PHYS_Scale(p.axis, d.direct);
        if (RigidBody* b1 = joint->body1) {
            b1->stepForce = PHYS_Add(b1->stepForce, force);
            b1->stepTorque = PHYS_Add(b1->stepTorque, PHYS_Cross(p.lever1, force));
        }
        RigidBody* b2 = joint->body2;
        b2->stepForce = PHYS_Sub(b2->stepForce, force);
        b2->stepTorque = PHYS_Sub(b2->stepTorque, PHYS_Cross(p.lever2, force));
    }
    return 1;
}

namespace {

// Anchors from one world point, or from one point per body.
void SetAnchors(PhysicsJoint* joint, RigidBody* body1, RigidBody* body2, const Vector& point1, const Vector& point2) {
    joint->anchor1 = PHYS_JointLocalPoint(body1, point1);
    joint->anchor2 = PHYS_JointLocalPoint(body2, point2);
}

// The hinge's and the slider's frames: (P, Q) about the axis on body 1,
// P and the axis on body 2.
void AxisFrames(PhysicsJoint* joint, RigidBody* body1, RigidBody* body2, const Vector& axis) {
    Vector p, q;
    // Both bodies store directions taken from the present pose, so this pose becomes the one with
    // no alignment error. frame1[2] and frame2[1] are not set here, and the hinge and slider
    // builders do not read them.
    PHYS_PerpendicularBasis(axis, &p, &q);
    joint->frame1[0] = PHYS_JointLocalVector(body1, p);
    joint->frame1[1] = PHYS_JointLocalVector(body1, q);
    joint->frame2[0] = PHYS_JointLocalVector(body2, p);
    joint->frame2[2] = PHYS_JointLocalVector(body2, axis);
}

}  // namespace

void PHYS_InitHingeJoint(PhysicsJoint* joint, RigidBody* body1, RigidBody* body2, const Vector& anchor,
                         const Vector& axis) {
    // Five base rows: three hold the anchors together and two keep the axes parallel, which leaves
    // the turn about the axis.
    if (!PHYS_BeginJointInit(joint, kJointHinge, 5)) return;
    AxisFrames(joint, body1, body2, axis);
    SetAnchors(joint, body1, body2, anchor, anchor);
    PHYS_AttachJoint(joint, body1, body2);
}

void PHYS_InitSliderJoint(PhysicsJoint* joint, RigidBody* body1, RigidBody* body2, const Vector& anchor,
                          const Vector& axis) {
    // Five base rows: two hold the anchor on the line and three lock rotation, which leaves travel
    // along the axis.
    if (!PHYS_BeginJointInit(joint, kJointSlider, 5)) return;
    AxisFrames(joint, body1, body2, axis);
    SetAnchors(joint, body1, body2, anchor, anchor);
    PHYS_AttachJoint(joint, body1, body2);
}

void PHYS_InitPlanarJoint(PhysicsJoint* joint, RigidBody* body1, RigidBody* body2, const Vector& anchor,
                          const Vector& axisA, const Vector& axisB) {
    if (!PHYS_BeginJointInit(joint, kJointPlanar, 3)) return;
    // The plane's normal. axisA and axisB must not be parallel, or there is no normal to scale to
    // unit length.
    const Vector c = Unit(PHYS_Cross(axisA, axisB));
    joint->frame1[0] = PHYS_JointLocalVector(body1, axisA);
    joint->frame1[1] = PHYS_JointLocalVector(body1, axisB);
    joint->frame1[2] = PHYS_JointLocalVector(body1, c);
    joint->frame2[0] = PHYS_JointLocalVector(body2, axisA);
    joint->frame2[2] = PHYS_JointLocalVector(body2, c);
    SetAnchors(joint, body1, body2, anchor, anchor);
    PHYS_AttachJoint(joint, body1, body2);
}

void PHYS_InitBallJoint(PhysicsJoint* joint, RigidBody* body1, RigidBody* body2, const Vector& anchor) {
    if (!PHYS_BeginJointInit(joint, kJointBall, 3)) return;
    SetAnchors(joint, body1, body2, anchor, anchor);
    PHYS_AttachJoint(joint, body1, body2);
}

void PHYS_InitRopeJoint(PhysicsJoint* joint, RigidBody* body1, RigidBody* body2, const Vector& point1,
                        const Vector& point2, float length) {
    if (!PHYS_BeginJointInit(joint, kJointRope, 1)) return;
    // A given length may differ from the present distance, so the rope can start slack or
    // stretched; a measured one starts just taut.
    if (length > 0.0f) {
        joint->length = length;
    } else {
        const float d = std::sqrt(PHYS_LengthSquared(PHYS_Sub(point2, point1)));
        if (d < 0.001f) PHYS_Warning("Rope length too short = %g on %s", double(d), body2->name);
        // The floor keeps the length above zero even when both points coincide.
        joint->length = d > 0.001f ? d : 0.001f;
    }
    SetAnchors(joint, body1, body2, point1, point2);
    PHYS_AttachJoint(joint, body1, body2);
}

void PHYS_InitPulleyJoint(PhysicsJoint* joint, RigidBody* body1, RigidBody* body2, const Vector& ground1,
                          const Vector& point1, const Vector& ground2, const Vector& point2, float ratio) {
    if (!PHYS_BeginJointInit(joint, kJointPulley, 1)) return;
    // The pulley keeps ratio * length1 + length2 constant. With ratio 2 and sides of 3 and 4 the
    // total is 10, so drawing side 1 in by 1 lets side 2 out by 2.
    joint->length = std::sqrt(PHYS_LengthSquared(PHYS_Sub(point1, ground1))) * ratio +
                    std::sqrt(PHYS_LengthSquared(PHYS_Sub(point2, ground2)));
    // Here the frame slots hold positions, not directions. They are not converted to body
    // coordinates, so the builder must not rotate them.
    joint->frame1[0] = ground1;
    joint->frame2[0] = ground2;
    joint->ratio = ratio;
    SetAnchors(joint, body1, body2, point1, point2);
    PHYS_AttachJoint(joint, body1, body2);
}

void PHYS_InitUniversalJoint(PhysicsJoint* joint, RigidBody* body1, RigidBody* body2, const Vector& anchor,
                             const Vector& axis1, const Vector& axis2) {
    if (!PHYS_BeginJointInit(joint, kJointUniversal, 4)) return;
    // axis1 goes into slot 1 and axis2 into slot 2 on both bodies. The builder keeps body 1's
    // axis1 perpendicular to body 2's axis2, so axes not at right angles here start with an error.
    joint->frame1[1] = PHYS_JointLocalVector(body1, axis1);
    joint->frame1[2] = PHYS_JointLocalVector(body1, axis2);
    // Rotation preserves cross products, so this can be taken from the stored vectors without
    // going back to world axes.
    joint->frame1[0] = PHYS_Cross(joint->frame1[1], joint->frame1[2]);
    joint->frame2[1] = PHYS_JointLocalVector(body2, axis1);
    joint->frame2[2] = PHYS_JointLocalVector(body2, axis2);
    joint->frame2[0] = PHYS_Cross(joint->frame2[1], joint->frame2[2]);
    SetAnchors(joint, body1, body2, anchor, anchor);
    PHYS_AttachJoint(joint, body1, body2);
}

void PHYS_InitSlidingUniversalJoint(PhysicsJoint* joint, RigidBody* body1, RigidBody* body2, const Vector& anchor,
                                    const Vector& axis1, const Vector& axis2) {
    if (!PHYS_BeginJointInit(joint, kJointSlidingUniversal, 3)) return;
    // The slots differ from the universal joint's: axis1, the sliding direction, is in slot 2 and
    // axis2 in slot 0. Slot 1 completes the frame as z × x.
    joint->frame1[0] = PHYS_JointLocalVector(body1, axis2);
    joint->frame1[2] = PHYS_JointLocalVector(body1, axis1);
    joint->frame1[1] = PHYS_Cross(joint->frame1[2], joint->frame1[0]);
    joint->frame2[0] = PHYS_JointLocalVector(body2, axis2);
    joint->frame2[2] = PHYS_JointLocalVector(body2, axis1);
    joint->frame2[1] = PHYS_Cross(joint->frame2[2], joint->frame2[0]);
    SetAnchors(joint, body1, body2, anchor, anchor);
    PHYS_AttachJoint(joint, body1, body2);
}

int32_t PHYS_BuildHingeRows(PhysicsJoint* joint, JacobianRow* rows, float* error, float* targetVelocity, float* low,
                            float* high, int32_t firstRow, const StepInfo& step) {
    JointRowSink sink = PHYS_JointRowSink(joint, rows, error, targetVelocity, low, high, firstRow);
    const JointEnds ends = PHYS_GetJointEnds(joint);
    const Vector z2 = ends.Axis2(joint->frame2[2]);
    sink.PointRows(ends);
    // Perpendicular to both P and Q of body 1 leaves z2 just one line to lie on, the hinge axis.
    sink.PerpendicularRow(ends.Axis1(joint->frame1[0]), z2);
    sink.PerpendicularRow(ends.Axis1(joint->frame1[1]), z2);
    // Six is the five base rows plus one for slot 0, so the limit row is tried only when the limit
    // pass counted it.
    if (joint->activeRows >= 6) sink.AngularLimit(z2, 0, step);
    return sink.Written();
}

int32_t PHYS_BuildSliderRows(PhysicsJoint* joint, JacobianRow* rows, float* error, float* targetVelocity, float* low,
                             float* high, int32_t firstRow, const StepInfo& step) {
    JointRowSink sink = PHYS_JointRowSink(joint, rows, error, targetVelocity, low, high, firstRow);
    const JointEnds ends = PHYS_GetJointEnds(joint);
    const Vector x1 = ends.Axis1(joint->frame1[0]), y1 = ends.Axis1(joint->frame1[1]);
    const Vector x2 = ends.Axis2(joint->frame2[0]), z2 = ends.Axis2(joint->frame2[2]);
    sink.LineRow(ends, x1);
    sink.LineRow(ends, y1);
    sink.PerpendicularRow(x1, z2);
    sink.PerpendicularRow(y1, z2);
    // The two rows above stop tilting; this one stops twist about the axis, as P and Q start at
    // right angles.
    sink.PerpendicularRow(y1, x2);
    // The limit acts at anchor point 1.
    if (joint->activeRows >= 6) sink.LinearLimit(z2, ends.r1, PHYS_Sub(ends.p1, ends.body2->position), 0, step);
    return sink.Written();
}

namespace {

// From body 1's position to anchor point 2 (the point itself without body 1).
Vector LeverToAnchor2(const JointEnds& ends) {
    // For limits along axes that turn with body 1, for the same reason as in LineRow. The result
    // without body 1 has no effect, since linear limit rows then skip lever1.
    return ends.body1 ? PHYS_Sub(ends.p2, ends.body1->position) : ends.p2;
}

}  // namespace

int32_t PHYS_BuildPlanarRows(PhysicsJoint* joint, JacobianRow* rows, float* error, float* targetVelocity, float* low,
                             float* high, int32_t firstRow, const StepInfo& step) {
    JointRowSink sink = PHYS_JointRowSink(joint, rows, error, targetVelocity, low, high, firstRow);
    const JointEnds ends = PHYS_GetJointEnds(joint);
    const Vector x1 = ends.Axis1(joint->frame1[0]), y1 = ends.Axis1(joint->frame1[1]);
    const Vector z2 = ends.Axis2(joint->frame2[2]);
    // One row keeps anchor 2 in the plane and the next two keep the normals parallel, leaving two
    // slides and one spin.
    sink.LineRow(ends, ends.Axis1(joint->frame1[2]));
    sink.PerpendicularRow(x1, z2);
    sink.PerpendicularRow(y1, z2);
    // One count covers three slots, so all three are tried and the idle ones write nothing. Slots
    // 0 and 1 are the slides along x1 and y1, slot 2 the spin about z2.
    if (joint->activeRows >= 4) {
        const Vector lever1 = LeverToAnchor2(ends);
        sink.LinearLimit(x1, lever1, ends.r2, 0, step);
        sink.LinearLimit(y1, lever1, ends.r2, 1, step);
        sink.AngularLimit(z2, 2, step);
    }
    return sink.Written();
}

int32_t PHYS_BuildBallRows(PhysicsJoint* joint, JacobianRow* rows, float* error, float* targetVelocity, float* low,
                           float* high, int32_t firstRow, const StepInfo&) {
    JointRowSink sink = PHYS_JointRowSink(joint, rows, error, targetVelocity, low, high, firstRow);
    // The three point rows are the whole joint: rotation stays free, and limit and motor slots are
    // not read.
    sink.PointRows(PHYS_GetJointEnds(joint));
    return sink.Written();
}

int32_t PHYS_BuildRopeRows(PhysicsJoint* joint, JacobianRow* rows, float* error, float* targetVelocity, float* low,
                           float* high, int32_t firstRow, const StepInfo&) {
    JointRowSink sink = PHYS_JointRowSink(joint, rows, error, targetVelocity, low, high, firstRow);
    const JointEnds ends = PHYS_GetJointEnds(joint);
    const Vector d = PHYS_Sub(ends.p2, ends.p1);
    // n points from anchor 1 to anchor 2, so positive speed along it lengthens the rope. The
    // fallback direction avoids dividing by zero when the anchors meet.
    const Vector n = DirectionOr(d);
    const Vector linear1 = PHYS_Neg(n), angular1 = PHYS_Cross(n, ends.r1), angular2 = PHYS_Cross(ends.r2, n);
    // The rope only pulls; its motor winds it in.
    if (joint->flags & kJointMotor0) {
        const JointMotorSlot& motor = joint->motors[0];
        // The target is the rate at which the distance changes, so a negative one winds in. With
        // the error at 0, the stored length plays no part while the motor is on.
        sink.Row(linear1, angular1, n, angular2, 0.0f, motor.target, -motor.maxForce, 0.0f);
    } else {
        // The row is written even when slack: at distance 4 and length 5 the error is -1, and the
        // upper bound of 0 keeps the rope from pushing the ends apart.
        sink.Row(linear1, angular1, n, angular2, std::sqrt(PHYS_LengthSquared(d)) - joint->length, 0.0f, -kLargest,
                 0.0f);
    }
    return sink.Written();
}

int32_t PHYS_BuildPulleyRows(PhysicsJoint* joint, JacobianRow* rows, float* error, float* targetVelocity, float* low,
                             float* high, int32_t firstRow, const StepInfo&) {
    JointRowSink sink = PHYS_JointRowSink(joint, rows, error, targetVelocity, low, high, firstRow);
    const JointEnds ends = PHYS_GetJointEnds(joint);
    const Vector d1 = PHYS_Sub(ends.p1, joint->frame1[0]), d2 = PHYS_Sub(ends.p2, joint->frame2[0]);
    // n1 carries the ratio because side 1 counts ratio times in the total, so its movement and its
    // pull are scaled alike.
    const Vector n1 = PHYS_Scale(DirectionOr(d1), joint->ratio), n2 = DirectionOr(d2);
    const float s = joint->ratio * std::sqrt(PHYS_LengthSquared(d1)) + std::sqrt(PHYS_LengthSquared(d2));
    // Both bodies' parts are positive, unlike in the rope, since each side is measured from a
    // fixed world point and not from the other body. With ratio 2, sides 3 and 5 and length 10, s
    // is 11 and the error 1; the upper bound of 0 allows pulling only.
    sink.Row(n1, PHYS_Cross(ends.r1, n1), n2, PHYS_Cross(ends.r2, n2), s - joint->length, 0.0f, -kLargest, 0.0f);
    return sink.Written();
}

int32_t PHYS_BuildUniversalRows(PhysicsJoint* joint, JacobianRow* rows, float* error, float* targetVelocity, float* low,
                                float* high, int32_t firstRow, const StepInfo& step) {
    JointRowSink sink = PHYS_JointRowSink(joint, rows, error, targetVelocity, low, high, firstRow);
    const JointEnds ends = PHYS_GetJointEnds(joint);
    const Vector y1 = ends.Axis1(joint->frame1[1]), z2 = ends.Axis2(joint->frame2[2]);
    sink.PointRows(ends);
    sink.PerpendicularRow(y1, z2);
    // Slot 0 works about body 1's axis and slot 1 about body 2's; either may be idle and write no
    // row.
    if (joint->activeRows >= 5) {
        sink.AngularLimit(y1, 0, step);
        sink.AngularLimit(z2, 1, step);
    }
    return sink.Written();
}

int32_t PHYS_BuildSlidingUniversalRows(PhysicsJoint* joint, JacobianRow* rows, float* error, float* targetVelocity,
                                       float* low, float* high, int32_t firstRow, const StepInfo& step) {
    JointRowSink sink = PHYS_JointRowSink(joint, rows, error, targetVelocity, low, high, firstRow);
    const JointEnds ends = PHYS_GetJointEnds(joint);
    const Vector z1 = ends.Axis1(joint->frame1[2]), x2 = ends.Axis2(joint->frame2[0]);
    // Holding anchor 2 on the line through anchor 1 along z1 takes one row for each of the two
    // directions across it.
    sink.LineRow(ends, ends.Axis1(joint->frame1[0]));
    sink.LineRow(ends, ends.Axis1(joint->frame1[1]));
    // Keeps the two turning axes at right angles, leaving spin about z1 and about x2 free.
    sink.PerpendicularRow(z1, x2);
    if (joint->activeRows >= 4) {
        // Slot 0 is the slide along z1; slots 1 and 2 are the turns about z1 and x2. The limit
        // pass must use the same slot order.
        sink.LinearLimit(z1, LeverToAnchor2(ends), ends.r2, 0, step);
        sink.AngularLimit(z1, 1, step);
        sink.AngularLimit(x2, 2, step);
    }
    return sink.Written();
}
