/*
 * Builds a rigid-body world from arrays sized once, hands out and takes back their records, and
 * drives the simulation step. A body, geometry or joint record is either on its pool's free list
 * or on an active list, both threaded through the same next pointer, while contacts are handed out
 * by a running count and dropped together. PHYS_StepWorld collides, solves, updates the contact
 * cache and clears the contacts, in that order, under lock flags that turn away creation and
 * destruction. Destroying a geometry or a body also marks the cached contacts of the geometries
 * involved stale.
 */
#include "physics/physics_world.h"

#include <algorithm>
#include <new>

#include "core/memory/allocator.h"
#include "core/memory/heap.h"
#include "physics/collider.h"
#include "physics/collision_geometry.h"
#include "physics/contact.h"
#include "physics/contact_cache.h"
#include "physics/island_solver.h"
#include "physics/physics_joint.h"
#include "physics/rigid_body.h"
#include "physics/sweep_and_prune.h"
#include "physics/terrain_contacts.h"
#include "physics/vector_ops.h"

namespace {

constexpr int32_t kPointsPerContact = 5;
constexpr int32_t kRowsPerContact = 8;
constexpr int32_t kRowsPerJoint = 6;
constexpr uint32_t kRowAlignment = 64;

// The world's arrays, all taken at creation: each request is counted in
// 64 bits, and a count that does not fit the allocator refuses the world.
class Arrays {
public:
    // Returns raw memory, so the caller constructs the records. The first failure sticks: later
    // requests answer null without asking the allocator, and one Ok() check after the last request
    // covers them all.
    template <class T>
    T* Take(int64_t count, uint32_t alignment = 0) {
        // An empty array is null without counting as a failure, so a world may be made with no
        // joints, for instance.
        if (count <= 0 || !m_ok) return nullptr;
        const uint64_t bytes = uint64_t(count) * sizeof(T);
        // Keeps the casts to uint32_t below lossless. For floats, 536870911 of them make
        // 2147483644 bytes and pass; one more makes 2147483648 and is refused.
        if (bytes > 0x7FFFFFFFu) {
            m_ok = false;
            return nullptr;
        }
        void* block =
            alignment ? MEM_GetMainHeap()->AllocateAligned(alignment, uint32_t(bytes)) : MEM_Alloc(uint32_t(bytes));
        if (!block) m_ok = false;
        return static_cast<T*>(block);
    }
    bool Ok() const { return m_ok; }

private:
    bool m_ok = true;
};

// Also runs on a world whose construction stopped halfway, where the arrays not reached are still
// null.
void FreeArrays(PhysicsWorld* w) {
    MEM_Free(w->bodyPool);
    MEM_Free(w->geomPool);
    MEM_Free(w->jointPool);
    MEM_Free(w->contacts);
    MEM_Free(w->cacheEntries);
    MEM_Free(w->cacheSlots);
    MEM_Free(w->islandBodies);
    MEM_Free(w->islandJoints);
    MEM_Free(w->islandContacts);
    MEM_Free(w->islandStack);
    MEM_Free(w->islandInvInertia);
    MEM_Free(w->islandAcceleration);
    // The two Jacobian arrays were taken from the main heap with an alignment, so they go back to
    // that heap directly instead of through MEM_Free.
    if (w->rows.jacobian) MEM_GetMainHeap()->Free(w->rows.jacobian);
    if (w->rows.invMassJacobian) MEM_GetMainHeap()->Free(w->rows.invMassJacobian);
    for (float* a : {w->rows.error, w->rows.targetVelocity, w->rows.low, w->rows.high, w->rows.rhs, w->rows.impulse,
                     w->rows.invDiagonal, w->rows.softness})
        MEM_Free(a);
    MEM_Free(w->rows.bodyIndices);
    MEM_Free(w->rows.order);
    MEM_Free(w->rows.schedule);
    // The lists share one block of mesh pointers that starts at list 0, so it is freed once, and
    // before the array that holds its address.
    if (w->meshLists && w->limits.meshLists > 0) MEM_Free(w->meshLists[0].meshes);
    MEM_Free(w->meshLists);
    SweepAndPrune::Destroy(w->broadPhase);
}

// Rebuilds a free list over the whole pool, so that records are handed out from index 0 upwards.
// With a count of 3 the links run 0, 1, 2, null; with 0 the list is null and the pool is not
// touched.
template <class T>
T* ChainInIndexOrder(T* pool, int32_t count) {
    for (int32_t i = 0; i < count; ++i) pool[i].next = i + 1 < count ? &pool[i + 1] : nullptr;
    return count > 0 ? &pool[0] : nullptr;
}

// Overwrites next, so the caller must have moved the free list's head past the record first.
template <class T>
void PushActive(T** list, T* record) {
    record->prev = nullptr;
    record->next = *list;
    if (*list) (*list)->prev = record;
    *list = record;
}

// Unlinks the record from the active list, then puts it at the head of the free list, so the last
// one released is the first one reused. A null prev means the record was the list's head. Its
// neighbours must be joined before next is rewritten for the free list.
template <class T>
void Release(T** list, T** freeList, T* record) {
    if (record->prev)
        record->prev->next = record->next;
    else
        *list = record->next;
    if (record->next) record->next->prev = record->prev;
    record->prev = nullptr;
    record->next = *freeList;
    *freeList = record;
}

// Leaves the stamps at 0. With cacheStamp set to 1, as creation and PHYS_ClearWorld do, the
// cleared slots are already one behind.
void ClearCacheSlots(PhysicsWorld* w) {
    if (!w->cacheSlots) return;
    const int64_t slots = int64_t(w->limits.geometries) * w->limits.cacheSlots;
    for (int64_t i = 0; i < slots; ++i) w->cacheSlots[i] = CacheSlot{nullptr, nullptr, 0};
}

void ClearMeshLists(PhysicsWorld* w) {
    for (int32_t n = 0; n < w->limits.meshLists; ++n) PHYS_ClearMeshList(w, n);
}

// A destroyed geometry's remembered contacts go stale for its record's next
// user and for its partners.
void InvalidateCache(PhysicsWorld* w, const CollisionGeometry* g) {
    // Without the contact cache there are no slots to mark.
    if (!w->cacheSlots) return;
    const int32_t k = w->limits.cacheSlots;
    // One behind the current stamp is what marks a slot as stale: with cacheStamp at 7, the slots
    // get 6. The partner pointers stay as they are.
    const uint32_t stale = w->cacheStamp - 1;
    CacheSlot* row = &w->cacheSlots[int64_t(g->index) * k];
    for (int32_t i = 0; i < k; ++i) {
        // Contacts are remembered from both sides, so the partner's row is searched for slots that
        // name this geometry. The partner may have been released since, but its record still lies
        // in the pool and its index can be read.
        if (const CollisionGeometry* partner = row[i].partner) {
            CacheSlot* other = &w->cacheSlots[int64_t(partner->index) * k];
            for (int32_t j = 0; j < k; ++j)
                if (other[j].partner == g) other[j].stamp = stale;
        }
        row[i].stamp = stale;
    }
}

// Clearing the pointer makes a second call do nothing. Both destroy paths use it before the record
// goes back to the free list.
void RemoveBox(CollisionGeometry* g) {
    if (!g->box) return;
    g->broadPhase->RemoveBox(g->box);
    g->box = nullptr;
}

// Reports failure by leaving broadPhase null, whether an array or the broad phase itself could not
// be had.
void ConstructWorld(PhysicsWorld* w, const PhysicsLimits& limits) {
    COLL_InitColliders();
    // Set before any array is taken, because FreeArrays reads the limits even when construction
    // stops early.
    w->limits = limits;
    Arrays arrays;
    const int64_t bodies = limits.bodies, geometries = limits.geometries, joints = limits.joints;
    const int64_t contacts = limits.contacts;
    w->bodyPool = arrays.Take<RigidBody>(bodies);
    w->geomPool = arrays.Take<CollisionGeometry>(geometries);
    w->jointPool = arrays.Take<PhysicsJoint>(joints);
    w->contacts = arrays.Take<PhysicsContact>(contacts);
    // With the cache off both pointers stay null, and the null cacheSlots is what ClearCacheSlots
    // and InvalidateCache test.
    if (contacts > 0 && limits.cacheSlots > 0) {
        w->cacheEntries = arrays.Take<CacheEntry>(kPointsPerContact * contacts);
        w->cacheSlots = arrays.Take<CacheSlot>(geometries * limits.cacheSlots);
    }
    w->islandBodies = arrays.Take<RigidBody*>(bodies);
    w->islandJoints = arrays.Take<PhysicsJoint*>(joints);
    w->islandContacts = arrays.Take<PhysicsContact*>(contacts);
    // Bounded by the bodies as well as by the joints and contacts that can lead to one: 100
    // joints, 200 contacts and 50 bodies give 50 entries. The minimum of 1 keeps the stack present
    // in a world without bodies.
    w->islandStackSize = int32_t(std::max<int64_t>(1, std::min(joints + contacts, bodies)));
    w->islandStack = arrays.Take<RigidBody*>(w->islandStackSize);
    w->islandInvInertia = arrays.Take<Matrix>(bodies);
    w->islandAcceleration = arrays.Take<Vector>(2 * bodies);
    // The worst case, with the contact and joint pools both full: 100 contacts and 20 joints need
    // 800 + 120 = 920 rows.
    const int64_t rows = kRowsPerContact * contacts + kRowsPerJoint * joints;
    // The clamp only keeps the cast in range. A row count that large also makes the float arrays
    // below exceed the byte limit in Take, so such a world is refused.
    w->rowCapacity = int32_t(std::min<int64_t>(rows, INT32_MAX));
    w->rows.jacobian = arrays.Take<JacobianRow>(rows, kRowAlignment);
    w->rows.invMassJacobian = arrays.Take<JacobianRow>(rows, kRowAlignment);
    w->rows.bodyIndices = arrays.Take<int32_t>(2 * rows);
    w->rows.order = arrays.Take<int32_t>(rows);
    w->rows.schedule = arrays.Take<int32_t>(2 * rows + 1 + bodies);
    for (float** a : {&w->rows.error, &w->rows.targetVelocity, &w->rows.low, &w->rows.high, &w->rows.rhs,
                      &w->rows.impulse, &w->rows.invDiagonal, &w->rows.softness})
        *a = arrays.Take<float>(rows);
    w->meshLists = arrays.Take<MeshList>(limits.meshLists);
    // Blanks the lists before the next request, so that FreeArrays finds a null meshes pointer if
    // that request fails.
    for (int32_t n = 0; w->meshLists && n < limits.meshLists; ++n) w->meshLists[n] = MeshList{};
    // One block is cut into equal runs: with a capacity of 16, list 2 starts at pointer 32. If the
    // lists themselves could not be had, this request answers null too and the loop does not run.
    if (CollisionMesh** meshes = arrays.Take<CollisionMesh*>(int64_t(limits.meshLists) * limits.meshListCapacity))
        for (int32_t n = 0; n < limits.meshLists; ++n)
            w->meshLists[n].meshes = meshes + int64_t(n) * limits.meshListCapacity;
    // Must come before the loops below, which write through the pools without testing them.
    if (!arrays.Ok()) return;

    for (int32_t i = 0; i < limits.bodies; ++i) new (&w->bodyPool[i]) RigidBody{};
    for (int32_t i = 0; i < limits.geometries; ++i) {
        new (&w->geomPool[i]) CollisionGeometry{};
        // The index picks the geometry's row in cacheSlots, so it must stay equal to the record's
        // place in the pool.
        w->geomPool[i].index = i;
    }
    for (int32_t i = 0; i < limits.joints; ++i) new (&w->jointPool[i]) PhysicsJoint{};
    for (int32_t i = 0; i < limits.contacts; ++i) new (&w->contacts[i]) PhysicsContact{};
    w->bodyFree = ChainInIndexOrder(w->bodyPool, limits.bodies);
    w->geomFree = ChainInIndexOrder(w->geomPool, limits.geometries);
    w->jointFree = ChainInIndexOrder(w->jointPool, limits.joints);
    ClearCacheSlots(w);
    ClearMeshLists(w);

    w->cacheStamp = 1;
    w->gravity = Vector(0.0f, 0.0f, -3.0f);
    // Must match the length of the vector above; PHYS_SetGravity keeps the two together
    // afterwards.
    w->gravityLength = 3.0f;
    w->contactSoftness = 0.0f;
    w->bounceThreshold = 0.1f;
    w->errorReduction = 0.1f;
    w->depthAllowance = 1.0f;
    w->relaxation = 1.0f;
    w->cacheMatchDistance = 10.0f;
    w->sleepTime = 30.0f;
    w->rayColour = Vector(1.0f, 1.0f, 1.0f);
    w->iterations = 5;
    w->broadPhase = SweepAndPrune::Create(limits.geometries, 4 * limits.geometries);
}

}  // namespace

