/*
 * Casts rays and moving spheres against spheres, boxes, capsules and triangles, and finds the
 * closest point of a box. In the casts, t carries the longest allowed travel in and the hit out,
 * both as multiples of the motion vector, which need not be unit length. They return 0 for a miss,
 * 1 for a hit and 2 for a start that already touches or overlaps; the normal has a meaning only
 * with 1. Sphere sweeps become ray casts against a shape grown by the radius, and oriented boxes
 * are solved in their own frame by the axis-aligned versions.
 */
#include "physics/shape_queries.h"

#include <algorithm>
#include <cmath>

#include "physics/vector_ops.h"

namespace {

// A zero vector comes back unchanged instead of being divided by zero.
Vector Unit(const Vector& v) {
    const float l = sqrtf(PHYS_LengthSquared(v));
    return l > 0.0f ? PHYS_Scale(v, 1.0f / l) : v;
}

// Into and out of the box's frame: the rotation's rows are its axes.
Vector ToBox(const CollisionBox& box, const Vector& v) {
    return Vector(PHYS_Dot(v, Vector(box.rotation.m[0][0], box.rotation.m[0][1], box.rotation.m[0][2])),
                  PHYS_Dot(v, Vector(box.rotation.m[1][0], box.rotation.m[1][1], box.rotation.m[1][2])),
                  PHYS_Dot(v, Vector(box.rotation.m[2][0], box.rotation.m[2][1], box.rotation.m[2][2])));
}

// Multiplies by the transpose, which undoes ToBox only while the rows stay perpendicular and of
// unit length.
Vector FromBox(const CollisionBox& box, const Vector& v) {
    const Matrix& r = box.rotation;
    return Vector(v.x * r.m[0][0] + v.y * r.m[1][0] + v.z * r.m[2][0],
                  v.x * r.m[0][1] + v.y * r.m[1][1] + v.z * r.m[2][1],
                  v.x * r.m[0][2] + v.y * r.m[1][2] + v.z * r.m[2][2]);
}

void SetAxis(Vector* v, int k, float value) {
    (k == 0 ? v->x : k == 1 ? v->y : v->z) = value;
}

// A corner of the box chosen by bits: max on the axes whose bit is set.
Vector Corner(const Vector& min, const Vector& max, int bits) {
    return Vector(bits & 1 ? max.x : min.x, bits & 2 ? max.y : min.y, bits & 4 ? max.z : min.z);
}

}  // namespace

int32_t COLL_RaySphere(float* t, Vector* normal, const Vector& o, const Vector& d, const Vector& centre, float radius) {
    const Vector m = PHYS_Sub(o, centre);
    const float c = PHYS_Dot(m, m) - radius * radius;
    // Starting strictly inside returns 2 with t left as it was.
    if (c < 0.0f) return 2;
    const float b = PHYS_Dot(m, d), a = PHYS_Dot(d, d);
    const float disc = b * b - a * c;
    if (disc < 0.0f || a == 0.0f) return 0;
    // The smaller root is the entry point. With o.x = -5, d.x = 10 and radius 1 at the origin, c =
    // 24, b = -50, a = 100 and disc = 100, so s = (50 - 10) / 100 = 0.4, which is x = -1.
    const float s = (-b - sqrtf(disc)) / a;
    if (!(s >= 0.0f && s <= *t)) return 0;
    *t = s;
    *normal = Unit(PHYS_Add(m, PHYS_Scale(d, s)));
    return 1;
}

