// Her ground states on the kit's heroine: the stick band a state keeps
// (hysteresis, the delay, the starting band its Enter reads), the walk's
// playback rate by band, the edge jump's stick window, the drop into a
// hang behind her, and what the stances and the walks hand out and take
// back.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "anim/anim_component.h"
#include "anim/anim_layer.h"
#include "anim/anim_section.h"
#include "physics/game_world.h"
#include "physics/physics_world.h"
#include "player/blend/interpo_blend.h"
#include "player/player_machine.h"
#include "player/player_object.h"
#include "player/states/ground_locomotion.h"
#include "player/states/player_state_registry.h"
#include "tests/physics/mesh_test_kit.h"
#include "tests/player/player_test_kit.h"
#include "tools/units/collision_mesh_writer.h"

namespace {

using namespace playertest;

constexpr uint32_t kStick = 0x10000000;
constexpr uint32_t kStickRest = 0;

class GroundStateTest : public PlayerTest {
public:
    // Born with the given tuning; the named local states are the real ones
    // again (every other number logs).
    void Ready(std::initializer_list<int32_t> real, const PlayerKitTuning& t = {}) {
        Birth(t);
        ASSERT_NE(machine, nullptr);
        for (int32_t n : real) machine->localFactoryTable[n] = g_playerLocalFactories[n];
    }
    void SetStick(float m) { machine->stick.deflection = m; }
    // Hands a message to the state on top; true when it was consumed.
    bool Tell(uint32_t code, uintptr_t data = 0) {
        StateMessage m{code, data};
        StateRunning running(object->top);
        return object->top->HandleMessage(object, &m) == nullptr;
    }
    int32_t& BandOf() {
        if (object->top->index == 35 || object->top->index == 36)
            return static_cast<PlayerStateGroundWalkA*>(object->top)->band;
        return static_cast<PlayerStateGroundMove*>(object->top)->band;
    }
    void Process() {
        StateRunning running(object->top);
        object->top->Process(object, 0);
    }
    bool Entered(int32_t n) {
        for (const std::string& line : Take())
            if (line.rfind("enter " + std::to_string(n) + " ", 0) == 0) return true;
        return false;
    }
};

// The kit's thresholds: bands 2 to 4 from 0.3, 0.6 and 0.9, each edge half
// of 0.1 either side.
const float kT1 = 0.3f, kH = 0.1f / 2.0f;

TEST_F(GroundStateTest, TheUpperEdgeEntersABandAndOnlyTheLowerEdgeLeavesIt) {
    Ready({33});
    SetStick(0.0f);
    Base(33);
    ASSERT_EQ(BandOf(), 1);
    struct Step {
        float stick;
        int32_t band;
    } steps[] = {
        {kT1 + kH - 0.001f, 1},  // below the upper edge: still 1
        {kT1 + kH, 2},           // exactly the upper edge counts
        {kT1, 2},                // the middle of the width keeps 2
        {kT1 - kH + 0.001f, 2},  // just above the lower edge
        {kT1 - kH, 1},           // the lower edge itself leaves
    };
    for (const Step& s : steps) {
        SetStick(s.stick);
        EXPECT_TRUE(Tell(kStickRest)) << "33 consumes the stick at rest";
        EXPECT_EQ(BandOf(), s.band) << s.stick;
    }
}

TEST_F(GroundStateTest, ABandChangeWaitsForTheDelayAndTheStickAtRestIn33DoesNot) {
    PlayerKitTuning t;
    t.bandDelay = 20.0f;
    Ready({33}, t);
    const float savedTime = g_gameTracker.timeMult;
    g_gameTracker.timeMult = 1.0f;  // frames of 1/30 s
    SetStick(0.0f);
    Base(33);
    // Band 3 for ten frames, then back: within the delay the band stays 1.
    SetStick(0.7f);
    for (int i = 0; i < 10; ++i) EXPECT_TRUE(Tell(kStick));
    EXPECT_EQ(BandOf(), 1);
    SetStick(0.1f);
    EXPECT_TRUE(Tell(kStick));
    EXPECT_EQ(BandOf(), 1);
    // Held long enough it changes; the stick at rest in 33 takes its band at
    // once.
    SetStick(0.7f);
    for (int i = 0; i < 25; ++i) Tell(kStick);
    EXPECT_EQ(BandOf(), 3);
    SetStick(0.0f);
    EXPECT_TRUE(Tell(kStickRest));
    EXPECT_EQ(BandOf(), 1);
    EXPECT_EQ(object->data.jumpKind, 2) << "at rest a jump is the standing one";
    g_gameTracker.timeMult = savedTime;
}

// The Enter argument is a starting band only from -1 to 4; a record passed
// instead starts above every threshold, so the first classification uses
// the lower edges.
TEST_F(GroundStateTest, TheEnterArgumentStartsTheBandOnlyWhenItIsABand) {
    static const int32_t record[4] = {};
    struct Case {
        uintptr_t argument;
        int32_t starting;
    } cases[] = {
        {uintptr_t(intptr_t(-1)), -1}, {0, 0}, {4, 4}, {5, 5}, {uintptr_t(record), 5}, {uintptr_t(intptr_t(-2)), 5},
    };
    for (const Case& c : cases) EXPECT_EQ(PLAYER_StartingBand(c.argument), c.starting) << c.argument;

    // Just above the lower edge of band 2: from below that is band 1, from
    // above it is band 2.
    Ready({33});
    SetStick(kT1 - kH + 0.01f);
    Base(33, 0);
    EXPECT_EQ(BandOf(), 1);
    Base(33, uintptr_t(record));
    EXPECT_EQ(BandOf(), 2);
}

TEST_F(GroundStateTest, TheWalkSpeedRunsAcrossEachBandsRange) {
    PlayerKitTuning t;
    const float s[6] = {0.5f, 1.0f, 1.0f, 1.25f, 1.0f, 1.5f};
    std::copy(std::begin(s), std::end(s), t.walkSpeeds);
    Ready({}, t);
    struct Case {
        int32_t band;
        float stick;
        float speed;
    } cases[] = {
        {2, 0.25f, 0.5f},  // the lower edge of band 2 (0.3 - 0.05)
        {2, 0.45f, 0.75f}, // half-way to the upper edge of band 3's start (0.65)
        {3, 0.95f, 1.25f}, // the top of band 3's range (0.9 + 0.05)
        {3, 0.55f, 1.0f},  // its bottom (0.6 - 0.05)
        {4, 1.0f, 1.5f},   // full stick
        {4, 0.85f, 1.0f},  // band 4's lower edge
        {1, 0.9f, 1.0f},   // band 1 walks at band 4's lowest speed
    };
    for (const Case& c : cases) EXPECT_NEAR(PLAYER_WalkSpeed(c.band, c.stick), c.speed, 1e-5f) << c.band << " " << c.stick;
}

TEST_F(GroundStateTest, AWalkSpeedOfZeroOrLessStillPlays) {
    PlayerKitTuning backwards;
    backwards.walkSpeeds[0] = backwards.walkSpeeds[1] = -0.5f;
    Ready({}, backwards);
    EXPECT_FLOAT_EQ(PLAYER_WalkSpeed(2, 0.4f), 0.01f);
}

TEST_F(GroundStateTest, TheWalkSetsThePlaybackRateOfEveryLayer) {
    Ready({35});
    SetStick(1.0f);
    Base(35, 4);
    Process();
    ASSERT_NE(player->anim, nullptr);
    const float expected = PLAYER_WalkSpeed(4, 1.0f);
    for (int32_t i = 0; i < player->anim->count; ++i) {
        const AnimSection& section = player->anim->sections[i];
        for (int32_t l = 0; l < section.layerCount; ++l) EXPECT_FLOAT_EQ(section.layers[l].rate, expected);
    }
}

// The edge jump starts with the stick anywhere in its window, ends
// included; the kit's window is 0.95 to 1.
TEST_F(GroundStateTest, TheEdgeJumpTakesTheStickWithinItsWindowEndsIncluded) {
    struct Case {
        float stick;
        bool jumps;
    } cases[] = {{0.95f, true}, {1.0f, true}, {0.97f, true}, {0.9499f, false}, {0.5f, false}};
    Ready({35, 36});
    for (const Case& c : cases) {
        for (int32_t state : {35, 36}) {
            SCOPED_TRACE(testing::Message() << state << " at " << c.stick);
            SetStick(c.stick);
            Base(state, 4);
            object->data.jumpKind = 0;
            object->data.edgeJumpReady = 1;
            Process();
            EXPECT_EQ(Entered(37), c.jumps);
            EXPECT_EQ(object->data.jumpKind, c.jumps ? 25 : 0);
        }
    }
    // Without the edge byte nothing happens.
    SetStick(1.0f);
    Base(35, 4);
    object->data.edgeJumpReady = 0;
    Process();
    EXPECT_FALSE(Entered(37));
}

// The drop into a hang behind her: the edge must be within reach and inside
// the cone along her -y axis (her heading 0 faces -y), and no ground lies
// past it.
TEST_F(GroundStateTest, TheDropTakesAnEdgeWithinReachAndInsideItsCone) {
    PlayerKitTuning t;
    t.dropDistance = 200.0f;
    t.dropHalfAngle = 45.0f;
    const float a = 45.0f * 0.017453292f;
    struct Case {
        const char* what;
        Vector edge;  // relative to her, heading 0
        bool drops;
    } cases[] = {
        {"straight along -y, near", Vector(0.0f, -150.0f, 0.0f), true},
        {"at the distance limit", Vector(0.0f, -200.0f, 0.0f), true},
        {"a unit past the limit", Vector(0.0f, -201.0f, 0.0f), false},
        {"just inside the cone", Vector(150.0f * sinf(a - 0.01f), -150.0f * cosf(a - 0.01f), 0.0f), true},
        {"just outside the cone", Vector(150.0f * sinf(a + 0.01f), -150.0f * cosf(a + 0.01f), 0.0f), false},
        {"exactly to her side", Vector(150.0f, 0.0f, 0.0f), false},
        {"along +y", Vector(0.0f, 150.0f, 0.0f), false},
    };
    Ready({33}, t);
    InterpoBlend* blend = object->data.blend;
    ASSERT_NE(blend, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Base(33);
        blend->active = true;
        player->rotation.z = 0.0f;
        blend->obstacleCopy.point = Vector(player->position.x + c.edge.x, player->position.y + c.edge.y,
                                           player->position.z + c.edge.z, 0.0f);
        object->data.edgeDropReady = 1;
        EXPECT_TRUE(Tell(0x8000006c)) << "consumed in every case";
        EXPECT_EQ(Entered(54), c.drops);
        EXPECT_EQ(object->data.edgeDropReady, c.drops ? 0 : 1);
    }
}

// The drop needs nothing under the point past the edge: the probe looks
// from 100 above it to 600 below. She stands at the edge of a ledge whose
// top is her floor and whose face drops at 150 before her (the edge point);
// the kit looks 40 past it, at y = -190. Ground 599 below that point is
// within the probe's reach and keeps her up; 601 below is beyond it, as is
// none at all; a block beyond the edge rising 50 above her floor meets the
// probe's upper end.
TEST_F(GroundStateTest, TheDropWantsNoGroundWithinTheProbeBeyondTheEdge) {
    PlayerKitTuning t;
    t.dropDistance = 200.0f;
    t.dropHalfAngle = 45.0f;
    t.dropBeyond = 40;
    Ready({33}, t);
    InterpoBlend* blend = object->data.blend;
    ASSERT_NE(blend, nullptr);
    const bool ownWorld = !g_gameWorld;
    if (ownWorld) PHYS_CreateGameWorld();
    ASSERT_NE(g_gameWorld, nullptr);
    const Vector at = player->position;
    constexpr float kEdge = 150.0f;
    // The ledge, and below or beyond its edge a floor at `below` (negative:
    // under her floor) over the strip past the edge.
    auto ledge = [at](bool floor, float below) {
        CollisionMeshDesc d;
        const float x = at.x, y = at.y, z = at.z;
        KIT_AddQuadFaces(&d, {x - 200, y - kEdge, z}, {x + 200, y - kEdge, z}, {x + 200, y + 200, z},
                         {x - 200, y + 200, z});
        KIT_AddQuadFaces(&d, {x - 200, y - kEdge, z - 1000}, {x + 200, y - kEdge, z - 1000}, {x + 200, y - kEdge, z},
                         {x - 200, y - kEdge, z});
        if (floor)
            KIT_AddQuadFaces(&d, {x - 200, y - 400, z + below}, {x + 200, y - 400, z + below},
                             {x + 200, y - kEdge - 1, z + below}, {x - 200, y - kEdge - 1, z + below});
        return d;
    };
    struct Case {
        const char* what;
        bool floor;
        float below;
        bool drops;
    } cases[] = {
        {"ground 599 below the point", true, -599.0f, false},
        {"ground 601 below the point", true, -601.0f, true},
        {"no ground past the edge", false, 0.0f, true},
        {"a block 50 above her floor past the edge", true, 50.0f, false},
    };
    std::vector<std::unique_ptr<KitMesh>> meshes;  // the world's while it lasts
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        meshes.push_back(std::make_unique<KitMesh>(ledge(c.floor, c.below), true));
        CollisionMesh* list[] = {meshes.back()->mesh};
        PHYS_SetMeshList(g_gameWorld, 0, list, 1);
        Base(33);
        blend->active = true;
        player->rotation.z = 0.0f;
        blend->obstacleCopy.point = Vector(at.x, at.y - kEdge, at.z, 0.0f);
        object->data.edgeDropReady = 1;
        EXPECT_TRUE(Tell(0x8000006c)) << "consumed in every case";
        EXPECT_EQ(Entered(54), c.drops);
        EXPECT_EQ(object->data.edgeDropReady, c.drops ? 0 : 1);
    }
    PHYS_SetMeshList(g_gameWorld, 0, nullptr, 0);
    if (ownWorld) PHYS_DestroyGameWorld();
}

