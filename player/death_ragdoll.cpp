/*
 * Builds the player's fifteen-capsule ragdoll from her model and hands it to her instance's body
 * parts. PLAYER_BuildDeathRagdoll creates the part set, turns each row of kBones into a rest-pose
 * record through FillBone, and adds it to the ragdoll. Only when every bone is in does it pose
 * them from her current segment matrices and suspend her character proxy. Keeping and freeing the
 * ragdoll then go through the instance, so callers hold no handle. DEATHRAGDOLL_RestBones uses the
 * same FillBone with no instance, so it needs only a model.
 */
#include "player/death_ragdoll.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/math/matrix.h"
#include "core/math/quaternion.h"
#include "core/memory/allocator.h"
#include "physics/character_proxy.h"
#include "physics/game_world.h"
#include "physics/vector_ops.h"
#include "platform/host/host.h"
#include "world/game_tracker.h"
#include "world/instance/instance.h"
#include "world/units/object_format.h"

// Entry n must equal the first segment of kBones row n. The build takes the rest position from the
// row but the world matrix from this list, so a mismatch would place a capsule by another limb's
// matrix.
const int8_t kPlayerRagdollParts[kRagdollBones + 1] = {1,  3,   4,   59,  80,  60,  81,  61,
                                                        82, 101, 105, 102, 106, 103, 107, -1};