int32_t COLL_RayAabb(float* t, Vector* normal, const Vector& o, const Vector& d, const Vector& min, const Vector& max) {
    // The ray is inside the box between tnear and tfar; each axis can only narrow that span, and
    // an empty span is a miss.
    float tnear = 0.0f, tfar = *t;
    Vector hitNormal(0.0f, 0.0f, 0.0f);
    for (int k = 0; k < 3; ++k) {
        const float dk = PHYS_Axis(d, k), ok = PHYS_Axis(o, k);
        if (dk != 0.0f) {
            float t1 = (PHYS_Axis(min, k) - ok) / dk, t2 = (PHYS_Axis(max, k) - ok) / dk;
            // Entry through the min face gives a normal towards negative; the swap below means the
            // ray enters through the max face.
            float sign = -1.0f;
            if (t1 > t2) {
                std::swap(t1, t2);
                sign = 1.0f;
            }
            // The comparison is strict, so when two faces are entered at the same time the earlier
            // axis keeps the normal.
            if (t1 > tnear) {
                tnear = t1;
                hitNormal = Vector(0.0f, 0.0f, 0.0f);
                SetAxis(&hitNormal, k, sign);
            }
            tfar = std::min(tfar, t2);
            if (tnear > tfar || tfar < 0.0f) return 0;
        } else if (ok < PHYS_Axis(min, k) || ok > PHYS_Axis(max, k)) {
            return 0;
        }
    }
    *t = tnear;
    // No face was entered after the start, so the ray began in the box or on its surface.
    if (tnear <= 0.0f) return 2;
    *normal = hitNormal;
    return 1;
}

int32_t COLL_RayBox(float* t, Vector* normal, const Vector& o, const Vector& d, const CollisionBox& box) {
    const Vector h = box.halfExtents;
    Vector local;
    const int32_t r = COLL_RayAabb(t, &local, ToBox(box, PHYS_Sub(o, box.centre)), ToBox(box, d), PHYS_Neg(h), h);
    if (r == 1) *normal = FromBox(box, local);
    return r;
}

int32_t COLL_RayCapsule(float* t, Vector* normal, const Vector& o, const Vector& d, const Vector& a, const Vector& b,
                        float radius) {
    const Vector axis = PHYS_Sub(b, a);
    const float len = sqrtf(PHYS_LengthSquared(axis));
    // For a capsule of no length any unit axis will do, since the ends coincide and the shape is a
    // sphere.
    const Vector u = len > 0.0f ? PHYS_Scale(axis, 1.0f / len) : Vector(1.0f, 0.0f, 0.0f);
    const Vector m = PHYS_Sub(o, a);
    const float md = PHYS_Dot(m, u), nd = PHYS_Dot(d, u), tmax = *t;
    const float r = radius;
    // Start and end both lie beyond the same cap, so nothing between them can touch.
    if ((md < -r && md + nd * tmax < -r) || (md > len + r && md + nd * tmax > len + r)) return 0;
    // Squared distance of the start from the endless axis line, less the squared radius: negative
    // means inside the endless cylinder.
    const float k = PHYS_Dot(m, m) - md * md - r * r;
    if (k < 0.0f) {
        const float s = std::clamp(md, 0.0f, len);
        if (PHYS_LengthSquared(PHYS_Sub(m, PHYS_Scale(u, s))) < r * r) {
            *t = 0.0f;
            return 2;
        }
        // Inside the cylinder but past one end, the ray can enter only through that end's cap.
        return COLL_RaySphere(t, normal, o, d, PHYS_Add(a, PHYS_Scale(u, s)), r);
    }
    // Squared length of the motion across the axis. At zero the ray runs parallel outside the
    // cylinder, or does not move, and cannot hit.
    const float a2 = PHYS_Dot(d, d) - nd * nd;
    if (a2 == 0.0f) return 0;
    const float b2 = PHYS_Dot(m, d) - md * nd;
    const float disc = b2 * b2 - a2 * k;
    if (disc < 0.0f) return 0;
    const float s = (-b2 - sqrtf(disc)) / a2;
    const float along = md + nd * s;
    // The cylinder is met outside the segment, so the cap at that end decides, with its own check
    // against t.
    if (along < 0.0f) return COLL_RaySphere(t, normal, o, d, a, r);
    if (along > len) return COLL_RaySphere(t, normal, o, d, b, r);
    if (!(s >= 0.0f && s <= tmax)) return 0;
    *t = s;
    const Vector w = PHYS_Sub(PHYS_Add(o, PHYS_Scale(d, s)), a);
    *normal = Unit(PHYS_Sub(w, PHYS_Scale(u, PHYS_Dot(w, u))));
    return 1;
}

