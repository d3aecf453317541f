// The system's devices and the input manager on a scripted system input.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/game_variables.h"
#include "core/util/utf8_string.h"
#include "platform/pc/controllers.h"
#include "platform/pc/di_joystick.h"
#include "platform/pc/input_devices.h"
#include "platform/pc/xinput_pad.h"
#include "tests/platform/pc/fake_host_input.h"

namespace {

// Reads one batch and trims it to the count the device returned. The default room of 512 holds a
// whole manager report of 384 buttons and 20 axes, 404 events, so only tests that pass a smaller
// capacity see a cut.
std::vector<InputEvent> ReadAll(InputDevice* device, bool force, int32_t capacity = 512) {
    std::vector<InputEvent> events(size_t(capacity) + 1);
    const int32_t n = device->Read(events.data(), capacity, force);
    events.resize(size_t(n));
    return events;
}

// Gives the first event with this type and index, or null. The pointer leads into the caller's
// vector, so it must not be kept once that vector is filled again. Several tests dereference the
// result directly, so there a missing event ends the run instead of failing one check.
const InputEvent* Find(const std::vector<InputEvent>& events, int32_t type, int32_t index) {
    for (const InputEvent& e : events)
        if (e.type == type && e.index == index) return &e;
    return nullptr;
}

// Installs the fake host before a test body can call INPUT_Init, and removes it only after
// INPUT_Shutdown, so the shutdown still has a host to work with. What the code prints to standard
// error is captured and dropped.
class InputDevicesTest : public testing::Test {
protected:
    void SetUp() override {
        INPUT_SetHostInput(&m_host);
        testing::internal::CaptureStderr();
    }
    void TearDown() override {
        INPUT_Shutdown();
        INPUT_SetHostInput(nullptr);
        testing::internal::GetCapturedStderr();
    }

