// The demo's options screen driven the way a player drives it: a script of
// keys and mouse events enters through the window's pump, the input layer
// turns it into menu codes and cursor moves, and the music slider's value
// reaches the settings the program writes when it ends.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/host/registry.h"
#include "platform/pc/settings.h"
#include "tests/platform/pc/front_end_demo.h"

namespace {

using frontenddemo::At;
using frontenddemo::Press;

// The main menu's fourth row, Options, opened by the keyboard once the menu
// is up; its first row is the music slider.
std::string ToTheOptions() {
    return Press(300, "Down") + Press(310, "Down") + Press(320, "Down") + Press(330, "Return");
}

// Runs the demo with its front end on the script for 700 frames; then tells
// the music volume of the settings the program wrote on its way out, on
// standard error.
int RunOnScript(const std::string& script) {
    return frontenddemo::Run(script, 700, nullptr, [](const TempFolder&) {
        uint32_t volume = 0xFFFFFFFF;
        if (const HostRegKey user = HOST_RegOpenKey(HOST_REG_CURRENT_USER, PC_SETTINGS_KEY)) {
            HOST_RegReadDword(user, "MusicVolume", &volume);
            HOST_RegCloseKey(user);
        }
        fprintf(stderr, "settings: MusicVolume %d\n", int32_t(volume));
    });
}

// Left steps the volume down by 8 and holds it at 0; right steps it up
// again: twenty lefts from 128 and two rights leave 16. Dragging the
// slider with the mouse past its left end (the bar starts at x 0.55; its
// region reaches 0.01 beyond) leaves 0.
TEST(OptionsScriptDeathTest, TheMusicSliderFollowsKeysAndMouse) {
    std::string keys = ToTheOptions();
    for (int32_t i = 0; i < 20; ++i) keys += Press(400 + 6 * i, "Left");
    keys += Press(540, "Right") + Press(550, "Right");

    // Over the menus the cursor stands where the pointer is, in fractions
    // of the full-screen area (the recording display's monitor, 1024 by
    // 768). The first move after the window was made is passed over, so the
    // first place is sent twice: (614, 268) is (0.5996, 0.3490), on the
    // music slider's line, where the button goes down; a move to x 558
    // (0.5449) drags it past the slider's left end at 0.55.
    std::string mouse = ToTheOptions();
    mouse += At(400, "mouse-move 614 268") + At(402, "mouse-move 614 268");
    mouse += At(450, "mouse-down left") + At(460, "mouse-move 558 268") + At(470, "mouse-up left");

    struct Case {
        const char* what;
        std::string script;
        const char* volume;
    };
    const Case cases[] = {
        {"keys", keys, "16"},
        {"mouse", mouse, "0"},
    };
    for (const Case& c : cases) {
        EXPECT_EXIT(exit(RunOnScript(c.script)), testing::ExitedWithCode(PC_EXIT_OK),
                    std::string("settings: MusicVolume ") + c.volume + "\n")
            << c.what;
    }
}

}  // namespace
