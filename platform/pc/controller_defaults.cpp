// The built-in bindings: the keyboard and mouse set, and the pad set chosen
// by the name of the pad in use.
#include <cstring>

#include "platform/pc/controller_mapping.h"
#include "platform/pc/input_devices.h"

namespace {

// Combined inputs (keyboard keys are 128 + scan code).
constexpr int32_t kKeyRight = 128 + 0xCD;
constexpr int32_t kKeyLeft = 128 + 0xCB;
constexpr int32_t kKeyDown = 128 + 0xD0;
constexpr int32_t kKeyUp = 128 + 0xC8;

// The raw number of a key is its scan code plus 128, so {10, 129} binds logical button 10 to scan
// code 1.
struct KeyDefault {
    int32_t logical;
    int32_t raw;
};
// Several keys of one logical button keep their order.
const KeyDefault kKeyDefaults[] = {
    {0, 146},  {1, 144},  {2, 170},  {3, 185},  {4, 97},   {4, 162},  {5, 96},   {5, 163},
    {6, 164},  {7, 157},  {8, 144},  {9, 172},  {10, 129}, {11, 143}, {12, 176}, {13, 175},
    {14, 202}, {15, 206}, {16, 160}, {17, 158}, {18, 159}, {19, 145}, {20, 147}, {21, 184},
};

// A pad with this name needs no table: its buttons and axes map in plain sequence.
constexpr char kPadLayoutName[] = "Xbox 360 Controller";
// The same pad read as a joystick.
constexpr char kPadAsJoystickName[] = "028e045e-0000-0000-0000-504944564944";

// Known joysticks: raw pad buttons for logical buttons 0-15 (-1 unbound) and
// the camera axes.
struct KnownPad {
    // Compared as a whole with the manager's name for the pad, so a partial match does not count.
    const char* name;
    int32_t buttons[16];
    int32_t axis2, axis3;
};
const KnownPad kKnownPads[] = {
    {"ff0c06a3-0000-0000-0000-504944564944",
     {65, 64, 67, 66, 70, 71, 68, 69, 72, 73, 75, 74, 76, 78, 79, 77}, 10, 11},
    {"88660925-0000-0000-0000-504944564944",
     {64, 67, 65, 66, 70, 71, 68, 69, 74, 75, 72, 73, 76, 78, 79, 77}, 11, 10},
    {"06676666-0000-0000-0000-504944564944",
     {64, 67, 65, 66, 70, 71, 68, 69, 74, 75, 72, 73, 76, 78, 79, 77}, 10, 11},
    {"010906a3-0000-0000-0000-504944564944",
     {65, 64, 67, 66, 70, 71, 68, 69, 72, 73, 75, 74, 76, 78, 79, 77}, 11, 10},
    {"00010e8f-0000-0000-0000-504944564944",
     {64, 67, 65, 66, 70, 71, 68, 69, 74, 75, 72, 73, 80, 82, 83, 81}, 11, 10},
};
// Logical buttons 6 and 8 get no pad binding in this layout.
const int32_t kPadAsJoystickButtons[16] = {67, 66, 65, 64, 68, 69, -1, 72, -1, 73, 71, 70, 74, 76, 77, 75};

}  // namespace

// Appends to the lists without emptying them, so Reset has to come first or the stick and the
// bindings are added a second time. Keys go in before pad buttons, which keeps a key as the first
// binding, the one GetButtonName reports. Buttons 4 and 5 have two keys each, so a pad button
// fills their third and last place.
void ControllerMapping::SetDefaults() {
    AddDigitalStick(0, 1, 16, 17, 18, 19, 20, 21);
    AddBinding(16, kKeyRight, false, true);
    AddBinding(17, kKeyLeft, false, true);
    AddBinding(18, kKeyDown, false, true);
    AddBinding(19, kKeyUp, false, true);
    for (const KeyDefault& k : kKeyDefaults) AddBinding(k.logical, k.raw, false, false);
    SetPadDefaults();
}

// The first matching name decides and the rest is skipped; a pad named "Unknown" adds nothing.
void ControllerMapping::SetPadDefaults() {
    const char* name = m_manager->GetName();
    auto padButtons = [this](const int32_t* raws) {
        for (int32_t b = 0; b < 16; ++b)
            if (raws[b] >= 0) AddBinding(b, raws[b], true, false);
    };
    if (strcmp(name, "Unknown") == 0) return;
    if (strcmp(name, kPadLayoutName) == 0) {
        for (int32_t b = 0; b < 16; ++b) AddBinding(b, 64 + b, true, false);
        // Logical axes 0 to 3 take combined axes 8 to 11.
        for (int32_t a = 0; a < 4; ++a) AddAxisSource(a, uint32_t(8 + a));
        return;
    }
    if (strcmp(name, kPadAsJoystickName) == 0) {
        padButtons(kPadAsJoystickButtons);
        AddAxisSource(0, 8);
        AddAxisSource(1, 9);
        AddAxisSource(2, 11);
        AddAxisSource(3, 12);
        // Only this layout touches the inversion flags; the others leave them as they stand.
        SetInverted(2, false);
        SetInverted(3, true);
        return;
    }
    for (const KnownPad& pad : kKnownPads) {
        if (strcmp(name, pad.name) != 0) continue;
        padButtons(pad.buttons);
        AddAxisSource(0, 8);
        AddAxisSource(1, 9);
        AddAxisSource(2, uint32_t(pad.axis2));
        AddAxisSource(3, uint32_t(pad.axis3));
        return;
    }
    // For a pad in no table, a button is bound only if the manager has a name for it, and only the
    // first two axes get a source.
    for (int32_t b = 0; b < 16; ++b)
        if (m_manager->GetButtonName(64 + b)) AddBinding(b, 64 + b, true, false);
    AddAxisSource(0, 8);
    AddAxisSource(1, 9);
}
