/*
 * Finds the first thing a segment meets, terrain or geometry, under a flags word that says what
 * counts. PHYS_LineQuery casts against the terrain first, cuts the segment at that hit and casts
 * only the rest against geometries, so a geometry hit can simply replace the terrain hit. The two
 * filters run as callbacks of those casts. They learn which instances to ignore from a flag bit on
 * the instances themselves, set before the casts and taken back afterwards. PHYS_LineProbe turns
 * the outcome into a ProbeResult, and PHYS_GetSurfaceGroup leads from a face back to its mesh's
 * owner.
 */
#include "physics/line_probes.h"

#include "physics/collision_classes.h"
#include "physics/collision_geometry.h"
#include "physics/collision_items.h"
#include "physics/collision_mesh.h"
#include "physics/game_world.h"
#include "physics/physics_world.h"
#include "physics/rigid_body.h"
#include "physics/world_queries.h"
#include "world/instance/instance.h"
#include "world/units/object_format.h"
#include "world/units/unit_format.h"

namespace {

constexpr uint32_t kObjectFlag2Marked = 0x80000000u;
constexpr uint32_t kObjectFlag2Special = 0x40000;
constexpr uint32_t kInstanceFlag2Skipped = 0x24000000;
// The flag sets of the ground probes, which never hit ragdoll bones.
constexpr uint32_t kRagdollBlind[3] = {0x442411E3, 0x042411EB, 0x002419E7};

// The ignored instance, its children and theirs; a light-weight instance
// has none of its own. The marks are remembered so that only they are
// taken back.
struct Marks {
    static constexpr int32_t kCapacity = 256;
    Instance* marked[kCapacity];
    int32_t count = 0;

