#pragma once
#include <cstdint>

struct UIDynamicList;
struct UIPage;

// The state behind the controls screens: the chosen input device and the
// text kept for the "Gamepad" setting, the stick presets (which two analog
// sources steer movement and the camera) and the 21 bindable controls with
// the texts of their bindings.

constexpr int32_t kMaxStickPresets = 64;
constexpr uint32_t kStickPresetNameSize = 64;
constexpr int32_t kBindableControls = 21;
constexpr uint32_t kBindingTextSize = 64;

// The controls the presets assign sources to, the analog sources offered,
// and the game variables holding their inversion.
constexpr int32_t kMoveControl = 2;
constexpr int32_t kCameraControl = 3;
constexpr int32_t kFirstStickSource = 10;
constexpr int32_t kLastStickSource = 15;
constexpr int32_t kMoveInvertVariable = 505;
constexpr int32_t kCameraInvertVariable = 506;
// Text slots: the preset in use and the chosen device.
constexpr int32_t kStickPresetSlot = 16;
constexpr int32_t kInputDeviceSlot = 31;
// The key capture screen the bindings list opens.
constexpr int32_t kKeyCaptureScreen = 24;

struct StickPreset {
    int32_t firstSource;   // bound to the movement control
    int32_t secondSource;  // bound to the camera control
    char name[kStickPresetNameSize];
};
static_assert(sizeof(StickPreset) == 72);

struct ControlBindingEntry {
    int32_t control;
    int16_t nameText;  // general text number of its name
    uint16_t unused;
    char bindings[kBindingTextSize];
};
static_assert(sizeof(ControlBindingEntry) == 72);

// --- Input device ----------------------------------------------------------------
// The attached device whose identity text equals the stored "Gamepad" text
// (padded or not) becomes the selected one; otherwise none, "Disabled".
void MENU_InitInputDevice();
// n: 0 none, k device k - 1. select: the input layer selects it too.
void MENU_ChooseInputDevice(int32_t n, bool select);
// After a device change: the device the input layer still uses is chosen
// again, or none when it uses none.
void MENU_RestoreInputDevice();
int32_t MENU_GetChosenInputDevice();
// After a language change: the device and preset texts again.
void MENU_RefreshInputTexts();

// --- Stick presets -------------------------------------------------------------
void MENU_BuildStickPresets();
void MENU_FindStickPreset();
void MENU_ApplyStickPreset();
int32_t MENU_GetStickPresetCount();
int32_t MENU_GetStickPresetIndex();
const StickPreset* MENU_GetStickPreset(int32_t i);

// --- Bindable controls ---------------------------------------------------------
// Entry i (0 to 20), null outside.
ControlBindingEntry* MENU_GetControlEntry(int32_t i);
ControlBindingEntry* MENU_GetSelectedControlEntry();
void MENU_SelectControl(int32_t i);
void MENU_SetBindingsChanged(bool changed);
bool MENU_HaveBindingsChanged();

// Action rows 54 (defaults), 56 (stick preset) and 57 (input device), and
// condition 95: the chosen device's name into its text slot, true when more
// than one stick preset is offered.
int32_t MENU_ActionControlDefaults(UIPage* page, void* item, int32_t parameter, const char* text, int32_t code);
int32_t MENU_ActionStickPreset(UIPage* page, void* item, int32_t parameter, const char* text, int32_t code);
int32_t MENU_ActionInputDevice(UIPage* page, void* item, int32_t parameter, const char* text, int32_t code);
uint32_t MENU_ConditionStickPresets(int32_t argument);

// List filler 12: one text row per bindable control.
bool MENU_FillControlBindings(UIDynamicList* list, UIPage* page);
