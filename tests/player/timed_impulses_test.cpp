// The player machine's timed pushes: eight slots, the push of each frame
// scaled by the share of the frame its time still covers, a point that
// follows the source's body, and slots freed when their instances or the
// body go.
#include <gtest/gtest.h>

#include <vector>

#include "physics/rigid_body.h"
#include "player/timed_impulses.h"
#include "tests/physics/game_physics_kit.h"
#include "world/game_tracker.h"

namespace {

struct Push {
    Instance* receiver;
    Instance* source;
    Vector point;
    Vector force;
    uint32_t kind;
};
std::vector<Push> s_pushes;

uint64_t Record(Instance* instance, uint32_t code, uint32_t data) {
    if (code != 0x800083) return 0;
    const MessageScratch* s = MSG_ScratchOf(data);
    if (s) s_pushes.push_back(Push{instance, s->instance.Get(), s->point, s->vecB, s->kind});
    return 0;
}

class TimedImpulseTest : public GamePhysicsTest {
public:
    TimedImpulseTest() {
        s_pushes.clear();
        savedFrame = g_gameTracker.timeMult;
        g_gameTracker.timeMult = 1.0f;
        PLAYER_ClearTimedImpulses(list);
        source = NewInstance();
        target = NewInstance();
        source->serial = 7;
        target->serial = 9;
        target->messageHandler = Record;
    }
    ~TimedImpulseTest() override { g_gameTracker.timeMult = savedFrame; }

    // A source with a body at the point.
    void GiveSourceABody(const Vector& at) {
        CollisionGeometry* g = Geometry(0, kGeomSphere, at, NewOwner(source), true);
        source->physicsBody = g->body;
    }
    int32_t Add(float duration, const Vector& force = Vector(0.0f, 0.0f, 100.0f),
                const Vector& point = Vector(1.0f, 2.0f, 3.0f)) {
        TimedImpulse record{};
        record.Set(5, source, target, point, force, duration);
        return PLAYER_AddTimedImpulse(list, record);
    }
    std::vector<float> Run(int frames) {
        std::vector<float> scales;
        for (int i = 0; i < frames; ++i) {
            s_pushes.clear();
            PLAYER_UpdateTimedImpulses(list);
            for (const Push& p : s_pushes) scales.push_back(p.force.z / 100.0f);
        }
        return scales;
    }

    TimedImpulse list[kTimedImpulseSlots];
    Instance* source = nullptr;
    Instance* target = nullptr;
    float savedFrame = 0.0f;
};

TEST_F(TimedImpulseTest, ANinthPushIsRefusedAndAFreedSlotIsTakenFirst) {
    for (int32_t i = 0; i < 8; ++i) EXPECT_EQ(Add(10.0f + float(i)), i);
    EXPECT_EQ(Add(99.0f), 8);
    for (const TimedImpulse& slot : list) EXPECT_NE(slot.duration, 99.0f) << "nothing copied";
    list[3].active = 0;
    EXPECT_EQ(Add(42.0f), 3);
    EXPECT_EQ(list[3].duration, 42.0f);
}

// Each frame sends the push times the share of the frame still covered;
// the frame that uses up the time frees the slot. Over the whole run the
// shares times the frame time add up to the duration.
TEST_F(TimedImpulseTest, EachFrameSendsItsShareAndTheLastFrameFreesTheSlot) {
    struct Case {
        float duration, frame;
        std::vector<float> scales;
    } cases[] = {
        {0.25f, 1.0f, {0.25f}},          // shorter than a frame: once, scaled
        {2.5f, 1.0f, {1.0f, 1.0f, 0.5f}},
        {2.0f, 1.0f, {1.0f, 1.0f}},      // no push at no force after the time is up
        {1.0f, 2.0f, {0.5f}},            // a long frame
        {3.0f, 0.5f, {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.duration);
        PLAYER_ClearTimedImpulses(list);
        g_gameTracker.timeMult = c.frame;
        ASSERT_EQ(Add(c.duration), 0);
        const std::vector<float> scales = Run(8);
        ASSERT_EQ(scales.size(), c.scales.size());
        float covered = 0.0f;
        for (size_t i = 0; i < scales.size(); ++i) {
            EXPECT_FLOAT_EQ(scales[i], c.scales[i]) << "frame " << i;
            covered += scales[i] * c.frame;
        }
        EXPECT_FLOAT_EQ(covered, c.duration);
        EXPECT_EQ(list[0].active, 0);
    }
}

TEST_F(TimedImpulseTest, AFrameOfNoTimeSendsNothingAndUsesNothing) {
    Add(1.5f);
    g_gameTracker.timeMult = 0.0f;
    EXPECT_TRUE(Run(3).empty());
    EXPECT_EQ(list[0].remaining, 1.5f);
    g_gameTracker.timeMult = 1.0f;
    EXPECT_EQ(Run(3), (std::vector<float>{1.0f, 0.5f}));
}

// The push goes to the target from the source, with the kind; a point given
// while the source has a body is kept in the body's frame and so follows
// the body.
TEST_F(TimedImpulseTest, APointOnTheSourcesBodyMovesWithIt) {
    GiveSourceABody(Vector(100.0f, 0.0f, 0.0f));
    Add(3.0f, Vector(0.0f, 0.0f, 100.0f), Vector(110.0f, 0.0f, 5.0f));
    EXPECT_EQ(list[0].localPoint, 1);
    Run(1);
    ASSERT_EQ(s_pushes.size(), 1u);
    EXPECT_EQ(s_pushes[0].receiver, target);
    EXPECT_EQ(s_pushes[0].source, source);
    EXPECT_EQ(s_pushes[0].kind, 5u);
    EXPECT_NEAR(s_pushes[0].point.x, 110.0f, 1e-3f);
    EXPECT_NEAR(s_pushes[0].point.z, 5.0f, 1e-3f);
    PHYS_SetBodyPosition(source->physicsBody, Vector(200.0f, 50.0f, 0.0f));
    Run(1);
    ASSERT_EQ(s_pushes.size(), 1u);
    EXPECT_NEAR(s_pushes[0].point.x, 210.0f, 1e-3f);
    EXPECT_NEAR(s_pushes[0].point.y, 50.0f, 1e-3f);
    EXPECT_NEAR(s_pushes[0].point.z, 5.0f, 1e-3f);
}

// A slot whose source or target has gone (its record reused under another
// serial), or whose body-local point has lost its body, is freed without a
// push.
TEST_F(TimedImpulseTest, ASlotWhoseInstancesOrBodyAreGoneIsFreedQuietly) {
    struct Case {
        const char* what;
        bool body;
        int change;  // 0 source's serial, 1 target's serial, 2 the source's body
    } cases[] = {{"source gone", false, 0}, {"target gone", false, 1}, {"body gone", true, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PLAYER_ClearTimedImpulses(list);
        source->serial = 7;
        target->serial = 9;
        source->physicsBody = nullptr;
        if (c.body) GiveSourceABody(Vector(0.0f, 0.0f, 0.0f));
        Add(5.0f);
        if (c.change == 0) source->serial = 8;
        if (c.change == 1) target->serial = 10;
        RigidBody* body = source->physicsBody;
        if (c.change == 2) source->physicsBody = nullptr;
        EXPECT_TRUE(Run(1).empty());
        EXPECT_EQ(list[0].active, 0);
        source->physicsBody = body;
        source->serial = 7;
        target->serial = 9;
        EXPECT_TRUE(Run(1).empty()) << "it stays freed";
    }
}

}  // namespace
