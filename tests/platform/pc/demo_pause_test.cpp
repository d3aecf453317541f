// The pause menu in the real program on the recording device, with a clock
// of whole 1/30 s frames: Escape pauses play over the pause menu, and a
// second Escape resumes it wherever the focus has moved to (back confirms
// the page's default item, Resume), not only while Resume has the focus.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/pc/pc_main.h"
#include "tests/platform/pc/demo_run.h"
#include "tests/tools/test_files.h"
#include "ui/screens/screen_stack.h"
#include "world/game_tracker.h"

namespace {

// Frames of the script (counted from the start of play, which loading puts
// off by some 150 frames of the run) and of the run.
constexpr int32_t kPauseFrame = 300;
constexpr int32_t kLastFrame = 900;

std::string Press(int32_t frame, const char* key) {
    return std::to_string(frame) + " key-down " + key + "\n" + std::to_string(frame + 1) + " key-up " + key + "\n";
}

// What the frames from shortly before the pause show: p while play is
// paused with a menu open, r while it runs with none (the frame between,
// as the menu closes, shows neither), each letter once where it changes.
int32_t s_frame = 0;
std::string s_seen;
void Observe(const char* name) {
    if (strcmp(name, "GFX_EndFrame") != 0) return;
    DEMORUN_AtCall(name);
    if (++s_frame < kPauseFrame - 50) return;
    const bool paused = g_gameTracker.playState == PLAYSTATE_PAUSED && UI_IsMenuOpen();
    const bool running = g_gameTracker.playState == PLAYSTATE_RUNNING && !UI_IsMenuOpen();
    if (!paused && !running) return;
    const char now = paused ? 'p' : 'r';
    if (s_seen.empty() || s_seen.back() != now) s_seen += now;
}

// Escape, then `downs` presses of Down in the pause menu, then Escape.
[[noreturn]] void RunPauseAndBack(int32_t downs) {
    TempFolder folder;
    DEMORUN_PrepareWindowed(folder);
    DEMORUN_StartIn("demo_hall");
    std::string script = Press(kPauseFrame, "Escape");
    for (int32_t i = 0; i < downs; ++i) script += Press(kPauseFrame + 60 + 20 * i, "Down");
    script += Press(kPauseFrame + 150, "Escape");
    DEMORUN_UseScript(folder, "pause.input", script);
    const auto [result, log] = DEMORUN_Play(std::to_string(kLastFrame), Observe);
    fprintf(stderr, "seen %s\n", s_seen.c_str());
    exit(result);
}

TEST(DemoPauseDeathTest, EscapeResumesPlayWhereverThePauseMenuFocusStands) {
    // Resume focused, Save, Load, Quit to the title.
    for (int32_t downs : {0, 1, 2, 3}) {
        SCOPED_TRACE(downs);
        EXPECT_EXIT(RunPauseAndBack(downs), testing::ExitedWithCode(0), "seen rpr\n");
    }
}

}  // namespace
