/*
 * Turns raw events from the input manager into logical buttons and axes, using a source list for
 * each button and axis. Read works in a fixed order: it refreshes the raw states, derives the
 * logical buttons from them, moves the digital sticks by those buttons, then lets each axis choose
 * among raw axes, button pairs and sticks. A raw input counts as changed while its previous and
 * current values differ, which lasts until the end of Read. The lists store no length: an entry
 * equal to the button's or axis's own number ends them.
 */
#include "platform/pc/controller_mapping.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/pc/input_devices.h"
#include "world/game_tracker.h"

namespace {

constexpr int32_t kReadChunk = 512;

// Change of stick length per frame at a time multiplier of 1: going from 0.35 to 1 takes 13
// updates.
constexpr float kMagnitudeStep = 0.0534375f;
constexpr float kSlowMagnitude = 0.35f;
constexpr float kMediumMagnitude = 0.65f;
// Turn speeds are fractions of a full turn per frame. At the lowest speed a quarter turn takes
// about 26 frames, at the highest about 13, and five steps lead from one to the other.
constexpr float kMinTurnSpeed = 0.00964375f;
constexpr float kMaxTurnSpeed = 0.0192875f;
constexpr float kTurnSpeedStep = 0.0019287501f;
constexpr float kFastTurnDistance = 0.15f;
constexpr int32_t kIdleUpdatesBeforeReset = 5;
constexpr float kTwoPi = 6.2831855f;

// Brings an angle into 0 up to but not including 1, so -0.25 becomes 0.75. A tiny negative angle
// can round to exactly 1 after the subtraction, hence the last check.
float Wrap(float angle) {
    angle -= std::floor(angle);
    return angle >= 1.0f ? 0.0f : angle;
}

// Stick direction by horizontal (1 left, 2 right) plus vertical (4 up,
// 8 down) code.
float TargetAngle(int32_t code) {
    // The codes add up, so 5 is left plus up and lies halfway between them at 0.375. Right alone,
    // code 2, falls to the default of 0.
    switch (code) {
        case 1:
            return 0.5f;
        case 4:
            return 0.25f;
        case 5:
            return 0.375f;
        case 6:
            return 0.125f;
        case 8:
            return 0.75f;
        case 9:
            return 0.625f;
        case 10:
            return 0.875f;
        default:
            return 0.0f;
    }
}

// The Y stick constant contains the X bit, so this one test rules out both stick outputs as well
// as pairs.
bool IsCombinedAxis(uint32_t source) {
    return (source & (kAxisSourcePair | kAxisSourceStickX)) == 0;
}

}  // namespace

// The counts are read once and size every array, so they are the limits for all later index
// checks. The arrays start zeroed, and Reset must then write the end markers, because the list
// searches rely on them.
ControllerMapping::ControllerMapping(PCInputManager* manager)
    : m_manager(manager), m_buttonCount(manager->GetButtonCount()), m_axisCount(manager->GetAxisCount()) {
    m_rawButtons = new State[m_buttonCount]();
    m_buttons = new State[m_buttonCount]();
    m_rawAxes = new State[m_axisCount]();
    m_bindings = new BindingEntry[m_buttonCount * kBindingsPerButton]();
    m_sources = new uint32_t[m_axisCount * kSourcesPerAxis]();
    m_inverted = new uint8_t[m_axisCount]();
    m_changed = new uint8_t[m_buttonCount]();
    Reset();
}

ControllerMapping::~ControllerMapping() {
    delete[] m_rawButtons;
    delete[] m_buttons;
    delete[] m_rawAxes;
    delete[] m_bindings;
    delete[] m_sources;
    delete[] m_inverted;
    delete[] m_changed;
}

const char* ControllerMapping::GetName() {
    return m_manager->GetName();
}

bool ControllerMapping::IsValid() {
    return m_manager->IsValid();
}

uint32_t ControllerMapping::GetTime() {
    return m_manager->GetTime();
}

