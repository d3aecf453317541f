// Climbing on markup: where the ladder's entry puts her hands on its rungs,
// the limits and probes that choose the blend controller's transitions on a
// ladder against a real wall, the wall and vertical climbs' limits, the
// jump-off heading, and how each climb lets her go.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/game_variables.h"
#include "core/math/angles.h"
#include "physics/game_world.h"
#include "physics/physics_world.h"
#include "platform/pc/fatal_error.h"
#include "player/blend/blend_graph.h"
#include "player/blend/interpo_blend.h"
#include "player/look/look_input.h"
#include "player/player_input.h"
#include "player/player_machine.h"
#include "player/player_object.h"
#include "player/states/hang/climbs.h"
#include "player/states/player_state_registry.h"
#include "tests/physics/mesh_test_kit.h"
#include "tests/player/markup/markup_records_kit.h"
#include "tests/player/player_test_kit.h"
#include "tools/units/collision_mesh_writer.h"
#include "tools/units/section_builder.h"
#include "world/markup/markup.h"

namespace {

using markuptest::Records;
using markuptest::TuningPatch;
using namespace playertest;

constexpr uint32_t kLadder = 0x400000, kWall = 0x8000000, kVertical = 0x4000000;
constexpr int32_t kFall = 2, kStand = 35, kLadderBase = 56, kWallBase = 57, kVerticalBase = 58;
constexpr int32_t kLadderClimb = 64, kLadderLetGo = 66, kWallClimb = 92, kVerticalClimb = 85;
constexpr uint32_t kAnimEnd = 0x8000005, kJumpPressed = 0x80000055;
constexpr float kPi = 3.14159265f;

constexpr int16_t kStep = 40;       // between rungs
constexpr int16_t kBodyDown = 100;  // the ladder's body offset down from the rung, and its top margin
constexpr float kWallHeight = 400.0f;

// A wall in the plane y = 0 facing -y, from x -200 to 200 and z 0 up to
// `height`; the floor in front of it at z = 0; a ceiling over her at
// `ceiling` when above 0.
struct Room {
    float height = kWallHeight;
    bool floor = true;
    float ceiling = 0.0f;
};

CollisionMeshDesc RoomMesh(const Room& room) {
    CollisionMeshDesc d;
    KIT_AddQuadFaces(&d, {-200, 0, 0}, {200, 0, 0}, {200, 0, room.height}, {-200, 0, room.height});  // -y
    if (room.floor) KIT_AddQuadFaces(&d, {-200, -400, 0}, {200, -400, 0}, {200, 0, 0}, {-200, 0, 0});  // +z
    if (room.ceiling > 0.0f)  // facing down
        KIT_AddQuadFaces(&d, {-200, 0, room.ceiling}, {200, 0, room.ceiling}, {200, -400, room.ceiling},
                         {-200, -400, room.ceiling});
    return d;
}

class ClimbTest : public PlayerTest {
public:
    ClimbTest() { PLAYER_RegisterGlobalStates(); }
    ~ClimbTest() override {
        GAMEVAR_Set(33, 0.0f, false);
        if (g_gameWorld) PHYS_SetMeshList(g_gameWorld, 0, nullptr, 0);
        if (ownWorld) PHYS_DestroyGameWorld();
        if (made && made == g_markupManager) MARKUP_Destroy(made);
        patch.reset();
    }

