/*
 * Checks the matrix class and the free matrix functions against hand-worked products, elementary
 * rotations and each other. Points are row vectors: rows 0 to 2 hold the axes, row 3 the
 * translation, and a point is multiplied from the left. MATH_MatrixMultiply(out, a, b) therefore
 * applies b before a, and the helper Then swaps the operands so that chains can be written in the
 * order they act. Several tests fill an output with a marker value first, to show which elements a
 * function leaves untouched, or pass the same matrix as input and output.
 */
#include <cmath>
#include <limits>

#include "core/math/matrix.h"
#include "core/math/matrix_simd.h"
#include "tests/core/math/math_expect.h"

namespace {

// This is π/2 radians, the angle that takes one axis exactly onto another.
const float kHalfTurn = 1.5707964f;

Matrix Translation(float x, float y, float z) {
    Matrix m;
    m.FromTranslation(Vector(x, y, z));
    return m;
}

// Starts from the identity because the rotate methods multiply onto what the matrix already holds.
// An axis letter other than x, y or z would leave the identity.
Matrix Elementary(char axis, float angle) {
    Matrix m;
    m.SetIdentity();
    if (axis == 'x') m.RotateX(angle);
    if (axis == 'y') m.RotateY(angle);
    if (axis == 'z') m.RotateZ(angle);
    return m;
}

// Product in reading order: p × (first × second) applies first, then second.
Matrix Then(const Matrix& first, const Matrix& second) {
    // The operands are swapped, since the second one given to MATH_MatrixMultiply acts first.
    Matrix out;
    MATH_MatrixMultiply(&out, second, first);
    return out;
}

Vector Point(const Matrix& m, const Vector& p) {
    Vector out;
    MATH_TransformPoint(&out, m, p);
    return out;
}

// A rotation, a non-uniform scale and a translation together.
Matrix General() {
    // Scaling the rows after building the rotation scales a point before it is rotated. The three
    // factors differ, so the inverse is not simply a transpose, and the translation is set last.
    Matrix m;
    m.FromEulerXYZ(Vector(0.3f, -0.7f, 1.1f));
    m.ScaleRows(Vector(2, 0.5f, 3));
    m.SetTranslation(Vector(4, -5, 6));
    return m;
}

TEST(MathMatrix, SecondOperandAppliesFirst) {
    // With b acting first, (1, 0, 0) turns to (0, 1, 0) and then moves to (1, 1, 0). With the
    // operands exchanged it moves to (2, 0, 0) first and then turns to (0, 2, 0).
    const Matrix a = Translation(1, 0, 0);
    const Matrix b = Elementary('z', kHalfTurn);
    Matrix out;
    MATH_MatrixMultiply(&out, a, b);
    ExpectVectorNear(Vector(1, 1, 0), Point(out, Vector(1, 0, 0)), 1e-6f, false);
    MATH_MatrixMultiply(&out, b, a);
    ExpectVectorNear(Vector(0, 2, 0), Point(out, Vector(1, 0, 0)), 1e-6f, false);

    // The output may be either operand.
    Matrix inPlace = a;
    MATH_MatrixMultiply(&inPlace, inPlace, b);
    ExpectVectorNear(Vector(1, 1, 0), Point(inPlace, Vector(1, 0, 0)), 1e-6f, false);
    inPlace = b;
    MATH_MatrixMultiply(&inPlace, a, inPlace);
    ExpectVectorNear(Vector(1, 1, 0), Point(inPlace, Vector(1, 0, 0)), 1e-6f, false);
}

// Elementary rotations by a quarter turn, and M := M × R so the rotation
// applies after what the matrix already held, translation included.
TEST(MathMatrix, ElementaryRotationsTable) {
    struct Case {
        char axis;
        Vector in, expected;
    };
    // The positive sense is y to z, z to x and x to y, for the axes x, y and z in turn.
    const Case cases[] = {
        {'x', Vector(0, 1, 0), Vector(0, 0, 1)}, {'x', Vector(0, 0, 1), Vector(0, -1, 0)},
        {'y', Vector(0, 0, 1), Vector(1, 0, 0)}, {'y', Vector(1, 0, 0), Vector(0, 0, -1)},
        {'z', Vector(1, 0, 0), Vector(0, 1, 0)}, {'z', Vector(0, 1, 0), Vector(-1, 0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.axis);
        ExpectVectorNear(c.expected, Point(Elementary(c.axis, kHalfTurn), c.in), 1e-6f, false);
        // The translation row holds the input point, so rotating the matrix must carry that row to
        // the expected point. Sine 1 and cosine 0 are passed directly, which makes the result
        // exact and allows a tolerance of 0.
        Matrix moved = Translation(c.in.x, c.in.y, c.in.z);
        if (c.axis == 'x') moved.RotateXSinCos(1, 0);
        if (c.axis == 'y') moved.RotateYSinCos(1, 0);
        if (c.axis == 'z') moved.RotateZSinCos(1, 0);
        ExpectVectorNear(c.expected, moved.Row(3), 0, false);
    }
}

TEST(MathMatrix, EulerBuildersComposeElementaryRotations) {
    const Vector angles[] = {Vector(0.3f, 0.2f, 0.5f), Vector(-2.5f, 1.2f, 3.0f), Vector(1.0f, -1.4f, -0.2f),
                             Vector(0, 0, 0.7f)};
    for (const Vector& e : angles) {
        // The names give the order in which the turns act on a point: XYZ turns about x first, ZYX
        // about z first. Each builder must equal the chained product of single rotations.
        const Matrix rx = Elementary('x', e.x), ry = Elementary('y', e.y), rz = Elementary('z', e.z);
        Matrix xyz, zyx;
        xyz.FromEulerXYZ(e);
        zyx.FromEulerZYX(e);
        ExpectMatrixNear(Then(Then(rx, ry), rz), xyz, 1e-6f);
        ExpectMatrixNear(Then(Then(rz, ry), rx), zyx, 1e-6f);
    }
    Matrix zero;
    // A w of 21 is the code for the other order, yet the builder pays no attention to it and zero
    // angles still give the exact identity.
    zero.FromEulerXYZ(Vector(0, 0, 0, 21));
    ExpectMatrixNear(MATH_IdentityMatrix, zero, 0);
}

TEST(MathMatrix, SetRotationFromEulerKeepsTranslation) {
    // Filling with 9 shows what is written: just the three translation elements keep it. The
    // fourth column is set as FromEulerXYZ sets it.
    Matrix m;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) m.m[i][j] = 9;
    const Vector e(0.4f, -0.1f, 2.0f);
    m.SetRotationFromEuler(e);
    Matrix expected;
    expected.FromEulerXYZ(e);
    expected.m[3][0] = expected.m[3][1] = expected.m[3][2] = 9;
    ExpectMatrixNear(expected, m, 0);
}

TEST(MathMatrix, TransformsTable) {
    // The distinct entries 1 to 16 make a swapped row or column change the result.
    Matrix m;
    m.SetRows(Vector(1, 2, 3, 4), Vector(5, 6, 7, 8), Vector(9, 10, 11, 12), Vector(13, 14, 15, 16));
    const Vector v(1, -1, 2, 3);
    Vector point, pointMember, direction, directionMember, four;
    MATH_TransformPoint(&point, m, v);
    m.MulPoint(&pointMember, v);
    MATH_TransformDirection(&direction, m, v);
    m.MulDirection(&directionMember, v);
    MATH_TransformVector4(&four, m, v);
    // A direction is row 0 − row 1 + 2·row 2, so its x is 1 − 5 + 18 = 14. A point adds row 3 once
    // whatever its w, giving 14 + 13 = 27. The four-component form weights row 3 by w = 3, giving
    // 14 + 39 = 53.
    const Vector expectedDirection(1 - 5 + 18, 2 - 6 + 20, 3 - 7 + 22, 4 - 8 + 24);
    const Vector expectedPoint(14 + 13, 16 + 14, 18 + 15, 20 + 16);
    ExpectVectorNear(expectedDirection, direction, 0);
    ExpectVectorNear(expectedDirection, directionMember, 0);
    ExpectVectorNear(expectedPoint, point, 0);
    ExpectVectorNear(expectedPoint, pointMember, 0);
    ExpectVectorNear(Vector(14 + 39, 16 + 42, 18 + 45, 20 + 48), four, 0);
}

TEST(MathMatrix, InversesUndoTheMatrix) {
    // With no scale in it, this matrix is valid input for all three inverse functions, so their
    // results can be compared with each other. The scaled matrix from General goes to
    // MATH_InvertMatrix alone.
    Matrix rigid;
    rigid.FromEulerZYX(Vector(0.3f, 1.2f, -2.0f));
    rigid.SetTranslation(Vector(3, -4, 5));
    const Vector p(1.5f, 2.5f, -0.5f);

    Matrix inverse;
    MATH_InvertRigidMatrix(&inverse, rigid);
    ExpectVectorNear(p, Point(inverse, Point(rigid, p)), 1e-5f, false);
    ExpectMatrixNear(MATH_IdentityMatrix, Then(rigid, inverse), 1e-6f);

    Matrix viaTransform;
    MATH_InvertTransform(&viaTransform, rigid);
    ExpectMatrixNear(inverse, viaTransform, 1e-6f);

    Matrix general;
    MATH_InvertMatrix(&general, rigid);
    ExpectMatrixNear(inverse, general, 1e-5f);
    MATH_InvertMatrix(&general, General());
    ExpectMatrixNear(MATH_IdentityMatrix, Then(General(), general), 1e-5f);

    // In place.
    Matrix same = rigid;
    MATH_InvertRigidMatrix(&same, same);
    ExpectMatrixNear(inverse, same, 0);
    same = rigid;
    MATH_InvertTransform(&same, same);
    ExpectMatrixNear(viaTransform, same, 0);
    same = General();
    MATH_InvertMatrix(&same, same);
    ExpectMatrixNear(general, same, 0);
}

TEST(MathMatrix, TransposesWriteWhatTheyOwn) {
    const Matrix g = General();
    Matrix full;
    MATH_TransposeMatrix(&full, g);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) EXPECT_EQ(g.m[j][i], full.m[i][j]);
    // In place, each pair across the diagonal has to be read before either element is written.
    Matrix same = g;
    MATH_TransposeMatrix(&same, same);
    ExpectMatrixNear(full, same, 0);

