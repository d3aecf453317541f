// Rigid bodies: mass properties against closed forms, the bad-mass
// fallback, placement and velocity, forces and impulses with their caps.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "physics/mass.h"
#include "physics/rigid_body.h"
#include "tests/physics/physics_test_kit.h"

namespace {

const float kNan = std::numeric_limits<float>::quiet_NaN();

float Trace(const Matrix& m) {
    return m.m[0][0] + m.m[1][1] + m.m[2][2];
}

void ExpectSymmetric(const Matrix& m) {
    EXPECT_EQ(m.m[0][1], m.m[1][0]);
    EXPECT_EQ(m.m[0][2], m.m[2][0]);
    EXPECT_EQ(m.m[1][2], m.m[2][1]);
}

MassProperties Box(float mass, const Vector& sides) {
    MassProperties m;
    MASS_SetBox(&m, mass, sides);
    return m;
}

// Diagonals from the textbook forms: a solid sphere 2/5·m·r², a box
// m·(b² + c²)/12, and the capsule of two hemispherical caps whose share of
// the mass is weighed as (2/3)·r³, without π (computed apart, in double).
TEST(MassProperties, ShapesAgainstClosedForms) {
    struct Case {
        const char* shape;
        MassProperties m;
        Vector diagonal;
    };
    MassProperties sphere, capsule, thinCapsule, flat;
    MASS_SetSphere(&sphere, 5.0f, 2.0f);
    MASS_SetCapsule(&capsule, 10.0f, 1.0f, 4.0f);
    MASS_SetCapsule(&thinCapsule, 3.0f, 0.5f, 10.0f);  // radius below a fifth of the length: 2
    MASS_SetBox(&flat, 12.0f, Vector(10, 1, 1));       // small sides raised to 2
    const Case cases[] = {
        {"sphere", sphere, Vector(8, 8, 8)},
        {"box", Box(6.0f, Vector(1, 2, 3)), Vector(6.5f, 5, 2.5f)},
        {"flat box", flat, Vector(8, 104, 104)},
        {"capsule", capsule, Vector(19.974109f, 19.974109f, 4.9040747f)},
        {"thin capsule", thinCapsule, Vector(33.813329f, 33.813329f, 5.9061104f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shape);
        ExpectVector(c.diagonal, Vector(c.m.inertia.m[0][0], c.m.inertia.m[1][1], c.m.inertia.m[2][2]), 2e-5f * 104);
        EXPECT_EQ(c.m.inertia.m[1][0], 0.0f);
        EXPECT_EQ(c.m.inertia.m[2][1], 0.0f);
        ExpectVector(Vector(0, 0, 0), c.m.centre);
        EXPECT_TRUE(MASS_IsValid(c.m));
    }
    MassProperties zero;
    MASS_SetZero(&zero);
    EXPECT_FALSE(MASS_IsValid(zero));
}

TEST(MassProperties, MovingTurningAndAdding) {
    // Off the centre by c: I + m·(|c|²·1 − c·cᵀ).
    MassProperties m = Box(6.0f, Vector(1, 2, 3));
    MASS_Translate(&m, Vector(3, -1, 2));
    ExpectVector(Vector(3, -1, 2), m.centre);
    ExpectVector(Vector(6.5f + 6 * 5, 5 + 6 * 13, 2.5f + 6 * 10),
                 Vector(m.inertia.m[0][0], m.inertia.m[1][1], m.inertia.m[2][2]), 1e-4f);
    EXPECT_NEAR(m.inertia.m[1][0], 18.0f, 1e-4f);
    EXPECT_NEAR(m.inertia.m[2][0], -36.0f, 1e-4f);
    EXPECT_NEAR(m.inertia.m[2][1], 12.0f, 1e-4f);
    ExpectSymmetric(m.inertia);
    // A quarter turn about z takes x onto y: the centre and the tensor turn,
    // the trace stays.
    Matrix quarter;
    quarter.SetIdentity();
    quarter.RotateZ(1.5707964f);
    const float trace = Trace(m.inertia);
    MassProperties turned = m;
    MASS_Rotate(&turned, quarter);
    ExpectVector(Vector(1, 3, 2), turned.centre, 1e-5f);
    EXPECT_NEAR(Trace(turned.inertia), trace, 1e-3f);
    ExpectSymmetric(turned.inertia);
    MassProperties plain = Box(6.0f, Vector(1, 2, 3));
    MASS_Rotate(&plain, quarter);
    ExpectVector(Vector(5, 6.5f, 2.5f), Vector(plain.inertia.m[0][0], plain.inertia.m[1][1], plain.inertia.m[2][2]),
                 1e-5f);
    // And back to where it was.
    MASS_Translate(&m, Vector(-3, 1, -2));
    const MassProperties again = Box(6.0f, Vector(1, 2, 3));
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_NEAR(m.inertia.m[i][j], again.inertia.m[i][j], 1e-4f) << i << j;
    // Two equal spheres four apart: the centre between them.
    MassProperties a, b;
    MASS_SetSphere(&a, 2.0f, 1.0f);
    MASS_SetSphere(&b, 2.0f, 1.0f);
    MASS_Translate(&b, Vector(4, 0, 0));
    MASS_Add(&a, b);
    EXPECT_EQ(a.mass, 4.0f);
    ExpectVector(Vector(2, 0, 0), a.centre);
    EXPECT_NEAR(a.inertia.m[1][1], 0.8f + 0.8f + 2 * 16, 1e-4f);
}

class BodyTest : public PhysicsWorldTest {
public:
    BodyTest() {
        body = PHYS_CreateBody(world);
        MassProperties unit;
        MASS_SetZero(&unit);
        unit.mass = 1.0f;
        unit.inertia = MATH_IdentityMatrix;
        PHYS_SetBodyMass(body, unit);
    }
    RigidBody* body;
};

TEST_F(BodyTest, BadMassPropertiesFallBackToAHeavyUsableBody) {
    struct Case {
        float mass, xx;
    };
    const Case cases[] = {{0.0f, 1.0f}, {-2.0f, 1.0f}, {5.0f, 0.0f}, {kNan, 1.0f}};
    PHYS_SetBodyName(body, "crate");
    for (const Case& c : cases) {
        ForgetWarnings();
        body->flags = 0;
        MassProperties m = Box(1.0f, Vector(1, 1, 1));
        m.mass = c.mass;
        m.inertia.m[0][0] = c.xx;
        testing::internal::CaptureStderr();
        PHYS_SetBodyMass(body, m);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "WARNING: Body crate has bad mass properties\n");
        EXPECT_EQ(PHYS_GetBodyMass(body), 666.0f);
        EXPECT_EQ(PHYS_GetBodyInverseMass(body), 1.0f / 666.0f);
        EXPECT_EQ(body->inertia.m[1][1], 66666.0f);
        EXPECT_EQ(body->inertia.m[0][1], 0.0f);
        EXPECT_NEAR(PHYS_GetBodyInvInertia(body)->m[2][2], 1.0f / 66666.0f, 1e-10f);
        EXPECT_EQ(body->flags, kBodyBadMass);
    }
}

// The inverse comes from the diagonal and lower triangle; its product with
// the tensor is the identity.
TEST_F(BodyTest, TheInverseInertiaInvertsTheTensorOrStaysWhenItCannot) {
    MassProperties m = Box(6.0f, Vector(1, 2, 3));
    MASS_Translate(&m, Vector(3, -1, 2));
    m.inertia.m[0][1] = m.inertia.m[0][2] = m.inertia.m[1][2] = 1e6f;  // never read
    PHYS_SetBodyMass(body, m);
    const Matrix& inverse = *PHYS_GetBodyInvInertia(body);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            float sum = 0.0f;
            for (int k = 0; k < 3; ++k) sum += m.inertia.m[std::max(i, k)][std::min(i, k)] * inverse.m[k][j];
            EXPECT_NEAR(sum, i == j ? 1.0f : 0.0f, 1e-5f) << i << j;
        }
    // A new body whose first tensor is degenerate keeps a zero inverse: an
    // impulse off its centre does not turn it.
    RigidBody* thin = PHYS_CreateBody(world);
    MassProperties needle = Box(1.0f, Vector(1, 1, 1));
    needle.inertia.m[1][1] = needle.inertia.m[2][2] = 0.001f;
    PHYS_SetBodyMass(thin, needle);
    EXPECT_EQ(thin->flags & kBodyBadMass, 0u);
    PHYS_ApplyBodyImpulseAtPoint(thin, Vector(0, 0, 1), Vector(0, 5, 0));
    ExpectVector(Vector(0, 0, 0), PHYS_GetBodyAngularVel(thin));
    ExpectVector(Vector(0, 0, 1), PHYS_GetBodyLinearVel(thin));
}

