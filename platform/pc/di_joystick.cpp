/*
 * Presents one host joystick as numbered buttons and axes. The constructor opens the device and
 * records, for each control, its byte offset inside HostJoystickState; both read paths depend on
 * those tables, the buffered one to recognise a change by its offset and the immediate one to
 * fetch a value from the state. Each read status goes through Usable, which may release the
 * device, after which Read returns nothing. Motor levels are only stored by SetMotor and reach the
 * host in ApplyMotors.
 */
#include "platform/pc/di_joystick.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cctype>
#include <cstring>

namespace {

// The range asked of the host and kAxisScale belong together: 1000 * 0.001 gives 1.0, so changing
// one without the other breaks the -1 to 1 range.
constexpr int32_t kAxisMin = -1000;
constexpr int32_t kAxisMax = 1000;
constexpr int32_t kAxisDeadZone = 2000;
constexpr float kAxisScale = 0.001f;
constexpr int32_t kFullMagnitude = 10000;

const char* const kAxisNames[6] = {"X Axis", "Y Axis", "Z Axis", "X Rotation", "Y Rotation", "Z Rotation"};

// The top bit of the low byte marks a pressed button, both in buffered item data and in the bytes
// of the immediate state.
float Pressed(uint32_t data) {
    return (data & 0x80) ? 1.0f : 0.0f;
}

}  // namespace

// Writes 36 characters and the terminator, which fills out exactly. The first three fields are
// copied as integers, so on a little-endian machine the bytes 34 12 00 00 print as 00001234, while
// the last eight bytes print in memory order.
void INPUT_FormatIdentity(const uint8_t identity[16], char out[37]) {
    uint32_t data1;
    uint16_t data2;
    uint16_t data3;
    memcpy(&data1, identity, 4);
    memcpy(&data2, identity + 4, 2);
    memcpy(&data3, identity + 6, 2);
    const uint8_t* data4 = identity + 8;
    snprintf(out, 37, "%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x", data1, data2, data3, data4[0], data4[1],
             data4[2], data4[3], data4[4], data4[5], data4[6], data4[7]);
}

void INPUT_FormatProductName(char out[37], uint16_t vendor, uint16_t product) {
    // Product 0x5678 and vendor 0x1234 give 0x56781234, and the whole text is
    // 56781234-0000-0000-0000-504944564944.
    const uint32_t data1 = uint32_t(product) << 16 | vendor;
    uint8_t identity[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 'P', 'I', 'D', 'V', 'I', 'D'};
    memcpy(identity, &data1, 4);
    INPUT_FormatIdentity(identity, out);
}

// Checks the length and every character before out is touched. The last group is then copied pair
// by pair without a leading zero digit: 00000a0b0c0d becomes 00abcd, since a pair 00 keeps its
// second digit.
bool INPUT_UnpaddedProductName(const char* name, char out[37]) {
    // "xxxxxxxx-xxxx-xxxx-xxxx-" then twelve hex digits.
    constexpr size_t kHead = 24;
    if (strlen(name) != kHead + 12) return false;
    for (size_t i = 0; i < kHead + 12; ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? name[i] != '-' : !isxdigit(static_cast<unsigned char>(name[i]))) return false;
    }
    memcpy(out, name, kHead);
    size_t at = kHead;
    for (size_t i = kHead; i < kHead + 12; i += 2) {
        if (name[i] != '0') out[at++] = name[i];
        out[at++] = name[i + 1];
    }
    out[at] = 0;
    // If no digit was dropped, the result equals the input and there is no second form to look up.
    return at != kHead + 12;
}

// At 9000 only right is set, at 4500 both up and right. Up needs two ranges because it spans the
// wrap from 35999 to 0, and the centred value -1 falls in none of the ranges.
void INPUT_HatToButtons(int32_t d, bool buttons[4]) {
    buttons[0] = (d >= 0 && d < 6700) || d > 29200;
    buttons[1] = d > 2700 && d < 16200;
    buttons[2] = d > 11700 && d < 25200;
    buttons[3] = d > 20700 && d < 34200;
}