PhysicsWorld* PHYS_CreateWorld(const PhysicsLimits& limits) {
    const int32_t counts[] = {limits.bodies,     limits.geometries, limits.joints,          limits.contacts,
                              limits.cacheSlots, limits.meshLists,  limits.meshListCapacity};
    // Take treats a negative count like an empty array, so it has to be refused here.
    for (int32_t count : counts)
        if (count < 0) return nullptr;
    // The broad phase keeps four pairs a geometry.
    if (limits.geometries > INT32_MAX / 4) return nullptr;
    void* memory = MEM_Alloc(sizeof(PhysicsWorld));
    if (!memory) return nullptr;
    // The empty braces zero the pointers and counters, which is what lets PHYS_DestroyWorld take
    // down a half-built world.
    PhysicsWorld* world = new (memory) PhysicsWorld{};
    ConstructWorld(world, limits);
    if (!world->broadPhase) {
        PHYS_DestroyWorld(world);
        return nullptr;
    }
    return world;
}

void PHYS_DestroyWorld(PhysicsWorld* world) {
    if (!world) return;
    FreeArrays(world);
    MEM_Free(world);
}

// Gravity, the other settings, the callbacks and the pair table keep their current values; only
// records, contacts, cache, mesh lists and broad phase start afresh. Body, geometry and joint
// pointers from before the call refer to free records afterwards.
void PHYS_ClearWorld(PhysicsWorld* world) {
    if (!world) return;
    world->bodyFree = ChainInIndexOrder(world->bodyPool, world->limits.bodies);
    world->geomFree = ChainInIndexOrder(world->geomPool, world->limits.geometries);
    world->jointFree = ChainInIndexOrder(world->jointPool, world->limits.joints);
    world->bodies = nullptr;
    world->geoms = nullptr;
    world->joints = nullptr;
    world->bodyCount = world->geomCount = world->jointCount = 0;
    world->contactCount = 0;
    world->cacheEntryCount = 0;
    ClearCacheSlots(world);
    world->cacheStamp = 1;
    world->contactHighWater = 0;
    ClearMeshLists(world);
    SweepAndPrune::Reset(world->broadPhase);
}

