// The demo's cinematic scene, run in the real program on the recording
// device with a clock of whole 1/30 s frames: after the camera path the
// hall's level code starts its blocking cinematic; camera mode 12 rides the
// cinematic's camera while an entity carries the lamp across the hall; the
// cinematic's stream takes the camera (mode 11), poses the pendulum and
// shows its two subtitles, then hands the camera back to the follow camera
// and the pendulum back to the game; the level code then plays the kit's
// movie with its two subtitles.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "camera/camera.h"
#include "core/trace/call_record.h"
#include "platform/host/file_device.h"
#include "platform/host/registry.h"
#include "platform/pc/clock.h"
#include "platform/pc/pc_main.h"
#include "platform/pc/settings.h"
#include "render/pc/graphics_settings.h"
#include "tests/platform/pc/demo_run.h"
#include "tests/tools/demo_archive.h"
#include "tests/tools/test_files.h"
#include "tools/demo/demo_cinematic.h"
#include "ui/hud/subtitle_box.h"
#include "world/instance/instance.h"

namespace {

constexpr int32_t kLampIntro = 5;
constexpr int32_t kPendulumIntro = 6;
constexpr uint32_t kCineControlled = 0x200000;

struct Seen {
    std::vector<int> modes;  // each change of the camera's mode
    int cineFrames = 0;      // game frames in mode 12
    Vector lampFirst{}, lampLast{};
    Vector eyeFirst{}, eyeLast{};
    int streamFrames = 0;       // game frames in mode 11
    int pendulumHeld = 0;       // of those, with the pendulum under the channel and suspended
    int pendulumReleased = -1;  // after the hand-back: whether it was let go (1) or not (0)
    std::vector<std::string> subtitles;
    bool movie = false;
};
Seen g_seen;

// The clock moves on a thirtieth of a second at each frame's end, however
// often a frame reads it (a swaying soft body reads it too). The movie
// paces itself by reading the clock between its pictures, so once it plays
// each read moves the clock on instead.
uint64_t s_clockNs;
uint64_t FrameClock() {
    if (g_seen.movie) s_clockNs += 33333333u;
    return s_clockNs;
}

void NoteSubtitle() {
    const std::string line = SUBTITLE_GetLine(1);
    if (!line.empty() && (g_seen.subtitles.empty() || g_seen.subtitles.back() != line))
        g_seen.subtitles.push_back(line);
}

void AtCall(const char* name) {
    if (strncmp(name, "MOVIE_Play ", 11) == 0 && strcmp(name + 11, kDemoHallMovie) == 0) g_seen.movie = true;
    if (strcmp(name, "GFX_EndFrame") != 0) return;
    if (!g_seen.movie) s_clockNs += 33333333u;
    NoteSubtitle();
    const int mode = g_camera.mode;
    if (g_seen.modes.empty() || g_seen.modes.back() != mode) g_seen.modes.push_back(mode);
    const Instance* pendulum = INSTANCE_FindByIntroId(kPendulumIntro);
    if (mode == CAMERA_MODE_CINE) {
        if (const Instance* lamp = INSTANCE_FindByIntroId(kLampIntro)) {
            if (g_seen.cineFrames == 0) g_seen.lampFirst = lamp->position;
            g_seen.lampLast = lamp->position;
        }
        if (g_seen.cineFrames == 0) g_seen.eyeFirst = g_camera.position;
        g_seen.eyeLast = g_camera.position;
        ++g_seen.cineFrames;
    } else if (mode == CAMERA_MODE_STREAMED_CINE) {
        ++g_seen.streamFrames;
        if (pendulum && (pendulum->flags & kCineControlled) && (pendulum->flags2 & INSTANCE_FLAG2_SUSPENDED))
            ++g_seen.pendulumHeld;
    } else if (g_seen.streamFrames > 0 && g_seen.pendulumReleased < 0 && pendulum) {
        g_seen.pendulumReleased =
            !(pendulum->flags & kCineControlled) && !(pendulum->flags2 & INSTANCE_FLAG2_SUSPENDED) ? 1 : 0;
    }
}

std::string Point(const Vector& v) {
    char text[64];
    snprintf(text, sizeof text, "(%.0f %.0f %.0f)", v.x, v.y, v.z);
    return text;
}

[[noreturn]] void RunScene() {
    TempFolder folder;
    DEMORUN_PrepareWindowed(folder);
    setenv("HALCYRA_FRAMES", "700", 1);
    setenv("HALCYRA_GFX", "record", 1);
    PC_SetClockSource(FrameClock);
    HOST_SetFileWorkAwaited(true);
    g_callRecorder = AtCall;
    char line[8] = "";
    testing::internal::CaptureStderr();
    const int32_t result = PC_Main(line);
    const std::string said = testing::internal::GetCapturedStderr();
    g_callRecorder = nullptr;
    fputs(said.c_str(), stderr);
    // What a run without a display says of the subtitles: a line each.
    std::vector<std::string> printed;
    for (size_t at = said.find("Subtitle: "); at != std::string::npos; at = said.find("Subtitle: ", at + 1))
        if (at == 0 || said[at - 1] == '\n') printed.push_back(said.substr(at + 10, said.find('\n', at) - at - 10));
    std::string modes;
    for (int m : g_seen.modes) modes += (modes.empty() ? "" : " ") + std::to_string(m);
    fprintf(stderr, "modes %s\n", modes.c_str());
    fprintf(stderr, "cinematic camera %d frames, eye %s to %s, lamp %s to %s\n", g_seen.cineFrames,
            Point(g_seen.eyeFirst).c_str(), Point(g_seen.eyeLast).c_str(), Point(g_seen.lampFirst).c_str(),
            Point(g_seen.lampLast).c_str());
    fprintf(stderr, "stream camera %d frames, pendulum held %s, released %d\n", g_seen.streamFrames,
            g_seen.pendulumHeld == g_seen.streamFrames ? "throughout" : "not throughout", g_seen.pendulumReleased);
    for (const std::string& s : g_seen.subtitles) fprintf(stderr, "subtitle \"%s\"\n", s.c_str());
    for (const std::string& s : printed) fprintf(stderr, "printed \"%s\"\n", s.c_str());
    fprintf(stderr, "movie %s\n", g_seen.movie ? "played" : "not played");
    exit(result);
}

std::string Escaped(const char* text) {
    std::string out;
    for (const char* p = text; *p; ++p) {
        if (strchr(".()[]*+?^$|\\{}", *p)) out += '\\';
        out += *p;
    }
    return out;
}

// The cinematic's camera keys run from (400, -300, 250) to (900, -250, 250)
// and the lamp's from (800, -100, 0) to (700, 200, 0) in the hall's unit
// coordinates, 500 east of where the hall lies in the world. The channel's
// stream lasts 90 frames, of which the camera shows most (its clock counts
// the sound played, which starts a little after the stream).
TEST(DemoCinematicDeathTest, TheHallsSceneRunsFromThePathToTheMovie) {
    const std::string subtitles = "subtitle \"" + Escaped(kDemoHallCineSubtitles[0]) + "\"\nsubtitle \"" +
                                  Escaped(kDemoHallCineSubtitles[1]) + "\"\nsubtitle \"" +
                                  Escaped(kDemoHallMovieSubtitles[0]) + "\"\nsubtitle \"" +
                                  Escaped(kDemoHallMovieSubtitles[1]) + "\"\n";
    std::string printed;
    for (const char* text : {kDemoHallCineSubtitles[0], kDemoHallCineSubtitles[1], kDemoHallMovieSubtitles[0],
                             kDemoHallMovieSubtitles[1]})
        printed += "printed \"" + Escaped(text) + "\"\n";
    EXPECT_EXIT(RunScene(), testing::ExitedWithCode(0),
                "modes 0 4 (0 )?12 11 0\n"
                "cinematic camera 1[0-9][0-9] frames, eye \\(-(9[0-9]|10[0-9]) -(29[0-9]|30[0-9]) 2[45][0-9]\\) to "
                "\\((39[0-9]|40[0-9]) -2[45][0-9] 2[45][0-9]\\), lamp \\((29[0-9]|30[0-9]) -(9[0-9]|10[0-9]) 0\\) to "
                "\\((19[0-9]|20[0-9]) (19[0-9]|20[0-9]) 0\\)\n"
                "stream camera [7-9][0-9] frames, pendulum held throughout, released 1\n" +
                    subtitles + printed + "movie played\n");
}

}  // namespace
