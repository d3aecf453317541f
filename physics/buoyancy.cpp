/*
 * Works out how much of a shape lies below a flat fluid surface and where the middle of that part
 * is, then turns both into a force and a torque on the shape's body. The entry point picks the box
 * or the sphere solver by geometry type; both return the volume and write the centroid in world
 * space, and a volume of zero ends the work. The box solver clips its faces at the surface and
 * sums signed tetrahedra from them to one shared apex.
 */
#include "physics/buoyancy.h"

#include <algorithm>

#include "physics/collision_geometry.h"
#include "physics/physics_world.h"
#include "physics/rigid_body.h"
#include "physics/vector_ops.h"

namespace {

constexpr float kWetDepth = -0.28f;
constexpr float kLeastSixfoldVolume = 0.021952f;  // 0.28³

// The box's surface as twelve triangles over its corners; corner i lies on
// the + side in x for bit 2, y for bit 1 and z for bit 0.
constexpr int kFaces[12][3] = {{0, 1, 3}, {0, 3, 2}, {6, 3, 7}, {6, 2, 3}, {4, 6, 5}, {6, 7, 5},
                               {4, 5, 0}, {0, 5, 1}, {5, 7, 1}, {7, 3, 1}, {0, 6, 4}, {0, 2, 6}};

struct Sum {
    Vector apex;
    float volume6 = 0.0f;  // six times the signed volume
    Vector weighted = Vector(0.0f, 0.0f, 0.0f);

    // The tetrahedron between apex and the triangle adds its signed volume and its corner sum
    // weighted by that volume; the centroid is later a quarter of the sum over the total. With
    // apex at the origin and p, q, r the unit x, y and z vectors, w is 1, a volume of 1/6. The
    // faces are wound outwards, so the solid adds up positive.
    void AddTriangle(const Vector& p, const Vector& q, const Vector& r) {
        const float w = PHYS_Dot(PHYS_Sub(r, apex), PHYS_Cross(PHYS_Sub(p, apex), PHYS_Sub(q, apex)));
        volume6 += w;
        weighted = PHYS_Add(weighted, PHYS_Scale(PHYS_Add(PHYS_Add(p, q), PHYS_Add(r, apex)), w));
    }
};

// The part of a face below the surface (height ≤ 0), cut where its edges
// cross the surface, as a fan of triangles.
void AddSubmergedPart(Sum* sum, const Vector* corners, const float* heights) {
    Vector kept[4];
    int n = 0;
    for (int i = 0; i < 3; ++i) {
        const int j = (i + 1) % 3;
        const float a = heights[i], b = heights[j];
        if (a <= 0.0f) kept[n++] = corners[i];
        // The strict test keeps a corner lying exactly on the surface from being added twice.
        // Heights -1 and 3 give -1 / -4 = 0.25, a quarter of the way along the edge.
        if (a * b < 0.0f) kept[n++] = PHYS_Add(corners[i], PHYS_Scale(PHYS_Sub(corners[j], corners[i]), a / (a - b)));
    }
    for (int k = 1; k + 1 < n; ++k) sum->AddTriangle(kept[0], kept[k], kept[k + 1]);
}

}  // namespace

float PHYS_SphereBuoyancy(Vector* centroid, const Vector& centre, float radius, const Vector& n, float d) {
    const float h = PHYS_Dot(n, centre) - d;
    if (h >= radius) {
        *centroid = Vector(0.0f, 0.0f, 0.0f);
        return 0.0f;
    }
    if (h <= -radius) {
        *centroid = centre;
        return 4.1887903f * radius * radius * radius;
    }
    // k is the depth of the submerged cap, kept between 0 and the diameter by the returns above.
    // Radius 1 with the centre on the surface gives k = 1, a volume of 2.094, half the sphere, and
    // a centroid 0.375 below the centre.
    const float k = radius - h;
    const float drop = 0.75f * (2.0f * radius - k) * (2.0f * radius - k) / (3.0f * radius - k);
    *centroid = PHYS_Sub(centre, PHYS_Scale(n, drop));
    return 1.0471976f * k * k * (3.0f * radius - k);
}

float PHYS_BoxBuoyancy(Vector* centroid, const Vector& centre, const Quaternion& orientation, const Vector& sides,
                       const Vector& n, float d) {
    Vector local;
    Quaternion(-orientation.x, -orientation.y, -orientation.z, orientation.w).RotateVector(&local, n);
    const float offset = d - PHYS_Dot(n, centre);
    const Vector h = PHYS_Scale(sides, 0.5f);
    Vector corners[8];
    float heights[8];
    int deepest = -1;
    for (int i = 0; i < 8; ++i) {
        corners[i] = Vector(i & 4 ? h.x : -h.x, i & 2 ? h.y : -h.y, i & 1 ? h.z : -h.z);
        heights[i] = PHYS_Dot(local, corners[i]) - offset;
        // Keeps the last corner that is deep enough, which need not be the lowest one.
        if (heights[i] < kWetDepth) deepest = i;
    }
    *centroid = Vector(0.0f, 0.0f, 0.0f);
    if (deepest < 0) return 0.0f;
    Sum sum;
    // The apex is that corner lifted onto the surface. The cut through the box lies in the same
    // plane and would span no volume with it, so it needs no triangles of its own.
    sum.apex = PHYS_Sub(corners[deepest], PHYS_Scale(local, heights[deepest]));
    for (const auto& face : kFaces) {
        const Vector c[3] = {corners[face[0]], corners[face[1]], corners[face[2]]};
        const float f[3] = {heights[face[0]], heights[face[1]], heights[face[2]]};
        AddSubmergedPart(&sum, c, f);
    }
    if (sum.volume6 < kLeastSixfoldVolume) return 0.0f;
    Vector at;
    orientation.RotateVector(&at, PHYS_Scale(sum.weighted, 0.25f / sum.volume6));
    *centroid = PHYS_Add(centre, at);
    return sum.volume6 / 6.0f;
}

void PHYS_ApplyGeomBuoyancy(CollisionGeometry* geometry, const Vector& n, float d, float buoyancy,
                            const Vector& fluidVelocity, float linearDrag, float angularDrag) {
    RigidBody* body = geometry->body;
    if (!body) return;
    Vector centroid;
    float volume, size;
    if (geometry->type == kGeomBox) {
        volume =
            PHYS_BoxBuoyancy(&centroid, geometry->worldPosition, geometry->worldOrientation, geometry->shape, n, d);
        size = geometry->shape.Length();
    } else if (geometry->type == kGeomSphere || geometry->type == kGeomCapsule) {
        volume = PHYS_SphereBuoyancy(&centroid, geometry->worldPosition, geometry->radius, n, d);
        size = geometry->radius;
    } else {
        return;
    }
    if (volume <= 0.0f) return;
    // Caps the wet part at the whole, so that wetMass cannot exceed the body's mass.
    const float wet = std::min(volume, geometry->volume);
    Vector force = PHYS_Scale(n, body->world->gravityLength * wet * buoyancy);
    const float wetMass = wet * body->mass / geometry->volume;
    // Measured at the centroid, so a body drifting along with the fluid gets no drag.
    const Vector slip = PHYS_Sub(fluidVelocity, PHYS_GetBodyPointVelocity(body, centroid));
    force = PHYS_Add(force, PHYS_Scale(slip, linearDrag * wetMass));
    PHYS_AddBodyForceAtPoint(body, force, centroid);
    PHYS_AddBodyTorque(body, PHYS_Scale(body->angularVelocity, -(angularDrag * wetMass * size * size)));
}
