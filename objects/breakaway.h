#pragma once
#include <cstddef>
#include <cstdint>

#include "core/math/vector.h"
#include "core/memory/ptr32.h"
#include "objects/part_sets.h"
#include "objects/physical_objects.h"
#include "objects/physob_services.h"

struct BodySettings;
struct GameTracker;
struct HitPayload;
struct Instance;
struct MessagePair;
struct ObjectData;
struct PhysicsJoint;
class SectionBounds;

// Family 30: an object of parts that stays one rigid body until a break
// rule fires, then comes apart into its parts (a part set), each with a
// body, fading and damage of its own. It may hang from the world by a fixed
// joint that the first breaking rule drops. Rules fire from hits that pass
// a trigger's filter, from strong pushes and contacts, or from a script; a
// rule breaks the object at once, breaks it with a blast, or lights a fuse
// while the parts shake.
constexpr int16_t kFamilyBreakaway = 30;

struct BreakRule {
    uint16_t id;  // message 0x80004f
    int16_t kind;
    uint8_t breakAnim;  // looped once broken; 255 none
    uint8_t fuseAnim;   // once when the fuse is lit; 255 none
    uint8_t unread6[2];
    uint8_t flags;
    uint8_t unread9[3];
    float falloff;
    float strength;
    int32_t halfSize;
    int32_t segment;  // the blast centre's segment when positive
    int32_t fuseFrames;
    float shakeAmplitude[3];
    float shakeFrequency[3];
    int32_t touchLimit;
};
static_assert(sizeof(BreakRule) == 60);
static_assert(offsetof(BreakRule, falloff) == 12);
static_assert(offsetof(BreakRule, shakeAmplitude) == 32);
static_assert(offsetof(BreakRule, touchLimit) == 56);

// Rule kinds and flags.
constexpr int16_t kRuleBreak = 0, kRuleBlast = 1, kRuleFusedBreak = 2, kRuleFusedBlast = 3;
constexpr uint8_t kRuleBlastModeMask = 0x3;
constexpr uint8_t kRuleBlastAtHit = 0x4;
constexpr uint8_t kRuleForgetTargets = 0x8;
constexpr uint8_t kRuleForgetMarkup = 0x10;
constexpr uint8_t kRuleSolidParts = 0x20;
constexpr uint8_t kRuleTouchFuse = 0x40;

// The first 20 bytes are a damage filter, the first 12 a break condition.
struct BreakTrigger {
    uint32_t flags;  // 0x400 also marks the contact trigger
    float limitA;
    float limitB;  // also the contact impulse limit
    uint32_t kindCount;
    Ptr32<int32_t> kinds;
    Ptr32<const BreakRule> rule;
};
static_assert(sizeof(BreakTrigger) == 24);
constexpr uint32_t kTriggerContact = 0x400;

struct BreakawayData {
    PhysObData common;
    Ptr32<const BodySettings> body;  // of the whole
    uint16_t hits;                   // before the hit rule fires
    uint8_t hangs;                   // bit 0: fixed to the world
    uint8_t unread15;
    Ptr32<const PartDescriptor> parts;
    int32_t partCount;
    int32_t handleRadius;
    float handleValue;
    uint32_t triggerCount;
    Ptr32<const BreakTrigger> triggers;
};
static_assert(sizeof(BreakawayData) == 40);
static_assert(offsetof(BreakawayData, hits) == 12);
static_assert(offsetof(BreakawayData, parts) == 16);
static_assert(offsetof(BreakawayData, triggers) == 36);

// Record flags.
constexpr uint32_t kBreakFuseLit = 0x4;
constexpr uint32_t kBreakAnimPlaying = 0x8;
constexpr uint32_t kBreakBroken = 0x10;
constexpr uint32_t kBreakTouched = 0x20;
constexpr uint32_t kBreakOffTargets = 0x40;
constexpr uint32_t kBreakOffMarkup = 0x80;
constexpr uint32_t kBreakUnbreakable = 0x100;

