/*
 * Hands made-up host events straight to PC_WindowProc and checks what they leave in global state:
 * units in the character queue, screens on the stack, button and wheel readings, the cursor, the
 * active flag. Small builder functions fill one event each, and most tests walk a table of cases,
 * sending events and then reading the result back. Because that state outlives a test, the
 * WindowTest fixture saves and restores the main loop state, play state and graphics settings, and
 * empties the queue and the screen stack on both sides of a test. Tests that need a real window
 * create one through PC_CreateMainWindow after choosing adapter 0.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/loop/main_loop.h"
#include "platform/host/window.h"
#include "platform/pc/char_queue.h"
#include "platform/pc/mouse.h"
#include "platform/pc/settings.h"
#include "platform/pc/window.h"
#include "tests/render/recorded_manager.h"
#include "tests/ui/plain_screens.h"
#include "ui/screens/screen_stack.h"
#include "world/game_tracker.h"

namespace {

HostEvent Key(HostEventType type, HostKey key, bool alt) {
    HostEvent event{};
    event.type = type;
    event.key = key;
    event.alt = alt;
    return event;
}

HostEvent Text(const char* text, bool alt = false) {
    HostEvent event{};
    event.type = HOST_EVENT_TEXT;
    event.alt = alt;
    // Copies at most one byte less than the field holds; the event was zeroed above, so the text
    // stays terminated even when it is cut.
    strncpy(event.text, text, sizeof event.text - 1);
    return event;
}

HostEvent Mouse(HostEventType type, HostMouseButton button, int32_t x = 0, int32_t y = 0) {
    HostEvent event{};
    event.type = type;
    event.button = button;
    event.x = x;
    event.y = y;
    return event;
}

HostEvent Wheel(int32_t delta) {
    HostEvent event{};
    event.type = HOST_EVENT_MOUSE_WHEEL;
    event.wheelDelta = delta;
    return event;
}

HostEvent Of(HostEventType type) {
    HostEvent event{};
    event.type = type;
    return event;
}

// Takes units until PC_PopChar returns 0, its answer for an empty queue. The queue is left empty,
// so one case's units cannot show up in the next.
std::vector<uint16_t> DrainChars() {
    std::vector<uint16_t> units;
    while (uint16_t unit = PC_PopChar()) units.push_back(unit);
    return units;
}

// Changes only the monitor rectangle of the default adapter. With this size pointer positions turn
// into simple fractions, for example 200 / 800 = 0.25.
RecordAdapter Monitor800x600() {
    RecordAdapter adapter = RECORD_DefaultAdapter();
    adapter.monitor = HostRect{0, 0, 800, 600};
    return adapter;
}

class WindowTest : public testing::Test {
protected:
    void SetUp() override {
        m_savedState = g_mainLoop.state;
        m_savedPlayState = g_gameTracker.playState;
        m_savedGraphics = g_pcSettings.graphics;
        PC_ClearChars();
        UI_PopAllScreens();
    }

    void TearDown() override {
        // Runs for tests without a window too: with none open the call just returns 0. A
        // RecordedManager local to a test body is already gone by now.
        PC_DestroyMainWindow();
        g_mainLoop.state = m_savedState;
        g_gameTracker.playState = m_savedPlayState;
        g_pcSettings.graphics = m_savedGraphics;
        PC_ClearChars();
        UI_PopAllScreens();
    }

    int32_t m_savedState;
    uint8_t m_savedPlayState;
    GraphicsSettings m_savedGraphics;
    // As a fixture member it is built before SetUp and destroyed after TearDown, so it is alive
    // during both UI_PopAllScreens calls.
    uitest::PlainScreens screens;
};

TEST_F(WindowTest, CharacterQueueHolds128AndDropsTheRest) {
    // Counting starts at 1 because a popped 0 means the queue is empty.
    for (uint16_t i = 1; i <= 128; ++i) ASSERT_EQ(PC_PushChar(i), 1) << i;
    // The refused unit must not overwrite a waiting one; the loop below still finds 1 to 128 in
    // order.
    EXPECT_EQ(PC_PushChar(129), 0);
    for (uint16_t i = 1; i <= 128; ++i) ASSERT_EQ(PC_PopChar(), i);
    EXPECT_EQ(PC_PopChar(), 0);

    // Move the head to 100 and fill the ring across its end.
    for (uint16_t i = 1; i <= 100; ++i) PC_PushChar(i);
    for (uint16_t i = 1; i <= 100; ++i) PC_PopChar();
    for (uint16_t i = 1000; i < 1128; ++i) ASSERT_EQ(PC_PushChar(i), 1);
    // Being full has to depend on how many units wait, not on where the head stands, so the push
    // is refused here as well.
    EXPECT_EQ(PC_PushChar(7), 0);
    for (uint16_t i = 1000; i < 1128; ++i) ASSERT_EQ(PC_PopChar(), i);

    PC_PushChar('x');
    PC_ClearChars();
    EXPECT_EQ(PC_PopChar(), 0);
}

TEST_F(WindowTest, TypedTextAndControlKeysReachTheQueue) {
    struct Case {
        std::vector<HostEvent> events;
        std::vector<uint16_t> units;
    };
    // Text arrives as UTF-8 and is queued as UTF-16. The four-byte character is U+1F600: less
    // 0x10000 that is 0xF600, whose upper ten bits 0x3D give 0xD83D and lower ten bits 0x200 give
    // 0xDE00. Escape counts on release, so its 27 comes after the 'c' typed while it was down.
    const Case cases[] = {
        // Escape released while typing still queues 27, in order.
        {{Text("ab"), Key(HOST_EVENT_KEY_DOWN, HOST_KEY_ESCAPE, false), Text("c"),
          Key(HOST_EVENT_KEY_UP, HOST_KEY_ESCAPE, false), Text("d")},
         {'a', 'b', 'c', 27, 'd'}},
        {{Text("\xC3\xA9"), Text("\xE2\x82\xAC"), Text("\xF0\x9F\x98\x80")}, {0xE9, 0x20AC, 0xD83D, 0xDE00}},
        // With Alt the key belongs to the system.
        {{Text("q", true), Key(HOST_EVENT_KEY_UP, HOST_KEY_ESCAPE, true),
          Key(HOST_EVENT_KEY_UP, HOST_KEY_OTHER, false), Key(HOST_EVENT_KEY_DOWN, HOST_KEY_RETURN, true),
          Key(HOST_EVENT_KEY_DOWN, HOST_KEY_BACKSPACE, true)},
         {}},
        // Backspace and Enter go in as they go down, each repeat again.
        {{Text("x"), Key(HOST_EVENT_KEY_DOWN, HOST_KEY_BACKSPACE, false),
          Key(HOST_EVENT_KEY_DOWN, HOST_KEY_BACKSPACE, false), Key(HOST_EVENT_KEY_UP, HOST_KEY_BACKSPACE, false),
          Key(HOST_EVENT_KEY_DOWN, HOST_KEY_RETURN, false), Key(HOST_EVENT_KEY_UP, HOST_KEY_RETURN, false)},
         {'x', 8, 8, 13}},
    };
    for (const Case& c : cases) {
        // All events of a case go in before anything is drained, so the comparison covers their
        // order too.
        for (const HostEvent& event : c.events) PC_WindowProc(event);
        EXPECT_EQ(DrainChars(), c.units);
    }
}

TEST_F(WindowTest, CloseRequestAsksInsteadOfClosing) {
    const HostEvent close = Of(HOST_EVENT_CLOSE);
    const HostEvent altF4 = Key(HOST_EVENT_KEY_DOWN, HOST_KEY_F4, true);
    const HostEvent altOther = Key(HOST_EVENT_KEY_DOWN, HOST_KEY_OTHER, true);
    const HostEvent plainF4 = Key(HOST_EVENT_KEY_DOWN, HOST_KEY_F4, false);
    struct Case {
        int32_t mainState;
        std::vector<int32_t> openBefore;
        HostEvent event;
        std::vector<int32_t> openAfter;  // checked among 1, 14, 4701, 4702
        bool paused;
    };
    // The main state and the screens already open decide the outcome. The front end gets 4701, and
    // so does play with screen 1 up. Otherwise play gets 4702, and pauses only if no screen was
    // open before. Loading and the splash chain ignore the request.
    const Case cases[] = {
        {MAINSTATE_FRONT_END, {}, close, {4701}, false},
        {MAINSTATE_FRONT_END, {}, altF4, {4701}, false},
        {MAINSTATE_FRONT_END, {}, altOther, {}, false},
        {MAINSTATE_FRONT_END, {}, plainF4, {}, false},
        {MAINSTATE_PLAY, {1}, close, {1, 4701}, false},
        {MAINSTATE_PLAY, {}, close, {4702}, true},
        {MAINSTATE_PLAY, {}, altF4, {4702}, true},
        {MAINSTATE_PLAY, {}, altOther, {}, false},
        {MAINSTATE_PLAY, {14}, close, {14, 4702}, false},
        {MAINSTATE_PLAY, {4702}, close, {4702}, false},
        {MAINSTATE_LOAD_LEVEL, {}, close, {}, false},
        {MAINSTATE_SPLASH_CHAIN, {}, altF4, {}, false},
    };
    for (const Case& c : cases) {
        UI_PopAllScreens();
        g_mainLoop.state = c.mainState;
        // An earlier case may have left play paused, which would make the check of the pause
        // meaningless.
        g_gameTracker.playState = PLAYSTATE_RUNNING;
        for (int32_t screen : c.openBefore) UI_PushScreen(screen, 0);
        PC_WindowProc(c.event);
        std::vector<int32_t> open;
        // Screens are looked up in ascending order, so openAfter must be written that way. Any
        // other screen on the stack goes unnoticed.
        for (int32_t screen : {1, 14, 4701, 4702})
            if (UI_IsScreenOnStack(screen)) open.push_back(screen);
        EXPECT_EQ(open, c.openAfter) << c.mainState << " event " << int(c.event.type);
        EXPECT_EQ(g_gameTracker.playState == PLAYSTATE_PAUSED, c.paused) << c.mainState;
    }
}

// A second request while the quit screen is up opens nothing more: the stack
// takes six screens, and after the request only the quit screen (and in play
// the in-game menu of the pause) takes room.
TEST_F(WindowTest, RepeatedCloseOpensTheQuitScreenOnce) {
    struct Case {
        int32_t state;
        // Pushes that must still succeed: 6 - 1 = 5 in the front end, 6 - 2 = 4 in play. A second
        // quit screen would make the last of them fail.
        int32_t room;
    };
    for (const Case& c : {Case{MAINSTATE_FRONT_END, 5}, Case{MAINSTATE_PLAY, 4}}) {
        UI_PopAllScreens();
        g_mainLoop.state = c.state;
        g_gameTracker.playState = PLAYSTATE_RUNNING;
        PC_WindowProc(Of(HOST_EVENT_CLOSE));
        PC_WindowProc(Of(HOST_EVENT_CLOSE));
        for (int32_t i = 0; i < c.room; ++i) EXPECT_TRUE(UI_PushScreen(100 + i, 0)) << c.state;
        // Shows that the stack is now full, and so that the requests did open their screens; had
        // they opened nothing, there would still be room.
        EXPECT_FALSE(UI_PushScreen(200, 0)) << c.state;
    }
}

TEST_F(WindowTest, MouseButtonsAndWheel) {
    PC_WindowProc(Mouse(HOST_EVENT_MOUSE_BUTTON_DOWN, HOST_MOUSE_LEFT));
    PC_WindowProc(Mouse(HOST_EVENT_MOUSE_BUTTON_DOWN, HOST_MOUSE_RIGHT));
    PC_WindowProc(Mouse(HOST_EVENT_MOUSE_BUTTON_DOWN, HOST_MOUSE_MIDDLE));
    // A pressed button reads 10 the first time and 8 at the next reading below, while it is still
    // held. Index 2 stays 0 although the middle button went down.
    EXPECT_EQ(INPUT_ReadMouseButton(0), 10);
    EXPECT_EQ(INPUT_ReadMouseButton(1), 10);
    EXPECT_EQ(INPUT_ReadMouseButton(2), 0);
    PC_WindowProc(Mouse(HOST_EVENT_MOUSE_BUTTON_UP, HOST_MOUSE_RIGHT));
    EXPECT_EQ(INPUT_ReadMouseButton(0), 8);
    EXPECT_EQ(INPUT_ReadMouseButton(1), 0);
    PC_WindowProc(Mouse(HOST_EVENT_MOUSE_BUTTON_UP, HOST_MOUSE_LEFT));
    EXPECT_EQ(INPUT_ReadMouseButton(0), 0);

    struct Case {
        int32_t delta;
        int32_t notches;
    };
    // A notch is 120 units and the division drops the fraction towards zero: -359 / 120 is -2.99
    // and gives -2, where rounding down would give -3.
    const Case cases[] = {{120, 1}, {360, 3}, {-240, -2}, {100, 0}, {-359, -2}, {239, 1}, {0, 0}};
    for (const Case& c : cases) {
        // The wheel reading is a running total, so each case measures the difference.
        const int32_t before = INPUT_GetMouseWheel();
        PC_WindowProc(Wheel(c.delta));
        EXPECT_EQ(INPUT_GetMouseWheel() - before, c.notches) << c.delta;
    }
}

// Without an input manager the mouse does not drive play: moves place the
// menus' cursor at the pointer, in fractions of the adapter's monitor in
// fullscreen.
TEST_F(WindowTest, PointerMovesPlaceTheCursor) {
    RecordedManager manager({Monitor800x600()});
    g_pcSettings.graphics.adapter = 0;
    g_pcSettings.graphics.fullscreen = 1;
    PC_CreateMainWindow();
    ASSERT_NE(g_pcMainWindow, nullptr);
    float x, y;
    INPUT_SetCursorPosition(0.1f, 0.1f);
    // Reads the position once before any move, so that the 0 returned after the first move speaks
    // for that move alone.
    INPUT_GetCursorPosition(&x, &y);

    // The first move comes from the warp to the centre at creation.
    PC_WindowProc(Mouse(HOST_EVENT_MOUSE_MOVE, HOST_MOUSE_OTHER, 200, 150));
    EXPECT_EQ(INPUT_GetCursorPosition(&x, &y), 0);
    // Had the move counted, x would be 200 / 800 = 0.25.
    EXPECT_FLOAT_EQ(x, 0.1f);

    struct Case {
        int32_t px, py;
        float x, y;
    };
    // Position over monitor size: (200, 450) gives 200 / 800 = 0.25 and 450 / 600 = 0.75. The far
    // corner would give 1 but is held at 0.98, while 0 is reached exactly.
    const Case cases[] = {{400, 300, 0.5f, 0.5f}, {200, 450, 0.25f, 0.75f}, {800, 600, 0.98f, 0.98f}, {0, 0, 0, 0}};
    for (const Case& c : cases) {
        PC_WindowProc(Mouse(HOST_EVENT_MOUSE_MOVE, HOST_MOUSE_OTHER, c.px, c.py));
        EXPECT_EQ(INPUT_GetCursorPosition(&x, &y), 1) << c.px;
        EXPECT_FLOAT_EQ(x, c.x) << c.px;
        EXPECT_FLOAT_EQ(y, c.y) << c.py;
    }
}

TEST_F(WindowTest, FocusMakesTheApplicationActive) {
    PC_WindowProc(Of(HOST_EVENT_FOCUS_LOST));
    EXPECT_FALSE(PC_IsApplicationActive());
    // Gaining focus comes last, which leaves the application active; the fixture does not restore
    // this flag.
    PC_WindowProc(Of(HOST_EVENT_FOCUS_GAINED));
    EXPECT_TRUE(PC_IsApplicationActive());
}

TEST_F(WindowTest, WindowCoversTheAdapterUntilDestroyed) {
    RecordedManager manager({Monitor800x600()});
    g_pcSettings.graphics.adapter = 0;
    PC_CreateMainWindow();
    ASSERT_NE(g_pcMainWindow, nullptr);
    int32_t width, height;
    HOST_GetClientSize(g_pcMainWindow, &width, &height);
    EXPECT_EQ(width, 800);
    EXPECT_EQ(height, 600);
    // The first call returns 1 and clears g_pcMainWindow, the second finds no window and returns
    // 0. TearDown relies on that when it calls once more.
    EXPECT_EQ(PC_DestroyMainWindow(), 1);
    EXPECT_EQ(g_pcMainWindow, nullptr);
    EXPECT_EQ(PC_DestroyMainWindow(), 0);
}

// The window text holds what the system's UTF-16 text would: 1023 units at
// most, cut between characters, ill-formed bytes as U+FFFD.
TEST_F(WindowTest, WindowTextFromUtf8) {
    g_pcSettings.graphics.adapter = 0;
    PC_CreateMainWindow();
    ASSERT_NE(g_pcMainWindow, nullptr);
    // Leaves room for exactly one more unit: a one-unit character makes 1023 and stays, a
    // surrogate pair would make 1024 and is dropped whole.
    const std::string many(1022, 'a');
    struct Case {
        std::string text;
        std::string shown;
    };
    const Case cases[] = {
        {"Orvanta: Halcyra", "Orvanta: Halcyra"},
        {"Gr\xC3\xBC\xC3\x9F""e", "Gr\xC3\xBC\xC3\x9F""e"},
        {std::string(2000, 'b'), std::string(1023, 'b')},
        {many + "\xE2\x82\xAC", many + "\xE2\x82\xAC"},  // one unit: it fits
        {many + "\xF0\x9D\x84\x9E", many},                  // two units: cut before it
        {"a\xFFz", "a\xEF\xBF\xBDz"},
    };
    for (const Case& c : cases) {
        PC_SetWindowTextUtf8(g_pcMainWindow, c.text.c_str());
        // The limit counts UTF-16 units, not bytes. At up to three UTF-8 bytes a unit, 1023 units
        // need 3069 bytes and a terminator, so the buffer itself never cuts the title.
        std::vector<char> title(4096);
        HOST_GetWindowTitle(g_pcMainWindow, title.data(), uint32_t(title.size()));
        EXPECT_EQ(std::string(title.data()), c.shown) << c.text.substr(0, 20);
    }
    PC_DestroyMainWindow();
}

}  // namespace