// What each ground state hands out on Enter and takes back on Exit.
TEST_F(GroundStateTest, EachStateSetsItsFlagsAndItsExitTakesThePermissionsBack) {
    struct Case {
        int32_t state;
        uint32_t moveFlags;
        uint32_t contact;
        uint8_t weapons, view, input;  // after Enter
    } cases[] = {
        {33, 0x1a48, 1, 1, 1, 1},
        {34, 0x1a48, 1, 1, 1, 1},
        {35, 0x1a59, 4, 1, 0, 1},
    };
    Ready({33, 34, 35});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        object->data.viewAllowed = 0;
        object->data.contactFlags = 0x10;
        Base(c.state, 0);
        EXPECT_EQ(gPlayerMoveFlags, c.moveFlags);
        EXPECT_EQ(gPlayerMotionMode, 3);
        EXPECT_EQ(object->data.contactFlags, c.contact);
        EXPECT_EQ(object->data.weaponsAllowed, c.weapons);
        EXPECT_EQ(object->data.viewAllowed, c.view);
        EXPECT_EQ(object->data.weaponInputAllowed, c.input);
        object->data.runEffortFlag = 1;
        PLAYER_SetState(machine, 63, 0);
        EXPECT_EQ(object->data.weaponsAllowed, 0);
        EXPECT_EQ(object->data.weaponInputAllowed, 0);
        if (c.state == 35) EXPECT_EQ(object->data.runEffortFlag, 0);
    }
}

