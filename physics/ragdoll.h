#pragma once
#include <cstdint>

#include "core/math/vector.h"

struct Instance;
struct RigidBody;

// What the animation system reads of ragdolls until the physics engine
// provides them: their bones and the bodies that move them.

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
