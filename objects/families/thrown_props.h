#pragma once
#include <cstddef>
#include <cstdint>

#include "core/math/vector.h"
#include "core/memory/ptr32.h"
#include "objects/physical_objects.h"
#include "objects/physob_services.h"
#include "world/instance/instance.h"
#include "world/messages/message_records.h"

// Thrown props (family 7): an object another instance holds and throws. Held
// it hangs from its holder; thrown it takes a launch velocity, may home on a
// target for a while, faces its flight or spins, and counts down its flight
// time. On its first counted contact it strikes what it met and vanishes,
// or plays its hit animation and stops until that ends. One data block
// serves several kinds of prop through its table of entries.

struct ThrownPropEntry {
    uint8_t spare0[2];
    int8_t throwAnim;  // 2: -1 none
    int8_t hitAnim;    // 3: -1 the prop vanishes when it strikes
    uint8_t spare4[4];
    float damageFactor;  // 8
    float defaultSpeed;  // 12
    int16_t reactionAngle;     // 16: degrees
    int16_t reactionStrength;  // 18: 0 or less none
    int16_t limits[7];         // 20: the first and fourth in degrees
    int16_t hitParamA;         // 34
    uint8_t hitParamB;         // 36
    int8_t hitType;            // 37
    int8_t reactionKind;       // 38
    uint8_t struckValue;       // 39: posted with 0x40046; 0 none
    Ptr32<const uint8_t> item;  // 40: laid out like a weapon's block from +96
};
static_assert(sizeof(ThrownPropEntry) == 44);
static_assert(offsetof(ThrownPropEntry, damageFactor) == 8);
static_assert(offsetof(ThrownPropEntry, limits) == 20);
static_assert(offsetof(ThrownPropEntry, hitParamA) == 34);
static_assert(offsetof(ThrownPropEntry, item) == 40);

struct ThrownPropData {
    PhysObData head;
    uint8_t spare8[4];
    Ptr32<const ThrownPropEntry> entries;  // 12
};
static_assert(sizeof(ThrownPropData) == 16);

// The flight (query 49 answers its address).
struct PropFlight {
    InstanceRef homingTarget;
    float homingTime;   // frames
    float pitchOffset;  // radians
    float speed;
    float spin[3];      // radians a frame step
    uint32_t flightFlags;  // kPropFacesFlight
    float hitAmount;
};
constexpr uint32_t kPropFacesFlight = 0x1;

struct ThrownPropRecord {
    PhysObHeader header;
    int32_t entryIndex;
    float flightTime;  // frames; 0 no limit
    PropFlight flight;
    int32_t hitParamE;
};

constexpr int16_t kFamilyThrownProp = 7;
constexpr uint32_t kPropStruck = 0x80000;
constexpr uint32_t kThrownPropEntryBytes = sizeof(ThrownPropEntry);

void PHYSOB_ThrownPropInit(Instance* instance, GameTracker* tracker);
void PHYSOB_ThrownPropProcess(Instance* instance, GameTracker* tracker);
void PHYSOB_ThrownPropCollide(Instance* instance, GameTracker* tracker);
uint64_t PHYSOB_QueryThrownProp(Instance* instance, uint32_t code);
MessagePair* PHYSOB_ThrownPropHeld(Instance* instance, MessagePair* message);
MessagePair* PHYSOB_ThrownPropFlight(Instance* instance, MessagePair* message);
void PHYSOB_ThrowProp(Instance* prop, ThrowRecord* record);
// What an engine thrower sets before the throw: the entry of the table, the
// flight time in frames (0: no limit) and the fifth parameter of its hits.
// An entry whose bytes leave the object's file is refused: entry 0, with a
// warning.
void PHYSOB_PrepareThrownProp(Instance* prop, int32_t entry, float frames, int32_t hitParamE);
const ThrownPropEntry* PHYSOB_ThrownPropEntry(const Instance* prop);

class SectionBounds;
void PHYSOB_CheckThrownPropData(const SectionBounds& bounds, const ThrownPropData* data);
