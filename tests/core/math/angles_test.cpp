/*
 * Checks angle wrapping, turning, headings, pitches, arcs, a view cone and small scalar helpers
 * against tables of inputs with worked results. Two ranges recur: a wrap into [0, 2π], whose upper
 * end can be reached by rounding, and a wrap into (−π, π], where a half turn comes out positive.
 * Results that have to be exact are compared with EXPECT_EQ, by bits or by address; the others get
 * a tolerance that fits the size of their inputs. The tests share constants and two pure helpers
 * but no changing state, so their order does not matter.
 */
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "core/math/angles.h"
#include "tests/core/math/math_expect.h"

namespace {

const float kPi = kMathPi;
const float k2Pi = kMath2Pi;

TEST(MathAngles, WrapTable) {
    struct Case {
        float angle, to2Pi, toPi;
    };
    // The offsets are whole turns. 100 holds 15 full turns, so it wraps to 100 − 15·2π ≈ 5.752;
    // that is above π, so the signed form takes off one more turn and gives about −0.531.
    const Case cases[] = {
        {-kPi / 2, 3 * kPi / 2, -kPi / 2},
        {3 * kPi / 2, 3 * kPi / 2, -kPi / 2},
        {0, 0, 0},
        {k2Pi + 0.5f, 0.5f, 0.5f},
        {-7, -7 + 2 * k2Pi, -7 + k2Pi},
        {100, 100 - 15 * k2Pi, 100 - 16 * k2Pi},
        {kPi, kPi, kPi},  // (−π, π]: π stays
        {-kPi, kPi, kPi},
        // A tiny negative angle rounds up to the full turn.
        {-1e-9f, k2Pi, 0},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(c.to2Pi, MATH_WrapAngle2Pi(c.angle), 2e-6f) << c.angle;
        EXPECT_NEAR(c.toPi, MATH_WrapAnglePi(c.angle), 2e-6f) << c.angle;
    }
    // The table pins single values; this sweep checks the rules themselves. Both results stay in
    // their range, with 2π allowed as the upper end of the first, and wrapping moves the angle by
    // whole turns only, so (angle − wrapped) / 2π must lie next to an integer.
    for (float angle = -20; angle < 20; angle += 0.37f) {
        const float wrapped = MATH_WrapAngle2Pi(angle);
        const float half = MATH_WrapAnglePi(angle);
        EXPECT_TRUE(wrapped >= 0 && wrapped <= k2Pi) << angle;
        EXPECT_TRUE(half > -kPi && half <= kPi) << angle;
        const float turns = (angle - wrapped) / k2Pi;
        EXPECT_NEAR(std::round(turns), turns, 1e-5f) << angle;
    }
}

// The wrap as first written, with the library's floor of the extended
// turns: the quick floor must give the same bits for every angle, on both
// sides of every whole turn, at the zeros and far out.
float WrapModel(float angle) {
    // The product is kept in long double so that the floor sees a tiny negative turn as negative.
    // For −1e-9 the turns are about −1.6e-10 and the floor is −1.
    const long double turns = (long double)angle * kMathInv2Pi;
    // The turns are rounded to float before the subtraction, but the floor is taken from the
    // unrounded value. For −1e-9 this gives −1.6e-10 + 1, which times 2π rounds to the float 2π,
    // not to 0. Taking the floor of the rounded turns instead could change the result next to a
    // whole turn.
    return float(((long double)float(turns) - std::floor(turns)) * kMath2Pi);
}

// Copies the representation, so that a comparison tells 0.0 from −0.0, which == treats as equal.
uint32_t Bits(float x) {
    uint32_t b;
    memcpy(&b, &x, sizeof b);
    return b;
}

TEST(MathAngles, TheWrapIsExactlyTheFloorOfTheExtendedTurns) {
    // 5.2e7 and 5.3e7 lie on either side of 2^23 turns (about 5.27e7 radians), from where a float
    // has no fraction bits left. 1e12 is about 1.6e11 turns, more than a 32-bit integer can count.
    std::vector<float> angles = {0.0f,  -0.0f,  1e-30f, -1e-30f, -1e-9f, 1e-9f, 5.2e7f, -5.2e7f, 5.3e7f,
                                 -5.3e7f, 1.1e8f, 3e9f,   -3e9f,   1e12f,  -1e12f, 1e38f, -1e38f};
    // Each side of whole and half turns, a few ulps either way.
    for (int n = -40; n <= 40; ++n)
        for (float at : {float(n) * k2Pi, float(n) * k2Pi + kPi}) {
            // The first pass adds the point itself twice; the next three add its neighbours one,
            // two and three float steps away on each side.
            float below = at, above = at;
            for (int u = 0; u < 4; ++u) {
                angles.push_back(below);
                angles.push_back(above);
                below = std::nextafter(below, -INFINITY);
                above = std::nextafter(above, INFINITY);
            }
        }
    // A fine sweep over a few turns either way.
    for (float a = -30.0f; a < 30.0f; a += 0.0137f) angles.push_back(a);
    // ASSERT stops at the first angle that differs, since one wrong rounding would probably repeat
    // over many of the angles.
    for (float a : angles) {
        ASSERT_EQ(Bits(MATH_WrapAngle2Pi(a)), Bits(WrapModel(a))) << a;
        // The signed wrap is modelled as the full wrap less one turn when it lies above π. The
        // subtraction is done in long double and rounded once, so a second rounding cannot change
        // the last bit.
        const float model = WrapModel(a), half = model > kPi ? float((long double)model - k2Pi) : model;
        ASSERT_EQ(Bits(MATH_WrapAnglePi(a)), Bits(half)) << a;
    }
    // NaN is tested by its class, because its bit pattern is not fixed.
    EXPECT_TRUE(std::isnan(MATH_WrapAngle2Pi(NAN)));
}

// The result is to − from brought into (−π, π]. From 1 to 5 the plain difference 4 exceeds π, so
// the answer is 4 − 2π ≈ −2.283. Exactly half a turn comes out as +π in both directions, as the
// rows for 0 and π show.
TEST(MathAngles, AngleDifferenceIsTheShorterSignedTurn) {
    struct Case {
        float from, to, expected;
    };
    const Case cases[] = {
        {0.1f, k2Pi - 0.1f, -0.2f},
        {k2Pi - 0.1f, 0.1f, 0.2f},
        {1, 4, 3},
        {1, 5, 4 - k2Pi},
        {0, kPi, kPi},
        {kPi, 0, kPi},
        {-3, 3, 6 - k2Pi},
        {2, 2, 0},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(c.expected, MATH_AngleDifference(c.from, c.to), 2e-6f) << c.from << " " << c.to;
}

TEST(MathAngles, TurnAngleTowardTable) {
    // The field exact marks the rows where the remaining turn fits in the step, so that the target
    // itself must be stored, bit for bit.
    struct Case {
        float angle, target, step, expected;
        bool exact;
    };
    // Beyond a step the angle moves by the step along the shorter way and is wrapped. From 0.1
    // towards 5.0 the difference 4.9 becomes −1.383, so the step gives 0.1 − 0.5 = −0.4, stored as
    // 2π − 0.4. The last row has a zero step but is already at its target.
    const Case cases[] = {
        {0, 3, 0.5f, 0.5f, false},
        {0, 0.3f, 0.5f, 0.3f, true},
        {0.1f, k2Pi - 0.1f, 0.5f, k2Pi - 0.1f, true},
        {0, -0.3f, 0.5f, -0.3f, true},           // within a step the target is taken as given
        {0.1f, 5.0f, 0.5f, k2Pi - 0.4f, false},  // the shorter way crosses zero
        {6.0f, 0.2f, 0.1f, 6.1f, false},
        {0.5f, 6.0f, 0.2f, 0.3f, false},
        {1, 1, 0, 1, true},
    };
    for (const Case& c : cases) {
        float angle = c.angle;
        MATH_TurnAngleToward(&angle, c.target, c.step);
        if (c.exact) {
            EXPECT_EQ(c.expected, angle) << c.angle << " -> " << c.target;
        } else {
            EXPECT_NEAR(c.expected, angle, 2e-6f) << c.angle << " -> " << c.target;
        }
    }
}

// Heading 0 faces −y and π/2 faces +x; the direction of h is (sin h, −cos h).
TEST(MathAngles, HeadingConvention) {
    struct Case {
        Vector v;
        float heading;
    };
    // The lengths and the z values vary because neither may affect a heading: (−2, −2, 5) gives
    // the same 7π/4 as (−1, −1, 0) would.
    const Case cases[] = {
        {Vector(0, -1, 0), 0},           {Vector(1, 0, 0), kPi / 2},
        {Vector(0, 1, 0), kPi},          {Vector(-1, 0, 0), 3 * kPi / 2},
        {Vector(1, -1, 0), kPi / 4},     {Vector(-2, -2, 5), 7 * kPi / 4},
        {Vector(3, 3, -1), 3 * kPi / 4}, {Vector(-1e-3f, -1, 0), k2Pi - 1e-3f},
    };
    const Vector origin(10, -20, 3);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.v.x << " " << c.v.y);
        EXPECT_NEAR(c.heading, MATH_HeadingOfVector(c.v), 2e-6f);
        Vector target = origin;
        target.Add(c.v);
        // The tolerance is ten times wider here, since adding the vector to an origin of size 20
        // rounds away low bits that the subtraction cannot bring back.
        EXPECT_NEAR(c.heading, MATH_HeadingBetweenPoints(origin, target), 2e-5f);

        // The way back from heading to direction is checked twice: directly, and by turning the
        // heading-0 direction (0, −1) by the heading. Both must give the input flattened to the xy
        // plane and normalized.
        Vector expected(c.v.x, c.v.y, 0), direction, rotated;
        expected.Normalize();
        MATH_DirectionFromHeading(&direction, c.heading);
        ExpectVectorNear(expected, direction, 1e-6f);
        MATH_RotateXY(&rotated, Vector(0, -1, 0), c.heading);
        ExpectVectorNear(expected, rotated, 1e-6f);
    }
    // Straight down −y is exactly 0, not a full turn.
    EXPECT_EQ(0.0f, MATH_HeadingOfVector(Vector(0, -1, 0)));
}

