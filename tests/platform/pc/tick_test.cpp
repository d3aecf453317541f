#include <gtest/gtest.h>

#include <SDL2/SDL.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "audio/driver/sound_driver.h"
#include "core/loop/main_loop.h"
#include "platform/host/host.h"
#include "platform/host/sound_kit.h"
#include "platform/pc/char_queue.h"
#include "platform/pc/mouse.h"
#include "platform/pc/settings.h"
#include "platform/pc/tick.h"
#include "platform/pc/window.h"
#include "tests/render/recorded_manager.h"
#include "tests/ui/plain_screens.h"
#include "ui/screens/screen_stack.h"
#include "world/game_tracker.h"

namespace {

// Ticks until the tick reports quit, at most limit of them; returns how many
// kept running.
int CountRunningTicks(int limit) {
    int running = 0;
    while (running < limit && PC_Tick()) ++running;
    return running;
}

class TickTest : public testing::Test {
protected:
    void SetUp() override {
        unsetenv("HALCYRA_FRAMES");
        PC_ResetTick();
        m_savedState = g_mainLoop.state;
        m_savedPlayState = g_gameTracker.playState;
        UI_PopAllScreens();
        PC_ClearChars();
    }

    void TearDown() override {
        PC_DestroyMainWindow();
        unsetenv("HALCYRA_FRAMES");
        PC_ResetTick();
        g_mainLoop.state = m_savedState;
        g_gameTracker.playState = m_savedPlayState;
        UI_PopAllScreens();
        PC_ClearChars();
    }

    // The main window on SDL's stand-in video driver; events pushed into
    // SDL's queue come back through the pump.
    static uint32_t OpenWindow() {
        g_pcSettings.graphics.adapter = 0;
        PC_CreateMainWindow();
        EXPECT_NE(g_pcMainWindow, nullptr);
        return SDL_GetWindowID(static_cast<SDL_Window*>(g_pcMainWindow));
    }

    static void PushWindowEvent(uint32_t windowId, uint8_t which) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.windowID = windowId;
        e.window.event = which;
        SDL_PushEvent(&e);
    }

    static void PushKey(uint32_t windowId, uint32_t type, SDL_Keycode key, uint16_t mod) {
        SDL_Event e{};
        e.type = type;
        e.key.windowID = windowId;
        e.key.keysym.sym = key;
        e.key.keysym.mod = mod;
        SDL_PushEvent(&e);
    }

    static void PushText(uint32_t windowId, const char* text) {
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        e.text.windowID = windowId;
        strncpy(e.text.text, text, sizeof e.text.text - 1);
        SDL_PushEvent(&e);
    }

    static void PushWheel(uint32_t windowId, float notches, uint32_t direction) {
        SDL_Event e{};
        e.type = SDL_MOUSEWHEEL;
        e.wheel.windowID = windowId;
        e.wheel.preciseY = notches;
        e.wheel.y = static_cast<int32_t>(notches);
        e.wheel.direction = direction;
        SDL_PushEvent(&e);
    }

    int32_t m_savedState;
    uint8_t m_savedPlayState;
    uitest::PlainScreens screens;
};

TEST_F(TickTest, FrameLimitEndsTheRunAfterThatManyFrames) {
    struct Case {
        const char* value;  // null: unset
        int frames;         // -1: no limit
    };
    const Case cases[] = {
        {"3", 3}, {"1", 1}, {"0", 0}, {nullptr, -1}, {"", -1}, {"abc", -1}, {"-2", -1}, {"5x", -1},
    };
    constexpr int kManyTicks = 20;
    for (const Case& c : cases) {
        if (c.value)
            setenv("HALCYRA_FRAMES", c.value, 1);
        else
            unsetenv("HALCYRA_FRAMES");
        PC_ResetTick();
        const char* label = c.value ? c.value : "(unset)";
        EXPECT_EQ(CountRunningTicks(kManyTicks), c.frames < 0 ? kManyTicks : c.frames) << label;
        if (c.frames >= 0) {
            EXPECT_EQ(PC_Tick(), 0) << label;
        }
    }
}

TEST_F(TickTest, QuitMessageEndsTheTickForGood) {
    OpenWindow();
    ASSERT_EQ(PC_Tick(), 1);
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    EXPECT_EQ(PC_Tick(), 0);
    // The queue is empty again, yet every later tick still reports quit.
    EXPECT_EQ(PC_PumpMessages(), 0u);
    EXPECT_EQ(CountRunningTicks(5), 0);
}

// Before the main loop enters a main state no menu can ask: the window's
// close request ends the run.
TEST_F(TickTest, CloseBeforeAnyMainStateQuits) {
    const uint32_t window = OpenWindow();
    g_mainLoop.state = 0;
    ASSERT_EQ(PC_Tick(), 1);
    PushWindowEvent(window, SDL_WINDOWEVENT_CLOSE);
    EXPECT_EQ(PC_Tick(), 0);
    EXPECT_FALSE(UI_IsScreenOnStack(4701));
}

// The game's program catches the quit signals: one reaches the tick as the
// quit, and a quit the tick takes (here a close before any main state)
// leaves the game thread its time limit: stuck after it, the process ends
// with the quit code.
TEST_F(TickTest, QuitSignalsAndQuitsTakenEndTheRunWithinTheTimeLimit) {
    const auto signalled = [this] {
        HOST_CatchQuitSignals(5);
        OpenWindow();
        if (PC_Tick() != 1) exit(1);
        raise(SIGTERM);
        exit(PC_Tick() == 0 ? 9 : 2);
    };
    EXPECT_EXIT(signalled(), testing::ExitedWithCode(9), "");
    const auto closedThenStuck = [this] {
        HOST_CatchQuitSignals(5);
        const uint32_t window = OpenWindow();
        g_mainLoop.state = 0;
        PushWindowEvent(window, SDL_WINDOWEVENT_CLOSE);
        if (PC_Tick() != 0) exit(2);
        alarm(20);  // a child nothing ends fails instead of holding the test
        for (;;) pause();
    };
    EXPECT_EXIT(closedThenStuck(), testing::ExitedWithCode(5), "did not come back within 4 s of the request to quit");
}