int32_t COLL_RayTriangle(float* t, Vector* normal, const Vector& o, const Vector& d, const Vector* v) {
    Vector n;
    if (!COLL_RayTriangleFraction(t, &n, o, d, v[0], v[1], v[2])) return 0;
    *normal = Unit(n);
    return 1;
}

int32_t COLL_SweepSphereSphere(float* t, Vector* normal, const Vector& centre, const Vector& motion, float radius,
                               const Vector& otherCentre, float otherRadius) {
    return COLL_RaySphere(t, normal, centre, motion, otherCentre, radius + otherRadius);
}

int32_t COLL_SweepSphereAabb(float* t, Vector* normal, const Vector& centre, const Vector& motion, float radius,
                             const Vector& min, const Vector& max) {
    const Vector grow(radius, radius, radius);
    float s = *t;
    Vector n;
    // The grown box has sharp edges where the true swept shape is rounded, so a hit on it is only
    // a candidate; s is a copy so that the capsule casts below still get the caller's limit.
    const int32_t first = COLL_RayAabb(&s, &n, centre, motion, PHYS_Sub(min, grow), PHYS_Add(max, grow));
    if (first == 0) return 0;
    const Vector q = PHYS_Add(centre, PHYS_Scale(motion, first == 2 ? 0.0f : s));
    // Bits of the axes on which the entry point lies outside the original box: one is a face
    // region, two an edge, three a corner.
    int below = 0, above = 0;
    for (int k = 0; k < 3; ++k) {
        if (PHYS_Axis(q, k) < PHYS_Axis(min, k)) below |= 1 << k;
        if (PHYS_Axis(q, k) > PHYS_Axis(max, k)) above |= 1 << k;
    }
    const int bits = below | above;
    const int count = (bits & 1) + ((bits >> 1) & 1) + ((bits >> 2) & 1);
    if (count == 0) {
        *t = 0.0f;
        return 2;
    }
    if (count == 1) {
        *t = s;
        if (first == 1) *normal = n;
        return first;
    }
    if (count == 2)
        return COLL_RayCapsule(t, normal, centre, motion, Corner(min, max, below ^ 7), Corner(min, max, above), radius);
    const Vector c = Corner(min, max, above);
    bool hit = false;
    // Tries the three edges that meet at the corner. Each hit shortens t, so a later edge replaces
    // it only if it is no farther.
    for (int flip : {1, 2, 4}) {
        const int32_t r = COLL_RayCapsule(t, normal, centre, motion, c, Corner(min, max, above ^ flip), radius);
        if (r == 2) return 2;
        hit |= r == 1;
    }
    return hit ? 1 : 0;
}

int32_t COLL_SweepSphereBox(float* t, Vector* normal, const Vector& centre, const Vector& motion, float radius,
                            const CollisionBox& box) {
    const Vector h = box.halfExtents;
    Vector local;
    // Rotation keeps lengths, so the radius and t hold in both frames and only the normal has to
    // be turned back.
    const int32_t r = COLL_SweepSphereAabb(t, &local, ToBox(box, PHYS_Sub(centre, box.centre)), ToBox(box, motion),
                                           radius, PHYS_Neg(h), h);
    if (r == 1) *normal = FromBox(box, local);
    return r;
}

