/*
 * Keeps a pretend set of keyboard, mouse, pads and joysticks in memory: a test writes their state
 * through the script methods or the public fields, and the HostInput overrides hand that state out
 * or record what was asked of them. Several reads use up what they return: the device-change flag,
 * queued items, mouse movement, and a joystick's lost and overflow flags. Joystick handles are one
 * more than the stick's index in the vector, so entries must not be removed or reordered while a
 * handle is in use.
 */
#pragma once
// A scripted system input: the tests put keys, mouse moves, pad packets and
// joystick changes in, with the times they choose, and read what the game's
// devices make of them.
#include <cstring>
#include <vector>

#include "platform/host/input.h"

class FakeHostInput final : public HostInput {
public:
    struct Pad {
        bool present = false;
        HostPadState state{};
        uint16_t left = 0, right = 0;
        uint32_t product = 0;  // product id high, vendor id low
    };
    struct Joystick {
        HostDeviceInfo info{};
        HostJoystickCaps caps{};
        HostJoystickState state{};
        std::vector<HostDeviceItem> items;
        // Clearing this unplugs the stick but keeps its entry, so the handles of the others stay
        // right; deviceChanged has to be set separately.
        bool attached = true;
        bool open = false;
        // One-shot: the next ReadJoystick of an attached stick reports the loss, clears the flag
        // and leaves the items queued.
        bool lost = false;
        bool overflow = false;
        bool effect = false;
        int32_t starts = 0;
        int32_t stops = 0;
        int32_t magnitude = 0;
        int32_t deadZone = 0;
    };

    // Stands still until a test changes it; the times given to Key are independent of it.
    uint32_t now = 1000;
    bool started = false;
    bool padsAvailable = true;
    bool deviceChanged = false;
    Pad pads[kHostPadSlots];
    std::vector<Joystick> joysticks;
    std::vector<HostDeviceItem> keyItems;
    uint8_t keys[kHostKeyCount] = {};
    HostMouseState mouse{};

    // --- Script ---
    void Key(int32_t scan, bool down, uint32_t time) {
        // The table and the queue get the same value, so a polled state and the buffered items
        // agree. The scan code is not checked and must be below kHostKeyCount.
        keys[scan] = down ? 0x80 : 0;
        keyItems.push_back(HostDeviceItem{uint32_t(scan), keys[scan], time});
    }
    void MouseButton(int32_t n, bool down) { mouse.buttons[n] = down ? 0x80 : 0; }
    void PlugPad(int32_t slot, uint32_t product = 0x028E045E) {
        // A fresh Pad also clears the motor levels and the packet number left by whatever was in
        // the slot before.
        pads[slot] = Pad{};
        pads[slot].present = true;
        pads[slot].product = product;
        deviceChanged = true;
    }
    void UnplugPad(int32_t slot) {
        pads[slot].present = false;
        deviceChanged = true;
    }
    // The pad's packet changes with every change of its state.
    void SetPad(int32_t slot, const HostPadState& state) {
        // The packet number in the argument is ignored: after packet 4 comes 5 even if the caller
        // passes 0 or repeats the same state.
        const uint32_t packet = pads[slot].state.packet + 1;
        pads[slot].state = state;
        pads[slot].state.packet = packet;
    }
    // The returned reference lasts only until the next AddJoystick, which may move the vector's
    // storage. The idByte is the only part of the instance id that is set, so each stick needs its
    // own for OpenJoystick to tell them apart.
    Joystick& AddJoystick(uint16_t vendor, uint16_t product, uint8_t idByte, int32_t axes, int32_t buttons,
                          int32_t hats, bool forceFeedback = false) {
        Joystick j;
        j.info.kind = HOST_DEVICE_JOYSTICK;
        j.info.instance.bytes[0] = idByte;
        j.info.vendor = vendor;
        j.info.product = product;
        snprintf(j.info.name, sizeof j.info.name, "Stick %d", idByte);
        j.caps = HostJoystickCaps{axes, buttons, hats, forceFeedback};
        for (uint32_t& hat : j.state.hats) hat = kHostHatCentred;
        joysticks.push_back(j);
        deviceChanged = true;
        return joysticks.back();
    }

