// The pages with input handlers of their own: the display-mode picker and
// its countdown, the apply page, the key capture, the text entry, the weapon
// selector, the screen switches and the mouse arming.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/game_variables.h"
#include "core/trace/call_record.h"
#include "platform/pc/char_queue.h"
#include "platform/pc/clock.h"
#include "platform/pc/mouse.h"
#include "platform/pc/settings.h"
#include "player/player.h"
#include "player/weapon_state.h"
#include "tests/platform/pc/pad_fixture.h"
#include "tests/render/recorded_manager.h"
#include "tests/ui/plain_screens.h"
#include "tests/ui/ui_test_kit.h"
#include "ui/menus/arrow_flags.h"
#include "ui/menus/display_mode_pages.h"
#include "ui/menus/control_bindings.h"
#include "ui/menus/key_capture_page.h"
#include "ui/menus/nav_code.h"
#include "ui/menus/page.h"
#include "ui/menus/text_entry_page.h"
#include "ui/screens/screen_stack.h"
#include "ui/screens/text_entry_record.h"
#include "ui/screens/ui_arena.h"

namespace {

constexpr int32_t kPushScreenAction = 5;  // pushes the screen its value names

// A page of n plain items in memory, opened and active, with the handler
// given; item i pushes screen 100 + i when confirmed.
class TestPage {
public:
    TestPage(int32_t n, int16_t handler) : m_items(size_t(n)), m_bytes(sizeof(UIPage) + 4 * size_t(n), 0) {
        UIPage* p = page();
        p->id = 90;
        p->handler = handler;
        p->settings = &m_settings;
        p->itemCount = n;
        for (int32_t i = 0; i < n; ++i) {
            m_items[size_t(i)].action = kPushScreenAction;
            m_items[size_t(i)].value = 100 + i;
            p->items[i] = &m_items[size_t(i)];
        }
    }
    UIPage* Open() {
        page()->Prepare();
        UIOpenContext context{};
        EXPECT_TRUE(page()->Open(context));
        page()->Activate();
        return page();
    }
    UIPage* page() { return reinterpret_cast<UIPage*>(m_bytes.data()); }
    UIPageItem& item(int32_t i) { return m_items[size_t(i)]; }
    int32_t Input(int32_t code) { return MENU_GetPageHandler(page()->handler)(page(), code); }

private:
    UIPageSettings m_settings{};
    std::vector<UIPageItem> m_items;
    std::vector<uint8_t> m_bytes;
};

// The top screen is the one given and the other is no longer open, once
// the screen stack's next update has finished the close the page began.
void ExpectStack(int32_t top, int32_t closed, int32_t line) {
    if (UI_IsClosingTopScreen()) UI_Update();
    EXPECT_EQ(UI_GetTopScreenId(), top) << "line " << line;
    EXPECT_FALSE(UI_IsScreenOnStack(closed)) << "line " << line;
}

// A UI arena, a screen set in memory and an empty screen stack, around a
// test.
class UIPageScope {
public:
    UIPageScope() {
        UI_Init();
        UI_SelectArena(1);
        UI_SetHeapMode(false);
        UI_FreeArena();
        UI_CreateArena(8192);
        m_screens.emplace();
    }
    ~UIPageScope() {
        m_screens.reset();
        UI_PopAllScreens();
        UI_FreeArena();
        UI_Init();
    }

private:
    std::optional<uitest::PlainScreens> m_screens;
};

// A clock the test moves by whole milliseconds.
uint64_t s_clockNs = 1000000000ull;
uint64_t TestClock() {
    return s_clockNs;
}
class ClockScope {
public:
    ClockScope() {
        PC_SetClockSource(TestClock);
        PC_GetTimeMs();  // takes the jump to the test's clock
    }
    ~ClockScope() { PC_SetClockSource(nullptr); }
    void Advance(uint64_t ms) { s_clockNs += ms * 1000000ull; }
};

// --- Display modes ---------------------------------------------------------

// An adapter listing its modes out of order: 1024 by 768 before 1024 by 600
// and 85 Hz before 60 Hz.
RecordAdapter ModeAdapter() {
    RecordAdapter adapter = RECORD_DefaultAdapter();
    const uint32_t format = adapter.modes.front().format;
    adapter.modes = {{1280, 1024, 60, format}, {1024, 768, 85, format}, {1024, 768, 60, format},
                     {640, 480, 60, format},   {640, 480, 75, format},  {1024, 600, 60, format},
                     {800, 600, 60, format}};
    return adapter;
}

class DisplayModePageTest : public testing::Test {
protected:
    DisplayModePageTest() : m_manager({ModeAdapter()}) {
        m_graphics = g_pcSettings.graphics;
        g_pcSettings.graphics = UsableSettings();
        g_pcSettings.graphics.adapter = 0;
        for (int32_t row = GV_DISPLAY_WIDTH; row <= GV_DISPLAY_REFRESH; ++row) m_saved[row - GV_DISPLAY_WIDTH] = GAMEVAR_Get(row);
    }
    ~DisplayModePageTest() override {
        g_pcSettings.graphics = m_graphics;
        for (int32_t row = GV_DISPLAY_WIDTH; row <= GV_DISPLAY_REFRESH; ++row)
            GAMEVAR_Set(row, m_saved[row - GV_DISPLAY_WIDTH], false);
    }
    static void SetMode(int32_t width, int32_t height, int32_t refresh) {
        GAMEVAR_Set(GV_DISPLAY_WIDTH, float(width), true);
        GAMEVAR_Set(GV_DISPLAY_HEIGHT, float(height), true);
        GAMEVAR_Set(GV_DISPLAY_REFRESH, float(refresh), true);
    }
    static std::vector<int32_t> Mode() {
        return {GAMEVAR_GetInt(GV_DISPLAY_WIDTH), GAMEVAR_GetInt(GV_DISPLAY_HEIGHT), GAMEVAR_GetInt(GV_DISPLAY_REFRESH)};
    }

