#pragma once
#include <cstdint>

#include "core/math/matrix.h"
#include "core/math/quaternion.h"
#include "core/math/vector.h"

struct CollisionGeometry;
struct ContactLink;
struct JointLink;
struct MassProperties;
struct PhysicsWorld;

// A simulated rigid object of the physics world. Placement is in world
// units, velocities per game frame (angular in radians per frame, world
// axes). Bodies come from the world's pool (PHYS_CreateBody).
struct RigidBody {
    Matrix inertia;         // rows 0 to 2: the tensor about the centre of mass, body axes
    Matrix inverseInertia;  // body axes
    Vector position;        // of the centre of mass
    Quaternion orientation;
    Vector linearVelocity;
    Vector angularVelocity;
    Vector stepForce;   // gravity × mass plus the accumulator, built for the running step
    Vector stepTorque;  // the accumulator, for the running step
    Vector forceAccumulator;
    Vector torqueAccumulator;
    float sleepSpeed;  // linear speed below which the body counts as still
    float sleepSpin;
    uint8_t autoSleep;  // 0 keeps its island awake
    char name[32];      // named in the engine's warnings
    PhysicsWorld* world;
    RigidBody* prev;
    RigidBody* next;  // also the free-list link
    CollisionGeometry* geometries;
    JointLink* jointLinks;
    ContactLink* contactLinks;  // of the running step
    void* userData;             // the instance or record the body stands for
    float mass;
    float inverseMass;
    float linearDamping;
    float angularDamping;
    uint32_t flags;
    float sleepTimer;
    int32_t islandIndex;
    int32_t dominance;  // in a contact the higher one is not pushed
    // Game values the contact handlers read.
    uint8_t damageSwitch;
    float damageSpeed;
    float fixedDamage;
};

// Body flags.
constexpr uint32_t kBodyAsleep = 0x1;
constexpr uint32_t kBodyFrozen = 0x2;  // for this step
constexpr uint32_t kBodyBadMass = 0x4;
constexpr uint32_t kBodyVisited = 0x8;  // by the island search
constexpr uint32_t kBodyNoSpinCap = 0x10;
constexpr uint32_t kBodySweeping = 0x20;  // continuous collision active
constexpr uint32_t kBodyInactive = 0x40;  // left out of collision, rays and island seeds

// The defaults of a body the pool hands out. Mass and inertia are left to
// PHYS_SetBodyMass, which every body needs before it is stepped; the
// inverse inertia starts at zero, so a body whose first tensor cannot be
// inverted does not turn.
void PHYS_InitBody(RigidBody* body, PhysicsWorld* world);

// An invalid record (PHYS_IsValidMass) warns naming the body and gives mass
// 666 and inertia 66666 × identity, with kBodyBadMass. The inverse inertia
// is recomputed from the diagonal and lower triangle; a determinant below
// 0.00001 leaves it as it was.
void PHYS_SetBodyMass(RigidBody* body, const MassProperties& mass);
float PHYS_GetBodyMass(const RigidBody* body);
float PHYS_GetBodyInverseMass(const RigidBody* body);
const Matrix* PHYS_GetBodyInvInertia(const RigidBody* body);

// Setters ignore a vector whose x, y or z is not finite and a quaternion
// with any component not finite. Position and orientation refresh the
// geometries of the body; velocities neither refresh nor wake.
void PHYS_SetBodyPosition(RigidBody* body, const Vector& position);
Vector PHYS_GetBodyPosition(const RigidBody* body);
// Stored as given, not normalised.
void PHYS_SetBodyQuaternion(RigidBody* body, const Quaternion& orientation);
Quaternion PHYS_GetBodyQuaternion(const RigidBody* body);
void PHYS_SetBodyLinearVel(RigidBody* body, const Vector& velocity);
Vector PHYS_GetBodyLinearVel(const RigidBody* body);
void PHYS_SetBodyAngularVel(RigidBody* body, const Vector& velocity);
Vector PHYS_GetBodyAngularVel(const RigidBody* body);

