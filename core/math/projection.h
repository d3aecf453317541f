#pragma once
#include "core/math/matrix.h"

// One process-wide current matrix (initially the identity) and one projection
// distance (initially 512) map points onto the 512 by 448 virtual screen.
void MATH_SetCurrentMatrix(const Matrix& m);
const Matrix& MATH_GetCurrentMatrix();
void MATH_SetProjectionDistance(float d);
float MATH_GetProjectionDistance();

// x, y, z of p × current matrix; out.w is not touched. Returns out.
Vector* MATH_TransformByCurrentMatrix(Vector* out, const Vector& p);
void MATH_TransformXYZByCurrentMatrix(Vector* out, float x, float y, float z);
// With q = p × current: (d·q.x/q.z + 256, d·q.y/q.z + 224, q.z). When q.z is 0
// only out.z is written and the answer is false.
bool MATH_ProjectToScreen(const Vector& p, Vector* out);
// With q = p × current: when q.z ≥ 16, (2·d·q.x/(512·q.z), 2·d·q.y/(448·q.z),
// q.z) and true; nearer (or behind) q itself and false.
bool MATH_ProjectPointNormalized(Vector* out, float x, float y, float z);
bool MATH_ProjectVectorNormalized(Vector* out, const Vector& p);
