// Her death ragdoll on the real physics: one per death, nothing left of a
// failed build, the bones' carried-over values, the capsules placed on her
// limbs as she stands, and a fall that ends at rest within the joints' limits.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/memory/allocator.h"
#include "physics/game_world.h"
#include "physics/vector_ops.h"
#include "player/death_ragdoll.h"
#include "tools/player/player_kit.h"
#include "tests/physics/physics_test_kit.h"
#include "world/game_tracker.h"
#include "world/instance/instance.h"
#include "world/units/object_format.h"

namespace {

constexpr int32_t kSegments = 109;

// The kit's skeleton of her 109 segments, as her model.
struct Skeleton {
    Skeleton() : segments(PLAYERKIT_DeathSkeleton()) {
        memset(static_cast<void*>(&model), 0, sizeof model);
        model.segmentCount = kSegments;
        model.segments = segments.data();
        slot = &model;
    }
    Vector Rest(int32_t s) const {
        Vector p(0.0f, 0.0f, 0.0f, 0.0f);
        for (; s >= 0; s = segments[s].parent) p = PHYS_Add(p, segments[s].offset);
        p.w = 0.0f;
        return p;
    }
    std::vector<ModelSegment> segments;
    ObjectModel model;
    Ptr32<ObjectModel> slot;
};

class DeathRagdollTest : public PhysicsWorldTest {
public:
    explicit DeathRagdollTest(const PhysicsLimits& limits = PhysicsLimits{16, 18, 16, 96, 16, 1, 1})
        : PhysicsWorldTest(limits) {
        savedWorld = g_gameWorld;
        savedPlayer = g_gameTracker.playerInstance.Get();
        savedTime = g_gameTracker.timeMult;
        g_gameWorld = world;
        g_gameTracker.timeMult = 1.0f;
        memset(static_cast<void*>(&object), 0, sizeof object);
        object.modelCount = 1;
        object.models = &skeleton.slot;
        player = static_cast<Instance*>(MEM_Alloc(sizeof(Instance)));
        memset(static_cast<void*>(player), 0, sizeof(Instance));
        player->object = &object;
        matrices.resize(kSegments);
        player->matrices = matrices.data();
        // She stands turned by 0.7 about z, away from the origin.
        place = MATH_IdentityMatrix;
        place.FromRotationVector(Vector(0.0f, 0.0f, 0.7f, 0.0f));
        place.SetTranslation(Vector(500.0f, 200.0f, 50.0f, 1.0f));
        for (int32_t s = 0; s < kSegments; ++s) {
            matrices[s] = place;
            Vector at;
            place.MulPoint(&at, skeleton.Rest(s));
            matrices[s].SetTranslation(Vector(at.x, at.y, at.z, 1.0f));
        }
        player->position = Vector(500.0f, 200.0f, 50.0f, 0.0f);
        g_gameTracker.playerInstance = player;
    }
    ~DeathRagdollTest() override {
        PLAYER_FreeDeathRagdoll(false);
        MEM_Free(player->bodyParts);
        MEM_Free(player);
        g_gameTracker.playerInstance = savedPlayer;
        g_gameWorld = savedWorld;
        g_gameTracker.timeMult = savedTime;
    }

    Skeleton skeleton;
    ObjectData object;
    Instance* player = nullptr;
    std::vector<Matrix> matrices;
    Matrix place;
    PhysicsWorld* savedWorld;
    Instance* savedPlayer;
    float savedTime;
};

TEST_F(DeathRagdollTest, BuildingTwiceBuildsOneRagdollWithTheCarriedOverValues) {
    PLAYER_BuildDeathRagdoll();
    const RagdollPartSet* set = RAGDOLL_GetInstanceRagdoll(player);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->ragdoll.boneCount, 15);
    EXPECT_EQ(world->bodyCount, 15);
    PLAYER_BuildDeathRagdoll();
    EXPECT_EQ(RAGDOLL_GetInstanceRagdoll(player), set);
    EXPECT_EQ(world->bodyCount, 15);
    // Bones 9 to 12 keep bone 8's second-axis angles.
    for (int32_t b = 9; b <= 12; ++b) {
        SCOPED_TRACE(b);
        const RagdollBone* bone = RAGDOLL_GetBone(&set->ragdoll, b);
        ASSERT_NE(bone, nullptr);
        EXPECT_FLOAT_EQ(bone->limit2Low, -0.261799f);
        EXPECT_FLOAT_EQ(bone->limit2High, 0.785398f);
    }
}

