// The heroine's movement helpers on the kit's tuning: the stick's speed
// band with its hysteresis and delay, fall damage by height, the
// velocity of what carries her, and the step-up probe against terrain and
// bodies.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/game_variables.h"
#include "physics/collision_classes.h"
#include "physics/collision_geometry.h"
#include "physics/collision_items.h"
#include "physics/game_world.h"
#include "physics/instance_physics.h"
#include "physics/line_probes.h"
#include "physics/rigid_body.h"
#include "player/player.h"
#include "player/player_probes.h"
#include "player/player_tuning.h"
#include "player/states/state_routines.h"
#include "tests/physics/game_physics_kit.h"
#include "tests/physics/mesh_test_kit.h"
#include "tests/player/player_machine_stub.h"
#include "tests/player/player_test_kit.h"
#include "tools/units/collision_mesh_writer.h"
#include "tools/units/collision_shape_writer.h"
#include "world/game_tracker.h"
#include "world/instance/collision_lists.h"

namespace {

using playertest::TuningBytes;

// The kit's tuning (or the one given) as the player's tuning block.
struct TuningOn {
    explicit TuningOn(const PlayerKitTuning& tuning = {}) : bytes(TuningBytes(tuning)), saved(g_playerTuningBlock) {
        g_playerTuningBlock = PlayerTuning{bytes.data()};
    }
    ~TuningOn() { g_playerTuningBlock = saved; }
    std::vector<uint8_t> bytes;
    PlayerTuning saved;
};

// Bands 2 to 4 centred on 1/4, 1/2 and 3/4, an eighth wide: their edges
// are exact in binary.
PlayerKitTuning Bands() {
    PlayerKitTuning t;
    t.bandCentres[0] = 0.25f, t.bandCentres[1] = 0.5f, t.bandCentres[2] = 0.75f;
    t.bandWidths[0] = t.bandWidths[1] = t.bandWidths[2] = 0.125f;
    return t;
}

// Entering a band from below takes its centre plus half its width; staying
// in it, more than its centre less half; leaving it upward, the next
// band's entry (or, from above, at most the next band's lower edge).
TEST(PlayerSpeedBandTest, BandsHaveHysteresis) {
    TuningOn tuning(Bands());
    PlayerMachineStub stub;
    struct Case {
        int32_t stored;
        float deflection;
        int32_t band;
    } cases[] = {
        {1, 0.3124f, 1}, {1, 0.3125f, 2}, {2, 0.1876f, 2}, {2, 0.1875f, 1}, {2, 0.5624f, 2},
        {2, 0.5625f, 3}, {3, 0.4376f, 3}, {3, 0.4375f, 2}, {3, 0.8124f, 3}, {3, 0.8125f, 4},
        {4, 0.6876f, 4}, {4, 0.6875f, 3}, {1, 1.0f, 4},    {4, 0.0f, 1},    {1, 0.6f, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.stored) + " at " + std::to_string(c.deflection));
        stub.machine.stick.deflection = c.deflection;
        int32_t band = c.stored;
        float timer = 0.0f;
        PLAYER_UpdateSpeedBand(&band, &timer, 0.0f);
        EXPECT_EQ(band, c.band);
        EXPECT_EQ(timer, 0.0f);
    }
}

// With a delay the band changes once the stick has stayed in the new band
// for it: the first frame sets the timer, the later ones run it down by
// the frame time. Back in the old band, the timer stops.
TEST(PlayerSpeedBandTest, ADelayHoldsTheOldBand) {
    TuningOn tuning(Bands());
    PlayerMachineStub stub;
    const float savedTimeMult = g_gameTracker.timeMult;
    g_gameTracker.timeMult = 1.0f;
    int32_t band = 1;
    float timer = 0.0f;
    auto frames = [&](float deflection, int32_t n) {
        std::vector<int32_t> bands;
        stub.machine.stick.deflection = deflection;
        for (int32_t i = 0; i < n; ++i) {
            PLAYER_UpdateSpeedBand(&band, &timer, 3.0f);
            bands.push_back(band);
        }
        return bands;
    };
    EXPECT_EQ(frames(0.4f, 5), (std::vector<int32_t>{1, 1, 1, 2, 2}));
    EXPECT_EQ(frames(0.0f, 2), (std::vector<int32_t>{2, 2}));
    EXPECT_EQ(frames(0.4f, 1), (std::vector<int32_t>{2}));
    EXPECT_EQ(timer, 0.0f);
    EXPECT_EQ(frames(0.0f, 4), (std::vector<int32_t>{2, 2, 2, 1}));
    g_gameTracker.timeMult = 2.0f;
    EXPECT_EQ(frames(0.4f, 3), (std::vector<int32_t>{1, 1, 2})) << "3, then 1, then done";
    g_gameTracker.timeMult = savedTimeMult;
}

