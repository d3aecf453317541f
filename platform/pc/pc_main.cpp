#include "platform/pc/pc_main.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "audio/stream/multiplex_stream.h"
#include "core/files/bigfile.h"
#include "core/files/file_system.h"
#include "core/frame_timing.h"
#include "core/loop/main_loop.h"
#include "core/util/command_line.h"
#include "platform/host/file_device.h"
#include "platform/host/host.h"
#include "platform/host/input_script.h"
#include "platform/host/instance_lock.h"
#include "platform/pc/clock.h"
#include "platform/pc/settings.h"
#include "platform/pc/window.h"
#include "render/pc/device_manager.h"
#include "render/pc/setup_dialog.h"
#include "render/port/port.h"
#include "ui/localization.h"
#include "world/game_tracker.h"
#include "world/save/save_manager.h"

int32_t g_pcSkuIndex;
uint8_t g_pcRelaunchFlag;

namespace {

constexpr const char* kInstanceGuard = "ZOVMUTEX";

char g_dataFolder[64];

// The shell's messages in English: what it shows until the localization
// table holds them (the table is not loaded before the shell's first boxes).
struct ShellText {
    int number;
    const char* english;
};
const ShellText kShellTexts[] = {
    {17, "Orvanta: Halcyra"},
    {18, "No usable graphics device was found."},
    {20, "Please insert the game disc."},
    {28, "This processor lacks the MMX instructions the game needs."},
    {29, "Details"},
    {30, "The game met an error it cannot recover from and has to close."},
    {31, "Show details"},
    {32, "Hide details"},
    {33, "The game window or its graphics device could not be set up. Please choose other graphics settings."},
    {34, "Graphics setup failed"},
    {44, "This processor lacks the SSE instructions the game needs."},
    {45, "This version of the operating system is too old for the game."},
    {46, "Another copy of the game is already running."},
    {66, "The system does not allow this account to run the game."},
    {67, "The game cannot run in a remote session."},
};

enum SetupMode { SETUP_NONE = 0, SETUP_ONLY = 1, SETUP_THEN_PLAY = 2 };

// Start-up and shut-down write each step to the debugger output, so a run
// shows the order in which the shell brought the program up and down.
void TraceStep(const char* step) {
    char line[128];
    snprintf(line, sizeof line, "Shell: %s\n", step);
    HOST_DebugOutput(line);
}

void LowerCase(char* text) {
    for (; *text; ++text) *text = char(tolower(static_cast<unsigned char>(*text)));
}

void ChooseEdition() {
    char path[128];
    snprintf(path, sizeof path, "%s\\generalbank.drm", "PC-W");
    if (FILE_GetFileSystem()->Exists(path))
        g_pcSkuIndex = 0;
    else if (PC_EditionHasGeneralBank("PC-PLCZ"))
        g_pcSkuIndex = 1;
    else if (PC_EditionHasGeneralBank("PC-RUSS"))
        g_pcSkuIndex = 2;

    if (g_pcSkuIndex == 1) {
        FILE_SetDataFolder("PC-PLCZ");
        if (g_pcSettings.Language != 10) g_pcSettings.Language = 7;
        HOST_DebugOutput("SKU: Polish/Czech\n");
    } else if (g_pcSkuIndex == 2) {
        FILE_SetDataFolder("PC-RUSS");
        g_pcSettings.Language = 9;
        HOST_DebugOutput("SKU: Russian\n");
    } else {
        FILE_SetDataFolder("PC-W");
        HOST_DebugOutput("SKU: PC-W\n");
    }
}

// A script of input counts frames, so a scripted run plays on the game's
// fixed 30 Hz frame clock: each frame is 1/30 s of game time however long it
// took, and file work is awaited where the game would poll it again next
// frame, so that a load ends at the same frame on every machine. The script
// then does the same everywhere. HALCYRA_WALL_CLOCK keeps the variable frame
// time and the polling, as the player's own play has them.
void ChooseFrameClock() {
    const bool scripted = HOST_HasInputScript();
    const bool fixed = scripted && !HOST_WallClockAsked();
    if (fixed)
        g_gameTracker.debugFlags4 |= kFixedFrameDebugFlag;
    else
        g_gameTracker.debugFlags4 &= ~kFixedFrameDebugFlag;
    if (fixed) HOST_SetFileWorkAwaited(true);
    if (scripted) TraceStep(fixed ? "scripted input on the fixed 30 Hz frame clock" : "scripted input on the wall clock");
}

int32_t Refuse(int textNumber, int32_t exitCode) {
    PC_ShowMessageBox(nullptr, PC_GetLocalizedText(textNumber), PC_GetLocalizedText(17), PC_MB_OK);
    HOST_ReleaseInstanceLock();
    return exitCode;
}

// Setup refused or cancelled, or "-setup": nothing was started beyond the
// file systems and the device manager.
int32_t ShortExit(int32_t exitCode) {
    TraceStep("short exit");
    FILE_DestroyFileSystems();
    RENDER_ReleaseDeviceManager();
    HOST_ReleaseInstanceLock();
    return exitCode;
}

}  // namespace

