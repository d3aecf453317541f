/*
 * Finds where spheres, capsules, boxes and planes touch, giving contact points or 0 when a pair is
 * apart. Round shapes are reduced first: a capsule against a sphere or another capsule becomes two
 * spheres at the nearest points of their axes, and against a plane one sphere per end. A sphere or
 * capsule meeting a box is moved into the box's frame, where the box is axis-aligned about the
 * origin, and the points are turned back to world space last. Box against capsule compares
 * separations along candidate axes, then builds points for the axis it picks. Closest-point,
 * clipping and basis helpers follow; nothing keeps state between calls.
 */
#include "physics/pair_tests.h"

#include <algorithm>
#include <cmath>

#include "core/math/angles.h"
#include "core/math/matrix.h"
#include "physics/vector_ops.h"

namespace {

// The smallest squared length, axis length or parallelism measure the code will divide by. As a
// squared length it stands for about 0.000345 units.
constexpr float kEpsilon = 1.1920929e-7f;
constexpr float kBoxPlaneMargin = 1e-4f;  // of the sizes a box-plane depth is made of

// Two spheres: apart when farther than the sum of the radii; the point lies
// in the middle of the overlap along the normal.
int32_t TwoSpheres(ShapeContact* out, const Vector& c1, float r1, const Vector& c2, float r2) {
    const Vector delta = PHYS_Sub(c2, c1);
    const float s = r1 + r2;
    const float squared = PHYS_LengthSquared(delta);
    // Compared squared, so a pair that is apart costs no square root. Exact touching passes and
    // gives depth 0.
    if (s * s < squared) return 0;
    const float distance = std::sqrt(squared);
    // Coinciding centres have no direction between them; x is taken so that nothing is divided by
    // a zero distance.
    const Vector normal = delta.IsNearZero() ? Vector(1.0f, 0.0f, 0.0f) : PHYS_Scale(delta, 1.0f / distance);
    out->normal = normal;
    out->depth = distance - s;
    // With r1 = 2, r2 = 1 and distance 2.5 the overlap runs from 1.5 to 2 along the normal, so the
    // point lies 1.75 from c1 and the depth is -0.5.
    out->position = PHYS_Add(c1, PHYS_Scale(normal, 0.5f * (r1 + distance - r2)));
    return 1;
}

// Reads x, y and z as consecutive floats, so k must be 0 to 2.
float Component(const Vector& v, int k) {
    return (&v.x)[k];
}

Vector Axis(int k, float value) {
    Vector v(0.0f, 0.0f, 0.0f);
    (&v.x)[k] = value;
    return v;
}

// The point of the box nearest to p. A point inside comes back unchanged, which callers recognise
// by a zero difference. The half extents must not be negative, or the clamp's bounds would cross.
Vector ClampToBox(const Vector& p, const Vector& h) {
    return Vector(std::clamp(p.x, -h.x, h.x), std::clamp(p.y, -h.y, h.y), std::clamp(p.z, -h.z, h.z));
}

// The world directions of the box's axes are the rows of r.
Vector ToLocal(const Matrix& r, const Vector& v) {
    return Vector(PHYS_Dot(v, r.Row(0)), PHYS_Dot(v, r.Row(1)), PHYS_Dot(v, r.Row(2)));
}

// Undoes ToLocal for a direction. No translation is involved, so a position still needs the box's
// centre added.
Vector ToWorldDirection(const Matrix& r, const Vector& v) {
    Vector out;
    r.MulDirection(&out, v);
    return out;
}

// A sphere against a box at the origin of its own frame; the normal points
// from the sphere centre toward the box.
int32_t BoxSphereLocal(ShapeContact* out, const Vector& c, float r, const Vector& h) {
    const Vector q = ClampToBox(c, h);
    const Vector delta = PHYS_Sub(q, c);
    const float squared = PHYS_LengthSquared(delta);
    if (r * r < squared) return 0;
    // A zero delta means the centre is in the box or on its surface, where the nearest point gives
    // no direction.
    if (!delta.IsNearZero()) {
        const float distance = std::sqrt(squared);
        out->normal = PHYS_Scale(delta, 1.0f / distance);
        out->depth = distance - r;
        out->position = q;
        return 1;
    }
    // Inside: out through the nearest face, x first on a tie.
    const float e[3] = {h.x - fabsf(c.x), h.y - fabsf(c.y), h.z - fabsf(c.z)};
    int k = 0;
    if (e[1] < e[k]) k = 1;
    if (e[2] < e[k]) k = 2;
    // The normal points inward, from the sphere toward the box's middle, so the sphere leaves
    // against it.
    out->normal = Axis(k, Component(c, k) >= 0.0f ? -1.0f : 1.0f);
    // The way out is the distance to the face plus the radius: half extent 1, centre at 0.5 and
    // radius 0.25 give -0.75.
    out->depth = -r - e[k];
    out->position = c;
    return 1;
}

// Converts in place, so it must run once on a set of points. Positions are turned and then moved
// by the centre; normals are only turned.
void LocalToWorld(ShapeContact* points, int32_t count, const BoxShape& box, const Matrix& r) {
    for (int32_t i = 0; i < count; ++i) {
        points[i].position = PHYS_Add(box.centre, ToWorldDirection(r, points[i].position));
        points[i].normal = ToWorldDirection(r, points[i].normal);
    }
}

float SquaredDistanceToBox(const Vector& p, const Vector& h) {
    return PHYS_LengthSquared(PHYS_Sub(p, ClampToBox(p, h)));
}

// The capsule end nearer the box (the first only when strictly nearer) as a
// sphere against the box, the normal turned to point toward the capsule.
int32_t CapsuleEndRule(ShapeContact* out, const Vector& a, const Vector& b, float r, const Vector& h) {
    const Vector& end = SquaredDistanceToBox(a, h) < SquaredDistanceToBox(b, h) ? a : b;
    if (!BoxSphereLocal(out, end, r, h)) return 0;
    out->normal = PHYS_Neg(out->normal);
    return 1;
}

// Half the box's extent along the axis. It grows with the axis's length, so an unnormalised axis
// gives an equally scaled result.
float BoxRadius(const Vector& axis, const Vector& h) {
    return fabsf(axis.x) * h.x + fabsf(axis.y) * h.y + fabsf(axis.z) * h.z;
}

}  // namespace

