// Hanging from a ledge: the hang frame on the edge, what the probes and the
// scan ahead find around a real block with an L-shaped ledge, and the
// behaviours' hand-overs from the grab to the climb onto the top.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iterator>
#include <string>
#include <memory>
#include <optional>
#include <vector>

#include "core/game_variables.h"
#include "physics/character_proxy.h"
#include "physics/game_world.h"
#include "physics/physics_world.h"
#include "platform/pc/fatal_error.h"
#include "player/blend/interpo_blend.h"
#include "player/markup_hang_geometry.h"
#include "player/player_machine.h"
#include "player/player_object.h"
#include "player/states/hang/ledge_hang.h"
#include "player/states/hang/ledge_hang_states.h"
#include "player/states/player_state_registry.h"
#include "tests/physics/mesh_test_kit.h"
#include "tests/player/markup/markup_records_kit.h"
#include "tests/player/player_test_kit.h"
#include "tools/player/hang_kit.h"
#include "tools/units/collision_mesh_writer.h"
#include "tools/units/section_builder.h"
#include "world/markup/markup.h"
#include "world/messages/message_catalogue.h"

namespace {

using markuptest::Records;
using markuptest::TuningPatch;
using namespace playertest;

constexpr uint32_t kLedge = 0x40000000;
constexpr float kTop = 200.0f;  // the block's top and its ledge
constexpr int32_t kFall = 2, kJump = 37, kHang = 54;
constexpr uint32_t kAnimEnd = 0x8000005, kAfterMove = 0x10002A, kStickMessage = 0x10000000;
constexpr uint32_t kUpPressed = 0x80000080, kUpReleased = 0x20000080, kDropPressed = 0x80000081;
constexpr uint32_t kTimerMessage = 0x100025;

// Her tuning for the hang, in world units.
constexpr int16_t kBodyOut = 30, kBodyDown = 150;  // her body from her hands: out of the wall, down
constexpr int16_t kEndReach = 100, kTurnReach = 80, kLookAhead = 200, kClimbDelay = 12;
constexpr float kStandRoom = 300.0f, kCrouchRoom = 150.0f;

float Apart(const Vector& a, const Vector& b) {
    return sqrtf((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

// The block: x from -300 to 300, y from -600 to 0, top at 200. Its ledge runs
// along the north face from +x to -x (so the wall lies on her side's left
// as the points go, and the face's outward normal is (e.y, -e.x)), then
// turns south along the west face.
enum class Block { Walled, Slab, LowCeiling };

CollisionMeshDesc BlockMesh(Block kind) {
    CollisionMeshDesc d;
    const float bottom = kind == Block::Slab ? kTop - 20.0f : -400.0f;
    KIT_AddQuadFaces(&d, {300, 0, bottom}, {-300, 0, bottom}, {-300, 0, kTop}, {300, 0, kTop});        // north, +y
    KIT_AddQuadFaces(&d, {-300, -600, kTop}, {300, -600, kTop}, {300, 0, kTop}, {-300, 0, kTop});     // top, +z
    KIT_AddQuadFaces(&d, {-300, 0, bottom}, {-300, -600, bottom}, {-300, -600, kTop}, {-300, 0, kTop});  // west, -x
    if (kind == Block::LowCeiling)  // a ceiling 200 over the top, facing down
        KIT_AddQuadFaces(&d, {-300, 0, kTop + 200}, {300, 0, kTop + 200}, {300, -600, kTop + 200},
                         {-300, -600, kTop + 200});
    return d;
}

class LedgeHangTest : public PlayerTest {
public:
    LedgeHangTest() { PLAYER_RegisterGlobalStates(); }  // the real behaviours; locals still log
    ~LedgeHangTest() override {
        GAMEVAR_Set(33, 0.0f, false);
        if (g_gameWorld) PHYS_SetMeshList(g_gameWorld, 0, nullptr, 0);
        if (ownWorld) PHYS_DestroyGameWorld();
        if (made && made == g_markupManager) MARKUP_Destroy(made);
        patch.reset();
    }

    void Start(Block kind = Block::Walled) {
        Birth();
        ASSERT_NE(machine, nullptr);
        machine->localFactoryTable[kHang] = g_playerLocalFactories[kHang];
        patch.emplace();
        TuningPatch& t = *patch;
        // Her body from her hands along her facing (toward the wall) and down.
        t.Set(kTuningHandForwardLedge, int16_t(-kBodyOut));
        t.Set(kTuningProbeHeightB, kBodyDown);
        t.Set(kTuningProbeHeightA, int16_t(kBodyDown - 100));  // the bracing probe 100 under the hands
        t.Set(kTuningProbeDistance, int16_t(60));
        t.Set(kTuningGrabRoomHeight, int16_t(50));
        t.Set(kTuningGrabRoomDepth, int16_t(60));
        t.Set(kTuningPlayerHeight, kStandRoom);
        t.Set(kTuningHangCrouchRoom, kCrouchRoom);
        t.Set(kTuningHangEndReach, kEndReach);
        t.Set(kTuningHangClimbDelay, kClimbDelay);
        t.Set(kTuningHangLookAhead, kLookAhead);
        t.Set(kTuningHangSideHeight, int16_t(0));  // level with her body: 150 under the hands
        t.Set(kTuningHangSideDistance, int16_t(40));
        t.Set(kTuningHangTurnReachLeft, kTurnReach);
        t.Set(kTuningHangTurnReachRight, kTurnReach);
        t.Set(kTuningHangCornerAngle, int16_t(45));
        t.Set(kTuningHangHeadroom, int16_t(150));
        for (TuningField<int16_t> anim : {kTuningHangAnimIdle, kTuningHangAnimShimmy, kTuningHangAnimEdgeEnd})
            t.Set(anim, int16_t(0));
        ownWorld = !g_gameWorld;
        if (ownWorld) PHYS_CreateGameWorld();
        SetBlock(kind);
        made = MARKUP_Create(2, 200);
        MARKUP_AddRecords(g_markupManager,
                          &records.Line(kLedge, {Vector(300, 0, kTop), Vector(-300, 0, kTop), Vector(-300, -600, kTop)}),
                          1, kMarkupAllKinds, nullptr);
        ledge = g_markupManager->usedList.previous;
        gPlayer->hangMinCross = 0.5f;
    }

    void SetBlock(Block kind) {
        meshes.push_back(std::make_unique<KitMesh>(BlockMesh(kind), true));
        CollisionMesh* list[] = {meshes.back()->mesh};
        PHYS_SetMeshList(g_gameWorld, 0, list, 1);
    }

    // Hands on the north edge at x, facing the wall (heading 0: she looks
    // down -y), body where the grab leaves it; then the hang as a probe's
    // grab enters it.
    void HangAt(float x, int32_t side = 1, int32_t entryKind = 1) {
        PlayerData& d = *gPlayer;
        d.markupTarget = ledge;
        d.markupTargetParam = (300.0f - x) / 600.0f;
        d.markupTargetPoint = Vector(x, 0, kTop);
        d.markupPoint = d.markupTargetPoint;
        d.markupTargetNormal = Vector(-1, 0, 0, 0);    // the edge's direction
        d.markupTargetDirection = Vector(0, 1, 0, 0);  // out of the wall
        d.markupTargetAngle = 1.5707964f;              // square to the edge, as a grab attaches her
        player->rotation.z = 0.0f;
        player->position = Vector(x, kBodyOut, kTop - kBodyDown);
        entry = MarkupArgument{nullptr, entryKind};
        PLAYER_SetState(machine, kHang, uintptr_t(&entry));
        Take();
        if (PlayerStateMarkupHangA* b = base()) {
            b->side() = side;
            b->limitFlags = PLAYER_HangScanLimits(b, side);
        }
    }
    PlayerStateMarkupHangA* base() { return PLAYER_HangBase(); }
    int32_t Top() const { return machine->TopIndex(); }
    bool Tell(uint32_t code, uintptr_t data = 0) {
        StateMessage m{code, data};
        StateRunning running(object->top);
        return object->top->HandleMessage(object, &m) == nullptr;
    }
    void Stick(int32_t quadrant, float deflection) {
        machine->stick.quadrant = quadrant;
        machine->stick.deflection = deflection;
    }
    // Her root motion carried her to x along the north edge; the after-move
    // re-anchors her.
    void MoveTo(float x) {
        player->position = Vector(x, kBodyOut, kTop - kBodyDown);
        Tell(kAfterMove);
    }

    std::optional<TuningPatch> patch;
    std::vector<std::unique_ptr<KitMesh>> meshes;  // the world's while it lasts
    bool ownWorld = false;
    Records records;
    MarkupManager* made = nullptr;
    MarkupLink* ledge = nullptr;
    MarkupArgument entry{};
};

// The frame's axes and origin from the edge alone: x against the edge's
// direction, y out of the wall, z up, the origin on her hands.
TEST_F(LedgeHangTest, TheFrameSitsOnHerHandsWithZUp) {
    Start();
    HangAt(40.0f);
    PlayerStateMarkupHangA* b = base();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(Top(), 69) << "a probe's grab pushes the grab state";
    const Matrix& m = b->hangFrame;
    const float want[4][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {40, 0, kTop}};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(m.m[r][c], want[r][c], 1e-5f) << "row " << r << " column " << c;
    // The grab holds her hands' place from her body: toward the wall (-y)
    // and up, as far as the tuning puts her body from them.
    EXPECT_NEAR(b->bodyOffset.y, -float(kBodyOut), 1e-5f);
    EXPECT_NEAR(b->bodyOffset.z, float(kBodyDown), 1e-5f);
}

// A ledge the jump or the fall caught (the flight's late ledge leaves it as
// the grab markup, with where along it her hands met it) is the one she
// holds, at the place where her hands met it, and she stays hanging, as the
// edge runs across her facing.
TEST_F(LedgeHangTest, TheCaughtLedgeBecomesTheOneSheHolds) {
    Start();
    PlayerData& d = *gPlayer;
    d.markupTarget = nullptr;
    d.markupLink = nullptr;
    d.grabMarkup = ledge;
    // 100 along the first edge from +x: hands at x = 200 on the north edge.
    d.grabEdgeParam = 100.0f / 600.0f;
    d.grabPoint = Vector(200.0f, 0.0f, kTop);
    player->rotation.z = 0.0f;
    player->position = Vector(200.0f, 120.0f, kTop - 120.0f);
    entry = MarkupArgument{nullptr, 1};
    PLAYER_SetState(machine, kHang, uintptr_t(&entry));
    Take();
    ASSERT_EQ(machine->BaseIndex(), kHang);
    EXPECT_EQ(Top(), 69);
    EXPECT_EQ(d.markupTarget, ledge) << "the caught ledge is held";
    EXPECT_NEAR(d.markupTargetParam, 100.0f / 600.0f, 1e-5f) << "where her hands met it";
    // The held edge runs along -x and she faces out along +y: square, so a
    // frame of the hang keeps her on it.
    {
        StateRunning running(object->top);
        object->top->Process(object, 0);
    }
    machine->Step();
    EXPECT_EQ(machine->BaseIndex(), kHang) << "she still hangs after a frame";
}

// Caught while she looked a third of a turn off the wall, each re-anchoring
// that turns her by the ledge turns her square to it (facing -y, into the
// block) and keeps her so frame after frame: turned from a facing that
// follows her own heading, she spun a quarter turn a frame and the hang let
// go as soon as it looked along the edge.
TEST_F(LedgeHangTest, ReAnchoringTurnsHerSquareToTheCaughtLedgeAndKeepsHerSo) {
    Start();
    PlayerData& d = *gPlayer;
    d.markupTarget = nullptr;
    d.markupLink = nullptr;
    d.grabMarkup = ledge;
    d.grabEdgeParam = 100.0f / 600.0f;
    d.grabPoint = Vector(200.0f, 0.0f, kTop);
    player->rotation.z = 0.6f;
    player->position = Vector(200.0f, 120.0f, kTop - 120.0f);
    entry = MarkupArgument{nullptr, 1};
    PLAYER_SetState(machine, kHang, uintptr_t(&entry));
    Take();
    ASSERT_EQ(d.markupTarget, ledge);
    for (int frame = 0; frame < 4; ++frame) {
        SCOPED_TRACE(frame);
        PLAYER_FollowHeldLink(true, true, nullptr);
        EXPECT_NEAR(sinf(player->rotation.z), 0.0f, 1e-4f);
        EXPECT_NEAR(-cosf(player->rotation.z), -1.0f, 1e-4f);
    }
}

// The jump aims her body where the hang holds it: both read the kit's
// hang tuning, the jump as the point her flight carries her to for hands on
// the grab point, the hang as the place it keeps her body at under the
// hands. The kit means her body 30 out of the wall and 150 under her hands;
// read with opposite signs, one of them put her 150 over the edge.
TEST_F(LedgeHangTest, TheJumpAndTheHangPutHerBodyInOnePlaceUnderTheEdge) {
    Start();
    SectionBuilder kit;
    const uint32_t block = kit.Reserve(kPlayerTuningSize, 4);
    PLAYERKIT_PutHangTuning(kit, block, 0);
    for (TuningField<int16_t> field : {kTuningHandForwardLedge, kTuningProbeHeightB}) {
        int16_t value = 0;
        memcpy(&value, kit.At(block + field.offset), sizeof value);
        patch->Set(field, value);
    }
    constexpr float kX = 40.0f;
    // The north edge runs along y 0 at the top; the block lies toward -y,
    // so facing the wall is facing -y, and out of it is +y.
    const Vector expected(kX, kHangKitBodyOut, kTop - kHangKitBodyDown);
    Vector aimed;
    PLAYER_GetHandPointForKind(&aimed, Vector(kX, 0.0f, kTop), ledge, Vector(0.0f, -1.0f, 0.0f, 0.0f));
    HangAt(kX);
    PlayerStateMarkupHangA* b = base();
    ASSERT_NE(b, nullptr);
    Vector held;
    ASSERT_TRUE(PLAYER_HangBodyPlace(b, &held));
    for (const auto& [what, at] : {std::pair{"the jump's aim", aimed}, std::pair{"the hang's place", held}}) {
        SCOPED_TRACE(what);
        EXPECT_NEAR(at.x, expected.x, 1e-3f);
        EXPECT_NEAR(at.y, expected.y, 1e-3f);
        EXPECT_NEAR(at.z, expected.z, 1e-3f);
    }
}

// Caught away from her hang place (a late catch leaves her where the flight
// was), the grab draws her body onto it and the hang keeps it there as her
// hands move along the edge. Where she is after a stretch of game time does
// not depend on how the frames cut it, and she gets there in a moment:
// frames of a sixtieth, a thirtieth and a fifteenth of a second (the
// longest the game gives) see her at one place at each whole fifteenth.
TEST_F(LedgeHangTest, HerBodyGoesToItsPlaceUnderTheHandsWhateverTheFrames) {
    Start();
    constexpr float kX = 40.0f;
    const Vector place(kX, kBodyOut, kTop - kBodyDown);
    const Vector caught(kX, kBodyOut + 90.0f, kTop - kBodyDown + 30.0f);
    constexpr int32_t kFifteenths = 15;  // a second of game time
    std::vector<std::vector<Vector>> paths;
    const float frameTimes[] = {0.5f, 1.0f, 2.0f};
    for (float frameTime : frameTimes) {
        SCOPED_TRACE(frameTime);
        g_gameTracker.timeMult = frameTime;
        HangAt(kX);
        ASSERT_EQ(Top(), 69);
        player->position = caught;
        std::vector<Vector> path;
        const int32_t frames = int32_t(2.0f / frameTime + 0.5f) * kFifteenths;
        float before = Apart(caught, place);
        for (int32_t frame = 1; frame <= frames; ++frame) {
            Tell(kAfterMove);
            const Vector& at = player->position;
            // Straight in: on the line from the catch to the place, nearer
            // each frame until there.
            const float left = Apart(at, place);
            EXPECT_LE(left, before + 1e-3f) << "frame " << frame;
            EXPECT_NEAR(at.x, kX, 1e-3f);
            EXPECT_NEAR((at.y - place.y) * 30.0f, (at.z - place.z) * 90.0f, 1e-2f);
            before = left;
            if (frame % int32_t(2.0f / frameTime + 0.5f) == 0) path.push_back(at);
        }
        EXPECT_NEAR(Apart(player->position, place), 0.0f, 1e-3f) << "there within a second";
        paths.push_back(path);
        // The grab over, her hands follow her along the edge and her body
        // keeps its place under them.
        Stick(0, 0.0f);
        Tell(kAnimEnd);
        ASSERT_EQ(Top(), 67);
        player->position = Vector(kX - 10.0f, kBodyOut + 1.0f, kTop - kBodyDown - 1.0f);
        Tell(kAfterMove);
        EXPECT_NEAR(gPlayer->markupTargetPoint.x, kX - 10.0f, 1e-3f);
        EXPECT_NEAR(player->position.x, kX - 10.0f, 1e-3f);
        EXPECT_NEAR(player->position.y, place.y, 1e-3f);
        EXPECT_NEAR(player->position.z, place.z, 1e-3f);
    }
    for (size_t n = 1; n < paths.size(); ++n)
        for (size_t k = 0; k < paths[0].size() && k < paths[n].size(); ++k) {
            SCOPED_TRACE("at fifteenth " + std::to_string(k + 1));
            EXPECT_NEAR(Apart(paths[n][k], paths[0][k]), 0.0f, 1e-2f) << frameTimes[n] << " against " << frameTimes[0];
        }
    g_gameTracker.timeMult = 1.0f;
}

// Bracing and room from the block's faces; the corner ahead, the path's
// end and the side probe from the ledge's points and a pillar beside her.
TEST_F(LedgeHangTest, ProbesAndTheScanAheadReadTheBlockAndItsLedge) {
    struct Case {
        const char* what;
        Block block;
        float x;
        int32_t side;
        int32_t bracing, hangKind;
        uint32_t flags;
        float limitDistance;  // when a flag sets it
    };
    // Side 1 walks the points' way (toward -x, then the corner at x = -300);
    // side 2 walks back toward the end at x = +300.
    const Case cases[] = {
        {"middle of the edge, room to stand", Block::Walled, 0.0f, 1, 0, kHangRoomStand, 0, 0},
        {"corner 50 ahead: within the turn reach", Block::Walled, -250.0f, 1, 0, kHangRoomStand, kHangCornerLeft,
         kTurnReach - 50.0f},
        {"corner 100 ahead: beyond it", Block::Walled, -200.0f, 1, 0, kHangRoomStand, 0, 0},
        {"end 50 behind: within the end reach", Block::Walled, 250.0f, 2, 0, kHangRoomStand, kHangPathEnd,
         -kEndReach + 50.0f},
        {"end 150 behind: beyond it", Block::Walled, 150.0f, 2, 0, kHangRoomStand, 0, 0},
        {"no wall under the ledge: free hanging", Block::Slab, 0.0f, 1, 1, kHangRoomStand, 0, 0},
        {"a ceiling 200 over the top: room to crouch", Block::LowCeiling, 0.0f, 1, 0, kHangRoomCrouch, 0, 0},
    };
    Start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetBlock(c.block);
        HangAt(c.x, c.side);
        PlayerStateMarkupHangA* b = base();
        ASSERT_NE(b, nullptr);
        PLAYER_HangRefresh(b);
        EXPECT_EQ(b->bracing(), c.bracing);
        EXPECT_EQ(b->hangKind(), c.hangKind);
        EXPECT_EQ(b->limitFlags, c.flags);
        if (c.flags) {
            EXPECT_NEAR(b->limitDistance, c.limitDistance, 0.01f);
        }
        if (c.flags & kHangCornerLeft) {
            EXPECT_EQ(b->cornerEvent.link, ledge);
            EXPECT_NEAR(b->cornerEvent.position.x, -300.0f, 0.01f);
        }
    }
}

// The hand-overs from the grab to the top of the block: the grab settles
// into the idle, the stick along the edge starts the shimmy, the corner
// ahead takes the corner state, and action 128 held then released pulls her
// up; without a running blend controller the climb's end stands her on the
// ledge top. With one, the blend decides and the climb waits.
TEST_F(LedgeHangTest, FromTheGrabAlongTheEdgeAroundTheCornerAndUp) {
    Start();
    for (bool blendOn : {false, true}) {
        SCOPED_TRACE(blendOn ? "blend controller running" : "no blend controller");
        HangAt(-100.0f);
        ASSERT_EQ(Top(), 69);
        Stick(0, 0.0f);
        EXPECT_TRUE(Tell(kAnimEnd));
        EXPECT_EQ(Top(), 67) << "the grab's end with the stick at rest";

        Stick(4, 1.0f);  // along the edge, the points' way
        EXPECT_TRUE(Tell(kStickMessage));
        ASSERT_EQ(Top(), 68);
        EXPECT_EQ(base()->side(), 1);
        // The corner at x = -300 comes within the turn reach once she passes
        // x = -220.
        for (float x : {-150.0f, -200.0f}) {
            MoveTo(x);
            EXPECT_TRUE(Tell(kStickMessage));
            EXPECT_EQ(Top(), 68) << "at " << x;
        }
        MoveTo(-240.0f);
        EXPECT_NEAR(gPlayer->markupTargetPoint.x, -240.0f, 0.01f) << "her hands follow her along the edge";
        EXPECT_NEAR(gPlayer->markupTargetParam, 540.0f / 600.0f, 1e-4f);
        EXPECT_TRUE(Tell(kStickMessage));
        EXPECT_EQ(Top(), 73) << "a corner turning toward the block";
        // The corner's end hands back by the stick: at rest, the idle.
        Stick(0, 0.0f);
        EXPECT_TRUE(Tell(kAnimEnd));
        EXPECT_EQ(Top(), 67);

        // Held, action 128 arms the climb-up timer; released, she climbs.
        EXPECT_TRUE(Tell(kUpPressed));
        EXPECT_EQ(gPlayer->stateTimers[11], float(kClimbDelay));
        EXPECT_EQ(Top(), 67);
        EXPECT_TRUE(Tell(kUpReleased));
        ASSERT_EQ(Top(), 74);
        EXPECT_EQ(gPlayer->transitionLatch, 1);
        EXPECT_EQ(gPlayer->climbPhase, 1);

        gPlayer->blend->active = blendOn;
        EXPECT_TRUE(Tell(kAnimEnd));
        if (blendOn) {
            EXPECT_EQ(Top(), 74) << "the blend controller ends the climb";
            gPlayer->blend->active = false;
            PLAYER_SetState(machine, 33, 0);
        } else {
            EXPECT_EQ(machine->BaseIndex(), 33);
            // On the ledge top behind her hands, as deep in as the room
            // probe looked (60): the north edge at y 0, the top toward -y.
            EXPECT_NEAR(player->position.z, kTop, 0.01f) << "she stands on the ledge top";
            EXPECT_NEAR(player->position.x, gPlayer->markupTargetPoint.x, 0.01f);
            EXPECT_NEAR(player->position.y, -60.0f, 0.01f) << "behind the edge, not over the wall";
            // Her collision proxy stands where she now stands, not where
            // she hung (it would drag her back through the ledge).
            ASSERT_NE(player->characterProxy, nullptr);
            const Vector& proxy = player->characterProxy->base;
            EXPECT_NEAR(proxy.x, player->position.x, 0.01f);
            EXPECT_NEAR(proxy.y, -60.0f, 0.01f);
            EXPECT_GE(proxy.z, kTop - 0.01f);
        }
        // The climb's exit let go of the ledge and the latch.
        EXPECT_EQ(gPlayer->transitionLatch, 0);
        EXPECT_EQ(gPlayer->climbPhase, 0);
        EXPECT_EQ(gPlayer->markupTarget, nullptr);
    }
}

// At the path's end a braced heroine leans into the end-of-edge pose; a
// free-hanging one cannot shimmy there and stays still.
TEST_F(LedgeHangTest, AtThePathEndOnlyABracedHangShowsTheEndPose) {
    struct Case {
        Block block;
        int32_t top;
        int32_t shimmyMode;
    } cases[] = {{Block::Walled, 68, 2}, {Block::Slab, 67, -1}};
    Start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.block == Block::Walled ? "braced" : "free hanging");
        SetBlock(c.block);
        HangAt(250.0f);
        Stick(0, 0.0f);
        Tell(kAnimEnd);
        ASSERT_EQ(Top(), 67);
        Stick(3, 1.0f);  // toward the end 50 away
        EXPECT_TRUE(Tell(kStickMessage));
        EXPECT_EQ(base()->limitFlags & kHangPathEnd, kHangPathEnd);
        EXPECT_EQ(Top(), c.top);
        if (c.top == 68) {
            EXPECT_EQ(static_cast<PlayerStateHangShimmy*>(object->top)->mode, c.shimmyMode);
        }
    }
}

// Dropping: the drop key falls at once, except while she looks up (unless
// the hold option let go) and while the transition latch is set, when the
// drop waits for the latch.
TEST_F(LedgeHangTest, TheDropWaitsForTheLatchAndIgnoresLookingUp) {
    Start();
    HangAt(0.0f);
    Stick(0, 0.0f);
    Tell(kAnimEnd);
    ASSERT_EQ(Top(), 67);
    Stick(1, 1.0f);  // toward the wall: she looks up
    Tell(kStickMessage);
    EXPECT_TRUE(Tell(kDropPressed, 0));
    EXPECT_EQ(machine->BaseIndex(), kHang) << "looking up she keeps her grip";
    EXPECT_TRUE(Tell(kDropPressed, 1));
    EXPECT_EQ(machine->BaseIndex(), kFall) << "the hold option's release drops her";

    HangAt(0.0f);
    PlayerStateMarkupHangA* b = base();
    ASSERT_NE(b, nullptr);
    gPlayer->transitionLatch = 1;
    PLAYER_HangRequestDrop(b);
    EXPECT_EQ(machine->BaseIndex(), kHang);
    EXPECT_EQ(gPlayer->stateTimers[12], b->localLimits[0]) << "re-armed with the drop delay";
    EXPECT_FALSE(PLAYER_HangRunPendingDrop(b)) << "the latch still holds";
    gPlayer->transitionLatch = 0;
    EXPECT_TRUE(PLAYER_HangRunPendingDrop(b));
    EXPECT_EQ(machine->BaseIndex(), kFall);
    for (int t = 12; t <= 15; ++t) EXPECT_EQ(gPlayer->stateTimers[t], 0.0f) << t;

    // With the hold option on, a hang entered without the hold key falls.
    GAMEVAR_Set(33, 1.0f, false);
    HangAt(0.0f);
    EXPECT_EQ(machine->BaseIndex(), kFall);
}

// Action 128 by the stick: pulled away from the wall a braced heroine jumps
// off backwards (kind 9), a free-hanging one does nothing; no room to climb
// but braced, she jumps up (kind 10).
TEST_F(LedgeHangTest, ActionUpJumpsOffOnlyWhenBraced) {
    struct Case {
        const char* what;
        Block block;
        int32_t quadrant;
        bool jumps;
        int32_t kind;
    } cases[] = {
        {"braced, stick away from the wall", Block::Walled, 2, true, 9},
        {"free hanging, stick away from the wall", Block::Slab, 2, false, 0},
    };
    Start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetBlock(c.block);
        HangAt(0.0f);
        PlayerStateMarkupHangA* b = base();
        ASSERT_NE(b, nullptr);
        PLAYER_HangRefresh(b);
        Stick(c.quadrant, 1.0f);
        gPlayer->jumpKind = 0;
        EXPECT_EQ(PLAYER_HangActionUp(b, true), c.jumps);
        EXPECT_EQ(machine->BaseIndex(), c.jumps ? kJump : kHang);
        if (c.jumps) {
            EXPECT_EQ(gPlayer->jumpKind, c.kind);
            // The edge's heading turned a quarter: she faces the wall (-y)
            // and jumps away from it backwards.
            EXPECT_NEAR(sinf(player->rotation.z), 0.0f, 1e-4f);
            EXPECT_NEAR(-cosf(player->rotation.z), -1.0f, 1e-4f);
        }
    }
}

