#pragma once
#include <gtest/gtest.h>

#include "physics/physics_world.h"

// A world of the given limits for one test, with the warning state cleared
// so that every test sees its own warnings printed.
class PhysicsWorldTest : public testing::Test {
public:
    explicit PhysicsWorldTest(const PhysicsLimits& limits = PhysicsLimits{8, 16, 8, 8, 4, 2, 4}) {
        ForgetWarnings();
        world = PHYS_CreateWorld(limits);
    }
    ~PhysicsWorldTest() override { PHYS_DestroyWorld(world); }

    static void ForgetWarnings() {
        g_physicsWarningCounter = 0;
        g_physicsWarningText[0] = '\0';
    }

    PhysicsWorld* world = nullptr;
};

inline void ExpectVector(const Vector& expected, const Vector& actual, float tolerance = 0.0f) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}
