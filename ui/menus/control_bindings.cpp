/*
 * Ties the chosen pad, its stick axes and its button bindings to the menu rows that change them.
 * Choosing a device saves the old key bindings, selects the pad, stores its identity text in the
 * settings, loads the bindings and rebuilds the stick presets. Presets are compared with the
 * sources bound in mapping 0, so they must be rebuilt after the device number and the mapping are
 * settled. The bindings list works on row indices, which the entry table turns into control
 * numbers.
 */
#include "ui/menus/control_bindings.h"

#include <strings.h>
#include <cstdio>
#include <cstring>

#include "core/game_variables.h"
#include "core/trace/call_record.h"
#include "core/util/utf8_string.h"
#include "platform/pc/controller_mapping.h"
#include "platform/pc/controllers.h"
#include "platform/pc/di_joystick.h"
#include "platform/pc/input_devices.h"
#include "platform/pc/settings.h"
#include "ui/menus/dynamic_list.h"
#include "ui/menus/key_capture_page.h"
#include "ui/menus/list_fillers.h"
#include "ui/menus/menu_page_sounds.h"
#include "ui/menus/nav_code.h"
#include "ui/menus/page.h"
#include "ui/screens/screen_stack.h"

namespace {

// Goes into the settings in place of an identity when no device is in use; the player sees text
// kNoDeviceText instead.
constexpr char kDisabled[] = "Disabled";
constexpr int32_t kNoDeviceText = 189;
constexpr uint32_t kIdentitySize = 16;
constexpr uint32_t kStoredTextSize = sizeof(g_pcSettings.Gamepad);
// Game variables the defaults reset: the two combat-mode switches, the
// third control option and the mouse sensitivity.
constexpr int32_t kResetVariables[] = {16, 17, 33};
constexpr int32_t kMouseSensitivityVariable = 504;
constexpr float kDefaultMouseSensitivity = 10.0f;

// Control and name text of each entry, in the list's order.
struct ControlName {
    int32_t control;
    int16_t text;
};
// The position in this table is the row's value and the index into s_entries, not the control
// number. A missing pair would be zero-filled and silently become a second row for control 0.
constexpr ControlName kControls[kBindableControls] = {
    {19, 281}, {18, 282}, {17, 283}, {16, 284}, {3, 276},  {2, 275},  {1, 277},
    {0, 274},  {5, 273},  {4, 266},  {6, 265},  {7, 279},  {9, 278},  {10, 272},
    {11, 264}, {12, 268}, {13, 267}, {14, 269}, {15, 270}, {20, 285}, {21, 286},
};

// Counts from 1, so the device itself is INPUT_GetDevice(s_chosen - 1).
int32_t s_chosen;  // 0: none
// Keeps MENU_RefreshInputTexts from doing anything before the first MENU_InitInputDevice.
bool s_deviceInitialised;
char s_deviceName[64];

// Slot 0 is the "no device" entry with both sources 0; real axis pairs start at slot 1. Only the
// first s_presetCount slots count.
StickPreset s_presets[kMaxStickPresets];
int32_t s_presetCount;
int32_t s_presetIndex;

ControlBindingEntry s_entries[kBindableControls];
bool s_entriesBuilt;
// A row index into s_entries, not a control number.
int32_t s_selectedControl;
// Raised when a row's binding is deleted or the defaults are restored; the list's check in
// TakeBindingsChanged clears it.
bool s_bindingsChanged;

ControllerMapping* Mapping() {
    return PAD_GetMapping(0);
}

// The identity the input layer uses: the preferred pad while a pad is in use.
const uint8_t* SelectedIdentity() {
    PCInputManager* manager = INPUT_GetManager();
    return manager && manager->GetPad() ? INPUT_GetPreferredPad() : nullptr;
}

void StoreText(const char* text) {
    snprintf(g_pcSettings.Gamepad, kStoredTextSize, "%s", text);
}

void StoreIdentity(const uint8_t* identity) {
    char text[37];
    INPUT_FormatIdentity(identity, text);
    StoreText(text);
}

// The stored text names this identity in the padded form the input layer
// writes or in the unpadded one older settings hold.
bool StoredTextNames(const uint8_t* identity) {
    char text[37];
    char unpadded[37];
    INPUT_FormatIdentity(identity, text);
    if (strncasecmp(text, g_pcSettings.Gamepad, kStoredTextSize) == 0) return true;
    // The buffer is compared only after the helper reports that it has filled it, so the order of
    // the two tests matters.
    return INPUT_UnpaddedProductName(text, unpadded) && strncasecmp(unpadded, g_pcSettings.Gamepad, kStoredTextSize) == 0;
}

void ShowDeviceName(const InputDeviceInfo* device) {
    snprintf(s_deviceName, sizeof s_deviceName, "%s", device && device->name ? device->name->CStr() : "");
    UI_SetTextSlot(kInputDeviceSlot, s_deviceName);
}

void ShowNoDevice() {
    UI_SetTextSlot(kInputDeviceSlot, MENU_GeneralText(kNoDeviceText));
}

// The device whose identity is given, 1-based; 0 when none is listed.
int32_t DeviceNumberOf(const uint8_t* identity) {
    for (int32_t i = 0; i < INPUT_GetDeviceCount(); ++i)
        if (memcmp(INPUT_GetDevice(i)->identity, identity, kIdentitySize) == 0) return i + 1;
    return 0;
}

const char* SourceName(int32_t source) {
    PCInputManager* manager = INPUT_GetManager();
    return manager ? manager->GetAxisName(source) : nullptr;
}

// An axis counts as present only when the input manager has a non-empty name for it.
bool SourceUsable(int32_t source) {
    const char* name = SourceName(source);
    return name && name[0];
}

// Appends text when it fits, with its terminator, in the name.
void AppendPart(char* name, const char* text) {
    const size_t used = strlen(name);
    const size_t length = strlen(text);
    // A part goes in whole or not at all, and the extra byte copied is the terminator. With 1
    // character used, " & " needs 1 + 3 + 1 = 5 bytes. The name must already be terminated, which
    // the memset in MENU_BuildStickPresets sees to.
    if (used + length + 1 <= kStickPresetNameSize) memcpy(name + used, text, length + 1);
}

int32_t BoundSource(ControllerMapping* mapping, int32_t control) {
    return mapping ? mapping->GetAxisSource(control) : -1;
}

void UnbindPreset(ControllerMapping* mapping, const StickPreset& preset) {
    if (!mapping) return;
    mapping->RemoveAxisSource(kMoveControl, uint32_t(preset.firstSource));
    mapping->RemoveAxisSource(kCameraControl, uint32_t(preset.secondSource));
}

// The inversion of both controls is set anew from the game variables, which MENU_FindStickPreset
// fills from the mapping beforehand.
void BindPreset(ControllerMapping* mapping, const StickPreset& preset) {
    if (!mapping) return;
    mapping->AddAxisSource(kMoveControl, uint32_t(preset.firstSource));
    mapping->AddAxisSource(kCameraControl, uint32_t(preset.secondSource));
    mapping->SetInverted(kMoveControl, GAMEVAR_GetInt(kMoveInvertVariable) != 0);
    mapping->SetInverted(kCameraControl, GAMEVAR_GetInt(kCameraInvertVariable) != 0);
}

// Both sources must match in order, so the same two axes swapped are a different preset. 0 is also
// the answer when nothing matches.
int32_t MatchingPreset() {
    ControllerMapping* mapping = Mapping();
    const int32_t first = BoundSource(mapping, kMoveControl);
    const int32_t second = BoundSource(mapping, kCameraControl);
    for (int32_t i = 0; i < s_presetCount; ++i)
        if (s_presets[i].firstSource == first && s_presets[i].secondSource == second) return i;
    return 0;
}

void BuildEntries() {
    // Built once; entries keep their addresses, and their binding texts stay empty until
    // BindingText fills them.
    if (s_entriesBuilt) return;
    for (int32_t i = 0; i < kBindableControls; ++i) {
        s_entries[i].control = kControls[i].control;
        s_entries[i].nameText = kControls[i].text;
        s_entries[i].bindings[0] = 0;
    }
    s_entriesBuilt = true;
}

// The names of the control's bindings in use, joined with "/".
const char* BindingText(ControlBindingEntry* entry) {
    // The text is rebuilt in the entry's own buffer on each call, so an earlier result for the
    // same entry changes with it.
    char* out = entry->bindings;
    out[0] = 0;
    ControllerMapping* mapping = Mapping();
    PCInputManager* manager = INPUT_GetManager();
    if (!mapping || !manager) return out;
    // The last slot, kBindingsPerButton - 1, is not read here, nor by the delete in ControlRow.
    for (int32_t j = 0; j < ControllerMapping::kBindingsPerButton - 1; ++j) {
        const BindingEntry* binding = mapping->GetBinding(entry->control, j);
        if (!binding) break;
        const char* name = manager->GetButtonName(binding->raw);
        if (!name) continue;
        const size_t used = strlen(out);
        // The slash depends on what has been written, not on the slot number, so a nameless first
        // binding leaves no leading "/". "A" then "B" gives "A", then "A/B"; text that does not
        // fit is cut at the buffer's end.
        snprintf(out + used, kBindingTextSize - used, used == 0 ? "%s" : "/%s", name);
    }
    return out;
}

const char* ControlRowText(int32_t value, int32_t, int32_t element) {
    ControlBindingEntry* entry = MENU_GetControlEntry(value);
    if (!entry) return "";
    return element == 0 ? MENU_GeneralText(entry->nameText) : BindingText(entry);
}

int32_t ControlRow(UIDynamicList*, UIListTextRow* row, int32_t code) {
    ControlBindingEntry* entry = MENU_GetControlEntry(row->value);
    if (!entry) return 0;
    if (code == NAV_ACCEPT) {
        // The selection keeps the row while the capture page gets the control number: row 0
        // selects 0 but captures control 19.
        MENU_SelectControl(row->value);
        MENU_SetCaptureControl(entry->control);
        UI_PushScreen(kKeyCaptureScreen, 0);
        return code;
    }
    if (code == NAV_DELETE) {
        // The last binding in use goes.
        if (ControllerMapping* mapping = Mapping()) {
            // Runs down from the last slot BindingText may read and stops after one removal, so of
            // bindings A and B only B goes.
            for (int32_t j = ControllerMapping::kBindingsPerButton - 2; j >= 0; --j) {
                const BindingEntry* binding = mapping->GetBinding(entry->control, j);
                if (!binding) continue;
                mapping->RemoveBinding(entry->control, binding->raw);
                break;
            }
        }
        MENU_SelectControl(row->value);
        MENU_SetBindingsChanged(true);
        return code;
    }
    return 0;
}

int32_t ControlRowKey(UIDynamicList* list, int32_t row) {
    const UIListTextRow* r = list->TextRow(row);
    // Row values start at 0, so -1 cannot be mistaken for a control's row.
    return r ? r->value : -1;
}

bool SameControl(int32_t a, int32_t b) {
    return a == b;
}

// Reading clears the flag, so one change is reported to the list once.
bool TakeBindingsChanged(UIDynamicList*) {
    const bool changed = s_bindingsChanged;
    s_bindingsChanged = false;
    return changed;
}

}  // namespace

