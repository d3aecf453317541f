/*
 * Compares vectors, matrices and quaternions component by component with an absolute tolerance,
 * for use by the math tests. The checks are non-fatal, so one call can report several wrong
 * components. A tolerance of 0 demands equal values, although 0 and −0 still match.
 */
#pragma once
#include <gtest/gtest.h>

#include "core/math/matrix.h"
#include "core/math/quaternion.h"

// Component-wise comparisons with a tolerance, reporting the caller's line.

inline void ExpectVectorNear(const Vector& expected, const Vector& actual, float tolerance, bool withW = true) {
    EXPECT_NEAR(expected.x, actual.x, tolerance);
    EXPECT_NEAR(expected.y, actual.y, tolerance);
    EXPECT_NEAR(expected.z, actual.z, tolerance);
    // Transformed points are often compared without w, which may hold a value the test does not
    // care about.
    if (withW) {
        EXPECT_NEAR(expected.w, actual.w, tolerance);
    }
}

inline void ExpectMatrixNear(const Matrix& expected, const Matrix& actual, float tolerance) {
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) EXPECT_NEAR(expected.m[i][j], actual.m[i][j], tolerance) << "m" << i << j;
}

// q and −q are the same rotation.
inline void ExpectSameRotation(const Quaternion& expected, const Quaternion& actual, float tolerance) {
    // A negative dot product means the two lie in opposite halves, so actual is negated before the
    // comparison. If actual is −expected, the sign is −1 and all four components match.
    const float sign = expected.x * actual.x + expected.y * actual.y + expected.z * actual.z + expected.w * actual.w < 0
                           ? -1.0f
                           : 1.0f;
    EXPECT_NEAR(expected.x, sign * actual.x, tolerance);
    EXPECT_NEAR(expected.y, sign * actual.y, tolerance);
    EXPECT_NEAR(expected.z, sign * actual.z, tolerance);
    EXPECT_NEAR(expected.w, sign * actual.w, tolerance);
}

inline Matrix MatrixFromQuaternion(const Quaternion& q) {
    Matrix m;
    m.FromQuaternion(q);
    return m;
}
