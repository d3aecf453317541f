// The menus' mouse over recorded hit regions: hovering focuses, clicks
// confirm (or only focus), bars follow a held drag, arrow regions turn clicks
// into arrow flags, and the regions' recording and tagging.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/game_variables.h"
#include "platform/pc/mouse.h"
#include "ui/elements/element_records.h"
#include "ui/menus/arrow_flags.h"
#include "ui/menus/hit_regions.h"
#include "ui/menus/mouse_support.h"
#include "ui/menus/page.h"
#include "ui/screens/screen.h"
#include "ui/screens/screen_set.h"
#include "ui/screens/screen_stack.h"
#include "ui/screens/ui_arena.h"

namespace {

constexpr int16_t kPageId = 77;
constexpr int32_t kSpare = 200;  // a game variable no subsystem reads

// Every screen but 300 to 399 shows the one page of three items: items 0
// and 2 push screens 300 and 302 when confirmed, item 1 only focuses.
class MouseScreens : public UIScreenSet {
public:
    MouseScreens() {
        m_previous = g_uiScreenSet;
        g_uiScreenSet = this;
        m_items.assign(3, UIPageItem{});
        for (int32_t i : {0, 2}) m_items[size_t(i)].action = 5, m_items[size_t(i)].value = 300 + i;
        m_items[1].action = 2;
        m_page.assign(sizeof(UIPage) + 4 * m_items.size(), 0);
        UIPage* page = Page();
        page->id = kPageId;
        page->settings = &m_settings;
        page->itemCount = int32_t(m_items.size());
        for (size_t i = 0; i < m_items.size(); ++i) page->items[i] = &m_items[i];
    }
    ~MouseScreens() override { g_uiScreenSet = m_previous; }
    MouseScreens(const MouseScreens&) = delete;
    MouseScreens& operator=(const MouseScreens&) = delete;

    UIScreen* FindScreen(int32_t id) override {
        std::unique_ptr<UIScreen>& screen = m_screens[int16_t(id)];
        if (!screen) {
            screen = std::make_unique<UIScreen>();
            *screen = UIScreen{};
            screen->id = int16_t(id);
            screen->pageId = id < 300 || id > 399 ? kPageId : 0;
        }
        return screen.get();
    }
    UIPage* FindPage(int32_t id) override { return id == kPageId ? Page() : nullptr; }

    UIPage* Page() { return reinterpret_cast<UIPage*>(m_page.data()); }
    UIPageItem* Item(int32_t i) { return &m_items[size_t(i)]; }

private:
    UIScreenSet* m_previous = nullptr;
    std::map<int16_t, std::unique_ptr<UIScreen>> m_screens;
    UIPageSettings m_settings{};
    std::vector<UIPageItem> m_items;
    std::vector<uint8_t> m_page;
};

class MouseTest : public testing::Test {
protected:
    void SetUp() override {
        UI_Init();
        UI_SelectArena(1);
        UI_FreeArena();
        UI_CreateArena(8192);
        INPUT_ResetCursor();
        INPUT_SetMouseButtonUp(0);
        INPUT_ReadMouseButton(0);
        while (UI_TakeLeftArrow() || UI_TakeRightArrow() || UI_TakeMiddleArrow() || UI_TakeMiddleArrowArming()) {
        }
        GAMEVAR_Set(kSpare, 0.0f, false);
    }
    void TearDown() override {
        UI_PopAllScreens();
        UI_Init();
        UI_FreeArena();
        INPUT_ResetCursor();
        INPUT_SetMouseButtonUp(0);
        INPUT_ReadMouseButton(0);
        GAMEVAR_Set(kSpare, 0.0f, false);
    }

    // Pushes a screen and lets its opening finish.
    void Open(int32_t screen) {
        ASSERT_TRUE(UI_PushScreen(screen, 0));
        for (int i = 0; i < 4 && UI_IsTopScreenOpening(); ++i) UI_Update();
        ASSERT_FALSE(UI_IsTopScreenOpening());
    }
    // Item i's label line from (0.2, 0.2 + 0.1 i) to (0.6, 0.25 + 0.1 i).
    void RecordItems() {
        UI_BeginHitRegions();
        for (int32_t i = 0; i < 3; ++i) {
            UI_AddHitRegion(0.2f, 0.2f + 0.1f * float(i), 0.6f, 0.25f + 0.1f * float(i), HITREGION_PLAIN);
            UI_TagItemRegions(m_screens.Page(), m_screens.Item(i));
        }
        UI_EndHitRegions();
    }
    static void MouseAt(float x, float y, bool click) {
        INPUT_SetCursorPosition(x, y);
        INPUT_ShowCursor();
        if (click) INPUT_SetMouseButtonDown(0);
        UI_HandleMouse();
        if (click) INPUT_SetMouseButtonUp(0);
    }

