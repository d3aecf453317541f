// Hanging from markup: the ledges near her, grabbing a ledge she walks into,
// her hands kept off a link's ends and corners, and where her hands go on a
// link of each kind.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <optional>

#include "player/blend/interpo_blend.h"
#include "player/markup/markup_search.h"
#include "player/markup_hang_geometry.h"
#include "player/markup/path_geometry.h"
#include "player/markup_reach.h"
#include "player/player_machine.h"
#include "player/player_probes.h"
#include "player/states/player_state.h"
#include "player/states/player_state_registry.h"
#include "tests/player/markup/markup_records_kit.h"
#include "tests/player/player_test_kit.h"
#include "world/instance/instance_messages.h"
#include "world/markup/markup.h"
#include "world/markup/markup_format.h"

namespace {

using markuptest::Records;
using markuptest::TuningPatch;
using namespace playertest;

constexpr uint32_t kLedge = 0x40000000;
constexpr uint32_t kHang = 0x40000;
constexpr uint32_t kDefaultReachSlot = 1464;  // a ledge's reach record

class HangGeometryTest : public PlayerTest {
public:
    ~HangGeometryTest() override {
        if (player && player->objectBlock) memcpy(player->objectBlock + kDefaultReachSlot, &savedSlot, 4);
        gMarkupSearchHolder = InstanceRef{};
        if (made && made == g_markupManager) MARKUP_Destroy(made);
    }
    // Her at the origin, heading 0 (she looks down -y), with a holder whose
    // links the searches scan.
    void Start() {
        Birth();
        holder = Born(Load(kCrate), Vector(0.0f, 0.0f, 0.0f));  // its frame is the world's
        INSTANCE_RefSet(&gMarkupSearchHolder, holder);
        player->position = Vector(0.0f, 0.0f, 0.0f);
        player->rotation.z = 0.0f;
        memcpy(&savedSlot, player->objectBlock + kDefaultReachSlot, 4);
        patch.emplace();  // over her own tuning, which her birth put in place
    }
    MarkupLink* Add(uint32_t flags, std::vector<Vector> points) {
        if (!g_markupManager) made = MARKUP_Create(2, 200);
        MARKUP_AddRecords(g_markupManager, &records.Line(flags, std::move(points)), 1, kMarkupAllKinds, holder);
        return g_markupManager->usedList.previous;
    }
    void UseReach(const PlayerMarkupReach* reach) {
        const uint32_t address = uint32_t(uintptr_t(reach));
        memcpy(player->objectBlock + kDefaultReachSlot, &address, 4);
    }