namespace {

constexpr uint32_t kDeadFlag = 0x20000000;
constexpr uint32_t kDeadFlag2 = 0x40;

// One bone as her skeleton describes it. Fields a bone leaves blank keep
// the previous bone's values (the table is one record refilled bone by
// bone), which is why bones 9 to 12 carry bone 8's second-axis angles.
struct BoneLayout {
    int16_t first, second;  // segments of the two ends
    // A row index in kBones, -1 for the root. Each parent stands above its children, so it is
    // already in the ragdoll when they are added.
    int32_t parent;
    float radius, surface, mass;
    int32_t jointKind;
    // Radians: 0.523599 is 30 degrees.
    float angles[3];  // cone, first-axis low and high
    float secondAxis[2];
    float stiffness;
    Vector axis1, axis2;
};

// The axes must stay above kBones, which copies them: objects in one file that are initialised at
// start-up are initialised in the order they are defined.
const Vector kZ(0.0f, 0.0f, 1.0f, 0.0f);
const Vector kMinusY(0.0f, -1.0f, 0.0f, 0.0f);
const Vector kX(1.0f, 0.0f, 0.0f, 0.0f);
const Vector kMinusX(-1.0f, 0.0f, 0.0f, 0.0f);

// Bone 8's second-axis limits, -15 and 45 degrees; they have to change together with its row.
constexpr float kCarriedAxis2Low = -0.261799f, kCarriedAxis2High = 0.785398f;

// The row number is the bone's index, which the parent fields, kHeadBone and kPlayerRagdollParts
// all rely on, so rows can't be moved alone. Paired rows mirror their first-axis limits by
// swapping and negating them: bone 5 turns from -125 to -5 degrees, bone 6 from 5 to 125.
const BoneLayout kBones[kRagdollBones] = {
    {1, 3, -1, 37.5f, 0.7f, 7.7f, 0, {0, 0, 0}, {0, 0}, 0.0f, {}, {}},
    {3, 4, 0, 37.5f, 0.7f, 9.9f, 3, {0.523599f, -0.785398f, 0.785398f}, {0, 0}, 150.0f, {0, -0.1f, 1, 0}, {}},
    {4, 4, 1, 30.0f, 0.35f, 3.3f, 3, {0.349066f, -0.349066f, 0.349066f}, {0, 0}, 30.0f, {0, 0.3f, 1, 0}, {}},
    {59, 60, 1, 12.5f, 0.35f, 3.3f, 3, {1.221730f, -1.570796f, 1.221730f}, {0, 0}, 80.0f, {0.5f, -0.5f, 0, 0}, {}},
    {80, 81, 1, 12.5f, 0.35f, 3.3f, 3, {1.221730f, -1.221730f, 1.570796f}, {0, 0}, 80.0f, {-0.5f, -0.5f, 0, 0}, {}},
    {60, 61, 3, 10.0f, 0.35f, 1.65f, 1, {1.221730f, -2.181662f, -0.087266f}, {0, 0}, 40.0f, kZ, {}},
    {81, 82, 4, 10.0f, 0.35f, 1.65f, 1, {1.221730f, 0.087266f, 2.181662f}, {0, 0}, 40.0f, kZ, {}},
    {61, 65, 5, 11.25f, 0.05f, 1.1f, 2, {1.221730f, -0.261799f, 0.261799f}, {-0.785398f, 0.261799f}, 10.0f, kZ,
     kMinusY},
    {82, 86, 6, 11.25f, 0.05f, 1.1f, 2, {1.221730f, -0.261799f, 0.261799f}, {-0.261799f, 0.785398f}, 10.0f, kZ,
     kMinusY},
    {101, 102, 0, 20.0f, 0.35f, 6.05f, 3, {0.610865f, -1.047198f, 0.349066f}, {kCarriedAxis2Low, kCarriedAxis2High},
     80.0f, {0.05f, -0.3f, -0.5f, 0}, kMinusY},
    {105, 106, 0, 20.0f, 0.35f, 6.05f, 3, {0.610865f, -0.349066f, 1.047198f}, {kCarriedAxis2Low, kCarriedAxis2High},
     80.0f, {-0.05f, -0.3f, -0.5f, 0}, kMinusY},
    {102, 103, 9, 18.75f, 0.35f, 3.3f, 1, {0.610865f, -0.174533f, 1.919862f}, {kCarriedAxis2Low, kCarriedAxis2High},
     50.0f, kX, kMinusY},
    {106, 107, 10, 18.75f, 0.35f, 3.3f, 1, {0.610865f, -1.919862f, 0.174533f}, {kCarriedAxis2Low, kCarriedAxis2High},
     50.0f, kMinusX, kMinusY},
    {103, 104, 11, 18.75f, 0.35f, 1.65f, 2, {0.610865f, -0.174533f, 0.174533f}, {-0.349066f, 0.349066f}, 20.0f, kZ,
     kX},
    {107, 108, 12, 18.75f, 0.35f, 1.65f, 2, {0.610865f, -0.174533f, 0.174533f}, {-0.349066f, 0.349066f}, 20.0f, kZ,
     kMinusX},
};
// The head bone stands on one segment, raised along z.
constexpr int32_t kHeadBone = 2;
// Both ends of this bone name segment 4, so without these heights the capsule would have no
// length. They make it 30 long, with its middle 25 above the segment.
constexpr float kHeadLow = 10.0f, kHeadHigh = 40.0f;

// The segment's rest position: its offset and its ancestors'. False for a
// segment the model lacks or a parent chain that leaves the model.
bool RestPosition(const ObjectModel* model, int32_t segment, Vector* out) {
    const ModelSegment* segments = model ? model->segments.Get() : nullptr;
    if (!segments || segment < 0 || segment >= model->segmentCount) return false;
    Vector sum(0.0f, 0.0f, 0.0f, 0.0f);
    // Only offsets are summed, so the rest pose holds no rotation. A valid chain visits each
    // segment at most once; the step count ends a chain that loops back on itself.
    for (int32_t s = segment, steps = 0; s >= 0; s = segments[s].parent, ++steps) {
        if (s >= model->segmentCount || steps > model->segmentCount) return false;
        sum = PHYS_Add(sum, segments[s].offset);
    }
    sum.w = 0.0f;
    *out = sum;
    return true;
}

Vector Translation(const Matrix& m) {
    return Vector(m.m[3][0], m.m[3][1], m.m[3][2], 0.0f);
}

// A segment's motion over the last frame; zero without previous matrices
// or frame time.
Vector SegmentVelocity(const Instance* player, int32_t segment) {
    // The segment index isn't checked here: FillBone calls this only after RestPosition has
    // accepted both segments.
    const float dt = g_gameTracker.timeMult;
    if (!player->matrices || !player->previousMatrices || !(dt > 0.0f)) return Vector(0.0f, 0.0f, 0.0f, 0.0f);
    const Vector moved = PHYS_Sub(Translation(player->matrices[segment]), Translation(player->previousMatrices[segment]));
    return PHYS_Scale(moved, 1.0f / dt);
}

// The bone's record in her rest pose, and the rest position of the segment
// it starts on.
bool FillBone(const Instance* player, const ObjectModel* model, int32_t index, RagdollBone* bone, Vector* segmentRest) {
    const BoneLayout& layout = kBones[index];
    Vector start, end;
    // Fails before either output is written.
    if (!RestPosition(model, layout.first, &start) || !RestPosition(model, layout.second, &end)) return false;
    *segmentRest = start;
    // segmentRest was saved before the raise, so the head's midpoint keeps its 25 units of
    // distance from the segment and swings with it when the segment turns.
    if (index == kHeadBone) {
        end = start;
        start.z += kHeadLow;
        end.z += kHeadHigh;
    }
    *bone = RagdollBone{};
    bone->start = start;
    bone->end = end;
    bone->anchor = start;
    bone->axis1 = PHYS_Unit(layout.axis1);
    bone->axis2 = PHYS_Unit(layout.axis2);
    bone->radius = layout.radius;
    bone->friction = layout.surface;
    bone->parent = layout.parent;
    bone->mass = layout.mass;
    bone->jointKind = layout.jointKind;
    bone->cone = layout.angles[0];
    bone->limit1Low = layout.angles[1];
    bone->limit1High = layout.angles[2];
    bone->limit2Low = layout.secondAxis[0];
    bone->limit2High = layout.secondAxis[1];
    bone->jointFriction = layout.stiffness;
    // The body carries the instance itself; the geometry's data is a separate owner record, which
    // the build sets after this call.
    bone->bodyData = const_cast<Instance*>(player);
    if (!player) return true;
    const Vector va = SegmentVelocity(player, layout.first), vb = SegmentVelocity(player, layout.second);
    // The mean of the two ends' velocities is the velocity of the bone's middle.
    bone->linearVelocity = PHYS_Scale(PHYS_Add(va, vb), 0.5f);
    // The head is left out because its two ends are the same segment and give no lever arm. For
    // another bone with r = (0, 0, 10) and a relative velocity of (5, 0, 0), the cross product (0,
    // 50, 0) over 100 gives 0.5 about y. Spin around the bone's own length can't be seen from two
    // points and is not included.
    if (index != kHeadBone && player->matrices) {
        // The turn that carries the two ends' relative motion: r x dv / |r|^2.
        const Vector r = PHYS_Sub(Translation(player->matrices[layout.second]), Translation(player->matrices[layout.first]));
        const float r2 = PHYS_LengthSquared(r);
        if (r2 > 0.0f) {
            Vector turn;
            MATH_CrossProduct(&turn, r, PHYS_Sub(vb, va));
            bone->angularVelocity = PHYS_Scale(turn, 1.0f / r2);
            bone->angularVelocity.w = 0.0f;
        }
    }
    return true;
}

Instance* Player() {
    return g_gameTracker.playerInstance.Get();
}

}  // namespace

