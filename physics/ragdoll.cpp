/*
 * Turns bone records into simulated capsules. Each added bone becomes a body with one capsule
 * geometry and, for joint kinds 1 to 3, a joint to its parent's body, all drawn from the world
 * named in the params. Posing, pushes and the foot point then work on those bodies and skip bones
 * whose body is gone. A ragdoll must pass through RAGDOLL_Init before its first reset, because the
 * reset reads the old world and bone count to destroy what was there.
 */
#include "physics/ragdoll.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/memory/allocator.h"
#include "physics/collision_geometry.h"
#include "physics/coupled_joints.h"
#include "physics/joint_rows.h"
#include "physics/mass.h"
#include "physics/physics_joint.h"
#include "physics/physics_world.h"
#include "physics/vector_ops.h"
#include "world/instance/instance.h"

namespace {

constexpr float kLargestPush = 600.0f;
constexpr float kLeastJointFriction = 0.01f;
constexpr uint8_t kBoneGeomFlags = kGeomHitsMeshes | kGeomHitsGeoms | kGeomSweepMeshes;  // not hit by rays

const RagdollParams kDefaultParams{{0.5f, 0.01f, 1}, nullptr, 1.0f, 0.02f, 0.1f, 5, 1, {0.0f, 0.0f}};

// The bone's joint to its parent body (null: the world); false when the
// world has no joint left.
bool MakeJoint(Ragdoll* ragdoll, RagdollBone* bone, RigidBody* parent) {
    const int32_t kind = bone->jointKind;
    // A kind outside 1 to 3 counts as success: the bone keeps a null joint and moves freely.
    if (kind < 1 || kind > 3) return true;
    PhysicsJoint* joint = PHYS_CreateJoint(ragdoll->params.world);
    if (!joint) return false;
    // Used by kinds 1 and 2 only. A jointFriction of 0 still gives motors of force 0.01; kind 3
    // hands its jointFriction over unchanged in the params below and enables no motor.
    const float motorForce = std::max(bone->jointFriction, kLeastJointFriction);
    if (kind == 1) {
        PHYS_InitHingeJoint(joint, parent, bone->body, bone->anchor, bone->axis1);
        PHYS_SetJointLimits(joint, 0, bone->limit1Low, bone->limit1High);
        PHYS_EnableJointLimit(joint, 0, true);
    } else if (kind == 2) {
        PHYS_InitUniversalJoint(joint, parent, bone->body, bone->anchor, bone->axis1, bone->axis2);
        PHYS_SetJointLimits(joint, 0, bone->limit1Low, bone->limit1High);
        PHYS_SetJointLimits(joint, 1, bone->limit2Low, bone->limit2High);
        PHYS_EnableJointLimit(joint, 0, true);
        PHYS_EnableJointLimit(joint, 1, true);
    } else {
        const Vector along = PHYS_Sub(bone->end, bone->start);
        const float length = std::sqrt(PHYS_LengthSquared(along));
        // The twist axis must have unit length; a bone whose ends coincide has no direction to
        // normalise, so it takes axis1 instead of dividing by zero.
        const Vector twist = length > 0.0f ? PHYS_Scale(along, 1.0f / length) : bone->axis1;
        PHYS_InitSwingTwistJoint(
            joint, SwingTwistParams{bone->anchor, bone->axis1, twist, parent, bone->body, bone->cone, bone->limit1Low,
                                    bone->limit1High, bone->jointFriction});
    }
    // Motors of target 0 with a force bound: the joints' friction.
    for (int32_t axis = 0; axis < (kind == 2 ? 2 : kind == 1 ? 1 : 0); ++axis) {
        PHYS_EnableJointMotor(joint, axis, true);
        PHYS_SetJointMotorTarget(joint, axis, 0.0f);
        PHYS_SetJointMotorMaxForce(joint, axis, motorForce);
    }
    PHYS_SetJointIterations(joint, ragdoll->params.jointIterations);
    bone->joint = joint;
    return true;
}

}  // namespace

void RAGDOLL_Init(Ragdoll* ragdoll) {
    ragdoll->params = kDefaultParams;
    ragdoll->boneCount = 0;
}

void RAGDOLL_Reset(Ragdoll* ragdoll, const RagdollParams& params) {
    // Must come before the new params are stored: the bodies belong to the old world, and the old
    // count says how many records to visit.
    RAGDOLL_DestroyBones(ragdoll);
    ragdoll->params = params;
    for (RagdollBone& bone : ragdoll->bones) bone = RagdollBone{};
    ragdoll->boneCount = 0;
}

// Safe to repeat, since a second pass finds only null bodies. Without a world it returns at once.
// As the count stays, RAGDOLL_GetBone still hands out these records, so callers must expect a null
// body in them.
void RAGDOLL_DestroyBones(Ragdoll* ragdoll) {
    PhysicsWorld* world = ragdoll->params.world;
    if (!world) return;
    for (int32_t i = 0; i < ragdoll->boneCount; ++i) {
        RagdollBone& bone = ragdoll->bones[i];
        if (bone.body) PHYS_DestroyBody(world, bone.body);
        // The records stay; the pool's records do not belong to them any more.
        bone.body = nullptr;
        bone.joint = nullptr;
    }
}

