/*
 * Turns the collision items of instances into rigid bodies with attached geometries or into
 * free-standing hit volumes, and keeps the placements of instances and bodies in step. A body sits
 * at the summed centre of mass, which is stored on the instance because the later conversions
 * between the two placements depend on it. Geometries carry a heap-allocated GeomOwner as their
 * data, and it is freed before the geometry or its body goes. What is freed while the world is
 * locked waits in two held lists until PHYS_DestroyHeldPhysics runs. Radial pushes and hit
 * messages find their way back to instances through the same owner records and body data.
 */
#include "physics/instance_physics.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/math/euler.h"
#include "core/math/quaternion.h"
#include "core/trace/call_record.h"
#include "core/memory/allocator.h"
#include "core/util/random.h"
#include "physics/collision_classes.h"
#include "physics/collision_geometry.h"
#include "physics/collision_items.h"
#include "physics/collision_mesh.h"
#include "physics/game_world.h"
#include "physics/mass.h"
#include "physics/physics_warning.h"
#include "physics/physics_world.h"
#include "physics/rigid_body.h"
#include "physics/rope_chain.h"
#include "physics/world_queries.h"
#include "world/game_tracker.h"
#include "world/instance/collision_lists.h"
#include "world/instance/instance.h"
#include "world/instance/instance_messages.h"
#include "world/instance/lite_instance.h"
#include "world/markup/markup.h"
#include "world/messages/message_payloads.h"
#include "world/units/object_format.h"

