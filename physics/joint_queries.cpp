/*
 * Measures joints from the poses and velocities of their bodies, and uses those measurements to
 * decide how many solver rows each joint needs in a step. The queries store nothing: each works
 * out the joint's ends afresh and projects an offset, a velocity or a spin onto a frame axis.
 * PHYS_UpdateJointLimits runs first; it scales the stored impulses, compares the values with the
 * limits, reports newly reached ones and sets activeRows. PHYS_BuildJointRows then relies on that
 * count when it hands the joint to the row builder of its type.
 */
#include "physics/joint_queries.h"

#include <cmath>

#include "physics/coupled_joints.h"
#include "physics/joint_rows.h"
#include "physics/physics_joint.h"
#include "physics/physics_world.h"
#include "physics/rigid_body.h"
#include "physics/vector_ops.h"

namespace {

constexpr float kTurn = 6.2831855f;
constexpr float kPi = 3.14159265f;
constexpr float kWrapWindow = 2.984513f;  // 171 degrees
const Vector kZero(0.0f, 0.0f, 0.0f);

Vector Frame1(const JointEnds& e, const PhysicsJoint* joint, int k) {
    return e.Axis1(joint->frame1[k]);
}

Vector Frame2(const JointEnds& e, const PhysicsJoint* joint, int k) {
    return e.Axis2(joint->frame2[k]);
}

// The length of a cancels out, but b and c must be equally long. The result lies within ±π: 0 when
// a points along c, and π/2 when it points along b.
float Angle(const Vector& a, const Vector& b, const Vector& c) {
    // The angle of a in the plane of (c, b): atan2(a·b, a·c).
    return std::atan2(PHYS_Dot(a, b), PHYS_Dot(a, c));
}

// A missing first body stands for the unmoving world, so its spin and anchor velocity are zero.
Vector Spin1(const JointEnds& e) {
    return e.body1 ? e.body1->angularVelocity : kZero;
}

// Velocity of the anchor point, not of the body's centre: a spin of (0, 0, 2) with arm (1, 0, 0)
// adds (0, 2, 0).
Vector AnchorVelocity1(const JointEnds& e) {
    return e.body1 ? PHYS_Add(e.body1->linearVelocity, PHYS_Cross(e.body1->angularVelocity, e.r1)) : kZero;
}

Vector AnchorVelocity2(const JointEnds& e) {
    return PHYS_Add(e.body2->linearVelocity, PHYS_Cross(e.body2->angularVelocity, e.r2));
}

// Relative values are second body minus first throughout, so a rate is positive when the second
// body moves or turns along the positive axis.
Vector RelativeSpin(const JointEnds& e) {
    return PHYS_Sub(e.body2->angularVelocity, Spin1(e));
}

Vector RelativeVelocity(const JointEnds& e) {
    return PHYS_Sub(AnchorVelocity2(e), AnchorVelocity1(e));
}

Vector Offset(const JointEnds& e) {
    return PHYS_Sub(e.p2, e.p1);
}

// How fast the distance from the ground point to the anchor grows, the ground point being at rest.
// With the anchor 4 below it and moving down at 3, the rate is 3.
float PulleyRate(const Vector& anchor, const Vector& ground, const Vector& velocity) {
    const Vector d = PHYS_Sub(anchor, ground);
    // With the anchor on the ground point there is no direction to project on, and the division
    // below would be by zero.
    if (d.IsNearZero()) return 0.0f;
    return PHYS_Dot(d, velocity) / std::sqrt(PHYS_LengthSquared(d));
}

}  // namespace

// Zero when the first axes of both frames coincide, growing as the second body turns from the
// first frame's axis 0 towards its axis 1. It wraps at ±π, so callers needing whole turns use
// PHYS_UnwrapAngle.
float PHYS_GetHingeAngle(const PhysicsJoint* joint) {
    const JointEnds e = PHYS_GetJointEnds(joint);
    return Angle(Frame2(e, joint, 0), Frame1(e, joint, 1), Frame1(e, joint, 0));
}

