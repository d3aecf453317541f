/*
 * Finds the contacts between pairs of geometries and turns them into contact records for the
 * world. A table indexed by both shape types picks the pair test, and for the reversed order the
 * same test runs with swapped arguments and negated normals. The pair pass takes the boxes of
 * awake bodies from a queue, walks their overlap pairs and marks them processed, so that a pair is
 * handled from one side. Joints and contacts can wake sleeping bodies, whose boxes join the same
 * queue. COLL_InitColliders has to fill the table first, or nothing collides.
 */
#include "physics/collider.h"

#include <algorithm>

#include "physics/collision_geometry.h"
#include "physics/contact.h"
#include "physics/contact_cache.h"
#include "physics/pair_tests.h"
#include "physics/physics_joint.h"
#include "physics/physics_world.h"
#include "physics/rigid_body.h"
#include "physics/sweep_and_prune.h"
#include "physics/vector_ops.h"

namespace {

using Collider = int32_t (*)(ShapeContact* out, const CollisionGeometry* a, const CollisionGeometry* b);

// swap says that the test expects the two types in the other order. A null collider, as for two
// planes, means no contacts.
struct ColliderEntry {
    Collider collider;
    bool swap;
};

constexpr int32_t kShapeTypes = 4;
ColliderEntry s_colliders[kShapeTypes][kShapeTypes];

constexpr int32_t kPairPoints = 4;

BoxShape BoxOf(const CollisionGeometry* g) {
    // The geometry stores full side lengths, while the box tests take halves.
    return BoxShape{g->worldPosition, g->worldOrientation, PHYS_Scale(g->shape, 0.5f)};
}

SphereShape SphereOf(const CollisionGeometry* g) {
    return SphereShape{g->worldPosition, g->radius};
}

// The capsule's axis is its local z.
CapsuleShape CapsuleOf(const CollisionGeometry* g) {
    // The length runs between the centres of the two round ends, so length 40 and radius 10 reach
    // 60 from tip to tip.
    const Vector half = PHYS_Rotate(g->worldOrientation, Vector(0.0f, 0.0f, 0.5f * g->length));
    return CapsuleShape{PHYS_Sub(g->worldPosition, half), PHYS_Add(g->worldPosition, half), g->radius};
}

// Taken as stored: the geometry's position and orientation play no part.
const Vector& PlaneOf(const CollisionGeometry* g) {
    return g->shape;
}

int32_t COLL_BoxBoxEntry(ShapeContact* out, const CollisionGeometry* a, const CollisionGeometry* b) {
    return COLL_BoxBox(out, BoxOf(a), BoxOf(b));
}

int32_t COLL_BoxCapsuleEntry(ShapeContact* out, const CollisionGeometry* a, const CollisionGeometry* b) {
    return COLL_BoxCapsule(out, BoxOf(a), CapsuleOf(b));
}

int32_t COLL_BoxPlaneEntry(ShapeContact* out, const CollisionGeometry* a, const CollisionGeometry* b) {
    return COLL_BoxPlane(out, BoxOf(a), PlaneOf(b));
}

// The sphere goes first here, so in the table the box and sphere order is the swapped one.
int32_t COLL_SphereBoxEntry(ShapeContact* out, const CollisionGeometry* a, const CollisionGeometry* b) {
    return COLL_BoxSphere(out, SphereOf(a), BoxOf(b));
}

int32_t COLL_CapsuleCapsuleEntry(ShapeContact* out, const CollisionGeometry* a, const CollisionGeometry* b) {
    return COLL_CapsuleCapsule(out, CapsuleOf(a), CapsuleOf(b));
}

int32_t COLL_CapsulePlaneEntry(ShapeContact* out, const CollisionGeometry* a, const CollisionGeometry* b) {
    return COLL_CapsulePlane(out, CapsuleOf(a), PlaneOf(b));
}

int32_t COLL_CapsuleSphereEntry(ShapeContact* out, const CollisionGeometry* a, const CollisionGeometry* b) {
    return COLL_CapsuleSphere(out, CapsuleOf(a), SphereOf(b));
}

int32_t COLL_SpherePlaneEntry(ShapeContact* out, const CollisionGeometry* a, const CollisionGeometry* b) {
    return COLL_SpherePlane(out, SphereOf(a), PlaneOf(b));
}

int32_t COLL_SphereSphereEntry(ShapeContact* out, const CollisionGeometry* a, const CollisionGeometry* b) {
    return COLL_SphereSphere(out, SphereOf(a), SphereOf(b));
}

void SetCollider(uint8_t first, uint8_t second, Collider collider, bool swap) {
    ColliderEntry& entry = s_colliders[first][second];
    // The first registration of a pair stays, so running the set-up again changes nothing.
    if (!entry.collider) entry = ColliderEntry{collider, swap};
}

// The queue of the pair pass runs through the boxes' own links.
struct BoxQueue {
    // A box has a single next link, so it may wait in the queue just once at a time. That holds
    // because the first boxes come from awake bodies and the later ones from bodies that were
    // asleep until then.
    SapBox* head = nullptr;
    SapBox* tail = nullptr;

