#pragma once
#include <cstdint>

#include "core/memory/ptr32.h"

struct ReachCandidate;

// An object's range record (its query 72 answer, loaded data): how far off
// she may be, the heights between which it lies above her, the half-angle
// of the cone about her facing, a byte that, when set, takes the object into
// her frame first, and the heading that frame is turned by.
struct ReachRangeRecord {
    float reach;
    float low;
    float high;
    float coneDegrees;
    Ptr32<const uint8_t> useFrame;
    float headingOffsetDegrees;
};
static_assert(sizeof(ReachRangeRecord) == 24);

// Which side of the notice's object she stands nearest within the record's
// reach cone: the segment's frame turns the four points at extent along +x,
// -x, +y, -y about the object (sides 1 to 4); 0 when she is out of reach,
// outside its heights or not facing it. The notice keeps the last distance
// measured.
int32_t PLAYER_GetSideOfObject(const ReachRangeRecord* box, ReachCandidate* notice, int32_t segment, float extent);
