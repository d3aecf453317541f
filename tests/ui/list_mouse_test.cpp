// A dynamic list written by the data kit, longer than its window, drawn as
// the screen stack draws it: its rows' lines become the rows' mouse
// regions, hovering a row selects it, a click confirms it, and dragging the
// scroll bar's thumb moves the window, held at either end.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/pc/mouse.h"
#include "tests/tools/locals_table.h"
#include "tests/ui/element_kit_test_kit.h"
#include "ui/menus/dynamic_list.h"
#include "ui/menus/list_fillers.h"
#include "ui/menus/mouse_support.h"
#include "ui/menus/nav_code.h"
#include "ui/menus/page.h"
#include "ui/screens/screen_stack.h"
#include "world/save/game_progress.h"
#include "world/save/saved_memory.h"

namespace {

using namespace elementkit;

constexpr int16_t kPage = 20;
constexpr int32_t kRows = 10;
constexpr int16_t kVisible = 4;
constexpr int16_t kRowHeight = 20;  // of 448: apart from the 16 of a line
constexpr float kRowStep = float(kRowHeight) / 448.0f;
// The scroll bar, in screen fractions.
constexpr float kBarLeft = 0.8f, kBarRight = 0.82f, kBarTop = 0.3f, kBarBottom = 0.7f;
// Rows of the template list push screen 100 + their number.
constexpr int16_t kActionPush = 5;
constexpr int16_t kPushedScreens = 100;
constexpr uint16_t kUnlockablesFiller = 1;
constexpr uint16_t kDialogueFiller = 5;

enum class Rows { Templates, Texts };

class ListMouseTest : public ElementKitTest {
protected:
    ~ListMouseTest() override {
        UI_PopAllScreens();
        UI_Init();
        INPUT_SetMouseButtonUp(0);
        INPUT_ReadMouseButton(0);
        INPUT_ResetCursor();
        g_gameTracker.debugFlags4 = 0;
        LoadKitLocals(nullptr, 0);
    }