    MouseScreens m_screens;
};

TEST_F(MouseTest, HoveringFocusesAndClicksConfirm) {
    Open(100);
    UIPage* page = m_screens.Page();
    ASSERT_EQ(page->GetFocusIndex(), 0);
    struct Step {
        float x, y;
        bool click;
        int32_t focus, top;
        const char* what;
    } steps[] = {
        {0.4f, 0.42f, false, 2, 100, "hovering item 2"},
        {0.1f, 0.22f, false, 2, 100, "left of every line"},
        {0.4f, 0.22f, true, 0, 300, "a click on item 0"},
        {0.4f, 0.32f, true, 1, 100, "item 1 only takes the focus"},
        {0.6f, 0.45f, true, 2, 302, "the corner belongs to item 2"},
    };
    for (const Step& s : steps) {
        while (UI_GetTopScreenId() != 100) UI_PopScreen();
        RecordItems();
        MouseAt(s.x, s.y, s.click);
        EXPECT_EQ(page->GetFocusIndex(), s.focus) << s.what;
        EXPECT_EQ(UI_GetTopScreenId(), s.top) << s.what;
    }
}

// The cursor must be shown for the regions to count; a moved mouse shows it.
TEST_F(MouseTest, HiddenCursorShowsWhenMovedAndActsOnlyWhenShown) {
    Open(100);
    RecordItems();
    INPUT_SetCursorPosition(0.4f, 0.42f);
    INPUT_HideCursor();
    UI_HandleMouse();
    EXPECT_EQ(m_screens.Page()->GetFocusIndex(), 0);
    EXPECT_TRUE(INPUT_IsCursorShown());
    UI_HandleMouse();
    EXPECT_EQ(m_screens.Page()->GetFocusIndex(), 2);
}

TEST_F(MouseTest, KeyCaptureScreenHidesTheCursor) {
    Open(24);
    RecordItems();
    MouseAt(0.4f, 0.42f, true);
    EXPECT_FALSE(INPUT_IsCursorShown());
    EXPECT_EQ(m_screens.Page()->GetFocusIndex(), 0);
    EXPECT_EQ(UI_GetTopScreenId(), 24);
}

// Regions recorded under another top screen are not followed.
TEST_F(MouseTest, RegionsOfAScreenNoLongerOnTopDoNothing) {
    Open(100);
    RecordItems();
    Open(101);
    MouseAt(0.4f, 0.22f, true);
    EXPECT_EQ(UI_GetTopScreenId(), 101);
    EXPECT_EQ(UI_GetStackDepth(), 2);
}

// A bar from x 0.2 to 0.6 over a variable from 2 to 10: a held drag sets
// 2 + t x 8 with t the cursor's place along the bar, limited to the ends;
// the region reaches 0.01 past each end.
TEST_F(MouseTest, HeldDragSetsTheBarsVariable) {
    Open(100);
    UIBarRecord bar{};
    bar.variable = kSpare;
    bar.minimum = 2.0f;
    bar.maximum = 10.0f;
    bar.maximumVariable = 0;
    struct Case {
        float x, y;
        bool held;
        float value;
        const char* what;
    } cases[] = {
        {0.4f, 0.5f, true, 6.0f, "half way"},
        {0.3f, 0.5f, true, 4.0f, "a quarter"},
        {0.605f, 0.5f, true, 10.0f, "past the right end: the maximum"},
        {0.195f, 0.5f, true, 2.0f, "past the left end: the minimum"},
        {0.62f, 0.5f, true, 7.0f, "outside the grown region: unchanged"},
        {0.4f, 0.5f, false, 7.0f, "not held: unchanged"},
    };
    for (const Case& c : cases) {
        GAMEVAR_Set(kSpare, 7.0f, false);
        UI_BeginHitRegions();
        UI_AddHitRegion(0.2f, 0.48f, 0.6f, 0.52f, HITREGION_PLAIN);
        UI_TagBarRegion(reinterpret_cast<UIElement*>(&bar));
        UI_TagBarRegionsOfItem(m_screens.Page(), m_screens.Item(2));
        UI_EndHitRegions();
        INPUT_SetCursorPosition(c.x, c.y);
        INPUT_ShowCursor();
        if (c.held) INPUT_SetMouseButtonDown(0);
        UI_HandleMouse();
        INPUT_SetMouseButtonUp(0);
        EXPECT_NEAR(GAMEVAR_Get(kSpare), c.value, 1e-4f) << c.what;
    }
    EXPECT_EQ(m_screens.Page()->GetFocusIndex(), 2) << "the bar's item takes the focus";
}

// Screens 6 and 45 keep only their three arrow regions; screens 1065 to
// 1085 two. Corners from the screen's middle: on 6, y from 0.66 to 0.78,
// left x 0.3 to 0.36, middle 0.36 to 0.64, right 0.64 to 0.7; on 1065 to
// 1085, y from 0.86 to 0.93, left x 0.11 to 0.17, right 0.83 to 0.89.
TEST_F(MouseTest, ArrowRegionsTurnClicksIntoArrowFlags) {
    struct Case {
        int32_t screen;
        int32_t regions;
        float x, y;
        bool left, right, middle;
    } cases[] = {
        {6, 3, 0.33f, 0.70f, true, false, false},  {6, 3, 0.5f, 0.70f, false, false, true},
        {45, 3, 0.69f, 0.77f, false, true, false}, {45, 3, 0.5f, 0.60f, false, false, false},
        {1070, 2, 0.14f, 0.9f, true, false, false}, {1085, 2, 0.86f, 0.9f, false, true, false},
        {1070, 2, 0.5f, 0.9f, false, false, false}, {1064, 3, 0.14f, 0.9f, false, false, false},
    };
    for (const Case& c : cases) {
        UI_PopAllScreens();
        Open(c.screen);
        RecordItems();
        EXPECT_EQ(UI_GetHitRegionCount(), c.regions) << c.screen;
        MouseAt(c.x, c.y, true);
        EXPECT_EQ(UI_TakeLeftArrow(), c.left) << c.screen << " " << c.x;
        EXPECT_EQ(UI_TakeRightArrow(), c.right) << c.screen << " " << c.x;
        EXPECT_EQ(UI_TakeMiddleArrow(), c.middle) << c.screen << " " << c.x;
    }
}

// Screen 13 takes any click as the middle arrow; an armed handling copies
// the click into it once.
TEST_F(MouseTest, ClickCopiedIntoTheMiddleArrow) {
    Open(13);
    MouseAt(0.9f, 0.9f, true);
    EXPECT_TRUE(UI_TakeMiddleArrow());
    UI_PopAllScreens();
    Open(100);
    UI_ArmMiddleArrow();
    MouseAt(0.9f, 0.9f, true);
    EXPECT_TRUE(UI_TakeMiddleArrow());
    MouseAt(0.9f, 0.9f, true);
    EXPECT_FALSE(UI_TakeMiddleArrow()) << "the arming is used up";
}

// Back-tagging walks from the last region and stops at the first tagged
// one (items) or at an item's region (bars).
TEST_F(MouseTest, BackTaggingStopsWhereItShould) {
    UIPage* page = m_screens.Page();
    UIElement* bar = reinterpret_cast<UIElement*>(page);  // any address stands for the bar
    UI_BeginHitRegions();
    UI_AddHitRegion(0, 0, 1, 1, HITREGION_PLAIN);  // 0: stays plain, behind the bar
    UI_AddHitRegion(0, 0, 1, 1, HITREGION_PLAIN);  // 1: the bar
    UI_TagBarRegion(bar);
    UI_AddHitRegion(0, 0, 1, 1, HITREGION_PLAIN);  // 2, 3: the label's two lines
    UI_AddHitRegion(0, 0, 1, 1, HITREGION_PLAIN);
    UI_TagItemRegions(page, m_screens.Item(1));
    UI_AddHitRegion(0, 0, 1, 1, HITREGION_PLAIN);  // 4: the bar of the next item
    UI_TagBarRegion(bar);
    UI_TagBarRegionsOfItem(page, m_screens.Item(2));
    struct Expected {
        int32_t kind;
        const UIPageItem* item;
    } expected[] = {{HITREGION_PLAIN, nullptr},
                    {HITREGION_BAR, nullptr},
                    {HITREGION_ITEM, m_screens.Item(1)},
                    {HITREGION_ITEM, m_screens.Item(1)},
                    {HITREGION_BAR, m_screens.Item(2)}};
    ASSERT_EQ(UI_GetHitRegionCount(), 5);
    for (int32_t i = 0; i < 5; ++i) {
        EXPECT_EQ(UI_GetHitRegion(i)->kind, expected[i].kind) << i;
        EXPECT_EQ(UI_GetHitRegion(i)->item, expected[i].item) << i;
    }
    UI_EndHitRegions();
}

// Each list's rows take the plain lines drawn since the row began, with
// their own list: the lines before (an item's label) and another list's
// rows stay as they were.
TEST_F(MouseTest, ListRowsTakeOnlyTheirOwnLines) {
    int rows[3];  // any addresses stand for the lists and rows
    UIDynamicList* listA = reinterpret_cast<UIDynamicList*>(&rows[0]);
    UIDynamicList* listB = reinterpret_cast<UIDynamicList*>(&rows[1]);
    UI_BeginHitRegions();
    UI_AddHitRegion(0, 0, 1, 1, HITREGION_PLAIN);  // 0: list A's item label
    UI_AddHitRegion(0, 0, 1, 1, HITREGION_PLAIN);  // 1, 2: a row of A of two lines
    UI_AddHitRegion(0, 0, 1, 1, HITREGION_PLAIN);
    UI_TagListRowRegions(1, listA, &rows[0], true);
    UI_AddHitRegion(0, 0, 1, 1, HITREGION_PLAIN);  // 3: list B's item label
    UI_AddHitRegion(0, 0, 1, 1, HITREGION_PLAIN);  // 4: a template row of B
    UI_TagListRowRegions(4, listB, &rows[2], false);
    struct Expected {
        int32_t kind;
        const UIDynamicList* list;
        const void* row;
    } expected[] = {{HITREGION_PLAIN, nullptr, nullptr},
                    {HITREGION_GENERATED_ROW, listA, &rows[0]},
                    {HITREGION_GENERATED_ROW, listA, &rows[0]},
                    {HITREGION_PLAIN, nullptr, nullptr},
                    {HITREGION_STATIC_ROW, listB, &rows[2]}};
    ASSERT_EQ(UI_GetHitRegionCount(), 5);
    for (int32_t i = 0; i < 5; ++i) {
        const UIHitRegion* r = UI_GetHitRegion(i);
        EXPECT_EQ(r->kind, expected[i].kind) << i;
        EXPECT_EQ(r->list, expected[i].list) << i;
        EXPECT_EQ(r->kind == HITREGION_STATIC_ROW ? r->staticRow : r->generatedRow, expected[i].row) << i;
    }
    UI_EndHitRegions();
}

// The table holds 384 regions; tagging after recording ended changes
// nothing; a scroll bar's hold on its thumb survives the next recording.
TEST_F(MouseTest, RecordingLimitsAndWhatItKeeps) {
    UI_BeginHitRegions();
    for (int32_t i = 0; i < kUIMaxHitRegions + 1; ++i) UI_AddHitRegion(float(i), 0, float(i) + 1, 1, HITREGION_PLAIN);
    EXPECT_EQ(UI_GetHitRegionCount(), kUIMaxHitRegions);
    EXPECT_EQ(UI_GetHitRegion(kUIMaxHitRegions - 1)->left, float(kUIMaxHitRegions - 1));
    // The tag meant for the region that did not fit leaves the last one be.
    UI_TagBarRegion(reinterpret_cast<UIElement*>(m_screens.Page()));
    EXPECT_EQ(UI_GetHitRegion(kUIMaxHitRegions - 1)->kind, HITREGION_PLAIN);
    EXPECT_EQ(UI_GetHitRegion(kUIMaxHitRegions - 1)->bar, nullptr);
    UI_EndHitRegions();
    UI_TagItemRegion(m_screens.Page(), m_screens.Item(0));
    EXPECT_EQ(UI_GetHitRegion(kUIMaxHitRegions - 1)->kind, HITREGION_PLAIN);

    UI_BeginHitRegions();
    UI_AddHitRegion(0, 0, 1, 1, HITREGION_PLAIN);
    UI_TagScrollBarRegion(nullptr, 0.2f, 0.1f);
    UI_GetHitRegionForMouse(0)->grabOffset = 0.05f;
    UI_EndHitRegions();
    UI_BeginHitRegions();
    UI_AddHitRegion(0, 0, 1, 1, HITREGION_PLAIN);
    EXPECT_EQ(UI_GetHitRegion(0)->grabOffset, 0.05f);
    EXPECT_EQ(UI_GetHitRegion(0)->thumbTop, 0.0f);
    UI_EndHitRegions();
}

}  // namespace