// Impulses cap the speed at 480 and the spin at 1.2 on the largest
// component; a vector already within the cap on every component is left as
// it is, even when its length is above it.
TEST_F(BodyTest, ImpulsesAreCappedWithoutEverSpeedingABodyUp) {
    struct Case {
        Vector impulse, velocity;
    };
    const Case cases[] = {
        {Vector(600, 0, 0), Vector(480, 0, 0)},
        {Vector(400, 400, 0), Vector(400, 400, 0)},
        {Vector(-1000, 200, 0), Vector(-480, 96, 0)},
        {Vector(479, -479, 479), Vector(479, -479, 479)},
    };
    for (const Case& c : cases) {
        PHYS_SetBodyLinearVel(body, Vector(0, 0, 0));
        PHYS_ApplyBodyImpulse(body, c.impulse);
        ExpectVector(c.velocity, PHYS_GetBodyLinearVel(body), 1e-4f);
    }
    struct SpinCase {
        Vector impulse, point;
        uint32_t flags;
        Vector spin;
    };
    // With unit inertia the spin is (point − position) × impulse.
    const SpinCase spins[] = {
        {Vector(0, 0, 2), Vector(0, 1, 0), 0, Vector(1.2f, 0, 0)},
        {Vector(0, 0, 2), Vector(0, 1, 0), kBodyNoSpinCap, Vector(2, 0, 0)},
        {Vector(0, 0, 1), Vector(1, 1, 0), 0, Vector(1, -1, 0)},  // |w|² = 2, components within
        {Vector(0, 0, 3), Vector(1, 2, 0), 0, Vector(1.2f, -0.6f, 0)},
    };
    for (const SpinCase& c : spins) {
        body->flags = c.flags;
        PHYS_SetBodyAngularVel(body, Vector(0, 0, 0));
        PHYS_ApplyBodyImpulseAtPoint(body, c.impulse, c.point);
        ExpectVector(c.spin, PHYS_GetBodyAngularVel(body), 1e-5f);
    }
}

