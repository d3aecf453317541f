// The SDL side of the input, driven headless through SDL's virtual joysticks
// and pushed key events.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/util/utf8_string.h"
#include "platform/host/input.h"
#include "platform/host/input_keys.h"
#include "platform/host/window.h"
#include "platform/pc/input_devices.h"

namespace {

// Drives the input layer without hardware and reads back the events the game would get. The
// fixture starts the input afresh for each test and removes the virtual joysticks afterwards. A
// test changes a virtual joystick or pushes a key, calls Pump to carry the change through SDL, and
// then reads the device; a joystick that came or went also needs INPUT_Rescan before the pad list
// follows. Rumble travels the other way, into these two variables.
uint16_t s_rumbleLow;
uint16_t s_rumbleHigh;

// Called by SDL in place of a real motor; 0 tells it that the rumble worked.
int Rumble(void*, Uint16 low, Uint16 high) {
    s_rumbleLow = low;
    s_rumbleHigh = high;
    return 0;
}

// What the window's pump does every frame: every queued event passes the
// system input on its way.
void Pump() {
    // The state set on a virtual joystick turns into events only when SDL updates its joysticks,
    // so this comes before the queue is drained.
    SDL_JoystickUpdate();
    HostEvent event;
    // The body is empty because the polling call itself hands each event to the system input.
    while (HOST_PollEvent(nullptr, &event)) {
    }
}

// Room for 512 events, cut down to the number the device reports. With force set the device gives
// its whole state.
std::vector<InputEvent> Read(InputDevice* device, bool force) {
    std::vector<InputEvent> events(512);
    events.resize(size_t(device->Read(events.data(), 512, force)));
    return events;
}

// Gives the first match. The -99 lies outside the values the tests expect, so a missing event
// cannot pass for a released button or a centred axis.
float Value(const std::vector<InputEvent>& events, int32_t type, int32_t index) {
    for (const InputEvent& e : events)
        if (e.type == type && e.index == index) return e.value;
    return -99.0f;
}

std::vector<std::string> PadList() {
    std::vector<std::string> names;
    for (int32_t i = 0; i < INPUT_GetDeviceCount(); ++i) names.push_back(INPUT_GetDevice(i)->name->CStr());
    return names;
}

TEST(HostKeys, ScanCodesByPosition) {
    struct Case {
        SDL_Scancode sdl;
        int32_t scan;
        const char* name;
    };
    // Keys of the extended set have 0x80 added: Right Ctrl is 0x9D, which is 0x1D + 0x80.
    const Case cases[] = {{SDL_SCANCODE_E, 0x12, "E"},        {SDL_SCANCODE_UP, 0xC8, "Up"},
                          {SDL_SCANCODE_LEFT, 0xCB, "Left"},  {SDL_SCANCODE_RIGHT, 0xCD, "Right"},
                          {SDL_SCANCODE_DOWN, 0xD0, "Down"},  {SDL_SCANCODE_ESCAPE, 0x01, "Esc"},
                          {SDL_SCANCODE_KP_MINUS, 0x4A, "Num -"}, {SDL_SCANCODE_LALT, 0x38, "Left Alt"},
                          {SDL_SCANCODE_RCTRL, 0x9D, "Right Ctrl"}};
    for (const Case& c : cases) {
        EXPECT_EQ(HOST_ScanCodeFromSdl(c.sdl), c.scan) << c.name;
        EXPECT_STREQ(HOST_GetKeyName(c.scan), c.name);
    }
    // An SDL code that is unknown or out of range becomes 0, and 0 has no name.
    EXPECT_EQ(HOST_ScanCodeFromSdl(SDL_SCANCODE_UNKNOWN), 0);
    EXPECT_EQ(HOST_ScanCodeFromSdl(-1), 0);
    EXPECT_EQ(HOST_GetKeyName(0), nullptr);
    EXPECT_EQ(HOST_GetKeyName(0x54), nullptr);
}

class HostInputTest : public testing::Test {
protected:
    void SetUp() override {
        // Stays on until TearDown fetches the text, which keeps messages out of the test output. A
        // test here cannot start a second capture of its own.
        testing::internal::CaptureStderr();
        INPUT_SetHostInput(nullptr);
        INPUT_Init();
        ASSERT_NE(INPUT_GetManager(), nullptr);
        Pump();
        // Clears any change left from starting up, so that a later TakeDeviceChange reports only
        // what the test did.
        HOST_GetSystemInput()->TakeDeviceChange();
    }
    void TearDown() override {
        // From the last to the first, since detaching one moves the indices behind it.
        for (int i = SDL_NumJoysticks() - 1; i >= 0; --i)
            if (SDL_JoystickIsVirtual(i)) SDL_JoystickDetachVirtual(i);
        INPUT_Shutdown();
        testing::internal::GetCapturedStderr();
    }
    // The device index of the virtual joystick with this product id.
    static int IndexOf(uint16_t product) {
        // Searched anew at each use, because device indices shift as joysticks come and go.
        for (int i = 0; i < SDL_NumJoysticks(); ++i)
            if (SDL_JoystickIsVirtual(i) && SDL_JoystickGetDeviceProduct(i) == product) return i;
        return -1;
    }
};

TEST_F(HostInputTest, GamepadComesAndGoesFromThePadList) {
    ASSERT_TRUE(HOST_GetSystemInput()->ArePadsAvailable());
    EXPECT_TRUE(PadList().empty());
    SDL_VirtualJoystickDesc desc;
    SDL_zero(desc);
    // SDL checks the version in the descriptor, so it has to be set after the zeroing.
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = 6;
    desc.nbuttons = 15;
    // These ids decide the name in the list; the descriptor's own name does not show up there.
    desc.vendor_id = 0x045E;
    desc.product_id = 0x028E;
    desc.name = "Virtual pad";
    desc.Rumble = Rumble;
    ASSERT_GE(SDL_JoystickAttachVirtualEx(&desc), 0);
    Pump();
    EXPECT_TRUE(HOST_GetSystemInput()->TakeDeviceChange());
    INPUT_Rescan();
    // Listed once, as a pad; its joystick twin is skipped.
    EXPECT_EQ(PadList(), std::vector<std::string>{"Xbox 360 Controller - 1"});
    PCInputManager* manager = INPUT_GetManager();
    ASSERT_STREQ(manager->GetName(), "Xbox 360 Controller");

    // Buttons, sticks and triggers in the pad's order and ranges.
    SDL_Joystick* joystick = SDL_JoystickOpen(IndexOf(0x028E));
    ASSERT_NE(joystick, nullptr);
    SDL_JoystickSetVirtualButton(joystick, SDL_CONTROLLER_BUTTON_A, 1);
    SDL_JoystickSetVirtualButton(joystick, SDL_CONTROLLER_BUTTON_DPAD_LEFT, 1);
    SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_LEFTX, 20000);
    SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_LEFTY, -32768);
    SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767);
    Pump();
    const std::vector<InputEvent> events = Read(manager, false);
    // Two buttons are held, yet three indices must read 1, so an axis shows up as a button too.
    // Index 64 + 0 must be present with 0.
    EXPECT_EQ(Value(events, INPUT_EVENT_BUTTON, 64 + 3), 1.0f);
    EXPECT_EQ(Value(events, INPUT_EVENT_BUTTON, 64 + 14), 1.0f);
    EXPECT_EQ(Value(events, INPUT_EVENT_BUTTON, 64 + 0), 0.0f);
    EXPECT_EQ(Value(events, INPUT_EVENT_BUTTON, 64 + 5), 1.0f);
    EXPECT_NEAR(Value(events, INPUT_EVENT_AXIS, 8), 20000.0f / 32768.0f, 1e-6);
    // Up on the stick is negative on the game's y axis.
    EXPECT_NEAR(Value(events, INPUT_EVENT_AXIS, 9), -32767.0f / 32768.0f, 1e-6);

    manager->SetMotor(0, 1.0f);
    manager->SetMotor(1, 0.5f);
    manager->ApplyMotors();
    // Motor 0 drives the low frequency and motor 1 the high one. Half of 65535 is 32767.5, cut to
    // 32767.
    EXPECT_EQ(s_rumbleLow, 65535);
    EXPECT_EQ(s_rumbleHigh, 32767);
    SDL_JoystickClose(joystick);

    SDL_JoystickDetachVirtual(IndexOf(0x028E));
    Pump();
    EXPECT_TRUE(HOST_GetSystemInput()->TakeDeviceChange());
    INPUT_Rescan();
    EXPECT_TRUE(PadList().empty());
    // The manager outlives its pad and stays usable through the same pointer.
    EXPECT_STREQ(manager->GetName(), "Unknown");
}

