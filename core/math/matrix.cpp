/*
 * Builds, combines, applies and inverts row-vector matrices. Most products reduce to Combine3, the
 * weighted sum of the three axis rows; callers add row 3 on top when translation should count.
 * Functions whose output could overlap an input either gather the result in locals first or work
 * strictly element by element. The in-place Rotate methods multiply on the right, so the order of
 * calls is the order in which a point meets the rotations.
 */
#include "core/math/matrix.h"
#include "core/math/matrix_simd.h"

#include <xmmintrin.h>

#include <cmath>
#include <cstring>

#include "core/math/quaternion.h"

namespace {

// x·r0 + y·r1 + z·r2 over all four columns.
Vector Combine3(const Matrix& m, float x, float y, float z) {
    // Row 3 is never read, so translation is left to the caller. The fourth column is summed too:
    // for an affine matrix it gives w = 0, which becomes 1 once a caller adds m[3][3].
    const float(&r)[4][4] = m.m;
    return Vector(x * r[0][0] + y * r[1][0] + z * r[2][0], x * r[0][1] + y * r[1][1] + z * r[2][1],
                  x * r[0][2] + y * r[1][2] + z * r[2][2], x * r[0][3] + y * r[1][3] + z * r[2][3]);
}

// Leaves row[3] alone. SetRow0 to SetRow2 depend on that, and so do the From methods that set up
// column 3 before writing a translation.
void SetXYZ(float* row, const Vector& v) {
    row[0] = v.x;
    row[1] = v.y;
    row[2] = v.z;
}

void SetRow4(float* row, const Vector& v) {
    row[0] = v.x;
    row[1] = v.y;
    row[2] = v.z;
    row[3] = v.w;
}

// The rotation values shared by FromEulerXYZ and SetRotationFromEuler.
void EulerXYZRows(const Vector& e, float r[3][3]) {
    const float sx = std::sin(e.x), cx = std::cos(e.x);
    const float sy = std::sin(e.y), cy = std::cos(e.y);
    const float sz = std::sin(e.z), cz = std::cos(e.z);
    // With e = (0, 0, 90°) row 0 becomes (0, 1, 0) and row 1 (-1, 0, 0): a positive z angle turns
    // x towards y.
    r[0][0] = cy * cz;
    r[0][1] = cy * sz;
    r[0][2] = -sy;
    r[1][0] = sx * sy * cz - cx * sz;
    r[1][1] = sx * sy * sz + cx * cz;
    r[1][2] = sx * cy;
    r[2][0] = cx * sy * cz + sx * sz;
    r[2][1] = cx * sy * sz - sx * cz;
    r[2][2] = cx * cy;
}

}  // namespace

void Matrix::SetIdentity() {
    *this = MATH_IdentityMatrix;
}

void Matrix::SetRows(const Vector& r0, const Vector& r1, const Vector& r2, const Vector& r3) {
    SetRow4(m[0], r0);
    SetRow4(m[1], r1);
    SetRow4(m[2], r2);
    SetRow4(m[3], r3);
}

void Matrix::SetRowsAffine(const Vector& r0, const Vector& r1, const Vector& r2, const Vector& r3) {
    SetRows(r0, r1, r2, r3);
    // Written after SetRows, so whatever w the four vectors carry is discarded. MATH_SetMatrixRows
    // relies on this to get m[3][3] = 1 from a zero vector.
    m[0][3] = 0.0f;
    m[1][3] = 0.0f;
    m[2][3] = 0.0f;
    m[3][3] = 1.0f;
}

void Matrix::SetRow0(const Vector& v) {
    SetXYZ(m[0], v);
}

void Matrix::SetRow1(const Vector& v) {
    SetXYZ(m[1], v);
}

void Matrix::SetRow2(const Vector& v) {
    SetXYZ(m[2], v);
}

void Matrix::FromTranslation(const Vector& t) {
    SetIdentity();
    SetXYZ(m[3], t);
}