Vector PHYS_BodyPointToWorld(const RigidBody* body, const Vector& local);
Vector PHYS_BodyVectorToWorld(const RigidBody* body, const Vector& v);
Vector PHYS_WorldPointToBody(const RigidBody* body, const Vector& point);
Vector PHYS_WorldVectorToBody(const RigidBody* body, const Vector& v);
// The velocity of the body's material at a world point, or at a point in
// body coordinates.
Vector PHYS_GetBodyPointVelocity(const RigidBody* body, const Vector& point);
Vector PHYS_GetBodyLocalPointVelocity(const RigidBody* body, const Vector& local);

// Forces and impulses: ignored when not finite and on an asleep body.
// Impulses change the velocities now, then cap them: a speed above 480 (a
// spin above 1.2, unless kBodyNoSpinCap) is scaled so that its largest
// component is 480 (1.2); a speed whose components are all within the cap
// is left alone even when its length is above it.
void PHYS_AddBodyForce(RigidBody* body, const Vector& force);
void PHYS_AddBodyTorque(RigidBody* body, const Vector& torque);
void PHYS_AddBodyForceAtPoint(RigidBody* body, const Vector& force, const Vector& point);
void PHYS_ApplyBodyImpulse(RigidBody* body, const Vector& impulse);
void PHYS_ApplyBodyImpulseAtPoint(RigidBody* body, const Vector& impulse, const Vector& point);

// The solver scales the velocities by 1 − dt × damping, clamped to [0, 1].
void PHYS_SetBodyLinearDamping(RigidBody* body, float damping);
float PHYS_GetBodyLinearDamping(const RigidBody* body);
void PHYS_SetBodyAngularDamping(RigidBody* body, float damping);
float PHYS_GetBodyAngularDamping(const RigidBody* body);

struct BodySleepParams {
    float sleepSpeed;
    float sleepSpin;
    uint8_t autoSleep;
};
void PHYS_SetBodySleepParams(RigidBody* body, const BodySleepParams& params);
// Awake with the world's sleep time; asleep keeps the velocities.
void PHYS_EnableBody(RigidBody* body);
void PHYS_DisableBody(RigidBody* body);
bool PHYS_IsBodyDisabled(const RigidBody* body);
void PHYS_ActivateBody(RigidBody* body);
void PHYS_DeactivateBody(RigidBody* body);

void PHYS_SetBodyDominance(RigidBody* body, int32_t dominance);
int32_t PHYS_GetBodyDominance(const RigidBody* body);
void PHYS_SetBodyDamageSwitch(RigidBody* body, uint8_t on);
uint8_t PHYS_GetBodyDamageSwitch(const RigidBody* body);
void PHYS_SetBodyDamageSpeed(RigidBody* body, float speed);
float PHYS_GetBodyDamageSpeed(const RigidBody* body);
void PHYS_SetBodyFixedDamage(RigidBody* body, float damage);
float PHYS_GetBodyFixedDamage(const RigidBody* body);
// At most 31 characters are kept.
void PHYS_SetBodyName(RigidBody* body, const char* name);
const char* PHYS_GetBodyName(const RigidBody* body);
void PHYS_SetBodyData(RigidBody* body, void* data);
void* PHYS_GetBodyData(const RigidBody* body);

CollisionGeometry* PHYS_GetBodyFirstGeom(const RigidBody* body);
// Null after the last, and for a null geometry.
CollisionGeometry* PHYS_GetNextBodyGeom(const RigidBody* body, const CollisionGeometry* geometry);

// The body's lists: a geometry leaves it (its body and next become null)
// when it is there; a joint link enters at the front or leaves.
void PHYS_DetachGeom(RigidBody* body, CollisionGeometry* geometry);
void PHYS_AddJointLink(RigidBody* body, JointLink* link);
void PHYS_RemoveJointLink(RigidBody* body, JointLink* link);