    // The 7s show that only the upper 3×3 block is written; row 3 and column 3 of the output stay
    // as they were.
    Matrix rotation;
    for (auto& row : rotation.m)
        for (float& f : row) f = 7;
    MATH_TransposeRotation(&rotation, g);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) EXPECT_EQ(i < 3 && j < 3 ? g.m[j][i] : 7.0f, rotation.m[i][j]);
}

// The four-wide product against one worked by hand: row i of the result is
// b[i][0]·a row 0 + b[i][1]·a row 1 + b[i][2]·a row 2 + b[i][3]·a row 3.
TEST(MathMatrix, FourWideProductMatchesAHandProduct) {
    const Matrix a{{{1, 2, 0, 0}, {0, 1, 3, 0}, {4, 0, 1, 0}, {5, 6, 7, 1}}};
    const Matrix b{{{2, 0, 0, 0}, {0, 0, 1, 0}, {1, 1, 0, 0}, {0, 2, 0, 1}}};
    // Row 0: 2·(1, 2, 0, 0). Row 1: a row 2. Row 2: a rows 0 + 1.
    // Row 3: 2·(0, 1, 3, 0) + (5, 6, 7, 1).
    const Matrix expected{{{2, 4, 0, 0}, {4, 0, 1, 0}, {1, 3, 3, 0}, {5, 8, 13, 1}}};
    Matrix out;
    MATH_MatrixMultiply4(&out, a, b);
    // The small integers give exact float products and sums, so the tolerance can be 0.
    ExpectMatrixNear(expected, out, 0.0f);
    // The output may be either operand.
    Matrix inPlace = a;
    MATH_MatrixMultiply4(&inPlace, inPlace, b);
    ExpectMatrixNear(expected, inPlace, 0.0f);
    inPlace = b;
    MATH_MatrixMultiply4(&inPlace, a, inPlace);
    ExpectMatrixNear(expected, inPlace, 0.0f);
    // A general pair agrees with the plain product.
    Matrix general;
    // With rounded values the two functions may add their terms in a different order, so a small
    // difference is allowed.
    MATH_MatrixMultiply4(&out, General(), Translation(3, -2, 8));
    MATH_MatrixMultiply(&general, General(), Translation(3, -2, 8));
    ExpectMatrixNear(general, out, 1e-5f);
}