// On failure the bones before the missing one are already filled, so the array is usable only when
// this returns true.
bool DEATHRAGDOLL_RestBones(const ObjectModel* model, RagdollBone bones[kRagdollBones]) {
    for (int32_t b = 0; b < kRagdollBones; ++b) {
        Vector segmentRest;
        if (!FillBone(nullptr, model, b, &bones[b], &segmentRest)) return false;
    }
    return true;
}

RagdollParams DEATHRAGDOLL_Params(PhysicsWorld* world) {
    return RagdollParams{{0.05f, 0.005f, 1}, world, 4.0f, 0.0f, 0.01f, 10, 5, {0.05f, 0.0f}};
}

// restStart is the rest position of the segment, not the capsule's start; the two differ for the
// head. Since the rest pose has no rotation, the difference is already in the segment's own space,
// and for the head it is (0, 0, 25).
Vector DEATHRAGDOLL_BonePosition(const Matrix& segment, const Vector& restStart, const Vector& restMidpoint) {
    Vector out;
    segment.MulPoint(&out, PHYS_Sub(restMidpoint, restStart));
    out.w = 0.0f;
    return out;
}

DeathRagdoll* DEATHRAGDOLL_Create(const int8_t* partList) {
    auto* set = static_cast<DeathRagdoll*>(MEM_Alloc(sizeof(DeathRagdoll)));
    if (!set) return nullptr;
    memset(static_cast<void*>(set), 0, sizeof(DeathRagdoll));
    // Has to follow the memset, which would wipe whatever the initialiser sets up.
    RAGDOLL_Init(&set->ragdoll);
    int32_t n = 0;
    // Stops at the first negative entry or after fifteen; unused places are marked -1.
    for (; n < kRagdollBones && partList[n] >= 0; ++n) set->segments[n] = partList[n];
    for (int32_t i = n; i < kRagdollBones; ++i) set->segments[i] = -1;
    return set;
}

