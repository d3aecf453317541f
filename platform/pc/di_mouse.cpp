/*
 * Polls the mouse and reports its movement and buttons in full on each read, so there is no
 * buffered path and the force argument is ignored. The button count fixed in the constructor
 * bounds the loop in Read.
 */
#include "platform/pc/di_mouse.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>

#include "core/game_variables.h"
#include "platform/host/input.h"

namespace {

const char* const kButtonNames[kHostMouseButtons] = {"Left Button", "Right Button", "Middle Button", "Button 4",
                                                     "Button 5"};

}  // namespace

PCDIMouse::PCDIMouse(HostInput* host) : PCInputDevice(host) {
    m_axisOffsets[0] = offsetof(HostMouseState, x);
    m_axisOffsets[1] = offsetof(HostMouseState, y);
    NameAxis(0, "X Axis");
    NameAxis(1, "Y Axis");
    m_axisCount = 2;
    // The host's count is limited to the range 0 to 8 before it is used as an index bound.
    m_buttonCount = std::clamp(m_host->GetMouseButtonCount(), 0, 8);
    for (int32_t n = 0; n < m_buttonCount; ++n) {
        m_buttonOffsets[n] = uint32_t(offsetof(HostMouseState, buttons)) + uint32_t(n);
        char name[24];
        // Only buttons beyond the fixed names need a made-up one: index 5 becomes Button 6.
        if (n >= kHostMouseButtons) snprintf(name, sizeof name, "Button %d", n + 1);
        NameButton(n, n < kHostMouseButtons ? kButtonNames[n] : name);
    }
}

int32_t PCDIMouse::Read(InputEvent* events, int32_t capacity, bool) {
    HostMouseState state;
    // A failed read sends no events at all, not releases or zero movement.
    if (m_host->GetMouseState(&state) != HOST_READ_OK) return 0;
    const uint32_t time = GetTime();
    // With g_mouseFactor at 2, a movement of 50 becomes 0.1. The result is not clamped, so a fast
    // movement can exceed 1.
    const float factor = g_mouseFactor * 0.001f;
    InputEventWriter out(events, capacity);
    out.Add(INPUT_EVENT_AXIS, 0, time, float(state.x) * factor);
    out.Add(INPUT_EVENT_AXIS, 1, time, float(state.y) * factor);
    for (int32_t n = 0; n < m_buttonCount; ++n)
        out.Add(INPUT_EVENT_BUTTON, n, time, (state.buttons[n] & 0x80) ? 1.0f : 0.0f);
    return out.Count();
}
