#include "ui/menu.h"

#include <strings.h>
#include <cstdio>
#include <cstring>

#include "core/trace/call_record.h"
#include "core/util/utf8_string.h"
#include "platform/pc/controllers.h"
#include "platform/pc/di_joystick.h"
#include "platform/pc/input_devices.h"
#include "platform/pc/settings.h"
#include "ui/screens/screen_stack.h"

namespace {

constexpr int32_t kPadNameSlot = 31;
constexpr char kDisabled[] = "Disabled";

char s_padName[64];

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