PCDIJoystick::PCDIJoystick(HostInput* host, const HostDeviceInfo& info, bool forceFeedbackDisabled)
    : PCInputDevice(host) {
    // The name is made before the open, so a joystick that fails to open still has one.
    INPUT_FormatProductName(m_name, info.vendor, info.product);
    m_joystick = m_host->OpenJoystick(info.instance);
    HostJoystickCaps caps{};
    // The capabilities are asked for only with an open handle; if that query fails, Release closes
    // the handle again.
    if (!m_joystick || !m_host->GetJoystickCaps(m_joystick, &caps)) {
        Release();
        return;
    }
    char name[32];
    for (int32_t n = 0; n < caps.buttonCount; ++n) {
        m_buttonOffsets[n] = uint32_t(offsetof(HostJoystickState, buttons)) + uint32_t(n);
        snprintf(name, sizeof name, "Button %d", n + 1);
        NameButton(n, name);
    }
    m_buttonCount = caps.buttonCount;
    // The offset table has room for kMaxHats hats, so further ones are ignored.
    m_hatCount = std::min(caps.hatCount, kMaxHats);
    for (int32_t k = 0; k < m_hatCount; ++k) m_hatOffsets[k] = uint32_t(offsetof(HostJoystickState, hats)) + 4u * k;
    // The axes come in the order of the immediate state, so they are already
    // sorted by offset; the sliders follow the six axes.
    if (m_host->SetJoystickAxisRange(m_joystick, kAxisMin, kAxisMax, kAxisDeadZone)) {
        // Axes are offered only when the host accepted the range, because the scaling in both read
        // paths relies on it.
        for (int32_t i = 0; i < caps.axisCount && i < kHostJoystickAxes; ++i) {
            m_axisOffsets[i] = 4u * uint32_t(i);
            NameAxis(i, i < 6 ? kAxisNames[i] : "Slider");
        }
        m_axisCount = std::min(caps.axisCount, kHostJoystickAxes);
    }
    if (m_axisCount >= 1 && m_buttonCount >= 1) {
        for (int32_t k = 0; k < m_hatCount; ++k) {
            for (int32_t j = 0; j < 4; ++j) {
                snprintf(name, sizeof name, "Hat Switch %d-%d", k + 1, j + 1);
                // Hat buttons follow the real ones: with 10 buttons, up on the first hat is 10 and
                // left on the second is 10 + 4 + 3 = 17.
                NameButton(m_buttonCount + 4 * k + j, name);
            }
        }
    }
    // m_hasEffect also decides the motor count and the rumble kind that the device reports.
    if (!forceFeedbackDisabled && caps.forceFeedback) m_hasEffect = m_host->CreateJoystickEffect(m_joystick);
}

PCDIJoystick::~PCDIJoystick() {
    Release();
}

// The effect goes before the handle it belongs to. All fields are reset, so calling this again, as
// the destructor does after an unplug, has no further effect.
void PCDIJoystick::Release() {
    if (m_hasEffect) {
        m_host->StopJoystickEffect(m_joystick);
        m_host->ReleaseJoystickEffect(m_joystick);
    }
    m_hasEffect = false;
    m_effectRunning = false;
    if (m_joystick) m_host->CloseJoystick(m_joystick);
    m_joystick = 0;
}

int32_t PCDIJoystick::Read(InputEvent* events, int32_t capacity, bool force) {
    if (!m_joystick) return 0;
    if (!force) return ReadBuffered(events, capacity);
    // The buffered changes are taken and dropped: the state replaces them.
    ReadBuffered(events, capacity);
    return ReadImmediate(events, capacity);
}

// A lost window stops the effect; an unplugged joystick is released.
bool PCDIJoystick::Usable(HostReadStatus status) {
    if (status == HOST_READ_GONE) Release();
    // The handle stays open after a loss; clearing the flag makes ApplyMotors start the effect
    // again at the next nonzero level.
    if (status == HOST_READ_LOST) m_effectRunning = false;
    return status == HOST_READ_OK || status == HOST_READ_OVERFLOW;
}