// --- Input device ----------------------------------------------------------------

void MENU_InitInputDevice() {
    TRACE_NoteCall("MENU_InitInputDevice");
    s_chosen = 0;
    uint8_t identity[kIdentitySize];
    bool found = false;
    for (int32_t i = 0; i < INPUT_GetDeviceCount() && !found; ++i) {
        if (!StoredTextNames(INPUT_GetDevice(i)->identity)) continue;
        // Copied out because selecting lists the devices again, and the record behind this pointer
        // may not survive that.
        memcpy(identity, INPUT_GetDevice(i)->identity, kIdentitySize);
        found = true;
    }
    // Selecting lists the devices again: the device is found anew after it.
    INPUT_SelectPad(found, found ? identity : nullptr);
    // Asks the input layer what is really in use: a pad that was found but could not be selected
    // gives null here and is treated as no device.
    const uint8_t* selected = found ? SelectedIdentity() : nullptr;
    if (selected) {
        s_chosen = DeviceNumberOf(selected);
        StoreIdentity(selected);
        ShowDeviceName(INPUT_GetDevice(s_chosen - 1));
    } else {
        s_chosen = 0;
        if (found) INPUT_SelectPad(false, nullptr);
        // This replaces the stored identity, so a pad absent now is not matched by a later call
        // until it is chosen again.
        StoreText(kDisabled);
        ShowNoDevice();
    }
    s_deviceInitialised = true;
}