// In a direct grab the carrier's pushes add up as the ground probe's records
// carry them (its delta); past 64 she lets go. Her probe's reach and depth
// in front of the delta take no part.
TEST_F(LedgeHangTest, TheDirectGrabAddsTheProbesCarrierPushes) {
    Start();
    HangAt(0.0f, 1, 4);  // a blend's grab: the direct one
    ASSERT_EQ(Top(), 69);
    ASSERT_TRUE(PLAYER_HangGrabIsDirect());
    gPlayer->transitionLatch = 1;  // no climb on a settled grab meanwhile
    GroundProbeRequest push{};
    push.up = 100.0f;
    push.reach = 60.0f;
    push.depth = 200.0f;
    push.slopeLimit = 0.7f;
    push.delta[0] = 2.0f;  // 32 pushes come to 64
    push.groundNormal = Vector(0.0f, 0.0f, 1.0f, 0.0f);
    push.found = kMsgGroundPlain.code;
    for (int32_t i = 1; i <= 32; ++i) {
        EXPECT_TRUE(Tell(kMsgGroundPlain, uintptr_t(&push)));
        ASSERT_EQ(machine->BaseIndex(), kHang) << "push " << i;
    }
    EXPECT_FLOAT_EQ(gPlayer->stateVector.x, 64.0f);
    EXPECT_EQ(gPlayer->stateVector.y, 0.0f);
    EXPECT_EQ(gPlayer->stateVector.z, 0.0f);
    EXPECT_TRUE(Tell(kMsgGroundPlain, uintptr_t(&push)));
    EXPECT_EQ(machine->BaseIndex(), kFall) << "the 33rd push takes her off the ledge";
}