    UIPageScope m_ui;
    RecordedManager m_manager;
    GraphicsSettings m_graphics;
    float m_saved[3];
};

// Rows: 0 the size, 1 the height within the width, 2 the refresh rate.
TEST_F(DisplayModePageTest, PickerStepsAndWrapsThroughTheSortedModes) {
    TestPage test(3, 11);
    UIPage* page = test.Open();
    SetMode(1280, 1024, 60);
    struct Step {
        int32_t row, code;
        std::vector<int32_t> mode;
    } steps[] = {
        {0, NAV_RIGHT, {640, 480, 60}},    // the widest wraps to the narrowest, at its first rate
        {0, NAV_LEFT, {1280, 1024, 60}},   // and back
        {0, NAV_LEFT, {1024, 768, 85}},    // the tallest of the next narrower width, its first listed rate
        {1, NAV_RIGHT, {1024, 600, 60}},   // the last height of a width wraps to its first
        {1, NAV_LEFT, {1024, 768, 85}},
        {2, NAV_RIGHT, {1024, 768, 60}},
        {2, NAV_RIGHT, {1024, 768, 85}},   // past the last rate back to the first
        {2, NAV_LEFT, {1024, 768, 60}},    // and from the first to the last
        {0, NAV_LEFT, {800, 600, 60}},
        {0, NAV_RIGHT, {1024, 600, 60}},   // the first of the next wider width
        {1, NAV_LEFT, {1024, 768, 85}},    // the first height of a width wraps to its last
        {0, NAV_ACCEPT, {1024, 768, 85}},  // other codes change nothing
    };
    for (const Step& s : steps) {
        page->SetFocus(s.row, false);
        EXPECT_EQ(test.Input(s.code), 0) << s.row << " " << s.code;
        EXPECT_EQ(Mode(), s.mode) << s.row << " " << s.code;
    }
    // Up and down still move between the rows.
    EXPECT_EQ(test.Input(NAV_DOWN), NAV_DOWN);
    EXPECT_EQ(page->GetFocusIndex(), 1);
}

// A mode the adapter does not list starts from its narrowest one; a rate it
// does not list from the size's first.
TEST_F(DisplayModePageTest, UnlistedModesSnapToTheList) {
    TestPage test(3, 11);
    test.Open();
    SetMode(1111, 700, 60);
    test.Input(NAV_NONE);
    EXPECT_EQ(Mode(), (std::vector<int32_t>{640, 480, 60}));
    SetMode(640, 480, 50);
    test.page()->SetFocus(2, false);
    test.Input(NAV_RIGHT);
    EXPECT_EQ(Mode(), (std::vector<int32_t>{640, 480, 75}));
}

// Without a device manager there is nothing to pick: the page is a list.
TEST(DisplayModePage, NoDevicePicksNothing) {
    UIPageScope ui;
    ASSERT_EQ(g_pcDeviceManager, nullptr);
    TestPage test(3, 11);
    test.Open();
    const float width = GAMEVAR_Get(GV_DISPLAY_WIDTH);
    EXPECT_EQ(test.Input(NAV_RIGHT), 0);
    EXPECT_EQ(test.Input(NAV_DOWN), NAV_DOWN);
    EXPECT_EQ(GAMEVAR_Get(GV_DISPLAY_WIDTH), width);
}

// The new mode stays only when the player keeps it within 14.5 s: the page
// shows the seconds left, then goes back to the previous options, applies
// them and closes, once.
TEST_F(DisplayModePageTest, CountdownRevertsAfterFourteenAndAHalfSeconds) {
    ClockScope clock;
    SetMode(800, 600, 60);
    GAMEVAR_SnapshotOptions();
    SetMode(1024, 768, 60);
    ASSERT_TRUE(PC_ApplyGraphicsOptions());
    ASSERT_EQ(g_pcSettings.graphics.modeId, RENDER_PackModeID(1024, 768, 60));
    MENU_StartModeCountdown();
    EXPECT_FLOAT_EQ(GAMEVAR_Get(501), 15.0f);
    ASSERT_TRUE(UI_PushScreen(7, 0));
    ASSERT_TRUE(UI_PushScreen(8, 0));
    TestPage test(2, 12);
    test.Open();

    clock.Advance(5000);
    test.Input(NAV_NONE);
    EXPECT_NEAR(GAMEVAR_Get(501), 9.99f, 1e-4f);
    clock.Advance(9499);  // 14.499 s
    test.Input(NAV_NONE);
    EXPECT_NEAR(GAMEVAR_Get(501), 0.491f, 1e-4f);
    ExpectStack(8, 9, __LINE__);
    EXPECT_EQ(Mode(), (std::vector<int32_t>{1024, 768, 60}));

    clock.Advance(1);
    EXPECT_EQ(test.Input(NAV_DOWN), NAV_DOWN);  // and the page is still a list
    EXPECT_EQ(Mode(), (std::vector<int32_t>{800, 600, 60}));
    EXPECT_EQ(g_pcSettings.graphics.modeId, RENDER_PackModeID(800, 600, 60));
    ExpectStack(7, 8, __LINE__);
    // A new snapshot of the options now in force is held.
    EXPECT_FALSE(GAMEVAR_AreOptionsChanged());
    SetMode(1024, 768, 60);
    EXPECT_TRUE(GAMEVAR_AreOptionsChanged());
    SetMode(800, 600, 60);

    // Later calls while the page is still around go back no further.
    clock.Advance(1000);
    test.Input(NAV_NONE);
    ExpectStack(7, 8, __LINE__);
    GAMEVAR_RestoreOptions();
}

TEST_F(DisplayModePageTest, ApplyPageAppliesAndClosesOnEveryCall) {
    SetMode(800, 600, 60);
    ASSERT_TRUE(UI_PushScreen(7, 0));
    ASSERT_TRUE(UI_PushScreen(8, 0));
    TestPage test(2, 16);
    test.Open();
    EXPECT_EQ(test.Input(NAV_DOWN), NAV_DOWN);
    EXPECT_EQ(g_pcSettings.graphics.modeId, RENDER_PackModeID(800, 600, 60));
    ExpectStack(7, 8, __LINE__);
}

// --- Key capture -------------------------------------------------------------

constexpr int32_t kEdited = 7;
constexpr int32_t kOther = 4;
constexpr int32_t kScanEscape = 0x01;
constexpr int32_t kScanEnter = 0x1C;
constexpr int32_t kScanG = 0x22;
constexpr int32_t kScanH = 0x23;
constexpr int32_t kScanX = 0x2D;
constexpr int32_t kScanY = 0x15;
constexpr int32_t Code(int32_t scan) {
    return 128 + scan;
}

class KeyCapturePageTest : public PadFixture {
protected:
    void SetUp() override {
        PadFixture::SetUp();
        Frame();
        m_mapping = PAD_GetMapping(0);
        ASSERT_NE(m_mapping, nullptr);
        // The edited control: X built in, Y the player's; G also drives
        // another control.
        m_mapping->Reset();
        m_mapping->AddBinding(kEdited, Code(kScanX), false, true);
        m_mapping->AddBinding(kEdited, Code(kScanY), false, false);
        m_mapping->AddBinding(kOther, Code(kScanG), false, false);
        MENU_SetCaptureControl(kEdited);
        MENU_SetBindingsChanged(false);
        ASSERT_TRUE(UI_PushScreen(20, 0));
        ASSERT_TRUE(UI_PushScreen(24, 0));
    }
    void TearDown() override {
        MENU_SetCaptureControl(-1);
        PadFixture::TearDown();
    }
    // Presses the keys in one frame, runs the page, lets them go.
    int32_t Press(TestPage& test, const std::vector<int32_t>& scans) {
        for (int32_t scan : scans) Key(scan, true);
        Frame();
        const int32_t consumed = test.Input(NAV_NONE);
        for (int32_t scan : scans) Key(scan, false);
        Frame();
        return consumed;
    }
    std::vector<int32_t> Bindings(int32_t control) const {
        std::vector<int32_t> raws;
        for (int32_t n = 0; const BindingEntry* entry = m_mapping->GetBinding(control, n); ++n) raws.push_back(entry->raw);
        return raws;
    }