namespace {

constexpr uint32_t kMessagePhysics = 0x800083;
constexpr uint32_t kMessageHit = 0x1000000;
constexpr uint32_t kHitCodeRadial = 6;
constexpr int32_t kHitTypeRadial = 3;
constexpr float kFallbackMass = 666.0f;
constexpr float kFallbackInertia = 66600000.0f;
constexpr uint8_t kGeomFlagsGame = 0x06;
constexpr uint8_t kGeomFlagsSensor = 0x46;
constexpr uint8_t kGeomFlagsRegular = 0x42;
constexpr int32_t kSurfaceHitVolume = 8;
constexpr uint32_t kLiteUsesOwnerBody = 0x2000;
constexpr uint32_t kTerrainBlocksNot = 0x42;
constexpr int32_t kRadialMaxGeoms = 20;
constexpr int32_t kRadialMaxInstanceGeoms = 64;
constexpr float kLaunchHeight = 200.0f;
// Scales a random number to radians: 32767 becomes about 6.2832, one full turn.
constexpr float kRandomToAngle = 0.00019175345f;

// Copies the bytes instead of casting the pointer, so the offset needs no particular alignment.
template <typename T>
T Read(const uint8_t* shape, uint32_t offset) {
    T value;
    memcpy(&value, shape + offset, sizeof value);
    return value;
}

Vector ReadVector(const uint8_t* shape, uint32_t offset) {
    float f[3];
    memcpy(f, shape + offset, sizeof f);
    return Vector(f[0], f[1], f[2]);
}

Quaternion ReadQuaternion(const uint8_t* shape, uint32_t offset) {
    float f[4];
    memcpy(f, shape + offset, sizeof f);
    return Quaternion(f[0], f[1], f[2], f[3]);
}

// Sphere centres are stored as three 16-bit integers, two bytes apart, unlike the float centres of
// boxes and capsules.
Vector SphereCentre(const uint8_t* shape) {
    return Vector(float(Read<int16_t>(shape, kSphereCentre)), float(Read<int16_t>(shape, kSphereCentre + 2)),
                  float(Read<int16_t>(shape, kSphereCentre + 4)));
}

// Any kind but sphere and box is read as a capsule, so callers must have ruled out unknown kinds
// and a null shape first.
Vector ItemCentre(const CollisionItem& item) {
    const uint8_t* shape = item.shape;
    switch (item.kind) {
        case kItemSphere: return SphereCentre(shape);
        case kItemBox: return ReadVector(shape, kBoxCentre);
        default: return ReadVector(shape, kCapsuleCentre);
    }
}

// Not for spheres: they would be read at the capsule's offset. Callers test the kind and use the
// identity for a sphere.
Quaternion ItemOrientation(const CollisionItem& item) {
    return ReadQuaternion(item.shape, item.kind == kItemBox ? kBoxQuaternion : kCapsuleQuaternion);
}

// Looks at the kind alone, not at the solid bit or the shape. A group can therefore pass this
// test, get a body with mass, and still end up without a single geometry.
bool UsableKind(uint8_t kind) {
    return kind == kItemSphere || kind == kItemBox || kind == kItemCapsule;
}

// Whether the item makes a geometry: solid, and a sphere not of hit kind 2.
bool MakesGeometry(const CollisionItem& item) {
    if (!item.shape) return false;
    switch (item.kind) {
        case kItemSphere:
            return (item.shape[kSphereSolid] & 1) && item.shape[kSphereHitKind] != kHitKindNeverHitVolumes;
        case kItemBox: return item.shape[kBoxSolid] & 1;
        case kItemCapsule: return item.shape[kCapsuleSolid] & 1;
        default: return false;
    }
}

// There is one list header for each model of the object, so the group is checked against the model
// count: with 3 models, groups 0 to 2 are valid and 3 gives null.
const CollisionListHeader* GroupOf(const Instance* instance, int32_t group) {
    if (!instance->collisionLists || !instance->object || group < 0 || group >= instance->object->modelCount)
        return nullptr;
    return &instance->collisionLists[group];
}

CollisionItem* ItemsOf(const CollisionListHeader* group) {
    return group->entries.Get();
}

Vector Add(const Vector& a, const Vector& b) {
    return Vector(a.x + b.x, a.y + b.y, a.z + b.z);
}

Vector Sub(const Vector& a, const Vector& b) {
    return Vector(a.x - b.x, a.y - b.y, a.z - b.z);
}

Vector Scale(const Vector& v, float s) {
    return Vector(v.x * s, v.y * s, v.z * s);
}

// The point goes in with w = 1 so that the matrix's translation takes part.
Vector Transform(const Matrix& m, const Vector& p) {
    Vector out;
    MATH_TransformPoint(&out, m, Vector(p.x, p.y, p.z, 1.0f));
    return Vector(out.x, out.y, out.z);
}

Matrix RotationOf(const Quaternion& q) {
    Matrix m;
    m.FromQuaternion(q);
    return m;
}

// The shape's orientation turned by the matrix's rotation.
Quaternion Turned(const Matrix& m, const Quaternion& shape) {
    // Works on a copy without translation, so that rotation alone enters the product. With the
    // identity as the shape's orientation the result is the matrix's own rotation, which is how
    // the body placement uses it.
    Matrix rotation = m;
    rotation.SetTranslation(Vector(0.0f, 0.0f, 0.0f));
    Matrix product;
    MATH_MatrixMultiply3x3(&product, rotation, RotationOf(shape));
    Quaternion q;
    q.FromMatrix(product);
    return q;
}

// The ZYX order must stay the same as the one PHYS_UpdateInstanceFromBody extracts its angles
// with; otherwise an instance would turn each time it is read back from its body.
Matrix InstanceMatrix(const Instance* instance) {
    Matrix m;
    m.FromEulerZYX(instance->rotation);
    m.SetTranslation(Vector(instance->position.x, instance->position.y, instance->position.z, 1.0f));
    return m;
}

// Adds one item in the instance's frame. The solid bit is not asked, so an item that makes no
// geometry still weighs. Boxes and capsules are rotated before they are moved to their centre: the
// other way round, the rotation would swing them about the frame's origin.
void AddItemMass(MassProperties* sum, const CollisionItem& item) {
    const uint8_t* shape = item.shape;
    if (!shape) return;
    MassProperties m;
    switch (item.kind) {
        case kItemSphere: {
            const float mass = float(Read<uint16_t>(shape, kSphereMass));
            if (!(mass > 0.0f)) return;
            MASS_SetSphere(&m, mass, float(Read<uint16_t>(shape, kSphereRadius)));
            break;
        }
        case kItemBox:
            MASS_SetBox(&m, float(Read<uint16_t>(shape, kBoxMass)), ReadVector(shape, kBoxSides));
            MASS_Rotate(&m, RotationOf(ItemOrientation(item)));
            break;
        case kItemCapsule:
            MASS_SetCapsule(&m, float(Read<uint16_t>(shape, kCapsuleMass)), float(Read<uint16_t>(shape, kCapsuleRadius)),
                            float(Read<uint16_t>(shape, kCapsuleLength)));
            MASS_Rotate(&m, RotationOf(ItemOrientation(item)));
            break;
        default: return;
    }
    MASS_Translate(&m, ItemCentre(item));
    MASS_Add(sum, m);
}

// A fresh owner record; null with a warning when the heap has none.
GeomOwner* NewOwner(Instance* instance, CollisionItem* item) {
    GeomOwner* owner = static_cast<GeomOwner*>(MEM_Alloc(sizeof(GeomOwner)));
    if (!owner) {
        PHYS_Warning("WARNING: no memory for a geometry owner record: geometry skipped\n");
        return nullptr;
    }
    *owner = GeomOwner{instance, item, 0, nullptr};
    return owner;
}

// Bodies and hit volumes instances let go of while the world stepped, which
// refuses to destroy them then: kept, cut off from their instances, until
// the step ends.
std::vector<RigidBody*> s_heldBodies;
std::vector<CollisionGeometry*> s_heldGeoms;

// False without a world; the callers then test g_gameWorld themselves before they destroy
// anything.
bool Locked(uint32_t what) {
    return g_gameWorld && (g_gameWorld->lockFlags & what);
}

// Compares addresses and never reads through the record, so a pointer to something already
// destroyed can be looked up.
template <class T>
bool OnList(const T* list, const T* record) {
    for (const T* r = list; r; r = r->next)
        if (r == record) return true;
    return false;
}

// The owner record goes at once, even when the geometry has to wait for the end of the step. With
// its data cleared, a held geometry leads to no instance any more.
void DestroyOwnedGeom(CollisionGeometry* geometry) {
    MEM_Free(PHYS_GetGeomData(geometry));
    PHYS_SetGeomData(geometry, nullptr);
    if (Locked(kPhysicsLockGeoms))
        s_heldGeoms.push_back(geometry);
    else if (g_gameWorld)
        PHYS_DestroyGeom(g_gameWorld, geometry);
}

// The item's shape on the geometry, at the position with the orientation.
void ShapeGeom(CollisionGeometry* g, const CollisionItem& item, const Vector& position, const Quaternion& orientation) {
    // The default case is the capsule, so the item must have passed MakesGeometry. For a sphere
    // the orientation is ignored.
    const uint8_t* shape = item.shape;
    switch (item.kind) {
        case kItemSphere: PHYS_SetGeomSphere(g, float(Read<uint16_t>(shape, kSphereRadius))); break;
        case kItemBox: PHYS_SetGeomBox(g, ReadVector(shape, kBoxSides)); break;
        default:
            PHYS_SetGeomCapsule(g, float(Read<uint16_t>(shape, kCapsuleRadius)),
                                float(Read<uint16_t>(shape, kCapsuleLength)));
    }
    PHYS_SetGeomPosition(g, position);
    if (item.kind != kItemSphere) PHYS_SetGeomLocalQuaternion(g, orientation);
}

// The offset is minus the centre of mass, since the body's origin lies there. An item centred at
// (10, 0, 0) in a group with its mass centre at (4, 0, 0) is placed at (6, 0, 0) from the body.
void MakeBodyGeom(RigidBody* body, Instance* instance, CollisionItem* item, const Vector& offset,
                  const BodySettings& settings) {
    if (!MakesGeometry(*item)) return;
    GeomOwner* owner = NewOwner(instance, item);
    CollisionGeometry* g = owner ? PHYS_CreateGeom(g_gameWorld) : nullptr;
    // Both failures end here. If just the geometry could not be made, its owner record must be
    // given back, as nothing else points to it.
    if (!g) {
        MEM_Free(owner);
        return;
    }
    PHYS_AttachGeom(body, g);
    ShapeGeom(g, *item, Add(ItemCentre(*item), offset),
              item->kind == kItemSphere ? Quaternion(0.0f, 0.0f, 0.0f, 1.0f) : ItemOrientation(*item));
    PHYS_SetGeomSurface(g, settings.surface);
    PHYS_SetGeomFriction(g, settings.friction);
    PHYS_SetGeomBounce(g, settings.bounce);
    PHYS_SetGeomData(g, owner);
    // Objects with the terrain flag keep the flags the geometry already has; the others get the
    // game flags in their place.
    if (!(instance->object->flags & kObjectBodyMeetsTerrain)) PHYS_SetGeomFlags(g, kGeomFlagsGame);
    PHYS_SetGeomClass(g, kClassProp);
}

void ApplySettings(RigidBody* body, const BodySettings& s) {
    PHYS_SetBodyLinearDamping(body, s.linearDamping);
    PHYS_SetBodyAngularDamping(body, s.angularDamping);
    PHYS_SetBodySleepParams(body, BodySleepParams{s.sleepSpeed, s.sleepSpin, uint8_t(s.flags & kBodyAutoSleep)});
    PHYS_SetBodyDominance(body, s.dominance);
    PHYS_SetBodyDamageSwitch(body, (s.flags & kBodyDamagesOnImpact) ? 1 : 0);
    PHYS_SetBodyDamageSpeed(body, s.impactSpeed);
    // Sets the state either way, so it does not depend on whether the body was awake before.
    if (s.flags & kBodyStartAsleep)
        PHYS_DisableBody(body);
    else
        PHYS_EnableBody(body);
}

// The body at the instance with the summed mass about its centre, which it
// answers (in the instance's frame).
Vector PlaceBody(RigidBody* body, const Instance* instance, MassProperties* mass) {
    if (!MASS_IsValid(*mass)) {
        // Kept as the data has always had it: a group without a valid mass
        // stands on a heavy block.
        MASS_SetZero(mass);
        mass->mass = kFallbackMass;
        mass->inertia.SetIdentity();
        for (int32_t k = 0; k < 3; ++k) mass->inertia.m[k][k] = kFallbackInertia;
    }
    // Copied out before the mass is shifted below: the callers need this centre for the geometry
    // offsets and for centreOfMass.
    const Vector c(mass->centre.x, mass->centre.y, mass->centre.z);
    const Matrix m = InstanceMatrix(instance);
    PHYS_SetBodyPosition(body, Transform(m, c));
    PHYS_SetBodyQuaternion(body, Turned(m, Quaternion(0.0f, 0.0f, 0.0f, 1.0f)));
    // The body's origin is now the centre of mass, so the mass is moved back onto it. With a
    // centre of (0, 0, 50) the body of an unrotated instance stands 50 above the instance and the
    // mass moves down by 50.
    MASS_Translate(mass, Scale(c, -1.0f));
    PHYS_SetBodyMass(body, *mass);
    return c;
}

// The settings applied to the body; what its geometries take (a bouncy
// default without any).
BodySettings Settle(RigidBody* body, const BodySettings* settings) {
    // Without settings the body itself is left as it was created, and the geometries take zero
    // surface and friction with a bounce of 1.
    BodySettings block{};
    block.bounce = 1.0f;
    if (settings) {
        block = *settings;
        ApplySettings(body, block);
    }
    return block;
}

Instance* OwnerInstance(const CollisionGeometry* g) {
    const GeomOwner* owner = static_cast<const GeomOwner*>(PHYS_GetGeomData(g));
    return owner ? owner->instance.Get() : nullptr;
}

// How much of a radial push the item takes, as a signed byte in percent. A geometry without an
// item or shape takes the full 100; 0 makes PushGeom pass it over.
int32_t ImpulsePercentage(const CollisionGeometry* g) {
    const GeomOwner* owner = static_cast<const GeomOwner*>(PHYS_GetGeomData(g));
    const CollisionItem* item = owner ? owner->item.Get() : nullptr;
    if (!item || !item->shape) return 100;
    switch (item->kind) {
        case kItemSphere: return Read<int8_t>(item->shape, kSphereImpulse);
        case kItemBox: return Read<int8_t>(item->shape, kBoxImpulse);
        case kItemCapsule: return Read<int8_t>(item->shape, kCapsuleImpulse);
        default: return 100;
    }
}

// Filter for the wall ray in PushGeom. Either one of the two flag bits is enough for the answer 0.
int32_t PassesTerrain(const CollisionMesh* mesh, void*) {
    return (COLL_TerrainFlags(mesh) & kTerrainBlocksNot) ? 0 : 1;
}

// The arguments of one radial push, the same for each geometry it meets. ownFlags hold for bodies
// that belong to the source, otherFlags for the rest.
struct RadialPush {
    Instance* source;
    Vector centre;
    float radius;
    float strength;
    int32_t damage;
    uint32_t ownFlags;
    uint32_t otherFlags;
};

// Handles one geometry, not one body: a body with three geometries in reach can get three
// impulses. Ragdolls and geometries without a body are left alone.
void PushGeom(const RadialPush& push, CollisionGeometry* g) {
    RigidBody* body = PHYS_GetGeomBody(g);
    if (!body || PHYS_GetGeomClass(g) == kClassRagdoll) return;
    const float factor = float(ImpulsePercentage(g)) * 0.01f;
    if (factor == 0.0f) return;
    Instance* bodyInstance = static_cast<Instance*>(PHYS_GetBodyData(body));
    // Compares the instance that receives the body's messages, so a body whose messages go to the
    // source counts as the source's own.
    const uint32_t u = PHYS_MessageInstance(bodyInstance) == push.source ? push.ownFlags : push.otherFlags;
    Vector d = Sub(PHYS_GetGeomPosition(g), push.centre);
    const float r = d.Length();
    float falloff = 1.0f;
    if (!(u & kRadialNoFalloff)) {
        // The query gave a cube, so its corners beyond the radius are dropped here. With radius
        // 400 and distance 100 the falloff is 0.75. Under kRadialNoFalloff this test is skipped,
        // and geometries in the corners are pushed at full strength.
        if (r > push.radius || r < 0.00001f) return;
        falloff = 1.0f - r / push.radius;
    }
    if (!(u & kRadialThroughWalls)) {
        // Terrain between the centre and the geometry stops everything that follows: the damage,
        // the message and the impulse.
        RayHit hit;
        if (PHYS_RayQueryMeshes(g_gameWorld, &hit, push.centre, PHYS_GetGeomPosition(g), PassesTerrain, nullptr, 0xFF))
            return;
    }
    // Damage goes by the geometry's owner, the message and impulse below by the body's instance.
    // The two differ for a body made of several parts.
    Instance* hitInstance = PHYS_MessageInstance(OwnerInstance(g));
    if ((u & kRadialDamage) && push.damage > 0 && hitInstance) {
        // Cut to a whole number: falloff 0.75, a factor of 0.5 and damage 25 give 9.375, posted as
        // 9.
        const float amount = float(int32_t(falloff * factor * float(push.damage)));
        INSTANCE_Post(hitInstance, kMessageHit,
                      PTR32_Address(MSG_NewHit(push.source, hitInstance, 0, amount, 0, 0, 0, -1, kHitTypeRadial, 0, -1,
                                               0, nullptr, nullptr, 255, -1, 0, nullptr, 0, 1.0f)));
    }
    // Tilts the push upwards by half the distance. A geometry 100 away along x gives (100, 0, 50),
    // which becomes about (0.89, 0, 0.45) once normalised.
    if (!(u & kRadialNoLift)) d.z += r * 0.5f;
    // Without a usable direction the push goes straight up, which also avoids dividing by a length
    // of zero.
    if (Vector(d.x, d.y, d.z).IsNearZero())
        d = Vector(0.0f, 0.0f, 1.0f);
    else
        d = Scale(d, 1.0f / d.Length());
    Vector p, normal;
    COLL_GeomSurfacePoint(g, &p, &normal, push.centre);
    // Grows with the surface area: area 5000, factor 1 and strength 100 give 200, and a falloff of
    // 0.75 leaves 150.
    float m = PHYS_GetGeomSurfaceArea(g) * factor * push.strength * 0.0004f;
    if (!(u & kRadialNoFalloff)) m *= falloff;
    // An impulse of 200 times the mass changes the speed by 200, so one geometry cannot add more
    // than that, however light the body.
    m = std::fmin(m, 200.0f * PHYS_GetBodyMass(body));
    const Vector impulse = Scale(d, m);
    // Sent before the test below, so instances whose bodies do not respond to physics still hear
    // of the push.
    PHYS_SendHitMessage(kHitCodeRadial, bodyInstance, push.source, &p, &impulse, nullptr, nullptr);
    if (bodyInstance && !(bodyInstance->flags & INSTANCE_FLAG_LITE) && bodyInstance->physicsResponse) {
        // Woken first, so that a sleeping body takes the impulse.
        PHYS_EnableBody(body);
        PHYS_ApplyBodyImpulseAtPoint(body, impulse, p);
    }
}

// The cube encloses the sphere and reaches about 1.73 times the radius at its corners; an exact
// distance test is left to the caller.
int32_t GeomsInCube(const Vector& centre, float radius, CollisionGeometry** out, int32_t capacity) {
    const Vector half(radius, radius, radius);
    return PHYS_QueryBox(g_gameWorld, Sub(centre, half), Add(centre, half), out, capacity);
}

// The segments carried along by the instance's move from one placement to
// the other.
void MoveSegments(Instance* instance, const Matrix& before, const Matrix& after) {
    // The change is the new placement times the inverse of the old one, so each segment keeps its
    // pose relative to the instance. The rigid inverse is enough because InstanceMatrix holds
    // rotation and translation without scale.
    Matrix inverse, change;
    MATH_InvertRigidMatrix(&inverse, before);
    MATH_MatrixMultiply(&change, after, inverse);
    INSTANCE_TransformSegments(instance, change);
}

void RefreshMarkup(Instance* instance) {
    const ObjectData* object = instance->object;
    // The model index is checked before it is used, as it may be negative or past the object's
    // models.
    if (!object || !g_markupManager || instance->model < 0 || instance->model >= object->modelCount) return;
    const ObjectModel* model = object->models[instance->model];
    if (model && model->markup) MARKUP_RefreshInstance(g_markupManager, instance);
}

}  // namespace