    void Mark(Instance* instance, int32_t depth) {
        // The one constant bounds both the depth of the recursion and the number of marks.
        if (!instance || depth > kCapacity) return;
        if (!(instance->flags & INSTANCE_FLAG_PROBE_IGNORED) && count < kCapacity) {
            instance->flags |= INSTANCE_FLAG_PROBE_IGNORED;
            marked[count++] = instance;
        }
        // A light-weight instance is itself marked above; only the walk through firstChild is
        // skipped.
        if (instance->flags & INSTANCE_FLAG_LITE) return;
        for (Instance* child = instance->firstChild; child; child = child->nextSibling) Mark(child, depth + 1);
    }
    void Clear() {
        for (int32_t i = 0; i < count; ++i) marked[i]->flags &= ~INSTANCE_FLAG_PROBE_IGNORED;
    }
};

struct TerrainFilterData {
    uint32_t flags;
};

// Returns 1 to let the ray test a mesh and 0 to pass over it. The order matters: no-collide beats
// everything, special terrain is settled before the single exclusion bits, and those bits then
// apply to ordinary meshes only.
int32_t TerrainFilter(const CollisionMesh* mesh, void* user) {
    const uint32_t f = static_cast<const TerrainFilterData*>(user)->flags;
    const uint32_t t = COLL_TerrainFlags(mesh);
    if (t == 0 && !(f & kProbeSpecialTerrain)) return 1;
    if (t & kTerrainNoCollide) return 0;
    if (t & kTerrainSpecial) return (f & kProbeSpecialTerrain) ? 1 : 0;
    // A probe for special terrain drops ordinary meshes, unflagged ones included, unless
    // kProbeOwnerFlag2 is set too. So 0x20000001 takes special terrain alone, while
    // kProbeMaskCamera, 0x30245981, carries both bits and takes both sorts.
    if ((f & kProbeSpecialTerrain) && !(f & kProbeOwnerFlag2)) return 0;
    // From here each probe bit rules out one terrain bit: 0x10003 holds 0x10000 and so rejects a
    // mesh flagged 0x40000000.
    if ((f & kProbeTerrainNo40000000) && (t & 0x40000000)) return 0;
    if ((f & kProbeTerrainCategory1) && (t & 0x1000)) return 0;
    if ((f & kProbeTerrainNo4000) && (t & kTerrainPlayerPasses)) return 0;
    if ((f & kProbeTerrainNo2000) && (t & kTerrainEnemiesPass)) return 0;
    if ((f & kProbeTerrainNo20) && (t & 0x20)) return 0;
    if ((f & kProbeTerrainNo20000000) && (t & kTerrainPropsPass)) return 0;
    if ((f & kProbeNoMarked) && (t & 0x10000)) return 0;
    return 1;
}

// The opt-in step by class: a class with its own probe bit needs that bit. Classes without a case,
// the player's among them, pass here and are left to the later tests.
bool ClassAllowed(uint8_t geomClass, uint32_t f) {
    switch (geomClass) {
        case kClassProp:
            return f & kProbeProps;
        case kClassWater:
            return f & kProbeWater;
        case kClassHitVolume:
            return f & kProbeHitVolumes;
        case kClassRope:
            return f & kProbeRope;
        case kClassPickup:
            return f & kProbePickups;
        case kClassEnemy:
            return f & kProbeEnemies;
        case kClassRagdoll:
            // All bits of a set must be present, and extra bits change nothing. kProbeMaskGround
            // equals the first set and misses ragdolls; kProbeMaskActors, 0x472419A3, lacks 0x40,
            // which all three sets contain, and can hit them.
            for (uint32_t blind : kRagdollBlind)
                if ((f & blind) == blind) return false;
            return true;
        default:
            return true;
    }
}

// Judges a geometry by the item and instance behind it. A missing owner or instance is no reason
// to reject, since nothing is left to test.
bool OwnerAllowed(const GeomOwner* owner, uint32_t f) {
    if (!owner) return true;
    const CollisionItem* item = owner->item;
    if (item && !(item->enable & kItemEnabled)) return false;
    Instance* instance = owner->instance;
    if (!instance) return true;
    // A light-weight instance is judged as marked by its parent's object; the tests further down
    // look at the instance's own object and flags.
    const Instance* holder = (instance->flags & INSTANCE_FLAG_LITE) && instance->parent ? instance->parent : instance;
    if ((f & kProbeNoMarked) && holder->object && (holder->object->flags2 & kObjectFlag2Marked)) return false;
    const ObjectData* object = instance->object;
    // Without an object the flags count as 0, so any of the owner-flag requests below rejects the
    // instance.
    const uint32_t objectFlags = object ? object->flags : 0;
    if (object && (object->flags2 & kObjectFlag2Special) && !(f & kProbeOwnerFlag2_40000)) return false;
    if (instance->flags2 & kInstanceFlag2Skipped) return false;
    if (instance->flags & INSTANCE_FLAG_PROBE_IGNORED) return false;
    // Only the first requested flag in this order is tested. kProbeMaskCharacter holds both 0x40
    // and 0x20, so the object needs 0x4 and its 0x10 is not looked at.
    if (f & kProbeOwnerFlag4) {
        if (!(objectFlags & 0x4)) return false;
    } else if (f & kProbeOwnerFlag10) {
        if (!(objectFlags & 0x10)) return false;
    } else if (f & kProbeOwnerFlag8) {
        if (!(objectFlags & 0x8)) return false;
    } else if (f & kProbeOwnerFlag2) {
        if (!(objectFlags & 0x2)) return false;
    }
    const RigidBody* body = instance->physicsBody;
    // An instance without a body passes a sleeping-only probe; only a body that is awake fails it.
    if ((f & kProbeSleepingOnly) && body && !(body->flags & kBodyAsleep)) return false;
    return true;
}

// The geometry cast's callback; data points to the probe's flags word. Boxes and spheres need
// their type bit besides the class test, while capsules have none to ask for.
int32_t GeometryFilter(CollisionGeometry* g, void* data) {
    const uint32_t f = *static_cast<const uint32_t*>(data);
    if (!ClassAllowed(g->geomClass, f)) return 0;
    if (!(f & kProbeRun)) return 0;
    if (g->type == kGeomBox && !(f & kProbeBoxes)) return 0;
    if (g->type == kGeomSphere && !(f & kProbeSpheres)) return 0;
    // Only for these classes is userData read as a GeomOwner here. Pickups and ragdolls pass
    // without it, so the ignore mark has no effect on them.
    switch (g->geomClass) {
        case kClassProp:
        case kClassWater:
        case kClassHitVolume:
        case kClassRope:
        case kClassPlayer:
        case kClassEnemy:
            return OwnerAllowed(static_cast<const GeomOwner*>(g->userData), f);
        default:
            return 1;
    }
}

int32_t KindOf(const CollisionGeometry* g) {
    switch (g->type) {
        case kGeomBox:
            return kProbeHitBox;
        case kGeomSphere:
            return kProbeHitSphere;
        case kGeomCapsule:
            return kProbeHitCapsule;
        default:
            return 0;
    }
}

// A geometry's surface kind is its ground material where it fits a byte.
uint8_t GeometryMaterial(const CollisionGeometry* g) {
    // A surface of 300 gives 0 here, where a bare cast would wrap it to 44.
    return g->surface >= 0 && g->surface <= 255 ? uint8_t(g->surface) : 0;
}

}  // namespace