// A finite impulse can still overflow a velocity (a light body) or a spin (a
// long lever): the body refuses the whole impulse with a warning rather than
// take an infinity that the caps would turn into NaN. A large impulse that
// does not overflow is capped as usual.
TEST_F(BodyTest, AnImpulseThatWouldOverflowTheVelocityOrSpinIsRefused) {
    MassProperties light;
    MASS_SetZero(&light);
    light.mass = 0.1f;
    light.inertia = MATH_IdentityMatrix;
    PHYS_SetBodyMass(body, light);
    PHYS_SetBodyName(body, "crate");
    struct Case {
        const char* what;
        Vector impulse;
        bool atPoint;
        Vector lever;
        const char* warning;  // null: taken
        Vector velocity, spin;
    };
    const Vector start(1, 2, 3), startSpin(0.1f, 0, 0);
    const Case cases[] = {
        // 3e38 / 0.1 = 3e39, past the largest float.
        {"a velocity past the float range", Vector(3e38f, 0, 0), false, Vector(0, 0, 0),
         "WARNING: Body crate refused an impulse its velocity cannot hold\n", start, startSpin},
        {"the same at a point", Vector(0, -3e38f, 0), true, Vector(0, 0, 0),
         "WARNING: Body crate refused an impulse its velocity cannot hold\n", start, startSpin},
        // A lever of 1e10 across 1e30: a spin of 1e40.
        {"a spin past the float range", Vector(0, 0, 1e30f), true, Vector(0, 1e10f, 0),
         "WARNING: Body crate refused an impulse its spin cannot hold\n", start, startSpin},
        // 1e37 / 0.1 = 1e38 is finite: capped to 480 along x.
        {"a large finite velocity", Vector(1e37f, 0, 0), false, Vector(0, 0, 0), nullptr, Vector(480, 0, 0), startSpin},
        // A spin of 1e20 x 1e10 = 1e30 is finite: capped to 1.2 about x; the
        // velocity's 1e21 along z scales (1, 2) to nothing.
        {"a large finite spin", Vector(0, 0, 1e20f), true, Vector(0, 1e10f, 0), nullptr, Vector(0, 0, 480),
         Vector(1.2f, 0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ForgetWarnings();
        PHYS_SetBodyPosition(body, Vector(0, 0, 0));
        PHYS_SetBodyLinearVel(body, start);
        PHYS_SetBodyAngularVel(body, startSpin);
        testing::internal::CaptureStderr();
        if (c.atPoint)
            PHYS_ApplyBodyImpulseAtPoint(body, c.impulse, c.lever);
        else
            PHYS_ApplyBodyImpulse(body, c.impulse);
        const std::string printed = testing::internal::GetCapturedStderr();
        EXPECT_EQ(printed, c.warning ? c.warning : "");
        EXPECT_EQ(g_physicsWarningCounter, c.warning ? 1 : 0);
        ExpectVector(c.velocity, PHYS_GetBodyLinearVel(body), 1e-3f);
        ExpectVector(c.spin, PHYS_GetBodyAngularVel(body), 1e-5f);
    }
}

TEST_F(BodyTest, AsleepOrGivenNonFiniteValuesTheBodyIgnoresTheCall) {
    PHYS_SetBodyPosition(body, Vector(1, 2, 3));
    PHYS_SetBodyPosition(body, Vector(kNan, 0, 0));
    PHYS_SetBodyQuaternion(body, Quaternion(0, 0, kNan, 1));
    PHYS_SetBodyLinearVel(body, Vector(0, std::numeric_limits<float>::infinity(), 0));
    PHYS_SetBodyAngularVel(body, Vector(0, 0, kNan));
    PHYS_AddBodyForce(body, Vector(kNan, 1, 1));
    PHYS_AddBodyForceAtPoint(body, Vector(1, 1, 1), Vector(kNan, 0, 0));
    PHYS_ApplyBodyImpulse(body, Vector(1, kNan, 1));
    ExpectVector(Vector(1, 2, 3), PHYS_GetBodyPosition(body));
    EXPECT_EQ(PHYS_GetBodyQuaternion(body).w, 1.0f);
    ExpectVector(Vector(0, 0, 0), PHYS_GetBodyLinearVel(body));
    ExpectVector(Vector(0, 0, 0), PHYS_GetBodyAngularVel(body));
    ExpectVector(Vector(0, 0, 0), body->forceAccumulator);
    // NaN w is fine for a vector: only x, y and z are looked at.
    PHYS_SetBodyPosition(body, Vector(4, 5, 6, kNan));
    EXPECT_EQ(PHYS_GetBodyPosition(body).x, 4.0f);

    PHYS_SetBodyLinearVel(body, Vector(7, 0, 0));
    PHYS_DisableBody(body);
    EXPECT_TRUE(PHYS_IsBodyDisabled(body));
    EXPECT_EQ(body->sleepTimer, 0.0f);
    PHYS_AddBodyForce(body, Vector(1, 0, 0));
    PHYS_AddBodyTorque(body, Vector(1, 0, 0));
    PHYS_ApplyBodyImpulse(body, Vector(1, 0, 0));
    PHYS_ApplyBodyImpulseAtPoint(body, Vector(1, 0, 0), Vector(0, 1, 0));
    ExpectVector(Vector(0, 0, 0), body->forceAccumulator);
    ExpectVector(Vector(0, 0, 0), body->torqueAccumulator);
    ExpectVector(Vector(7, 0, 0), PHYS_GetBodyLinearVel(body));  // asleep keeps its velocity
    PHYS_EnableBody(body);
    EXPECT_EQ(body->sleepTimer, world->sleepTime);
    PHYS_AddBodyForceAtPoint(body, Vector(0, 0, 2), Vector(4, 6, 6));  // 1 unit along y from its centre
    ExpectVector(Vector(0, 0, 2), body->forceAccumulator);
    ExpectVector(Vector(2, 0, 0), body->torqueAccumulator);
}

TEST_F(BodyTest, NamesKeepThirtyOneCharacters) {
    EXPECT_STREQ(PHYS_GetBodyName(body), "NO NAME");
    const std::string forty = "0123456789abcdefghijklmnopqrstuvwxyzABCD";
    PHYS_SetBodyName(body, forty.c_str());
    EXPECT_EQ(std::string(PHYS_GetBodyName(body)), forty.substr(0, 31));
    PHYS_SetBodyName(body, "short");
    EXPECT_STREQ(PHYS_GetBodyName(body), "short");
}

// A body at (1, 2, 3) turned a quarter about z (x onto y), spinning about z.
TEST_F(BodyTest, PointsVectorsAndPointVelocitiesBetweenBodyAndWorld) {
    PHYS_SetBodyPosition(body, Vector(1, 2, 3));
    Quaternion quarter;
    quarter.FromAxisAngle(Vector(0, 0, 1), 1.5707964f);
    PHYS_SetBodyQuaternion(body, quarter);
    PHYS_SetBodyLinearVel(body, Vector(0, 0, 1));
    PHYS_SetBodyAngularVel(body, Vector(0, 0, 2));
    ExpectVector(Vector(1, 3, 3), PHYS_BodyPointToWorld(body, Vector(1, 0, 0)), 1e-6f);
    ExpectVector(Vector(0, 1, 0), PHYS_BodyVectorToWorld(body, Vector(1, 0, 0)), 1e-6f);
    ExpectVector(Vector(1, 0, 0), PHYS_WorldPointToBody(body, Vector(1, 3, 3)), 1e-6f);
    ExpectVector(Vector(0, -1, 0), PHYS_WorldVectorToBody(body, Vector(1, 0, 0)), 1e-6f);
    // ω × r: a point one unit along world x moves along y at 2.
    ExpectVector(Vector(0, 2, 1), PHYS_GetBodyPointVelocity(body, Vector(2, 2, 3)), 1e-6f);
    ExpectVector(Vector(-2, 0, 1), PHYS_GetBodyLocalPointVelocity(body, Vector(1, 0, 0)), 1e-6f);
}

}  // namespace
