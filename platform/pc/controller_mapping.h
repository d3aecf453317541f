#pragma once
#include <cstdint>

#include "platform/pc/input_device.h"

class PCInputManager;

// Four direction buttons turned into an analogue stick that turns smoothly
// toward the pressed direction.
struct DigitalStick {
    float x, y;
    float previousX, previousY;
    uint16_t right, left, down, up, slow, medium;  // logical buttons
    float magnitude;
    float turnSpeed;  // fraction of a turn per frame
    int32_t idleCount;
    float angle;  // fraction of a full turn, 0 right, 0.25 up
    uint8_t snap;
};

// One source of a logical button.
struct BindingEntry {
    uint16_t raw;     // a combined input of the input manager
    uint8_t fixed;    // built in: neither saved nor replaced
    uint8_t device;   // belongs to the pad in use
};
static_assert(sizeof(BindingEntry) == 4);

// Axis sources: a combined axis number, a digital stick's output, or a pair
// of logical buttons (positive in the low 16 bits, negative in bits 16-30).
constexpr uint32_t kAxisSourceStickX = 0x8000;
constexpr uint32_t kAxisSourceStickY = 0xC000;
constexpr uint32_t kAxisSourcePair = 0x80000000u;

// The first controller's logical device over the input manager: every
// logical button takes its own combined input and up to three more, every
// logical axis its own and up to three sources; two digital sticks; axes
// may be inverted.
class ControllerMapping final : public InputDevice {
public:
    static constexpr int32_t kBindingsPerButton = 4;  // three bindings and the end marker
    static constexpr int32_t kSourcesPerAxis = 3;
    static constexpr int32_t kMaxSticks = 2;

    explicit ControllerMapping(PCInputManager* manager);
    ~ControllerMapping() override;
    ControllerMapping(const ControllerMapping&) = delete;
    ControllerMapping& operator=(const ControllerMapping&) = delete;

    const char* GetName() override;
    bool IsValid() override;
    int32_t Read(InputEvent* events, int32_t capacity, bool force) override;
    uint32_t GetTime() override;
    int32_t GetButtonCount() override { return m_buttonCount; }
    int32_t GetAxisCount() override { return m_axisCount; }
    // The input manager's name of the button's first source.
    const char* GetButtonName(int32_t n) override;
    const char* GetAxisName(int32_t n) override;
    int32_t GetMotorCount() override;
    int32_t GetRumbleKind() override;
    void SetMotor(int32_t motor, float level) override;
    void ApplyMotors() override;

    // False when the list already holds three bindings.
    bool AddBinding(int32_t button, int32_t raw, bool device, bool fixed);
    // Removes the first binding of that raw input; false when there is none.
    bool RemoveBinding(int32_t button, int32_t raw);
    // The n-th binding, null when the list ends before it.
    const BindingEntry* GetBinding(int32_t button, int32_t n) const;
    bool AddAxisSource(int32_t axis, uint32_t source);
    bool RemoveAxisSource(int32_t axis, uint32_t source);
    // The first source that is a combined axis, -1 when there is none.
    int32_t GetAxisSource(int32_t axis) const;
    // The axis's n-th source, -1 past its end.
    int64_t GetAxisSourceAt(int32_t axis, int32_t n) const;
    bool AddDigitalStick(int32_t axisX, int32_t axisY, int32_t right, int32_t left, int32_t down, int32_t up,
                         int32_t slow, int32_t medium);
    void SetInverted(int32_t axis, bool inverted);
    bool GetInverted(int32_t axis) const;
    // Every list back to its end marker, no inversions, no sticks.
    void Reset();
    // The built-in bindings for keyboard, mouse and the pad in use.
    void SetDefaults();

    PCInputManager* GetManager() const { return m_manager; }
    const DigitalStick& GetStick(int32_t k) const { return m_sticks[k]; }
    int32_t GetStickCount() const { return m_stickCount; }

private:
    struct State {
        float previous;
        float current;
        uint32_t time;
    };

    bool IsButton(int32_t n) const { return n >= 0 && n < m_buttonCount; }
    bool IsAxis(int32_t n) const { return n >= 0 && n < m_axisCount; }
    BindingEntry* Bindings(int32_t button) const { return m_bindings + button * kBindingsPerButton; }
    uint32_t* Sources(int32_t axis) const { return m_sources + axis * kSourcesPerAxis; }
    int32_t BindingEnd(int32_t button) const;
    int32_t SourceEnd(int32_t axis) const;
    void UpdateStick(DigitalStick& stick);
    void SetPadDefaults();

    PCInputManager* m_manager;
    DigitalStick m_sticks[kMaxSticks] = {};
    int32_t m_stickCount = 0;
    int32_t m_buttonCount;
    int32_t m_axisCount;
    State* m_rawButtons;
    State* m_buttons;
    State* m_rawAxes;
    BindingEntry* m_bindings;
    uint32_t* m_sources;
    uint8_t* m_inverted;
    uint8_t* m_changed;  // logical buttons changed in the current read
};
