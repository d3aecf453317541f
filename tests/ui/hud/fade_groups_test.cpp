// The heads-up fade groups, the per-frame HUD rules and the HUD object's
// ramps, meters and weapon selection.
#include <gtest/gtest.h>

#include <vector>

#include "core/fade_channels.h"
#include "core/game_variables.h"
#include "player/equipment/equipment_data.h"
#include "player/hud_queries.h"
#include "world/instance/instance_messages.h"
#include "world/messages/message_catalogue.h"
#include "player/player.h"
#include "player/player_tuning.h"
#include "player/weapon_state.h"
#include "tests/ui/hud/fade_group_fixture.h"
#include "tests/ui/plain_screens.h"
#include "ui/hud/hud.h"
#include "ui/screens/screen_stack.h"
#include "world/game_tracker.h"

namespace {

FadeGroupFixture s_groups;

class FadeGroupsTest : public testing::Test {
protected:
    void SetUp() override {
        m_step = g_gameTracker.baseTimeMult;
        g_gameTracker.baseTimeMult = 1.0f;
        SetHealth(1.0f, 1.0f);
        g_playerLowHealthThreshold = 0.0f;
        g_hud = Hud{};
        for (int32_t row : {83, 84, 138}) GAMEVAR_Set(row, 0.0f, false);
        GAMELOOP_ClearFadeChannels();
    }
    void TearDown() override {
        g_gameTracker.baseTimeMult = m_step;
        gPlayer = nullptr;
        g_playerTuningBlock = PLAYER_TuningOf(nullptr);
        g_hud = Hud{};
        UI_PopAllScreens();
        GAMELOOP_ClearFadeChannels();
        g_generalGameData = nullptr;
        HUD_InitFadeGroups();
    }
    // Her health, and a tuning whose maximum (the difficulty factor being
    // 1 without general data) is the given one.
    void SetHealth(float health, float maximum) {
        m_player.health = health;
        gPlayer = &m_player;
        memcpy(m_tuning.data() + kTuningMaxHealth.offset, &maximum, sizeof maximum);
        g_playerTuningBlock = PlayerTuning{m_tuning.data()};
    }
    // Her weapon out: slot 0's object, which answers the weapon query, in her
    // hand in the ready state; or none.
    void DrawWeapon(bool drawn) {
        static Instance s_weapon;
        s_weapon = Instance{};
        s_weapon.serial = 1;
        s_weapon.queryHandler = [](Instance*, uint32_t code) -> uint64_t { return code == kQueryItemRecord ? 1 : 0; };
        m_player.heldSlot = drawn ? 0 : -1;
        m_player.weaponState = drawn ? 2 : 0;
        INSTANCE_RefSet(&m_player.equipSlots[0][0], drawn ? &s_weapon : nullptr);
    }
    PlayerData m_player{};
    std::vector<uint8_t> m_tuning = std::vector<uint8_t>(kPlayerTuningSize, 0);
    // The groups whose fade-in was just started (timer 0), in record order.
    static std::vector<int32_t> Started() {
        std::vector<int32_t> ids;
        for (int32_t n = 0; n < s_groups.count; ++n)
            if (s_groups.groups[n].timer == 0.0f) ids.push_back(s_groups.groups[n].id);
        return ids;
    }
    float m_step = 0.0f;
};

// One second of fade-in, a second of hold and one of fade-out: 30 frames
// each at one frame a step.
TEST_F(FadeGroupsTest, AGroupFadesInHoldsAndFadesOut) {
    s_groups.Install({FadeGroupFixture::Group(6, 1, 2, 3)});
    EXPECT_TRUE(HUD_IsFadeGroupHidden(6)) << "listed groups start hidden";
    EXPECT_EQ(s_groups.groups[0].timer, 90.0f);
    HUD_TriggerFadeGroup(6);
    const struct {
        int32_t steps;  // since the trigger
        float level;
    } cases[] = {{1, 1.0f / 30}, {15, 0.5f}, {29, 29.0f / 30}, {30, 1.0f}, {59, 1.0f},
                 {60, 1.0f},     {75, 0.5f}, {89, 1.0f / 30},  {90, 0.0f}, {120, 0.0f}};
    int32_t done = 0;
    for (const auto& c : cases) {
        for (; done < c.steps; ++done) HUD_UpdateFadeGroup(&s_groups.groups[0]);
        EXPECT_FLOAT_EQ(HUD_GetFadeLevel(6), c.level) << c.steps;
    }
    EXPECT_TRUE(HUD_IsFadeGroupHidden(6));
}

// Triggered every frame a group stays shown: the timer goes back to the end
// of its fade-in each time, while a group still fading in goes on fading in.
TEST_F(FadeGroupsTest, TriggeringEveryFrameHoldsAtTheEndOfTheFadeIn) {
    s_groups.Install({FadeGroupFixture::Group(6, 1, 2, 3)});
    for (int32_t frame = 1; frame <= 200; ++frame) {
        HUD_TriggerFadeGroup(6);
        HUD_UpdateFadeGroup(&s_groups.groups[0]);
        if (frame < 30) {
            EXPECT_FLOAT_EQ(HUD_GetFadeLevel(6), float(frame) / 30) << frame;
        }
        if (frame >= 31) {
            EXPECT_TRUE(HUD_IsFadeGroupFullyShown(6)) << frame;
        }
    }
    EXPECT_EQ(s_groups.groups[0].timer, 31.0f);
    // Stopping the triggers lets the hold run out.
    for (int32_t frame = 0; frame < 29; ++frame) HUD_UpdateFadeGroup(&s_groups.groups[0]);
    EXPECT_TRUE(HUD_IsFadeGroupFullyShown(6));
    HUD_UpdateFadeGroup(&s_groups.groups[0]);
    EXPECT_FLOAT_EQ(HUD_GetFadeLevel(6), 29.0f / 30);
}

TEST_F(FadeGroupsTest, AHoldAsLongAsTheWholeDropsInOneStep) {
    s_groups.Install({FadeGroupFixture::Group(6, 1, 2, 2)});
    HUD_TriggerFadeGroup(6);
    for (int32_t frame = 0; frame < 59; ++frame) HUD_UpdateFadeGroup(&s_groups.groups[0]);
    EXPECT_TRUE(HUD_IsFadeGroupFullyShown(6));
    HUD_UpdateFadeGroup(&s_groups.groups[0]);
    EXPECT_TRUE(HUD_IsFadeGroupHidden(6));
}

TEST_F(FadeGroupsTest, FadingOutHidingAndIdsWithoutARecord) {
    s_groups.Install({FadeGroupFixture::Group(6, 1, 2, 3)});
    // The fade-out starts now, from the hold end; a later timer is kept.
    HUD_TriggerFadeGroup(6);
    HUD_FadeOutGroup(6);
    EXPECT_EQ(s_groups.groups[0].timer, 60.0f);
    for (int32_t frame = 0; frame < 10; ++frame) HUD_UpdateFadeGroup(&s_groups.groups[0]);
    HUD_FadeOutGroup(6);
    EXPECT_EQ(s_groups.groups[0].timer, 70.0f);
    HUD_HideFadeGroup(6);
    EXPECT_TRUE(HUD_IsFadeGroupHidden(6));
    EXPECT_EQ(s_groups.groups[0].timer, 90.0f);
    // An id without a record is shown for good by a trigger or a fade-out.
    for (auto show : {HUD_TriggerFadeGroup, HUD_FadeOutGroup}) {
        HUD_HideFadeGroup(9);
        ASSERT_TRUE(HUD_IsFadeGroupHidden(9));
        show(9);
        for (int32_t frame = 0; frame < 200; ++frame) HUD_UpdateFadeGroups();
        EXPECT_TRUE(HUD_IsFadeGroupFullyShown(9));
    }
}

// Ids are kept for 0 to 27: others, from level code or data, change no
// level (a record's id compares as a byte, so 262 must not reach group 6).
TEST_F(FadeGroupsTest, IdsPastTheLevelsAreIgnored) {
    s_groups.Install({FadeGroupFixture::Group(6, 1, 2, 3), FadeGroupFixture::Group(200, 1, 2, 3)});
    testing::internal::CaptureStderr();
    for (int32_t id : {28, 200, 262, -1, 1000000}) {
        HUD_TriggerFadeGroup(id);
        HUD_FadeOutGroup(id);
        HUD_HideFadeGroup(id);
        EXPECT_EQ(HUD_GetFadeLevel(id), 0.0f) << id;
    }
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(s_groups.groups[0].timer, 90.0f);
    EXPECT_EQ(s_groups.groups[1].timer, 90.0f);
    for (int32_t frame = 0; frame < 5; ++frame) HUD_UpdateFadeGroups();
    for (int32_t id = 0; id < kHudFadeLevelCount; ++id) EXPECT_EQ(HUD_GetFadeLevel(id), id == 6 ? 0.0f : 1.0f) << id;
}

// Which groups the HUD rules trigger by health, its maximum, the low-health
// threshold and a drawn weapon.
TEST_F(FadeGroupsTest, HealthAndWeaponRules) {
    struct Case {
        const char* what;
        float health, maximum, threshold;
        bool weapon;
        std::vector<int32_t> started;
    };
    const Case cases[] = {
        {"full health", 1.0f, 1.0f, 0.0f, false, {}},
        {"no health", 0.0f, 1.0f, 0.5f, false, {}},
        {"exactly 0.35 of the maximum", 70.0f, 200.0f, 0.0f, false, {}},
        {"exactly 0.35 of a maximum of 1", 0.35f, 1.0f, 0.0f, false, {}},
        {"just below 0.35", 69.0f, 200.0f, 0.0f, false, {1, 17}},
        {"at the threshold", 100.0f, 200.0f, 100.0f, false, {1, 17}},
        {"above the threshold", 101.0f, 200.0f, 100.0f, false, {}},
        {"a weapon drawn", 1.0f, 1.0f, 0.0f, true, {1, 3, 4}},
        {"a weapon drawn at low health", 10.0f, 200.0f, 100.0f, true, {1, 3, 4, 17}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        s_groups.Install({FadeGroupFixture::Group(1, 1, 2, 3), FadeGroupFixture::Group(3, 1, 2, 3),
                          FadeGroupFixture::Group(4, 1, 2, 3), FadeGroupFixture::Group(13, 1, 2, 3),
                          FadeGroupFixture::Group(17, 1, 2, 3), FadeGroupFixture::Group(20, 1, 2, 3)});
        g_gameTracker.baseTimeMult = 0.0f;  // the timers stay where the rules put them
        SetHealth(c.health, c.maximum);
        g_playerLowHealthThreshold = c.threshold;
        DrawWeapon(c.weapon);
        HUD_UpdateFadeGroups();
        EXPECT_EQ(Started(), c.started);
    }
}

// At low health by the threshold, the item panel (13) shows too while
// items of slots 5 or 6 are held and it is hidden; the boss meter (20)
// shows while game variable 138 is set.
TEST_F(FadeGroupsTest, ItemsAtLowHealthAndTheBossMeter) {
    s_groups.Install({FadeGroupFixture::Group(1, 1, 2, 3), FadeGroupFixture::Group(13, 1, 2, 3),
                      FadeGroupFixture::Group(17, 1, 2, 3), FadeGroupFixture::Group(20, 1, 2, 3)});
    g_gameTracker.baseTimeMult = 0.0f;
    SetHealth(5.0f, 10.0f);
    g_playerLowHealthThreshold = 5.0f;
    GAMEVAR_Set(84, 2.0f, false);
    GAMEVAR_Set(138, 1.0f, false);
    HUD_UpdateFadeGroups();
    EXPECT_EQ(Started(), (std::vector<int32_t>{1, 13, 17, 20}));
}

TEST_F(FadeGroupsTest, AnOpenMenuFreezesTheTimers) {
    uitest::PlainScreens screens;
    s_groups.Install({FadeGroupFixture::Group(6, 1, 2, 3)});
    HUD_TriggerFadeGroup(6);
    HUD_UpdateFadeGroups();
    ASSERT_EQ(s_groups.groups[0].timer, 1.0f);
    ASSERT_TRUE(UI_PushScreen(40, 0));
    for (int32_t frame = 0; frame < 10; ++frame) HUD_UpdateFadeGroups();
    EXPECT_EQ(s_groups.groups[0].timer, 1.0f);
    UI_PopAllScreens();
    HUD_UpdateFadeGroups();
    EXPECT_EQ(s_groups.groups[0].timer, 2.0f);
}

// A cinematic fade hides every group but 0 at once, listed or not; the
// boss overlay keeps them.
TEST_F(FadeGroupsTest, ACinematicFadeHidesTheGroups) {
    s_groups.Install({FadeGroupFixture::Group(6, 1, 2, 3)});
    HUD_TriggerFadeGroup(6);
    for (int32_t frame = 0; frame < 40; ++frame) HUD_UpdateFadeGroups();
    ASSERT_TRUE(HUD_IsFadeGroupFullyShown(6));
    GAMELOOP_SetFadeChannel(FADE_BLACK, 100, 0);
    HUD_UpdateFadeGroups();
    for (int32_t id = 0; id < kHudFadeLevelCount; ++id) EXPECT_EQ(HUD_GetFadeLevel(id), id == 0 ? 1.0f : 0.0f) << id;
    EXPECT_EQ(s_groups.groups[0].timer, 40.0f) << "the timers stop";
    GAMELOOP_ClearFadeChannels();
    HUD_UpdateFadeGroups();
    EXPECT_TRUE(HUD_IsFadeGroupFullyShown(6));
}

// Once the hint panels are all hidden the hint text goes; the objective's
// text goes with its panel.
TEST_F(FadeGroupsTest, HiddenPanelsClearTheirTextSlots) {
    s_groups.Install({FadeGroupFixture::Group(7, 1, 2, 3), FadeGroupFixture::Group(8, 1, 2, 3),
                      FadeGroupFixture::Group(22, 1, 2, 3), FadeGroupFixture::Group(23, 1, 2, 3)});
    UI_SetTextSlot(22, "hint");
    UI_SetTextSlot(28, "objective");
    HUD_TriggerFadeGroup(8);
    HUD_TriggerFadeGroup(23);
    HUD_UpdateFadeGroups();
    EXPECT_STREQ(UI_GetTextSlot(22), "hint");
    EXPECT_STREQ(UI_GetTextSlot(28), "objective");
    HUD_HideFadeGroup(23);
    HUD_UpdateFadeGroups();
    EXPECT_STREQ(UI_GetTextSlot(22), "hint");
    EXPECT_STREQ(UI_GetTextSlot(28), "");
    HUD_HideFadeGroup(8);
    HUD_UpdateFadeGroups();
    EXPECT_STREQ(UI_GetTextSlot(22), "");
}

TEST_F(FadeGroupsTest, TriggerIfEnabledNeedsInputAndGameVariable34) {
    s_groups.Install({FadeGroupFixture::Group(19, 1, 2, 3)});
    const float before = GAMEVAR_Get(34);
    GAMEVAR_Set(34, 0.0f, false);
    HUD_TriggerFadeGroupIfEnabled(19);
    EXPECT_TRUE(Started().empty());
    GAMEVAR_Set(34, 1.0f, false);
    HUD_TriggerFadeGroupIfEnabled(19);
    EXPECT_EQ(Started(), std::vector<int32_t>{19});
    GAMEVAR_Set(34, before, false);
}

void BossMeter(float* value, float* maximum, float* second, float* secondMaximum) {
    EXPECT_EQ(*value, 0.0f);
    EXPECT_EQ(*maximum, 1.0f);
    EXPECT_EQ(*second, 0.0f);
    EXPECT_EQ(*secondMaximum, 1.0f);
    *value = 5.0f;
    *maximum = 10.0f;
    *second = 12.0f;
    *secondMaximum = 10.0f;
}

void LowMeter(float* value, float* maximum, float* second, float* secondMaximum) {
    *value = 2.0f;
    *maximum = 4.0f;
    *second = 3.0f;
    *secondMaximum = 10.0f;
}

// The meters publish into game variables 129 to 138; a second value past
// its maximum is shown coming back down (12 of 10 shows as 8).
TEST_F(FadeGroupsTest, MetersPublishTheirValues) {
    s_groups.Install({});
    struct Case {
        HudMeterSource boss, other;
        std::vector<std::pair<int32_t, float>> variables;
    };
    const Case cases[] = {
        {BossMeter, nullptr, {{131, 5}, {132, 10}, {129, 8}, {130, 10}, {135, 1}, {136, 1}, {138, 1}}},
        {LowMeter, nullptr, {{131, 2}, {132, 4}, {129, 3}, {130, 10}, {135, 0}, {136, 0}, {138, 1}}},
        {nullptr, LowMeter, {{133, 2}, {134, 4}, {137, 0.3f}, {138, 0}}},
    };
    for (const Case& c : cases) {
        for (int32_t row = 129; row <= 138; ++row) GAMEVAR_Set(row, -1.0f, false);
        g_hud = Hud{};
        g_hud.SetBossMeterSource(c.boss);
        g_hud.SetSecondMeterSource(c.other);
        g_hud.Update();
        for (const auto& [row, value] : c.variables) EXPECT_FLOAT_EQ(GAMEVAR_Get(row), value) << row;
    }
    g_hud.SetBossMeterSource(nullptr);
    EXPECT_EQ(g_hud.GetBossMeterSource(), nullptr);
    EXPECT_EQ(GAMEVAR_Get(138), 0.0f);
}

TEST_F(FadeGroupsTest, RampsRiseAndFallByATenth) {
    s_groups.Install({});
    g_hud.rampRequests = 0x8001;
    g_hud.ramps[1] = 0.25f;
    for (int32_t frame = 0; frame < 3; ++frame) g_hud.Update();
    EXPECT_NEAR(g_hud.ramps[0], 0.3f, 1e-6f);
    EXPECT_NEAR(g_hud.ramps[15], 0.3f, 1e-6f);
    EXPECT_EQ(g_hud.ramps[1], 0.0f);
    for (int32_t frame = 0; frame < 20; ++frame) g_hud.Update();
    EXPECT_EQ(g_hud.ramps[0], 1.0f);
    EXPECT_EQ(g_hud.ramps[2], 0.0f);
}

TEST_F(FadeGroupsTest, AWeaponSelectionShowsItsGroups) {
    struct Case {
        int8_t slot;
        std::vector<int32_t> started;
    };
    const Case cases[] = {{0, {1, 3, 4}}, {3, {1, 3, 4}}, {4, {1, 3, 4, 5}}, {9, {1, 3, 4, 5}}, {-1, {}}, {-128, {}}};
    for (const Case& c : cases) {
        s_groups.Install({FadeGroupFixture::Group(1, 1, 2, 3), FadeGroupFixture::Group(3, 1, 2, 3),
                          FadeGroupFixture::Group(4, 1, 2, 3), FadeGroupFixture::Group(5, 1, 2, 3)});
        g_gameTracker.frameCount = 77;
        g_hud.OnWeaponSelected(c.slot);
        EXPECT_EQ(Started(), c.started) << int(c.slot);
        EXPECT_EQ(g_hud.weaponSlot, c.slot);
        EXPECT_EQ(g_hud.weaponFrame, 77u);
    }
    s_groups.Install({FadeGroupFixture::Group(1, 1, 2, 3), FadeGroupFixture::Group(5, 1, 2, 3),
                      FadeGroupFixture::Group(17, 1, 2, 3)});
    g_hud.ShowAll();
    EXPECT_EQ(Started(), (std::vector<int32_t>{1, 5, 17}));
}

}  // namespace
