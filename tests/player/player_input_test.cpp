// What the heroine reads of the controller and of time: her input actions
// turned into the messages of her input queue, her countdown timers and
// what they post, and her random vocal sounds.
#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <utility>
#include <vector>

#include "core/game_variables.h"
#include "platform/host/registry.h"
#include "platform/pc/action_map.h"
#include "platform/pc/controllers.h"
#include "platform/pc/input_devices.h"
#include "player/player.h"
#include "player/player_input.h"
#include "tests/platform/pc/fake_host_input.h"
#include "tests/player/player_test_kit.h"
#include "tests/tools/test_files.h"
#include "world/game_tracker.h"

namespace {

using namespace playertest;

constexpr int32_t kKeyG = 0x22;  // logical button 4
constexpr uint32_t kFrameMs = 33;

// The controllers started on a scripted system input, with one action
// table row: action `action` on key G, a tap when released within 150 ms.
struct Controllers {
    explicit Controllers(int32_t action) {
        HOST_SetSettingsFolder(folder.Path().c_str());
        INPUT_SetHostInput(&host);
        testing::internal::CaptureStderr();
        PAD_Init();
        PAD_LoadKeyBindings();
        row = ActionRow{uint8_t(action), 0, 0, 255, 0};
        definition = ActionDefinition{0, 0x10, 4, 200, 150, 0, 0.5f, 1.0f};
        table = ActionTable{1, &row, 1, &definition};
        PAD_GetController(0)->SetActionTable(&table, 0);
        PAD_GetController(0)->Clear();
        Frame();
    }
    ~Controllers() {
        PAD_Shutdown();
        INPUT_SetHostInput(nullptr);
        HOST_SetSettingsFolder(nullptr);
        testing::internal::GetCapturedStderr();
    }
    void Frame() {
        host.now += kFrameMs;
        PAD_UpdateAll();
    }
    void Key(bool down) { host.Key(kKeyG, down, host.now + 1); }
    // The record of an action, as the map's evaluation leaves it.
    ActionRecord& Record(int32_t action) {
        return const_cast<ActionRecord&>(PAD_GetActionMap(0)->GetAction(action));
    }

    TempFolder folder;
    FakeHostInput host;
    ActionRow row;
    ActionDefinition definition;
    ActionTable table;
};

class PlayerInputTest : public PlayerTest {
public:
    ~PlayerInputTest() override {
        g_playerInputEnabled = 1;
        g_gameTracker.timeMult = savedTimeMult;
    }
    std::vector<uint32_t> Drain() {
        std::vector<uint32_t> codes = Codes(gPlayer->inputQueue);
        MSG_QueueClear(&gPlayer->inputQueue);
        return codes;
    }
    // What her timers posted to her, code and data, from both machine
    // queues; the queues are emptied.
    std::vector<std::pair<uint32_t, uintptr_t>> Posted() {
        std::vector<std::pair<uint32_t, uintptr_t>> out;
        for (StateMessageQueue* q : {&object->pending, &object->deferred}) {
            for (const StateMessageNode* n = q->head->next; n != q->tail; n = n->next)
                out.emplace_back(n->message.code, n->message.data);
            MSG_QueueClear(q);
        }
        return out;
    }
    void Tick(float frames) {
        g_gameTracker.timeMult = frames;
        PLAYER_UpdateTimers(player);
    }