TEST(MathMatrix, Multiply3x3LeavesRowThree) {
    Matrix a = General();
    a.m[0][3] = 0.25f;  // column 3 of the axis rows takes part
    Matrix b;
    b.FromEulerXYZ(Vector(1, 2, 3));
    // The large translation of b must have no effect: it sits in row 3, which this product does
    // not use.
    b.SetTranslation(Vector(100, 100, 100));
    Matrix out;
    for (auto& row : out.m)
        for (float& f : row) f = 7;
    MATH_MatrixMultiply3x3(&out, a, b);
    Matrix full;
    // Clearing row 3 of a copy of a keeps its translation out of the full product, so rows 0 to 2
    // of that product serve as the reference. Column 3 is compared too, where the 0.25 set above
    // appears multiplied by b[i][0].
    Matrix axesOnly = a;
    axesOnly.m[3][0] = axesOnly.m[3][1] = axesOnly.m[3][2] = axesOnly.m[3][3] = 0;
    MATH_MatrixMultiply(&full, axesOnly, b);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 4; ++j) EXPECT_NEAR(full.m[i][j], out.m[i][j], 1e-5f);
    for (int j = 0; j < 4; ++j) EXPECT_EQ(7.0f, out.m[3][j]);
}

TEST(MathMatrix, ScalingTable) {
    Matrix base;
    base.SetRows(Vector(1, 2, 3, 4), Vector(5, 6, 7, 8), Vector(9, 10, 11, 12), Vector(13, 14, 15, 16));
    // The w of 5 must be ignored by all the scaling methods used here.
    const Vector s(2, 3, 4, 5);
    Matrix rows = base, columns = base, all;
    rows.ScaleRows(s);
    columns.ScaleColumns(s);
    MATH_ScaleMatrix(&all, base, 0.5f);
    const float k[3] = {2, 3, 4};
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            // Only the upper 3×3 block is scaled, by row or by column. Element [1][0] is 5, so
            // ScaleRows makes it 5·3 = 15 and ScaleColumns 5·2 = 10. MATH_ScaleMatrix multiplies
            // all 16 elements, the last one included.
            const bool axis = i < 3 && j < 3;
            EXPECT_EQ(axis ? base.m[i][j] * k[i] : base.m[i][j], rows.m[i][j]);
            EXPECT_EQ(axis ? base.m[i][j] * k[j] : base.m[i][j], columns.m[i][j]);
            EXPECT_EQ(base.m[i][j] * 0.5f, all.m[i][j]);
        }
    }
    Matrix scale;
    scale.FromScale(s);
    ExpectVectorNear(Vector(2, 3, 4, 1), Vector(scale.m[0][0], scale.m[1][1], scale.m[2][2], scale.m[3][3]), 0);
}