int32_t COLL_SphereSphere(ShapeContact* out, const SphereShape& a, const SphereShape& b) {
    return TwoSpheres(out, a.centre, a.radius, b.centre, b.radius);
}

// The sphere is the first shape, so the normal is the plane's reversed, pointing into the solid
// side. The contact position is the sphere's own deepest point, not its projection on the plane.
int32_t COLL_SpherePlane(ShapeContact* out, const SphereShape& sphere, const Vector& plane) {
    const float depth = PHYS_Dot(plane, sphere.centre) - sphere.radius - plane.w;
    if (depth > 0.0f) return 0;
    out->normal = PHYS_Neg(plane);
    out->depth = depth;
    out->position = PHYS_Sub(sphere.centre, PHYS_Scale(plane, sphere.radius));
    return 1;
}

int32_t COLL_CapsuleSphere(ShapeContact* out, const CapsuleShape& capsule, const SphereShape& sphere) {
    Vector nearest;
    float t;
    COLL_SegmentClosestPoint(sphere.centre, capsule.a, capsule.b, &nearest, &t);
    return TwoSpheres(out, nearest, capsule.radius, sphere.centre, sphere.radius);
}

int32_t COLL_CapsuleCapsule(ShapeContact* out, const CapsuleShape& a, const CapsuleShape& b) {
    Vector c1, c2;
    COLL_SegmentsClosestPoints(a.a, a.b, b.a, b.b, &c1, &c2);
    return TwoSpheres(out, c1, a.radius, c2, b.radius);
}

