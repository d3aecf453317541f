// The demo's options screen steps the sound volumes through its sliders,
// its credits fill a scrolling list's window, and its controls screen lists
// the bindings; every screen of the demo is seen when drawn, and a scroll
// bar whose thumb can hardly travel is dragged without harm.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/game_variables.h"
#include "platform/host/registry.h"
#include "platform/pc/controller_mapping.h"
#include "platform/pc/controllers.h"
#include "platform/pc/input_devices.h"
#include "platform/pc/mouse.h"
#include "tests/platform/pc/fake_host_input.h"
#include "tests/tools/test_files.h"
#include "tests/ui/element_kit_test_kit.h"
#include "tests/world/units/world_test_kit.h"
#include "tools/ui/demo_option_screens.h"
#include "tools/ui/demo_ui.h"
#include "ui/elements/element_records.h"
#include "ui/elements/pictures.h"
#include "ui/elements/scroll_list.h"
#include "ui/hud/fade_groups.h"
#include "ui/menus/control_bindings.h"
#include "ui/menus/dynamic_list.h"
#include "ui/menus/hit_regions.h"
#include "ui/menus/mouse_support.h"
#include "ui/menus/nav_code.h"
#include "ui/menus/page.h"
#include "ui/screens/screen.h"
#include "ui/screens/screen_set.h"
#include "ui/screens/screen_stack.h"
#include "ui/screens/ui_arena.h"

namespace {

constexpr int16_t kOptions = 1030;
constexpr int16_t kCredits = 1040;
constexpr int16_t kControls = 1031;
constexpr int32_t kKeyCapture = 24;

// The pads started over a fake host input with the settings in a folder of
// their own, and everything put back when the test ends, failed or not.
struct PadsUp {
    PadsUp() {
        HOST_SetSettingsFolder(folder.Path().c_str());
        INPUT_SetHostInput(&host);
        testing::internal::CaptureStderr();
        PAD_Init();
    }
    ~PadsUp() {
        UI_PopAllScreens();
        PAD_Shutdown();
        INPUT_SetHostInput(nullptr);
        HOST_SetSettingsFolder(nullptr);
        MENU_SetBindingsChanged(false);
        testing::internal::GetCapturedStderr();
    }
    TempFolder folder;
    FakeHostInput host;
};

class DemoOptionScreensTest : public worldtest::WorldTest {
public:
    DemoOptionScreensTest() { UI_CreateScreenSet(); }
    ~DemoOptionScreensTest() override {
        UI_PopAllScreens();
        // Closing the last pause screen asked to resume play.
        g_gameTracker.gameFlags = 0;
        UI_DestroyScreenSet();
        UI_SelectArena(1);
        UI_FreeArena();
        for (int32_t v : {GV_SFX_VOLUME, GV_MUSIC_VOLUME, GV_VOICE_VOLUME}) GAMEVAR_Set(v, 0.0f, false);
        UI_EndHitRegions();
        if (font) {
            FONT_Shutdown();
            SECTION_Unload(&font);
        }
    }
    // The demo's menus loaded and the screen pushed and opened; with a
    // fixed-advance font when it is to be drawn.
    void Show(int16_t id, bool drawn = false) {
        kit.objects = DEMOUI_Objects();
        if (drawn)
            font = elementkit::OpenWithFixedFont(*this);
        else
            Open();
        g_uiScreenSet->LoadGeneralAndFrontEnd(kUIArenaFrontEnd);
        ASSERT_TRUE(UI_PushScreen(id, 0));
        for (int i = 0; i < 30; ++i) UI_Update();
        ASSERT_EQ(UI_GetTopScreenId(), id);
    }
    // The top line of each drawn text region of the kinds given, in drawing
    // order, after one draw of the screens.
    static std::vector<const UIHitRegion*> DrawnRegions(std::initializer_list<int32_t> kinds) {
        GFX_ResetFrameLists();
        UI_Draw();
        std::vector<const UIHitRegion*> out;
        for (int32_t i = 0; i < UI_GetHitRegionCount(); ++i)
            for (int32_t kind : kinds)
                if (UI_GetHitRegion(i)->kind == kind) out.push_back(UI_GetHitRegion(i));
        return out;
    }

