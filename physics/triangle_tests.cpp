/*
 * Finds the contact points between one mesh face and a sphere, capsule or box, writes them into
 * the caller's array and returns their number. A shape whose centre is behind the face, or which
 * lies clear of it, is refused before points are built, and a point on an edge or corner is
 * dropped unless the face's flags allow it. Sphere and capsule work from nearest points on
 * slightly enlarged corners. The box is tested on separating axes in its own coordinates, then one
 * polygon is clipped against the other, with edge tags carried along to the flag check. No state
 * is kept between calls.
 */
#include "physics/triangle_tests.h"

#include <algorithm>
#include <cmath>

#include "physics/collision_mesh.h"
#include "physics/contact.h"
#include "physics/pair_tests.h"
#include "physics/shape_queries.h"
#include "physics/vector_ops.h"

namespace {

// Edge i runs from corner i to corner (i + 1) % 3. The edge loops, the corner rule and the tag
// bits all rely on this order.
constexpr uint8_t kEdgeFlag[3] = {kFaceEdge01, kFaceEdge12, kFaceEdge20};

Vector Unit(const Vector& v) {
    const float l = sqrtf(PHYS_LengthSquared(v));
    return l > 0.0f ? PHYS_Scale(v, 1.0f / l) : v;
}

Vector AxisVector(int k, float value) {
    return Vector(k == 0 ? value : 0.0f, k == 1 ? value : 0.0f, k == 2 ? value : 0.0f);
}

// Corners moved away from the centroid by a hair, closing the gaps between
// neighbouring faces. Inlined: corners written through memory and read back
// in other pairs of floats stall the loads.
[[gnu::always_inline]] inline void Enlarge(const Vector* in, Vector* out) {
    // The shift grows with the face: a corner 100 units from the centroid moves out by about
    // 0.0012. The centroid and the plane stay where they were.
    const Vector c = PHYS_Scale(PHYS_Add(PHYS_Add(in[0], in[1]), in[2]), 1.0f / 3.0f);
    for (int i = 0; i < 3; ++i) out[i] = PHYS_Add(c, PHYS_Scale(PHYS_Sub(in[i], c), 1.0000119f));
}

// Corner i lies between edge i−1 (ending there) and edge i (starting there).
bool CornerFlag(int corner, uint8_t flags) {
    // Corner 0, for example, accepts the flag of edge 0 or of edge 2; either one is enough.
    return flags & (kEdgeFlag[corner] | kEdgeFlag[(corner + 2) % 3]);
}

// Writes just these three fields; anything else in the record keeps its old value.
void SetPoint(ContactPoint* p, const Vector& position, const Vector& normal, float depth) {
    p->position = position;
    p->normal = normal;
    p->depth = depth;
}

// A polygon vertex and the triangle edges it lies on (bit i: edge i).
struct Tagged {
    // The tags let the flag rule be applied after clipping, when a vertex can no longer be matched
    // to an edge by its index.
    Vector p;
    uint8_t edges;
};

// Keeps the part where normal·p − offset <= 0; a vertex made at a crossing
// lies on the edge it was cut from and on the plane's own edge (planeEdges).
int32_t ClipTagged(const Tagged* in, int32_t count, const Vector& normal, float offset, uint8_t planeEdges,
                   Tagged* out) {
    // The input must be convex and in circuit order, and out must not be the same array as in. One
    // plane adds at most one vertex to such a polygon, and a count of 0 gives 0.
    int32_t n = 0;
    for (int32_t i = 0; i < count; ++i) {
        const Tagged& a = in[i];
        const Tagged& b = in[(i + 1) % count];
        const float da = PHYS_Dot(normal, a.p) - offset, db = PHYS_Dot(normal, b.p) - offset;
        // A vertex exactly on the plane is kept here, and the strict comparisons below then make
        // no crossing at it, so it is not written twice.
        if (da <= 0.0f) out[n++] = a;
        if ((da < 0.0f && db > 0.0f) || (da > 0.0f && db < 0.0f)) {
            // With da = -1 and db = 3, s is 0.25, a quarter of the way from a to b. The signs
            // differ strictly, so the divisor cannot be zero.
            const float s = da / (da - db);
            out[n++] =
                Tagged{PHYS_Add(a.p, PHYS_Scale(PHYS_Sub(b.p, a.p), s)), uint8_t((a.edges & b.edges) | planeEdges)};
        }
    }
    return n;
}

// Interior points carry no edge and pass. A point tagged with two edges, as at a corner, passes
// with either flag, matching the corner rule of the sphere test.
bool EdgeRuleAllows(uint8_t edges, uint8_t flags) {
    uint8_t need = 0;
    for (int i = 0; i < 3; ++i)
        if (edges & (1 << i)) need |= kEdgeFlag[i];
    return need == 0 || (flags & need);
}

}  // namespace

