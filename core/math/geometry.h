#pragma once
#include "core/math/matrix.h"
#include "core/math/quaternion.h"

// Planes are n·x = d with n of unit length.

// p − (p·n − d)·n; out.w = p.w.
void MATH_ProjectPointOntoPlane(Vector* out, const Vector& n, float d, const Vector& p);
// Where the segment a-b crosses the plane: false when the segment is parallel
// to it (even lying in it) or misses it; otherwise x, y, z of out and true.
bool MATH_IntersectSegmentPlane(Vector* out, const Vector& a, const Vector& b, const Vector& n, float d);
// The point of segment a-b nearest p and its parameter t along a→b (0 for a
// segment of zero length). At or before a out is the whole of a, at or past
// b the whole of b, else x, y, z of a + t·(b − a).
float MATH_ClosestPointOnSegment(Vector* out, const Vector& a, const Vector& b, const Vector& p);
float MATH_DistancePointSegment(const Vector& a, const Vector& b, const Vector& p);
// to − from expressed in m's axes; w = 0.
void MATH_ToLocalDirection(const Matrix& m, const Vector& from, const Vector& to, Vector* out);
// (v × A) · (v × B), both without row 3.
float MATH_DotTransformedDirections(const Matrix& a, const Matrix& b, const Vector& v);
// Two-segment reach root → joint → end toward target: bend turns the lower
// segment about (upper × lower) so the chain spans |target − root|; swing then
// turns the bent chain onto the target. hint picks the bending plane when the
// chain is straight. Both are world-space rotations.
void MATH_SolveTwoBoneChain(const Vector& root, const Vector& joint, const Vector& end, const Vector& target,
                            const Vector& hint, Quaternion* swing, Quaternion* bend);
