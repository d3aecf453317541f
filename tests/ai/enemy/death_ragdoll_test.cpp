// Death ragdolls of a guard whose 40 segments form a chain 10 apart along
// y: the built-in skeleton, a description of the kit, the limit of two, a
// failed build taken down, the bones' starting velocities and the checks
// of a description.
#include "ai/enemy/death_ragdoll.h"

#include <vector>

#include "ai/enemy/enemy_anim_controller.h"
#include "ai/enemy/enemy_data_format.h"
#include "core/memory/allocator.h"
#include "physics/collision_classes.h"
#include "physics/collision_geometry.h"
#include "physics/game_world.h"
#include "physics/physics_world.h"
#include "physics/rigid_body.h"
#include "platform/pc/fatal_error.h"
#include "tests/anim/anim_test_kit.h"
#include "tools/ai/enemy_kit.h"
#include "world/game_tracker.h"

namespace {

using namespace animtest;

constexpr int32_t kGuardId = 5, kRagdollId = 6;
constexpr int32_t kSegments = 40;
constexpr float kStep = 10.0f;

// The built-in skeleton as its table gives it: from and to segments, the
// parent bone, mass, radius, joint kind, axis, twist and the two limits in
// degrees, and the joint parameter.
struct TableBone {
    int8_t from, to;
    int32_t parent;
    float mass, radius;
    int32_t kind;
    float axis[3];
    float twist, limit1, limit2, jointParameter;
};
const TableBone kTable[] = {
    {1, 3, -1, 8.25f, 45, 0, {0, 0, 0}, 0, 0, 0, 0},
    {3, 4, 0, 10.45f, 45, 3, {0, -0.2f, 1}, 30, -45, 45, 200},
    {4, 4, 1, 4.4f, 33, 3, {0, 0.3f, 1}, 20, -20, 20, 50},
    {12, 13, 1, 3.85f, 21, 3, {0.5f, -0.5f, -0.5f}, 70, -90, 70, 80},
    {22, 23, 1, 3.85f, 21, 3, {-0.5f, -0.5f, -0.5f}, 70, -70, 90, 80},
    {13, 14, 3, 2.2f, 18, 1, {0, 0, 1}, 70, -125, -5, 40},
    {23, 24, 4, 2.2f, 18, 1, {0, 0, 1}, 70, 5, 125, 40},
    {32, 33, 0, 6.05f, 27, 3, {0.05f, -0.4f, -0.5f}, 35, -60, 20, 80},
    {36, 37, 0, 6.05f, 27, 3, {-0.05f, -0.4f, -0.5f}, 35, -20, 60, 80},
    {33, 34, 7, 3.85f, 24, 1, {1, 0, 0}, 35, -10, 110, 50},
    {37, 38, 8, 3.85f, 24, 1, {-1, 0, 0}, 35, -110, 10, 50},
};

// The same skeleton as a description: masses in hundredths, bone 3 raised
// 10 and 50 along z by its offsets (its frame is the world's for a bone of
// no length).
EnemyKitRagdoll TableAsDescription() {
    EnemyKitRagdoll r;
    r.inertiaScale = 4.0f;
    for (size_t i = 0; i < std::size(kTable); ++i) {
        const TableBone& t = kTable[i];
        EnemyKitRagdollBone b;
        b.segment = t.from;
        b.fromSegment = t.from;
        b.toSegment = t.to;
        b.jointKind = t.kind;
        b.massPercent = int32_t(t.mass * 100.0f + 0.5f);
        b.radius = t.radius;
        b.parent = t.parent;
        Vector axis(t.axis[0], t.axis[1], t.axis[2], 0.0f);
        axis.Normalize();
        b.axis[0] = axis.x;
        b.axis[1] = axis.y;
        b.axis[2] = axis.z;
        b.twistLimit = t.twist;
        b.limits[0] = t.limit1;
        b.limits[1] = t.limit2;
        b.jointParameter = t.jointParameter;
        if (i == 2) {
            b.startOffset[2] = 10.0f;
            b.endOffset[2] = 50.0f;
            // The built-in bone's frame runs along its raised length (z),
            // turning its axis (x, y, z) into (x, -z, y); this one's frame
            // is the world's.
            b.axis[1] = -axis.z;
            b.axis[2] = axis.y;
        }
        r.bones.push_back(b);
        r.segments.push_back(t.from);
    }
    return r;
}

class DeathRagdollTest : public AnimWorldTest {
protected:
    DeathRagdollTest() { PHYS_CreateGameWorld(); }
    ~DeathRagdollTest() override {
        for (size_t i = 0; i < guards.size(); ++i) ENEMY_Deactivate(&controllers[i], guards[i], false);
        PHYS_DestroyGameWorld();
        g_gameTracker.frameTimeMs = savedFrame;
    }
    // Guards whose data names the ragdoll object (selector 0: none).
    void Open(int16_t selector, const EnemyKitRagdoll& ragdoll, int32_t count) {
        AnimEntryDesc first;
        first.anims = {0};
        ObjectDesc guard = Animated("guard", kGuardId, kSegments, {Still(kSegments, 4, 100)}, {first});
        EnemyKitData data = ENEMYKIT_GuardData();
        data.ragdollSelector = selector;
        guard.dataBlock = [data](SectionBuilder& b) { return ENEMYKIT_PutData(b, data); };
        kit.objects = {guard, ENEMYKIT_RagdollObject("ragdoll", kRagdollId, ragdoll)};
        Start();
        Load(kRagdollId);
        Build();
        guards.push_back(instance);
        for (int32_t i = 1; i < count; ++i) {
            instance = Born(object);
            Build();
            guards.push_back(instance);
        }
        instance = guards[0];
        controllers.assign(guards.size(), EnemyAnimController(nullptr));
    }
    bool Die(size_t i) { return ENEMY_BuildDeathRagdoll(&controllers[i], guards[i]); }
    const Ragdoll* RagdollOf(size_t i) {
        const DeathRagdoll* r = ENEMY_GetDeathRagdoll(guards[i]);
        return r ? r->ragdoll : nullptr;
    }