// Makes a body from one group of items. The pointer to an earlier body is overwritten, so an
// instance that has one must go through PHYS_FreeInstancePhysics first. On failure the answer is
// false; if the world could not give a body, physicsBody is null.
bool PHYS_CreateInstanceBody(Instance* instance, int32_t group, const BodySettings* settings, Matrix* offset) {
    const CollisionListHeader* header = GroupOf(instance, group);
    if (!header || !g_gameWorld) return false;
    CollisionItem* items = ItemsOf(header);
    bool usable = false;
    for (int32_t i = 0; i < header->count; ++i) usable = usable || UsableKind(items[i].kind);
    if (!usable) return false;
    RigidBody* body = PHYS_CreateBody(g_gameWorld);
    instance->physicsBody = body;
    if (!body) return false;
    PHYS_SetBodyData(body, instance);
    PHYS_NameInstanceBody(body, instance);

    MassProperties mass;
    MASS_SetZero(&mass);
    // The whole mass must be summed before any geometry is made, because the geometries are placed
    // relative to the final centre.
    for (int32_t i = 0; i < header->count; ++i) AddItemMass(&mass, items[i]);
    const Vector c = PlaceBody(body, instance, &mass);
    // Gives the caller the body's origin in the instance's frame, as a pure translation.
    if (offset) {
        offset->SetIdentity();
        offset->SetTranslation(Vector(c.x, c.y, c.z, 1.0f));
    }
    // Comes before the geometries, which take their surface, friction and bounce from this block.
    const BodySettings block = Settle(body, settings);
    for (int32_t i = 0; i < header->count; ++i) MakeBodyGeom(body, instance, &items[i], Scale(c, -1.0f), block);
    instance->centreOfMass = c;
    return true;
}