RigidBody* PHYS_CreateBody(PhysicsWorld* world) {
    RigidBody* body = world->bodyFree;
    if (!body) {
        PHYS_Warning("WARNING: Out of space for Bodies!\n");
        return nullptr;
    }
    if (world->lockFlags & kPhysicsLockBodies) return nullptr;
    // The free list is advanced before PHYS_InitBody and PushActive, since the latter reuses next
    // for the active list.
    world->bodyFree = body->next;
    PHYS_InitBody(body, world);
    PushActive(&world->bodies, body);
    ++world->bodyCount;
    return body;
}

CollisionGeometry* PHYS_CreateGeom(PhysicsWorld* world) {
    CollisionGeometry* g = world->geomFree;
    if (!g) {
        PHYS_Warning("WARNING: Out of space for Geometries!\n");
        return nullptr;
    }
    if (world->lockFlags & kPhysicsLockGeoms) return nullptr;
    world->geomFree = g->next;
    PHYS_InitGeom(g);
    g->broadPhase = world->broadPhase;
    PushActive(&world->geoms, g);
    ++world->geomCount;
    return g;
}

PhysicsJoint* PHYS_CreateJoint(PhysicsWorld* world) {
    // Tested before the pool, unlike for bodies and geometries, so a full joint pool does not warn
    // while joints are locked.
    if (world->lockFlags & kPhysicsLockJoints) return nullptr;
    PhysicsJoint* joint = world->jointFree;
    if (!joint) {
        PHYS_Warning("WARNING: Out of space for Joints!\n");
        return nullptr;
    }
    world->jointFree = joint->next;
    PHYS_InitJointRecord(joint);
    PushActive(&world->joints, joint);
    ++world->jointCount;
    return joint;
}

