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

    // Over the menus the mouse moves the cursor by the pointer's distance
    // from the middle of the full-screen area (the recording display's
    // monitor, 1024 by 768: the middle is (512, 384)), in fractions of the
    // area, and the pointer is put back in the middle; the move that
    // putting back makes is passed over. So every move is sent after one to
    // the middle, which is either the one passed over or no move at all.
    // The first move only shows the cursor; two to the corner take it to
    // (0, 0), two of (+307, +134) to (0.5996, 0.3490) on the music slider's
    // line, where the button goes down; one of -56 takes it to 0.5449,
    // past the slider's left end at 0.55.
    auto move = [](int32_t frame, int32_t x, int32_t y) {
        return At(frame, "mouse-move 512 384") +
               At(frame + 2, "mouse-move " + std::to_string(x) + " " + std::to_string(y));
    };
    std::string mouse = ToTheOptions();
    mouse += move(400, 0, 0) + move(410, 0, 0) + move(420, 0, 0);
    mouse += move(430, 819, 518) + move(440, 819, 518);
    mouse += At(450, "mouse-down left") + move(460, 456, 384) + At(470, "mouse-up left");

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