// n counts from 1, with 0 for none. With select false the input layer is left as it is, and only
// the settings, texts, bindings and presets follow it.
void MENU_ChooseInputDevice(int32_t n, bool select) {
    if (n == s_chosen) return;
    // The old device's bindings are saved before anything changes. They are loaded again only once
    // the new identity text is stored, and the presets come last because matching them reads the
    // loaded mapping.
    PAD_SaveKeyBindings();
    g_pcSettings.Gamepad[0] = 0;
    const InputDeviceInfo* device = n > 0 ? INPUT_GetDevice(n - 1) : nullptr;
    if (device) {
        uint8_t identity[kIdentitySize];
        memcpy(identity, device->identity, kIdentitySize);
        if (select) INPUT_SelectPad(true, identity);
        if (const uint8_t* selected = SelectedIdentity()) {
            StoreIdentity(selected);
            // Selecting may reorder the device list, so the number is looked up again by identity;
            // n serves only when the identity is not listed.
            const int32_t number = DeviceNumberOf(selected);
            ShowDeviceName(INPUT_GetDevice(number - 1));
            s_chosen = number > 0 ? number : n;
            PAD_LoadKeyBindings();
            MENU_BuildStickPresets();
            return;
        }
    }
    if (select) INPUT_SelectPad(false, nullptr);
    StoreText(kDisabled);
    ShowNoDevice();
    // A device that could not be selected is not chosen either.
    s_chosen = 0;
    PAD_LoadKeyBindings();
    MENU_BuildStickPresets();
}