const char* PC_GetLocalizedText(int number) {
    for (const ShellText& entry : kShellTexts)
        if (entry.number == number) return LOCALS_GetTextOr(number, entry.english);
    return LOCALS_GetText(number);
}

int32_t PC_ShowMessageBox(void*, const char* text, const char* caption, uint32_t style) {
    const HostButton okCancel[] = {{PC_IDOK, "OK"}, {PC_IDCANCEL, "Cancel"}};
    const int buttons = (style & 0xF) == PC_MB_OKCANCEL ? 2 : 1;
    const HostMessageIcon icon = (style & PC_MB_ICONERROR) ? HOST_ICON_ERROR : HOST_ICON_WARNING;
    return HOST_MessageBox(caption, text, icon, okCancel, buttons);
}

uint8_t PC_EditionHasGeneralBank(const char* folder) {
    char path[128];
    snprintf(path, sizeof path, "%s\\generalbank.drm", folder);
    return FILE_GetFileSystem()->Exists(path) ? 1 : 0;
}

void FILE_SetDataFolder(const char* folder) {
    snprintf(g_dataFolder, sizeof g_dataFolder, "%s", folder);
    char prefix[80];
    snprintf(prefix, sizeof prefix, "%s\\", folder);
    FILE_SetDataPrefix(prefix);
    char streams[96];
    snprintf(streams, sizeof streams, "%ssndstrm\\", prefix);
    MUL_SetFolders(streams, prefix);
}

const char* FILE_GetDataFolder() {
    return g_dataFolder;
}

int32_t PC_IsAnotherInstanceRunning() {
    return HOST_IsInstanceLockHeld(kInstanceGuard) ? 1 : 0;
}

uint8_t PC_ActivateOtherInstance() {
    return HOST_ActivateInstanceLockOwner(kInstanceGuard) ? 1 : 0;
}

// There is no media centre to go back to on this system.
uint8_t PC_RelaunchMediaCenter() {
    return 0;
}

// The data is installed whole on this system: the disc check passes.
int32_t PC_FindDataDisc(char* rootOut) {
    rootOut[0] = 0;
    return 1;
}

int32_t PC_RunSetupIfNeeded(int32_t, int32_t force) {
    GraphicsSettings& graphics = g_pcSettings.graphics;
    graphics.fullscreen = 1;
    if (!RENDER_ValidateSettings(g_pcDeviceManager, &graphics)) {
        PC_GetDefaultGraphicsSettings(&graphics);
        force = 1;
    }
    int32_t result = 1;
    if (!force) {
        PC_SaveSettings();
    } else {
        result = RENDER_RunSetupDialog(false, &graphics, nullptr, g_pcSettings.ExtendedDialog == 0) ? 1 : 0;
        if (result) PC_SaveSettings();
    }
    if (!force && g_pcSettings.FullInstall == 0 && result) {
        while (!PC_FindDataDisc(g_pcSettings.dataDiscRoot)) {
            const int32_t button = PC_ShowMessageBox(nullptr, PC_GetLocalizedText(20), PC_GetLocalizedText(17),
                                                     PC_MB_OKCANCEL | PC_MB_ICONERROR);
            if (button == PC_IDCANCEL) return 0;
        }
    }
    return result;
}

