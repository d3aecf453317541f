#pragma once
#include <cstddef>
#include <cstdint>

#include "core/memory/ptr32.h"

struct Instance;
struct MessagePair;

// Animation sets: a reactive prop's behaviour written as data. A set gives
// the prop a model, an animation and switches, and lists entries; each
// entry waits for a class of events (use, pushes, hits, fire, signals,
// time) and, once enough of it came, plays its animation, may hit its
// surroundings and names the set that follows when the animation ends.

struct AnimSetEntry;
struct InteractionRecord;
// 28 bytes, then entryCount addresses of entries.
struct AnimSet {
    uint16_t tag;  // kAnimSetTag; the list ends at a record without it
    int16_t id;    // 0 to 31; negative ids are numbered when the player is made
    uint16_t flags;
    uint8_t model;
    uint8_t anim;  // 255 none
    Ptr32<const InteractionRecord> interactionA;  // 8: query 72, or null
    Ptr32<const InteractionRecord> interactionB;  // 12: query 72 in the player's second use mode
    int32_t partCount;      // 16: part ids to switch off
    Ptr32<int32_t> parts;   // 20
    int32_t entryCount;     // 24
};
static_assert(sizeof(AnimSet) == 28);
constexpr uint16_t kAnimSetTag = 10004;
inline const Ptr32<AnimSetEntry>* ANIMSET_Entries(const AnimSet* set) {
    return reinterpret_cast<const Ptr32<AnimSetEntry>*>(set + 1);
}
// Set flags.
constexpr uint16_t kSetFinal = 0x1;
constexpr uint16_t kSetPlayOnce = 0x2;
constexpr uint16_t kSetRemoveMarkup = 0x4;
constexpr uint16_t kSetThirdFlag = 0x8;
constexpr uint16_t kSetAnswers238 = 0x10;
constexpr uint16_t kSetDouse = 0x20;
constexpr uint16_t kSetPutOut = 0x40;
constexpr uint16_t kSetFire5 = 0x80;
constexpr uint16_t kSetFire3 = 0x100;
constexpr uint16_t kSetFire1 = 0x200;
constexpr uint16_t kSetKillOrKeep = 0x400;
constexpr uint16_t kSetClearSecondFlag = 0x800;

struct AreaHitRecord {
    uint8_t spare0[4];
    uint16_t centre, edge, second, third, radius;  // 4
    int16_t push, edgePush, angle;                  // 14: angle in degrees
};
static_assert(sizeof(AreaHitRecord) == 20);

struct AnimSetEntry {  // 36 bytes
    uint16_t tag;      // kAnimSetEntryTag
    int16_t id;
    uint32_t mask;     // 4: the event classes that trigger it
    uint8_t nearMissAnim;  // 8
    uint8_t anim;          // 9
    uint8_t queryValue;    // 10: query 146, 255 as -1
    uint8_t spare11;
    float threshold;             // 12: of a single event
    float accumulatedThreshold;  // 16: 0 or less: unused
    Ptr32<AnimSet> next;         // 20: applied when its animation ends
    Ptr32<AreaHitRecord> areaHit;  // 24
    uint32_t keyCount;             // 28
    Ptr32<uint32_t> keys;          // 32: hit kinds
};
static_assert(sizeof(AnimSetEntry) == 36);
static_assert(offsetof(AnimSetEntry, next) == 20);
constexpr uint16_t kAnimSetEntryTag = 10102;

// Event classes.
constexpr uint32_t kSetEventUse = 0x8000;
constexpr uint32_t kSetEventUseAlt = 0x4000;  // while the player's second use mode is on
constexpr uint32_t kSetEventPush = 0x2000;
constexpr uint32_t kSetEventHit = 0x1000;
constexpr uint32_t kSetEventFire = 0x800;
constexpr uint32_t kSetEventSignal = 0x20;
constexpr uint32_t kSetEventShoveKind6 = 0x10;
constexpr uint32_t kSetEventTime = 0x10000;
constexpr int32_t kAnimSetEvents = 18;
extern const uint32_t AnimSetEventMasks[kAnimSetEvents];

struct AnimSetPlayer {
    const AnimSet* baseSet;
    const AnimSet* currentSet;
    const AnimSet* pendingSet;
    uint32_t eventMask;  // of the current set's entries; 0 while an entry plays
    uint32_t activeMask;
    float value;
    float accumulators[kAnimSetEvents];
    float timeInSet;
    float hitDamage;  // of this frame
    const AnimSetEntry* chosenEntry;
    uint32_t keyBits;
    const AnimSet* list;           // query 231
    const AnimSetEntry* entryList;  // query 232
};

// Message codes the player reads.

void PHYSOB_CreateAnimSetPlayer(Instance* instance);
void PHYSOB_FreeAnimSetPlayer(Instance* instance);
void PHYSOB_StartAnimSets(Instance* instance, const AnimSet* baseSet);
void PHYSOB_ApplyAnimSet(AnimSetPlayer* player, Instance* instance, const AnimSet* set);
int32_t PHYSOB_AnimSetChooseRandom(AnimSetPlayer* player, Instance* instance, uint32_t mask);
int32_t PHYSOB_AnimSetChooseByValue(AnimSetPlayer* player, Instance* instance, uint32_t mask, float x);
int32_t PHYSOB_AnimSetChooseClosest(AnimSetPlayer* player, Instance* instance, uint32_t mask, float x,
                                    uint32_t request);
int32_t PHYSOB_AnimSetChooseByKey(AnimSetPlayer* player, Instance* instance, uint32_t kind, float x);
void PHYSOB_AnimSetPlayEntry(AnimSetPlayer* player, Instance* instance, const AnimSetEntry* entry);
void PHYSOB_AnimSetProcess(Instance* instance);
// Null when handled.
MessagePair* PHYSOB_AnimSetMessage(Instance* instance, MessagePair* message);
uint64_t PHYSOB_AnimSetQuery(Instance* instance, uint32_t code);
bool PHYSOB_AnimSetReacts(const AnimSetPlayer* player, uint32_t mask);
// The set's place in the list (0 first), or -1.
int32_t PHYSOB_AnimSetPosition(const AnimSetPlayer* player, const AnimSet* set);
