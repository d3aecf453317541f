/*
 * Turns SDL's event stream and device queries into the keyboard, mouse, joystick and pad readings
 * behind the HostInput interface. SDL events come in through HOST_InputTakeEvent and update key,
 * button and movement state or fill the change buffers, which the read methods later hand out and
 * empty. Pads and the joystick state are polled from SDL at the time of the call instead. One
 * shared object holds it all, and events are ignored until Start has run. Losing the window's
 * focus marks the keyboard, the mouse and the open joysticks as lost, which a later read reports
 * once before normal reading goes on.
 */
#include "platform/host/input.h"

#include <SDL2/SDL.h>
#include <math.h>
#include <stdio.h>
#include <string.h>

#include "platform/host/host.h"
#include "platform/host/input_events.h"
#include "platform/host/input_keys.h"

HostInput::~HostInput() = default;

namespace {

// Changes of one device, oldest first; what does not fit is dropped and
// remembered as an overflow.
class ItemBuffer {
public:
    void Push(uint32_t offset, uint32_t data, uint32_t time) {
        // When the buffer is full the newest change is the one given up; those already kept stay
        // in order.
        if (m_count == kHostDeviceBufferSize) {
            m_overflow = true;
            return;
        }
        m_items[m_count++] = HostDeviceItem{offset, data, time};
    }
    // Hands out the oldest changes and reports an overflow once, together with the items that did
    // fit. With 5 items kept and a capacity of 2, two are copied, the other 3 move to the front
    // and *count is 2.
    HostReadStatus Take(HostDeviceItem* items, int32_t capacity, int32_t* count) {
        // A zero or negative capacity takes no items, so the sizes given to memcpy and memmove
        // cannot wrap to something huge.
        const int32_t n = capacity < m_count ? (capacity > 0 ? capacity : 0) : m_count;
        memcpy(items, m_items, size_t(n) * sizeof(HostDeviceItem));
        // The ranges may overlap, so this has to be memmove.
        memmove(m_items, m_items + n, size_t(m_count - n) * sizeof(HostDeviceItem));
        m_count -= n;
        *count = n;
        const bool overflow = m_overflow;
        m_overflow = false;
        return overflow ? HOST_READ_OVERFLOW : HOST_READ_OK;
    }
    void Clear() {
        m_count = 0;
        m_overflow = false;
    }

private:
    HostDeviceItem m_items[kHostDeviceBufferSize];
    int32_t m_count = 0;
    bool m_overflow = false;
};

// Marks a pressed key or button in states and in buffered items; 0 means released.
constexpr uint8_t kDown = 0x80;
// Also the highest joystick handle, since handles run from 1 to this number.
constexpr int32_t kMaxJoysticks = 16;

// SDL's hat bits to hundredths of a degree clockwise from up.
uint32_t HatAngle(uint8_t hat) {
    switch (hat) {
        case SDL_HAT_UP:
            return 0;
        case SDL_HAT_RIGHTUP:
            return 4500;
        case SDL_HAT_RIGHT:
            return 9000;
        case SDL_HAT_RIGHTDOWN:
            return 13500;
        case SDL_HAT_DOWN:
            return 18000;
        case SDL_HAT_LEFTDOWN:
            return 22500;
        case SDL_HAT_LEFT:
            return 27000;
        case SDL_HAT_LEFTUP:
            return 31500;
        // The centred hat lands here, as does a combination of bits that names no direction.
        default:
            return kHostHatCentred;
    }
}

// SDL reports -32768 to 32767 with y positive down; pads report y up.
int16_t FlipAxis(int16_t value) {
    // Negating -32768 gives 32768, one more than int16_t holds, so that end is cut to 32767.
    return value == -32768 ? int16_t(32767) : int16_t(-value);
}

// Brings SDL's 0 to 32767 down to 0 to 255 by dropping seven bits: 32767 gives 255, 16384 gives
// 128, and anything below 128 gives 0.
uint8_t TriggerByte(int16_t value) {
    return value <= 0 ? 0 : uint8_t(value >> 7);
}

// One joystick opened through OpenJoystick. A null joystick pointer marks the entry as free, and
// assigning a fresh JoystickEntry resets the range, buffer and flags for the next owner.
struct JoystickEntry {
    SDL_Joystick* joystick = nullptr;
    // SDL's instance id, which stays with the device while it is connected; device indices shift
    // as others come and go.
    SDL_JoystickID id = -1;
    SDL_Haptic* haptic = nullptr;
    // SDL's id of the uploaded effect, or -1 when there is none; the effect methods refuse to act
    // on -1.
    int effect = -1;
    // Kept after the upload because SDL takes the whole effect again on an update, even when only
    // the level changes.
    SDL_HapticEffect effectData{};
    HostJoystickCaps caps{};
    int32_t min = -32768;
    int32_t max = 32767;
    // In ten-thousandths of the way from the centre to the end: 1000 is 10 percent.
    int32_t deadZone = 0;
    ItemBuffer items;
    bool lost = false;