    void PushFront(SapBox* box) {
        box->next = head;
        head = box;
        if (!tail) tail = box;
    }
    void Append(SapBox* box) {
        box->next = nullptr;
        if (tail)
            tail->next = box;
        else
            head = box;
        tail = box;
    }
    SapBox* Pop() {
        // Needs a queue that is not empty. The tail is cleared with the last box, or the next
        // Append would link behind a box that has already left.
        SapBox* box = head;
        head = box->next;
        if (!head) tail = nullptr;
        return box;
    }
};

bool Sleeping(const RigidBody* body) {
    return body->flags & kBodyAsleep;
}

bool Inactive(const RigidBody* body) {
    return body && (body->flags & kBodyInactive);
}

// A geometry takes part in geometry pairs: not a sensor, colliding with
// geometries, and not on an inactive body.
bool Collides(const CollisionGeometry* g) {
    return !(g->flags & kGeomMoving) && (g->flags & kGeomHitsGeoms) && !Inactive(g->body);
}

// A woken body's geometries join the pass at the tail of the queue.
void Wake(RigidBody* body, BoxQueue* queue) {
    // Cleared before queueing, so a body reached again through another joint or contact is not
    // queued twice.
    body->flags &= ~kBodyAsleep;
    for (CollisionGeometry* g = body->geometries; g; g = g->nextInBody)
        if (g->box) queue->Append(g->box);
}

void CollideBox(PhysicsWorld* world, SapBox* box, BoxQueue* queue) {
    CollisionGeometry* g = static_cast<CollisionGeometry*>(box->userData);
    // Not null for a queued box: the pass checks it before queueing, and woken boxes come from a
    // body's own list.
    RigidBody* body = g->body;
    // Done before the collision test, so a wake travels along joints even from a geometry that
    // collides with nothing.
    for (JointLink* link = body->jointLinks; link; link = link->next)
        if (link->other && Sleeping(link->other)) Wake(link->other, queue);
    // A woken body's geometry that does not collide with geometries, or one
    // of an inactive body, only passes the wake on.
    if (!Collides(g)) {
        box->flags |= kSapProcessed;
        return;
    }

    for (const SapPair* pair = box->pairs; pair; pair = pair->next) {
        // That box has already dealt with this pair. Static and sleeping boxes that were not
        // queued carry no mark, so their pairs are dealt with from this side.
        if (pair->other->flags & kSapProcessed) continue;
        CollisionGeometry* h = static_cast<CollisionGeometry*>(pair->other->userData);
        RigidBody* other = h->body;
        if (!Collides(h) || other == body || PHYS_AreBodiesJointed(body, other)) continue;
        const PhysicsPairEntry& entry = world->pairTable[g->geomClass][h->geomClass];
        // When the other side has no body, the filter gets its geometry first.
        if (entry.filter && !(other ? entry.filter(nullptr, g, h) : entry.filter(nullptr, h, g))) continue;

        ContactPoint points[kPairPoints];
        for (ContactPoint& p : points) {
            p.firstBody = p.secondBody = nullptr;
            p.firstGeometry = p.secondGeometry = nullptr;
            p.mesh = nullptr;
        }
        const int32_t count = COLL_Collide(points, kPairPoints, g, h);
        if (count == 0) continue;
        // A sleeper of higher dominance stays asleep but can still get its contact. The wake comes
        // before the handler is asked, so a refused contact wakes the body too.
        if (other && Sleeping(other) && body->dominance >= other->dominance) Wake(other, queue);

        // The immovable or dominant side comes first.
        const bool flip = !other || other->dominance > body->dominance;
        // first is null when the other side has no body; second is not. With dominance 1 for body
        // and 3 for other, other becomes first and the normals are negated below to match.
        RigidBody* first = flip ? other : body;
        RigidBody* second = flip ? body : other;
        CollisionGeometry* firstGeometry = flip ? h : g;
        CollisionGeometry* secondGeometry = flip ? g : h;
        const float mu = std::min(g->friction, h->friction);
        const float bounce = std::min(g->bounce, h->bounce);
        const float mass = first ? std::min(first->mass, second->mass) : second->mass;
        // An even share for each point of the friction that the lighter body's weight allows.
        // Masses 80 and 20, mu 0.5 and 4 points give gravity × 20 × 0.5 / 4, or 2.5 times gravity.
        const float load = world->gravityLength * mass * mu / float(count);
        for (int32_t i = 0; i < count; ++i) {
            ContactPoint& p = points[i];
            if (flip) p.normal = PHYS_Neg(p.normal);
            p.firstBody = first;
            p.secondBody = second;
            p.firstGeometry = firstGeometry;
            p.secondGeometry = secondGeometry;
            p.relativeVelocity = PHYS_GetBodyPointVelocity(second, p.position);
            if (first) p.relativeVelocity = PHYS_Sub(p.relativeVelocity, PHYS_GetBodyPointVelocity(first, p.position));
            p.bounce = bounce;
            p.frictionLoad = load;
            p.softness = world->contactSoftness;
            p.meshList = -1;
            p.mesh = nullptr;
        }
        PHYS_LookupContactCache(world, points, count);
        // A pair without a handler is accepted. The points are complete by now, so the handler
        // sees the final order of bodies and the flipped normals.
        const bool accepted = !entry.handler || entry.handler(points, count);
        if (world->drawContacts)
            for (int32_t i = 0; i < count; ++i) COLL_DebugDrawContact(points[i].position, points[i].normal, accepted);
        if (!accepted) continue;
        // When no record can be had, the pair goes without a contact in this pass.
        if (PhysicsContact* contact = PHYS_AllocContact(world))
            PHYS_InitContact(contact, first, second, points, count, points[0].normal, mu);
    }
    box->flags |= kSapProcessed;
}

}  // namespace

