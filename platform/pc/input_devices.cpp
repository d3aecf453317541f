/*
 * Merges one pad, one mouse and one keyboard into a single device whose buttons and axes occupy
 * fixed ranges of one numbering. INPUT_Init creates the manager, enumeration lists the pads and
 * opens the devices, and each Read gathers their events, shifts the indices and reports zeros for
 * what is absent. A 16-byte preferred identity decides which listed pad is opened and carries that
 * choice into the next enumeration. Functions that need the manager return early while there is
 * none.
 */
#include "platform/pc/input_devices.h"

#include <cstdio>
#include <cstring>

#include "core/util/utf8_string.h"
#include "platform/host/host.h"
#include "platform/host/input.h"
#include "platform/pc/controllers.h"
#include "platform/pc/di_joystick.h"
#include "platform/pc/di_keyboard.h"
#include "platform/pc/di_mouse.h"
#include "platform/pc/settings.h"
#include "platform/pc/xinput_pad.h"

namespace {

// Buttons 64 to 95 belong to the pad, 96 to 127 to the mouse, and 128 upwards to the keyboard.
// Axes run the same way: 8 to 15, 16 to 19, and from 20. The spans must match the gaps between the
// bases, or the silence written for an absent device would spill into its neighbour's range.
constexpr int32_t kPadButtonBase = 64;
constexpr int32_t kMouseButtonBase = 96;
constexpr int32_t kKeyboardButtonBase = 128;
constexpr int32_t kPadAxisBase = 8;
constexpr int32_t kMouseAxisBase = 16;
constexpr int32_t kKeyboardAxisBase = 20;
constexpr int32_t kPadButtonSpan = 32;
constexpr int32_t kPadAxisSpan = 8;
constexpr int32_t kMouseAxisSpan = 4;
constexpr uint32_t kConnectionCheckMs = 500;
constexpr int32_t kIdentitySize = 16;
constexpr char kXInputTag[8] = {'X', 'I', 'n', 'p', 'u', 't', 0, 0};
constexpr int32_t kMaxListedDevices = 64;

HostInput* s_host;
PCInputManager* s_manager;
bool s_xinputAvailable;
uint32_t s_lastConnectionCheck;
// Null until INPUT_SetPadBaseName is called; XInputName then falls back to its built-in text.
Utf8String* s_padBaseName;
// A rescan found no pad left after one was in use; the next rescan that
// lists a pad again clears it.
bool s_padLost;

HostInput* Host() {
    return s_host ? s_host : HOST_GetSystemInput();
}

// Bytes 0 to 3 hold the user index, 4 to 7 stay zero and 8 to 15 hold the tag. Identities are
// compared over all 16 bytes, so the unused ones must be cleared for two identities of the same
// pad to match.
void MakeXInputIdentity(int32_t userIndex, uint8_t identity[kIdentitySize]) {
    memset(identity, 0, kIdentitySize);
    memcpy(identity, &userIndex, sizeof userIndex);
    memcpy(identity + 8, kXInputTag, sizeof kXInputTag);
}

int32_t XInputUserIndex(const uint8_t* identity) {
    int32_t userIndex;
    memcpy(&userIndex, identity, sizeof userIndex);
    return userIndex;
}

// The caller owns the returned string. Users count from 0 but are shown from 1, so user 0 without
// a base name becomes "Xbox 360 Controller - 1".
Utf8String* XInputName(int32_t userIndex) {
    Utf8String* name = new Utf8String();
    name->AppendFormat(128, "%s - %d", s_padBaseName ? s_padBaseName->CStr() : "Xbox 360 Controller", userIndex + 1);
    return name;
}

// Offsets a sub-device's events into the combined numbering.
void Rebase(InputEvent* events, int32_t count, int32_t buttonBase, int32_t axisBase, bool silenceButtons) {
    for (int32_t i = 0; i < count; ++i) {
        if (events[i].type == INPUT_EVENT_BUTTON) {
            // For example, the pad's button 3 becomes 67 and its axis 2 becomes 10.
            events[i].index += buttonBase;
            // The event is kept with value 0 instead of being removed, so a silenced button reads
            // as released. Axis events pass unchanged.
            if (silenceButtons) events[i].value = 0.0f;
        } else {
            events[i].index += axisBase;
        }
    }
}

void AddSilence(InputEventWriter& out, int32_t type, int32_t first, int32_t count, uint32_t time) {
    for (int32_t i = 0; i < count; ++i) out.Add(type, first + i, time, 0.0f);
}

}  // namespace

