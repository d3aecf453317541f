// Where a page item's dynamic list is drawn: below the item's line, whether
// a label stands above the list or the list is all the item holds.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/tools/locals_table.h"
#include "tests/ui/element_kit_test_kit.h"
#include "ui/menus/dynamic_list.h"
#include "ui/menus/page.h"
#include "ui/screens/screen_stack.h"
#include "world/save/game_progress.h"
#include "world/save/saved_memory.h"

namespace {

using namespace elementkit;

constexpr int16_t kPage = 20;
constexpr uint16_t kDialogueFiller = 5;
constexpr int16_t kRowHeight = 20;
constexpr float kPageY = 0.4f;

class PageListTest : public ElementKitTest {
protected:
    ~PageListTest() override {
        UI_PopAllScreens();
        UI_Init();
        LoadKitLocals(nullptr, 0);
    }
    // Screen 10 with page 20 at (0.2, 0.4), whose one item holds a list of
    // the dialogue log's three lines, under the label "rows" or alone. The
    // page's settings ask for no line spacing.
    void ServePage(bool labelled) {
        LoadKitLocals({std::string("rows"), std::string("%s")});
        SAVE_InitSavedMemory();
        SAVE_DialogueLogDrop(SAVE_DialogueLogCount());
        for (int32_t i = 0; i < 3; ++i) SAVE_DialogueLogAdd(("line " + std::to_string(i)).c_str());
        kit.objects.push_back(UIKIT_Object("uigeneral", 20, [labelled](UIKitBuilder& b) {
            UITextStyle style;
            UI_InitTextStyle(&style);
            const uint32_t styled = b.Style(style);
            UIFormatStringRecord line{};
            line.text.header.type = ELEM_FORMAT_STRING;
            line.text.textNumber = 1;
            line.text.slot = -1;
            line.argumentSlot = -1;
            UIKitDynamicList list;
            list.filler = kDialogueFiller;
            list.rowHeight = kRowHeight;
            list.visibleRows = 3;
            list.rowElements = {b.FormatString(line, styled)};
            UIKitItem item;
            if (labelled) {
                UITextRecord label{};
                label.header.type = ELEM_TEXT;
                label.header.flags = kElemFlowOn;
                label.slot = -1;
                item.label = b.Text(label, styled);
            }
            item.list = UIKIT_DynamicList(b, list);
            const uint32_t page = b.Page(kPage, {b.Item(item)});
            b.Section().PutFloat(page + offsetof(UIPage, x), 0.2f);
            b.Section().PutFloat(page + offsetof(UIPage, y), kPageY);
            b.Point(page + offsetof(UIPage, settings), b.Section().Reserve(sizeof(UIPageSettings), 4));
            UIGroupRecord head{};
            head.header.type = ELEM_GROUP;
            head.reappearEvent = -1;
            b.Screen(kScreen, kPage, 0, b.Group(head, {}));
        }));
        font = OpenWithFixedFont(*this);
        g_uiScreenSet->LoadGeneral(kUIArenaInGame);
        UI_Init();
        ASSERT_TRUE(UI_PushScreen(kScreen, 0));
        for (int i = 0; i < 4 && UI_IsTopScreenOpening(); ++i) UI_Update();
        ASSERT_FALSE(UI_IsTopScreenOpening());
    }
    // The tops of the drawn rows' lines.
    static std::vector<float> RowTops() {
        GFX_ResetFrameLists();
        UI_Draw();
        std::vector<float> tops;
        for (int32_t i = 0; i < UI_GetHitRegionCount(); ++i)
            if (UI_GetHitRegion(i)->kind == HITREGION_GENERATED_ROW) tops.push_back(UI_GetHitRegion(i)->top);
        return tops;
    }
};

// Alone, the list starts on the page's line, not at the screen's top; under
// its label it starts where the label's line ends. Rows follow a row height
// apart.
TEST_F(PageListTest, AListStartsBelowItsItemsLine) {
    struct Case {
        bool labelled;
        float firstTop;
    };
    const Case cases[] = {{false, kPageY}, {true, kPageY + uitest::kLine}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.labelled ? "under its label" : "alone");
        ServePage(c.labelled);
        if (HasFatalFailure()) return;
        const std::vector<float> tops = RowTops();
        ASSERT_EQ(tops.size(), 3u);
        for (size_t k = 0; k < tops.size(); ++k)
            EXPECT_NEAR(tops[k], c.firstTop + float(k) * float(kRowHeight) / 448.0f, 1e-5f) << k;
        UI_PopAllScreens();
        if (root) root->Close();
        root = nullptr;
        FONT_Shutdown();
        SECTION_Unload(&font);
        worldtest::DropUnitsAndObjects();
        kit = WorldKit{};
        archive = ArchiveWriter{};
    }
}

}  // namespace