TEST(MathMatrix, RowSettersKeepTheFourthColumn) {
    Matrix m;
    // The w values 4, 8, 12 and 16 are dropped, and the fourth column is written as 0, 0, 0, 1.
    m.SetRowsAffine(Vector(1, 2, 3, 4), Vector(5, 6, 7, 8), Vector(9, 10, 11, 12), Vector(13, 14, 15, 16));
    ExpectVectorNear(Vector(1, 2, 3, 0), m.Row(0), 0);
    ExpectVectorNear(Vector(13, 14, 15, 1), m.Row(3), 0);
    // The single-row setters, unlike the call above, do not write the fourth column, so the 5s
    // have to survive while the w values passed in are dropped.
    m.m[0][3] = m.m[1][3] = m.m[2][3] = m.m[3][3] = 5;
    m.SetRow0(Vector(-1, -2, -3, -4));
    m.SetRow1(Vector(-5, -6, -7, -8));
    m.SetRow2(Vector(-9, -10, -11, -12));
    m.SetTranslation(Vector(-13, -14, -15, -16));
    ExpectVectorNear(Vector(-1, -2, -3, 5), m.Row(0), 0);
    ExpectVectorNear(Vector(-5, -6, -7, 5), m.Row(1), 0);
    ExpectVectorNear(Vector(-9, -10, -11, 5), m.Row(2), 0);
    ExpectVectorNear(Vector(-13, -14, -15, 5), m.Row(3), 0);

    // The matrix still holds the old translation and the 5s. Getting the exact identity proves
    // that this function resets row 3 and the fourth column, and ignores the 9s.
    MATH_SetMatrixRows(&m, Vector(1, 0, 0, 9), Vector(0, 1, 0, 9), Vector(0, 0, 1, 9));
    ExpectMatrixNear(MATH_IdentityMatrix, m, 0);
    Matrix t = Translation(1, 2, 3);
    ExpectVectorNear(Vector(1, 2, 3, 1), t.Row(3), 0);
}