// A result of 0 can also mean that the last geometry has just gone, so it does not prove a
// refusal.
int32_t PHYS_DestroyGeom(PhysicsWorld* world, CollisionGeometry* g) {
    if (!g || (world->lockFlags & kPhysicsLockGeoms)) return 0;
    InvalidateCache(world, g);
    // Without this the body's own list, threaded through nextInBody, would still lead to a record
    // on the free list.
    if (g->body) PHYS_DetachGeom(g->body, g);
    RemoveBox(g);
    Release(&world->geoms, &world->geomFree, g);
    return --world->geomCount;
}

// Only the body lock is tested, although geometries and joints go too; PHYS_StepWorld holds the
// body lock for as long as either of the other two.
int32_t PHYS_DestroyBody(PhysicsWorld* world, RigidBody* body) {
    if (!body || (world->lockFlags & kPhysicsLockBodies)) return 0;
    for (CollisionGeometry* g = body->geometries; g;) {
        // Read first, because the link is cleared before the loop moves on. The release callback
        // runs while the geometry is still attached and on the active list.
        CollisionGeometry* next = g->nextInBody;
        if (g->releaseCallback) g->releaseCallback(g->userData, g);
        InvalidateCache(world, g);
        RemoveBox(g);
        g->body = nullptr;
        g->nextInBody = nullptr;
        Release(&world->geoms, &world->geomFree, g);
        --world->geomCount;
        g = next;
    }
    body->geometries = nullptr;
    // Each joint leaves both lists before the next one is taken, so a joint
    // whose two links sit in this body's list is released once.
    while (JointLink* link = body->jointLinks) {
        body->jointLinks = link->next;
        link->next = nullptr;
        PhysicsJoint* joint = link->joint;
        if (joint->releaseCallback) joint->releaseCallback(joint->userData, joint);
        if (world->jointRemovedCallback) world->jointRemovedCallback(joint);
        // The joint's opposite link sits in the other body's list and must leave it before the
        // record is reused. With link1 here, link2 is the one removed there; a null other means
        // there is no second list to mend.
        if (RigidBody* other = link->other)
            PHYS_RemoveJointLink(other, link == &joint->link1 ? &joint->link2 : &joint->link1);
        PHYS_ForgetGearEnd(world, joint);
        Release(&world->joints, &world->jointFree, joint);
        --world->jointCount;
    }
    Release(&world->bodies, &world->bodyFree, body);
    return --world->bodyCount;
}

