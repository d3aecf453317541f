// The water states on the kit heroine in a kit pool: how each takes her
// air on entry, the plunge's steering after a rolled jump, drowning into
// the death state, the still camera under water, water she cannot swim
// in, and the way up from a plunge to the surface and out over the rim.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "anim/anim_layer.h"
#include "camera/camera.h"
#include "core/math/angles.h"
#include "physics/game_world.h"
#include "physics/physics_world.h"
#include "player/markup/markup_search.h"
#include "player/markup_slots.h"
#include "player/player_machine.h"
#include "tests/physics/mesh_test_kit.h"
#include "tests/player/markup/markup_records_kit.h"
#include "tools/units/collision_mesh_writer.h"
#include "world/instance/instance_matrices.h"
#include "world/instance/instance_messages.h"
#include "world/markup/markup.h"
#include "core/game_variables.h"
#include "player/motion/motion.h"
#include "player/equipment/equipment.h"
#include "player/equipment/equipment_data.h"
#include "player/player_damage.h"
#include "player/player_object.h"
#include "player/states/water_states.h"
#include "player/swim_motion.h"
#include "player/world/water_level.h"
#include "player/world/post_move.h"
#include "world/instance/model_queries.h"
#include "physics/character_proxy.h"
#include "tests/objects/physob_test_kit.h"
#include "tests/player/equipment_test_kit.h"
#include "tests/player/player_test_kit.h"
#include "world/messages/message_catalogue.h"

namespace {

using namespace playertest;

constexpr int32_t kPool = 5;
// Two guns, one flagged to take her out of the water when in her hand.
constexpr int32_t kGun = 6;
constexpr int32_t kWaterGun = 7;

class WaterStateTest : public PlayerTest {
public:
    WaterStateTest() {
        savedTime = g_gameTracker.timeMult;
        savedFixed = g_gameTracker.timeMultFixed;
        savedCameraMode = g_camera.mode;
        savedFlags = g_gameTracker.gameFlags;
        g_gameTracker.timeMult = 1.0f;
        g_gameTracker.timeMultFixed = 4096.0f;
    }
    ~WaterStateTest() override {
        g_gameTracker.timeMult = savedTime;
        g_gameTracker.timeMultFixed = savedFixed;
        g_camera.mode = savedCameraMode;
        g_gameTracker.gameFlags = savedFlags;
    }
    void Start(Vector at = Vector(0.0f, 0.0f, -300.0f), const PlayerKitTuning& tuning = {}) {
        kit.objects = {worldtest::Object("crate", kCrate), PLAYERKIT_Object("nyra", kNyra, tuning),
                       physobtest::Physical("pool", kPool, PHYSOBKIT_DataBlock(kPhysobWaterVolume)),
                       PLAYERKIT_EquipmentObject("gun", kGun, equiptest::Weapon(2, 0, 6)),
                       PLAYERKIT_EquipmentObject("watergun", kWaterGun,
                                                 equiptest::Weapon(2, 0, 6, WEAPONFLAG_LEAVES_WATER))};
        Open();
        // Without a markup a water's surface lies 1 below where it is placed.
        pool = Born(Load(kPool), Vector(0.0f, 0.0f, -39.0f));
        player = Born(Load(kNyra), at);
        ASSERT_TRUE(pool && player && gPlayer);
        machine = g_playerStateMachine;
        ASSERT_NE(machine, nullptr);
        machine->Step();
        machine->Step();
        // The water states are real; every other local logs what it is told.
        for (int32_t i = 0; i < kPlayerLocalStates; ++i)
            if (i < 17 || i > 21) machine->localFactoryTable[i] = MakeLoggingState;
        object = machine->owner;
        d = gPlayer;
        d->waterVolume = pool;
        d->waterSurfaceHeight = -40.0f;
        d->hurtTimer = 0.0f;
        g_stateLog.clear();
    }
    int32_t Local() const { return machine->BaseIndex(); }

