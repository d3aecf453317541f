#pragma once
#include <cstdint>

class HostInput;
class Utf8String;

// The unit of every device read.
struct InputEvent {
    int32_t type;   // INPUT_EVENT_BUTTON or INPUT_EVENT_AXIS
    int32_t index;  // in the reading device's own numbering
    uint32_t time;  // milliseconds
    float value;    // button 0 or 1 (analogue buttons may carry fractions); axis -1 to 1
};
static_assert(sizeof(InputEvent) == 16);

constexpr int32_t INPUT_EVENT_BUTTON = 1;
constexpr int32_t INPUT_EVENT_AXIS = 2;

// Appends events without ever passing the room it was given; what does not
// fit is dropped.
class InputEventWriter {
public:
    InputEventWriter(InputEvent* events, int32_t capacity) : m_events(events), m_capacity(capacity) {}
    void Add(int32_t type, int32_t index, uint32_t time, float value) {
        if (m_count < m_capacity) m_events[m_count++] = InputEvent{type, index, time, value};
    }
    int32_t Count() const { return m_count; }
    int32_t Room() const { return m_capacity - m_count; }

private:
    InputEvent* m_events;
    int32_t m_capacity;
    int32_t m_count = 0;
};

// The interface of every device, the input manager and the controller
// mapping included. Read appends at most capacity events and returns their
// count; force asks for the whole present state, not only the changes.
class InputDevice {
public:
    virtual const char* GetName() = 0;
    virtual bool IsValid();
    virtual int32_t Read(InputEvent* events, int32_t capacity, bool force) = 0;
    virtual uint32_t GetTime() = 0;
    virtual int32_t GetButtonCount() = 0;
    virtual int32_t GetAxisCount() = 0;
    virtual const char* GetButtonName(int32_t n) = 0;
    virtual const char* GetAxisName(int32_t n) = 0;
    virtual void SetButtonName(int32_t n, const char* name);
    virtual void SetAxisName(int32_t n, const char* name);
    virtual int32_t GetMotorCount() = 0;
    // 2: the motors are a heavy and a light one; 4: one force on both axes.
    virtual int32_t GetRumbleKind() = 0;
    // Motor 0 or 1, level 0 to 1; ApplyMotors sends the levels.
    virtual void SetMotor(int32_t motor, float level) = 0;
    virtual void ApplyMotors() = 0;
    virtual ~InputDevice();
};

// The base of the system's devices: tables of control names and of the
// controls' byte offsets in the device's immediate state.
class PCInputDevice : public InputDevice {
public:
    static constexpr int32_t kMaxButtons = 256;
    static constexpr int32_t kMaxAxes = 16;

    explicit PCInputDevice(HostInput* host);
    ~PCInputDevice() override;
    PCInputDevice(const PCInputDevice&) = delete;
    PCInputDevice& operator=(const PCInputDevice&) = delete;

    uint32_t GetTime() override;
    int32_t GetButtonCount() override { return m_buttonCount; }
    int32_t GetAxisCount() override { return m_axisCount; }
    const char* GetButtonName(int32_t n) override;
    const char* GetAxisName(int32_t n) override;
    int32_t GetMotorCount() override { return 0; }
    int32_t GetRumbleKind() override { return 4; }
    void SetMotor(int32_t, float) override {}
    void ApplyMotors() override {}

protected:
    // Replaces the name of a control; null removes it.
    void NameButton(int32_t n, const char* name);
    void NameAxis(int32_t n, const char* name);

    HostInput* m_host;
    Utf8String* m_buttonNames[kMaxButtons] = {};
    uint32_t m_buttonOffsets[kMaxButtons] = {};
    Utf8String* m_axisNames[kMaxAxes] = {};
    uint32_t m_axisOffsets[kMaxAxes] = {};
    int32_t m_buttonCount = 0;
    int32_t m_axisCount = 0;
};