int32_t COLL_CapsulePlane(ShapeContact* out, const CapsuleShape& capsule, const Vector& plane) {
    int32_t n = COLL_SpherePlane(out, SphereShape{capsule.a, capsule.radius}, plane);
    // Writes after the first end's point only if there was one, so the points stay packed from
    // out[0].
    n += COLL_SpherePlane(out + n, SphereShape{capsule.b, capsule.radius}, plane);
    return n;
}

int32_t COLL_BoxSphere(ShapeContact* out, const SphereShape& sphere, const BoxShape& box) {
    Matrix r;
    r.FromQuaternion(box.orientation);
    // The sphere is the first shape here, which is the direction BoxSphereLocal already gives, so
    // the normal isn't reversed.
    if (!BoxSphereLocal(out, ToLocal(r, PHYS_Sub(sphere.centre, box.centre)), sphere.radius, box.half)) return 0;
    LocalToWorld(out, 1, box, r);
    return 1;
}

int32_t COLL_BoxPlane(ShapeContact* out, const BoxShape& box, const Vector& plane) {
    Matrix r;
    r.FromQuaternion(box.orientation);
    // The plane's normal along the box's axes: its largest component names the face that looks
    // most squarely at the plane.
    const Vector m = ToLocal(r, plane);
    const float ax = fabsf(m.x), ay = fabsf(m.y), az = fabsf(m.z);
    // A box well clear of the plane (a resting box's every other plane, a
    // falling one's floor) has no corner below it: its lowest point lies
    // above by far more than the corners' rounding.
    const float reach = ax * box.half.x + ay * box.half.y + az * box.half.z;
    const float height = PHYS_Dot(plane, box.centre);
    // Rounding grows with the numbers subtracted, so the margin does too. An unrotated box of half
    // extents 1 at height 5 over a plane with offset 0 has reach 1 and scale 7; its clearance of 4
    // far exceeds 0.0007, so it leaves here.
    const float scale = 1.0f + reach + fabsf(height) + fabsf(plane.w);
    if (height - plane.w - reach > kBoxPlaneMargin * scale) return 0;
    const int k = (ax > ay && ax > az) ? 0 : ay > az ? 1 : 2;
    const int i = (k + 1) % 3, j = (k + 2) % 3;
    // The face on the side opposite the normal, which is the one turned toward the solid.
    const float face = -Component(box.half, k) * MATH_Sign(Component(m, k));
    const float hi = Component(box.half, i), hj = Component(box.half, j);
    const float around[4][2] = {{hi, hj}, {-hi, hj}, {-hi, -hj}, {hi, -hj}};
    int32_t n = 0;
    for (const auto& corner : around) {
        const Vector local = PHYS_Add(PHYS_Add(Axis(k, face), Axis(i, corner[0])), Axis(j, corner[1]));
        const Vector p = PHYS_Add(box.centre, ToWorldDirection(r, local));
        const float depth = PHYS_Dot(plane, p) - plane.w;
        // Each corner is judged by itself, so a tilted box may keep fewer than four points.
        if (depth > 0.0f) continue;
        out[n++] = ShapeContact{p, PHYS_Neg(plane), depth};
    }
    return n;
}

