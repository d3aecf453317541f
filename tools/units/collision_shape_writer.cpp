/*
 * Turns shape descriptions into flat byte records. Each shape function makes a zero-filled vector
 * of its record's fixed size, then stores every field at its named offset through the two helpers,
 * so bytes that no field covers stay 0. The body settings block is instead a plain copy of its
 * struct.
 */
#include "tools/units/collision_shape_writer.h"

#include <cstring>

#include "physics/collision_items.h"
#include "physics/instance_physics.h"

namespace {

// Callers name T outright because it sets the width stored: the int from "? 1 : 0" must go in as
// one byte, not four. The vector does not grow here, so offset plus the size of T must lie within
// it.
template <typename T>
void Put(std::vector<uint8_t>* bytes, uint32_t offset, T value) {
    memcpy(bytes->data() + offset, &value, sizeof value);
}

void PutFloats(std::vector<uint8_t>* bytes, uint32_t offset, const float* values, int count) {
    memcpy(bytes->data() + offset, values, sizeof(float) * size_t(count));
}

}  // namespace

std::vector<uint8_t> KIT_SphereShape(const KitSphere& sphere) {
    std::vector<uint8_t> bytes(kSphereShapeSize, 0);
    Put<uint8_t>(&bytes, kSphereSolid, sphere.solid ? 1 : 0);
    Put<uint8_t>(&bytes, kSphereHitKind, sphere.hitKind);
    Put<uint16_t>(&bytes, kSphereRadius, sphere.radius);
    // The centre is three 16-bit values in a row, so y lands 2 bytes after x and z 4 bytes after.
    for (uint32_t k = 0; k < 3; ++k) Put<int16_t>(&bytes, kSphereCentre + 2 * k, sphere.centre[k]);
    Put<uint16_t>(&bytes, kSphereMass, sphere.mass);
    Put<int8_t>(&bytes, kSphereImpulse, sphere.impulse);
    Put<int16_t>(&bytes, kSphereDamage, sphere.damage);
    return bytes;
}

std::vector<uint8_t> KIT_BoxShape(const KitBox& box) {
    std::vector<uint8_t> bytes(kBoxShapeSize, 0);
    PutFloats(&bytes, kBoxSides, box.sides, 3);
    PutFloats(&bytes, kBoxCentre, box.centre, 3);
    PutFloats(&bytes, kBoxQuaternion, box.orientation, 4);
    Put<uint8_t>(&bytes, kBoxSolid, box.solid ? 1 : 0);
    Put<uint8_t>(&bytes, kBoxRegular, box.regular ? 1 : 0);
    Put<uint16_t>(&bytes, kBoxMass, box.mass);
    Put<int8_t>(&bytes, kBoxBuoyancy, box.buoyancy);
    Put<int8_t>(&bytes, kBoxImpulse, box.impulse);
    Put<int16_t>(&bytes, kBoxDamage, box.damage);
    return bytes;
}

std::vector<uint8_t> KIT_CapsuleShape(const KitCapsule& capsule) {
    std::vector<uint8_t> bytes(kCapsuleShapeSize, 0);
    PutFloats(&bytes, kCapsuleCentre, capsule.centre, 3);
    PutFloats(&bytes, kCapsuleQuaternion, capsule.orientation, 4);
    Put<uint8_t>(&bytes, kCapsuleSolid, capsule.solid ? 1 : 0);
    Put<uint8_t>(&bytes, kCapsuleRegular, capsule.regular ? 1 : 0);
    Put<uint16_t>(&bytes, kCapsuleRadius, capsule.radius);
    Put<uint16_t>(&bytes, kCapsuleLength, capsule.length);
    Put<uint16_t>(&bytes, kCapsuleMass, capsule.mass);
    Put<int8_t>(&bytes, kCapsuleImpulse, capsule.impulse);
    Put<int16_t>(&bytes, kCapsuleDamage, capsule.damage);
    return bytes;
}

// The block has the struct's own memory layout, so a change to BodySettings changes these bytes
// too.
std::vector<uint8_t> KIT_BodySettingsBlock(const BodySettings& settings) {
    std::vector<uint8_t> bytes(sizeof(BodySettings));
    memcpy(bytes.data(), &settings, sizeof settings);
    return bytes;
}
