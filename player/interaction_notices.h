#pragma once
#include <cstdint>

#include "objects/interaction_record.h"

struct ReachCandidate;

// Which side of the notice's object she stands nearest within the record's
// reach cone: the segment's frame turns the four points at extent along +x,
// -x, +y, -y about the object (sides 1 to 4); 0 when she is out of reach,
// outside its heights or not facing it. The notice keeps the last distance
// measured.
int32_t PLAYER_GetSideOfObject(const ReachRangeRecord* box, ReachCandidate* notice, int32_t segment, float extent);
