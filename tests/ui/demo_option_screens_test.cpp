// The demo's options screen steps the sound volumes through its sliders,
// and its credits fill a scrolling list's window.
#include <gtest/gtest.h>

#include "core/game_variables.h"
#include "tests/world/units/world_test_kit.h"
#include "tools/ui/demo_ui.h"
#include "ui/elements/element_records.h"
#include "ui/elements/scroll_list.h"
#include "ui/menus/nav_code.h"
#include "ui/menus/page.h"
#include "ui/screens/screen.h"
#include "ui/screens/screen_set.h"
#include "ui/screens/screen_stack.h"
#include "ui/screens/ui_arena.h"

namespace {

constexpr int16_t kOptions = 1030;
constexpr int16_t kCredits = 1040;

class DemoOptionScreensTest : public worldtest::WorldTest {
public:
    DemoOptionScreensTest() { UI_CreateScreenSet(); }
    ~DemoOptionScreensTest() override {
        UI_PopAllScreens();
        UI_DestroyScreenSet();
        UI_SelectArena(1);
        UI_FreeArena();
        for (int32_t v : {GV_SFX_VOLUME, GV_MUSIC_VOLUME, GV_VOICE_VOLUME}) GAMEVAR_Set(v, 0.0f, false);
    }
    // The demo's menus loaded and the screen pushed and opened.
    void Show(int16_t id) {
        kit.objects = DEMOUI_Objects();
        Open();
        g_uiScreenSet->LoadGeneralAndFrontEnd(kUIArenaFrontEnd);
        ASSERT_TRUE(UI_PushScreen(id, 0));
        for (int i = 0; i < 30; ++i) UI_Update();
        ASSERT_EQ(UI_GetTopScreenId(), id);
    }
};

TEST_F(DemoOptionScreensTest, SlidersStepTheVolumes) {
    GAMEVAR_Set(GV_MUSIC_VOLUME, 64.0f, false);
    GAMEVAR_Set(GV_SFX_VOLUME, 124.0f, false);
    GAMEVAR_Set(GV_VOICE_VOLUME, 4.0f, false);
    Show(kOptions);
    UIPage* page = g_uiScreenSet->FindPage(kOptions);
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(page->IsActive());
    // A step is 8 of the volumes' 0 to 128.
    struct Step {
        int32_t code;
        int32_t variable;
        float value;
    };
    const Step steps[] = {
        {NAV_RIGHT, GV_MUSIC_VOLUME, 72.0f}, {NAV_LEFT, GV_MUSIC_VOLUME, 64.0f},  {NAV_LEFT, GV_MUSIC_VOLUME, 56.0f},
        {NAV_DOWN, GV_SFX_VOLUME, 124.0f},   {NAV_RIGHT, GV_SFX_VOLUME, 128.0f},  {NAV_RIGHT, GV_SFX_VOLUME, 128.0f},
        {NAV_DOWN, GV_VOICE_VOLUME, 4.0f},   {NAV_LEFT, GV_VOICE_VOLUME, 0.0f},   {NAV_LEFT, GV_VOICE_VOLUME, 0.0f},
    };
    for (const Step& s : steps) {
        page->ProcessInput(nullptr, s.code);
        EXPECT_EQ(GAMEVAR_Get(s.variable), s.value) << s.code << " on " << s.variable;
    }
    EXPECT_EQ(GAMEVAR_Get(GV_MUSIC_VOLUME), 56.0f) << "the other sliders leave the music alone";
}

TEST_F(DemoOptionScreensTest, CreditsFillTheWindow) {
    Show(kCredits);
    const UIScreen* screen = g_uiScreenSet->FindScreen(kCredits);
    ASSERT_NE(screen, nullptr);
    const UIGroupRecord* root = reinterpret_cast<const UIGroupRecord*>(screen->root.Get());
    ASSERT_EQ(root->childCount, 2);
    UIElement* list = root->children[1];
    const UIScrollListCounts counts = UI_GetScrollListCounts(list);
    EXPECT_EQ(counts.visible, 6);
    EXPECT_GT(counts.coming, 0);
}

}  // namespace
