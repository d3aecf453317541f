#pragma once
#include <cstdint>

#include "core/math/matrix.h"
#include "core/math/vector.h"
#include "physics/constraint_row.h"
#include "physics/physics_warning.h"

struct CacheEntry;
struct CacheSlot;
struct CollisionGeometry;
struct CollisionMesh;
struct ContactPoint;
struct JointLimitEvent;
struct PhysicsContact;
struct PhysicsJoint;
struct RigidBody;
struct SweepAndPrune;

// The rigid-body world: fixed pools of bodies, geometries, joints and
// contacts sized at creation, the broad phase, the contact cache, the
// solver's scratch, the collision-mesh lists of the level's terrain, the
// class-pair table and the settings of the simulation. Nothing is allocated
// after creation. Time is counted in game frames.

// The counts a world is created with; the caller sets all seven.
struct PhysicsLimits {
    int32_t bodies;
    int32_t geometries;  // also the broad phase's boxes
    int32_t joints;
    int32_t contacts;    // per step
    int32_t cacheSlots;  // per geometry; 0 switches the contact cache off
    int32_t meshLists;
    int32_t meshListCapacity;
};

// A pair filter answers nonzero to let a pair be tested: called with a null
// mesh for two geometries, and with the mesh and a null first geometry for a
// geometry against the collision-mesh lists (class 0 stands for them). A
// pair handler answers nonzero to turn a pair's points into a contact. A
// null filter or handler lets everything through.
using PhysicsPairFilter = int32_t (*)(const CollisionMesh* mesh, CollisionGeometry* a, CollisionGeometry* b);
using PhysicsPairHandler = int32_t (*)(ContactPoint* points, int32_t count);
struct PhysicsPairEntry {
    PhysicsPairFilter filter;
    PhysicsPairHandler handler;
};
constexpr int32_t kPhysicsClasses = 32;

using PhysicsLimitCallback = void (*)(JointLimitEvent* event);
using PhysicsJointRemovedCallback = void (*)(PhysicsJoint* joint);

struct MeshList {
    CollisionMesh** meshes;  // the list's capacity of them
    int32_t count;
};

// The solver's arrays of constraint rows.
struct PhysicsRows {
    JacobianRow* jacobian;
    JacobianRow* invMassJacobian;  // inverse mass and world inverse inertia times the Jacobian
    int32_t* bodyIndices;          // two per row: island indices, -1 for no movable first body
    float* error;
    float* targetVelocity;
    float* low;
    float* high;
    float* rhs;
    float* impulse;
    float* invDiagonal;
    float* softness;
    // The order the relaxation takes the rows in (filled by the prepare
    // pass), and the room the prepare pass uses to find it: two per row, one
    // more, and one per body.
    int32_t* order;
    int32_t* schedule;
};

// Lock flags: what a running step refuses to create or destroy.
constexpr uint32_t kPhysicsLockBodies = 0x1;
constexpr uint32_t kPhysicsLockGeoms = 0x2;
constexpr uint32_t kPhysicsLockJoints = 0x8;

struct PhysicsWorld {
    PhysicsLimits limits;
    PhysicsPairEntry pairTable[kPhysicsClasses][kPhysicsClasses];
    PhysicsLimitCallback limitCallback;
    PhysicsJointRemovedCallback jointRemovedCallback;
    RigidBody* bodyPool;
    RigidBody* bodyFree;
    CollisionGeometry* geomPool;
    CollisionGeometry* geomFree;
    PhysicsJoint* jointPool;
    PhysicsJoint* jointFree;
    PhysicsContact* contacts;
    // The active lists, newest first.
    RigidBody* bodies;
    CollisionGeometry* geoms;
    PhysicsJoint* joints;
    // The contact cache, when contacts and cache slots are both non-zero.
    CacheEntry* cacheEntries;  // 5 per contact
    int32_t cacheEntryCount;
    CacheSlot* cacheSlots;  // cache slots per geometry
    uint32_t cacheStamp;
    // The island search's scratch.
    RigidBody** islandBodies;
    PhysicsJoint** islandJoints;
    PhysicsContact** islandContacts;
    RigidBody** islandStack;
    int32_t islandStackSize;
    Matrix* islandInvInertia;    // world axes, one per island body
    Vector* islandAcceleration;  // linear and angular, two per island body
    int32_t rowCapacity;         // 8 per contact and 6 per joint
    PhysicsRows rows;
    int32_t bodyCount;
    int32_t geomCount;
    int32_t jointCount;
    int32_t contactCount;  // handed out this step
    int32_t contactHighWater;
    Vector gravity;
    float gravityLength;
    float contactSoftness;
    float bounceThreshold;  // approach speed above which restitution acts
    float errorReduction;   // share of a row's position error corrected per frame
    float depthAllowance;   // depth tolerated before position correction
    float relaxation;
    float cacheMatchDistance;
    float sleepTime;  // frames an island stays still before it sleeps
    float inverseStep;
    SweepAndPrune* broadPhase;
    MeshList* meshLists;
    uint32_t lockFlags;
    uint8_t drawContacts;
    uint8_t drawRays;
    Vector rayColour;
    uint8_t iterations;  // solver iterations per island
};