TEST_F(HostInputTest, OtherJoysticksReadAxesButtonsAndHats) {
    SDL_VirtualJoystickDesc desc;
    SDL_zero(desc);
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    // Not a game controller to SDL, so it takes the path for plain joysticks, with its own
    // numbering of axes and buttons.
    desc.type = SDL_JOYSTICK_TYPE_FLIGHT_STICK;
    desc.naxes = 3;
    desc.nbuttons = 4;
    desc.nhats = 1;
    desc.vendor_id = 0x1234;
    desc.product_id = 0x0042;
    desc.name = "Virtual stick";
    ASSERT_GE(SDL_JoystickAttachVirtualEx(&desc), 0);
    Pump();
    INPUT_Rescan();
    ASSERT_EQ(PadList(), std::vector<std::string>{"Virtual stick"});
    INPUT_SelectPad(true, INPUT_GetDevice(0)->identity);
    PCInputManager* manager = INPUT_GetManager();
    // The name starts with the product id, 0042, followed by the vendor id, 1234.
    ASSERT_STREQ(manager->GetName(), "00421234-0000-0000-0000-504944564944");
    InputDevice* pad = manager->GetPad();
    // Four buttons and four directions of the one hat.
    EXPECT_EQ(pad->GetButtonCount(), 8);
    EXPECT_EQ(pad->GetMotorCount(), 0);

    SDL_Joystick* joystick = SDL_JoystickOpen(IndexOf(0x0042));
    ASSERT_NE(joystick, nullptr);
    Pump();
    // Takes what is already waiting, so the next read shows the changes made below.
    Read(pad, false);
    SDL_JoystickSetVirtualAxis(joystick, 0, 32767);
    SDL_JoystickSetVirtualAxis(joystick, 1, 3000);  // inside the 20% dead zone
    SDL_JoystickSetVirtualButton(joystick, 2, 1);
    SDL_JoystickSetVirtualHat(joystick, 0, SDL_HAT_RIGHTUP);
    Pump();
    const std::vector<InputEvent> events = Read(pad, false);
    EXPECT_EQ(Value(events, INPUT_EVENT_AXIS, 0), 1.0f);
    EXPECT_EQ(Value(events, INPUT_EVENT_BUTTON, 2), 1.0f);
    // The hat's directions follow the four buttons, from index 4 on. Up and right together hold
    // the first two.
    const float hat[4] = {1, 1, 0, 0};
    for (int32_t j = 0; j < 4; ++j) EXPECT_EQ(Value(events, INPUT_EVENT_BUTTON, 4 + j), hat[j]) << j;
    // 3000 of 32767 is about 9%, so axis 1 must read exactly 0. The forced read makes sure the
    // axis is listed at all.
    const std::vector<InputEvent> state = Read(pad, true);
    EXPECT_EQ(Value(state, INPUT_EVENT_AXIS, 1), 0.0f);
    EXPECT_EQ(Value(state, INPUT_EVENT_AXIS, 0), 1.0f);
    SDL_JoystickClose(joystick);

    // Unplugged, it falls silent until the next enumeration drops it.
    SDL_JoystickDetachVirtual(IndexOf(0x0042));
    Pump();
    EXPECT_TRUE(Read(pad, false).empty());
    INPUT_Rescan();
    EXPECT_TRUE(PadList().empty());
}

TEST_F(HostInputTest, KeysArriveAsScanCodesWithTheirTimes) {
    InputDevice* keyboard = INPUT_GetManager()->GetKeyboard();
    ASSERT_NE(keyboard, nullptr);
    // Empties the keyboard first, since the number of events is checked exactly.
    Read(keyboard, false);
    SDL_Event e;
    SDL_zero(e);
    e.type = SDL_KEYDOWN;
    e.key.keysym.scancode = SDL_SCANCODE_E;
    e.key.timestamp = 1234;
    SDL_PushEvent(&e);
    // SDL copies an event when it is pushed, so the same variable can serve for the release.
    e.type = SDL_KEYUP;
    e.key.keysym.scancode = SDL_SCANCODE_E;
    SDL_PushEvent(&e);
    Pump();
    std::vector<InputEvent> events = Read(keyboard, false);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].index, 0x12);
    EXPECT_EQ(events[0].value, 1.0f);
    EXPECT_EQ(events[1].value, 0.0f);
    // The whole state: every key there is.
    events = Read(keyboard, true);
    EXPECT_GT(events.size(), 100u);
}

}  // namespace