bool PHYS_LineQuery(uint32_t flags, const Vector& start, const Vector& end, LineHit* result, Instance* ignore) {
    LineHit hit{};
    Marks marks;
    // Bit 1 selects category 0 faces and bit 2 category 1, so 0x3 gives a mask of 1 and 0x4002
    // gives 3. Special terrain is looked for among the faces of bit 1.
    const uint32_t faceMask = ((flags & kProbeTerrainCategory1) ? 2u : 0u) |
                              ((flags & (kProbeSpecialTerrain | kProbeTerrainCategory0)) ? 1u : 0u);
    if (ignore) marks.Mark(ignore, 0);
    PhysicsWorld* world = g_gameWorld;
    if ((flags & kProbeRun) && world) {
        Vector reach = end;
        if (flags & kProbeAnyTerrain) {
            RayHit ray{};
            TerrainFilterData data{flags};
            if (PHYS_RayQueryMeshes(world, &ray, start, end, TerrainFilter, &data, faceMask)) {
                hit.kind = 1;
                hit.face = ray.face;
                hit.terrainOwner = ray.mesh->owner;
                hit.material = COLL_FaceMaterial(*ray.mesh, ray.face);
                hit.surfaceFlags = ray.face->flags;
                // Shortening reach here is what makes the result the nearest hit: the geometry
                // cast can't find anything beyond the terrain.
                hit.point = reach = ray.point;
                hit.normal = ray.normal;
            }
        }
        if (flags & kProbeGeometries) {
            RayHit ray{};
            uint32_t f = flags;
            if (PHYS_RayQuery(world, &ray, start, reach, 3, GeometryFilter, &f)) {
                hit.kind = 2;
                hit.face = nullptr;
                hit.terrainOwner = nullptr;
                hit.geometry = ray.geometry;
                hit.material = GeometryMaterial(ray.geometry);
                hit.surfaceFlags = 0;
                hit.point = ray.point;
                hit.normal = ray.normal;
            }
        }
    }
    // Every path must come through here. A return between Mark and Clear would leave the instances
    // ignored by later probes.
    marks.Clear();
    *result = hit;
    return hit.kind != 0;
}

// The query fills a local hit, so the record's end stays the segment's end until a hit overwrites
// it. To reuse a record after a hit, set end again, or the next probe stops at the old hit point.
void PHYS_LineProbe(uint32_t flags, ProbeResult* result, Instance* ignore) {
    LineHit hit;
    PHYS_LineQuery(flags, result->start, result->end, &hit, ignore);
    const Vector zero(0.0f, 0.0f, 0.0f, 0.0f);
    result->geometry = hit.geometry;
    result->material = hit.material;
    result->surfaceFlags = hit.surfaceFlags;
    if (hit.kind == 1) {
        result->normal = hit.normal;
        result->kind = kProbeHitTerrain;
        result->segment = -1;
        result->detail = hit.face;
        result->instance = nullptr;
        result->geometry = nullptr;
        result->end = hit.point;
        // Only this branch writes terrainOwner. After a geometry hit or a miss the field keeps its
        // earlier value, so read it only when kind is kProbeHitTerrain.
        result->terrainOwner = hit.terrainOwner;
        return;
    }
    if (hit.kind == 2) {
        const GeomOwner* owner = static_cast<const GeomOwner*>(hit.geometry->userData);
        // A geometry without an owner record is still what the segment
        // met: it is reported rather than taken for a miss.
        const CollisionItem* item = owner ? owner->item.Get() : nullptr;
        result->normal = hit.normal;
        result->kind = KindOf(hit.geometry);
        result->instance = owner ? owner->instance.Get() : nullptr;
        result->detail = item;
        result->segment = item ? item->segment : -1;
        result->end = hit.point;
        return;
    }
    result->geometry = nullptr;
    result->kind = 0;
    result->detail = nullptr;
    result->instance = nullptr;
    result->normal = zero;
}

// Compares the address with the face array of each loaded mesh, so the cost grows with the number
// of meshes. The pointer is not dereferenced.
GeometryGroup* PHYS_GetSurfaceGroup(const void* face) {
    const PhysicsWorld* world = g_gameWorld;
    if (!world || !face) return nullptr;
    const uint8_t* at = static_cast<const uint8_t*>(face);
    for (int32_t l = 0; l < world->limits.meshLists; ++l) {
        const MeshList& list = world->meshLists[l];
        for (int32_t m = 0; m < list.count; ++m) {
            const CollisionMesh* mesh = list.meshes[m];
            const uint8_t* first = reinterpret_cast<const uint8_t*>(mesh->faces.Get());
            // The range is half open: the address just past the last face belongs to no face of
            // this mesh. Widening faceCount first keeps the byte size from overflowing 32 bits.
            if (at >= first && at < first + uint64_t(mesh->faceCount) * sizeof(CollisionFace)) return mesh->owner;
        }
    }
    return nullptr;
}