    // An SDL axis value in the joystick's range, the dead zone around the
    // centre reporting the centre and the rest stretched over the range.
    int32_t Scale(int16_t raw) const {
        // The two halves have different divisors so that -32768 and 32767 reach exactly -1 and 1.
        double n = raw < 0 ? raw / 32768.0 : raw / 32767.0;
        const double zone = deadZone / 10000.0;
        const double magnitude = fabs(n);
        // A zone of 1.0 covers the whole axis and must be caught here, or the division below would
        // be by zero.
        if (magnitude <= zone || zone >= 1.0)
            n = 0.0;
        else
            n = (n < 0 ? -1.0 : 1.0) * (magnitude - zone) / (1.0 - zone);
        // With a range of -1000 to 1000 and a dead zone of 2000, a raw 16384 is about 0.5, becomes
        // (0.5 - 0.2) / 0.8 = 0.375 and reports 375. The subtraction is done in double because max
        // - min can exceed int32_t.
        return int32_t(lround(min + (n + 1.0) * 0.5 * (double(max) - min)));
    }
};

// One numbered pad place. A pad keeps its slot when others are unplugged, and a null controller
// marks the slot as free.
struct PadSlot {
    SDL_GameController* controller = nullptr;
    SDL_JoystickID id = -1;
    // The state reported last, with its packet number; GetPadState compares against it to see
    // whether anything changed.
    HostPadState last{};
};

// The object behind HOST_GetSystemInput. A device can be open twice, as a pad in m_pads and as a
// joystick in m_joysticks; SDL counts the opens, so each side closes only its own.
class SystemInput final : public HostInput {
public:
    bool Start() override;
    void Stop() override;
    // The same millisecond clock that stamps SDL's events, so the times of buffered items can be
    // compared with it.
    uint32_t GetTickCount() override { return SDL_GetTicks(); }
    // Reading clears the flag, so several arrivals and removals between two calls are reported as
    // one change.
    bool TakeDeviceChange() override {
        const bool changed = m_deviceChanged;
        m_deviceChanged = false;
        return changed;
    }

    bool ArePadsAvailable() override { return m_padsAvailable; }
    bool GetPadState(int32_t slot, HostPadState* state) override;
    void SetPadMotors(int32_t slot, uint16_t left, uint16_t right) override;
    bool IsPadProduct(uint32_t productId) override;

    int32_t EnumerateDevices(HostDeviceInfo* devices, int32_t capacity) override;

    const char* GetKeyName(int32_t scanCode) override { return HOST_GetKeyName(scanCode); }
    HostReadStatus ReadKeyboard(HostDeviceItem* items, int32_t capacity, int32_t* count) override;
    HostReadStatus GetKeyboardState(uint8_t keys[kHostKeyCount]) override;

    int32_t GetMouseButtonCount() override { return kHostMouseButtons; }
    HostReadStatus GetMouseState(HostMouseState* state) override;

    HostJoystick OpenJoystick(const HostDeviceId& instance) override;
    void CloseJoystick(HostJoystick joystick) override;
    bool GetJoystickCaps(HostJoystick joystick, HostJoystickCaps* caps) override;
    bool SetJoystickAxisRange(HostJoystick joystick, int32_t min, int32_t max, int32_t deadZone) override;
    HostReadStatus ReadJoystick(HostJoystick joystick, HostDeviceItem* items, int32_t capacity,
                                int32_t* count) override;
    HostReadStatus GetJoystickState(HostJoystick joystick, HostJoystickState* state) override;

    bool CreateJoystickEffect(HostJoystick joystick) override;
    bool StartJoystickEffect(HostJoystick joystick) override;
    bool SetJoystickEffect(HostJoystick joystick, int32_t magnitude) override;
    bool StopJoystickEffect(HostJoystick joystick) override;
    void ReleaseJoystickEffect(HostJoystick joystick) override;