    std::vector<Instance*> guards;
    std::vector<EnemyAnimController> controllers;
    int32_t savedFrame = g_gameTracker.frameTimeMs;
};

void ExpectNear(const Vector& v, const Vector& w, const char* what) {
    EXPECT_NEAR(v.x, w.x, 1e-3f) << what;
    EXPECT_NEAR(v.y, w.y, 1e-3f) << what;
    EXPECT_NEAR(v.z, w.z, 1e-3f) << what;
}

TEST_F(DeathRagdollTest, AtMostTwoExistAndATakenDownOneMakesRoom) {
    Open(0, EnemyKitRagdoll{}, 3);
    EXPECT_TRUE(Die(0));
    EXPECT_FALSE(Die(0));  // one per death
    EXPECT_TRUE(Die(1));
    EXPECT_FALSE(Die(2));
    EXPECT_EQ(controllers[2].flags & kAnimRagdollActive, 0u);
    EXPECT_EQ(guards[2]->bodyParts, nullptr);
    ASSERT_EQ(g_deathRagdollCount, 2);

    ENEMY_Deactivate(&controllers[0], guards[0], true);
    EXPECT_EQ(g_deathRagdollCount, 1);
    EXPECT_EQ(g_deathRagdolls[0], guards[1]);
    EXPECT_EQ(guards[0]->bodyParts, nullptr);
    EXPECT_NE(guards[0]->flags & INSTANCE_FLAG_COPIED_20000000, 0u);
    EXPECT_NE(guards[0]->flags2 & INSTANCE_FLAG2_COPIED_40, 0u);
    EXPECT_TRUE(Die(2));

    controllers[1].flags |= kAnimNoRagdoll;
    ENEMY_Deactivate(&controllers[1], guards[1], false);
    EXPECT_FALSE(Die(1));
}

TEST_F(DeathRagdollTest, TheBuiltInSkeletonFollowsTheBindPose) {
    Open(0, EnemyKitRagdoll{}, 1);
    ASSERT_TRUE(Die(0));
    const Ragdoll* r = RagdollOf(0);
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(r->boneCount, int32_t(std::size(kTable)));
    for (int32_t i = 0; i < r->boneCount; ++i) {
        SCOPED_TRACE(i);
        const TableBone& t = kTable[i];
        const RagdollBone& b = r->bones[i];
        const bool raised = i == 2;
        const Vector start = raised ? Vector(0.0f, kStep * 4, 10.0f) : Vector(0.0f, kStep * t.from, 0.0f);
        const Vector end = raised ? Vector(0.0f, kStep * 4, 50.0f) : Vector(0.0f, kStep * t.to, 0.0f);
        ExpectNear(b.start, start, "start");
        ExpectNear(b.end, end, "end");
        EXPECT_EQ(b.parent, t.parent);
        EXPECT_FLOAT_EQ(b.mass, t.mass);
        EXPECT_EQ(b.jointKind, t.kind);
        EXPECT_FLOAT_EQ(b.jointFriction, t.jointParameter);
        EXPECT_NEAR(b.limit1Low, t.limit1 * 3.14159265f / 180.0f, 1e-5f);
    }
    const DeathRagdoll* record = ENEMY_GetDeathRagdoll(guards[0]);
    ExpectNear(record->rootStart, Vector(0.0f, kStep, 0.0f), "root start");
    ExpectNear(record->rootExtent, Vector(0.0f, kStep, 0.0f), "root half extent");
}

TEST_F(DeathRagdollTest, ADescriptionOfTheBuiltInSkeletonGivesItsBones) {
    Open(kRagdollId, TableAsDescription(), 2);
    ASSERT_TRUE(Die(0));
    // The second guard's data names no ragdoll: its own data block is the
    // same, so its selector is cleared by hand.
    auto* data = reinterpret_cast<EnemyData*>(object->dataBlock.Get());
    data->ragdollSelector = 0;
    ASSERT_TRUE(Die(1));
    const Ragdoll* described = RagdollOf(0);
    const Ragdoll* builtIn = RagdollOf(1);
    ASSERT_EQ(described->boneCount, builtIn->boneCount);
    EXPECT_EQ(described->params.jointIterations, builtIn->params.jointIterations);
    EXPECT_FLOAT_EQ(described->params.inertiaScale, builtIn->params.inertiaScale);
    for (int32_t i = 0; i < builtIn->boneCount; ++i) {
        SCOPED_TRACE(i);
        const RagdollBone& a = described->bones[i];
        const RagdollBone& b = builtIn->bones[i];
        ExpectNear(a.start, b.start, "start");
        ExpectNear(a.end, b.end, "end");
        ExpectNear(a.axis1, b.axis1, "axis");
        EXPECT_EQ(a.parent, b.parent);
        EXPECT_NEAR(a.mass, b.mass, 1e-4f);
        EXPECT_FLOAT_EQ(a.radius, b.radius);
        EXPECT_FLOAT_EQ(a.cone, b.cone);
        EXPECT_FLOAT_EQ(a.limit1Low, b.limit1Low);
        EXPECT_FLOAT_EQ(a.limit1High, b.limit1High);
        EXPECT_FLOAT_EQ(a.jointFriction, b.jointFriction);
    }
}

TEST_F(DeathRagdollTest, ABoneWhoseParentComesLaterTakesTheBuildDown) {
    EnemyKitRagdoll r;
    EnemyKitRagdollBone first, second;
    first.segment = first.fromSegment = 1;
    first.toSegment = 2;
    first.parent = 1;  // the bone of segment 3, listed after it
    second.segment = second.fromSegment = 3;
    second.toSegment = 4;
    r.bones = {first, second};
    r.segments = {1, 3};
    Open(kRagdollId, r, 1);
    EXPECT_FALSE(Die(0));
    EXPECT_EQ(controllers[0].flags & kAnimRagdollActive, 0u);
    EXPECT_EQ(guards[0]->bodyParts, nullptr);
    EXPECT_EQ(g_deathRagdollCount, 0);
}

// Every segment moved 3 along x since the previous frame of 100 ms: every
// bone starts at 30 per second along x and turns not at all.
TEST_F(DeathRagdollTest, BonesStartWithTheirSegmentsVelocities) {
    Open(0, EnemyKitRagdoll{}, 2);
    g_gameTracker.frameTimeMs = 100;
    for (int32_t s = 0; s < kSegments; ++s) {
        Matrix* now = INSTANCE_SegmentMatrixAt(guards[0], s, nullptr);
        Matrix* before = INSTANCE_SegmentMatrixAt(guards[0], s, nullptr, true);
        ASSERT_TRUE(now && before);
        *before = *now;
        before->m[3][0] -= 3.0f;
    }
    guards[1]->previousMatrices = nullptr;  // not animated in the previous frame
    ASSERT_TRUE(Die(0));
    ASSERT_TRUE(Die(1));
    for (int32_t i = 0; i < RagdollOf(0)->boneCount; ++i) {
        SCOPED_TRACE(i);
        ExpectNear(RagdollOf(0)->bones[i].linearVelocity, Vector(30.0f, 0.0f, 0.0f), "moving");
        ExpectNear(RagdollOf(0)->bones[i].angularVelocity, Vector(0.0f, 0.0f, 0.0f), "moving, turning");
        ExpectNear(RagdollOf(1)->bones[i].linearVelocity, Vector(0.0f, 0.0f, 0.0f), "no previous frame");
        ExpectNear(RagdollOf(1)->bones[i].angularVelocity, Vector(0.0f, 0.0f, 0.0f), "no previous frame, turning");
    }
}

// Pushes reach the bodies only of a ragdoll that exists; a null impulse, or
// a blast of no radius or strength, moves nothing.
TEST_F(DeathRagdollTest, PushesAndBlastsMoveOnlyARagdollThatExists) {
    Open(0, EnemyKitRagdoll{}, 1);
    const Vector none(0.0f, 0.0f, 0.0f, 1.0f);
    ENEMY_PushRagdoll(guards[0], none, Vector(0.0f, 0.0f, 500.0f));  // no ragdoll yet
    ENEMY_BlastRagdoll(guards[0], none, 500.0f, 400.0f);
    ASSERT_TRUE(Die(0));
    const Ragdoll* r = RagdollOf(0);
    auto speed = [r]() {
        float sum = 0.0f;
        for (int32_t i = 0; i < r->boneCount; ++i) sum += r->bones[i].body->linearVelocity.Length();
        return sum;
    };
    const float still = speed();
    ENEMY_PushRagdoll(guards[0], Vector(0.0f, 10.0f, 0.0f), none);
    ENEMY_BlastRagdoll(guards[0], none, 500.0f, 0.0f);
    ENEMY_BlastRagdoll(guards[0], none, 0.0f, 400.0f);
    EXPECT_FLOAT_EQ(speed(), still);
    ENEMY_PushRagdoll(guards[0], none, Vector(0.0f, 0.0f, 500.0f));  // at the first bone's body
    const float pushed = speed();
    EXPECT_GT(pushed, still);
    ENEMY_BlastRagdoll(guards[0], Vector(0.0f, 200.0f, 0.0f), 500.0f, 400.0f);
    EXPECT_GT(speed(), pushed);
}

// A dead guard's bones meet a stranger's hit volumes but not the guard's
// own, nor those of what the guard carries, nor those of what carries the
// guard: the ragdoll-hit volume rule reads the owner each bone geometry
// stands for, which must be the guard. Contact sounds and contact messages
// take a bone body's data for its instance: the guard too.
void ExpectBonesMeetOnlyStrangersHitVolumes(Instance* guard, const Ragdoll* ragdoll) {
    for (int32_t b = 0; b < ragdoll->boneCount; ++b) EXPECT_EQ(PHYS_GetBodyData(ragdoll->bones[b].body), guard) << b;
    auto newInstance = [] {
        auto* instance = static_cast<Instance*>(MEM_Alloc(sizeof(Instance)));
        memset(static_cast<void*>(instance), 0, sizeof(Instance));
        return instance;
    };
    Instance* rifle = newInstance();
    Instance* holder = newInstance();
    Instance* stranger = newInstance();
    rifle->parent = guard;
    struct Case {
        const char* name;
        Instance* owner;
        bool held;  // the guard hangs on the owner while the case runs
        bool meets;
    };
    const Case cases[] = {
        {"its own", guard, false, false},
        {"what it carries", rifle, false, false},
        {"what carries it", holder, true, false},
        {"a stranger", stranger, false, true},
    };
    PhysicsWorld* world = g_gameWorld;
    const PhysicsPairFilter filter = world->pairTable[kClassRagdoll][kClassHitVolume].filter;
    ASSERT_NE(filter, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        guard->parent = c.held ? holder : nullptr;
        GeomOwner owner{c.owner, nullptr, 0, nullptr};
        CollisionGeometry* volume = PHYS_CreateGeom(world);
        ASSERT_NE(volume, nullptr);
        PHYS_SetGeomSphere(volume, 10.0f);
        PHYS_SetGeomClass(volume, kClassHitVolume);
        PHYS_SetGeomData(volume, &owner);
        for (int32_t b = 0; b < ragdoll->boneCount; ++b) {
            CollisionGeometry* bone = PHYS_GetBodyFirstGeom(ragdoll->bones[b].body);
            ASSERT_NE(bone, nullptr);
            EXPECT_EQ(PHYS_GetGeomClass(bone), kClassRagdoll);
            EXPECT_EQ(filter(nullptr, bone, volume) != 0, c.meets) << b;
            EXPECT_EQ(filter(nullptr, volume, bone) != 0, c.meets) << b;
        }
        PHYS_DestroyGeom(world, volume);
    }
    guard->parent = nullptr;
    for (Instance* i : {rifle, holder, stranger}) MEM_Free(i);
}

TEST_F(DeathRagdollTest, BuiltInBonesMeetHitVolumesButTheGuardsOwnAndCarriedOnes) {
    Open(0, EnemyKitRagdoll{}, 1);
    ASSERT_TRUE(Die(0));
    ASSERT_NE(RagdollOf(0), nullptr);
    EXPECT_EQ(RagdollOf(0)->boneCount, int32_t(std::size(kTable)));
    ExpectBonesMeetOnlyStrangersHitVolumes(guards[0], RagdollOf(0));
}

TEST_F(DeathRagdollTest, DescribedBonesMeetHitVolumesButTheGuardsOwnAndCarriedOnes) {
    Open(kRagdollId, TableAsDescription(), 1);
    ASSERT_TRUE(Die(0));
    ASSERT_NE(RagdollOf(0), nullptr);
    EXPECT_EQ(RagdollOf(0)->boneCount, int32_t(std::size(kTable)));
    ExpectBonesMeetOnlyStrangersHitVolumes(guards[0], RagdollOf(0));
}

TEST_F(DeathRagdollTest, ABadDescriptionEndsWithTheLoadersMessage) {
    struct Case {
        const char* what;
        EnemyKitRagdoll ragdoll;
        const char* message;
    };
    EnemyKitRagdollBone beyond;
    beyond.segment = beyond.fromSegment = 1;
    beyond.toSegment = kSegments;  // one past the model's last
    EnemyKitRagdoll unended;
    unended.segments.assign(kRagdollSegmentListBytes, 1);
    EnemyKitRagdoll listedBeyond;
    listedBeyond.segments = {kSegments + 2};
    const Case cases[] = {
        {"a bone past the model", EnemyKitRagdoll{.bones = {beyond}, .segments = {1}},
         "Bad data in object ragdoll: ragdoll bone description names a segment the model lacks"},
        {"a segment list without an end", unended,
         "Bad data in object ragdoll: ragdoll description's segment list has no end"},
        {"a listed segment past the model", listedBeyond,
         "Bad data in object ragdoll: ragdoll description's segment list names a segment the model lacks"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EXIT(
            {
                Open(kRagdollId, c.ragdoll, 1);
                Die(0);
            },
            testing::ExitedWithCode(PC_FATAL_EXIT_CODE), c.message);
    }
}

}  // namespace