using LedgeHangDataDeathTest = PlayerTest;

// Her hang shapes, and her shape in a flight to a grab, are records of her
// object's file: a slot pointing outside it ends the load naming the field.
TEST_F(LedgeHangDataDeathTest, AHangShapeOutsideTheFileEndsTheLoad) {
    struct Case {
        const char* object;
        uint32_t offset;
        const char* message;
    } cases[] = {
        {"nyra_alpine", 1872, "player tuning's braced hang shape lies outside"},
        {"nyra_desert", 1876, "player tuning's free hang shape lies outside"},
        {"nyra_jungle", 2624, "player tuning's grab flight shape lies outside"},
    };
    constexpr int32_t kBroken = 10;
    kit.objects = {worldtest::Object("crate", kCrate)};
    for (size_t n = 0; n < std::size(cases); ++n) {
        ObjectDesc object = PLAYERKIT_Object(cases[n].object, kBroken + int32_t(n));
        const uint32_t offset = cases[n].offset;
        object.dataBlock = [offset](SectionBuilder& b) {
            PlayerKitTuning bare;
            bare.proxyShapes = false;
            const uint32_t block = PLAYERKIT_PutTuning(b, bare);
            const uint32_t outside = 0x10;
            memcpy(b.At(block + offset), &outside, 4);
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
