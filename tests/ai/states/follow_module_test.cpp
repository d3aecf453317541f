#include "ai/states/follow_module.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "physics/collision_classes.h"
#include "physics/collision_geometry.h"
#include "physics/collision_items.h"
#include "physics/game_world.h"
#include "physics/physics_world.h"
#include "tests/ai/enemy/enemy_test_kit.h"
#include "tests/physics/mesh_test_kit.h"
#include "world/messages/message_catalogue.h"

namespace {

void ExpectVector(const Vector& v, float x, float y, float z, float tolerance = 1e-3f) {
    EXPECT_NEAR(v.x, x, tolerance);
    EXPECT_NEAR(v.y, y, tolerance);
    EXPECT_NEAR(v.z, z, tolerance);
}

// Logs the messages the enemy is told.
class ListeningState : public EnemyState {
public:
    void Enter(Instance*, int32_t, const EnemyState*, const StateParams*) override {}
    bool HandleMessage(Instance*, int32_t, uint32_t id, const void*) override {
        heard.push_back(id);
        return false;
    }
    std::vector<uint32_t> heard;
};

class FollowModuleTest : public enemytest::EnemyFixture {
protected:
    FollowModuleTest() {
        AI_ResetClocks();
        PHYS_CreateGameWorld();
        saved = STATE_ReplaceRow(kStateRowIdle, &listener);
    }
    ~FollowModuleTest() override {
        STATE_ReplaceRow(kStateRowIdle, saved);
        PHYS_DestroyGameWorld();
    }
    // A low floor at z = 0 over x < 0 and a raised one at `ledge` over
    // x > 0, both over y in [-200, 200].
    void Ground(float ledge) {
        CollisionMeshDesc low, high;
        KIT_AddFloorFaces(&low, -200.0f, -200.0f, 0.0f, 100.0f, 2);
        KIT_AddFloorFaces(&low, -200.0f, 0.0f, 0.0f, 100.0f, 2);
        KIT_AddFloorFaces(&high, 0.0f, -200.0f, ledge, 100.0f, 2);
        KIT_AddFloorFaces(&high, 0.0f, 0.0f, ledge, 100.0f, 2);
        meshes.push_back(std::make_unique<KitMesh>(low, true));
        meshes.push_back(std::make_unique<KitMesh>(high, true));
        std::vector<CollisionMesh*> list;
        for (auto& m : meshes) list.push_back(m->mesh);
        PHYS_SetMeshList(g_gameWorld, 0, list.data(), int32_t(list.size()));
    }
    // An enemy standing on the low floor, snapped there, in the idle row.
    Instance* Standing(int16_t stepLimit) {
        kit.data.stepLimit = stepLimit;
        Instance* e = Enemy();
        e->position = Vector(-50.0f, -50.0f, 0.0f, 1.0f);
        Record(e)->stateMachine.channels[0].flags |= kChannelAcceptAny;
        EXPECT_TRUE(Record(e)->stateMachine.Request(0, kStateRowIdle, nullptr));
        Record(e)->stateMachine.UpdateJob();
        return e;
    }