// --- PCInputManager -------------------------------------------------------------

PCInputManager::PCInputManager(HostInput* host) : m_host(host) {}

PCInputManager::~PCInputManager() {
    for (int32_t i = 0; i < m_buttonOverrideCount; ++i) delete m_buttonOverrides[i];
    for (int32_t i = 0; i < m_axisOverrideCount; ++i) delete m_axisOverrides[i];
    delete[] m_buttonOverrides;
    delete[] m_axisOverrides;
    ClearDeviceList();
    delete[] m_devices;
    delete[] m_preferred;
    delete m_keyboard;
    delete m_mouse;
    delete m_pad;
}

// The list owns its name strings. The array itself is kept, so the next enumeration can fill it
// again without allocating.
void PCInputManager::ClearDeviceList() {
    for (int32_t i = 0; i < m_deviceCount; ++i) delete m_devices[i].name;
    m_deviceCount = 0;
}

// The bindings are saved while the pad still exists; INPUT_Enumerate loads them again once a pad
// is open.
void PCInputManager::DestroyPad() {
    if (!m_pad) return;
    PAD_SaveKeyBindings();
    delete m_pad;
    m_pad = nullptr;
}

// The counts include the keyboard's controls, so this has to run after the enumeration that opens
// the keyboard. Until then both counts are 0 and the name setters ignore every index.
void PCInputManager::AllocateNameOverrides() {
    m_buttonOverrideCount = GetButtonCount();
    m_axisOverrideCount = GetAxisCount();
    m_buttonOverrides = new Utf8String*[m_buttonOverrideCount]();
    m_axisOverrides = new Utf8String*[m_axisOverrideCount]();
}

const char* PCInputManager::GetName() {
    return m_pad ? m_pad->GetName() : "Unknown";
}

uint32_t PCInputManager::GetTime() {
    return m_keyboard ? m_keyboard->GetTime() : m_host->GetTickCount();
}

// This is the end of the numbering, not the number of controls present: it is 128 even without a
// keyboard, and a keyboard with 256 buttons makes it 384.
int32_t PCInputManager::GetButtonCount() {
    return (m_keyboard ? m_keyboard->GetButtonCount() : 0) + kKeyboardButtonBase;
}

int32_t PCInputManager::GetAxisCount() {
    return (m_keyboard ? m_keyboard->GetAxisCount() : 0) + kKeyboardAxisBase;
}

// An override wins over the device's own name. Buttons below 64 belong to no device here, so an
// override is the only name they can have.
const char* PCInputManager::GetButtonName(int32_t n) {
    if (n >= 0 && n < m_buttonOverrideCount && m_buttonOverrides[n]) return m_buttonOverrides[n]->CStr();
    if (n >= kPadButtonBase && n < kMouseButtonBase) return m_pad ? m_pad->GetButtonName(n - kPadButtonBase) : nullptr;
    if (n >= kMouseButtonBase && n < kKeyboardButtonBase)
        return m_mouse ? m_mouse->GetButtonName(n - kMouseButtonBase) : nullptr;
    if (n >= kKeyboardButtonBase) return m_keyboard ? m_keyboard->GetButtonName(n - kKeyboardButtonBase) : nullptr;
    return nullptr;
}

const char* PCInputManager::GetAxisName(int32_t n) {
    if (n >= 0 && n < m_axisOverrideCount && m_axisOverrides[n]) return m_axisOverrides[n]->CStr();
    if (n >= kPadAxisBase && n < kMouseAxisBase) return m_pad ? m_pad->GetAxisName(n - kPadAxisBase) : nullptr;
    if (n >= kMouseAxisBase && n < kKeyboardAxisBase) return m_mouse ? m_mouse->GetAxisName(n - kMouseAxisBase) : nullptr;
    if (n >= kKeyboardAxisBase) return m_keyboard ? m_keyboard->GetAxisName(n - kKeyboardAxisBase) : nullptr;
    return nullptr;
}

void PCInputManager::SetButtonName(int32_t n, const char* name) {
    if (n < 0 || n >= m_buttonOverrideCount) return;
    delete m_buttonOverrides[n];
    m_buttonOverrides[n] = name ? new Utf8String(name) : nullptr;
}