// With falls of 600 (damage starts), 1000 (half her health) and 1400 (all
// of it), maximum 100: a straight line from 0 to 50 between the first two,
// from 50 to 100 between the last two, all of it beyond. Game variable 42
// spares her all but a deadly fall.
TEST(PlayerFallDamageTest, DamageGrowsInTwoBandsWithTheHeight) {
    TuningOn tuning;
    struct Case {
        float height, factor;
        float noDamage;
        float damage;
    } cases[] = {
        {0.0f, 1.0f, 0.0f, 0.0f},      {600.0f, 1.0f, 0.0f, 0.0f},   {800.0f, 1.0f, 0.0f, 25.0f},
        {800.0f, 2.0f, 0.0f, 50.0f},   {1000.0f, 1.0f, 0.0f, 50.0f}, {1200.0f, 1.0f, 0.0f, 75.0f},
        {1200.0f, 0.5f, 0.0f, 37.5f},  {1400.0f, 1.0f, 0.0f, 100.0f}, {1401.0f, 1.0f, 0.0f, 100.0f},
        {1401.0f, 0.5f, 0.0f, 100.0f}, {800.0f, 1.0f, 1.0f, 0.0f},   {1200.0f, 1.0f, 1.0f, 0.0f},
        {1500.0f, 1.0f, 1.0f, 100.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.height) + " x" + std::to_string(c.factor) + " var42 " +
                     std::to_string(c.noDamage));
        GAMEVAR_Set(42, c.noDamage, false);
        EXPECT_FLOAT_EQ(PLAYER_FallDamageFor(c.height, c.factor), c.damage);
    }
    GAMEVAR_Set(42, 0.0f, false);
}

