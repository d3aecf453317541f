/*
 * Turns the polled state of one host pad into input events and sends motor levels back to it. Read
 * reports a full snapshot rather than the differences, and skips the work when the packet number
 * has not changed. Motor levels travel in two steps: SetMotor stores them and ApplyMotors sends
 * both together.
 */
#include "platform/pc/xinput_pad.h"

#include <algorithm>
#include <cmath>

#include "platform/host/input.h"

namespace {

// The position in this table is the button number that Read reports, so the order must match
// kButtonBits and the trigger numbers 4 and 5.
const char* const kButtonNames[16] = {
    "Y Button",     "X Button",       "B Button",         "A Button",          "Left Trigger", "Right Trigger",
    "Left Shoulder", "Right Shoulder", "Left Thumbstick", "Right Thumbstick", "Start Button", "Back Button",
    "DPad Up",      "DPad Down",      "DPad Left",        "DPad Right",
};
const char* const kAxisNames[4] = {"Left Stick X", "Left Stick Y", "Right Stick X", "Right Stick Y"};

// Numbers 4 and 5 have no mask, since the triggers arrive as analogue values and Read adds them
// separately.
struct ButtonBit {
    uint16_t mask;
    int32_t button;
};
// Digital buttons in the order they are reported.
const ButtonBit kButtonBits[14] = {
    {HOST_PAD_DPAD_UP, 12},   {HOST_PAD_DPAD_DOWN, 13},   {HOST_PAD_DPAD_LEFT, 14},      {HOST_PAD_DPAD_RIGHT, 15},
    {HOST_PAD_START, 10},     {HOST_PAD_BACK, 11},        {HOST_PAD_LEFT_THUMB, 8},      {HOST_PAD_RIGHT_THUMB, 9},
    {HOST_PAD_A, 3},          {HOST_PAD_B, 2},            {HOST_PAD_X, 1},               {HOST_PAD_Y, 0},
    {HOST_PAD_LEFT_SHOULDER, 6}, {HOST_PAD_RIGHT_SHOULDER, 7},
};

constexpr float kTriggerThreshold = 0.1f;

// In 64 bits: a stick at full deflection squares to more than 32 bits hold.
bool InsideDeadZone(int32_t x, int32_t y) {
    const int64_t squared = int64_t(x) * x + int64_t(y) * y;
    // The zone is a circle over both axes, so a small y still counts while x is far out. A point
    // exactly on the edge is outside.
    return squared < int64_t(kXInputStickDeadZone) * kXInputStickDeadZone;
}

// Above the threshold a trigger counts as fully pressed; below it the small level is passed on. A
// value of 25 gives about 0.098, while 26 gives about 0.102 and so becomes 1.
float Trigger(uint8_t value) {
    const float level = float(value) / 255.0f;
    return level > kTriggerThreshold ? 1.0f : level;
}

}  // namespace

PCXInputPad::PCXInputPad(HostInput* host, int32_t userIndex) : PCInputDevice(host), m_userIndex(userIndex) {
    m_buttonCount = 16;
    m_axisCount = 4;
    for (int32_t i = 0; i < 16; ++i) NameButton(i, kButtonNames[i]);
    for (int32_t i = 0; i < 4; ++i) NameAxis(i, kAxisNames[i]);
}

int32_t PCXInputPad::Read(InputEvent* events, int32_t capacity, bool force) {
    HostPadState state;
    if (!m_host->GetPadState(m_userIndex, &state)) return 0;
    // m_hasPacket lets the first read through whatever its packet number is, and force repeats the
    // snapshot of an unchanged pad.
    if (m_hasPacket && state.packet == m_lastPacket && !force) return 0;
    m_lastPacket = state.packet;
    m_hasPacket = true;

    const uint32_t time = GetTime();
    InputEventWriter out(events, capacity);
    for (const ButtonBit& b : kButtonBits)
        out.Add(INPUT_EVENT_BUTTON, b.button, time, (state.buttons & b.mask) ? 1.0f : 0.0f);
    out.Add(INPUT_EVENT_BUTTON, 4, time, Trigger(state.leftTrigger));
    out.Add(INPUT_EVENT_BUTTON, 5, time, Trigger(state.rightTrigger));

    // The left stick keeps its values beyond the dead zone; the right one is
    // rescaled so that it starts from zero at the dead zone's edge.
    int32_t lx = state.thumbLX;
    int32_t ly = state.thumbLY;
    if (InsideDeadZone(lx, ly)) lx = ly = 0;
    int32_t rx = state.thumbRX;
    int32_t ry = state.thumbRY;
    if (InsideDeadZone(rx, ry)) {
        rx = ry = 0;
    } else {
        // Cannot be zero, because a centred stick was already caught by the dead zone test.
        const float length = std::sqrt(float(rx) * float(rx) + float(ry) * float(ry));
        auto stretch = [length](int32_t v) {
            // Takes the dead zone off along the stick's direction, so the angle is kept: with x
            // and y in the ratio 3 to 4, x loses 3/5 of it and y 4/5.
            const float scaled = (float(v) - float(v) / length * float(kXInputStickDeadZone)) * kXInputStretch;
            return int32_t(std::clamp(scaled, -32768.0f, 32767.0f));
        };
        rx = stretch(rx);
        ry = stretch(ry);
    }
    out.Add(INPUT_EVENT_AXIS, 0, time, float(lx) / 32768.0f);
    // Both Y axes change sign, so a positive stick value is reported as negative. The division
    // gives -1 to just under 1 before that.
    out.Add(INPUT_EVENT_AXIS, 1, time, -float(ly) / 32768.0f);
    out.Add(INPUT_EVENT_AXIS, 2, time, float(rx) / 32768.0f);
    out.Add(INPUT_EVENT_AXIS, 3, time, -float(ry) / 32768.0f);
    return out.Count();
}

// Other motor numbers are ignored.
void PCXInputPad::SetMotor(int32_t motor, float level) {
    if (motor == 0 || motor == 1) m_motors[motor] = level;
}

void PCXInputPad::ApplyMotors() {
    // Maps 0 to 1 onto 0 to 65535 and truncates, so 0.5 gives 32767. Levels must stay within that
    // range, because only the low 16 bits are kept.
    auto speed = [](float level) { return uint16_t(uint32_t(int64_t(level * 65535.0f))); };
    m_host->SetPadMotors(m_userIndex, speed(m_motors[0]), speed(m_motors[1]));
}