// The spin is taken about the second body's axis; PHYS_GetPlanarSpinRate uses the first body's.
float PHYS_GetHingeRate(const PhysicsJoint* joint) {
    const JointEnds e = PHYS_GetJointEnds(joint);
    return PHYS_Dot(RelativeSpin(e), Frame2(e, joint, 2));
}

// Measured along the second body's axis 2, so the slide direction turns with that body.
float PHYS_GetSliderPosition(const PhysicsJoint* joint) {
    const JointEnds e = PHYS_GetJointEnds(joint);
    return PHYS_Dot(Offset(e), Frame2(e, joint, 2));
}

float PHYS_GetSliderRate(const PhysicsJoint* joint) {
    const JointEnds e = PHYS_GetJointEnds(joint);
    return PHYS_Dot(RelativeVelocity(e), Frame2(e, joint, 2));
}

float PHYS_GetPlanarOffset1(const PhysicsJoint* joint) {
    const JointEnds e = PHYS_GetJointEnds(joint);
    return PHYS_Dot(Offset(e), Frame1(e, joint, 0));
}

float PHYS_GetPlanarOffset2(const PhysicsJoint* joint) {
    const JointEnds e = PHYS_GetJointEnds(joint);
    return PHYS_Dot(Offset(e), Frame1(e, joint, 1));
}

float PHYS_GetPlanarRate1(const PhysicsJoint* joint) {
    const JointEnds e = PHYS_GetJointEnds(joint);
    return PHYS_Dot(RelativeVelocity(e), Frame1(e, joint, 0));
}

float PHYS_GetPlanarRate2(const PhysicsJoint* joint) {
    const JointEnds e = PHYS_GetJointEnds(joint);
    return PHYS_Dot(RelativeVelocity(e), Frame1(e, joint, 1));
}

float PHYS_GetPlanarSpinRate(const PhysicsJoint* joint) {
    const JointEnds e = PHYS_GetJointEnds(joint);
    return PHYS_Dot(RelativeSpin(e), Frame1(e, joint, 2));
}

// The second frame's axis 2 seen in the plane of the first frame's axes 2 and 0, which makes it a
// turn about the first frame's axis 1, the axis PHYS_GetUniversalRate1 uses.
float PHYS_GetUniversalAngle1(const PhysicsJoint* joint) {
    const JointEnds e = PHYS_GetJointEnds(joint);
    return Angle(Frame2(e, joint, 2), Frame1(e, joint, 0), Frame1(e, joint, 2));
}

// Here the first frame's axis is measured within the second frame. Exchanging the roles keeps the
// sign: the angle grows as the second body turns positively about its own axis 2, matching
// PHYS_GetHingeRate.
float PHYS_GetUniversalAngle2(const PhysicsJoint* joint) {
    const JointEnds e = PHYS_GetJointEnds(joint);
    return Angle(Frame1(e, joint, 1), Frame2(e, joint, 0), Frame2(e, joint, 1));
}

float PHYS_GetUniversalRate1(const PhysicsJoint* joint) {
    const JointEnds e = PHYS_GetJointEnds(joint);
    return PHYS_Dot(RelativeSpin(e), Frame1(e, joint, 1));
}

float PHYS_GetSlidingUniversalOffset(const PhysicsJoint* joint) {
    const JointEnds e = PHYS_GetJointEnds(joint);
    return PHYS_Dot(Offset(e), Frame1(e, joint, 2));
}

// A turn about the second frame's axis 0, the axis PHYS_GetSlidingUniversalSpinRate2 projects on.
float PHYS_GetSlidingUniversalAngle2(const PhysicsJoint* joint) {
    const JointEnds e = PHYS_GetJointEnds(joint);
    return Angle(Frame1(e, joint, 2), Frame2(e, joint, 1), Frame2(e, joint, 2));
}

float PHYS_GetSlidingUniversalRate(const PhysicsJoint* joint) {
    const JointEnds e = PHYS_GetJointEnds(joint);
    return PHYS_Dot(RelativeVelocity(e), Frame1(e, joint, 2));
}

