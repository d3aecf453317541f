#pragma once
#include "platform/pc/input_device.h"

// A pad of the common gamepad layout in user slot 0 to 3: 16 buttons, four
// axes and two motors.
class PCXInputPad final : public PCInputDevice {
public:
    PCXInputPad(HostInput* host, int32_t userIndex);

    const char* GetName() override { return "Xbox 360 Controller"; }
    int32_t Read(InputEvent* events, int32_t capacity, bool force) override;
    int32_t GetMotorCount() override { return 2; }
    int32_t GetRumbleKind() override { return 2; }
    void SetMotor(int32_t motor, float level) override;
    void ApplyMotors() override;

    int32_t GetUserIndex() const { return m_userIndex; }

private:
    int32_t m_userIndex;
    uint32_t m_lastPacket = 0;
    bool m_hasPacket = false;
    float m_motors[2] = {};
};

// The stick dead zone of the pads, and the factor that stretches what lies
// beyond it back over the whole range.
constexpr int32_t kXInputStickDeadZone = 10496;
constexpr float kXInputStretch = 1.4712644f;