const char* ControllerMapping::GetButtonName(int32_t n) {
    if (!IsButton(n)) return nullptr;
    // Slot 0 holds the first binding or, for a button without one, the end marker. The marker
    // carries the button's own number, so an unbound button gets the name of its own combined
    // input.
    return m_manager->GetButtonName(Bindings(n)[0].raw);
}

const char* ControllerMapping::GetAxisName(int32_t n) {
    return m_manager->GetAxisName(n);
}

int32_t ControllerMapping::GetMotorCount() {
    return m_manager->GetMotorCount();
}

int32_t ControllerMapping::GetRumbleKind() {
    return m_manager->GetRumbleKind();
}

void ControllerMapping::SetMotor(int32_t motor, float level) {
    m_manager->SetMotor(motor, level);
}

void ControllerMapping::ApplyMotors() {
    m_manager->ApplyMotors();
}

// Writing the marker into slot 0 is enough to empty a list, as the searches stop there and older
// entries behind it are not reached. The raw and logical states keep their values.
void ControllerMapping::Reset() {
    for (int32_t b = 0; b < m_buttonCount; ++b) Bindings(b)[0] = BindingEntry{uint16_t(b), 1, 0};
    for (int32_t a = 0; a < m_axisCount; ++a) {
        Sources(a)[0] = uint32_t(a);
        m_inverted[a] = 0;
    }
    m_stickCount = 0;
}

// Returns the number of bindings, 0 to 3. The last slot is reserved for the marker, so the search
// need not look at it.
int32_t ControllerMapping::BindingEnd(int32_t button) const {
    const BindingEntry* list = Bindings(button);
    int32_t end = 0;
    while (end < kBindingsPerButton - 1 && list[end].raw != button) ++end;
    return end;
}

// Unlike bindings, sources have no slot reserved for a marker: a full list has three sources and
// no marker, and the result is then 3.
int32_t ControllerMapping::SourceEnd(int32_t axis) const {
    const uint32_t* list = Sources(axis);
    int32_t end = 0;
    while (end < kSourcesPerAxis && list[end] != uint32_t(axis)) ++end;
    return end;
}

// Overwrites the marker with the new binding and puts a new marker behind it. Adding raw 97 to an
// empty button 4 leaves 97 in slot 0 and 4 in slot 1.
bool ControllerMapping::AddBinding(int32_t button, int32_t raw, bool device, bool fixed) {
    if (!IsButton(button) || !IsButton(raw)) return false;
    const int32_t end = BindingEnd(button);
    if (end >= kBindingsPerButton - 1) return false;
    BindingEntry* list = Bindings(button);
    list[end] = BindingEntry{uint16_t(raw), uint8_t(fixed), uint8_t(device)};
    list[end + 1] = BindingEntry{uint16_t(button), 1, 0};
    return true;
}

bool ControllerMapping::RemoveBinding(int32_t button, int32_t raw) {
    if (!IsButton(button)) return false;
    BindingEntry* list = Bindings(button);
    const int32_t end = BindingEnd(button);
    for (int32_t i = 0; i < end; ++i) {
        if (list[i].raw != raw) continue;
        // The count takes in the marker: with three bindings, removing the first moves two
        // bindings and the marker down by one.
        memmove(list + i, list + i + 1, size_t(end - i) * sizeof(BindingEntry));
        // Read recomputes a logical button only when one of its sources changes, so without this a
        // button held through the removed binding would stay down.
        m_buttons[button].current = 0.0f;
        return true;
    }
    return false;
}

const BindingEntry* ControllerMapping::GetBinding(int32_t button, int32_t n) const {
    if (!IsButton(button) || n < 0 || n >= BindingEnd(button)) return nullptr;
    return Bindings(button) + n;
}

bool ControllerMapping::AddAxisSource(int32_t axis, uint32_t source) {
    if (!IsAxis(axis)) return false;
    const int32_t end = SourceEnd(axis);
    if (end >= kSourcesPerAxis) return false;
    uint32_t* list = Sources(axis);
    list[end] = source;
    // The third source takes the last slot, and the list then ends by its size alone.
    if (end + 1 < kSourcesPerAxis) list[end + 1] = uint32_t(axis);
    return true;
}

