#pragma once
#include <cstddef>
#include <cstdint>

// Keyboard, mouse and pads as the input devices of the game see them, over
// SDL2. The game's devices were written for two kinds of system input, and
// this interface gives both in their own shapes:
// - "pads": the first four pads of the common gamepad layout, each in a user
//   slot 0 to 3, read as one packet {buttons, triggers, sticks} (SDL's game
//   controller);
// - "devices": the system keyboard, the system mouse and every attached
//   joystick, with buffered changes stamped in milliseconds and an immediate
//   state (SDL's keyboard and mouse events, SDL_Joystick and SDL_Haptic).
// The game reaches the input only through a HostInput, so that tests can put
// a scripted one in its place. Main thread only.

// A pad packet; the packet number changes whenever any field does.
struct HostPadState {
    uint32_t packet;
    uint16_t buttons;  // HOST_PAD_* bits
    uint8_t leftTrigger, rightTrigger;            // 0 to 255
    int16_t thumbLX, thumbLY, thumbRX, thumbRY;  // y positive up
};

enum HostPadButton : uint16_t {
    HOST_PAD_DPAD_UP = 0x0001,
    HOST_PAD_DPAD_DOWN = 0x0002,
    HOST_PAD_DPAD_LEFT = 0x0004,
    HOST_PAD_DPAD_RIGHT = 0x0008,
    HOST_PAD_START = 0x0010,
    HOST_PAD_BACK = 0x0020,
    HOST_PAD_LEFT_THUMB = 0x0040,
    HOST_PAD_RIGHT_THUMB = 0x0080,
    HOST_PAD_LEFT_SHOULDER = 0x0100,
    HOST_PAD_RIGHT_SHOULDER = 0x0200,
    HOST_PAD_A = 0x1000,
    HOST_PAD_B = 0x2000,
    HOST_PAD_X = 0x4000,
    HOST_PAD_Y = 0x8000,
};

constexpr int32_t kHostPadSlots = 4;

// A device's identity: for a joystick its 16-byte GUID.
struct HostDeviceId {
    uint8_t bytes[16];
};

enum HostDeviceKind : int32_t { HOST_DEVICE_KEYBOARD, HOST_DEVICE_MOUSE, HOST_DEVICE_JOYSTICK };

struct HostDeviceInfo {
    HostDeviceKind kind;
    HostDeviceId instance;
    uint16_t vendor, product;  // USB ids; 0 when unknown
    char name[64];             // zero-terminated UTF-8
};

// One buffered change of a device: the byte offset of the control in the
// device's immediate state, its new value and when it changed.
struct HostDeviceItem {
    uint32_t offset;
    uint32_t data;
    uint32_t time;  // milliseconds of HostInput::GetTickCount
};

// Devices buffer this many changes; further ones are dropped and the read
// reports the overflow.
constexpr int32_t kHostDeviceBufferSize = 64;

enum HostReadStatus : int32_t {
    HOST_READ_OK,
    HOST_READ_OVERFLOW,  // changes were dropped: read the immediate state
    HOST_READ_LOST,      // the window lost the input since the last read
    HOST_READ_GONE,      // the device was unplugged
};

// The keyboard's immediate state: one byte per scan code, 0x80 while down.
constexpr int32_t kHostKeyCount = 256;

// The mouse's immediate state: movement since the last read and the buttons
// (0x80 while down): 0 left, 1 right, 2 middle, 3 and 4 the side buttons.
struct HostMouseState {
    int32_t x, y, z;
    uint8_t buttons[8];
};
static_assert(sizeof(HostMouseState) == 20);
constexpr int32_t kHostMouseButtons = 5;