int32_t COLL_BoxCapsule(ShapeContact* out, const BoxShape& box, const CapsuleShape& capsule) {
    Matrix rotation;
    rotation.FromQuaternion(box.orientation);
    const Vector a = ToLocal(rotation, PHYS_Sub(capsule.a, box.centre));
    const Vector b = ToLocal(rotation, PHYS_Sub(capsule.b, box.centre));
    const Vector& h = box.half;
    const float r = capsule.radius;
    const Vector delta = PHYS_Sub(b, a);
    const float span = PHYS_LengthSquared(delta);
    // Too short to give a direction u, so the capsule is treated as a sphere at a. The box is the
    // first shape here, hence the reversed normal.
    if (span <= kEpsilon) {
        if (!BoxSphereLocal(out, a, r, h)) return 0;
        out->normal = PHYS_Neg(out->normal);
        LocalToWorld(out, 1, box, rotation);
        return 1;
    }
    const Vector u = PHYS_Scale(delta, 1.0f / std::sqrt(span));

    // Face axes.
    float faceSeparation[3], faceSign[3];
    // On each box axis the larger of the two gaps is the separation, and its side gives the sign.
    // With half extent 1, radius 0.5 and ends at 1.2 and 3, above is -0.3 and below is -4.5, so
    // the separation is -0.3 with sign +1. One positive separation proves the shapes apart.
    for (int k = 0; k < 3; ++k) {
        const float reach = Component(h, k) + r;
        const float above = std::min(Component(a, k), Component(b, k)) - reach;
        const float below = -reach - std::max(Component(a, k), Component(b, k));
        faceSeparation[k] = std::max(above, below);
        faceSign[k] = above > below ? 1.0f : -1.0f;
        if (faceSeparation[k] > 0.0f) return 0;
    }

    // Every other axis with its unnormalised separation; the edge axes are
    // the box axes crossed with the capsule's.
    enum Kind { kEdge, kEnd, kCorner };
    // The separation stays multiplied by the axis's length until the selection loop below; the
    // early exits need only its sign.
    struct Candidate {
        Vector axis;
        float separation;
        Kind kind;
        int index;
    };
    // Room for 3 edge axes, 2 end axes and 8 corner axes.
    Candidate candidates[13];
    int32_t count = 0;
    // The dot product of a with (box axis k × u) equals component k of u × a, so one cross product
    // serves all three edge axes. These axes are perpendicular to u, so a alone stands for the
    // whole capsule axis.
    const Vector ua = PHYS_Cross(u, a);
    const Vector edgeAxes[3] = {Vector(0.0f, -u.z, u.y), Vector(u.z, 0.0f, -u.x), Vector(-u.y, u.x, 0.0f)};
    for (int k = 0; k < 3; ++k) {
        const int j = (k + 1) % 3, l = (k + 2) % 3;
        const float uj = Component(u, j), ul = Component(u, l);
        const float length = std::sqrt(uj * uj + ul * ul);
        const float separation =
            fabsf(Component(ua, k)) - (Component(h, j) * fabsf(ul) + Component(h, l) * fabsf(uj)) - r * length;
        if (separation > 0.0f) return 0;
        candidates[count++] = Candidate{edgeAxes[k], separation, kEdge, k};
    }
    const Vector ends[2] = {a, b};
    for (int e = 0; e < 2; ++e) {
        // From the box's nearest point to the end. An end inside the box gives a zero axis with
        // separation 0, which passes here and is skipped in the selection.
        const Vector v = PHYS_Sub(ends[e], ClampToBox(ends[e], h));
        // This axis need not be perpendicular to the capsule, so both ends are projected and the
        // nearer one counts.
        const float separation =
            std::min(PHYS_Dot(v, a), PHYS_Dot(v, b)) - BoxRadius(v, h) - r * std::sqrt(PHYS_LengthSquared(v));
        if (separation > 0.0f) return 0;
        candidates[count++] = Candidate{v, separation, kEnd, e};
    }
    Vector corners[8];
    for (int c = 0; c < 8; ++c) {
        // The bits of c pick the signs: c = 5 is (+x, -y, +z).
        corners[c] = Vector(c & 1 ? h.x : -h.x, c & 2 ? h.y : -h.y, c & 4 ? h.z : -h.z);
        // The double cross product leaves the part of a - corner perpendicular to u, the shortest
        // way from the corner to the capsule's line.
        const Vector axis = PHYS_Cross(PHYS_Cross(u, PHYS_Sub(a, corners[c])), u);
        const float separation = PHYS_Dot(axis, a) - BoxRadius(axis, h) - r * std::sqrt(PHYS_LengthSquared(axis));
        if (separation > 0.0f) return 0;
        candidates[count++] = Candidate{axis, separation, kCorner, c};
    }

    // The shallowest face axis first; another axis must beat it clearly.
    int face = 0;
    if (faceSeparation[1] > faceSeparation[face]) face = 1;
    if (faceSeparation[2] > faceSeparation[face]) face = 2;
    const float faceBest = faceSeparation[face];
    float best = faceBest;
    const Candidate* chosen = nullptr;
    // The shallowest of the other axes, for a face that gives no point.
    const Candidate* shallowest = nullptr;
    float shallowestSeparation = 0.0f;
    for (int32_t c = 0; c < count; ++c) {
        Candidate& candidate = candidates[c];
        const float length = std::sqrt(PHYS_LengthSquared(candidate.axis));
        // Drops axes that vanished, such as an edge axis when the capsule runs along that box
        // axis; they could not be normalised.
        if (!(length > kEpsilon)) continue;
        const float separation = candidate.separation;
        candidate.axis = PHYS_Scale(candidate.axis, 1.0f / length);
        // A cross product may point either way, so edge axes are turned toward the capsule. End
        // and corner axes were already built from the box outward.
        if (candidate.kind == kEdge)
            candidate.axis = PHYS_Scale(candidate.axis, MATH_Sign(PHYS_Dot(candidate.axis, a)));
        candidate.separation = separation / length;
        if (!shallowest || candidate.separation > shallowestSeparation) {
            shallowest = &candidate;
            shallowestSeparation = candidate.separation;
        }
        // Both sides carry the factor length, so the raw separation is compared. A face at -3
        // loses only to a separation above -2 / 1.05, about -1.905. Separations here are at most
        // 0, so a face at -1 or shallower keeps its place.
        if (length * best < separation && (faceBest + 1.0f) * length < 1.05f * separation) {
            best = candidate.separation;
            chosen = &candidate;
        }
    }

    // One axis's points: the corner, the point between the box edge and the
    // capsule's axis (half a radius back toward the box), or the nearer end.
    auto pointsOf = [&](const Candidate& c, ShapeContact* points) -> int32_t {
        const Vector& normal = c.axis;
        if (c.kind == kEnd) return CapsuleEndRule(points, a, b, r, h);
        if (c.kind == kCorner) {
            points[0] = ShapeContact{corners[c.index], normal, c.separation};
            return 1;
        }
        // The box corner furthest along the normal. The normal has no component along the edge's
        // own axis, so whatever sign that zero gets, the point lies on the right edge line.
        const Vector corner(h.x * MATH_Sign(normal.x), h.y * MATH_Sign(normal.y), h.z * MATH_Sign(normal.z));
        const Vector m = COLL_LineApproach(corner, Axis(c.index, 1.0f), a, u);
        // With the capsule axis 0.3 beyond the edge and radius 0.5, the midpoint at 0.15 moves
        // back 0.25 to -0.1, halfway between the edge at 0 and the capsule's surface at -0.2.
        points[0] = ShapeContact{PHYS_Sub(m, PHYS_Scale(normal, 0.5f * r)), normal, c.separation};
        return 1;
    };

    int32_t n = 0;
    if (chosen) {
        n = pointsOf(*chosen, out);
    } else {
        // The segment clipped to the face's side slabs, its points on the face.
        const Vector normal = Axis(face, faceSign[face]);
        // Two buffers used in turn, because clipping reads one array while writing another. A
        // clipped segment never has more than two points.
        Vector buffer[2][4] = {{a, b}};
        int32_t points = 2, from = 0;
        for (int side = 1; side <= 2; ++side) {
            const int e = (face + side) % 3;
            for (float sign : {-1.0f, 1.0f}) {
                points = COLL_ClipToHalfSpace(buffer[from], points, Axis(e, sign), Component(h, e), buffer[1 - from]);
                from = 1 - from;
            }
        }
        const float hk = Component(h, face);
        for (int32_t i = 0; i < points; ++i) {
            Vector p = buffer[from][i];
            // Measured before the point is moved onto the face, since the move would lose its
            // height.
            const float depth = PHYS_Dot(normal, p) - hk - r;
            if (depth > 0.0f) continue;
            (&p.x)[face] = hk * Component(normal, face);
            out[n++] = ShapeContact{p, normal, depth};
        }
        // Clipping can leave nothing when the capsule passes beside the face, or only points above
        // it; the nearer end is tried then.
        if (n == 0) n = CapsuleEndRule(out, a, b, r, h);
        // The face can win over a shallower axis whose feature lies beside
        // the face and away from the ends; that axis touches then.
        if (n == 0 && shallowest && shallowestSeparation <= 0.0f) n = pointsOf(*shallowest, out);
    }
    LocalToWorld(out, n, box, rotation);
    return n;
}