// One body for several parts, each contributing the items of its current model. No part's own
// placement is applied, so all items are taken to share the instance's frame. Null entries in the
// list are skipped.
bool PHYS_CreatePartsBody(Instance* instance, Instance* const* parts, int32_t count, const BodySettings* settings) {
    if (!g_gameWorld) return false;
    MassProperties mass;
    MASS_SetZero(&mass);
    bool usable = false;
    for (int32_t p = 0; p < count; ++p) {
        const CollisionListHeader* header = parts[p] ? GroupOf(parts[p], parts[p]->model) : nullptr;
        if (!header) continue;
        CollisionItem* items = ItemsOf(header);
        for (int32_t i = 0; i < header->count; ++i) {
            usable = usable || UsableKind(items[i].kind);
            AddItemMass(&mass, items[i]);
        }
    }
    if (!usable) return false;
    RigidBody* body = PHYS_CreateBody(g_gameWorld);
    instance->physicsBody = body;
    if (!body) return false;
    PHYS_SetBodyData(body, instance);
    PHYS_NameInstanceBody(body, instance);
    const Vector c = PlaceBody(body, instance, &mass);
    const BodySettings block = Settle(body, settings);
    instance->centreOfMass = c;
    for (int32_t p = 0; p < count; ++p) {
        Instance* part = parts[p];
        const CollisionListHeader* header = part ? GroupOf(part, part->model) : nullptr;
        if (!part) continue;
        // Set even for a part without a collision group, so that it can still be placed from the
        // shared body. All parts store the same centre because they follow the same origin.
        part->centreOfMass = c;
        part->physicsBody = body;
        if (!header) continue;
        CollisionItem* items = ItemsOf(header);
        for (int32_t i = 0; i < header->count; ++i) MakeBodyGeom(body, part, &items[i], Scale(c, -1.0f), block);
    }
    return true;
}

