#pragma once
#include <cstdint>
#include <vector>

#include "core/math/matrix.h"
#include "core/math/vector.h"

struct RenderViewDesc;

// The convex volumes the scene decides visibility and lighting with:
// bounding shapes of objects and lights, convex regions for the view and
// what is seen through a portal, and hulls for the space in which an
// object can throw a shadow into the view. 32-bit floats throughout; the w
// of every vector is carried along and not used.

// A point p is inside when normal·p - distance <= 0: normals point out.
struct Plane {
    Vector normal;
    float distance;
};

// A perspective region has its eye point as apex; an orthographic one the
// view direction. Points: the near cross-section's n points, then the far
// cross-section's n points in step with them. Regions made here keep this
// order of planes: near, far, then side k through near points k and k + 1.
struct ConvexRegion {
    Vector apex{0.0f, 0.0f, 0.0f, 0.0f};
    uint8_t hasApex = 0;
    std::vector<Plane> planes;
    std::vector<Vector> points;
};

struct Interval {
    float minimum;
    float maximum;
};

// A point is inside when its position along every axis lies in that axis's
// interval. A hull without axes is apart from nothing.
struct ConvexHull {
    std::vector<Vector> points;
    std::vector<Vector> axes;  // unit length
    std::vector<Interval> intervals;
    std::vector<Vector> edges;
};

enum BoundKind : int32_t {
    BOUND_SPHERE = 0,
    BOUND_CONE = 1,
    BOUND_BOUNDED_CONE = 2,
    BOUND_CAPSULE = 3,
    BOUND_BOUNDED_CAPSULE = 4,
    BOUND_ORIENTED_BOX = 5,
    BOUND_REGION = 6,
    BOUND_HULL = 7,
    BOUND_EMPTY = 8,
    BOUND_EVERYTHING = 9,
};

// A tagged shape. Which fields a kind uses:
// sphere: point (centre), radius;
// cone: point (apex), axis (unit), radius (of the base), length;
// bounded cone: the cone's fields, box (the extent of its spherical sector;
//   box minimum w = apex·axis, maximum w = apex·axis + length), lengthSq,
//   cosSq (squared cosine of the half angle), tanHalf (base radius / length);
// capsule: point (start), axis (unit), radius, length;
// bounded capsule: the capsule's fields, box (minimum w = start·axis,
//   maximum w = start·axis + length), radiusSq;
// oriented box: boxMin, boxMax (local), placement;
// region, hull: their records.
struct BoundingShape {
    int32_t kind = BOUND_EMPTY;
    Vector point{0.0f, 0.0f, 0.0f, 0.0f};
    Vector axis{0.0f, 0.0f, 1.0f, 0.0f};
    float radius = 0.0f;
    float length = 0.0f;
    float lengthSq = 0.0f;
    float cosSq = 0.0f;
    float tanHalf = 0.0f;
    float radiusSq = 0.0f;
    Vector boxMin{0.0f, 0.0f, 0.0f, 0.0f};
    Vector boxMax{0.0f, 0.0f, 0.0f, 0.0f};
    Matrix placement = MATH_IdentityMatrix;
    ConvexRegion region;
    ConvexHull hull;

    // A new kind: the region and hull of the old one are let go.
    void SetKind(int32_t newKind);
    void MakeSphere(const Vector& centre, float r);
    void MakeCone(const Vector& apex, const Vector& unitAxis, float baseRadius, float coneLength);
    void MakeCapsule(const Vector& start, const Vector& unitAxis, float r, float capsuleLength);
    void MakeOrientedBox(const Vector& minimum, const Vector& maximum, const Matrix& m);
};

// An axis-aligned box for the three-way box tests.
struct AxisBox {
    Vector centre;
    Vector half;
};

// The answers of the box tests.
enum BoxAnswer : int32_t {
    BOX_APART = 0,
    BOX_CROSSING = 1,
    BOX_INSIDE = 2,
};

Plane BOUND_PlaneFromPoints(const Vector& a, const Vector& b, const Vector& c);
bool BOUND_PointInShape(const BoundingShape& shape, const Vector& p);
// False only when the two are apart; pairs the shapes cannot tell apart
// cheaply answer true.
bool BOUND_ShapesOverlap(const BoundingShape& a, const BoundingShape& b);
bool BOUND_ShapeInRegion(const BoundingShape& shape, const ConvexRegion& region);
bool BOUND_RegionsOverlap(const ConvexRegion& a, const ConvexRegion& b);
// BOX_APART, BOX_CROSSING (or not decided), BOX_INSIDE (the box lies wholly
// in the shape). A cone stands here for its spherical sector (radius its
// length around the apex), a capsule for its cylinder.
int32_t BOUND_ShapeOverlapsBox(const BoundingShape& shape, const AxisBox& box);
int32_t BOUND_RegionVsBox(const ConvexRegion& region, const AxisBox& box);
int32_t BOUND_HullVsBox(const ConvexHull& hull, const AxisBox& box);
// Rotation and translation (a region's and a hull's distances assume the
// axes are not scaled).
void BOUND_TransformShape(BoundingShape* shape, const Matrix& m);
void BOUND_TransformRegion(ConvexRegion* region, const Matrix& m);
void BOUND_TransformHull(ConvexHull* hull, const Matrix& m);
void BOUND_TranslateShape(BoundingShape* shape, const Vector& offset);
void BOUND_TranslateRegion(ConvexRegion* region, const Vector& offset);
void BOUND_TranslateHull(ConvexHull* hull, const Vector& offset);
// A cone or capsule into its bounded form; other kinds stay.
void BOUND_MakeBounded(BoundingShape* shape);
// The view of a camera in world space.
void BOUND_RegionFromView(const RenderViewDesc& view, ConvexRegion* out);
// What of the region is seen through the portal polygon; false when
// nothing. A polygon of more than kClipPoints points, a clip that would make
// more, or an outline with two points closer than 0.1 leave the region
// unchanged. `out` may not be `region`.
constexpr int32_t kClipPoints = 32;
bool BOUND_ClipRegionByPortal(const ConvexRegion& region, const Vector* points, int32_t count, ConvexRegion* out);
// The region lit from a light through a portal: from nearDistance to
// farDistance behind the portal plane, measured along the reversed portal
// normal from the light.
void BOUND_RegionFromLight(const Vector& light, const Plane& portal, float nearDistance, float farDistance,
                           const Vector* points, int32_t count, ConvexRegion* out);
// The hull of the region with the point L (isPoint) or with the region
// moved by the offset L. A point inside the region gives a hull without
// points and axes.
void BOUND_BuildShadowHull(const ConvexRegion& region, const Vector& l, bool isPoint, ConvexHull* out);
