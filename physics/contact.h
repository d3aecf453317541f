#pragma once
#include <cstdint>

#include "core/math/vector.h"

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
constexpr uint8_t kContactSliding = 0x40;
constexpr uint8_t kContactTwoBody = 0x80;  // the first body takes impulses
