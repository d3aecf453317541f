#pragma once
#include <cstdint>

#include "core/math/vector.h"

struct Instance;
struct ObstacleRecord;
class SectionBounds;

// Two rings of line queries about the heroine's vertical axis after she
// moved. The first, at several heights, finds walls and how squarely she
// faces them; the second, at the edge of her footprint, finds walls, raised
// steps and drops, and pushes her out of walls. Each surface hit is matched
// against the obstacle table of her data; the best record, the wall classes
// and the push are published for the blend controller.

// What the caller hands the probe: the direction, two values every ray's
// contact keeps, and the reach of the vertical probes below and above her.
struct WallProbeRequest {
    Vector direction;
    float contactValues[2];
    float depthBelow;
    float slopeLimit;  // compared with a surface normal's z
    float heightAbove;
};

// Flags of a call and bits of its result.
constexpr uint32_t kWallReportGround = 0x2;  // the second ring reports the ground under her
constexpr uint32_t kWallPush = 0x4;          // push her out and publish
constexpr uint32_t kWallGroundNotAbove = 0x8;
constexpr uint32_t kWallGroundMarked = 0x100000;

// Surface flags of a hit.
constexpr uint16_t kObstacleFirstMark = 0x2000;
constexpr uint16_t kObstacleSecondMark = 0x1000;
constexpr uint16_t kObstacleWater = 0x8000;

// The wall flags handed to the blend controller.
constexpr int32_t kWallImpactMarked = 0x4;
constexpr int32_t kWallImpactClassA = 0x10;
constexpr int32_t kWallImpactClassB = 0x20;
constexpr int32_t kWallImpactClassC = 0x40;

// The most rays a ring casts and the most first-ring levels: the checked
// limits of her tuning.
constexpr int32_t kWallMaxRays = 32;
constexpr int32_t kWallMaxLevels = 16;

uint32_t PLAYER_ProbeWalls(Instance* instance, const WallProbeRequest& request, uint32_t flags);
const ObstacleRecord* PLAYER_FindObstacleRecord(uint32_t surfaceFlags, const Instance* instance, float hitHeight,
                                                float normalZ);

// What the wall probe keeps of the wall it found last: the wall normal,
// negated, and the contact point; false while it found none.
bool PLAYER_GetWallContact(Vector* negatedNormal, Vector* point);

// The check of the wall probe's tuning as her object loads: ray counts 0
// to 32 and levels 0 to 16.
void PLAYER_CheckWallTuning(const SectionBounds& bounds, const uint8_t* block);
