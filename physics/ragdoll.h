#pragma once
#include <cstdint>

#include "core/math/quaternion.h"
#include "core/math/vector.h"

struct Instance;

// What the animation system reads of rigid bodies and ragdolls until the
// physics engine provides them: a body's placement, and a ragdoll's bones.
struct RigidBody {
    Vector position;
    Quaternion orientation;
};

void PHYS_GetBodyPosition(const RigidBody* body, Vector* out);
void PHYS_GetBodyQuaternion(const RigidBody* body, Quaternion* out);

// A bone: its body, its parent bone (-1 at the root) and the model segment
// it moves.
struct RagdollBone {
    RigidBody* body;
    int32_t parent;
    int32_t segment;
};

struct Ragdoll {
    int32_t boneCount;
    RagdollBone* bones;
    Vector rootOffset;  // the first body's position minus the instance's
};

const RagdollBone* RAGDOLL_GetBone(const Ragdoll* ragdoll, int32_t bone);
// The ragdoll an instance's body parts hold (their part set), or null.
Ragdoll* RAGDOLL_GetInstanceRagdoll(const Instance* instance);