void Matrix::FromScale(const Vector& s) {
    SetIdentity();
    m[0][0] = s.x;
    m[1][1] = s.y;
    m[2][2] = s.z;
}

void Matrix::FromQuaternionTranslation(const Quaternion& q, const Vector& t) {
    FromQuaternion(q);
    // Must follow FromQuaternion, which clears row 3.
    SetXYZ(m[3], t);
}

void Matrix::FromEulerXYZ(const Vector& e) {
    // Skips the trigonometry and yields the exact identity; the general path would store -0 in
    // m[0][2] for angles of +0.
    if (e.x == 0.0f && e.y == 0.0f && e.z == 0.0f) {
        SetIdentity();
        return;
    }
    float r[3][3];
    EulerXYZRows(e, r);
    *this = MATH_IdentityMatrix;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) m[i][j] = r[i][j];
}

void Matrix::SetRotationFromEuler(const Vector& e) {
    float r[3][3];
    EulerXYZRows(e, r);
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) m[i][j] = r[i][j];
        m[i][3] = 0.0f;
    }
    m[3][3] = 1.0f;
}

void Matrix::FromEulerZYX(const Vector& e) {
    // Each step multiplies on the right of what is already there, so calling z, y, x in this order
    // produces Rz × Ry × Rx. Reordering the calls gives a different rotation.
    SetIdentity();
    RotateZSinCos(std::sin(e.z), std::cos(e.z));
    RotateYSinCos(std::sin(e.y), std::cos(e.y));
    RotateXSinCos(std::sin(e.x), std::cos(e.x));
}

void Matrix::RotateXSinCos(float s, float c) {
    for (float* r : m) {
        // Both old values are saved because the second assignment still needs the r[1] that the
        // first one overwrites. With s = 1, c = 0 the row (0, 1, 0) becomes (0, 0, 1), so y turns
        // towards z. Row 3 is turned as well, which swings the translation around the origin.
        const float b = r[1], d = r[2];
        r[1] = b * c - d * s;
        r[2] = b * s + d * c;
    }
}

void Matrix::RotateYSinCos(float s, float c) {
    for (float* r : m) {
        // The signs are mirrored compared with the x and z versions because a positive y angle
        // turns z towards x: (0, 0, 1) with s = 1, c = 0 becomes (1, 0, 0).
        const float a = r[0], d = r[2];
        r[0] = a * c + d * s;
        r[2] = d * c - a * s;
    }
}

void Matrix::RotateZSinCos(float s, float c) {
    for (float* r : m) {
        const float a = r[0], b = r[1];
        r[0] = a * c - b * s;
        r[1] = a * s + b * c;
    }
}

void Matrix::RotateX(float angle) {
    RotateXSinCos(std::sin(angle), std::cos(angle));
}

void Matrix::RotateY(float angle) {
    RotateYSinCos(std::sin(angle), std::cos(angle));
}

void Matrix::RotateZ(float angle) {
    RotateZSinCos(std::sin(angle), std::cos(angle));
}

// Same as putting a scale in front of the matrix: points are scaled along the local axes before
// they are rotated, and the translation does not change.
void Matrix::ScaleRows(const Vector& s) {
    const float k[3] = {s.x, s.y, s.z};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) m[i][j] *= k[i];
}

void Matrix::TranslateLocal(const Vector& v) {
    // The offset is measured along the matrix's own axes. If row 0 is (0, 1, 0), then v = (2, 0,
    // 0) moves the translation by 2 along y. The w sum adds 0 for an affine matrix.
    const Vector d = Combine3(*this, v.x, v.y, v.z);
    m[3][0] += d.x;
    m[3][1] += d.y;
    m[3][2] += d.z;
    m[3][3] += d.w;
}

void Matrix::TranslateByRotated(const Matrix& basis, const Vector& v, float s) {
    // The basis may be this same matrix, since Combine3 reads only rows 0 to 2 and finishes before
    // row 3 changes.
    const Vector d = Combine3(basis, v.x, v.y, v.z);
    m[3][0] += d.x * s;
    m[3][1] += d.y * s;
    m[3][2] += d.z * s;
}