    RecordedPort port;
    SectionFile* font = nullptr;
};

// Twice the area of a triangle of the overlay list in screen units; not a
// number when a corner's depth is 0, where the port's corners collapse.
float TwiceTheArea(const PortShape& t) {
    const PortInputVertex* v = t.vertices;
    return std::fabs((v[1].x - v[0].x) * (v[2].y - v[0].y) - (v[2].x - v[0].x) * (v[1].y - v[0].y));
}

// Every screen of the demo, drawn on the recording port, queues only shapes
// a player can see: in front of the eye and with area (the port scales a
// quad's corners by its depth, so one at depth 0 is a point). The screens
// named below must show something of their own beyond their texts.
TEST_F(DemoOptionScreensTest, EveryScreenIsSeenWhenDrawn) {
    struct Shown {
        int32_t screen;
        const char* what;
    };
    const Shown mustShow[] = {
        {1008, "the splash's panel and picture"},
        {kOptions, "the three volume sliders"},
        {kCredits, "the credits' scroll bar"},
        {kControls, "the bindings' scroll bar"},
        {1, "the pause menu's panel"},
        {1001, "the main menu's panel"},
    };
    for (int32_t v : {GV_SFX_VOLUME, GV_MUSIC_VOLUME, GV_VOICE_VOLUME}) GAMEVAR_Set(v, 64.0f, false);
    PadsUp pads;
    kit.pictures.emplace_back(kDemoSplashPicture, DEMOUI_SplashPicture());
    kit.objects = DEMOUI_Objects();
    font = elementkit::OpenWithFixedFont(*this);
    g_uiScreenSet->LoadGeneralAndFrontEnd(kUIArenaFrontEnd);
    UI_CreateOverlayArena(4096);
    for (int32_t id : DEMOUI_ScreenIds()) {
        SCOPED_TRACE(id);
        if (id == kUIOverlayHud) {
            UI_OpenOverlay(id);
        } else {
            ASSERT_TRUE(UI_PushScreen(id, 0));
        }
        for (int i = 0; i < 30; ++i) {
            UI_Update();
            UI_TickPictureCache();
            loader.WaitAll();
        }
        GFX_ResetFrameLists();
        if (id == kUIOverlayHud)
            UI_DrawOverlays();
        else
            UI_Draw();
        const std::vector<PortShape> triangles = PORTKIT_ReadOverlay(3);
        for (size_t i = 0; i < triangles.size(); ++i) {
            for (int k = 0; k < 3; ++k) EXPECT_GT(triangles[i].vertices[k].z, 0.0f) << "triangle " << i;
            EXPECT_GT(TwiceTheArea(triangles[i]), 0.0f) << "triangle " << i;
        }
        for (const Shown& shown : mustShow)
            if (shown.screen == id) EXPECT_FALSE(triangles.empty()) << shown.what;
        UI_PopAllScreens();
        UI_CloseAllOverlays();
    }
    UI_FreeOverlayArena();
}

// The heads-up display's hint and objective wrap within their panels: the
// fixed font's glyphs are 8 of 512 wide, so the hall's objective (52
// characters, 0.81 of the screen) centred at 0.76 would run far past the
// right edge in one line. Each line of either stays within its panel (hint
// 0.1 to 0.9, objective 0.54 to 0.98); the objective takes two or more.
TEST_F(DemoOptionScreensTest, TheHeadsUpTextsWrapWithinTheirPanels) {
    const std::vector<std::string> texts = DEMOUI_Texts(0);
    struct Case {
        const char* what;
        int8_t slot;
        int32_t group;
        int32_t text;
        float left, right;
        int32_t lines;
    } cases[] = {
        {"the objective", 28, 23, kDemoHallObjectiveText, 0.54f, 0.98f, 2},
        {"the hint", 22, 7, kDemoHallHintText, 0.1f, 0.9f, 1},
    };
    kit.objects = DEMOUI_Objects();
    font = elementkit::OpenWithFixedFont(*this);
    g_uiScreenSet->LoadGeneralAndFrontEnd(kUIArenaFrontEnd);
    UI_CreateOverlayArena(4096);
    HUD_InitFadeGroups();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UI_OpenOverlay(kUIOverlayHud);
        UI_SetTextSlot(c.slot, texts[size_t(c.text)].c_str());
        HUD_TriggerFadeGroup(c.group);
        for (int i = 0; i < 30; ++i) {
            HUD_UpdateFadeGroups();
            UI_UpdateOverlays();
        }
        ASSERT_TRUE(HUD_IsFadeGroupFullyShown(c.group));
        GFX_ResetFrameLists();
        UI_BeginHitRegions();
        g_uiScreenSet->FindScreen(kUIOverlayHud)->Draw();
        int32_t lines = 0;
        for (int32_t i = 0; i < UI_GetHitRegionCount(); ++i) {
            const UIHitRegion* line = UI_GetHitRegion(i);
            if (line->kind != HITREGION_PLAIN) continue;
            ++lines;
            EXPECT_GE(line->left, c.left) << "line " << i;
            EXPECT_LE(line->right, c.right) << "line " << i;
        }
        EXPECT_GE(lines, c.lines);
        UI_EndHitRegions();
        UI_SetTextSlot(c.slot, "");
        HUD_HideFadeGroup(c.group);
        UI_CloseAllOverlays();
    }
    UI_FreeOverlayArena();
}

