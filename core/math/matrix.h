#pragma once
#include <cmath>
#include <type_traits>

#include "core/math/quaternion.h"
#include "core/math/vector.h"

// Four rows of four floats on a 16-byte boundary. Rows 0 to 2 are the x, y and
// z axes, row 3 the translation; an affine matrix has (0, 0, 0, 1) in column 3.
// Points are row vectors: p × M = p.x·row0 + p.y·row1 + p.z·row2 + row3.
struct alignas(16) Matrix {
    float m[4][4];

    Vector Row(int i) const { return Vector(m[i][0], m[i][1], m[i][2], m[i][3]); }

    void SetIdentity();
    void Copy(const Matrix& source) { *this = source; }
    void SetRows(const Vector& r0, const Vector& r1, const Vector& r2, const Vector& r3);
    // The same with column 3 forced to (0, 0, 0, 1).
    void SetRowsAffine(const Vector& r0, const Vector& r1, const Vector& r2, const Vector& r3);
    // x, y, z of one row; its fourth component is kept.
    void SetRow0(const Vector& v);
    void SetRow1(const Vector& v);
    void SetRow2(const Vector& v);
    void SetTranslation(const Vector& t) {
        m[3][0] = t.x;
        m[3][1] = t.y;
        m[3][2] = t.z;
    }

    void FromTranslation(const Vector& t);
    // Diagonal (s.x, s.y, s.z, 1).
    void FromScale(const Vector& s);
    void FromQuaternion(const Quaternion& q);
    void FromQuaternionTranslation(const Quaternion& q, const Vector& t);
    // The rotation of a rotation vector; angles of 1e-8 or less give the identity.
    void FromRotationVector(const Vector& v);
    // Rx × Ry × Rz (x applies first), zero translation.
    void FromEulerXYZ(const Vector& e);
    // The nine values of FromEulerXYZ written over the axis rows; column 3 of
    // the axes cleared, m33 = 1, translation kept.
    void SetRotationFromEuler(const Vector& e);
    // Rz × Ry × Rx (z applies first), zero translation.
    void FromEulerZYX(const Vector& e);

    // M := M × R for an elementary rotation given by its sine and cosine; all
    // four rows, translation included.
    void RotateXSinCos(float s, float c);
    void RotateYSinCos(float s, float c);
    void RotateZSinCos(float s, float c);
    void RotateX(float angle);
    void RotateY(float angle);
    void RotateZ(float angle);
    // Axis rows 0, 1, 2 (x, y, z only) times s.x, s.y, s.z.
    void ScaleRows(const Vector& s);
    // Columns 0, 1, 2 of the axis rows times s.x, s.y, s.z.
    void ScaleColumns(const Vector& s) {
        const float k[3] = {s.x, s.y, s.z};
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) m[i][j] *= k[j];
    }
    // row3 += v.x·row0 + v.y·row1 + v.z·row2, all four columns.
    void TranslateLocal(const Vector& v);
    // Translation (x, y, z) += (v × basis without row 3)·s.
    void TranslateByRotated(const Matrix& basis, const Vector& v, float s);

    // p × M with row 3 (the w of p is ignored).
    void MulPoint(Vector* out, const Vector& p) const;
    // v × M without row 3.
    void MulDirection(Vector* out, const Vector& v) const;

    bool IsFinite() const;
};
static_assert(sizeof(Matrix) == 64);
static_assert(alignof(Matrix) == 16);
static_assert(std::is_trivially_copyable_v<Matrix>);

// Posing builds one of these per segment per frame: they are defined here so
// that callers in any file get them inlined.
inline void Matrix::FromQuaternion(const Quaternion& q) {
    const float x = q.x, y = q.y, z = q.z, w = q.w;
    m[0][0] = 1.0f - 2.0f * (y * y + z * z);
    m[0][1] = 2.0f * (x * y + z * w);
    m[0][2] = 2.0f * (x * z - y * w);
    m[0][3] = 0.0f;
    m[1][0] = 2.0f * (x * y - z * w);
    m[1][1] = 1.0f - 2.0f * (x * x + z * z);
    m[1][2] = 2.0f * (y * z + x * w);
    m[1][3] = 0.0f;
    m[2][0] = 2.0f * (x * z + y * w);
    m[2][1] = 2.0f * (y * z - x * w);
    m[2][2] = 1.0f - 2.0f * (x * x + y * y);
    m[2][3] = 0.0f;
    m[3][0] = 0.0f;
    m[3][1] = 0.0f;
    m[3][2] = 0.0f;
    m[3][3] = 1.0f;
}

inline void Matrix::FromRotationVector(const Vector& v) {
    const float angle = v.Length();
    const float half = 0.5f * angle;
    const float k = std::fabs(angle) <= 1e-8f ? 0.0f : std::sin(half) / angle;
    FromQuaternion(Quaternion(v.x * k, v.y * k, v.z * k, std::cos(half)));
}

// Shared constant: the identity matrix.
inline constexpr Matrix MATH_IdentityMatrix{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};

// Axis rows from three vectors, column 3 (0, 0, 0, 1), zero translation.
void MATH_SetMatrixRows(Matrix* m, const Vector& r0, const Vector& r1, const Vector& r2);
// All sixteen times s.
void MATH_ScaleMatrix(Matrix* out, const Matrix& m, float s);
// out = B × A: B applies first. out may be A or B.
inline void MATH_MatrixMultiply(Matrix* out, const Matrix& a, const Matrix& b) {
    Matrix r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r.m[i][j] = b.m[i][0] * a.m[0][j] + b.m[i][1] * a.m[1][j] + b.m[i][2] * a.m[2][j] + b.m[i][3] * a.m[3][j];
    *out = r;
}
// Rows 0 to 2 of B × A over the axis rows of A (all four columns); row 3 of
// out is not written.
void MATH_MatrixMultiply3x3(Matrix* out, const Matrix& a, const Matrix& b);
void MATH_TransformPoint(Vector* out, const Matrix& m, const Vector& p);
void MATH_TransformDirection(Vector* out, const Matrix& m, const Vector& v);
// v.x·row0 + v.y·row1 + v.z·row2 + v.w·row3.
void MATH_TransformVector4(Vector* out, const Matrix& m, const Vector& v);
// Full transpose; out may be m.
void MATH_TransposeMatrix(Matrix* out, const Matrix& m);
// x, y, z of out's rows 0 to 2 = the transposed 3 by 3 of m; nothing else written.
void MATH_TransposeRotation(Matrix* out, const Matrix& m);
// Inverse of rotation plus translation; the axis rows must be orthonormal.
void MATH_InvertRigidMatrix(Matrix* out, const Matrix& m);
// Column j of the 3 by 3 divided by the length of axis row j, then transposed,
// with the matching translation. Equals MATH_InvertRigidMatrix without scale;
// with scale the result is not the inverse.
void MATH_InvertTransform(Matrix* out, const Matrix& m);
// General inverse by cofactors. No singularity test: the caller ensures the
// determinant is not zero.
void MATH_InvertMatrix(Matrix* out, const Matrix& m);
// Axis rows and translation (x, y, z) = (1 − t)·a + t·b, column 3 (0, 0, 0, 1);
// not re-orthonormalised.
void MATH_LerpMatrix(const Matrix& a, const Matrix& b, Matrix* out, float t);