// A joystick's immediate state. Item offsets of buffered changes point into
// it: axis i at 4 i (six axes, then two sliders), hat k at 32 + 4 k, button n
// at 48 + n.
struct HostJoystickState {
    int32_t axes[6];     // X, Y, Z, X rotation, Y rotation, Z rotation
    int32_t sliders[2];
    uint32_t hats[4];    // hundredths of a degree clockwise from up; 0xFFFFFFFF centred
    uint8_t buttons[32];  // 0x80 while down
};
static_assert(sizeof(HostJoystickState) == 80);
static_assert(offsetof(HostJoystickState, hats) == 32);
static_assert(offsetof(HostJoystickState, buttons) == 48);
constexpr int32_t kHostJoystickAxes = 8;
constexpr int32_t kHostJoystickHats = 4;
constexpr int32_t kHostJoystickButtons = 32;
constexpr uint32_t kHostHatCentred = 0xFFFFFFFFu;

struct HostJoystickCaps {
    int32_t axisCount;    // at most kHostJoystickAxes, in state order
    int32_t buttonCount;  // at most kHostJoystickButtons
    int32_t hatCount;     // at most kHostJoystickHats
    bool forceFeedback;   // a constant-force effect can be made
};

// An open joystick; 0 stands for none.
using HostJoystick = int32_t;

class HostInput {
public:
    virtual ~HostInput();

    // Starts the input; false when there is none at all (the game then runs
    // without devices). Stop ends it and closes every joystick.
    virtual bool Start() = 0;
    virtual void Stop() = 0;
    // Milliseconds of the clock that stamps the devices' changes.
    virtual uint32_t GetTickCount() = 0;
    // True once after a pad or joystick was plugged in or out.
    virtual bool TakeDeviceChange() = 0;

    // --- Pads --------------------------------------------------------------
    virtual bool ArePadsAvailable() = 0;
    // False when no pad is in the slot.
    virtual bool GetPadState(int32_t slot, HostPadState* state) = 0;
    // Motor speeds 0 to 65535: left the heavy, right the light motor.
    virtual void SetPadMotors(int32_t slot, uint16_t left, uint16_t right) = 0;
    // True when a pad of the product (product id in the high, vendor id in
    // the low 16 bits) is attached: its joystick twin is the same device.
    virtual bool IsPadProduct(uint32_t productId) = 0;

    // --- Devices -----------------------------------------------------------
    // The attached devices, keyboard and mouse first; -1 on failure.
    virtual int32_t EnumerateDevices(HostDeviceInfo* devices, int32_t capacity) = 0;

    // Name of the key with the scan code; null when there is no such key.
    virtual const char* GetKeyName(int32_t scanCode) = 0;
    virtual HostReadStatus ReadKeyboard(HostDeviceItem* items, int32_t capacity, int32_t* count) = 0;
    virtual HostReadStatus GetKeyboardState(uint8_t keys[kHostKeyCount]) = 0;

    virtual int32_t GetMouseButtonCount() = 0;
    virtual HostReadStatus GetMouseState(HostMouseState* state) = 0;

    virtual HostJoystick OpenJoystick(const HostDeviceId& instance) = 0;
    virtual void CloseJoystick(HostJoystick joystick) = 0;
    virtual bool GetJoystickCaps(HostJoystick joystick, HostJoystickCaps* caps) = 0;
    // Axes report min to max, and the centre inside the dead zone (in
    // 1/10000 of the range); false when the joystick refuses.
    virtual bool SetJoystickAxisRange(HostJoystick joystick, int32_t min, int32_t max, int32_t deadZone) = 0;
    virtual HostReadStatus ReadJoystick(HostJoystick joystick, HostDeviceItem* items, int32_t capacity,
                                        int32_t* count) = 0;
    virtual HostReadStatus GetJoystickState(HostJoystick joystick, HostJoystickState* state) = 0;

    // The joystick's constant-force effect: auto-centring off, both axes,
    // endless; magnitude 0 to 10000.
    virtual bool CreateJoystickEffect(HostJoystick joystick) = 0;
    virtual bool StartJoystickEffect(HostJoystick joystick) = 0;
    virtual bool SetJoystickEffect(HostJoystick joystick, int32_t magnitude) = 0;
    virtual bool StopJoystickEffect(HostJoystick joystick) = 0;
    virtual void ReleaseJoystickEffect(HostJoystick joystick) = 0;
};

// The SDL2 input of this machine.
HostInput* HOST_GetSystemInput();