// Brings the menu's choice in line with the pad the input layer is using, hence select false: the
// pad itself must not be selected again.
void MENU_RestoreInputDevice() {
    if (const uint8_t* selected = SelectedIdentity()) {
        uint8_t identity[kIdentitySize];
        memcpy(identity, selected, kIdentitySize);
        const int32_t number = DeviceNumberOf(identity);
        if (number != s_chosen) {
            MENU_ChooseInputDevice(number, false);
        } else if (number > 0) {
            ShowDeviceName(INPUT_GetDevice(number - 1));
        }
        return;
    }
    if (s_chosen != 0) MENU_ChooseInputDevice(0, false);
}

int32_t MENU_GetChosenInputDevice() {
    return s_chosen;
}

void MENU_RefreshInputTexts() {
    if (!s_deviceInitialised) return;
    // Rebuilding the presets sets the index from the mapping, so the player's index is kept here,
    // put back if still in range, and then bound by MENU_ApplyStickPreset.
    const int32_t index = s_presetIndex;
    MENU_InitInputDevice();
    MENU_BuildStickPresets();
    if (index >= 0 && index < s_presetCount) s_presetIndex = index;
    MENU_ApplyStickPreset();
}

// --- Stick presets -------------------------------------------------------------

void MENU_BuildStickPresets() {
    TRACE_NoteCall("MENU_BuildStickPresets");
    memset(s_presets, 0, sizeof s_presets);
    s_presets[0].firstSource = 0;
    s_presets[0].secondSource = 0;
    snprintf(s_presets[0].name, kStickPresetNameSize, "%s", MENU_GeneralText(kNoDeviceText));
    s_presetCount = 1;
    // Every ordered pair of two different usable axes becomes a preset: axes A, B and C give AB,
    // AC, BA, BC, CA and CB, which with slot 0 makes 7.
    for (int32_t i = kFirstStickSource; i <= kLastStickSource; ++i) {
        if (!SourceUsable(i)) continue;
        for (int32_t j = kFirstStickSource; j <= kLastStickSource; ++j) {
            if (j == i || !SourceUsable(j)) continue;
            // Leaves only the inner loop; the outer one runs on, but this test stops each further
            // pair before it is written.
            if (s_presetCount >= kMaxStickPresets) break;
            StickPreset& preset = s_presets[s_presetCount++];
            preset.firstSource = i;
            preset.secondSource = j;
            AppendPart(preset.name, SourceName(i));
            AppendPart(preset.name, " & ");
            AppendPart(preset.name, SourceName(j));
        }
    }
    // Without a device the pairs stay in the array but out of reach. This must precede the
    // matching below, which searches s_presetCount slots.
    if (s_chosen == 0) s_presetCount = 1;
    MENU_FindStickPreset();
}

