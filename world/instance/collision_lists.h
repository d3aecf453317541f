#pragma once
#include <cstddef>
#include <cstdint>

#include "core/memory/ptr32.h"

// The collision primitive lists of an instance, built at birth: one header
// per model of the object, then the 8-byte primitive entries of every model.
// The attachment-point half of a header is filled by code at run time.

// One primitive: a collision record of a model segment.
struct CollisionEntry {
    uint8_t type;  // bit 0x1 set while the primitive is enabled
    uint8_t flags;
    uint8_t kind;  // 8: a model point
    uint8_t segment;
    Ptr32<void> record;
};
static_assert(sizeof(CollisionEntry) == 8);

// A point that a child can hang on: a local offset and rotation (Euler,
// order code 21) on a segment; segment -1 makes the offset a world position.
struct AttachPoint {
    int32_t segment;
    int32_t id;
    float offset[3];
    float rotation[3];
};
static_assert(sizeof(AttachPoint) == 32);

// The record of a primitive of kind 8, a model point: its id, and its offset
// and Euler angles (order z, y, x) on its segment.
struct ModelPointRecord {
    uint32_t word0;
    int32_t id;
    float offset[3];
    float rotation[3];
};
static_assert(sizeof(ModelPointRecord) == 32);
constexpr uint8_t kPrimitiveModelPoint = 8;
constexpr uint8_t kPrimitiveEnabled = 0x1;

struct CollisionListHeader {
    Ptr32<CollisionEntry> entries;
    int32_t count;
    Ptr32<AttachPoint> points;
    int32_t pointCount;
};
static_assert(sizeof(CollisionListHeader) == 16);

// The entries each group of a segment's collision record gives: type, flags,
// kind.
struct CollisionGroupKind {
    uint8_t type, flags, kind;
};
inline constexpr CollisionGroupKind kCollisionGroupKinds[4] = {{47, 118, 1}, {29, 36, 5}, {129, 0, 8}, {47, 118, 10}};
