#pragma once
#include <cstdint>

#include "core/math/vector.h"

#include "physics/constraint_row.h"

struct CacheSlot;
struct CollisionGeometry;
struct CollisionMesh;
struct PhysicsContact;
struct RigidBody;

// One touching point of two shapes, built in the caller's arrays by the
// narrow-phase and mesh tests.
struct ContactPoint {
    Vector position;
    Vector normal;            // unit, from the first geometry toward the second
    float depth;              // signed separation: 0 touching, negative penetrating
    int16_t face;             // the mesh face, -1 between two geometries
    Vector relativeVelocity;  // the second body's material minus the first's
    Vector cachedImpulse;
    RigidBody* firstBody;              // null for static geometry and meshes
    RigidBody* secondBody;             // never null in points that become contacts
    CollisionGeometry* firstGeometry;  // null for meshes
    CollisionGeometry* secondGeometry;
    int32_t meshList;  // -1 between two geometries
    const CollisionMesh* mesh;
    float bounce;
    float frictionLoad;
    float softness;
};

// An entry of a body's contact list.
struct ContactLink {
    PhysicsContact* contact;
    RigidBody* other;
    ContactLink* next;
};

// Up to five points of one body pair sharing one normal; the records of the
// world's contact array, handed out during a step and emptied after it.
struct PhysicsContact {
    Vector points[5];  // position, depth in w
    Vector normal;     // from the first body toward the second
    float normalSpeeds[5];
    float bounce;
    float frictionLimit;
    float softness;
    ContactLink firstLink;   // in the first body's list when it takes impulses
    ContactLink secondLink;  // in the second body's list
    float warmStart[8];      // one per constraint row
    RigidBody* firstBody;    // null for static geometry and terrain
    RigidBody* secondBody;
    CollisionGeometry* firstGeometries[5];
    CollisionGeometry* secondGeometries[5];
    uint8_t rowCount;
    uint8_t countFlags;  // point count in the low four bits
};

// Contact flags in countFlags.
constexpr uint8_t kContactCountMask = 0x0F;
constexpr uint8_t kContactInIsland = 0x10;
constexpr uint8_t kContactSliding = 0x40;  // friction was applied as a force at creation
constexpr uint8_t kContactTwoBody = 0x80;  // the first body takes impulses

// Speeds along the contact plane above this slide: friction acts as a force
// against the slide instead of through rows.
constexpr float kContactSlidingSpeed = 2.0f;

inline int32_t PHYS_ContactPointCount(const PhysicsContact* contact) {
    return contact->countFlags & kContactCountMask;
}

// The contact plane's directions: t1 = normalize(n.z, 0, −n.x) when
// |n.z| > 0.5, else normalize(n.y, −n.x, 0); t2 = n × t1.
void PHYS_ContactTangents(const Vector& n, Vector* t1, Vector* t2);

// Fills a contact from 1 to 5 points of one body pair sharing the normal
// (from the first body toward the second). The first body is null for
// static geometry; it takes impulses only when its dominance equals the
// second's, and is linked into its contact list only then. mu is the pair's
// friction coefficient. Decides between friction rows and, for a contact
// sliding faster than kContactSlidingSpeed, friction applied at once to the
// bodies' step forces; sets the row count.
void PHYS_InitContact(PhysicsContact* contact, RigidBody* firstBody, RigidBody* secondBody, const ContactPoint* points,
                      int32_t count, const Vector& normal, float mu);
// Writes the contact's rows from firstRow on: a normal row per point, then,
// with friction, two friction rows (unless sliding) and a twist row (with 2
// or more points). Answers the number of rows written, which is its row
// count.
int32_t PHYS_BuildContactRows(const PhysicsContact* contact, JacobianRow* rows, float* error, float* targetVelocity,
                              float* low, float* high, int32_t firstRow, const StepInfo& step);
// Gives each point, in order, the impulse of the nearest remembered entry of
// the slot not yet taken, closer than matchDistance (negated when the entry
// was remembered from the other side of the pair); others get zero.
void PHYS_MatchCachedImpulses(CacheSlot* slot, ContactPoint* points, int32_t count, float matchDistance);