bool ControllerMapping::RemoveAxisSource(int32_t axis, uint32_t source) {
    if (!IsAxis(axis)) return false;
    uint32_t* list = Sources(axis);
    const int32_t end = SourceEnd(axis);
    for (int32_t i = 0; i < end; ++i) {
        if (list[i] != source) continue;
        for (int32_t j = i; j + 1 < kSourcesPerAxis; ++j) list[j] = list[j + 1];
        // A full list had no marker to shift down, so the last slot would still repeat the third
        // source.
        if (end == kSourcesPerAxis) list[kSourcesPerAxis - 1] = uint32_t(axis);
        return true;
    }
    return false;
}

int32_t ControllerMapping::GetAxisSource(int32_t axis) const {
    if (!IsAxis(axis)) return -1;
    const int32_t end = SourceEnd(axis);
    for (int32_t i = 0; i < end; ++i)
        if (IsCombinedAxis(Sources(axis)[i])) return int32_t(Sources(axis)[i]);
    return -1;
}

int64_t ControllerMapping::GetAxisSourceAt(int32_t axis, int32_t n) const {
    if (!IsAxis(axis) || n < 0 || n >= SourceEnd(axis)) return -1;
    // Widened from unsigned to 64 bits, so a pair source with its top bit set stays positive and
    // cannot be confused with -1.
    return Sources(axis)[n];
}

bool ControllerMapping::AddDigitalStick(int32_t axisX, int32_t axisY, int32_t right, int32_t left, int32_t down,
                                        int32_t up, int32_t slow, int32_t medium) {
    if (m_stickCount >= kMaxSticks) return false;
    // The stick's index becomes the low bits of its two axis sources: stick 1 is 0x8001 for x and
    // 0xC001 for y.
    const int32_t k = m_stickCount++;
    DigitalStick& s = m_sticks[k];
    s = DigitalStick{};
    s.right = uint16_t(right);
    s.left = uint16_t(left);
    s.down = uint16_t(down);
    s.up = uint16_t(up);
    s.slow = uint16_t(slow);
    s.medium = uint16_t(medium);
    s.magnitude = 1.0f;
    s.turnSpeed = kMinTurnSpeed;
    const bool xAdded = AddAxisSource(axisX, kAxisSourceStickX + uint32_t(k));
    const bool yAdded = AddAxisSource(axisY, kAxisSourceStickY + uint32_t(k));
    return xAdded && yAdded;
}

void ControllerMapping::SetInverted(int32_t axis, bool inverted) {
    if (IsAxis(axis)) m_inverted[axis] = inverted ? 1 : 0;
}

bool ControllerMapping::GetInverted(int32_t axis) const {
    return IsAxis(axis) && m_inverted[axis] != 0;
}