    FakeHostInput m_host;
};

// The pad packet in the gamepad layout's order and ranges.
TEST_F(InputDevicesTest, PadPacketBecomesButtonsAndAxes) {
    m_host.PlugPad(0);
    PCXInputPad pad(&m_host, 0);
    struct ButtonCase {
        uint16_t mask;
        int32_t button;
    };
    // Buttons 4 and 5 have no mask here because the two triggers feed them; TriggersAndSticks
    // covers those.
    const ButtonCase buttons[] = {{HOST_PAD_Y, 0},           {HOST_PAD_X, 1},           {HOST_PAD_B, 2},
                                  {HOST_PAD_A, 3},           {HOST_PAD_LEFT_SHOULDER, 6}, {HOST_PAD_RIGHT_SHOULDER, 7},
                                  {HOST_PAD_LEFT_THUMB, 8},  {HOST_PAD_RIGHT_THUMB, 9}, {HOST_PAD_START, 10},
                                  {HOST_PAD_BACK, 11},       {HOST_PAD_DPAD_UP, 12},    {HOST_PAD_DPAD_DOWN, 13},
                                  {HOST_PAD_DPAD_LEFT, 14},  {HOST_PAD_DPAD_RIGHT, 15}};
    for (const ButtonCase& c : buttons) {
        HostPadState state{};
        state.buttons = c.mask;
        m_host.SetPad(0, state);
        // Each case presses a different button from the one before, so the state has changed and
        // an unforced read reports it.
        const std::vector<InputEvent> events = ReadAll(&pad, false);
        // A changed packet reports the whole pad, 16 buttons and 4 axes, and not only the control
        // that moved.
        ASSERT_EQ(events.size(), 20u);
        for (int32_t b = 0; b < 16; ++b) {
            const InputEvent* e = Find(events, INPUT_EVENT_BUTTON, b);
            ASSERT_NE(e, nullptr);
            EXPECT_EQ(e->value, b == c.button ? 1.0f : 0.0f) << "mask " << c.mask << " button " << b;
            EXPECT_EQ(e->time, m_host.now);
        }
    }
    // An unchanged packet gives nothing unless the whole state is asked for.
    EXPECT_TRUE(ReadAll(&pad, false).empty());
    EXPECT_EQ(ReadAll(&pad, true).size(), 20u);
    // No more room than given.
    HostPadState state{};
    // The last case left a button pressed, so clearing the state is a change with 20 events to
    // report, of which only 7 fit.
    m_host.SetPad(0, state);
    EXPECT_EQ(ReadAll(&pad, false, 7).size(), 7u);
}

TEST_F(InputDevicesTest, TriggersAndSticks) {
    m_host.PlugPad(0);
    PCXInputPad pad(&m_host, 0);
    struct Case {
        uint8_t trigger;
        int16_t lx, ly, rx, ry;
        float triggerValue, leftX, leftY, rightX, rightY;
        float tolerance;
    };
    // A trigger passes its fraction through while low (20 gives 20/255, about 0.08) but already
    // counts as fully pressed at 26. The vertical axes change sign: a raw -32768 reads as 1.0. The
    // left stick keeps its raw fraction outside the dead zone, 10500/32768 or about 0.32, while
    // the right one is rescaled to start from 0 at the edge.
    const Case cases[] = {
        {20, 0, 0, 0, 0, 20.0f / 255.0f, 0, 0, 0, 0, 0},
        {26, 0, 0, 0, 0, 1.0f, 0, 0, 0, 0, 0},
        // Just inside the dead zone both sticks are 0; at its edge the left
        // stick jumps to about 0.32, the right one starts near 0.
        {0, 10495, 0, 10495, 0, 0, 0, 0, 0, 0, 0},
        {0, 10500, 0, 10500, 0, 0, 10500.0f / 32768.0f, 0, 0.0002f, 0, 0.0002f},
        // Full deflection on both axes must not overflow the dead-zone test.
        {0, 32767, -32768, 32767, -32768, 0, 32767.0f / 32768.0f, 1.0f, 0.9999f, 1.0f, 0.001f},
        {0, -32768, 32767, -32768, 32767, 0, -1.0f, -32767.0f / 32768.0f, -1.0f, -0.9999f, 0.001f},
    };
    for (const Case& c : cases) {
        // The trigger is cast because a uint8_t would be streamed as a character.
        SCOPED_TRACE(testing::Message() << int(c.trigger) << " " << c.lx << "," << c.ly);
        HostPadState state{};
        state.leftTrigger = c.trigger;
        state.rightTrigger = c.trigger;
        state.thumbLX = c.lx;
        state.thumbLY = c.ly;
        state.thumbRX = c.rx;
        state.thumbRY = c.ry;
        m_host.SetPad(0, state);
        const std::vector<InputEvent> events = ReadAll(&pad, false);
        EXPECT_FLOAT_EQ(Find(events, INPUT_EVENT_BUTTON, 4)->value, c.triggerValue);
        EXPECT_FLOAT_EQ(Find(events, INPUT_EVENT_BUTTON, 5)->value, c.triggerValue);
        EXPECT_NEAR(Find(events, INPUT_EVENT_AXIS, 0)->value, c.leftX, 1e-6);
        EXPECT_NEAR(Find(events, INPUT_EVENT_AXIS, 1)->value, c.leftY, 1e-6);
        // The right stick's expected values are rounded by hand, so each case brings its own
        // tolerance; the left stick's are exact fractions and need only the 1e-6.
        EXPECT_NEAR(Find(events, INPUT_EVENT_AXIS, 2)->value, c.rightX, c.tolerance + 1e-6);
        EXPECT_NEAR(Find(events, INPUT_EVENT_AXIS, 3)->value, c.rightY, c.tolerance + 1e-6);
    }
}

// Slot 2 is used so that a pad that ignored its slot number and wrote to the first one would fail.
// Motor 0 drives the left side and motor 1 the right, scaled to 65535 and cut to a whole number:
// 0.5 gives 32767.5, hence 32767.
TEST_F(InputDevicesTest, PadMotorsGoToTheSlot) {
    m_host.PlugPad(2);
    PCXInputPad pad(&m_host, 2);
    EXPECT_EQ(pad.GetMotorCount(), 2);
    EXPECT_EQ(pad.GetRumbleKind(), 2);
    pad.SetMotor(0, 1.0f);
    pad.SetMotor(1, 0.5f);
    pad.ApplyMotors();
    EXPECT_EQ(m_host.pads[2].left, 65535);
    EXPECT_EQ(m_host.pads[2].right, 32767);
}

TEST(HatQuadrants, AngleGivesUpRightDownLeft) {
    struct Case {
        int32_t angle;
        bool up, right, down, left;
    };
    // Angles are in hundredths of a degree clockwise from up, and -1 is a centred hat. The last
    // row pins how narrow the diagonals are: 2700 is up alone and 6700 right alone, though an even
    // split into 45-degree sectors would make both of them up and right.
    const Case cases[] = {
        {-1, false, false, false, false}, {0, true, false, false, false},     {4500, true, true, false, false},
        {9000, false, true, false, false}, {13500, false, true, true, false},  {18000, false, false, true, false},
        {22500, false, false, true, true}, {27000, false, false, false, true}, {31500, true, false, false, true},
        {6700, false, true, false, false}, {2700, true, false, false, false},  {29200, false, false, false, true},
    };
    for (const Case& c : cases) {
        bool b[4];
        INPUT_HatToButtons(c.angle, b);
        EXPECT_EQ(b[0], c.up) << c.angle;
        EXPECT_EQ(b[1], c.right) << c.angle;
        EXPECT_EQ(b[2], c.down) << c.angle;
        EXPECT_EQ(b[3], c.left) << c.angle;
    }
}

TEST(ProductNames, ZeroPaddedWithTheOldFormAccepted) {
    // Room for the 36 characters of the name and its terminator. The product number comes before
    // the vendor number, the reverse of the argument order.
    char name[37];
    INPUT_FormatProductName(name, 0x045E, 0x028E);
    EXPECT_STREQ(name, "028e045e-0000-0000-0000-504944564944");
    char old[37];
    // Every byte of the USB mark is above 0x0F: there is no other form.
    EXPECT_FALSE(INPUT_UnpaddedProductName(name, old));
    // Only the last group loses its padding: each of its six bytes drops a leading zero, so
    // 0a0b0c0d0e0f becomes abcdef, while the zeros at the front stay.
    EXPECT_TRUE(INPUT_UnpaddedProductName("00010e8f-0000-0000-0000-0a0b0c0d0e0f", old));
    EXPECT_STREQ(old, "00010e8f-0000-0000-0000-abcdef");
    // Text that is not in the product name's form is refused too.
    EXPECT_FALSE(INPUT_UnpaddedProductName("Xbox 360 Controller", old));
}

TEST_F(InputDevicesTest, JoystickReadsChangesHatsAndTheWholeState) {
    FakeHostInput::Joystick& j = m_host.AddJoystick(0x1234, 0x5678, 7, 3, 4, 1);
    PCDIJoystick stick(&m_host, j.info, false);
    ASSERT_TRUE(stick.HasDevice());
    EXPECT_STREQ(stick.GetName(), "56781234-0000-0000-0000-504944564944");
    // The 4 real buttons come first, then 4 for the hat's directions, so the hat begins at button
    // 4.
    EXPECT_EQ(stick.GetButtonCount(), 8);
    EXPECT_EQ(stick.GetAxisCount(), 3);
    EXPECT_EQ(j.deadZone, 2000);
    EXPECT_STREQ(stick.GetButtonName(4), "Hat Switch 1-1");
    EXPECT_EQ(stick.GetMotorCount(), 0);

    FakeHostInput::Joystick& live = m_host.joysticks[0];
    // Each item holds an offset into the joystick state, a value and a time. Offset 4 is axis 1,
    // as axes take four bytes each; 32 is the hat and 48 the first button, so 48 + 2 is button 2.
    // Offset 99 belongs to no control and must give no event.
    live.items = {{4, uint32_t(-500), 10}, {48 + 2, 0x80, 11}, {32, 4500, 12}, {99, 1, 13}};
    std::vector<InputEvent> events = ReadAll(&stick, false);
    // One axis, one button and four hat directions: a single hat item sets all four, so that the
    // directions it has left are released as well.
    ASSERT_EQ(events.size(), 6u);
    EXPECT_EQ(events[0].type, INPUT_EVENT_AXIS);
    EXPECT_EQ(events[0].index, 1);
    EXPECT_FLOAT_EQ(events[0].value, -0.5f);
    EXPECT_EQ(events[0].time, 10u);
    EXPECT_EQ(events[1].index, 2);
    EXPECT_EQ(events[1].value, 1.0f);
    const float hat[4] = {1, 1, 0, 0};
    for (int32_t k = 0; k < 4; ++k) {
        EXPECT_EQ(events[2 + k].index, 4 + k);
        EXPECT_EQ(events[2 + k].value, hat[k]);
    }

    // An overflow, and a forced read, give the immediate state without hats.
    live.state.axes[0] = 2000;
    live.state.buttons[3] = 0x80;
    live.overflow = true;
    events = ReadAll(&stick, false);
    // 3 axes and 4 real buttons; the hat's buttons 4 to 7 are absent, as the lookup of button 4
    // confirms.
    ASSERT_EQ(events.size(), 7u);
    EXPECT_FLOAT_EQ(Find(events, INPUT_EVENT_AXIS, 0)->value, 1.0f);
    EXPECT_EQ(Find(events, INPUT_EVENT_BUTTON, 3)->value, 1.0f);
    EXPECT_EQ(Find(events, INPUT_EVENT_BUTTON, 4), nullptr);
    EXPECT_EQ(ReadAll(&stick, true).size(), 7u);

    // A lost window reports nothing once; an unplugged stick is released.
    live.lost = true;
    EXPECT_TRUE(ReadAll(&stick, false).empty());
    live.attached = false;
    EXPECT_TRUE(ReadAll(&stick, false).empty());
    EXPECT_FALSE(stick.HasDevice());
    EXPECT_FALSE(live.open);
    // Plugging the stick in again does not revive this object: once released, it gives nothing
    // even to a forced read.
    live.attached = true;
    EXPECT_TRUE(ReadAll(&stick, true).empty());
}

TEST_F(InputDevicesTest, JoystickForceIsTheRootOfBothMotors) {
    FakeHostInput::Joystick& j = m_host.AddJoystick(1, 2, 3, 2, 2, 0, true);
    PCDIJoystick stick(&m_host, j.info, false);
    FakeHostInput::Joystick& live = m_host.joysticks[0];
    EXPECT_TRUE(live.effect);
    EXPECT_EQ(stick.GetMotorCount(), 2);
    EXPECT_EQ(stick.GetRumbleKind(), 4);
    stick.SetMotor(0, 0.16f);
    stick.SetMotor(1, 0.09f);
    stick.ApplyMotors();
    EXPECT_EQ(live.starts, 1);
    // The root of 0.16 + 0.09 is 0.5, half of the full magnitude of 10000.
    EXPECT_EQ(live.magnitude, 5000);
    // Motor 1 still holds 0.09, so the root is about 1.04 and the magnitude is capped at 10000.
    // The effect is already running, so it is changed in place and the count of starts stays 1.
    stick.SetMotor(0, 1.0f);
    stick.ApplyMotors();
    EXPECT_EQ(live.starts, 1);
    EXPECT_EQ(live.magnitude, 10000);
    stick.SetMotor(0, 0.0f);
    stick.SetMotor(1, 0.0f);
    stick.ApplyMotors();
    // Applying zero a second time must not stop the effect again.
    stick.ApplyMotors();
    EXPECT_EQ(live.stops, 1);

    // The user's switch leaves the stick without an effect.
    FakeHostInput::Joystick& quiet = m_host.AddJoystick(1, 2, 4, 2, 2, 0, true);
    PCDIJoystick without(&m_host, quiet.info, true);
    EXPECT_EQ(without.GetMotorCount(), 0);
}

TEST_F(InputDevicesTest, ManagerNumbersEverythingInOneSpace) {
    // Comes to 16.2, which the mouse axis multiplies by a thousandth: 10 counts of movement read
    // as 0.162.
    g_mouseFactor = 10 * 1.6f + 0.2f;
    INPUT_Init();
    PCInputManager* m = INPUT_GetManager();
    ASSERT_NE(m, nullptr);
    // Within the shared numbering, pad buttons start at 64, mouse buttons at 96 and keys at 128;
    // pad axes start at 8 and mouse axes at 16.
    EXPECT_EQ(m->GetButtonCount(), 384);
    EXPECT_EQ(m->GetAxisCount(), 20);
    EXPECT_STREQ(m->GetName(), "Unknown");
    EXPECT_STREQ(m->GetButtonName(128 + 0x12), "K12");
    EXPECT_STREQ(m->GetButtonName(97), "Right Button");
    m->SetButtonName(97, "Mouse 2");
    EXPECT_STREQ(m->GetButtonName(97), "Mouse 2");
    // A null name drops the override and brings the device's own name back.
    m->SetButtonName(97, nullptr);
    EXPECT_STREQ(m->GetButtonName(97), "Right Button");

    m_host.Key(0x12, true, 900);
    m_host.mouse.x = 10;
    m_host.MouseButton(1, true);
    std::vector<InputEvent> events = ReadAll(m, false);
    EXPECT_EQ(Find(events, INPUT_EVENT_BUTTON, 128 + 0x12)->time, 900u);
    EXPECT_EQ(Find(events, INPUT_EVENT_BUTTON, 128 + 0x12)->value, 1.0f);
    EXPECT_FLOAT_EQ(Find(events, INPUT_EVENT_AXIS, 16)->value, 10 * 16.2f * 0.001f);
    EXPECT_EQ(Find(events, INPUT_EVENT_BUTTON, 97)->value, 1.0f);
    // Without a pad its controls still report, all 0.
    for (int32_t b = 64; b < 96; ++b) ASSERT_NE(Find(events, INPUT_EVENT_BUTTON, b), nullptr) << b;
    for (int32_t a = 8; a < 16; ++a) ASSERT_NE(Find(events, INPUT_EVENT_AXIS, a), nullptr) << a;

    // Withheld mouse buttons still report, as 0; so does an ignored keyboard.
    EXPECT_EQ(INPUT_SetMouseButtonsEnabled(false), 0);
    EXPECT_EQ(INPUT_SetKeyboardEnabled(false), 0);
    m_host.Key(0x13, true, 950);
    events = ReadAll(m, false);
    for (int32_t b = 96; b < 128; ++b) {
        const InputEvent* e = Find(events, INPUT_EVENT_BUTTON, b);
        ASSERT_NE(e, nullptr) << b;
        EXPECT_EQ(e->value, 0.0f) << b;
    }
    EXPECT_EQ(Find(events, INPUT_EVENT_BUTTON, 128 + 0x13)->value, 0.0f);
    EXPECT_EQ(INPUT_SetMouseButtonsEnabled(true), 1);
    EXPECT_EQ(INPUT_SetKeyboardEnabled(true), 1);
    // The room given is never passed.
    EXPECT_EQ(ReadAll(m, true, 50).size(), 50u);
}

TEST_F(InputDevicesTest, PadListNamesAndChoosesPads) {
    m_host.PlugPad(0);
    m_host.PlugPad(1);
    m_host.AddJoystick(0x045E, 0x028E, 9, 4, 10, 1);  // the first pad's joystick twin
    m_host.AddJoystick(0x0E8F, 0x0001, 10, 4, 12, 1);
    INPUT_Init();
    INPUT_SetPadBaseName("Pad");
    // Two pads and one joystick: the twin is left out, since its pad is already listed through the
    // gamepad interface.
    ASSERT_EQ(INPUT_GetDeviceCount(), 3);
    EXPECT_STREQ(INPUT_GetDevice(0)->name->CStr(), "Pad - 1");
    EXPECT_STREQ(INPUT_GetDevice(1)->name->CStr(), "Pad - 2");
    EXPECT_STREQ(INPUT_GetDevice(2)->name->CStr(), "Stick 10");
    EXPECT_TRUE(INPUT_IsXInputIdentity(INPUT_GetDevice(1)->identity));
    EXPECT_FALSE(INPUT_IsXInputIdentity(INPUT_GetDevice(2)->identity));
    EXPECT_EQ(INPUT_GetDevice(3), nullptr);
    // Start-up chooses no pad; a rescan takes the first of the gamepad layout.
    EXPECT_EQ(INPUT_GetManager()->GetPad(), nullptr);
    INPUT_Rescan();
    EXPECT_STREQ(INPUT_GetManager()->GetName(), "Xbox 360 Controller");
    EXPECT_EQ(memcmp(INPUT_GetPreferredPad(), INPUT_GetDevice(0)->identity, 16), 0);

    // The joystick chosen by identity.
    uint8_t identity[16];
    memcpy(identity, INPUT_GetDevice(2)->identity, 16);
    INPUT_SelectPad(true, identity);
    EXPECT_STREQ(INPUT_GetManager()->GetName(), "00010e8f-0000-0000-0000-504944564944");
    INPUT_SelectPad(false, nullptr);
    EXPECT_STREQ(INPUT_GetManager()->GetName(), "Unknown");
}

// With the gamepad interface unavailable, the plugged pad is not listed and its joystick twin is
// no longer left out, so the same controller appears once, under its product name.
TEST_F(InputDevicesTest, WithoutPadsTheTwinIsAJoystick) {
    m_host.padsAvailable = false;
    m_host.PlugPad(0);
    m_host.AddJoystick(0x045E, 0x028E, 9, 4, 10, 1);
    INPUT_Init();
    ASSERT_EQ(INPUT_GetDeviceCount(), 1);
    INPUT_SelectPad(true, INPUT_GetDevice(0)->identity);
    EXPECT_STREQ(INPUT_GetManager()->GetName(), "028e045e-0000-0000-0000-504944564944");
}

TEST_F(InputDevicesTest, PlugAndUnplugAreSeenEveryHalfSecond) {
    INPUT_Init();
    EXPECT_FALSE(INPUT_CheckPadConnections());
    m_host.PlugPad(0);
    m_host.now += 400;
    EXPECT_FALSE(INPUT_CheckPadConnections());
    // 600 ms have now passed since the first check. The early one at 400 ms must not restart the
    // wait, or these 200 ms would be too few.
    m_host.now += 200;
    EXPECT_TRUE(INPUT_CheckPadConnections());
    INPUT_Rescan();
    EXPECT_EQ(INPUT_GetDeviceCount(), 1);
    m_host.UnplugPad(0);
    m_host.now += 501;
    EXPECT_TRUE(INPUT_CheckPadConnections());
    // The check only reports that something changed; the rescan is what renews the device list and
    // lets go of the pad that has gone.
    INPUT_Rescan();
    EXPECT_EQ(INPUT_GetDeviceCount(), 0);
    EXPECT_STREQ(INPUT_GetManager()->GetName(), "Unknown");
    m_host.now += 501;
    EXPECT_FALSE(INPUT_CheckPadConnections());
}

}  // namespace