void Matrix::MulPoint(Vector* out, const Vector& p) const {
    MATH_TransformPoint(out, *this, p);
}

void Matrix::MulDirection(Vector* out, const Vector& v) const {
    MATH_TransformDirection(out, *this, v);
}

bool Matrix::IsFinite() const {
    // Covers all sixteen values, so one NaN or infinity in column 3 is enough to fail.
    for (const float* r : m)
        for (int j = 0; j < 4; ++j)
            if (!std::isfinite(r[j])) return false;
    return true;
}

void MATH_SetMatrixRows(Matrix* m, const Vector& r0, const Vector& r1, const Vector& r2) {
    m->SetRowsAffine(r0, r1, r2, MATH_VectorZero);
}

void MATH_ScaleMatrix(Matrix* out, const Matrix& m, float s) {
    // m[3][3] is scaled too, so an affine input stops being affine unless s is 1.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) out->m[i][j] = m.m[i][j] * s;
}

void MATH_MatrixMultiply4(Matrix* out, const Matrix& a, const Matrix& b) {
    // All of A sits in registers and the products wait in rows until B has been read completely;
    // storing earlier would corrupt the inputs when out is A or B.
    const __m128 a0 = _mm_loadu_ps(a.m[0]), a1 = _mm_loadu_ps(a.m[1]), a2 = _mm_loadu_ps(a.m[2]),
                 a3 = _mm_loadu_ps(a.m[3]);
    __m128 rows[4];
    for (int i = 0; i < 4; ++i) {
        const float* r = b.m[i];
        // Row i of the result is B's row i used as weights on A's four rows. The sums are paired
        // as (0 + 1) + (2 + 3), while MATH_MatrixMultiply adds from left to right, so the last
        // bits of the two can differ.
        rows[i] = _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(r[0]), a0), _mm_mul_ps(_mm_set1_ps(r[1]), a1)),
                             _mm_add_ps(_mm_mul_ps(_mm_set1_ps(r[2]), a2), _mm_mul_ps(_mm_set1_ps(r[3]), a3)));
    }
    for (int i = 0; i < 4; ++i) _mm_storeu_ps(out->m[i], rows[i]);
}

void MATH_MatrixMultiply3x3(Matrix* out, const Matrix& a, const Matrix& b) {
    Vector rows[3];
    // B's column 3 is ignored, while column 3 of the result comes from A's axis rows. Buffering
    // the rows lets out be A or B.
    for (int i = 0; i < 3; ++i) rows[i] = Combine3(a, b.m[i][0], b.m[i][1], b.m[i][2]);
    for (int i = 0; i < 3; ++i) SetRow4(out->m[i], rows[i]);
}

void MATH_TransformPoint(Vector* out, const Matrix& m, const Vector& p) {
    // Treats p.w as 1. The result's w is stored but never divided by, so a projective matrix needs
    // that step from the caller.
    Vector r = Combine3(m, p.x, p.y, p.z);
    r.x += m.m[3][0];
    r.y += m.m[3][1];
    r.z += m.m[3][2];
    r.w += m.m[3][3];
    *out = r;
}

void MATH_TransformDirection(Vector* out, const Matrix& m, const Vector& v) {
    *out = Combine3(m, v.x, v.y, v.z);
}

void MATH_TransformVector4(Vector* out, const Matrix& m, const Vector& v) {
    Vector r = Combine3(m, v.x, v.y, v.z);
    // The weight v.w decides how much translation counts: 1 matches MATH_TransformPoint, 0 matches
    // MATH_TransformDirection.
    r.x += v.w * m.m[3][0];
    r.y += v.w * m.m[3][1];
    r.z += v.w * m.m[3][2];
    r.w += v.w * m.m[3][3];
    *out = r;
}