// Picks the feature nearest to the centre: a corner, an edge or the face itself. The point's
// position lies on the triangle, not on the sphere's surface.
int32_t COLL_SphereTriangle(ContactPoint* point, const Vector& centre, float radius, const Vector* corners,
                            uint8_t faceFlags) {
    Vector v[3];
    Enlarge(corners, v);
    const Vector n = Unit(PHYS_Cross(PHYS_Sub(v[1], v[0]), PHYS_Sub(v[2], v[0])));
    // Signed height of the centre over the face. A negative height means behind the face, which
    // doesn't collide.
    const float dist = PHYS_Dot(n, PHYS_Sub(centre, v[0]));
    if (dist < 0.0f || dist > radius) return 0;
    // Each edge's parameter of the centre, 0 at its start and 1 at its end.
    float param[3];
    bool outside[3];
    for (int i = 0; i < 3; ++i) {
        const Vector e = PHYS_Sub(v[(i + 1) % 3], v[i]);
        const float len2 = PHYS_LengthSquared(e);
        param[i] = len2 > 0.0f ? PHYS_Dot(PHYS_Sub(centre, v[i]), e) / len2 : 0.0f;
        // For counter-clockwise corners this product is positive on the inner side of the edge; a
        // centre exactly above the edge counts as outside.
        outside[i] = PHYS_Dot(n, PHYS_Cross(e, PHYS_Sub(centre, v[i]))) <= 0.0f;
    }
    // Corners are tried before edges because the ranges share their ends: a centre level with the
    // corner on both edges must use the corner's rule of two flags. A corner is nearest when the
    // centre is past the end of the edge arriving and before the start of the edge leaving.
    int corner = -1, edge = -1;
    for (int c : {1, 2, 0})
        if (corner < 0 && param[(c + 2) % 3] >= 1.0f && param[c] <= 0.0f) corner = c;
    for (int e = 0; corner < 0 && edge < 0 && e < 3; ++e)
        if (outside[e] && param[e] >= 0.0f && param[e] <= 1.0f) edge = e;
    // The nearest point is the centre's projection. With radius 2 and a height of 1.5 the depth is
    // -0.5.
    if (corner < 0 && edge < 0) {
        SetPoint(point, PHYS_Sub(centre, PHYS_Scale(n, dist)), n, dist - radius);
        return 1;
    }
    Vector at;
    if (corner >= 0) {
        // A missing flag drops the contact altogether; it is not moved to another feature.
        if (!CornerFlag(corner, faceFlags)) return 0;
        at = v[corner];
    } else {
        if (!(faceFlags & kEdgeFlag[edge])) return 0;
        at = PHYS_Add(v[edge], PHYS_Scale(PHYS_Sub(v[(edge + 1) % 3], v[edge]), param[edge]));
    }
    const Vector off = PHYS_Sub(centre, at);
    const float d2 = PHYS_LengthSquared(off);
    // The height check alone is not enough here, since the centre may also be off to the side.
    if (d2 > radius * radius) return 0;
    const float d = sqrtf(d2);
    // With the centre practically on the feature, the direction to it is undefined and the
    // division could be by zero, so the face normal stands in.
    SetPoint(point, at, d2 <= kCollEpsilon ? n : PHYS_Scale(off, 1.0f / d), d - radius);
    return 1;
}