    void Start() {
        Birth();
        ASSERT_NE(machine, nullptr);
        for (int32_t n : {kLadderBase, kWallBase, kVerticalBase}) machine->localFactoryTable[n] = g_playerLocalFactories[n];
        patch.emplace();
        TuningPatch& t = *patch;
        t.Set(kTuningClimbStep, kStep);
        t.Set(kTuningRootBarDown, kBodyDown);
        t.Set(kTuningLadderFloorProbe, int16_t(50));
        t.Set(kTuningLadderExitDepth, int16_t(80));
        t.Set(kTuningWallTopMargin, int16_t(150));
        t.Set(kTuningWallFloorProbe, int16_t(50));
        t.Set(kTuningVerticalStepOffReach, 100.0f);
        t.Set(kTuningVerticalFloorHeight, int16_t(60));
        t.Set(kTuningVerticalFloorForward, int16_t(0));
        ownWorld = !g_gameWorld;
        if (ownWorld) PHYS_CreateGameWorld();
        made = MARKUP_Create(4, 200);
        ASSERT_NE(gPlayer->blend, nullptr);
        gPlayer->blend->enabled = true;
    }

    void SetRoom(const Room& room) {
        meshes.push_back(std::make_unique<KitMesh>(RoomMesh(room), true));
        CollisionMesh* list[] = {meshes.back()->mesh};
        PHYS_SetMeshList(g_gameWorld, 0, list, 1);
    }

    // A climb link on the wall at x = 0 from `bottom` up to `top`: point 0
    // the top, point 1 the bottom, point 2 beside it so that the link's
    // normal is the wall's, -y.
    MarkupLink* Link(uint32_t kind, float top, float bottom) {
        MARKUP_AddRecords(g_markupManager,
                          &records.Line(kind, {Vector(0, 0, top), Vector(0, 0, bottom), Vector(40, 0, bottom)}), 1,
                          kMarkupAllKinds, nullptr);
        return g_markupManager->usedList.previous;
    }

    // She grabs the link at `grab` (her body 30 out from the wall, facing
    // it) and the base is entered after local `from`. Only what a jump or
    // a fall leaves is set: the grab's link, point and place along it; the
    // markup she held before is another.
    void Grab(int32_t base, MarkupLink* link, float grabZ, int32_t from) {
        PlayerData& d = *gPlayer;
        Base(from);
        d.grabMarkup = link;
        d.grabEdgeParam = 0.5f;
        d.grabPoint = Vector(0, 0, grabZ);
        d.markupLink = nullptr;
        d.markupPoint = Vector(500, 500, 500);
        player->rotation.z = kPi;  // heading pi faces +y, the wall
        player->position = Vector(0, -30, grabZ);
        PLAYER_SetState(machine, base, 0);
    }

    int32_t Top() const { return machine->TopIndex(); }
    bool Tell(uint32_t code, uintptr_t data = 0) {
        StateMessage m{code, data};
        StateRunning running(object->top);
        return object->top->HandleMessage(object, &m) == nullptr;
    }
    void Frame() {
        StateRunning running(object->top);
        object->top->Process(object, 0);
    }
    int32_t Requested() const { return gPlayer->blend->requestedVariant; }

