#pragma once
#include <cstdint>

#include "core/math/matrix.h"
#include "core/math/vector.h"

struct CollisionGeometry;
struct CollisionItem;
struct Instance;
struct RigidBody;

// The physics an instance gets from its model's collision data: a body whose
// geometries are the items of one group (class 1), or hit volumes, geometries
// without a body that follow the animated segments (class 3). Every geometry
// made here has an owner record of its own, freed with it.

// The downward acceleration of a character or object falling freely, in
// units per frame per frame (an instance's acceleration.z while it falls).
inline constexpr float kPhysGravity = -5.72443f;

// The hit volumes of an instance, in the order they were made.
constexpr int32_t kMaxHitVolumes = 32;
struct InstanceGeomList {
    CollisionGeometry* geometries[kMaxHitVolumes];
    uint8_t segments[kMaxHitVolumes];
    int32_t count;
};

// The body settings a physical object hands in from its data.
struct BodySettings {
    float bounce;  // of the geometries
    float friction;
    float linearDamping;  // of the body
    float angularDamping;
    float sleepSpeed;
    float sleepSpin;
    int32_t dominance;
    uint8_t unread[16];
    int32_t surface;  // of the geometries
    float impactSpeed;
    uint32_t flags;
};
static_assert(sizeof(BodySettings) == 56);
constexpr uint32_t kBodyAutoSleep = 0x1;
constexpr uint32_t kBodyStartAsleep = 0x2;
constexpr uint32_t kBodyDamagesOnImpact = 0x4;

// Radial impulse flags (own flags for the source's bodies, other flags for
// the rest).
constexpr uint32_t kRadialDamage = 0x2;        // hits carry damage
constexpr uint32_t kRadialThroughWalls = 0x4;  // the terrain does not block
constexpr uint32_t kRadialNoFalloff = 0x8;     // full strength at any distance
constexpr uint32_t kRadialNoLift = 0x10;       // no upward bias

// A body of the group's items (spheres, boxes, capsules), placed at the
// instance with its centre of mass as origin; false (and no body) when the
// group has none of those kinds or the world refuses the body. Offset, when
// asked for, is the identity moved to the centre of mass in the instance's
// frame.
bool PHYS_CreateInstanceBody(Instance* instance, int32_t group, const BodySettings* settings, Matrix* offset);
// One body for the parts of an object (light-weight instances at the
// object's placement, each showing one of its models): the items of each
// part's model together, their combined centre of mass the body's origin
// and every part's and the instance's centre of mass; each part's
// geometries name the part, the body's data the instance, and every part
// takes the body as its own (clear that before freeing a part's physics).
bool PHYS_CreatePartsBody(Instance* instance, Instance* const* parts, int32_t count, const BodySettings* settings);
// The object's name and the instance's two-digit number ("NAME TOO LONG"
// for an object name of 128 characters or more).
void PHYS_NameInstanceBody(RigidBody* body, const Instance* instance);
// Hit volumes of the group's solid items, placed by the instance's matrix.
void PHYS_CreateInstanceHitVolumes(Instance* instance, int32_t group);
// Moves the hit volumes to the segment matrices: spheres sweep from the
// previous pose, boxes and capsules jump.
void PHYS_UpdateInstanceGeoms(InstanceGeomList* list, Instance* instance);
// The instance placed where its body is, and the body where the instance is.
void PHYS_UpdateInstanceFromBody(Instance* instance, RigidBody* body);
void PHYS_SetBodyFromMatrix(RigidBody* body, Instance* instance);
// The instance and its segments follow its body.
void PHYS_FollowInstanceBody(Instance* instance);
// Once a frame after the world step: every active instance with an awake
// body, then every light-weight one.
void PHYS_UpdateBodyInstances();
void PHYS_UpdateBodyLiteInstances();
// A light-weight instance placed at its body's placement (its owner's body
// when it uses that), asleep or not; nothing without a body. An effect that
// lets go of its instance leaves it where its body is.
void INSTANCE_SyncLiteFromBody(Instance* lite);
// Every segment matrix of the instance and its children times the matrix.
void INSTANCE_TransformSegments(Instance* instance, const Matrix& m);
// Frees the body, the hit volumes and their owner records. While the world
// steps (it refuses to destroy them then) the body and hit volumes are cut
// off from the instance and held until PHYS_DestroyHeldPhysics.
void PHYS_FreeInstancePhysics(Instance* instance);
// Destroys what was held, once the step is over; PHYS_StepGameWorld calls it
// after each step. A world reset forgets what was held.
void PHYS_DestroyHeldPhysics();
void PHYS_ForgetHeldPhysics();
void PHYS_RemoveInstanceGeom(Instance* instance, const CollisionItem* item);

// Pushes the bodies whose geometries lie in the cube around the centre away
// from it, then the rope chains; nothing for a radius not above 0.
void PHYS_ApplyRadialImpulse(Instance* source, const Vector& centre, float radius, float strength, int32_t damage,
                             uint32_t ownFlags, uint32_t otherFlags);
// The same for the bodies of one instance only; ropes are not touched.
void PHYS_ApplyRadialImpulseToInstance(Instance* source, Instance* target, const Vector& centre, float radius,
                                       float strength, int32_t damage, uint32_t ownFlags, uint32_t otherFlags);
// Posts the physics message (0x800083) with the scratch record to the
// instance (a light-weight one's owner); 0 without a receiver.
uint64_t PHYS_SendHitMessage(uint32_t code, Instance* instance, Instance* source, const Vector* point,
                             const Vector* impulse, const Vector* extra1, const Vector* extra2);
// Puts the body 200 above the player and throws it along her heading, turned
// at random; nothing without a player.
void PHYS_LaunchBodyFromPlayer(RigidBody* body, float speed);