// Moves one stick by one update from the logical buttons computed earlier in the same Read. Length
// and angle change separately, both scaled by the game's time multiplier.
void ControllerMapping::UpdateStick(DigitalStick& s) {
    auto value = [this](uint16_t button) { return IsButton(button) ? m_buttons[button].current : 0.0f; };
    auto time = [this](uint16_t button) { return IsButton(button) ? m_buttons[button].time : 0u; };
    const float f = g_gameTracker.timeMult;
    const bool right = value(s.right) != 0.0f;
    const bool left = value(s.left) != 0.0f;
    const bool down = value(s.down) != 0.0f;
    const bool up = value(s.up) != 0.0f;
    if (!right && !left && !down && !up) {
        ++s.idleCount;
        // After a release the next press jumps straight to its direction instead of turning from
        // the old angle.
        s.snap = 1;
        // Up to five idle updates keep the length and turn speed, so a short gap between two
        // presses does not lose them; the sixth resets both.
        if (s.idleCount > kIdleUpdatesBeforeReset) {
            s.magnitude = 1.0f;
            s.turnSpeed = kMinTurnSpeed;
        }
        s.x = s.y = 0.0f;
        return;
    }
    s.idleCount = 0;

    const float step = kMagnitudeStep * f;
    if (value(s.slow) > 0.5f) {
        s.magnitude = std::max(s.magnitude - step, kSlowMagnitude);
    } else if (value(s.medium) > 0.5f) {
        // The medium length is approached from either side, and the clamp keeps a step from going
        // past it.
        if (s.magnitude > kMediumMagnitude)
            s.magnitude = std::max(s.magnitude - step, kMediumMagnitude);
        else
            s.magnitude = std::min(s.magnitude + step, kMediumMagnitude);
    } else {
        s.magnitude = std::min(s.magnitude + step, 1.0f);
    }

    // Of two opposite keys held together the one pressed later wins.
    int32_t horizontal = left ? 1 : 0;
    if (right) horizontal = 2;
    if (left && right) {
        // With equal times right wins, and below, in the same way, down.
        horizontal = time(s.left) > time(s.right) ? 1 : 2;
        s.snap = 1;
    }
    int32_t vertical = up ? 4 : 0;
    if (down) vertical = 8;
    if (up && down) {
        vertical = time(s.up) > time(s.down) ? 4 : 8;
        s.snap = 1;
    }
    const float target = TargetAngle(horizontal + vertical);

    if (s.snap) {
        s.angle = target;
        s.snap = 0;
    } else {
        // The two distances around the circle, backward in a and forward in b. From angle 0 to
        // target 0.25 they are 0.75 and 0.25, so the stick turns forward.
        const float a = Wrap(s.angle - target);
        const float b = Wrap(target - s.angle);
        // The shorter way decides the speed: a quarter turn of 0.25 speeds up, an eighth of 0.125
        // slows down toward the minimum.
        if (std::min(a, b) >= kFastTurnDistance)
            s.turnSpeed = std::min(s.turnSpeed + kTurnSpeedStep * f, kMaxTurnSpeed);
        else
            s.turnSpeed = std::max(s.turnSpeed - kTurnSpeedStep * f, kMinTurnSpeed);
        // When the remaining distance is less than this step the angle is set to the target, so
        // the stick does not swing back and forth around it.
        const float turn = s.turnSpeed * f;
        if (a > b)
            s.angle = b < turn ? target : Wrap(s.angle + turn);
        else
            s.angle = a < turn ? target : Wrap(s.angle - turn);
    }
    s.x = std::cos(kTwoPi * s.angle) * s.magnitude;
    // The sign is flipped because up is angle 0.25 but a negative y: full up gives y = -1.
    s.y = -std::sin(kTwoPi * s.angle) * s.magnitude;
}

