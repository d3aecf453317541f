/*
 * Tests bounding volumes against each other, against points and against axis-aligned boxes, and
 * builds and cuts convex regions and shadow hulls. A shape's kind picks the test, and a pair
 * without one counts as overlapping, so true can be wider than the truth. Planes face outward: a
 * point is inside while Dot(normal, point) - distance is not above zero. Regions keep the near
 * ring first, then the far ring in the same order, with planes near, far, then one side per ring
 * edge; the clip, light and hull builders rely on that layout.
 */
#include "render/scene/bounds.h"

#include <algorithm>
#include <cmath>

#include "render/pc/render_view.h"

namespace {

constexpr float kCrossSkip = 0.0001f;
constexpr float kCloseSq = 0.01f;
constexpr float kTinyCross = 1.1920929e-7f;

// w takes no part in Dot or LengthSq, while Sub, Add, Mul and Lerp carry over the w of their first
// operand.
inline float Dot(const Vector& a, const Vector& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline Vector Sub(const Vector& a, const Vector& b) {
    return Vector(a.x - b.x, a.y - b.y, a.z - b.z, a.w);
}
inline Vector Add(const Vector& a, const Vector& b) {
    return Vector(a.x + b.x, a.y + b.y, a.z + b.z, a.w);
}
inline Vector Mul(const Vector& a, float s) {
    return Vector(a.x * s, a.y * s, a.z * s, a.w);
}
inline Vector Cross(const Vector& a, const Vector& b) {
    return Vector(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 0.0f);
}
inline float LengthSq(const Vector& v) {
    return Dot(v, v);
}
inline Vector Normalised(const Vector& v) {
    const float l = std::sqrt(LengthSq(v));
    return l > 0.0f ? Mul(v, 1.0f / l) : v;
}
inline Vector Lerp(const Vector& a, const Vector& b, float t) {
    return Vector(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, a.w);
}
inline Vector Row(const Matrix& m, int i) {
    return Vector(m.m[i][0], m.m[i][1], m.m[i][2], 0.0f);
}
inline Vector PointTimes(const Vector& p, const Matrix& m) {
    Vector out;
    m.MulPoint(&out, p);
    out.w = p.w;
    return out;
}
inline Vector DirectionTimes(const Vector& v, const Matrix& m) {
    Vector out;
    m.MulDirection(&out, v);
    out.w = v.w;
    return out;
}

// The squared distance from p to the segment from a along the unit axis
// for length.
float SegmentDistanceSq(const Vector& a, const Vector& axis, float length, const Vector& p) {
    // axis must have unit length, as the dot product is read as a distance along it. The clamp
    // makes the ends round: with length 4, a point 6 along and 1 aside measures to the end, 2 * 2
    // + 1 * 1 = 5.
    const float t = std::clamp(Dot(Sub(p, a), axis), 0.0f, length);
    return LengthSq(Sub(p, Add(a, Mul(axis, t))));
}

// The box reaches farthest along n when each half extent adds its absolute share. Half extents (1,
// 2, 3) and n (0, 0.6, 0.8) give 1.2 + 2.4 = 3.6 on either side of the projected centre.
Interval BoxInterval(const AxisBox& box, const Vector& n) {
    const float c = Dot(box.centre, n);
    const float e = std::fabs(box.half.x * n.x) + std::fabs(box.half.y * n.y) + std::fabs(box.half.z * n.z);
    return {c - e, c + e};
}

// An oriented box's centre in the world and its axes scaled by the half
// extents.
struct WorldBox {
    Vector centre;
    Vector axes[3];
};

WorldBox WorldBoxOf(const BoundingShape& s) {
    WorldBox box;
    const Vector local = Mul(Add(s.boxMin, s.boxMax), 0.5f);
    box.centre = PointTimes(Vector(local.x, local.y, local.z, 1.0f), s.placement);
    const float half[3] = {(s.boxMax.x - s.boxMin.x) * 0.5f, (s.boxMax.y - s.boxMin.y) * 0.5f,
                           (s.boxMax.z - s.boxMin.z) * 0.5f};
    // The row is not normalised, so the placement's scale enters here: a half extent of 2 on a row
    // of length 3 gives a half axis 6 long.
    for (int i = 0; i < 3; ++i) box.axes[i] = Mul(Row(s.placement, i), half[i]);
    return box;
}

Interval WorldBoxInterval(const WorldBox& box, const Vector& n) {
    const float c = Dot(box.centre, n);
    const float e = std::fabs(Dot(box.axes[0], n)) + std::fabs(Dot(box.axes[1], n)) + std::fabs(Dot(box.axes[2], n));
    return {c - e, c + e};
}

// Without points the interval stays inverted, from plus to minus infinity, and Apart then finds it
// apart from a finite interval.
Interval PointsInterval(const std::vector<Vector>& points, const Vector& n) {
    Interval out{INFINITY, -INFINITY};
    for (const Vector& p : points) {
        const float d = Dot(p, n);
        out.minimum = std::min(out.minimum, d);
        out.maximum = std::max(out.maximum, d);
    }
    return out;
}

// Intervals that only touch are not apart: [0, 2] and [2, 5] share the value 2.
inline bool Apart(const Interval& a, const Interval& b) {
    return a.maximum < b.minimum || b.maximum < a.minimum;
}

Matrix Inverse(const Matrix& m) {
    Matrix inv;
    MATH_InvertMatrix(&inv, m);
    return inv;
}

// --- Pair tests -------------------------------------------------------------------

bool SphereSphere(const BoundingShape& a, const BoundingShape& b) {
    const float r = a.radius + b.radius;
    return LengthSq(Sub(a.point, b.point)) < r * r;
}

bool SphereCone(const BoundingShape& sphere, const BoundingShape& cone) {
    const Vector& c = sphere.point;
    const float r = sphere.radius;
    const float base = cone.radius, length = cone.length;
    const float s = std::sqrt(base * base + length * length);
    const Vector toCentre = Sub(c, cone.point);
    const float m = Dot(toCentre, cone.axis);
    if (m < -r) return false;
    // Level with the base or beyond it, the base counts as a ball of the base radius.
    if (m >= length) {
        const float reach = r + base;
        return LengthSq(Sub(c, Add(cone.point, Mul(cone.axis, length)))) < reach * reach;
    }
    const float axisSq = LengthSq(Sub(toCentre, Mul(cone.axis, m)));
    // The cone's radius at depth m plus the sphere's radius over the cosine of the half angle.
    // With base 3, length 4, slant 5, r 1 and m 2 it is (6 + 5) / 4 = 2.75, made of 1.5 and 1.25.
    const float limit = (m * base + s * r) / length;
    if (!(axisSq < limit * limit)) return false;
    // Farther back than this the nearest point of the cone is its apex and not its side, so the
    // sphere has to hold the apex itself.
    return m > -(base / s) * r || LengthSq(toCentre) < r * r;
}

bool SphereCapsule(const BoundingShape& sphere, const BoundingShape& capsule) {
    const float reach = sphere.radius + capsule.radius;
    return SegmentDistanceSq(capsule.point, capsule.axis, capsule.length, sphere.point) < reach * reach;
}

// The shortest and longest of a placement's axes: a world length over the
// shortest is the most it can span in the box's own space.
float ShortestAxis(const Matrix& m) {
    float best = LengthSq(Vector(m.m[0][0], m.m[0][1], m.m[0][2]));
    for (int i = 1; i < 3; ++i) best = std::min(best, LengthSq(Vector(m.m[i][0], m.m[i][1], m.m[i][2])));
    return std::sqrt(best);
}
float LongestAxis(const Matrix& m) {
    float best = LengthSq(Vector(m.m[0][0], m.m[0][1], m.m[0][2]));
    for (int i = 1; i < 3; ++i) best = std::max(best, LengthSq(Vector(m.m[i][0], m.m[i][1], m.m[i][2])));
    return std::sqrt(best);
}
// A world radius taken into a box's space, never smaller than it spans there.
float RadiusIntoBox(float radius, const BoundingShape& box) {
    // Rows of length 2, 4 and 4 turn a radius of 6 into 3. A zero row leaves the radius as it is,
    // which avoids a division by zero.
    const float shortest = ShortestAxis(box.placement);
    return shortest > 0.0f ? radius / shortest : radius;
}

// In the box's own space, clamping the centre to the extents gives the nearest point of the box; a
// centre inside clamps to itself, at distance zero.
bool SphereBox(const BoundingShape& sphere, const BoundingShape& box) {
    const Vector local = PointTimes(Vector(sphere.point.x, sphere.point.y, sphere.point.z, 1.0f), Inverse(box.placement));
    const Vector clamped(std::clamp(local.x, box.boxMin.x, box.boxMax.x), std::clamp(local.y, box.boxMin.y, box.boxMax.y),
                         std::clamp(local.z, box.boxMin.z, box.boxMax.z));
    const float radius = RadiusIntoBox(sphere.radius, box);
    return LengthSq(Sub(local, clamped)) < radius * radius;
}

bool SphereRegion(const BoundingShape& sphere, const ConvexRegion& region) {
    // Each plane is tested alone, so a sphere just off an edge or corner can pass without touching
    // the region. The normals must have unit length to be compared with a radius.
    for (const Plane& p : region.planes)
        if (Dot(p.normal, sphere.point) - p.distance > sphere.radius) return false;
    return true;
}

bool SphereHull(const BoundingShape& sphere, const ConvexHull& hull) {
    // Needs unit axes, as the radius is added straight to the intervals. A hull without axes lets
    // the sphere through.
    for (size_t i = 0; i < hull.axes.size(); ++i) {
        const float d = Dot(sphere.point, hull.axes[i]);
        if (d < hull.intervals[i].minimum - sphere.radius || d > hull.intervals[i].maximum + sphere.radius) return false;
    }
    return true;
}

// The axis segment of a cone or capsule clipped by the planes, each pushed
// out by the radius at the clip point; false when nothing of it remains.
bool SegmentInPlanes(const Vector& start, const Vector& axis, float length, float startRadius, float radiusSlope,
                     const Plane* planes, size_t count) {
    // Along the axis the excess over a plane is g0 + slope * t, with the growing radius already
    // taken off; the part where it is not above zero is kept. Each plane can only shrink the range
    // lo to hi.
    float lo = 0.0f, hi = length;
    for (size_t i = 0; i < count; ++i) {
        const Plane& p = planes[i];
        const float g0 = Dot(p.normal, start) - p.distance - startRadius;
        const float slope = Dot(p.normal, axis) - radiusSlope;
        // The excess is the same all along the segment: either all of it is outside or this plane
        // cuts nothing. The division below needs a slope other than zero.
        if (slope == 0.0f) {
            if (g0 > 0.0f) return false;
            continue;
        }
        // For the plane x = 5, a start at x 0, an axis along +x and radius 1, g0 is -6 and slope
        // 1, so hi drops to 6: the axis may run one radius past the plane.
        const float t = -g0 / slope;
        if (slope > 0.0f)
            hi = std::min(hi, t);
        else
            lo = std::max(lo, t);
        if (lo > hi) return false;
    }
    return true;
}

bool ConeInPlanes(const BoundingShape& cone, const Plane* planes, size_t count) {
    // The radius is zero at the apex and grows evenly to the base. A cone of no length is tested
    // as the point at its apex.
    const float slope = cone.length > 0.0f ? cone.radius / cone.length : 0.0f;
    return SegmentInPlanes(cone.point, cone.axis, cone.length, 0.0f, slope, planes, count);
}

bool CapsuleInPlanes(const BoundingShape& capsule, const Plane* planes, size_t count) {
    return SegmentInPlanes(capsule.point, capsule.axis, capsule.length, capsule.radius, 0.0f, planes, count);
}

// The six faces of an oriented box in its own space.
void BoxPlanes(const BoundingShape& box, Plane out[6]) {
    // The lower faces have normal and distance both negated: with a minimum of -2 the distance is
    // 2, and x = -3 gives 3 > 2, which is outside.
    out[0] = {Vector(1, 0, 0), box.boxMax.x};
    out[1] = {Vector(-1, 0, 0), -box.boxMin.x};
    out[2] = {Vector(0, 1, 0), box.boxMax.y};
    out[3] = {Vector(0, -1, 0), -box.boxMin.y};
    out[4] = {Vector(0, 0, 1), box.boxMax.z};
    out[5] = {Vector(0, 0, -1), -box.boxMin.z};
}

// A cone or capsule taken into the space of an oriented box.
BoundingShape IntoBoxSpace(const BoundingShape& shape, const BoundingShape& box) {
    const Matrix inv = Inverse(box.placement);
    BoundingShape local;
    local.kind = shape.kind;
    local.point = PointTimes(Vector(shape.point.x, shape.point.y, shape.point.z, 1.0f), inv);
    const Vector axis = DirectionTimes(shape.axis, inv);
    // The inverse placement stretches or shrinks the unit axis, and the length takes that factor
    // so the end point stays the same. A box scaled by 2 halves the axis, and a length of 10
    // becomes 5.
    const float scale = std::sqrt(LengthSq(axis));
    local.axis = scale > 0.0f ? Mul(axis, 1.0f / scale) : shape.axis;
    local.length = shape.length * scale;
    local.radius = RadiusIntoBox(shape.radius, box);
    return local;
}

bool ConeBox(const BoundingShape& cone, const BoundingShape& box) {
    Plane planes[6];
    BoxPlanes(box, planes);
    return ConeInPlanes(IntoBoxSpace(cone, box), planes, 6);
}

// The least squared distance between the segment and the box, in box space:
// along the segment the squared distance is a quadratic between the points
// where a coordinate meets a face, so each piece is minimised exactly.
float SegmentBoxDistanceSq(const Vector& a, const Vector& d, const Vector& lo, const Vector& hi) {
    // d spans the whole segment, so t runs from 0 to 1 and is not a distance.
    const float start[3] = {a.x, a.y, a.z};
    const float dir[3] = {d.x, d.y, d.z};
    const float minimum[3] = {lo.x, lo.y, lo.z};
    const float maximum[3] = {hi.x, hi.y, hi.z};
    // Two ends and at most two face crossings on each of three axes make eight.
    float cuts[8];
    int count = 0;
    cuts[count++] = 0.0f;
    cuts[count++] = 1.0f;
    for (int i = 0; i < 3; ++i) {
        if (dir[i] == 0.0f) continue;
        for (const float bound : {minimum[i], maximum[i]}) {
            const float t = (bound - start[i]) / dir[i];
            if (t > 0.0f && t < 1.0f) cuts[count++] = t;
        }
    }
    // At most eight cuts: an insertion sort in place.
    for (int i = 1; i < count; ++i) {
        const float t = cuts[i];
        int j = i;
        for (; j > 0 && cuts[j - 1] > t; --j) cuts[j] = cuts[j - 1];
        cuts[j] = t;
    }
    float best = INFINITY;
    auto at = [&](float t) {
        float sum = 0.0f;
        for (int i = 0; i < 3; ++i) {
            const float x = start[i] + dir[i] * t;
            const float e = x < minimum[i] ? minimum[i] - x : (x > maximum[i] ? x - maximum[i] : 0.0f);
            sum += e * e;
        }
        return sum;
    };
    for (int k = 0; k + 1 < count; ++k) {
        const float t0 = cuts[k], t1 = cuts[k + 1];
        best = std::min(best, std::min(at(t0), at(t1)));
        // No face is crossed within a piece, so the coordinates outside at its middle are outside
        // over all of it and share one quadratic.
        const float mid = (t0 + t1) * 0.5f;
        // q(t) = Σ (start + dir t - bound)² over the coordinates outside at mid.
        float qa = 0.0f, qb = 0.0f;
        for (int i = 0; i < 3; ++i) {
            const float x = start[i] + dir[i] * mid;
            float bound;
            if (x < minimum[i])
                bound = minimum[i];
            else if (x > maximum[i])
                bound = maximum[i];
            else
                continue;
            qa += dir[i] * dir[i];
            qb += dir[i] * (start[i] - bound);
        }
        if (qa > 0.0f) {
            // The quadratic is lowest where qa * t + qb is zero. For a box from 0 to 1, start (-2,
            // 1) and direction (3, 3), with z inside, the first piece runs from 0 to 2/3; qa is 18
            // and qb -6, so t is 1/3 and the squared distance 2, against 4 at both ends of the
            // piece.
            const float t = std::clamp(-qb / qa, t0, t1);
            best = std::min(best, at(t));
        }
    }
    return best;
}

bool CapsuleBox(const BoundingShape& capsule, const BoundingShape& box) {
    const BoundingShape local = IntoBoxSpace(capsule, box);
    const float d = SegmentBoxDistanceSq(local.point, Mul(local.axis, local.length), box.boxMin, box.boxMax);
    return d < local.radius * local.radius;
}

// B against the sphere around A.
bool BoxBox(const BoundingShape& a, const BoundingShape& b) {
    // The sphere's radius is half of A's diagonal times its longest axis: for a box from -1 to 1
    // with rows of length 2, 1.732 * 2 = 3.46. Only A is widened, so swapping a and b can change
    // the answer.
    BoundingShape sphere;
    const Vector local = Mul(Add(a.boxMin, a.boxMax), 0.5f);
    sphere.MakeSphere(PointTimes(Vector(local.x, local.y, local.z, 1.0f), a.placement),
                      std::sqrt(LengthSq(Sub(a.boxMax, a.boxMin))) * 0.5f * LongestAxis(a.placement));
    return SphereBox(sphere, b);
}

bool BoxRegion(const BoundingShape& box, const ConvexRegion& region) {
    const WorldBox world = WorldBoxOf(box);
    for (const Plane& p : region.planes)
        if (WorldBoxInterval(world, p.normal).minimum > p.distance) return false;
    return true;
}

bool BoxHull(const BoundingShape& box, const ConvexHull& hull) {
    // BOUND_BuildShadowHull leaves an empty hull when it cannot build one. Without this return,
    // its missing points would give an inverted interval and the box axes below would report it
    // apart.
    if (hull.axes.empty()) return true;
    const WorldBox world = WorldBoxOf(box);
    for (size_t i = 0; i < hull.axes.size(); ++i)
        if (Apart(WorldBoxInterval(world, hull.axes[i]), hull.intervals[i])) return false;
    for (int i = 0; i < 3; ++i) {
        // This axis may have another length than one: both intervals are measured along the same
        // vector and scale alike.
        const Vector axis = Row(box.placement, i);
        if (Apart(WorldBoxInterval(world, axis), PointsInterval(hull.points, axis))) return false;
    }
    for (int i = 0; i < 3; ++i)
        for (const Vector& edge : hull.edges) {
            const Vector axis = Cross(Row(box.placement, i), edge);
            // Nearly parallel edges give a cross product too short for a usable direction, and
            // rounding alone could then part the two intervals.
            if (std::fabs(axis.x) <= kCrossSkip && std::fabs(axis.y) <= kCrossSkip && std::fabs(axis.z) <= kCrossSkip)
                continue;
            if (Apart(WorldBoxInterval(world, axis), PointsInterval(hull.points, axis))) return false;
        }
    return true;
}

bool RegionRegion(const ConvexRegion& a, const ConvexRegion& b) {
    // Tries the face normals of both regions but no crossed edges, so regions that only such an
    // axis would part count as overlapping.
    for (const ConvexRegion* r : {&a, &b})
        for (const Plane& p : r->planes)
            if (Apart(PointsInterval(a.points, p.normal), PointsInterval(b.points, p.normal))) return false;
    return true;
}

// The row of B = region.
bool InRegion(const BoundingShape& a, const ConvexRegion& region) {
    // A kind without a row here, a hull or a bounded cone for example, counts as overlapping.
    switch (a.kind) {
    case BOUND_SPHERE: return SphereRegion(a, region);
    case BOUND_CONE: return ConeInPlanes(a, region.planes.data(), region.planes.size());
    case BOUND_CAPSULE: return CapsuleInPlanes(a, region.planes.data(), region.planes.size());
    case BOUND_ORIENTED_BOX: return BoxRegion(a, region);
    case BOUND_REGION: return RegionRegion(a.region, region);
    case BOUND_EMPTY: return false;
    default: return true;
    }
}

// --- Box tests ----------------------------------------------------------------------

void Corners(const AxisBox& box, Vector out[8]) {
    // The three low bits of i pick the sides of x, y and z: corner 5 is at +x, -y, +z.
    for (int i = 0; i < 8; ++i)
        out[i] = Vector(box.centre.x + ((i & 1) ? box.half.x : -box.half.x),
                        box.centre.y + ((i & 2) ? box.half.y : -box.half.y),
                        box.centre.z + ((i & 4) ? box.half.z : -box.half.z));
}

bool BoxesApart(const Vector& minimum, const Vector& maximum, const AxisBox& box) {
    return box.centre.x + box.half.x < minimum.x || box.centre.x - box.half.x > maximum.x ||
           box.centre.y + box.half.y < minimum.y || box.centre.y - box.half.y > maximum.y ||
           box.centre.z + box.half.z < minimum.z || box.centre.z - box.half.z > maximum.z;
}

int32_t SphereVsBox(const BoundingShape& s, const AxisBox& box) {
    const float r = s.radius;
    const float halfSq = LengthSq(box.half);
    // A cheap early out, kept sound for boxes whose half diagonal is under 1.
    const float spread = std::max(halfSq, std::sqrt(halfSq));
    if (LengthSq(Sub(s.point, box.centre)) > (2.0f * r + 1.0f) * spread + r * r) return BOX_APART;
    const Vector d(std::max(std::fabs(s.point.x - box.centre.x) - box.half.x, 0.0f),
                   std::max(std::fabs(s.point.y - box.centre.y) - box.half.y, 0.0f),
                   std::max(std::fabs(s.point.z - box.centre.z) - box.half.z, 0.0f));
    if (LengthSq(d) > r * r) return BOX_APART;
    Vector corners[8];
    Corners(box, corners);
    // A ball is convex, so it holds the box exactly when it holds all eight corners.
    for (const Vector& c : corners)
        if (LengthSq(Sub(c, s.point)) > r * r) return BOX_CROSSING;
    return BOX_INSIDE;
}

// The extent of a cone's spherical sector along the unit direction d.
float SectorReach(const Vector& apex, const Vector& axis, float length, float cosHalf, float sinHalf, const Vector& d) {
    const float cosPhi = Dot(d, axis);
    // d points into the cone's opening, so the farthest point is on the round end, a full length
    // from the apex.
    if (cosPhi >= cosHalf) return Dot(apex, d) + length;
    const float sinPhi = std::sqrt(std::max(0.0f, 1.0f - cosPhi * cosPhi));
    // The cosine of the angle between d and the nearest line on the cone's surface. With cosHalf
    // 0.8, sinHalf 0.6 and d square to the axis it is 0.6, so a length of 10 reaches 6. Below
    // zero, the apex is the farthest point.
    const float c = cosPhi * cosHalf + sinPhi * sinHalf;
    return Dot(apex, d) + length * std::max(0.0f, c);
}

void SectorBox(const Vector& apex, const Vector& axis, float length, float cosHalf, float sinHalf, Vector* minimum,
               Vector* maximum) {
    float lo[3], hi[3];
    for (int i = 0; i < 3; ++i) {
        Vector d(0.0f, 0.0f, 0.0f, 0.0f);
        (&d.x)[i] = 1.0f;
        hi[i] = SectorReach(apex, axis, length, cosHalf, sinHalf, d);
        (&d.x)[i] = -1.0f;
        lo[i] = -SectorReach(apex, axis, length, cosHalf, sinHalf, d);
    }
    *minimum = Vector(lo[0], lo[1], lo[2], 0.0f);
    *maximum = Vector(hi[0], hi[1], hi[2], 0.0f);
}

void CylinderBox(const Vector& start, const Vector& axis, float length, float radius, Vector* minimum, Vector* maximum) {
    float lo[3], hi[3];
    for (int i = 0; i < 3; ++i) {
        const float s = (&start.x)[i];
        const float c = (&axis.x)[i];
        // The end discs are flat and reach the radius times the sine of the axis's angle to this
        // coordinate. With c 0.6, radius 5, length 10 and s 0 that is 4, so the bounds are -4 and
        // 6 + 4 = 10.
        const float e = radius * std::sqrt(std::max(0.0f, 1.0f - c * c));
        if (c > 0.0f) {
            lo[i] = s - e;
            hi[i] = s + c * length + e;
        } else {
            lo[i] = s + c * length - e;
            hi[i] = s + e;
        }
    }
    *minimum = Vector(lo[0], lo[1], lo[2], 0.0f);
    *maximum = Vector(hi[0], hi[1], hi[2], 0.0f);
}

struct ConeParts {
    Vector apex, axis;
    float length, lengthSq, cosSq, cosHalf, sinHalf;
    Vector minimum, maximum;
};

// A bounded cone brings its box and squared cosine from BOUND_MakeBounded; for a plain cone they
// are worked out on each call. With neither length nor radius the half angle is zero, which avoids
// a division by zero.
ConeParts ConePartsOf(const BoundingShape& s) {
    ConeParts c;
    c.apex = s.point;
    c.axis = s.axis;
    c.length = s.length;
    c.lengthSq = s.length * s.length;
    const float slant = std::sqrt(s.radius * s.radius + c.lengthSq);
    c.cosHalf = slant > 0.0f ? s.length / slant : 1.0f;
    c.sinHalf = slant > 0.0f ? s.radius / slant : 0.0f;
    c.cosSq = s.kind == BOUND_BOUNDED_CONE ? s.cosSq : c.cosHalf * c.cosHalf;
    if (s.kind == BOUND_BOUNDED_CONE) {
        c.minimum = s.boxMin;
        c.maximum = s.boxMax;
    } else {
        SectorBox(c.apex, c.axis, c.length, c.cosHalf, c.sinHalf, &c.minimum, &c.maximum);
    }
    return c;
}

// The unit direction of v away from the axis; false on the axis.
bool Perpendicular(const Vector& v, const Vector& axis, Vector* out) {
    const Vector p = Sub(v, Mul(axis, Dot(v, axis)));
    const float l = LengthSq(p);
    if (l <= 0.0f) return false;
    *out = Mul(p, 1.0f / std::sqrt(l));
    return true;
}

// Goes from the cone's own box to the slab between apex and end, then the corners, then planes
// touching the cone. If none of these settles it the answer is BOX_CROSSING, which also covers a
// box that encloses the cone or is pierced by it between its corners.
int32_t ConeVsBox(const BoundingShape& s, const AxisBox& box) {
    const ConeParts c = ConePartsOf(s);
    if (BoxesApart(c.minimum, c.maximum, box)) return BOX_APART;
    const Interval along = BoxInterval(box, c.axis);
    const float a0 = Dot(c.apex, c.axis);
    if (along.maximum < a0 || along.minimum > a0 + c.length) return BOX_APART;
    Vector corners[8];
    Corners(box, corners);
    int inside = 0;
    for (const Vector& corner : corners) {
        const Vector v = Sub(corner, c.apex);
        // A corner is within the half angle when t / |v| is at least its cosine; squared, this
        // needs no root. With cosSq 0.64, a corner 4 along and 3 aside sits on the limit, as 16 =
        // 25 * 0.64.
        const float t = Dot(v, c.axis);
        const float vSq = LengthSq(v);
        // The back nappe of the double cone is not part of the sector.
        if (vSq <= c.lengthSq && t >= 0.0f && t * t >= vSq * c.cosSq) ++inside;
    }
    if (inside == 8) return BOX_INSIDE;
    if (inside > 0) return BOX_CROSSING;
    for (const Vector& corner : corners) {
        Vector u;
        if (!Perpendicular(Sub(corner, c.apex), c.axis, &u)) continue;
        // The plane touching the cone along the surface line nearest the corner.
        const Vector n = Sub(Mul(u, c.cosHalf), Mul(c.axis, c.sinHalf));
        if (BoxInterval(box, n).minimum > Dot(n, c.apex)) return BOX_APART;
    }
    return BOX_CROSSING;
}

int32_t CapsuleVsBox(const BoundingShape& s, const AxisBox& box) {
    // Follows the steps of ConeVsBox for a flat-ended cylinder: a corner is in when it lies
    // between the two end planes and within the radius of the axis.
    Vector minimum, maximum;
    if (s.kind == BOUND_BOUNDED_CAPSULE) {
        minimum = s.boxMin;
        maximum = s.boxMax;
    } else {
        CylinderBox(s.point, s.axis, s.length, s.radius, &minimum, &maximum);
    }
    if (BoxesApart(minimum, maximum, box)) return BOX_APART;
    const Interval along = BoxInterval(box, s.axis);
    const float a0 = Dot(s.point, s.axis);
    if (along.maximum < a0 || along.minimum > a0 + s.length) return BOX_APART;
    const float rSq = s.radius * s.radius;
    Vector corners[8];
    Corners(box, corners);
    int inside = 0;
    for (const Vector& corner : corners) {
        const Vector v = Sub(corner, s.point);
        const float t = Dot(v, s.axis);
        if (t >= 0.0f && t <= s.length && LengthSq(Sub(v, Mul(s.axis, t))) <= rSq) ++inside;
    }
    if (inside == 8) return BOX_INSIDE;
    if (inside > 0) return BOX_CROSSING;
    for (const Vector& corner : corners) {
        Vector u;
        if (!Perpendicular(Sub(corner, s.point), s.axis, &u)) continue;
        // u is the outward normal of the side towards the corner, so the touching plane lies one
        // radius beyond the axis.
        if (BoxInterval(box, u).minimum > Dot(u, s.point) + s.radius) return BOX_APART;
    }
    return BOX_CROSSING;
}

// --- Region topology ----------------------------------------------------------------

// Side planes oriented so that the inside point lies behind them.
Plane OrientedPlane(const Vector& normal, const Vector& through, const Vector& inside) {
    Vector n = Normalised(normal);
    float d = Dot(n, through);
    // Changing the sign of both normal and distance keeps the plane and swaps its outer side, so
    // callers may pass points in either winding. A zero normal gives distance zero, and no point
    // is in front of such a plane.
    if (Dot(n, inside) - d > 0.0f) {
        n = Mul(n, -1.0f);
        d = -d;
    }
    n.w = 0.0f;
    return {n, d};
}

Vector Centroid(const Vector* points, size_t count) {
    Vector c(0.0f, 0.0f, 0.0f, 0.0f);
    for (size_t i = 0; i < count; ++i) c = Add(c, points[i]);
    return count ? Mul(c, 1.0f / float(count)) : c;
}

}  // namespace

// --- Shapes -----------------------------------------------------------------------------

void BoundingShape::SetKind(int32_t newKind) {
    // Only the region and hull lists are emptied, and only on a change of kind; the plain numbers
    // keep old values until a Make call sets them.
    if (kind != newKind) {
        region.planes.clear();
        region.points.clear();
        hull.points.clear();
        hull.axes.clear();
        hull.intervals.clear();
        hull.edges.clear();
    }
    kind = newKind;
}

void BoundingShape::MakeSphere(const Vector& centre, float r) {
    SetKind(BOUND_SPHERE);
    point = centre;
    radius = r;
}

// unitAxis is stored as given. The tests read dot products with it as distances, so another length
// would falsify them.
void BoundingShape::MakeCone(const Vector& apex, const Vector& unitAxis, float baseRadius, float coneLength) {
    SetKind(BOUND_CONE);
    point = apex;
    axis = unitAxis;
    radius = baseRadius;
    length = coneLength;
}

void BoundingShape::MakeCapsule(const Vector& start, const Vector& unitAxis, float r, float capsuleLength) {
    SetKind(BOUND_CAPSULE);
    point = start;
    axis = unitAxis;
    radius = r;
    length = capsuleLength;
}

// minimum must not exceed maximum on an axis: SphereBox clamps between them, and std::clamp is not
// defined for reversed bounds.
void BoundingShape::MakeOrientedBox(const Vector& minimum, const Vector& maximum, const Matrix& m) {
    SetKind(BOUND_ORIENTED_BOX);
    boxMin = minimum;
    boxMax = maximum;
    placement = m;
}

Plane BOUND_PlaneFromPoints(const Vector& a, const Vector& b, const Vector& c) {
    // The winding of the points decides which way the normal faces. Points in one line give a zero
    // normal.
    Vector n = Normalised(Cross(Sub(b, a), Sub(c, a)));
    n.w = 0.0f;
    return {n, Dot(n, a)};
}

// The surface counts as inside for a sphere, a region and a hull, and as outside for a cone, a
// capsule and an oriented box.
bool BOUND_PointInShape(const BoundingShape& s, const Vector& p) {
    switch (s.kind) {
    case BOUND_SPHERE: return LengthSq(Sub(p, s.point)) <= s.radius * s.radius;
    case BOUND_CONE:
    case BOUND_BOUNDED_CONE: {
        const float t = Dot(Sub(p, s.point), s.axis);
        if (t < 0.0f) return false;
        Vector centre;
        float r;
        // Past the base the cone ends in a ball of the base radius, as in SphereCone. Before it,
        // the radius grows evenly: with radius 3 and length 4 it is 1.5 at t 2.
        if (t >= s.length) {
            centre = Add(s.point, Mul(s.axis, s.length));
            r = s.radius;
        } else {
            centre = Add(s.point, Mul(s.axis, t));
            r = t * s.radius / s.length;
        }
        return LengthSq(Sub(p, centre)) < r * r;
    }
    case BOUND_CAPSULE:
    case BOUND_BOUNDED_CAPSULE: return SegmentDistanceSq(s.point, s.axis, s.length, p) < s.radius * s.radius;
    case BOUND_ORIENTED_BOX: {
        const Vector l = PointTimes(Vector(p.x, p.y, p.z, 1.0f), Inverse(s.placement));
        return l.x > s.boxMin.x && l.x < s.boxMax.x && l.y > s.boxMin.y && l.y < s.boxMax.y && l.z > s.boxMin.z &&
               l.z < s.boxMax.z;
    }
    case BOUND_REGION:
        for (const Plane& plane : s.region.planes)
            if (Dot(plane.normal, p) - plane.distance > 0.0f) return false;
        return true;
    case BOUND_HULL:
        for (size_t i = 0; i < s.hull.axes.size(); ++i) {
            const float d = Dot(p, s.hull.axes[i]);
            if (d < s.hull.intervals[i].minimum || d > s.hull.intervals[i].maximum) return false;
        }
        return true;
    case BOUND_EMPTY: return false;
    default: return true;
    }
}

bool BOUND_ShapesOverlap(const BoundingShape& a, const BoundingShape& b) {
    if (b.kind == BOUND_EMPTY) return false;
    if (b.kind == BOUND_EVERYTHING) return a.kind != BOUND_EMPTY;
    // The pair tests below know these six kinds as b; another one, such as a bounded cone, gets
    // the cautious true.
    const bool listed = b.kind == BOUND_SPHERE || b.kind == BOUND_CONE || b.kind == BOUND_CAPSULE ||
                        b.kind == BOUND_ORIENTED_BOX || b.kind == BOUND_REGION || b.kind == BOUND_HULL;
    if (!listed) return true;
    if (a.kind == BOUND_EMPTY) return false;
    // b picks the row and a the column. The tests have a fixed order of arguments, so some calls
    // pass a and b swapped. A pair with no test, such as cone and cone, falls to true.
    switch (b.kind) {
    case BOUND_SPHERE:
        switch (a.kind) {
        case BOUND_SPHERE: return SphereSphere(a, b);
        case BOUND_CONE: return SphereCone(b, a);
        case BOUND_CAPSULE: return SphereCapsule(b, a);
        case BOUND_ORIENTED_BOX: return SphereBox(b, a);
        case BOUND_REGION: return SphereRegion(b, a.region);
        case BOUND_HULL: return SphereHull(b, a.hull);
        default: return true;
        }
    case BOUND_CONE:
        switch (a.kind) {
        case BOUND_SPHERE: return SphereCone(a, b);
        case BOUND_ORIENTED_BOX: return ConeBox(b, a);
        case BOUND_REGION: return ConeInPlanes(b, a.region.planes.data(), a.region.planes.size());
        default: return true;
        }
    case BOUND_CAPSULE:
        switch (a.kind) {
        case BOUND_SPHERE: return SphereCapsule(a, b);
        case BOUND_ORIENTED_BOX: return CapsuleBox(b, a);
        case BOUND_REGION: return CapsuleInPlanes(b, a.region.planes.data(), a.region.planes.size());
        default: return true;
        }
    case BOUND_ORIENTED_BOX:
        switch (a.kind) {
        case BOUND_SPHERE: return SphereBox(a, b);
        case BOUND_CONE: return ConeBox(a, b);
        case BOUND_CAPSULE: return CapsuleBox(a, b);
        case BOUND_ORIENTED_BOX: return BoxBox(a, b);
        case BOUND_REGION: return BoxRegion(b, a.region);
        case BOUND_HULL: return BoxHull(b, a.hull);
        default: return true;
        }
    case BOUND_REGION: return InRegion(a, b.region);
    case BOUND_HULL:
        switch (a.kind) {
        case BOUND_SPHERE: return SphereHull(a, b.hull);
        case BOUND_ORIENTED_BOX: return BoxHull(a, b.hull);
        default: return true;
        }
    default: return true;
    }
}

bool BOUND_ShapeInRegion(const BoundingShape& shape, const ConvexRegion& region) {
    return InRegion(shape, region);
}

bool BOUND_RegionsOverlap(const ConvexRegion& a, const ConvexRegion& b) {
    return RegionRegion(a, b);
}

int32_t BOUND_RegionVsBox(const ConvexRegion& region, const AxisBox& box) {
    // The box is inside when its farthest reach stays behind each plane. BOX_CROSSING is no proof
    // of contact: a box off an edge of the region may be fully in front of no single plane.
    bool inside = true;
    for (const Plane& p : region.planes) {
        const Interval i = BoxInterval(box, p.normal);
        if (i.minimum > p.distance) return BOX_APART;
        if (i.maximum > p.distance) inside = false;
    }
    return inside ? BOX_INSIDE : BOX_CROSSING;
}

int32_t BOUND_HullVsBox(const ConvexHull& hull, const AxisBox& box) {
    // A hull without axes answers BOX_CROSSING, not BOX_INSIDE.
    bool inside = !hull.axes.empty();
    for (size_t i = 0; i < hull.axes.size(); ++i) {
        const Interval b = BoxInterval(box, hull.axes[i]);
        const Interval& h = hull.intervals[i];
        if (Apart(b, h)) return BOX_APART;
        if (b.minimum < h.minimum || b.maximum > h.maximum) inside = false;
    }
    return inside ? BOX_INSIDE : BOX_CROSSING;
}

int32_t BOUND_ShapeOverlapsBox(const BoundingShape& shape, const AxisBox& box) {
    switch (shape.kind) {
    case BOUND_SPHERE: return SphereVsBox(shape, box);
    case BOUND_CONE:
    case BOUND_BOUNDED_CONE: return ConeVsBox(shape, box);
    case BOUND_CAPSULE:
    case BOUND_BOUNDED_CAPSULE: return CapsuleVsBox(shape, box);
    case BOUND_REGION: return BOUND_RegionVsBox(shape.region, box);
    case BOUND_HULL: return BOUND_HullVsBox(shape.hull, box);
    case BOUND_EMPTY: return BOX_APART;
    default: return BOX_INSIDE;
    }
}

// --- Moving shapes ----------------------------------------------------------------

void BOUND_TransformRegion(ConvexRegion* region, const Matrix& m) {
    const Vector t = Row(m, 3);
    for (Vector& p : region->points) p = PointTimes(Vector(p.x, p.y, p.z, 1.0f), m);
    // An orthographic region's apex is its view direction.
    region->apex = region->hasApex ? PointTimes(Vector(region->apex.x, region->apex.y, region->apex.z, 1.0f), m)
                                   : DirectionTimes(region->apex, m);
    for (Plane& plane : region->planes) {
        plane.normal = DirectionTimes(plane.normal, m);
        // The normal has to be turned first, as the shift is measured along its new direction. The
        // plane x = 5 moved by 10 along x gets distance 15. Nothing is normalised again, so m
        // should only turn and move.
        plane.distance += Dot(plane.normal, t);
    }
}

void BOUND_TransformHull(ConvexHull* hull, const Matrix& m) {
    const Vector t = Row(m, 3);
    for (Vector& p : hull->points) p = PointTimes(Vector(p.x, p.y, p.z, 1.0f), m);
    for (Vector& e : hull->edges) e = DirectionTimes(e, m);
    // Axes turn with the hull, and both ends of an interval slide by the translation along the
    // turned axis, so its width stays the same.
    for (size_t i = 0; i < hull->axes.size(); ++i) {
        hull->axes[i] = DirectionTimes(hull->axes[i], m);
        const float d = Dot(hull->axes[i], t);
        hull->intervals[i].minimum += d;
        hull->intervals[i].maximum += d;
    }
}

void BOUND_TransformShape(BoundingShape* s, const Matrix& m) {
    switch (s->kind) {
    case BOUND_SPHERE:
    case BOUND_CONE:
    case BOUND_BOUNDED_CONE:
    case BOUND_CAPSULE:
    case BOUND_BOUNDED_CAPSULE:
        // radius and length are left as they are, so a scale in m would not reach them.
        s->point = PointTimes(Vector(s->point.x, s->point.y, s->point.z, 1.0f), m);
        s->axis = DirectionTimes(s->axis, m);
        if (s->kind == BOUND_BOUNDED_CONE || s->kind == BOUND_BOUNDED_CAPSULE) {
            // The stored box no longer fits: make it again.
            s->kind = s->kind == BOUND_BOUNDED_CONE ? BOUND_CONE : BOUND_CAPSULE;
            // BOUND_MakeBounded acts on the plain kinds only; with the bounded kind still set it
            // would do nothing and the old box would stay.
            BOUND_MakeBounded(s);
        }
        break;
    case BOUND_ORIENTED_BOX: MATH_MatrixMultiply(&s->placement, m, s->placement); break;
    case BOUND_REGION: BOUND_TransformRegion(&s->region, m); break;
    case BOUND_HULL: BOUND_TransformHull(&s->hull, m); break;
    default: break;
    }
}

void BOUND_TranslateRegion(ConvexRegion* region, const Vector& offset) {
    for (Vector& p : region->points) p = Add(p, offset);
    // Without an apex this field holds a direction, which a move must not change.
    if (region->hasApex) region->apex = Add(region->apex, offset);
    for (Plane& plane : region->planes) plane.distance += Dot(plane.normal, offset);
}

void BOUND_TranslateHull(ConvexHull* hull, const Vector& offset) {
    for (Vector& p : hull->points) p = Add(p, offset);
    for (size_t i = 0; i < hull->axes.size(); ++i) {
        const float d = Dot(hull->axes[i], offset);
        hull->intervals[i].minimum += d;
        hull->intervals[i].maximum += d;
    }
}

void BOUND_TranslateShape(BoundingShape* s, const Vector& offset) {
    switch (s->kind) {
    case BOUND_SPHERE:
    case BOUND_CONE:
    case BOUND_CAPSULE: s->point = Add(s->point, offset); break;
    case BOUND_BOUNDED_CONE:
    case BOUND_BOUNDED_CAPSULE: {
        s->point = Add(s->point, offset);
        const float along = Dot(offset, s->axis);
        // The w of boxMin and boxMax holds the shape's start and end along its axis, so it moves
        // by the offset's part along it: an offset (2, 0, 0) on the axis (0.6, 0.8, 0) adds 1.2.
        s->boxMin = Vector(s->boxMin.x + offset.x, s->boxMin.y + offset.y, s->boxMin.z + offset.z, s->boxMin.w + along);
        s->boxMax = Vector(s->boxMax.x + offset.x, s->boxMax.y + offset.y, s->boxMax.z + offset.z, s->boxMax.w + along);
        break;
    }
    case BOUND_ORIENTED_BOX:
        s->placement.m[3][0] += offset.x;
        s->placement.m[3][1] += offset.y;
        s->placement.m[3][2] += offset.z;
        break;
    case BOUND_REGION: BOUND_TranslateRegion(&s->region, offset); break;
    case BOUND_HULL: BOUND_TranslateHull(&s->hull, offset); break;
    default: break;
    }
}

// Other kinds are left alone, so a second call changes nothing. A cone of radius 3 and length 4
// gets slant 5, cosHalf 0.8, cosSq 16 / 25 = 0.64 and tanHalf 0.75.
void BOUND_MakeBounded(BoundingShape* s) {
    if (s->kind == BOUND_CONE) {
        const float lengthSq = s->length * s->length;
        const float slant = std::sqrt(s->radius * s->radius + lengthSq);
        const float cosHalf = slant > 0.0f ? s->length / slant : 1.0f;
        const float sinHalf = slant > 0.0f ? s->radius / slant : 0.0f;
        SectorBox(s->point, s->axis, s->length, cosHalf, sinHalf, &s->boxMin, &s->boxMax);
        const float a0 = Dot(s->point, s->axis);
        s->boxMin.w = a0;
        s->boxMax.w = a0 + s->length;
        s->lengthSq = lengthSq;
        s->cosSq = slant > 0.0f ? lengthSq / (lengthSq + s->radius * s->radius) : 1.0f;
        s->tanHalf = s->length > 0.0f ? s->radius / s->length : 0.0f;
        s->kind = BOUND_BOUNDED_CONE;
    } else if (s->kind == BOUND_CAPSULE) {
        CylinderBox(s->point, s->axis, s->length, s->radius, &s->boxMin, &s->boxMax);
        const float a0 = Dot(s->point, s->axis);
        s->boxMin.w = a0;
        s->boxMax.w = a0 + s->length;
        s->radiusSq = s->radius * s->radius;
        s->kind = BOUND_BOUNDED_CAPSULE;
    }
}

// --- Regions ------------------------------------------------------------------------

namespace {

// Near ring, far ring, then near, far and side planes in the order the
// regions here keep; the side planes face away from the centre.
void FinishRegion(ConvexRegion* out, const Plane& nearPlane, const Plane& farPlane) {
    // The caller must have filled out->points with two rings of equal size.
    const size_t n = out->points.size() / 2;
    const Vector centre = Centroid(out->points.data(), out->points.size());
    out->planes.clear();
    out->planes.push_back(nearPlane);
    out->planes.push_back(farPlane);
    for (size_t k = 0; k < n; ++k) {
        const Vector& a = out->points[k];
        const Vector& b = out->points[(k + 1) % n];
        const Vector& c = out->points[n + k];
        const Plane p = BOUND_PlaneFromPoints(a, b, c);
        out->planes.push_back(OrientedPlane(p.normal, a, centre));
    }
}

}  // namespace

void BOUND_RegionFromView(const RenderViewDesc& view, ConvexRegion* out) {
    // The region is built in view space looking along +z and carried to its place by view.camera
    // at the end.
    const float nearD = view.nearDistance, farD = view.farDistance;
    float hwN, hhN, hwF, hhF;
    // Zero selects the orthographic view. Otherwise this is the full vertical angle: at 90 degrees
    // t is 1, so near 1, far 100 and aspect 1.5 give half sizes of 1.5 by 1 and 150 by 100.
    if (view.fieldOfView != 0.0f) {
        const float t = std::tan(view.fieldOfView * 0.5f);
        hhN = t * nearD;
        hwN = hhN * view.aspect;
        hhF = t * farD;
        hwF = hhF * view.aspect;
        out->apex = Vector(0.0f, 0.0f, 0.0f, 1.0f);
        out->hasApex = 1;
    } else {
        hwN = hwF = view.orthoWidth * 0.5f;
        hhN = hhF = view.orthoHeight * 0.5f;
        out->apex = Vector(0.0f, 0.0f, 1.0f, 0.0f);
        out->hasApex = 0;
    }
    const float sx[4] = {-1.0f, 1.0f, 1.0f, -1.0f};
    const float sy[4] = {-1.0f, -1.0f, 1.0f, 1.0f};
    out->points.resize(8);
    for (int k = 0; k < 4; ++k) {
        // Point k of the near ring and point 4 + k of the far ring lie on the same edge of the
        // view; the side planes and the clip need this pairing.
        out->points[k] = Vector(sx[k] * hwN, sy[k] * hhN, nearD, 1.0f);
        out->points[4 + k] = Vector(sx[k] * hwF, sy[k] * hhF, farD, 1.0f);
    }
    const Vector centre = Centroid(out->points.data(), 8);
    const Plane nearPlane = BOUND_PlaneFromPoints(out->points[0], out->points[1], out->points[2]);
    const Plane farPlane = BOUND_PlaneFromPoints(out->points[4], out->points[5], out->points[6]);
    FinishRegion(out, OrientedPlane(nearPlane.normal, out->points[0], centre),
                 OrientedPlane(farPlane.normal, out->points[4], centre));
    BOUND_TransformRegion(out, view.camera);
}

bool BOUND_ClipRegionByPortal(const ConvexRegion& region, const Vector* points, int32_t count, ConvexRegion* out) {
    const int32_t n = int32_t(region.points.size() / 2);
    // The work arrays hold kClipPoints points each. Input that does not fit, or lacks a ring or
    // planes, gives back the uncut region with true, which shows too much rather than too little.
    // False means that nothing is left.
    if (count > kClipPoints || n > kClipPoints || count < 1 || n < 1 || region.planes.size() < 2) {
        *out = region;
        return true;
    }
    Vector nearA[kClipPoints], farA[kClipPoints], nearB[kClipPoints], farB[kClipPoints];
    for (int32_t i = 0; i < n; ++i) {
        nearA[i] = region.points[size_t(i)];
        farA[i] = region.points[size_t(n + i)];
    }
    Vector* nearCur = nearA;
    Vector* farCur = farA;
    Vector* nearNext = nearB;
    Vector* farNext = farB;
    int32_t have = n;
    const Vector portalCentre = Centroid(points, size_t(count));
    const Vector& viewDir = region.apex;
    // Each portal edge gives one plane that cuts the near ring, and the far ring follows point for
    // point. A pass reads the Cur arrays and writes the Next ones.
    for (int32_t i = 0; i < count; ++i) {
        const Vector& p0 = points[i == 0 ? count - 1 : i - 1];
        const Vector& p1 = points[i];
        Vector m;
        Vector through;
        // The cutting plane holds the portal edge and the apex, or runs along the view direction
        // when there is no apex.
        if (region.hasApex) {
            through = region.apex;
            m = Cross(Sub(p0, through), Sub(p1, through));
        } else {
            through = p1;
            m = Cross(Sub(p1, p0), viewDir);
        }
        // The portal's centre must be on the kept side, so a portal wound either way cuts the
        // same.
        if (Dot(m, Sub(portalCentre, through)) < 0.0f) m = Mul(m, -1.0f);
        const float d = Dot(m, through);
        int32_t made = 0;
        for (int32_t k = 0; k < have; ++k) {
            const int32_t prev = k == 0 ? have - 1 : k - 1;
            const float sp = Dot(m, nearCur[prev]) - d;
            const float sc = Dot(m, nearCur[k]) - d;
            if ((sp >= 0.0f) != (sc >= 0.0f)) {
                if (made == kClipPoints) {
                    *out = region;
                    return true;
                }
                // With sp 3 and sc -1 the cut is at 3 / 4 of the way from prev to k. The far ring
                // takes the same t, which fits as long as it is the near ring scaled from the apex
                // or shifted along the view.
                const float t = sp / (sp - sc);
                nearNext[made] = Lerp(nearCur[prev], nearCur[k], t);
                farNext[made] = Lerp(farCur[prev], farCur[k], t);
                ++made;
            }
            if (sc >= 0.0f) {
                if (made == kClipPoints) {
                    *out = region;
                    return true;
                }
                nearNext[made] = nearCur[k];
                farNext[made] = farCur[k];
                ++made;
            }
        }
        // The whole ring lies beyond one portal edge, so nothing is seen through the portal.
        if (made == 0) return false;
        std::swap(nearCur, nearNext);
        std::swap(farCur, farNext);
        have = made;
    }
    // So short an edge would give a side plane of unsure direction, and the uncut region is
    // returned. Points 0.08 apart have the square 0.0064, under 0.01. Two equal points, as a
    // corner lying on a cutting plane can leave, end here too.
    for (int32_t k = 0; k < have; ++k)
        if (LengthSq(Sub(nearCur[k], nearCur[(k + 1) % have])) < kCloseSq) {
            *out = region;
            return true;
        }
    out->apex = region.apex;
    out->hasApex = region.hasApex;
    out->points.resize(size_t(2 * have));
    for (int32_t k = 0; k < have; ++k) {
        out->points[size_t(k)] = nearCur[k];
        out->points[size_t(have + k)] = farCur[k];
    }
    const Vector centre = Centroid(nearCur, size_t(have));
    out->planes.resize(size_t(2 + have));
    // The portal cuts only sideways, so the near and far planes carry over.
    out->planes[0] = region.planes[0];
    out->planes[1] = region.planes[1];
    for (int32_t k = 0; k < have; ++k) {
        const Vector& a = nearCur[k];
        const Vector& b = nearCur[(k + 1) % have];
        const Vector normal = region.hasApex ? Cross(Sub(a, region.apex), Sub(b, region.apex)) : Cross(Sub(b, a), viewDir);
        out->planes[size_t(2 + k)] = OrientedPlane(normal, a, centre);
    }
    return true;
}

void BOUND_RegionFromLight(const Vector& light, const Plane& portal, float nearDistance, float farDistance,
                           const Vector* points, int32_t count, ConvexRegion* out) {
    out->apex = Vector(light.x, light.y, light.z, 1.0f);
    out->hasApex = 1;
    out->points.resize(size_t(2 * count));
    const Vector& n = portal.normal;
    for (int32_t k = 0; k < count; ++k) {
        const Vector ray = Sub(points[k], light);
        // With a normal that faces the light, this is the point's distance from the light measured
        // square to the portal. Depth 4, near 1 and far 20 scale the ray by 0.25 and 5. A point
        // level with the light or behind it stays in place.
        const float depth = -Dot(n, ray);
        const float nearScale = depth > 0.0f ? nearDistance / depth : 1.0f;
        const float farScale = depth > 0.0f ? farDistance / depth : 1.0f;
        out->points[size_t(k)] = Add(light, Mul(ray, nearScale));
        out->points[size_t(count + k)] = Add(light, Mul(ray, farScale));
    }
    const float nl = Dot(n, light);
    // Both planes measure depth from the light: the first keeps points at least nearDistance deep,
    // the second those at most farDistance deep.
    FinishRegion(out, Plane{Vector(n.x, n.y, n.z, 0.0f), nl - nearDistance},
                 Plane{Vector(-n.x, -n.y, -n.z, 0.0f), farDistance - nl});
    // The side planes go through the light.
    const size_t m = size_t(count);
    const Vector centre = Centroid(out->points.data(), out->points.size());
    // Overwrites the sides made by FinishRegion, so it has to run after it.
    for (size_t k = 0; k < m; ++k) {
        const Vector& a = out->points[k];
        const Vector& b = out->points[(k + 1) % m];
        out->planes[2 + k] = OrientedPlane(Cross(Sub(a, light), Sub(b, light)), light, centre);
    }
}

void BOUND_BuildShadowHull(const ConvexRegion& region, const Vector& l, bool isPoint, ConvexHull* out) {
    // l is a position when isPoint is set and an offset otherwise. The lists are cleared before
    // the checks, so an early return leaves an empty hull, which the tests do not reject.
    out->points.clear();
    out->axes.clear();
    out->intervals.clear();
    out->edges.clear();
    const size_t n = region.points.size() / 2;
    const size_t faces = n + 2;
    // Regions of another layout are left as a hull that is apart from nothing.
    if (n < 3 || region.planes.size() != faces || region.points.size() != 2 * n) return;
    bool facing[kClipPoints * 2 + 2];
    if (faces > sizeof facing) return;
    bool any = false;
    for (size_t f = 0; f < faces; ++f) {
        const Plane& p = region.planes[f];
        // A face faces a point that is on its outer side, and an offset that leads out through it.
        facing[f] = isPoint ? Dot(p.normal, l) - p.distance > 0.0f : Dot(p.normal, l) > 0.0f;
        any |= facing[f];
    }
    // The point is inside the region or on its surface, so the hull stays empty.
    if (isPoint && !any) return;
    const Vector centre = Centroid(region.points.data(), region.points.size());
    // Points on a face that does not face L stay; with an offset, points on
    // a face that faces it are also moved by it (the moved faces bound the
    // far side).
    std::vector<uint8_t> keep(2 * n, 0), move(2 * n, 0);
    auto mark = [&](size_t f, size_t point) {
        if (!facing[f])
            keep[point] = 1;
        else
            move[point] = 1;
    };
    // Side face 2 + k holds edge k to next of both rings, so a region with four points a ring has
    // 6 faces and 8 points.
    for (size_t k = 0; k < n; ++k) {
        const size_t next = (k + 1) % n;
        mark(0, k);
        mark(1, n + k);
        for (size_t point : {k, next, n + k, n + next}) mark(2 + k, point);
    }
    // Towards a point the hull reaches out through the facing faces, so they no longer bound it.
    // With an offset they still do, moved along by it, and their normals stay valid.
    for (size_t f = 0; f < faces; ++f)
        if (!facing[f] || !isPoint) out->axes.push_back(region.planes[f].normal);
    for (size_t i = 0; i < 2 * n; ++i) {
        if (keep[i]) out->points.push_back(region.points[i]);
        if (!isPoint && move[i]) out->points.push_back(Add(region.points[i], l));
    }
    if (isPoint) out->points.push_back(Vector(l.x, l.y, l.z, 1.0f));
    // The edges: near ring k (near, side k), far ring k (far, side k),
    // lateral k (side k - 1, side k). A silhouette edge (between a face that
    // faces L and one that does not) makes a face through L or along the
    // offset.
    if (!isPoint) out->edges.push_back(l);
    auto edge = [&](size_t ia, size_t ib, size_t fa, size_t fb) {
        const Vector& a = region.points[ia];
        const Vector& b = region.points[ib];
        // With a point, an edge between two facing faces ends up inside the hull and needs no
        // test.
        if (!isPoint || !facing[fa] || !facing[fb]) out->edges.push_back(Sub(b, a));
        if (facing[fa] == facing[fb]) return;
        const Vector normal = isPoint ? Cross(Sub(b, a), Sub(l, a)) : Cross(Sub(b, a), l);
        // The normal vanishes when the edge points at the light or runs along the offset; such an
        // edge makes no face.
        if (LengthSq(normal) > 0.0f) out->axes.push_back(OrientedPlane(normal, a, centre).normal);
        if (isPoint) {
            // A corner shared by two silhouette edges adds its line to l twice, which only repeats
            // a test in BoxHull.
            out->edges.push_back(Sub(a, l));
            out->edges.push_back(Sub(b, l));
        }
    };
    for (size_t k = 0; k < n; ++k) {
        const size_t next = (k + 1) % n;
        edge(k, next, 0, 2 + k);
        edge(n + k, n + next, 1, 2 + k);
        // The side before side 0 is the last one: with n 4 and k 0 this is 2 + 3 % 4 = 5.
        edge(k, n + k, 2 + (k + n - 1) % n, 2 + k);
    }
    for (Vector& axis : out->axes) {
        // Comes last because an interval is right only once all points are in. Axes and intervals
        // share their index, and unit length lets SphereHull add a radius.
        axis = Normalised(axis);
        out->intervals.push_back(PointsInterval(out->points, axis));
    }
}