// The low stance marks her status word while it runs, never the control
// flags (whose bit 29 the slow-motion phase owns).
TEST_F(GroundStateTest, TheLowStanceMarksTheStatusWordOnlyWhileItRuns) {
    Ready({43});
    object->data.controlFlags = 0;
    object->data.contactFlags = 1;
    Base(43);
    EXPECT_EQ(object->data.contactFlags, 1u | 0x20000000u);
    EXPECT_EQ(object->data.controlFlags, 0u);
    EXPECT_TRUE(Tell(kStickRest));
    EXPECT_FALSE(Tell(kStick)) << "43 leaves the deflected stick to others";
    PLAYER_SetState(machine, 63, 0);
    EXPECT_EQ(object->data.contactFlags, 1u);
}

// Messages each state consumes or passes, as one table.
TEST_F(GroundStateTest, WhatEachStateConsumes) {
    struct Case {
        int32_t state;
        uint32_t code;
        uint32_t controlFlags;
        bool consumed;
    } cases[] = {
        {33, 0x80000053, 0x2000000, true},  {33, 0x80000053, 0, false}, {33, 0x80000054, 0, true},
        {33, 0x80000070, 0, true},          {33, 0x8000005, 0, false},  {34, 0x8000005, 0, true},
        {34, 0x80000070, 0, true},          {34, 0x80000054, 0, true},  {35, 0x80000051, 0, true},
        {35, 0x80000055, 0, true},          {35, 0x8000005, 0, false},  {36, 0x8000005, 0, true},
        {36, 0x80000051, 0, true},          {23, kStick, 0, true},      {23, kStickRest, 0, false},
        {23, 0x80000053, 0x2000000, true},  {23, 0x80000053, 0, false}, {43, 0x80000054, 0, false},
    };
    Ready({23, 33, 34, 35, 36, 43});
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.state << " 0x" << std::hex << c.code);
        Base(c.state, 0);
        object->data.controlFlags = c.controlFlags;
        EXPECT_EQ(Tell(c.code), c.consumed);
    }
}

}  // namespace