    void TakeEvent(const SDL_Event& event);
    // Moves the base to where the pointer was put, so the motion event that follows a warp adds
    // nothing. If the last event was at x 400 and the pointer is warped to 320, the event at 320
    // counts 0 instead of -80.
    void NoteWarp(int32_t x, int32_t y) {
        m_mouseBaseX = x;
        m_mouseBaseY = y;
        m_mouseHasBase = true;
    }

private:
    // Handles are the index plus 1, which leaves 0 free as OpenJoystick's answer for failure.
    // Closed and out-of-range handles give null.
    JoystickEntry* Find(HostJoystick joystick) {
        if (joystick < 1 || joystick > kMaxJoysticks) return nullptr;
        JoystickEntry& open = m_joysticks[joystick - 1];
        return open.joystick ? &open : nullptr;
    }
    // Joystick events name their device by instance id, so TakeEvent finds the entry through this;
    // null means the game has not opened that joystick.
    JoystickEntry* FindById(SDL_JoystickID id) {
        for (JoystickEntry& open : m_joysticks)
            if (open.joystick && open.id == id) return &open;
        return nullptr;
    }
    // Status of a joystick before a read: gone once unplugged, lost once
    // after the window lost the input.
    HostReadStatus Check(JoystickEntry& open) {
        // Tested before the lost flag, so an unplugged joystick reports gone on each read.
        if (!SDL_JoystickGetAttached(open.joystick)) return HOST_READ_GONE;
        if (open.lost) {
            open.lost = false;
            return HOST_READ_LOST;
        }
        return HOST_READ_OK;
    }
    void OpenPad(int deviceIndex);
    void ClosePad(SDL_JoystickID id);
    void OnFocusLost();

    bool m_started = false;
    bool m_padsAvailable = false;
    bool m_joysticksAvailable = false;
    bool m_hapticAvailable = false;
    bool m_deviceChanged = false;
    PadSlot m_pads[kHostPadSlots];
    JoystickEntry m_joysticks[kMaxJoysticks];

    ItemBuffer m_keyboardItems;
    // Changed by key events alone, whether or not the buffer has room, so it stays right after an
    // overflow.
    uint8_t m_keys[kHostKeyCount] = {};
    bool m_keyboardLost = false;

    // Movement added up since the last successful GetMouseState.
    int32_t m_mouseX = 0;
    int32_t m_mouseY = 0;
    // Pointer position of the last motion event or warp, from which the next movement is measured;
    // it means nothing until m_mouseHasBase is set.
    int32_t m_mouseBaseX = 0;
    int32_t m_mouseBaseY = 0;
    bool m_mouseHasBase = false;
    // GetMouseState copies as many bytes as HostMouseState's buttons hold, so this must not be the
    // smaller of the two.
    uint8_t m_mouseButtons[8] = {};
    bool m_mouseLost = false;
};

// Built on first use; the three functions at the end of the file all reach the same object through
// it.
SystemInput& Input() {
    static SystemInput input;
    return input;
}

// Succeeds even without joystick support, since the keyboard and mouse need none of it; a second
// call without a Stop between changes nothing.
bool SystemInput::Start() {
    if (m_started) return true;
    m_started = true;
    // SDL brings up its joystick part together with the controller part. If the controllers fail,
    // plain joysticks are tried alone, and pads then stay unavailable.
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0) {
        m_padsAvailable = true;
        m_joysticksAvailable = true;
    } else if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) == 0) {
        m_joysticksAvailable = true;
    } else {
        char line[256];
        snprintf(line, sizeof line, "WARNING: no joysticks: %s\n", SDL_GetError());
        HOST_DebugOutput(line);
    }
    // A failure here costs only force feedback; joysticks still open and read normally.
    if (m_joysticksAvailable) m_hapticAvailable = SDL_InitSubSystem(SDL_INIT_HAPTIC) == 0;
    HOST_InputScriptStart();
    // Must come before the flush below: the arrival events thrown away there would otherwise have
    // been what opened these pads.
    if (m_padsAvailable) {
        const int count = SDL_NumJoysticks();
        for (int i = 0; i < count; ++i) OpenPad(i);
    }
    // Devices present at start are enumerated now; their arrival events are
    // no change.
    SDL_FlushEvent(SDL_JOYDEVICEADDED);
    SDL_FlushEvent(SDL_CONTROLLERDEVICEADDED);
    m_deviceChanged = false;
    m_keyboardItems.Clear();
    memset(m_keys, 0, sizeof m_keys);
    m_keyboardLost = false;
    m_mouseX = m_mouseY = 0;
    memset(m_mouseButtons, 0, sizeof m_mouseButtons);
    m_mouseLost = false;
    return true;
}

