// A reach controller's two-bone solve on a leg of five segments (root, hip,
// knee, ankle, toe): the toe lands on targets within the leg's reach with
// both bones keeping their lengths, the surface heading is held within the
// limits about the body's, and targets it must not take turn it off.
#include <gtest/gtest.h>

#include <cmath>

#include "core/math/angles.h"
#include "core/math/matrix.h"
#include "player/look/look_at.h"
#include "world/instance/instance.h"

namespace {

constexpr int32_t kSegments = 5;
constexpr float kRadiansPerDegree = 0.017453292f;

// The hip 200 above the ground; knee and ankle each 10 forward (+y) of the
// straight line so the leg bends one way; the toe 10 ahead of the ankle.
const Vector kRest[kSegments] = {
    {0.0f, 0.0f, 200.0f, 0.0f},   // root
    {0.0f, 0.0f, 200.0f, 0.0f},   // hip
    {0.0f, 10.0f, 110.0f, 0.0f},  // knee
    {0.0f, 0.0f, 20.0f, 0.0f},    // ankle
    {0.0f, 10.0f, 0.0f, 0.0f},    // toe
};

float Distance(const Vector& a, const Vector& b) {
    return sqrtf((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

// The leg's instance with its two matrix buffers (the current first).
struct Leg {
    Leg() {
        leg.matrixBuffers[0] = storage;
        leg.matrixBuffers[1] = storage + kSegments;
        leg.matrixBufferIndex = 0;
        leg.matrices = storage;
        leg.previousMatrices = storage + kSegments;
        for (int32_t i = 0; i < 2 * kSegments; ++i) {
            storage[i] = MATH_IdentityMatrix;
            storage[i].SetTranslation(kRest[i % kSegments]);
        }
    }

    Vector At(int32_t segment) const {
        const Matrix& m = storage[segment];
        return Vector(m.m[3][0], m.m[3][1], m.m[3][2], 0.0f);
    }

    // A controller on the leg, on at full weight, its surface flat and its
    // heading the body's forward turned by `turn` degrees.
    ReachController Controller(const Vector& target, float turn = 0.0f) {
        ReachController c(&leg, 0, 1, 2, 3, 4);
        c.active = true;
        c.weight = 1.0f;
        c.target = target;
        c.surfaceNormal = Vector(0.0f, 0.0f, 1.0f, 0.0f);
        c.surfaceHeading = MATH_WrapAngle2Pi(BodyHeading() + turn * kRadiansPerDegree);
        return c;
    }

    float BodyHeading() const { return MATH_HeadingOfVector(Vector(0.0f, 1.0f, 0.0f, 0.0f)); }

    Instance leg{};
    Matrix storage[2 * kSegments];
};

TEST(ReachControllerTest, TheToeLandsOnTargetsWithinReach) {
    const float thigh = Distance(kRest[1], kRest[2]), shin = Distance(kRest[2], kRest[3]);
    const Vector targets[] = {
        {0.0f, 10.0f, 60.0f, 0.0f},    // straight below, knee well bent
        {20.0f, 15.0f, 40.0f, 0.0f},   // to the side and ahead
        {-15.0f, 30.0f, 80.0f, 0.0f},  // the other side, higher
        {0.0f, -20.0f, 50.0f, 0.0f},   // behind the hip
        {0.0f, 10.0f, 100.0f, 0.0f},   // exactly 100 below the hip: still taken
    };
    for (const Vector& target : targets) {
        SCOPED_TRACE(testing::Message() << "target (" << target.x << ", " << target.y << ", " << target.z << ")");
        Leg fresh;
        ReachController c = fresh.Controller(target);
        c.Solve();
        ASSERT_TRUE(c.active);
        c.Apply();
        EXPECT_LT(Distance(fresh.At(4), target), 1.0f);
        // The hip stays; the bones keep their lengths.
        EXPECT_LT(Distance(fresh.At(1), kRest[1]), 1e-3f);
        EXPECT_NEAR(Distance(fresh.At(1), fresh.At(2)), thigh, 0.01f);
        EXPECT_NEAR(Distance(fresh.At(2), fresh.At(3)), shin, 0.01f);
        // The toe stays 10 + 10 diagonal from the ankle.
        EXPECT_NEAR(Distance(fresh.At(3), fresh.At(4)), Distance(kRest[3], kRest[4]), 0.01f);
    }
}

// What turns the controller off: a target less than 100 below the hip, one
// beyond the straightened leg (the solve cannot reach it).
TEST(ReachControllerTest, TargetsItMustNotTakeTurnItOff) {
    const struct {
        const char* what;
        Vector target;
    } cases[] = {
        {"99 below the hip", {0.0f, 10.0f, 101.0f, 0.0f}},
        {"above the hip", {0.0f, 10.0f, 250.0f, 0.0f}},
        {"beyond the straight leg", {0.0f, 10.0f, -60.0f, 0.0f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Leg fresh;
        ReachController controller = fresh.Controller(c.target);
        controller.Solve();
        EXPECT_FALSE(controller.active);
        EXPECT_FALSE(controller.snap);
    }
}

// The surface heading is clamped into [-30, 60] degrees about the body's
// forward when the limits come from two floats; the toe still lands.
TEST(ReachControllerTest, TheSurfaceHeadingIsHeldWithinTheLimits) {
    const float minimum = -30.0f, maximum = 60.0f;
    const struct {
        float turn, expected;  // degrees about the body's heading
    } cases[] = {{20.0f, 20.0f}, {90.0f, 60.0f}, {-45.0f, -30.0f}, {-29.0f, -29.0f}, {59.0f, 59.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "turned " << c.turn);
        Leg fresh;
        const Vector target(0.0f, 10.0f, 60.0f, 0.0f);
        ReachController controller = fresh.Controller(target, c.turn);
        controller.SetLimitSources(&minimum, &maximum);
        controller.Solve();
        ASSERT_TRUE(controller.active);
        const float got = MATH_AngleDifference(fresh.BodyHeading(), controller.surfaceHeading);
        EXPECT_NEAR(fabsf(got), fabsf(c.expected * kRadiansPerDegree), 1e-3f);
        EXPECT_GE(got * c.expected, 0.0f) << "turned the other way";
        controller.Apply();
        EXPECT_LT(Distance(fresh.At(4), target), 1.0f);
    }
}

}  // namespace