// Rising directions have a pitch just below 2π, falling ones a small one.
TEST(MathAngles, PitchConvention) {
    struct Case {
        Vector v;
        float pitch;
    };
    // Pitch compares z with the horizontal length, whatever the heading. For (3, −4, −5) that
    // length is 5 and the fall is 5, which gives π/4.
    const Case cases[] = {
        {Vector(0, -1, 0), 0},        {Vector(0, -1, 1), k2Pi - kPi / 4}, {Vector(0, -1, -1), kPi / 4},
        {Vector(3, 4, 0), 0},         {Vector(0, 0, 1), 3 * kPi / 2},     {Vector(0, 0, -1), kPi / 2},
        {Vector(3, -4, -5), kPi / 4},
    };
    // The odd w of 77 would show up in the results below if a function took it over from the
    // points.
    const Vector origin(1, 2, 3, 77);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.v.x << " " << c.v.y << " " << c.v.z);
        EXPECT_NEAR(c.pitch, MATH_PitchOfVector(c.v), 2e-6f);
        Vector target = origin;
        target.Add(c.v);
        EXPECT_NEAR(c.pitch, MATH_PitchBetweenPoints(origin, target), 2e-6f);

        // The outputs start at 9 in every component, so the checks show that y is set to 0 while w
        // is left alone.
        Vector angles(9, 9, 9, 9), between(9, 9, 9, 9), set(9, 9, 9, 9);
        MATH_AnglesOfVector(c.v, &angles);
        // The tolerance is 0 because the combined functions must agree exactly with the single
        // pitch and heading functions.
        ExpectVectorNear(Vector(MATH_PitchOfVector(c.v), 0, MATH_HeadingOfVector(c.v), 9), angles, 0);
        MATH_AnglesBetweenPoints(&between, origin, target);
        ExpectVectorNear(
            Vector(MATH_PitchBetweenPoints(origin, target), 0, MATH_HeadingBetweenPoints(origin, target), 9), between,
            0);
        MATH_SetAnglesBetweenPoints(origin, target, &set);
        ExpectVectorNear(between, set, 0);
    }
}