// Closes the devices while their SDL subsystems still run, and only then quits the subsystems that
// Start brought up. A later Start may begin afresh.
void SystemInput::Stop() {
    if (!m_started) return;
    HOST_InputScriptStop();
    // CloseJoystick takes handles, hence i + 1, and ignores those that are not open.
    for (int32_t i = 0; i < kMaxJoysticks; ++i) CloseJoystick(i + 1);
    for (PadSlot& pad : m_pads) {
        if (pad.controller) SDL_GameControllerClose(pad.controller);
        pad = PadSlot{};
    }
    if (m_hapticAvailable) SDL_QuitSubSystem(SDL_INIT_HAPTIC);
    // Gives back just the one subsystem Start asked for: controllers if they came up, otherwise
    // joysticks.
    if (m_padsAvailable)
        SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    else if (m_joysticksAvailable)
        SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
    m_started = m_padsAvailable = m_joysticksAvailable = m_hapticAvailable = false;
}

// Puts a controller into the first free slot. Joysticks SDL has no controller mapping for are
// passed over, and a pad that finds all slots taken stays closed.
void SystemInput::OpenPad(int deviceIndex) {
    if (!SDL_IsGameController(deviceIndex)) return;
    const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(deviceIndex);
    // A pad opened in Start can be announced again by an event; without this check it would take a
    // second slot.
    for (const PadSlot& pad : m_pads)
        if (pad.controller && pad.id == id) return;
    for (PadSlot& pad : m_pads) {
        if (pad.controller) continue;
        pad.controller = SDL_GameControllerOpen(deviceIndex);
        if (!pad.controller) return;
        pad.id = id;
        pad.last = HostPadState{};
        return;
    }
}

void SystemInput::ClosePad(SDL_JoystickID id) {
    for (PadSlot& pad : m_pads) {
        if (!pad.controller || pad.id != id) continue;
        SDL_GameControllerClose(pad.controller);
        pad = PadSlot{};
    }
}

// Polls the pad and numbers the result. *state is left untouched when the slot is empty or out of
// range.
bool SystemInput::GetPadState(int32_t slot, HostPadState* state) {
    if (slot < 0 || slot >= kHostPadSlots || !m_pads[slot].controller) return false;
    SDL_GameController* c = m_pads[slot].controller;
    struct ButtonBit {
        SDL_GameControllerButton button;
        uint16_t bit;
    };
    static const ButtonBit kBits[] = {
        {SDL_CONTROLLER_BUTTON_DPAD_UP, HOST_PAD_DPAD_UP},
        {SDL_CONTROLLER_BUTTON_DPAD_DOWN, HOST_PAD_DPAD_DOWN},
        {SDL_CONTROLLER_BUTTON_DPAD_LEFT, HOST_PAD_DPAD_LEFT},
        {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, HOST_PAD_DPAD_RIGHT},
        {SDL_CONTROLLER_BUTTON_START, HOST_PAD_START},
        {SDL_CONTROLLER_BUTTON_BACK, HOST_PAD_BACK},
        {SDL_CONTROLLER_BUTTON_LEFTSTICK, HOST_PAD_LEFT_THUMB},
        {SDL_CONTROLLER_BUTTON_RIGHTSTICK, HOST_PAD_RIGHT_THUMB},
        {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, HOST_PAD_LEFT_SHOULDER},
        {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, HOST_PAD_RIGHT_SHOULDER},
        {SDL_CONTROLLER_BUTTON_A, HOST_PAD_A},
        {SDL_CONTROLLER_BUTTON_B, HOST_PAD_B},
        {SDL_CONTROLLER_BUTTON_X, HOST_PAD_X},
        {SDL_CONTROLLER_BUTTON_Y, HOST_PAD_Y},
    };
    HostPadState now{};
    for (const ButtonBit& b : kBits)
        if (SDL_GameControllerGetButton(c, b.button)) now.buttons |= b.bit;
    now.leftTrigger = TriggerByte(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_TRIGGERLEFT));
    now.rightTrigger = TriggerByte(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_TRIGGERRIGHT));
    now.thumbLX = SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTX);
    now.thumbLY = FlipAxis(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTY));
    now.thumbRX = SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_RIGHTX);
    now.thumbRY = FlipAxis(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_RIGHTY));
    HostPadState& last = m_pads[slot].last;
    // The old number is copied in first so that the comparison sees only the controls. If the last
    // packet was 7, pressing a button gives 8, and holding it still gives 8.
    now.packet = last.packet;
    if (memcmp(&now, &last, sizeof now) != 0) now.packet = last.packet + 1;
    last = now;
    *state = now;
    return true;
}