    std::optional<TuningPatch> patch;
    std::vector<std::unique_ptr<KitMesh>> meshes;
    bool ownWorld = false;
    Records records;
    MarkupManager* made = nullptr;
};

// From a jump the ladder's entry puts her hands on a rung that leaves six
// rungs below them, then hands over to the climb in the same Enter. The
// rungs count down from the top, 40 apart.
TEST_F(ClimbTest, AJumpOntoALadderTakesTheNearestRungAboveTheReserve) {
    struct Case {
        const char* what;
        float top, bottom, grab;
        int16_t handOut, handDown, bodyOut, bodyDown;
        float wantY, wantZ;
    } cases[] = {
        // Ten rungs from 400: the lowest she may take is 400 - 4 x 40 = 240.
        {"between rungs: the nearer one", 400, 0, 330, 0, 0, 0, 0, 0, 320},
        {"just under the top", 400, 0, 395, 0, 0, 0, 0, 0, 400},
        {"below the reserve: the lowest allowed", 400, 0, 100, 0, 0, 0, 0, 0, 240},
        // Hands 10 out along the normal (-y) and 50 up, body 30 out and 100
        // down: the body's height for the grab, 450 - 100 - 50 = 300, lies
        // 2.5 rungs down, rounded to 3: 280, and 380 once the body's
        // offset is taken off again; the body hangs 30 out from the
        // ladder, in front of the wall (y -30).
        {"with hand and body offsets", 400, 0, 450, 10, 50, 30, -100, -30, 380},
        // Three rungs (400 down to 280) are fewer than the reserve: never
        // above the top.
        {"a ladder shorter than the reserve", 400, 280, 300, 0, 0, 0, 0, 0, 400},
    };
    Start();
    SetRoom({});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TuningPatch& t = *patch;
        t.Set(kTuningHandBarOut, c.handOut);
        t.Set(kTuningHandBarDown, c.handDown);
        t.Set(kTuningRootBarOut, c.bodyOut);
        t.Set(kTuningRootBarDown, c.bodyDown);
        MarkupLink* ladder = Link(kLadder, c.top, c.bottom);
        Grab(kLadderBase, ladder, c.grab, 1);
        EXPECT_EQ(machine->BaseIndex(), kLadderBase);
        EXPECT_EQ(Top(), kLadderClimb) << "the entry gave way to the climb at once";
        EXPECT_NEAR(gPlayer->markupPoint.x, 0.0f, 1e-4f);
        EXPECT_NEAR(gPlayer->markupPoint.y, c.wantY, 1e-4f);
        EXPECT_NEAR(gPlayer->markupPoint.z, c.wantZ, 1e-4f);
        EXPECT_EQ(gPlayer->markupTarget, ladder);
    }
}

// Rung snapping on its own: the lowest allowed height never rises above
// the top, however few rungs the ladder has.
TEST_F(ClimbTest, SnappingNeverRisesAboveTheTop) {
    struct Case {
        int32_t rungs, reserve;
        float height, want;
    } cases[] = {
        {10, 6, 100, 240},  // 400 - (10 - 6) x 40
        {10, 6, 250, 240},  // 3.75 rungs down rounds to 4
        {6, 6, 100, 400},   // no spare rung: only the top
        {2, 6, 100, 400},   // fewer than the reserve
        {0, 5, 390, 400},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PLAYER_SnapToRungs(400.0f, c.rungs, 40.0f, c.height, c.reserve), c.want)
            << c.rungs << " rungs, reserve " << c.reserve << ", at " << c.height;
}

// From the ground the climb is pushed at once and the grab point stays; a
// ladder entered without a grab markup only lets the blend controller go.
TEST_F(ClimbTest, FromTheGroundTheClimbStartsWithoutTheEntry) {
    Start();
    SetRoom({});
    MarkupLink* ladder = Link(kLadder, 400, 0);
    Grab(kLadderBase, ladder, 330, kGroundMove);
    EXPECT_EQ(Top(), kLadderClimb);
    EXPECT_NEAR(gPlayer->markupPoint.z, 330.0f, 1e-4f) << "no rung snapping from the ground";
    EXPECT_EQ(gPlayer->jumpKind, 22);

    Base(kGroundMove);
    gPlayer->blend->conditions = 0;
    gPlayer->grabMarkup = nullptr;
    PLAYER_SetState(machine, kLadderBase, 0);
    EXPECT_EQ(Top(), kLadderBase) << "nothing pushed";
    EXPECT_NE(gPlayer->blend->conditions & kCondMarkupReleased, 0u);
}

