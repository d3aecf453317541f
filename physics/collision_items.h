#pragma once
#include <cstddef>
#include <cstdint>

#include "core/memory/ptr32.h"
#include "world/instance/collision_lists.h"

struct CharacterProxy;
struct CollisionGeometry;
struct Instance;

// The shapes of the collision items of model data (CollisionItem, in the
// instance's collision lists) and the owner record every game geometry
// points at through its user data.

// Byte offsets in the shapes.
constexpr uint32_t kSphereSolid = 1;     // byte, bit 0
constexpr uint32_t kSphereHitKind = 2;   // byte
constexpr uint32_t kSphereRadius = 4;    // u16
constexpr uint32_t kSphereCentre = 6;    // s16 × 3
constexpr uint32_t kSphereMass = 16;     // u16
constexpr uint32_t kSphereImpulse = 19;  // s8, radial impulse percentage
constexpr uint32_t kSphereDamage = 22;   // s16
constexpr uint32_t kSphereShapeSize = 24;
constexpr uint32_t kBoxSides = 0;        // float × 4
constexpr uint32_t kBoxCentre = 16;      // float × 4
constexpr uint32_t kBoxQuaternion = 32;  // float × 4
constexpr uint32_t kBoxSolid = 49;       // byte, bit 0
constexpr uint32_t kBoxRegular = 50;     // byte: the hit volume is a regular collider
// The mass is read as 16 bits, like the other shapes' masses: a word would
// take the radial impulse percentage at 55 as its top byte.
constexpr uint32_t kBoxMass = 52;        // u16
constexpr uint32_t kBoxBuoyancy = 54;    // s8, the water's lift and drags in hundredths
constexpr uint32_t kBoxImpulse = 55;     // s8
constexpr uint32_t kBoxDamage = 58;      // s16
constexpr uint32_t kBoxShapeSize = 64;
constexpr uint32_t kCapsuleCentre = 0;       // float × 4
constexpr uint32_t kCapsuleQuaternion = 16;  // float × 4
constexpr uint32_t kCapsuleSolid = 33;       // byte, bit 0
constexpr uint32_t kCapsuleRegular = 34;     // byte
constexpr uint32_t kCapsuleRadius = 36;      // u16
constexpr uint32_t kCapsuleLength = 38;      // u16
constexpr uint32_t kCapsuleMass = 40;        // u16
constexpr uint32_t kCapsuleImpulse = 43;     // s8
constexpr uint32_t kCapsuleDamage = 46;      // s16
constexpr uint32_t kCapsuleShapeSize = 48;

// Hit kinds of spheres.
constexpr uint8_t kHitKindNeverHitVolumes = 2;
constexpr uint8_t kHitKindShielded = 4;

// {owner instance, collision item, spare, character proxy}.
struct GeomOwner {
    Ptr32<Instance> instance;
    Ptr32<CollisionItem> item;
    uint32_t spare;
    Ptr32<CharacterProxy> proxy;
};
static_assert(sizeof(GeomOwner) == 16);

// Why a shape record of the kind cannot be used, or null when it can: a box
// side that is not finite and positive, or a centre or orientation that is
// not finite (one NaN spreads through a whole island). Spheres hold
// integers only; other kinds are not read.
const char* PHYS_CheckShape(uint8_t kind, const uint8_t* shape);

// The sphere's hit kind; 0 for other items and none.
uint8_t PHYS_GetItemHitKind(const CollisionItem* item);
// The same from an item kind and its shape record.
uint8_t PHYS_GetShapeHitKind(uint8_t kind, const void* shape);
// The contact damage of the item's shape; 0 without item or for another
// kind.
int32_t PHYS_GetGeomDamage(const GeomOwner* owner);
// The instance messages about an instance go to: a light-weight instance's
// owner, else itself.
Instance* PHYS_MessageInstance(Instance* instance);