    float savedTimeMult = g_gameTracker.timeMult;
};

// A key held three frames and let go within the tap window: the press is
// queued on its frame (0x80000000 | n), the tap and the release (n, then
// 0x20000000 | n) on the frame of the release, nothing while it is held.
TEST_F(PlayerInputTest, AKeyTappedQueuesThePressThenTheTapAndTheRelease) {
    Birth();
    Controllers pad(85);
    std::vector<std::vector<uint32_t>> frames;
    for (int32_t f = 0; f < 5; ++f) {
        if (f == 0) pad.Key(true);
        if (f == 3) pad.Key(false);
        pad.Frame();
        PLAYER_QueueInputActions();
        frames.push_back(Drain());
    }
    EXPECT_EQ(frames, (std::vector<std::vector<uint32_t>>{{0x80000055}, {}, {}, {0x55, 0x20000055}, {}}));
    // With her input switched off the same presses queue nothing.
    g_playerInputEnabled = 0;
    for (int32_t f = 0; f < 5; ++f) {
        if (f == 0) pad.Key(true);
        if (f == 3) pad.Key(false);
        pad.Frame();
        PLAYER_QueueInputActions();
        EXPECT_TRUE(Drain().empty()) << f;
    }
}

// Every action from 1 to 235 by its flags: a tap first, then a press, or
// else a release; the held and up flags queue nothing.
TEST_F(PlayerInputTest, EachActionsFlagsBecomeMessages) {
    Birth();
    Controllers pad(85);
    struct Case {
        int32_t action;
        uint32_t flags;
        std::vector<uint32_t> queued;
    } cases[] = {
        {1, 0x10, {0x80000001}},
        {235, 0x20, {0x200000EB}},
        {100, 0x22, {0x64, 0x20000064}},
        {100, 0x12, {0x64, 0x80000064}},
        {100, 0x30, {0x80000064}},
        {100, 0x34, {0x80000064}},
        {100, 0x4, {}},
        {100, 0x8, {}},
        {100, 0x2, {0x64}},
        {0, 0x12, {}},
        {236, 0x12, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.action) + " flags " + Hex(c.flags));
        for (int32_t n = 0; n < kActionCount; ++n) pad.Record(n).flags = 0;
        pad.Record(c.action).flags = c.flags;
        PLAYER_QueueInputActions();
        EXPECT_EQ(Drain(), c.queued);
    }
    // Several in one frame, by action number.
    for (int32_t n = 0; n < kActionCount; ++n) pad.Record(n).flags = 0;
    pad.Record(7).flags = 0x20;
    pad.Record(3).flags = 0x10;
    PLAYER_QueueInputActions();
    EXPECT_EQ(Drain(), (std::vector<uint32_t>{0x80000003, 0x20000007}));
}

// The state timer posts its expiry (0x100015) with the part of the frame
// it overshot, as the bits of a float; cancelling it takes back what it
// posted. The numbered state timers post 0x100025 with their number.
TEST_F(PlayerInputTest, TimersPostTheirExpiries) {
    Birth();
    Base(1);
    Posted();
    PLAYER_SetStateTimer(1.0f);
    gPlayer->stateTimers[2] = 1.0f;
    Tick(0.75f);
    EXPECT_TRUE(Posted().empty());
    EXPECT_FLOAT_EQ(gPlayer->stateTimer, 0.25f);
    Tick(1.5f);
    EXPECT_EQ(Posted(), (std::vector<std::pair<uint32_t, uintptr_t>>{
                            {0x100015, std::bit_cast<uint32_t>(1.25f)}, {0x100025, 2}}));
    EXPECT_EQ(gPlayer->stateTimer, 0.0f);
    EXPECT_EQ(gPlayer->stateTimers[2], 0.0f);
    Tick(1.0f);
    EXPECT_TRUE(Posted().empty()) << "a timer at 0 stays quiet";

    PLAYER_SetStateTimer(0.5f);
    Tick(1.0f);
    MSG_QueueAdd(&object->pending, 0x100015, 0, 0);
    MSG_QueueAdd(&object->pending, 0x123, 0, 0);
    PLAYER_CancelStateTimer();
    EXPECT_EQ(Posted(), (std::vector<std::pair<uint32_t, uintptr_t>>{{0x123, 0}}));
    PLAYER_SetStateTimer(3.0f);
    PLAYER_CancelStateTimer();
    Tick(5.0f);
    EXPECT_TRUE(Posted().empty());

    // The item-use time ends at -1, not 0.
    gPlayer->itemUseTime = 2.0f;
    Tick(3.0f);
    EXPECT_EQ(gPlayer->itemUseTime, -1.0f);
}

// The rate timer carries its overshoot, at most two frames, into its next
// run.
TEST_F(PlayerInputTest, TheRateTimerCarriesItsOvershoot) {
    Birth();
    struct Case {
        float time, overshoot, frames;
        float timeAfter, overshootAfter;
    } cases[] = {
        {3.0f, 0.5f, 1.0f, 1.5f, 0.0f},
        {0.5f, 0.0f, 1.0f, 0.0f, 0.5f},
        {0.5f, 0.0f, 3.0f, 0.0f, 2.0f},
        {1.0f, 0.25f, 0.75f, 0.0f, 0.0f},
        {0.0f, 0.5f, 1.0f, 0.0f, 0.5f},  // not running: kept
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.time) + " " + std::to_string(c.overshoot) + " " + std::to_string(c.frames));
        gPlayer->weaponPhaseTime = c.time;
        gPlayer->weaponPhaseOvershoot = c.overshoot;
        Tick(c.frames);
        EXPECT_FLOAT_EQ(gPlayer->weaponPhaseTime, c.timeAfter);
        EXPECT_FLOAT_EQ(gPlayer->weaponPhaseOvershoot, c.overshootAfter);
    }
}

