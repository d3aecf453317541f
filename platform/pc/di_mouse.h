#pragma once
#include "platform/pc/input_device.h"

// The system mouse: its buttons and the movement since the last read on
// axes 0 (x) and 1 (y), scaled by the mouse sensitivity.
class PCDIMouse final : public PCInputDevice {
public:
    explicit PCDIMouse(HostInput* host);
    const char* GetName() override { return "Mouse"; }
    // Always the whole present state.
    int32_t Read(InputEvent* events, int32_t capacity, bool force) override;
};
