#pragma once
// Her death ragdoll: fifteen capsule bones jointed like her skeleton, built
// in her rest pose from her model, then moved to her current pose with the
// speeds her segments had over the last frame. While it exists her body
// parts hold it and her character proxy is suspended.
#include <cstdint>

#include "physics/ragdoll.h"

struct Instance;

// The part set behind her body parts while she has a ragdoll.
using DeathRagdoll = RagdollPartSet;

// Her model's segments, bone by bone, ended by -1.
extern const int8_t kPlayerRagdollParts[kRagdollBones + 1];

// A part set for the list's segments (at most 15), with an empty ragdoll;
// from the game heap, null when it is full.
DeathRagdoll* DEATHRAGDOLL_Create(const int8_t* partList);

// Builds her ragdoll in the level's physics world, once: nothing while she
// has one. A bone the world refuses (a full pool) or a segment her model
// lacks abandons it, and she keeps her proxy.
void PLAYER_BuildDeathRagdoll();
// Frees her body parts' ragdoll; with markDead her instance is marked dead
// (flag 0x20000000, second word 0x40).
void PLAYER_FreeDeathRagdoll(bool markDead);

// While she has a ragdoll her position is where it stands as her feet
// stand (RAGDOLL_GetFootPoint): on the floor under her body where it lies.
// Her drawn root keeps to her first body less the root offset, a standing
// height below her hips. Her after-move handler runs it.
void PLAYER_KeepOnDeathRagdoll(Instance* player);

struct ObjectModel;
// Her fifteen bone records in the model's rest pose, at rest; false when the
// model lacks a segment of a bone.
bool DEATHRAGDOLL_RestBones(const ObjectModel* model, RagdollBone bones[kRagdollBones]);
// The parameters her ragdoll is built with, in the given world.
RagdollParams DEATHRAGDOLL_Params(PhysicsWorld* world);

// Where a bone's body lies for a segment's world matrix: the matrix carries
// the bone's rest midpoint along with the segment, so the capsule keeps its
// place on the limb.
Vector DEATHRAGDOLL_BonePosition(const Matrix& segment, const Vector& restStart, const Vector& restMidpoint);
