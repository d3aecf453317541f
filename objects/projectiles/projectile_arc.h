#pragma once
#include <cstdint>

#include "core/math/vector.h"
#include "world/instance/instance.h"

struct MessagePair;

// Arc projectiles (kind 2): a crescent band sweeping forward from its
// origin, its middle leading and its ends trailing on a parabola, widening
// over the first part of its range; every instance inside it is struck
// once while it is among the last 16 struck.

constexpr int32_t kArcHitSlots = 16;
constexpr int32_t kArcEmitters = 8;
constexpr int32_t kArcPoints = kArcEmitters + 1;

// The tail of the projectile's record.
struct ProjectileArcRecord {
    int32_t hitList[kArcHitSlots];  // serial words of instances struck, 0 empty, oldest first
    Vector origin;
    Vector front;  // the middle of the crescent
    Vector launchVelocity;
    float width;
    float curvature;  // the ends trail by k (width / 2)^2
    uint8_t emitterActive[kArcEmitters];
    int32_t emitterKeys[2 * kArcEmitters];
    uint8_t stop;  // the player's throw line was blocked
    InstanceRef blockedBy;
    Vector blockOffset;  // from the blocking point to the throwing segment
    Vector blockPoint;
};

// The band one sweep tests: the fronts before and after the step, the
// widths, the curvature, the half-thickness, the offset of its centre along
// the second axis and whether it stands vertical.
struct ArcBand {
    Vector from, to;
    float fromWidth, toWidth;
    float curvature;
    float thickness;
    float centreOffset;
    bool vertical;
};

void PHYSOB_ProjArcInit(Instance* instance);
void PHYSOB_ProjArcTestThrowLine(Instance* instance, Instance* thrower);
void PHYSOB_ProjArcSetLaunchVelocity(Instance* instance, const Vector& velocity);
Vector PHYSOB_ProjArcLaunchVelocity(Instance* instance);
MessagePair* PHYSOB_ProjStateArc(Instance* instance, MessagePair* message);
// One sweep: the nine points of the crescent into points; every live
// instance inside the band struck once. False (nothing struck) without
// damage, without motion, or with a band narrower than 0.0001.
bool PHYSOB_ProjArcSweep(Instance* instance, Vector points[kArcPoints], const ArcBand& band);
// Whether the point lies inside the band (the inside test of the sweep);
// the emitter mask picks the cells that count.
bool PHYSOB_ArcContains(const ArcBand& band, const uint8_t mask[kArcEmitters], const Vector& point);
void PHYSOB_ProjArcHit(Instance* instance, Instance* struck, const Vector& point, const Vector& direction);
void PHYSOB_ProjArcClipEmitters(Instance* instance, const Vector points[kArcPoints], const Vector& motion);
void PHYSOB_ProjArcPlaceEmitters(Instance* instance, const Vector points[kArcPoints]);
