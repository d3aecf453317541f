#include "physics/physics_joint.h"

#include <cfloat>
#include <cstring>

#include "physics/physics_warning.h"
#include "physics/physics_world.h"
#include "physics/rigid_body.h"
#include "physics/vector_ops.h"

namespace {

// Limit and motor axes per type, a bit per axis: index = type.
constexpr uint8_t kLimitAxes[19] = {0, 1, 1, 7, 0, 0, 0, 3, 7, 7, 0, 0, 0, 0, 0, 1, 0, 0, 0};
constexpr uint8_t kMotorAxes[19] = {0, 1, 1, 7, 0, 1, 0, 3, 7, 7, 0, 7, 0, 0, 0, 0, 0, 1, 0};

bool HasAxis(const uint8_t (&table)[19], const PhysicsJoint* joint, int32_t axis) {
    return axis >= 0 && axis < 3 && joint->type < 19 && (table[joint->type] >> axis) & 1;
}

bool InRange(int32_t axis) {
    return axis >= 0 && axis < 3;
}

Vector WorldAnchor(const RigidBody* body, const Vector& anchor) {
    return body ? PHYS_Add(body->position, PHYS_Rotate(body->orientation, anchor)) : anchor;
}

}  // namespace

void PHYS_InitJointRecord(PhysicsJoint* joint) {
    // Every field, so that nothing of the record's previous joint shows
    // through a type that leaves a slot unwritten.
    memset(static_cast<void*>(joint), 0, sizeof(PhysicsJoint));
    for (JointMotorSlot& motor : joint->motors) motor.maxForce = FLT_MAX;
    joint->warmStart = 1.0f;
}

void PHYS_AttachJoint(PhysicsJoint* joint, RigidBody* body1, RigidBody* body2) {
    joint->body1 = body1;
    joint->body2 = body2;
    joint->link1 = JointLink{joint, body2, nullptr};
    joint->link2 = JointLink{joint, body1, nullptr};
    if (body1) PHYS_AddJointLink(body1, &joint->link1);
    PHYS_AddJointLink(body2, &joint->link2);
}

void PHYS_DetachJoint(PhysicsJoint* joint) {
    if (joint->body1) PHYS_RemoveJointLink(joint->body1, &joint->link1);
    if (joint->body2) PHYS_RemoveJointLink(joint->body2, &joint->link2);
}

void PHYS_ForgetGearEnd(PhysicsWorld* world, const PhysicsJoint* joint) {
    for (PhysicsJoint* gear = world->joints; gear; gear = gear->next) {
        if (gear->type != kJointGear) continue;
        if (gear->jointA == joint) gear->jointA = nullptr;
        if (gear->jointB == joint) gear->jointB = nullptr;
    }
}

bool PHYS_JointHasLimitAxis(const PhysicsJoint* joint, int32_t axis) {
    return HasAxis(kLimitAxes, joint, axis);
}

bool PHYS_JointHasMotorAxis(const PhysicsJoint* joint, int32_t axis) {
    return HasAxis(kMotorAxes, joint, axis);
}

uint8_t PHYS_GetJointType(const PhysicsJoint* joint) {
    return joint->type;
}

RigidBody* PHYS_GetJointBody1(const PhysicsJoint* joint) {
    return joint->body1;
}

RigidBody* PHYS_GetJointBody2(const PhysicsJoint* joint) {
    return joint->body2;
}

Vector PHYS_GetJointAnchor(const PhysicsJoint* joint) {
    return WorldAnchor(joint->body1, joint->anchor1);
}

Vector PHYS_GetJointAnchor2(const PhysicsJoint* joint) {
    return WorldAnchor(joint->body2, joint->anchor2);
}

void PHYS_SetJointWorldAnchor(PhysicsJoint* joint, const Vector& point) {
    if (!joint->body1) joint->anchor1 = point;
}

Vector PHYS_GetJointBody1Axis(const PhysicsJoint* joint) {
    return joint->frame1[0];
}

Vector PHYS_GetJointLocalAxis(const PhysicsJoint* joint) {
    return joint->frame2[0];
}

void PHYS_SetJointFrames(PhysicsJoint* joint, const Vector& y1, const Vector& z1, const Vector& y2, const Vector& z2) {
    joint->frame1[0] = PHYS_Cross(y1, z1);
    joint->frame1[1] = y1;
    joint->frame1[2] = z1;
    joint->frame2[0] = PHYS_Cross(y2, z2);
    joint->frame2[1] = y2;
    joint->frame2[2] = z2;
}

void PHYS_SetJointData(PhysicsJoint* joint, void* data) {
    joint->userData = data;
}

void* PHYS_GetJointData(const PhysicsJoint* joint) {
    return joint->userData;
}

void PHYS_SetJointReleaseCallback(PhysicsJoint* joint, JointReleaseCallback callback) {
    joint->releaseCallback = callback;
}

