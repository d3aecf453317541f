// The demo with its front end walked the way a player walks it, on the
// recording device: a script of keys enters through the window's pump and
// the run goes from the splash to the main menu, into the options (whose
// volume sliders are drawn where a player sees them) and back, into a new
// game, saves it under a typed name from the pause menu, quits to the
// title's main menu again and loads the game it saved.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/loop/main_loop.h"
#include "tests/platform/pc/front_end_demo.h"
#include "tests/render/port/port_test_kit.h"
#include "ui/screens/screen_stack.h"

namespace {

// Screens of the walk.
constexpr int32_t kMainMenus[] = {1001, 1023};
constexpr int32_t kOptionsScreen = 1030;
// The options' volume sliders lie from 0.55 to 0.85 of the screen's width,
// right of their labels.
constexpr float kSliderLeft = 0.55f, kSliderRight = 0.85f;

using frontenddemo::At;
using frontenddemo::Press;

// What the walk has reached, in order, each noted once.
std::vector<std::string> s_reached;
int32_t s_sliderShapes;

void Reach(const std::string& what) {
    if (s_reached.empty() || s_reached.back() != what) s_reached.push_back(what);
}

bool OnMainMenu() {
    if (!UI_IsMenuOpen() || g_mainLoop.state != MAINSTATE_FRONT_END) return false;
    for (int32_t id : kMainMenus)
        if (UI_GetTopScreenId() == id) return true;
    return false;
}

// Triangles of the frame's overlay list that a player sees (in front of
// the eye, with area) and that are halves of upright rectangles lying
// wholly where the sliders are; the title's rain falls there too, in
// slanted streaks.
int32_t SliderShapes() {
    int32_t n = 0;
    for (const PortShape& t : PORTKIT_ReadOverlay(3)) {
        const PortInputVertex* v = t.vertices;
        const float area = (v[1].x - v[0].x) * (v[2].y - v[0].y) - (v[2].x - v[0].x) * (v[1].y - v[0].y);
        bool sharedX = false, sharedY = false, inside = std::fabs(area) > 0.0f;
        for (int k = 0; k < 3; ++k) {
            const PortInputVertex& a = v[k];
            const PortInputVertex& b = v[(k + 1) % 3];
            sharedX = sharedX || a.x == b.x;
            sharedY = sharedY || a.y == b.y;
            const float x = (a.x + 1.0f) * 0.5f;
            inside = inside && a.z > 0.0f && x >= kSliderLeft - 0.01f && x <= kSliderRight + 0.01f;
        }
        if (inside && sharedX && sharedY) ++n;
    }
    return n;
}

// Looks at each frame as it ends, before it is shown.
void AtCall(const char* name) {
    if (strcmp(name, "GFX_EndFrame") != 0) return;
    if (OnMainMenu()) Reach("main menu");
    if (UI_IsMenuOpen() && UI_GetTopScreenId() == kOptionsScreen) {
        s_sliderShapes = std::max(s_sliderShapes, SliderShapes());
        Reach("options");
    }
    if (g_mainLoop.state == MAINSTATE_PLAY) Reach("play");
}

// Runs the walk; then tells what it reached, how many of the sliders'
// triangles a frame of the options showed at most, and whether the save
// was written, on standard error.
int RunOnScript(const std::string& script, int32_t frames) {
    return frontenddemo::Run(script, frames, AtCall, [](const TempFolder& folder) {
        std::string reached;
        for (const std::string& what : s_reached) reached += (reached.empty() ? "" : ", ") + what;
        fprintf(stderr, "walk: %s\n", reached.c_str());
        fprintf(stderr, "walk: slider triangles %d\n", s_sliderShapes);
        const bool saved =
            std::filesystem::exists(folder / (std::string(frontenddemo::kProfileFolder) + "/Walk.ZOVSave"));
        fprintf(stderr, "walk: %s\n", saved ? "Walk.ZOVSave written" : "no save written");
    });
}

// The main menu is up by frame 300. The options are its fourth row; Back
// is theirs fifth. New game is the main menu's first row; in play Escape
// pauses, the pause menu's second row saves: the save list's only row is a
// new slot, whose proposed name gives way to the one typed. The message that
// the game was saved goes with Return, and play goes on; the pause menu's
// fourth row quits to the title, Return answering its question with Yes.
// Back on the main menu its second row lists the saves to load, and Return
// loads the one just written.
TEST(FrontEndWalkDeathTest, MainMenuOptionsASavedGameAndBack) {
    std::string script;
    script += Press(300, "Down") + Press(310, "Down") + Press(320, "Down") + Press(330, "Return");
    script += Press(400, "Down") + Press(410, "Down") + Press(420, "Down") + Press(430, "Down") + Press(440, "Return");
    script += Press(500, "Up") + Press(510, "Up") + Press(520, "Up") + Press(530, "Return");
    script += Press(900, "Escape");
    script += Press(1000, "Down") + Press(1010, "Return");
    script += Press(1100, "Return");
    script += At(1200, "text Walk") + Press(1210, "Return");
    script += Press(1300, "Return");
    // The hall's movie plays from about frame 1340 (its start moves with
    // what the hall loads): the pause menu is asked for after it.
    script += Press(1500, "Escape");
    script += Press(1600, "Down") + Press(1610, "Down") + Press(1620, "Down") + Press(1630, "Return");
    script += Press(1700, "Return");
    script += Press(1800, "Down") + Press(1810, "Return");
    script += Press(1900, "Return") + Press(2000, "Return");
    EXPECT_EXIT(exit(RunOnScript(script, 2300)), testing::ExitedWithCode(PC_EXIT_OK),
                "walk: main menu, options, main menu, play, main menu, play\n"
                "walk: slider triangles ([6-9]|[1-9][0-9]+)\n"
                "walk: Walk.ZOVSave written\n");
}

}  // namespace
