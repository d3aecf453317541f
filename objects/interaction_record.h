#pragma once
#include <cstddef>
#include <cstdint>

struct Instance;

// The reach part of an object's interaction record: how far off she may be,
// the heights between which it lies above her, the half-angle of the cone
// about her facing, a byte that, when set, takes the object into her frame
// first, how she is aligned to the object as she uses it (the kind, 0 to 4,
// and her distance from it) and the heading, in degrees, that both the frame
// and the alignment are turned by.
struct ReachRangeRecord {
    float reach;
    float low;
    float high;
    float coneDegrees;
    uint8_t useFrame;
    uint8_t alignKind;
    int16_t alignDistance;
    float headingOffsetDegrees;
};
static_assert(sizeof(ReachRangeRecord) == 24);
static_assert(offsetof(ReachRangeRecord, useFrame) == 16);
static_assert(offsetof(ReachRangeRecord, alignKind) == 17);
static_assert(offsetof(ReachRangeRecord, alignDistance) == 18);
static_assert(offsetof(ReachRangeRecord, headingOffsetDegrees) == 20);

// What query 72 answers the address of (loaded data: the lever, switch,
// two-way and turret blocks hold one, an animation set points at its own):
// the reach record, then the value the user posts back to the object as she
// works it, which also picks the paired animation's start.
struct InteractionRecord {
    ReachRangeRecord range;
    uint8_t value;  // 24
    uint8_t spare25[3];
};
static_assert(sizeof(InteractionRecord) == 28);
static_assert(offsetof(InteractionRecord, value) == 24);

// The object's query 72 answer when it lies whole and aligned inside the
// object's loaded file; null for no answer or any other address (a forged
// answer of level code, a record cut off by its section's end).
const InteractionRecord* OBJECT_GetInteractionRecord(Instance* object);
// The record's value (byte 24), 0 for an object without a record: the
// message that starts the object's use still goes (a pickup has no record).
uint8_t OBJECT_GetInteractionValue(Instance* object);