// Carries the mapping's state into the menu: preset index, invert variables and shown name.
// MENU_ApplyStickPreset goes the other way.
void MENU_FindStickPreset() {
    s_presetIndex = MatchingPreset();
    ControllerMapping* mapping = Mapping();
    GAMEVAR_Set(kMoveInvertVariable, mapping && mapping->GetInverted(kMoveControl) ? 1.0f : 0.0f, false);
    GAMEVAR_Set(kCameraInvertVariable, mapping && mapping->GetInverted(kCameraControl) ? 1.0f : 0.0f, false);
    UI_SetTextSlot(kStickPresetSlot, s_presets[s_presetIndex].name);
}

void MENU_ApplyStickPreset() {
    ControllerMapping* mapping = Mapping();
    // Unbinds what the mapping holds now rather than s_presetIndex, which may already point at the
    // preset about to be bound.
    UnbindPreset(mapping, s_presets[MatchingPreset()]);
    if (s_presetIndex < 0 || s_presetIndex >= s_presetCount) s_presetIndex = 0;
    // Preset 0 binds nothing.
    if (s_presetIndex != 0) BindPreset(mapping, s_presets[s_presetIndex]);
    UI_SetTextSlot(kStickPresetSlot, s_presets[s_presetIndex].name);
}

int32_t MENU_GetStickPresetCount() {
    return s_presetCount;
}

int32_t MENU_GetStickPresetIndex() {
    return s_presetIndex;
}

const StickPreset* MENU_GetStickPreset(int32_t i) {
    return i >= 0 && i < s_presetCount ? &s_presets[i] : nullptr;
}

// --- Bindable controls ---------------------------------------------------------

ControlBindingEntry* MENU_GetControlEntry(int32_t i) {
    BuildEntries();
    return i >= 0 && i < kBindableControls ? &s_entries[i] : nullptr;
}

ControlBindingEntry* MENU_GetSelectedControlEntry() {
    // The stored row is not checked when set, so an index out of range shows up here as null.
    return MENU_GetControlEntry(s_selectedControl);
}

void MENU_SelectControl(int32_t i) {
    s_selectedControl = i;
}

void MENU_SetBindingsChanged(bool changed) {
    s_bindingsChanged = changed;
}

bool MENU_HaveBindingsChanged() {
    return s_bindingsChanged;
}

// --- Rows ----------------------------------------------------------------------

