#include "ui/screen_loader.h"

#include "core/trace/call_record.h"

namespace {
bool s_loaderExists;
UIScreenSet s_loadedSet;
}  // namespace

// The screen sets' data comes with the user interface; until then loading a
// set only marks which one the game asked for.
void UI_CreateScreenLoader() {
    TRACE_NoteCall("UI_CreateScreenLoader");
    s_loaderExists = true;
}

void UI_DestroyScreenLoader() {
    TRACE_NoteCall("UI_DestroyScreenLoader");
    s_loaderExists = false;
    s_loadedSet = UISCREENSET_NONE;
}

bool UI_HasScreenLoader() {
    return s_loaderExists;
}

void UI_LoadFrontEndScreens(int32_t) {
    TRACE_NoteCall("UI_LoadFrontEndScreens");
    s_loadedSet = UISCREENSET_FRONT_END;
}

void UI_LoadInGameScreens(int32_t) {
    TRACE_NoteCall("UI_LoadInGameScreens");
    s_loadedSet = UISCREENSET_IN_GAME;
}

UIScreenSet UI_GetLoadedScreenSet() {
    return s_loadedSet;
}
