// Key bindings in the settings, and the control names from the localized
// texts.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/general_data.h"
#include "core/memory/ptr32.h"
#include "core/trace/call_record.h"
#include "platform/host/registry.h"
#include "platform/pc/controllers.h"
#include "platform/pc/di_joystick.h"
#include "platform/pc/input_devices.h"
#include "platform/pc/settings.h"
#include "ui/localization.h"

namespace {

constexpr uint32_t kTextSize = 256;
constexpr char kInverted[] = "Inverted";
constexpr char kPadLayoutName[] = "Xbox 360 Controller";

// A whole decimal number not below 0; -1 otherwise.
int32_t ParseIndex(const char* text) {
    // An empty text is turned away first, because strtol would stop at once on the closing zero
    // and the text would pass as 0. Anything left after the digits also gives -1, so "12" gives 12
    // while "12x" and "Inverted" give -1. The callers use this to tell button values from the
    // others under the same key.
    if (!*text) return -1;
    char* end = nullptr;
    const long n = strtol(text, &end, 10);
    if (*end != 0 || n < 0 || n > 0x7FFFFFFF) return -1;
    return int32_t(n);
}

// Calls fn for every decimal number of a comma-separated list.
template <class Fn>
void ForEachNumber(const char* text, Fn fn) {
    const char* p = text;
    while (*p) {
        char* end = nullptr;
        const long n = strtol(p, &end, 10);
        // With no number at p, strtol leaves end at p, so one character is skipped by hand. This
        // steps over the commas and keeps the loop from standing still on stray text: "12,,7"
        // gives 12 and 7.
        if (end == p) {
            ++p;
            continue;
        }
        if (n >= 0 && n <= 0x7FFFFFFF) fn(int32_t(n));
        p = end;
    }
}

// Every value of a key: its name and its text.
template <class Fn>
void ForEachValue(HostRegKey key, Fn fn) {
    char name[kTextSize];
    char text[kTextSize];
    HostRegType type;
    for (uint32_t i = 0; HOST_RegEnumValue(key, i, name, sizeof name, &type); ++i) {
        // A value that is not a string or cannot be read still reaches fn, with an empty text. In
        // loading, its name alone is then enough to clear the defaults of that control.
        if (type != HOST_REG_STRING || !HOST_RegReadString(key, name, text, sizeof text)) text[0] = 0;
        fn(name, text);
    }
}

void DeviceKeyPath(char* out, size_t size, const char* padName) {
    snprintf(out, size, "%s\\%s", PC_INPUT_KEY, padName);
}

// The pad's own key, also under the name older settings stored it with.
HostRegKey OpenDeviceKey(const char* padName) {
    char path[512];
    DeviceKeyPath(path, sizeof path, padName);
    HostRegKey key = HOST_RegOpenKey(HOST_REG_CURRENT_USER, path);
    char unpadded[37];
    if (!key && INPUT_UnpaddedProductName(padName, unpadded)) {
        DeviceKeyPath(path, sizeof path, unpadded);
        key = HOST_RegOpenKey(HOST_REG_CURRENT_USER, path);
    }
    return key;
}

// Takes one kind of binding off a button: those with the device flag or those without it. Fixed
// bindings stay in both cases. n moves on only past a kept entry, since after a removal the next
// entry is expected at the same n.
void RemoveButtonBindings(ControllerMapping* m, int32_t button, bool deviceOnes) {
    for (int32_t n = 0;;) {
        const BindingEntry* entry = m->GetBinding(button, n);
        if (!entry) return;
        const bool remove = deviceOnes ? (entry->device && !entry->fixed) : (!entry->device && !entry->fixed);
        if (remove)
            m->RemoveBinding(button, entry->raw);
        else
            ++n;
    }
}

// Adds n to a comma-separated list in place, so 158 and then 159 give "158,159". The text must
// already be zero-terminated, as its length decides both the place to write and whether a comma is
// needed.
void Append(char* text, size_t size, int32_t n) {
    const size_t length = strlen(text);
    snprintf(text + length, size - length, length ? ",%d" : "%d", n);
}

}  // namespace

