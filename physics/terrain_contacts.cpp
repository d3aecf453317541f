/*
 * Makes the contacts between bodies and the world's collision meshes. Each geometry that hits
 * meshes is run against the mesh lists: a tree walk gathers nearby faces, EachFace passes their
 * triangles to the shape's test, and the points return in world coordinates. The body's points
 * then get velocity, friction and cached impulse, go through the pair handler and are grouped by
 * normal, with one contact per group. Triangle tests work in mesh coordinates, which differ from
 * the world's by the mesh origin alone. s_currentBody carries the body's name down to the warning
 * about too many faces.
 */
#include "physics/terrain_contacts.h"

#include <algorithm>

#include "physics/collider.h"
#include "physics/collision_geometry.h"
#include "physics/collision_mesh.h"
#include "physics/contact.h"
#include "physics/contact_cache.h"
#include "physics/mesh_walk.h"
#include "physics/pair_tests.h"
#include "physics/physics_world.h"
#include "physics/rigid_body.h"
#include "physics/shape_queries.h"
#include "physics/sweep_and_prune.h"
#include "physics/triangle_tests.h"
#include "physics/vector_ops.h"
#include "world/instance/model_queries.h"

namespace {

constexpr int32_t kShapeFaces = 128;
constexpr int32_t kBodyPoints = 32;
// The four extremes and the deepest point that ReduceGroup picks; the kept and chosen arrays rely
// on it.
constexpr int32_t kGroupKeep = 5;
// For unit normals this is an angle of about 18 degrees.
constexpr float kGroupCosine = 0.95f;

// The body the terrain pass works on, named by the face-gathering warning.
const char* s_currentBody;

void TooManyFaces() {
    if (s_currentBody)
        PHYS_Warning("WARNING: too many collision faces near %s", s_currentBody);
    else
        PHYS_Warning("WARNING: too many collision faces in query");
}

// count is the end index, not a length: first 4 and count 6 change points 4 and 5. Positions
// arrive in mesh coordinates, so a range must be stamped just once.
void Stamp(ContactPoint* points, int32_t first, int32_t count, int32_t face, const Vector& origin) {
    for (int32_t i = first; i < count; ++i) {
        points[i].face = int16_t(face);
        points[i].position = PHYS_Add(points[i].position, origin);
    }
}

int32_t GeometryAgainstMesh(ContactPoint* points, int32_t maximum, const CollisionGeometry* g,
                            const CollisionMesh* mesh) {
    switch (g->type) {
        case kGeomSphere:
            return COLL_SphereMesh(points, maximum, g->worldPosition, g->radius, mesh, 255);
        case kGeomCapsule: {
            // The segment runs along the local z axis and length leaves out the round ends: a
            // length of 2 puts the ends 1 to either side, and the radius reaches beyond them.
            const Vector half = PHYS_Rotate(g->worldOrientation, Vector(0.0f, 0.0f, 0.5f * g->length));
            const CollisionBox around = COLL_BoxRecord(g);
            return COLL_CapsuleMesh(points, maximum, mesh, PHYS_Sub(g->worldPosition, half),
                                    PHYS_Add(g->worldPosition, half), g->radius, around.queryMin, around.queryMax, 255);
        }
        case kGeomBox:
            return COLL_BoxMesh(points, maximum, COLL_BoxRecord(g), mesh, 255);
        default:
            return 0;
    }
}

// Keeps the extremes of the group along the plane's two directions and the
// deepest point; the first point starts every search, later ones win only
// strictly.
int32_t ReduceGroup(const ContactPoint* const* group, int32_t count, const Vector& normal, const ContactPoint** kept) {
    if (count < 6) {
        std::copy(group, group + count, kept);
        return count;
    }
    Vector t1, t2;
    COLL_PlaneBasis(normal, &t1, &t2);
    int32_t pick[5] = {0, 0, 0, 0, 0};
    for (int32_t i = 1; i < count; ++i) {
        const float a = PHYS_Dot(group[i]->position, t1), b = PHYS_Dot(group[i]->position, t2);
        if (a < PHYS_Dot(group[pick[0]]->position, t1)) pick[0] = i;
        if (a > PHYS_Dot(group[pick[1]]->position, t1)) pick[1] = i;
        if (b < PHYS_Dot(group[pick[2]]->position, t2)) pick[2] = i;
        if (b > PHYS_Dot(group[pick[3]]->position, t2)) pick[3] = i;
        if (group[i]->depth < group[pick[4]]->depth) pick[4] = i;
    }
    int32_t n = 0;
    // Passing over the indexes once merges repeated picks and keeps the points' order: a point
    // both lowest along t1 and deepest is kept once, leaving at most four.
    for (int32_t i = 0; i < count; ++i)
        if (std::find(pick, pick + 5, i) != pick + 5) kept[n++] = group[i];
    return n;
}

void BodyAgainstTerrain(PhysicsWorld* world, RigidBody* body) {
    ContactPoint points[kBodyPoints];
    int32_t n = 0;
    for (CollisionGeometry* g = body->geometries; g && n < kBodyPoints; g = g->nextInBody) {
        if (!(g->flags & kGeomHitsMeshes)) continue;
        const int32_t first = n;
        n += COLL_GatherMeshContacts(points + n, kBodyPoints - n, world, g);
        if (n == first) continue;
        for (int32_t i = first; i < n; ++i) {
            ContactPoint& p = points[i];
            p.secondBody = body;
            p.relativeVelocity = PHYS_GetBodyPointVelocity(body, p.position);
            p.bounce = g->bounce;
            // The whole load for every point; it is divided below among the points that are kept.
            p.frictionLoad = world->gravityLength * g->friction * body->mass;
            p.softness = world->contactSoftness;
            // Cleared before the lookup, so a point the lookup leaves alone starts with no
            // impulse.
            p.cachedImpulse = Vector(0.0f, 0.0f, 0.0f, 0.0f);
        }
        PHYS_LookupContactCache(world, points + first, n - first);
        const PhysicsPairHandler handler = world->pairTable[0][g->geomClass].handler;
        // The handler sees the points with their cached impulses and refuses them by answering 0.
        // Setting n back gives their slots to the next geometry.
        if (handler && !handler(points + first, n - first)) {
            if (world->drawContacts)
                for (int32_t i = first; i < n; ++i) COLL_DebugDrawContact(points[i].position, points[i].normal, false);
            n = first;
        }
    }
    if (n == 0) return;
    // A full array also ended the geometry loop, so later geometries may be untested.
    if (n == kBodyPoints)
        PHYS_Warning("WARNING: Terrain too complicated for body %s, generated %d points.\n", body->name, kBodyPoints);

    // At most n groups of at most n points can form, so the table cannot overflow. Its entries
    // point into points, which must stay unchanged until the contacts are made.
    const ContactPoint* groups[kBodyPoints][kBodyPoints];
    int32_t sizes[kBodyPoints];
    int32_t groupCount = 0;
    for (int32_t i = 0; i < n; ++i) {
        // A point joins the first group whose first normal is close enough; later members do not
        // widen it. Normals at 0, 15 and 30 degrees in one plane give two groups: cosine 0.966
        // joins the first, 0.866 opens another.
        int32_t g = 0;
        while (g < groupCount && PHYS_Dot(groups[g][0]->normal, points[i].normal) <= kGroupCosine) ++g;
        if (g == groupCount) sizes[groupCount++] = 0;
        groups[g][sizes[g]++] = &points[i];
    }
    for (int32_t g = 0; g < groupCount; ++g) {
        const Vector normal = groups[g][0]->normal;
        const ContactPoint* kept[kGroupKeep];
        const int32_t count = ReduceGroup(groups[g], sizes[g], normal, kept);
        ContactPoint chosen[kGroupKeep];
        for (int32_t i = 0; i < count; ++i) {
            chosen[i] = *kept[i];
            // A load of 49 over four kept points becomes 12.25 each. The split is made per group,
            // so a body touching both a floor and a wall carries the full load on each.
            chosen[i].frictionLoad *= 1.0f / float(count);
        }
        PhysicsContact* contact = PHYS_AllocContact(world);
        if (!contact) {
            // Without a contact this pass has nothing to hold the body off the mesh, so it is
            // stopped and marked. Contacts made for earlier groups stay.
            body->flags |= kBodyFrozen;
            body->linearVelocity = Vector(0.0f, 0.0f, 0.0f, 0.0f);
            body->angularVelocity = Vector(0.0f, 0.0f, 0.0f, 0.0f);
            return;
        }
        body->flags &= ~kBodyFrozen;
        if (world->drawContacts)
            for (int32_t i = 0; i < count; ++i) COLL_DebugDrawContact(chosen[i].position, chosen[i].normal, true);
        // The contact takes the friction of the body's first geometry, even when the points came
        // from another one.
        PHYS_InitContact(contact, nullptr, body, chosen, count, normal, body->geometries->friction);
    }
}

}  // namespace