    ListeningState listener;
    EnemyState* saved;
    std::vector<std::unique_ptr<KitMesh>> meshes;
};

TEST_F(FollowModuleTest, MotionIsIntegratedAgainstTheGroundPlane) {
    struct Case {
        const char* what;
        uint32_t flags;
        Vector normal, v, a;
        Vector p, vAfter;  // after dt = 1 with g = -3, from the origin
    } cases[] = {
        // Off the ground gravity takes over the vertical acceleration.
        {"off the ground", 0, Vector(0, 0, 1), Vector(10, 0, 0), Vector(1, 0, 5), Vector(10.5f, 0, -1.5f),
         Vector(11, 0, -3)},
        // Into a wall-like plane at 299: the part into it is removed and
        // gravity, parallel to it, stays whole.
        {"into the plane at 299", 0x6, Vector(1, 0, 0), Vector(-10, 0, 299), Vector(0, 0, 0),
         Vector(0, 0, 297.5f), Vector(0, 0, 296)},
        {"into the plane at 300", 0x6, Vector(1, 0, 0), Vector(-10, 0, 300), Vector(7, 7, 7), Vector(0, 0, 300),
         Vector(0, 0, 300)},
        // A 3-4-5 slope: v·n = -100 is removed, leaving (160, 0, -120) of
        // length 200; gravity less its normal part (-2.4 n) slides it down.
        {"into a slope", 0x6, Vector(0.6f, 0, 0.8f), Vector(100, 0, -200), Vector(0, 0, 0),
         Vector(160.72f, 0, -120.54f), Vector(161.44f, 0, -121.08f)},
        {"away from the plane", 0x6, Vector(0.6f, 0, 0.8f), Vector(10, 0, 10), Vector(2, 0, 4), Vector(11, 0, 12),
         Vector(12, 0, 14)},
        {"on ground of no known plane", 0x2, Vector(0, 0, 1), Vector(0, 0, -10), Vector(0, 0, 2), Vector(0, 0, -9),
         Vector(0, 0, -8)},
    };
    Instance* e = Enemy();
    EnemyFollowModule& f = Record(e)->follow;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        f.flags = c.flags;
        f.groundNormal = c.normal;
        e->position = Vector(0, 0, 0, 0);
        e->velocity = c.v;
        e->acceleration = c.a;
        ENEMY_IntegrateMotion(e, 1.0f, -3.0f);
        ExpectVector(e->position, c.p.x, c.p.y, c.p.z);
        ExpectVector(e->velocity, c.vAfter.x, c.vAfter.y, c.vAfter.z);
    }
}

TEST_F(FollowModuleTest, LaunchVelocityReachesTheHeightOrIsZero) {
    struct Case {
        const char* what;
        float coefficient, height, yaw, pitch;
        Vector expected;
    } cases[] = {
        // s = -sqrt(100 / 2 x 1920) = -sqrt(96000) = -309.8387
        {"level, ahead", 2.0f, 100.0f, 0.0f, 0.0f, Vector(0, -309.8387f, 0)},
        {"no coefficient", 0.0f, 100.0f, 0.0f, 0.0f, Vector(0, 0, 0)},
        {"a negative coefficient", -2.0f, 100.0f, 0.0f, 0.0f, Vector(0, 0, 0)},
        {"a height of NaN", 2.0f, std::nanf(""), 0.0f, 0.0f, Vector(0, 0, 0)},
    };
    TuningRecord* base = kit.Record(0);
    TuningMovement movement{};
    TuningMovement* m = kit.Sub(base, 68, movement);
    Instance* e = Enemy();
    Record(e)->chain.current = base;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m->launchCoefficient = c.coefficient;
        Vector out(9, 9, 9);
        const LaunchParams launch{c.height, c.yaw, c.pitch};
        ENEMY_ComputeLaunchVelocity(&out, e, &launch);
        ExpectVector(out, c.expected.x, c.expected.y, c.expected.z, 1e-2f);
        EXPECT_FALSE(std::isnan(out.x) || std::isnan(out.y) || std::isnan(out.z));
    }
    // A quarter turn of pitch launches straight along z, a quarter turn of
    // heading along x; either way the speed is the same.
    m->launchCoefficient = 2.0f;
    Vector up, side;
    const LaunchParams pitched{100.0f, 0.0f, 0.25f}, turned{100.0f, 1.5707964f, 0.0f};
    ENEMY_ComputeLaunchVelocity(&up, e, &pitched);
    ENEMY_ComputeLaunchVelocity(&side, e, &turned);
    ExpectVector(up, 0, 0, std::copysign(309.8387f, up.z), 1e-2f);
    ExpectVector(side, std::copysign(309.8387f, side.x), 0, 0, 1e-2f);
}

