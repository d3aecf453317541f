// Water volumes: the box their markup gives, the surface scripts move, the
// current and the waves, and what they do to the bodies inside.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <deque>
#include <string>

#include "audio/effects/contact_sounds.h"
#include "core/general_data.h"
#include "objects/families/water.h"
#include "physics/collision_classes.h"
#include "physics/collision_geometry.h"
#include "physics/collision_items.h"
#include "physics/game_world.h"
#include "physics/mass.h"
#include "physics/physics_world.h"
#include "physics/rigid_body.h"
#include "platform/host/host.h"
#include "tests/objects/physob_test_kit.h"
#include "tools/audio/sound_data_writer.h"
#include "world/instance/instance_messages.h"
#include "world/markup/markup.h"
#include "world/messages/message_ring.h"
#include "world/save/saved_memory.h"
#include "world/messages/message_catalogue.h"

namespace {

using namespace physobtest;

class WaterTest : public PhysObTest {
public:
    WaterTest() {
        ownWorld = !g_gameWorld;
        if (ownWorld) PHYS_CreateGameWorld();
        savedManager = g_markupManager;
        manager = MARKUP_Create(2, 200);
        g_markupManager = manager;
        savedTime = g_gameTracker.timeMult;
        g_gameTracker.timeMult = 1.0f;
    }
    ~WaterTest() override {
        while (g_instanceActiveList) INSTANCE_Remove(g_instanceActiveList, 0, 1);
        for (RigidBody* body : bodies) PHYS_DestroyBody(g_gameWorld, body);
        if (ownWorld) PHYS_DestroyGameWorld();
        MARKUP_Destroy(manager);
        g_markupManager = savedManager;
        g_gameTracker.timeMult = savedTime;
    }
    void OpenWater() {
        kit.objects = {Physical("pool", 1, PHYSOBKIT_DataBlock(kPhysobWaterVolume)), Object("crate", 2)};
        Open();
    }
    // A water whose markup box runs from bottom to top around x, y = 0, 400
    // across, placed with the placement.
    Instance* Pool(float bottom, float top, const KitWaterPlacement& p = {}) {
        MarkupRecord& r = records.emplace_back();
        r = MarkupRecord{};
        r.flags = kMarkupFamily33;
        r.ownerIntroId = int16_t(SAVE_TakeDynamicIntroId() + 1);
        r.position[2] = bottom;
        const int16_t offsets[6] = {-200, -200, 0, 200, 200, int16_t(top - bottom)};
        memcpy(r.boxOffsets, offsets, sizeof offsets);
        MARKUP_AddRecords(manager, &r, 1, kMarkupAllKinds, nullptr);
        placements.push_back(PHYSOBKIT_WaterPlacement(p));
        Instance* pool = INSTANCE_BirthObject(1, Vector(0.0f, 0.0f, bottom), Vector(0.0f, 0.0f, 0.0f),
                                              placements.back().data(), Load(1), 0, 0);
        EXPECT_EQ(pool->introId, r.ownerIntroId);
        return pool;
    }
    WaterRecord* RecordOf(Instance* pool) { return const_cast<WaterRecord*>(PHYSOB_WaterRecordOf(pool)); }
    void Move(Instance* pool, int32_t mode, int32_t value, int32_t speed) {
        auto* payload = static_cast<int32_t*>(MSG_Alloc(12));
        payload[0] = mode;
        payload[1] = value;
        payload[2] = speed;
        INSTANCE_Post(pool, 0x80009E, MSG_Word(payload));
    }
    // A 40-unit crate of mass 20 with a box geometry of the class props
    // have, its owner record naming the crate.
    RigidBody* FloatingCrate(const Vector& at, int32_t object = 2) {
        Instance* crate = Born(Load(object), at);
        RigidBody* body = PHYS_CreateBody(g_gameWorld);
        bodies.push_back(body);
        MassProperties mass;
        MASS_SetBox(&mass, 20.0f, Vector(40.0f, 40.0f, 40.0f));
        PHYS_SetBodyMass(body, mass);
        PHYS_SetBodyPosition(body, at);
        PHYS_SetBodyData(body, crate);
        CollisionGeometry* g = PHYS_CreateGeom(g_gameWorld);
        PHYS_SetGeomBox(g, Vector(40.0f, 40.0f, 40.0f));
        PHYS_AttachGeom(body, g);
        owners.push_back(GeomOwner{});
        owners.back().instance = crate;
        PHYS_SetGeomData(g, &owners.back());
        return body;
    }

