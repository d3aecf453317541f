#pragma once
// The demo with its front end run as the program runs it, for a profile the
// kit wrote, on a script of input events, on the recording device, with a
// clock that moves on a thirtieth of a second at each frame's end however
// often a frame reads it (the weather and the swaying strap behind the
// menus read it too).
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/trace/call_record.h"
#include "platform/host/file_device.h"
#include "platform/host/registry.h"
#include "platform/pc/clock.h"
#include "platform/pc/game_main.h"
#include "platform/pc/pc_main.h"
#include "platform/pc/settings.h"
#include "render/pc/graphics_settings.h"
#include "tests/tools/demo_archive.h"
#include "tests/tools/test_files.h"
#include "tools/saves/save_writer.h"

namespace frontenddemo {

// The profile's folder under the run's folder.
constexpr char kProfileFolder[] = "documents/Pelloran/Orvanta - Halcyra/Tester";

inline uint64_t g_clockNs;
inline CallRecorder g_observer;

inline uint64_t FrameClock() {
    return g_clockNs;
}

inline void AtCall(const char* name) {
    if (strcmp(name, "GFX_EndFrame") == 0) g_clockNs += 33333333u;
    if (g_observer) g_observer(name);
}

inline std::string At(int32_t frame, const std::string& event) {
    return std::to_string(frame) + " " + event + "\n";
}

// A key pressed at a frame and let go at the next.
inline std::string Press(int32_t frame, const char* key) {
    return At(frame, std::string("key-down ") + key) + At(frame + 1, std::string("key-up ") + key);
}

// Runs the program in a folder of its own with the demo's front-end data and
// the profile "Tester", for `frames` frames of the script; the observer sees
// every call the program notes. `after` looks at the folder once the program
// has ended, before the folder goes. Answers the program's exit code (98 or
// 99 when the run could not be set up).
inline int Run(const std::string& script, int32_t frames, CallRecorder observer,
               const std::function<void(const TempFolder&)>& after) {
    int result = 99;
    TempFolder folder;
    WriteTestFile(folder / "input.txt", std::vector<uint8_t>(script.begin(), script.end()));
    setenv("HALCYRA_INPUT", (folder / "input.txt").c_str(), 1);
    std::string error;
    if (!TEST_PutDemoArchive(folder.Path(), "PC-W", &error, true)) return 99;
    HOST_SetSettingsFolder((folder / "config").c_str());
    PC_SetDefaultSettings();
    g_pcSettings.graphics.modeId = RENDER_PackModeID(800, 600, 60);
    g_pcSettings.graphics.useShader30 = 0;
    PC_SaveSettings();
    if (chdir(folder.Path().c_str()) != 0) return 98;
    setenv("XDG_DOCUMENTS_DIR", (folder / "documents").c_str(), 1);
    const std::string profile = folder / (std::string(kProfileFolder) + "/Profile.ZOVProfile");
    WriteTestFile(profile, SAVEKIT_ProfileFile(SAVEKIT_ProfileData()));
    setenv("HALCYRA_FRAMES", std::to_string(frames).c_str(), 1);
    PC_SetClockSource(FrameClock);
    HOST_SetFileWorkAwaited(true);
    g_observer = observer;
    g_callRecorder = AtCall;
    std::string arguments[] = {"halcyra", "-PROFILE", profile};
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    PCCommandLine commandLine{int(argv.size()), argv.data()};
    result = PC_GameThreadMain(&commandLine);
    g_callRecorder = nullptr;
    g_observer = nullptr;
    if (after) after(folder);
    if (chdir("/") != 0) return 98;
    return result;
}

}  // namespace frontenddemo