    Instance* pool = nullptr;
    PlayerData* d = nullptr;
    float savedTime;
    float savedFixed;
    int16_t savedCameraMode;
    uint32_t savedFlags;
};

TEST_F(WaterStateTest, EachWaterStateTakesHerAirOnEntryItsOwnWay) {
    Start();
    const struct {
        int32_t local;
        float before, after;
    } cases[] = {
        {17, -25.0f, 0.0f},  // after running out below: she starts from none
        {17, 200.0f, 200.0f},
        {18, -5.0f, 0.0f},
        {20, 900.0f, 600.0f},  // lowered to the kit's full air
        {20, -5.0f, -5.0f},
        {21, 900.0f, 600.0f},
        {19, 12.0f, 600.0f},  // climbing out fills her
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.local);
        Base(33);
        d->air = c.before;
        Base(c.local);
        EXPECT_EQ(d->air, c.after);
        EXPECT_FLOAT_EQ(GAMEVAR_Get(kGameVarAirShown), c.after / 6.0f);
    }
}

TEST_F(WaterStateTest, APlungeAfterARolledJumpAlwaysSteersByTheStick) {
    Start();
    const struct {
        int32_t jumpKind;
        uintptr_t argument;
        int32_t controlMode;
        uint8_t rises;
    } cases[] = {
        {1, 1, 0, 1},
        {19, 1, 2, 0},
        {23, 1, 2, 0},
        {1, 0, 2, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.jumpKind);
        Base(33);
        d->jumpKind = c.jumpKind;
        Base(20, c.argument);
        EXPECT_EQ(d->controlMode, c.controlMode);
        EXPECT_EQ(d->riseToSurface, c.rises);
        EXPECT_EQ(d->waterFlags & kWaterMediumMask, kWaterMediumDeep);
        EXPECT_EQ(d->waterFlags & kWaterPhaseMask, kWaterPhasePlunge);
        EXPECT_EQ(d->contactFlags, 0x40000u);
    }
}

// A stroke request at the surface and below starts a fast stroke and
// raises her fast-stroke action flag; a second during that stroke only
// marks a follow-up and raises nothing.
TEST_F(WaterStateTest, AStrokeRequestStartsOneFastStrokeAndTheNextOnlyFollowsIt) {
    Start();
    for (int32_t local : {17, 21}) {
        SCOPED_TRACE(local);
        Base(33);
        Base(local);
        d->actionFlags = 0;
        StateMessage stroke{MSG_ActionPressed(139), 0};
        machine->DispatchMessage(&stroke);
        EXPECT_EQ(d->waterFlags & kWaterPhaseMask, kWaterPhaseFast);
        EXPECT_EQ(d->actionFlags & 0x20u, 0x20u);
        d->actionFlags = 0;
        machine->DispatchMessage(&stroke);
        EXPECT_EQ(d->waterFlags & kWaterPhaseMask, kWaterPhaseFast);
        EXPECT_EQ(d->actionFlags & 0x20u, 0u);
        EXPECT_NE(d->waterFlags & kWaterFastRequested, 0u) << "the follow-up is marked";
    }
}

// Under water a gun flagged for it takes her out at the next water report,
// with her air full; only in her hands, and only that flag.
TEST_F(WaterStateTest, AWeaponInHandFlaggedForItTakesHerOutOfTheWater) {
    Start();
    const struct {
        int32_t gun;
        bool inHands;
        int32_t after;
    } cases[] = {
        {kWaterGun, true, 33},
        {kWaterGun, false, 21},
        {kGun, true, 21},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.gun * 10 + c.inHands);
        Base(33);
        Base(21);
        PLAYER_SetSlotInstance(2, 0, equiptest::MakeEquipment(Born(Load(c.gun)), true, 0, 6));
        d->heldSlot = 2;
        d->controlFlags = c.inHands ? PLAYERCTRL_IN_HANDS : 0u;
        d->air = 10.0f;
        PlayerWaterStatus status{};
        status.bodyDepth = -200.0f;  // deep: no surfacing
        StateMessage report{0x4020000, reinterpret_cast<uintptr_t>(&status)};
        machine->DispatchMessage(&report);
        machine->Step();
        EXPECT_EQ(Local(), c.after);
        if (c.after == 33) {
            EXPECT_EQ(d->air, 600.0f);
            EXPECT_EQ(d->contactFlags & 0x40000u, 0u);
        }
    }
    d->controlFlags = 0;
    d->heldSlot = -1;
}