// The callback and the waking of the bodies come before PHYS_DetachJoint, while the joint still
// names both of its ends.
void PHYS_DestroyJoint(PhysicsWorld* world, PhysicsJoint* joint) {
    if (!joint || (world->lockFlags & kPhysicsLockJoints)) return;
    if (world->jointRemovedCallback) world->jointRemovedCallback(joint);
    if (joint->body1) PHYS_EnableBody(joint->body1);
    if (joint->body2) PHYS_EnableBody(joint->body2);
    PHYS_DetachJoint(joint);
    PHYS_ForgetGearEnd(world, joint);
    Release(&world->joints, &world->jointFree, joint);
    --world->jointCount;
}

// The distance from the start of the pool, so the body must belong to this world: its third record
// gives 2. Once the body is destroyed, the same index can come to stand for a new one.
int32_t PHYS_GetBodyIndex(const PhysicsWorld* world, const RigidBody* body) {
    return int32_t(body - world->bodyPool);
}

int32_t PHYS_GetJointIndex(const PhysicsWorld* world, const PhysicsJoint* joint) {
    return int32_t(joint - world->jointPool);
}

// The record is not cleared and may hold an earlier step's data. The caller must set firstBody and
// secondBody, to null where there is none, because PHYS_ResetContacts follows both.
PhysicsContact* PHYS_AllocContact(PhysicsWorld* world) {
    if (world->contactCount >= world->limits.contacts) {
        PHYS_Warning("WARNING: Out of space for Contacts!\n");
        return nullptr;
    }
    return &world->contacts[world->contactCount++];
}

// The length is stored beside the vector, so gravity should be changed through here rather than in
// the field.
void PHYS_SetGravity(PhysicsWorld* world, const Vector& gravity) {
    world->gravity = gravity;
    world->gravityLength = gravity.Length();
}

void PHYS_SetContactSoftness(PhysicsWorld* world, float value) {
    world->contactSoftness = value;
}