void PCInputManager::SetAxisName(int32_t n, const char* name) {
    if (n < 0 || n >= m_axisOverrideCount) return;
    delete m_axisOverrides[n];
    m_axisOverrides[n] = name ? new Utf8String(name) : nullptr;
}

int32_t PCInputManager::GetMotorCount() {
    return m_pad ? m_pad->GetMotorCount() : 0;
}

int32_t PCInputManager::GetRumbleKind() {
    return m_pad ? m_pad->GetRumbleKind() : 4;
}

void PCInputManager::SetMotor(int32_t motor, float level) {
    if (m_pad) m_pad->SetMotor(motor, level);
}

void PCInputManager::ApplyMotors() {
    if (m_pad) m_pad->ApplyMotors();
}

// The devices are read in turn into what is left of the buffer: pad, mouse, silence for the mouse,
// keyboard, silence for the pad. When the capacity runs out, the later ones are cut short or
// skipped, and the count never exceeds the capacity.
int32_t PCInputManager::Read(InputEvent* events, int32_t capacity, bool force) {
    int32_t n = 0;
    if (m_pad) {
        const int32_t k = m_pad->Read(events, capacity, force);
        Rebase(events, k, kPadButtonBase, kPadAxisBase, false);
        n += k;
    }
    const bool mouseButtonsIgnored = m_mouseButtonsIgnored != 0;
    if (m_mouse && n < capacity) {
        const int32_t k = m_mouse->Read(events + n, capacity - n, force);
        Rebase(events + n, k, kMouseButtonBase, kMouseAxisBase, mouseButtonsIgnored);
        n += k;
    }
    const uint32_t time = GetTime();
    InputEventWriter silence(events + n, capacity - n);
    if (!m_mouse) AddSilence(silence, INPUT_EVENT_AXIS, kMouseAxisBase, kMouseAxisSpan, time);
    // Ignored mouse buttons get explicit zeros at every read, beyond the zeroed events above,
    // because a button already held when the ignoring began may produce no event of its own. The
    // mouse axes keep working.
    if (mouseButtonsIgnored || !m_mouse)
        AddSilence(silence, INPUT_EVENT_BUTTON, kMouseButtonBase, kKeyboardButtonBase - kMouseButtonBase, time);
    n += silence.Count();
    if (m_keyboard && n < capacity) {
        const int32_t k = m_keyboard->Read(events + n, capacity - n, force);
        Rebase(events + n, k, kKeyboardButtonBase, kKeyboardAxisBase, m_keyboardIgnored != 0);
        n += k;
    }
    // Without a pad its 8 axes and 32 buttons are reported as zero at every read, so a stick or
    // button held when the pad went away does not stay held.
    if (!m_pad) {
        InputEventWriter padSilence(events + n, capacity - n);
        AddSilence(padSilence, INPUT_EVENT_AXIS, kPadAxisBase, kPadAxisSpan, time);
        AddSilence(padSilence, INPUT_EVENT_BUTTON, kPadButtonBase, kPadButtonSpan, time);
        n += padSilence.Count();
    }
    return n;
}

// --- The input module ----------------------------------------------------------

void INPUT_SetHostInput(HostInput* host) {
    s_host = host;
}

void INPUT_Init() {
    // A second call changes nothing while a manager exists. When the host fails to start, no
    // manager is made and a later call can try again.
    if (s_manager) return;
    HostInput* host = Host();
    if (!host->Start()) {
        HOST_DebugOutput("No DirectInput available!\n");
        return;
    }
    s_xinputAvailable = host->ArePadsAvailable();
    s_lastConnectionCheck = host->GetTickCount();
    s_manager = new PCInputManager(host);
    INPUT_Enumerate(false);
    // This must follow the enumeration, which creates the keyboard that sizes the tables.
    s_manager->AllocateNameOverrides();
}

void INPUT_Shutdown() {
    if (s_manager) {
        // The devices go before the host stops, since they were created on it.
        delete s_manager;
        s_manager = nullptr;
        Host()->Stop();
    }
    delete s_padBaseName;
    s_padBaseName = nullptr;
    s_xinputAvailable = false;
    s_padLost = false;
}

PCInputManager* INPUT_GetManager() {
    return s_manager;
}

bool INPUT_IsXInputIdentity(const uint8_t* identity) {
    return identity && memcmp(identity + 8, kXInputTag, sizeof kXInputTag) == 0;
}

