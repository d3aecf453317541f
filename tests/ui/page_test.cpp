// Pages: focus over selectable items, wrapping, the default item, greyed
// items, the table numbers a page may name, and the specials items install.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/trace/call_record.h"
#include "ui/elements/element.h"
#include "ui/menus/menu_tables.h"
#include "ui/menus/nav_code.h"
#include "ui/menus/page.h"
#include "tests/ui/plain_screens.h"
#include "ui/screens/screen_stack.h"
#include "ui/screens/message_records.h"
#include "ui/screens/screen_set.h"
#include "ui/screens/ui_arena.h"

namespace {

// Builds pages by hand in memory, takes them through Prepare, Open and Activate, feeds them
// navigation codes and checks focus, consumed codes, sounds and opened screens. MakePage lays out
// a page over buffers the fixture owns and OpenPage runs the opening calls; tests set item fields
// between the two. Greying and hiding both follow the shared s_grey array, which can also be
// changed while a page is open. Move sounds are counted from the recorded call lines. The loop
// test builds its own pages and swaps in a screen set that finds them.
constexpr int32_t kMoveSound = 11;
constexpr int32_t kGreyCondition = 60;
constexpr int32_t kHideCondition = 61;

// The recorder lambda captures nothing and reaches the running fixture's m_lines through this
// pointer, so it must be removed before the fixture goes.
std::vector<std::string>* s_lines;
bool s_grey[8];

// Serves both conditions: a true answer greys an item through greyCondition and hides it through
// visibleCondition. Arguments outside 0 to 7 answer false instead of reading past the array.
uint32_t GreyWhenAsked(int32_t argument) {
    return argument >= 0 && argument < 8 && s_grey[argument];
}

class PageTest : public testing::Test {
protected:
    void SetUp() override {
        UI_Init();
        // The member m_screens is constructed before SetUp and may have created an arena already;
        // freeing first replaces it with one of 8192 bytes.
        UI_FreeArena();
        UI_CreateArena(8192);
        UI_SelectArena(1);
        s_lines = &m_lines;
        g_callRecorder = [](const char* line) { s_lines->push_back(line); };
        for (bool& g : s_grey) g = false;
        MENU_OverrideCondition(kGreyCondition, GreyWhenAsked);
        MENU_OverrideCondition(kHideCondition, GreyWhenAsked);
    }
    void TearDown() override {
        // TearDown runs before the members are destroyed, so recording stops while m_lines still
        // exists.
        g_callRecorder = nullptr;
        MENU_OverrideCondition(kGreyCondition, nullptr);
        MENU_OverrideCondition(kHideCondition, nullptr);
        UI_FreeArena();
        UI_Init();
    }

    // A page of n items; item i greys while s_grey[i] is set.
    UIPage* MakePage(int32_t n, uint16_t flags = 0) {
        m_settings = std::make_unique<UIPageSettings>();
        m_settings->moveSound = kMoveSound;
        m_settings->confirmSound = 12;
        m_items.assign(n, UIPageItem{});
        // The item slots run on past the record at four bytes each, so three items add 12 bytes.
        // All bytes start at zero.
        m_page.assign(sizeof(UIPage) + 4 * n, 0);
        UIPage* page = reinterpret_cast<UIPage*>(m_page.data());
        page->id = 77;
        page->flags = flags;
        page->settings = m_settings.get();
        page->itemCount = n;
        for (int32_t i = 0; i < n; ++i) {
            m_items[i].greyCondition = kGreyCondition;
            m_items[i].greyArgument = i;
            page->items[i] = &m_items[i];
        }
        return page;
    }
    // Set item flags and numbers before this call: Open checks the numbers, and the page has its
    // first focus by the time it returns.
    UIPage* OpenPage(UIPage* page) {
        page->Prepare();
        UIOpenContext context{};
        EXPECT_TRUE(page->Open(context));
        page->Activate();
        return page;
    }
    int32_t MoveSounds() const {
        int32_t count = 0;
        // Adds one for each line that is exactly "UI_PageSound 11"; the confirm sound, 12, is not
        // counted.
        for (const std::string& line : m_lines) count += line == "UI_PageSound " + std::to_string(kMoveSound);
        return count;
    }

