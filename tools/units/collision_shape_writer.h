#pragma once
#include <cstdint>
#include <vector>

struct BodySettings;

// The collision shapes of model data, as their records lie in a segment's
// collision groups (sphere 24 bytes, box 64, capsule 48), and the 56-byte
// body settings block a physical object hands to its body. Shapes are
// solid, take the whole of a radial impulse (100 %) and sit unturned unless
// told otherwise.

struct KitSphere {
    uint16_t radius = 0;
    uint16_t mass = 0;
    int16_t centre[3] = {0, 0, 0};
    uint8_t hitKind = 0;
    bool solid = true;
    int8_t impulse = 100;  // radial impulse percentage; 0 makes the item immune
    int16_t damage = 0;    // contact damage
};

struct KitBox {
    float sides[3] = {0.0f, 0.0f, 0.0f};  // full side lengths
    uint16_t mass = 0;
    float centre[3] = {0.0f, 0.0f, 0.0f};
    float orientation[4] = {0.0f, 0.0f, 0.0f, 1.0f};  // x, y, z, w
    bool solid = true;
    bool regular = false;  // the hit volume is a regular collider
    int8_t impulse = 100;
    int16_t damage = 0;
    int8_t buoyancy = 0;  // the water's lift and drags on it, in hundredths
};

struct KitCapsule {
    uint16_t radius = 0;
    uint16_t length = 0;
    uint16_t mass = 0;
    float centre[3] = {0.0f, 0.0f, 0.0f};
    float orientation[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    bool solid = true;
    bool regular = false;
    int8_t impulse = 100;
    int16_t damage = 0;
};

std::vector<uint8_t> KIT_SphereShape(const KitSphere& sphere);
std::vector<uint8_t> KIT_BoxShape(const KitBox& box);
std::vector<uint8_t> KIT_CapsuleShape(const KitCapsule& capsule);
std::vector<uint8_t> KIT_BodySettingsBlock(const BodySettings& settings);