// The build's failure path passes false, so giving up on a ragdoll doesn't mark her dead.
void PLAYER_FreeDeathRagdoll(bool markDead) {
    Instance* player = Player();
    if (!player) return;
    INSTANCE_FreeBodyParts(player);
    if (!markDead) return;
    player->flags2 |= kDeadFlag2;
    player->flags |= kDeadFlag;
}

void PLAYER_KeepOnDeathRagdoll(Instance* player) {
    const DeathRagdoll* set = RAGDOLL_GetInstanceRagdoll(player);
    Vector feet;
    if (set && RAGDOLL_GetFootPoint(&set->ragdoll, &feet)) player->position = feet;
}

void PLAYER_BuildDeathRagdoll() {
    Instance* player = Player();
    if (!player || RAGDOLL_GetInstanceRagdoll(player)) return;
    const ObjectModel* model = player->object ? OBJECT_GetModel(player->object, player->model) : nullptr;
    if (!model || !player->matrices) return;
    if (!player->bodyParts) {
        player->bodyParts = static_cast<InstanceBodyParts*>(MEM_Alloc(sizeof(InstanceBodyParts)));
        if (!player->bodyParts) return;
        memset(static_cast<void*>(player->bodyParts), 0, sizeof(InstanceBodyParts));
    }
    DeathRagdoll* set = DEATHRAGDOLL_Create(kPlayerRagdollParts);
    if (!set) return;
    // Attached before any bone is added, so that the failure path below can release the set
    // through her body parts.
    player->bodyParts->partSet = set;
    // The contact handlers read a geometry's user data as an owner record,
    // never as the instance itself: the ragdoll-hit volume rule keeps her
    // bones off her own and her carried hit volumes by it.
    set->boneOwner = GeomOwner{player, nullptr, 0, nullptr};
    RAGDOLL_Reset(&set->ragdoll, DEATHRAGDOLL_Params(g_gameWorld));

    Vector positions[kRagdollBones];
    Quaternion orientations[kRagdollBones];
    for (int32_t b = 0; b < kRagdollBones; ++b) {
        RagdollBone bone;
        Vector segmentRest;
        const bool filled = FillBone(player, model, b, &bone, &segmentRest);
        // Set after FillBone, which replaces the whole record. The pointer leads into the set
        // rather than to a local, because the geometry keeps it beyond this loop.
        bone.geomData = &set->boneOwner;
        if (!filled || RAGDOLL_AddBone(&set->ragdoll, bone) < 0) {
            if (!filled) HOST_DebugOutput("Player ragdoll: her model lacks a segment of a bone\n");
            PLAYER_FreeDeathRagdoll(false);
            return;
        }
        // The segment the bone starts on carries it: its turn is the body's,
        // and the capsule's centre goes where the segment takes the bone's
        // rest midpoint.
        const Matrix& m = player->matrices[set->segments[b]];
        orientations[b].FromMatrix(m);
        positions[b] = DEATHRAGDOLL_BonePosition(m, segmentRest, PHYS_Scale(PHYS_Add(bone.start, bone.end), 0.5f));
    }
    // The bones go in at their rest pose and are moved here in one step, once they have all been
    // added.
    RAGDOLL_SetBonePoses(&set->ragdoll, positions, orientations);
    // The distance from her position to the first body's centre at the moment of building.
    set->rootOffset = PHYS_Sub(positions[0], player->position);
    set->rootOffset.w = 0.0f;
    // Comes last, so each early return above leaves her proxy running.
    if (player->characterProxy) PHYS_SuspendCharacterProxy(player->characterProxy);
    char line[48];
    snprintf(line, sizeof line, "Player ragdoll: %d bones\n", int(set->ragdoll.boneCount));
    HOST_DebugOutput(line);
}