int32_t MENU_ActionControlDefaults(UIPage* page, void* item, int32_t, const char*, int32_t code) {
    if (code != NAV_ACCEPT) return 0;
    if (ControllerMapping* mapping = Mapping()) {
        mapping->Reset();
        mapping->SetDefaults();
    }
    for (int32_t variable : kResetVariables) GAMEVAR_Set(variable, 0.0f, true);
    GAMEVAR_Set(kMouseSensitivityVariable, kDefaultMouseSensitivity, true);
    // The defaults have replaced the mapping's sources, so the preset the menu still has selected
    // is bound again on top of them.
    MENU_ApplyStickPreset();
    MENU_SetBindingsChanged(true);
    // Without a page the reset itself is complete; only leaving the page and refilling its list
    // are skipped.
    if (!page) return 0;
    MENU_LeaveWithConfirm(page);
    // The bindings list shows the defaults at once.
    UIPageItem* pageItem = static_cast<UIPageItem*>(item);
    UIPage* sub = pageItem ? pageItem->subPage.Get() : nullptr;
    UIDynamicList* list = sub && sub->itemCount > 0 && sub->Item(0) ? sub->Item(0)->list.Get() : nullptr;
    if (list) {
        list->Activate();
        list->Refill();
        list->Deactivate();
    }
    return 0;
}

int32_t MENU_ActionStickPreset(UIPage*, void*, int32_t, const char*, int32_t code) {
    if (code != NAV_LEFT && code != NAV_RIGHT && code != NAV_ACCEPT) return 0;
    if (s_presetCount <= 0) return 0;
    // Left steps back, right and accept step forward, both wrapping: with 7 presets, left from 0
    // gives 6 and right from 6 gives 0.
    int32_t next = s_presetIndex;
    if (code == NAV_LEFT)
        next = next <= 0 ? s_presetCount - 1 : next - 1;
    else
        next = next + 1 >= s_presetCount ? 0 : next + 1;
    if (next != s_presetIndex) {
        ControllerMapping* mapping = Mapping();
        // The old pair must go before the new one is added: moving from A & B to A & C the other
        // way round would remove the A just bound.
        if (s_presetIndex >= 0 && s_presetIndex < s_presetCount) UnbindPreset(mapping, s_presets[s_presetIndex]);
        s_presetIndex = next;
        if (next != 0) BindPreset(mapping, s_presets[next]);
        UI_SetTextSlot(kStickPresetSlot, s_presets[next].name);
    }
    return 0;
}

int32_t MENU_ActionInputDevice(UIPage*, void*, int32_t, const char*, int32_t code) {
    if (code != NAV_LEFT && code != NAV_RIGHT && code != NAV_ACCEPT) return 0;
    const int32_t devices = INPUT_GetDeviceCount();
    // The choices run from 0 (none) to the device count: with two devices, right goes 0, 1, 2, 0
    // and left from 0 gives 2.
    int32_t next;
    if (code == NAV_LEFT)
        next = s_chosen <= 0 ? devices : s_chosen - 1;
    else
        next = s_chosen >= devices ? 0 : s_chosen + 1;
    MENU_ChooseInputDevice(next, true);
    return 0;
}

// Besides answering, this refreshes the device name slot. The answer is 1 only when there is a
// real axis pair beyond slot 0.
uint32_t MENU_ConditionStickPresets(int32_t) {
    if (s_chosen > 0 && s_chosen <= INPUT_GetDeviceCount())
        ShowDeviceName(INPUT_GetDevice(s_chosen - 1));
    else
        ShowNoDevice();
    return s_presetCount > 1 ? 1u : 0u;
}

bool MENU_FillControlBindings(UIDynamicList* list, UIPage* page) {
    // Each row's value is its index i, which ControlRowKey returns as the key and the row
    // callbacks turn back into an entry.
    if (!list->Begin(kBindableControls, page, ControlRowKey, SameControl, TakeBindingsChanged)) return false;
    for (int32_t i = 0; i < kBindableControls; ++i)
        if (!list->AddTextRow(ControlRow, i, ControlRowText, nullptr)) return false;
    return true;
}