    Records records;
    MarkupManager* made = nullptr;
    Instance* holder = nullptr;
    uint32_t savedSlot = 0;
    std::optional<TuningPatch> patch;
    TuningPatch& tuning() { return *patch; }
};

TEST_F(HangGeometryTest, NearLedgesLieInTheHeightBandNearestFirstTheSquarerOneAhead) {
    Start();
    tuning().Set(kTuningLedgeBandLow, int16_t(50));
    tuning().Set(kTuningLedgeBandHigh, int16_t(200));
    tuning().Set(kTuningLedgeNearDistance, int16_t(300));
    // Ledges along x run across her (she looks down -y); the one along y
    // runs beside her.
    MarkupLink* across = Add(kLedge, {Vector(-100, 150, 100), Vector(100, 150, 100)});      // 150 off
    MarkupLink* beside = Add(kLedge, {Vector(-100, -200, 120), Vector(-100, 200, 120)});    // 100 off
    Add(kLedge, {Vector(-100, 50, 250), Vector(100, 50, 250)});     // too high above her
    Add(kLedge, {Vector(-100, -50, 30), Vector(100, -50, 30)});     // too low
    Add(kLedge, {Vector(-100, 400, 100), Vector(100, 400, 100)});   // too far
    Add(kHang, {Vector(-100, 20, 100), Vector(100, 20, 100)});      // no ledge kind
    NearLedgeResult best{}, second{};
    ASSERT_EQ(PLAYER_FindNearLedges(player, &best, &second), 2);
    // The nearer one runs beside her: the one across her comes first.
    EXPECT_EQ(best.link, across);
    EXPECT_EQ(second.link, beside);
    EXPECT_NEAR(best.point.y, 150.0f, 1e-3f);
    EXPECT_NEAR(best.point.x, 0.0f, 1e-3f);
    EXPECT_NEAR(second.point.x, -100.0f, 1e-3f);
    EXPECT_EQ(best.flags, kLedge);

    // The ledge she just dropped from is not offered again.
    gPlayer->prevMarkupLink = beside;
    gPlayer->prevMarkupState = 54;
    ASSERT_EQ(PLAYER_FindNearLedges(player, &best, &second), 1);
    EXPECT_EQ(best.link, across);
    gPlayer->prevMarkupState = 33;
    EXPECT_EQ(PLAYER_FindNearLedges(player, &best, &second), 2);
}

TEST_F(HangGeometryTest, NearLedgesOfAMovedHolderAreFoundWhereTheyAreNow) {
    Start();
    tuning().Set(kTuningLedgeBandLow, int16_t(50));
    tuning().Set(kTuningLedgeBandHigh, int16_t(200));
    tuning().Set(kTuningLedgeNearDistance, int16_t(300));
    // Its points lie 850 away and 400 down in the holder's frame; the
    // holder stands 1000 along y and 500 up, so the ledge is 150 off and
    // 100 above her.
    MarkupLink* moved = Add(kLedge, {Vector(-100, -850, -400), Vector(100, -850, -400)});
    Matrix& at = holder->matrices[0];
    at = MATH_IdentityMatrix;
    at.m[3][1] = 1000.0f;
    at.m[3][2] = 500.0f;
    NearLedgeResult best{}, second{};
    ASSERT_EQ(PLAYER_FindNearLedges(player, &best, &second), 1);
    EXPECT_EQ(best.link, moved);
    EXPECT_NEAR(best.point.y, 150.0f, 1e-3f);
    EXPECT_NEAR(best.point.z, 100.0f, 1e-3f);
    // Moved back where its points say, it is out of reach.
    at = MATH_IdentityMatrix;
    EXPECT_EQ(PLAYER_FindNearLedges(player, &best, &second), 0);
}

// A ledge whose line has lost its points (its link still counting the
// edges it had) holds no place near her: none is found and nothing is read
// past the empty line.
TEST_F(HangGeometryTest, ALedgeWithoutPointsIsNeverNear) {
    Start();
    tuning().Set(kTuningLedgeBandLow, int16_t(50));
    tuning().Set(kTuningLedgeBandHigh, int16_t(200));
    tuning().Set(kTuningLedgeNearDistance, int16_t(300));
    MarkupLink* ledge = Add(kLedge, {Vector(-100, 150, 100), Vector(100, 150, 100)});
    NearLedgeResult best{}, second{};
    ASSERT_EQ(PLAYER_FindNearLedges(player, &best, &second), 1);
    MarkupPolyline* line = ledge->record->polyline.Get();
    line->count = 0;
    EXPECT_EQ(PLAYER_FindNearLedges(player, &best, &second), 0);
    line->count = 2;
}

TEST_F(HangGeometryTest, WalkingIntoALedgeGrabsItAfterTheHoldTime) {
    Start();
    tuning().Set(kTuningStickTowardAngle, 360.0f);  // any stick heading
    tuning().Set(kTuningProbeHeightB, int16_t(0));
    PlayerMarkupReach reach{};
    reach.facingAngle = 120.0f;
    reach.maxDistance = 100.0f;
    reach.maxHeightGap = 50.0f;
    reach.releaseDistance = 300.0f;
    reach.holdStart = 10;
    reach.holdMinimum = 4;
    reach.holdFrames = 3;
    reach.flags = kReachGrabByWalking;
    UseReach(&reach);
    MarkupLink* ledge = Add(kLedge, {Vector(-200, -80, 40), Vector(200, -80, 40)});  // 80 before her
    g_gameTracker.timeMult = 1.0f;
    gPlayer->stickMagnitude = 1.0f;

    // The time asked shrinks from 10 by 2 a frame to 4 while she pushes:
    // frames 1 to 3 ask 8, 6, 4 of 1, 2, 3 held; frame 4 has held 4.
    struct Frame {
        float y;  // where she stands
        int32_t grabbed;
        float required;
    } frames[] = {
        {0.0f, 0, 8.0f}, {0.0f, 0, 6.0f}, {0.0f, 0, 4.0f}, {0.0f, 1, 4.0f},
        // Beyond the release distance the time asked starts over.
        {400.0f, 0, 10.0f},
        {0.0f, 0, 8.0f}, {0.0f, 1, 6.0f},
    };
    for (const Frame& f : frames) {
        player->position.y = f.y;
        EXPECT_EQ(PLAYER_CanGrabLink(ledge), f.grabbed) << "at " << f.y << " held " << ledge->holdTimer;
        EXPECT_FLOAT_EQ(ledge->holdRequired, f.required);
    }

    // Turned away, the hold starts over; with the stick at rest she does not
    // grab; too high or without the walking bit neither.
    player->rotation.z = 3.14159265f;
    EXPECT_EQ(PLAYER_CanGrabLink(ledge), 0);
    EXPECT_EQ(ledge->holdTimer, 0.0f);
    player->rotation.z = 0.0f;
    for (int i = 0; i < 12; ++i) PLAYER_CanGrabLink(ledge);
    gPlayer->stickMagnitude = 0.0f;
    EXPECT_EQ(PLAYER_CanGrabLink(ledge), 0);
    gPlayer->stickMagnitude = 1.0f;
    EXPECT_EQ(PLAYER_CanGrabLink(ledge), 1);
    reach.maxHeightGap = 39.0f;
    EXPECT_EQ(PLAYER_CanGrabLink(ledge), 0);
    reach.maxHeightGap = 50.0f;
    reach.flags = 0;
    EXPECT_EQ(PLAYER_CanGrabLink(ledge), 0);
}

TEST_F(HangGeometryTest, HandsKeepTheirMarginsAtEndsAndCorners) {
    Start();
    PlayerMarkupReach reach{};
    reach.margins[kReachMarginFirstEnd] = 10;
    reach.margins[kReachMarginLastEnd] = 20;
    reach.margins[kReachMarginTurnNegative] = 30;
    reach.margins[kReachMarginTurnPositive] = 40;
    MarkupLink* open = Add(kLedge, {Vector(0, 0, 0), Vector(100, 0, 0), Vector(200, 0, 0)});
    // A square walked counter-clockwise: every corner turns left.
    MarkupLink* loop = Add(kLedge | kMarkupClosed,
                           {Vector(0, 0, 0), Vector(100, 0, 0), Vector(100, 100, 0), Vector(0, 100, 0), Vector(0, 0, 0)});
    // The same square walked clockwise: every corner turns right.
    MarkupLink* back = Add(kLedge | kMarkupClosed,
                           {Vector(0, 0, 0), Vector(0, 100, 0), Vector(100, 100, 0), Vector(100, 0, 0), Vector(0, 0, 0)});
    MarkupLink* hangLoop = Add(kHang | kMarkupClosed,
                               {Vector(0, 0, 0), Vector(100, 0, 0), Vector(100, 100, 0), Vector(0, 100, 0), Vector(0, 0, 0)});
    struct Case {
        const char* what;
        const MarkupLink* link;
        int32_t edge;
        Vector first, second;
        const PlayerMarkupReach* record;
        float firstX, firstY, secondX, secondY;
    } cases[] = {
        {"open link, first edge: in from its start", open, 0, Vector(0, 0, 0), Vector(100, 0, 0), &reach, 10, 0, 100, 0},
        {"open link, last edge: in from its end", open, 1, Vector(100, 0, 0), Vector(200, 0, 0), &reach, 100, 0, 180, 0},
        {"left turns at both corners", loop, 0, Vector(0, 0, 0), Vector(100, 0, 0), &reach, 40, 0, 60, 0},
        {"left turns, last edge wraps", loop, 3, Vector(0, 100, 0), Vector(0, 0, 0), &reach, 0, 60, 0, 40},
        {"right turns at both corners", back, 1, Vector(0, 100, 0), Vector(100, 100, 0), &reach, 30, 100, 70, 100},
        {"corners only count on ledges", hangLoop, 0, Vector(0, 0, 0), Vector(100, 0, 0), &reach, 0, 0, 100, 0},
        {"no record, no margins", open, 0, Vector(0, 0, 0), Vector(100, 0, 0), nullptr, 0, 0, 100, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Vector first = c.first, second = c.second;
        PLAYER_ClampHandsToLink(c.link, c.edge, &first, &second, c.record);
        EXPECT_NEAR(first.x, c.firstX, 1e-3f);
        EXPECT_NEAR(first.y, c.firstY, 1e-3f);
        EXPECT_NEAR(second.x, c.secondX, 1e-3f);
        EXPECT_NEAR(second.y, c.secondY, 1e-3f);
    }
}

TEST_F(HangGeometryTest, HandPointsByKind) {
    Start();
    tuning().Set(kTuningHandForwardHang, int16_t(50));
    tuning().Set(kTuningHandDownHang, int16_t(30));
    tuning().Set(kTuningHandForwardRope, int16_t(5));
    tuning().Set(kTuningHandDownRope, int16_t(60));
    tuning().Set(kTuningHandForwardPole, int16_t(25));
    tuning().Set(kTuningHandDownPole, int16_t(15));
    tuning().Set(kTuningHandForwardLedge, int16_t(20));
    tuning().Set(kTuningProbeHeightB, int16_t(10));
    tuning().Set(kTuningHangReach, 150.0f);
    const Vector grab(100.0f, 200.0f, 300.0f);
    const Vector direction(6.0f, 8.0f, 99.0f);  // flattened and made unit: (0.6, 0.8)
    struct Case {
        uint32_t flags;
        uint8_t holdMode;
        Vector hands;
    } cases[] = {
        {kHang, 0, Vector(130, 240, 270)},
        {0x80000, 0, Vector(103, 204, 240)},
        {0x4000000, 0, Vector(115, 220, 285)},
        {0x2000000, 0, Vector(100, 200, 150)},  // straight down by the hang reach
        {0x1000000, 0, Vector(100, 200, 150)},
        {kLedge, 0, Vector(112, 216, 290)},
        {kLedge, 2, grab},                      // hold mode 2 keeps the grab point
        {0x2000, 0, grab},                      // no kind of hands
    };
    for (const Case& c : cases) {
        MarkupLink* link = Add(c.flags, {Vector(0, 0, 0), Vector(100, 0, 0)});
        gPlayer->holdMode = c.holdMode;
        Vector hands;
        PLAYER_GetHandPointForKind(&hands, grab, link, direction);
        EXPECT_NEAR(hands.x, c.hands.x, 1e-3f) << std::hex << c.flags;
        EXPECT_NEAR(hands.y, c.hands.y, 1e-3f) << std::hex << c.flags;
        EXPECT_NEAR(hands.z, c.hands.z, 1e-3f) << std::hex << c.flags;
    }
}

TEST_F(HangGeometryTest, NearestBarPointStaysOnTheBarAndBelowItsTop) {
    Start();
    // A level bar centred at (0, 0, 100) reaching to x 100 (and as far the
    // other way); an upright one centred at height 100 reaching to 200. A
    // bar's third point sets its normal; on its end it moves nothing.
    MarkupLink* level = Add(0x400000, {Vector(0, 0, 100), Vector(100, 0, 100), Vector(100, 0, 100)});
    MarkupLink* upright = Add(0x400000, {Vector(0, 0, 100), Vector(0, 0, 200), Vector(0, 0, 200)});
    ASSERT_EQ(level->edgeCount, 1);
    struct Case {
        const char* what;
        const MarkupLink* link;
        Vector from, expected;
    } cases[] = {
        {"level: straight across from her", level, Vector(30, 50, 0), Vector(30, 0, 100)},
        {"level: past its end", level, Vector(250, -20, 400), Vector(100, 0, 100)},
        {"level: past the other end", level, Vector(-300, 10, 100), Vector(-100, 0, 100)},
        {"upright: at her height", upright, Vector(10, 10, 150), Vector(0, 0, 150)},
        {"upright: above its top", upright, Vector(5, 0, 300), Vector(0, 0, 200)},
        {"upright: below its far end", upright, Vector(5, 0, -50), Vector(0, 0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Vector out;
        MARKUP_GetNearestBarPoint(&out, c.link, c.from);
        EXPECT_NEAR(out.x, c.expected.x, 1e-3f);
        EXPECT_NEAR(out.y, c.expected.y, 1e-3f);
        EXPECT_NEAR(out.z, c.expected.z, 1e-3f);
    }
}

TEST_F(HangGeometryTest, HangLedgeIsTheFirstLedgeBehindAndBelowHer) {
    Start();
    tuning().Set(kTuningLedgeBandLow, int16_t(50));
    tuning().Set(kTuningLedgeBandHigh, int16_t(200));
    tuning().Set(kTuningLedgeNearDistance, int16_t(100));
    // She looks down -y: a ledge she backs onto lies toward +y.
    Add(kLedge, {Vector(-100, -40, -100), Vector(100, -40, -100)});  // in front of her
    Add(kLedge, {Vector(-100, 40, -20), Vector(100, 40, -20)});      // too little below
    Add(kLedge, {Vector(-100, 150, -100), Vector(100, 150, -100)});  // too far
    Add(kHang, {Vector(-100, 30, -100), Vector(100, 30, -100)});     // no ledge
    MarkupLink* first = Add(kLedge, {Vector(-100, 40, -100), Vector(100, 40, -100)});
    MarkupLink* later = Add(kLedge, {Vector(-100, 20, -120), Vector(100, 20, -120)});
    NearLedgeResult hang{};
    ASSERT_TRUE(PLAYER_FindHangLedge(player, &hang));
    EXPECT_EQ(hang.link, first);  // the first in order, not the nearest
    EXPECT_NEAR(hang.point.x, 0.0f, 1e-3f);
    EXPECT_NEAR(hang.point.y, 40.0f, 1e-3f);
    EXPECT_NEAR(hang.point.z, -100.0f, 1e-3f);
    EXPECT_NEAR(hang.position, 0.5f, 1e-4f);
    // The edge runs along +x; turned a quarter clockwise it points at her.
    EXPECT_NEAR(hang.edgeDirection.x, 0.0f, 1e-4f);
    EXPECT_NEAR(hang.edgeDirection.y, -1.0f, 1e-4f);
    EXPECT_EQ(hang.flags, kLedge);

    // Just dropped from it: the next one is taken.
    gPlayer->prevMarkupLink = first;
    gPlayer->prevMarkupState = 55;
    ASSERT_TRUE(PLAYER_FindHangLedge(player, &hang));
    EXPECT_EQ(hang.link, later);
    // Turned round, both lie in front of her.
    gPlayer->prevMarkupState = -1;
    player->rotation.z = 3.14159265f;
    player->matrices[0] = MATH_IdentityMatrix;
    player->matrices[0].m[0][0] = -1.0f;
    player->matrices[0].m[1][1] = -1.0f;
    EXPECT_FALSE(PLAYER_FindHangLedge(player, &hang));
}

TEST_F(HangGeometryTest, RootHangsHerHandOffsetBelowTheHeldPoint) {
    Start();
    MarkupLink* ledge = Add(kLedge, {Vector(0, 0, 100), Vector(100, 0, 100), Vector(100, 100, 100)});
    gPlayer->markupTarget = ledge;
    gPlayer->markupTargetParam = 1.25f;
    gPlayer->handOffset = Vector(0.0f, 10.0f, 150.0f);
    // Her root turned a quarter turn anticlockwise: her +y points along -x.
    Matrix& root = player->matrices[0];
    root = MATH_IdentityMatrix;
    root.m[0][0] = 0.0f, root.m[0][1] = 1.0f;
    root.m[1][0] = -1.0f, root.m[1][1] = 0.0f;
    Vector hands(999.0f, 999.0f, 999.0f), rootPoint;
    PLAYER_RootForHandPoint(&rootPoint, &hands);
    EXPECT_NEAR(hands.x, 100.0f, 1e-3f);  // a quarter along the second edge
    EXPECT_NEAR(hands.y, 25.0f, 1e-3f);
    EXPECT_NEAR(hands.z, 100.0f, 1e-3f);
    EXPECT_NEAR(rootPoint.x, 110.0f, 1e-3f);
    EXPECT_NEAR(rootPoint.y, 25.0f, 1e-3f);
    EXPECT_NEAR(rootPoint.z, -50.0f, 1e-3f);

    // Holding nothing, the hand point stays.
    gPlayer->markupTarget = nullptr;
    hands = Vector(1.0f, 2.0f, 3.0f);
    PLAYER_RootForHandPoint(&rootPoint, &hands);
    EXPECT_NEAR(hands.x, 1.0f, 1e-6f);
    EXPECT_NEAR(rootPoint.x, 11.0f, 1e-3f);
    EXPECT_NEAR(rootPoint.z, -147.0f, 1e-3f);
}

TEST_F(HangGeometryTest, AttachingToAHangLinkKeepsTheEdgeOfItsPlace) {
    Start();
    // An open L: (0,0)-(100,0), then (100,0)-(100,100), at height 100.
    MarkupLink* ledge = Add(kHang, {Vector(0, 0, 100), Vector(100, 0, 100), Vector(100, 100, 100)});
    struct Case {
        float place;
        float x, y;  // her hands on the ledge
    } cases[] = {
        {0.5f, 50.0f, 0.0f},     // halfway along the first edge
        {1.25f, 100.0f, 25.0f},  // a quarter along the second
        {1.0f, 100.0f, 0.0f},    // the corner, from the second edge's start
        {-0.3f, 0.0f, 0.0f},     // before the start: its first point
        {2.5f, 100.0f, 100.0f},  // past the last edge: held short of its end
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.place);
        gPlayer->markupTarget = nullptr;
        gPlayer->markupLink = ledge;
        gPlayer->markupLinkParam = c.place;
        PLAYER_GetMarkupAttachPoint(Vector(0.0f, 0.0f, 0.0f), 0.0f);
        ASSERT_EQ(gPlayer->markupTarget, ledge);
        Vector hands, rootPoint;
        PLAYER_RootForHandPoint(&rootPoint, &hands);
        EXPECT_NEAR(hands.x, c.x, 0.02f);
        EXPECT_NEAR(hands.y, c.y, 0.02f);
        EXPECT_NEAR(hands.z, 100.0f, 1e-3f);
    }
}

TEST_F(HangGeometryTest, MovingAlongTheHeldLinkCrossesEdgeEnds) {
    Start();
    g_gameTracker.timeMult = 1.0f;
    // An open L of two edges of 100 and a closed square walked anticlockwise.
    MarkupLink* open = Add(kLedge, {Vector(0, 0, 0), Vector(100, 0, 0), Vector(100, 100, 0)});
    MarkupLink* loop = Add(kLedge | kMarkupClosed,
                           {Vector(0, 0, 0), Vector(100, 0, 0), Vector(100, 100, 0), Vector(0, 100, 0), Vector(0, 0, 0)});
    MarkupLink* other = Add(kLedge, {Vector(0, 0, 50), Vector(0, 0, 150), Vector(0, 0, 250)});
    PathEvent toOther{};
    toOther.link = other;
    toOther.parameter = 1.5f;
    PlayerState* top = static_cast<PlayerState*>(g_playerStateMachine->context->top);
    ASSERT_NE(top, nullptr);
    struct Case {
        const char* what;
        MarkupLink* link;
        float place;
        Vector motion;
        Vector carried;
        int32_t word;
        const PathEvent* pending;
        const MarkupLink* heldAfter;
        float placeAfter;
    } cases[] = {
        {"within the edge", open, 0.5f, Vector(20, 0, 0), Vector(), 0, nullptr, open, 0.7f},
        {"onto the next edge", open, 0.9f, Vector(30, 0, 0), Vector(), 0, nullptr, open, 1.2f},
        {"stops at the open end", open, 1.9f, Vector(0, 30, 0), Vector(), 0, nullptr, open, 1.999999f},
        {"stops at the open start", open, 0.1f, Vector(-30, 0, 0), Vector(), 0, nullptr, open, 0.0f},
        {"back round the closed start", loop, 0.1f, Vector(-30, 0, 0), Vector(), 0, nullptr, loop, 3.8f},
        {"on round the closed end", loop, 3.9f, Vector(0, -30, 0), Vector(), 0, nullptr, loop, 0.2f},
        {"the carrier's motion is not hers", open, 0.5f, Vector(20, 0, 0), Vector(20, 0, 0), 0, nullptr, open, 0.5f},
        {"a forward state never steps back", open, 0.05f, Vector(-10, 0, 0), Vector(), 1, nullptr, open, 0.0f},
        {"a backward state stays within", open, 0.5f, Vector(20, 0, 0), Vector(), 2, nullptr, open, 0.7f},
        {"too small a step is not stored", open, 0.5f, Vector(0.05f, 0, 0), Vector(), 0, nullptr, open, 0.5f},
        {"the pending link takes over at the end", open, 0.9f, Vector(30, 0, 0), Vector(), 0, &toOther, other, 1.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        gPlayer->markupTarget = c.link;
        gPlayer->markupTargetParam = c.place;
        const int32_t edge = int32_t(c.place);
        Vector a, b;
        MARKUP_GetEdgeEnds(c.link, edge, &a, &b);
        const float f = c.place - float(edge);
        gPlayer->markupTargetPoint = Vector(a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f, a.z + (b.z - a.z) * f);
        gPlayer->markupTargetNormal = Vector((b.x - a.x) / 100.0f, (b.y - a.y) / 100.0f, 0.0f, 0.0f);
        gPlayer->carrierMotion = c.carried;
        top->directionWord = c.word;
        player->previousPosition = gPlayer->markupTargetPoint;
        player->position = Vector(gPlayer->markupTargetPoint.x + c.motion.x, gPlayer->markupTargetPoint.y + c.motion.y,
                                  gPlayer->markupTargetPoint.z + c.motion.z);
        PLAYER_MoveAlongHeldLink(0, c.pending);
        EXPECT_EQ(gPlayer->markupTarget, c.heldAfter);
        EXPECT_NEAR(gPlayer->markupTargetParam, c.placeAfter, 1e-4f);
    }
    top->directionWord = 0;
    gPlayer->carrierMotion = Vector();

    // Mode 2 takes the pending place over and puts her on it where she is.
    gPlayer->markupTarget = open;
    gPlayer->markupTargetParam = 0.5f;
    player->position = Vector(30, 0, 180);
    PLAYER_MoveAlongHeldLink(2, &toOther);
    EXPECT_EQ(gPlayer->markupTarget, other);
    EXPECT_NEAR(gPlayer->markupTargetParam, 1.3f, 1e-4f);
    EXPECT_NEAR(gPlayer->markupTargetPoint.z, 180.0f, 1e-3f);
}

TEST_F(HangGeometryTest, AHeldLinkCarriesHerWithItsOwner) {
    Start();
    g_gameTracker.timeMult = 1.0f;
    ASSERT_NE(holder->previousMatrices, nullptr);
    // The holder's ledge along x at its origin; she hangs halfway along it.
    MarkupLink* ledge = Add(kLedge, {Vector(0, 0, 0), Vector(100, 0, 0)});
    holder->matrices[0] = MATH_IdentityMatrix;
    holder->previousMatrices[0] = MATH_IdentityMatrix;
    gPlayer->markupTarget = ledge;
    gPlayer->markupTargetParam = 0.5f;
    gPlayer->markupTargetPoint = Vector(50, 0, 0);
    gPlayer->markupTargetAngle = 0.0f;
    gPlayer->carrierMotion = Vector();
    player->position = Vector(50, 20, -100);
    player->rotation.z = 0.0f;
    const Vector rootBefore(player->matrices[0].m[3][0], player->matrices[0].m[3][1], player->matrices[0].m[3][2]);

    // The holder turns a quarter turn anticlockwise about its origin.
    Matrix& now = holder->matrices[0];
    now.m[0][0] = 0.0f, now.m[0][1] = 1.0f;
    now.m[1][0] = -1.0f, now.m[1][1] = 0.0f;
    PLAYER_FollowHeldLink(true, false, nullptr);
    // (50, 20) turned a quarter round the origin is (-20, 50).
    EXPECT_NEAR(player->position.x, -20.0f, 1e-3f);
    EXPECT_NEAR(player->position.y, 50.0f, 1e-3f);
    EXPECT_NEAR(player->position.z, -100.0f, 1e-3f);
    EXPECT_NEAR(player->rotation.z, 3.14159265f / 2.0f, 1e-4f);
    EXPECT_NEAR(gPlayer->markupTargetParam, 0.5f, 1e-4f);
    EXPECT_NEAR(gPlayer->markupTargetPoint.x, 0.0f, 1e-3f);
    EXPECT_NEAR(gPlayer->markupTargetPoint.y, 50.0f, 1e-3f);
    EXPECT_NEAR(gPlayer->markupTargetNormal.y, 1.0f, 1e-4f);  // the edge now runs along +y
    // Her body moved with her.
    EXPECT_NEAR(player->matrices[0].m[3][0] - rootBefore.x, -70.0f, 1e-3f);
    EXPECT_NEAR(player->matrices[0].m[3][1] - rootBefore.y, 30.0f, 1e-3f);

    // Not following the owner, she only slides along the edge: 30 of 100.
    holder->previousMatrices[0] = now;
    player->position = Vector(-20, 30, -100);
    PLAYER_FollowHeldLink(false, false, nullptr);
    EXPECT_NEAR(player->position.y, 30.0f, 1e-3f);
    EXPECT_NEAR(gPlayer->markupTargetParam, 0.3f, 1e-4f);
    // Past the end she stops at it.
    player->position = Vector(-20, 130, -100);
    PLAYER_FollowHeldLink(false, false, nullptr);
    EXPECT_NEAR(gPlayer->markupTargetParam, 0.999999f, 1e-6f);
}

TEST_F(HangGeometryTest, WantedHeadingByMotionMode) {
    Start();
    const int32_t savedMode = gPlayerMotionMode;
    constexpr float kPi = 3.14159265f;
    player->rotation.z = 1.0f;
    gPlayer->heading = 2.5f;
    gPlayer->stickMagnitude = 0.0f;
    struct Case {
        int32_t mode;
        float heading;
        bool blendActive;
        float wanted;
    } cases[] = {
        {4, 1.0f, false, 1.0f + kPi},
        {12, 4.0f, false, 4.0f + kPi - 2.0f * kPi},
        {7, 1.0f, false, 1.0f + kPi / 2.0f},
        {8, 0.2f, false, 0.2f - kPi / 2.0f + 2.0f * kPi},
        {16, 1.0f, false, 1.0f + kPi},  // the stick at rest
        {21, 1.0f, false, 2.5f},
        {24, 1.0f, false, 1.0f},
        {3, 1.0f, false, 1.0f},
        {3, 1.0f, true, 0.3f},  // the blend controller turns her
    };
    ASSERT_NE(gPlayer->blend, nullptr);
    const bool wasActive = gPlayer->blend->active;
    const float blendHeading = gPlayer->blend->heading;
    gPlayer->blend->heading = 0.3f;
    for (const Case& c : cases) {
        gPlayerMotionMode = c.mode;
        player->rotation.z = c.heading;
        gPlayer->blend->active = c.blendActive;
        EXPECT_NEAR(PLAYER_GetWantedHeading(), c.wanted, 1e-4f) << "mode " << c.mode;
    }
    gPlayer->blend->active = wasActive;
    gPlayer->blend->heading = blendHeading;
    gPlayerMotionMode = savedMode;
}

}  // namespace

// The kit's reach records land in her data block where the kind's slot
// points: a rope's and a ledge's records are found by their links' kinds,
// and a kind given none is out of reach.
TEST_F(HangGeometryTest, TheKitsReachRecordsAreFoundByTheirLinksKinds) {
    PlayerKitTuning tuning;
    PlayerKitMarkupReach rope, fallback;
    rope.kind = 0x80000;
    rope.record.maxDistance = 123.0f;
    rope.record.flags = kReachGrabByWalking;
    fallback.kind = 0;  // no kind of its own: the default slot, which ledges use
    fallback.record.maxDistance = 45.0f;
    tuning.markupReach = {rope, fallback};
    Birth(tuning);
    ASSERT_NE(player, nullptr);
    struct Case {
        uint32_t flags;
        float maxDistance;  // 0: no record
    } cases[] = {{0x80000, 123.0f}, {kLedge, 45.0f}, {kHang, 0.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.flags);
        MarkupLink link{};
        link.flags = c.flags;
        const PlayerMarkupReach* reach = PLAYER_GetReachRecord(&link);
        if (c.maxDistance == 0.0f) {
            EXPECT_EQ(reach, nullptr);
            continue;
        }
        ASSERT_NE(reach, nullptr);
        EXPECT_EQ(reach->maxDistance, c.maxDistance);
        // It lies inside her object's file, not in the kit's own memory.
        const uint8_t* at = reinterpret_cast<const uint8_t*>(reach);
        EXPECT_GT(at, player->objectBlock);
    }
}
