#pragma once
// The demo for a run of the whole program in a death test's child.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/trace/call_record.h"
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