// Each capsule lies between her two segments where she stands: its centre
// is the midpoint of their world positions, not the first segment's joint.
TEST_F(DeathRagdollTest, EachBoneLiesOnItsLimbWhereSheStands) {
    PLAYER_BuildDeathRagdoll();
    const RagdollPartSet* set = RAGDOLL_GetInstanceRagdoll(player);
    ASSERT_NE(set, nullptr);
    const int32_t ends[][2] = {{1, 3},     {3, 4},     {59, 60},   {80, 81},   {60, 61},   {81, 82},   {61, 65},
                               {82, 86},   {101, 102}, {105, 106}, {102, 103}, {106, 107}, {103, 104}, {107, 108}};
    const int32_t bones[] = {0, 1, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14};
    for (size_t i = 0; i < std::size(bones); ++i) {
        SCOPED_TRACE(bones[i]);
        const Vector a = matrices[ends[i][0]].Row(3), b = matrices[ends[i][1]].Row(3);
        const Vector mid = PHYS_Scale(PHYS_Add(a, b), 0.5f);
        ExpectVector(mid, set->ragdoll.bones[bones[i]].body->position, 0.01f);
    }
    // The head stands 10 to 40 above segment 4, turned with her.
    Vector head;
    place.MulDirection(&head, Vector(0.0f, 0.0f, 25.0f, 0.0f));
    ExpectVector(PHYS_Add(matrices[4].Row(3), head), set->ragdoll.bones[2].body->position, 0.01f);
}

// Standing on the floor when she dies, she collapses onto it: her hips and
// head come down, no bone goes through the floor, and her elbows are brought inside
// their limits (her rest pose holds them straight, outside them).
TEST_F(DeathRagdollTest, SheCollapsesOntoTheFloor) {
    StaticPlane(Vector(0, 0, 1), 50.0f);
    PLAYER_BuildDeathRagdoll();
    RagdollPartSet* set = RAGDOLL_GetInstanceRagdoll(player);
    ASSERT_NE(set, nullptr);
    float start[kRagdollBones];
    for (int32_t i = 0; i < set->ragdoll.boneCount; ++i) start[i] = set->ragdoll.bones[i].body->position.z;
    for (int32_t frame = 0; frame < 300; ++frame) PHYS_StepWorld(world, 1.0f, 0);
    for (int32_t i = 0; i < set->ragdoll.boneCount; ++i) EXPECT_GT(set->ragdoll.bones[i].body->position.z, 50.0f) << i;
    for (int32_t i : {0, 2}) EXPECT_LT(set->ragdoll.bones[i].body->position.z, start[i] - 50.0f) << i;
    for (int32_t elbow : {5, 6}) ExpectWithinLimits(set->ragdoll.bones[elbow].joint, elbow);
}

// A world with room for only fourteen bodies refuses the last bone: nothing
// of the ragdoll stays.
class DeathRagdollPoolTest : public DeathRagdollTest {
public:
    DeathRagdollPoolTest() : DeathRagdollTest(PhysicsLimits{14, 18, 16, 96, 16, 1, 1}) {}
};

TEST_F(DeathRagdollPoolTest, APoolExhaustedAtTheLastBoneLeavesNoRagdoll) {
    PLAYER_BuildDeathRagdoll();
    EXPECT_EQ(RAGDOLL_GetInstanceRagdoll(player), nullptr);
    EXPECT_EQ(world->bodyCount, 0);
    EXPECT_EQ(world->jointCount, 0);
    EXPECT_EQ(world->geomCount, 0);
}

}  // namespace