// A heal spread over time gives the frame's share (truncated), never more
// than she is missing, and all that is left once the time runs out; each
// gift is a message 0x40040.
TEST_F(PlayerInputTest, AHealOverTimeGivesItsShareEachFrame) {
    Birth();
    Base(1);
    struct Case {
        float health;
        int32_t amount;
        float time, frames;
        intptr_t given;
        int32_t amountAfter;
        float timeAfter;
    } cases[] = {
        {50.0f, 40, 4.0f, 1.0f, 10, 30, 3.0f},
        {50.0f, 25, 4.0f, 1.0f, 6, 19, 3.0f},
        {95.0f, 40, 4.0f, 1.0f, 5, 0, 0.0f},
        {50.0f, 40, 4.0f, 4.0f, 40, 0, 0.0f},
        {50.0f, 40, 4.0f, 6.0f, 40, 0, 0.0f},
        {99.5f, 40, 4.0f, 1.0f, 0, 0, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.health) + " " + std::to_string(c.amount) + " " + std::to_string(c.frames));
        Posted();
        gPlayer->health = c.health;
        gPlayer->healAmount = c.amount;
        gPlayer->healTime = c.time;
        Tick(c.frames);
        EXPECT_EQ(Posted(), (std::vector<std::pair<uint32_t, uintptr_t>>{{0x40040, uintptr_t(c.given)}}));
        EXPECT_EQ(gPlayer->healAmount, c.amountAfter);
        EXPECT_FLOAT_EQ(gPlayer->healTime, c.timeAfter);
    }
    Tick(1.0f);
    EXPECT_TRUE(Posted().empty()) << "nothing left to heal";
}

// A vocal sound plays once the counter reaches its set's minimum and the
// cooldown (of that set) has run out, never the same sound twice running;
// muted, none plays.
TEST_F(PlayerInputTest, VocalsWaitForTheirMinimumAndCooldownAndNeverRepeat) {
    PlayerKitTuning tuning;
    tuning.vocalSounds = {501, 502, 503};
    Birth(tuning);
    PlayerData& d = *gPlayer;
    d.lastVocal = -1;
    d.vocalCooldown = 0.0f;
    PLAYER_PlayRandomVocal(2, false);
    EXPECT_EQ(d.lastVocal, -1) << "below the plain minimum of 3";
    PLAYER_PlayRandomVocal(5, true);
    EXPECT_EQ(d.lastVocal, -1) << "below the alternate minimum of 6";
    PLAYER_PlayRandomVocal(3, false);
    ASSERT_GE(d.lastVocal, 0);
    EXPECT_FLOAT_EQ(d.vocalCooldown, 60.0f);
    const int32_t played = d.lastVocal;
    PLAYER_PlayRandomVocal(9, false);
    EXPECT_EQ(d.lastVocal, played) << "cooling down";
    d.vocalCooldown = 0.0f;
    PLAYER_PlayRandomVocal(6, true);
    EXPECT_NE(d.lastVocal, played);
    EXPECT_FLOAT_EQ(d.vocalCooldown, 90.0f);
    for (int32_t i = 0; i < 40; ++i) {
        const int32_t before = d.lastVocal;
        d.vocalCooldown = 0.0f;
        PLAYER_PlayRandomVocal(10, i % 2 != 0);
        EXPECT_NE(d.lastVocal, before);
        EXPECT_GE(d.lastVocal, 0);
        EXPECT_LT(d.lastVocal, 3);
    }
    const int32_t before = d.lastVocal;
    d.vocalMute = 1;
    d.vocalCooldown = 0.0f;
    PLAYER_PlayRandomVocal(10, false);
    EXPECT_EQ(d.lastVocal, before);
    EXPECT_EQ(d.vocalCooldown, 0.0f);
}

// Bit 27 of her mask is clear while game variable 46 is positive or level
// code's override word is set.
TEST_F(PlayerInputTest, MaskBit27FollowsVariable46AndTheOverride) {
    Birth();
    struct Case {
        float variable;
        int32_t override;
        bool set;
    } cases[] = {{0.0f, 0, true}, {1.0f, 0, false}, {-1.0f, 0, true}, {0.0f, 1, false}, {2.0f, 3, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.variable) + " " + std::to_string(c.override));
        GAMEVAR_Set(46, c.variable, false);
        g_playerMaskOverride = c.override;
        PLAYER_UpdateMaskBit27();
        EXPECT_EQ((player->filterMask >> 27) & 1u, c.set ? 1u : 0u);
    }
    GAMEVAR_Set(46, 0.0f, false);
    g_playerMaskOverride = 0;
}

}  // namespace
