// Dynamic item lists in a page item: selection and wrapping, leaving the
// list from its first row, refills, locked template rows, template rows
// acting through the action table, and the bindings list's rows.
#include "ui/menus/dynamic_list.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/trace/call_record.h"
#include "platform/host/registry.h"
#include "platform/pc/controller_mapping.h"
#include "platform/pc/controllers.h"
#include "platform/pc/input_devices.h"
#include "tests/platform/pc/fake_host_input.h"
#include "tests/tools/locals_table.h"
#include "tests/tools/test_files.h"
#include "tests/ui/plain_screens.h"
#include "ui/elements/element.h"
#include "ui/elements/text.h"
#include "ui/menus/control_bindings.h"
#include "ui/menus/list_fillers.h"
#include "ui/menus/menu_tables.h"
#include "ui/menus/nav_code.h"
#include "ui/menus/page.h"
#include "ui/screens/screen_stack.h"
#include "ui/screens/ui_arena.h"
#include "world/game_tracker.h"
#include "world/save/game_progress.h"
#include "world/save/saved_memory.h"

namespace {

constexpr int32_t kMoveSound = 11;
constexpr int32_t kVerticalHandler = 10;
constexpr uint16_t kDialogueFiller = 5;
constexpr uint16_t kUnlockablesFiller = 1;
constexpr uint16_t kBindingsFiller = 12;

std::vector<std::string>* s_lines;

class DynamicListTest : public testing::Test {
protected:
    void SetUp() override {
        UI_Init();
        UI_FreeArena();
        UI_CreateArena(65536);
        UI_SelectArena(1);
        s_lines = &m_lines;
        g_callRecorder = [](const char* line) { s_lines->push_back(line); };
        LoadKitLocals({std::string("%s")});
        SAVE_InitSavedMemory();
        ClearLog();
    }
    void TearDown() override {
        g_callRecorder = nullptr;
        g_gameTracker.debugFlags4 = 0;
        UI_SetPendingCallback(nullptr, 0);
        LoadKitLocals(std::vector<std::optional<std::string>>{});
        UI_FreeArena();
        UI_Init();
    }

    // Rows of text lists copy this: one formatted text showing the row's text.
    UITextRowTemplate* TextRowTemplate() {
        m_rowText = std::make_unique<UIFormatStringRecord>();
        m_rowText->text.header.type = ELEM_FORMAT_STRING;
        m_rowText->text.slot = -1;
        m_rowText->argumentSlot = -1;
        m_style = std::make_unique<UITextStyle>();
        UI_InitTextStyle(m_style.get());
        m_rowText->text.style = m_style.get();
        m_rowTemplate.assign(UI_TextRowTemplateSize(1, 0), 0);
        UITextRowTemplate* t = reinterpret_cast<UITextRowTemplate*>(m_rowTemplate.data());
        t->elementCount = 1;
        t->elements[0] = reinterpret_cast<UIElement*>(m_rowText.get());
        return t;
    }
    UIDynamicList* MakeList(uint16_t filler, uint16_t flags, int16_t visible, int32_t templates = 0) {
        m_list.assign(UI_DynamicListRecordSize(templates), 0);
        UIDynamicList* list = reinterpret_cast<UIDynamicList*>(m_list.data());
        list->filler = filler;
        list->flags = flags;
        list->visibleRows = visible;
        list->rowHeight = 16;
        list->templateCount = templates;
        return list;
    }
    UIListRowTemplate* AddTemplate(UIDynamicList* list, int32_t i, int16_t key, int16_t action = 0) {
        m_templates.emplace_back(new uint8_t[kListRowTemplateFixedSize + 8]());
        UIListRowTemplate* t = reinterpret_cast<UIListRowTemplate*>(m_templates.back().get());
        t->key = key;
        t->secondKey = -1;
        t->action = action;
        list->templates[i] = t;
        return t;
    }
    // A page of two items; the list belongs to the second, which has the
    // focus once the page is open.
    UIPage* OpenPageWith(UIDynamicList* list, uint32_t itemFlags = 0) {
        m_settings = std::make_unique<UIPageSettings>();
        m_settings->moveSound = kMoveSound;
        m_items.assign(2, UIPageItem{});
        m_items[1].list = list;
        m_items[1].flags = itemFlags | kItemPreferredFirst;
        m_page.assign(sizeof(UIPage) + 4 * 2, 0);
        UIPage* page = reinterpret_cast<UIPage*>(m_page.data());
        page->id = 77;
        page->handler = kVerticalHandler;
        page->settings = m_settings.get();
        page->itemCount = 2;
        page->items[0] = &m_items[0];
        page->items[1] = &m_items[1];
        page->Prepare();
        UIOpenContext context{};
        EXPECT_TRUE(page->Open(context));
        page->Activate();
        EXPECT_EQ(page->GetFocusIndex(), 1);
        return page;
    }
    // The log keeps one line through a drop of them all; a second drop
    // takes it.
    static void ClearLog() {
        SAVE_DialogueLogDrop(SAVE_DialogueLogCount());
        SAVE_DialogueLogDrop(1);
        ASSERT_EQ(SAVE_DialogueLogCount(), 0);
    }
    static void AddLogLines(int32_t n) {
        for (int32_t i = 0; i < n; ++i) SAVE_DialogueLogAdd(("line " + std::to_string(i)).c_str());
    }
    int32_t MoveSounds() const {
        int32_t count = 0;
        for (const std::string& line : m_lines) count += line == "UI_PageSound " + std::to_string(kMoveSound);
        return count;
    }
    static std::string RowText(UIDynamicList* list, int32_t i) {
        const UIListTextRow* row = list->TextRow(i);
        if (!row || !row->elements[0]) return "<none>";
        const char* shown = reinterpret_cast<const UIFormatStringRecord*>(row->elements[0].Get())->shown;
        return shown ? shown : "<null>";
    }