// The enemy stands at (-50, -50, 0); it is moved over the raised floor and
// the module judges the new place.
TEST_F(FollowModuleTest, GroundFoundAfterAMoveIsAcceptedOrRefused) {
    struct Case {
        const char* what;
        float ledge;
        int16_t stepLimit;
        Vector movedTo;
        bool keepFallStart;
        Vector expected;
        std::vector<uint32_t> heard;
    } cases[] = {
        {"240 above after an x-y move", 240.0f, 300, Vector(50, 50, 0), true, Vector(50, 50, 240), {}},
        {"241 above after an x move only", 241.0f, 300, Vector(50, -50, 0), true, Vector(50, -50, 241), {}},
        {"a step clamped to the limit", 200.0f, 50, Vector(50, 50, 0), true, Vector(50, 50, 50), {}},
        {"241 above after an x-y move, back to the fall start", 241.0f, 300, Vector(50, 50, 0), true,
         Vector(-50, -50, 0), {kMsgGroundRestored}},
        {"241 above after an x-y move, no fall start", 241.0f, 300, Vector(50, 50, 0), false, Vector(50, 50, 0),
         {kMsgKnockBack}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        meshes.clear();
        Ground(c.ledge);
        Instance* e = Standing(c.stepLimit);
        EnemyFollowModule& f = Record(e)->follow;
        f.SnapToGround();
        ASSERT_TRUE(f.job.Queued());
        ASSERT_TRUE(f.flags & kFollowFallStart);
        ExpectVector(e->position, -50, -50, 0);
        if (!c.keepFallStart) f.flags &= ~kFollowFallStart;
        listener.heard.clear();
        e->position = c.movedTo;
        f.RunJob();
        ExpectVector(e->position, c.expected.x, c.expected.y, c.expected.z);
        EXPECT_EQ(listener.heard, c.heard);
        EXPECT_TRUE(f.flags & kFollowOnGround);
        EXPECT_FLOAT_EQ(f.referenceHeight, e->position.z);
    }
}

TEST_F(FollowModuleTest, WalkingOffAllGroundTellsTheEnemyUnlessInsideAVolume) {
    Ground(0.0f);
    Instance* e = Standing(300);
    EnemyFollowModule& f = Record(e)->follow;
    f.SnapToGround();
    f.flags &= ~kFollowFallStart;
    e->position = Vector(900, 900, 0, 1);  // beyond both floors
    f.RunJob();
    EXPECT_EQ(listener.heard, std::vector<uint32_t>{kMsgKnockBack});
    EXPECT_FALSE(f.flags & kFollowOnGround);
    listener.heard.clear();
    f.flags |= kFollowNoGroundProbe;
    f.RunJob();
    EXPECT_TRUE(listener.heard.empty());
}

// With behaviour bit 1 the module reacts to entering and leaving a kind-2
// volume: finish, then a wait on the tuned animation, then idle again.
TEST_F(FollowModuleTest, EnteringAndLeavingAVolumeRequestTheirStates) {
    Ground(0.0f);
    TuningRecord* base = kit.Record(0);
    TuningBehaviourFlags b{};
    b.bits = 0x2;
    b.animation = 12;
    kit.Sub(base, 236, b);
    Instance* e = Standing(300);
    EnemyRecord* r = Record(e);
    r->chain.current = base;
    r->follow.SnapToGround();
    struct Step {
        uint8_t inside;
        uint32_t flagsSet, flagsClear;
        int32_t pending;  // -1 none
    } steps[] = {
        {1, kFollowNoGroundProbe, kFollowActive, kStateRowWait},
        {1, kFollowNoGroundProbe, kFollowActive, -1},
        {0, kFollowActive, kFollowNoGroundProbe, kStateRowIdle},
    };
    for (const Step& s : steps) {
        r->membership.submerged = s.inside;
        r->stateMachine.UpdateJob();  // takes what was pending before
        ASSERT_EQ(r->stateMachine.channels[0].pendingPriority, -1);
        r->follow.RunJob();
        EXPECT_EQ(r->follow.flags & (s.flagsSet | s.flagsClear), s.flagsSet) << int(s.inside);
        EXPECT_EQ(r->stateMachine.channels[0].pending, s.pending);
        if (s.pending == kStateRowWait) {
            const auto* wait = static_cast<const WaitRequest*>(r->stateMachine.channels[0].pendingBlock.Data());
            EXPECT_EQ(wait->animation, 12);
            EXPECT_EQ(wait->duration, -1);
        }
    }
}

}  // namespace