// The credits' scroll bar as data could make it: every line in the window,
// so the thumb is the whole bar, and the bar just under 2^-25 high, at a
// height h where the thumb's length, h × lines / lines, rounds a step short
// of h. The thumb's travel is then about 4e-15 and a drag's place along it
// some 1e12 lines: the list takes it as its last line (every line is
// already shown, so nothing moves) instead of converting it.
TEST_F(DemoOptionScreensTest, AThumbWithAlmostNoTravelKeepsItsListInPlace) {
    // The shown cursor is drawn with its picture.
    kit.pictures.push_back({"cursor", PICTURE_Write(16, 16, 3)});
    kit.objects = DEMOUI_Objects();
    font = elementkit::OpenWithFixedFont(*this);
    g_uiScreenSet->LoadGeneralAndFrontEnd(kUIArenaFrontEnd);
    const UIScreen* screen = g_uiScreenSet->FindScreen(kCredits);
    ASSERT_NE(screen, nullptr);
    UIElement* list = reinterpret_cast<const UIGroupRecord*>(screen->root.Get())->children[1];
    UIScrollListRecord* record = reinterpret_cast<UIScrollListRecord*>(list);
    record->visibleLines = 20;
    UIScrollBar* bar = record->scrollBar;
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(UI_PushScreen(kCredits, 0));
    for (int i = 0; i < 30; ++i) UI_Update();
    const UIScrollListCounts before = UI_GetScrollListCounts(list);
    ASSERT_EQ(before.coming, 0);
    ASSERT_GT(before.visible, 0);
    const float lines = float(before.past + before.visible);
    float h = std::nextafter(std::ldexp(1.0f, -25), 0.0f);
    for (int i = 0; i < 4096 && !(h * lines / lines < h); ++i) h = std::nextafter(h, 0.0f);
    bar->top = 0.0f;
    bar->bottom = h;
    const float x = (bar->left + bar->right) * 0.5f;
    // A press on the thumb at the bar's top takes hold of it; then the
    // cursor goes down (within the 0.01 the region reaches below the bar).
    INPUT_ShowCursor();
    for (float y : {0.0f, 0.005f, 0.009f}) {
        const std::vector<const UIHitRegion*> bars = DrawnRegions({HITREGION_TEXT_SCROLL_BAR});
        ASSERT_EQ(bars.size(), 1u);
        ASSERT_GT(bars[0]->bottom - bars[0]->top - bars[0]->thumbLength, 0.0f) << "the thumb can travel";
        INPUT_SetCursorPosition(x, y);
        if (y == 0.0f) INPUT_SetMouseButtonDown(0);
        UI_HandleMouse();
        EXPECT_EQ(UI_GetScrollListCounts(list).past, 0) << y;
        EXPECT_EQ(UI_GetScrollListCounts(list).visible, before.visible) << y;
    }
    INPUT_SetMouseButtonUp(0);
    INPUT_ReadMouseButton(0);
    INPUT_ResetCursor();
}

// Drawn, the rows of a page come one below the other: each item's line
// starts below the one before, and on the controls screen the bindings'
// six rows lie between the list's own row and the row after it.
TEST_F(DemoOptionScreensTest, RowsLieBelowEachOther) {
    PadsUp pads;
    Show(kControls, true);
    const std::vector<const UIHitRegion*> lines = DrawnRegions({HITREGION_PLAIN, HITREGION_ITEM, HITREGION_GENERATED_ROW});
    // The title, the bindings' own row, six rows of bindings (a name and
    // keys each, side by side), then the four rows after it.
    std::vector<float> tops;
    for (const UIHitRegion* r : lines)
        if (tops.empty() || r->top != tops.back()) tops.push_back(r->top);
    ASSERT_EQ(tops.size(), 1u + 1u + 6u + 4u);
    for (size_t i = 1; i < tops.size(); ++i) EXPECT_GE(tops[i], tops[i - 1] + uitest::kLine - 1e-5f) << i;
}

}  // namespace