// Gives at most two points: first the axis ends standing over the face, then nearest points on
// flagged edges if there is still need. Positions lie on the capsule's surface, unlike those of
// the sphere test.
int32_t COLL_CapsuleTriangle(ContactPoint* points, int32_t room, const Vector* corners, const Vector& a,
                             const Vector& b, float radius, uint8_t faceFlags) {
    if (room <= 0) return 0;
    // An axis this short has no usable direction, so the capsule is treated as a sphere at a.
    if (PHYS_LengthSquared(PHYS_Sub(b, a)) <= kCollEpsilon)
        return COLL_SphereTriangle(points, a, radius, corners, faceFlags);
    Vector v[3];
    Enlarge(corners, v);
    // The boxes first: most gathered faces end here, before the normal's
    // square root. The refusals below may come in any order.
    const Vector grow(radius, radius, radius);
    const Vector segMin = PHYS_Sub(PHYS_Min(a, b), grow), segMax = PHYS_Add(PHYS_Max(a, b), grow);
    const Vector triMin = PHYS_Min(PHYS_Min(v[0], v[1]), v[2]), triMax = PHYS_Max(PHYS_Max(v[0], v[1]), v[2]);
    for (int k = 0; k < 3; ++k)
        if (PHYS_Axis(triMin, k) > PHYS_Axis(segMax, k) || PHYS_Axis(segMin, k) > PHYS_Axis(triMax, k)) return 0;
    const Vector raw = PHYS_Cross(PHYS_Sub(v[1], v[0]), PHYS_Sub(v[2], v[0]));
    // A sliver or very small face has no dependable normal.
    if (fabsf(raw.x) < 0.0001f && fabsf(raw.y) < 0.0001f && fabsf(raw.z) < 0.0001f) return 0;
    const Vector n = Unit(raw);
    const Vector mid = PHYS_Scale(PHYS_Add(a, b), 0.5f);
    if (PHYS_Dot(n, PHYS_Sub(mid, v[0])) < 0.0f) return 0;
    // Height of each end sphere's lowest point over the plane. With radius 1 and a at height 0.7,
    // da is -0.3, which is also the depth of its point. If both are positive, the whole capsule is
    // above.
    const float da = PHYS_Dot(n, PHYS_Sub(a, v[0])) - radius;
    const float db = PHYS_Dot(n, PHYS_Sub(b, v[0])) - radius;
    if (da > 0.0f && db > 0.0f) return 0;
    // True when p, seen along the normal, falls strictly within the triangle; its height doesn't
    // matter.
    auto inside = [&](const Vector& p) {
        for (int i = 0; i < 3; ++i)
            if (!(PHYS_Dot(n, PHYS_Cross(PHYS_Sub(v[(i + 1) % 3], v[i]), PHYS_Sub(p, v[i]))) > 0.0f)) return false;
        return true;
    };
    int32_t count = 0;
    const bool aInside = inside(a), bInside = inside(b);
    if (aInside && da <= 0.0f) SetPoint(&points[count++], PHYS_Sub(a, PHYS_Scale(n, radius)), n, da);
    if (count < room && bInside && db <= 0.0f) SetPoint(&points[count++], PHYS_Sub(b, PHYS_Scale(n, radius)), n, db);
    // With both ends over the face, the edges have nothing to add, even if just one end touches.
    if ((aInside && bInside) || count >= room) return count;
    for (int e = 0; e < 3 && count < 2 && count < room; ++e) {
        if (!(faceFlags & kEdgeFlag[e])) continue;
        Vector onCapsule, onEdge;
        const float d2 = COLL_SegmentsClosestPoints(a, b, v[e], v[(e + 1) % 3], &onCapsule, &onEdge);
        if (d2 > radius * radius) continue;
        const float d = sqrtf(d2);
        const Vector off = PHYS_Sub(onCapsule, onEdge);
        const float ahead = PHYS_Dot(n, off);
        if (ahead < 0.0f) {
            // The axis has passed behind the face beyond this edge: the way
            // from the edge to it would push the capsule further through,
            // so it leaves by the face's front, as deep as the axis lies.
            SetPoint(&points[count++], PHYS_Sub(onCapsule, PHYS_Scale(n, radius)), n, ahead - radius);
            continue;
        }
        // At nearly zero distance the offset gives no direction, so the normal is used and 1 / d
        // is not evaluated.
        const Vector dir = d2 < kCollEpsilon ? n : PHYS_Scale(off, 1.0f / d);
        SetPoint(&points[count++], PHYS_Sub(onCapsule, PHYS_Scale(dir, radius)), dir, d - radius);
    }
    return count;
}