// Writes the bindings of controller 0 as text. Bindings without the device flag go to the common
// key and are shared by all pads, while device bindings, axis sources and inversions go to a key
// below it named after the pad.
void PAD_SaveKeyBindings() {
    TRACE_NoteCall("PAD_SaveKeyBindings");
    ControllerMapping* m = PAD_GetMapping(0);
    if (!m) return;
    char path[512];
    DeviceKeyPath(path, sizeof path, m->GetName());
    const HostRegKey common = HOST_RegCreateKey(HOST_REG_CURRENT_USER, PC_INPUT_KEY);
    const HostRegKey device = HOST_RegCreateKey(HOST_REG_CURRENT_USER, path);
    char name[16];
    for (int32_t b = 0; b < m->GetButtonCount(); ++b) {
        char own[kTextSize] = "";
        char pad[kTextSize] = "";
        for (int32_t n = 0; const BindingEntry* entry = m->GetBinding(b, n); ++n) {
            // Fixed bindings are not stored: SetDefaults runs before each load, and the removal
            // passes there leave fixed entries alone.
            if (entry->fixed) continue;
            Append(entry->device ? pad : own, kTextSize, entry->raw);
        }
        snprintf(name, sizeof name, "%d", b);
        // An empty list is written too. Loading removes the defaults of a button only when its
        // value exists, so a missing value would bring back bindings the player had cleared.
        if (common) HOST_RegWriteString(common, name, own);
        if (device) HOST_RegWriteString(device, name, pad);
    }
    char inverted[kTextSize] = "";
    for (int32_t a = 0; a < m->GetAxisCount(); ++a) {
        char sources[kTextSize] = "";
        for (int32_t n = 0; n < ControllerMapping::kSourcesPerAxis; ++n) {
            const int64_t source = m->GetAxisSourceAt(a, n);
            if (source < 0) break;
            // Pair and stick sources are left out of the text, and loading in turn leaves them in
            // place when it clears an axis.
            if ((source & (kAxisSourcePair | kAxisSourceStickX)) == 0) Append(sources, kTextSize, int32_t(source));
        }
        // The letter keeps axis 3, stored as "A3", apart from button 3, stored as "3" in the same
        // device key.
        snprintf(name, sizeof name, "A%d", a);
        if (device) HOST_RegWriteString(device, name, sources);
        if (m->GetInverted(a)) Append(inverted, kTextSize, a);
    }
    if (device) HOST_RegWriteString(device, kInverted, inverted);
    if (device) HOST_RegCloseKey(device);
    if (common) HOST_RegCloseKey(common);
}