// Pad motors run until told otherwise.
void SystemInput::SetPadMotors(int32_t slot, uint16_t left, uint16_t right) {
    if (slot < 0 || slot >= kHostPadSlots || !m_pads[slot].controller) return;
    SDL_GameControllerRumble(m_pads[slot].controller, left, right, 0);
}

// Looks through the connected controllers, opened or not, for an id with the product in the high
// 16 bits and the vendor in the low: product 0x5678 of vendor 0x1234 is 0x56781234.
bool SystemInput::IsPadProduct(uint32_t productId) {
    if (!m_padsAvailable) return false;
    const int count = SDL_NumJoysticks();
    for (int i = 0; i < count; ++i) {
        if (!SDL_IsGameController(i)) continue;
        // The product is widened before the shift; as a plain int, a product of 0x8000 or more
        // would run into the sign bit.
        const uint32_t id = uint32_t(SDL_JoystickGetDeviceProduct(i)) << 16 | SDL_JoystickGetDeviceVendor(i);
        if (id == productId) return true;
    }
    return false;
}

// Lists the keyboard, the mouse and then the joysticks in SDL's order. Devices beyond the capacity
// are counted but not written, and the result is cut to the number that was stored.
int32_t SystemInput::EnumerateDevices(HostDeviceInfo* devices, int32_t capacity) {
    int32_t n = 0;
    auto add = [&](const HostDeviceInfo& info) {
        if (n < capacity) devices[n] = info;
        ++n;
    };
    HostDeviceInfo keyboard{};
    keyboard.kind = HOST_DEVICE_KEYBOARD;
    snprintf(keyboard.name, sizeof keyboard.name, "Keyboard");
    add(keyboard);
    HostDeviceInfo mouse{};
    mouse.kind = HOST_DEVICE_MOUSE;
    snprintf(mouse.name, sizeof mouse.name, "Mouse");
    add(mouse);
    if (!m_joysticksAvailable) return n < capacity ? n : capacity;
    const int count = SDL_NumJoysticks();
    for (int i = 0; i < count; ++i) {
        HostDeviceInfo info{};
        info.kind = HOST_DEVICE_JOYSTICK;
        const SDL_JoystickGUID guid = SDL_JoystickGetDeviceGUID(i);
        static_assert(sizeof guid.data == sizeof info.instance.bytes);
        // The GUID serves as the instance id that OpenJoystick later looks for. SDL builds it from
        // the kind of device, so two identical joysticks can carry the same one.
        memcpy(info.instance.bytes, guid.data, sizeof guid.data);
        info.vendor = SDL_JoystickGetDeviceVendor(i);
        info.product = SDL_JoystickGetDeviceProduct(i);
        const char* name = SDL_JoystickNameForIndex(i);
        snprintf(info.name, sizeof info.name, "%s", name ? name : "Joystick");
        add(info);
    }
    return n < capacity ? n : capacity;
}

HostReadStatus SystemInput::ReadKeyboard(HostDeviceItem* items, int32_t capacity, int32_t* count) {
    *count = 0;
    // The buffer is left alone here: changes waiting in it come with the next read.
    if (m_keyboardLost) {
        m_keyboardLost = false;
        return HOST_READ_LOST;
    }
    return m_keyboardItems.Take(items, capacity, count);
}

// The keys are copied out even when the answer is lost. It shares the lost flag with ReadKeyboard,
// so whichever is called first reports the loss.
HostReadStatus SystemInput::GetKeyboardState(uint8_t keys[kHostKeyCount]) {
    memcpy(keys, m_keys, kHostKeyCount);
    if (m_keyboardLost) {
        m_keyboardLost = false;
        return HOST_READ_LOST;
    }
    return HOST_READ_OK;
}