void PHYS_SetErrorReduction(PhysicsWorld* world, float value) {
    world->errorReduction = value;
}

void PHYS_SetBounceThreshold(PhysicsWorld* world, float value) {
    world->bounceThreshold = value;
}

void PHYS_SetDepthAllowance(PhysicsWorld* world, float value) {
    world->depthAllowance = value;
}

void PHYS_SetCacheMatchDistance(PhysicsWorld* world, float value) {
    world->cacheMatchDistance = value;
}

void PHYS_SetSleepTime(PhysicsWorld* world, float value) {
    world->sleepTime = value;
}

void PHYS_SetIterations(PhysicsWorld* world, uint8_t iterations) {
    world->iterations = iterations < 2 ? 1 : iterations;
}

void PHYS_SetDrawContacts(PhysicsWorld* world, uint8_t on) {
    world->drawContacts = on;
}

void PHYS_SetDrawRays(PhysicsWorld* world, uint8_t on, const Vector& colour) {
    world->drawRays = on;
    world->rayColour = colour;
}

void PHYS_SetLimitCallback(PhysicsWorld* world, PhysicsLimitCallback callback) {
    world->limitCallback = callback;
}

void PHYS_SetJointRemovedCallback(PhysicsWorld* world, PhysicsJointRemovedCallback callback) {
    world->jointRemovedCallback = callback;
}

// Class 31 is the last one accepted. The pair setters call this first, so a class outside the
// table never becomes an index.
bool PHYS_IsClass(uint32_t geomClass) {
    if (geomClass < uint32_t(kPhysicsClasses)) return true;
    PHYS_Warning("WARNING: Collision class %u is not below %d; ignored\n", geomClass, kPhysicsClasses);
    return false;
}

// Writes both orders, so a lookup gives the same filter whichever class comes first. The pair's
// handler is left alone, and a null filter lifts the restriction.
void PHYS_SetPairFilter(PhysicsWorld* world, uint8_t a, uint8_t b, PhysicsPairFilter filter) {
    if (!PHYS_IsClass(a) || !PHYS_IsClass(b)) return;
    world->pairTable[a][b].filter = filter;
    world->pairTable[b][a].filter = filter;
}

void PHYS_SetPairHandler(PhysicsWorld* world, uint8_t a, uint8_t b, PhysicsPairHandler handler) {
    if (!PHYS_IsClass(a) || !PHYS_IsClass(b)) return;
    world->pairTable[a][b].handler = handler;
    world->pairTable[b][a].handler = handler;
}

// Copies the mesh pointers, not the meshes, which must therefore outlive their place in the list.
// n must be a valid list index. With a capacity of 4, a count of 6 stores the first 4, and a
// negative count empties the list. Slots past the new count keep their old pointers.
void PHYS_SetMeshList(PhysicsWorld* world, int32_t n, CollisionMesh* const* meshes, int32_t count) {
    const int32_t capacity = world->limits.meshListCapacity;
    if (count > capacity) {
        PHYS_Warning("WARNING: Mesh list %d holds %d meshes, %d given\n", n, capacity, count);
        count = capacity;
    }
    MeshList& list = world->meshLists[n];
    list.count = std::max(count, 0);
    for (int32_t i = 0; i < list.count; ++i) list.meshes[i] = meshes[i];
}

void PHYS_ClearMeshList(PhysicsWorld* world, int32_t n) {
    MeshList& list = world->meshLists[n];
    for (int32_t i = 0; i < world->limits.meshListCapacity; ++i) list.meshes[i] = nullptr;
    list.count = 0;
}

// Relies on contactCount being 0 on entry, as the previous step leaves it.
int32_t PHYS_StepWorld(PhysicsWorld* world, float dt, int32_t keepForces) {
    world->lockFlags = kPhysicsLockBodies | kPhysicsLockGeoms;
    PHYS_UpdateMovingGeoms(world);
    COLL_CollideGeomPairs(world);
    COLL_TerrainContacts(world);
    // Taken once both contact passes are done and before the reset, as the record of how full the
    // contact pool has been.
    world->contactHighWater = std::max(world->contactHighWater, world->contactCount);
    // Joints can still be created and destroyed during the collision passes above; from here on
    // the solver works with a fixed set.
    world->lockFlags |= kPhysicsLockJoints;
    // A dt of 0 still finds, caches and counts contacts, but solves nothing.
    if (dt > 0.0f) PHYS_SolveIslands(world, dt, keepForces);
    // Has to run before PHYS_ResetContacts sets the count to 0.
    PHYS_UpdateContactCache(world);
    const int32_t contacts = world->contactCount;
    PHYS_ResetContacts(world);
    world->lockFlags = 0;
    return contacts;
}

