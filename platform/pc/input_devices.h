#pragma once
#include <cstdint>

#include "platform/pc/input_device.h"

class HostInput;

// One entry of the attached-pad list that the controls menu shows. A pad of
// the gamepad layout has a made-up identity: its user slot (32 bits), two
// 16-bit zeros and "XInput" padded with zero bytes.
struct InputDeviceInfo {
    Utf8String* name;
    uint8_t identity[16];
};

// Keyboard, mouse and one pad presented as one device. Combined numbering:
//   buttons 64-95 pad button n - 64, 96-127 mouse, 128 + scan code keyboard;
//   axes 8-15 pad axis n - 8, 16 and 17 mouse x and y, 20 on keyboard.
// Buttons 0-63 and axes 0-7 are never reported: the controller mapping uses
// them for its own logical controls.
class PCInputManager final : public InputDevice {
public:
    explicit PCInputManager(HostInput* host);
    ~PCInputManager() override;
    PCInputManager(const PCInputManager&) = delete;
    PCInputManager& operator=(const PCInputManager&) = delete;

    // The pad's name, "Unknown" without one.
    const char* GetName() override;
    int32_t Read(InputEvent* events, int32_t capacity, bool force) override;
    uint32_t GetTime() override;
    int32_t GetButtonCount() override;
    int32_t GetAxisCount() override;
    // A name set by SetButtonName, else the owning device's, else null.
    const char* GetButtonName(int32_t n) override;
    const char* GetAxisName(int32_t n) override;
    // A copy of the name replaces the override; null removes it.
    void SetButtonName(int32_t n, const char* name) override;
    void SetAxisName(int32_t n, const char* name) override;
    int32_t GetMotorCount() override;
    int32_t GetRumbleKind() override;
    void SetMotor(int32_t motor, float level) override;
    void ApplyMotors() override;

    // Sized by the counts as they are once the keyboard exists.
    void AllocateNameOverrides();

    InputDevice* GetPad() const { return m_pad; }
    InputDevice* GetMouse() const { return m_mouse; }
    InputDevice* GetKeyboard() const { return m_keyboard; }

private:
    friend void INPUT_Enumerate(bool autoSelect);
    friend void INPUT_SelectPad(bool usePad, const uint8_t* identity);
    friend bool INPUT_IsMouseEnabled();
    friend int32_t INPUT_SetMouseButtonsEnabled(bool enabled);
    friend int32_t INPUT_SetKeyboardEnabled(bool enabled);
    friend void INPUT_SetPreferredPad(const uint8_t* identity);
    friend const uint8_t* INPUT_GetPreferredPad();
    friend int32_t INPUT_GetDeviceCount();
    friend const InputDeviceInfo* INPUT_GetDevice(int32_t n);
    friend void INPUT_SetPadBaseName(const char* name);

    void ClearDeviceList();
    void DestroyPad();

    HostInput* m_host;
    InputDeviceInfo* m_devices = nullptr;
    int32_t m_deviceCount = 0;
    int32_t m_deviceCapacity = 0;
    uint8_t m_usePad = 1;
    uint8_t* m_preferred = nullptr;
    uint8_t m_useMouse = 1;
    uint8_t m_mouseButtonsIgnored = 0;
    uint8_t m_keyboardIgnored = 0;
    Utf8String** m_buttonOverrides = nullptr;
    int32_t m_buttonOverrideCount = 0;
    Utf8String** m_axisOverrides = nullptr;
    int32_t m_axisOverrideCount = 0;
    InputDevice* m_keyboard = nullptr;
    InputDevice* m_mouse = nullptr;
    InputDevice* m_pad = nullptr;
};

// The system input the devices are read through; null goes back to the
// machine's own. Tests put a scripted one in place before INPUT_Init.
void INPUT_SetHostInput(HostInput* host);

// Starts the input and creates the manager, enumerating without choosing a
// pad. Without any input it returns and no manager exists.
void INPUT_Init();
// Destroys the manager; safe when none was created.
void INPUT_Shutdown();
PCInputManager* INPUT_GetManager();

// Builds the attached-pad list again and chooses the pad: the preferred one
// when it is attached, else (autoSelect) the first pad of the gamepad layout.
// The bindings of the pad in use are saved before it goes and loaded for the
// new one.
void INPUT_Enumerate(bool autoSelect);
void INPUT_Rescan();
// False for controller 0 after a rescan lost the pad in use and until a
// rescan lists a pad again; players without a pad count as connected.
bool INPUT_IsPadConnected(int32_t controller);
// Whether to use a pad and which (identity null: none preferred).
void INPUT_SelectPad(bool usePad, const uint8_t* identity);

// The attached-pad list; null when n is not below the count.
int32_t INPUT_GetDeviceCount();
const InputDeviceInfo* INPUT_GetDevice(int32_t n);
const uint8_t* INPUT_GetPreferredPad();
void INPUT_SetPreferredPad(const uint8_t* identity);
// True for the made-up identity of a pad of the gamepad layout.
bool INPUT_IsXInputIdentity(const uint8_t* identity);

// The manager's use-mouse switch: the mouse drives play (the window then
// captures the pointer). False without a manager.
bool INPUT_IsMouseEnabled();
// Each returns the previous ignored byte (1 ignored, 0 in use).
int32_t INPUT_SetMouseButtonsEnabled(bool enabled);
int32_t INPUT_SetKeyboardEnabled(bool enabled);
// The base of the gamepad-layout pads' names, "<base> - <slot + 1>".
void INPUT_SetPadBaseName(const char* name);

// True when a pad or joystick was plugged in or out since the last check,
// looked at no more than every 500 ms; the platform tick then rescans.
bool INPUT_CheckPadConnections();
// True when the product (product id high, vendor id low) is a pad of the
// gamepad layout, whose joystick twin is then not listed.
bool INPUT_IsXInputDevice(uint32_t productId);