    std::vector<std::string> m_lines;
    std::unique_ptr<UITextStyle> m_style;
    std::unique_ptr<UIFormatStringRecord> m_rowText;
    std::vector<uint8_t> m_rowTemplate;
    std::vector<uint8_t> m_list;
    std::vector<std::unique_ptr<uint8_t[]>> m_templates;
    std::unique_ptr<UIPageSettings> m_settings;
    std::vector<UIPageItem> m_items;
    std::vector<uint8_t> m_page;
    uitest::PlainScreens m_screens;
};

// Accept on the item activates its list on the first row; down and up move
// through the rows, wrapping unless 0x1000 keeps the end row (the move
// sound plays either way); the window follows the selection.
TEST_F(DynamicListTest, SelectionMovesWrapsAndKeepsTheWindow) {
    struct Case {
        uint16_t flags;
        int32_t afterWrap;
    };
    for (const Case c : {Case{0, 0}, Case{kListNoWrap, 4}}) {
        ClearLog();
        AddLogLines(5);
        UIDynamicList* list = MakeList(kDialogueFiller, c.flags, 2);
        list->textRow = TextRowTemplate();
        UIPage* page = OpenPageWith(list);
        ASSERT_EQ(list->RowCount(), 5);
        EXPECT_EQ(RowText(list, 3), "line 3\n");
        EXPECT_FALSE(list->IsActive());
        EXPECT_EQ(page->ProcessInput(nullptr, NAV_ACCEPT), NAV_ACCEPT);
        EXPECT_TRUE(list->IsActive());
        EXPECT_EQ(list->Selected(), 0);
        const int32_t soundsBefore = MoveSounds();
        for (int32_t i = 1; i <= 4; ++i) {
            page->ProcessInput(nullptr, NAV_DOWN);
            EXPECT_EQ(list->Selected(), i);
            EXPECT_EQ(list->FirstVisible(), std::max(0, i - 1)) << "two rows show";
        }
        page->ProcessInput(nullptr, NAV_DOWN);
        EXPECT_EQ(list->Selected(), c.afterWrap) << c.flags;
        EXPECT_EQ(MoveSounds() - soundsBefore, 5) << c.flags;
        EXPECT_EQ(page->GetFocusIndex(), 1) << "the page keeps its focus while the list is active";
        page->Close();
    }
}

// Up on the first row of a list with 0x2000 leaves the list with no row
// selected and moves the page's focus; without the flag it wraps.
TEST_F(DynamicListTest, UpFromTheFirstRowLeavesWithTheFlag) {
    AddLogLines(3);
    UIDynamicList* list = MakeList(kDialogueFiller, kListUpLeaves, 8);
    list->textRow = TextRowTemplate();
    UIPage* page = OpenPageWith(list);
    page->ProcessInput(nullptr, NAV_ACCEPT);
    ASSERT_EQ(list->Selected(), 0);
    EXPECT_NE(page->ProcessInput(nullptr, NAV_UP), 0);
    EXPECT_FALSE(list->IsActive());
    EXPECT_EQ(list->Selected(), -1);
    EXPECT_EQ(page->GetFocusIndex(), 0);
    EXPECT_FALSE(page->HasDeepFocus());
    page->Close();

    list = MakeList(kDialogueFiller, 0, 8);
    list->textRow = TextRowTemplate();
    page = OpenPageWith(list);
    page->ProcessInput(nullptr, NAV_ACCEPT);
    page->ProcessInput(nullptr, NAV_UP);
    EXPECT_EQ(list->Selected(), 2);
    EXPECT_EQ(page->GetFocusIndex(), 1);
    // Back leaves the list and the page keeps the item.
    EXPECT_EQ(page->ProcessInput(nullptr, NAV_BACK), NAV_BACK);
    EXPECT_FALSE(list->IsActive());
    EXPECT_EQ(page->GetFocusIndex(), 1);
    page->Close();
}

// A refill keeps the selected row's value, or its row number clamped to
// the rows left when that row went.
TEST_F(DynamicListTest, RefillKeepsTheRowOrClamps) {
    struct Case {
        int32_t lines, selected, dropped, after;
    };
    const Case cases[] = {
        {5, 2, 0, 2},  // nothing changed
        {5, 2, 1, 2},  // the oldest line went: row 2 is there still
        {5, 4, 2, 2},  // the selected row went: the last row
        {3, 2, 2, 0},  // one row left
    };
    for (const Case& c : cases) {
        ClearLog();
        AddLogLines(c.lines);
        UIDynamicList* list = MakeList(kDialogueFiller, 0, 8);
        list->textRow = TextRowTemplate();
        UIPage* page = OpenPageWith(list);
        page->ProcessInput(nullptr, NAV_ACCEPT);
        list->Select(c.selected);
        SAVE_DialogueLogDrop(c.dropped);
        list->Refill();
        EXPECT_EQ(list->RowCount(), c.lines - c.dropped);
        EXPECT_EQ(list->Selected(), c.after) << c.lines << " " << c.selected << " " << c.dropped;
        EXPECT_TRUE(list->IsActive()) << "a refill keeps the list active";
        page->Close();
    }
}

// Lists are built again whenever what they show changes: the rows go back
// where they came from, so refills never use up the screen's arena.
TEST_F(DynamicListTest, RefillsLeaveTheArenaAsItWas) {
    AddLogLines(5);
    UIDynamicList* list = MakeList(kDialogueFiller, 0, 8);
    list->textRow = TextRowTemplate();
    UIPage* page = OpenPageWith(list);
    const uint8_t* cursor = UI_GetScreenArena()->cursor;
    for (int32_t i = 0; i < 200; ++i) list->Refill();
    EXPECT_EQ(UI_GetScreenArena()->cursor, cursor);
    EXPECT_EQ(list->RowCount(), 5);
    EXPECT_EQ(RowText(list, 4), "line 4\n");
    EXPECT_FALSE(UI_IsHeapMode());
    page->Close();
}

// Unlockables: without their rewards every row is locked, so activating
// selects nothing and the list stays inactive; with 0x800 locked rows are
// left out; the unlock-all flag unlocks them all.
TEST_F(DynamicListTest, LockedTemplateRows) {
    struct Case {
        uint16_t flags;
        uint32_t debug;
        int32_t rows, selectable;
        bool active;
    };
    const Case cases[] = {
        {0, 0, 3, 0, false},
        {kListSkipLocked, 0, 0, 0, false},
        {kListSkipLocked, kUnlockAllFlag, 3, 3, true},
    };
    for (const Case& c : cases) {
        g_gameTracker.debugFlags4 = c.debug;
        UIDynamicList* list = MakeList(kUnlockablesFiller, c.flags, 8, 3);
        for (int32_t i = 0; i < 3; ++i) AddTemplate(list, i, int16_t(100 + i));
        UIPage* page = OpenPageWith(list);
        EXPECT_EQ(list->RowCount(), c.rows) << c.flags;
        EXPECT_EQ(list->SelectableCount(), c.selectable) << c.flags;
        list->Activate();
        EXPECT_EQ(list->IsActive(), c.active) << c.flags;
        EXPECT_EQ(list->Selected(), c.active ? 0 : -1) << c.flags;
        page->Close();
    }
}

// A template row acts through the action table with its parameter (the
// override when above 0) and installs its special when the action handled
// the code.
TEST_F(DynamicListTest, TemplateRowsActThroughTheActionTable) {
    constexpr int16_t kPopScreens = 3;  // pops parameter + 1 screens on accept
    constexpr int16_t kSpecialNothing = 5;
    g_gameTracker.debugFlags4 = kUnlockAllFlag;
    UIDynamicList* list = MakeList(kUnlockablesFiller, 0, 8, 1);
    UIListRowTemplate* row = AddTemplate(list, 0, 7, kPopScreens);
    row->special = kSpecialNothing;
    row->parameter = 0;
    row->parameterOverride = 1;
    UIPage* page = OpenPageWith(list);
    page->ProcessInput(nullptr, NAV_ACCEPT);
    ASSERT_TRUE(list->IsActive());
    for (int32_t id : {100, 101, 102}) UI_PushScreen(id, 0);
    UI_Update();
    ASSERT_EQ(UI_GetTopScreenId(), 102);
    EXPECT_EQ(page->ProcessInput(nullptr, NAV_ACCEPT), 1);
    EXPECT_EQ(UI_GetPendingCallback(), MENU_GetSpecialCallback(kSpecialNothing));
    UI_Update();
    EXPECT_EQ(UI_GetTopScreenId(), 100) << "the override 1 pops two screens";
    page->Close();
}

// The bindings list: a row per bindable control with its name and the
// names of its bindings; delete takes the control's last binding away, and
// on a control without bindings changes nothing but still refreshes.
class BindingsListTest : public DynamicListTest {
protected:
    void SetUp() override {
        DynamicListTest::SetUp();
        HOST_SetSettingsFolder(m_folder.Path().c_str());
        INPUT_SetHostInput(&m_host);
        testing::internal::CaptureStderr();
        PAD_Init();
    }
    void TearDown() override {
        PAD_Shutdown();
        INPUT_SetHostInput(nullptr);
        HOST_SetSettingsFolder(nullptr);
        testing::internal::GetCapturedStderr();
        MENU_SetBindingsChanged(false);
        DynamicListTest::TearDown();
    }
    TempFolder m_folder;
    FakeHostInput m_host;
};

TEST_F(BindingsListTest, RowsShowAndDeleteBindings) {
    ControllerMapping* mapping = PAD_GetMapping(0);
    PCInputManager* manager = INPUT_GetManager();
    ASSERT_TRUE(mapping && manager);
    // Entry 0 is control 19, entry 7 control 0.
    for (int32_t control : {19, 0})
        while (const BindingEntry* b = mapping->GetBinding(control, 0)) mapping->RemoveBinding(control, b->raw);
    constexpr int32_t kKeyA = 128 + 0x1E;
    constexpr int32_t kKeyB = 128 + 0x30;
    ASSERT_TRUE(mapping->AddBinding(19, kKeyA, false, false));
    ASSERT_TRUE(mapping->AddBinding(19, kKeyB, false, false));
    const std::string a = manager->GetButtonName(kKeyA);
    const std::string b = manager->GetButtonName(kKeyB);

    UIDynamicList* list = MakeList(kBindingsFiller, 0, 8);
    m_rowTemplate.clear();
    UITextRowTemplate* shape = TextRowTemplate();
    // Two texts: the control's name and its bindings.
    auto second = std::make_unique<UIFormatStringRecord>(*m_rowText);
    m_rowTemplate.assign(UI_TextRowTemplateSize(2, 0), 0);
    shape = reinterpret_cast<UITextRowTemplate*>(m_rowTemplate.data());
    shape->elementCount = 2;
    shape->elements[0] = reinterpret_cast<UIElement*>(m_rowText.get());
    shape->elements[1] = reinterpret_cast<UIElement*>(second.get());
    list->textRow = shape;
    UIPage* page = OpenPageWith(list);
    ASSERT_EQ(list->RowCount(), kBindableControls);
    EXPECT_STREQ(MENU_GetControlEntry(0)->bindings, (a + "/" + b).c_str());
    EXPECT_STREQ(MENU_GetControlEntry(7)->bindings, "");

    page->ProcessInput(nullptr, NAV_ACCEPT);
    ASSERT_EQ(list->Selected(), 0);
    EXPECT_EQ(page->ProcessInput(nullptr, NAV_DELETE), NAV_DELETE);
    EXPECT_EQ(mapping->GetBinding(19, 0)->raw, kKeyA);
    EXPECT_EQ(mapping->GetBinding(19, 1), nullptr);
    EXPECT_TRUE(MENU_HaveBindingsChanged());
    page->ProcessInput(nullptr, NAV_NONE);
    EXPECT_FALSE(MENU_HaveBindingsChanged()) << "the list took the mark and was built again";
    EXPECT_STREQ(MENU_GetControlEntry(0)->bindings, a.c_str());
    EXPECT_EQ(list->Selected(), 0);

    for (int32_t i = 0; i < 7; ++i) page->ProcessInput(nullptr, NAV_DOWN);
    ASSERT_EQ(list->Selected(), 7);
    EXPECT_EQ(page->ProcessInput(nullptr, NAV_DELETE), NAV_DELETE);
    EXPECT_EQ(mapping->GetBinding(0, 0), nullptr);
    EXPECT_EQ(MENU_GetSelectedControlEntry(), MENU_GetControlEntry(7));
    EXPECT_TRUE(MENU_HaveBindingsChanged()) << "refreshed all the same";
    page->Close();
}

}  // namespace