void COLL_InitColliders() {
    SetCollider(kGeomBox, kGeomBox, COLL_BoxBoxEntry, false);
    SetCollider(kGeomBox, kGeomCapsule, COLL_BoxCapsuleEntry, false);
    SetCollider(kGeomBox, kGeomPlane, COLL_BoxPlaneEntry, false);
    SetCollider(kGeomBox, kGeomSphere, COLL_SphereBoxEntry, true);
    SetCollider(kGeomCapsule, kGeomBox, COLL_BoxCapsuleEntry, true);
    SetCollider(kGeomCapsule, kGeomCapsule, COLL_CapsuleCapsuleEntry, false);
    SetCollider(kGeomCapsule, kGeomPlane, COLL_CapsulePlaneEntry, false);
    SetCollider(kGeomCapsule, kGeomSphere, COLL_CapsuleSphereEntry, false);
    SetCollider(kGeomPlane, kGeomBox, COLL_BoxPlaneEntry, true);
    SetCollider(kGeomPlane, kGeomCapsule, COLL_CapsulePlaneEntry, true);
    SetCollider(kGeomPlane, kGeomSphere, COLL_SpherePlaneEntry, true);
    SetCollider(kGeomSphere, kGeomBox, COLL_SphereBoxEntry, false);
    SetCollider(kGeomSphere, kGeomCapsule, COLL_CapsuleSphereEntry, true);
    SetCollider(kGeomSphere, kGeomPlane, COLL_SpherePlaneEntry, false);
    SetCollider(kGeomSphere, kGeomSphere, COLL_SphereSphereEntry, false);
}

int32_t COLL_Collide(ContactPoint* points, int32_t maximum, CollisionGeometry* a, CollisionGeometry* b) {
    if (a->type >= kShapeTypes || b->type >= kShapeTypes) return 0;
    const ColliderEntry& entry = s_colliders[a->type][b->type];
    if (!entry.collider) return 0;
    ShapeContact found[kPairPoints];
    // The maximum trims the result after the test has run, so a pair test must not write more than
    // the four points that found holds.
    const int32_t count = std::min(entry.swap ? entry.collider(found, b, a) : entry.collider(found, a, b), maximum);
    for (int32_t i = 0; i < count; ++i) {
        // Just these four fields are filled; bodies, velocity and friction are left to the caller.
        points[i].position = found[i].position;
        points[i].normal = entry.swap ? PHYS_Neg(found[i].normal) : found[i].normal;
        points[i].depth = found[i].depth;
        points[i].face = -1;
    }
    return count;
}

