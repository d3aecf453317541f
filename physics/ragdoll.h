#pragma once
#include <cstdint>

#include "physics/collision_items.h"
#include "physics/rigid_body.h"

struct CollisionGeometry;
struct Instance;
struct PhysicsJoint;
struct PhysicsWorld;

// Up to 15 bones of a character as capsule bodies joined by limited,
// friction-damped joints. The caller fills a bone record per bone and adds
// the bones parent first; the ragdoll owns the bodies it made.

constexpr int32_t kRagdollBones = 15;

struct RagdollParams {
    BodySleepParams sleep;  // given to every bone body
    PhysicsWorld* world;    // null: no bodies can be made
    float inertiaScale;
    float linearDamping;
    float angularDamping;
    uint8_t jointIterations;
    uint8_t geomClass;
    float spare[2];
};

struct Ragdoll;

// Filled by the caller except the last three fields. Points and axes are in
// world space.
struct RagdollBone {
    Vector start, end;
    Vector anchor;  // the joint to the parent
    // The hinge axis; the universal joint's two axes; the parent's twist
    // axis of a swing-twist joint.
    Vector axis1, axis2;
    Vector linearVelocity, angularVelocity;
    float radius;
    float friction;  // of the geometry
    int32_t parent;  // a lower bone index; negative: none (a joint holds it to the world)
    float mass;
    int32_t jointKind;  // 1 hinge, 2 universal, 3 swing-twist, else none
    float cone;         // kind 3
    float limit1Low, limit1High;
    float limit2Low, limit2High;  // kind 2's second axis
    float jointFriction;          // motor force of kinds 1 and 2 (at least 0.01), kind 3's friction
    void* bodyData;
    void* geomData;
    Ragdoll* ragdoll;
    RigidBody* body;
    PhysicsJoint* joint;  // null without a joint
};

struct Ragdoll {
    RagdollBone bones[kRagdollBones];
    RagdollParams params;
    int32_t boneCount;
};

// Default params, no world, no bones.
void RAGDOLL_Init(Ragdoll* ragdoll);
// Destroys the bones' bodies (their joints and geometries go with them),
// takes the new params and clears every bone record.
void RAGDOLL_Reset(Ragdoll* ragdoll, const RagdollParams& params);
// Destroys the bones' bodies and forgets them; the records and the count stay.
void RAGDOLL_DestroyBones(Ragdoll* ragdoll);
// The new bone's index, or -1 (the count unchanged, nothing left made) for
// a sixteenth bone, a parent not below the new index, no world or a full
// pool.
int32_t RAGDOLL_AddBone(Ragdoll* ragdoll, const RagdollBone& bone);
// Null outside the bones added.
RagdollBone* RAGDOLL_GetBone(Ragdoll* ragdoll, int32_t bone);
const RagdollBone* RAGDOLL_GetBone(const Ragdoll* ragdoll, int32_t bone);
// One position and orientation per bone.
void RAGDOLL_SetBonePoses(Ragdoll* ragdoll, const Vector* positions, const Quaternion* orientations);
// The bone nearest to point wakes and takes the impulse at the point, the
// force at the point and the torque, each only when not near zero.
void RAGDOLL_ApplyImpulseNearest(Ragdoll* ragdoll, const Vector& point, const Vector& impulse, const Vector& force,
                                 const Vector& torque);
// Every bone within radius of centre gets an impulse away from it (lifted
// upward), strength times its nearness, at most 600.
void RAGDOLL_RadialPush(Ragdoll* ragdoll, const Vector& centre, float radius, float strength);

// An instance's ragdoll as the game keeps it (InstanceBodyParts::partSet):
// the bones with the model segment each moves, and where the first bone's
// body lies from the instance. Taken from the game heap (MEM_Alloc).
struct RagdollPartSet {
    Ragdoll ragdoll;
    int32_t segments[kRagdollBones];
    Vector rootOffset;  // the first body's position minus the instance's
    // What a bone's geometry stands for when its builder has no record of
    // its own: {instance, no item, 0, no proxy}, the owner every contact
    // handler reads.
    GeomOwner boneOwner;
};

// Where a ragdoll stands as a character stands on its feet: under its
// first body, at the height of the lowest point any bone's capsule reaches.
// False without a first body.
bool RAGDOLL_GetFootPoint(const Ragdoll* ragdoll, Vector* point);
// The part set of the instance's body parts, or null.
RagdollPartSet* RAGDOLL_GetInstanceRagdoll(const Instance* instance);
// Destroys the bones' bodies and frees the set; null is ignored.
void RAGDOLL_DestroyParts(void* partSet);