// The ladder from 400 down to 0 (ten rungs of 40) with her body 100 under
// her hands: she may climb from 100 (five rungs kept under the hands) to
// 300. Each frame the floor, the room over her and the limits choose the
// blend controller's transition and clamp her height.
TEST_F(ClimbTest, TheLadderClimbAsksForTransitionsAtItsLimits) {
    struct Case {
        const char* what;
        Room room;
        float z;
        bool stepOff;
        int32_t transition, phase;
        float zAfter;
    } cases[] = {
        {"feet on the floor", {}, 0, false, 45, 2, 0},
        {"mid ladder", {}, 200, false, -1, 0, 200},
        {"mid ladder, stepping off", {}, 200, true, 43, 0, 200},
        {"half a rung under the top, open above", {}, 290, false, 44, 1, 290},
        {"over the top, open above: clamped", {}, 320, false, 44, 1, 300},
        {"at the top, the wall goes on", {600}, 310, false, 42, 0, 300},
        {"a ceiling 600 over her", {kWallHeight, true, 800}, 200, false, 42, 0, 200},
        {"no floor, under the lowest rung: clamped", {kWallHeight, false}, 90, false, 40, 0, 100},
        {"no floor, within half a rung of it", {kWallHeight, false}, 115, false, 40, 0, 115},
    };
    Start();
    MarkupLink* ladder = Link(kLadder, 400, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetRoom(c.room);
        Grab(kLadderBase, ladder, 250, kGroundMove);
        ASSERT_EQ(Top(), kLadderClimb);
        auto* climb = static_cast<PlayerStateClimbRange*>(object->top);
        player->position = Vector(0, -30, c.z);
        climb->stepOffRequest = c.stepOff;
        gPlayer->blend->requestedVariant = -1;
        Frame();
        EXPECT_FLOAT_EQ(climb->topLimit, 300.0f);
        EXPECT_FLOAT_EQ(climb->bottomLimit, 100.0f);
        EXPECT_EQ(Requested(), c.transition);
        EXPECT_EQ(gPlayer->climbPhase, c.phase);
        EXPECT_NEAR(player->position.z, c.zAfter, 1e-3f);
    }
}

// While the blend controller plays a ladder record it moves her alone.
TEST_F(ClimbTest, ALadderRecordInPlayKeepsTheLimitsOut) {
    Start();
    SetRoom({});
    Grab(kLadderBase, Link(kLadder, 400, 0), 250, kGroundMove);
    player->position = Vector(0, -30, 0);
    gPlayer->blend->requestedVariant = -1;
    gPlayer->blend->currentIndex = 102;
    Frame();
    EXPECT_EQ(Requested(), -1);
    EXPECT_EQ(player->position.z, 0.0f);
    gPlayer->blend->currentIndex = -1;
}

// The jump off a climb goes to the side the stick leans to (within a
// quarter of pi), else straight back; the heading lies in [0, 2 pi).
TEST_F(ClimbTest, TheJumpOffHeadingFollowsTheSticksSide) {
    struct Case {
        const char* what;
        float deflection, stickTurn;  // the stick's direction from her heading
        float want;                   // from her heading
    } cases[] = {
        {"stick at rest", 0.0f, kPi / 2, kPi},
        {"stick to her left", 1.0f, kPi / 2, kPi / 2},
        {"stick a little past her left", 1.0f, kPi / 2 + 0.7f, kPi / 2},
        {"stick to her right", 1.0f, -kPi / 2, -kPi / 2},
        {"stick ahead", 1.0f, 0.0f, kPi},
        {"stick between left and back", 1.0f, kPi / 2 + 0.9f, kPi},
    };
    Start();
    for (float h : {0.3f, 5.9f}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + " at heading " + std::to_string(h));
            player->rotation.z = h;
            machine->stick.deflection = c.deflection;
            machine->stick.extraAngle = 0.0f;
            machine->stick.angle = c.stickTurn;
            machine->stick.heading = MATH_WrapAngle2Pi(h + c.stickTurn);
            const float got = PLAYER_ClimbJumpOffHeading(h);
            EXPECT_GE(got, 0.0f);
            EXPECT_LT(got, 2 * kPi);
            EXPECT_NEAR(cosf(got), cosf(h + c.want), 1e-4f);
            EXPECT_NEAR(sinf(got), sinf(h + c.want), 1e-4f);
        }
    }
}