int32_t PCDIJoystick::ReadBuffered(InputEvent* events, int32_t capacity) {
    HostDeviceItem items[kHostDeviceBufferSize];
    int32_t count = 0;
    const HostReadStatus status =
        m_host->ReadJoystick(m_joystick, items, std::min(capacity, kHostDeviceBufferSize), &count);
    if (!Usable(status)) return 0;
    // After an overflow the list of changes is incomplete, so the whole state is reported instead.
    if (status == HOST_READ_OVERFLOW) return ReadImmediate(events, capacity);

    InputEventWriter out(events, capacity);
    for (int32_t i = 0; i < count; ++i) {
        const HostDeviceItem& item = items[i];
        bool matched = false;
        // An item belongs to one control, so the search ends at the first match; an item with an
        // unknown offset produces no event.
        for (int32_t a = 0; a < m_axisCount && !matched; ++a) {
            if (m_axisOffsets[a] != item.offset) continue;
            // The data arrives unsigned; the cast to int32_t restores the sign, so a raw -500
            // becomes -0.5.
            out.Add(INPUT_EVENT_AXIS, a, item.time, float(int32_t(item.data)) * kAxisScale);
            matched = true;
        }
        for (int32_t b = 0; b < m_buttonCount && !matched; ++b) {
            if (m_buttonOffsets[b] != item.offset) continue;
            out.Add(INPUT_EVENT_BUTTON, b, item.time, Pressed(item.data));
            matched = true;
        }
        for (int32_t k = 0; k < m_hatCount && !matched; ++k) {
            if (m_hatOffsets[k] != item.offset) continue;
            // A low word of all ones means the hat is centred, which turns into -1 and so into
            // four released buttons.
            const int32_t angle = (item.data & 0xFFFF) == 0xFFFF ? -1 : int32_t(item.data);
            bool directions[4];
            INPUT_HatToButtons(angle, directions);
            // All four directions are sent for each change, so a direction that was left gets its
            // release event.
            for (int32_t j = 0; j < 4; ++j)
                out.Add(INPUT_EVENT_BUTTON, m_buttonCount + 4 * k + j, item.time, directions[j] ? 1.0f : 0.0f);
            matched = true;
        }
    }
    return out.Count();
}

// The immediate state carries no hats.
int32_t PCDIJoystick::ReadImmediate(InputEvent* events, int32_t capacity) {
    HostJoystickState state;
    const HostReadStatus status = m_host->GetJoystickState(m_joystick, &state);
    if (!Usable(status)) return 0;
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&state);
    // The state has no time stamps of its own, so all its events share the present time.
    const uint32_t time = GetTime();
    InputEventWriter out(events, capacity);
    for (int32_t a = 0; a < m_axisCount; ++a) {
        int32_t value;
        memcpy(&value, bytes + m_axisOffsets[a], sizeof value);
        out.Add(INPUT_EVENT_AXIS, a, time, std::clamp(float(value) * kAxisScale, -1.0f, 1.0f));
    }
    for (int32_t b = 0; b < m_buttonCount; ++b) out.Add(INPUT_EVENT_BUTTON, b, time, Pressed(bytes[m_buttonOffsets[b]]));
    return out.Count();
}

void PCDIJoystick::SetMotor(int32_t motor, float level) {
    if (motor == 0 || motor == 1) m_motors[motor] = level;
}

// Both motors drive the one force; its square root gives weak levels more
// feel.
void PCDIJoystick::ApplyMotors() {
    if (!m_hasEffect) return;
    // The sum is limited to full force before the root: motors at 0.25 and 0 give 0.5 and a
    // magnitude of 5000. A negative sum counts as 0.
    const float level = std::min(1.0f, m_motors[0] + m_motors[1]);
    const int32_t magnitude = int32_t(std::sqrt(std::max(level, 0.0f)) * float(kFullMagnitude));
    if (magnitude > 0) {
        // Started once and then only adjusted, so a steady rumble is not restarted on each call.
        if (!m_effectRunning) {
            m_host->StartJoystickEffect(m_joystick);
            m_effectRunning = true;
        }
        m_host->SetJoystickEffect(m_joystick, magnitude);
    } else if (m_effectRunning && m_host->StopJoystickEffect(m_joystick)) {
        // Cleared only when the stop succeeded; otherwise the next call with no level tries again.
        m_effectRunning = false;
    }
}
