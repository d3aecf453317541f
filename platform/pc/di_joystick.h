#pragma once
#include "platform/host/input.h"
#include "platform/pc/input_device.h"

// A joystick or pad of any other kind: buttons, then four per hat, up to
// eight axes in -1 to 1, and a constant force on both axes where it has one.
class PCDIJoystick final : public PCInputDevice {
public:
    static constexpr int32_t kMaxHats = 4;

    // Opens the joystick; one that cannot be opened reads nothing.
    PCDIJoystick(HostInput* host, const HostDeviceInfo& info, bool forceFeedbackDisabled);
    ~PCDIJoystick() override;

    const char* GetName() override { return m_name; }
    int32_t Read(InputEvent* events, int32_t capacity, bool force) override;
    int32_t GetButtonCount() override { return m_buttonCount + 4 * m_hatCount; }
    int32_t GetMotorCount() override { return m_hasEffect ? 2 : 0; }
    int32_t GetRumbleKind() override { return m_hasEffect ? 4 : 2; }
    void SetMotor(int32_t motor, float level) override;
    void ApplyMotors() override;

    bool HasDevice() const { return m_joystick != 0; }

private:
    int32_t ReadBuffered(InputEvent* events, int32_t capacity);
    int32_t ReadImmediate(InputEvent* events, int32_t capacity);
    bool Usable(HostReadStatus status);
    // The device was unplugged: it is released and stays silent.
    void Release();

    HostJoystick m_joystick = 0;
    int32_t m_hatCount = 0;
    uint32_t m_hatOffsets[kMaxHats] = {};
    char m_name[37] = {};
    bool m_hasEffect = false;
    bool m_effectRunning = false;
    float m_motors[2] = {};
};

// The GUID text of a device identity: data1, data2 and data3 little-endian,
// then the eight bytes of data4, every field with its leading zeros.
void INPUT_FormatIdentity(const uint8_t identity[16], char out[37]);

// The product GUID text that names a joystick model: product id in the high
// and vendor id in the low half of the first field, then the bytes that mark
// a USB product. Every byte is written with its leading zero.
void INPUT_FormatProductName(char out[37], uint16_t vendor, uint16_t product);

// The same name as stored before names were zero-padded: the last six bytes
// without their leading zeros. False when the name is not a product GUID
// text or has no other form.
bool INPUT_UnpaddedProductName(const char* name, char out[37]);

// A hat's angle in hundredths of a degree (centred: -1) as the four buttons
// up, right, down, left; neighbouring quadrants overlap on the diagonals.
void INPUT_HatToButtons(int32_t angle, bool buttons[4]);