HostReadStatus SystemInput::GetMouseState(HostMouseState* state) {
    *state = HostMouseState{};
    if (m_mouseLost) {
        m_mouseLost = false;
        return HOST_READ_LOST;
    }
    state->x = m_mouseX;
    state->y = m_mouseY;
    memcpy(state->buttons, m_mouseButtons, sizeof state->buttons);
    // Movement is handed out once; the buttons stay as they are until an event changes them.
    m_mouseX = m_mouseY = 0;
    return HOST_READ_OK;
}

// Opens the first connected device with this GUID that is not open yet and returns its handle, or
// 0 when no entry is free, nothing matches or SDL refuses.
HostJoystick SystemInput::OpenJoystick(const HostDeviceId& instance) {
    if (!m_joysticksAvailable) return 0;
    int32_t slot = -1;
    for (int32_t i = 0; i < kMaxJoysticks && slot < 0; ++i)
        if (!m_joysticks[i].joystick) slot = i;
    if (slot < 0) return 0;
    const int count = SDL_NumJoysticks();
    for (int i = 0; i < count; ++i) {
        const SDL_JoystickGUID guid = SDL_JoystickGetDeviceGUID(i);
        if (memcmp(guid.data, instance.bytes, sizeof guid.data) != 0) continue;
        // Of two identical joysticks the first may already be open; skipping it lets a second call
        // with the same GUID reach the other.
        if (FindById(SDL_JoystickGetDeviceInstanceID(i))) continue;
        SDL_Joystick* joystick = SDL_JoystickOpen(i);
        if (!joystick) return 0;
        JoystickEntry& open = m_joysticks[slot];
        open = JoystickEntry{};
        open.joystick = joystick;
        open.id = SDL_JoystickInstanceID(joystick);
        // The counts are cut to what the host's state structure provides for. GetJoystickState's
        // loops and TakeEvent's checks rely on them as their bounds.
        open.caps.axisCount = SDL_min(SDL_JoystickNumAxes(joystick), kHostJoystickAxes);
        open.caps.buttonCount = SDL_min(SDL_JoystickNumButtons(joystick), kHostJoystickButtons);
        open.caps.hatCount = SDL_min(SDL_JoystickNumHats(joystick), kHostJoystickHats);
        if (m_hapticAvailable && SDL_JoystickIsHaptic(joystick) == SDL_TRUE) {
            open.haptic = SDL_HapticOpenFromJoystick(joystick);
            // Only constant force is used, so a device that offers other effects alone reports no
            // force feedback. The flag also implies an open haptic device, which
            // CreateJoystickEffect counts on.
            open.caps.forceFeedback = open.haptic && (SDL_HapticQuery(open.haptic) & SDL_HAPTIC_CONSTANT);
        }
        return slot + 1;
    }
    return 0;
}

void SystemInput::CloseJoystick(HostJoystick joystick) {
    JoystickEntry* open = Find(joystick);
    if (!open) return;
    // The order matters: the effect belongs to the haptic device, and SDL wants a haptic device
    // opened from a joystick closed before that joystick.
    ReleaseJoystickEffect(joystick);
    if (open->haptic) SDL_HapticClose(open->haptic);
    SDL_JoystickClose(open->joystick);
    *open = JoystickEntry{};
}

bool SystemInput::GetJoystickCaps(HostJoystick joystick, HostJoystickCaps* caps) {
    const JoystickEntry* open = Find(joystick);
    if (!open) return false;
    *caps = open->caps;
    return true;
}

// Refuses an empty or reversed range and a dead zone outside 0 to 10000, keeping the old settings.
// Items already buffered keep the values they were scaled to.
bool SystemInput::SetJoystickAxisRange(HostJoystick joystick, int32_t min, int32_t max, int32_t deadZone) {
    JoystickEntry* open = Find(joystick);
    if (!open || min >= max || deadZone < 0 || deadZone > 10000) return false;
    open->min = min;
    open->max = max;
    open->deadZone = deadZone;
    return true;
}

HostReadStatus SystemInput::ReadJoystick(HostJoystick joystick, HostDeviceItem* items, int32_t capacity,
                                         int32_t* count) {
    *count = 0;
    JoystickEntry* open = Find(joystick);
    if (!open) return HOST_READ_GONE;
    const HostReadStatus status = Check(*open);
    if (status != HOST_READ_OK) return status;
    return open->items.Take(items, capacity, count);
}

