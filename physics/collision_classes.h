#pragma once
#include <cstdint>

#include "core/math/vector.h"
#include "core/memory/ptr32.h"
#include "world/messages/message_records.h"

struct ContactPoint;
struct Instance;
struct RigidBody;
struct PhysicsWorld;

// The game's collision classes: which pairs of classes touch, and what their
// contacts do (messages to instances, damage, sounds), filled into the game
// world's class-pair table.
constexpr uint8_t kClassTerrain = 0;
constexpr uint8_t kClassProp = 1;
constexpr uint8_t kClassWater = 2;
constexpr uint8_t kClassHitVolume = 3;
constexpr uint8_t kClassRope = 4;
constexpr uint8_t kClassRagdoll = 5;
constexpr uint8_t kClassSpare = 6;
constexpr uint8_t kClassPlayer = 7;
constexpr uint8_t kClassPickup = 8;
constexpr uint8_t kClassEnemy = 9;

// Terrain flags (the flags word of a collision mesh's owner).
constexpr uint32_t kTerrainNoCollide = 0x2;
constexpr uint32_t kTerrainSpecial = 0x40;
constexpr uint32_t kTerrainEnemiesPass = 0x2000;
constexpr uint32_t kTerrainPlayerPasses = 0x4000;
constexpr uint32_t kTerrainPropsPass = 0x20000000;

void PHYS_SetGameCollisionClasses(PhysicsWorld* world);

// Messages the handlers post.
constexpr uint32_t kMessagePhysicalContact = 0x800300;  // {first point, count}
constexpr uint32_t kMessageProxyContact = 0x800302;     // likewise
constexpr uint32_t kMessagePickupTouched = 0x80008c;    // the other geometry's class
constexpr uint32_t kMessageAttackHit = 0x2000008;       // {own item, other instance, other item}
constexpr uint32_t kMessageAttackTerrain = 0x2000023;   // {own item, first point, count}
constexpr uint32_t kMessageEnemyTouch = 0x2000007;
constexpr uint32_t kMessageContactHit = 0x1000000;
constexpr uint32_t kMessageKnockBack = 0x200007;  // a knock-back record for the player
constexpr uint32_t kQueryPlayerSolid = 348;

// The contact point of a collision with a mesh triangle (kind 3) or a box
// (kind 5) into out; false, out untouched, for other kinds and a record
// without a contact.
bool INSTANCE_GetContactPoint(const CollisionRecord* record, Vector* out);

// Contact impulse estimates for damage: (1 + bounce) / (inverse masses) ×
// the approach speed; the second with the turning terms, 0 for a
// denominator below 1.1920929e-7; the third with the body's own speed along
// the normal, 0 when that is negative.
float PHYS_GetContactImpulse(const ContactPoint* point);
float PHYS_ContactImpulseAtBody(const ContactPoint* point);
float PHYS_ContactImpulseForBody(const ContactPoint* point, const RigidBody* body);