    UIPageScope m_ui;
    ControllerMapping* m_mapping = nullptr;
};

// Both keys of one frame bind in rising order; the second finds the list
// full and takes the place of the first binding that is not built in. The
// screen closes once.
TEST_F(KeyCapturePageTest, TwoKeysInOneFrameBothBind) {
    TestPage test(1, 13);
    test.Open();
    EXPECT_EQ(Press(test, {kScanH, kScanG}), 0);
    EXPECT_EQ(Bindings(kEdited), (std::vector<int32_t>{Code(kScanX), Code(kScanH), Code(kScanG)}));
    EXPECT_TRUE(m_mapping->GetBinding(kEdited, 0)->fixed);
    EXPECT_FALSE(m_mapping->GetBinding(kEdited, 1)->fixed);
    EXPECT_FALSE(m_mapping->GetBinding(kEdited, 1)->device);
    EXPECT_TRUE(Bindings(kOther).empty());
    EXPECT_TRUE(MENU_HaveBindingsChanged());
    ExpectStack(20, 24, __LINE__);
}

// Escape closes without binding; Enter (a key the menus keep) ends the
// scan before the keys above it, and leaves the page open.
TEST_F(KeyCapturePageTest, EscapeAndReservedKeysBindNothing) {
    TestPage test(1, 13);
    test.Open();
    const std::vector<int32_t> before = Bindings(kEdited);
    Press(test, {kScanEnter, kScanG});
    EXPECT_EQ(Bindings(kEdited), before);
    ExpectStack(24, 25, __LINE__);
    Press(test, {kScanEscape, kScanG});
    EXPECT_EQ(Bindings(kEdited), before);
    EXPECT_EQ(Bindings(kOther), (std::vector<int32_t>{Code(kScanG)}));
    EXPECT_FALSE(MENU_HaveBindingsChanged());
    ExpectStack(20, 24, __LINE__);
    // No key pressed: nothing happens.
    Frame();
    test.Input(NAV_NONE);
    ExpectStack(20, 24, __LINE__);
}

// A control whose three bindings are all built in can give none of them
// up: the key it is offered stays where it was bound, and nothing changes.
TEST_F(KeyCapturePageTest, AControlOfBuiltInBindingsTakesNoKey) {
    TestPage test(1, 13);
    test.Open();
    m_mapping->RemoveBinding(kEdited, Code(kScanY));
    m_mapping->AddBinding(kEdited, Code(kScanY), false, true);
    m_mapping->AddBinding(kEdited, Code(kScanH), false, true);
    const std::vector<int32_t> before = Bindings(kEdited);
    ASSERT_EQ(before.size(), 3u);
    Press(test, {kScanG});
    EXPECT_EQ(Bindings(kEdited), before);
    EXPECT_EQ(Bindings(kOther), (std::vector<int32_t>{Code(kScanG)}));
    EXPECT_FALSE(MENU_HaveBindingsChanged());
    // A key it already holds is bound again in its place.
    Press(test, {kScanH});
    EXPECT_EQ(Bindings(kEdited), (std::vector<int32_t>{Code(kScanX), Code(kScanY), Code(kScanH)}));
}

// A mouse button binds like a key, without the pad flag.
TEST_F(KeyCapturePageTest, MouseButtonBinds) {
    TestPage test(1, 13);
    test.Open();
    m_host.MouseButton(0, true);
    Frame();
    test.Input(NAV_NONE);
    m_host.MouseButton(0, false);
    Frame();
    EXPECT_EQ(Bindings(kEdited), (std::vector<int32_t>{Code(kScanX), Code(kScanY), 96}));
    EXPECT_FALSE(m_mapping->GetBinding(kEdited, 2)->device);
}

// --- Text entry --------------------------------------------------------------

// A record with room for more than the page holds, as the save names have.
constexpr int32_t kRoomy = 96;

class TextEntryPageTest : public uitest::UIDrawTest {
protected:
    TextEntryPageTest() { PC_ClearChars(); }
    ~TextEntryPageTest() override { PC_ClearChars(); }
    static void Type(const std::u16string& units) {
        for (char16_t unit : units) PC_PushChar(unit);
    }
    static std::u16string Buffer() { return UI_GetTextEntry()->text; }
    static std::string Text() {
        char text[256];
        UI_GetTextEntryText(text, sizeof text);
        return text;
    }

