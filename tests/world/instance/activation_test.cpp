// Instances sleep and wake by distance and by what keeps them busy; the
// derived segments are recomputed for the instances that moved.
#include <gtest/gtest.h>

#include <set>

#include "core/memory/allocator.h"
#include "fx/softbody/soft_body.h"
#include "player/look/look_at.h"
#include "player/player.h"
#include "tests/world/instance/instance_test_kit.h"
#include "world/instance/activation.h"
#include "world/instance/attachment.h"
#include "world/instance/instance_matrices.h"
#include "world/instance/instance_messages.h"
#include "world/messages/message_catalogue.h"

namespace {

using namespace instancetest;
using namespace worldtest;

// Kept outside the fixture because Hear and Ask are plain functions with no pointer to it.
std::vector<std::pair<Instance*, uint32_t>> s_heard;
std::set<std::pair<Instance*, uint32_t>> s_busy;  // (instance, query) answering 1

uint64_t Hear(Instance* instance, uint32_t code, uint32_t) {
    s_heard.push_back({instance, code});
    return 0;
}

// Answers 0 unless a test inserted the pair, so a rock is idle by default.
uint64_t Ask(Instance* instance, uint32_t code) {
    return s_busy.count({instance, code}) ? 1 : 0;
}

class ActivationTest : public InstanceTest {
public:
    ActivationTest() {
        ObjectDesc rock = Object("rock", 1);
        rock.flags2 = kObjectNoAnimations;
        // The limits that the distance cases probe: camera distance 400 while drawn and 100
        // otherwise, and this radius added to the 1000 around the player.
        rock.boundingRadius = 50.0f;
        rock.activeRange[0] = 400;  // while drawn
        rock.activeRange[1] = 100;
        kit.objects = {rock};
        Open();
        rocks = Load(1);
        player = Born(rocks);
        g_gameTracker.playerInstance = player;
        // Both containers outlive a test and would still hold instances of an earlier world.
        s_heard.clear();
        s_busy.clear();
    }
    // The tracker is global: a player left here would dangle, and the flag bit would keep sleeping
    // switched off in later tests.
    ~ActivationTest() override {
        g_gameTracker.playerInstance = nullptr;
        g_gameTracker.gameFlags &= ~0x2000000u;
    }
    // The camera distance is set by hand, as a square, and is independent of x: a rock at x 5000
    // can count as 100 from the camera, while x decides its distance from the player.
    Instance* Rock(float x, float cameraDistance) {
        Instance* i = Born(rocks, Vector(x, 0.0f, 0.0f));
        i->cameraDistanceSq = cameraDistance * cameraDistance;
        i->messageHandler = Hear;
        i->queryHandler = Ask;
        return i;
    }
    static bool Asleep(const Instance* i) { return i->flags2 & INSTANCE_FLAG2_ASLEEP; }

