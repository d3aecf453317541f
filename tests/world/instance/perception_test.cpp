// The perception pass: perceivers with an eye hear about the targets of
// their kinds within their sense range, in a record seen from their eye.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <set>

#include "tests/world/instance/instance_test_kit.h"
#include "world/instance/instance_messages.h"
#include "world/instance/perception.h"
#include "world/messages/message_ring.h"
#include "world/messages/message_catalogue.h"

namespace {

using namespace instancetest;
using namespace worldtest;

// Runs the perception pass over instances with scripted handlers and checks who hears what. Ask
// answers the pass's queries from s_eyes, s_kinds and s_notTargets, while Hear logs each message
// it receives in s_heard as one of these entries. The tests set up those shared containers through
// Thing and Perceiver, run the pass, and then read the log. The fixture empties the containers
// before each test, because they outlive it.
struct Heard {
    Instance* who;
    uint32_t code;
    PerceptionRecord record;
};
std::vector<Heard> s_heard;
std::map<Instance*, Matrix> s_eyes;
std::map<Instance*, uint32_t> s_kinds;
std::set<Instance*> s_notTargets;

uint64_t Hear(Instance* instance, uint32_t code, uint32_t payload) {
    Heard h{instance, code, {}};
    // The payload is the record's address. The contents are copied at once so that the log does
    // not depend on that memory later; for other codes the record stays zeroed.
    if (code == kMsgPerceived) memcpy(&h.record, reinterpret_cast<const void*>(uintptr_t(payload)), sizeof h.record);
    s_heard.push_back(h);
    return 0;
}

uint64_t Ask(Instance* instance, uint32_t code) {
    // A map keeps its elements in place as others are added, so the address handed out stays good
    // while the entry exists.
    if (code == 12 && s_eyes.count(instance)) return MSG_Word(&s_eyes[instance]);
    if (code == 1) return s_kinds.count(instance) ? s_kinds[instance] : 0;
    if (code == 85) return s_notTargets.count(instance) ? 1 : 0;
    return 0;
}

class PerceptionTest : public InstanceTest {
public:
    PerceptionTest() {
        s_heard.clear();
        s_eyes.clear();
        s_kinds.clear();
        s_notTargets.clear();
        player = Thing(Vector(0.0f, 100.0f, 0.0f), 0);
        g_gameTracker.playerInstance = player;
    }
    // The global must not keep pointing at this test's player.
    ~PerceptionTest() override { g_gameTracker.playerInstance = nullptr; }

    Instance* Thing(Vector at, uint32_t kinds) {
        Instance* i = Bare(1, at);
        static Matrix s_placed[64];
        static int s_next;
        // Instances keep a pointer to their matrix, so it needs storage that outlasts this call.
        // The 64 places are used in turn: the 65th thing would overwrite the first one's matrix.
        Matrix& m = s_placed[s_next++ % 64];
        m = MATH_IdentityMatrix;
        m.SetTranslation(at);
        i->matrices = &m;  // its segment matrices, for those without an eye
        i->messageHandler = Hear;
        i->queryHandler = Ask;
        if (kinds) s_kinds[i] = kinds;
        return i;
    }
    // A perceiver at the origin looking along +x (its eye's x axis is world
    // y): sense range 200.
    Instance* Perceiver(uint32_t senseMask) {
        Instance* i = Thing(Vector(0.0f, 0.0f, 0.0f), 0);
        i->flags2 |= INSTANCE_FLAG2_SENSES;
        i->senseMask = senseMask;
        i->senseRange = 200.0f;
        Matrix eye = MATH_IdentityMatrix;
        // A quarter turn about z takes the eye's x axis to world +y, so a target at (0, 100, 0) is
        // seen at (100, 0, 0) in the eye's own axes.
        eye.RotateZ(float(M_PI_2));
        s_eyes[i] = eye;
        return i;
    }
    std::vector<uint32_t> CodesOf(Instance* who) const {
        std::vector<uint32_t> out;
        for (const Heard& h : s_heard)
            if (h.who == who) out.push_back(h.code);
        return out;
    }