// Projects p on the line and clamps. For a = (0,0,0), b = (4,0,0) and p = (5,3,0) the parameter
// 20/16 becomes 1, the point is b and the result is 10.
float COLL_SegmentClosestPoint(const Vector& p, const Vector& a, const Vector& b, Vector* point, float* t) {
    const Vector ab = PHYS_Sub(b, a);
    const float span = PHYS_LengthSquared(ab);
    *t = span > 0.0f ? std::clamp(PHYS_Dot(PHYS_Sub(p, a), ab) / span, 0.0f, 1.0f) : 0.0f;
    *point = PHYS_Add(a, PHYS_Scale(ab, *t));
    return PHYS_LengthSquared(PHYS_Sub(p, *point));
}

float COLL_SegmentsClosestPoints(const Vector& p1, const Vector& q1, const Vector& p2, const Vector& q2, Vector* c1,
                                 Vector* c2) {
    const Vector d1 = PHYS_Sub(q1, p1), d2 = PHYS_Sub(q2, p2), r = PHYS_Sub(p1, p2);
    const float a = PHYS_Dot(d1, d1), e = PHYS_Dot(d2, d2), f = PHYS_Dot(d2, r);
    float s = 0.0f, t = 0.0f;
    // Two points: both parameters stay 0.
    if (a < kEpsilon && e < kEpsilon) {
    } else if (a < kEpsilon) {
        t = std::clamp(f / e, 0.0f, 1.0f);
    } else {
        const float c = PHYS_Dot(d1, r);
        if (e < kEpsilon) {
            s = std::clamp(-c / a, 0.0f, 1.0f);
        } else {
            const float b = PHYS_Dot(d1, d2);
            const float denominator = a * e - b * b;
            // For nearly parallel segments many pairs are equally near, so s starts at p1 and t
            // follows from it.
            s = denominator > kEpsilon ? std::clamp((b * f - c * e) / denominator, 0.0f, 1.0f) : 0.0f;
            t = (b * s + f) / e;
            // Once t is held at an end of the second segment, the earlier s is no longer the best
            // one; it is found again as the clamped projection of that end on the first segment.
            if (t < 0.0f) {
                t = 0.0f;
                s = std::clamp(-c / a, 0.0f, 1.0f);
            } else if (t > 1.0f) {
                t = 1.0f;
                s = std::clamp((b - c) / a, 0.0f, 1.0f);
            }
        }
    }
    *c1 = PHYS_Add(p1, PHYS_Scale(d1, s));
    *c2 = PHYS_Add(p2, PHYS_Scale(d2, t));
    return PHYS_LengthSquared(PHYS_Sub(*c1, *c2));
}

