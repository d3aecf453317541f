#pragma once
#include <cstdint>

#include "core/math/vector.h"
#include "physics/constraint_row.h"

struct PhysicsJoint;
struct RigidBody;

// The joint types 1 to 8: their initialisers and constraint rows, and what
// every joint's row builder shares. Initialisers take world-space anchors,
// points and unit axes, store them in the bodies' coordinates (world ones
// for a missing body 1), set the type and its base row count and attach the
// joint; a joint that already has a type is refused with a warning.

// Takes the type, or refuses with a warning when the joint has one.
bool PHYS_BeginJointInit(PhysicsJoint* joint, uint8_t type, uint8_t rowCount);
// A world point or direction as stored in body coordinates (as given
// without a body).
Vector PHYS_JointLocalPoint(const RigidBody* body, const Vector& point);
Vector PHYS_JointLocalVector(const RigidBody* body, const Vector& v);

void PHYS_InitHingeJoint(PhysicsJoint* joint, RigidBody* body1, RigidBody* body2, const Vector& anchor,
                         const Vector& axis);
void PHYS_InitSliderJoint(PhysicsJoint* joint, RigidBody* body1, RigidBody* body2, const Vector& anchor,
                          const Vector& axis);
void PHYS_InitPlanarJoint(PhysicsJoint* joint, RigidBody* body1, RigidBody* body2, const Vector& anchor,
                          const Vector& axisA, const Vector& axisB);
void PHYS_InitBallJoint(PhysicsJoint* joint, RigidBody* body1, RigidBody* body2, const Vector& anchor);
// A length not above 0 takes the points' distance (at least 0.001, with a
// warning below it).
void PHYS_InitRopeJoint(PhysicsJoint* joint, RigidBody* body1, RigidBody* body2, const Vector& point1,
                        const Vector& point2, float length);
// Body 1 is required; the fixed points stay world points.
void PHYS_InitPulleyJoint(PhysicsJoint* joint, RigidBody* body1, RigidBody* body2, const Vector& ground1,
                          const Vector& point1, const Vector& ground2, const Vector& point2, float ratio);
void PHYS_InitUniversalJoint(PhysicsJoint* joint, RigidBody* body1, RigidBody* body2, const Vector& anchor,
                             const Vector& axis1, const Vector& axis2);
void PHYS_InitSlidingUniversalJoint(PhysicsJoint* joint, RigidBody* body1, RigidBody* body2, const Vector& anchor,
                                    const Vector& axis1, const Vector& axis2);

// The signature of every row builder: writes the joint's activeRows rows
// from firstRow on into the solver's zero-filled arrays; answers how many.
using JointRowBuilder = int32_t (*)(PhysicsJoint* joint, JacobianRow* rows, float* error, float* targetVelocity,
                                    float* low, float* high, int32_t firstRow, const StepInfo& step);
int32_t PHYS_BuildHingeRows(PhysicsJoint*, JacobianRow*, float*, float*, float*, float*, int32_t, const StepInfo&);
int32_t PHYS_BuildSliderRows(PhysicsJoint*, JacobianRow*, float*, float*, float*, float*, int32_t, const StepInfo&);
int32_t PHYS_BuildPlanarRows(PhysicsJoint*, JacobianRow*, float*, float*, float*, float*, int32_t, const StepInfo&);
int32_t PHYS_BuildBallRows(PhysicsJoint*, JacobianRow*, float*, float*, float*, float*, int32_t, const StepInfo&);
int32_t PHYS_BuildRopeRows(PhysicsJoint*, JacobianRow*, float*, float*, float*, float*, int32_t, const StepInfo&);
int32_t PHYS_BuildPulleyRows(PhysicsJoint*, JacobianRow*, float*, float*, float*, float*, int32_t, const StepInfo&);
int32_t PHYS_BuildUniversalRows(PhysicsJoint*, JacobianRow*, float*, float*, float*, float*, int32_t, const StepInfo&);
int32_t PHYS_BuildSlidingUniversalRows(PhysicsJoint*, JacobianRow*, float*, float*, float*, float*, int32_t,
                                       const StepInfo&);

// One limit or motor row along a world axis.
struct LimitRowParams {
    Vector axis;
    Vector lever1;  // body 1's position to where a linear row acts on it
    Vector lever2;
    float inverseErrorReduction;
    float angularMargin;
    float linearMargin;
    int32_t index;  // the limit and motor slot, 0 to 2
};
// Both write one row or none (answered). With the limit and the motor of the
// axis both on, a motor pushing away from the limit it stands at applies its
// force straight to the bodies, unless that force is not below 1e30: then
// the plain motor row is built, for a direct force that large would make the
// velocities infinite.
int32_t PHYS_BuildAngularLimitRow(PhysicsJoint* joint, JacobianRow* row, float* error, float* targetVelocity,
                                  float* low, float* high, const LimitRowParams& params);
int32_t PHYS_BuildLinearLimitRow(PhysicsJoint* joint, JacobianRow* row, float* error, float* targetVelocity, float* low,
                                 float* high, const LimitRowParams& params);

// A joint's two ends as the rows of one step see them.
struct JointEnds {
    RigidBody* body1;  // null: the world
    RigidBody* body2;
    Vector r1, r2;  // the anchors in world axes; r1 is anchor1 itself without body 1
    Vector p1, p2;  // world anchors
    // A vector of frame 1 or 2 in world axes (frame 1's as stored without body 1).
    Vector Axis1(const Vector& v) const;
    Vector Axis2(const Vector& v) const;
};
JointEnds PHYS_GetJointEnds(const PhysicsJoint* joint);

// Writes rows one after another; the first-body parts only with a body 1.
struct JointRowSink {
    PhysicsJoint* joint;
    JacobianRow* rows;
    float* error;
    float* targetVelocity;
    float* low;
    float* high;
    int32_t at;
    int32_t first;

    void Row(const Vector& linear1, const Vector& angular1, const Vector& linear2, const Vector& angular2, float e,
             float velocity, float lo, float hi);
    void Angular(const Vector& axis, float e, float velocity, float lo, float hi);
    // Anchor 2 held on anchor 1 along the world axes.
    void PointRows(const JointEnds& ends);
    // Anchor 2 held in the plane through anchor 1 normal to n (fixed in body 1).
    void LineRow(const JointEnds& ends, const Vector& n);
    // u on body 1 kept perpendicular to v on body 2.
    void PerpendicularRow(const Vector& u, const Vector& v);
    void AngularLimit(const Vector& axis, int32_t index, const StepInfo& step);
    void LinearLimit(const Vector& axis, const Vector& lever1, const Vector& lever2, int32_t index,
                     const StepInfo& step);
    int32_t Written() const { return at - first; }
};
JointRowSink PHYS_JointRowSink(PhysicsJoint* joint, JacobianRow* rows, float* error, float* targetVelocity, float* low,
                               float* high, int32_t firstRow);

constexpr float kJointAngularMargin = 0.035f;
