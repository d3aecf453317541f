// Her death ragdoll on the real physics: one per death, nothing left of a
// failed build, the bones' carried-over values, the capsules placed on her
// limbs as she stands, a fall that ends at rest within the joints' limits,
// and which hit volumes her bones meet.
#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

#include "core/memory/allocator.h"
#include "physics/collision_classes.h"
#include "physics/collision_geometry.h"
#include "physics/game_world.h"
#include "physics/vector_ops.h"
#include "player/death_ragdoll.h"
#include "tools/player/player_kit.h"
#include "tools/player/ragdoll_kit.h"
#include "tests/physics/physics_test_kit.h"
#include "world/game_tracker.h"
#include "world/instance/instance.h"
#include "world/units/object_format.h"

namespace {

constexpr int32_t kSegments = 109;

// A skeleton of her 109 segments, as her model: by default the kit's
// skeleton as her ragdoll reads it.
struct Skeleton {
    explicit Skeleton(std::vector<ModelSegment> of = PLAYERKIT_DeathSkeleton()) : segments(std::move(of)) {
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
    explicit DeathRagdollTest(const PhysicsLimits& limits = PhysicsLimits{16, 18, 16, 96, 16, 1, 1},
                              std::vector<ModelSegment> segments = PLAYERKIT_DeathSkeleton())
        : PhysicsWorldTest(limits), skeleton(std::move(segments)) {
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

// Her bones meet a stranger's hit volumes but not her own, nor those of what
// she carries, nor those of what carries her: the game's ragdoll-hit volume
// rule decides it by the owner each geometry stands for.
TEST_F(DeathRagdollTest, HerBonesMeetHitVolumesButHerOwnAndHerCarriedOnes) {
    PHYS_SetGameCollisionClasses(world);
    PLAYER_BuildDeathRagdoll();
    const RagdollPartSet* set = RAGDOLL_GetInstanceRagdoll(player);
    ASSERT_NE(set, nullptr);
    auto newInstance = [] {
        auto* instance = static_cast<Instance*>(MEM_Alloc(sizeof(Instance)));
        memset(static_cast<void*>(instance), 0, sizeof(Instance));
        return instance;
    };
    Instance* pistol = newInstance();
    Instance* holder = newInstance();
    Instance* stranger = newInstance();
    pistol->parent = player;
    struct Case {
        const char* name;
        Instance* owner;
        bool holdsHer;  // she hangs on the owner while the case runs
        bool meets;
    };
    const Case cases[] = {
        {"her own", player, false, false},
        {"what she carries", pistol, false, false},
        {"what carries her", holder, true, false},
        {"a stranger", stranger, false, true},
    };
    const PhysicsPairFilter filter = world->pairTable[kClassRagdoll][kClassHitVolume].filter;
    ASSERT_NE(filter, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        player->parent = c.holdsHer ? holder : nullptr;
        GeomOwner owner{c.owner, nullptr, 0, nullptr};
        CollisionGeometry* volume = PHYS_CreateGeom(world);
        ASSERT_NE(volume, nullptr);
        PHYS_SetGeomSphere(volume, 10.0f);
        PHYS_SetGeomClass(volume, kClassHitVolume);
        PHYS_SetGeomData(volume, &owner);
        for (int32_t b = 0; b < set->ragdoll.boneCount; ++b) {
            CollisionGeometry* bone = PHYS_GetBodyFirstGeom(set->ragdoll.bones[b].body);
            ASSERT_NE(bone, nullptr);
            EXPECT_EQ(PHYS_GetGeomClass(bone), kClassRagdoll);
            EXPECT_EQ(filter(nullptr, bone, volume) != 0, c.meets) << b;
            EXPECT_EQ(filter(nullptr, volume, bone) != 0, c.meets) << b;
        }
        PHYS_DestroyGeom(world, volume);
    }
    player->parent = nullptr;
    for (Instance* i : {pistol, holder, stranger}) MEM_Free(i);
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

// The demo heroine's model: the kit's humanoid with the segments her
// ragdoll reads added on its limbs.
std::vector<ModelSegment> KitHeroine() {
    ObjectDesc heroine = PLAYERKIT_Object("nyra", 1);
    PLAYERKIT_AddRagdollSegments(&heroine);
    std::vector<ModelSegment> segments(size_t(heroine.segments));
    for (size_t s = 0; s < segments.size(); ++s) {
        memset(static_cast<void*>(&segments[s]), 0, sizeof segments[s]);
        const ObjectDesc::Segment& record = heroine.segmentRecords[s];
        segments[s].parent = record.parent;
        segments[s].offset = Vector(record.offset[0], record.offset[1], record.offset[2], 0.0f);
        segments[s].firstVertex = -1;
    }
    return segments;
}

class DeathRagdollKitTest : public DeathRagdollTest {
public:
    DeathRagdollKitTest() : DeathRagdollTest(PhysicsLimits{16, 18, 16, 96, 16, 1, 1}, KitHeroine()) {}
};

// Her ragdoll builds whole on the demo heroine's model, every capsule on the
// limb it stands for. Where the kit's humanoid has its joints (feet at 0,
// hips 150, chest 220, head 270; shoulders 40 to each side at 240, elbows
// 50 and wrists 95 below them; hip joints 16 to each side at 150, knees 70
// and ankles 140 below them), a capsule's centre lies midway between its two
// joints: the hands reach 15 past the wrist, the toes 20 ahead (-y) and 5
// below the ankle, and the head stands 10 to 40 above its joint.
TEST_F(DeathRagdollKitTest, HerBonesLieOnTheKitHumanoidsLimbs) {
    struct Case {
        int32_t bone;
        Vector centre;  // standing at the origin, facing -y
    };
    const Case cases[] = {
        {0, Vector(0, 0, 185)},        {1, Vector(0, 0, 245)},       {2, Vector(0, 0, 295)},
        {3, Vector(-40, 0, 215)},      {4, Vector(40, 0, 215)},      {5, Vector(-40, 0, 167.5f)},
        {6, Vector(40, 0, 167.5f)},    {7, Vector(-40, 0, 137.5f)},  {8, Vector(40, 0, 137.5f)},
        {9, Vector(-16, 0, 115)},      {10, Vector(16, 0, 115)},     {11, Vector(-16, 0, 45)},
        {12, Vector(16, 0, 45)},       {13, Vector(-16, -10, 7.5f)}, {14, Vector(16, -10, 7.5f)},
    };
    PLAYER_BuildDeathRagdoll();
    const RagdollPartSet* set = RAGDOLL_GetInstanceRagdoll(player);
    ASSERT_NE(set, nullptr);
    ASSERT_EQ(set->ragdoll.boneCount, 15);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bone);
        Vector expected;
        place.MulPoint(&expected, c.centre);
        expected.w = 0.0f;
        ExpectVector(expected, set->ragdoll.bones[c.bone].body->position, 0.01f);
    }
}

}  // namespace