TEST(MathMatrix, LerpMatrixWeightsTheSecond) {
    Matrix a, b;
    a.SetRows(Vector(1, 0, 0, 5), Vector(0, 1, 0, 5), Vector(0, 0, 1, 5), Vector(0, 0, 0, 5));
    b.SetRows(Vector(3, 0, 0, 7), Vector(0, 5, 0, 7), Vector(0, 0, 9, 7), Vector(4, 8, 12, 7));
    Matrix out;
    // Each element is a + 0.25·(b − a): the diagonal gives 1 + 0.25·2 = 1.5, 1 + 0.25·4 = 2 and 1
    // + 0.25·8 = 3. The fourth column is not blended, which would give 5.5, but set to 0, 0, 0, 1.
    MATH_LerpMatrix(a, b, &out, 0.25f);
    ExpectVectorNear(Vector(1.5f, 0, 0, 0), out.Row(0), 0);
    ExpectVectorNear(Vector(0, 2, 0, 0), out.Row(1), 0);
    ExpectVectorNear(Vector(0, 0, 3, 0), out.Row(2), 0);
    ExpectVectorNear(Vector(1, 2, 3, 1), out.Row(3), 0);
}

TEST(MathMatrix, TranslationsAlongAxes) {
    Matrix m;
    m.FromEulerXYZ(Vector(0, 0, kHalfTurn));
    m.SetTranslation(Vector(10, 20, 30));
    // The offset is measured along the matrix's own axes: one times row 0, which is (0, 1, 0),
    // plus twice row 2, (0, 0, 1). This takes (10, 20, 30) to (10, 21, 32).
    m.TranslateLocal(Vector(1, 0, 2));  // local x is world +y
    ExpectVectorNear(Vector(10, 21, 32, 1), m.Row(3), 1e-5f);

    Matrix basis;
    basis.FromEulerXYZ(Vector(kHalfTurn, 0, 0));  // y goes to +z
    // The vector is rotated by the basis, not by m, and then scaled by 3, so y becomes +z and 32
    // grows to 35. Its w of 99 must not reach row 3.
    m.TranslateByRotated(basis, Vector(0, 1, 0, 99), 3);
    ExpectVectorNear(Vector(10, 21, 35, 1), m.Row(3), 1e-5f);
}

TEST(MathMatrix, FromRotationVector) {
    Matrix m;
    // The direction of the vector is the axis and its length the angle in radians.
    m.FromRotationVector(Vector(0, 0, kHalfTurn));
    ExpectMatrixNear(Elementary('z', kHalfTurn), m, 1e-6f);
    // Half a turn about y takes x to −x.
    m.FromRotationVector(Vector(0, 2 * kHalfTurn, 0));
    ExpectVectorNear(Vector(-1, 0, 0), Point(m, Vector(1, 0, 0)), 1e-6f, false);
    // A length this close to zero, or zero itself, gives no usable axis to divide by, so the exact
    // identity is expected and not NaN.
    m.FromRotationVector(Vector(1e-9f, 0, 0));
    ExpectMatrixNear(MATH_IdentityMatrix, m, 0);
    m.FromRotationVector(Vector(0, 0, 0));
    ExpectMatrixNear(MATH_IdentityMatrix, m, 0);
}

TEST(MathMatrix, IsFiniteLooksAtAllSixteen) {
    Matrix m = MATH_IdentityMatrix;
    EXPECT_TRUE(m.IsFinite());
    for (int k = 0; k < 16; ++k) {
        // Starting again from the identity leaves one NaN at a time, so each element has to be
        // noticed on its own; k = 7, for example, puts it in m[1][3]. An element the check skipped
        // would fail with its index in the message.
        m = MATH_IdentityMatrix;
        m.m[k / 4][k % 4] = std::numeric_limits<float>::quiet_NaN();
        EXPECT_FALSE(m.IsFinite()) << k;
    }
}

}  // namespace
