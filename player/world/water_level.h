#pragma once
#include <cstddef>
#include <cstdint>
#include "world/messages/message_records.h"

struct Instance;

// Result bits.
constexpr uint32_t PLAYERWATER_BAND_DEEPEST = 0x10;
constexpr uint32_t PLAYERWATER_BAND_5 = 0x20;
constexpr uint32_t PLAYERWATER_BAND_4 = 0x40;
constexpr uint32_t PLAYERWATER_BAND_3 = 0x80;
constexpr uint32_t PLAYERWATER_BAND_2 = 0x100;
constexpr uint32_t PLAYERWATER_BAND_SHALLOWEST = 0x200;
constexpr uint32_t PLAYERWATER_DEEP = 0xF0;          // the swimming depth bands
constexpr uint32_t PLAYERWATER_OUT = 0x400;          // out of water over ground (or never in)
constexpr uint32_t PLAYERWATER_OUT_NO_GROUND = 0x800;  // out of water, no ground within 500 below the hips
constexpr uint32_t PLAYERWATER_ENTERED = 0x1000;     // her position went down through the surface
constexpr uint32_t PLAYERWATER_HIPS_ROSE = 0x2000;   // the hips went up through the surface
constexpr uint32_t PLAYERWATER_SURFACED = 0x4000;    // her position went up through the surface while rising
constexpr uint32_t PLAYERWATER_HIPS_SANK = 0x8000;   // the hips went down through the surface minus d2 while sinking

// The flags of a probe: store the two depths (either bit), post 0x4020000.
constexpr uint32_t kWaterStoreDepths = 0x3;
constexpr uint32_t kWaterPostStatus = 0x2;

// The surface height while she is in no water, and of a volume that fills
// everything.
constexpr float kWaterNone = -16384000.0f;
constexpr float kWaterEverywhere = 16384000.0f;

uint32_t PLAYER_ProbeWaterLevel(Instance* instance, PlayerWaterStatus* status, uint32_t flags);
uint32_t PLAYER_ClassifyWaterDepth(Instance* instance, const PlayerWaterStatus* status);

// The depth test of the heroine in the water volume she is in: the probe
// above with the caller's record (probe mode, bands, vertical speed) and
// flags. Outside a family-33 volume, or without her, she is out of water.
uint32_t PLAYER_TestWaterDepth(Instance* instance, PlayerWaterStatus* status, uint32_t flags);
