/*
 * Sets a joint record to its defaults and links it into, or takes it out of, the joint lists of
 * the bodies it joins. The list entries live inside the joint itself, so attaching allocates
 * nothing and the record must stay in place while attached. Initialising clears those entries, so
 * it belongs before attaching.
 */
#include "physics/physics_joint.h"

#include <cfloat>

#include "physics/rigid_body.h"

void PHYS_InitJointRecord(PhysicsJoint* joint) {
    joint->body1 = joint->body2 = nullptr;
    joint->link1 = joint->link2 = JointLink{};
    joint->jointA = joint->jointB = nullptr;
    joint->userData = nullptr;
    joint->releaseCallback = nullptr;
    joint->targetCallback = nullptr;
    joint->type = 0;
    joint->flags = 0;
    joint->iterations = 0;
    joint->anchor1 = joint->anchor2 = Vector(0.0f, 0.0f, 0.0f, 0.0f);
    joint->force = joint->torque = Vector(0.0f, 0.0f, 0.0f, 0.0f);
    for (int i = 0; i < 6; ++i) joint->rowSoftness[i] = joint->rowImpulse[i] = 0.0f;
    for (int axis = 0; axis < 3; ++axis) {
        joint->limits[axis].low = joint->limits[axis].high = 0.0f;
        joint->motors[axis].target = 0.0f;
        // A motor's force is unbounded until a limit is set.
        joint->motors[axis].maxForce = FLT_MAX;
    }
    joint->warmStart = 1.0f;
}

void PHYS_AttachJoint(PhysicsJoint* joint, RigidBody* body1, RigidBody* body2) {
    joint->body1 = body1;
    joint->body2 = body2;
    // Each link names the body at the other end, so a walk of one body's list finds its
    // neighbours.
    joint->link1 = JointLink{joint, body2, nullptr};
    joint->link2 = JointLink{joint, body1, nullptr};
    if (body1) PHYS_AddJointLink(body1, &joint->link1);
    // Body 2 is passed on unchecked: only body 1 may stand for the world.
    PHYS_AddJointLink(body2, &joint->link2);
}

void PHYS_DetachJoint(PhysicsJoint* joint) {
    if (joint->body1) PHYS_RemoveJointLink(joint->body1, &joint->link1);
    if (joint->body2) PHYS_RemoveJointLink(joint->body2, &joint->link2);
}
