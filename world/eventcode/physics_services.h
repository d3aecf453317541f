#pragma once
#include <cstdint>

#include "core/math/vector.h"
#include "core/memory/ptr32.h"

struct Instance;

// Level code pushes physical objects: it sends them the physics message
// (0x800083 with a scratch record of kind 11: a point, an impulse, a force, a
// torque and a part instance), which the object applies to its body, and asks
// the physics for radial pushes, throws and proxies switched off and on.
//
// A direction comes from an angles record (the z axis of its Euler angles,
// turned z, y, x) or from one of the instance's attachment points (the z axis
// of its world matrix; the identity when it is missing), and is scaled by the
// amount. The forms ending in At apply the push at the position of another of
// the instance's attachment points; the Part forms name a part of the
// instance (query 317 counts them, query 318 lists them), a part index
// outside the list naming none.

struct AnglesRecord {
    Vector angles;
    Vector translation;
};
static_assert(sizeof(AnglesRecord) == 32);

// {instance, part, angles record address or point id, amount, at point}.
struct PartPushRecord {
    Ptr32<Instance> instance;
    int32_t part;
    uint32_t direction;
    int32_t amount;
    int32_t at;
};
static_assert(sizeof(PartPushRecord) == 20);

// {instance A, point a, instance B, point b, amount}.
struct PointsPushRecord {
    Ptr32<Instance> a;
    int32_t pointA;
    Ptr32<Instance> b;
    int32_t pointB;
    int32_t amount;
};
static_assert(sizeof(PointsPushRecord) == 20);

void EVENT_AddForceAlongAngles(Instance* instance, const AnglesRecord* angles, int32_t amount);
void EVENT_AddForceAlongPoint(Instance* instance, int32_t point, int32_t amount);
void EVENT_AddTorqueAlongAngles(Instance* instance, const AnglesRecord* angles, int32_t amount);
void EVENT_AddTorqueAlongPoint(Instance* instance, int32_t point, int32_t amount);
void EVENT_AddForceAlongAnglesAt(Instance* instance, const AnglesRecord* angles, int32_t amount, int32_t at);
void EVENT_AddForceAlongPointAt(Instance* instance, int32_t point, int32_t amount, int32_t at);
void EVENT_ApplyImpulseAlongAngles(Instance* instance, const AnglesRecord* angles, int32_t amount);
void EVENT_ApplyImpulseAlongPoint(Instance* instance, int32_t point, int32_t amount);
void EVENT_ApplyImpulseAlongAnglesAt(Instance* instance, const AnglesRecord* angles, int32_t amount, int32_t at);
void EVENT_ApplyImpulseAlongPointAt(Instance* instance, int32_t point, int32_t amount, int32_t at);
void EVENT_AddPartForceAlongAngles(Instance* instance, int32_t part, const AnglesRecord* angles, int32_t amount);
void EVENT_AddPartForceAlongPoint(Instance* instance, int32_t part, int32_t point, int32_t amount);
void EVENT_AddPartTorqueAlongAngles(Instance* instance, int32_t part, const AnglesRecord* angles, int32_t amount);
void EVENT_AddPartTorqueAlongPoint(Instance* instance, int32_t part, int32_t point, int32_t amount);
void EVENT_AddPartForceAlongAnglesAt(const PartPushRecord* record);
void EVENT_AddPartForceAlongPointAt(const PartPushRecord* record);
// The scaled direction goes as the point alone.
void EVENT_SendPartPointAlongAngles(Instance* instance, int32_t part, const AnglesRecord* angles, int32_t amount);
void EVENT_SendPartPointAlongPoint(Instance* instance, int32_t part, int32_t point, int32_t amount);
void EVENT_ApplyPartImpulseAlongAnglesAt(const PartPushRecord* record);
void EVENT_ApplyPartImpulseAlongPointAt(const PartPushRecord* record);
// A force on A along the unit direction from A's point a to B's point b,
// applied at A's point; nothing when the points coincide.
void EVENT_AddForceBetweenPoints(const PointsPushRecord* record);

// A radial push of strength a and range b around the instance.
void EVENT_ApplyImpulseAt(Instance* instance, int32_t a, int32_t b);
// The instance's body (else its first part's) thrown from above the player.
void EVENT_ThrowFromPlayer(Instance* instance, int32_t speed);
// The instance's character proxy suspended (value 0 or less) or resumed.
void EVENT_SetProxyActive(Instance* instance, int32_t value);