int32_t COLL_GatherMeshFaces(const CollisionMesh* mesh, uint16_t* faces, int32_t capacity, const Vector& min,
                             const Vector& max, uint32_t mask) {
    const Vector lo = PHYS_Sub(min, mesh->origin), hi = PHYS_Sub(max, mesh->origin);
    for (int k = 0; k < 3; ++k)
        if (PHYS_Axis(lo, k) > PHYS_Axis(mesh->boundsMax, k) || PHYS_Axis(mesh->boundsMin, k) > PHYS_Axis(hi, k))
            return 0;
    if (!mesh->root || capacity <= 0) return 0;
    // With node boxes a node is entered only when the query meets its whole
    // box, not just its range along the split axis.
    const CollisionNodeBox* boxes = mesh->nodeBoxes;
    if (boxes && !COLL_BoxMeetsNode(boxes[0], lo, hi)) return 0;
    int32_t n = 0;
    auto visit = [&](const MeshWalkNode& at, const CollisionMeshNode& node, auto& push) {
        if (n >= capacity) return false;
        if (node.faceCount) {
            // In a leaf indexOrSkip is the first face: 40 with a faceCount of 3 covers faces 40 to
            // 42.
            for (uint32_t f = node.indexOrSkip; f < uint32_t(node.indexOrSkip) + node.faceCount && n < capacity; ++f) {
                const CollisionFace& face = mesh->faces[f];
                if ((face.mask & mask) && !(face.flags & kFaceNoCollide)) faces[n++] = uint16_t(f);
            }
            return true;
        }
        const uint32_t firstChild = COLL_FirstChild(at.node), secondChild = COLL_SecondChild(at.node, node);
        bool first, second;
        if (boxes) {
            first = COLL_BoxMeetsNode(boxes[firstChild], lo, hi);
            second = COLL_BoxMeetsNode(boxes[secondChild], lo, hi);
        } else {
            const int k = node.axis;
            // The children's ranges may overlap or leave a gap. With firstMax 5 and secondMin 4, a
            // query from 4.5 to 6 enters both; with 2 and 7, one from 3 to 6 enters neither.
            first = PHYS_Axis(lo, k) <= node.firstMax;
            second = node.secondMin <= PHYS_Axis(hi, k);
        }
        if (first) push(MeshWalkNode{firstChild});
        if (second) push(MeshWalkNode{secondChild});
        return true;
    };
    // Faces left when the room ran out, or a tree too deep for the walk.
    const MeshWalkEnd end = COLL_WalkMeshTree(mesh, MeshWalkNode{0}, visit);
    if (end.stopped || end.full) TooManyFaces();
    return int32_t(n);
}