float PHYS_GetSlidingUniversalSpinRate1(const PhysicsJoint* joint) {
    const JointEnds e = PHYS_GetJointEnds(joint);
    return PHYS_Dot(RelativeSpin(e), Frame1(e, joint, 2));
}

float PHYS_GetSlidingUniversalSpinRate2(const PhysicsJoint* joint) {
    const JointEnds e = PHYS_GetJointEnds(joint);
    return PHYS_Dot(RelativeSpin(e), Frame2(e, joint, 0));
}

Vector PHYS_GetJointAnchorOffset(const PhysicsJoint* joint) {
    return Offset(PHYS_GetJointEnds(joint));
}

Vector PHYS_GetJointAnchorVelocity(const PhysicsJoint* joint) {
    return RelativeVelocity(PHYS_GetJointEnds(joint));
}

Vector PHYS_GetJointRelativeSpin(const PhysicsJoint* joint) {
    return RelativeSpin(PHYS_GetJointEnds(joint));
}

// For a pulley, slot 0 of each frame holds the ground point rather than an axis, so it is passed
// on without being turned by a body.
float PHYS_GetPulleyRate1(const PhysicsJoint* joint) {
    const JointEnds e = PHYS_GetJointEnds(joint);
    return PulleyRate(e.p1, joint->frame1[0], AnchorVelocity1(e));
}

float PHYS_GetPulleyRate2(const PhysicsJoint* joint) {
    const JointEnds e = PHYS_GetJointEnds(joint);
    return PulleyRate(e.p2, joint->frame2[0], AnchorVelocity2(e));
}

// Adds to the running angle the shortest step that agrees with the measured one, so whole turns
// are kept. It assumes the two differ by less than half a turn. With running 7.0 and measured
// -3.0, w is 0.717, the raw step -3.717 becomes 2.566, and the result is 9.566, which is -3.0 plus
// two turns.
float PHYS_UnwrapAngle(float running, float measured) {
    float w = std::fmod(running, kTurn);
    if (w < -kPi)
        w += kTurn;
    else if (w > kPi)
        w -= kTurn;
    // w and measured both lie within ±π, so the difference is at most one turn too far either way
    // and a single correction is enough.
    float best = measured - w;
    if (std::fabs(best + kTurn) < std::fabs(best)) best += kTurn;
    if (std::fabs(best - kTurn) < std::fabs(best)) best -= kTurn;
    return running + best;
}