    bool ownWorld = false;
    MarkupManager* manager = nullptr;
    MarkupManager* savedManager = nullptr;
    float savedTime = 1.0f;
    std::deque<MarkupRecord> records;
    std::deque<GeomOwner> owners;
    std::vector<std::vector<uint8_t>> placements;
    std::vector<RigidBody*> bodies;
};

TEST_F(WaterTest, TheMarkupsBoxGivesTheBottomAndAPlacementRaisesTheSurfaceAboveIt) {
    OpenWater();
    KitWaterPlacement p;
    p.startLevel = 200.0f;
    Instance* pool = Pool(1000.0f, 2000.0f, p);
    const WaterRecord* r = PHYSOB_WaterRecordOf(pool);
    ASSERT_NE(r, nullptr);
    ASSERT_NE(r->geometry, nullptr);
    EXPECT_EQ(r->base, 1000.0f);
    EXPECT_EQ(r->top, 2000.0f);
    EXPECT_EQ(r->level, 1200.0f);
    EXPECT_EQ(INSTANCE_Query(pool, 235), 1200u);
    EXPECT_EQ(INSTANCE_Query(pool, 236), 200u);
    // The geometry holds the water from the bottom to the surface.
    EXPECT_FLOAT_EQ(r->geometry->shape.z, 200.0f);
    EXPECT_FLOAT_EQ(PHYS_GetGeomPosition(r->geometry).z, 1100.0f);
    // Without a level of its own the water starts full.
    Instance* full = Pool(0.0f, 300.0f);
    EXPECT_EQ(PHYSOB_WaterRecordOf(full)->level, 300.0f);
}

// {2, 500, 0} is there at the next update; {2, 500, 40} from rest moves 40
// a frame and stops exactly on the target; mode 3 naming a marker the unit
// does not have keeps the target and warns.
TEST_F(WaterTest, MovingTheSurfaceReachesTheTargetAtTheRateAndStopsOnIt) {
    OpenWater();
    KitWaterPlacement p;
    p.startLevel = 100.0f;
    Instance* pool = Pool(0.0f, 1000.0f, p);
    const WaterRecord* r = PHYSOB_WaterRecordOf(pool);
    Move(pool, 2, 500, 0);
    pool->processHandler(pool, &g_gameTracker);
    EXPECT_EQ(r->level, 500.0f);
    EXPECT_EQ(r->rate, 0.0f);

    Move(pool, 2, 630, 40);
    std::vector<float> levels;
    for (int frame = 0; frame < 5; ++frame) {
        pool->processHandler(pool, &g_gameTracker);
        levels.push_back(r->level);
    }
    EXPECT_EQ(levels, (std::vector<float>{540.0f, 580.0f, 620.0f, 630.0f, 630.0f}));
    EXPECT_FLOAT_EQ(r->geometry->shape.z, 630.0f);

    // Down by 30 relative to the target.
    Move(pool, 4, -30, 2);
    EXPECT_EQ(r->target, 600.0f);
    EXPECT_EQ(r->rate, -2.0f);

    testing::internal::CaptureStderr();
    Move(pool, 3, 77, 5);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(r->target, 600.0f);
    EXPECT_NE(said.find("WARNING: Can't find marker 77 for water volume"), std::string::npos) << said;
}

// The current field by hand: only a sink B at (200, 0, 0) with radius 100
// pulls a point at the origin toward B with (100 / 200)^2 of the strength;
// with both markers a point on the line flows from A to B at full
// strength; a horizontal current drops its rise.
TEST_F(WaterTest, TheCurrentPullsTowardItsSinkAndFallsOffBeyondItsRadius) {
    OpenWater();
    Instance* pool = Pool(-1000.0f, 0.0f);
    WaterRecord* r = RecordOf(pool);
    r->strength = 8.0f;
    r->radius = 100.0f;
    r->markerA = 0;
    r->markerB = 2;
    r->markerPositionB = Vector(200.0f, 0.0f, -500.0f);
    Vector c;
    PHYSOB_WaterCurrentAt(&c, pool, Vector(0.0f, 0.0f, -500.0f));
    EXPECT_NEAR(c.x, 2.0f, 1e-5f);
    EXPECT_NEAR(c.y, 0.0f, 1e-5f);
    EXPECT_NEAR(c.z, 0.0f, 1e-5f);
    // Within the radius the full strength.
    PHYSOB_WaterCurrentAt(&c, pool, Vector(150.0f, 0.0f, -500.0f));
    EXPECT_NEAR(c.x, 8.0f, 1e-5f);

    r->markerA = 1;
    r->markerPositionA = Vector(-200.0f, 0.0f, -500.0f);
    PHYSOB_WaterCurrentAt(&c, pool, Vector(0.0f, 50.0f, -500.0f));
    EXPECT_NEAR(c.x, 8.0f, 1e-5f);
    EXPECT_NEAR(c.y, 0.0f, 1e-5f);

    // A sink above and off to the side: the pull rises unless horizontal.
    r->markerA = 0;
    r->radius = 0.0f;
    r->markerPositionB = Vector(0.0f, 300.0f, -100.0f);
    PHYSOB_WaterCurrentAt(&c, pool, Vector(0.0f, 0.0f, -500.0f));
    EXPECT_NEAR(c.y, 8.0f * 0.6f, 1e-4f);
    EXPECT_NEAR(c.z, 8.0f * 0.8f, 1e-4f);
    r->flags = kWaterCurrentHorizontal;
    PHYSOB_WaterCurrentAt(&c, pool, Vector(0.0f, 0.0f, -500.0f));
    EXPECT_NEAR(c.y, 8.0f * 0.6f, 1e-4f);
    EXPECT_EQ(c.z, 0.0f);
    // Equal marker ids or no strength: still water.
    r->markerA = r->markerB;
    PHYSOB_WaterCurrentAt(&c, pool, Vector(0.0f, 0.0f, -500.0f));
    EXPECT_TRUE(c.IsNearZero());
}

TEST_F(WaterTest, WavesStayBetweenMinusTheAmplitudeAndZeroAndAZeroPeriodIsFlat) {
    OpenWater();
    KitWaterPlacement p;
    p.startLevel = 500.0f;
    p.waveAmplitude = 12;
    p.wavePeriod = 60;
    p.waveLength = 80.0f;
    Instance* pool = Pool(0.0f, 1000.0f, p);
    const int32_t savedClock = g_gameTracker.gameTimeMs;
    float low = 0.0f, high = -100.0f;
    for (int32_t ms = 0; ms < 20000; ms += 97) {
        g_gameTracker.gameTimeMs = ms;
        const float h = PHYSOB_WaterWaveAt(pool, Vector(float(ms % 300), 0.0f, 500.0f));
        low = std::fmin(low, h);
        high = std::fmax(high, h);
    }
    EXPECT_GE(low, -12.0f);
    EXPECT_LT(low, -11.0f);
    EXPECT_LE(high, 0.0f);
    EXPECT_GT(high, -1.0f);
    p.wavePeriod = 0;
    Instance* flat = Pool(0.0f, 1000.0f, p);
    EXPECT_EQ(PHYSOB_WaterWaveAt(flat, Vector(3.0f, 4.0f, 500.0f)), 0.0f);
    g_gameTracker.gameTimeMs = savedClock;
}

// A crate half under the surface is lifted; the same crate in current-only
// water is not, only dragged along the current.
TEST_F(WaterTest, WaterLiftsABodyInsideButCurrentOnlyWaterOnlyDragsIt) {
    OpenWater();
    KitWaterPlacement p;
    p.startLevel = 500.0f;
    Instance* pool = Pool(0.0f, 1000.0f, p);
    RigidBody* body = FloatingCrate(Vector(0.0f, 0.0f, 500.0f));
    PHYSOB_WaterAffectObjects(pool);
    EXPECT_GT(body->forceAccumulator.z, 0.0f);
    INSTANCE_Remove(pool, 0, 1);

    p.startLevel = -1.0f;
    Instance* stream = Pool(0.0f, 1000.0f, p);
    WaterRecord* r = RecordOf(stream);
    r->strength = 5.0f;
    r->markerB = 1;
    r->markerPositionB = Vector(1000.0f, 0.0f, 500.0f);
    body->forceAccumulator = Vector(0.0f, 0.0f, 0.0f);
    PHYSOB_WaterAffectObjects(stream);
    EXPECT_EQ(body->forceAccumulator.z, 0.0f);
    EXPECT_GT(body->forceAccumulator.x, 0.0f);
}

// A body whose object has contact sounds splashes while its bottom is at or
// below the surface: a slide of the speed the water runs past it, heard by
// the water. Water has no sounds of its own, so a silent body makes none.
// The bottom of an upright sphere lies its radius below its centre, of an
// upright capsule its radius and half its length.
TEST_F(WaterTest, ABodyWithContactSoundsSplashesWhileItsBottomIsInTheWater) {
    KitSoundDefs sounds;
    sounds.contacts = {KitContactSound{}};
    ObjectDesc loud = Object("bell", 3);
    loud.soundInfo = SOUNDKIT_ObjectSoundInfo(sounds);
    kit.objects = {Physical("pool", 1, PHYSOBKIT_DataBlock(kPhysobWaterVolume)), Object("crate", 2), loud};
    Open();
    KitWaterPlacement p;
    p.startLevel = 500.0f;
    Instance* pool = Pool(0.0f, 1000.0f, p);
    enum Shape { kBox40, kSphere20, kCapsule10By40 };
    struct Case {
        const char* what;
        int32_t object;
        Shape shape;
        float z;  // the body's centre
        bool splashes;
    };
    const Case cases[] = {
        {"half under", 3, kBox40, 500.0f, true},
        {"its bottom on the surface", 3, kBox40, 520.0f, true},
        {"just above", 3, kBox40, 520.5f, false},
        {"silent, half under", 2, kBox40, 500.0f, false},
        {"a sphere's bottom on the surface", 3, kSphere20, 520.0f, true},
        {"a sphere just above", 3, kSphere20, 520.5f, false},
        {"a capsule's bottom on the surface", 3, kCapsule10By40, 530.0f, true},
        {"a capsule just above", 3, kCapsule10By40, 530.5f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ContactSounds::ResetRows(&g_contactSounds);
        RigidBody* body = FloatingCrate(Vector(0.0f, 0.0f, c.z), c.object);
        CollisionGeometry* g = PHYS_GetBodyFirstGeom(body);
        if (c.shape == kSphere20) PHYS_SetGeomSphere(g, 20.0f);
        if (c.shape == kCapsule10By40) PHYS_SetGeomCapsule(g, 10.0f, 40.0f);
        PHYS_SetBodyLinearVel(body, Vector(3.0f, 4.0f, 0.0f));
        PHYSOB_WaterAffectObjects(pool);
        const ContactSoundRecord* splash = nullptr;
        for (int32_t i = 0; i < g_contactSounds.currentCount; ++i)
            if (g_contactSounds.current[i]->hasSlide) splash = g_contactSounds.current[i];
        ASSERT_EQ(splash != nullptr, c.splashes);
        if (splash) {
            EXPECT_FLOAT_EQ(splash->slideSpeed, 5.0f);  // still water, the body at (3, 4, 0)
            EXPECT_FLOAT_EQ(splash->slidePosition.z, c.z);
            EXPECT_EQ(splash->instance.instance, pool);
        }
        PHYS_DestroyBody(g_gameWorld, body);
        bodies.pop_back();
    }
    ContactSounds::ResetRows(&g_contactSounds);
}

TEST_F(WaterTest, ASaveRestoresTheLevelFromTheBottomAndTheCurrent) {
    OpenWater();
    KitWaterPlacement p;
    p.startLevel = 250.0f;
    p.strength = 3.0f;
    p.markerA = 4;
    Instance* pool = Pool(100.0f, 1000.0f, p);
    const auto* block = reinterpret_cast<const uint8_t*>(MSG_Query<kQuerySavedData>(pool));
    ASSERT_NE(block, nullptr);
    uint8_t saved[28];
    memcpy(saved, block + 16, sizeof saved);
    Instance* again = Pool(600.0f, 2000.0f);
    void* copy = MSG_Alloc(sizeof saved);
    memcpy(copy, saved, sizeof saved);
    MSG_Post<kMsgRestoreState>(again, Restore(sizeof saved, copy));
    const WaterRecord* r = PHYSOB_WaterRecordOf(again);
    EXPECT_EQ(r->level, 850.0f);
    EXPECT_EQ(r->target, 850.0f);
    EXPECT_EQ(r->markerA, 4);
    EXPECT_EQ(r->strength, 3.0f);
}

}  // namespace