// Solves for the parameters where the connecting line is perpendicular to both directions. It
// relies on unit directions, as 1 - k² is the squared sine of the angle only then.
Vector COLL_LineApproach(const Vector& c1, const Vector& u1, const Vector& c2, const Vector& u2) {
    const float k = PHYS_Dot(u1, u2);
    const float g = 1.0f - k * k;
    const Vector between = PHYS_Sub(c1, c2);
    const float m = PHYS_Dot(between, u2), n = PHYS_Dot(between, u1);
    float s = 0.0f, t = m;
    if (g > kEpsilon) {
        s = (k * m - n) / g;
        t = (m - k * n) / g;
    }
    return PHYS_Scale(PHYS_Add(PHYS_Add(c1, PHYS_Scale(u1, s)), PHYS_Add(c2, PHYS_Scale(u2, t))), 0.5f);
}

// Points exactly on the plane are kept and add no crossing, so they aren't doubled. A count of 0
// gives 0. The output must be a separate array, since input is still read while points are
// written.
int32_t COLL_ClipToHalfSpace(const Vector* in, int32_t count, const Vector& normal, float offset, Vector* out) {
    auto distance = [&](const Vector& p) { return PHYS_Dot(normal, p) - offset; };
    // Called only for distances of opposite sign, so the divisor isn't zero. Distances -1 and 3
    // give -1 / -4, a quarter of the way.
    auto crossing = [](const Vector& from, const Vector& to, float df, float dt) {
        return PHYS_Add(from, PHYS_Scale(PHYS_Sub(to, from), df / (df - dt)));
    };
    int32_t n = 0;
    if (count == 1) {
        if (distance(in[0]) <= 0.0f) out[n++] = in[0];
    } else if (count == 2) {
        const float d0 = distance(in[0]), d1 = distance(in[1]);
        if (d0 <= 0.0f) out[n++] = in[0];
        if (d1 <= 0.0f) out[n++] = in[1];
        if (d0 * d1 < 0.0f) out[n++] = crossing(in[0], in[1], d0, d1);
    } else if (count >= 3) {
        const Vector* start = &in[count - 1];
        float ds = distance(*start);
        for (int32_t i = 0; i < count; ++i) {
            const float de = distance(in[i]);
            // The kept start goes out before the crossing on its edge, so the result stays in
            // order around the polygon.
            if (ds <= 0.0f) out[n++] = *start;
            if (ds * de < 0.0f) out[n++] = crossing(*start, in[i], ds, de);
            start = &in[i];
            ds = de;
        }
    }
    return n;
}

