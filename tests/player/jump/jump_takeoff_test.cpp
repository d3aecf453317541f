// The take-off (local 37) on the kit's heroine with the real markup: what
// its messages do, the launch at its end (the standing jump that becomes a
// running one, a moving target met where it has got to), the early-root
// choice of the launch solve, the alignment segment, and the hand margins
// of the link's own kind.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/math/angles.h"
#include "player/blend/interpo_blend.h"
#include "player/ledge_sweep.h"
#include "player/markup_reach.h"
#include "player/player_machine.h"
#include "player/player_probes.h"
#include "player/states/jump_takeoff.h"
#include "tests/player/jump/jump_markup_kit.h"
#include "tests/player/markup/markup_records_kit.h"
#include "world/instance/instance.h"
#include "ui/debug/debug_menu_items.h"

namespace {

using namespace jumptest;

constexpr int32_t kTakeoff = 37;
constexpr int32_t kFlight = 1;

class JumpTakeoffTest : public LedgeSweepTest {
public:
    ~JumpTakeoffTest() override { g_debugMenuSwitches.playerDebug = savedDebug; }
    void Ready() {
        Start();
        machine->localFactoryTable[kTakeoff] = g_playerLocalFactories[kTakeoff];
        gPlayer->markupTarget = nullptr;
        savedDebug = g_debugMenuSwitches.playerDebug;
    }
    PlayerStateJumpTakeoff* Takeoff() {
        return object->top && object->top->index == kTakeoff ? static_cast<PlayerStateJumpTakeoff*>(object->top)
                                                              : nullptr;
    }
    bool Tell(uint32_t code, uintptr_t data = 0) {
        StateMessage m{code, data};
        StateRunning running(object->top);
        return object->top->HandleMessage(object, &m) == nullptr;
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
    uint32_t savedDebug = 0;
};

// What the take-off does with each message, by jump kind: 85 makes a
// running jump kind 20 and is handed on to the next state once; 116 makes
// it kind 19; other kinds keep theirs; the contacts are swallowed and an
// unknown message goes on.
TEST_F(JumpTakeoffTest, MessagesChangeTheKindOfARunningJumpOnly) {
    struct Case {
        int32_t kind;
        uint32_t code;
        bool consumed;
        int32_t kindAfter;
        int32_t requeued;  // how many times the press waits for the next drain
    };
    const Case cases[] = {
        {1, 0x80000055, true, 20, 1}, {2, 0x80000055, true, 2, 1},  {1, 0x80000074, true, 19, 0},
        {3, 0x80000074, true, 3, 0},  {1, 0x80000053, true, 1, 0},  {1, 0x20000055, true, 1, 0},
        {1, 0x4010403, true, 1, 0},   {1, 0x4000001, true, 1, 0},   {1, 0x80000056, false, 1, 0},
    };
    Ready();
    for (const Case& c : cases) {
        gPlayer->jumpKind = c.kind;
        Base(kTakeoff);
        ASSERT_NE(Takeoff(), nullptr);
        MSG_QueueClear(&object->pending);
        EXPECT_EQ(c.consumed, Tell(c.code)) << std::hex << c.code;
        EXPECT_EQ(c.kindAfter, gPlayer->jumpKind) << std::hex << c.code << " kind " << std::dec << c.kind;
        int32_t waiting = 0;
        for (uint32_t code : Codes(object->pending)) waiting += code == c.code;
        EXPECT_EQ(c.requeued, waiting) << std::hex << c.code;
        EXPECT_EQ(kTakeoff, object->top->index) << "nothing here launches";
    }
    MSG_QueueClear(&object->pending);
}

TEST_F(JumpTakeoffTest, TheHeadingQueryAnswersTheJumpsHeading) {
    Ready();
    gPlayer->jumpKind = 1;
    Base(kTakeoff);
    gPlayer->grabHeading = 1.25f;
    float answer = -1.0f;
    EXPECT_TRUE(Tell(0x40092, uintptr_t(&answer)));
    EXPECT_EQ(1.25f, answer);
    EXPECT_TRUE(Tell(0x40092, 0)) << "no word to write: still consumed, nothing written";
}

// The animation's launch event, and a plain-launch kind at once, end the
// take-off in the flight; her place then is where the take-off ended.
TEST_F(JumpTakeoffTest, TheLaunchEventOrAPlainKindEntersTheFlight) {
    Ready();
    for (uint32_t event : {0x8000000u, 0x8000005u}) {
        gPlayer->jumpKind = 1;
        Base(kTakeoff);
        player->position = Vector(5, 6, 7);
        EXPECT_TRUE(Tell(event));
        EXPECT_TRUE(Entered(kFlight)) << std::hex << event;
        EXPECT_EQ(7.0f, gPlayer->takeoffEndPoint.z);
    }
    player->position = Vector(0, 0, 0);
    gPlayer->jumpKind = 18;
    Base(kTakeoff);
    Process();
    EXPECT_TRUE(Entered(kFlight)) << "kind 18 relaunches at once";

    gPlayer->jumpKind = 1;
    Base(kTakeoff);
    Process();
    EXPECT_EQ(kTakeoff, object->top->index) << "a running jump waits for its event";
    g_debugMenuSwitches.playerDebug |= 0x400;
    Process();
    EXPECT_TRUE(Entered(kFlight)) << "without jump compression it launches at once";
}

// A standing jump without a target, the stick more than half over at the
// launch: she turns to the stick and it becomes a running jump, whose
// record's launch (forward 21 for kind 1 in the kit, against 22 for kind
// 2) she then takes, unless jump compression is off.
TEST_F(JumpTakeoffTest, AStandingJumpWithTheStickOverBecomesARunningOne) {
    struct Case {
        float stick;
        bool compressionOff;
        int32_t kind;
        float heading;
        float forward;
    };
    const float stickHeading = 2.0f;
    const Case cases[] = {
        {0.6f, false, 1, stickHeading, 21.0f},
        {0.5f, false, 2, 0.0f, 22.0f},  // not more than half
        {0.6f, true, 2, stickHeading, 22.0f},
    };
    Ready();
    for (const Case& c : cases) {
        player->rotation.z = 0.0f;
        machine->stick.deflection = 0.0f;
        gPlayer->jumpKind = 2;
        Base(kTakeoff);
        ASSERT_EQ(0u, gPlayer->grabKind) << "no markup: no target";
        machine->stick.deflection = c.stick;
        machine->stick.heading = stickHeading;
        g_debugMenuSwitches.playerDebug = c.compressionOff ? 0x400 : 0;
        PLAYER_LaunchJump(Takeoff(), object);
        EXPECT_TRUE(Entered(kFlight));
        EXPECT_EQ(c.kind, gPlayer->jumpKind) << c.stick;
        EXPECT_NEAR(c.heading, player->rotation.z, 1e-6f) << c.stick;
        EXPECT_NEAR(-c.forward, gPlayer->launchVelocity.y, 1e-4f) << c.stick;
    }
    machine->stick.deflection = 0.0f;
}

// A moving target has moved on by its velocity times the frames of the
// take-off; the launch is solved again from where she stands so that she
// meets it there at the planned time (flight of constant horizontal speed
// under gravity, checked by carrying her along it).
TEST_F(JumpTakeoffTest, AMovingTargetIsMetWhereItHasGot) {
    Ready();
    gPlayer->jumpKind = 1;
    Base(kTakeoff);
    PlayerStateJumpTakeoff* state = Takeoff();
    ASSERT_NE(state, nullptr);
    state->timer = 4.0f;
    player->position = Vector(10, 20, 0);
    gPlayer->flightTime = 8.0f;
    gPlayer->grabKind = kLedge;
    gPlayer->grabTargetMoving = 1;
    gPlayer->grabPointVelocity = Vector(2, -1, 0.5f);
    gPlayer->grabPoint = Vector(0, -200, 150);
    gPlayer->hangPoint = Vector(0, -190, 60);
    gPlayer->grabHeading = 0.7f;
    PLAYER_LaunchJump(state, object);
    EXPECT_TRUE(Entered(kFlight));
    // Four frames of (2, −1, 0.5).
    EXPECT_NEAR(8.0f, gPlayer->hangPoint.x, 1e-4f);
    EXPECT_NEAR(-194.0f, gPlayer->hangPoint.y, 1e-4f);
    EXPECT_NEAR(62.0f, gPlayer->hangPoint.z, 1e-4f);
    EXPECT_NEAR(-204.0f, gPlayer->grabPoint.y, 1e-4f);
    ASSERT_EQ(8.0f, gPlayer->flightTime);
    Vector w;
    MATH_RotateXY(&w, gPlayer->launchVelocity, gPlayer->grabHeading);
    const float t = gPlayer->flightTime;
    EXPECT_NEAR(8.0f, 10.0f + w.x * t, 1e-3f);
    EXPECT_NEAR(-194.0f, 20.0f + w.y * t, 1e-3f);
    EXPECT_NEAR(62.0f, w.z * t + 0.5f * kGravity * t * t, 1e-3f);
    EXPECT_EQ(nullptr, gPlayer->carrier);
}

// The early root of the launch solve goes by the jump's target (the link
// the search stored), not by the path markup she walks on.
TEST_F(JumpTakeoffTest, TheEarlyRootGoesByTheJumpsTarget) {
    Ready();
    MarkupLink hangBar{}, rope{}, ledge{};
    hangBar.flags = 0x40000;
    rope.flags = 0x80000;
    ledge.flags = kLedge;
    struct Case {
        int32_t kind;
        MarkupLink* target;
        uint8_t storedRoot;
        Vector d;
        bool early;
    };
    const Case cases[] = {
        {2, nullptr, 0, Vector(0, 10, 100), false},        // a standing jump never
        {10, nullptr, 0, Vector(0, 10, 201), true},        // a drop down when far above
        {10, nullptr, 0, Vector(0, 10, 200), false},
        {1, &hangBar, 1, Vector(0, 300, 10), true},        // as the search found it
        {1, &hangBar, 0, Vector(0, 10, 300), false},
        {1, &rope, 0, Vector(0, 10, 300), false},          // never for a rope
        {1, &ledge, 0, Vector(30, 40, 51), true},          // higher than it is far
        {1, &ledge, 0, Vector(30, 40, 49), false},
        {1, nullptr, 0, Vector(30, 40, 51), true},
    };
    for (const Case& c : cases) {
        gPlayer->jumpKind = 1;
        gPlayer->grabMarkup = c.target;
        gPlayer->markupReach = c.storedRoot;
        // The path markup she stands on is a rope: it must not decide.
        gPlayer->markupLink = &rope;
        EXPECT_EQ(c.early, PLAYER_IsReachableByJump(c.kind, c.d))
            << c.kind << " " << (c.target ? c.target->flags : 0) << " " << c.d.z;
    }
    gPlayer->grabMarkup = nullptr;
    gPlayer->markupLink = nullptr;
}

TEST_F(JumpTakeoffTest, TheAlignmentSegmentIsTheHandsForHangsAndPoints) {
    struct Case {
        uint32_t kind;
        int32_t grabClass;
        bool hands;
    };
    const Case cases[] = {
        {kLedge, 2, true}, {kLedge, 1, false}, {kLedge, 3, false}, {0x40000, 0, true},
        {0x20000000, 0, true}, {0x80000, 2, false}, {0, 2, false},
    };
    Ready();
    const int32_t hands = g_playerTuningBlock.Get(kTuningHandSegmentB);
    ASSERT_NE(83, hands) << "the kit's hand segment must differ from the root's";
    for (const Case& c : cases) {
        gPlayer->grabKind = c.kind;
        gPlayer->grabClass = c.grabClass;
        EXPECT_EQ(c.hands ? hands : 83, PLAYER_GetJumpAlignSegment()) << std::hex << c.kind;
    }
}

// A link carrying two kind bits takes the hand margins of the kind it
// counts as (here the first hang kind), not the default record a lookup by
// its whole flag word lands on: the first hand moves in by that margin.
TEST_F(JumpTakeoffTest, HandsKeepTheMarginsOfTheLinksKind) {
    Ready();
    constexpr uint32_t kHangSlot = 1496;  // the reach record of kind 0x1000000
    alignas(16) uint8_t kindReach[72] = {};
    const uint16_t margins[4] = {10, 10, 0, 0};
    memcpy(kindReach + 64, margins, sizeof margins);
    uint32_t saved = 0;
    memcpy(&saved, player->objectBlock + kHangSlot, 4);
    const uint32_t address = uint32_t(uintptr_t(kindReach));
    memcpy(player->objectBlock + kHangSlot, &address, 4);
    // The default record (reach) has no margins.
    MarkupLink* link = AddLine(0x1000000 | 0x40000, {Vector(0, -100, 50), Vector(100, -100, 50)});
    Vector low, high, first, second;
    ASSERT_TRUE(LEDGE_GetCandidateGeometry(&low, &high, &first, &second, link, 0));
    EXPECT_NEAR(10.0f, first.x, 1e-4f);
    EXPECT_NEAR(90.0f, second.x, 1e-4f);
    EXPECT_EQ(0.0f, low.x) << "the edge itself stays whole";
    memcpy(player->objectBlock + kHangSlot, &saved, 4);
}

// The late search reaches from her hand 100 ahead and 50 up. A ledge
// across her way 60 ahead and 35 above the hand lies 500/√12500 = 4.47 off
// that reach (in the upright plane of the reach: |(−60)(50) − (35)(−100)|
// over its length); she must face its open side, be within the tuning's
// distance of it and not have dropped too far.
TEST_F(JumpTakeoffTest, ALateLedgeIsTheNearestOneSheFacesWithinReach) {
    struct Case {
        const char* what;
        bool facingEdge;
        float limit;
        float dropped;
        bool found;
    };
    const Case cases[] = {
        {"ahead and facing", true, 30.0f, 0.0f, true},
        {"its back to her", false, 30.0f, 0.0f, false},
        {"farther than the limit", true, 4.0f, 0.0f, false},
        {"dropped too far", true, 30.0f, 300.0f, false},
    };
    Ready();
    markuptest::TuningPatch patch;
    patch.Set(TuningField<float>{2680}, 100.0f);
    patch.Set(TuningField<float>{2684}, 50.0f);
    patch.Set(TuningField<float>{176}, 200.0f);
    player->rotation.z = 0.0f;
    const Matrix* hand = INSTANCE_SegmentMatrixAt(player, 1, nullptr);
    ASSERT_NE(hand, nullptr);
    const Vector h = hand->Row(3);
    const float y = h.y - 60.0f, z = h.z + 35.0f;
    MarkupLink* facing = nullptr;
    MarkupLink* away = nullptr;
    for (const Case& c : cases) {
        if (c.facingEdge && !facing) facing = AddLine(kLedge, {Vector(h.x + 100, y, z), Vector(h.x - 100, y, z)});
        if (!c.facingEdge && !away) {
            MARKUP_RemoveRecords(g_markupManager, facing->record, 1, nullptr);
            facing = nullptr;
            away = AddLine(kLedge, {Vector(h.x - 100, y, z), Vector(h.x + 100, y, z)});
        }
        if (c.facingEdge && away) {
            MARKUP_RemoveRecords(g_markupManager, away->record, 1, nullptr);
            away = nullptr;
            facing = AddLine(kLedge, {Vector(h.x + 100, y, z), Vector(h.x - 100, y, z)});
        }
        patch.Set(TuningField<float>{2688}, c.limit);
        gPlayer->fallStartHeight = player->position.z + c.dropped;
        LateLedge late{};
        ASSERT_EQ(c.found, PLAYER_FindLateLedge(&late)) << c.what;
        if (!c.found) continue;
        EXPECT_EQ(facing, late.link) << c.what;
        EXPECT_EQ(0, late.edge);
        EXPECT_NEAR(500.0f / sqrtf(12500.0f), late.distance, 1e-3f);
        EXPECT_NEAR(h.x, late.point.x, 1e-3f);
        EXPECT_NEAR(0.5f, late.param, 1e-4f);
    }
}

}  // namespace
