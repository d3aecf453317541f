/*
 * Sends the host's text to standard error, at once or gathered in one fixed buffer until a flush,
 * and puts questions to the player through SDL message boxes. Direct output, the flush and the
 * box's text fallback each take g_outputLock and empty the buffer first, so a deferred line never
 * lands after a later direct one.
 */
#include "platform/host/host.h"

#include <SDL2/SDL.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <mutex>

namespace {

// Lines kept for the end of the frame. Any other output writes them first,
// so standard error keeps the order in which everything was said.
std::mutex g_outputLock;
char g_deferred[16384];
size_t g_deferredBytes;

// The caller must hold g_outputLock; the mutex is not recursive, so it cannot be taken again here.
void WriteDeferred() {
    if (g_deferredBytes == 0) return;
    fwrite(g_deferred, 1, g_deferredBytes, stderr);
    fflush(stderr);
    g_deferredBytes = 0;
}

void WriteNow(const char* text) {
    std::lock_guard<std::mutex> hold(g_outputLock);
    WriteDeferred();
    fputs(text, stderr);
    fflush(stderr);
}

}  // namespace

void HOST_DebugOutput(const char* text) {
    WriteNow(text);
}

void HOST_DebugOutputAtFrameEnd(const char* text) {
    // The static registers the flush once, on the first call, so lines still held at a normal exit
    // are written.
    static const bool flushedAtExit = atexit(HOST_FlushDebugOutput) == 0;
    (void)flushedAtExit;
    std::lock_guard<std::mutex> hold(g_outputLock);
    const size_t length = strlen(text);
    // With 16000 bytes held, a text of 500 would pass 16384, so the held bytes go out first and
    // the text starts at offset 0.
    if (g_deferredBytes + length > sizeof g_deferred) WriteDeferred();
    if (length > sizeof g_deferred) {
        fputs(text, stderr);
        fflush(stderr);
        return;
    }
    memcpy(g_deferred + g_deferredBytes, text, length);
    g_deferredBytes += length;
}

void HOST_FlushDebugOutput() {
    std::lock_guard<std::mutex> hold(g_outputLock);
    WriteDeferred();
}

// Any HALCYRA_HEADLESS value other than "0" means no display, even an empty one.
bool HOST_HasDisplay() {
    const char* headless = getenv("HALCYRA_HEADLESS");
    if (headless && strcmp(headless, "0") != 0) return false;
    const char* x11 = getenv("DISPLAY");
    const char* wayland = getenv("WAYLAND_DISPLAY");
    return (x11 && *x11) || (wayland && *wayland);
}

int HOST_MessageBox(const char* caption, const char* text, HostMessageIcon icon, const HostButton* buttons,
                    int buttonCount) {
    if (HOST_HasDisplay() && buttonCount > 0 && buttonCount <= 8) {
        SDL_MessageBoxButtonData sdlButtons[8];
        for (int i = 0; i < buttonCount; ++i) {
            sdlButtons[i].flags = i == 0 ? SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT : 0;
            sdlButtons[i].buttonid = buttons[i].id;
            sdlButtons[i].text = buttons[i].text;
        }
        SDL_MessageBoxData box{};
        box.flags = icon == HOST_ICON_ERROR     ? SDL_MESSAGEBOX_ERROR
                    : icon == HOST_ICON_WARNING ? SDL_MESSAGEBOX_WARNING
                                                : SDL_MESSAGEBOX_INFORMATION;
        box.title = caption;
        box.message = text;
        box.numbuttons = buttonCount;
        box.buttons = sdlButtons;
        int pressed = 0;
        // SDL gives -1 when the box is closed without a button, which counts as the first one; a
        // box that fails to show falls through to standard error.
        if (SDL_ShowMessageBox(&box, &pressed) == 0) return pressed < 0 ? buttons[0].id : pressed;
    }
    {
        std::lock_guard<std::mutex> hold(g_outputLock);
        WriteDeferred();
        fprintf(stderr, "%s%s%s\n", caption, *caption ? ": " : "", text);
        fflush(stderr);
    }
    return buttonCount > 0 ? buttons[0].id : 0;
}