// Rebuilds the mapping of controller 0 from the defaults, then lets each stored value replace the
// defaults of its own control. Controls without a stored value keep their defaults, and so does
// everything when the common key cannot be opened.
void PAD_LoadKeyBindings() {
    TRACE_NoteCall("PAD_LoadKeyBindings");
    ControllerMapping* m = PAD_GetMapping(0);
    if (!m) return;
    m->Reset();
    m->SetDefaults();
    const int32_t buttons = m->GetButtonCount();
    const int32_t axes = m->GetAxisCount();
    const HostRegKey common = HOST_RegOpenKey(HOST_REG_CURRENT_USER, PC_INPUT_KEY);
    if (common) {
        const HostRegKey device = OpenDeviceKey(m->GetName());
        // Both keys are gone through twice: first to remove defaults, then to add what is stored.
        // Removal is given only a raw number, so it has to be finished before stored bindings,
        // perhaps with the same number, come in.
        ForEachValue(common, [&](const char* name, const char*) {
            const int32_t b = ParseIndex(name);
            if (b >= 0 && b < buttons) RemoveButtonBindings(m, b, false);
        });
        if (device) {
            ForEachValue(device, [&](const char* name, const char*) {
                if (name[0] == 'A') {
                    const int32_t a = ParseIndex(name + 1);
                    if (a < 0 || a >= axes) return;
                    for (int32_t n = 0; n < ControllerMapping::kSourcesPerAxis;) {
                        const int64_t source = m->GetAxisSourceAt(a, n);
                        if (source < 0) break;
                        if ((source & (kAxisSourcePair | kAxisSourceStickX)) == 0)
                            m->RemoveAxisSource(a, uint32_t(source));
                        else
                            ++n;
                    }
                } else if (strcmp(name, kInverted) == 0) {
                    // The stored list names only the inverted axes, so all are set back first. An
                    // empty list therefore means that no axis is inverted.
                    for (int32_t a = 0; a < axes; ++a) m->SetInverted(a, false);
                } else {
                    const int32_t b = ParseIndex(name);
                    if (b >= 0 && b < buttons) RemoveButtonBindings(m, b, true);
                }
            });
        }
        ForEachValue(common, [&](const char* name, const char* text) {
            const int32_t b = ParseIndex(name);
            if (b < 0 || b >= buttons) return;
            ForEachNumber(text, [&](int32_t raw) {
                // ForEachNumber has already dropped negative numbers, so the upper bound is the
                // only check left. The binding is added as not fixed, which lets the next save
                // write it and the next load replace it.
                if (raw < buttons) m->AddBinding(b, raw, false, false);
            });
        });
        if (device) {
            ForEachValue(device, [&](const char* name, const char* text) {
                if (name[0] == 'A') {
                    const int32_t a = ParseIndex(name + 1);
                    if (a < 0 || a >= axes) return;
                    ForEachNumber(text, [&](int32_t source) {
                        if (source < axes) m->AddAxisSource(a, uint32_t(source));
                    });
                } else if (strcmp(name, kInverted) == 0) {
                    ForEachNumber(text, [&](int32_t a) {
                        if (a < axes) m->SetInverted(a, true);
                    });
                } else {
                    const int32_t b = ParseIndex(name);
                    if (b < 0 || b >= buttons) return;
                    ForEachNumber(text, [&](int32_t raw) {
                        if (raw < buttons) m->AddBinding(b, raw, true, false);
                    });
                }
            });
            HOST_RegCloseKey(device);
        }
        HOST_RegCloseKey(common);
    }
    // Runs even when nothing was stored, since the names depend on the texts and the pad, not on
    // the bindings.
    PAD_ApplyControlNames();
}

void PAD_ApplyControlNames() {
    TRACE_NoteCall("PAD_ApplyControlNames");
    PCInputManager* manager = INPUT_GetManager();
    if (!manager || !g_generalGameData) return;
    const uint8_t* block = reinterpret_cast<const Ptr32<const uint8_t>*>(g_generalGameData + kGeneralTextNumbersOffset)->Get();
    if (!block) return;
    // The block holds 16-bit text numbers, and offset counts bytes into it. That is why
    // neighbouring controls below lie 2 apart. memcpy reads the number without asking for an
    // aligned address.
    auto text = [block](uint32_t offset) {
        uint16_t number;
        memcpy(&number, block + offset, sizeof number);
        return LOCALS_GetText(number);
    };
    manager->SetButtonName(96, text(574));
    manager->SetButtonName(97, text(576));
    manager->SetButtonName(98, text(578));
    INPUT_SetPadBaseName(text(724));
    // The names from here on fit only the gamepad layout, so a pad with another name, or no pad,
    // keeps its own control names.
    if (strcmp(manager->GetName(), kPadLayoutName) != 0) return;
    // The first four pad buttons take their texts in swapped pairs, so they cannot join the loop
    // below. From button 68 the order is straight: 68 reads offset 692 and 79 reads 714.
    manager->SetButtonName(64, text(686));
    manager->SetButtonName(65, text(684));
    manager->SetButtonName(66, text(690));
    manager->SetButtonName(67, text(688));
    for (int32_t b = 68; b <= 79; ++b) manager->SetButtonName(b, text(692 + 2 * uint32_t(b - 68)));
    for (int32_t a = 8; a <= 11; ++a) manager->SetAxisName(a, text(716 + 2 * uint32_t(a - 8)));
}