struct BreakawayRecord {
    PhysObHeader header;
    PartSet parts;
    float keptVector[4];
    uint16_t hitsLeft;
    PhysObHitRecord hit;  // spare: the struck part, or -1
    uint32_t flags;
    uint32_t fuseDeadline;  // game milliseconds
    const BreakRule* rule;  // of the lit fuse
    float touchTime;
    Vector origin;
    Vector pendingPosition;
    const BreakRule* pendingRule;
    PhysicsJoint* worldJoint;
    bool partsGoneSaid;  // the trace line once the last part has faded
};

// The saved record (query 23, message 0x100007): 52 bytes and 32 a part.
// +24 holds the offset of the part entries, never an address.
struct BreakawaySave {
    uint32_t headerFlags;
    uint32_t fuseDeadline;
    int32_t ruleTrigger;  // -1 none
    float keptVector[3];
    uint32_t partsOffset;
    uint16_t hitsLeft;
    uint8_t zero30[2];
    PhysObHitRecord hit;
    uint32_t flags;
    float touchTime;
};
static_assert(sizeof(BreakawaySave) == 52);
static_assert(offsetof(BreakawaySave, partsOffset) == 24);
static_assert(offsetof(BreakawaySave, hit) == 32);

struct BreakawaySavePart {
    float position[3];  // minus the record's origin
    float orientation[4];
    uint8_t flags;
    uint8_t zero29[3];
};
static_assert(sizeof(BreakawaySavePart) == 32);
constexpr uint8_t kSavedPartAsleep = 0x2;
constexpr uint8_t kSavedPartMissing = 0x4;

// The part a broken object follows: set elsewhere, negative (the first
// existing part) by default.
extern int32_t g_breakawayFollowIndex;

const BreakawayData* PHYSOB_BreakawayData(const Instance* instance);
BreakawayRecord* PHYSOB_Breakaway(const Instance* instance);

void PHYSOB_BreakawayInit(Instance* instance, GameTracker* tracker);
void PHYSOB_BreakawayCreateParts(Instance* instance);
void PHYSOB_BreakawayFreeParts(Instance* instance);
void PHYSOB_BreakawayBuildBody(Instance* instance);
void PHYSOB_BreakawayJointRemoved(void* user, PhysicsJoint* joint);
uint64_t PHYSOB_QueryBreakaway(Instance* instance, uint32_t code);
MessagePair* PHYSOB_BreakawayState(Instance* instance, MessagePair* message);
void PHYSOB_BreakawayScheduleRule(const Vector& position, const BreakRule* rule, Instance* instance);
void PHYSOB_BreakawayCheckContacts(Instance* instance, const uint8_t* contacts, uint32_t count,
                                   const BreakTrigger* trigger);
void PHYSOB_BreakawayApplyRule(const BreakRule* rule, const Vector& position, Instance* instance, bool fuseFired);
void PHYSOB_BreakawayShatter(const BreakRule* rule, Instance* instance);
void PHYSOB_BreakawayBlast(Instance* instance, const BreakRule* rule, const Vector& hitPosition);
void PHYSOB_BreakawayForget(const BreakRule* rule, Instance* instance);
void PHYSOB_BreakawayProcess(Instance* instance, GameTracker* tracker);
void PHYSOB_BreakawayRestore(Instance* instance, const uint8_t* save, uint32_t size);
// The first trigger whose filter the hit passes, and the first whose
// condition the push event (0x800083's scratch record) meets; null none.
const BreakTrigger* PHYSOB_FindPassingTrigger(const BreakawayData* data, const HitPayload* hit);
const BreakTrigger* PHYSOB_FindFlaggedTrigger(const BreakawayData* data, const uint8_t* event);

// The bytes a save of the object takes.
uint32_t PHYSOB_BreakawaySaveSize(int32_t parts);

// The load check of a family-30 block.
void PHYSOB_CheckBreakawayData(const SectionBounds& bounds, const ObjectData* object, const BreakawayData* data);
