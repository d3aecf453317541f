#pragma once
#include <cstddef>
#include <cstdint>

#include "core/memory/ptr32.h"
#include "objects/physical_objects.h"
#include "objects/physob_services.h"

struct BodySettings;
struct GameTracker;
struct Instance;
struct MessagePair;
class SectionBounds;

// Family 32: a loose prop that physics alone moves. It falls, tumbles and
// can be pushed; scripts may push it, set its velocity, wake or freeze it,
// hide it and move it. It has no process of its own.
constexpr int16_t kFamilyFreeProp = 32;

struct PropData {
    PhysObData common;
    Ptr32<const BodySettings> body;  // null: no body
};
static_assert(sizeof(PropData) == 12);
static_assert(offsetof(PropData, body) == 8);

struct PropRecord {
    PhysObHeader header;
    PhysObHitRecord hit;
};

void PHYSOB_PropInit(Instance* instance, GameTracker* tracker);
MessagePair* PHYSOB_PropState(Instance* instance, MessagePair* message);
uint64_t PHYSOB_PropQuery(Instance* instance, uint32_t code);
// The data block's body description lies whole in the file.
void PHYSOB_CheckPropData(const SectionBounds& bounds, const PropData* data);