TEST(MathAngles, AngleBetweenVectors) {
    struct Case {
        Vector a, b;
        float expected;
    };
    // Parallel and opposite vectors must give exactly 0 and π, even where normalizing rounds, as
    // with components such as 0.1 and 0.3. The last row differs only in w, which must not take
    // part.
    const Case cases[] = {
        {Vector(1, 1, 1), Vector(2, 2, 2), 0},        {Vector(0.3f, -0.7f, 0.1f), Vector(0.6f, -1.4f, 0.2f), 0},
        {Vector(1, 2, 3), Vector(-1, -2, -3), kPi},   {Vector(0.1f, 0.2f, 0.3f), Vector(-2, -4, -6), kPi},
        {Vector(1, 0, 0, 5), Vector(1, 0, 0, -5), 0},
    };
    for (const Case& c : cases) EXPECT_EQ(c.expected, MATH_AngleBetweenVectors(c.a, c.b));
    EXPECT_NEAR(kPi / 2, MATH_AngleBetweenVectors(Vector(1, 0, 0), Vector(0, 3, 0)), 1e-6f);
    EXPECT_NEAR(kPi / 3, MATH_AngleBetweenVectors(Vector(2, 0, 0), Vector(1, std::sqrt(3.0f), 0)), 1e-6f);
    // At an angle of 0.001 the cosine is about 1 − 5e-7, where a single float step of 6e-8 moves
    // the angle by about 6e-5. The tolerance is therefore 1e-4.
    EXPECT_NEAR(0.001f, MATH_AngleBetweenVectors(Vector(1, 0, 0), Vector(1, 0.001f, 0)), 1e-4f);
}

