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
#include "player/markup_reach.h"
#include "tests/player/markup/markup_records_kit.h"
#include "tests/player/player_test_kit.h"
#include "world/instance/instance_messages.h"
#include "world/markup/markup.h"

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

}  // namespace