// Makes geometries without a body, placed in the world by the instance's matrix;
// PHYS_UpdateInstanceGeoms later moves them with their segments. An earlier list is overwritten,
// so it must be freed before this is called again.
void PHYS_CreateInstanceHitVolumes(Instance* instance, int32_t group) {
    const CollisionListHeader* header = GroupOf(instance, group);
    if (!header || !g_gameWorld) return;
    InstanceGeomList* list = static_cast<InstanceGeomList*>(MEM_Alloc(sizeof(InstanceGeomList)));
    if (!list) return;
    memset(list, 0, sizeof *list);
    instance->collisionGeometry = list;
    const Matrix m = InstanceMatrix(instance);
    CollisionItem* items = ItemsOf(header);
    bool warned = false;
    for (int32_t i = 0; i < header->count; ++i) {
        CollisionItem& item = items[i];
        if (!MakesGeometry(item)) continue;
        // Tested after MakesGeometry, so items that make no geometry neither use up a place nor
        // cause the warning.
        if (list->count == kMaxHitVolumes) {
            // The list holds 32: the items after those are left without.
            if (!warned)
                PHYS_Warning("WARNING: more than 32 hit volumes in one group: the first 32 are kept\n");
            warned = true;
            continue;
        }
        GeomOwner* owner = NewOwner(instance, &item);
        if (!owner) continue;
        CollisionGeometry* g = PHYS_CreateGeom(g_gameWorld);
        // A missing owner record skips one item, but a missing geometry ends the loop. What is
        // already in the list stays valid.
        if (!g) {
            MEM_Free(owner);
            break;
        }
        uint8_t flags = kGeomFlagsGame;
        switch (item.kind) {
            case kItemSphere:
                if (item.shape[kSphereHitKind] != 0) flags = kGeomFlagsSensor;
                break;
            case kItemBox:
                if (item.shape[kBoxRegular] != 0) flags = kGeomFlagsRegular;
                break;
            default:
                if (item.shape[kCapsuleRegular] != 0) flags = kGeomFlagsRegular;
        }
        ShapeGeom(g, item, Transform(m, ItemCentre(item)),
                  item.kind == kItemSphere ? Quaternion(0.0f, 0.0f, 0.0f, 1.0f) : Turned(m, ItemOrientation(item)));
        PHYS_SetGeomSurface(g, kSurfaceHitVolume);
        if (item.kind != kItemCapsule) PHYS_SetGeomFriction(g, 0.0f);
        PHYS_SetGeomBounce(g, 1.0f);
        PHYS_SetGeomFlags(g, flags);
        PHYS_SetGeomData(g, owner);
        PHYS_SetGeomClass(g, kClassHitVolume);
        // The two arrays run in parallel: entry i of segments names the segment that carries
        // geometry i. The count rises last, after both are filled.
        list->geometries[list->count] = g;
        list->segments[list->count] = item.segment;
        ++list->count;
    }
}

