// The demo's main menu under a scripted mouse: over the menus the cursor
// stands where the system pointer is, so moving the pointer onto a row's
// place focuses that row.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/loop/main_loop.h"
#include "tests/platform/pc/front_end_demo.h"
#include "ui/menus/page.h"
#include "ui/screens/screen.h"
#include "ui/screens/screen_stack.h"

namespace {

constexpr int32_t kMainMenus[] = {1001, 1023};

using frontenddemo::At;

// The main menu's focused row at each frame's end, each change noted once.
std::vector<int32_t> s_focus;

void AtCall(const char* name) {
    if (strcmp(name, "GFX_EndFrame") != 0) return;
    if (!UI_IsMenuOpen() || g_mainLoop.state != MAINSTATE_FRONT_END) return;
    const UIScreen* top = UI_GetTopScreen();
    if (!top || (top->id != kMainMenus[0] && top->id != kMainMenus[1]) || !top->page) return;
    const int32_t focus = top->page->GetFocusIndex();
    if (s_focus.empty() || s_focus.back() != focus) s_focus.push_back(focus);
}

// The main menu's six rows stack down the screen from its middle (the
// page's place, y 0.5), a line each; its first row has the focus when it
// opens. The recording display's monitor is 1024 by 768, and in full
// screen the mouse's area is the monitor: the pointer in the screen's
// middle column (x 512) from y 0.49 down to 0.95 and back up passes over
// every row's text in turn, downwards and then upwards. Each place is sent
// twice, so that the move passed over after the window was made is one of
// a pair.
TEST(MenuPointerDeathTest, ThePointerOverARowFocusesIt) {
    std::string script;
    std::vector<int32_t> ys;
    for (int32_t y = 376; y <= 730; y += 6) ys.push_back(y);
    for (int32_t i = int32_t(ys.size()) - 2; i >= 0; --i) ys.push_back(ys[size_t(i)]);
    int32_t frame = 300;
    for (int32_t y : ys) {
        const std::string move = "mouse-move 512 " + std::to_string(y);
        script += At(frame, move) + At(frame + 1, move);
        frame += 4;
    }
    const int32_t frames = frame + 10;
    auto run = [&] {
        return frontenddemo::Run(script, frames, AtCall, [](const TempFolder&) {
            std::string rows;
            for (int32_t focus : s_focus) rows += (rows.empty() ? "" : " ") + std::to_string(focus);
            fprintf(stderr, "focused rows: %s\n", rows.c_str());
        });
    };
    EXPECT_EXIT(exit(run()), testing::ExitedWithCode(PC_EXIT_OK), "focused rows: 0 1 2 3 4 5 4 3 2 1 0\n");
}

}  // namespace