// Three stages: refuse on any separating axis, choose between the face normal and a box axis, then
// clip to get the points. The corners are used as given, without enlarging.
int32_t COLL_BoxTriangle(ContactPoint* points, int32_t room, const CollisionBox& box, const Vector* corners,
                         uint8_t faceFlags) {
    if (room <= 0) return 0;
    const Matrix& r = box.rotation;
    const Vector axes[3] = {Vector(r.m[0][0], r.m[0][1], r.m[0][2]), Vector(r.m[1][0], r.m[1][1], r.m[1][2]),
                            Vector(r.m[2][0], r.m[2][1], r.m[2][2])};
    // Into box coordinates, where the box is centred at zero and its sides follow the axes. The
    // inverse below only rotates, so it serves normals too, and points need the centre added.
    auto toBox = [&](const Vector& p) {
        const Vector q = PHYS_Sub(p, box.centre);
        return Vector(PHYS_Dot(q, axes[0]), PHYS_Dot(q, axes[1]), PHYS_Dot(q, axes[2]));
    };
    auto fromBox = [&](const Vector& v) {
        return PHYS_Add(PHYS_Add(PHYS_Scale(axes[0], v.x), PHYS_Scale(axes[1], v.y)), PHYS_Scale(axes[2], v.z));
    };
    const Vector h = box.halfExtents;
    const Vector T[3] = {toBox(corners[0]), toBox(corners[1]), toBox(corners[2])};
    const Vector E[3] = {PHYS_Sub(T[1], T[0]), PHYS_Sub(T[2], T[1]), PHYS_Sub(T[0], T[2])};
    const Vector raw = PHYS_Cross(E[2], E[0]);
    if (PHYS_LengthSquared(raw) <= 0.0f) return 0;
    const Vector n = Unit(raw);
    // The box centre is the origin here, so a positive value puts it behind the face.
    if (PHYS_Dot(n, T[0]) > 0.0f) return 0;

    // Separation along the face normal: distance of the centre less the box's reach. Distance 0.7
    // and reach 1 give -0.3.
    const float sn = fabsf(PHYS_Dot(n, T[0])) - (fabsf(n.x) * h.x + fabsf(n.y) * h.y + fabsf(n.z) * h.z);
    if (sn > 0.0f) return 0;
    float s[3];
    float normalSign[3];
    for (int k = 0; k < 3; ++k) {
        const float lo = std::min({PHYS_Axis(T[0], k), PHYS_Axis(T[1], k), PHYS_Axis(T[2], k)});
        const float hi = std::max({PHYS_Axis(T[0], k), PHYS_Axis(T[1], k), PHYS_Axis(T[2], k)});
        // Gaps on the two sides of the box. With half extent 1 and a triangle spanning 0.8 to 3,
        // above is -0.2 and below is -4, so the separation is -0.2 and the normal points to the
        // negative side, away from the triangle.
        const float above = lo - PHYS_Axis(h, k), below = -PHYS_Axis(h, k) - hi;
        s[k] = std::max(below, above);
        if (s[k] > 0.0f) return 0;
        normalSign[k] = above > below ? -1.0f : 1.0f;
    }
    // The nine cross products of box axes and edges. Both ends of an edge project to the same
    // value, so one of them and the opposite corner give the triangle's whole span. These axes can
    // refuse but never supply the contact normal.
    for (int i = 0; i < 3; ++i) {
        const Vector& Ta = T[i];
        const Vector& Tb = T[(i + 2) % 3];  // the corner opposite edge i
        const Vector centre = PHYS_Scale(PHYS_Cross(E[i], PHYS_Add(Ta, Tb)), 0.5f);
        const Vector half = PHYS_Scale(PHYS_Cross(E[i], PHYS_Sub(Ta, Tb)), 0.5f);
        const Vector& e = E[i];
        const float boxPart[3] = {h.y * fabsf(e.z) + h.z * fabsf(e.y), h.x * fabsf(e.z) + h.z * fabsf(e.x),
                                  h.x * fabsf(e.y) + h.y * fabsf(e.x)};
        for (int k = 0; k < 3; ++k)
            if (fabsf(PHYS_Axis(centre, k)) - fabsf(PHYS_Axis(half, k)) - boxPart[k] > kCollEpsilon * PHYS_Axis(h, k))
                return 0;
    }

    // The face normal is favoured: a box axis must be clearly shallower and not point noticeably
    // against the face. With sn = -3 and s = -1, -2 < -1.2 holds and the axis wins; with sn = -2,
    // -1 < -1.2 fails.
    float best = sn;
    int chosen = -1;
    for (int k = 0; k < 3; ++k)
        if (s[k] > best && sn + 1.0f < 1.2f * s[k] && normalSign[k] * PHYS_Axis(n, k) >= -0.1f) {
            best = s[k];
            chosen = k;
        }

    // Three corners cut by four planes, or four corners cut by three, make at most seven vertices.
    Tagged polygon[16], scratch[16];
    int32_t count = 0;
    auto emit = [&](const Vector& p, const Vector& normal, float depth) {
        ContactPoint& out = points[count++];
        SetPoint(&out, PHYS_Add(box.centre, fromBox(p)), fromBox(normal), depth);
    };
    if (chosen >= 0) {
        const Vector normal = AxisVector(chosen, normalSign[chosen]);
        int32_t m = 3;
        // Each corner is tagged with its two edges: bits 0 and 2, 0 and 1, then 1 and 2. The tags
        // of two neighbours therefore share just the edge between them.
        polygon[0] = Tagged{T[0], 0x5};
        polygon[1] = Tagged{T[1], 0x3};
        polygon[2] = Tagged{T[2], 0x6};
        for (int j = 0; j < 3; ++j) {
            if (j == chosen) continue;
            // The box's side planes are no triangle edges, so they add no tag. Clipping twice per
            // axis leaves the result back in polygon.
            m = ClipTagged(polygon, m, AxisVector(j, 1.0f), PHYS_Axis(h, j), 0, scratch);
            m = ClipTagged(scratch, m, AxisVector(j, -1.0f), PHYS_Axis(h, j), 0, polygon);
        }
        for (int32_t i = 0; i < m && count < room; ++i) {
            // Depth below the box side facing the triangle: a vertex at 0.8 with half extent 1
            // gives -0.2.
            const float depth = -PHYS_Dot(normal, polygon[i].p) - PHYS_Axis(h, chosen);
            if (depth <= 0.0f && EdgeRuleAllows(polygon[i].edges, faceFlags)) emit(polygon[i].p, normal, depth);
        }
        // If clipping or the edge flags left no point, the face normal is tried instead.
        if (count > 0) return count;
        best = sn;
    }
    // The box face most opposed to the face normal, clipped by the
    // triangle's edge planes.
    const float ax = fabsf(n.x), ay = fabsf(n.y), az = fabsf(n.z);
    const int k = ax > ay && ax > az ? 0 : ay > az ? 1 : 2;
    const int j = (k + 1) % 3, l = (k + 2) % 3;
    // The box side turned toward the face lies opposite to n along its largest component.
    const float faceAt = -PHYS_Axis(h, k) * (PHYS_Axis(n, k) < 0.0f ? -1.0f : 1.0f);
    const float signs[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (int c = 0; c < 4; ++c) {
        Vector p = AxisVector(k, faceAt);
        p = PHYS_Add(p, AxisVector(j, signs[c][0] * PHYS_Axis(h, j)));
        p = PHYS_Add(p, AxisVector(l, signs[c][1] * PHYS_Axis(h, l)));
        polygon[c] = Tagged{p, 0};
    }
    int32_t m = 4;
    for (int i = 0; i < 3 && m > 0; ++i) {
        // Points out of the triangle across edge i. Crossings get bit i, so a vertex cut by two
        // edge planes ends up with both bits, like a corner.
        const Vector out = Unit(PHYS_Cross(E[i], n));
        m = ClipTagged(polygon, m, out, PHYS_Dot(out, T[i]), uint8_t(1 << i), scratch);
        std::copy(scratch, scratch + m, polygon);
    }
    for (int32_t i = 0; i < m && count < room; ++i) {
        const float d = PHYS_Dot(n, PHYS_Sub(polygon[i].p, T[0]));
        // The shift along n by -best brings the deepest box corner up to the face plane: with best
        // = -0.3, depths -0.3 and -0.1 end at heights 0 and 0.2.
        if (d <= 0.0f && EdgeRuleAllows(polygon[i].edges, faceFlags))
            emit(PHYS_Sub(polygon[i].p, PHYS_Scale(n, best)), n, d);
    }
    return count;
}
