#pragma once
#include "platform/pc/input_device.h"

// The system keyboard: button n is the key with scan code n.
class PCDIKeyboard final : public PCInputDevice {
public:
    explicit PCDIKeyboard(HostInput* host);
    const char* GetName() override { return "Keyboard"; }
    int32_t Read(InputEvent* events, int32_t capacity, bool force) override;

private:
    int32_t ReadImmediate(InputEvent* events, int32_t capacity);
};
