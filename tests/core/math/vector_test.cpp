/*
 * Pins the behaviour of the four-component vector, above all what happens to w: some operations
 * treat it as a fourth coordinate, some clear it and others ignore it. Most inputs therefore carry
 * a w that would visibly change the result if it were used wrongly. Tables pair inputs with
 * hand-worked answers, and in-place and output forms run on the same values. Further tests cover
 * zero lengths, NaN and infinity, and the integer blend of 16-bit vectors.
 */
#include <cmath>
#include <limits>

#include "core/math/vector.h"
#include "tests/core/math/math_expect.h"

namespace {

const float kNan = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

TEST(MathVector, ConstructorsAndSharedConstants) {
    const Vector v(1, 2, 3);
    EXPECT_EQ(0.0f, v.w);
    // Starting from 9s shows what the setters clear: Set resets w to 0, and SetXY resets z as
    // well.
    Vector s(9, 9, 9, 9);
    s.Set(4, 5, 6);
    ExpectVectorNear(Vector(4, 5, 6, 0), s, 0);
    s.SetXY(7, 8);
    ExpectVectorNear(Vector(7, 8, 0, 0), s, 0);
    ExpectVectorNear(Vector(1, 2, 3, 4), s.SetXYZW(1, 2, 3, 4), 0);
    const float packed[3] = {1.5f, -2.5f, 3.5f};
    ExpectVectorNear(Vector(1.5f, -2.5f, 3.5f, 0), MATH_VectorFromFloat3(packed), 0);
    ExpectVectorNear(Vector(1, 1, 1, 0), MATH_VectorOnes, 0);
    ExpectVectorNear(Vector(0, 0, 0, 0), MATH_VectorZero, 0);
}

// Which operations carry w along and which clear or ignore it.
TEST(MathVector, ComponentOperationsTable) {
    const Vector a(1, 2, 3, 4);
    const Vector b(-2, 0.5f, 4, 8);
    Vector added = a, subtracted = a, scaled = a, negated = a, crossedInPlace = a;
    added.Add(b);
    subtracted.Sub(b);
    scaled.Scale(2);
    negated.Negate();
    // Output and first operand are the same vector, so the result is right only if the inputs are
    // read before x, y and z are replaced. The first component is 2 * 4 - 3 * 0.5 = 6.5.
    MATH_CrossProduct(&crossedInPlace, crossedInPlace, b);
    Vector mulScalar, scalarMul, divided, negatedOut, negatedXYZ, crossed, crossedXY, absolute;
    Vector::MulScalar(&mulScalar, a, -1);
    Vector::ScalarMul(&scalarMul, 0.5f, a);
    MATH_DivideVector(&divided, a, 2);
    Vector::Negate(&negatedOut, a);
    // Unlike Negate, this keeps the sign of w, so 4 stays 4.
    MATH_NegateXYZ(&negatedXYZ, a);
    MATH_CrossProduct(&crossed, a, b);
    MATH_CrossProduct(&crossedXY, Vector(1, 0, 0, 5), Vector(0, 1, 0, 5));
    // The absolute value drops w altogether: -4 becomes 0, not 4.
    MATH_VectorAbs(&absolute, Vector(-1, 2, -3, -4));
    struct Case {
        const char* name;
        Vector actual, expected;
    };
    const Case cases[] = {
        {"Add", added, Vector(-1, 2.5f, 7, 12)},
        {"Sub", subtracted, Vector(3, 1.5f, -1, -4)},
        {"Scale", scaled, Vector(2, 4, 6, 8)},
        {"MulScalar", mulScalar, Vector(-1, -2, -3, -4)},
        {"ScalarMul", scalarMul, Vector(0.5f, 1, 1.5f, 2)},
        {"Divide", divided, Vector(0.5f, 1, 1.5f, 2)},
        {"Negate", negated, Vector(-1, -2, -3, -4)},
        {"NegateOut", negatedOut, Vector(-1, -2, -3, -4)},
        {"NegateXYZ", negatedXYZ, Vector(-1, -2, -3, 4)},
        {"Cross", crossed, Vector(6.5f, -10, 4.5f, 0)},
        {"CrossInPlace", crossedInPlace, Vector(6.5f, -10, 4.5f, 0)},
        {"CrossXY", crossedXY, Vector(0, 0, 1, 0)},
        {"Abs", absolute, Vector(1, 2, 3, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectVectorNear(c.expected, c.actual, 1e-6f);
    }
}

TEST(MathVector, ScalarResultsIgnoreW) {
    // If w took part, the dot product would be off by -10000 instead of being 4 - 4 + 3 = 3.
    const Vector a(1, 2, 3, 100);
    const Vector b(4, -2, 1, -100);
    struct Case {
        const char* name;
        float actual, expected;
    };
    // The XY rows also carry z values that must not count: the last pair is 107 apart in z, yet
    // the distance is 5 from the offsets 3 and 4.
    const Case cases[] = {
        {"Dot", MATH_DotProduct(a, b), 3},
        {"DotXY", MATH_DotXY(a, b), 0},
        {"Length", Vector(2, 3, 6, 50).Length(), 7},
        {"LengthSquared", MATH_VectorLengthSquared(Vector(2, 3, 6, 50)), 49},
        {"LengthXY", MATH_VectorLengthXY(Vector(3, 4, 12, 50)), 5},
        {"Distance", MATH_Distance(Vector(1, 1, 1, 9), Vector(3, 4, 7, -9)), 7},
        {"DistanceXY", MATH_DistanceXY(Vector(1, 1, 100, 9), Vector(4, 5, -7, -9)), 5},
    };
    for (const Case& c : cases) EXPECT_FLOAT_EQ(c.expected, c.actual) << c.name;
}

TEST(MathVector, Length4CountsW) {
    // The sum 1 + 4 + 4 + 16 is 25, giving 5; without w it would be 3.
    EXPECT_FLOAT_EQ(MATH_Length4(Vector(1, 2, 2, 4)), 5);
}

TEST(MathVector, NormalizeScalesAllFourByXYZLength) {
    struct Case {
        Vector in;
        Vector expected3d, expected2d;
    };
    // In the first row the XYZ length is 5, so w goes from 10 to 2. The 2D form divides by the XY
    // length, 3, but still scales z and w, giving 4 / 3 and 10 / 3.
    const Case cases[] = {
        {Vector(3, 0, 4, 10), Vector(0.6f, 0, 0.8f, 2), Vector(1, 0, 4.0f / 3, 10.0f / 3)},
        {Vector(0, 3, 4, 0), Vector(0, 0.6f, 0.8f, 0), Vector(0, 1, 4.0f / 3, 0)},
        {Vector(-2, 0, 0, 0), Vector(-1, 0, 0, 0), Vector(-1, 0, 0, 0)},
    };
    for (const Case& c : cases) {
        Vector v = c.in, out;
        v.Normalize();
        ExpectVectorNear(c.expected3d, v, 1e-6f);
        c.in.GetNormalized(&out);
        ExpectVectorNear(c.expected3d, out, 1e-6f);
        v = c.in;
        v.Normalize2D();
        ExpectVectorNear(c.expected2d, v, 1e-6f);
        c.in.GetNormalized2D(&out);
        ExpectVectorNear(c.expected2d, out, 1e-6f);
    }
}

// A zero length would otherwise fill the vector with infinities and NaNs.
TEST(MathVector, NormalizeLeavesZeroLengthAsItIs) {
    Vector v(0, 0, 0, 0);
    v.Normalize();
    EXPECT_TRUE(v.IsFinite4());
    ExpectVectorNear(MATH_VectorZero, v, 0);
    // Only the XY length counts for the 2D forms, so this vector is left alone even though z is 5.
    // The output form must still copy it.
    Vector flat(0, 0, 5, 1), out;
    flat.GetNormalized2D(&out);
    ExpectVectorNear(flat, out, 0);
    flat.Normalize2D();
    ExpectVectorNear(Vector(0, 0, 5, 1), flat, 0);
}

TEST(MathVector, NearZeroBoundsAreStrict) {
    struct Case {
        Vector v;
        bool zero2d, zero3d, zero4;
    };
    // A component of exactly 0.0001 is already too large. The bound applies to each component, not
    // to the length: the third row is about 0.00017 long in XYZ and still counts as near zero. NaN
    // fails the comparison and so is not near zero.
    const Case cases[] = {
        {Vector(0.0001f, 0, 0, 0), false, false, false},
        {Vector(-0.0001f, 0, 0, 0), false, false, false},
        {Vector(0.0000999f, -0.0000999f, 0.0000999f, -0.0000999f), true, true, true},
        {Vector(0, 0, 0.0001f, 0), true, false, false},
        {Vector(0, 0, 0, 0.0001f), true, true, false},
        {Vector(0, 0.5f, 0, 0), false, false, false},
        {Vector(kNan, 0, 0, 0), false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.v.x << " " << c.v.y << " " << c.v.z << " " << c.v.w);
        EXPECT_EQ(c.zero2d, c.v.IsNearZero2D());
        EXPECT_EQ(c.zero3d, c.v.IsNearZero());
        EXPECT_EQ(c.zero4, c.v.IsNearZero4());
    }
}

TEST(MathVector, FiniteAndDifferTests) {
    struct Case {
        Vector v;
        bool finite3, finite4;
    };
    // A NaN in w matters only to the four-component check.
    const Case cases[] = {
        {Vector(1, 2, 3, 4), true, true},      {Vector(1, 2, 3, kNan), true, false},
        {Vector(1, kInf, 3, 0), false, false}, {Vector(1, 2, -kInf, 0), false, false},
        {Vector(kNan, 2, 3, 0), false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.finite3, c.v.IsFinite());
        EXPECT_EQ(c.finite4, c.v.IsFinite4());
    }
    EXPECT_TRUE(MATH_IsNanFloat(kNan));
    EXPECT_FALSE(MATH_IsNanFloat(kInf));
    EXPECT_FALSE(MATH_IsFiniteFloat(kInf));
    EXPECT_TRUE(MATH_IsFiniteFloat(-3.0f));

    // Only w differs here, which the three-component comparison does not look at.
    EXPECT_FALSE(MATH_VectorsDiffer(Vector(1, 2, 3, 4), Vector(1, 2, 3, 5)));
    EXPECT_TRUE(MATH_Vector4Differs(Vector(1, 2, 3, 4), Vector(1, 2, 3, 5)));
    EXPECT_TRUE(MATH_VectorsDiffer(Vector(1, 2, 3), Vector(1, 2, 3.5f)));
    // NaN is unequal even to itself, so a vector holding one differs from its own copy, while 0
    // and -0 compare equal. Comparing raw bytes would reverse both results.
    EXPECT_TRUE(MATH_VectorsDiffer(Vector(kNan, 2, 3), Vector(kNan, 2, 3)));
    EXPECT_FALSE(MATH_VectorsDiffer(Vector(0.0f, 2, 3), Vector(-0.0f, 2, 3)));
}

TEST(MathVector, LerpPointWeightBelongsToFirstPoint) {
    const Vector a(10, 20, 30, 1);
    const Vector b(0, 0, 0, 2);
    Vector out(0, 0, 0, 7);
    // The result is a * t + b * (1 - t), so 0.25 takes a quarter of a: 10 becomes 2.5. The 7 in w
    // is left in place.
    MATH_LerpPoint(a, b, 0.25f, &out);
    ExpectVectorNear(Vector(2.5f, 5, 7.5f, 7), out, 1e-6f);
    MATH_LerpPoint(a, b, 1, &out);
    ExpectVectorNear(Vector(10, 20, 30, 7), out, 0);
}

TEST(MathVector, BlendShortVectorsShiftsArithmetically) {
    struct Case {
        ShortVector a, b;
        int32_t wa, wb;
        ShortVector expected;
    };
    // Each component is (a * wa + b * wb) >> 12, so 4096 stands for a weight of one: (100 * 2048 +
    // 200 * 2048) >> 12 is 150. The weights need not add up to 4096. In the rounding row -4097 >>
    // 12 is -2, and in the last row the sum 65534 becomes -2 when cut to 16 bits.
    const Case cases[] = {
        {{100, -100, 4096}, {200, 300, 0}, 2048, 2048, {150, 100, 2048}},
        // Negative sums round toward minus infinity, not toward zero.
        {{-1, -4097, 1}, {0, 0, 0}, 1, 1, {-1, -2, 0}},
        {{-3, 5, 0}, {0, 0, 0}, 4096, 0, {-3, 5, 0}},
        // The result keeps only 16 bits.
        {{32767, 0, 0}, {32767, 0, 0}, 4096, 4096, {-2, 0, 0}},
    };
    for (const Case& c : cases) {
        ShortVector out{};
        MATH_BlendShortVectors(c.a, c.b, c.wa, c.wb, &out);
        EXPECT_EQ(c.expected.x, out.x);
        EXPECT_EQ(c.expected.y, out.y);
        EXPECT_EQ(c.expected.z, out.z);
    }
}

}  // namespace