// Null when the memory cannot be had or a count is negative or too large.
PhysicsWorld* PHYS_CreateWorld(const PhysicsLimits& limits);
// Null-safe.
void PHYS_DestroyWorld(PhysicsWorld* world);
// Back to the state after creation without freeing anything. Records still
// held elsewhere are forgotten: no callback runs, so their owners free them
// first.
void PHYS_ClearWorld(PhysicsWorld* world);

// A full pool warns and answers null; while a step runs, creation and
// destruction of the locked kinds are refused silently (a full body or
// geometry pool still warns first).
RigidBody* PHYS_CreateBody(PhysicsWorld* world);
// Releases its geometries (their release callbacks run) and its joints
// (their release callbacks and the world's joint-removed callback run).
// Wakes nobody. Answers the new body count, 0 when refused.
int32_t PHYS_DestroyBody(PhysicsWorld* world, RigidBody* body);
CollisionGeometry* PHYS_CreateGeom(PhysicsWorld* world);
// Its release callback does not run. Answers the new count, 0 when refused.
int32_t PHYS_DestroyGeom(PhysicsWorld* world, CollisionGeometry* geometry);
// A typed initialiser must follow.
PhysicsJoint* PHYS_CreateJoint(PhysicsWorld* world);
// Wakes both bodies; the joint's own release callback does not run.
void PHYS_DestroyJoint(PhysicsWorld* world, PhysicsJoint* joint);
// Pool indices: the compact keys other subsystems keep.
int32_t PHYS_GetBodyIndex(const PhysicsWorld* world, const RigidBody* body);
int32_t PHYS_GetJointIndex(const PhysicsWorld* world, const PhysicsJoint* joint);
// The next contact of the running step, or null with a warning.
PhysicsContact* PHYS_AllocContact(PhysicsWorld* world);

void PHYS_SetGravity(PhysicsWorld* world, const Vector& gravity);
void PHYS_SetContactSoftness(PhysicsWorld* world, float value);
void PHYS_SetErrorReduction(PhysicsWorld* world, float value);
void PHYS_SetBounceThreshold(PhysicsWorld* world, float value);
void PHYS_SetDepthAllowance(PhysicsWorld* world, float value);
void PHYS_SetCacheMatchDistance(PhysicsWorld* world, float value);
void PHYS_SetSleepTime(PhysicsWorld* world, float value);
// Fewer than 2 iterations count as 1.
void PHYS_SetIterations(PhysicsWorld* world, uint8_t iterations);
void PHYS_SetDrawContacts(PhysicsWorld* world, uint8_t on);
void PHYS_SetDrawRays(PhysicsWorld* world, uint8_t on, const Vector& colour);
void PHYS_SetLimitCallback(PhysicsWorld* world, PhysicsLimitCallback callback);
void PHYS_SetJointRemovedCallback(PhysicsWorld* world, PhysicsJointRemovedCallback callback);
// Both [a][b] and [b][a]; classes are 0 to 31.
// True for a class of the pair table; otherwise warns.
bool PHYS_IsClass(uint32_t geomClass);
void PHYS_SetPairFilter(PhysicsWorld* world, uint8_t a, uint8_t b, PhysicsPairFilter filter);
void PHYS_SetPairHandler(PhysicsWorld* world, uint8_t a, uint8_t b, PhysicsPairHandler handler);
// List n takes the first count meshes; more than the list holds are cut to
// its capacity with a warning.
void PHYS_SetMeshList(PhysicsWorld* world, int32_t n, CollisionMesh* const* meshes, int32_t count);
void PHYS_ClearMeshList(PhysicsWorld* world, int32_t n);

// One step of dt frames; keepForces keeps the bodies' accumulators for a
// following step. Answers the step's number of contacts.
int32_t PHYS_StepWorld(PhysicsWorld* world, float dt, int32_t keepForces);
// Moves everything in the world by offset (the streaming origin moved).
// Refused with a warning while a step runs.
void PHYS_ShiftWorld(PhysicsWorld* world, const Vector& offset);
// The contact points of one geometry: against the collision-mesh lists,
// then with the room left against the geometries overlapping it. No contact
// is made.
int32_t PHYS_GetGeomContacts(PhysicsWorld* world, ContactPoint* points, int32_t maximum, CollisionGeometry* geometry);
// The end of a step: every contact's bodies forget their contact lists.
void PHYS_ResetContacts(PhysicsWorld* world);