// The kit drowns her 10 of 100 every 60 frames past empty: from 30 health
// the third hit kills her, and she goes into the death state as drowned.
TEST_F(WaterStateTest, DrowningUnderWaterEndsInTheDeathStateAsDrowned) {
    Start();
    ASSERT_TRUE(g_gameTracker.gameFlags & kGameFlagHealthActive);
    Base(21);
    d->air = 0.0f;
    d->health = 30.0f;
    int32_t frames = 0;
    while (Local() == 21 && frames < 400) {
        machine->Step();
        PLAYER_DamageTick(player);
        ++frames;
    }
    EXPECT_EQ(frames, 180);
    EXPECT_EQ(Local(), 16);
    EXPECT_NE(std::find(g_stateLog.begin(), g_stateLog.end(), "enter 16 1"), g_stateLog.end());
    EXPECT_LE(d->health, 0.0f);
    EXPECT_EQ(d->swimSpeed, 0.0f);
}

TEST_F(WaterStateTest, TheStillCameraSavesHerAirBelowButNotInThePlunge) {
    Start();
    g_camera.mode = 4;
    const struct {
        int32_t local;
        float after;
    } cases[] = {{21, 100.0f}, {20, 99.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.local);
        Base(c.local);
        d->air = 100.0f;
        machine->Step();
        EXPECT_EQ(d->air, c.after);
    }
}

TEST_F(WaterStateTest, WithoutTheSwimAbilityTheWaterKillsHer) {
    Start();
    for (int32_t local : {17, 20, 21}) {
        SCOPED_TRACE(local);
        Base(local);
        d->health = 100.0f;
        d->abilityFlags = 0;
        PlayerWaterStatus status{};
        status.bodyDepth = -100.0f;
        status.surfaceHeight = -40.0f;
        StateMessage message{0x4020000, reinterpret_cast<uintptr_t>(&status)};
        machine->DispatchMessage(&message);
        EXPECT_EQ(d->health, 0.0f);
        d->abilityFlags = 0x2;
    }
}

// The way out of a plunge with the real water probe, ceiling probe and
// rule search: the plunge hands over to swimming below, she surfaces once
// her hips are out and nothing lies over her, finds the rim's ledge from
// the surface and climbs out onto it.
class WaterWayOutTest : public WaterStateTest {
public:
    ~WaterWayOutTest() override {
        gMarkupSearchHolder = InstanceRef{};
        if (made && made == g_markupManager) MARKUP_Destroy(made);
        if (g_gameWorld) PHYS_SetMeshList(g_gameWorld, 0, nullptr, 0);
        if (ownWorld) PHYS_DestroyGameWorld();
    }
    // She swims 40 below the surface at -40 (without posed segments the
    // probe measures from her position), above the kit's surfacing depth
    // of 60. The rim's ledge runs along x, 50 before her, at height z (the
    // pool's rim at 0: 80 above her); her rules take markup within 300 of
    // her.
    void Ready(PlayerKitTuning tuning = {}) {
        tuning.ruleReach = 300.0f;
        Start(Vector(0.0f, 0.0f, -80.0f), tuning);
        if (HasFatalFailure()) return;
        ownWorld = !g_gameWorld;
        if (ownWorld) PHYS_CreateGameWorld();
        ASSERT_NE(g_gameWorld, nullptr);
        holder = Born(Load(kCrate), Vector(0.0f, 0.0f, 0.0f));
        INSTANCE_RefSet(&gMarkupSearchHolder, holder);
        made = MARKUP_Create(2, 200);
    }
    // Wound from +x to -x, so that the ledge's normal points out of its wall
    // toward her in the water.
    MarkupLink* Rim(uint32_t kinds, float z) {
        MARKUP_AddRecords(g_markupManager, &records.Line(kinds, {Vector(300, -50, z), Vector(-300, -50, z)}), 1,
                          kMarkupAllKinds, holder);
        return g_markupManager->usedList.previous;
    }
    void Ceiling(float height) {
        CollisionMeshDesc desc;
        KIT_AddQuadFaces(&desc, {-200, -200, height}, {-200, 200, height}, {200, 200, height}, {200, -200, height});
        mesh = std::make_unique<KitMesh>(desc, true);
        CollisionMesh* list[] = {mesh->mesh};
        PHYS_SetMeshList(g_gameWorld, 0, list, 1);
    }
    // A frame under water: her state's own step, then what the water probe
    // reports of her.
    void Frame() {
        machine->Step();
        status = PlayerWaterStatus{};
        const PlayerTuning& t = g_playerTuningBlock;
        status.bands[0] = t.Get(kTuningWaterBand1);
        status.bands[1] = t.Get(kTuningWaterBand2);
        status.bands[2] = t.Get(kTuningWaterBand3);
        status.bands[3] = t.Get(kTuningWaterBand4);
        PLAYER_ProbeWaterLevel(player, &status, kWaterStoreDepths);
        StateMessage message{0x4020000, reinterpret_cast<uintptr_t>(&status)};
        machine->DispatchMessage(&message);
    }