// A carrier without a body: the move of its first matrix since the last
// frame over the frame time, the time taken as at most 2 frames; a frame
// of no time moves nothing. Without its previous matrices nothing is
// written.
TEST(PlayerCarrierTest, VelocityIsTheMoveOverTheFrameTime) {
    const float savedTimeMult = g_gameTracker.timeMult;
    auto carrier = std::make_unique<Instance>();
    Matrix now[1], before[1];
    now[0].SetIdentity();
    before[0].SetIdentity();
    before[0].SetTranslation(Vector(100.0f, 50.0f, 0.0f));
    now[0].SetTranslation(Vector(110.0f, 50.0f, -4.0f));
    carrier->matrices = now;
    carrier->previousMatrices = before;
    struct Case {
        float frameTime;
        Vector velocity;
    } cases[] = {
        {1.0f, Vector(10.0f, 0.0f, -4.0f)}, {0.5f, Vector(20.0f, 0.0f, -8.0f)}, {2.0f, Vector(5.0f, 0.0f, -2.0f)},
        {4.0f, Vector(5.0f, 0.0f, -2.0f)},  {0.0f, Vector(0.0f, 0.0f, 0.0f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frameTime);
        g_gameTracker.timeMult = c.frameTime;
        Vector v(9.0f, 9.0f, 9.0f);
        PLAYER_GetCarrierVelocity(&v, carrier.get());
        EXPECT_FLOAT_EQ(v.x, c.velocity.x);
        EXPECT_FLOAT_EQ(v.y, c.velocity.y);
        EXPECT_FLOAT_EQ(v.z, c.velocity.z);
    }
    carrier->previousMatrices = nullptr;
    Vector v(9.0f, 9.0f, 9.0f);
    PLAYER_GetCarrierVelocity(&v, carrier.get());
    EXPECT_EQ(v.x, 9.0f);
    g_gameTracker.timeMult = savedTimeMult;
}

// She stands at the origin facing -y (heading 0). The kit's step-up: a
// probe 20 up reaching 120 ahead must meet something, one 140 up reaching
// that far plus 60 must not, and the probe down from the second one's end
// must find a floor no steeper than 40 degrees. She then stands 60 short of
// the floor point.
class PlayerStepUpTest : public GamePhysicsTest {
public:
    PlayerStepUpTest() {
        player = NewInstance();
        player->position = Vector(0.0f, 0.0f, 0.0f);
        savedPlayer = g_gameTracker.playerInstance.Get();
        g_gameTracker.playerInstance = player;
    }
    ~PlayerStepUpTest() override { g_gameTracker.playerInstance = savedPlayer; }

    // A ledge whose face stands 80 ahead of her, its top `height` up at her
    // line, rising `tilt` per unit of x across her.
    static CollisionMeshDesc Ledge(float height, float tilt = 0.0f) {
        CollisionMeshDesc d;
        KIT_AddQuadFaces(&d, {200, -80, 0}, {-200, -80, 0}, {-200, -80, height}, {200, -80, height});
        KIT_AddQuadFaces(&d, {-200, -400, height - 200 * tilt}, {200, -400, height + 200 * tilt},
                         {200, -80, height + 200 * tilt}, {-200, -80, height - 200 * tilt});
        return d;
    }

    TuningOn tuning;
    Instance* player;
    Instance* savedPlayer;
};

TEST_F(PlayerStepUpTest, TerrainLedgesByHeightAndSlope) {
    std::vector<std::unique_ptr<KitMesh>> ledges;  // the world's while it lasts
    struct Case {
        const char* what;
        float height, tilt;
        bool found;
    } cases[] = {
        {"a ledge 100 up", 100.0f, 0.0f, true},
        {"a ledge 30 up", 30.0f, 0.0f, true},
        {"too high: the upper probe meets its face", 150.0f, 0.0f, false},
        {"too low: the lower probe passes over it", 10.0f, 0.0f, false},
        {"a top tilted 30 degrees", 100.0f, 0.57735f, true},
        {"a top tilted 45 degrees", 100.0f, 1.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PHYS_ClearWorld(g_gameWorld);
        ledges.push_back(std::make_unique<KitMesh>(Ledge(c.height, c.tilt), true));
        Terrain({ledges.back().get()});
        LandingRecord result{};
        ASSERT_EQ(PLAYER_ProbeStepUp(&result), c.found);
        if (!c.found) continue;
        EXPECT_NEAR(result.floor.x, 0.0f, 1e-3f);
        EXPECT_NEAR(result.floor.y, -140.0f, 1e-3f);
        EXPECT_NEAR(result.floor.z, c.height, 1e-3f);
        EXPECT_NEAR(result.point.y, -80.0f, 1e-3f);
        EXPECT_NEAR(result.point.z, c.height, 1e-3f);
    }
    PHYS_ClearWorld(g_gameWorld);
}

// A box 100 high standing 80 ahead: her tuning's floor mask takes terrain
// only, so a box is a floor only while still, or when it is the
// drawbridge; a mask with bit 0x2 takes any box, unless its object forbids
// stepping onto it.
TEST_F(PlayerStepUpTest, BodiesAreFloorsWhenStillOrAllowed) {
    static char drawbridge[] = "co_amlin_drawbridge";
    static char crateName[] = "crate";
    struct Case {
        const char* what;
        uint16_t floorMask;
        float speed;
        char* name;
        uint32_t objectFlags;
        bool found;
    } cases[] = {
        {"still", 0x1, 0.0f, crateName, 0, true},
        {"moving", 0x1, 5.0f, crateName, 0, false},
        {"the moving drawbridge", 0x1, 5.0f, drawbridge, 0, true},
        {"moving, any box taken", 0x3, 5.0f, crateName, 0, true},
        {"forbidden", 0x3, 0.0f, crateName, 0x4000000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PlayerKitTuning t;
        t.stepSurfaceMask = c.floorMask;
        TuningOn masked(t);
        PHYS_ClearWorld(g_gameWorld);
        // Object flag 0x4: what her probes take for something to stand on.
        Instance* box = NewInstance(0x4 | c.objectFlags);
        box->object->name = c.name;
        CollisionGeometry* g = Geometry(kClassProp, kGeomBox, Vector(0.0f, -140.0f, 50.0f),
                                        NewOwner(box, NewItem(kItemBox)), false);
        PHYS_SetGeomBox(g, Vector(120.0f, 120.0f, 100.0f));
        box->physicsBody = PHYS_CreateBody(g_gameWorld);
        PHYS_SetBodyLinearVel(box->physicsBody, Vector(0.0f, 0.0f, c.speed));
        LandingRecord result{};
        EXPECT_EQ(PLAYER_ProbeStepUp(&result), c.found);
        if (c.found) EXPECT_NEAR(result.floor.z, 100.0f, 1e-3f);
    }
}

// The room test at a grab point, in the grab's frame: nothing may stand
// across her line at the grab height from 80 before the point to the room
// depth beyond it, nor above the middle of that depth within her height.
// Depth 100, grab height 50, her height 200.
TEST_F(PlayerStepUpTest, RoomAtAGrabPoint) {
    const int16_t depth = 100, height = 50;
    const float tall = 200.0f;
    memcpy(tuning.bytes.data() + kTuningGrabRoomDepth.offset, &depth, sizeof depth);
    memcpy(tuning.bytes.data() + kTuningGrabRoomHeight.offset, &height, sizeof height);
    memcpy(tuning.bytes.data() + kTuningPlayerHeight.offset, &tall, sizeof tall);
    // The frame turned a quarter turn: its -y runs along the world's +x, and
    // it stands at (1000, 0, 0).
    Matrix frame = MATH_IdentityMatrix;
    frame.m[0][0] = 0.0f, frame.m[0][1] = 1.0f;
    frame.m[1][0] = -1.0f, frame.m[1][1] = 0.0f;
    frame.SetTranslation(Vector(1000.0f, 0.0f, 0.0f));
    // A wall across the world's x at x = 1000 + w, from the ground to 300,
    // facing -x; a ceiling at height z over x from 1000 to 1100, facing down.
    auto wall = [](float w) {
        CollisionMeshDesc d;
        KIT_AddQuadFaces(&d, {1000 + w, 200, 0}, {1000 + w, -200, 0}, {1000 + w, -200, 300}, {1000 + w, 200, 300});
        return d;
    };
    auto ceiling = [](float z) {
        CollisionMeshDesc d;
        KIT_AddQuadFaces(&d, {1000, -200, z}, {1000, 200, z}, {1100, 200, z}, {1100, -200, z});
        return d;
    };
    std::vector<std::unique_ptr<KitMesh>> meshes;  // the world's while it lasts
    struct Case {
        const char* what;
        std::vector<CollisionMeshDesc> world;
        bool room;
    } cases[] = {
        {"open", {}, true},
        {"a wall within the depth", {wall(60.0f)}, false},
        {"a wall behind her, within 80 before the point", {wall(-70.0f)}, false},
        {"a wall beyond the depth", {wall(120.0f)}, true},
        {"a ceiling within her height", {ceiling(150.0f)}, false},
        {"a ceiling above her height", {ceiling(300.0f)}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PHYS_ClearWorld(g_gameWorld);
        std::vector<KitMesh*> list;
        for (const CollisionMeshDesc& d : c.world) {
            meshes.push_back(std::make_unique<KitMesh>(d, true));
            list.push_back(meshes.back().get());
        }
        Terrain(list);
        EXPECT_EQ(PLAYER_HasRoomAtGrab(frame), c.room);
    }
    PHYS_ClearWorld(g_gameWorld);
}

}  // namespace

namespace {

// A character's hit volumes: spheres of the two proxy kinds (7 and 9) stay,
// switched from their first bit to the kept flags 0x34; every other sphere
// leaves the world; a box is no sphere and is left alone.
TEST(CharacterGeometryTest, OnlyTheProxyKindsOfItsSpheresStay) {
    PHYS_CreateGameWorld();
    struct Entry {
        uint8_t kind, hitKind;
        bool stays;
    } entries[] = {
        {kItemSphere, 7, true}, {kItemSphere, 3, false}, {kItemSphere, 9, true},
        {kItemSphere, 0, false}, {kItemBox, 0, true},
    };
    std::vector<std::vector<uint8_t>> shapes;
    std::vector<CollisionItem> items;
    for (const Entry& e : entries) {
        if (e.kind == kItemSphere) {
            KitSphere s;
            s.radius = 10;
            s.hitKind = e.hitKind;
            shapes.push_back(KIT_SphereShape(s));
        } else {
            KitBox b;
            b.sides[0] = b.sides[1] = b.sides[2] = 20.0f;
            shapes.push_back(KIT_BoxShape(b));
        }
    }
    for (size_t i = 0; i < shapes.size(); ++i) items.push_back(CollisionItem{0x05, 0xFF, entries[i].kind, 0, shapes[i].data()});
    CollisionListHeader header{items.data(), int32_t(items.size()), nullptr, 0};
    ObjectData object{};
    object.modelCount = 1;
    Instance instance{};
    instance.object = &object;
    instance.collisionLists = &header;
    PHYS_CreateInstanceHitVolumes(&instance, 0);
    PLAYER_SetupCharacterGeometry(&instance);
    const InstanceGeomList* list = instance.collisionGeometry;
    ASSERT_NE(list, nullptr);
    for (size_t i = 0; i < items.size(); ++i) {
        SCOPED_TRACE(i);
        bool has = false;
        for (int32_t g = 0; g < list->count; ++g) {
            const auto* owner = static_cast<const GeomOwner*>(PHYS_GetGeomData(list->geometries[g]));
            has = has || (owner && owner->item.Get() == &items[i]);
        }
        EXPECT_EQ(has, entries[i].stays);
        const bool kept = entries[i].kind == kItemSphere && entries[i].stays;
        EXPECT_EQ(items[i].enable, kept ? 0x34 : 0x05);
    }
    // Nothing to set up on an instance without volumes.
    Instance bare{};
    PLAYER_SetupCharacterGeometry(&bare);
    EXPECT_EQ(bare.collisionGeometry, nullptr);
    PHYS_FreeInstancePhysics(&instance);
    PHYS_DestroyGameWorld();
}

}  // namespace