void MATH_TransposeMatrix(Matrix* out, const Matrix& m) {
    Matrix r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) r.m[i][j] = m.m[j][i];
    *out = r;
}

void MATH_TransposeRotation(Matrix* out, const Matrix& m) {
    // The temporary allows out to be m; transposing directly would overwrite m[0][1] before it is
    // read for the mirrored element.
    float r[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) r[i][j] = m.m[j][i];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) out->m[i][j] = r[i][j];
}

void MATH_InvertRigidMatrix(Matrix* out, const Matrix& m) {
    Matrix r = MATH_IdentityMatrix;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) r.m[i][j] = m.m[j][i];
    const Vector t = m.Row(3);
    // Undoes the translation in the rotated frame, as minus the dot product of t with each axis
    // row. With rows (0, 1, 0), (-1, 0, 0) and t = (5, 0, 0) the new row 3 is (0, 5, 0), and t
    // then maps back to the origin.
    for (int i = 0; i < 3; ++i) r.m[3][i] = -(t.x * m.m[i][0] + t.y * m.m[i][1] + t.z * m.m[i][2]);
    *out = r;
}

void MATH_InvertTransform(Matrix* out, const Matrix& m) {
    float length[3];
    // Every axis row needs a nonzero length, because the lengths are used as divisors below.
    for (int i = 0; i < 3; ++i)
        length[i] = std::sqrt(m.m[i][0] * m.m[i][0] + m.m[i][1] * m.m[i][1] + m.m[i][2] * m.m[i][2]);
    Matrix r = MATH_IdentityMatrix;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) r.m[i][j] = m.m[j][i] / length[i];
    const Vector t = m.Row(3);
    // Uses the already divided entries of r, not those of m, so t lands on the origin whatever the
    // axis lengths are.
    for (int j = 0; j < 3; ++j) r.m[3][j] = -(t.x * r.m[0][j] + t.y * r.m[1][j] + t.z * r.m[2][j]);
    *out = r;
}

void MATH_InvertMatrix(Matrix* out, const Matrix& source) {
    float m[16], inv[16];
    // Flattened so that element (row, column) is m[4 * row + column]. Working from the copy lets
    // out be the source.
    std::memcpy(m, source.m, sizeof(m));
    // inv first receives the adjugate, the cofactors already transposed: inv[4] belongs to m[1],
    // inv[1] to m[4].
    inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] +
             m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
    inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] - m[8] * m[7] * m[14] -
             m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
    inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] +
             m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
    inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] - m[8] * m[6] * m[13] -
              m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
    inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] - m[9] * m[3] * m[14] -
             m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
    inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] +
             m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
    inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] -
             m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
    inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] +
              m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
    inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] +
             m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
    inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] -
             m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
    inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] +
              m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
    inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] -
              m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
    inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] -
             m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
    inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] +
             m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
    inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] -
              m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
    inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] + m[8] * m[1] * m[6] -
              m[8] * m[2] * m[5];
    // Expands along the first row, reusing the four cofactors in inv[0], inv[4], inv[8] and
    // inv[12]. For diagonal (2, 4, 5, 1), inv[0] is 20 and the determinant 40, so the first
    // element ends as 0.5.
    const float determinant = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
    for (float& value : inv) value /= determinant;
    std::memcpy(out->m, inv, sizeof(inv));
}

void MATH_LerpMatrix(const Matrix& a, const Matrix& b, Matrix* out, float t) {
    const float u = 1.0f - t;
    for (int i = 0; i < 4; ++i) {
        // Elements are blended independently, so out may be a or b, and t outside 0 to 1
        // extrapolates. Axes can shrink on the way: halfway between (1, 0, 0) and (0, 1, 0) lies
        // (0.5, 0.5, 0), of length about 0.71.
        for (int j = 0; j < 3; ++j) out->m[i][j] = u * a.m[i][j] + t * b.m[i][j];
        out->m[i][3] = i == 3 ? 1.0f : 0.0f;
    }
}
