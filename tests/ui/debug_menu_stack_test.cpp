// The debug menu stack: levels, the selection a fill leaves, input routing
// (back, modal handlers, navigation) and the visible window; and the
// navigation codes the mouse and the arrow clicks give.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "core/memory/allocator.h"
#include "platform/pc/mouse.h"
#include "ui/debug/debug_menu_stack.h"
#include "ui/menus/arrow_flags.h"
#include "ui/menus/nav_code.h"

namespace {

// Item handlers note (data, code); data 1 answers true (handled).
std::vector<std::pair<uint32_t, int32_t>> g_calls;
bool Note(DebugMenuStack*, uint32_t data, int32_t code) {
    g_calls.emplace_back(data, code);
    return data == 1;
}
int32_t g_modalRuns;
bool g_modalDone;
bool Modal(uint32_t) {
    ++g_modalRuns;
    return g_modalDone;
}
bool g_backAnswer;
int32_t g_backCode;
bool Back(uint32_t, int32_t code) {
    g_backCode = code;
    return g_backAnswer;
}

// The fill the test sets up: items from a table, answering a chosen index.
struct FillItem {
    bool handler;
    uint32_t data;
    uint32_t flags;
};
std::vector<FillItem> g_items;
int32_t g_answer;
bool g_withBack;
int32_t Fill(DebugMenuStack* stack, int32_t) {
    for (const FillItem& item : g_items)
        DEBUGMENU_AddItem(stack, "item", item.handler ? Note : nullptr, item.data == 1 ? Modal : nullptr, item.data,
                          item.flags);
    if (g_withBack) DEBUGMENU_SetBackHandler(stack, Back, 0);
    return g_answer;
}

class DebugMenuStackTest : public testing::Test {
protected:
    void SetUp() override {
        g_calls.clear();
        g_items.clear();
        g_answer = -1;
        g_withBack = false;
        g_modalRuns = 0;
        g_modalDone = false;
        g_backAnswer = false;
        g_backCode = 0;
        DEBUGMENU_Create(&field);
        stack = field;
        // Nothing left from earlier tests in the mouse or the arrows.
        INPUT_ReadMouseButton(1);
        UI_TakeLeftArrow(), UI_TakeRightArrow(), UI_TakeMiddleArrow();
    }
    void TearDown() override { MEM_Free(field.Get()); }

    void OpenWith(std::vector<FillItem> items, int32_t answer) {
        g_items = std::move(items);
        g_answer = answer;
        DEBUGMENU_Open(stack, Fill, nullptr);
        DEBUGMENU_BeginFrame(stack);
    }
    int32_t Selection() { return stack->Level().selection; }
    // A frame whose navigation code is back (the right mouse button).
    void BackFrame() {
        INPUT_SetMouseButtonDown(1);
        DEBUGMENU_UpdateStack(stack);
        INPUT_SetMouseButtonUp(1);
    }

    Ptr32<DebugMenuStack> field = nullptr;
    DebugMenuStack* stack = nullptr;
};

TEST_F(DebugMenuStackTest, TheWindowFollowsTheSelection) {
    struct Case {
        int32_t items;
        bool title;
        int32_t selection;
        int32_t first, end;
    };
    const Case cases[] = {
        {30, false, 2, 0, 14},    // near the top: the first fourteen
        {30, false, 20, 14, 27},  // in the middle: around the selection
        {30, false, 28, 17, 30},  // near the end: the last thirteen
        {5, true, 3, 1, 5},       // few items: all, below the title
        {14, false, 13, 0, 14},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.items << " items, selection " << c.selection);
        stack->itemCount = c.items;
        for (int32_t i = 0; i < c.items; ++i) stack->items[i].flags = i == 0 && c.title ? uint32_t(DEBUGITEM_TITLE) : 0u;
        int32_t first = -1, end = -1;
        bool title = false;
        DEBUGMENU_VisibleWindow(stack, c.selection, &first, &end, &title);
        EXPECT_EQ(title, c.title);
        EXPECT_EQ(first, c.first);
        EXPECT_EQ(end, c.end);
    }
}

