/*
 * Gives the device interface its default behaviour and lets a device own its control names as heap
 * strings. The name tables start out null, naming a control replaces its string, and the
 * destructor deletes whatever is left.
 */
#include "platform/pc/input_device.h"

#include "core/util/utf8_string.h"
#include "platform/host/input.h"

bool InputDevice::IsValid() {
    return true;
}

void InputDevice::SetButtonName(int32_t, const char*) {}

void InputDevice::SetAxisName(int32_t, const char*) {}

InputDevice::~InputDevice() = default;

PCInputDevice::PCInputDevice(HostInput* host) : m_host(host) {}

PCInputDevice::~PCInputDevice() {
    for (Utf8String*& name : m_buttonNames) delete name;
    for (Utf8String*& name : m_axisNames) delete name;
}

uint32_t PCInputDevice::GetTime() {
    return m_host->GetTickCount();
}

const char* PCInputDevice::GetButtonName(int32_t n) {
    if (n < 0 || n >= kMaxButtons || !m_buttonNames[n]) return nullptr;
    return m_buttonNames[n]->CStr();
}

const char* PCInputDevice::GetAxisName(int32_t n) {
    if (n < 0 || n >= kMaxAxes || !m_axisNames[n]) return nullptr;
    return m_axisNames[n]->CStr();
}

// An index outside the table is ignored. The old string is deleted here, so a pointer obtained
// earlier from GetButtonName must not be used after a renaming.
void PCInputDevice::NameButton(int32_t n, const char* name) {
    if (n < 0 || n >= kMaxButtons) return;
    delete m_buttonNames[n];
    m_buttonNames[n] = name ? new Utf8String(name) : nullptr;
}

void PCInputDevice::NameAxis(int32_t n, const char* name) {
    if (n < 0 || n >= kMaxAxes) return;
    delete m_axisNames[n];
    m_axisNames[n] = name ? new Utf8String(name) : nullptr;
}
