// A script of input events reaches the game through the window's pump like
// the player's own: the system input's keys, mouse buttons and pad, the
// typed characters, the menus' cursor and the close request, each at its
// frame.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <string>
#include <vector>

#include "core/loop/main_loop.h"
#include "platform/host/input.h"
#include "platform/host/input_script.h"
#include "platform/pc/char_queue.h"
#include "platform/pc/mouse.h"
#include "platform/pc/settings.h"
#include "platform/pc/tick.h"
#include "platform/pc/window.h"
#include "tests/render/recorded_manager.h"

namespace {

constexpr int32_t kScanReturn = 0x1C;
constexpr int32_t kScanA = 0x1E;

class ScriptedInputTest : public testing::Test {
protected:
    void SetUp() override {
        unsetenv("HALCYRA_FRAMES");
        PC_ResetTick();
        PC_ClearChars();
        m_state = g_mainLoop.state;
        m_graphics = g_pcSettings.graphics;
        g_mainLoop.state = 0;
        RecordAdapter adapter = RECORD_DefaultAdapter();
        adapter.monitor = HostRect{0, 0, 800, 600};
        m_manager = std::make_unique<RecordedManager>(std::vector<RecordAdapter>{adapter});
        g_pcSettings.graphics.adapter = 0;
        g_pcSettings.graphics.fullscreen = 0;
        PC_CreateMainWindow();
        ASSERT_NE(g_pcMainWindow, nullptr);
    }
    void TearDown() override {
        HOST_SetInputScript({});
        HOST_GetSystemInput()->Stop();
        PC_DestroyMainWindow();
        m_manager.reset();
        PC_ResetTick();
        PC_ClearChars();
        g_mainLoop.state = m_state;
        g_pcSettings.graphics = m_graphics;
    }
    // The script, then the system input as the game starts it.
    static void Script(const std::string& text) {
        std::vector<HostScriptEvent> events;
        std::string errors;
        ASSERT_TRUE(HOST_ParseInputScript(text.data(), text.size(), &events, &errors)) << errors;
        HOST_SetInputScript(events);
        ASSERT_TRUE(HOST_GetSystemInput()->Start());
    }
    static uint8_t KeyState(int32_t scan) {
        uint8_t keys[kHostKeyCount];
        HOST_GetSystemInput()->GetKeyboardState(keys);
        return keys[scan];
    }
    static std::u16string Typed() {
        std::u16string units;
        while (const uint16_t unit = PC_PopChar()) units += char16_t(unit);
        return units;
    }
    static uint16_t PadButtons() {
        HostPadState state{};
        return HOST_GetSystemInput()->GetPadState(0, &state) ? state.buttons : 0xFFFF;
    }

    std::unique_ptr<RecordedManager> m_manager;
    int32_t m_state = 0;
    GraphicsSettings m_graphics;
};

TEST_F(ScriptedInputTest, EventsArriveAtTheirFramesThroughThePump) {
    Script("2 key-down A\n"
           "2 text H\xc3\xa9!\n"
           "3 key-up a\n"
           "3 key-down Return\n"
           "4 key-up Return\n"
           "4 mouse-move 100 100\n"
           "5 mouse-move 400 150\n"
           "5 mouse-down left\n"
           "6 mouse-up left\n"
           "6 pad-down a\n"
           "7 pad-up a\n"
           "7 pad-down dpleft\n"
           "9 close\n");
    // The script's pad is there from the start, nothing pressed.
    EXPECT_EQ(PadButtons(), 0);

    ASSERT_EQ(PC_Tick(), 1);  // frame 1: nothing yet
    EXPECT_EQ(KeyState(kScanA), 0);
    EXPECT_EQ(Typed(), u"");

    ASSERT_EQ(PC_Tick(), 1);  // frame 2
    EXPECT_EQ(KeyState(kScanA), 0x80);
    EXPECT_EQ(Typed(), u"H\u00e9!");

    ASSERT_EQ(PC_Tick(), 1);  // frame 3: Enter also types its character
    EXPECT_EQ(KeyState(kScanA), 0);
    EXPECT_EQ(KeyState(kScanReturn), 0x80);
    EXPECT_EQ(Typed(), u"\r");

    // Frame 4: the window's first pointer move only tells it where the
    // pointer is; frame 5's move places the cursor, in fractions of the
    // 800 by 600 client area, and the left button goes down.
    float x = 0.0f;
    float y = 0.0f;
    INPUT_SetCursorPosition(0.9f, 0.9f);
    INPUT_GetCursorPosition(&x, &y);
    ASSERT_EQ(PC_Tick(), 1);
    EXPECT_EQ(KeyState(kScanReturn), 0);
    EXPECT_EQ(INPUT_GetCursorPosition(&x, &y), 0);
    ASSERT_EQ(PC_Tick(), 1);
    EXPECT_EQ(INPUT_GetCursorPosition(&x, &y), 1);
    EXPECT_FLOAT_EQ(x, 0.5f);
    EXPECT_FLOAT_EQ(y, 0.25f);
    EXPECT_EQ(INPUT_ReadMouseButton(0), INPUT_MOUSE_DOWN | INPUT_MOUSE_PRESSED);
    HostMouseState mouse{};
    HOST_GetSystemInput()->GetMouseState(&mouse);
    EXPECT_EQ(mouse.buttons[0], 0x80);
    EXPECT_EQ(PadButtons(), 0);

    ASSERT_EQ(PC_Tick(), 1);  // frame 6
    EXPECT_EQ(INPUT_ReadMouseButton(0), 0);
    EXPECT_EQ(PadButtons(), HOST_PAD_A);

    ASSERT_EQ(PC_Tick(), 1);  // frame 7
    EXPECT_EQ(PadButtons(), HOST_PAD_DPAD_LEFT);

    // Frame 9: closing the window before any main state ends the run.
    ASSERT_EQ(PC_Tick(), 1);
    EXPECT_EQ(PC_Tick(), 0);
}

// The frame count starts with the script: a script put in place later
// counts from there, and events of frames already past never come.
TEST_F(ScriptedInputTest, FramesCountFromTheScriptsStart) {
    Script("");
    for (int i = 0; i < 3; ++i) ASSERT_EQ(PC_Tick(), 1);
    Script("1 text a\n3 text b\n");
    ASSERT_EQ(PC_Tick(), 1);
    EXPECT_EQ(Typed(), u"a");
    ASSERT_EQ(PC_Tick(), 1);
    EXPECT_EQ(Typed(), u"");
    ASSERT_EQ(PC_Tick(), 1);
    EXPECT_EQ(Typed(), u"b");
    // No pad was asked for.
    EXPECT_EQ(PadButtons(), 0xFFFF);
}

}  // namespace
