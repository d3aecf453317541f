#pragma once
#include <cstddef>
#include <cstdint>

#include "core/memory/ptr32.h"

// The collision primitive lists of an instance, built at birth: one header
// per model of the object, then the 8-byte primitive entries of every model.
// The attachment-point half of a header is filled by code at run time.

// One primitive, a collision item: a collision record of a model segment.
// The instance's lists hold them; the physics makes its geometries from
// them and hands them to hit and contact handlers.
struct CollisionItem {  // 8 bytes
    uint8_t enable;     // kItemEnabled, kItemHittable
    uint8_t role;       // kItemHitsTerrain, kItemCanAttack, ...
    uint8_t kind;       // kItemSphere, kItemBox, kItemModelPoint, kItemCapsule
    uint8_t segment;
    Ptr32<uint8_t> shape;  // the record: the shape, or a model point's ModelPointRecord
};
static_assert(sizeof(CollisionItem) == 8);

// Enable flags (byte 0).
constexpr uint8_t kItemEnabled = 0x01;
constexpr uint8_t kItemHittable = 0x04;
// Role flags (byte 1).
constexpr uint8_t kItemHitsTerrain = 0x02;
constexpr uint8_t kItemCanAttack = 0x04;
constexpr uint8_t kItemAttacksBoxes = 0x10;
constexpr uint8_t kItemSphereOnSphere = 0x20;
// Kinds (byte 2).
constexpr uint8_t kItemSphere = 1;
constexpr uint8_t kItemBox = 5;
constexpr uint8_t kItemModelPoint = 8;
constexpr uint8_t kItemCapsule = 10;

// A point that a child can hang on: a local offset and rotation (Euler,
// order code 21) on a segment; segment -1 makes the offset a world position.
struct AttachPoint {
    int32_t segment;
    int32_t id;
    float offset[3];
    float rotation[3];
};
static_assert(sizeof(AttachPoint) == 32);

// The record of a model point (kind kItemModelPoint): its id, and its offset
// and Euler angles (order z, y, x) on its segment.
struct ModelPointRecord {
    uint32_t word0;
    int32_t id;
    float offset[3];
    float rotation[3];
};
static_assert(sizeof(ModelPointRecord) == 32);

struct CollisionListHeader {
    Ptr32<CollisionItem> entries;
    int32_t count;
    Ptr32<AttachPoint> points;
    int32_t pointCount;
};
static_assert(sizeof(CollisionListHeader) == 16);

// The items each group of a segment's collision record gives: enable, role,
// kind.
struct CollisionGroupKind {
    uint8_t enable, role, kind;
};
inline constexpr CollisionGroupKind kCollisionGroupKinds[4] = {{47, 118, 1}, {29, 36, 5}, {129, 0, 8}, {47, 118, 10}};