// Names the body after its object and intro number: "crate" with 7 gives "crate07". The length
// test stops at 128 characters, so an accepted name of at most 127 plus the number fits the buffer
// of 160.
void PHYS_NameInstanceBody(RigidBody* body, const Instance* instance) {
    const char* objectName = instance->object && instance->object->name ? instance->object->name.Get() : "";
    char name[160];
    if (strnlen(objectName, 128) >= 128)
        snprintf(name, sizeof name, "NAME TOO LONG");
    else
        snprintf(name, sizeof name, "%s%02d", objectName, instance->introId);
    PHYS_SetBodyName(body, name);
}

void PHYS_UpdateInstanceGeoms(InstanceGeomList* list, Instance* instance) {
    if (!list || (instance->flags2 & INSTANCE_FLAG2_CARRIED)) return;
    for (int32_t i = 0; i < list->count; ++i) {
        CollisionGeometry* g = list->geometries[i];
        const GeomOwner* owner = static_cast<const GeomOwner*>(PHYS_GetGeomData(g));
        const CollisionItem* item = owner ? owner->item.Get() : nullptr;
        const Matrix* now = INSTANCE_SegmentMatrixAt(instance, list->segments[i], "PHYS_UpdateInstanceGeoms");
        // A geometry without an item or a segment matrix stays where it was.
        if (!item || !now) continue;
        const Vector centre = ItemCentre(*item);
        // A sphere is first put at its earlier place, when there is a matrix for it, and then
        // moved, so that PHYS_MoveGeom starts from there. Boxes and capsules are set straight to
        // the new place, with their orientation.
        if (item->kind == kItemSphere) {
            if (const Matrix* before = INSTANCE_SegmentMatrixAt(instance, list->segments[i], nullptr, true))
                PHYS_SetGeomPosition(g, Transform(*before, centre));
            PHYS_MoveGeom(g, Transform(*now, centre));
        } else {
            PHYS_SetGeomPosition(g, Transform(*now, centre));
            PHYS_SetGeomLocalQuaternion(g, Turned(*now, ItemOrientation(*item)));
        }
    }
}

// The reverse of PHYS_SetBodyFromMatrix: the instance's origin lies at minus the centre of mass in
// the body's frame. With centre (0, 0, 50), an unrotated body at (100, 0, 80) puts the instance at
// (100, 0, 30). The position's w is kept.
void PHYS_UpdateInstanceFromBody(Instance* instance, RigidBody* body) {
    if (instance->flags & INSTANCE_FLAG_NO_PROCESS) return;
    Matrix m;
    m.FromQuaternionTranslation(PHYS_GetBodyQuaternion(body), PHYS_GetBodyPosition(body));
    const Vector position = Transform(m, Scale(instance->centreOfMass, -1.0f));
    instance->position = Vector(position.x, position.y, position.z, instance->position.w);
    MATH_MatrixToEuler(&instance->rotation, m, EULER_ORDER_ZYX);
    instance->rotation.w = 0.0f;
}