namespace {

// Rows whose impulses a limit clears, a bit per row.
constexpr uint32_t kAllRows = 0x3F;

constexpr uint32_t Row(int32_t row) {
    return 1u << row;
}

void ClearImpulses(PhysicsJoint* joint, uint32_t rows) {
    for (int32_t l = 0; l < 6; ++l)
        if (rows & Row(l)) joint->rowImpulse[l] = 0.0f;
}

// The event lives on this stack frame, so a callback must not keep its pointer. The callback runs
// before the joint's rows are built.
void Report(PhysicsJoint* joint, float rate, int32_t axis, int32_t side) {
    if (!(joint->flags & kJointReportLimits)) return;
    PhysicsLimitCallback callback = joint->body2->world->limitCallback;
    if (!callback) return;
    JointLimitEvent event{joint, rate, axis, side};
    callback(&event);
}

// The three-state test of one limit slot: answers whether the value stands
// at a limit. Only a step out of the inside clears the enter rows' impulses
// and reports (with the rate asked for then); inside clears the inside rows'.
template <class Rate>
bool TestLimit(PhysicsJoint* joint, int32_t axis, float value, uint32_t enterRows, uint32_t insideRows, Rate rate) {
    JointLimitSlot& slot = joint->limits[axis];
    slot.value = value;
    // Reaching a bound exactly counts as being at it. With bounds -0.5 and 0.5, a value of 0.5
    // gives state 2, reported as side 1; the low bound is tested first and gives state 1, side 0.
    const int32_t state = value <= slot.low ? 1 : value >= slot.high ? 2 : 0;
    // slot.state still holds the previous answer here. While the joint rests against a limit its
    // impulse is kept for the warm start, and going straight from one limit to the other does not
    // count as a new arrival.
    if (state != 0 && slot.state == 0) {
        ClearImpulses(joint, enterRows);
        Report(joint, rate(), axis, state - 1);
    }
    if (state == 0) ClearImpulses(joint, insideRows);
    slot.state = state;
    return state != 0;
}

// The limit flags of the axes are neighbouring bits, as are the motor flags, so shifting by the
// axis selects one.
bool LimitOn(const PhysicsJoint* joint, int32_t axis) {
    return joint->flags & (kJointLimit0 << axis);
}

// A limit reached on an axis without a motor adds its row; with the motor
// on, the motor's row (already counted) carries the limit.
void CountLimitRow(PhysicsJoint* joint, int32_t axis, bool atLimit) {
    // With rowCount 3, two limits reached and no motors, the joint ends up with 5 rows.
    if (atLimit && !(joint->flags & (kJointMotor0 << axis))) ++joint->activeRows;
}

using JointQuery = float (*)(const PhysicsJoint*);

// The planar, universal and sliding-universal limits: each axis's value
// comes from its query, the impulse cleared is that of row firstRow + axis.
void AxisLimits(PhysicsJoint* joint, int32_t axes, const JointQuery* values, const JointQuery* rates,
                int32_t firstRow) {
    // All values are measured before any limit is tested, so a callback run for one axis cannot
    // change what the next axis is judged by. Entries of axes without a limit stay unset and are
    // not read.
    float value[3];
    for (int32_t axis = 0; axis < axes; ++axis)
        if (LimitOn(joint, axis)) value[axis] = values[axis](joint);
    for (int32_t axis = 0; axis < axes; ++axis) {
        if (!LimitOn(joint, axis)) continue;
        const uint32_t row = Row(firstRow + axis);
        const bool at = TestLimit(joint, axis, value[axis], row, row, [&] { return rates[axis](joint); });
        CountLimitRow(joint, axis, at);
    }
}

// The hinge's angle moved next to a limit window that reaches beyond ±π.
float HingeLimitValue(const PhysicsJoint* joint) {
    // The measured angle jumps at ±π while the window may run past it. With a window from 2.6 to
    // 3.8 and an angle of -3.0, the value lies 5.6 below the low bound and 6.8 below the high one,
    // so a turn is added and 3.283 falls inside. For a window such as -0.5 to 0.5 the angle is
    // left alone.
    const float a = PHYS_GetHingeAngle(joint);
    const JointLimitSlot& slot = joint->limits[0];
    if (a - slot.low < -kWrapWindow && slot.high - a > kWrapWindow) return a + kTurn;
    if (a - slot.low > kWrapWindow && slot.high - a < -kWrapWindow) return a - kTurn;
    return a;
}

void ConeLimit(PhysicsJoint* joint) {
    const JointEnds e = PHYS_GetJointEnds(joint);
    const Vector a1 = Frame1(e, joint, 2), a2 = Frame2(e, joint, 2);
    JointLimitSlot& slot = joint->limits[0];
    // The limit is kept as a cosine, so it is reached when the value falls to slot.low. With low
    // at 0.866 (30 degrees), axes 40 degrees apart give 0.766 and are at the limit, while 20
    // degrees gives 0.940 and is not.
    const float c = PHYS_Dot(a1, a2);
    slot.value = c;
    // Near-parallel axes have a cross product too short to give a dependable direction. For unit
    // axes, staying below 0.95 keeps its length above 0.31, so the division in the report cannot
    // hit zero.
    if (std::fabs(c) < 0.95f && c <= slot.low) {
        if (slot.state == 0) {
            joint->rowImpulse[0] = 0.0f;
            const Vector s = PHYS_Cross(a2, a1);
            // The rate about a2 × a1 is that of the cosine's change over the sine, so it is
            // negative while the axes are still spreading.
            Report(joint, PHYS_Dot(RelativeSpin(e), PHYS_Scale(s, 1.0f / std::sqrt(PHYS_LengthSquared(s)))), 0, 1);
        }
        slot.state = 1;
        joint->activeRows = 1;
    } else {
        // Inside the cone the joint adds no row, and the cleared impulse makes the next contact
        // with the limit start from nothing.
        slot.state = 0;
        joint->rowImpulse[0] = 0.0f;
        joint->activeRows = 0;
    }
}

void GearReferences(PhysicsJoint* joint, float dt) {
    if (!joint->jointA || !joint->jointB) {
        // An end has left the world.
        joint->activeRows = 0;
        return;
    }
    if (joint->flags & kJointGearHingeA) {
        const RigidBody* b = joint->body1;
        // The body's own spin first carries the reference forward by one step; the hinge's
        // measured angle then corrects the drift. A reference of 12.5 with a measured 0.1 becomes
        // 12.666, two whole turns plus 0.1.
        joint->param1 += PHYS_Dot(b->angularVelocity, PHYS_Rotate(b->orientation, joint->frame1[2])) * dt;
        joint->param1 = PHYS_UnwrapAngle(joint->param1, PHYS_GetHingeAngle(joint->jointA));
    }
    if (joint->flags & kJointGearHingeB) {
        const RigidBody* b = joint->body2;
        joint->param2 += PHYS_Dot(b->angularVelocity, PHYS_Rotate(b->orientation, joint->frame2[2])) * dt;
        joint->param2 = PHYS_UnwrapAngle(joint->param2, PHYS_GetHingeAngle(joint->jointB));
    }
}

// The tables are indexed by axis, so values and rates must list their axes in the same order as
// the joint's limit slots and rows.
const JointQuery kPlanarValues[3] = {PHYS_GetPlanarOffset1, PHYS_GetPlanarOffset2, PHYS_GetHingeAngle};
const JointQuery kPlanarRates[3] = {PHYS_GetPlanarRate1, PHYS_GetPlanarRate2, PHYS_GetPlanarSpinRate};
const JointQuery kUniversalValues[2] = {PHYS_GetUniversalAngle1, PHYS_GetUniversalAngle2};
// The second universal angle turns about the second frame's axis 2, so the hinge rate is its rate.
const JointQuery kUniversalRates[2] = {PHYS_GetUniversalRate1, PHYS_GetHingeRate};
// Axis 0 is a distance and the other two are angles. The hinge angle on axis 1 is paired with the
// spin about the first frame's axis 2.
const JointQuery kSlidingValues[3] = {PHYS_GetSlidingUniversalOffset, PHYS_GetHingeAngle,
                                      PHYS_GetSlidingUniversalAngle2};
const JointQuery kSlidingRates[3] = {PHYS_GetSlidingUniversalRate, PHYS_GetSlidingUniversalSpinRate1,
                                     PHYS_GetSlidingUniversalSpinRate2};

}  // namespace