namespace {

// A world shift moves what the module remembers: restoring either snapshot
// after it puts the enemy where it stood, carried by the same offset.
TEST_F(FollowModuleTest, ARelocationCarriesTheSnapshotsAlong) {
    Ground(0.0f);
    Instance* e = Standing(100);
    EnemyFollowModule& m = Record(e)->follow;
    m.SnapToGround();
    const Vector stood = e->position;
    const float height = m.referenceHeight;
    const Vector offset(1000.0f, -300.0f, 50.0f);
    e->position = Vector(stood.x + offset.x, stood.y + offset.y, stood.z + offset.z, stood.w);
    m.Relocate(offset);
    EXPECT_FLOAT_EQ(m.referenceHeight, height + 50.0f);
    for (int32_t which = 0; which < 2; ++which) {
        SCOPED_TRACE(which ? "fall start" : "safe placement");
        e->position = Vector(0.0f, 0.0f, 0.0f, stood.w);
        if (which)
            m.RestoreFallStart();
        else
            m.RestoreSafePlacement();
        EXPECT_FLOAT_EQ(e->position.x, stood.x + offset.x);
        EXPECT_FLOAT_EQ(e->position.y, stood.y + offset.y);
        EXPECT_FLOAT_EQ(e->position.z, stood.z + offset.z);
    }
    // The last good placement moved too: a clamped restore lands there.
    e->position = Vector(stood.x + offset.x, stood.y + offset.y, stood.z + offset.z, stood.w);
    m.RestoreProbedClamped();
    EXPECT_FLOAT_EQ(e->position.x, stood.x + offset.x);
    EXPECT_FLOAT_EQ(e->position.z, stood.z + offset.z);
}

}  // namespace

