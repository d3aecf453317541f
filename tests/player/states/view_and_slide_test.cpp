// The first-person view (what ends it and where it returns) and the slope
// slide (its facing variants, contact lost early, the surface it starts on
// without a contact record, its speed rate switched off).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/math/angles.h"
#include "core/trace/call_record.h"
#include "player/player_machine.h"
#include "player/player_object.h"
#include "player/states/player_state_registry.h"
#include "player/states/slope_slide.h"
#include "tests/player/player_test_kit.h"
#include "world/messages/message_catalogue.h"
#include "world/messages/message_payloads.h"

namespace {

using namespace playertest;

std::vector<std::string> g_calls;
void NoteCall(const char* name) {
    g_calls.push_back(name);
}

class ViewAndSlideTest : public PlayerTest {
public:
    ~ViewAndSlideTest() override { g_callRecorder = nullptr; }
    void Ready(std::initializer_list<int32_t> real, const PlayerKitTuning& t = {}) {
        Birth(t);
        ASSERT_NE(machine, nullptr);
        for (int32_t n : real) machine->localFactoryTable[n] = g_playerLocalFactories[n];
    }
    bool Tell(uint32_t code, uintptr_t data = 0) {
        StateMessage m{code, data};
        StateRunning running(object->top);
        return object->top->HandleMessage(object, &m) == nullptr;
    }
    void Process() {
        StateRunning running(object->top);
        object->top->Process(object, 0);
    }
    bool Entered(int32_t n) {
        bool found = false;
        for (const std::string& line : Take()) found = found || line.rfind("enter " + std::to_string(n) + " ", 0) == 0;
        return found;
    }
    // A weapon in her hands (slot 1, drawn).
    void WeaponOut(bool out) {
        object->data.heldSlot = out ? 1 : -1;
        object->data.weaponState = out ? 2 : 0;
    }
};

TEST_F(ViewAndSlideTest, DamageFromAnotherKeepsTheViewFromNoneOrHerselfEndsIt) {
    Ready({0});
    Instance* crate = Born(Load(kCrate), Vector(500.0f, 0.0f, 0.0f));
    ASSERT_NE(crate, nullptr);
    struct Case {
        const char* what;
        Instance* source;
        bool ends;
    } cases[] = {{"another instance", crate, false}, {"no source", nullptr, true}, {"herself", player, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WeaponOut(true);
        Base(0);
        HitPayload hit{};
        hit.source = c.source;
        EXPECT_FALSE(Tell(0x1000000, uintptr_t(&hit))) << "the damage goes on to be applied";
        EXPECT_EQ(Entered(33), c.ends);
    }
}

// Put away, the equipment ends the view a frame later (the step that ends
// it is queued for the next frame), back where she came from; the view's
// Exit then has nothing to put away.
TEST_F(ViewAndSlideTest, PuttingTheEquipmentAwayEndsTheViewAFrameLaterBackWhereSheWas) {
    struct Case {
        int32_t remembered;
        int32_t back;
    } cases[] = {{35, 35}, {-1, 33}};
    Ready({0});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.remembered);
        WeaponOut(true);
        Base(0);
        machine->returnState = c.remembered;
        machine->Step();
        EXPECT_EQ(machine->BaseIndex(), 0) << "still out: the view stays";
        WeaponOut(false);
        g_calls.clear();
        g_callRecorder = NoteCall;
        machine->Step();
        EXPECT_EQ(machine->BaseIndex(), 0) << "the frame it was put away";
        machine->Step();
        g_callRecorder = nullptr;
        EXPECT_EQ(machine->BaseIndex(), c.back);
        for (const std::string& call : g_calls) EXPECT_NE(call, "PLAYER_PutAwayEquipment");
    }
    // Still out when the view ends by another way, its Exit puts it away.
    WeaponOut(true);
    Base(0);
    PLAYER_SetState(machine, 33, 0);
    EXPECT_EQ(object->data.weaponState, 0);
}

TEST_F(ViewAndSlideTest, TheSlideFacesByTheAngleFromDownhill) {
    const float downhill = 1.0f;
    struct Case {
        float angle;
        int32_t variant;
        float heading;
    } cases[] = {
        {-90.0f, 30, downhill},
        {-90.5f, 33, MATH_WrapAngle2Pi(downhill - 3.1101768f)},
        {90.0f, 32, downhill},
        {90.5f, 31, downhill + 3.1101768f},
        {0.0f, 30, downhill},
        {0.1f, 32, downhill},
    };
    for (const Case& c : cases) {
        const PlayerSlideFacing f = PLAYER_SlideFacing(downhill, c.angle);
        EXPECT_EQ(f.variant, c.variant) << c.angle;
        EXPECT_NEAR(f.heading, c.heading, 1e-5f) << c.angle;
    }
}

