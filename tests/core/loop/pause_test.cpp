/*
 * Checks when the game loop enters and leaves its paused state, and which screen it opens on the
 * way. The tests either call the pause functions directly or set up keys, flags and pads and let
 * GAMELOOP_UpdatePause decide. The results are read back from global state: the play state, the
 * screen stack, the pad save depth, the sound and the recorded call names. Since those globals
 * outlive a test, the fixture resets them both before and after each one.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "audio/sound.h"
#include "core/loop/game_frame.h"
#include "core/loop/level_start.h"
#include "core/loop/main_loop.h"
#include "core/trace/call_record.h"
#include "player/player.h"
#include "tests/platform/pc/pad_fixture.h"
#include "tests/ui/plain_screens.h"
#include "ui/screens/screen_stack.h"
#include "world/game_tracker.h"

namespace {

// Record is a free function with no fixture to reach, so it finds the running test's list through
// this pointer. It has to be set before the recorder is installed.
std::vector<std::string>* g_calls;

void Record(const char* name) {
    g_calls->push_back(name);
}

// Play with a player on controllers read from a scripted input: the pause
// test applies from the first frame on.
class PauseTest : public PadFixture {
protected:
    static constexpr int32_t kEscapeScan = 1;

    void SetUp() override {
        PadFixture::SetUp();
        gPlayer = &m_player;
        GameTracker& t = g_gameTracker;
        // Not zero, because a frame count of 0 alone keeps the game from pausing, as the "first
        // frame" case below shows.
        t.frameCount = 1;
        t.playState = PLAYSTATE_RUNNING;
        t.gameFlags = t.gameFlags2 = 0;
        t.pendingScreen = 0;
        t.pauseHold = 0;
        // A level fade left over in this channel would hold off the pause.
        t.fadeChannels[9] = FadeChannel{};
        g_deferredPause = g_pauseActionRequested = g_menuActionRequested = 0;
        g_mainLoop.alternativePauseScreens = 0;
        UI_PopAllScreens();
        g_calls = &m_calls;
        g_callRecorder = Record;
    }
    void TearDown() override {
        // The recorder goes first, so that the calls made during the cleanup below no longer write
        // to the list.
        g_callRecorder = nullptr;
        gPlayer = nullptr;
        g_gameTracker.playState = PLAYSTATE_RUNNING;
        g_gameTracker.gameFlags = 0;
        g_deferredPause = g_pauseActionRequested = g_menuActionRequested = 0;
        g_mainLoop.alternativePauseScreens = 0;
        g_noPauseByte = 0;
        UI_PopAllScreens();
        // A test may end while still paused, which would leave the sound paused for the next one.
        SOUND_ResumeAll();
        PadFixture::TearDown();
    }
    // Tells only that the exact name was recorded at least once, not when or how often.
    bool Called(const char* name) const { return std::find(m_calls.begin(), m_calls.end(), name) != m_calls.end(); }

    PlayerData m_player{};
    std::vector<std::string> m_calls;
    uitest::PlainScreens m_screens;
};

TEST_F(PauseTest, PauseScreens) {
    struct Case {
        const char* name;
        int32_t menu;
        uint8_t alternative;
        uint8_t deferred;
        int16_t pending;
        int32_t openBefore;  // 0: no menu open
        int32_t top;
        uint8_t playState;
    };
    // A pending screen wins over the menu argument: menu 1 with 77 pending opens 77, not 6. If 77
    // is already on top, the request is used up but the game keeps running. With another menu
    // open, such as 30, the game pauses and no screen is added.
    const Case cases[] = {
        {"pause", 0, 0, 0, 0, 0, 1, PLAYSTATE_PAUSED},
        {"menu", 1, 0, 0, 0, 0, 6, PLAYSTATE_PAUSED},
        {"deferred menu", 1, 0, 1, 0, 0, 45, PLAYSTATE_PAUSED},
        {"alternative pause", 0, 1, 0, 0, 0, 4, PLAYSTATE_PAUSED},
        {"alternative menu", 1, 1, 0, 0, 0, 5, PLAYSTATE_PAUSED},
        {"pending screen", 1, 0, 0, 77, 0, 77, PLAYSTATE_PAUSED},
        {"pending screen already open", 0, 0, 0, 77, 77, 77, PLAYSTATE_RUNNING},
        {"a menu already open", 0, 0, 0, 0, 30, 30, PLAYSTATE_PAUSED},
    };
    for (const Case& c : cases) {
        UI_PopAllScreens();
        g_gameTracker.playState = PLAYSTATE_RUNNING;
        g_mainLoop.alternativePauseScreens = c.alternative;
        g_deferredPause = c.deferred;
        g_gameTracker.pendingScreen = c.pending;
        if (c.openBefore) UI_PushScreen(c.openBefore, 0);
        // Compared as a difference, so the check doesn't depend on the depth at the start.
        const int32_t depth = PAD_GetSaveDepth();
        GAMELOOP_Pause(c.menu, 0);
        EXPECT_EQ(UI_GetTopScreenId(), c.top) << c.name;
        EXPECT_EQ(g_gameTracker.playState, c.playState) << c.name;
        EXPECT_EQ(g_gameTracker.pendingScreen, 0) << c.name;
        // The controllers are kept for the game only when the pause opened
        // the first menu.
        EXPECT_EQ(PAD_GetSaveDepth(), depth + (c.openBefore ? 0 : 1)) << c.name;
        // Takes back the state this case's pause saved, so the depth doesn't grow from case to
        // case.
        if (!c.openBefore) PAD_PopState();
    }
}

// Escape pauses the running game; a menu's request resumes it, the screens
// close, the sound plays again and what the menus changed is refreshed.
TEST_F(PauseTest, EscapePausesAndAResumeRequestResumes) {
    Frame();
    Key(kEscapeScan, true);
    Frame();
    GAMELOOP_UpdatePause();
    EXPECT_EQ(g_gameTracker.playState, PLAYSTATE_PAUSED);
    EXPECT_EQ(UI_GetTopScreenId(), 1);
    EXPECT_EQ(g_pauseActionRequested, 1);
    EXPECT_TRUE(SOUND_IsPaused());

    // Only the equipment is marked as changed, so the resume must refresh it and leave the weapon
    // mode alone.
    m_player.resumeEquipment = 1;
    g_gameTracker.gameFlags |= GAMEFLAG_RESUME_REQUESTED;
    GAMELOOP_UpdatePause();
    EXPECT_EQ(g_gameTracker.playState, PLAYSTATE_RUNNING);
    EXPECT_FALSE(UI_IsMenuOpen());
    EXPECT_FALSE(SOUND_IsPaused());
    EXPECT_EQ(g_gameTracker.gameFlags & GAMEFLAG_RESUME_REQUESTED, 0u);
    EXPECT_EQ(g_pauseActionRequested, 0);
    EXPECT_TRUE(Called("PLAYER_RefreshEquipment"));
    EXPECT_FALSE(Called("PLAYER_RefreshWeaponMode"));
    EXPECT_EQ(PAD_GetSaveDepth(), 0);
}

TEST_F(PauseTest, WhatKeepsTheGameRunning) {
    struct Case {
        const char* name;
        bool player;
        uint32_t frameCount;
        uint32_t gameFlags;
        float levelFade;
    };
    // Each case breaks a single condition and keeps the others fit for a pause, so a failure
    // points at the condition named.
    const Case cases[] = {
        {"no player", false, 1, 0, 0.0f},
        {"first frame", true, 0, 0, 0.0f},
        {"pausing not allowed", true, 1, GAMEFLAG_NO_PAUSE, 0.0f},
        {"level still fading in", true, 1, 0, 50.0f},
    };
    Frame();
    for (const Case& c : cases) {
        gPlayer = c.player ? &m_player : nullptr;
        g_gameTracker.frameCount = c.frameCount;
        g_gameTracker.gameFlags = c.gameFlags;
        g_gameTracker.fadeChannels[9].current = c.levelFade;
        Key(kEscapeScan, true);
        Frame();
        GAMELOOP_UpdatePause();
        EXPECT_EQ(g_gameTracker.playState, PLAYSTATE_RUNNING) << c.name;
        // The key is let go for a frame, so that the next case begins with a new press rather than
        // a held key.
        Key(kEscapeScan, false);
        Frame();
    }
}

// Without a controller the running game pauses at once; the save menu's pause
// is not ended by a menu's resume request.
TEST_F(PauseTest, MissingPadPausesAndTheSaveMenuHolds) {
    PAD_Shutdown();
    GAMELOOP_UpdatePause();
    EXPECT_EQ(g_gameTracker.playState, PLAYSTATE_PAUSED);
    EXPECT_EQ(g_pauseActionRequested, 1);

    GAMELOOP_Resume();
    UI_PopAllScreens();
    // The pad has to be back before the second half, or its absence could cause the pause by
    // itself.
    PAD_Init();
    GAMELOOP_PauseForSaveMenu();
    EXPECT_EQ(g_gameTracker.playState, PLAYSTATE_PAUSED);
    // The same flag ends an ordinary pause in the Escape test above.
    g_gameTracker.gameFlags |= GAMEFLAG_RESUME_REQUESTED;
    GAMELOOP_UpdatePause();
    EXPECT_EQ(g_gameTracker.playState, PLAYSTATE_PAUSED);
    EXPECT_TRUE(UI_IsScreenOnStack(4626)) << "the in-game save menu";
}

// A deferred pause is taken by the next update, as the in-game menu, and
// only once.
TEST_F(PauseTest, DeferredPause) {
    Frame();
    g_deferredPause = 1;
    GAMELOOP_UpdatePause();
    EXPECT_EQ(UI_GetTopScreenId(), 45);
    EXPECT_EQ(g_deferredPause, 0);
}

// Level code refuses pauses while a pad is present.
TEST_F(PauseTest, NoPauseByte) {
    g_noPauseByte = 1;
    // Called directly, without GAMELOOP_UpdatePause, so the refusal is shown to hold for the pause
    // call itself.
    GAMELOOP_Pause(0, 0);
    EXPECT_EQ(g_gameTracker.playState, PLAYSTATE_RUNNING);
    EXPECT_FALSE(UI_IsMenuOpen());
}

}  // namespace