// Rebuilds the pad list from nothing. The open pad is closed first and reopened only if its
// identity turns up again or autoSelect picks one; the mouse and the keyboard, once created, are
// kept.
void INPUT_Enumerate(bool autoSelect) {
    PCInputManager* m = s_manager;
    if (!m) return;
    m->DestroyPad();
    m->ClearDeviceList();
    HostInput* host = m->m_host;

    // Takes ownership of the name and copies the identity. A full array doubles, going 1, 2, 4, 8;
    // the memcpy moves the name pointers into the new array, so freeing the old one leaves the
    // strings alive.
    auto append = [m](Utf8String* name, const uint8_t* identity) {
        if (m->m_deviceCount == m->m_deviceCapacity) {
            const int32_t capacity = m->m_deviceCapacity ? m->m_deviceCapacity * 2 : 1;
            InputDeviceInfo* grown = new InputDeviceInfo[capacity];
            if (m->m_deviceCount) memcpy(grown, m->m_devices, size_t(m->m_deviceCount) * sizeof(InputDeviceInfo));
            delete[] m->m_devices;
            m->m_devices = grown;
            m->m_deviceCapacity = capacity;
        }
        InputDeviceInfo& info = m->m_devices[m->m_deviceCount++];
        info.name = name;
        memcpy(info.identity, identity, kIdentitySize);
    };
    auto isPreferred = [m](const uint8_t* identity) {
        return m->m_preferred && memcmp(m->m_preferred, identity, kIdentitySize) == 0;
    };

    if (s_xinputAvailable) {
        for (int32_t user = 0; user < kHostPadSlots; ++user) {
            HostPadState state;
            // A slot whose state cannot be read is left out, so the position in the list can
            // differ from the user index: with only user 2 connected, entry 0 carries index 2.
            if (!host->GetPadState(user, &state)) continue;
            uint8_t identity[kIdentitySize];
            MakeXInputIdentity(user, identity);
            if (!m->m_pad && m->m_usePad && isPreferred(identity)) {
                m->m_pad = new PCXInputPad(host, user);
                INPUT_SetPreferredPad(identity);
            }
            append(XInputName(user), identity);
        }
    }

    HostDeviceInfo devices[kMaxListedDevices];
    const int32_t count = host->EnumerateDevices(devices, kMaxListedDevices);
    if (count < 0) {
        HOST_DebugOutput("Unable to enumerate input devices!\n");
        return;
    }
    for (int32_t i = 0; i < count; ++i) {
        const HostDeviceInfo& info = devices[i];
        switch (info.kind) {
            case HOST_DEVICE_MOUSE:
                if (!m->m_mouse && m->m_useMouse) m->m_mouse = new PCDIMouse(host);
                break;
            case HOST_DEVICE_KEYBOARD:
                if (!m->m_keyboard) m->m_keyboard = new PCDIKeyboard(host);
                break;
            case HOST_DEVICE_JOYSTICK: {
                // The product goes in the upper 16 bits and the vendor in the lower: product
                // 0x0002 with vendor 0x0001 gives 0x00020001.
                const uint32_t productId = uint32_t(info.product) << 16 | info.vendor;
                // Such a pad was already covered by the slot loop above; without this test it
                // would appear twice in the list.
                if (s_xinputAvailable && INPUT_IsXInputDevice(productId)) break;
                if (!m->m_pad && m->m_usePad && isPreferred(info.instance.bytes)) {
                    m->m_pad = new PCDIJoystick(host, info, g_pcSettings.DisableForceFeedback != 0);
                    INPUT_SetPreferredPad(info.instance.bytes);
                }
                append(new Utf8String(info.name), info.instance.bytes);
                break;
            }
        }
    }

    // Only the first entry is considered. XInput pads are appended before the joysticks, so entry
    // 0 is one whenever any is connected; a plain joystick is opened only by its preferred
    // identity.
    if (autoSelect && !m->m_pad && m->m_deviceCount > 0 && s_xinputAvailable &&
        INPUT_IsXInputIdentity(m->m_devices[0].identity)) {
        INPUT_SetPreferredPad(m->m_devices[0].identity);
        m->m_pad = new PCXInputPad(host, XInputUserIndex(m->m_devices[0].identity));
    }
    if (!m->m_pad) {
        // With no pad open the preference is dropped, so a pad that comes back later has to be
        // selected again, by autoSelect or by INPUT_SelectPad.
        INPUT_SetPreferredPad(nullptr);
        return;
    }
    PAD_LoadKeyBindings();
}

