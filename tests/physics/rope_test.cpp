// Rope chains (layout, planes, damping, radial pushes, jitter, a hanging
// chain) and rope proxies (stringing, the rope joint, climbers kinematic and
// physical, drawing).
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/trace/call_record.h"
#include "core/util/random.h"
#include "physics/collision_classes.h"
#include "physics/instance_physics.h"
#include "physics/joint_queries.h"
#include "physics/physics_joint.h"
#include "physics/rope_chain.h"
#include "physics/rope_proxy.h"
#include "physics/vector_ops.h"
#include "tests/physics/game_physics_kit.h"
#include "world/game_tracker.h"

namespace {

constexpr float kPi = 3.14159265f;

RopeChainParams Params(float firstLength, float ratio, float gravity = 0.0f, bool sleep = false) {
    return RopeChainParams{1.0f, 0.02f, 0.0f, 0.0f, 0.1f, gravity, 1.0f, ratio, firstLength, 5, 1.0f, 30.0f, sleep};
}

// A chain on the list, taken off it again at the end.
struct LinkedChain {
    LinkedChain() { ROPE_LinkChain(chain.get()); }
    ~LinkedChain() { ROPE_UnlinkChain(chain.get()); }
    RopeChain* operator->() { return chain.get(); }
    RopeChain* get() { return chain.get(); }
    std::unique_ptr<RopeChain> chain = std::make_unique<RopeChain>();
};

void Lay(RopeChain* chain, const RopeChainParams& params, const Vector& from, const Vector& to) {
    const Vector still(0.0f, 0.0f, 0.0f);
    ROPE_InitChain(chain, params, from, still, to, still);
}

float Distance(const Vector& a, const Vector& b) {
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

// The first of n − 1 segments that grow by 1 / ratio and add up to the span.
double GeometricFirst(double span, int32_t n, double ratio) {
    double sum = 0.0, term = 1.0;
    for (int32_t i = 0; i < n - 1; ++i, term /= ratio) sum += term;
    return span / sum;
}

TEST(RopeChainTest, TheLayoutTakesTheFewestParticlesItCanAndSpansTheEnds) {
    struct Case {
        float span, first, ratio;
        int32_t count;  // -1: found by the first-segment rule
    };
    for (const Case& c : {Case{50.0f, 30.0f, 0.95f, 2}, Case{1000.0f, 30.0f, 0.95f, -1},
                          Case{240.0f, 10.0f, 1.0f, 25}, Case{400.0f, 1000.0f, 0.95f, 2}}) {
        SCOPED_TRACE(c.span);
        LinkedChain chain;
        const Vector from(10.0f, 20.0f, 30.0f), to(10.0f, 20.0f + c.span, 30.0f);
        Lay(chain.get(), Params(c.first, c.ratio), from, to);
        const int32_t n = chain->particleCount;
        if (c.count > 0) {
            EXPECT_EQ(n, c.count);
        } else {
            // The count drops from 25 while the first segment would be below
            // 0.95 of the wished one.
            EXPECT_LT(n, 25);
            EXPECT_GE(GeometricFirst(c.span, n, c.ratio), 0.95 * c.first);
            EXPECT_LT(GeometricFirst(c.span, n + 1, c.ratio), 0.95 * c.first);
        }
        double sum = 0.0;
        for (int32_t i = 0; i + 1 < n; ++i) {
            sum += chain->particles[i].restLength;
            EXPECT_NEAR(Distance(chain->particles[i].position, chain->particles[i + 1].position),
                        chain->particles[i].restLength, 1e-3f * c.span);
        }
        EXPECT_NEAR(sum, c.span, 1e-4 * c.span);
        EXPECT_NEAR(Distance(chain->particles[n - 1].position, to), 0.0f, 1e-3f * c.span);
        EXPECT_NEAR(Distance(chain->particles[0].position, from), 0.0f, 1e-6f);
        if (n == 2) {
            EXPECT_FLOAT_EQ(chain->particles[0].restLength, c.span);
        }
    }
}

TEST(RopeChainTest, RelaxationPushesOnlyParticlesMoreThanOneUnitIntoAPlane) {
    struct Case {
        float height;  // of a chain lying flat, above the plane z = 0
        float after;
    };
    for (const Case& c : {Case{-0.5f, -0.5f}, Case{-3.0f, -1.0f}, Case{2.0f, 2.0f}}) {
        SCOPED_TRACE(c.height);
        LinkedChain chain;
        Lay(chain.get(), Params(10.0f, 1.0f), Vector(0.0f, 0.0f, c.height), Vector(100.0f, 0.0f, c.height));
        ROPE_AddPlane(chain.get(), Vector(0.0f, 0.0f, 1.0f), 0.0f);
        ROPE_StepChain(chain.get(), 1.0f);
        ROPE_RelaxChain(chain.get());
        for (int32_t i = 0; i < chain->particleCount; ++i) EXPECT_NEAR(chain->particles[i].position.z, c.after, 1e-4f);
    }
}

TEST(RopeChainTest, AThirdPlaneIsIgnored) {
    LinkedChain chain;
    ROPE_AddPlane(chain.get(), Vector(0.0f, 0.0f, 1.0f), 1.0f);
    ROPE_AddPlane(chain.get(), Vector(1.0f, 0.0f, 0.0f), 2.0f);
    ROPE_AddPlane(chain.get(), Vector(0.0f, 1.0f, 0.0f), 3.0f);
    Vector normals[2];
    float offsets[2];
    ASSERT_EQ(ROPE_GetPlanes(chain.get(), normals, offsets), 2);
    EXPECT_EQ(offsets[1], 2.0f);
    EXPECT_EQ(normals[1].x, 1.0f);
}

TEST(RopeChainTest, DampingTakesTwoPercentAFrame) {
    for (float dt : {1.0f, 2.0f, 0.5f}) {
        SCOPED_TRACE(dt);
        LinkedChain chain;
        Lay(chain.get(), Params(10.0f, 1.0f), Vector(0.0f, 0.0f, 0.0f), Vector(100.0f, 0.0f, 0.0f));
        ROPE_AddVelocity(chain.get(), Vector(0.0f, 5.0f, 0.0f));
        ROPE_StepChain(chain.get(), dt);
        const float expected = 5.0f * std::pow(0.98f, dt);
        for (int32_t i = 0; i < chain->particleCount; ++i) {
            EXPECT_NEAR(chain->particles[i].velocity.y, expected, 1e-4f);
            EXPECT_NEAR(chain->particles[i].position.y, expected * dt, 1e-4f);
        }
    }
}

TEST(RopeChainTest, RadialPushesReachChainsThroughTheWorldsPush) {
    LinkedChain chain;
    // Two particles: at x 0 (segment 100, mass 100) and x 100.
    Lay(chain.get(), Params(50.0f, 1.0f), Vector(0.0f, 0.0f, 0.0f), Vector(100.0f, 0.0f, 0.0f));
    ASSERT_EQ(chain->particleCount, 2);
    // A push of radius 0 does nothing; one of radius 50 from x -10 reaches
    // the first particle only: (1 − 10/50) × 100 × 50π × 1000 × 0.0004 along
    // (10, 0, 5) normalised (the distance lifts it by half), per 100 of mass.
    PHYS_ApplyRadialImpulse(nullptr, Vector(-10.0f, 0.0f, 0.0f), 0.0f, 1000.0f, 0, 0, 1);
    EXPECT_EQ(chain->particles[0].velocity.x, 0.0f);
    PHYS_ApplyRadialImpulse(nullptr, Vector(-10.0f, 0.0f, 0.0f), 50.0f, 1000.0f, 0, 0, 1);
    const float amount = 0.8f * 100.0f * 50.0f * kPi * 1000.0f * 0.0004f / 100.0f;
    const float length = std::sqrt(125.0f);
    EXPECT_NEAR(chain->particles[0].velocity.x, amount * 10.0f / length, 1e-2f);
    EXPECT_NEAR(chain->particles[0].velocity.z, amount * 5.0f / length, 1e-2f);
    EXPECT_EQ(chain->particles[1].velocity.x, 0.0f);

    // The push is capped at 200 × mass; a pinned particle takes none; a
    // particle at the centre goes straight up.
    ROPE_AddVelocity(chain.get(), Vector(-chain->particles[0].velocity.x, 0.0f, -chain->particles[0].velocity.z));
    ROPE_RadialImpulse(chain.get(), Vector(0.0f, 0.0f, 0.0f), 50.0f, 1e9f);
    EXPECT_NEAR(chain->particles[0].velocity.z, 200.0f, 1e-3f);
    EXPECT_NEAR(chain->particles[0].velocity.x, 0.0f, 1e-3f);
    ROPE_PinParticle(chain.get(), 0, Vector(0.0f, 0.0f, 0.0f), Vector(0.0f, 0.0f, 0.0f));
    ROPE_RadialImpulse(chain.get(), Vector(0.0f, 0.0f, 0.0f), 50.0f, 1000.0f);
    EXPECT_EQ(chain->particles[0].velocity.z, 0.0f);

    // A centre whose cube misses the box of the end points is ignored, even
    // when a particle between them lies within reach.
    LinkedChain sagging;
    Lay(sagging.get(), Params(10.0f, 1.0f), Vector(0.0f, 0.0f, 0.0f), Vector(200.0f, 0.0f, 0.0f));
    const int32_t middle = sagging->particleCount / 2;
    sagging->particles[middle].position.z = -100.0f;
    ROPE_RadialImpulse(sagging.get(), Vector(100.0f, 0.0f, -120.0f), 30.0f, 1000.0f);
    EXPECT_EQ(sagging->particles[middle].velocity.z, 0.0f);
}

TEST(RopeChainTest, JitterStaysInItsRangeAndRepeatsWithTheSeed) {
    auto jittered = [](uint32_t seed) {
        LinkedChain chain;
        Lay(chain.get(), Params(10.0f, 1.0f), Vector(0.0f, 0.0f, 0.0f), Vector(240.0f, 0.0f, 0.0f));
        g_randSeed = seed;
        ROPE_Jitter(chain.get(), 5.0f);
        std::vector<float> out;
        for (int32_t i = 0; i < chain->particleCount; ++i)
            for (float v : {chain->particles[i].velocity.x, chain->particles[i].velocity.y,
                            chain->particles[i].velocity.z})
                out.push_back(v);
        return out;
    };
    const uint32_t seed = g_randSeed;
    const std::vector<float> first = jittered(77), again = jittered(77), other = jittered(78);
    g_randSeed = seed;
    EXPECT_EQ(first, again);
    EXPECT_NE(first, other);
    float low = 0.0f, high = 0.0f;
    for (float v : first) {
        low = std::fmin(low, v);
        high = std::fmax(high, v);
    }
    EXPECT_GE(low, -5.0f);
    EXPECT_LE(high, 5.0f);
    EXPECT_LT(low, -2.0f) << "the draws use the whole range";
    EXPECT_GT(high, 2.0f);
}

// Rope proxies in the game world at one frame per update.
class RopeProxyTest : public GamePhysicsTest {
public:
    RopeProxyTest() : savedFactor(g_gameTracker.timeMult) {
        g_gameTracker.timeMult = 1.0f;
        ROPE_ConstructProxy(proxy.get());
    }
    ~RopeProxyTest() override {
        ROPE_DestroyProxy(proxy.get());
        g_gameTracker.timeMult = savedFactor;
        g_callRecorder = nullptr;
    }

    static RopeDescription Rope(const Vector& a, const Vector& b, bool fixedA, bool fixedB) {
        RopeDescription d{};
        d.endA = a;
        d.endB = b;
        d.fixedA = fixedA;
        d.fixedB = fixedB;
        d.gravity = 3.0f;
        d.density = 0.1f;
        d.insetA = 10.0f;
        d.insetB = 10.0f;
        d.referenceLength = 22.0f;
        d.texture = 7;
        return d;
    }

    RigidBody* Body(const Vector& at) {
        RigidBody* body = PHYS_CreateBody(g_gameWorld);
        MassProperties m;
        MASS_SetSphere(&m, 10.0f, 10.0f);
        PHYS_SetBodyMass(body, m);
        PHYS_SetBodyPosition(body, at);
        return body;
    }

    ClimberDescription Climber(const Vector& at) {
        climber = NewInstance();
        climber->position = at;
        ClimberDescription c{};
        c.climber = climber;
        c.sides = Vector(50.0f, 50.0f, 300.0f);
        c.mass = 50.0f;
        c.size = 200.0f;
        c.pushLimitForward = c.pushLimitBackward = 0.1f;
        c.pushGainForward = c.pushGainBackward = 0.01f;
        return c;
    }

    void Frame() {
        ROPE_UpdateProxy(proxy.get());
        PHYS_StepGameWorld(1.0f);
    }

    static void Note(const char* name) { s_noted->push_back(name); }

    float savedFactor;
    std::unique_ptr<RopeProxy> proxy = std::make_unique<RopeProxy>();
    Instance* climber = nullptr;
    static inline std::vector<std::string>* s_noted = nullptr;
};

TEST_F(RopeProxyTest, InsetsThatFillTheSpanLeaveTheRopeUnusable) {
    struct Case {
        float span;
        bool strung;
    };
    for (const Case& c : {Case{100.0f, false}, Case{100.1f, true}, Case{0.0f, false}}) {
        SCOPED_TRACE(c.span);
        RopeDescription d = Rope(Vector(0.0f, 0.0f, 500.0f), Vector(0.0f, 0.0f, 500.0f - c.span), true, false);
        d.insetA = d.insetB = 50.0f;
        EXPECT_EQ(ROPE_InitProxy(proxy.get(), d), c.strung);
        EXPECT_EQ(proxy->endStateA, c.strung ? kRopeEndFixed : kRopeEndUnusable);
        EXPECT_EQ(proxy->endStateB, c.strung ? kRopeEndFree : kRopeEndUnusable);
        EXPECT_EQ(ROPE_UpdateProxy(proxy.get()), c.strung);
    }
}

TEST_F(RopeProxyTest, ARopeJointHoldsABodyEndAtTheCurrentLength) {
    // Two fixed ends: no joint, no chain to swing.
    EXPECT_TRUE(ROPE_InitProxy(proxy.get(), Rope(Vector(0.0f, 0.0f, 500.0f), Vector(300.0f, 0.0f, 100.0f), true, true)));
    EXPECT_EQ(proxy->ropeJoint, nullptr);
    EXPECT_FALSE(proxy->physical);

    // A fixed end and a body: a rope joint of the distance between them.
    RigidBody* body = Body(Vector(300.0f, 0.0f, 100.0f));
    RopeDescription d = Rope(Vector(0.0f, 0.0f, 500.0f), Vector(300.0f, 0.0f, 100.0f), true, false);
    d.bodyB = body;
    ASSERT_TRUE(ROPE_InitProxy(proxy.get(), d));
    ASSERT_NE(proxy->ropeJoint, nullptr);
    EXPECT_EQ(PHYS_GetJointType(proxy->ropeJoint), kJointRope);
    EXPECT_FLOAT_EQ(proxy->ropeJoint->length, 500.0f);
    EXPECT_EQ(proxy->endStateB, kRopeEndOnBody);

    // The body falls and hangs on the rope: no further than 500 from the end.
    for (int32_t frame = 0; frame < 120; ++frame) Frame();
    EXPECT_LT(Distance(PHYS_GetBodyPosition(body), Vector(0.0f, 0.0f, 500.0f)), 505.0f);
    EXPECT_GT(Distance(PHYS_GetBodyPosition(body), Vector(0.0f, 0.0f, 500.0f)), 400.0f);

    // Destroying the body lets the joint go: the proxy forgets it.
    PHYS_DestroyBody(g_gameWorld, body);
    EXPECT_EQ(proxy->ropeJoint, nullptr);
}

TEST_F(RopeProxyTest, AHangingChainHangsStraightAtItsLengthAndSleeps) {
    ASSERT_TRUE(ROPE_InitProxy(proxy.get(), Rope(Vector(0.0f, 0.0f, 1000.0f), Vector(600.0f, 0.0f, 1000.0f), false, true)));
    EXPECT_TRUE(proxy->physical);
    const RopeChain& chain = proxy->chain;
    int32_t frames = 0;
    while (!chain.asleep && frames < 2000) {
        ROPE_UpdateProxy(proxy.get());
        ++frames;
    }
    EXPECT_TRUE(chain.asleep) << frames;
    const int32_t n = chain.particleCount;
    float length = 0.0f;
    for (int32_t i = 0; i + 1 < n; ++i) {
        length += Distance(chain.particles[i].position, chain.particles[i + 1].position);
        EXPECT_LT(chain.particles[i].position.z, chain.particles[i + 1].position.z) << i;
        EXPECT_NEAR(chain.particles[i].position.x, 600.0f, 6.0f) << i;
    }
    EXPECT_NEAR(length, 600.0f, 6.0f);
    EXPECT_EQ(chain.particles[n - 1].position.x, 600.0f) << "held at the fixed end";
    // The free end is where the rope's end A now is.
    EXPECT_NEAR(ROPE_GetEndA(proxy.get()).z, 400.0f, 6.0f);
}

TEST_F(RopeProxyTest, AKinematicClimberStartsWithinTheInsetsAndClimbsWithinThem) {
    RopeDescription d = Rope(Vector(0.0f, 0.0f, 1000.0f), Vector(0.0f, 0.0f, 0.0f), true, true);
    d.insetA = 100.0f;
    d.insetB = 50.0f;
    struct Case {
        float grabHeight;
        float position;
    };
    for (const Case& c : {Case{20.0f, 50.0f}, Case{950.0f, 900.0f}, Case{500.0f, 500.0f}}) {
        SCOPED_TRACE(c.grabHeight);
        ASSERT_TRUE(ROPE_InitProxy(proxy.get(), d));
        ASSERT_TRUE(ROPE_AttachClimber(proxy.get(), Climber(Vector(0.0f, 0.0f, c.grabHeight)), false, 20.0f));
        EXPECT_FALSE(proxy->physical);
        EXPECT_EQ(proxy->climberBody, nullptr);
        EXPECT_FLOAT_EQ(proxy->climbPosition, c.position);
    }
    // Climbing at 30 a frame from 500 stops at span − inset A.
    for (int32_t frame = 0; frame < 20; ++frame) {
        ROPE_SetClimbInput(proxy.get(), 30.0f);
        ROPE_UpdateProxy(proxy.get());
    }
    EXPECT_FLOAT_EQ(proxy->climbPosition, 900.0f);
    EXPECT_NEAR(proxy->climberPlace.z, 900.0f, 1e-3f);
    EXPECT_EQ(proxy->climbInput, 0.0f) << "the input lasts one update";
}

TEST_F(RopeProxyTest, OverlappingInsetsOnAPhysicalRopeClampInOrder) {
    // Hanging from A, the span counts to the climber: 30 under the top with
    // inset A 40 the upper bound is -10, below inset B, and the clamps to 0
    // and the span come after.
    RopeDescription d = Rope(Vector(0.0f, 0.0f, 1000.0f), Vector(0.0f, 0.0f, 0.0f), true, false);
    d.insetA = 40.0f;
    d.insetB = 20.0f;
    ASSERT_TRUE(ROPE_InitProxy(proxy.get(), d));
    ASSERT_TRUE(ROPE_AttachClimber(proxy.get(), Climber(Vector(0.0f, 0.0f, 970.0f)), false, 20.0f));
    EXPECT_EQ(proxy->climbPosition, 0.0f);
}

class PhysicalClimberTest : public RopeProxyTest {
public:
    void Attach() {
        ASSERT_TRUE(
            ROPE_InitProxy(proxy.get(), Rope(Vector(0.0f, 0.0f, 1000.0f), Vector(0.0f, 0.0f, 0.0f), true, false)));
        ASSERT_TRUE(proxy->physical);
        ASSERT_TRUE(ROPE_AttachClimber(proxy.get(), Climber(Vector(0.0f, 0.0f, 500.0f)), true, 20.0f));
        ASSERT_NE(proxy->ropeBody, nullptr);
        ASSERT_NE(proxy->climberBody, nullptr);
        ASSERT_NE(proxy->climberJoint, nullptr);
        EXPECT_EQ(PHYS_GetJointType(proxy->ropeJoint), kJointUniversal);
    }
};

TEST_F(PhysicalClimberTest, WithoutClimbInputTheClimberHoldsItsSlideOffset) {
    Attach();
    const float start = PHYS_GetSlidingUniversalOffset(proxy->climberJoint);
    for (int32_t frame = 0; frame < 20; ++frame) {
        ROPE_SetClimbInput(proxy.get(), 2.0f);
        Frame();
    }
    const float climbed = PHYS_GetSlidingUniversalOffset(proxy->climberJoint);
    EXPECT_GT(std::fabs(climbed - start), 20.0f);
    Frame();  // the first update without input takes the offset it has
    const float held = proxy->climbPosition;
    EXPECT_FALSE(proxy->moving);
    for (int32_t frame = 0; frame < 60; ++frame) {
        Frame();
        EXPECT_NEAR(PHYS_GetSlidingUniversalOffset(proxy->climberJoint), held, 2.0f) << frame;
    }
    EXPECT_EQ(proxy->climbPosition, held);
}

TEST_F(PhysicalClimberTest, TheSwingInputPumpsTowardAQuarterTurnWithoutPassingIt) {
    Attach();
    float highest = 0.0f;
    for (int32_t frame = 0; frame < 300; ++frame) {
        ROPE_SetSwingInput(proxy.get());
        Frame();
        highest = std::fmax(highest, proxy->swingAngle);
        // Near the top the push is (1.57 − angle) × 0.2: the angle closes in
        // on a quarter turn and never goes past it.
        ASSERT_LE(proxy->swingAngle, 1.5701f) << frame;
    }
    EXPECT_GT(highest, 1.56f);
    // The chain hangs from the rope body while the climber holds it.
    const RopeChain& chain = proxy->chain;
    EXPECT_TRUE(chain.particles[chain.particleCount - 1].pinned);

    // Dropping the climber takes the bodies and both joints of a hanging rope.
    ROPE_DropClimber(proxy.get());
    EXPECT_EQ(proxy->ropeBody, nullptr);
    EXPECT_EQ(proxy->climberBody, nullptr);
    EXPECT_EQ(proxy->ropeJoint, nullptr);
    EXPECT_EQ(proxy->climberJoint, nullptr);
    EXPECT_EQ(g_gameWorld->bodyCount, 0);
}

TEST_F(RopeProxyTest, DetachingAClimberKeepsTheJointThatHoldsTheEnds) {
    RigidBody* body = Body(Vector(0.0f, 0.0f, 0.0f));
    RopeDescription d = Rope(Vector(0.0f, 0.0f, 1000.0f), Vector(0.0f, 0.0f, 0.0f), true, false);
    d.bodyB = body;
    ASSERT_TRUE(ROPE_InitProxy(proxy.get(), d));
    ASSERT_TRUE(ROPE_AttachClimber(proxy.get(), Climber(Vector(0.0f, 0.0f, 500.0f)), false, 20.0f));
    ROPE_DetachClimber(proxy.get());
    EXPECT_NE(proxy->ropeJoint, nullptr);
    EXPECT_EQ(proxy->climber.climber, nullptr);
}

TEST_F(RopeProxyTest, DrawingNeedsBothEndsAndNoClimberReference) {
    std::vector<std::string> noted;
    s_noted = &noted;
    g_callRecorder = Note;
    ROPE_DrawProxy(proxy.get());  // not strung
    ASSERT_TRUE(ROPE_InitProxy(proxy.get(), Rope(Vector(0.0f, 0.0f, 500.0f), Vector(300.0f, 0.0f, 100.0f), true, true)));
    ROPE_DrawProxy(proxy.get());
    ASSERT_TRUE(ROPE_InitProxy(proxy.get(), Rope(Vector(0.0f, 0.0f, 500.0f), Vector(300.0f, 0.0f, 100.0f), true, false)));
    ROPE_DrawProxy(proxy.get());
    Instance* holder = NewInstance();
    ROPE_SetClimberRef(proxy.get(), holder);
    ROPE_DrawProxy(proxy.get());
    g_callRecorder = nullptr;
    const int32_t n = proxy->chain.particleCount;
    EXPECT_EQ(noted, (std::vector<std::string>{"FX_DrawTexturedStrip 7 0 from 0 0 500 to 300 0 100",
                                               "FX_DrawTexturedStrip 7 " + std::to_string(n)}));
}

TEST_F(RopeProxyTest, ReleasingAnEndFreesItAndShakesTheChain) {
    RigidBody* body = Body(Vector(300.0f, 0.0f, 100.0f));
    RopeDescription d = Rope(Vector(0.0f, 0.0f, 500.0f), Vector(300.0f, 0.0f, 100.0f), true, false);
    d.bodyB = body;
    ASSERT_TRUE(ROPE_InitProxy(proxy.get(), d));
    ROPE_ProxyAddPlane(proxy.get(), Vector(0.0f, 0.0f, 1.0f), -1000.0f);
    PHYS_SetBodyPosition(body, Vector(300.0f, 0.0f, 50.0f));
    ROPE_ReleaseEndB(proxy.get());
    EXPECT_EQ(proxy->endStateB, kRopeEndFree);
    EXPECT_EQ(proxy->ropeJoint, nullptr);
    EXPECT_TRUE(proxy->physical);
    EXPECT_TRUE(proxy->freeEndFirst);
    EXPECT_EQ(proxy->chain.planeCount, 1) << "the planes are kept";
    // The free end starts where the body had taken it.
    EXPECT_NEAR(ROPE_GetEndB(proxy.get()).z, 50.0f, 1e-3f);
    float moving = 0.0f;
    for (int32_t i = 0; i < proxy->chain.particleCount; ++i)
        moving = std::fmax(moving, PHYS_LengthSquared(proxy->chain.particles[i].velocity));
    EXPECT_GT(moving, 0.0f);
    ROPE_ReleaseEndB(proxy.get());  // already free: nothing
    EXPECT_EQ(proxy->endStateB, kRopeEndFree);
}

}  // namespace

// A climber caught 250 below her grip on a rope hanging from 1000: her grip
// body sits on the rope at 750 and she stays at 500 while nothing is asked;
// climbing up then brings the grip to the upper margin (inset 10, plus the
// unit of slack) and no higher than one frame's climb past it, however fast
// she climbs, and there she stays while the input goes on.
TEST_F(PhysicalClimberTest, SheHangsWhereSheCaughtAndClimbsNoFurtherThanTheTop) {
    for (const float speed : {4.0f, 45.0f}) {
        SCOPED_TRACE(speed);
        ASSERT_TRUE(
            ROPE_InitProxy(proxy.get(), Rope(Vector(0.0f, 0.0f, 1000.0f), Vector(0.0f, 0.0f, 0.0f), true, false)));
        ClimberDescription c = Climber(Vector(0.0f, 0.0f, 500.0f));
        c.grabPoint = Vector(0.0f, 0.0f, 250.0f);
        ASSERT_TRUE(ROPE_AttachClimber(proxy.get(), c, true, 20.0f));
        EXPECT_NEAR(PHYS_GetBodyPosition(proxy->climberBody).z, 750.0f, 1e-3f);
        for (int32_t frame = 0; frame < 30; ++frame) {
            Frame();
            ASSERT_NEAR(PHYS_GetBodyPosition(proxy->climberBody).z, 750.0f, 1.0f) << frame;
            ASSERT_NEAR(proxy->climberPlace.z, 500.0f, 1.0f) << frame;
        }
        float highest = 0.0f;
        for (int32_t frame = 0; frame < 200; ++frame) {
            ROPE_SetClimbInput(proxy.get(), speed);
            Frame();
            highest = std::fmax(highest, PHYS_GetBodyPosition(proxy->climberBody).z);
        }
        const float grip = PHYS_GetBodyPosition(proxy->climberBody).z;
        EXPECT_GE(grip, 1000.0f - 11.0f - speed) << "she climbed up to the margin";
        EXPECT_LE(highest, 1000.0f - 11.0f + speed) << "and no more than a frame past it";
        EXPECT_NEAR(proxy->climberPlace.z, grip - 250.0f, 1.0f);
        ROPE_DetachClimber(proxy.get());
    }
}
