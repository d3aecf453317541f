#include "ui/menus/key_capture_page.h"

#include "platform/pc/controllers.h"
#include "ui/menus/control_bindings.h"
#include "ui/menus/page.h"
#include "ui/menus/page_handlers.h"
#include "ui/screens/screen_stack.h"

namespace {

// Combined inputs from the pad's first button on; below them lie the game's
// own logical buttons. Pad buttons bind with the device flag.
constexpr int32_t kFirstKey = 64;
constexpr int32_t kFirstMouseButton = 96;
// Escape gives up; the keys the menus need for themselves (Backspace,
// Enter, the arrows, the system keys) end the capture without a binding.
constexpr int32_t kKeyEscape = 128 + 0x01;
constexpr int32_t kReservedKeys[] = {128 + 0x0E, 128 + 0x1C, 128 + 0xC8, 128 + 0xCB, 128 + 0xCD,
                                     128 + 0xD0, 128 + 0xDB, 128 + 0xDC, 128 + 0xDD};

int32_t s_control = -1;

bool IsReserved(int32_t key) {
    for (int32_t reserved : kReservedKeys)
        if (key == reserved) return true;
    return false;
}

// Whether the control can take the key: it has room, holds the key
// already (which then makes room), or has a binding that is not built in.
bool CanTake(const ControllerMapping* mapping, int32_t control, int32_t key) {
    int32_t count = 0;
    for (const BindingEntry* entry; (entry = mapping->GetBinding(control, count)) != nullptr; ++count)
        if (entry->raw == key || !entry->fixed) return true;
    return count < ControllerMapping::kBindingsPerButton - 1;
}

// The key leaves every control and joins the edited one; a control with
// three bindings gives up its first one that is not built in, and the key
// takes that place. A control whose three bindings are all built in takes
// no key, and then no control gives one up. True when any binding changed.
bool Bind(ControllerMapping* mapping, int32_t control, int32_t key) {
    const int32_t buttons = mapping->GetButtonCount();
    if (control < 0 || control >= buttons || !CanTake(mapping, control, key)) return false;
    bool changed = false;
    for (int32_t b = 0; b < buttons; ++b)
        while (mapping->RemoveBinding(b, key)) changed = true;
    const bool device = key < kFirstMouseButton;
    if (mapping->AddBinding(control, key, device, false)) return true;
    BindingEntry list[ControllerMapping::kBindingsPerButton - 1];
    int32_t count = 0;
    int32_t replaced = -1;
    for (const BindingEntry* entry; count < ControllerMapping::kBindingsPerButton - 1 &&
                                    (entry = mapping->GetBinding(control, count)) != nullptr;
         ++count) {
        list[count] = *entry;
        if (replaced < 0 && !entry->fixed) replaced = count;
    }
    if (replaced < 0) return changed;
    for (int32_t i = 0; i < count; ++i) mapping->RemoveBinding(control, list[i].raw);
    list[replaced] = BindingEntry{uint16_t(key), 0, uint8_t(device)};
    for (int32_t i = 0; i < count; ++i) mapping->AddBinding(control, list[i].raw, list[i].device, list[i].fixed);
    return true;
}

}  // namespace

void MENU_SetCaptureControl(int32_t control) {
    s_control = control;
}

int32_t MENU_GetCaptureControl() {
    return s_control;
}

// Every ordinary key pressed in this frame is bound, in rising order; the
// screen closes once, however many keys came.
int32_t MENU_KeyCaptureInput(UIPage* page, int32_t code) {
    const ControllerState* pad = PAD_GetController(0);
    if (pad && pad->AnyButton(PAD_PRESSED)) {
        ControllerMapping* mapping = PAD_GetMapping(0);
        const int32_t keys = int32_t(pad->GetButtonCount());
        bool closed = false;
        for (int32_t key = kFirstKey; key < keys; ++key) {
            if (!(pad->GetButtonFlags(key) & PAD_PRESSED)) continue;
            if (key == kKeyEscape) {
                if (!closed) UI_CloseTopScreen();
                break;
            }
            if (IsReserved(key)) break;
            if (!closed) UI_CloseTopScreen();
            closed = true;
            if (mapping && Bind(mapping, s_control, key)) MENU_SetBindingsChanged(true);
        }
    }
    return MENU_VerticalListInput(page, code);
}
