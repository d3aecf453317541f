// The flight (local 1) on the kit's heroine with the real markup: the
// launch it flies, the grab at the planned moment by the target's kind,
// the apex kept once, the jump cut short, the landing, a target that goes
// away, and the ledge caught late.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

#include "core/math/angles.h"
#include "player/blend/interpo_blend.h"
#include "player/jump_kind_record.h"
#include "player/motion/motion.h"
#include "player/player.h"
#include "player/player_machine.h"
#include "player/states/jump_flight.h"
#include "player/states/jump_takeoff.h"
#include "tests/player/jump/jump_markup_kit.h"
#include "tests/player/markup/markup_records_kit.h"
#include "world/instance/instance.h"

namespace {

using namespace jumptest;

constexpr int32_t kFlight = 1;

class JumpFlightTest : public LedgeSweepTest {
public:
    void Ready() {
        Start();
        machine->localFactoryTable[kFlight] = g_playerLocalFactories[kFlight];
        gPlayer->markupTarget = nullptr;
        gPlayer->flightTime = 0.0f;
        gPlayer->grabKind = 0;
        gPlayer->grabMarkup = nullptr;
        gPlayer->jumpKind = 1;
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
    // The state entered since the last look and its argument; -1 for none.
    int32_t EnteredState(uintptr_t* argument = nullptr) {
        int32_t entered = -1;
        for (const std::string& line : Take()) {
            unsigned long long data = 0;
            int n = -1;
            if (sscanf(line.c_str(), "enter %d %llu", &n, &data) == 2) {
                entered = n;
                if (argument) *argument = uintptr_t(data);
            }
        }
        return entered;
    }
};

// Without a target she leaves with the take-off's launch, turned to the
// jump's heading: (lateral, forward, up) (0, 10, 20) in her frame is her
// velocity (0, −10, 20) with the jump's gravity below her.
TEST_F(JumpFlightTest, SheFliesTheLaunchTheTakeoffChose) {
    Ready();
    gPlayer->launchVelocity = Vector(0, 10, 20);
    gPlayer->grabHeading = 0.5f;
    player->rotation.z = 0.0f;
    player->position = Vector(0, 0, 100);
    Base(kFlight);
    EXPECT_NEAR(0.0f, player->velocity.x, 1e-5f);
    EXPECT_NEAR(-10.0f, player->velocity.y, 1e-5f);
    EXPECT_NEAR(20.0f, player->velocity.z, 1e-5f);
    EXPECT_NEAR(-5.72443f, player->acceleration.z, 1e-5f);
    EXPECT_EQ(0.5f, player->rotation.z) << "she faces the way she jumps";
    EXPECT_EQ(100.0f, gPlayer->fallStartHeight);
    EXPECT_EQ(0, gPlayer->weaponsAllowed) << "no weapon while rising";
    EXPECT_EQ(0.0f, gPlayer->flightTimeLeft);
}

// At the planned moment the flight hands the grab to the state of the
// target's kind; the ground states take kind 0x1000000, so she flies on.
TEST_F(JumpFlightTest, ThePlannedGrabGoesToTheStateOfTheTargetsKind) {
    struct Case {
        uint32_t kind;
        int32_t state;
    };
    const Case cases[] = {
        {0x40000000, 54}, {0x40000, 62}, {0x80000, 59}, {0x400000, 56},
        {0x2000000, 55},  {0x4000000, 58}, {0x8000000, 57}, {0x1000000, -1},
    };
    Ready();
    for (int32_t n : {54, 55, 56, 57, 58, 59, 62}) ASSERT_NE(nullptr, machine->localFactoryTable[n]);
    const float savedTime = g_gameTracker.timeMult;
    g_gameTracker.timeMult = 1.0f;
    for (const Case& c : cases) {
        gPlayer->launchVelocity = Vector(0, 10, 20);
        gPlayer->flightTime = 6.0f;
        gPlayer->grabKind = c.kind;
        gPlayer->grabMarkup = nullptr;
        Base(kFlight);
        ASSERT_EQ(kFlight, object->top->index);
        gPlayer->flightTimeLeft = 1.5f;  // a frame and a half left: not yet
        Process();
        EXPECT_EQ(-1, EnteredState()) << std::hex << c.kind;
        gPlayer->flightTimeLeft = 0.5f;
        Process();
        uintptr_t argument = 0;
        EXPECT_EQ(c.state, EnteredState(&argument)) << std::hex << c.kind;
        if (c.state == 54) {
            ASSERT_NE(0u, argument) << "the ledge hang is entered with a hang record";
            const auto* record = reinterpret_cast<const MarkupArgument*>(argument);
            EXPECT_EQ(nullptr, record->result);
            EXPECT_EQ(1, record->kind);
        }
    }
    g_gameTracker.timeMult = savedTime;
    gPlayer->flightTime = 0.0f;
    gPlayer->grabKind = 0;
}

// The height a fall is measured from is taken once, at the first frame
// she no longer rises; from then on weapons may be used again.
TEST_F(JumpFlightTest, TheApexIsKeptOncePerJump) {
    Ready();
    gPlayer->launchVelocity = Vector(0, 10, 20);
    player->position = Vector(0, 0, 100);
    Base(kFlight);
    player->position.z = 150.0f;
    player->velocity.z = 2.0f;
    Process();
    EXPECT_EQ(0u, gPlayerMoveFlags & 0x8);
    EXPECT_EQ(100.0f, gPlayer->fallStartHeight);
    player->position.z = 160.0f;
    player->velocity.z = -1.0f;
    Process();
    EXPECT_NE(0u, gPlayerMoveFlags & 0x8);
    EXPECT_EQ(160.0f, gPlayer->fallStartHeight);
    EXPECT_EQ(1, gPlayer->weaponsAllowed);
    player->position.z = 140.0f;
    Process();
    EXPECT_EQ(160.0f, gPlayer->fallStartHeight) << "the apex is not taken again";
}

// Without the jump held while she rises, a kind whose cut factor is not 1
// falls by the stronger gravity; once cut it stays cut.
TEST_F(JumpFlightTest, ACutJumpFallsHarderOnce) {
    Ready();
    markuptest::TuningPatch patch;
    JumpKindRecord record{};
    record.launch[1] = 10.0f;
    record.launch[2] = 30.0f;
    record.jumpCutGravity = 2.0f;
    patch.Set(TuningField<uint32_t>{kTuningJumpKindRecords + 4 * 1}, uint32_t(uintptr_t(&record)));
    gPlayer->launchVelocity = Vector(0, 10, 30);
    Base(kFlight);
    player->velocity = Vector(0, -10, 12);
    Process();
    EXPECT_EQ(1, gPlayer->jumpCutApplied);
    EXPECT_NEAR(2.0f * -5.72443f, player->acceleration.z, 1e-4f);
    EXPECT_NEAR(12.0f, player->velocity.z, 1e-5f) << "the cut keeps her velocity";
    // Falling, nothing changes any more.
    player->velocity = Vector(0, -10, -3);
    player->acceleration.z = -1.0f;
    Process();
    EXPECT_EQ(-1.0f, player->acceleration.z);
}

// A landing counts only once she has passed the apex; then she lands in
// local 5.
TEST_F(JumpFlightTest, SheLandsOnlyAfterTheApex) {
    Ready();
    gPlayer->launchVelocity = Vector(0, 10, 20);
    Base(kFlight);
    for (uint32_t code : {0x4010008u, 0x4010403u}) {
        gPlayerMoveFlags &= ~0x8u;
        EXPECT_TRUE(Tell(code));
        EXPECT_EQ(-1, EnteredState()) << std::hex << code << ": still rising";
        gPlayerMoveFlags |= 0x8u;
        uintptr_t argument = 99;
        EXPECT_TRUE(Tell(code));
        EXPECT_EQ(5, EnteredState(&argument)) << std::hex << code;
        EXPECT_EQ(0u, argument) << "no direction held";
        Base(kFlight);
    }
}

// A target whose markup stops being usable in the air ends the jump in
// the fall with her velocity.
TEST_F(JumpFlightTest, ATargetThatGoesAwayEndsInTheFall) {
    Ready();
    MarkupLink* ledge = AddLine(kLedge, {Vector(100, -300, 45), Vector(-100, -300, 45)});
    gPlayer->launchVelocity = Vector(0, 10, 20);
    gPlayer->flightTime = 20.0f;
    gPlayer->grabKind = kLedge;
    gPlayer->grabMarkup = ledge;
    Base(kFlight);
    gPlayer->flightTimeLeft = 10.0f;
    Process();
    EXPECT_EQ(-1, EnteredState());
    MARKUP_RemoveRecords(g_markupManager, ledge->record, 1, nullptr);
    ASSERT_FALSE(MARKUP_GetLinkFlags(ledge));
    player->velocity = Vector(1, 2, -3);
    Process();
    EXPECT_EQ(2, EnteredState());
    EXPECT_EQ(-3.0f, gPlayer->velocity.z);
    gPlayer->flightTime = 0.0f;
}

// Without a target a ledge within reach of her hands is caught, but never
// in the first three frames of air.
TEST_F(JumpFlightTest, ALateLedgeIsCaughtAfterThreeFramesOfAir) {
    Ready();
    markuptest::TuningPatch patch;
    patch.Set(TuningField<float>{2680}, 100.0f);
    patch.Set(TuningField<float>{2684}, 50.0f);
    patch.Set(TuningField<float>{2688}, 30.0f);
    patch.Set(TuningField<float>{176}, 200.0f);
    patch.Set(TuningField<int32_t>{2708}, 0);
    player->rotation.z = 0.0f;
    gPlayer->grabHeading = 0.0f;
    gPlayer->launchVelocity = Vector(0, 0, 0);
    Base(kFlight);
    player->velocity = Vector(0, 0, 0);
    const Matrix* hand = INSTANCE_SegmentMatrixAt(player, 1, nullptr);
    ASSERT_NE(hand, nullptr);
    const Vector h = hand->Row(3);
    MarkupLink* ledge = AddLine(kLedge, {Vector(h.x + 100, h.y - 60, h.z + 35), Vector(h.x - 100, h.y - 60, h.z + 35)});
    const float savedTime = g_gameTracker.timeMult;
    g_gameTracker.timeMult = 1.0f;
    for (int frame = 1; frame <= 3; ++frame) {
        Process();
        EXPECT_EQ(-1, EnteredState()) << "frame " << frame;
    }
    Process();
    EXPECT_EQ(54, EnteredState());
    EXPECT_EQ(ledge, gPlayer->grabMarkup);
    EXPECT_EQ(kLedge, gPlayer->grabKind);
    EXPECT_NEAR(0.5f, gPlayer->grabEdgeParam, 1e-4f);
    g_gameTracker.timeMult = savedTime;
}

}  // namespace