// A body's contactLinks would otherwise carry over into the next step, whose contacts reuse the
// same records. A body in several contacts is simply cleared more than once.
void PHYS_ResetContacts(PhysicsWorld* world) {
    for (int32_t i = 0; i < world->contactCount; ++i) {
        PhysicsContact& contact = world->contacts[i];
        if (contact.firstBody) contact.firstBody->contactLinks = nullptr;
        if (contact.secondBody) contact.secondBody->contactLinks = nullptr;
    }
    world->contactCount = 0;
}

void PHYS_ShiftWorld(PhysicsWorld* world, const Vector& offset) {
    if (world->lockFlags) {
        PHYS_Warning("WARNING: The physics world cannot shift while it steps!\n");
        return;
    }
    // An infinite or NaN offset would spoil the stored positions for good, so it is ignored
    // without a warning.
    if (!offset.IsFinite()) return;
    for (RigidBody* body = world->bodies; body; body = body->next) body->position = PHYS_Add(body->position, offset);
    for (CollisionGeometry* g = world->geoms; g; g = g->next) {
        // Moved along with the current position so that the shift does not look like motion: 10
        // and 12 shifted by -100 become -90 and -88, still 2 apart.
        g->previousPosition = PHYS_Add(g->previousPosition, offset);
        // On a body, localPosition is relative to that body and must not change; without one it is
        // itself the world position, and worldPosition is copied from it.
        if (g->body) {
            g->worldPosition = PHYS_Add(g->worldPosition, offset);
        } else {
            g->localPosition = PHYS_Add(g->localPosition, offset);
            g->worldPosition = g->localPosition;
        }
    }
    world->broadPhase->Shift(offset);
    for (PhysicsJoint* joint = world->joints; joint; joint = joint->next) {
        // Without a first body the anchor is a point in the world; otherwise it is left to follow
        // the body.
        if (!joint->body1) joint->anchor1 = PHYS_Add(joint->anchor1, offset);
        if (joint->type == kJointPulley) {
            joint->frame1[0] = PHYS_Add(joint->frame1[0], offset);
            joint->frame2[0] = PHYS_Add(joint->frame2[0], offset);
        } else if (joint->type == kJointGear) {
            // A slider end's reference is an offset along its axis.
            if ((joint->flags & kJointGearSliderA) && joint->body1)
                joint->param1 += MATH_DotProduct(offset, PHYS_BodyVectorToWorld(joint->body1, joint->frame1[2]));
            // Only the part of the offset along the axis counts: an offset of (10, 0, 0) adds 10
            // for an axis of (1, 0, 0) and nothing for (0, 1, 0).
            if ((joint->flags & kJointGearSliderB) && joint->body2)
                joint->param2 += MATH_DotProduct(offset, PHYS_BodyVectorToWorld(joint->body2, joint->frame2[2]));
        }
    }
    // Cached positions are in world space, so unshifted they would lie a whole offset away from
    // the contacts found in the next step.
    for (int32_t i = 0; i < world->cacheEntryCount; ++i)
        world->cacheEntries[i].position = PHYS_Add(world->cacheEntries[i].position, offset);
}

// The second pass writes behind the first: with a maximum of 8 and 5 mesh points, it starts at
// points + 5 with room for 3. Mesh contacts therefore take precedence when space is short.
int32_t PHYS_GetGeomContacts(PhysicsWorld* world, ContactPoint* points, int32_t maximum, CollisionGeometry* geometry) {
    int32_t n = COLL_GatherMeshContacts(points, maximum, world, geometry);
    n += COLL_GatherGeomContacts(points + n, maximum - n, world, geometry);
    if (world->drawContacts)
        for (int32_t i = 0; i < n; ++i) COLL_DebugDrawContact(points[i].position, points[i].normal, true);
    return n;
}