void COLL_GetMeshFace(const CollisionMesh* mesh, int32_t face, Vector* corners, uint8_t* faceFlags) {
    const CollisionFace& f = mesh->faces[face];
    INSTANCE_GetMeshTriangle(mesh, corners, &f);
    for (int i = 0; i < 3; ++i) corners[i] = PHYS_Add(corners[i], mesh->origin);
    *faceFlags = f.flags;
}

namespace {

// Gathers the faces in the world box and runs test(points, room, corners,
// flags) on each in mesh coordinates while room is left; points get the
// face and go back to world coordinates.
template <class Test>
int32_t EachFace(ContactPoint* points, int32_t maximum, const CollisionMesh* mesh, const Vector& min, const Vector& max,
                 uint32_t mask, Test test) {
    uint16_t faces[kShapeFaces];
    const int32_t found = COLL_GatherMeshFaces(mesh, faces, kShapeFaces, min, max, mask);
    int32_t n = 0;
    // Faces come in the order of the walk, not by depth, so once the room is used up deeper ones
    // may go untested.
    for (int32_t i = 0; i < found && n < maximum; ++i) {
        const CollisionFace& face = mesh->faces[faces[i]];
        const Vector corners[3] = {COLL_MeshVertex(*mesh, face.corners[0]), COLL_MeshVertex(*mesh, face.corners[1]),
                                   COLL_MeshVertex(*mesh, face.corners[2])};
        const int32_t first = n;
        n += test(&points[n], maximum - n, corners, face.flags);
        Stamp(points, first, n, faces[i], mesh->origin);
    }
    return n;
}

}  // namespace

