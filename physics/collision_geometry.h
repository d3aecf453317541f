#pragma once
#include <cstdint>

#include "core/math/quaternion.h"
#include "core/math/vector.h"

struct CollisionBox;
struct PhysicsWorld;
struct RigidBody;
struct SapBox;
struct SweepAndPrune;

// A collision shape of the physics world: attached to a body it moves with
// it; without one it is static level geometry, or, with kGeomMoving, a
// sensor the game moves by hand that reports its touches to its class
// handlers. Geometries come from the world's pool (PHYS_CreateGeom).

// Types.
constexpr uint8_t kGeomBox = 0;
constexpr uint8_t kGeomCapsule = 1;
constexpr uint8_t kGeomPlane = 2;
constexpr uint8_t kGeomSphere = 3;
constexpr uint8_t kGeomNone = 4;  // no shape and no broad-phase box yet

// Flags.
constexpr uint8_t kGeomHitsMeshes = 0x01;
constexpr uint8_t kGeomHitsGeoms = 0x02;
constexpr uint8_t kGeomHitByRays = 0x04;
constexpr uint8_t kGeomSweepMeshes = 0x08;  // continuous collision
constexpr uint8_t kGeomSweepGeoms = 0x10;
constexpr uint8_t kGeomAlwaysSweep = 0x20;  // every step, whatever the speed, and against the meshes
constexpr uint8_t kGeomMoving = 0x40;       // a sensor; never on an attached geometry
constexpr uint8_t kGeomDefaultFlags = 0x0F;

using GeomReleaseCallback = void (*)(void* userData, struct CollisionGeometry* geometry);

struct CollisionGeometry {
    Vector localPosition;  // in body axes when attached, else the world position
    Vector worldPosition;
    Vector previousPosition;  // where a moving geometry sweeps from
    Quaternion localOrientation;
    Quaternion worldOrientation;
    // Box: full side lengths; plane: normal and offset in w, the solid side
    // below n·p = offset.
    Vector shape;
    float radius;  // sphere and capsule; a box: half its smallest side
    float length;  // capsule: the cylinder along local z
    float volume;
    float bounce;  // a contact takes the smaller of its two geometries'
    int32_t surface;
    float friction;  // likewise the smaller
    CollisionGeometry* prev;
    CollisionGeometry* next;  // also the free-list link
    RigidBody* body;
    CollisionGeometry* nextInBody;
    void* userData;
    GeomReleaseCallback releaseCallback;  // run when its body is destroyed
    SweepAndPrune* broadPhase;
    SapBox* box;    // null without a shape or when the broad phase was full
    int32_t index;  // fixed pool index, its row of the contact cache
    uint8_t type;
    uint8_t geomClass;  // row and column of the world's class-pair table
    uint8_t flags;
};

// The defaults of a geometry the pool hands out.
void PHYS_InitGeom(CollisionGeometry* geometry);

// Shape setters: type, shape values and volume, then a new broad-phase box.
void PHYS_SetGeomBox(CollisionGeometry* geometry, const Vector& sides);
void PHYS_SetGeomSphere(CollisionGeometry* geometry, float radius);
// The capsule's volume counts its cylinder twice: r²·(4/3·π·r + 2·π·L).
void PHYS_SetGeomCapsule(CollisionGeometry* geometry, float radius, float length);
// One value changes; the box is moved, not made again.
void PHYS_SetGeomCapsuleRadius(CollisionGeometry* geometry, float radius);
void PHYS_SetGeomCapsuleLength(CollisionGeometry* geometry, float length);

// Moves the geometry from its former body (if any) to the front of the new
// body's list; it stops being a sensor and class 0 becomes 1.
void PHYS_AttachGeom(RigidBody* body, CollisionGeometry* geometry);
// An attached geometry loses kGeomMoving; a sensor's box stops being static.
void PHYS_SetGeomFlags(CollisionGeometry* geometry, uint8_t flags);
// Class 0 stands for the static world: an attached geometry gets 1 instead.
void PHYS_SetGeomClass(CollisionGeometry* geometry, uint8_t geomClass);
// A jump: no sweep from the old place. Ignored when not finite.
void PHYS_SetGeomPosition(CollisionGeometry* geometry, const Vector& position);
// Only for a geometry without a body: the next step sweeps a sensor from
// its previous place to this one. Ignored when not finite.
void PHYS_MoveGeom(CollisionGeometry* geometry, const Vector& position);
void PHYS_SetGeomLocalQuaternion(CollisionGeometry* geometry, const Quaternion& orientation);

uint8_t PHYS_GetGeomType(const CollisionGeometry* geometry);
uint8_t PHYS_GetGeomFlags(const CollisionGeometry* geometry);
RigidBody* PHYS_GetGeomBody(const CollisionGeometry* geometry);
uint8_t PHYS_GetGeomClass(const CollisionGeometry* geometry);
float PHYS_GetGeomRadius(const CollisionGeometry* geometry);
float PHYS_GetGeomCapsuleLength(const CollisionGeometry* geometry);
Vector PHYS_GetGeomLocalPosition(const CollisionGeometry* geometry);
Vector PHYS_GetGeomPosition(const CollisionGeometry* geometry);
Quaternion PHYS_GetGeomQuaternion(const CollisionGeometry* geometry);
void PHYS_SetGeomData(CollisionGeometry* geometry, void* data);
void* PHYS_GetGeomData(const CollisionGeometry* geometry);
void PHYS_SetGeomFriction(CollisionGeometry* geometry, float friction);
float PHYS_GetGeomFriction(const CollisionGeometry* geometry);
void PHYS_SetGeomBounce(CollisionGeometry* geometry, float bounce);
float PHYS_GetGeomBounce(const CollisionGeometry* geometry);
void PHYS_SetGeomSurface(CollisionGeometry* geometry, int32_t surface);
int32_t PHYS_GetGeomSurface(const CollisionGeometry* geometry);

// Box: the full diagonal; capsule, plane and sphere: the radius field.
float PHYS_GetGeomBoundingSize(const CollisionGeometry* geometry);
// Half the height of an upright sphere or capsule: the radius, and half the
// capsule's length over it; other types answer the radius field.
float PHYS_GetGeomHalfHeight(const CollisionGeometry* geometry);
float PHYS_GetGeomSurfaceArea(const CollisionGeometry* geometry);

// The nearest surface point to q and its normal, for a point outside the
// shape; a point inside a box, sphere or capsule answers itself with the
// normal (1, 0, 0). A plane's normal comes with its offset in w.
void COLL_GeomSurfacePoint(const CollisionGeometry* geometry, Vector* point, Vector* normal, const Vector& q);
// The box record of a box geometry: centre, rotation both ways, half
// extents, and its broad-phase box (or one around it without) as the query
// box.
CollisionBox COLL_BoxRecord(const CollisionGeometry* geometry);
// Whether the integrator must sweep the geometry of a body moving to the
// predicted placement.
bool PHYS_NeedsSweep(const CollisionGeometry* geometry, const Vector& bodyPosition, const Quaternion& bodyOrientation);

// A new broad-phase box for the geometry's shape and placement; the
// previous position becomes the world position.
void PHYS_RegisterGeom(CollisionGeometry* geometry);
// The world transform from the body and the box moved to it; a moving
// sphere's box spans its previous place too until the step.
void PHYS_UpdateGeomTransform(CollisionGeometry* geometry);
// The first stage of a step: the sensor passes of the moving geometries
// without a body.
void PHYS_UpdateMovingGeoms(PhysicsWorld* world);