TEST(MathAngles, ArcTests) {
    struct InArc {
        float a, b, c;
        bool inside;
    };
    // An arc runs upward from a to b and passes through zero when a is above b. So 3.0 is outside
    // the arc 5.5 to 0.5 but inside 0.5 to 5.5. Both ends belong to the arc, and the last row
    // shows that angles outside [0, 2π) are accepted.
    const InArc inArc[] = {
        {5.5f, 0.5f, 6.0f, true},  {5.5f, 0.5f, 0.2f, true},
        {5.5f, 0.5f, 3.0f, false}, {0.5f, 5.5f, 3.0f, true},
        {0.5f, 5.5f, 6.0f, false}, {5.5f, 0.5f, 5.5f, true},
        {5.5f, 0.5f, 0.5f, true},  {5.5f - k2Pi, 0.5f, 0.2f + k2Pi, true},
    };
    for (const InArc& c : inArc)
        EXPECT_EQ(c.inside, MATH_IsAngleInArc(c.a, c.b, c.c)) << c.a << " " << c.b << " " << c.c;

    struct Clamp {
        float a, b, c, expected;
    };
    // An angle outside goes to the nearer end, measured around the circle. For the arc 5.5 to 0.5,
    // 2.9 is 2.4 from b and 2.6 from a, so it goes to 0.5, while 3.1 goes to 5.5. At 3.0 both are
    // 2.5 away and b wins.
    const Clamp clamp[] = {
        {1, 2, 1.5f, 1.5f},       {1, 2, 3, 2},
        {1, 2, 0.5f, 1},          {5.5f, 0.5f, 6.0f, 6.0f},
        {5.5f, 0.5f, 2.9f, 0.5f}, {5.5f, 0.5f, 3.1f, 5.5f},
        {5.5f, 0.5f, 3.0f, 0.5f},  // equally far from both ends
    };
    for (const Clamp& c : clamp)
        EXPECT_EQ(c.expected, MATH_ClampAngleToArc(c.a, c.b, c.c)) << c.a << " " << c.b << " " << c.c;
}