    // Screen 10, page 20 at (0.2, 0.2): item 0 "first" (it only focuses),
    // item 1 "rows" holding the list of ten rows, four in the window.
    // Template rows read "row N"; text rows are the dialogue log's lines.
    void ServeList(Rows kind) {
        std::vector<std::optional<std::string>> texts = {std::string("first"), std::string("rows"),
                                                         std::string("%s")};
        for (int32_t i = 0; i < kRows; ++i) texts.push_back("row " + std::to_string(i));
        LoadKitLocals(texts);
        SAVE_InitSavedMemory();
        SAVE_DialogueLogDrop(SAVE_DialogueLogCount());
        SAVE_DialogueLogDrop(1);
        for (int32_t i = 0; i < kRows; ++i) SAVE_DialogueLogAdd(("line " + std::to_string(i)).c_str());
        g_gameTracker.debugFlags4 = kUnlockAllFlag;
        kit.objects.push_back(UIKIT_Object("uigeneral", 20, [kind](UIKitBuilder& b) {
            UITextStyle style;
            UI_InitTextStyle(&style);
            const uint32_t styled = b.Style(style);
            auto text = [&](int16_t number) {
                UITextRecord t{};
                t.header.type = ELEM_TEXT;
                t.textNumber = number;
                t.slot = -1;
                return b.Text(t, styled);
            };
            UIScrollBar bar{};
            bar.left = kBarLeft;
            bar.right = kBarRight;
            bar.top = kBarTop;
            bar.bottom = kBarBottom;
            bar.colour = 0x80808080u;
            UIKitDynamicList list;
            list.rowHeight = kRowHeight;
            list.visibleRows = kVisible;
            list.scrollBar = UIKIT_ScrollBar(b, bar);
            if (kind == Rows::Templates) {
                list.filler = kUnlockablesFiller;
                for (int16_t i = 0; i < kRows; ++i) {
                    UIKitListRow row;
                    row.key = i;
                    row.main = text(int16_t(3 + i));
                    row.action = kActionPush;
                    row.parameter = kPushedScreens + i;
                    list.rows.push_back(row);
                }
            } else {
                list.filler = kDialogueFiller;
                UIFormatStringRecord line{};
                line.text.header.type = ELEM_FORMAT_STRING;
                line.text.textNumber = 2;
                line.text.slot = -1;
                line.argumentSlot = -1;
                list.rowElements = {b.FormatString(line, styled)};
            }
            UIKitItem first;
            first.label = text(0);
            first.action = 2;
            UIKitItem rows;
            rows.label = text(1);
            rows.list = UIKIT_DynamicList(b, list);
            const uint32_t page = b.Page(kPage, {b.Item(first), b.Item(rows)});
            b.Section().PutFloat(page + offsetof(UIPage, x), 0.2f);
            b.Section().PutFloat(page + offsetof(UIPage, y), 0.2f);
            b.Point(page + offsetof(UIPage, settings), b.Section().Reserve(sizeof(UIPageSettings), 4));
            UIGroupRecord head{};
            head.header.type = ELEM_GROUP;
            head.reappearEvent = -1;
            b.Screen(kScreen, kPage, 0, b.Group(head, {}));
            for (int16_t i = 0; i < kRows; ++i) b.Screen(int16_t(kPushedScreens + i), 0, 0, b.Group(head, {}));
        }));
        // The shown cursor is drawn with its picture.
        kit.pictures.push_back({"cursor", PICTURE_Write(16, 16, 3)});
        font = OpenWithFixedFont(*this);
        g_uiScreenSet->LoadGeneral(kUIArenaInGame);
        UI_Init();
        ASSERT_TRUE(UI_PushScreen(kScreen, 0));
        for (int i = 0; i < 4 && UI_IsTopScreenOpening(); ++i) UI_Update();
        ASSERT_FALSE(UI_IsTopScreenOpening());
        page = g_uiScreenSet->FindPage(kPage);
        ASSERT_NE(page, nullptr);
        page->Activate();
        list = page->Item(1)->list;
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(list->RowCount(), kRows);
    }
    static void Draw() {
        GFX_ResetFrameLists();
        UI_Draw();
    }
    // The regions of one kind, in their order.
    static std::vector<const UIHitRegion*> RegionsOf(int32_t kind) {
        std::vector<const UIHitRegion*> out;
        for (int32_t i = 0; i < UI_GetHitRegionCount(); ++i)
            if (UI_GetHitRegion(i)->kind == kind) out.push_back(UI_GetHitRegion(i));
        return out;
    }
    void* Row(int32_t i) const {
        return list->textRow ? static_cast<void*>(list->TextRow(i)) : static_cast<void*>(list->TemplateRow(i));
    }
    // The cursor there with the left button down or up: a press when it
    // goes down, held while it stays down.
    void MouseAt(float x, float y, bool down) {
        INPUT_SetCursorPosition(x, y);
        INPUT_ShowCursor();
        if (down && !m_down) INPUT_SetMouseButtonDown(0);
        if (!down && m_down) INPUT_SetMouseButtonUp(0);
        m_down = down;
        UI_HandleMouse();
    }
    // Hovers (or clicks) the middle of the drawn row k of the window.
    void AtWindowRow(int32_t k, bool click, int32_t kind) {
        Draw();
        const std::vector<const UIHitRegion*> rows = RegionsOf(kind);
        ASSERT_EQ(rows.size(), size_t(kVisible));
        const UIHitRegion* r = rows[size_t(k)];
        MouseAt((r->left + r->right) * 0.5f, (r->top + r->bottom) * 0.5f, click);
        if (click) {
            MouseAt((r->left + r->right) * 0.5f, (r->top + r->bottom) * 0.5f, false);
        }
    }