// A slope of 30 degrees falling toward +x: its normal leans toward +x.
const Vector kSlope(0.5f, 0.0f, 0.8660254f, 0.0f);

// The ground probe's record of a contact on that slope, as it posts it with
// 0x4010403: her probe's own reach and depth in front, the ground found
// after them.
GroundProbeRequest SlopeContact(Instance* ground = nullptr) {
    GroundProbeRequest r{};
    r.up = 100.0f;
    r.reach = 60.0f;
    r.depth = 200.0f;
    r.slopeLimit = 0.7f;
    r.delta[2] = -4.0f;
    r.groundInstance = ground;
    r.groundNormal = kSlope;
    r.found = kMsgGroundPressed.code;
    return r;
}

// The steep fall hands the probe's record of a pressed contact to the slide,
// which starts on the record's normal.
TEST_F(ViewAndSlideTest, TheSteepFallHandsTheSlideTheProbesNormal) {
    Ready({3, 4});
    Base(4);
    GroundProbeRequest contact = SlopeContact();
    StateMessage pressed = MSG_Make<kMsgGroundPressed>(&contact);
    EXPECT_EQ(machine->DispatchMessage(&pressed), nullptr);
    EXPECT_EQ(machine->BaseIndex(), 3);
    EXPECT_FLOAT_EQ(object->data.surfaceNormal.x, kSlope.x);
    EXPECT_FLOAT_EQ(object->data.surfaceNormal.y, kSlope.y);
    EXPECT_FLOAT_EQ(object->data.surfaceNormal.z, kSlope.z);
    EXPECT_EQ(gPlayerMotionMode, 12);
}

TEST_F(ViewAndSlideTest, ContactLostInTheFirstThreeFramesKeepsTheSlide) {
    Ready({3});
    GroundProbeRequest contact = SlopeContact();
    Base(3, uintptr_t(&contact));
    EXPECT_EQ(gPlayerMotionMode, 12);
    for (int frame = 1; frame <= 3; ++frame) {
        Process();
        EXPECT_TRUE(Tell(kMsgNoGround));
        EXPECT_EQ(gPlayerMotionMode, 10) << "airborne at once";
        EXPECT_FALSE(Entered(2)) << frame;
        gPlayerMotionMode = 12;
    }
    Process();
    EXPECT_TRUE(Tell(kMsgNoGround));
    EXPECT_TRUE(Entered(2)) << "the fourth frame falls";
}

TEST_F(ViewAndSlideTest, WithoutAContactRecordTheSlideStartsOnItsDefaultNormal) {
    Ready({3});
    // A default with a slope to it is taken as it is.
    object->data.defaultNormal = kSlope;
    Base(3, 0);
    EXPECT_FLOAT_EQ(object->data.surfaceNormal.x, kSlope.x);
    EXPECT_FLOAT_EQ(object->data.surfaceNormal.z, kSlope.z);
    // A level default is probed ahead; nothing found keeps it.
    object->data.defaultNormal = Vector(0.0f, 0.0f, 1.0f, 0.0f);
    Base(33);
    Base(3, 0);
    EXPECT_EQ(object->data.defaultNormal.z, 1.0f);
    EXPECT_EQ(object->data.surfaceNormal.z, 1.0f);
    EXPECT_EQ(object->data.surfaceNormal.x, 0.0f);
}

// The slide's speed rate by its frames: 0 or less switches it off (no push
// decay, no time across the slope).
struct SlideRate {
    int16_t frames;
    float decay;
};
class SlideRateTest : public ViewAndSlideTest, public testing::WithParamInterface<SlideRate> {};

TEST_P(SlideRateTest, ARateOfNoFramesSwitchesTheSpeedRateOff) {
    const SlideRate c = GetParam();
    PlayerKitTuning t;
    t.slideSpeeds[2] = c.frames;
    Ready({3}, t);
    // Sideways across the slope at 10 units a frame.
    object->data.velocity = Vector(0.0f, 10.0f, 0.0f, 0.0f);
    player->rotation.z = 0.0f;
    GroundProbeRequest contact = SlopeContact();
    Base(3, uintptr_t(&contact));
    EXPECT_FLOAT_EQ(object->data.pushDecay, c.decay);
    if (c.frames <= 0)
        EXPECT_EQ(object->data.airTime, 0.0f);
    else
        EXPECT_GT(object->data.airTime, 0.0f);
}

INSTANTIATE_TEST_SUITE_P(Frames, SlideRateTest,
                         testing::Values(SlideRate{10, 0.1f}, SlideRate{0, 0.0f}, SlideRate{-5, 0.0f}));

}  // namespace
