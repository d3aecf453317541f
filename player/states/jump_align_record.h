#pragma once
#include <cstdint>

#include "anim/anim_natives.h"
#include "core/math/vector.h"

// The record a jump or fall toward a grab target hands her base section:
// the planned flight, for the section's graph to fit the jump's animations
// to. The graph records the jump's request list into it first. Until the
// fitting is built, playing it queues nothing and the flight keeps its plan.
class JumpAlignRecord : public AnimRequestListStack {
public:
    JumpAlignRecord(const Vector& start, const Vector& velocity, float gravity, float flightTime, int32_t segment)
        : startPoint(start), launchVelocity(velocity), gravity(gravity), flightTime(flightTime), segment(segment) {}

    Vector startPoint;
    Vector launchVelocity;  // world frame
    float gravity;
    float flightTime;        // frames; 0 without a target
    float resultTime = 0.0f;  // the flight time the animation side will use
    int32_t segment;          // the segment that meets the grab point
};