int32_t RAGDOLL_AddBone(Ragdoll* ragdoll, const RagdollBone& record) {
    const int32_t index = ragdoll->boneCount;
    // The parent must already be in the array: bone 0 accepts only a negative parent, bone 3
    // accepts 0 to 2 or a negative one.
    if (index >= kRagdollBones || record.parent >= index) return -1;
    PhysicsWorld* world = ragdoll->params.world;
    if (!world) return -1;
    RagdollBone* bone = &ragdoll->bones[index];
    *bone = record;
    // The caller's record may carry pointers from elsewhere; cleared here, an early return leaves
    // none of them behind in the slot.
    bone->body = nullptr;
    bone->joint = nullptr;
    RigidBody* body = PHYS_CreateBody(world);
    if (!body) return -1;

    const Vector along = PHYS_Sub(bone->end, bone->start);
    const float length = std::sqrt(PHYS_LengthSquared(along));
    Quaternion turn;
    // The capsule's long axis is z in its own frame; this turn lays it along the bone. The turn
    // goes to the geometry and the inertia, not to the body's orientation, so RAGDOLL_SetBonePoses
    // takes orientations relative to the pose the bone was added in.
    Quaternion::FromTwoVectors(&turn, Vector(0.0f, 0.0f, 1.0f), along);
    Matrix rotation;
    rotation.FromQuaternion(turn);
    MassProperties mass;
    MASS_SetCapsule(&mass, 1.0f, bone->radius, length);
    MASS_Rotate(&mass, rotation);
    // Only the tensor takes inertiaScale. With inertiaScale 2 and mass 3 every term is multiplied
    // by 6, while the body's mass stays 3, so a bone can resist turning more without getting
    // heavier.
    const float scale = ragdoll->params.inertiaScale * bone->mass;
    for (auto& row : mass.inertia.m)
        for (float& term : row) term *= scale;
    mass.mass = bone->mass;
    PHYS_SetBodyMass(body, mass);
    PHYS_SetBodyAngularDamping(body, ragdoll->params.angularDamping);
    PHYS_SetBodyLinearDamping(body, ragdoll->params.linearDamping);
    PHYS_SetBodySleepParams(body, ragdoll->params.sleep);
    // A body's position is its centre of mass, which for the capsule is the midpoint between start
    // and end.
    PHYS_SetBodyPosition(body, PHYS_Scale(PHYS_Add(bone->start, bone->end), 0.5f));
    char name[32];
    snprintf(name, sizeof name, "ragdoll bone %d", index);
    PHYS_SetBodyName(body, name);
    PHYS_SetBodyData(body, bone->bodyData);
    PHYS_SetBodyLinearVel(body, bone->linearVelocity);
    PHYS_SetBodyAngularVel(body, bone->angularVelocity);
    PHYS_SetBodyDominance(body, 2);
    PHYS_SetBodyDamageSwitch(body, 0);
    PHYS_SetBodyDamageSpeed(body, 0.0f);

    CollisionGeometry* g = PHYS_CreateGeom(world);
    if (!g) {
        // bone->body is still null here, so destroying the body leaves no stale pointer in the
        // record.
        PHYS_DestroyBody(world, body);
        return -1;
    }
    PHYS_AttachGeom(body, g);
    PHYS_SetGeomLocalQuaternion(g, turn);
    PHYS_SetGeomCapsule(g, bone->radius, length);
    PHYS_SetGeomFriction(g, bone->friction);
    PHYS_SetGeomClass(g, ragdoll->params.geomClass);
    PHYS_SetGeomData(g, bone->geomData);
    PHYS_SetGeomFlags(g, kBoneGeomFlags);
    // Set before MakeJoint, which reads the child body from the record.
    bone->body = body;

    // Null when the bone has no parent, or when the parent's body was destroyed; the joint then
    // holds the bone to the world.
    RigidBody* parent = bone->parent >= 0 ? ragdoll->bones[bone->parent].body : nullptr;
    if (!MakeJoint(ragdoll, bone, parent)) {
        PHYS_DestroyBody(world, body);
        bone->body = nullptr;
        return -1;
    }
    bone->ragdoll = ragdoll;
    // Raised only after every step has succeeded, so a failed bone stays invisible to the other
    // functions and the next call reuses its slot.
    ragdoll->boneCount = index + 1;
    return index;
}

RagdollBone* RAGDOLL_GetBone(Ragdoll* ragdoll, int32_t bone) {
    return ragdoll && bone >= 0 && bone < ragdoll->boneCount ? &ragdoll->bones[bone] : nullptr;
}

const RagdollBone* RAGDOLL_GetBone(const Ragdoll* ragdoll, int32_t bone) {
    // The cast selects the non-const overload; without it this function would call itself without
    // end.
    return RAGDOLL_GetBone(const_cast<Ragdoll*>(ragdoll), bone);
}

