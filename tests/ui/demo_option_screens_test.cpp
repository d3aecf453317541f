// The demo's options screen steps the sound volumes through its sliders,
// its credits fill a scrolling list's window, and its controls screen lists
// the bindings.
#include <gtest/gtest.h>

#include <string>

#include "core/game_variables.h"
#include "platform/host/registry.h"
#include "platform/pc/controller_mapping.h"
#include "platform/pc/controllers.h"
#include "platform/pc/input_devices.h"
#include "tests/platform/pc/fake_host_input.h"
#include "tests/tools/test_files.h"
#include "tests/ui/element_kit_test_kit.h"
#include "tests/world/units/world_test_kit.h"
#include "tools/ui/demo_ui.h"
#include "ui/elements/element_records.h"
#include "ui/elements/scroll_list.h"
#include "ui/menus/control_bindings.h"
#include "ui/menus/dynamic_list.h"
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

// The controls screen opens with its bindings list filled: a row per
// bindable control whose second text names that control's keys and buttons
// as the input layer names them, and whose rows open the key capture.
TEST_F(DemoOptionScreensTest, ControlsScreenListsTheBindings) {
    PadsUp pads;
    ControllerMapping* mapping = PAD_GetMapping(0);
    PCInputManager* manager = INPUT_GetManager();
    ASSERT_TRUE(mapping && manager);
    // The first row's control gets two keys of our choosing, the eighth's
    // none.
    const int32_t first = MENU_GetControlEntry(0)->control;
    const int32_t eighth = MENU_GetControlEntry(7)->control;
    for (int32_t control : {first, eighth})
        while (const BindingEntry* b = mapping->GetBinding(control, 0)) mapping->RemoveBinding(control, b->raw);
    constexpr int32_t kKeyA = 128 + 0x1E;
    constexpr int32_t kKeyB = 128 + 0x30;
    ASSERT_TRUE(mapping->AddBinding(first, kKeyA, false, false));
    ASSERT_TRUE(mapping->AddBinding(first, kKeyB, false, false));
    const std::string keys = std::string(manager->GetButtonName(kKeyA)) + "/" + manager->GetButtonName(kKeyB);

    Show(kControls);
    UIPage* page = g_uiScreenSet->FindPage(kControls);
    ASSERT_NE(page, nullptr);
    ASSERT_GT(page->itemCount, 0);
    UIDynamicList* list = page->Item(0)->list;
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->RowCount(), kBindableControls);
    auto shown = [&](int32_t row, int32_t element) -> std::string {
        const UIListTextRow* r = list->TextRow(row);
        if (!r || element >= r->elementCount || !r->elements[element]) return "<none>";
        const char* text = reinterpret_cast<const UIFormatStringRecord*>(r->elements[element].Get())->shown;
        return text ? text : "<null>";
    };
    EXPECT_EQ(shown(0, 1), keys);
    EXPECT_EQ(shown(7, 1), "");
    // Every other row names what its control is bound to now.
    for (int32_t row = 0; row < kBindableControls; ++row) {
        const int32_t control = MENU_GetControlEntry(list->TextRow(row)->value)->control;
        std::string names;
        for (int32_t j = 0; const BindingEntry* b = mapping->GetBinding(control, j); ++j)
            if (const char* name = manager->GetButtonName(b->raw)) names += (names.empty() ? "" : "/") + std::string(name);
        EXPECT_EQ(shown(row, 1), names) << "row " << row;
    }

    // Accept opens the list on its first row; accept again asks for a key.
    page->ProcessInput(page, NAV_ACCEPT);
    ASSERT_TRUE(list->IsActive());
    EXPECT_EQ(list->Selected(), 0);
    page->ProcessInput(page, NAV_ACCEPT);
    EXPECT_EQ(UI_GetTopScreenId(), kKeyCapture);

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