namespace {

// The probe judges a place without taking it: whatever it finds, the enemy
// is left exactly as it stood.
TEST_F(FollowModuleTest, TheProbeLeavesTheOwnerBitIdentical) {
    Ground(30.0f);
    Instance* e = Standing(100);
    EnemyFollowModule& m = Record(e)->follow;
    m.SnapToGround();
    const Vector places[] = {Vector(-50.0f, -50.0f, 10.0f, 1.0f), Vector(50.0f, 50.0f, -5.0f, 1.0f),
                             Vector(900.0f, 900.0f, 0.0f, 1.0f)};
    for (const Vector& at : places) {
        e->position = at;
        e->previousPosition = Vector(at.x - 3.0f, at.y, at.z, at.w);
        e->rotation = Vector(0.0f, 0.0f, 0.7f, 21.0f);
        std::vector<unsigned char> before(sizeof(Instance));
        std::memcpy(before.data(), e, sizeof(Instance));
        for (const bool plain : {false, true}) {
            ENEMY_ProbeGround(&m, at.z, plain, false);
            EXPECT_EQ(std::memcmp(before.data(), e, sizeof(Instance)), 0) << at.x << " plain " << plain;
        }
    }
}

// A box under the enemy is found as ground either way (its object solid to
// characters, flag 0x4), but only a carrier (flag 0x80) is kept as what it
// stands on.
TEST_F(FollowModuleTest, OnlyACarrierIsRememberedAsTheGroundStoodOn) {
    Ground(0.0f);
    uint8_t shape[64] = {};
    CollisionItem item{1, 0, kItemBox, 0, shape};
    for (const bool carrier : {false, true}) {
        SCOPED_TRACE(carrier ? "carrier" : "plain box");
        ObjectData platformObject{};
        platformObject.flags = 0x4 | (carrier ? 0x80 : 0);
        Instance* platform = INSTANCE_Alloc();
        platform->object = &platformObject;
        GeomOwner owner{platform, &item, 0, nullptr};
        // A box 20 on a side standing on the floor under (-50, -50).
        CollisionGeometry* box = PHYS_CreateGeom(g_gameWorld);
        PHYS_SetGeomPosition(box, Vector(-50.0f, -50.0f, 10.0f));
        PHYS_SetGeomBox(box, Vector(20.0f, 20.0f, 20.0f));
        PHYS_SetGeomClass(box, kClassProp);
        PHYS_SetGeomData(box, &owner);
        Instance* e = Standing(100);
        EnemyFollowModule& m = Record(e)->follow;
        m.flags |= kFollowActive;  // else the probe reaches nothing below
        e->position = Vector(-50.0f, -50.0f, 40.0f, 1.0f);
        const GroundProbeResult found = ENEMY_ProbeGround(&m, e->position.z, true, false);
        EXPECT_TRUE(found.found);
        // A plain box sets the enemy on its top; a carrier moves it by its
        // own motion instead (none here).
        EXPECT_NEAR(m.probed.position.z, carrier ? 40.0f : 20.0f, 1e-3f);
        EXPECT_EQ(INSTANCE_RefGet(&m.probed.ground), carrier ? platform : nullptr);
        PHYS_DestroyGeom(g_gameWorld, box);
        INSTANCE_RefSet(&m.probed.ground, nullptr);
    }
}

// Floors cover y in [-200, 200]; the enemy stands at y = 150 facing +x, so
// its sides lie along y: an offset of o puts the side at y = 150 - o, and
// only -100 (y = 250) is off the floor.
TEST_F(FollowModuleTest, SideTestsDecideWhetherFoundGroundBecomesTheLastGoodPose) {
    struct Case {
        const char* what;
        int16_t first, second;  // movement tuning +60 and +62
        bool taken;
    } cases[] = {
        {"a side off the floor", 100, -100, false},
        {"the same offsets the other way round are not tested", -100, 100, true},
        {"offsets of 50 or less are not tested", 50, -50, true},
        {"both sides over the floor", 100, 60, true},
        {"only the side beyond 50 is tested", 40, -100, false},
    };
    Ground(0.0f);
    TuningRecord* base = kit.Record(0);
    TuningMovement movement{};
    TuningMovement* tuned = kit.Sub(base, 68, movement);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Instance* e = Standing(100);
        EnemyRecord* r = Record(e);
        r->chain.current = base;
        tuned->dropReach = c.first;
        tuned->sideOffset = c.second;
        EnemyFollowModule& m = r->follow;
        // Only an active module's probe reaches below the enemy.
        m.flags |= kFollowActive;
        m.probed.position = Vector(-1.0f, -2.0f, -3.0f, 1.0f);  // an earlier good pose
        e->position = Vector(-50.0f, 150.0f, 20.0f, 1.0f);
        e->rotation = Vector(0.0f, 0.0f, 0.0f, 21.0f);
        const GroundProbeResult found = ENEMY_ProbeGround(&m, e->position.z, true, false);
        EXPECT_TRUE(found.found);
        if (c.taken) {
            ExpectVector(m.probed.position, -50.0f, 150.0f, 0.0f);
        } else {
            ExpectVector(m.probed.position, -1.0f, -2.0f, -3.0f);
        }
    }
}

}  // namespace

namespace {

// A snapshot remembers the ground by reference: once that instance is gone
// a restore stands the enemy on nothing rather than on a freed record.
TEST_F(FollowModuleTest, RestoringASnapshotWhoseGroundDiedGivesNoGround) {
    Ground(0.0f);
    Instance* e = Standing(100);
    Instance* carrier = Enemy();
    EnemyFollowModule& m = Record(e)->follow;
    INSTANCE_RefSet(&m.probed.ground, carrier);
    m.SaveSafePlacement();
    m.SaveFallStart();
    EXPECT_TRUE(m.flags & kFollowFallStart);
    m.RestoreSafePlacement();
    EXPECT_EQ(INSTANCE_RefGet(&m.ground), carrier);
    INSTANCE_Remove(carrier, 0, 0);
    for (const bool b : {false, true}) {
        INSTANCE_RefSet(&m.ground, e);
        b ? m.RestoreFallStart() : m.RestoreSafePlacement();
        EXPECT_EQ(INSTANCE_RefGet(&m.ground), nullptr) << (b ? "B" : "A");
    }
}

}  // namespace