    std::vector<std::string> m_lines;
    std::unique_ptr<UIPageSettings> m_settings;
    std::vector<UIPageItem> m_items;
    std::vector<uint8_t> m_page;
    uitest::PlainScreens m_screens;
};

TEST_F(PageTest, FocusSkipsGreyedItemsAndWraps) {
    s_grey[1] = true;
    UIPage* page = OpenPage(MakePage(4));
    EXPECT_EQ(page->GetFocusIndex(), 0);
    // With item 1 greyed the selectable items are 0, 2 and 3, so down goes 2, 3 and round to 0,
    // and up goes back 3, 2, 0.
    struct Step {
        int32_t code, focus;
    } steps[] = {{NAV_DOWN, 2}, {NAV_DOWN, 3}, {NAV_DOWN, 0}, {NAV_UP, 3}, {NAV_UP, 2}, {NAV_UP, 0}};
    for (const Step& s : steps) {
        page->ProcessInput(nullptr, s.code);
        EXPECT_EQ(page->GetFocusIndex(), s.focus) << s.code;
    }
    // Six codes give six sounds, so taking the first focus on opening makes none.
    EXPECT_EQ(MoveSounds(), 6);
    EXPECT_EQ(m_items[0].flags & kItemFocused, kItemFocused);
    EXPECT_EQ(m_items[2].flags & kItemFocused, 0u);

    // The focused item greys: the focus moves on to the next selectable one.
    s_grey[0] = true;
    // No move is asked for; processing input is enough to notice the greyed focus. Item 1 is still
    // grey, so the focus passes it and lands on 2.
    page->ProcessInput(nullptr, NAV_NONE);
    EXPECT_EQ(page->GetFocusIndex(), 2);
}

TEST_F(PageTest, AllItemsGreyedLeavesNoFocus) {
    for (bool& g : s_grey) g = true;
    UIPage* page = OpenPage(MakePage(3));
    EXPECT_EQ(page->GetFocusIndex(), -1);
    for (int32_t code : {NAV_DOWN, NAV_UP, NAV_ACCEPT}) EXPECT_EQ(page->ProcessInput(nullptr, code), 0);
    EXPECT_EQ(page->GetFocusIndex(), -1);
    EXPECT_EQ(MoveSounds(), 0);
}

// Without wrapping the focus stays on the end item, yet the move sounds.
TEST_F(PageTest, NoWrapKeepsTheFocusAndStillSounds) {
    UIPage* page = OpenPage(MakePage(3, kPageNoWrap));
    page->ProcessInput(nullptr, NAV_UP);
    EXPECT_EQ(page->GetFocusIndex(), 0);
    EXPECT_EQ(MoveSounds(), 1);
    // From 0 the three downs give 1, 2 and 2. With the up before them that makes four sounds for
    // two changes of focus.
    page->ProcessInput(nullptr, NAV_DOWN);
    page->ProcessInput(nullptr, NAV_DOWN);
    page->ProcessInput(nullptr, NAV_DOWN);
    EXPECT_EQ(page->GetFocusIndex(), 2);
    EXPECT_EQ(MoveSounds(), 4);
}

TEST_F(PageTest, PreferredItemTakesTheFirstFocus) {
    UIPage* page = MakePage(3);
    // Set after MakePage, which resets the items, and before OpenPage, which settles the first
    // focus.
    m_items[2].flags = kItemPreferredFirst;
    OpenPage(page);
    EXPECT_EQ(page->GetFocusIndex(), 2);
}

// Back confirms the default item as accept; accept on a greyed item that
// may still be confirmed does not reach its action.
TEST_F(PageTest, BackConfirmsTheDefaultItem) {
    UIPage* page = MakePage(3);
    m_items[2].flags = kItemDefault;
    m_items[2].action = 5;  // push the screen the value names
    m_items[2].value = 4017;
    m_items[0].action = 5;
    m_items[0].value = 1;
    OpenPage(page);
    EXPECT_EQ(page->ProcessInput(nullptr, NAV_BACK), 5);
    // The focused item 0 names screen 1, so 4017 on top shows that back confirmed item 2 and not
    // the focused item.
    EXPECT_EQ(UI_GetTopScreenId(), 4017);
    EXPECT_EQ(page->GetFocusIndex(), 0);  // the focus does not move

    UI_PopAllScreens();
    m_items[1].flags = kItemConfirmAlways;
    m_items[1].action = 5;
    m_items[1].value = 2;
    s_grey[1] = true;
    // s_grey changed after the page was opened; the refresh brings the item's grey state up to
    // date before it is confirmed.
    page->RefreshConditions(false);
    EXPECT_EQ(page->ConfirmItem(&m_items[1], NAV_ACCEPT), 0);
    EXPECT_FALSE(UI_IsMenuOpen());
}

TEST_F(PageTest, ConfirmedItemInstallsItsSpecial) {
    UIPage* page = MakePage(2);
    m_items[0].action = 5;
    m_items[0].value = 4600;
    m_items[0].special = 22;
    m_items[1].special = 22;  // its action (row 0) never handles a code
    OpenPage(page);
    // Both items name special 22, yet a code that confirms nothing leaves no callback pending; the
    // accept below installs it.
    EXPECT_EQ(page->ProcessInput(nullptr, NAV_RIGHT), 0);
    EXPECT_EQ(UI_GetPendingCallback(), nullptr);
    EXPECT_EQ(page->ProcessInput(nullptr, NAV_ACCEPT), 5);
    EXPECT_EQ(UI_GetPendingCallback(), MENU_GetSpecialCallback(22));
}

TEST_F(PageTest, HiddenItemsAreSkipped) {
    UIPage* page = MakePage(3);
    m_items[1].visibleCondition = kHideCondition;
    // Argument 5 and not the item's index: s_grey[5] hides item 1 without greying any of the
    // three, so the skip below is due to hiding alone.
    m_items[1].visibleArgument = 5;
    s_grey[5] = true;
    OpenPage(page);
    EXPECT_TRUE(m_items[1].IsHidden());
    page->ProcessInput(nullptr, NAV_DOWN);
    EXPECT_EQ(page->GetFocusIndex(), 2);
    // The condition still answers true; the flag reverses its meaning, so the same answer now
    // shows the item.
    m_items[1].flags |= kItemInvertVisible;
    page->RefreshConditions(false);
    EXPECT_FALSE(m_items[1].IsHidden());
}

// Numbers outside the tables keep the page shut, with a warning.
TEST_F(PageTest, NumbersOutsideTheTablesKeepThePageShut) {
    // The highest numbers that open are handler 20, action 96, special 23 and grey condition 118.
    // Each shut row breaks a single limit, by one past the top or by a negative number.
    struct Case {
        int16_t handler, action, special;
        uint16_t grey;
        bool opens;
    } cases[] = {
        {0, 96, 23, 118, true}, {20, 0, 0, 0, true},   {21, 0, 0, 0, false}, {-1, 0, 0, 0, false},
        {0, 97, 0, 0, false},   {0, -1, 0, 0, false},  {0, 0, 24, 0, false}, {0, 0, -2, 0, false},
        {0, 0, 0, 119, false},
    };
    for (const Case& c : cases) {
        UIPage* page = MakePage(2);
        page->handler = c.handler;
        // The numbers go on the second item, so a check that looked at the first item alone would
        // let the bad rows open.
        m_items[1].action = c.action;
        m_items[1].special = c.special;
        m_items[1].greyCondition = c.grey;
        page->Prepare();
        UIOpenContext context{};
        EXPECT_EQ(page->Open(context), c.opens) << c.handler << " " << c.action << " " << c.special << " " << c.grey;
    }
}

// A one-item list leaves up and down to the item.
TEST_F(PageTest, ListHandlersConsumeOnlyTheirCodes) {
    UIPage* one = OpenPage(MakePage(1));
    EXPECT_EQ(MENU_GetPageHandler(0)(one, NAV_DOWN), 0);
    UIPage* page = OpenPage(MakePage(3));
    // The rows run in order on one page, each starting from the focus the last one left: 0 to 1 by
    // down, 1 to 2 by right, then back to 1 by up.
    struct Case {
        int32_t handler, code, consumed, focus;
    } cases[] = {{0, NAV_DOWN, NAV_DOWN, 1}, {0, NAV_RIGHT, 0, 1}, {1, NAV_RIGHT, NAV_RIGHT, 2},
                 {1, NAV_UP, 0, 2},          {3, NAV_DOWN, 0, 2},  {4, NAV_UP, NAV_UP, 1}};
    for (const Case& c : cases) {
        EXPECT_EQ(MENU_GetPageHandler(c.handler)(page, c.code), c.consumed) << c.handler << " " << c.code;
        EXPECT_EQ(page->GetFocusIndex(), c.focus) << c.handler << " " << c.code;
    }
    // The hand-built page is not on the stack, so a plain screen is pushed to give back something
    // to close.
    ASSERT_TRUE(UI_PushScreen(9, 0));
    EXPECT_EQ(MENU_GetPageHandler(4)(page, NAV_BACK), NAV_BACK);
    EXPECT_TRUE(UI_IsClosingTopScreen());
    UI_Update();  // the screen has no closing tracks: it goes at the next update
    EXPECT_FALSE(UI_IsMenuOpen());
}

}  // namespace

