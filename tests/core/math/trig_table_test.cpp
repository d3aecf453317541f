#include <gtest/gtest.h>

#include <cmath>

#include "core/math/trig_table.h"

namespace {

TEST(MathTrigTable, EdgeValues) {
    struct Case {
        int32_t angle, sine, cosine;
    };
    const Case cases[] = {
        {0, 0, 4096},     {1, 6, 4096},    {1023, 4096, 6},   {1024, 4096, 0}, {2048, 0, -4096},
        {3072, -4096, 0}, {4096, 0, 4096}, {-1024, -4096, 0}, {5120, 4096, 0}, {-1, -6, 4096},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.sine, MATH_Sin(c.angle)) << c.angle;
        EXPECT_EQ(c.cosine, MATH_Cos(c.angle)) << c.angle;
    }
}

// Every angle over several turns, negative ones included, against the rounded
// sine and cosine: catches a wrong table entry or a wrong quadrant rule.
TEST(MathTrigTable, EveryAngleIsTheRoundedValue) {
    for (int32_t angle = -8192; angle < 8192; ++angle) {
        const double radians = 2.0 * M_PI * double(angle & 4095) / 4096.0;
        ASSERT_EQ(int32_t(std::lround(4096.0 * std::sin(radians))), MATH_Sin(angle)) << angle;
        ASSERT_EQ(int32_t(std::lround(4096.0 * std::cos(radians))), MATH_Cos(angle)) << angle;
    }
}

}  // namespace
