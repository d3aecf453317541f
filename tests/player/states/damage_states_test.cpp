// Knock-down, the attack hold and knock-back: where a knock-back throws her,
// the early jump press of the get-up, the hold's damage at any frame rate
// and its phases, and the hold table's guard.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "anim/anim_format.h"
#include "core/game_variables.h"
#include "player/player_damage.h"
#include "player/player_object.h"
#include "player/states/damage_states.h"
#include "tests/player/player_test_kit.h"
#include "world/game_tracker.h"
#include "world/messages/message_catalogue.h"
#include "world/messages/message_payloads.h"

namespace {

using namespace playertest;

constexpr int32_t kKnockdown = 12;
constexpr int32_t kHitReaction = 15;
constexpr float kPi = 3.14159265f;

// Where the push comes from decides the quadrant; she is always thrown up
// and away from the pusher. Expected velocities in her frame by hand: speed
// s = sqrt(36.636353 h), horizontal s cos e, vertical s sin e.
TEST(KnockbackLaunch, EveryQuadrantThrowsHerUpwardAndAwayFromThePush) {
    const float h = 10.0f, e = 0.5f;
    const float s = std::sqrt(h * 36.636353f);
    const float along = s * std::cos(e), up = s * std::sin(e);
    const struct {
        const char* what;
        float pushHeading;
        float vx, vy;
        float heading;
    } cases[] = {
        // Push heading pi from a heading of 0: d = 0, from in front.
        {"from in front", kPi, 0.0f, -along, 0.0f},
        {"from behind", 0.0f, 0.0f, along, 0.0f},
        // d = -pi/2: the push heading is pi/2.
        {"from one side", kPi / 2.0f, along, 0.0f, 0.0f},
        {"from the other side", -kPi / 2.0f, -along, 0.0f, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const KnockbackLaunch l = PLAYER_KnockbackLaunch(h, c.pushHeading, e, 0.0f);
        EXPECT_NEAR(l.velocity.x, c.vx, 1e-4f);
        EXPECT_NEAR(l.velocity.y, c.vy, 1e-4f);
        EXPECT_NEAR(l.velocity.z, up, 1e-4f);
        EXPECT_GT(l.velocity.z, 0.0f);
        // She ends up facing the push or with her side to it: her heading
        // differs from the push's by a multiple of a quarter turn.
        const float turns = (l.heading - c.pushHeading) / (kPi / 2.0f);
        EXPECT_NEAR(turns, std::round(turns), 1e-4f);
    }
}

// A projectile's secondary hit on her: the hit record the projectile posts
// with 0x1000002 (its amount and its three secondary-hit values).
const HitPayload* SecondaryHit(float amount, int32_t a, int32_t b, int32_t c) {
    return MSG_NewHit(nullptr, nullptr, a, amount, b, c, 0, -1, 0, 0, -1, 0, nullptr, nullptr, 255, -1, 0, nullptr, 0,
                      1.0f);
}

class DamageStatesTest : public PlayerTest {
public:
    ~DamageStatesTest() override {
        g_playerTuningBlock = saved;
        g_gameTracker.gameFlags = savedFlags;
        g_gameTracker.timeMult = 1.0f;
    }
    // Her tuning as the kit writes it, with the bytes a test patches.
    void Start(const PlayerKitTuning& kit = {}) {
        Birth(kit);
        ASSERT_NE(machine, nullptr);
        machine->localFactoryTable[kKnockdown] = PLAYER_MakeState<PlayerStateKnockdown>;
        machine->localFactoryTable[kHitReaction] = PLAYER_MakeState<PlayerStateHitReaction>;
        saved = g_playerTuningBlock;
        bytes.assign(g_playerTuningBlock.bytes, g_playerTuningBlock.bytes + kPlayerTuningSize);
        g_playerTuningBlock = PLAYER_TuningOf(bytes.data());
        g_gameTracker.timeMult = 1.0f;
    }
    template <class T>
    void Put(uint32_t offset, T value) {
        memcpy(bytes.data() + offset, &value, sizeof value);
    }

    PlayerTuning saved{nullptr};
    uint32_t savedFlags = g_gameTracker.gameFlags;
    std::vector<uint8_t> bytes;
};

// A jump pressed inside the tuning's window [first, end) waits for the
// state after the get-up; one frame earlier or at the end it is dropped.
TEST_F(DamageStatesTest, TheKnockdownKeepsAJumpPressedInsideItsWindow) {
    Start();
    Put<uint16_t>(814, 10);
    Put<uint16_t>(816, 20);
    HitPayload hit{};
    hit.wordK = -1;
    const struct {
        int32_t frame;
        bool kept;
    } cases[] = {{9, false}, {10, true}, {19, true}, {20, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.frame);
        Base(kKnockdown, reinterpret_cast<uintptr_t>(&hit));
        ASSERT_EQ(machine->BaseIndex(), kKnockdown);
        const size_t before = Codes(object->deferred).size();
        object->data.animFrame = c.frame;
        StateMessage press{0x80000055, 0};
        EXPECT_EQ(machine->DispatchMessage(&press), nullptr);
        const std::vector<uint32_t> queued = Codes(object->deferred);
        ASSERT_EQ(queued.size(), before + (c.kept ? 1u : 0u));
        if (c.kept) EXPECT_EQ(queued.back(), 0x80000055u);
    }
    // The get-up's animation event stands her up.
    StateMessage end{0x8000000, 0};
    machine->DispatchMessage(&end);
    EXPECT_EQ(machine->BaseIndex(), kGroundMove);
}

// Phase 2 of a hold takes the whole part of the rate per frame unit: the
// same health over one second at 30 or at 60 frames a second.
TEST_F(DamageStatesTest, HoldDamageIsTheSameAtAnyFrameRate) {
    PlayerKitTuning kit;
    kit.hurtTime = 0;  // every frame's damage counts
    Start(kit);
    g_gameTracker.gameFlags |= kGameFlagHealthActive;
    AnimEntry entries[2]{};
    Ptr32<AnimEntry> list[4];
    list[0] = &entries[0];
    list[1] = &entries[1];
    list[2] = nullptr;
    Ptr32<Ptr32<AnimEntry>> table[2];
    table[0] = list;
    table[1] = nullptr;
    Put<uint32_t>(116, uint32_t(reinterpret_cast<uintptr_t>(table)));
    const struct {
        float frameTime;
        int32_t frames;
    } rates[] = {{1.0f, 30}, {0.5f, 60}};
    for (const auto& r : rates) {
        SCOPED_TRACE(r.frameTime);
        // A projectile's secondary hit, as the projectile builds it: 3.5 a
        // frame unit (3 counts: 90 over a second), list row 0, a time limit
        // of 1000.
        const HitPayload* hit = SecondaryHit(3.5f, 0, 1000, 0);
        object->data.touchFlags |= PLAYERTOUCH_KNOCKDOWN;
        StateMessage held = MSG_Make<kMsgSecondaryHit>(hit);
        EXPECT_EQ(machine->DispatchMessage(&held), nullptr);
        ASSERT_EQ(machine->BaseIndex(), kHitReaction);
        EXPECT_EQ(object->data.stateScalar, 3.5f);
        EXPECT_EQ(object->data.holdTimeout, 1000);
        EXPECT_EQ(object->data.holdAnimList, list);
        EXPECT_EQ(object->data.holdAnim, &entries[0]);
        // The first entry's own events leave phase 1; a timer's (data -1)
        // moves on to phase 2.
        StateMessage loop{0x8000000, 1};
        object->data.animLayers.lastEntry = &entries[0];
        machine->DispatchMessage(&loop);
        EXPECT_EQ(object->data.holdPhase, 1);
        StateMessage next{0x8000000, uintptr_t(intptr_t(-1))};
        machine->DispatchMessage(&next);
        ASSERT_EQ(object->data.holdPhase, 2);
        EXPECT_EQ(object->data.interactTimer, 1000.0f);
        object->data.health = 1000.0f;
        object->data.hurtTimer = 0.0f;
        g_gameTracker.timeMult = r.frameTime;
        for (int32_t i = 0; i < r.frames; ++i) machine->Step();
        EXPECT_NEAR(object->data.health, 1000.0f - 90.0f, 1e-3f);
        g_gameTracker.timeMult = 1.0f;
        // Past the list's last entry she stands again.
        object->data.animLayers.lastEntry = &entries[1];
        machine->DispatchMessage(&next);
        EXPECT_EQ(machine->BaseIndex(), kGroundMove);
    }
}

// A list index from a message names a row of the null-terminated table or
// nothing.
TEST_F(DamageStatesTest, AHoldListIndexOutsideTheTableNamesNoList) {
    Start();
    Ptr32<AnimEntry> list[1];
    list[0] = nullptr;
    Ptr32<Ptr32<AnimEntry>> table[3];
    table[0] = list;
    table[1] = list;
    table[2] = nullptr;
    Put<uint32_t>(116, uint32_t(reinterpret_cast<uintptr_t>(table)));
    const struct {
        int32_t index;
        bool found;
    } cases[] = {{0, true}, {1, true}, {2, false}, {3, false}, {-1, false}, {0x7fffffff, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(PLAYER_HoldAnimList(c.index) != nullptr, c.found);
    }
    Put<uint32_t>(116, 0);
    EXPECT_EQ(PLAYER_HoldAnimList(0), nullptr);
    // A hold with a bad index plays nothing and ends on the next event.
    Base(kHitReaction, reinterpret_cast<uintptr_t>(SecondaryHit(1.0f, 7, 0, 0)));
    EXPECT_EQ(object->data.holdAnimList, nullptr);
    StateMessage next{0x8000000, 0};
    machine->DispatchMessage(&next);
    EXPECT_EQ(machine->BaseIndex(), kGroundMove);
}

}  // namespace