// Hands each logical button to the writer on every call, changed or not, but an axis only when it
// changed or force is set. Returns the writer's count.
int32_t ControllerMapping::Read(InputEvent* events, int32_t capacity, bool force) {
    // 1. Everything the devices have, into the raw states.
    InputEvent chunk[kReadChunk];
    int32_t got;
    do {
        // A full chunk may mean more events are waiting, so reading goes on until a chunk comes
        // back short.
        got = m_manager->Read(chunk, kReadChunk, force);
        for (int32_t i = 0; i < got; ++i) {
            const InputEvent& e = chunk[i];
            if (e.type == INPUT_EVENT_BUTTON && IsButton(e.index)) {
                State& s = m_rawButtons[e.index];
                s.time = e.time;
                if (e.value != s.current || force) s.current = e.value;
            } else if (e.type == INPUT_EVENT_AXIS && IsAxis(e.index)) {
                State& s = m_rawAxes[e.index];
                s.time = e.time;
                const float v = m_inverted[e.index] ? -e.value : e.value;
                if (e.value != s.current || force) s.current = v;
            }
        }
    } while (got == kReadChunk);

    // 2. Logical buttons: only sources that changed count, so releasing one
    // of two held sources releases the button.
    InputEventWriter out(events, capacity);
    for (int32_t i = 0; i < m_buttonCount; ++i) {
        const State& own = m_rawButtons[i];
        // Truncation makes a button digital: a raw value of 0.6 counts as 0, and only 1 or more as
        // pressed.
        float value = std::trunc(own.current);
        uint32_t time = own.time;
        bool changed = own.previous != own.current;
        const BindingEntry* list = Bindings(i);
        const int32_t end = BindingEnd(i);
        for (int32_t b = 0; b < end; ++b) {
            const State& raw = m_rawButtons[list[b].raw];
            if (raw.previous == raw.current) continue;
            value = std::max(value, std::trunc(raw.current));
            time = raw.time;
            changed = true;
        }
        State& logical = m_buttons[i];
        // Kept for step 4, where a button pair has to know whether either of its buttons changed
        // in this read.
        m_changed[i] = changed ? 1 : 0;
        if (changed) {
            logical.previous = logical.current;
            logical.current = value;
            logical.time = time;
        }
        out.Add(INPUT_EVENT_BUTTON, i, logical.time, logical.current);
    }

    // 3. The digital sticks follow the logical buttons.
    for (int32_t k = 0; k < m_stickCount; ++k) UpdateStick(m_sticks[k]);

    // 4. Logical axes: the contribution of largest magnitude wins.
    for (int32_t j = 0; j < m_axisCount; ++j) {
        const State& own = m_rawAxes[j];
        float lowest = own.current;
        float highest = own.current;
        uint32_t time = own.time;
        bool changed = own.previous != own.current;
        auto take = [&](float v) {
            lowest = std::min(lowest, v);
            highest = std::max(highest, v);
        };
        const uint32_t* list = Sources(j);
        const int32_t end = SourceEnd(j);
        for (int32_t n = 0; n < end; ++n) {
            const uint32_t source = list[n];
            if (source & kAxisSourcePair) {
                // For example, 0x80110010 is a pair with logical button 16 as positive and 17 as
                // negative.
                const uint32_t positive = source & 0xFFFF;
                const uint32_t negative = (source >> 16) & 0x7FFF;
                if (!IsButton(int32_t(positive)) || !IsButton(int32_t(negative))) continue;
                take(m_buttons[positive].current);
                take(-m_buttons[negative].current);
                if (m_changed[positive] || m_changed[negative]) changed = true;
            } else if (source & kAxisSourceStickX) {
                // The mask drops the two stick bits, so 0xC001 gives stick 1.
                const int32_t k = int32_t(source & 0x3FFF);
                if (k >= m_stickCount) continue;
                const DigitalStick& s = m_sticks[k];
                // Both bits must be compared, since the X bit is set in a Y source too.
                const bool isY = (source & kAxisSourceStickY) == kAxisSourceStickY;
                const float v = isY ? s.y : s.x;
                take(v);
                if (v != (isY ? s.previousY : s.previousX)) {
                    changed = true;
                    // A stick goes on turning while its buttons stay held, so there may be no
                    // event whose time could be used.
                    time = GetTime();
                }
            } else if (IsAxis(int32_t(source))) {
                const State& raw = m_rawAxes[source];
                take(raw.current);
                if (raw.previous != raw.current) {
                    changed = true;
                    time = raw.time;
                }
            }
        }
        if (!changed && !force) continue;
        // Of -0.8 and 0.5 the result is -0.8. On a tie the positive side wins, so a pair with both
        // buttons at 1 gives 1.
        float value = std::fabs(lowest) > std::fabs(highest) ? lowest : highest;
        if (m_inverted[j]) value = -value;
        out.Add(INPUT_EVENT_AXIS, j, time, value);
    }

    // 5. What was read becomes the previous state.
    for (int32_t i = 0; i < m_buttonCount; ++i) m_rawButtons[i].previous = m_rawButtons[i].current;
    // This has to wait until all logical buttons and axes are done, because one raw input may feed
    // several of them and each must still see the change.
    for (int32_t j = 0; j < m_axisCount; ++j) m_rawAxes[j].previous = m_rawAxes[j].current;
    for (int32_t k = 0; k < m_stickCount; ++k) {
        m_sticks[k].previousX = m_sticks[k].x;
        m_sticks[k].previousY = m_sticks[k].y;
    }
    return out.Count();
}