// Puts the body's origin at the instance's centre of mass: an unrotated instance at (100, 0, 30)
// with centre (0, 0, 50) gives a body at (100, 0, 80). Velocities are left alone.
void PHYS_SetBodyFromMatrix(RigidBody* body, Instance* instance) {
    const Matrix m = InstanceMatrix(instance);
    PHYS_SetBodyPosition(body, Transform(m, instance->centreOfMass));
    PHYS_SetBodyQuaternion(body, Turned(m, Quaternion(0.0f, 0.0f, 0.0f, 1.0f)));
}

void PHYS_FollowInstanceBody(Instance* instance) {
    RigidBody* body = instance->physicsBody;
    if (!body) return;
    // Must be taken before the instance is updated, since the segments are moved by the difference
    // between the two placements.
    const Matrix before = InstanceMatrix(instance);
    PHYS_UpdateInstanceFromBody(instance, body);
    MoveSegments(instance, before, InstanceMatrix(instance));
    RefreshMarkup(instance);
}

void PHYS_UpdateBodyInstances() {
    TRACE_NoteCall("PHYS_UpdateBodyInstances");
    // Disabled bodies are passed over, so their instances keep the placement they have.
    for (Instance* instance = g_instanceActiveList; instance; instance = instance->next)
        if (instance->physicsBody && !PHYS_IsBodyDisabled(instance->physicsBody)) PHYS_FollowInstanceBody(instance);
}

namespace {

// A light-weight instance's body: its owner's when it uses the owner's.
RigidBody* LiteBody(const Instance* lite) {
    // The owner's body is the answer even when it is null; the instance's own body is not tried
    // then.
    if ((lite->flags & kLiteUsesOwnerBody) && lite->parent) return lite->parent->physicsBody;
    return lite->physicsBody;
}

void PlaceLiteAtBody(Instance* lite, RigidBody* body) {
    // Works with an owner's body too, as PHYS_CreatePartsBody stored the shared centre of mass on
    // each part. The position must be up to date before the matrices are rebuilt from it.
    PHYS_UpdateInstanceFromBody(lite, body);
    LITE_RebuildMatrices(lite, lite->model);
    RefreshMarkup(lite);
}

}  // namespace

void PHYS_UpdateBodyLiteInstances() {
    TRACE_NoteCall("PHYS_UpdateBodyLiteInstances");
    for (Instance* lite = g_liteActiveList; lite; lite = lite->next) {
        RigidBody* body = LiteBody(lite);
        if (!body || PHYS_IsBodyDisabled(body)) continue;
        // An instance that follows its owner's body but also has one of its own takes over the
        // fixed damage of the body it follows.
        if (lite->physicsBody && lite->physicsBody != body)
            PHYS_SetBodyFixedDamage(lite->physicsBody, PHYS_GetBodyFixedDamage(body));
        PlaceLiteAtBody(lite, body);
    }
}

// Unlike the update of the whole list, this does not ask whether the body is disabled.
void INSTANCE_SyncLiteFromBody(Instance* lite) {
    if (RigidBody* body = lite ? LiteBody(lite) : nullptr) PlaceLiteAtBody(lite, body);
}

// Applies a world-space change to each segment until the lookup gives null, then to the children
// and theirs in turn. The product goes through a temporary because the segment is also an input.
void INSTANCE_TransformSegments(Instance* instance, const Matrix& m) {
    for (int32_t s = 0; Matrix* segment = INSTANCE_SegmentMatrixAt(instance, s, nullptr); ++s) {
        Matrix moved;
        MATH_MatrixMultiply(&moved, m, *segment);
        *segment = moved;
    }
    for (Instance* child = instance->firstChild; child; child = child->nextSibling) INSTANCE_TransformSegments(child, m);
}

void PHYS_FreeInstancePhysics(Instance* instance) {
    if (RigidBody* body = instance->physicsBody) {
        // The owner records are heap blocks of ours, so they are freed while the body's geometries
        // can still be walked. Clearing the data keeps a held body's geometries from leading to
        // freed memory.
        for (CollisionGeometry* g = PHYS_GetBodyFirstGeom(body); g; g = PHYS_GetNextBodyGeom(body, g)) {
            MEM_Free(PHYS_GetGeomData(g));
            PHYS_SetGeomData(g, nullptr);
        }
        if (Locked(kPhysicsLockBodies)) {
            // The body outlives this call until the step ends, so it must no longer name the
            // instance.
            PHYS_SetBodyData(body, nullptr);
            s_heldBodies.push_back(body);
        } else if (g_gameWorld) {
            PHYS_DestroyBody(g_gameWorld, body);
        }
        instance->physicsBody = nullptr;
    }
    if (InstanceGeomList* list = instance->collisionGeometry) {
        for (int32_t i = 0; i < list->count; ++i) DestroyOwnedGeom(list->geometries[i]);
        MEM_Free(list);
        instance->collisionGeometry = nullptr;
    }
    instance->centreOfMass = Vector(0.0f, 0.0f, 0.0f);
}

void PHYS_DestroyHeldPhysics() {
    PhysicsWorld* w = g_gameWorld;
    // While either lock is set nothing happens and the lists are kept for a later call.
    if (!w || Locked(kPhysicsLockBodies | kPhysicsLockGeoms)) return;
    // Only records still live in the world: one it already let go of is not
    // released twice.
    for (CollisionGeometry* g : s_heldGeoms)
        if (OnList(w->geoms, g)) PHYS_DestroyGeom(w, g);
    for (RigidBody* body : s_heldBodies)
        if (OnList(w->bodies, body)) PHYS_DestroyBody(w, body);
    PHYS_ForgetHeldPhysics();
}