namespace {

void SetFlag(PhysicsJoint* joint, uint32_t flag, bool on) {
    joint->flags = on ? joint->flags | flag : joint->flags & ~flag;
}

}  // namespace

void PHYS_SetJointCollision(PhysicsJoint* joint, bool on) {
    SetFlag(joint, kJointCollide, on);
}

void PHYS_SetJointLimitEvents(PhysicsJoint* joint, bool on) {
    SetFlag(joint, kJointReportLimits, on);
}

void PHYS_SetJointLimitAnticipation(PhysicsJoint* joint, bool on) {
    SetFlag(joint, kJointAnticipateLimits, on);
}

void PHYS_SetJointIterations(PhysicsJoint* joint, uint8_t count) {
    joint->iterations = count;
}

void PHYS_SetJointRowSoftness(PhysicsJoint* joint, const float softness[6]) {
    for (int i = 0; i < 6; ++i) joint->rowSoftness[i] = softness[i];
}

void PHYS_SetJointWarmStart(PhysicsJoint* joint, float factor) {
    joint->warmStart = factor > 1.0f ? 1.0f : factor > 0.0f ? factor : 0.0f;
}

float PHYS_GetJointImpulse(const PhysicsJoint* joint) {
    return joint->rowImpulse[0];
}

void PHYS_EnableJointLimit(PhysicsJoint* joint, int32_t axis, bool on) {
    if (PHYS_JointHasLimitAxis(joint, axis)) SetFlag(joint, kJointLimit0 << axis, on);
}

bool PHYS_IsJointLimitEnabled(const PhysicsJoint* joint, int32_t axis) {
    return PHYS_JointHasLimitAxis(joint, axis) && (joint->flags & (kJointLimit0 << axis));
}

void PHYS_SetJointLimits(PhysicsJoint* joint, int32_t axis, float low, float high) {
    if (!InRange(axis)) return;
    joint->limits[axis].low = low;
    joint->limits[axis].high = high;
}

void PHYS_GetJointLimits(const PhysicsJoint* joint, int32_t axis, float* low, float* high) {
    *low = InRange(axis) ? joint->limits[axis].low : 0.0f;
    *high = InRange(axis) ? joint->limits[axis].high : 0.0f;
}

void PHYS_EnableJointMotor(PhysicsJoint* joint, int32_t axis, bool on) {
    if (!PHYS_JointHasMotorAxis(joint, axis)) return;
    const uint32_t bit = kJointMotor0 << axis;
    if (on == ((joint->flags & bit) != 0)) return;
    if (joint->type == kJointAnchorPair) {
        // Its builder always writes the three rows.
        PHYS_Warning("WARNING: The anchor-pair joint keeps its motor %d on\n", axis);
        return;
    }
    if (joint->type != kJointRope) joint->rowCount = uint8_t(joint->rowCount + (on ? 1 : -1));
    SetFlag(joint, bit, on);
}

bool PHYS_IsJointMotorEnabled(const PhysicsJoint* joint, int32_t axis) {
    return PHYS_JointHasMotorAxis(joint, axis) && (joint->flags & (kJointMotor0 << axis));
}

void PHYS_SetJointMotorTarget(PhysicsJoint* joint, int32_t axis, float value) {
    if (InRange(axis)) joint->motors[axis].target = value;
}

float PHYS_GetJointMotorTarget(const PhysicsJoint* joint, int32_t axis) {
    return InRange(axis) ? joint->motors[axis].target : 0.0f;
}

void PHYS_SetJointMotorMaxForce(PhysicsJoint* joint, int32_t axis, float value) {
    if (InRange(axis)) joint->motors[axis].maxForce = value;
}

float PHYS_GetJointMotorMaxForce(const PhysicsJoint* joint, int32_t axis) {
    return InRange(axis) ? joint->motors[axis].maxForce : 0.0f;
}

float PHYS_GetJointDriveTarget(const PhysicsJoint* joint) {
    return joint->motors[0].target;
}

void PHYS_GetGearReferences(const PhysicsJoint* joint, float* a, float* b) {
    *a = joint->param1;
    *b = joint->param2;
}

void PHYS_SetGearReferences(PhysicsJoint* joint, float a, float b) {
    if (joint->flags & kJointGearHingeA) joint->param1 = a;
    if (joint->flags & kJointGearHingeB) joint->param2 = b;
}

void PHYS_RecentreSliderAnchor(PhysicsJoint* joint) {
    if (joint->type != kJointSlider || joint->body1 || !joint->body2) return;
    constexpr float kReach = 50000.0f;
    const Vector d = PHYS_Sub(joint->body2->position, joint->anchor1);
    if (!(PHYS_LengthSquared(d) > kReach * kReach)) return;
    const Vector& axis = joint->frame2[2];
    const float s = PHYS_Dot(axis, d) > 0.0f ? kReach : -kReach;
    joint->anchor1 = PHYS_Add(joint->anchor1, PHYS_Scale(axis, s));
}