// Reads the controls directly from SDL and leaves the buffered changes for ReadJoystick. Both go
// through Check, so a loss of focus is reported by whichever comes first.
HostReadStatus SystemInput::GetJoystickState(HostJoystick joystick, HostJoystickState* state) {
    *state = HostJoystickState{};
    JoystickEntry* open = Find(joystick);
    if (!open) return HOST_READ_GONE;
    const HostReadStatus status = Check(*open);
    if (status != HOST_READ_OK) return status;
    int32_t* axes = state->axes;  // the sliders follow the six axes
    for (int32_t i = 0; i < open->caps.axisCount; ++i) axes[i] = open->Scale(SDL_JoystickGetAxis(open->joystick, i));
    // Missing hats are filled in as centred because the 0 left by the clearing above would mean
    // up.
    for (int32_t i = 0; i < kHostJoystickHats; ++i)
        state->hats[i] = i < open->caps.hatCount ? HatAngle(SDL_JoystickGetHat(open->joystick, i)) : kHostHatCentred;
    for (int32_t i = 0; i < open->caps.buttonCount; ++i)
        state->buttons[i] = SDL_JoystickGetButton(open->joystick, i) ? kDown : 0;
    return HOST_READ_OK;
}

// Uploads a constant force of level 0 that has no end. It is felt only after StartJoystickEffect
// runs it and SetJoystickEffect gives it a strength.
bool SystemInput::CreateJoystickEffect(HostJoystick joystick) {
    JoystickEntry* open = Find(joystick);
    if (!open || !open->caps.forceFeedback) return false;
    // The device's own centring force would otherwise add to the one the game sets.
    if (SDL_HapticQuery(open->haptic) & SDL_HAPTIC_AUTOCENTER) SDL_HapticSetAutocenter(open->haptic, 0);
    SDL_HapticEffect& e = open->effectData;
    e = SDL_HapticEffect{};
    e.type = SDL_HAPTIC_CONSTANT;
    e.constant.direction.type = SDL_HAPTIC_CARTESIAN;
    e.constant.direction.dir[0] = 1;
    e.constant.direction.dir[1] = 1;
    e.constant.length = SDL_HAPTIC_INFINITY;
    e.constant.level = 0;
    open->effect = SDL_HapticNewEffect(open->haptic, &e);
    return open->effect >= 0;
}

bool SystemInput::StartJoystickEffect(HostJoystick joystick) {
    JoystickEntry* open = Find(joystick);
    return open && open->effect >= 0 && SDL_HapticRunEffect(open->haptic, open->effect, 1) == 0;
}

bool SystemInput::SetJoystickEffect(HostJoystick joystick, int32_t magnitude) {
    JoystickEntry* open = Find(joystick);
    if (!open || open->effect < 0) return false;
    // Magnitudes are cut to 0 to 10000 and spread over SDL's 0 to 32767: 5000 gives 16383. The
    // largest product, 327670000, still fits in 32 bits.
    open->effectData.constant.level = int16_t(SDL_clamp(magnitude, 0, 10000) * 32767 / 10000);
    return SDL_HapticUpdateEffect(open->haptic, open->effect, &open->effectData) == 0;
}

bool SystemInput::StopJoystickEffect(HostJoystick joystick) {
    JoystickEntry* open = Find(joystick);
    return open && open->effect >= 0 && SDL_HapticStopEffect(open->haptic, open->effect) == 0;
}

// Safe to repeat: with no effect present it returns at once, and CloseJoystick calls it whether or
// not the game already has.
void SystemInput::ReleaseJoystickEffect(HostJoystick joystick) {
    JoystickEntry* open = Find(joystick);
    if (!open || open->effect < 0) return;
    SDL_HapticDestroyEffect(open->haptic, open->effect);
    open->effect = -1;
}

// Drops movement not yet read, so it does not show up as a jump later. Held keys and buttons are
// not touched here; their own events change them.
void SystemInput::OnFocusLost() {
    m_keyboardLost = true;
    m_mouseLost = true;
    m_mouseX = m_mouseY = 0;
    for (JoystickEntry& open : m_joysticks)
        if (open.joystick) open.lost = true;
}