    bool ownWorld = false;
    Instance* holder = nullptr;
    MarkupManager* made = nullptr;
    markuptest::Records records;
    std::unique_ptr<KitMesh> mesh;
    PlayerWaterStatus status{};
};

TEST_F(WaterWayOutTest, FromThePlungeSheSurfacesAndClimbsOutOverTheRim) {
    Ready();
    if (HasFatalFailure()) return;
    MarkupLink* rim = Rim(kMarkupKindLedge, 0.0f);
    d->jumpKind = 1;
    Base(20, 1);
    ASSERT_EQ(d->riseToSurface, 1);
    StateMessage event{0x8000001, 0};
    machine->DispatchMessage(&event);
    ASSERT_EQ(Local(), 21) << "the plunge's stroke ends below without a blend";

    Frame();
    EXPECT_LT(status.bodyDepth, 0.0f) << "still in the water";
    EXPECT_GT(status.bodyDepth, -60.0f) << "above the surfacing depth";
    ASSERT_EQ(Local(), 17);

    machine->Step();
    EXPECT_EQ(d->grabMarkup, rim);
    EXPECT_EQ(d->grabKind, kMarkupKindLedge);
    EXPECT_NEAR(d->grabPoint.x, 0.0f, 0.01f);
    EXPECT_NEAR(d->grabPoint.y, -50.0f, 0.01f);
    EXPECT_NEAR(d->grabPoint.z, 0.0f, 0.01f);

    // The blend takes her from here into the climb and on to the ground.
    Base(19);
    EXPECT_EQ(d->markupTarget, rim);
    StateMessage moved{0x10002a, 0};
    machine->DispatchMessage(&moved);
    EXPECT_EQ(Local(), 19) << "the rim still holds";
    Base(33);
    EXPECT_EQ(d->markupTarget, nullptr);
    EXPECT_EQ(d->prevMarkupLink, rim);
    EXPECT_EQ(d->prevMarkupState, 19);
    EXPECT_EQ(d->waterFlags, 0u);
}

