// The math, comparison and spatial-test services of level code.
#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include <cstring>

#include "camera/camera.h"
#include "core/util/random.h"
#include "tests/anim/anim_test_kit.h"
#include "tests/world/eventcode/slot_caller.h"
#include "tests/world/units/world_test_kit.h"
#include "world/eventcode/math_services.h"
#include "world/instance/collision_lists.h"
#include "world/instance/model_queries.h"

namespace {

class MathServicesTest : public worldtest::WorldTest {
protected:
    static Instance* At(Vector position, int32_t introId = 0) {
        Instance* instance = INSTANCE_Alloc();
        INSTANCE_InitFromObject(instance, worldtest::BareObject(), 0, introId);
        instance->position = position;
        instance->rotation = Vector(0.0f, 0.0f, 0.0f);
        return instance;
    }
    // {A, segment, intro B, segment, sizes...}
    static std::vector<int32_t> IntroTest(Instance* a, Intro* b, std::initializer_list<int32_t> sizes) {
        std::vector<int32_t> t = {int32_t(PTR32_Address(a)), 0, int32_t(PTR32_Address(b)), 0};
        t.insert(t.end(), sizes);
        return t;
    }
};

TEST_F(MathServicesTest, ComparisonsOfFloats) {
    const struct {
        float a, b;
        bool greater, less, greaterOrEqual, lessOrEqual, equal, notEqual;
    } cases[] = {
        {1.0f, 2.0f, false, true, false, true, false, true},
        {2.0f, 1.0f, true, false, true, false, false, true},
        {-0.0f, 0.0f, false, false, true, true, true, false},
        {NAN, 1.0f, false, false, false, false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.a);
        EXPECT_EQ(EVENT_IsGreater(c.a, c.b), c.greater);
        EXPECT_EQ(EVENT_IsLess(c.a, c.b), c.less);
        EXPECT_EQ(EVENT_IsGreaterOrEqual(c.a, c.b), c.greaterOrEqual);
        EXPECT_EQ(EVENT_IsLessOrEqual(c.a, c.b), c.lessOrEqual);
        EXPECT_EQ(EVENT_IsEqual(c.a, c.b), c.equal);
        EXPECT_EQ(EVENT_IsNotEqual(c.a, c.b), c.notEqual);
    }
}

TEST_F(MathServicesTest, RandomRangeDrawsFromTheSharedSeed) {
    g_randSeed = 1;
    const uint32_t seed = 1u * 1103515245u + 12345u;
    EXPECT_EQ(EVENT_RandomRange(10, 17), 10 + int32_t((seed >> 16) & 0x7FFF) % 7);
    EXPECT_EQ(g_randSeed, seed);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(EVENT_RandomRange(5, 6), 5);
    // Equal bounds answer the bound instead of dividing by zero.
    EXPECT_EQ(EVENT_RandomRange(3, 3), 3);
    for (int i = 0; i < 20; ++i) {
        const int32_t r = EVENT_RandomRange(-4, 4);
        EXPECT_GE(r, -4);
        EXPECT_LT(r, 4);
    }
}

TEST_F(MathServicesTest, ArithmeticTruncatesTowardZero) {
    EXPECT_EQ(EVENT_SquareRoot(17), 4);
    EXPECT_EQ(EVENT_SquareRoot(0), 0);
    EXPECT_EQ(EVENT_FloatToInt(-2.7f), -2);
    EXPECT_EQ(EVENT_FloatToInt(2.7f), 2);
    const Vector a(1.0f, 1.0f, 1.0f, 99.0f), b(4.0f, 5.0f, 1.0f, -99.0f);
    EXPECT_EQ(EVENT_Distance(&a, &b), 5);
    EXPECT_EQ(EVENT_InstanceDistance(At(a), At(Vector(1.0f, 1.0f, 8.9f))), 7);
}

TEST_F(MathServicesTest, IntroTestsUseTheLiveInstanceOrTheIntro) {
    Intro& intro = *slotcall::InGameMemory(Intro{});
    intro.introId = 300;
    intro.position = Vector(0.0f, 0.0f, 3.0f);
    Instance* a = At(Vector(0.0f, 0.0f, 0.0f));
    // Without a live instance the intro's own place counts.
    EXPECT_TRUE(EVENT_IsWithinSphere(slotcall::InGameMemory(IntroTest(a, &intro, {3}))));
    EXPECT_FALSE(EVENT_IsWithinSphere(slotcall::InGameMemory(IntroTest(a, &intro, {2}))));
    At(Vector(0.0f, 0.0f, 2.0f), 300);
    const struct {
        const char* what;
        bool (*test)(const int32_t*);
        std::vector<int32_t> sizes;
        bool inside;
    } cases[] = {
        {"sphere", EVENT_IsWithinSphere, {2}, true},
        {"small sphere", EVENT_IsWithinSphere, {1}, false},
        {"cylinder of height 5 takes 2 up", EVENT_IsWithinCylinder, {1, 5}, true},
        {"cylinder of height 3 does not", EVENT_IsWithinCylinder, {1, 3}, false},
        {"box with even sizes", EVENT_IsWithinBox, {2, 2, 4}, true},
        {"box of height 3 halves to 1", EVENT_IsWithinBox, {2, 2, 3}, false},
    };
    for (const auto& c : cases) {
        std::vector<int32_t> t = IntroTest(a, &intro, {});
        t.insert(t.end(), c.sizes.begin(), c.sizes.end());
        EXPECT_EQ(c.test(slotcall::InGameMemory(t)), c.inside) << c.what;
    }
    std::vector<int32_t> noA = IntroTest(nullptr, &intro, {100});
    EXPECT_FALSE(EVENT_IsWithinSphere(slotcall::InGameMemory(noA)));
}

TEST_F(MathServicesTest, PointTestsWithoutTheirInstancesOrPointAreFalse) {
    Instance* a = At(Vector(0.0f, 0.0f, 0.0f));
    Instance* b = At(Vector(0.0f, 0.0f, 0.0f));
    const int32_t noB[] = {int32_t(PTR32_Address(a)), 0, 0, 1, 1000, 1000, 1000};
    const int32_t noPoint[] = {int32_t(PTR32_Address(a)), 0, int32_t(PTR32_Address(b)), 1, 1000, 1000, 1000};
    for (bool (*test)(const int32_t*) : {EVENT_IsPointNear, EVENT_IsPointInCylinder, EVENT_IsPointInBox}) {
        EXPECT_FALSE(test(noB));
        EXPECT_FALSE(test(noPoint));
    }
}

TEST_F(MathServicesTest, DirectionsInDegrees) {
    Instance* a = At(Vector(0.0f, 0.0f, 0.0f));
    const struct {
        Vector b;
        int32_t heading;
    } cases[] = {
        {Vector(0.0f, -10.0f, 0.0f), 0},
        {Vector(10.0f, 0.0f, 0.0f), 90},
        {Vector(0.0f, 10.0f, 0.0f), 180},  // straight behind: never -180
        {Vector(-10.0f, 0.0f, 0.0f), -90},
    };
    for (const auto& c : cases) EXPECT_EQ(EVENT_HeadingToInstance(a, At(c.b)), c.heading) << c.b.x << "," << c.b.y;
    // Turned a quarter to the left, b ahead of the world is on a's right.
    a->rotation = Vector(0.0f, 0.0f, 1.5707964f);
    const int32_t turned = EVENT_HeadingToInstance(a, At(Vector(0.0f, -10.0f, 0.0f)));
    EXPECT_EQ(std::abs(turned), 90);

    a->rotation = Vector(0.0f, 0.5f, -1.5707964f);
    EXPECT_EQ(EVENT_GetRotationZDegrees(a), 270);
    EXPECT_EQ(EVENT_GetRotationYDegrees(a), 28);
    const Vector angles(0.0f, -3.1415927f, 7.0f);
    EXPECT_EQ(EVENT_GetVectorZDegrees(&angles), 41);
    EXPECT_EQ(EVENT_GetVectorYDegrees(&angles), 180);
}

// Instances with segment matrices: an arm whose four segments stand 10
// apart along y from its position.
class MathOnMatricesTest : public animtest::AnimWorldTest {
protected:
    MathOnMatricesTest() {
        AnimEntryDesc still;
        still.anims = {0};
        kit.objects = {Animated("arm", 4, 4, {animtest::Still(4, 4, 100)}, {still})};
        Open();
        arm = Load(4);
    }
    ~MathOnMatricesTest() override { CAMERA_Init(&g_camera); }
    // {A, segment a, intro B, segment b, sizes...}
    static std::vector<int32_t> IntroTest(Instance* a, int32_t segmentA, Intro* b, int32_t segmentB,
                                          std::initializer_list<int32_t> sizes) {
        std::vector<int32_t> t = {int32_t(PTR32_Address(a)), segmentA, int32_t(PTR32_Address(b)), segmentB};
        t.insert(t.end(), sizes);
        return t;
    }
    static Vector PointOf(Instance* instance, int32_t id) {
        Vector out;
        EVENT_GetPointPosition(&out, instance, id);
        return out;
    }
    ObjectData* arm = nullptr;
};

// The tests measure from the segments' matrices: B's place to A's segment
// a, B's place being its live instance's segment b or else the intro's.
TEST_F(MathOnMatricesTest, IntroTestsMeasureFromTheSegmentsMatrices) {
    Instance* a = Born(arm, Vector(0.0f, 0.0f, 0.0f));
    Intro& intro = *slotcall::InGameMemory(Intro{});
    intro.introId = 300;
    intro.position = Vector(0.0f, 25.0f, 0.0f);
    const struct {
        int32_t segmentA;
        int32_t radius;
        bool inside;
    } alone[] = {{2, 5, true}, {2, 4, false}, {0, 24, false}, {0, 25, true}, {3, 5, true}};
    for (const auto& c : alone) {
        SCOPED_TRACE(testing::Message() << "segment " << c.segmentA << ", radius " << c.radius);
        EXPECT_EQ(EVENT_IsWithinSphere(slotcall::InGameMemory(IntroTest(a, c.segmentA, &intro, 0, {c.radius}))), c.inside);
    }
    // With a live instance of the intro, its segment b counts.
    Instance* b = Born(arm, Vector(0.0f, 100.0f, 0.0f));
    intro.introId = b->introId;
    EXPECT_TRUE(EVENT_IsWithinSphere(slotcall::InGameMemory(IntroTest(a, 0, &intro, 3, {130}))));
    EXPECT_FALSE(EVENT_IsWithinSphere(slotcall::InGameMemory(IntroTest(a, 0, &intro, 3, {129}))));
    EXPECT_TRUE(EVENT_IsWithinBox(slotcall::InGameMemory(IntroTest(a, 1, &intro, 3, {2, 240, 2}))));
    EXPECT_FALSE(EVENT_IsWithinBox(slotcall::InGameMemory(IntroTest(a, 1, &intro, 3, {2, 238, 2}))));
}

// Segment numbers come from level code: one beyond the instance's matrices
// is no segment, and the test answers false with a warning, never reading
// past them.
TEST_F(MathOnMatricesTest, SegmentsBeyondTheMatricesAreNoSegments) {
    Instance* a = Born(arm, Vector(0.0f, 0.0f, 0.0f));
    Instance* b = Born(arm, Vector(0.0f, 0.0f, 0.0f));
    Intro& intro = *slotcall::InGameMemory(Intro{});
    intro.introId = b->introId;
    const int32_t worldPoint = INSTANCE_AddWorldPoint(b, Vector(0.0f, 0.0f, 0.0f));
    const std::vector<int32_t> segments = {5, 1000, 2000000000, -1};
    for (int32_t segment : segments) {
        SCOPED_TRACE(segment);
        testing::internal::CaptureStderr();
        EXPECT_FALSE(EVENT_IsWithinSphere(slotcall::InGameMemory(IntroTest(a, segment, &intro, 0, {100000}))));
        EXPECT_FALSE(EVENT_IsWithinCylinder(slotcall::InGameMemory(IntroTest(a, 0, &intro, segment, {100000, 100000}))));
        const auto* point = slotcall::InGameMemory(
            std::array<int32_t, 5>{int32_t(PTR32_Address(a)), segment, int32_t(PTR32_Address(b)), worldPoint, 100000});
        EXPECT_FALSE(EVENT_IsPointNear(point->data()));
        EXPECT_NE(testing::internal::GetCapturedStderr().find("is not one of the instance's"), std::string::npos);
    }
    // The last segment is one (the arm has no extra segments).
    const auto* point = slotcall::InGameMemory(
        std::array<int32_t, 5>{int32_t(PTR32_Address(a)), 3, int32_t(PTR32_Address(b)), worldPoint, 30});
    EXPECT_TRUE(EVENT_IsPointNear(point->data()));
}

// A point's position is its matrix's translation: a point on a segment is
// carried by the segment's matrix, a world point stands where it was put,
// an unknown point answers the origin.
TEST_F(MathOnMatricesTest, PointPositionsFollowTheirSegments) {
    Instance* a = Born(arm, Vector(5.0f, 0.0f, 0.0f));
    const int32_t onSegment = INSTANCE_AddAttachPoint(a, AttachPoint{2, 0, {1.0f, 2.0f, 3.0f}, {0.0f, 0.0f, 0.0f}});
    const int32_t world = INSTANCE_AddWorldPoint(a, Vector(-4.0f, 7.0f, 9.0f));
    ASSERT_NE(onSegment, 0);
    instancetest::ExpectNear(PointOf(a, onSegment), Vector(6.0f, 22.0f, 3.0f));
    instancetest::ExpectNear(PointOf(a, world), Vector(-4.0f, 7.0f, 9.0f));
    instancetest::ExpectNear(PointOf(a, 77), Vector(0.0f, 0.0f, 0.0f));
    // Segment 2 turned a quarter about z: the offset's x runs along y.
    a->matrices[2].FromEulerZYX(Vector(0.0f, 0.0f, float(M_PI_2)));
    a->matrices[2].SetTranslation(Vector(5.0f, 20.0f, 0.0f));
    instancetest::ExpectNear(PointOf(a, onSegment), Vector(5.0f - 2.0f, 20.0f + 1.0f, 3.0f));
    const auto* record = slotcall::InGameMemory(
        std::array<int32_t, 4>{int32_t(PTR32_Address(a)), onSegment, int32_t(PTR32_Address(a)), world});
    const float dx = -4.0f - 3.0f, dy = 7.0f - 21.0f, dz = 9.0f - 3.0f;
    EXPECT_EQ(EVENT_PointDistance(record->data()), int32_t(std::sqrt(dx * dx + dy * dy + dz * dz)));
}

// Headings and pitches in whole degrees (truncated, so a right angle may
// come out as 89), from an instance's frame or the camera's: a target to the
// left of the facing is a positive heading, one above it a negative pitch.
TEST_F(MathOnMatricesTest, HeadingsAndPitchesFromTurnedInstancesAndTheCamera) {
    Instance* a = Born(arm, Vector(0.0f, 0.0f, 0.0f));
    Instance* b = Born(arm, Vector(0.0f, 0.0f, 0.0f));
    const float quarter = float(M_PI_2);
    struct Case {
        const char* what;
        Vector rotation;  // of a
        Vector target;    // b's position
        int32_t heading, pitch;
    };
    const Case cases[] = {
        {"ahead", Vector(0.0f, 0.0f, 0.0f), Vector(0.0f, -10.0f, 0.0f), 0, 0},
        {"facing +x, the world's ahead on the right", Vector(0.0f, 0.0f, quarter), Vector(0.0f, -10.0f, 0.0f), -90, 0},
        {"facing +x, +y on the left", Vector(0.0f, 0.0f, quarter), Vector(0.0f, 10.0f, 0.0f), 90, 0},
        {"facing +x, ahead", Vector(0.0f, 0.0f, quarter), Vector(10.0f, 0.0f, 0.0f), 0, 0},
        {"above at 45 degrees", Vector(0.0f, 0.0f, 0.0f), Vector(0.0f, -10.0f, 10.0f), 0, -45},
        {"below at 45 degrees", Vector(0.0f, 0.0f, 0.0f), Vector(0.0f, -10.0f, -10.0f), 0, 45},
        // Pitched about x by 0.3, the forward -y axis dips: a point ahead in
        // the world lies 0.3 radians (17.2 degrees) above it.
        {"pitched", Vector(0.3f, 0.0f, 0.0f), Vector(0.0f, -10.0f, 0.0f), 0, -17},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        a->rotation = c.rotation;
        b->position = c.target;
        EXPECT_NEAR(EVENT_HeadingToInstance(a, b), c.heading, 1);
        EXPECT_NEAR(EVENT_PitchToInstance(a, b), c.pitch, 1);
        g_camera.position = c.target;
        EXPECT_NEAR(EVENT_HeadingToCamera(a), c.heading, 1);
        EXPECT_NEAR(EVENT_PitchToCamera(a), c.pitch, 1);
    }

    // Seen from the camera: the camera's own rotation turns the frame.
    struct CameraCase {
        float yaw;      // of the camera's matrix, about z
        Vector offset;  // of the instance from the camera
        int32_t heading, pitch;
    };
    const CameraCase cameraCases[] = {
        {0.0f, Vector(10.0f, 0.0f, 0.0f), 90, 0},    {quarter, Vector(10.0f, 0.0f, 0.0f), 0, 0},
        {quarter, Vector(0.0f, 10.0f, 0.0f), 90, 0}, {quarter, Vector(0.0f, -10.0f, 0.0f), -90, 0},
        {0.0f, Vector(0.0f, -10.0f, -10.0f), 0, 45}, {0.0f, Vector(0.0f, -10.0f, 10.0f), 0, -45},
    };
    g_camera.position = Vector(100.0f, 200.0f, 300.0f);
    for (const CameraCase& c : cameraCases) {
        SCOPED_TRACE(testing::Message() << "yaw " << c.yaw << ", offset " << c.offset.x << "," << c.offset.y);
        g_camera.viewToWorld.FromEulerXYZ(Vector(0.0f, 0.0f, c.yaw));
        a->position = Vector(100.0f + c.offset.x, 200.0f + c.offset.y, 300.0f + c.offset.z);
        EXPECT_NEAR(EVENT_CameraHeadingTo(a), c.heading, 1);
        EXPECT_NEAR(EVENT_CameraPitchTo(a), c.pitch, 1);
    }
}

// The matrix of Euler angles (x, then y, then z) with the record's four
// words as its translation row.
TEST_F(MathServicesTest, AMatrixFromEulerAnglesAndATranslationRecord) {
    const float translation[4] = {7.0f, 8.0f, 9.0f, 1.0f};
    int32_t words[4];
    memcpy(words, translation, sizeof words);
    struct Case {
        Vector euler;
        Vector point, placed;
    };
    const Case cases[] = {
        {Vector(0.0f, 0.0f, 0.0f), Vector(1.0f, 2.0f, 3.0f), Vector(8.0f, 10.0f, 12.0f)},
        {Vector(0.0f, 0.0f, float(M_PI_2)), Vector(1.0f, 0.0f, 0.0f), Vector(7.0f, 9.0f, 9.0f)},
        {Vector(float(M_PI_2), 0.0f, 0.0f), Vector(0.0f, 1.0f, 0.0f), Vector(7.0f, 8.0f, 10.0f)},
        // x first, then z: y goes to z, and stays there.
        {Vector(float(M_PI_2), 0.0f, float(M_PI_2)), Vector(0.0f, 1.0f, 0.0f), Vector(7.0f, 8.0f, 10.0f)},
        // x first, then z: x goes to y.
        {Vector(float(M_PI_2), 0.0f, float(M_PI_2)), Vector(1.0f, 0.0f, 0.0f), Vector(7.0f, 9.0f, 9.0f)},
    };
    for (const Case& c : cases) {
        Matrix m;
        MATRIX_FromEulerAndTranslation(&m, c.euler, words);
        EXPECT_EQ(m.m[3][3], 1.0f);
        Vector placed;
        MATH_TransformPoint(&placed, m, c.point);
        EXPECT_NEAR(placed.x, c.placed.x, 1e-5f);
        EXPECT_NEAR(placed.y, c.placed.y, 1e-5f);
        EXPECT_NEAR(placed.z, c.placed.z, 1e-5f);
    }
}

}  // namespace