    ClockScope m_clock;
};

TEST_F(TextEntryPageTest, TypingEditsTheBuffer) {
    TestPage test(1, 19);
    test.Open();
    PC_PushChar(u'q');  // typed before the entry opened: dropped
    UI_ResetTextEntry("Save", kRoomy);
    EXPECT_EQ(Buffer(), u"Save");
    Type(u" 1:\"*/?\\<>|\t\x1f");
    Type(u"2\b\b3");
    EXPECT_EQ(test.Input(NAV_NONE), 0);
    EXPECT_EQ(Buffer(), u"Save 3");
    EXPECT_EQ(Text(), "Save 3");
    EXPECT_EQ(UI_GetTextEntry()->result, TEXTENTRY_EDITING);
    Type(u"\b\b\b\b\b\b\b\xe9t\xe9");
    test.Input(NAV_NONE);
    EXPECT_EQ(Text(), "\xc3\xa9t\xc3\xa9");
}

// The buffer holds 63 units: a 64th character does nothing, and a
// character of two units goes in whole or not at all.
TEST_F(TextEntryPageTest, SixtyFourthCharacterDoesNothing) {
    TestPage test(1, 19);
    test.Open();
    UI_ResetTextEntry(std::string(60, 'x').c_str(), kRoomy);
    Type(u"abcd");
    test.Input(NAV_NONE);
    EXPECT_EQ(Buffer(), std::u16string(60, u'x') + u"abc");
    Type(u"\b\b");
    Type(u"\U0001F600\U0001F600");  // the second no longer fits
    test.Input(NAV_NONE);
    EXPECT_EQ(Buffer(), std::u16string(60, u'x') + u"a\U0001F600");
    Type(u"\b");
    test.Input(NAV_NONE);
    EXPECT_EQ(Buffer(), std::u16string(60, u'x') + u"a");
    // An offered text longer than the buffer is cut between characters.
    UI_ResetTextEntry((std::string(62, 'y') + "\xf0\x9f\x98\x80").c_str(), kRoomy);
    EXPECT_EQ(Buffer(), std::u16string(62, u'y'));
}

// A name the game proposes (a new profile's or save's) gives way to the
// first character typed; Return at once keeps it, Backspace edits it, and a
// character the page refuses leaves it proposed.
TEST_F(TextEntryPageTest, TheFirstCharacterTypedReplacesAProposedName) {
    TestPage test(1, 19);
    test.Open();
    struct Case {
        std::u16string typed;
        const char* text;
        int32_t result;
    };
    const Case cases[] = {
        {u"Ann\r", "Ann", TEXTENTRY_ACCEPTED},
        {u"\r", "Profile 1", TEXTENTRY_ACCEPTED},
        {u"\b2\r", "Profile 2", TEXTENTRY_ACCEPTED},
        {u":B", "B", TEXTENTRY_EDITING},
        {u"\U0001F600!", "\xf0\x9f\x98\x80!", TEXTENTRY_EDITING},  // two units, one character
        {u"\x1b", "Profile 1", TEXTENTRY_CANCELLED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        UI_BeginTextEntry(kUIScreenProfileNameEntry, "Profile 1", kRoomy);
        ASSERT_EQ(Text(), "Profile 1");
        Type(c.typed);
        test.Input(NAV_NONE);
        EXPECT_EQ(Text(), c.text);
        EXPECT_EQ(UI_GetTextEntry()->result, c.result);
        // Once edited the text is the player's: more characters append.
        if (c.result == TEXTENTRY_EDITING) {
            Type(u"z");
            test.Input(NAV_NONE);
            EXPECT_EQ(Text(), std::string(c.text) + "z");
        }
        UI_PopAllScreens();
    }
}

// A record asking for fewer characters than the page holds stops there.
TEST_F(TextEntryPageTest, TheRecordsLongestLengthHolds) {
    TestPage test(1, 19);
    test.Open();
    UI_ResetTextEntry("abcdefghij", 8);
    EXPECT_EQ(Buffer(), u"abcdefgh");
    Type(u"\bxy");
    test.Input(NAV_NONE);
    EXPECT_EQ(Buffer(), u"abcdefgx");
}

TEST_F(TextEntryPageTest, EnterAcceptsEscapeAndBackCancel) {
    TestPage test(1, 19);
    test.Open();
    struct Case {
        std::u16string typed;
        int32_t code;
        int32_t result;
    } cases[] = {{u"\r", NAV_NONE, TEXTENTRY_ACCEPTED},
                 {u"\x1b", NAV_NONE, TEXTENTRY_CANCELLED},
                 {u"", NAV_BACK, TEXTENTRY_CANCELLED},
                 {u"", NAV_ACCEPT, TEXTENTRY_EDITING}};
    for (const Case& c : cases) {
        UI_ResetTextEntry("Name", kRoomy);
        Type(c.typed);
        EXPECT_EQ(test.Input(c.code), 0) << c.code;
        EXPECT_EQ(UI_GetTextEntry()->result, c.result) << c.code;
        EXPECT_EQ(Text(), "Name");
    }
}

// The field is 0.55 of the screen's 512 units wide: with glyphs of 8 units
// the shown end grows to 36 characters, the first tail wider than the
// field; the caret blinks in the second half of every 500 ms.
TEST_F(TextEntryPageTest, FieldShowsTheEndOfTheTextAndTheCaret) {
    TestPage test(1, 19);
    test.Open();
    UI_ResetTextEntry("", kRoomy);
    const std::string typed = "abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGH";  // 44 characters
    for (char c : typed) PC_PushChar(char16_t(c));
    m_clock.Advance(500 - PC_GetTimeMs() % 500 + 100);  // 100 ms into the blink
    test.Input(NAV_NONE);
    EXPECT_STREQ(UI_GetTextSlot(kTextEntrySlot), typed.substr(typed.size() - 36).c_str());
    m_clock.Advance(200);  // 300 ms
    test.Input(NAV_NONE);
    EXPECT_EQ(std::string(UI_GetTextSlot(kTextEntrySlot)), typed.substr(typed.size() - 36) + "|");
    // A short text is shown whole.
    UI_ResetTextEntry("Ann", kRoomy);
    test.Input(NAV_NONE);
    EXPECT_STREQ(UI_GetTextSlot(kTextEntrySlot), "Ann|");
}

// --- Weapon selector ---------------------------------------------------------

class WeaponPageTest : public testing::Test {
protected:
    WeaponPageTest() : m_test(6, 2) {
        m_previousPlayer = gPlayer;
        gPlayer = &m_player;
        m_second[0] = GAMEVAR_Get(44);
        m_second[1] = GAMEVAR_Get(45);
        GAMEVAR_Set(44, 0.0f, false);
        GAMEVAR_Set(45, 0.0f, false);
        m_player.health = 1.0f;
        m_player.hudSlot = 1;
        m_test.Open();
        // The selector follows the wheel from where it stands.
        for (int i = 0; i < 64; ++i) m_test.Input(NAV_NONE);
        m_player.hudSlot = 1;
        m_test.Input(NAV_NONE);
        g_callRecorder = [](const char* line) { s_lines.push_back(line); };
        s_lines.clear();
    }
    ~WeaponPageTest() override {
        g_callRecorder = nullptr;
        gPlayer = m_previousPlayer;
        GAMEVAR_Set(44, m_second[0], false);
        GAMEVAR_Set(45, m_second[1], false);
    }
    int32_t Focus() { return m_test.page()->GetFocusIndex(); }

    static std::vector<std::string> s_lines;
    UIPageScope m_ui;
    TestPage m_test;
    PlayerData m_player{};
    PlayerData* m_previousPlayer = nullptr;
    float m_second[2];
};
std::vector<std::string> WeaponPageTest::s_lines;

// Two notches away from the user step back one group a frame; the second
// weapon of group 3 counts as group 3.
TEST_F(WeaponPageTest, WheelStepsOneGroupAFrame) {
    ASSERT_EQ(Focus(), 1);
    INPUT_AddMouseWheel(2);
    EXPECT_EQ(m_test.Input(NAV_UP), 0);
    EXPECT_EQ(Focus(), 0);
    EXPECT_EQ(m_player.hudSlot, 0);
    m_test.Input(NAV_NONE);
    EXPECT_EQ(Focus(), 5);
    EXPECT_EQ(m_player.hudSlot, 3);
    m_test.Input(NAV_NONE);  // caught up: the focus shows the held group
    EXPECT_EQ(Focus(), 5);
    EXPECT_EQ(s_lines, (std::vector<std::string>{"UI_PageSound 0", "PLAYER_ShowSlotWeapons 0", "HUD_TriggerFadeGroup 5",
                                                 "UI_PageSound 0", "PLAYER_ShowSlotWeapons 3",
                                                 "HUD_TriggerFadeGroup 5"}));
    INPUT_AddMouseWheel(-1);
    m_test.Input(NAV_NONE);
    EXPECT_EQ(Focus(), 0);
}

TEST_F(WeaponPageTest, NoHealthNoSelection) {
    m_player.health = 0.0f;
    INPUT_AddMouseWheel(1);
    m_test.Input(NAV_NONE);
    m_player.hudSlot = 3;
    m_test.Input(NAV_NONE);
    EXPECT_EQ(Focus(), 1);
    EXPECT_TRUE(s_lines.empty());
    m_player.health = 1.0f;
    m_test.Input(NAV_NONE);
    EXPECT_EQ(Focus(), 0);  // the notch comes when there is health again
    INPUT_AddMouseWheel(-1);
}

// Without input the focus follows the held group; after a weapon change the
// group's item switches between its two weapons.
TEST_F(WeaponPageTest, FocusFollowsTheHeldGroupAndItsSecondWeapon) {
    m_player.hudSlot = 2;
    GAMEVAR_Set(44, 1.0f, false);
    m_test.Input(NAV_NONE);
    EXPECT_EQ(Focus(), 4);
    GAMEVAR_Set(44, 0.0f, false);
    m_test.Input(NAV_NONE);
    EXPECT_EQ(Focus(), 4);  // no change without the mark
    m_player.weaponSwitchRequest = 1;
    m_test.Input(NAV_NONE);
    EXPECT_EQ(Focus(), 2);
    EXPECT_EQ(m_player.weaponSwitchRequest, 0);
    GAMEVAR_Set(44, 1.0f, false);
    m_player.weaponSwitchRequest = 1;
    m_test.Input(NAV_NONE);
    EXPECT_EQ(Focus(), 4);
    m_player.hudSlot = 3;
    m_test.Input(NAV_NONE);
    EXPECT_EQ(Focus(), 3);
}

// --- Screen switches and the mouse arming ------------------------------------

TEST(SwitchPages, DownAndUpHandOverToTheNeighbouringScreen) {
    struct Case {
        int16_t handler;
        int32_t code;
        int32_t partner;  // 0: not open
        int32_t pushed;
        bool hidden;
    } cases[] = {
        {17, NAV_DOWN, 45, 102, false}, {17, NAV_DOWN, 0, 101, true},
        {18, NAV_UP, 6, 101, false},    {18, NAV_UP, 0, 100, true},
    };
    for (const Case& c : cases) {
        UIPageScope ui;
        if (c.partner) {
            ASSERT_TRUE(UI_PushScreen(c.partner, 0));
        }
        TestPage test(3, c.handler);
        for (int32_t i = 0; i < 3; ++i) test.item(i).flags |= kItemConfirmAlways;
        test.Open();
        EXPECT_EQ(test.Input(c.code), 0) << c.handler << " " << c.partner;
        EXPECT_EQ(UI_GetTopScreenId(), c.pushed) << c.handler << " " << c.partner;
        for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(test.item(i).IsHidden(), c.hidden) << c.handler << " " << i;
    }
    // Left and right move the focus as on a horizontal list; the other
    // direction does nothing.
    UIPageScope ui;
    for (int16_t handler : {int16_t(17), int16_t(18)}) {
        TestPage test(3, handler);
        test.Open();
        EXPECT_EQ(test.Input(NAV_RIGHT), NAV_RIGHT);
        EXPECT_EQ(test.page()->GetFocusIndex(), 1);
        EXPECT_EQ(test.Input(handler == 17 ? NAV_UP : NAV_DOWN), 0);
        EXPECT_EQ(test.page()->GetFocusIndex(), 1);
        EXPECT_FALSE(UI_IsMenuOpen());
    }
    // A page of too few items for its switch confirms nothing.
    TestPage small(1, 17);
    small.item(0).flags |= kItemConfirmAlways;
    small.Open();
    EXPECT_EQ(small.Input(NAV_DOWN), 0);
    EXPECT_FALSE(UI_IsMenuOpen());
}

TEST(MouseArmingPage, ArmsTheMiddleArrowOnce) {
    UIPageScope ui;
    TestPage test(2, 20);
    test.Open();
    UI_TakeMiddleArrowArming();
    EXPECT_EQ(test.Input(NAV_DOWN), NAV_DOWN);
    EXPECT_TRUE(UI_TakeMiddleArrowArming());
    EXPECT_FALSE(UI_TakeMiddleArrowArming());
}

}  // namespace