    static int32_t RowKind(Rows kind) {
        return kind == Rows::Templates ? HITREGION_STATIC_ROW : HITREGION_GENERATED_ROW;
    }
    // The two kinds of rows take the same tests.
    void RowsAndTheScrollBarBecomeTheirRegions(Rows kind);
    void DraggingTheThumbScrollsToBothEndsAndStaysThere(Rows kind);

    UIPage* page = nullptr;
    UIDynamicList* list = nullptr;
    bool m_down = false;
};


// Each drawn row's line is a region of its row and list, one row height
// below the one before; the bar's region is the bar's, with the thumb over
// the window's share of it.
void ListMouseTest::RowsAndTheScrollBarBecomeTheirRegions(Rows kind) {
    ServeList(kind);
    if (HasFatalFailure()) return;
    Draw();
    const std::vector<const UIHitRegion*> rows = RegionsOf(RowKind(kind));
    ASSERT_EQ(rows.size(), size_t(kVisible));
    // "row N" and "line N": 5 and 6 glyphs.
    const float width = float(kind == Rows::Templates ? 5 : 6) * uitest::kGlyph;
    for (size_t k = 0; k < rows.size(); ++k) {
        EXPECT_EQ(rows[k]->list, list) << k;
        EXPECT_EQ(RowKind(kind) == HITREGION_STATIC_ROW ? rows[k]->staticRow : rows[k]->generatedRow, Row(int32_t(k)))
            << k;
        EXPECT_NEAR(rows[k]->right - rows[k]->left, width, 1e-5f) << k;
        if (k > 0) {
            EXPECT_NEAR(rows[k]->top - rows[k - 1]->top, kRowStep, 1e-5f) << k;
        }
    }
    const std::vector<const UIHitRegion*> bars = RegionsOf(HITREGION_LIST_SCROLL_BAR);
    ASSERT_EQ(bars.size(), 1u);
    EXPECT_EQ(bars[0]->list, list);
    EXPECT_NEAR(bars[0]->left, kBarLeft, 1e-5f);
    EXPECT_NEAR(bars[0]->top, kBarTop, 1e-5f);
    EXPECT_NEAR(bars[0]->bottom, kBarBottom, 1e-5f);
    EXPECT_NEAR(bars[0]->thumbTop, kBarTop, 1e-5f);
    EXPECT_NEAR(bars[0]->thumbLength, (kBarBottom - kBarTop) * float(kVisible) / float(kRows), 1e-5f);
    EXPECT_EQ(RegionsOf(HITREGION_ITEM).size(), 1u) << "the list's item answers through its rows";
}

// Hovering a row moves the page's focus to the list's item, wakes the list
// and selects the row; a click on a row of a scrolled window confirms that
// row (its action pushes screen 100 + its number).
TEST_F(ListMouseTest, HoverSelectsAndClickConfirmsTheRowUnderTheCursor) {
    ServeList(Rows::Templates);
    ASSERT_EQ(page->GetFocusIndex(), 0);
    ASSERT_FALSE(list->IsActive());
    AtWindowRow(2, false, HITREGION_STATIC_ROW);
    EXPECT_EQ(page->GetFocusIndex(), 1);
    EXPECT_TRUE(list->IsActive());
    EXPECT_EQ(list->Selected(), 2);
    EXPECT_EQ(UI_GetTopScreenId(), kScreen) << "hovering confirms nothing";

    // The keyboard takes the selection down to row 7: the window shows 4 to 7.
    for (int32_t i = 0; i < 5; ++i) page->ProcessInput(page, NAV_DOWN);
    ASSERT_EQ(list->Selected(), 7);
    ASSERT_EQ(list->FirstVisible(), 4);
    AtWindowRow(1, true, HITREGION_STATIC_ROW);
    EXPECT_EQ(list->Selected(), 5);
    EXPECT_EQ(UI_GetTopScreenId(), kPushedScreens + 5);
}

// A row drawn before the list was built again is no longer one of its rows:
// the mouse over it does nothing.
TEST_F(ListMouseTest, RowsOfAnEarlierBuildAreNotFollowed) {
    ServeList(Rows::Texts);
    Draw();
    const UIHitRegion r = *RegionsOf(HITREGION_GENERATED_ROW)[1];
    list->Refill();
    ASSERT_EQ(list->RowCount(), kRows);
    ASSERT_NE(list->TextRow(1), r.generatedRow);
    MouseAt((r.left + r.right) * 0.5f, (r.top + r.bottom) * 0.5f, true);
    EXPECT_EQ(list->Selected(), -1);
    EXPECT_EQ(page->GetFocusIndex(), 0);
}

// Dragging the thumb: ten rows, four in the window, so the thumb is 0.4 of
// the bar's 0.4 and travels 0.24; its place over that travel picks the
// first row of six possible starts, held at 0 and 6 past the ends (the
// region reaches 0.02 above and 0.01 below the bar). Text rows hand the
// selection to the window's last row; template rows keep theirs.
void ListMouseTest::DraggingTheThumbScrollsToBothEndsAndStaysThere(Rows kind) {
    constexpr float kThumb = (kBarBottom - kBarTop) * float(kVisible) / float(kRows);
    constexpr float kTravel = kBarBottom - kBarTop - kThumb;
    constexpr float kGrab = 0.02f;  // the cursor's place on the thumb
    struct Step {
        float thumbTop;  // where the drag puts the thumb's top
        int32_t first;
    };
    const Step steps[] = {
        {kBarTop + kTravel, 6},           // the bottom end
        {kBarTop + kTravel + 0.009f, 6},  // past it
        {kBarBottom + 0.005f - kGrab, 6}, // the cursor below the bar, within the region
        {kBarTop + 0.5f * kTravel, 3},    // half way: half of the six starts
        {kBarTop, 0},                     // the top end
        {kBarTop - 0.015f, 0},            // past it
        {kBarTop - 0.015f - kGrab, 0},    // the cursor above the bar, within the region
    };
    ServeList(kind);
    if (HasFatalFailure()) return;
    Draw();
    const float x = (kBarLeft + kBarRight) * 0.5f;
    MouseAt(x, kBarTop + kGrab, true);  // takes hold of the thumb
    EXPECT_EQ(list->FirstVisible(), 0);
    for (const Step& s : steps) {
        Draw();
        MouseAt(x, s.thumbTop + kGrab, true);
        EXPECT_EQ(list->FirstVisible(), s.first) << s.thumbTop;
        const int32_t selected = kind == Rows::Texts ? s.first + kVisible - 1 : -1;
        EXPECT_EQ(list->Selected(), selected) << s.thumbTop;
    }
    // Let go: the cursor moving without the button changes nothing, and a
    // press off the thumb does not take hold of it.
    MouseAt(x, kBarTop + kTravel + kGrab, false);
    EXPECT_EQ(list->FirstVisible(), 0);
    Draw();
    MouseAt(x, kBarBottom - 0.01f, true);
    Draw();
    MouseAt(x, kBarTop + kTravel + kGrab, true);
    EXPECT_EQ(list->FirstVisible(), 0);
    MouseAt(x, kBarTop + kTravel + kGrab, false);
}

TEST_F(ListMouseTest, TemplateRowsAndTheScrollBarBecomeTheirRegions) {
    RowsAndTheScrollBarBecomeTheirRegions(Rows::Templates);
}
TEST_F(ListMouseTest, TextRowsAndTheScrollBarBecomeTheirRegions) {
    RowsAndTheScrollBarBecomeTheirRegions(Rows::Texts);
}
TEST_F(ListMouseTest, DraggingTheThumbOfTemplateRows) {
    DraggingTheThumbScrollsToBothEndsAndStaysThere(Rows::Templates);
}
TEST_F(ListMouseTest, DraggingTheThumbOfTextRows) {
    DraggingTheThumbScrollsToBothEndsAndStaysThere(Rows::Texts);
}

}  // namespace