int32_t COLL_SweepSphereTriangle(float* t, Vector* normal, const Vector& centre, const Vector& d, float radius,
                                 const Vector* v) {
    // Without motion the answer is a miss, even if the sphere overlaps the triangle.
    if (d.x == 0.0f && d.y == 0.0f && d.z == 0.0f) return 0;
    const Vector e1 = PHYS_Sub(v[1], v[0]), e2 = PHYS_Sub(v[2], v[0]);
    const Vector N = PHYS_Cross(e1, e2);
    const Vector n = Unit(N);
    const float dist0 = PHYS_Dot(n, PHYS_Sub(centre, v[0]));
    const float dist1 = PHYS_Dot(n, PHYS_Sub(PHYS_Add(centre, PHYS_Scale(d, *t)), v[0]));
    if ((dist0 > radius && dist1 > radius) || (dist0 < -radius && dist1 < -radius)) return 0;
    const float nd = -PHYS_Dot(n, d);
    // The face itself is tested only for motion against its normal; otherwise, and for a triangle
    // without area, the edges decide.
    if (nd > 0.0f) {
        // The sphere's point nearest the plane touches first, so it is cast as a ray. A centre 5
        // above with radius 1 and a fall of 10 gives h = 4, nd = 10 and t = 0.4.
        const Vector q = PHYS_Sub(PHYS_Sub(centre, v[0]), PHYS_Scale(n, radius));
        const float h = PHYS_Dot(n, q);
        if (h >= 0.0f && h <= nd * *t) {
            const Vector e = PHYS_Cross(q, d);
            const float u = PHYS_Dot(e2, e), w = -PHYS_Dot(e1, e);
            // Barycentric coordinates still multiplied by -d·N, which saves a division; contact
            // exactly on a border is left to the edge capsules.
            if (u > 0.0f && w > 0.0f && u + w < -PHYS_Dot(d, N)) {
                *t = h / nd;
                *normal = n;
                return 1;
            }
        }
    }
    bool hit = false;
    for (int i = 0; i < 3; ++i) {
        const int32_t r = COLL_RayCapsule(t, normal, centre, d, v[i], v[(i + 1) % 3], radius);
        if (r == 2) return 2;
        hit |= r == 1;
    }
    return hit ? 1 : 0;
}

// Returns the squared distance, which is 0 for a point inside, where the closest point is the
// point itself.
float COLL_ClosestPointAabb(const Vector& q, const Vector& min, const Vector& max, Vector* point) {
    *point = Vector(std::clamp(q.x, min.x, max.x), std::clamp(q.y, min.y, max.y), std::clamp(q.z, min.z, max.z));
    return PHYS_LengthSquared(PHYS_Sub(q, *point));
}

float COLL_ClosestPointBox(const Vector& q, const CollisionBox& box, Vector* point, Vector* normal) {
    const Vector h = box.halfExtents;
    const Vector local = ToBox(box, PHYS_Sub(q, box.centre));
    Vector clamped;
    COLL_ClosestPointAabb(local, PHYS_Neg(h), h, &clamped);
    Vector n(0.0f, 0.0f, 0.0f);
    for (int k = 0; k < 3; ++k) {
        if (PHYS_Axis(clamped, k) == PHYS_Axis(h, k)) SetAxis(&n, k, 1.0f);
        // Subtracting lets an axis of half-extent 0, which matches both faces, cancel out. On an
        // edge or corner the faces add up, so (1, 1, 0) becomes a diagonal normal.
        if (PHYS_Axis(clamped, k) == -PHYS_Axis(h, k)) SetAxis(&n, k, PHYS_Axis(n, k) - 1.0f);
    }
    const bool inside = PHYS_LengthSquared(PHYS_Sub(local, clamped)) == 0.0f && PHYS_LengthSquared(n) == 0.0f;
    *point = PHYS_Add(box.centre, FromBox(box, clamped));
    *normal = inside ? Vector(1.0f, 0.0f, 0.0f) : FromBox(box, Unit(n));
    return PHYS_LengthSquared(PHYS_Sub(q, *point));
}

bool COLL_PointInBox(const Vector& q, const CollisionBox& box) {
    const Vector local = ToBox(box, PHYS_Sub(q, box.centre));
    const Vector& h = box.halfExtents;
    // Points on the surface count as inside.
    return fabsf(local.x) <= h.x && fabsf(local.y) <= h.y && fabsf(local.z) <= h.z;
}