// The climb out is carried from her root to the point 40 past the rim's
// edge (away from the water) and 20 below it, turned to face the rim: she
// swims at (0, 0, -80), the rim runs along x at y = -50, z = 0.
TEST_F(WaterWayOutTest, TheClimbOutIsCarriedOntoTheLedgeFacingTheRim) {
    PlayerKitTuning tuning;
    tuning.climbOut[0] = 40;
    tuning.climbOut[1] = 20;
    Ready(tuning);
    if (HasFatalFailure()) return;
    MarkupLink* rim = Rim(kMarkupKindLedge, 0.0f);
    const float s = std::sqrt(0.5f);
    const struct {
        const char* what;
        float heading;
        Vector offset;  // the climb-out point in her root's frame
        Vector turn;    // the quaternion onto facing the rim
    } cases[] = {
        // Facing the rim (her forward is -y): straight ahead and up.
        {"facing it", 0.0f, Vector(0.0f, -90.0f, 60.0f), Vector(0.0f, 0.0f, 0.0f, 1.0f)},
        // Facing +x: the rim lies to her right, a quarter turn clockwise.
        {"beside it", kMathPi * 0.5f, Vector(-90.0f, 0.0f, 60.0f), Vector(0.0f, 0.0f, -s, s)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Base(33);
        player->rotation = Vector(0.0f, 0.0f, c.heading);
        INSTANCE_UpdateAllMatrices(player);
        ASSERT_NE(INSTANCE_SegmentMatrixAt(player, 0, nullptr), nullptr);
        d->grabMarkup = rim;
        d->grabEdgeParam = 0.5f;
        d->grabPoint = Vector(0.0f, -50.0f, 0.0f);
        ANIM_SetReferencePoints(nullptr, Vector(9.0f, 9.0f, 9.0f, 9.0f), Vector(9.0f, 9.0f, 9.0f));
        Base(19);
        Vector turn, offset;
        ANIM_GetReferencePoints(&turn, &offset);
        EXPECT_NEAR(offset.x, c.offset.x, 0.01f);
        EXPECT_NEAR(offset.y, c.offset.y, 0.01f);
        EXPECT_NEAR(offset.z, c.offset.z, 0.01f);
        const float sign = turn.w < 0.0f ? -1.0f : 1.0f;  // q and -q turn alike
        EXPECT_NEAR(sign * turn.x, c.turn.x, 1e-4f);
        EXPECT_NEAR(sign * turn.y, c.turn.y, 1e-4f);
        EXPECT_NEAR(sign * turn.z, c.turn.z, 1e-4f);
        EXPECT_NEAR(sign * turn.w, c.turn.w, 1e-4f);
    }
}

TEST_F(WaterWayOutTest, ACeilingKeepsTheDiverFromSurfacing) {
    Ready();
    if (HasFatalFailure()) return;
    Ceiling(player->position.z + 150.0f);  // within the kit's 200 she probes above her
    Base(21);
    for (int32_t i = 0; i < 3; ++i) Frame();
    EXPECT_EQ(Local(), 21);
    EXPECT_EQ(d->stateFlag, 1);
    EXPECT_EQ(d->riseToSurface, 0);
}

// The ledge search from the surface: only a ledge her reach from the water
// (the kit's 150 above her) gets to the blend; one out of reach is still
// kept as her path markup, any other kind of link is not.
TEST_F(WaterWayOutTest, TheLedgeSearchFromTheWaterReachesNoHigherThanHerReach) {
    Ready();
    if (HasFatalFailure()) return;
    const struct {
        const char* what;
        uint32_t kinds;
        float z;
        int32_t answer;
        bool kept;
    } cases[] = {
        {"a ledge at the rim, 80 up", kMarkupKindLedge, 0.0f, int32_t(kMarkupKindLedge), true},
        {"a ledge 150 up", kMarkupKindLedge, 70.0f, int32_t(kMarkupKindLedge), true},
        {"a ledge 151 up", kMarkupKindLedge, 71.0f, 0, true},
        {"a crossing edge", kMarkupKindHangB, 0.0f, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MARKUP_Destroy(made);
        made = MARKUP_Create(2, 200);
        d->grabMarkup = nullptr;
        MarkupLink* link = Rim(c.kinds, c.z);
        EXPECT_EQ(PLAYER_FindLedgeFromWater(object), c.answer);
        EXPECT_EQ(d->grabMarkup, c.kept ? link : nullptr);
    }
    gMarkupSearchHolder = InstanceRef{};
    EXPECT_EQ(PLAYER_FindLedgeFromWater(object), 0) << "no holder, nothing to find";
}

// A rim that goes while she climbs out of the water drops her.
TEST_F(WaterWayOutTest, ARimThatGoesWhileSheClimbsDropsHer) {
    Ready();
    if (HasFatalFailure()) return;
    MarkupLink* rim = Rim(kMarkupKindLedge, 0.0f);
    Base(17);
    machine->Step();
    ASSERT_EQ(d->grabMarkup, rim);
    Base(19);
    ASSERT_EQ(d->markupTarget, rim);
    rim->flags |= kMarkupReleased;
    StateMessage moved{0x10002a, 0};
    machine->DispatchMessage(&moved);
    EXPECT_EQ(Local(), 2);
    rim->flags &= ~kMarkupReleased;
}

}  // namespace

namespace {

// The pool's east wall at x = 100, from its bottom at -300 up to its rim at
// 0, with the yard's floor going on east of the rim: she swims at the
// surface (-40) from x = 0 straight at it.
class SwimWallTest : public WaterStateTest {
public:
    ~SwimWallTest() override {
        if (g_gameWorld) PHYS_SetMeshList(g_gameWorld, 0, nullptr, 0);
        if (ownWorld) PHYS_DestroyGameWorld();
    }
    static constexpr float kWall = 100.0f;
    void Ready() {
        ownWorld = !g_gameWorld;
        if (ownWorld) PHYS_CreateGameWorld();
        ASSERT_NE(g_gameWorld, nullptr);
        CollisionMeshDesc desc;
        KIT_AddQuadFaces(&desc, {kWall, 300, -300}, {kWall, -300, -300}, {kWall, -300, 0}, {kWall, 300, 0});
        KIT_AddQuadFaces(&desc, {kWall, -300, 0}, {kWall + 400, -300, 0}, {kWall + 400, 300, 0}, {kWall, 300, 0});
        mesh = std::make_unique<KitMesh>(desc, true);
        CollisionMesh* list[] = {mesh->mesh};
        PHYS_SetMeshList(g_gameWorld, 0, list, 1);
        Start(Vector(0.0f, 0.0f, -40.0f));
        if (HasFatalFailure()) return;
        ASSERT_NE(player->characterProxy, nullptr);
        // Posed as she stands, her hips 150 above her feet (the kit model's),
        // where her capsule is carried.
        ASSERT_NE(player->matrices, nullptr);
        player->matrices[1].SetTranslation(Vector(0.0f, 0.0f, -40.0f + 150.0f, 1.0f));
        PHYS_SetCharacterProxyBase(player->characterProxy, player->matrices[1].Row(3));
        PHYS_SyncCharacterProxy(player->characterProxy);
    }
    // A frame of her stroke: she moves `step` east as her motion would,
    // her capsule follows her hips, and what it meets sets her back.
    void Stroke(float step) {
        const Vector move(step, 0.0f, 0.0f, 0.0f);
        player->previousPosition = player->position;
        player->position.Add(move);
        INSTANCE_TranslateSegments(player, move);
        CharacterProxy* proxy = player->characterProxy;
        const Matrix* hips = INSTANCE_SegmentMatrixAt(player, 1, nullptr);
        ASSERT_NE(hips, nullptr);
        PHYS_SetCharacterProxyYaw(proxy, player->rotation.z);
        PHYS_SetCharacterProxyBase(proxy, hips->Row(3));
        PHYS_UpdateCharacterProxy(proxy);
        const Vector before = player->position;
        PLAYER_MoveProxyAfterMove(player);
        INSTANCE_TranslateSegments(player, Vector(player->position.x - before.x, player->position.y - before.y,
                                                  player->position.z - before.z, 0.0f));
    }
    bool ownWorld = false;
    std::unique_ptr<KitMesh> mesh;
};

// Swimming at the surface she keeps inside the pool: her capsule sits in
// the water with her, so the wall below the rim stops it, and she is not
// lifted out over the rim onto the floor beyond.
TEST_F(SwimWallTest, AtTheSurfaceThePoolsWallStopsHer) {
    Ready();
    if (HasFatalFailure()) return;
    Base(17);
    ASSERT_EQ(Local(), 17);
    for (int frame = 0; frame < 60; ++frame) {
        Stroke(5.0f);
        if (HasFatalFailure()) return;
    }
    EXPECT_LT(player->position.x, kWall) << "she went through the wall";
    EXPECT_GT(player->position.x, 0.0f) << "she moved toward it";
    EXPECT_LT(player->position.z, 0.0f) << "she was lifted over the rim";
}

}  // namespace