void COLL_PlaneBasis(const Vector& n, Vector* t1, Vector* t2) {
    Vector t;
    // Each form is perpendicular to n by construction, and its branch ensures a component large
    // enough that the length can't vanish for a unit n. For n = (0,0,1) t is (2,1,0), giving t1 of
    // about (0.894, 0.447, 0) and t2 of about (-0.447, 0.894, 0).
    if (fabsf(n.z) > 0.5f)
        t = Vector(2.0f * n.z, n.z, -(2.0f * n.x + n.y));
    else if (fabsf(n.y) > 0.5f)
        t = Vector(n.y, -(n.x + 2.0f * n.z), 2.0f * n.y);
    else
        t = Vector(-(2.0f * n.y + n.z), 2.0f * n.x, n.x);
    *t1 = PHYS_Scale(t, 1.0f / std::sqrt(PHYS_LengthSquared(t)));
    *t2 = PHYS_Cross(n, *t1);
}

bool PHYS_PointInOrientedBox(const Vector& point, const Vector& centre, const Quaternion& orientation,
                             const Vector& half) {
    Quaternion inverse;
    MATH_QuaternionInverse(&inverse, orientation);
    // Taken relative to the centre first, because the rotation turns about the origin.
    const Vector offset(point.x - centre.x, point.y - centre.y, point.z - centre.z);
    Vector local;
    inverse.RotateVector(&local, offset);
    return std::fabs(local.x) <= half.x && std::fabs(local.y) <= half.y && std::fabs(local.z) <= half.z;
}