int32_t PC_Main(char* commandLine) {
    // Thread bookkeeping, processor affinity and the operating system's access
    // check have no counterpart here: the checks pass. The paths of saves
    // and profiles are taken as typed: two folders may differ only in case.
    const std::string typed = commandLine;
    LowerCase(commandLine);
    TraceStep("start");

    SAVE_CreateManager();
    if (!SAVE_ParseCommandLine(typed.c_str())) return PC_EXIT_SAVE_REFUSED;

    const bool settingsUnusable = PC_LoadSettings() == 0;
    TraceStep(settingsUnusable ? "settings unusable" : "settings loaded");

    int32_t setupMode = SETUP_NONE;
    if (CMDLINE_HasSwitch(commandLine, "-setup")) setupMode = SETUP_ONLY;
    if (CMDLINE_HasSwitch(commandLine, "-config")) setupMode = SETUP_THEN_PLAY;
    if (CMDLINE_HasSwitch(commandLine, "-relaunchmce")) g_pcRelaunchFlag = 1;

    ChooseFrameClock();
    FILE_CreateFileLoader();
    PC_StartClock();
    BIGFILE_Open();
    TraceStep("archive open");

    ChooseEdition();
    if (!SAVE_CheckCommandLineSave()) {
        FILE_DestroyFileSystems();
        return PC_EXIT_SAVE_REFUSED;
    }
    LOCALS_SetLanguage(g_pcSettings.Language);
    PC_ReadUserSettings();
    PC_LocalizeSetupDialog();

    if (PC_IsAnotherInstanceRunning()) {
        TraceStep("another instance is running");
        if (!PC_ActivateOtherInstance())
            PC_ShowMessageBox(nullptr, PC_GetLocalizedText(46), PC_GetLocalizedText(17), PC_MB_OK);
        return PC_EXIT_ANOTHER_INSTANCE;
    }
    if (!HOST_AcquireInstanceLock(kInstanceGuard)) return PC_EXIT_ANOTHER_INSTANCE;

    // SSE, MMX and the operating-system version always pass here.
    if (!RENDER_CreateDeviceManager()) return Refuse(18, PC_EXIT_NO_DEVICE);
    TraceStep("device manager created");

    const int32_t force = setupMode != SETUP_NONE || settingsUnusable;
    if (!PC_RunSetupIfNeeded(0, force)) return ShortExit(PC_EXIT_SETUP_CANCELLED);
    if (setupMode == SETUP_ONLY) return ShortExit(PC_EXIT_OK);

    // Sticky keys belong to the desktop here; nothing to switch off.
    for (;;) {
        PC_CreateMainWindow();
        if (GFX_StartDevice(g_pcMainWindow, g_pcSettings.graphics)) break;
        PC_DestroyMainWindow();
        PC_ShowMessageBox(nullptr, PC_GetLocalizedText(33), PC_GetLocalizedText(34), PC_MB_OK);
        if (!PC_RunSetupIfNeeded(0, 1)) return ShortExit(PC_EXIT_WINDOW_FAILED);
    }
    TraceStep("window and device up");

    TraceStep("main loop");
    GAMELOOP_Main(commandLine);
    // However play ended, the shut-down that follows has its time limit.
    HOST_NoteQuitRequest();
    TraceStep("main loop ended");

    PC_StoreSettingsAfterPlay();
    FILE_DestroyFileSystems();
    GFX_Shutdown();
    RENDER_ReleaseDeviceManager();
    PC_DestroyMainWindow();
    PC_SaveSettings();
    HOST_ReleaseInstanceLock();
    TraceStep("shut down");
    return PC_EXIT_OK;
}
