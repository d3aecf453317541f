#pragma once
#include <cstddef>
#include <cstdint>

#include "fx/textured_strip.h"
#include "objects/physical_objects.h"

struct PhysicsJoint;
class SectionBounds;

// Family 36: two objects made of parts, joined by a rope over two fixed
// points, so that lowering one raises the other; each end may also hang on
// a rope of its own. The pulley owns its joints and draws its two strips;
// it has no body.

// The placement's extra record (intro kind 16 or any kind the pulley is
// placed with), offsets from the start of the payload.
struct PulleyPlacement {
    uint8_t modelSettings[28];
    uint16_t fixedIntroA;  // 28: the placement whose position is fixed point A
    uint16_t objectIntroA;  // 30
    uint8_t partA;          // 32: 255 = part 0
    uint8_t segmentA;       // 33: the anchor's segment
    uint16_t fixedIntroB;   // 34
    uint16_t objectIntroB;  // 36
    uint8_t partB;          // 38
    uint8_t segmentB;       // 39
    float endLengthA;       // 40: > 0, end A also hangs on a rope this long
    float endLengthB;       // 44
    float ratio;            // 48: the weight of end A's length in the total
    uint32_t flags;         // 52: kPulleyJointsActive
    StripSettings strip;    // 56: how the two strips are drawn
};
static_assert(offsetof(PulleyPlacement, fixedIntroA) == 28);
static_assert(offsetof(PulleyPlacement, endLengthA) == 40);
static_assert(offsetof(PulleyPlacement, flags) == 52);
static_assert(offsetof(PulleyPlacement, strip) == 56);
constexpr uint32_t kPulleyJointsActive = 0x1;
constexpr uint32_t kPulleyPlacementSize = sizeof(PulleyPlacement);

// The data block: the strips' default drawing settings from +8.
struct PulleyData {
    PhysObData head;
    StripSettings strip;  // 8
};
static_assert(offsetof(PulleyData, strip) == 8);

constexpr int16_t kFamilyPulley = 36;

void PHYSOB_PulleyInit(Instance* instance, GameTracker* tracker);
void PHYSOB_PulleyProcess(Instance* instance, GameTracker* tracker);
uint64_t PHYSOB_QueryPulley(Instance* instance, uint32_t code);
MessagePair* PHYSOB_PulleyState(Instance* instance, MessagePair* message);
// The joints, once both objects live; a missing object is awaited, a part
// without a body (or outside the object's parts) removes the pulley.
void PHYSOB_PulleyBuildJoints(Instance* instance);
// A joint the world dropped (one of its bodies went): the pulley joint's
// loss breaks the pulley for good.
void PHYSOB_PulleyJointRemoved(void* pulley, PhysicsJoint* joint);
void PHYSOB_DrawPulley(Instance* instance);
// The placement's intro data: the pulley's record lies after the model
// settings, its strip description in the file.
void PHYSOB_CheckPulleyPlacement(const SectionBounds& bounds, const uint8_t* payload);
