// A page written by the data kit, drawn as the screen stack draws it: its
// items' label lines become the items' mouse regions, and hovering one
// focuses its item.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/pc/mouse.h"
#include "tests/tools/locals_table.h"
#include "tests/ui/element_kit_test_kit.h"
#include "ui/menus/mouse_support.h"
#include "ui/menus/page.h"
#include "ui/screens/screen_stack.h"

namespace {

using namespace elementkit;

// Builds one screen whose page has three labelled items, opens it on the screen stack and checks
// that a draw leaves a mouse region for each item. ServePage writes the object, loads it and
// updates until the screen has opened. The test then activates the page, draws, reads the regions
// and puts the cursor on the last one. The order matters: the regions come from the draw, and
// UI_HandleMouse is called once they and the cursor are in place.
constexpr int16_t kPage = 20;

class PageMouseTest : public ElementKitTest {
protected:
    // Screens, cursor and served texts are global state, so each is put back here or it would
    // carry over into the next test.
    ~PageMouseTest() override {
        UI_PopAllScreens();
        UI_Init();
        INPUT_ResetCursor();
        LoadKitLocals(nullptr, 0);
    }
    // Screen 10 with page 20 at (0.2, 0.2): three items whose labels are
    // texts 0 to 2, which only focus when clicked (action 2).
    void ServePage() {
        LoadKitLocals({std::string("first"), std::string("second"), std::string("third")});
        kit.objects.push_back(UIKIT_Object("uigeneral", 20, [](UIKitBuilder& b) {
            UITextStyle style;
            UI_InitTextStyle(&style);
            const uint32_t styled = b.Style(style);
            std::vector<uint32_t> items;
            for (int16_t i = 0; i < 3; ++i) {
                UITextRecord text{};
                text.header.type = ELEM_TEXT;
                text.textNumber = i;
                text.slot = -1;
                UIKitItem item;
                item.label = b.Text(text, styled);
                item.action = 2;
                items.push_back(b.Item(item));
            }
            const uint32_t page = b.Page(kPage, items);
            // b.Page returns an offset in the section, not a pointer, so fields are patched at
            // that offset plus offsetof.
            b.Section().PutFloat(page + offsetof(UIPage, x), 0.2f);
            b.Section().PutFloat(page + offsetof(UIPage, y), 0.2f);
            b.Point(page + offsetof(UIPage, settings), b.Section().Reserve(sizeof(UIPageSettings), 4));
            UIGroupRecord head{};
            head.header.type = ELEM_GROUP;
            head.reappearEvent = -1;
            b.Screen(kScreen, kPage, 0, b.Group(head, {}));
        }));
        // With a fixed-width font a label's width is its glyph count times kGlyph, which the
        // region checks rely on.
        font = elementkit::OpenWithFixedFont(*this);
        g_uiScreenSet->LoadGeneral(kUIArenaInGame);
        UI_Init();
        ASSERT_TRUE(UI_PushScreen(kScreen, 0));
        // The four-update bound makes a screen that never finishes opening fail the assert below
        // instead of hanging the test.
        for (int i = 0; i < 4 && UI_IsTopScreenOpening(); ++i) UI_Update();
        ASSERT_FALSE(UI_IsTopScreenOpening());
    }
};

TEST_F(PageMouseTest, LabelLinesBecomeItemRegionsAndHoveringFocuses) {
    ServePage();
    UIPage* page = g_uiScreenSet->FindPage(kPage);
    ASSERT_NE(page, nullptr);
    page->Activate();
    GFX_ResetFrameLists();
    UI_Draw();
    ASSERT_EQ(UI_GetHitRegionCount(), 3);
    for (int32_t i = 0; i < 3; ++i) {
        const UIHitRegion* r = UI_GetHitRegion(i);
        EXPECT_EQ(r->kind, HITREGION_ITEM) << i;
        EXPECT_EQ(r->page, page) << i;
        EXPECT_EQ(r->item, page->Item(i)) << i;
        // "first", "second", "third": 5, 6 and 5 glyphs from x 0.2.
        EXPECT_NEAR(r->left, 0.2f, 1e-5f) << i;
        EXPECT_NEAR(r->right, 0.2f + (i == 1 ? 6 : 5) * uitest::kGlyph, 1e-5f) << i;
    }
    const UIHitRegion* third = UI_GetHitRegion(2);
    // Aims at the middle of the label: 2.5 of the 5 glyphs in "third", halfway between top and
    // bottom, clear of rounding at the edges.
    INPUT_SetCursorPosition(0.2f + 2.5f * uitest::kGlyph, (third->top + third->bottom) * 0.5f);
    INPUT_ShowCursor();
    UI_HandleMouse();
    // A page without a preferred item starts on item 0, so focus 2 must come from the hover.
    EXPECT_EQ(page->GetFocusIndex(), 2);
}

}  // namespace
