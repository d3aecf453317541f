// Animated switches: the auto-close deadline and its warning, locked use
// while disabled, and the quarter turn of the turning kind.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "anim/anim_component.h"
#include "anim/anim_layer.h"
#include "anim/anim_section.h"
#include "objects/families/animated_switches.h"
#include "objects/physob_services.h"
#include "tests/objects/physob_test_kit.h"
#include "world/instance/instance_anim.h"
#include "world/instance/instance_messages.h"

namespace {

using namespace physobtest;

constexpr int32_t kGate = 1, kBareGate = 2, kTurner = 3;
// Rows: 0 rest, 1 open, 2 close, 3 locked, 4 warning.
constexpr uint8_t kRest = 0, kOpen = 1, kClose = 2, kLocked = 3, kWarning = 4;

std::vector<uint8_t> SwitchBlock(uint16_t kind, uint8_t locked, int16_t autoClose) {
    KitPhysObData d;
    d.family = kFamilyAnimatedSwitch;
    d.familyBytes.assign(sizeof(SwitchData) - 8, 0);
    SwitchData s{};
    s.kind = kind;
    s.openAnim = kOpen;
    s.closeAnim = kClose;
    s.lockedClosedAnim = s.lockedOpenAnim = locked;
    s.turnBackAnim = s.turnForwardAnim = 255;
    s.autoCloseFrames = autoClose;
    s.initialState = kSwitchEnabled;
    s.restAnim = kRest;
    s.warningAnim = kWarning;
    memcpy(d.familyBytes.data(), reinterpret_cast<const uint8_t*>(&s) + 8, sizeof s - 8);
    return PHYSOBKIT_DataBlock(d);
}

class SwitchTest : public PhysObTest {
public:
    SwitchTest() {
        const std::pair<int32_t, std::vector<uint8_t>> objects[] = {
            {kGate, SwitchBlock(0, kLocked, 90)}, {kBareGate, SwitchBlock(0, 255, 0)}, {kTurner, SwitchBlock(9, 255, 0)}};
        for (const auto& [id, block] : objects) {
            ObjectDesc o = Physical("gate" + std::to_string(id), id, block);
            AddAnimations(&o, {10, 10, 10, 10, 20});
            kit.objects.push_back(o);
        }
        Open();
        g_gameTracker.gameTimeMs = 1000;
        g_gameTracker.frameTimeMs = 10;
    }
    SwitchRecord* Of(Instance* i) { return static_cast<SwitchRecord*>(i->classData); }
    float Rate(Instance* i) { return i->anim->sections[0].layers[0].rate; }
    // One frame of 10 ms.
    void Frame(Instance* i) {
        g_gameTracker.gameTimeMs += 10;
        i->processHandler(i, &g_gameTracker);
    }
};

// Opened at 1000 ms with 90 frames of auto-close it closes on the first
// frame after 4000 ms; once the opening animation ends, the warning plays at
// the rate that fits its frames into 95 % of the time left.
TEST_F(SwitchTest, AnOpenSwitchClosesByItselfAfterItsTime) {
    Instance* gate = Born(Load(kGate));
    MSG_Post<kMsgSwitchTurn>(gate, 0);
    ASSERT_TRUE(Of(gate)->state & kSwitchOpen);
    EXPECT_EQ(Of(gate)->openedTime, 1000u);
    int32_t warnedAt = -1, closedAt = -1;
    float warningRate = 0.0f;
    while (g_gameTracker.gameTimeMs < 6000 && closedAt < 0) {
        Frame(gate);
        if (warnedAt < 0 && PHYSOB_PlayingRow(gate) == kWarning) {
            warnedAt = g_gameTracker.gameTimeMs;
            warningRate = Rate(gate);
        }
        if (!(Of(gate)->state & kSwitchOpen)) closedAt = g_gameTracker.gameTimeMs;
    }
    EXPECT_EQ(closedAt, 4010);
    ASSERT_GT(warnedAt, 1000);
    // The warning's 20 frames.
    EXPECT_NEAR(warningRate, 19.0f * (1000.0f / 30.0f) / float(4000 - warnedAt) * 0.95f, 1e-3f);
}

// A disabled switch keeps its state: it plays its locked animation, or
// without one is done at once.
TEST_F(SwitchTest, ADisabledSwitchPlaysItsLockedAnimation) {
    struct Case {
        int32_t object;
        int32_t row;  // playing after the use
        bool animating;
    };
    const Case cases[] = {{kGate, kLocked, true}, {kBareGate, kRest, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.object);
        Instance* gate = Born(Load(c.object));
        MSG_Post<kMsgPause>(gate);
        MSG_Post<kMsgSwitchTurn>(gate, 0);
        EXPECT_EQ(Of(gate)->state & kSwitchOpen, 0u);
        EXPECT_EQ(PHYSOB_PlayingRow(gate), c.row);
        EXPECT_EQ((Of(gate)->header.flags & kSwitchAnimating) != 0, c.animating);
        EXPECT_EQ(MSG_Query<kQueryDisabled>(gate), 1u);
    }
}

// Without turn animations the turning kind turns a quarter toward its
// target, at most 0.01 a frame millisecond.
TEST_F(SwitchTest, TheTurningKindTurnsAQuarterAtItsRate) {
    Instance* turner = Born(Load(kTurner));
    const float start = turner->rotation.z;
    MSG_Post<kMsgSwitchTurn>(turner, 3);
    EXPECT_EQ(MSG_Query<kQueryQuarter>(turner), 1u);
    std::vector<float> steps;
    for (int32_t f = 0; f < 10; ++f) {
        const float before = turner->rotation.z;
        Frame(turner);
        steps.push_back(turner->rotation.z - before);
    }
    // 1.5707964 at 0.1 a frame: 15 frames; after 10 it has turned 1.0.
    for (float s : steps) EXPECT_NEAR(s, 0.1f, 1e-5f);
    for (int32_t f = 0; f < 10; ++f) Frame(turner);
    EXPECT_NEAR(turner->rotation.z - start, 1.5707964f, 1e-5f);
    // A second turn waits for the first to arrive; this one is accepted.
    MSG_Post<kMsgSwitchTurn>(turner, 3);
    EXPECT_EQ(MSG_Query<kQueryQuarter>(turner), 2u);
}

}  // namespace