void PHYS_UpdateJointLimits(PhysicsJoint* joint, const StepInfo& step) {
    // The scaling precedes the limit tests, so an impulse that a test clears stays zero.
    for (float& impulse : joint->rowImpulse) impulse *= joint->warmStart;
    // Starting again from rowCount drops the limit rows added in the previous step.
    joint->activeRows = joint->rowCount;
    switch (joint->type) {
        case kJointHinge:
            // Motor and limit share row 5, so the count is set to 6 rather than increased.
            if (LimitOn(joint, 0) && TestLimit(joint, 0, HingeLimitValue(joint), Row(5), Row(5),
                                               [joint] { return PHYS_GetHingeRate(joint); }))
                joint->activeRows = 6;
            break;
        case kJointSlider:
            // Arriving at a slider's end clears all six impulses, not just row 5 as for the hinge;
            // while inside, only row 5 is cleared.
            if (LimitOn(joint, 0) && TestLimit(joint, 0, PHYS_GetSliderPosition(joint), kAllRows, Row(5),
                                               [joint] { return PHYS_GetSliderRate(joint); }))
                joint->activeRows = 6;
            break;
        case kJointPlanar:
            // The last argument is the row of axis 0: planar and sliding-universal limits own rows
            // 3 to 5, universal ones rows 4 and 5.
            AxisLimits(joint, 3, kPlanarValues, kPlanarRates, 3);
            break;
        case kJointUniversal:
            AxisLimits(joint, 2, kUniversalValues, kUniversalRates, 4);
            break;
        case kJointSlidingUniversal:
            AxisLimits(joint, 3, kSlidingValues, kSlidingRates, 3);
            break;
        case kJointAngular: {
            // Multiplying the first limit flag by 7 covers the three neighbouring bits, so the
            // measuring is skipped when no axis is limited.
            if (!(joint->flags & (kJointLimit0 * 7))) break;
            const Vector d = PHYS_GetJointAnchorOffset(joint);
            // The velocity is needed only as the reported rate, so it is left at zero when the
            // joint does not report.
            const Vector u = (joint->flags & kJointReportLimits) ? PHYS_GetJointAnchorVelocity(joint) : kZero;
            const float value[3] = {d.x, d.y, d.z}, rate[3] = {u.x, u.y, u.z};
            for (int32_t axis = 0; axis < 3; ++axis) {
                if (!LimitOn(joint, axis)) continue;
                // Reaching any axis limit clears all six impulses, while an axis inside its range
                // clears just its own row.
                const bool at =
                    TestLimit(joint, axis, value[axis], kAllRows, Row(3 + axis), [&] { return rate[axis]; });
                CountLimitRow(joint, axis, at);
            }
            break;
        }
        case kJointGear:
            GearReferences(joint, step.dt);
            break;
        case kJointSoftContact:
            // An implicit spring and damper written as softness, with param1 as stiffness and
            // param2 as damping. Values 600 and 10 at dt 1/60 give 1 / 20 = 0.05, which SolveRows
            // later multiplies by the inverse step.
            joint->rowSoftness[2] = 1.0f / (joint->param1 * step.dt + joint->param2);
            break;
        case kJointConeLimit:
            // This sets activeRows itself, to 1 or 0, replacing the count taken from rowCount
            // above.
            ConeLimit(joint);
            break;
        case kJointTarget:
            // Nothing to pull toward without its callback.
            if (!joint->targetCallback) joint->activeRows = 0;
            break;
        case kJointSwingTwist:
            PHYS_UpdateSwingTwistLimits(joint);
            break;
        // Known types without a case of their own keep rowCount as their number of rows.
        default:
            // Created and never given a type, or a type with no rows.
            if (joint->type == 0 || joint->type > kJointSwingTwist) joint->activeRows = 0;
            break;
    }
}

