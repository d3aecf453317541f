#pragma once
#include <cstdint>

#include "core/math/vector.h"

// Questions asked of the AI's proximity set.

// Whether an object of the set lies in the upright cylinder of that radius
// and height standing on the point.
bool AI_ProximityOccupied(const Vector& point, float radius, float height);
struct ProximityMembershipJob;
struct Instance;
// The enemy's query of the objects around it: the player and the active
// enemies within the radius of its position, one at a time, then null.
void AI_SetProximityQueryRadius(ProximityMembershipJob* membership, float radius);
Instance* AI_NextProximityObject(ProximityMembershipJob* membership);
// Posts the message to every enemy but the sender; the data is a record in
// the message ring or null.
void AI_BroadcastMessage(Instance* sender, uint32_t id, const void* data);
// Tests give the set the positions of its objects; null empties it.
void AI_ScriptProximity(const Vector* positions, int32_t count);
