#pragma once
#include <cstdint>

#include "core/math/vector.h"
#include "world/instance/instance.h"

// The player machine's timed pushes: a hit sent from a source instance to a
// target once per frame for a duration, each frame's force scaled by the
// share of the frame that is left. Eight slots; the machine clears them when
// it is made and advances them once per step.
constexpr int32_t kTimedImpulseSlots = 8;

struct TimedImpulse {
    // Fills the slot: the point, a world point, is kept in the source's body
    // frame when the source has a physics body (and then follows the body).
    TimedImpulse* Set(int32_t kind, Instance* source, Instance* target, const Vector& point, const Vector& force,
                      float duration);

    uint8_t active;
    int32_t kind;  // the hit code sent
    InstanceRef source;
    InstanceRef target;
    uint8_t localPoint;  // the point is in the source body's frame
    Vector point;
    Vector force;
    float duration;   // frames
    float remaining;  // frames
};

void PLAYER_ClearTimedImpulses(TimedImpulse* list);
// Copies the record into the first free slot and answers its index, or
// kTimedImpulseSlots (nothing copied) when all are in use.
int32_t PLAYER_AddTimedImpulse(TimedImpulse* list, const TimedImpulse& record);
// One frame of every active slot at the game's frame time; the frame that
// uses up the slot's time sends the share left and frees it. A slot whose
// source or target is gone, or whose body-local point lost its body, is
// freed without a hit. In a frame of time 0 nothing is sent.
void PLAYER_UpdateTimedImpulses(TimedImpulse* list);