namespace {

// At namespace scope so that the callbacks can write to it without captures; the values 1 and 2
// tell which callback ran.
std::vector<int32_t> s_answers;

TEST_F(PageTest, MessageButtonsAnswerTheTopRecord) {
    UIPage* page = MakePage(2);
    page->handler = 6;
    OpenPage(page);
    s_answers.clear();
    UI_PushMessageRecord([](int32_t v) { s_answers.push_back(v); }, 1, [](int32_t v) { s_answers.push_back(v); }, 2,
                         nullptr, 0);
    struct Case {
        int32_t code, consumed;
    } cases[] = {{NAV_ACCEPT, NAV_ACCEPT}, {NAV_BACK, NAV_BACK}, {NAV_DOWN, 0}, {NAV_ALTERNATE, 0}};
    for (const Case& c : cases) EXPECT_EQ(MENU_GetPageHandler(6)(page, c.code), c.consumed) << c.code;
    EXPECT_EQ(s_answers, (std::vector<int32_t>{1, 2}));
    // Through the page the handler takes the code before any item.
    EXPECT_EQ(page->ProcessInput(nullptr, NAV_ACCEPT), 0);
    EXPECT_EQ(s_answers, (std::vector<int32_t>{1, 2, 1}));
    // Message records outlive the page, so the record is removed for the tests that follow.
    UI_PopMessageRecord();
}

}  // namespace

