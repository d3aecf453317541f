// Soft bodies: the once-per-clock step, the integration, the constraints,
// anchors that follow their segments, the write-back into the segment
// matrices and the rigid moves with the instance.
#include "tests/fx/fx_test_kit.h"

#include <cmath>

#include "core/math/angles.h"
#include "fx/softbody/soft_body.h"
#include "tools/units/soft_body_writer.h"
#include "world/units/object_format.h"

namespace {

constexpr int32_t kSegments = 4;

uint32_t s_now = 100;
uint32_t TestClock() {
    return s_now;
}

Vector P(float x, float y, float z) {
    return Vector(x, y, z, 1.0f);
}
Vector Add(const Vector& a, const Vector& b) {
    return Vector(a.x + b.x, a.y + b.y, a.z + b.z, 1.0f);
}
Vector Sub(const Vector& a, const Vector& b) {
    return Vector(a.x - b.x, a.y - b.y, a.z - b.z, 0.0f);
}
Vector Translation(const Matrix& m) {
    return Vector(m.m[3][0], m.m[3][1], m.m[3][2], 1.0f);
}

void ExpectNear(const Vector& a, const Vector& b, float tolerance = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

Matrix Placed(const Vector& angles, const Vector& at) {
    Matrix m;
    m.FromEulerZYX(angles);
    m.SetTranslation(at);
    return m;
}

// An instance of an animated object with kSegments segments (the root slot
// before them), built by hand so the matrices are whatever a case needs.
class SoftBodyTest : public FxTest {
protected:
    void SetUp() override {
        FxTest::SetUp();
        s_now = 100;
        FX_SetSoftBodyClock(TestClock);
        for (int32_t s = 0; s < kSegments; ++s) {
            segments[s] = ModelSegment{};
            segments[s].parent = s - 1;
        }
        model.segmentCount = kSegments;
        model.segments = segments;
        models[0] = &model;
        object.models = models;
        object.modelCount = 1;
        instance.object = &object;
        instance.matrixBuffers[0] = block;
        instance.matrixBuffers[1] = block + kSegments + 1;
        instance.matrices = block + 1;
        instance.previousMatrices = block + kSegments + 2;
        for (Matrix& m : block) m = MATH_IdentityMatrix;
        instance.flags = INSTANCE_FLAG_DRAWN;
    }
    void TearDown() override {
        for (SoftBodyPart& p : parts) FX_StopSoftBody(&p);
        FX_SetSoftBodyClock(nullptr);
        FxTest::TearDown();
    }

    // The definition of a kit body, its tables pointing into the kit's.
    SoftBodyDef Def(const KitSoftBody& k) {
        SoftBodyDef d{};
        d.gravity = k.gravity;
        d.drag = k.drag;
        d.swayAmplitude = k.swayAmplitude;
        d.flags = k.flags;
        d.rootParticle = k.rootParticle;
        d.particleCount = k.particleCount;
        d.jointCount = uint16_t(k.joints.size());
        d.distanceCount = uint16_t(k.distances.size());
        d.capsuleCount = uint16_t(k.capsules.size());
        d.planePairCount = uint16_t(k.planePairs.size());
        d.volumePlaneCount = uint16_t(k.volumePlanes.size());
        d.probeCount = uint16_t(k.probes.size());
        d.freeCount = uint16_t(k.freeParticles.size());
        d.anchors = const_cast<SoftAnchor*>(k.anchors.data());
        d.joints = const_cast<SoftJointLimit*>(k.joints.data());
        d.distances = const_cast<SoftDistance*>(k.distances.data());
        d.capsules = const_cast<SoftCapsule*>(k.capsules.data());
        d.planePairs = const_cast<SoftPlanePair*>(k.planePairs.data());
        d.volumePlanes = const_cast<SoftVolumePlane*>(k.volumePlanes.data());
        d.probes = const_cast<SoftProbe*>(k.probes.data());
        d.freeParticles = const_cast<SoftFreeParticle*>(k.freeParticles.data());
        return d;
    }

    // n loose particles on segment 0 (no offsets, none pinned), the first
    // `integrated` of them integrated.
    static KitSoftBody Loose(int32_t n, int32_t integrated, float gravity = 0.0f) {
        KitSoftBody k;
        k.gravity = gravity;
        k.particleCount = uint16_t(n);
        k.flags = kSoftBodyRootFixed;
        for (int32_t i = 0; i < n; ++i) {
            SoftAnchor a{};
            a.flags = kSoftAnchorNoOffset;
            k.anchors.push_back(a);
            if (i < integrated) k.freeParticles.push_back({uint16_t(i), 1});
        }
        return k;
    }

    SoftBodyPart* Start(const KitSoftBody& k, int32_t slot = 0, int32_t iterations = 1) {
        kits[slot] = k;
        defs[slot] = Def(kits[slot]);
        FX_InitSoftBody(&instance, &defs[slot], iterations, &parts[slot]);
        FX_StartSoftBody(&parts[slot]);
        instance.softParts = parts;
        instance.softPartCount = slot + 1;
        return &parts[slot];
    }
    // Puts particle i at rest at p.
    static void Place(SoftBodyPart* part, int32_t i, const Vector& p) { part->current[i] = part->previous[i] = p; }
    bool Step(SoftBodyPart* part) {
        ++s_now;
        return FX_StepSoftBody(part);
    }
    Matrix& Segment(int32_t s) { return instance.matrices[s]; }

    ModelSegment segments[kSegments];
    ObjectModel model{};
    Ptr32<ObjectModel> models[1];
    ObjectData object{};
    alignas(16) Matrix block[2 * (kSegments + 1)];
    Instance instance{};
    KitSoftBody kits[2];
    SoftBodyDef defs[2];
    SoftBodyPart parts[2]{};
};

TEST_F(SoftBodyTest, APartStepsOncePerClockValueAndSettlingPassesTheGuard) {
    SoftBodyPart* part = Start(Loose(1, 1, 2.0f));
    EXPECT_EQ(part->startTime, 100u);
    EXPECT_FALSE(FX_StepSoftBody(part)) << "the clock has not moved since the start";
    EXPECT_TRUE(Step(part));
    EXPECT_FALSE(FX_StepSoftBody(part));
    const float z = part->current[0].z;
    FX_SettleSoftBody(&instance, 3);
    EXPECT_LT(part->current[0].z, z) << "three settling steps at the same clock value";
    EXPECT_EQ(g_gameTracker.timeMult, 1.0f) << "the frame factor comes back";
    EXPECT_EQ(part->previousStep, 0.5f);

    // A frame of no time changes nothing, and the next step is still finite.
    const Vector before = part->current[0];
    g_gameTracker.timeMult = 0.0f;
    EXPECT_FALSE(Step(part));
    ExpectNear(part->current[0], before, 0.0f);
    g_gameTracker.timeMult = 1.0f;
    EXPECT_TRUE(Step(part));
    EXPECT_TRUE(part->current[0].IsFinite());

    // Stopped, a part neither steps nor holds buffers; it can start again.
    EXPECT_TRUE(FX_StopSoftBody(part));
    EXPECT_EQ(part->buffer, nullptr);
    EXPECT_FALSE(Step(part));
    EXPECT_FALSE(FX_StopSoftBody(part));
    FX_StartSoftBody(part);
    EXPECT_TRUE(part->state & kSoftBodyActive);
    ExpectNear(part->current[0], P(0, 0, 0));
}

// From rest with gravity g the pull is (0, 0, -g/2) = -1 for g = 2: without
// drag the velocity carries on (heights 0, -1, -3, -6, the triangular
// numbers); with the whole velocity taken away only the pull of each step
// remains (-0.5 per step).
TEST_F(SoftBodyTest, GravityAndDragMoveAFreeParticle) {
    struct Case {
        const char* what;
        float drag;
        float heights[3];
    };
    const Case cases[] = {
        {"no drag", 0.0f, {-1.0f, -3.0f, -6.0f}},
        {"drag -1 is no drag", -1.0f, {-1.0f, -3.0f, -6.0f}},
        {"drag 1 keeps no velocity", 1.0f, {-0.5f, -1.0f, -1.5f}},
        {"drag 1.5 is drag 1", 1.5f, {-0.5f, -1.0f, -1.5f}},
        {"drag 0.5", 0.5f, {-0.75f, -1.875f, -3.1875f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KitSoftBody k = Loose(2, 1, 2.0f);
        k.drag = c.drag;
        SoftBodyPart* part = Start(k);
        for (float h : c.heights) {
            ASSERT_TRUE(Step(part));
            EXPECT_NEAR(part->current[0].z, h, 1e-5f);
        }
        ExpectNear(part->current[1], P(0, 0, 0), 0.0f);  // not integrated
        FX_StopSoftBody(part);
    }
    // Without gravity a particle at rest stays at rest.
    SoftBodyPart* part = Start(Loose(1, 1));
    Place(part, 0, P(3, 4, 5));
    for (int i = 0; i < 10; ++i) Step(part);
    ExpectNear(part->current[0], P(3, 4, 5), 0.0f);
}

TEST_F(SoftBodyTest, DistanceConstraintsMoveTheEndsThatMayMove) {
    struct Case {
        const char* what;
        uint16_t fixedI;
        uint8_t fixedJ;
        float minimum, maximum;
        Vector i, j;  // particle 0 starts at the origin, 1 at (4, 0, 0)
    };
    const Case cases[] = {
        {"too long, both move", 0, 0, 1, 2, P(1, 0, 0), P(3, 0, 0)},
        {"too long, i fixed", 1, 0, 1, 2, P(0, 0, 0), P(2, 0, 0)},
        {"too long, j fixed", 0, 1, 1, 2, P(2, 0, 0), P(4, 0, 0)},
        {"both fixed", 1, 1, 1, 2, P(0, 0, 0), P(4, 0, 0)},
        {"too short, both move", 0, 0, 6, 8, P(-1, 0, 0), P(5, 0, 0)},
        {"within its range", 0, 0, 3, 5, P(0, 0, 0), P(4, 0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KitSoftBody k = Loose(2, 0);
        // The pass runs twice a step; each pass meets a satisfied constraint
        // after the first.
        k.distances = {{0, 1, c.fixedI, c.fixedJ, 0, c.minimum * c.minimum, c.maximum * c.maximum}};
        SoftBodyPart* part = Start(k);
        Place(part, 0, P(0, 0, 0));
        Place(part, 1, P(4, 0, 0));
        Step(part);
        ExpectNear(part->current[0], c.i);
        ExpectNear(part->current[1], c.j);
        FX_StopSoftBody(part);
    }
    // Two particles in one place give no direction: nothing moves.
    KitSoftBody k = Loose(2, 0);
    k.distances = {{0, 1, 0, 0, 0, 4, 4}};
    SoftBodyPart* part = Start(k);
    Place(part, 0, P(1, 1, 1));
    Place(part, 1, P(1, 1, 1));
    Step(part);
    ExpectNear(part->current[0], P(1, 1, 1), 0.0f);
    ExpectNear(part->current[1], P(1, 1, 1), 0.0f);
}

TEST_F(SoftBodyTest, CapsulesPushFreeParticlesOutToTheirRadius) {
    struct Case {
        const char* what;
        Vector start, end;
    };
    // A capsule of radius 2 from (0, 0, 0) to (0, 0, 10).
    const Case cases[] = {
        {"beside the axis", P(1, 0, 5), P(2, 0, 5)},
        {"past the end, measured from the end", P(0, 1, 11), P(0, 2 / std::sqrt(2.0f), 10 + 2 / std::sqrt(2.0f))},
        {"outside", P(3, 0, 5), P(3, 0, 5)},
        {"on the axis it stays", P(0, 0, 4), P(0, 0, 4)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KitSoftBody k = Loose(3, 0);
        k.capsules = {{0, 1, 2.0f, 0}};
        k.freeParticles = {{2, 0}};
        SoftBodyPart* part = Start(k);
        Place(part, 0, P(0, 0, 0));
        Place(part, 1, P(0, 0, 10));
        Place(part, 2, c.start);
        Step(part);
        ExpectNear(part->current[2], c.end);
        FX_StopSoftBody(part);
    }
}

// Segment 1's plane faces +x through x = 0, segment 2's faces +y through
// y = 1. A particle behind both goes onto the nearer plane.
TEST_F(SoftBodyTest, PlanePairsKeepAParticleInFrontOfTheNearerPlane) {
    Segment(1) = Placed(Vector(0, kMathHalfPi, 0), P(0, 0, 0));  // row 2 along x
    Segment(2) = Placed(Vector(-kMathHalfPi, 0, 0), P(0, 1, 0));  // row 2 along y
    ASSERT_NEAR(Segment(1).m[2][0], 1.0f, 1e-6f);
    ASSERT_NEAR(Segment(2).m[2][1], 1.0f, 1e-6f);
    struct Case {
        const char* what;
        uint8_t flags;
        Vector start, end;
    };
    const Case cases[] = {
        {"behind both, nearer the first", 0, P(-1, -3, 0), P(0, -3, 0)},
        {"behind both, nearer the second", 0, P(-3, 0, 0), P(-3, 1, 0)},
        {"in front of one", 0, P(2, -3, 0), P(2, -3, 0)},
        {"switched off", 1, P(-1, -3, 0), P(-1, -3, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KitSoftBody k = Loose(1, 0);
        k.planePairs = {{0, c.flags, 0, {-1, -2}}};
        SoftBodyPart* part = Start(k);
        Place(part, 0, c.start);
        Step(part);
        ExpectNear(part->current[0], c.end);
        FX_StopSoftBody(part);
    }
}

TEST_F(SoftBodyTest, AVolumePlaneReflectsAParticleBehindItInBothArrays) {
    KitSoftBody k = Loose(4, 0);
    k.volumePlanes = {{3, {0, 1, 2}}};  // the plane z = 0, facing +z
    SoftBodyPart* part = Start(k);
    Place(part, 0, P(0, 0, 0));
    Place(part, 1, P(1, 0, 0));
    Place(part, 2, P(0, 1, 0));
    Place(part, 3, P(5, 5, -2));
    Step(part);
    ExpectNear(part->current[3], P(5, 5, 2));
    ExpectNear(part->previous[3], P(5, 5, 2));
    Place(part, 3, P(5, 5, 3));  // in front: left alone
    Step(part);
    ExpectNear(part->current[3], P(5, 5, 3));
}

TEST_F(SoftBodyTest, ALineProbeHitPutsTheSecondParticleOnTheHitPlane) {
    KitSoftBody k = Loose(2, 2);  // integrated, but without velocity
    k.drag = 1.0f;
    k.probes = {{0, 1}};
    SoftBodyPart* part = Start(k);
    Place(part, 0, P(0, 0, 5));
    Place(part, 1, P(2, 0, -3));
    ScriptedProbe::answers = {{true, P(1, 0, 0), Vector(0, 0, 1)}};
    Step(part);
    ASSERT_EQ(ScriptedProbe::calls.size(), 1u);
    ExpectNear(ScriptedProbe::calls[0].start, P(0, 0, 5));
    ExpectNear(ScriptedProbe::calls[0].end, P(2, 0, -3));
    ExpectNear(part->current[1], P(2, 0, 0));
    Step(part);  // a miss moves nothing
    ExpectNear(part->current[1], P(2, 0, 0));
}

// The rebuild of every order code undoes its decomposition.
TEST_F(SoftBodyTest, EulerAnglesOfEveryOrderRebuildTheirRotation) {
    const Vector angles[] = {Vector(0.3f, -0.7f, 1.1f), Vector(-1.2f, 0.4f, -1.3f), Vector(0, 0, 0)};
    for (int32_t order : {1, 2, 3, 4, 5, 21}) {
        for (const Vector& a : angles) {
            SCOPED_TRACE(order);
            Matrix m, rebuilt;
            FX_SoftMatrixFromEuler(&m, a, order, 3);
            Vector back;
            FX_SoftEulerFromMatrix(&back, m, order);
            FX_SoftMatrixFromEuler(&rebuilt, back, order, 3);
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 3; ++c) EXPECT_NEAR(rebuilt.m[r][c], m.m[r][c], 1e-5f);
            ExpectNear(back, a, 1e-4f);
        }
    }
    // The default order is the instances' own z-y-x rotation.
    Matrix own, rebuilt;
    own.FromEulerZYX(Vector(0.3f, -0.2f, 0.9f));
    FX_SoftMatrixFromEuler(&rebuilt, Vector(0.3f, -0.2f, 0.9f), 21, 3);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(rebuilt.m[r][c], own.m[r][c], 1e-6f);
}

// A pinned particle sits at its segment's position plus its offset turned
// by the segment, however the segment moves and turns.
TEST_F(SoftBodyTest, APinnedParticleFollowsItsMovingAndTurningSegment) {
    KitSoftBody k = Loose(2, 1);
    k.anchors[0] = SoftAnchor{2, kSoftAnchorPinned, 0, 21, 3, {1, 0, 0}};
    k.anchors[1] = SoftAnchor{2, kSoftAnchorPinned, 0, 21, 1, {1, 0, 0}};
    k.freeParticles = {};
    SoftBodyPart* part = Start(k);
    const Vector turns[] = {Vector(0, 0, 0), Vector(0, 0, kMathHalfPi), Vector(0.3f, 0.2f, 1.0f)};
    const Vector places[] = {P(0, 0, 0), P(5, 0, 0), P(-2, 7, 3)};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        Segment(2) = Placed(turns[i], places[i]);
        Step(part);
        Vector full;
        MATH_TransformDirection(&full, Segment(2), Vector(1, 0, 0));
        ExpectNear(part->current[0], Add(places[i], full));
        // With one axis only the heading turns the offset.
        Matrix heading;
        heading.FromEulerZYX(Vector(0, 0, turns[i].z));
        Vector turned;
        MATH_TransformDirection(&turned, heading, Vector(1, 0, 0));
        ExpectNear(part->current[1], Add(places[i], turned));
    }
}

// Particles 0 to 3 span a frame: b - a along z, d - c along y. Mode 0 puts
// the rows in the order (C, B, A): a quarter turn about z, which the limit
// cuts to 0.5 radians. The segment's position comes from particle 3.
TEST_F(SoftBodyTest, AJointLimitClampsTheFrameItWritesBack) {
    KitSoftBody k = Loose(4, 0);
    SoftJointLimit joint{};
    joint.segment = 2;
    joint.clampFlags = 0x4;
    joint.frameMode = 0;
    joint.eulerOrder = 0;
    joint.positionParticle = 3;
    joint.particles[0] = 0, joint.particles[1] = 1, joint.particles[2] = 0, joint.particles[3] = 2;
    joint.limits[4] = -0.5f, joint.limits[5] = 0.5f;
    k.joints = {joint};
    for (SoftAnchor& a : k.anchors) a.segment = 2;
    struct Case {
        const char* what;
        Vector d;
        float angle;  // about z
    };
    const Case cases[] = {
        {"within the limit", P(1, 0, 0), 0.0f},
        {"a quarter turn, clamped", P(0, 1, 0), 0.5f},
        {"a quarter turn back, clamped", P(0, -1, 0), -0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SoftBodyPart* part = Start(k);
        Place(part, 0, P(0, 0, 0));
        Place(part, 1, P(0, 0, 2));
        Place(part, 2, c.d);
        Place(part, 3, P(4, 5, 6));
        FX_WriteBackSegment(part, 2);
        const Matrix& m = Segment(2);
        EXPECT_NEAR(m.m[0][0], std::cos(c.angle), 1e-5f);
        EXPECT_NEAR(m.m[0][1], std::sin(c.angle), 1e-5f);
        EXPECT_NEAR(m.m[1][0], -std::sin(c.angle), 1e-5f);
        EXPECT_NEAR(m.m[2][2], 1.0f, 1e-5f);
        ExpectNear(Translation(m), P(4, 5, 6));
        FX_StopSoftBody(part);
    }
}

// Segment 1 carries the model to the root particle; segment 0's whole matrix
// then goes to the root slot. An instance that is not drawn only has
// segment 1 written.
TEST_F(SoftBodyTest, TheRootParticleMovesTheModelThroughSegmentOne) {
    KitSoftBody k = Loose(2, 0);
    k.flags = 0;
    k.rootParticle = 1;
    k.anchors[1].segment = 1;
    k.anchors[0].segment = 3;
    k.anchors[0].flags = kSoftAnchorPinned | kSoftAnchorNoOffset;
    SoftBodyPart* part = Start(k);
    Segment(0) = Placed(Vector(0, 0, 0.4f), P(1, 1, 1));
    Place(part, 1, P(7, 8, 9));
    instance.flags = 0;
    Segment(3).SetTranslation(P(30, 0, 0));
    FX_WriteBackSegment(part, 3);
    ExpectNear(part->current[0], P(0, 0, 0), 0.0f);  // an undrawn instance leaves segment 3 alone
    FX_WriteBackSegment(part, 1);
    ExpectNear(Translation(Segment(1)), P(7, 8, 9));
    ExpectNear(Translation(Segment(0)), P(7, 8, 9));
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_EQ(block[0].m[r][c], Segment(0).m[r][c]);
    instance.flags = INSTANCE_FLAG_DRAWN;
    FX_WriteBackSegment(part, 3);
    ExpectNear(part->current[0], P(30, 0, 0));  // a pinned particle takes its segment's position

    // With the root flag the model stays where it is.
    FX_StopSoftBody(part);
    k.flags = kSoftBodyRootFixed;
    part = Start(k);
    Place(part, 1, P(-5, -5, -5));
    FX_WriteBackSegment(part, 1);
    ExpectNear(Translation(Segment(0)), P(7, 8, 9));
}

// Eight particles hang from a pin on segment 0, laid out sideways at the
// start: they swing down, lose energy to the drag and come to rest
// straight under the pin with every link at its length.
TEST_F(SoftBodyTest, AHangingChainSettlesUnderItsPin) {
    constexpr float kLink = 10.0f;
    KitSoftBody k = SOFTKIT_Chain(8, 0, kLink, 0.002f);
    k.drag = 0.008f;  // near the critical damping of its slowest swing
    for (int32_t i = 0; i < 8; ++i) {
        k.anchors[size_t(i)].offset[0] = kLink * float(i);
        k.anchors[size_t(i)].offset[2] = 0.0f;
    }
    SoftBodyPart* part = Start(k, 0, 4);
    const float g = 0.001f;  // the pull per unit time squared
    auto energy = [&] {
        float e = 0.0f;
        for (int32_t i = 1; i < 8; ++i) {
            const Vector v = Sub(part->current[i], part->previous[i]);
            e += 0.5f * MATH_DotProduct(v, v) + g * part->current[i].z;
        }
        return e;
    };
    std::vector<float> energies;
    for (int32_t frame = 0; frame < 10000; ++frame) {
        Step(part);
        if (frame % 1000 == 999) energies.push_back(energy());
    }
    for (size_t i = 1; i < energies.size(); ++i) EXPECT_LT(energies[i], energies[i - 1] + 1e-4f) << i;
    float residual = 0.0f;
    for (int32_t i = 1; i < 8; ++i)
        residual = std::max(residual, std::fabs(MATH_Distance(part->current[i], part->current[i - 1]) - kLink));
    EXPECT_LT(residual, 1e-3f);
    ExpectNear(part->current[0], P(0, 0, 0), 0.0f);
    EXPECT_NEAR(part->current[7].x, 0.0f, 0.05f);
    EXPECT_NEAR(part->current[7].z, -7 * kLink, 0.05f);
}

// The particles move with the instance as one piece: their positions in
// the instance's own frame stay what they were.
TEST_F(SoftBodyTest, RigidMovesKeepTheParticlesInTheInstancesFrame) {
    SoftBodyPart* part = Start(Loose(2, 2));
    instance.position = P(10, 0, 0);
    instance.rotation = Vector(0, 0, 0.3f);
    Place(part, 0, P(11, 0, 0));
    part->current[1] = P(10, 2, 1);
    part->previous[1] = P(10, 2.5f, 1);
    const Matrix before = Placed(instance.rotation, instance.position);
    Matrix toLocal;
    MATH_InvertTransform(&toLocal, before);
    Vector local[2][2];
    for (int i = 0; i < 2; ++i) {
        MATH_TransformPoint(&local[i][0], toLocal, part->current[i]);
        MATH_TransformPoint(&local[i][1], toLocal, part->previous[i]);
    }
    const Vector oldPosition = instance.position;
    const Vector newRotation(0.2f, -0.1f, 2.0f);
    instance.position = P(-4, 6, 2);
    FX_MoveSoftBodies(&instance, oldPosition, newRotation);
    instance.rotation = newRotation;
    const Matrix after = Placed(instance.rotation, instance.position);
    for (int i = 0; i < 2; ++i) {
        Vector expected;
        MATH_TransformPoint(&expected, after, local[i][0]);
        ExpectNear(part->current[i], expected);
        MATH_TransformPoint(&expected, after, local[i][1]);
        ExpectNear(part->previous[i], expected);
    }
    FX_TranslateSoftBodies(&instance, Vector(1, 2, 3));
    Vector expected;
    MATH_TransformPoint(&expected, after, local[0][0]);
    ExpectNear(part->current[0], Add(expected, Vector(1, 2, 3)));
    MATH_TransformPoint(&expected, after, local[1][1]);
    ExpectNear(part->previous[1], Add(expected, Vector(1, 2, 3)));

    // Inactive parts stay where they are.
    FX_StopSoftBody(part);
    FX_TranslateSoftBodies(&instance, Vector(1, 2, 3));
    FX_MoveSoftBodies(&instance, instance.position, Vector(0, 0, 0));
}

TEST_F(SoftBodyTest, UpdatingAnInstanceStepsItsActivePartsAndAnswersItsPartCount) {
    SoftBodyPart* first = Start(Loose(1, 1, 2.0f), 0);
    SoftBodyPart* second = Start(Loose(1, 1, 2.0f), 1);
    FX_StopSoftBody(second);
    ++s_now;
    EXPECT_EQ(FX_UpdateSoftBodies(&instance), 2);
    EXPECT_EQ(first->lastStepClock, s_now);
    EXPECT_EQ(second->lastStepClock, 100u);
    EXPECT_EQ(FX_UpdateSoftBodies(&instance), 2);
    EXPECT_NEAR(first->current[0].z, -1.0f, 1e-6f) << "one step per clock value";
}

}  // namespace
