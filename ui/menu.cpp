#include "ui/menu.h"

#include <strings.h>
#include <cstdio>
#include <cstring>

#include "core/frame_timing.h"
#include "core/loop/main_loop.h"
#include "core/trace/call_record.h"
#include "core/util/utf8_string.h"
#include "platform/pc/controllers.h"
#include "platform/pc/di_joystick.h"
#include "platform/pc/input_devices.h"
#include "platform/pc/settings.h"
#include "platform/pc/tick.h"
#include "render/port/font.h"
#include "render/port/port.h"
#include "ui/screens/screen_stack.h"
#include "world/game_tracker.h"
#include "world/save/save_manager.h"

namespace {

constexpr int32_t kPadNameSlot = 31;
constexpr char kDisabled[] = "Disabled";

char s_padName[64];
int32_t s_titleBackdrop;
bool s_backdropHeld;

// The attached pad the "Gamepad" setting names, copied out of the device
// list (which a selection rebuilds).
bool FindChosenPad(uint8_t identity[16], char* name, size_t nameSize) {
    for (int32_t i = 0; i < INPUT_GetDeviceCount(); ++i) {
        const InputDeviceInfo* device = INPUT_GetDevice(i);
        char text[37];
        char unpadded[37];
        INPUT_FormatIdentity(device->identity, text);
        const bool match =
            strcasecmp(text, g_pcSettings.Gamepad) == 0 ||
            (INPUT_UnpaddedProductName(text, unpadded) && strcasecmp(unpadded, g_pcSettings.Gamepad) == 0);
        if (!match) continue;
        memcpy(identity, device->identity, 16);
        snprintf(name, nameSize, "%s", device->name ? device->name->CStr() : "");
        return true;
    }
    return false;
}

void UsePad(const uint8_t identity[16], const char* name) {
    snprintf(s_padName, sizeof s_padName, "%s", name);
    INPUT_SelectPad(true, identity);
    UI_SetTextSlot(kPadNameSlot, s_padName);
}

void UseNoPad() {
    snprintf(g_pcSettings.Gamepad, sizeof g_pcSettings.Gamepad, "%s", kDisabled);
    INPUT_SelectPad(false, nullptr);
    UI_SetTextSlot(kPadNameSlot, nullptr);
}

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

void MENU_SelectGamepad() {
    TRACE_NoteCall("MENU_SelectGamepad");
    uint8_t identity[16];
    char name[sizeof s_padName];
    if (FindChosenPad(identity, name, sizeof name))
        UsePad(identity, name);
    else
        UseNoPad();
}

void MENU_OnPadsChanged() {
    uint8_t identity[16];
    char name[sizeof s_padName];
    if (FindChosenPad(identity, name, sizeof name)) {
        UsePad(identity, name);
        return;
    }
    UseNoPad();
    PAD_LoadKeyBindings();
    MENU_BuildControllerPairList();
}

// The pair labels belong to the controls menu, which comes with the user
// interface.
void MENU_BuildControllerPairList() {
    TRACE_NoteCall("MENU_BuildControllerPairList");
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