// Action 85 on the ladder: record 101 in play only asks for jump kind 1;
// otherwise kind 22 with the heading the stick chooses.
TEST_F(ClimbTest, JumpingOffTheLadder) {
    Start();
    SetRoom({});
    Grab(kLadderBase, Link(kLadder, 400, 0), 250, kGroundMove);
    machine->stick.deflection = 0.0f;
    gPlayer->jumpOffHeading = -1.0f;
    gPlayer->blend->currentIndex = 101;
    EXPECT_TRUE(Tell(kJumpPressed));
    EXPECT_EQ(gPlayer->jumpKind, 1);
    EXPECT_EQ(gPlayer->jumpOffHeading, -1.0f);
    gPlayer->blend->currentIndex = -1;
    player->rotation.z = kPi;
    EXPECT_TRUE(Tell(kJumpPressed));
    EXPECT_EQ(gPlayer->jumpKind, 22);
    // Straight back from facing +y: heading 0 (or a whole turn).
    EXPECT_NEAR(cosf(gPlayer->jumpOffHeading), 1.0f, 1e-4f);
}

// With the hold option on, letting the hold key go drops her: onto her
// feet when the floor is under them, else into the fall.
TEST_F(ClimbTest, TheHoldKeyLetGoStandsHerOnTheFloorOrDropsHer) {
    struct Case {
        const char* what;
        Room room;
        float z;
        int32_t base;
    } cases[] = {
        {"feet on the floor", {}, 0, kStand},
        {"high on the ladder", {}, 250, kFall},
        {"no floor at all", {kWallHeight, false}, 100, kFall},
    };
    Start();
    MarkupLink* ladder = Link(kLadder, 400, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetRoom(c.room);
        Grab(kLadderBase, ladder, 250, kGroundMove);
        ASSERT_EQ(Top(), kLadderClimb);
        player->position = Vector(0, -30, c.z);
        GAMEVAR_Set(33, 1.0f, false);
        const uint8_t input = g_playerInputEnabled;
        g_playerInputEnabled = 1;
        Frame();
        g_playerInputEnabled = input;
        GAMEVAR_Set(33, 0.0f, false);
        EXPECT_EQ(machine->BaseIndex(), c.base);
    }
}

// Letting go of the ladder plays its let-go and falls at the end.
TEST_F(ClimbTest, LettingGoFallsAtTheAnimationsEnd) {
    Start();
    SetRoom({});
    Grab(kLadderBase, Link(kLadder, 400, 0), 250, kGroundMove);
    EXPECT_TRUE(Tell(0x800000B2));
    EXPECT_EQ(Top(), kLadderLetGo);
    EXPECT_TRUE(Tell(kAnimEnd));
    EXPECT_EQ(machine->BaseIndex(), kFall);
    EXPECT_EQ(gPlayer->climbPhase, 0) << "the base's exit";
}

// The wall from 400 down to 5 with a top margin of 150: she climbs
// between 5 and 250. At the bottom the floor decides between stepping
// down (64) and dropping (62).
TEST_F(ClimbTest, TheWallClimbKeepsHerBetweenItsLimits) {
    struct Case {
        const char* what;
        Room room;
        float z;
        bool stepOff;
        int32_t transition, phase;
        float zAfter;
    } cases[] = {
        {"at the bottom over the floor", {}, 0, false, 64, 2, 5},
        {"at the bottom, no floor", {kWallHeight, false}, 5, false, 62, 0, 5},
        {"over the top: clamped", {}, 260, false, 60, 0, 250},
        {"mid wall", {}, 150, false, -1, 0, 150},
        {"mid wall, stepping off", {}, 150, true, 61, 0, 150},
    };
    Start();
    MarkupLink* wall = Link(kWall, 400, 5);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetRoom(c.room);
        Grab(kWallBase, wall, 200, kGroundMove);
        ASSERT_EQ(Top(), kWallClimb);
        auto* climb = static_cast<PlayerStateHeightLimits*>(object->top);
        player->position = Vector(0, -30, c.z);
        climb->stepOffRequest = c.stepOff;
        gPlayer->climbPhase = 0;
        gPlayer->blend->requestedVariant = -1;
        Frame();
        EXPECT_FLOAT_EQ(climb->topLimit, 250.0f);
        EXPECT_FLOAT_EQ(climb->bottomLimit, 5.0f);
        EXPECT_EQ(Requested(), c.transition);
        EXPECT_EQ(gPlayer->climbPhase, c.phase);
        EXPECT_NEAR(player->position.z, c.zAfter, 1e-3f);
    }
}