void SystemInput::TakeEvent(const SDL_Event& e) {
    if (!m_started) return;
    switch (e.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            // Held keys repeat in SDL; only real changes go on.
            if (e.key.repeat) return;
            const int32_t scan = HOST_ScanCodeFromSdl(e.key.keysym.scancode);
            // 0 stands for a key without a scan code here. Other results index m_keys directly, so
            // they must stay below kHostKeyCount.
            if (scan == 0) return;
            const uint8_t data = e.type == SDL_KEYDOWN ? kDown : 0;
            // A press of a key already down, or a release of one already up, is no change and
            // would only fill the buffer.
            if (m_keys[scan] == data) return;
            m_keys[scan] = data;
            m_keyboardItems.Push(uint32_t(scan), data, e.key.timestamp);
            return;
        }
        case SDL_MOUSEMOTION:
            // The first motion event only sets the base, since there is nothing yet to measure
            // from. After that, going from x 100 to 103 and then to 101 adds 3 and -2, so a read
            // gives 1.
            if (m_mouseHasBase) {
                m_mouseX += e.motion.x - m_mouseBaseX;
                m_mouseY += e.motion.y - m_mouseBaseY;
            }
            m_mouseBaseX = e.motion.x;
            m_mouseBaseY = e.motion.y;
            m_mouseHasBase = true;
            return;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            int button;
            // SDL numbers the middle button before the right one; here right is 1 and middle is 2,
            // so the numbers cannot be carried over.
            switch (e.button.button) {
                case SDL_BUTTON_LEFT:
                    button = 0;
                    break;
                case SDL_BUTTON_RIGHT:
                    button = 1;
                    break;
                case SDL_BUTTON_MIDDLE:
                    button = 2;
                    break;
                case SDL_BUTTON_X1:
                    button = 3;
                    break;
                case SDL_BUTTON_X2:
                    button = 4;
                    break;
                default:
                    return;
            }
            m_mouseButtons[button] = e.type == SDL_MOUSEBUTTONDOWN ? kDown : 0;
            return;
        }
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) OnFocusLost();
            return;
        case SDL_JOYAXISMOTION:
            if (JoystickEntry* open = FindById(e.jaxis.which)) {
                // An item's offset is the control's byte position in HostJoystickState: axes are 4
                // bytes each from the start, so axis 2 is at 8. Negative values travel as their
                // 32-bit pattern. Axes beyond the count have no place there and are dropped.
                if (e.jaxis.axis < open->caps.axisCount)
                    open->items.Push(4u * e.jaxis.axis, uint32_t(open->Scale(e.jaxis.value)), e.jaxis.timestamp);
            }
            return;
        case SDL_JOYHATMOTION:
            if (JoystickEntry* open = FindById(e.jhat.which)) {
                if (e.jhat.hat < open->caps.hatCount)
                    open->items.Push(offsetof(HostJoystickState, hats) + 4u * e.jhat.hat, HatAngle(e.jhat.value),
                                     e.jhat.timestamp);
            }
            return;
        case SDL_JOYBUTTONDOWN:
        case SDL_JOYBUTTONUP:
            if (JoystickEntry* open = FindById(e.jbutton.which)) {
                // Buttons take one byte each, unlike the axes and hats, so the button number is
                // added as it is.
                if (e.jbutton.button < open->caps.buttonCount)
                    open->items.Push(offsetof(HostJoystickState, buttons) + e.jbutton.button,
                                     e.jbutton.state ? kDown : 0, e.jbutton.timestamp);
            }
            return;
        case SDL_JOYDEVICEADDED:
            // For an arrival SDL's which is a device index, as OpenPad expects; for a removal it
            // is the instance id, as ClosePad expects.
            if (m_padsAvailable) OpenPad(e.jdevice.which);
            m_deviceChanged = true;
            return;
        case SDL_JOYDEVICEREMOVED:
            // Only the pad is closed here. An opened joystick keeps its entry and reports gone
            // until the game closes it.
            ClosePad(e.jdevice.which);
            m_deviceChanged = true;
            return;
        default:
            return;
    }
}

}  // namespace

HostInput* HOST_GetSystemInput() {
    return &Input();
}

void HOST_InputTakeEvent(const SDL_Event& event) {
    Input().TakeEvent(event);
}

void HOST_InputNoteWarp(int32_t x, int32_t y) {
    Input().NoteWarp(x, y);
}
