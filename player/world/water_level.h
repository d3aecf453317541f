#pragma once
#include <cstddef>
#include <cstdint>

// The water status record a water probe fills and message 0x4020000 hands
// the player: the caller's mode, depth bands and vertical speed, then the
// depths and result the probe writes.
struct PlayerWaterStatus {
    int16_t probeMode;     // non-zero asks for a floor probe
    int16_t bands[4];      // d1 to d4, positive
    uint8_t spare10[2];
    float verticalSpeed;   // 12
    float bodyDepth;       // 16: the hips' height above the surface plus the player's offset
    float floorDepth;      // 20
    uint16_t result;       // 24: the depth band and crossing bits
    uint8_t spare26[2];
    float surfaceHeight;   // 28
};
static_assert(sizeof(PlayerWaterStatus) == 32);
static_assert(offsetof(PlayerWaterStatus, result) == 24);

// Result bits.
constexpr uint32_t PLAYERWATER_DEEP = 0xF0;          // the swimming depth bands
constexpr uint32_t PLAYERWATER_HIPS_SANK = 0x8000;   // the hips went down through the surface while sinking
