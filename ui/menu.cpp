#include "ui/menu.h"

#include <cstdio>
#include <cstring>

#include "core/frame_timing.h"
#include "core/loop/main_loop.h"
#include "core/trace/call_record.h"
#include "platform/pc/controllers.h"
#include "platform/pc/tick.h"
#include "render/port/font.h"
#include "render/port/port.h"
#include "ui/screens/screen_stack.h"
#include "world/game_tracker.h"
#include "world/save/save_manager.h"

namespace {

int32_t s_titleBackdrop;
bool s_backdropHeld;

}  // namespace

// Until the title screen has its own loop the front end runs frames of the
// menus until an action changes the main state or the program must quit.
// The save manager's start-up (the profile, a save named on the command
// line) opens the first screens. When no screen is open once it has
// finished (no UI data), the front end does what choosing to play does: it
// starts the current unit, or ends the program when there is none.
void MENU_RunFrontEnd(MainLoopState* loop) {
    TRACE_NoteCall("MENU_RunFrontEnd");
    const bool saves = SAVE_GetManager() != nullptr;
    if (saves && !SAVE_IsStartupFinished()) SAVE_StartFirstRun();
    while (loop->state == MAINSTATE_FRONT_END) {
        const bool settled = !saves || (SAVE_IsStartupFinished() && SAVE_GetState() == 0);
        if (settled && !UI_IsMenuOpen()) break;
        if (!PC_Tick()) return;
        GAMELOOP_UpdateTiming();
        PAD_UpdateAll();
        UI_Update();
        GFX_BeginFrame(0);
        UI_Draw();
        FONT_FlushText();
        GFX_EndFrame(0);
    }
    if (loop->state != MAINSTATE_FRONT_END) return;
    UI_PopAllScreens();
    loop->state = g_gameTracker.unitName[0] ? MAINSTATE_LOAD_LEVEL : MAINSTATE_QUIT;
}

void MENU_SelectTitleBackdrop(int32_t chapter) {
    TRACE_NoteCall("MENU_SelectTitleBackdrop");
    s_titleBackdrop = chapter;
}

int32_t MENU_GetTitleBackdrop() {
    return s_titleBackdrop;
}

void MENU_ApplyTitleBackdrop() {
    TRACE_NoteCall("MENU_ApplyTitleBackdrop");
}

bool MENU_IsBackdropReady() {
    return !s_backdropHeld;
}

void MENU_HoldBackdropChange(bool hold) {
    s_backdropHeld = hold;
}

void MENU_ReloadTitleBackdrop() {
    TRACE_NoteCall("MENU_ReloadTitleBackdrop");
}