// Both arrays are indexed by bone and need boneCount entries, including those of bones without a
// body. Positions are body centres, not bone starts. Velocities stay as they were, and sleeping
// bodies are not woken.
void RAGDOLL_SetBonePoses(Ragdoll* ragdoll, const Vector* positions, const Quaternion* orientations) {
    for (int32_t i = 0; i < ragdoll->boneCount; ++i) {
        RigidBody* body = ragdoll->bones[i].body;
        if (!body) continue;
        PHYS_SetBodyPosition(body, positions[i]);
        PHYS_SetBodyQuaternion(body, orientations[i]);
    }
}

void RAGDOLL_ApplyImpulseNearest(Ragdoll* ragdoll, const Vector& point, const Vector& impulse, const Vector& force,
                                 const Vector& torque) {
    RigidBody* nearest = nullptr;
    float best = 1.0e30f;
    for (int32_t i = 0; i < ragdoll->boneCount; ++i) {
        RigidBody* body = ragdoll->bones[i].body;
        if (!body) continue;
        // Distance is measured to body centres, not capsule surfaces. On a tie the lower bone
        // index wins, because the comparison below is strict.
        const float d = PHYS_LengthSquared(PHYS_Sub(body->position, point));
        if (d < best) {
            best = d;
            nearest = body;
        }
    }
    if (!nearest) return;
    // Must come first: a sleeping body ignores impulses, forces and torques. The bone wakes even
    // when all three are near zero.
    PHYS_EnableBody(nearest);
    if (!impulse.IsNearZero()) PHYS_ApplyBodyImpulseAtPoint(nearest, impulse, point);
    if (!force.IsNearZero()) PHYS_AddBodyForceAtPoint(nearest, force, point);
    if (!torque.IsNearZero()) PHYS_AddBodyTorque(nearest, torque);
}

void RAGDOLL_RadialPush(Ragdoll* ragdoll, const Vector& centre, float radius, float strength) {
    // Also keeps the division by radius below from dividing by zero.
    if (radius <= 0.0f) return;
    for (int32_t i = 0; i < ragdoll->boneCount; ++i) {
        RigidBody* body = ragdoll->bones[i].body;
        if (!body) continue;
        Vector d = PHYS_Sub(body->position, centre);
        const float r = std::sqrt(PHYS_LengthSquared(d));
        if (r >= radius) continue;
        // The lift bends only the direction; the falloff uses the distance r taken before it. With
        // radius 10, strength 500 and a body 4 units away along x, the size is 0.6 × 500 = 300 and
        // the direction (4, 0, 0.4), giving an impulse of about (298.5, 0, 29.9).
        d.z += 0.1f * r;
        // A body right at the centre has no direction away from it, so it is pushed straight up.
        if (d.IsNearZero()) d = Vector(0.0f, 0.0f, 1.0f);
        const float size = std::min((1.0f - r / radius) * strength, kLargestPush);
        PHYS_EnableBody(body);
        PHYS_ApplyBodyImpulse(body, PHYS_Scale(d, size / std::sqrt(PHYS_LengthSquared(d))));
    }
}

bool RAGDOLL_GetFootPoint(const Ragdoll* ragdoll, Vector* point) {
    const RigidBody* first = ragdoll->boneCount > 0 ? ragdoll->bones[0].body : nullptr;
    if (!first) return false;
    // The starting height is the first body's centre, which is also the answer when no bone has a
    // geometry.
    float lowest = PHYS_GetBodyPosition(first).z;
    for (int32_t i = 0; i < ragdoll->boneCount; ++i) {
        const RigidBody* body = ragdoll->bones[i].body;
        for (const CollisionGeometry* g = body ? body->geometries : nullptr; g; g = g->nextInBody) {
            const Vector half = PHYS_Rotate(g->worldOrientation, Vector(0.0f, 0.0f, 0.5f * g->length));
            // A capsule reaches below its centre by the vertical part of its half axis plus its
            // radius. With centre height 5, length 4 and radius 1, an upright capsule reaches down
            // to 2 and a level one to 4.
            lowest = std::min(lowest, g->worldPosition.z - std::fabs(half.z) - g->radius);
        }
    }
    const Vector at = PHYS_GetBodyPosition(first);
    *point = Vector(at.x, at.y, lowest, 0.0f);
    return true;
}

RagdollPartSet* RAGDOLL_GetInstanceRagdoll(const Instance* instance) {
    // The cast is unchecked: partSet must hold a RagdollPartSet or null.
    return instance && instance->bodyParts ? static_cast<RagdollPartSet*>(instance->bodyParts->partSet) : nullptr;
}

void RAGDOLL_DestroyParts(void* partSet) {
    if (!partSet) return;
    auto* set = static_cast<RagdollPartSet*>(partSet);
    // Before the free, because the records that name the bodies lie inside the set.
    RAGDOLL_DestroyBones(&set->ragdoll);
    MEM_Free(set);
}