    ObjectData* rocks = nullptr;
    Instance* player = nullptr;
};

TEST_F(ActivationTest, InstancesSleepAndWakeByDistance) {
    struct Case {
        const char* what;
        float x, cameraDistance;
        bool drawn;
        bool asleep;
    };
    // The limits are inclusive: 100 undrawn and 400 drawn stay awake. At 101 undrawn the player
    // decides: 50 + 1000 = 1050 is still near, 1051 is not.
    const Case cases[] = {
        {"near the camera", 5000.0f, 100.0f, false, false},
        {"drawn, within the drawn range", 5000.0f, 400.0f, true, false},
        {"beyond its range, within its radius plus 1000 of the player", 1050.0f, 101.0f, false, false},
        {"beyond that", 1051.0f, 101.0f, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Instance* rock = Rock(c.x, c.cameraDistance);
        if (c.drawn) rock->flags |= INSTANCE_FLAG_DRAWN;
        INSTANCE_UpdateActivation();
        EXPECT_EQ(Asleep(rock), c.asleep);
        INSTANCE_Remove(rock, 0, 1);
    }
}

TEST_F(ActivationTest, ASleeperIsSuspendedAndComesBackAsItWas) {
    Instance* free = Rock(5000.0f, 5000.0f);
    Instance* held = Rock(5000.0f, 5000.0f);
    // Suspended before it sleeps, so waking must leave the flag set, while the other rock loses
    // the suspension that sleep gave it.
    held->flags2 |= INSTANCE_FLAG2_SUSPENDED;
    // Any non-null surface will do; the rock itself serves to show that falling asleep clears it.
    free->groundSurface = free;
    INSTANCE_UpdateActivation();
    ASSERT_TRUE(Asleep(free) && Asleep(held));
    EXPECT_NE(free->flags2 & INSTANCE_FLAG2_SUSPENDED, 0u);
    EXPECT_EQ(free->groundSurface, nullptr);
    EXPECT_TRUE(s_heard.empty());
    free->cameraDistanceSq = held->cameraDistanceSq = 0.0f;
    INSTANCE_UpdateActivation();
    EXPECT_FALSE(Asleep(free) || Asleep(held));
    EXPECT_EQ(free->flags2 & INSTANCE_FLAG2_SUSPENDED, 0u);
    EXPECT_NE(held->flags2 & INSTANCE_FLAG2_SUSPENDED, 0u);
    // Only waking sends a message. The later-born rock is heard first, so a change in the order of
    // the pass breaks this line.
    EXPECT_EQ(s_heard, (std::vector<std::pair<Instance*, uint32_t>>{{held, kMsgWoken}, {free, kMsgWoken}}));
}

TEST_F(ActivationTest, BusyAttachedOrMatrixlessInstancesNeverSleep) {
    struct Case {
        const char* what;
        void (*make)(Instance*, Instance*);
    };
    const Case cases[] = {
        {"kept awake", [](Instance* i, Instance*) { i->flags2 |= INSTANCE_FLAG2_KEEP_AWAKE; }},
        {"busy", [](Instance* i, Instance*) { s_busy.insert({i, 33}); }},
        {"keeping awake", [](Instance* i, Instance*) { s_busy.insert({i, 43}); }},
        {"attached", [](Instance* i, Instance* p) { INSTANCE_Attach(i, p, 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Instance* rock = Rock(5000.0f, 5000.0f);
        // Starts asleep and far from everything, so the pass has to wake it and not merely leave
        // it alone.
        rock->flags2 |= INSTANCE_FLAG2_ASLEEP;
        // The second rock is the parent in the attached case; the other cases ignore it.
        c.make(rock, Rock(9000.0f, 9000.0f));
        INSTANCE_UpdateActivation();
        EXPECT_FALSE(Asleep(rock));
    }
}

// The far rock lies beyond both its camera range and the player's reach, so only the flag keeps it
// awake.
TEST_F(ActivationTest, WithSleepingSwitchedOffNothingSleepsButSleepersWake) {
    g_gameTracker.gameFlags |= 0x2000000;
    Instance* far = Rock(5000.0f, 5000.0f);
    Instance* sleeper = Rock(0.0f, 0.0f);
    sleeper->flags2 |= INSTANCE_FLAG2_ASLEEP;
    INSTANCE_UpdateActivation();
    EXPECT_FALSE(Asleep(far));
    EXPECT_FALSE(Asleep(sleeper));
}

TEST_F(ActivationTest, DerivedSegmentsFollowTheInstancesThatMoved) {
    PlayerData data{};
    // Points at a local, as do the controller slots, so all are cleared at the end. The checks are
    // EXPECTs, which do not return early and skip that.
    gPlayer = &data;
    // Her two reach controllers, switched off: each is updated once a frame.
    ReachController first(player, 0, 0, 0, 0, 0), second(player, 0, 0, 0, 0, 0);
    data.reachControllers[0] = &first;
    data.reachControllers[1] = &second;
    Record();
    g_gameTracker.playState = PLAYSTATE_PAUSED;
    Instance* rock = Rock(0.0f, 0.0f);
    // One soft part of one particle, stepped by a clock of the test's.
    static SoftAnchor anchor{0, kSoftAnchorNoOffset, 0, 0, 0, {0.0f, 0.0f, 0.0f}};
    static SoftBodyDef def{};
    def.particleCount = 1;
    def.anchors = &anchor;
    // Static, so that the clock function can read it without a capture and still convert to a
    // plain function pointer.
    static uint32_t now = 5;
    FX_SetSoftBodyClock([] { return now; });
    rock->softParts = static_cast<SoftBodyPart*>(MEM_Alloc(sizeof(SoftBodyPart)));
    rock->softPartCount = 1;
    FX_InitSoftBody(rock, &def, 1, rock->softParts);
    FX_StartSoftBody(rock->softParts);
    now = 6;
    // Stands for a rock that moved. The update steps the soft part to clock 6 and clears the flag,
    // so the paused call at clock 7 finds nothing to do.
    rock->flags |= INSTANCE_FLAG_MATRICES_BUILT;
    rock->flags3 |= INSTANCE_FLAG3_SOFT_PARTS_ACTIVE;
    INSTANCE_UpdateDerivedSegments();
    EXPECT_EQ(rock->flags & INSTANCE_FLAG_MATRICES_BUILT, 0u);
    EXPECT_EQ(rock->softParts->lastStepClock, 6u) << "the soft part stepped";
    // The player's controllers wait while the game is paused, even though the soft part of a moved
    // rock steps.
    EXPECT_TRUE(NotedOf({"ReachController::Update"}).empty());
    now = 7;
    INSTANCE_UpdateDerivedSegments();  // paused and not rebuilt: left alone
    EXPECT_EQ(rock->softParts->lastStepClock, 6u);
    FX_SetSoftBodyClock(nullptr);
    g_gameTracker.playState = PLAYSTATE_RUNNING;
    noted.clear();
    INSTANCE_UpdateDerivedSegments();
    EXPECT_EQ(NotedOf({"ReachController::Update"}).size(), 2u);  // the player's two reach controllers
    data.reachControllers[0] = data.reachControllers[1] = nullptr;
    gPlayer = nullptr;
}

}  // namespace