namespace {

// A screen set that finds the test's pages by id.
class PageSet : public UIScreenSet {
public:
    // Not owned: the pages must outlive their use through this set.
    std::vector<UIPage*> pages;
    UIPage* FindPage(int32_t id) override {
        for (UIPage* page : pages)
            if (page->id == id) return page;
        return nullptr;
    }
};

// Sub-pages that lead back to a page being prepared are not bound, so no
// page operation goes round a loop of pages.
TEST_F(PageTest, SubPagesThatLoopBackAreNotBound) {
    struct Rec {
        std::vector<uint8_t> bytes;
        UIPageItem items[2]{};
        UIPage* page() { return reinterpret_cast<UIPage*>(bytes.data()); }
    };
    Rec a, b;
    UIPageSettings settings{};
    for (Rec* r : {&a, &b}) {
        // Eight extra bytes hold two four-byte item slots. The slots point into the Rec itself, so
        // it must stay where it is.
        r->bytes.assign(sizeof(UIPage) + 8, 0);
        r->page()->settings = &settings;
        r->page()->itemCount = 2;
        r->page()->items[0] = &r->items[0];
        r->page()->items[1] = &r->items[1];
    }
    a.page()->id = 1;
    b.page()->id = 2;
    a.items[0].subPageId = 2;
    a.items[1].subPageId = 1;  // itself
    b.items[0].subPageId = 1;  // back to its parent
    b.items[1].subPageId = 2;  // itself
    PageSet set;
    set.pages = {a.page(), b.page()};
    UIScreenSet* saved = g_uiScreenSet;
    // Prepare looks sub-pages up through the global set. The fixture's set goes back straight
    // after, before this local one leaves scope.
    g_uiScreenSet = &set;
    a.page()->Prepare();
    g_uiScreenSet = saved;
    // Only a to b is bound. While b is prepared under a, ids 1 and 2 are both in preparation, so
    // neither of b's items may bind them.
    EXPECT_EQ(a.items[0].subPage.Get(), b.page());
    EXPECT_EQ(a.items[1].subPage.Get(), nullptr);
    EXPECT_EQ(b.items[0].subPage.Get(), nullptr);
    EXPECT_EQ(b.items[1].subPage.Get(), nullptr);
    UIOpenContext context{};
    // Opening, activating and closing visit the bound sub-page; that these calls return at all is
    // part of the check.
    EXPECT_TRUE(a.page()->Open(context));
    a.page()->Activate();
    a.page()->Close();
}

}  // namespace