TEST(MathAngles, ViewConeAroundMinusY) {
    struct Case {
        Vector v;
        bool inside;
    };
    // The limits are 0.5 sideways and 0.3 up or down. A slope of 0.4 is an angle of about 0.381,
    // so it passes sideways but fails downward; a slope of 0.6 is about 0.540 and fails sideways
    // too.
    const Case cases[] = {
        {Vector(0, -1, 0), true},      {Vector(0, 1, 0), false},      {Vector(0.4f, -1, 0), true},
        {Vector(-0.4f, -1, 0), true},  {Vector(-0.6f, -1, 0), false}, {Vector(0, -1, 0.2f), true},
        {Vector(0, -1, -0.4f), false}, {Vector(1, 0, 0), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.inside, MATH_IsInViewCone(c.v, 0.5f, 0.3f)) << c.v.x << " " << c.v.y << " " << c.v.z;
}

TEST(MathAngles, PlaneRotationsKeepTheOtherComponents) {
    Vector out;
    MATH_RotateXY(&out, Vector(1, 0, 3, 7), kPi / 2);
    ExpectVectorNear(Vector(0, 1, 3, 7), out, 1e-6f);
    MATH_RotateYZ(&out, Vector(3, 1, 0, 7), kPi / 2);
    ExpectVectorNear(Vector(3, 0, 1, 7), out, 1e-6f);
    // Here the output is also the input, which the function has to allow.
    out = Vector(0, 2, 0, 1);
    MATH_RotateYZ(&out, out, kPi);
    ExpectVectorNear(Vector(0, -2, 0, 1), out, 1e-6f);
}

TEST(MathAngles, ScalarHelpers) {
    struct ClampCase {
        float x, low, high, clamp, clampValue;
    };
    // In the empty range from 2 to 1 the rows fit two orders of testing. MATH_Clamp compares with
    // low first and then high, so 3 gives 1; MATH_ClampValue limits to high and then raises to
    // low, so each row gives 2.
    const ClampCase cases[] = {
        {5, 0, 1, 1, 1},
        {-5, 0, 1, 0, 0},
        {0.5f, 0, 1, 0.5f, 0.5f},
        // An empty range: the two helpers disagree on purpose.
        {1.5f, 2, 1, 2, 2},
        {3, 2, 1, 1, 2},
        {2, 2, 1, 1, 2},
    };
    for (const ClampCase& c : cases) {
        EXPECT_EQ(c.clamp, MATH_Clamp(c.x, c.low, c.high)) << c.x << " " << c.low << " " << c.high;
        EXPECT_EQ(c.clampValue, MATH_ClampValue({c.x, c.low, c.high})) << c.x << " " << c.low << " " << c.high;
    }

    // The helpers return one of the pointers they were given, so the addresses show which argument
    // won even when the values are equal. The second wins only when it is strictly larger, or
    // strictly smaller for the minimum; on a tie or a NaN the first is returned.
    const float one = 1, otherOne = 1, two = 2, nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(&two, MATH_MaxRef(&one, &two));
    EXPECT_EQ(&one, MATH_MinRef(&one, &two));
    EXPECT_EQ(&one, MATH_MaxRef(&one, &otherOne));
    EXPECT_EQ(&otherOne, MATH_MinRef(&otherOne, &one));
    EXPECT_EQ(&nan, MATH_MaxRef(&nan, &one));
    EXPECT_EQ(&one, MATH_MaxRef(&one, &nan));
    EXPECT_EQ(&nan, MATH_MinRef(&nan, &one));
    EXPECT_EQ(&one, MATH_MinRef(&one, &nan));

    // Arguments beyond ±1 are treated as ±1, so slight rounding past the end of the domain gives
    // an end value and not NaN.
    EXPECT_FLOAT_EQ(kPi / 2, MATH_AsinClamped(2));
    EXPECT_FLOAT_EQ(-kPi / 2, MATH_AsinClamped(-1.0001f));
    EXPECT_FLOAT_EQ(kPi, MATH_SafeAcos(-1.5f));
    EXPECT_EQ(0.0f, MATH_SafeAcos(1.5f));
    EXPECT_FLOAT_EQ(kPi / 3, MATH_SafeAcos(0.5f));
    const float negative = -2.5f;
    EXPECT_EQ(2.5f, MATH_AbsFloat(&negative));
}

// Which of the three slots answers: a only when strictly above both, then
// c only when strictly above b, else b.
TEST(MathAngles, MaxOf3PicksItsSlotByTheTieRule) {
    struct Case {
        const char* what;
        float a, b, c;
        int slot;
    };
    const Case cases[] = {
        {"a largest", 3, 1, 2, 0}, {"b largest", 1, 3, 2, 1}, {"c largest", 1, 2, 3, 2}, {"a ties b", 2, 2, 1, 1},
        {"a ties c", 2, 1, 2, 2},  {"b ties c", 1, 2, 2, 1},  {"all equal", 2, 2, 2, 1}, {"negative", -1, -3, -2, 0},
    };
    for (const Case& c : cases) {
        // Comparing addresses makes ties visible: for 2, 2, 1 the value alone could not tell a
        // from b.
        const float* slots[3] = {&c.a, &c.b, &c.c};
        EXPECT_EQ(slots[c.slot], MATH_MaxOf3(&c.a, &c.b, &c.c)) << c.what;
    }
}

TEST(MathAngles, TruncateToInt32LikeTheConversionInstruction) {
    struct Case {
        float value;
        int32_t expected;
    };
    // 2147483520 is 2^31 − 128, the largest float below 2^31. From 2^31 up, below −2^31 and for
    // NaN the result is INT32_MIN, which is also the proper result for −2^31, so a caller cannot
    // read it as a sure sign of failure.
    const Case cases[] = {
        {1.9f, 1},          {-1.9f, -1},          {0.0f, 0},         {2147483520.0f, 2147483520},
        {2147483648.0f, INT32_MIN}, {-2147483648.0f, INT32_MIN}, {-3e9f, INT32_MIN}, {1e30f, INT32_MIN},
        {std::nanf(""), INT32_MIN},
    };
    for (const Case& c : cases) EXPECT_EQ(MATH_TruncateToInt32(c.value), c.expected) << c.value;
}

// The checked forms refuse what does not fit and leave the output alone; the
// edges are the first values whose truncation leaves the type.
TEST(MathAngles, CheckedTruncationRefusesWhatDoesNotFit) {
    struct Case {
        float value;
        bool fits16;
        int16_t as16;
        bool fits32;
        int32_t as32;
    };
    const float nan = std::nanf("");
    const float inf = std::numeric_limits<float>::infinity();
    // The fraction is dropped before the range matters, so −32768.9 still fits 16 bits and −32769
    // is the first whole value that does not. For 32 bits the lower edge is −2^31 itself, and the
    // next float below it, 256 further down, is refused.
    const Case cases[] = {
        {0.0f, true, 0, true, 0},
        {-0.9f, true, 0, true, 0},
        {32767.9f, true, 32767, true, 32767},
        {32768.0f, false, 0, true, 32768},
        {-32768.9f, true, -32768, true, -32768},
        {-32769.0f, false, 0, true, -32769},
        {2147483520.0f, false, 0, true, 2147483520},
        {2147483648.0f, false, 0, false, 0},
        {-2147483648.0f, false, 0, true, INT32_MIN},
        {-2147483904.0f, false, 0, false, 0},
        {inf, false, 0, false, 0},
        {-inf, false, 0, false, 0},
        {nan, false, 0, false, 0},
    };
    for (const Case& c : cases) {
        // 77 is not an expected result in the table, so finding it afterwards proves that a
        // refused value did not write to the output.
        int16_t s = 77;
        int32_t l = 77;
        EXPECT_EQ(MATH_TruncateToInt16(c.value, &s), c.fits16) << c.value;
        EXPECT_EQ(s, c.fits16 ? c.as16 : 77) << c.value;
        EXPECT_EQ(MATH_TruncateToInt32(c.value, &l), c.fits32) << c.value;
        EXPECT_EQ(l, c.fits32 ? c.as32 : 77) << c.value;
    }
}

}  // namespace