void INPUT_Rescan() {
    // This must be noted before the enumeration, which destroys the pad.
    const bool hadPad = s_manager && s_manager->GetPad();
    INPUT_Enumerate(true);
    if (!s_manager) return;
    // The flag follows the list, not the open pad: any listed device clears it. An empty list with
    // no pad open beforehand leaves it as it was.
    if (INPUT_GetDeviceCount() > 0)
        s_padLost = false;
    else if (hadPad)
        s_padLost = true;
}

// Only controller 0 can be reported as lost; any other number counts as connected.
bool INPUT_IsPadConnected(int32_t controller) {
    return controller != 0 || !s_padLost;
}

// The preference is stored before enumerating, because the enumeration matches the listed pads
// against it. If it is not found, autoSelect may open the first XInput pad instead. With usePad
// false the pad is closed and the list stays as it is.
void INPUT_SelectPad(bool usePad, const uint8_t* identity) {
    PCInputManager* m = s_manager;
    if (!m) return;
    m->m_usePad = usePad ? 1 : 0;
    INPUT_SetPreferredPad(identity);
    m->DestroyPad();
    if (usePad) INPUT_Enumerate(true);
}

int32_t INPUT_GetDeviceCount() {
    return s_manager ? s_manager->m_deviceCount : 0;
}

const InputDeviceInfo* INPUT_GetDevice(int32_t n) {
    if (!s_manager || n < 0 || n >= s_manager->m_deviceCount) return nullptr;
    return &s_manager->m_devices[n];
}

const uint8_t* INPUT_GetPreferredPad() {
    return s_manager ? s_manager->m_preferred : nullptr;
}

// Null clears the preference. The copy is made before the old bytes are deleted, so the pointer
// returned by INPUT_GetPreferredPad may be passed back in.
void INPUT_SetPreferredPad(const uint8_t* identity) {
    PCInputManager* m = s_manager;
    if (!m) return;
    uint8_t* copy = nullptr;
    if (identity) {
        copy = new uint8_t[kIdentitySize];
        memcpy(copy, identity, kIdentitySize);
    }
    delete[] m->m_preferred;
    m->m_preferred = copy;
}

bool INPUT_IsMouseEnabled() {
    return s_manager && s_manager->m_useMouse;
}

// The result is the previous ignore flag, not the previous enabled state: 1 means the buttons were
// being ignored, 0 that they were in use or that there is no manager.
int32_t INPUT_SetMouseButtonsEnabled(bool enabled) {
    if (!s_manager) return 0;
    const int32_t previous = s_manager->m_mouseButtonsIgnored;
    s_manager->m_mouseButtonsIgnored = enabled ? 0 : 1;
    return previous;
}

int32_t INPUT_SetKeyboardEnabled(bool enabled) {
    if (!s_manager) return 0;
    const int32_t previous = s_manager->m_keyboardIgnored;
    s_manager->m_keyboardIgnored = enabled ? 0 : 1;
    return previous;
}

// The XInput entries already listed are renamed at once, which deletes their old strings;
// joysticks keep the names they reported. Without a manager the base name is just stored for later
// enumerations.
void INPUT_SetPadBaseName(const char* name) {
    Utf8String* base = new Utf8String(name ? name : "");
    delete s_padBaseName;
    s_padBaseName = base;
    if (!s_manager) return;
    for (int32_t i = 0; i < s_manager->m_deviceCount; ++i) {
        InputDeviceInfo& info = s_manager->m_devices[i];
        if (!INPUT_IsXInputIdentity(info.identity)) continue;
        delete info.name;
        info.name = XInputName(XInputUserIndex(info.identity));
    }
}

// Asks the host for a device change at most once per interval. If the last check was at 1000 ms, a
// call at 1500 still returns false and one at 1501 asks. The unsigned subtraction stays correct
// when the tick count wraps past zero.
bool INPUT_CheckPadConnections() {
    if (!s_manager) return false;
    HostInput* host = Host();
    const uint32_t now = host->GetTickCount();
    if (now - s_lastConnectionCheck <= kConnectionCheckMs) return false;
    s_lastConnectionCheck = now;
    return host->TakeDeviceChange();
}

bool INPUT_IsXInputDevice(uint32_t productId) {
    return Host()->IsPadProduct(productId);
}
