#pragma once
// The demo for a run of the whole program in a death test's child.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include <vector>

#include "core/trace/call_record.h"
#include "platform/pc/pc_main.h"
#include "platform/host/file_device.h"
#include "platform/host/registry.h"
#include "platform/pc/clock.h"
#include "platform/pc/settings.h"
#include "render/pc/graphics_settings.h"
#include "tests/tools/demo_archive.h"
#include "tests/tools/test_files.h"

// The demo's data in the folder, settings for an 800 by 600 window kept
// there, and the folder made the current one; the child exits 99 without
// the data and 98 when the folder cannot be entered.
inline void DEMORUN_PrepareWindowed(const TempFolder& folder) {
    std::string error;
    if (!TEST_PutDemoArchive(folder.Path(), "PC-W", &error)) exit(99);
    HOST_SetSettingsFolder((folder / "config").c_str());
    PC_SetDefaultSettings();
    g_pcSettings.graphics.modeId = RENDER_PackModeID(800, 600, 60);
    g_pcSettings.graphics.fullscreen = 0;
    PC_SaveSettings();
    if (chdir(folder.Path().c_str()) != 0) exit(98);
}

// Game time in whole thirtieths of a second, moved on as each frame ends,
// and file work awaited at loading, so what a run shows does not hang on
// how fast the machine draws or reads.
inline uint64_t g_demoRunClockNs = 0;
inline uint64_t DEMORUN_FrameClock() {
    return g_demoRunClockNs;
}
inline void DEMORUN_AtCall(const char* name) {
    if (strcmp(name, "GFX_EndFrame") == 0) g_demoRunClockNs += 33333333u;
}
inline void DEMORUN_UseFrameClock() {
    g_demoRunClockNs = 0;
    PC_SetClockSource(DEMORUN_FrameClock);
    HOST_SetFileWorkAwaited(true);
    g_callRecorder = DEMORUN_AtCall;
}

// Play starts in the named unit, past the menus: its name goes into the
// argument file of the current folder (the child exits 97 without it).
inline void DEMORUN_StartIn(const char* unit) {
    mkdir("ZOVE", 0755);
    mkdir("ZOVE/game", 0755);
    mkdir("ZOVE/game/pc", 0755);
    FILE* arguments = fopen("ZOVE/game/pc/ZOVE.arg", "wb");
    if (!arguments) exit(97);
    fprintf(arguments, "%s -NOMAINMENU\r\n", unit);
    fclose(arguments);
}

// The input script, written into the folder under the name, for the run to
// read.
inline void DEMORUN_UseScript(const TempFolder& folder, const char* name, const std::string& script) {
    WriteTestFile(folder / name, std::vector<uint8_t>(script.begin(), script.end()));
    setenv("HALCYRA_INPUT", (folder / name).c_str(), 1);
}

// The whole program for at most `frames` frames on the recording device and
// the frame clock; `atCall`, when given, sees each call in place of the
// clock's own hook (and moves the clock on itself). Answers the program's
// exit code and what it printed on standard error.
struct DemoRun {
    int32_t result;
    std::string log;
};
inline DemoRun DEMORUN_Play(const std::string& frames, CallRecorder atCall = nullptr) {
    setenv("HALCYRA_FRAMES", frames.c_str(), 1);
    setenv("HALCYRA_GFX", "record", 1);
    DEMORUN_UseFrameClock();
    if (atCall) g_callRecorder = atCall;
    testing::internal::CaptureStderr();
    char line[8] = "";
    const int32_t result = PC_Main(line);
    g_callRecorder = nullptr;
    return {result, testing::internal::GetCapturedStderr()};
}