TEST_F(DebugMenuStackTest, TheFillChoosesTheSelectionOrTheDefaultItemStands) {
    struct Case {
        const char* what;
        int32_t answer;
        int32_t expected;
    };
    // Item 0 has no handler, item 2 is the default.
    const std::vector<FillItem> items = {{false, 0, 0}, {true, 2, 0}, {true, 3, DEBUGITEM_DEFAULT}};
    const Case cases[] = {
        {"a valid item", 1, 1},
        {"an item without a handler", 0, 2},
        {"past the items", 7, 2},
        {"none", -1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OpenWith(items, c.answer);
        EXPECT_EQ(stack->depth, 1);
        EXPECT_EQ(stack->itemCount, 3);
        EXPECT_EQ(Selection(), c.expected);
    }
    // Without a default item the selection stays as it was.
    OpenWith({{true, 2, 0}}, 5);
    EXPECT_EQ(Selection(), -1);
}

TEST_F(DebugMenuStackTest, BackCodesReachTheBackHandlerTheBackItemOrTheSelectedItem) {
    // No back item, no back handler: the selected item gets code 7.
    OpenWith({{true, 2, 0}, {true, 3, 0}}, 1);
    BackFrame();
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(g_calls[0], std::make_pair(3u, int32_t(NAV_BACK)));

    // A back item takes it as accept and becomes selected.
    g_calls.clear();
    OpenWith({{true, 2, 0}, {true, 3, 0}, {true, 4, DEBUGITEM_BACK}}, 0);
    BackFrame();
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(g_calls[0], std::make_pair(4u, int32_t(NAV_ACCEPT)));
    EXPECT_EQ(Selection(), 2);

    // A back handler asked first, with accept; answering true ends the frame.
    g_calls.clear();
    g_withBack = true;
    g_backAnswer = true;
    OpenWith({{true, 2, 0}}, 0);
    BackFrame();
    EXPECT_EQ(g_backCode, NAV_ACCEPT);
    EXPECT_TRUE(g_calls.empty());
    // Answering false lets the item have it.
    g_backAnswer = false;
    BackFrame();
    EXPECT_EQ(g_calls.size(), 1u);
}

TEST_F(DebugMenuStackTest, AHandledItemWithAModalHandlerHoldsTheInputUntilItIsDone) {
    OpenWith({{true, 1, 0}, {true, 2, 0}}, 0);  // item 0 answers true and has a modal handler
    BackFrame();
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(g_modalRuns, 0);
    BackFrame();
    BackFrame();
    EXPECT_EQ(g_calls.size(), 1u) << "the item ran while the modal handler was pending";
    EXPECT_EQ(g_modalRuns, 2);
    g_modalDone = true;
    BackFrame();
    EXPECT_EQ(g_modalRuns, 3);
    BackFrame();
    EXPECT_EQ(g_calls.size(), 2u);
    EXPECT_EQ(g_modalRuns, 3);
}

TEST_F(DebugMenuStackTest, NavigationSkipsDisabledAndInertItemsAndWraps) {
    // 0 fine, 1 disabled, 2 without handler, 3 fine.
    stack->itemCount = 4;
    stack->items[0].handler = Note;
    stack->items[1].handler = Note;
    stack->items[1].flags = DEBUGITEM_DISABLED;
    stack->items[3].handler = Note;
    struct Case {
        int32_t code, from, to;
    };
    const Case cases[] = {
        {NAV_DOWN, 0, 3}, {NAV_DOWN, 3, 0}, {NAV_UP, 0, 3}, {NAV_UP, 3, 0}, {NAV_LEFT, 0, 0}, {NAV_ACCEPT, 3, 3},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MENU_DefaultNavigation(stack, c.code, c.from), c.to) << c.code << " from " << c.from;
    // Nothing selectable: unchanged.
    stack->items[0].flags = stack->items[3].flags = DEBUGITEM_DISABLED;
    EXPECT_EQ(MENU_DefaultNavigation(stack, NAV_DOWN, 0), 0);
}

TEST_F(DebugMenuStackTest, LevelsPushAndPopAtTheFrameStart) {
    stack->levels[0].layout.lineHeight = 12;
    DEBUGMENU_Open(stack, DEBUGMENU_GetFill(0), nullptr);
    EXPECT_EQ(stack->depth, 0);
    DEBUGMENU_BeginFrame(stack);
    EXPECT_EQ(stack->depth, 1);
    for (int32_t level = 2; level <= kDebugMenuLevels; ++level) {
        DEBUGMENU_PushLevel(stack, DEBUGMENU_GetFill(level), nullptr);
        DEBUGMENU_BeginFrame(stack);
        EXPECT_EQ(stack->depth, level);
        EXPECT_EQ(stack->Level().layout.lineHeight, 12) << "the layout goes up with the level";
        EXPECT_EQ(stack->Level().selection, -1);
    }
    // A fifth level has no room.
    testing::internal::CaptureStderr();
    DEBUGMENU_PushLevel(stack, DEBUGMENU_GetFill(5), nullptr);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("no room"), std::string::npos);
    DEBUGMENU_BeginFrame(stack);
    EXPECT_EQ(stack->depth, 4);
    // The top level of four is not popped; below it one pop at a time.
    DEBUGMENU_RequestPop(stack);
    EXPECT_EQ(stack->popPending, 0);
    stack->depth = 3;
    DEBUGMENU_RequestPop(stack);
    DEBUGMENU_RequestPop(stack);
    DEBUGMENU_CompletePop(stack);
    EXPECT_EQ(stack->depth, 2);
    EXPECT_FALSE(stack->levels[2].fill);
    DEBUGMENU_CompletePop(stack);
    EXPECT_EQ(stack->depth, 2);
    // The fill slots answer -1 and add nothing; none outside the table.
    EXPECT_EQ(DEBUGMENU_GetFill(13)(stack, 4), -1);
    EXPECT_EQ(DEBUGMENU_GetFill(14), nullptr);
    EXPECT_EQ(DEBUGMENU_GetFill(-1), nullptr);
}

TEST_F(DebugMenuStackTest, MouseAndArrowClicksGiveCodesOnce) {
    struct Case {
        const char* what;
        bool click;
        bool left, right, middle;
        int32_t code;
    };
    const Case cases[] = {
        {"nothing", false, false, false, false, NAV_NONE},
        {"the right button", true, false, false, true, NAV_BACK},
        {"left arrow", false, true, true, false, NAV_LEFT},
        {"right arrow", false, false, true, true, NAV_RIGHT},
        {"middle arrow", false, false, false, true, NAV_ACCEPT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.click) INPUT_SetMouseButtonDown(1);
        if (c.left) UI_SetArrow(UIARROW_LEFT);
        if (c.right) UI_SetArrow(UIARROW_RIGHT);
        if (c.middle) UI_SetArrow(UIARROW_MIDDLE);
        EXPECT_EQ(MENU_GetNavCode(), c.code);
        // Every source was taken, the losers too; a held button is no
        // new press.
        EXPECT_EQ(MENU_GetNavCode(), NAV_NONE);
        INPUT_SetMouseButtonUp(1);
    }
}

}  // namespace
