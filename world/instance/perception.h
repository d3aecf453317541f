#pragma once
#include <cstdint>

#include "core/math/matrix.h"
#include "core/math/vector.h"
#include "core/memory/ptr32.h"

struct Instance;

// What instances that sense others learn each frame, by messages: 0x200000
// first, then 0x200001 with a perception record for every target within
// their sense range whose kind shares a bit with their sense mask, then
// 0x20000D. A sense mask of exactly 1 limits a perceiver to the player.

// The payload of 0x200001 (48 bytes).
struct PerceptionRecord {
    Vector localDirection;  // the target relative to the perceiver, in its eye frame
    Vector targetPosition;
    Ptr32<Instance> target;
    float distance;
    float horizontalDistance;  // from x and y
    float heightDifference;    // target z minus perceiver z
};
static_assert(sizeof(PerceptionRecord) == 48);


// Once per frame.
void INSTANCE_PerceptionPass();
// Whether the point lies closer than the perceiver's sense range; fills the
// record when it does. inverse is the transposed rotation of its eye.
bool INSTANCE_InRange(const Instance* perceiver, Instance* target, const Vector& position, PerceptionRecord* out,
                      const Matrix& inverse);
