// The math, comparison and spatial-test services of level code.
#include <gtest/gtest.h>

#include <cmath>

#include "core/util/random.h"
#include "tests/world/eventcode/slot_caller.h"
#include "tests/world/units/world_test_kit.h"
#include "world/eventcode/math_services.h"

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
    EXPECT_TRUE(EVENT_IsWithinSphere(IntroTest(a, &intro, {3}).data()));
    EXPECT_FALSE(EVENT_IsWithinSphere(IntroTest(a, &intro, {2}).data()));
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
        EXPECT_EQ(c.test(t.data()), c.inside) << c.what;
    }
    std::vector<int32_t> noA = IntroTest(nullptr, &intro, {100});
    EXPECT_FALSE(EVENT_IsWithinSphere(noA.data()));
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

}  // namespace
