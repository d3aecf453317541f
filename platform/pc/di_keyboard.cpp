/*
 * Reports keys as buttons numbered by scan code, so a buffered item's offset serves directly as
 * the button number. The names given in the constructor also decide which keys the immediate read
 * reports. Read normally passes on buffered changes and switches to the full state when forced or
 * after an overflow.
 */
#include "platform/pc/di_keyboard.h"

#include <algorithm>

#include "platform/host/input.h"

PCDIKeyboard::PCDIKeyboard(HostInput* host) : PCInputDevice(host) {
    for (int32_t scan = 0; scan < kHostKeyCount; ++scan) {
        const char* name = m_host->GetKeyName(scan);
        if (!name) continue;
        m_buttonOffsets[scan] = uint32_t(scan);
        NameButton(scan, name);
    }
    // The count covers unnamed scan codes too; leaving them out would shift the numbers of the
    // keys after them.
    m_buttonCount = kHostKeyCount;
    m_axisCount = 0;
}

int32_t PCDIKeyboard::Read(InputEvent* events, int32_t capacity, bool force) {
    HostDeviceItem items[kHostDeviceBufferSize];
    int32_t count = 0;
    const HostReadStatus status = m_host->ReadKeyboard(items, std::min(capacity, kHostDeviceBufferSize), &count);
    // This comes before the force test, so a lost keyboard yields no events even on a forced read.
    if (status == HOST_READ_LOST) return 0;
    // The whole state replaces the changes that were taken.
    if (force || status == HOST_READ_OVERFLOW) return ReadImmediate(events, capacity);
    InputEventWriter out(events, capacity);
    for (int32_t i = 0; i < count; ++i)
        out.Add(INPUT_EVENT_BUTTON, int32_t(items[i].offset), items[i].time, (items[i].data & 0x80) ? 1.0f : 0.0f);
    return out.Count();
}

// Every key that exists, whether it changed or not.
int32_t PCDIKeyboard::ReadImmediate(InputEvent* events, int32_t capacity) {
    uint8_t keys[kHostKeyCount];
    if (m_host->GetKeyboardState(keys) != HOST_READ_OK) return 0;
    const uint32_t time = GetTime();
    InputEventWriter out(events, capacity);
    for (int32_t scan = 0; scan < kHostKeyCount; ++scan)
        if (m_buttonNames[scan]) out.Add(INPUT_EVENT_BUTTON, scan, time, (keys[scan] & 0x80) ? 1.0f : 0.0f);
    return out.Count();
}
