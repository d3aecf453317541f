/*
 * Carries a fatal error from its message to the end of the process. PC_FatalError formats and
 * hands on to PC_RaiseFatalError, which runs the hook, claims the fatal path and goes through
 * PC_ShowFatalError to PC_Exit. A shared entry counter admits one thread to that path, and a
 * thread-local flag lets this thread pass later checks. Threads other than the game's suspend the
 * game and take a shorter way out.
 */
#include "platform/pc/fatal_error.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "audio/driver/sound_driver.h"
#include "platform/host/host.h"
#include "platform/pc/input_devices.h"
#include "platform/pc/pc_main.h"
#include "platform/pc/settings.h"
#include "platform/pc/window.h"
#include "render/pc/device_manager.h"
#include "render/port/port.h"

namespace {

char g_fatalText[kFatalTextSize];
PCFatalHook g_fatalHook;
std::atomic<int> g_fatalEntries;
thread_local bool t_inFatalPath;

// Only the first fatal error goes through the dialog. A second one raised
// while the first is being shown (a failing shutdown step, another thread)
// only leaves its text in the debugger output.
void EnterFatalPath(const char* lateText) {
    // fetch_add returns the old value, so exactly one caller sees 0 even when two threads fail at
    // once.
    if (g_fatalEntries.fetch_add(1) == 0) {
        t_inFatalPath = true;
        return;
    }
    HOST_DebugOutput(lateText);
    // The thread that owns the path cannot wait for itself, so its second error ends the process
    // at once. Any other thread sleeps below until the owner has finished.
    if (t_inFatalPath) HOST_TerminateProcess(PC_FATAL_EXIT_CODE);
    for (;;) HOST_SleepMicroseconds(1000000);
}

bool IsFullscreen() {
    return g_pcSettings.graphics.fullscreen != 0;
}

void WriteDebugText(const char* text) {
    HOST_DebugOutput(text);
    const size_t length = strlen(text);
    // The length test comes first because an empty text has no last character to look at.
    if (length == 0 || text[length - 1] != '\n') HOST_DebugOutput("\n");
}

bool RunFailureDialog(const char* text) {
    // With no display the error goes on to the exit without a dialog.
    if (!HOST_HasDisplay()) return false;
    FailureDialog dialog;
    dialog.Open(text);
    char body[kFatalTextSize + 512];
    // Toggling the details closes the message box, so each round builds the body anew and shows it
    // again until Press returns a result.
    for (;;) {
        if (dialog.extended)
            snprintf(body, sizeof body, "%s\n\n%s\n%s", dialog.message, dialog.detailsTitle, dialog.details);
        else
            snprintf(body, sizeof body, "%s", dialog.message);
        const HostButton buttons[] = {{FAILDLG_OK, "OK"}, {FAILDLG_SHOWEXTENDED, dialog.toggleText}};
        const int result = dialog.Press(HOST_MessageBox(dialog.caption, body, HOST_ICON_ERROR, buttons, 2));
        if (result >= 0) return result != 0;
    }
}

}  // namespace

void FailureDialog::Open(const char* text) {
    caption = PC_GetLocalizedText(17);
    debugVisible = false;
    detailsTitle = PC_GetLocalizedText(29);
    message = PC_GetLocalizedText(30);
    // Only the pointer is kept, so the text must live as long as the dialog is in use.
    details = text;
    height = kCollapsedHeight;
    toggleTextNumber = 31;
    toggleText = PC_GetLocalizedText(toggleTextNumber);
    extended = 0;
}

int FailureDialog::Press(int control) {
    switch (control) {
        case FAILDLG_SHOWEXTENDED:
            extended ^= 1;
            height = extended ? kFullHeight : kCollapsedHeight;
            toggleTextNumber = extended ? 32 : 31;
            toggleText = PC_GetLocalizedText(toggleTextNumber);
            return -1;
        case FAILDLG_OK:
        case FAILDLG_CANCEL:
            return 0;
        case FAILDLG_DEBUG:
            return 1;
        default:
            return -1;
    }
}

void PC_FatalError(const char* format, ...) {
    char text[kFatalTextSize];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // Already formatted: any '%' in it is shown as it stands.
    PC_RaiseFatalError("%s", text);
}

void PC_RaiseFatalError(const char* format, ...) {
    char late[kFatalTextSize];
    va_list args;
    va_start(args, format);
    vsnprintf(late, sizeof late, format, args);
    va_end(args);
    // Runs before the counter is raised, so a hook that jumps away leaves the path free for a
    // later error.
    if (g_fatalHook && HOST_IsAllocatorThread() && g_fatalEntries.load() == 0) g_fatalHook(late);
    EnterFatalPath(late);
    // Only the thread that claimed the path gets here, so the shared buffer has one writer.
    memcpy(g_fatalText, late, sizeof g_fatalText);
    PC_ShowFatalError(g_fatalText);
}

void PC_ShowFatalError(const char* text) {
    // Callers from PC_RaiseFatalError have claimed the path already; claiming it twice would be
    // taken for a second error and terminate the process before the dialog.
    if (!t_inFatalPath) EnterFatalPath(text);
    const bool gameSide = HOST_IsAllocatorThread();
    if (!gameSide) {
        // The game must not run on while another thread tears the process down.
        WriteDebugText(text);
        HOST_SuspendGameThread();
    }
    // In fullscreen the graphics end before the dialog; PC_Exit tests the same setting and shuts
    // them down only when windowed.
    if (IsFullscreen()) {
        GFX_Shutdown();
        PC_HideMainWindow();
    }
    // PC_ShowFailureDialog writes the debug text itself; on another thread it was written above,
    // so only the dialog is run.
    if (gameSide)
        PC_ShowFailureDialog(text);
    else
        RunFailureDialog(text);
    PC_Exit();
}

void PC_SetFatalHook(PCFatalHook hook) {
    g_fatalHook = hook;
}

bool PC_ShowFailureDialog(const char* text) {
    WriteDebugText(text);
    return RunFailureDialog(text);
}

void PC_Exit() {
    if (HOST_IsAllocatorThread()) {
        if (!IsFullscreen()) GFX_Shutdown();
        RENDER_ReleaseDeviceManager();
        SNDDRV_Shutdown();
        INPUT_Shutdown();
        PC_DestroyMainWindow();
        HOST_ExitProcess(PC_FATAL_EXIT_CODE);
    }
    // Another thread stops the game first, so that it does not use the graphics while they are
    // released, and then terminates without the remaining shutdown steps.
    HOST_SuspendGameThread();
    if (!IsFullscreen()) GFX_Shutdown();
    RENDER_ReleaseDeviceManager();
    HOST_TerminateProcess(-1);
}