int32_t PHYS_BuildJointRows(PhysicsJoint* joint, JacobianRow* rows, float* error, float* targetVelocity, float* low,
                            float* high, int32_t firstRow, const StepInfo& step) {
    // Indexed by joint type, so the order must follow the type values; slot 0 is the joint without
    // a type.
    static constexpr JointRowBuilder kBuilders[19] = {
        nullptr,
        PHYS_BuildHingeRows,
        PHYS_BuildSliderRows,
        PHYS_BuildPlanarRows,
        PHYS_BuildBallRows,
        PHYS_BuildRopeRows,
        PHYS_BuildPulleyRows,
        PHYS_BuildUniversalRows,
        PHYS_BuildSlidingUniversalRows,
        PHYS_BuildAngularRows,
        PHYS_BuildFixedRows,
        PHYS_BuildAnchorPairRows,
        PHYS_BuildGearRows,
        PHYS_BuildFrictionRows,
        PHYS_BuildSoftContactRows,
        PHYS_BuildConeLimitRows,
        PHYS_BuildTargetRows,
        PHYS_BuildAngularMotorRows,
        PHYS_BuildSwingTwistRows,
    };
    // The range test comes first because it protects the table lookup. Returning 0 matches the
    // activeRows of 0 that PHYS_UpdateJointLimits gives such types, as the caller's assert
    // expects.
    if (joint->type >= 19 || !kBuilders[joint->type] || joint->activeRows == 0) return 0;
    return kBuilders[joint->type](joint, rows, error, targetVelocity, low, high, firstRow, step);
}
