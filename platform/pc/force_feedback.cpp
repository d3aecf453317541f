#include "platform/pc/force_feedback.h"

PadShockPad g_padShockPads[kPadShockPadCount];

namespace {
bool s_enabled = true;
}  // namespace

void PADSHOCK_Enable() {
    s_enabled = true;
}

void PADSHOCK_Disable() {
    s_enabled = false;
}

bool PADSHOCK_IsEnabled() {
    return s_enabled;
}

void PADSHOCK_SetDirectMotor2(int32_t level2, int32_t duration2) {
    PadShockPad& pad = g_padShockPads[0];
    pad.directTimer2 = static_cast<float>(duration2) / 122880.0f;
    pad.directLevel2 = static_cast<float>(level2) / 255.0f;
}