    Instance* player = nullptr;
};

// The player was made with no kinds at all, yet a sense mask of 1 finds her: she comes from
// g_gameTracker.playerInstance.
TEST_F(PerceptionTest, APerceiverOfThePlayerAloneHearsAtMostOneRecordAFrame) {
    Instance* watcher = Perceiver(1);
    Thing(Vector(10.0f, 0.0f, 0.0f), 1);  // another of the player's kind: not looked at
    for (int frame = 0; frame < 2; ++frame) {
        INSTANCE_PerceptionPass();
        EXPECT_EQ(CodesOf(watcher), (std::vector<uint32_t>{kMsgPerceptionStart, kMsgPerceived,
                                                           kMsgPerceptionEnd}));
        s_heard.clear();
    }
    INSTANCE_PerceptionPass();
    // The log was cleared after the loop's last pass, and the watcher is the sole listener, so
    // entry 0 is the start, entry 1 the record and entry 2 the end.
    const Heard& h = s_heard[1];
    EXPECT_EQ(h.record.target.Get(), player);
    EXPECT_FLOAT_EQ(h.record.distance, 100.0f);
    EXPECT_FLOAT_EQ(h.record.horizontalDistance, 100.0f);
    EXPECT_FLOAT_EQ(h.record.heightDifference, 0.0f);
    // The player stands along +y of the world, which is the eye's x axis.
    EXPECT_NEAR(h.record.localDirection.x, 100.0f, 1e-3f);
    EXPECT_NEAR(h.record.localDirection.y, 0.0f, 1e-3f);
}

TEST_F(PerceptionTest, TargetsOfTheSensedKindsWithinRangeAreReported) {
    // Mask 0x6 senses kinds 0x2 and 0x4. It lacks bit 0x1, so the player, though within range at
    // 100, is not reported.
    Instance* watcher = Perceiver(0x6);
    // Its distance is the root of 50² + 30², about 58, well inside the range of 200.
    Instance* seen = Thing(Vector(0.0f, -50.0f, 30.0f), 0x2);
    // The range is exclusive: a target at a distance of exactly 200 is left out.
    Instance* edge = Thing(Vector(200.0f, 0.0f, 0.0f), 0x4);  // exactly at the range
    Thing(Vector(10.0f, 0.0f, 0.0f), 0x8);                     // not a sensed kind
    // All six are of a sensed kind and 10 away, so each is left out purely for the one state
    // changed below.
    Instance* excluded[] = {Thing(Vector(10.0f, 0.0f, 0.0f), 0x2), Thing(Vector(10.0f, 0.0f, 0.0f), 0x2),
                            Thing(Vector(10.0f, 0.0f, 0.0f), 0x2), Thing(Vector(10.0f, 0.0f, 0.0f), 0x2),
                            Thing(Vector(10.0f, 0.0f, 0.0f), 0x2), Thing(Vector(10.0f, 0.0f, 0.0f), 0x2)};
    excluded[0]->flags |= INSTANCE_FLAG_DEAD;
    excluded[1]->flags2 |= INSTANCE_FLAG2_ASLEEP;
    excluded[2]->targetRadius = -1.0f;
    s_notTargets.insert(excluded[3]);
    excluded[4]->flags2 |= INSTANCE_FLAG2_FROZEN;
    excluded[5]->matrices = nullptr;  // nothing to measure from
    (void)edge;
    INSTANCE_PerceptionPass();
    std::vector<Instance*> reported;
    for (const Heard& h : s_heard)
        if (h.who == watcher && h.code == kMsgPerceived) reported.push_back(h.record.target);
    EXPECT_EQ(reported, std::vector<Instance*>{seen});
    // Sleeping perceivers and frozen ones hear nothing.
    s_heard.clear();
    watcher->flags2 |= INSTANCE_FLAG2_ASLEEP;
    INSTANCE_PerceptionPass();
    // A sleeping perceiver gets no start or end message either, not just no records.
    EXPECT_TRUE(CodesOf(watcher).empty());
}

TEST_F(PerceptionTest, AnEyeIsTheReferenceOfATargetThatHasOne) {
    Instance* watcher = Perceiver(0x2);
    // Its own matrix lies at 1000, far out of range, while its eye is 150 above the watcher. Being
    // reported at all shows that the eye is what gets measured.
    Instance* target = Thing(Vector(1000.0f, 0.0f, 0.0f), 0x2);
    Matrix eye = MATH_IdentityMatrix;
    eye.SetTranslation(Vector(0.0f, 0.0f, 150.0f));
    s_eyes[target] = eye;
    INSTANCE_PerceptionPass();
    ASSERT_EQ(CodesOf(watcher).size(), 3u);
    EXPECT_FLOAT_EQ(s_heard[1].record.heightDifference, 150.0f);
    EXPECT_FLOAT_EQ(s_heard[1].record.horizontalDistance, 0.0f);
}

}  // namespace