// The vertical climb from 600 down to 100: she stays above 90 (ten under
// the bottom); a step-off within 100 of the top is ignored. No floor anywhere, so nothing turns her off it.
TEST_F(ClimbTest, TheVerticalClimbIgnoresAStepOffNearTheTop) {
    struct Case {
        const char* what;
        float z;
        int32_t transition;
        float zAfter;
    } cases[] = {
        {"far below the top", 300, 61, 300},
        {"just outside the reach", 499, 61, 499},
        {"within the reach", 501, -1, 501},
        {"under the bottom: clamped", 50, 62, 90},
    };
    Start();
    MarkupLink* pole = Link(kVertical, 600, 100);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Grab(kVerticalBase, pole, 300, kGroundMove);
        ASSERT_EQ(Top(), kVerticalClimb);
        auto* climb = static_cast<PlayerStateMarkupMoveB*>(object->top);
        player->position = Vector(0, -30, c.z);
        climb->stepOffRequest = 1;
        gPlayer->blend->requestedVariant = -1;
        Frame();
        EXPECT_EQ(Requested(), c.transition);
        EXPECT_NEAR(player->position.z, c.zAfter, 1e-3f);
    }
    // A link that stops being active drops her at once.
    Grab(kVerticalBase, pole, 300, kGroundMove);
    pole->flags |= kMarkupReleased;
    Frame();
    EXPECT_EQ(machine->BaseIndex(), kFall);
}

using ClimbDataDeathTest = PlayerTest;

// The climbs' and the grip hang's shapes are records of her object's file: a slot pointing
// outside it ends the load naming the field; so does a climb step that is not positive.
TEST_F(ClimbDataDeathTest, BadClimbDataEndsTheLoad) {
    struct Case {
        const char* object;
        uint32_t offset;
        uint32_t word;  // written there
        const char* message;
    } cases[] = {
        {"nyra_jungle", 2112, 0x10, "player tuning's ladder shape lies outside"},
        {"nyra_tundra", 2160, 0x10, "player tuning's climbing wall shape lies outside"},
        {"nyra_urban", 2188, 0x10, "player tuning's vertical climb shape lies outside"},
        {"nyra_leather", 2224, 0x10, "player tuning's grip hang shape lies outside"},
        // The climb step and the hands' distance out from a ladder after it.
        {"nyra_evening", 2128, 0, "player tuning's climb step is not positive"},
    };
    constexpr int32_t kBroken = 10;
    kit.objects = {worldtest::Object("crate", kCrate)};
    for (size_t n = 0; n < std::size(cases); ++n) {
        ObjectDesc object = PLAYERKIT_Object(cases[n].object, kBroken + int32_t(n));
        const uint32_t offset = cases[n].offset, word = cases[n].word;
        object.dataBlock = [offset, word](SectionBuilder& b) {
            PlayerKitTuning bare;
            bare.proxyShapes = false;
            const uint32_t block = PLAYERKIT_PutTuning(b, bare);
            memcpy(b.At(block + offset), &word, 4);
            return block;
        };
        kit.objects.push_back(object);
    }
    Open();
    for (size_t n = 0; n < std::size(cases); ++n) {
        const std::string message = std::string("Bad data in object ") + cases[n].object + ": " + cases[n].message;
        EXPECT_EXIT(Load(kBroken + int32_t(n)), testing::ExitedWithCode(PC_FATAL_EXIT_CODE), message);
    }
}

}  // namespace
