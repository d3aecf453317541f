// The heads-up texts: control placeholders, hints, objectives and modal
// prompts with their fade groups, and the prompt line.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/pc/action_map.h"
#include "platform/pc/controllers.h"
#include "tests/platform/pc/pad_fixture.h"
#include "tests/tools/locals_table.h"
#include "tests/ui/hud/fade_group_fixture.h"
#include "ui/hud/hud_text.h"
#include "ui/localization.h"
#include "ui/screens/screen_stack.h"
#include "world/game_tracker.h"

namespace {

// Action 19 on logical button 6, whose first default key is scan code 0x24;
// back (58) on button 7, first key 0x1D. No other action has a row.
constexpr int32_t kDismissKey = 0x24;
constexpr int32_t kBackKey = 0x1D;
ActionRow s_rows[2] = {{19, 0, 0, 255, 0}, {58, 0, 1, 255, 0}};
ActionDefinition s_definitions[2] = {{0, 0x10, 6, 200, 0, 0, 0.5f, 1.0f}, {0, 0x10, 7, 200, 0, 0, 0.5f, 1.0f}};
ActionTable s_table = {2, s_rows, 2, s_definitions};

FadeGroupFixture s_groups;

class HudTextTest : public PadFixture {
protected:
    void SetUp() override {
        PadFixture::SetUp();
        Pad()->SetActionTable(&s_table, 0);
        Pad()->Clear();
        Frame();
        m_step = g_gameTracker.baseTimeMult;
        g_gameTracker.baseTimeMult = 1.0f;
        g_gameTracker.playState = PLAYSTATE_RUNNING;
        g_gameTracker.debugFlags = 0;
        g_hudText = HudText{};
        // Panels with 0.1 s of fade-in and a long hold.
        s_groups.Install({FadeGroupFixture::Group(7, 0.1f, 100, 101), FadeGroupFixture::Group(8, 0.1f, 100, 101),
                          FadeGroupFixture::Group(22, 0.1f, 100, 101), FadeGroupFixture::Group(23, 0.1f, 100, 101)});
    }
    void TearDown() override {
        g_hudText = HudText{};
        g_gameTracker.playState = PLAYSTATE_RUNNING;
        g_gameTracker.gameFlags2 = 0;
        g_gameTracker.baseTimeMult = m_step;
        g_generalGameData = nullptr;
        HUD_InitFadeGroups();
        PadFixture::TearDown();
    }
    // Runs the panels' timers on by n frames.
    static void Steps(int32_t n) {
        for (int32_t k = 0; k < n; ++k)
            for (int32_t g = 0; g < s_groups.count; ++g) HUD_UpdateFadeGroup(&s_groups.groups[g]);
    }
    void Press(int32_t scan) {
        Key(scan, true);
        Frame();
    }
    void Release(int32_t scan) {
        Key(scan, false);
        Frame();
    }
    float m_step = 0.0f;
};

std::string Marked(const char* name) {
    return std::string("\x1B") + name + "\x1B";
}

TEST_F(HudTextTest, PlaceholdersBecomeTheBoundKeysNames) {
    const struct {
        const char* text;
        std::string expanded;
    } cases[] = {
        {"Press \u1814!", "Press " + Marked("K24") + "!"},
        {"\u1814\u1814", Marked("K24") + Marked("K24")},
        {"a\u180Cb", "a\u180Cb"},            // a placeholder that names no control
        {"\u1812 \u1813", "\u1812 \u1813"},  // nor these
        {"\u1800", Marked("<Unknown>")},     // action 1 has no binding
        {"\u1817x", Marked("<Unknown>") + "x"},
        {"\u17FF\u1818", "\u17FF\u1818"},  // either side of the range
        {"caf\u00e9", "caf\u00e9"},
        {"", ""},
    };
    Utf8String out;
    for (const auto& c : cases) {
        HUD_ExpandControlText(c.text, &out);
        EXPECT_EQ(std::string(out.CStr()), c.expanded) << c.text;
    }
    // Bytes that start no character pass unchanged.
    HUD_ExpandControlText("a\xFF" "b", &out);
    EXPECT_EQ(std::string(out.CStr()), "a\xFF" "b");
}

// Rebinding the control names the new key; a control left without keys is
// unknown.
TEST_F(HudTextTest, ARebindingShowsTheNewKey) {
    ControllerMapping* mapping = PAD_GetMapping(0);
    ASSERT_NE(mapping, nullptr);
    ASSERT_TRUE(mapping->RemoveBinding(6, 128 + kDismissKey));
    ASSERT_TRUE(mapping->AddBinding(6, 128 + 0x30, false, false));
    Utf8String out;
    HUD_ExpandControlText("\u1814", &out);
    EXPECT_EQ(std::string(out.CStr()), Marked("K30"));
    while (const BindingEntry* first = mapping->GetBinding(6, 0)) mapping->RemoveBinding(6, first->raw);
    HUD_ExpandControlText("\u1814", &out);
    EXPECT_EQ(std::string(out.CStr()), Marked("<Unknown>"));
}

// The same text again re-triggers its panel without closing it; another
// text closes the old one first, so its panel starts from nothing.
TEST_F(HudTextTest, TheSameTextRetriggersAnotherReplaces) {
    HudFadeGroup* hint = s_groups.Find(7);
    g_hudText.ShowHint(5);
    Steps(40);
    ASSERT_TRUE(HUD_IsFadeGroupFullyShown(7));
    g_hudText.ShowHint(5);
    EXPECT_EQ(hint->timer, 3.0f);  // back to the end of the fade-in
    EXPECT_TRUE(HUD_IsFadeGroupFullyShown(7));
    Steps(40);
    g_hudText.ShowHint(6);
    EXPECT_EQ(hint->timer, 0.0f);
    EXPECT_TRUE(HUD_IsFadeGroupHidden(7));
    EXPECT_EQ(g_hudText.textId, 6);
    EXPECT_STREQ(UI_GetTextSlot(22), LOCALS_GetText(6));
    // The objective keeps its own panel and slot.
    g_hudText.ShowObjective(9);
    EXPECT_TRUE(s_groups.Started(23));
    EXPECT_EQ(hint->timer, 0.0f);
    EXPECT_STREQ(UI_GetTextSlot(28), LOCALS_GetText(9));
    EXPECT_EQ(g_hudText.objectiveId, 9);
}

// The clear selector chooses the panels a fade-out moves, then returns to 0.
TEST_F(HudTextTest, TheClearSelectorChoosesThePanels) {
    const struct {
        int32_t selector;
        std::vector<int32_t> fading;
    } cases[] = {{kHudClearObjectiveOnly, {23}}, {kHudClearHintOnly, {7, 22}}, {0, {7, 22, 23}}};
    for (const auto& c : cases) {
        HUD_InitFadeGroups();
        for (int32_t id : {7, 22, 23}) HUD_TriggerFadeGroup(id);
        g_hudText.SetClearSelector(c.selector);
        g_hudText.FadeOut();
        std::vector<int32_t> fading;
        for (int32_t id : {7, 22, 23})
            if (s_groups.Find(id)->timer == 3000.0f) fading.push_back(id);
        EXPECT_EQ(fading, c.fading) << c.selector;
        EXPECT_EQ(g_hudText.clearSelector, 0);
    }
}

// A modal prompt holds play until its control is pressed; kind 5 also ends
// on back, the others do not.
TEST_F(HudTextTest, PromptsEndByTheirControls) {
    struct Case {
        const char* what;
        int32_t kind;
        int32_t key;
        int32_t result;  // 0: still up
    };
    const Case cases[] = {
        {"prompt, its control", HUDTEXT_PROMPT, kDismissKey, kHudDismissedByControl},
        {"prompt, back", HUDTEXT_PROMPT, kBackKey, 0},
        {"prompt with back, back", HUDTEXT_PROMPT_BACK, kBackKey, kHudDismissedByBack},
        {"prompt with back, its control", HUDTEXT_PROMPT_BACK, kDismissKey, kHudDismissedByControl},
        {"prompt with its own control, that control", HUDTEXT_PROMPT_CONTROL, kBackKey, kHudDismissedByControl},
        {"prompt with its own control, the usual one", HUDTEXT_PROMPT_CONTROL, kDismissKey, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HUD_InitFadeGroups();
        g_hudText = HudText{};
        if (c.kind == HUDTEXT_PROMPT) g_hudText.ShowPrompt(30, false);
        if (c.kind == HUDTEXT_PROMPT_BACK) g_hudText.ShowPromptWithBack(30, false);
        if (c.kind == HUDTEXT_PROMPT_CONTROL) g_hudText.ShowPromptWithControl(30, 58, false);
        ASSERT_EQ(g_gameTracker.playState, 1);
        EXPECT_EQ(g_gameTracker.gameFlags2 & 0x1000u, 0x1000u);
        EXPECT_EQ(PAD_GetSaveDepth(), 1);
        // Nothing is taken while the panel fades in (the HUD's step runs
        // before the texts' in a frame).
        Steps(1);
        Press(c.key);
        g_hudText.Update();
        EXPECT_EQ(g_gameTracker.playState, 1);
        Release(c.key);
        Steps(4);
        Press(c.key);
        g_hudText.Update();
        EXPECT_EQ(g_hudText.dismissResult, c.result);
        EXPECT_EQ(g_gameTracker.playState, c.result ? PLAYSTATE_RUNNING : 1);
        EXPECT_EQ(PAD_GetSaveDepth(), c.result ? 0 : 1);
        EXPECT_EQ(s_groups.Find(8)->timer, c.result ? 3000.0f : 5.0f) << "the panel fades out once answered";
        Release(c.key);
        g_hudText.Clear();
        EXPECT_EQ(g_gameTracker.playState, PLAYSTATE_RUNNING);
        EXPECT_EQ(PAD_GetSaveDepth(), 0);
        PAD_ClearAll();
    }
}

// The same prompt shown twice is ended by one answer and restores the pads
// once.
TEST_F(HudTextTest, APromptShownTwiceSavesThePadsOnce) {
    g_hudText.ShowPrompt(30, false);
    g_hudText.ShowPrompt(30, false);
    EXPECT_EQ(PAD_GetSaveDepth(), 1);
    g_hudText.Close(HUDTEXT_PROMPT);
    EXPECT_EQ(PAD_GetSaveDepth(), 0);
    EXPECT_EQ(g_gameTracker.playState, PLAYSTATE_RUNNING);
    EXPECT_TRUE(HUD_IsFadeGroupHidden(8));
}

// Plain texts lose their kind once every text panel is hidden; a change of
// the player's unit fades the texts out.
TEST_F(HudTextTest, TheKindEndsWithItsPanels) {
    g_hudText.ShowHintKind6(4);
    Steps(10);
    g_hudText.Update();
    EXPECT_TRUE(g_hudText.IsKind6());
    HUD_HideFadeGroup(22);
    g_hudText.Update();
    EXPECT_EQ(g_hudText.kind, HUDTEXT_NONE);
    g_hudText.ShowHint(5);
    g_hudText.playerUnit = 12;  // the player was in another unit
    g_hudText.Update();
    EXPECT_EQ(s_groups.Find(7)->timer, 3000.0f);
}

// The prompt line: general text 140 for kind 3, 141 for kind 5, empty for
// the others; a plain hint's line is left alone while play is not running.
TEST_F(HudTextTest, ThePromptLine) {
    // The fixture's text-number table holds 1000 + k at entry k.
    std::vector<std::optional<std::string>> texts(1142);
    texts[1140] = "Press to go on";
    texts[1141] = "Press to go on or go back";
    LoadKitLocals(texts);
    const std::string prompt = "Press to go on\n";
    const std::string back = "Press to go on or go back\n";
    g_hudText.ShowPrompt(30, false);
    EXPECT_EQ(g_hudText.RefreshPrompt(), HUDTEXT_PROMPT);
    EXPECT_EQ(std::string(UI_GetTextSlot(23)), prompt);
    g_hudText.ShowPromptWithBack(31, false);
    g_hudText.RefreshPrompt();
    EXPECT_EQ(std::string(UI_GetTextSlot(23)), back);
    g_hudText.Clear();
    g_hudText.ShowHint(5);
    g_gameTracker.playState = PLAYSTATE_PAUSED;
    EXPECT_EQ(g_hudText.RefreshPrompt(), HUDTEXT_HINT);
    EXPECT_EQ(std::string(UI_GetTextSlot(23)), back);
    g_gameTracker.playState = PLAYSTATE_RUNNING;
    g_hudText.RefreshPrompt();
    EXPECT_EQ(std::string(UI_GetTextSlot(23)), "");
    g_hudText.Clear();
    EXPECT_EQ(g_hudText.RefreshPrompt(), HUDTEXT_NONE);
    EXPECT_STREQ(UI_GetTextSlot(22), "");
    LoadKitLocals(nullptr, 0);
}

}  // namespace