void COLL_CollideGeomPairs(PhysicsWorld* world) {
    BoxQueue queue;
    for (CollisionGeometry* g = world->geoms; g; g = g->next) {
        SapBox* box = g->box;
        if (!box) continue;
        // Cleared on sleeping and static boxes as well, because CollideBox reads the mark on
        // partners and a sleeper may still be queued later in the pass.
        box->flags &= ~kSapProcessed;
        const RigidBody* body = g->body;
        if ((g->flags & kGeomHitsGeoms) && body && !(box->flags & kSapStatic) && box->pairs &&
            !(body->flags & (kBodyAsleep | kBodyInactive)))
            queue.PushFront(box);
    }
    while (queue.head) CollideBox(world, queue.Pop(), &queue);
}

int32_t COLL_GatherGeomContacts(ContactPoint* points, int32_t maximum, PhysicsWorld* world, CollisionGeometry* g) {
    // A plain query over the overlap pairs: it wakes no body, calls no handler and makes no
    // contact record. Just the partner is tested with Collides, so g gathers points even if its
    // own flags keep it out of the pair pass.
    if (!g->box) return 0;
    int32_t n = 0;
    for (const SapPair* pair = g->box->pairs; pair && n < maximum; pair = pair->next) {
        CollisionGeometry* h = static_cast<CollisionGeometry*>(pair->other->userData);
        if (!Collides(h)) continue;
        const PhysicsPairEntry& entry = world->pairTable[g->geomClass][h->geomClass];
        if (entry.filter && !entry.filter(nullptr, g, h)) continue;
        ContactPoint found[kPairPoints];
        // The partner goes first, which makes g the second geometry of its points. With room for
        // 20 and 18 found, 2 of 4 new points are kept.
        const int32_t count = std::min(COLL_Collide(found, kPairPoints, h, g), maximum - n);
        for (int32_t i = 0; i < count; ++i) {
            ContactPoint& p = points[n++];
            p.position = found[i].position;
            p.normal = found[i].normal;
            p.depth = found[i].depth;
            p.face = -1;
            p.firstGeometry = h;
            p.firstBody = h->body;
            p.secondGeometry = g;
            p.secondBody = g->body;
            p.mesh = nullptr;
            p.meshList = -1;
            // Set to zero and not computed, so these points tell nothing about speed, friction or
            // bounce.
            p.relativeVelocity = p.cachedImpulse = Vector(0.0f, 0.0f, 0.0f, 0.0f);
            p.bounce = p.frictionLoad = p.softness = 0.0f;
        }
    }
    return n;
}

// A null body stands for the immovable world, and two nulls count as jointed, so they make no
// pair. A joint with kJointCollide lets its two sides touch and does not count.
bool PHYS_AreBodiesJointed(const RigidBody* a, const RigidBody* b) {
    if (b) {
        // With a null a, this finds a joint that ties b to the world.
        for (const JointLink* link = b->jointLinks; link; link = link->next)
            if (link->other == a && !(link->joint->flags & kJointCollide)) return true;
        return false;
    }
    if (!a) return true;
    for (const JointLink* link = a->jointLinks; link; link = link->next)
        if (!link->other && !(link->joint->flags & kJointCollide)) return true;
    return false;
}

void COLL_DebugLine(const Vector&, const Vector&, const Vector&) {
}

void COLL_DebugDrawContact(const Vector& point, const Vector& normal, bool accepted) {
    constexpr float kLength = 200.0f;
    Vector t1, t2;
    COLL_PlaneBasis(normal, &t1, &t2);
    // An accepted contact has a green normal and a refused one a red normal; the two tangents are
    // blue.
    const Vector colour = accepted ? Vector(0.0f, 1.0f, 0.0f) : Vector(1.0f, 0.0f, 0.0f);
    COLL_DebugLine(point, PHYS_Add(point, PHYS_Scale(normal, kLength)), colour);
    COLL_DebugLine(point, PHYS_Add(point, PHYS_Scale(t1, kLength)), Vector(0.0f, 0.0f, 1.0f));
    COLL_DebugLine(point, PHYS_Add(point, PHYS_Scale(t2, kLength)), Vector(0.0f, 0.0f, 1.0f));
}
