#pragma once
#include <cstdint>

#include "core/math/vector.h"
#include "physics/ragdoll.h"
#include "world/instance/instance.h"

class SectionBounds;
struct EnemyAnimController;
struct ObjectModel;
struct RagdollBoneDescription;
struct RagdollDescription;

// A dying enemy falls as a physics ragdoll of up to 15 capsule bones, taken
// from a description in loaded data or from the built-in human skeleton,
// each bone starting in the pose and with the velocity of its animated
// segments. At most two exist at a time.

constexpr int32_t kMaxDeathRagdolls = 2;

struct DeathRagdollBone {
    Instance* owner;
    float value;
    RagdollBone* bone;
    uint32_t word;  // the bone's second parameter
};

struct DeathRagdollSegment {
    int32_t segment;
    Vector vector;
};

// The record the instance's body-part word names: its part set is the
// physics ragdoll, its bone buffer the segment table, so the instance's
// teardown frees both.
struct DeathRagdoll {
    DeathRagdoll(const int8_t* segments, int32_t count);
    ~DeathRagdoll();
    DeathRagdoll(const DeathRagdoll&) = delete;
    DeathRagdoll& operator=(const DeathRagdoll&) = delete;
    void SetRoot(const Vector& start) { rootStart = start; }
    void SetRootExtent(const Vector& halfExtent) { rootExtent = halfExtent; }

    InstanceBodyParts parts;
    DeathRagdollBone bones[kRagdollBones];
    int32_t boneCount;
    DeathRagdollSegment* segments;
    Vector rootStart;
    Vector rootExtent;
    Ragdoll* ragdoll;
};

// The instances that hold a death ragdoll, in the order they got it.
extern Instance* g_deathRagdolls[kMaxDeathRagdolls];
extern int32_t g_deathRagdollCount;

// The instance's death ragdoll, or null.
DeathRagdoll* ENEMY_GetDeathRagdoll(const Instance* instance);

bool ENEMY_BuildDeathRagdoll(EnemyAnimController* controller, Instance* instance);
// Takes the ragdoll down (when the controller's ragdoll flag is set); with
// mark the instance is flagged as done with.
void ENEMY_Deactivate(EnemyAnimController* controller, Instance* instance, bool mark);
// A null point stands for the first bone's body (the instance without bones).
void ENEMY_PushRagdoll(Instance* instance, const Vector& point, const Vector& impulse);
void ENEMY_BlastRagdoll(Instance* instance, const Vector& point, float strength, float radius);

void ENEMY_InitRagdollParams(RagdollParams* params);
void ENEMY_RagdollParamsFromDescription(Instance* instance, RagdollParams* params,
                                        const RagdollDescription* description);
const RagdollBoneDescription* ENEMY_FindBoneDescription(const RagdollDescription* description, int32_t segment);

// The description an object's data names, or null. Its bones, segment list
// and parents must lie in the file that holds it and name segments of the
// model; otherwise the loader's fatal message.
void ENEMY_CheckRagdollDescription(const SectionBounds& bounds, const RagdollDescription* description,
                                   const ObjectModel* model);

// The sum of the segment offsets up the parent chain; zero for a negative
// segment.
Vector ENEMY_BindPosePosition(const ObjectModel* model, int32_t segment);
// Linear velocity of the middle of two segments from their current and
// previous matrices; angular velocity of the line between them.
Vector ENEMY_SegmentVelocity(Instance* instance, int32_t a, int32_t b);
Vector ENEMY_SegmentAngularVelocity(Instance* instance, int32_t a, int32_t b);