    // --- HostInput ---
    bool Start() override {
        started = true;
        return true;
    }
    void Stop() override { started = false; }
    uint32_t GetTickCount() override { return now; }
    bool TakeDeviceChange() override {
        const bool changed = deviceChanged;
        deviceChanged = false;
        return changed;
    }
    bool ArePadsAvailable() override { return padsAvailable; }
    bool GetPadState(int32_t slot, HostPadState* state) override {
        // The slot's range is tested before the array is touched, and on failure the caller's
        // state is left as it was.
        if (!padsAvailable || slot < 0 || slot >= kHostPadSlots || !pads[slot].present) return false;
        *state = pads[slot].state;
        return true;
    }
    void SetPadMotors(int32_t slot, uint16_t left, uint16_t right) override {
        pads[slot].left = left;
        pads[slot].right = right;
    }
    bool IsPadProduct(uint32_t productId) override {
        for (const Pad& p : pads)
            if (p.present && p.product == productId) return true;
        return false;
    }
    // Keyboard and mouse come first, then the attached sticks in the order they were added. The
    // result is the number written, not the number present: with one stick and a capacity of 2,
    // the stick is dropped and 2 is returned.
    int32_t EnumerateDevices(HostDeviceInfo* devices, int32_t capacity) override {
        std::vector<HostDeviceInfo> all(2);
        all[0].kind = HOST_DEVICE_KEYBOARD;
        all[1].kind = HOST_DEVICE_MOUSE;
        for (const Joystick& j : joysticks)
            if (j.attached) all.push_back(j.info);
        const int32_t n = std::min(int32_t(all.size()), capacity);
        for (int32_t i = 0; i < n; ++i) devices[i] = all[i];
        return n;
    }
    const char* GetKeyName(int32_t scanCode) override {
        // Static storage with a buffer for each scan code keeps earlier names valid after later
        // calls; code 0x1E gives "K1E".
        static char names[kHostKeyCount][8];
        if (scanCode <= 0 || scanCode >= 0xE0) return nullptr;
        snprintf(names[scanCode], sizeof names[scanCode], "K%02X", scanCode);
        return names[scanCode];
    }
    HostReadStatus ReadKeyboard(HostDeviceItem* items, int32_t capacity, int32_t* count) override {
        *count = std::min(capacity, int32_t(keyItems.size()));
        for (int32_t i = 0; i < *count; ++i) items[i] = keyItems[i];
        // Only the copied items leave the queue: of five items read with a capacity of 3, the last
        // two come with the next call.
        keyItems.erase(keyItems.begin(), keyItems.begin() + *count);
        return HOST_READ_OK;
    }
    HostReadStatus GetKeyboardState(uint8_t out[kHostKeyCount]) override {
        memcpy(out, keys, kHostKeyCount);
        return HOST_READ_OK;
    }
    int32_t GetMouseButtonCount() override { return kHostMouseButtons; }
    HostReadStatus GetMouseState(HostMouseState* state) override {
        *state = mouse;
        // Movement is relative and is handed out once; the buttons stay as they are until the
        // script changes them.
        mouse.x = mouse.y = 0;
        return HOST_READ_OK;
    }
    HostJoystick OpenJoystick(const HostDeviceId& instance) override {
        for (size_t i = 0; i < joysticks.size(); ++i) {
            Joystick& j = joysticks[i];
            if (j.attached && !j.open && memcmp(j.info.instance.bytes, instance.bytes, 16) == 0) {
                j.open = true;
                // Counting from 1 leaves 0 free to mean that no attached, unopened stick has this
                // id.
                return HostJoystick(i + 1);
            }
        }
        return 0;
    }
    void CloseJoystick(HostJoystick joystick) override { At(joystick).open = false; }
    bool GetJoystickCaps(HostJoystick joystick, HostJoystickCaps* caps) override {
        *caps = At(joystick).caps;
        return true;
    }
    bool SetJoystickAxisRange(HostJoystick joystick, int32_t, int32_t, int32_t deadZone) override {
        At(joystick).deadZone = deadZone;
        return true;
    }
    HostReadStatus ReadJoystick(HostJoystick joystick, HostDeviceItem* items, int32_t capacity,
                                int32_t* count) override {
        Joystick& j = At(joystick);
        *count = 0;
        // Being unplugged outranks a pending loss or overflow, and the count is already 0 by then.
        if (!j.attached) return HOST_READ_GONE;
        if (j.lost) {
            j.lost = false;
            return HOST_READ_LOST;
        }
        *count = std::min(capacity, int32_t(j.items.size()));
        for (int32_t i = 0; i < *count; ++i) items[i] = j.items[i];
        j.items.erase(j.items.begin(), j.items.begin() + *count);
        const bool overflow = j.overflow;
        // An overflow is reported together with the items that were read, and once only. If a loss
        // is pending too, the loss comes first and the overflow with the read after it.
        j.overflow = false;
        return overflow ? HOST_READ_OVERFLOW : HOST_READ_OK;
    }
    HostReadStatus GetJoystickState(HostJoystick joystick, HostJoystickState* state) override {
        Joystick& j = At(joystick);
        if (!j.attached) return HOST_READ_GONE;
        *state = j.state;
        return HOST_READ_OK;
    }
    bool CreateJoystickEffect(HostJoystick joystick) override { return At(joystick).effect = true; }
    // The raised count is at least 1, so it doubles as the true result.
    bool StartJoystickEffect(HostJoystick joystick) override { return ++At(joystick).starts; }
    bool SetJoystickEffect(HostJoystick joystick, int32_t magnitude) override {
        At(joystick).magnitude = magnitude;
        return true;
    }
    bool StopJoystickEffect(HostJoystick joystick) override {
        At(joystick).magnitude = 0;
        return ++At(joystick).stops;
    }
    void ReleaseJoystickEffect(HostJoystick joystick) override { At(joystick).effect = false; }

private:
    // A handle of 0 turns into a huge index, for which at() throws instead of reading outside the
    // vector.
    Joystick& At(HostJoystick joystick) { return joysticks.at(size_t(joystick - 1)); }
};