TEST_F(TickTest, TickRestoresTheMasterVolume) {
    SNDKIT_SetMasterVolume(17);
    ASSERT_EQ(PC_Tick(), 1);
    EXPECT_EQ(SNDKIT_GetMasterVolume(), 255);
}

TEST_F(TickTest, PumpHandsTheWindowsEventsToTheWindow) {
    const uint32_t window = OpenWindow();
    g_mainLoop.state = MAINSTATE_FRONT_END;

    // Requests aimed at another window are not ours.
    PushWindowEvent(window + 1, SDL_WINDOWEVENT_CLOSE);
    ASSERT_EQ(PC_Tick(), 1);
    EXPECT_FALSE(UI_IsScreenOnStack(4701));
    PushWindowEvent(window, SDL_WINDOWEVENT_CLOSE);
    ASSERT_EQ(PC_Tick(), 1);
    EXPECT_TRUE(UI_IsScreenOnStack(4701));

    g_mainLoop.state = MAINSTATE_PLAY;
    g_gameTracker.playState = PLAYSTATE_RUNNING;
    PushKey(window, SDL_KEYDOWN, SDLK_F4, KMOD_RALT);
    ASSERT_EQ(PC_Tick(), 1);
    EXPECT_TRUE(UI_IsScreenOnStack(4702));
    EXPECT_EQ(g_gameTracker.playState, PLAYSTATE_PAUSED);

    // Text typed while the left Alt is down is a key combination; AltGr types.
    PushText(window, "a");
    PushKey(window, SDL_KEYDOWN, SDLK_LALT, KMOD_LALT);
    PushText(window, "b");
    PushKey(window, SDL_KEYUP, SDLK_ESCAPE, KMOD_LALT);
    PushKey(window, SDL_KEYUP, SDLK_LALT, KMOD_NONE);
    PushKey(window, SDL_KEYDOWN, SDLK_RALT, KMOD_RALT);
    PushText(window, "@");
    PushKey(window, SDL_KEYUP, SDLK_RALT, KMOD_NONE);
    PushKey(window, SDL_KEYUP, SDLK_ESCAPE, KMOD_NONE);
    PushText(window, "c");
    ASSERT_EQ(PC_Tick(), 1);
    std::vector<uint16_t> units;
    while (uint16_t unit = PC_PopChar()) units.push_back(unit);
    EXPECT_EQ(units, (std::vector<uint16_t>{'a', '@', 27, 'c'}));

    const int32_t wheel = INPUT_GetMouseWheel();
    PushWheel(window, 2.0f, SDL_MOUSEWHEEL_NORMAL);
    PushWheel(window, 1.0f, SDL_MOUSEWHEEL_FLIPPED);
    PushWheel(window, 0.5f, SDL_MOUSEWHEEL_NORMAL);  // half a notch: nothing
    ASSERT_EQ(PC_Tick(), 1);
    EXPECT_EQ(INPUT_GetMouseWheel() - wheel, 1);
}

// A full-screen game whose window loses the focus, or is minimised, loses its
// device and falls silent; the pump then waits until the window is active
// again, when the device is made anew and the sound comes back. A windowed
// game keeps its device and is only silent while another program has the
// focus.
TEST_F(TickTest, AnInactiveWindowLosesAFullScreenDeviceAndItComesBack) {
    struct Case {
        bool windowed;
        uint8_t away, back;
    };
    const Case cases[] = {
        {false, SDL_WINDOWEVENT_FOCUS_LOST, SDL_WINDOWEVENT_FOCUS_GAINED},
        {false, SDL_WINDOWEVENT_MINIMIZED, SDL_WINDOWEVENT_RESTORED},
        {true, SDL_WINDOWEVENT_FOCUS_LOST, SDL_WINDOWEVENT_FOCUS_GAINED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.windowed ? "windowed, " : "full screen, ") + std::to_string(c.away));
        RecordedManager manager;
        const uint32_t window = OpenWindow();
        GraphicsSettings settings = UsableSettings();
        settings.fullscreen = c.windowed ? 0 : 1;
        ASSERT_TRUE(manager->ApplySettings(g_pcMainWindow, settings));
        const int32_t made = manager.System().Count("CreateDevice");
        ASSERT_EQ(PC_Tick(), 1);
        EXPECT_EQ(SNDKIT_GetMasterVolume(), 255);

        PushWindowEvent(window, c.away);
        ASSERT_EQ(PC_Tick(), 1);
        EXPECT_FALSE(PC_IsApplicationActive());
        ASSERT_EQ(PC_Tick(), 1);
        EXPECT_EQ(RENDER_IsDeviceLost(), !c.windowed);
        EXPECT_EQ(SNDKIT_GetMasterVolume(), 0);

        PushWindowEvent(window, c.back);
        ASSERT_EQ(PC_Tick(), 1);
        EXPECT_TRUE(PC_IsApplicationActive());
        EXPECT_EQ(manager->GetState(), DS_READY);
        EXPECT_EQ(manager.System().Count("CreateDevice") - made, c.windowed ? 0 : 1);
        ASSERT_EQ(PC_Tick(), 1);
        EXPECT_EQ(SNDKIT_GetMasterVolume(), 255);
        PC_DestroyMainWindow();
    }
}

}  // namespace