int32_t COLL_SphereMesh(ContactPoint* points, int32_t maximum, const Vector& centre, float radius,
                        const CollisionMesh* mesh, uint32_t mask) {
    const Vector r(radius, radius, radius);
    // Only the triangle test needs the centre in mesh coordinates; COLL_GatherMeshFaces takes the
    // origin off the query box itself.
    const Vector c = PHYS_Sub(centre, mesh->origin);
    return EachFace(points, maximum, mesh, PHYS_Sub(centre, r), PHYS_Add(centre, r), mask,
                    [&](ContactPoint* out, int32_t, const Vector* corners, uint8_t flags) {
                        return COLL_SphereTriangle(out, c, radius, corners, flags);
                    });
}

int32_t COLL_CapsuleMesh(ContactPoint* points, int32_t maximum, const CollisionMesh* mesh, const Vector& a,
                         const Vector& b, float radius, const Vector& queryMin, const Vector& queryMax, uint32_t mask) {
    // The query box stays in world coordinates and must enclose the capsule with its radius, or
    // nearby faces are missed.
    const Vector la = PHYS_Sub(a, mesh->origin), lb = PHYS_Sub(b, mesh->origin);
    return EachFace(points, maximum, mesh, queryMin, queryMax, mask,
                    [&](ContactPoint* out, int32_t room, const Vector* corners, uint8_t flags) {
                        return COLL_CapsuleTriangle(out, room, corners, la, lb, radius, flags);
                    });
}

int32_t COLL_BoxMesh(ContactPoint* points, int32_t maximum, const CollisionBox& box, const CollisionMesh* mesh,
                     uint32_t mask) {
    CollisionBox local = box;
    // A mesh has an offset but no rotation here, so the box's axes and half extents hold
    // unchanged.
    local.centre = PHYS_Sub(box.centre, mesh->origin);
    return EachFace(points, maximum, mesh, box.queryMin, box.queryMax, mask,
                    [&](ContactPoint* out, int32_t room, const Vector* corners, uint8_t flags) {
                        return COLL_BoxTriangle(out, room, local, corners, flags);
                    });
}

int32_t COLL_GatherMeshContacts(ContactPoint* points, int32_t maximum, PhysicsWorld* world,
                                CollisionGeometry* geometry) {
    // Row 0 of the pair table serves the terrain. The filter can turn down a whole mesh before its
    // faces are gathered.
    const PhysicsPairFilter filter = world->pairTable[0][geometry->geomClass].filter;
    int32_t n = 0;
    for (int32_t l = 0; l < world->limits.meshLists; ++l) {
        const MeshList& list = world->meshLists[l];
        for (int32_t m = 0; m < list.count && n < maximum; ++m) {
            const CollisionMesh* mesh = list.meshes[m];
            if (filter && !filter(mesh, nullptr, geometry)) continue;
            const int32_t first = n;
            n += GeometryAgainstMesh(points + n, maximum - n, geometry, mesh);
            for (int32_t i = first; i < n; ++i) {
                points[i].meshList = l;
                points[i].mesh = mesh;
            }
        }
    }
    // Null on the first side stands for the terrain; the geometry is always the second.
    for (int32_t i = 0; i < n; ++i) {
        points[i].firstBody = nullptr;
        points[i].firstGeometry = nullptr;
        points[i].secondGeometry = geometry;
        points[i].secondBody = geometry->body;
    }
    return n;
}

void COLL_TerrainContacts(PhysicsWorld* world) {
    for (RigidBody* body = world->bodies; body; body = body->next) {
        if (body->flags & (kBodyAsleep | kBodyInactive)) continue;
        // A body jointed to null, the value used for the terrain's side, gets no terrain contacts.
        if (PHYS_AreBodiesJointed(body, nullptr)) continue;
        s_currentBody = body->name;
        BodyAgainstTerrain(world, body);
    }
    // Cleared so that a later query from elsewhere does not name this pass's last body in its
    // warning.
    s_currentBody = nullptr;
}
