// Being held by an attacker: the struggle's count, a hold that cannot be
// struggled out of, and the choke's air.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/math/angles.h"
#include "player/player_damage.h"
#include "player/player_object.h"
#include "player/states/held_states.h"
#include "tests/player/player_test_kit.h"
#include "world/game_tracker.h"

namespace {

using namespace playertest;

constexpr int32_t kGrabbedA = 49;
constexpr int32_t kGrabbedD = 52;
constexpr int32_t kGrabbedE = 53;

// A swap of the stick's half and of axis 2's end each count once; both in
// one frame count 175, not 200; holding still counts nothing.
TEST(Struggle, EachSwapCountsOnceAndBothInOneFrameCount175) {
    struct Frame {
        float angle, magnitude, axis2;
        int32_t gained;
    };
    const struct {
        const char* what;
        std::vector<Frame> frames;
    } cases[] = {
        {"stick half swap and axis press together", {{90.0f, 100.0f, 1.0f, 175}, {270.0f, 100.0f, -1.0f, 175}}},
        {"held in one half", {{90.0f, 100.0f, 0.0f, 100}, {90.0f, 100.0f, 0.0f, 0}, {100.0f, 95.0f, 0.0f, 0}}},
        {"stick not far enough", {{90.0f, 89.0f, 0.0f, 0}, {270.0f, 89.0f, 0.0f, 0}}},
        {"axis short of its end", {{0.0f, 0.0f, 0.99f, 0}, {0.0f, 0.0f, -0.99f, 0}}},
        {"axis swaps alone", {{0.0f, 0.0f, 1.0f, 100}, {0.0f, 0.0f, 1.0f, 0}, {0.0f, 0.0f, -1.0f, 100}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        StruggleMemory memory;
        for (const Frame& f : c.frames)
            EXPECT_EQ(PLAYER_StruggleStep(&memory, StruggleInput{f.angle, f.magnitude, f.axis2}), f.gained);
    }
}

class HeldStatesTest : public PlayerTest {
public:
    ~HeldStatesTest() override {
        g_playerTuningBlock = saved;
        g_gameTracker.gameFlags = savedFlags;
    }
    void Start() {
        Birth();
        ASSERT_NE(machine, nullptr);
        machine->localFactoryTable[kGrabbedA] = PLAYER_MakeState<PlayerStateGrabbedA>;
        machine->localFactoryTable[kGrabbedD] = PLAYER_MakeState<PlayerStateGrabbedD>;
        machine->localFactoryTable[kGrabbedE] = PLAYER_MakeState<PlayerStateGrabbedE>;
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

// With nothing to struggle for, no struggle total frees her.
TEST_F(HeldStatesTest, AHoldNeedingNoStruggleIsNeverBroken) {
    Start();
    SeizeRecord record{};
    record.struggleNeeded = 0;
    Base(kGrabbedA, reinterpret_cast<uintptr_t>(&record));
    ASSERT_EQ(machine->BaseIndex(), kGrabbedA);
    auto* state = static_cast<PlayerStateGrabbedA*>(object->top);
    state->struggle = 30000;
    for (int32_t i = 0; i < 5; ++i) machine->Step();
    EXPECT_EQ(machine->BaseIndex(), kGrabbedA);
    // Needing one hundred, the same total frees her.
    state->record.struggleNeeded = 1;
    machine->Step();
    EXPECT_EQ(machine->BaseIndex(), 50);
}

// The choke starts her air at 0: the first drowning hit comes a full
// interval after the hold loop starts, and her weapons stay as they were.
TEST_F(HeldStatesTest, TheChokesFirstDrowningHitComesAfterOneInterval) {
    Start();
    constexpr int16_t kInterval = 12;
    Put<int16_t>(364, 100);
    Put<int16_t>(368, 10);  // percent of her maximum health
    Put<int16_t>(370, kInterval);
    g_gameTracker.gameFlags |= kGameFlagHealthActive;
    object->data.weaponsAllowed = 0;
    ChokeRecord record{};
    record.hitsNeeded = 3;
    Base(kGrabbedD, reinterpret_cast<uintptr_t>(&record));
    ASSERT_EQ(machine->BaseIndex(), kGrabbedD);
    EXPECT_EQ(object->data.air, 0.0f);
    machine->Step();  // the seizure runs: no air goes
    EXPECT_EQ(object->data.air, 0.0f);
    StateMessage loop{0x8000000, 0};
    machine->DispatchMessage(&loop);
    object->data.health = PLAYER_GetMaxHealth();
    object->data.hurtTimer = 0.0f;
    const float full = object->data.health;
    for (int32_t i = 1; i < kInterval; ++i) machine->Step();
    EXPECT_EQ(object->data.health, full);
    machine->Step();
    EXPECT_NEAR(object->data.health, full * 0.9f, 1e-3f);
    EXPECT_EQ(object->data.air, 0.0f);
    EXPECT_EQ(object->data.weaponsAllowed, 0);
    // Three hits on the attacker end the choke; leaving restores her air.
    for (int32_t i = 0; i < 3; ++i) {
        StateMessage hit{0x800129, 0};
        machine->DispatchMessage(&hit);
    }
    machine->Step();
    EXPECT_TRUE(static_cast<PlayerStateGrabbedD*>(object->top)->finished);
    Base(kGroundMove);
    EXPECT_EQ(object->data.air, 100.0f);
}

// Pinned, she hands the attacker her tuning's grip value; a full stick
// thrown to one side and then the other (90 and 270 degrees) counts two
// waggles, and two free her. Holding one side counts once.
TEST_F(HeldStatesTest, PinnedSheCarriesHerGripValueUntilTwoWagglesFreeHer) {
    Start();
    Put<int32_t>(800, 4321);
    player->holdValue = 0;
    PinRecord record{};
    record.waggles = 2;
    Base(kGrabbedE, reinterpret_cast<uintptr_t>(&record));
    ASSERT_EQ(machine->BaseIndex(), kGrabbedE);
    EXPECT_EQ(player->holdValue, 4321);
    PlayerStick& stick = machine->stick;
    stick.deflection = 1.0f;
    stick.angle = 0.5f * kMathPi;  // 90 degrees
    machine->Step();
    machine->Step();
    EXPECT_EQ(machine->BaseIndex(), kGrabbedE) << "one side held counts once";
    stick.angle = 1.5f * kMathPi;  // 270 degrees
    machine->Step();
    machine->Step();
    EXPECT_EQ(machine->BaseIndex(), kGroundMove);
}

}  // namespace