// Destroys nothing, it just drops the pointers. What they name must already be destroyed or go
// together with the world.
void PHYS_ForgetHeldPhysics() {
    s_heldGeoms.clear();
    s_heldBodies.clear();
}

// Removes the first hit volume made from this item, matched by the item's address. During a locked
// step the geometry leaves the list at once and is destroyed later.
void PHYS_RemoveInstanceGeom(Instance* instance, const CollisionItem* item) {
    InstanceGeomList* list = instance->collisionGeometry;
    if (!list) return;
    for (int32_t i = 0; i < list->count; ++i) {
        const GeomOwner* owner = static_cast<const GeomOwner*>(PHYS_GetGeomData(list->geometries[i]));
        if (!owner || owner->item.Get() != item) continue;
        DestroyOwnedGeom(list->geometries[i]);
        // This was the last geometry, so the list itself goes and the instance is back to having
        // none.
        if (list->count < 2) {
            MEM_Free(list);
            instance->collisionGeometry = nullptr;
            return;
        }
        // Closes the gap in both arrays together, so geometries and segments still match: removing
        // entry 1 of 4 moves entries 2 and 3 to 1 and 2.
        for (int32_t k = i + 1; k < list->count; ++k) {
            list->geometries[k - 1] = list->geometries[k];
            list->segments[k - 1] = list->segments[k];
        }
        --list->count;
        return;
    }
}

void PHYS_ApplyRadialImpulse(Instance* source, const Vector& centre, float radius, float strength, int32_t damage,
                             uint32_t ownFlags, uint32_t otherFlags) {
    // Written this way round to turn away a NaN as well as zero and negative values; the falloff
    // divides by the radius.
    if (!(radius > 0.0f)) return;
    if (g_gameWorld) {
        const RadialPush push{source, centre, radius, strength, damage, ownFlags, otherFlags};
        CollisionGeometry* found[kRadialMaxGeoms];
        const int32_t count = GeomsInCube(centre, radius, found, kRadialMaxGeoms);
        for (int32_t i = 0; i < count; ++i) PushGeom(push, found[i]);
    }
    // Outside the world test, so ropes are pushed even when there is no game world.
    ROPE_RadialImpulseAll(centre, radius, strength);
}

void PHYS_ApplyRadialImpulseToInstance(Instance* source, Instance* target, const Vector& centre, float radius,
                                       float strength, int32_t damage, uint32_t ownFlags, uint32_t otherFlags) {
    if (!(radius > 0.0f) || !g_gameWorld) return;
    const RadialPush push{source, centre, radius, strength, damage, ownFlags, otherFlags};
    // Has more room than the general push because the filter comes after the query: geometries of
    // other bodies take up places too.
    CollisionGeometry* found[kRadialMaxInstanceGeoms];
    const int32_t count = GeomsInCube(centre, radius, found, kRadialMaxInstanceGeoms);
    for (int32_t i = 0; i < count; ++i) {
        RigidBody* body = PHYS_GetGeomBody(found[i]);
        // Matched by the body's data, so for a body made of parts the target must be the instance
        // it was created for, not one of the parts. Ropes are not pushed here.
        if (body && PHYS_GetBodyData(body) == target) PushGeom(push, found[i]);
    }
}

// Posts a physics message and answers what the receiver returned, or 0 when nobody receives it. A
// light-weight instance adds its own address, so the receiver can tell which of its parts was
// meant.
uint64_t PHYS_SendHitMessage(uint32_t code, Instance* instance, Instance* source, const Vector* point,
                             const Vector* impulse, const Vector* extra1, const Vector* extra2) {
    Instance* receiver = PHYS_MessageInstance(instance);
    if (!receiver) return 0;
    const bool lite = instance->flags & INSTANCE_FLAG_LITE;
    const MessageScratch* scratch =
        MSG_FillScratch(code, source, point, impulse, extra1, extra2, lite ? PTR32_Address(instance) : 0);
    return INSTANCE_Post(receiver, kMessagePhysics, PTR32_Address(scratch));
}

void PHYS_LaunchBodyFromPlayer(RigidBody* body, float speed) {
    const Instance* player = g_gameTracker.playerInstance.Get();
    if (!g_gameWorld || !body || !player) return;
    // Turns the player's heading back by a quarter turn. With rotation.z at 1.5707964 the angle is
    // 0, and a speed of 1000 gives the velocity (1000, 0, 500).
    const float a = fmodf(player->rotation.z - 1.5707964f, 6.2831854820251465f);
    PHYS_SetBodyPosition(body, Vector(player->position.x, player->position.y, player->position.z + kLaunchHeight));
    PHYS_SetBodyLinearVel(body, Vector(cosf(a) * speed, sinf(a) * speed, 0.5f * speed));
    PHYS_SetBodyAngularVel(body, Vector(0.0f, 0.0f, 0.0f));
    Vector angles;
    angles.x = float(RAND_Next()) * kRandomToAngle;
    angles.y = float(RAND_Next()) * kRandomToAngle;
    angles.z = float(RAND_Next()) * kRandomToAngle;
    Quaternion q;
    q.FromEuler(Vector(angles.x, angles.y, angles.z, 0.0f));
    PHYS_SetBodyQuaternion(body, q);
    // The body may have been asleep; it has to be awake for the new velocity to carry it.
    PHYS_EnableBody(body);
}
