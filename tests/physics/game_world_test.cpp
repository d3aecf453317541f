// The game's physics world: made once and kept, its settings, and the
// per-frame step with its half-step rule.
#include <gtest/gtest.h>

#include <cmath>

#include "audio/effects/contact_sounds.h"
#include "physics/game_world.h"
#include "physics/mass.h"
#include "physics/physics_world.h"
#include "physics/rigid_body.h"
#include "world/game_tracker.h"

namespace {

class GameWorldTest : public testing::Test {
public:
    GameWorldTest() {
        g_halfStepMode = false;
        g_halfStepTime = 0.0f;
        g_gameTracker.debugFlags = 0;
        PHYS_CreateGameWorld();
        // A falling body tells how a frame was stepped: from rest, one step
        // of h under gravity g falls g·h², two of h/2 fall 0.75·g·h².
        body = PHYS_CreateBody(g_gameWorld);
        MassProperties m;
        MASS_SetSphere(&m, 1.0f, 1.0f);
        PHYS_SetBodyMass(body, m);
        PHYS_SetBodySleepParams(body, BodySleepParams{0.0f, 0.0f, 0});
    }
    ~GameWorldTest() override {
        PHYS_DestroyGameWorld();
        g_gameTracker.debugFlags = 0;
    }

    // How far the body falls in the frame, over the gravity 3.
    float Frame(float dt) {
        PHYS_SetBodyPosition(body, Vector(0, 0, 0));
        PHYS_SetBodyLinearVel(body, Vector(0, 0, 0));
        PHYS_StepGameWorld(dt);
        return -PHYS_GetBodyPosition(body).z / 3.0f;
    }

    RigidBody* body = nullptr;
};

float Whole(float h) {
    return h * h;
}
float Halves(float h) {
    return 0.75f * h * h;
}

TEST_F(GameWorldTest, CreationKeepsAWorldThatExistsAndItsBodies) {
    PhysicsWorld* first = g_gameWorld;
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->limits.bodies, 135);
    EXPECT_EQ(first->limits.contacts, 75);
    EXPECT_EQ(first->limits.meshLists, 10);
    EXPECT_EQ(first->bounceThreshold, 5.0f);
    PHYS_CreateGameWorld();
    EXPECT_EQ(g_gameWorld, first);
    EXPECT_EQ(first->bodyCount, 1);
    EXPECT_EQ(g_contactSounds.rowCount, 100);
    PHYS_ResetWorld();
    EXPECT_EQ(g_gameWorld->bodyCount, 0);
    body = nullptr;
    PHYS_DestroyGameWorld();
    EXPECT_EQ(g_gameWorld, nullptr);
    EXPECT_EQ(g_contactSounds.rows, nullptr);
    PHYS_CreateGameWorld();
    body = PHYS_CreateBody(g_gameWorld);
}

TEST_F(GameWorldTest, ALongFrameStepsTheNextNinetyFramesInHalves) {
    // 1.1538461 as a float is the longest normal frame; the next float is
    // long.
    EXPECT_FLOAT_EQ(Frame(1.1538461f), Whole(1.1538461f));
    EXPECT_FALSE(g_halfStepMode);
    const float longer = nextafterf(1.1538461f, 2.0f);
    EXPECT_EQ(longer, 1.1538463f);
    EXPECT_FLOAT_EQ(Frame(longer), Halves(longer));
    EXPECT_TRUE(g_halfStepMode);
    for (int frame = 1; frame <= 89; ++frame) ASSERT_FLOAT_EQ(Frame(1.0f), Halves(1.0f)) << "frame " << frame;
    // The 90th frame reaches 90 and is stepped whole.
    EXPECT_FLOAT_EQ(Frame(1.0f), Whole(1.0f));
    EXPECT_FALSE(g_halfStepMode);
    EXPECT_EQ(g_halfStepTime, 90.0f);
}

TEST_F(GameWorldTest, LongFramesAreCutToTwoAndSlowMotionStepsOneTwentieth) {
    struct Case {
        const char* what;
        float dt;
        uint32_t debug;
        float fallen;
    };
    const Case cases[] = {
        {"five frames in halves", 5.0f, 0, Halves(2.0f)},
        {"five frames in slow motion", 5.0f, 0x100, Whole(0.1f)},
        {"not a number", NAN, 0, Halves(2.0f)},
        {"slow motion of one frame", 1.0f, 0x100, Whole(0.05f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_gameTracker.debugFlags = c.debug;
        EXPECT_FLOAT_EQ(Frame(c.dt), c.fallen);
        EXPECT_TRUE(std::isfinite(g_halfStepTime));
    }
    // After a frame that was not a number the half steps still end.
    g_gameTracker.debugFlags = 0;
    for (int frame = 0; frame < 90; ++frame) Frame(1.0f);
    EXPECT_FALSE(g_halfStepMode);
}

TEST_F(GameWorldTest, TheDebugFlagsSwitchTheWorldsDrawing) {
    g_gameTracker.debugFlags = 0x80 | 0x800000;
    Frame(1.0f);
    EXPECT_EQ(g_gameWorld->drawContacts, 1);
    EXPECT_EQ(g_gameWorld->drawRays, 1);
    g_gameTracker.debugFlags = 0;
    Frame(1.0f);
    EXPECT_EQ(g_gameWorld->drawContacts, 0);
    EXPECT_EQ(g_gameWorld->drawRays, 0);
}

TEST_F(GameWorldTest, AWarningStaysCurrentFor300Steps) {
    PHYS_DestroyBody(g_gameWorld, body);
    g_physicsWarningCounter = 0;
    PHYS_Warning("first");
    for (int step = 0; step < 298; ++step) PHYS_StepGameWorld(1.0f);
    EXPECT_EQ(g_physicsWarningCounter, 299);
    PHYS_StepGameWorld(1.0f);
    EXPECT_EQ(g_physicsWarningCounter, 0) << g_physicsWarningText;
    PHYS_StepGameWorld(1.0f);
    EXPECT_EQ(g_physicsWarningCounter, 0);
}

}  // namespace
