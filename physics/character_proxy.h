#pragma once
#include <cstdint>

#include "core/math/quaternion.h"
#include "core/math/vector.h"
#include "physics/collision_items.h"
#include "world/messages/message_records.h"

struct CollisionGeometry;
struct CollisionMesh;
struct ContactPoint;
struct Instance;
struct PhysicsJoint;
struct RigidBody;

// A walking character in the physics world: one upright capsule on one
// body, held upright by an angular joint whose three linear motors drag the
// body to where the character wants it. The character owns the record, sets
// requests on it and the proxy follows: softly each frame before the step,
// at once on a teleport, or by a kinematic move that slides along the
// contact planes. The step's contact handlers gather its contacts.

constexpr int32_t kProxyContacts = 20;

struct CharacterProxy {
    ProxyContact contacts[kProxyContacts];
    Vector target;  // base + the yaw-turned offset
    float freeForce;     // motor force limit while nothing touches
    float contactForce;  // while something touches
    float mass;
    float radius, length, yaw;
    Vector offset;  // of the capsule from the base, in the yaw frame
    Vector lastPosition;
    Quaternion orientation;
    float requestedRadius, requestedLength, requestedYaw;
    Vector requestedOffset;
    Vector base;
    Quaternion requestedOrientation;
    float spare;
    float velocityScale;
    GeomOwner owner;
    RigidBody* body;
    CollisionGeometry* geometry;
    PhysicsJoint* joint;
    float closest;  // never above 0
    int32_t contactCount;
    bool suspended;
};

void PHYS_InitCharacterProxy(CharacterProxy* proxy);
// (Re)builds the capsule, body and joint; a failure leaves the proxy
// without them.
void PHYS_CreateCharacterProxy(CharacterProxy* proxy, Instance* instance, float radius, float length, float mass,
                               float spare, float freeForce, float contactForce, uint8_t geomClass, int32_t dominance);
void PHYS_DestroyCharacterProxyBody(CharacterProxy* proxy);

// Requests, applied by the updates.
void PHYS_SetCharacterProxySize(CharacterProxy* proxy, float radius, float length);
void PHYS_SetCharacterProxyOffset(CharacterProxy* proxy, const Vector& offset);
void PHYS_SetCharacterProxyYaw(CharacterProxy* proxy, float yaw);
void PHYS_SetCharacterProxyRotation(CharacterProxy* proxy, const Quaternion& orientation);
void PHYS_SetCharacterProxyBase(CharacterProxy* proxy, const Vector& base);

// Every request at once and the body at the target (a teleport).
void PHYS_SyncCharacterProxy(CharacterProxy* proxy);
// The per-frame follow before the step: requests applied within their
// rates, the body driven towards the target, the contacts forgotten.
void PHYS_UpdateCharacterProxy(CharacterProxy* proxy);
// Slides the proxy from where the last drive found it to the target along
// the planes of what it touches; the velocity loses its part into steep
// terrain walls.
void PHYS_MoveCharacterProxy(CharacterProxy* proxy, Vector* velocity, float wallDamping, float wallLoss);

Vector PHYS_GetCharacterProxyBase(const CharacterProxy* proxy);
Vector PHYS_GetCharacterProxyVelocity(const CharacterProxy* proxy);

void PHYS_SuspendCharacterProxy(CharacterProxy* proxy);
void PHYS_ResumeCharacterProxy(CharacterProxy* proxy);
void PHYS_SetCharacterProxyPassive(CharacterProxy* proxy);
void PHYS_ClearCharacterProxyContacts(CharacterProxy* proxy);
int32_t PHYS_GetCharacterProxyDominance(const CharacterProxy* proxy);
void PHYS_SetCharacterProxyDominance(CharacterProxy* proxy, int32_t dominance);

// The contact handlers hand the step's points of the proxy's geometry here;
// past 20 they are dropped.
void PHYS_GatherCharacterProxyContacts(CharacterProxy* proxy, const ContactPoint* points, int32_t count);
