#include "physics/physics_queries.h"

#include "physics/collision_mesh.h"
#include "world/instance/instance.h"

namespace {

Instance* const* s_scripted;
int32_t s_scriptedCount;

bool Inside(const Vector& p, const Vector& boxMin, const Vector& boxMax) {
    return p.x >= boxMin.x && p.x <= boxMax.x && p.y >= boxMin.y && p.y <= boxMax.y && p.z >= boxMin.z &&
           p.z <= boxMax.z;
}

Vector Sub(const Vector& a, const Vector& b) {
    return Vector(a.x - b.x, a.y - b.y, a.z - b.z);
}

Vector Cross(const Vector& a, const Vector& b) {
    Vector out;
    MATH_CrossProduct(&out, a, b);
    return out;
}

// Whether the segment enters the triangle through its front within (0, 1]
// of its length.
bool CrossesFront(const Vector* v, const Vector& from, const Vector& d) {
    const Vector normal = Cross(Sub(v[1], v[0]), Sub(v[2], v[0]));
    const float facing = MATH_DotProduct(d, normal);
    if (!(facing < 0.0f)) return false;
    const float t = MATH_DotProduct(Sub(v[0], from), normal) / facing;
    if (!(t > 0.0f && t <= 1.0f)) return false;
    const Vector p(from.x + d.x * t, from.y + d.y * t, from.z + d.z * t);
    for (int i = 0; i < 3; ++i) {
        const Vector& a = v[i];
        const Vector& b = v[(i + 1) % 3];
        if (MATH_DotProduct(Cross(Sub(b, a), Sub(p, a)), normal) < 0.0f) return false;
    }
    return true;
}

}  // namespace

// The broad phase holds nothing until the physics world exists; a test's
// objects overlap a box when their instance stands in it.
int32_t PHYS_QueryBox(const Vector& boxMin, const Vector& boxMax, Instance** out, int32_t capacity) {
    int32_t n = 0;
    for (int32_t i = 0; i < s_scriptedCount && n < capacity; ++i)
        if (Inside(s_scripted[i]->position, boxMin, boxMax)) out[n++] = s_scripted[i];
    return n;
}

void PHYS_ScriptBroadPhase(Instance* const* instances, int32_t count) {
    s_scripted = instances;
    s_scriptedCount = instances ? count : 0;
}

// The mesh query comes with the physics: until then every triangle is
// tested in turn.
int32_t PHYS_MeshSegmentQuery(const CollisionMesh* mesh, uint32_t* results, int32_t maxResults, const Vector& from,
                              const Vector& to, uint32_t surfaceMask) {
    int32_t n = 0;
    const Vector d = Sub(to, from);
    for (uint32_t i = 0; i < mesh->triangleCount && n < maxResults; ++i) {
        const MeshTriangle& triangle = mesh->triangles[i];
        if (triangle.surface & ~surfaceMask) continue;
        Vector v[3];
        MESH_GetTriangle(*mesh, triangle, v);
        if (CrossesFront(v, from, d)) results[n++] = i;
    }
    return n;
}
