#pragma once
#include <cstddef>
#include <cstdint>

#include "core/math/vector.h"
#include "core/memory/ptr32.h"
#include "objects/physical_objects.h"
#include "objects/physob_services.h"

struct AnimSet;
struct AnimSetEntry;
struct BodySettings;
struct DialogueRecord;
struct FlammableConfig;
struct PartMaskList;
class SectionBounds;

// Animated props. Family 37 plays an animation in a mode from its data, a
// triggered animation on request and then an end animation, and may remove
// itself when its animation ends; family 6 adds optional parts, each named
// by a field of its data: a body, a fire, a dialogue speaker, random part
// masks and animation sets.

struct AnimatedPropData {  // family 37 reads the first 12 bytes
    PhysObData head;
    uint8_t playMode;       // 8: 3 also removes the prop when an animation ends
    uint8_t startAnim;      // 9: 255 none
    uint8_t endAnim;        // 10: once after a triggered animation
    uint8_t triggeredAnim;  // 11: message 0x80007e
    int32_t indexedCount;   // 12: 0 to 8, message 0x80008e
    uint8_t indexed[8];     // 16
    float moveFactor;       // 24: animation speed from movement while attached
    Ptr32<BodySettings> body;        // 28
    Ptr32<FlammableConfig> fire;     // 32
    Ptr32<DialogueRecord> speaker;   // 36
    Ptr32<PartMaskList> partMasks;   // 40
    Ptr32<AnimSet> baseSet;          // 44
    Ptr32<AnimSet> setList;          // 48: query 231
    Ptr32<AnimSetEntry> entryList;   // 52: query 232
    int16_t matrixSegment;           // 56: query 11 (0 default, negative none)
    uint8_t spare58[2];
};
static_assert(sizeof(AnimatedPropData) == 60);
static_assert(offsetof(AnimatedPropData, moveFactor) == 24);
static_assert(offsetof(AnimatedPropData, entryList) == 52);
static_assert(offsetof(AnimatedPropData, matrixSegment) == 56);
constexpr uint32_t kPlainPropDataSize = 12;
constexpr int32_t kMaxIndexedAnims = 8;

constexpr int16_t kFamilyAnimatedProp = 6;
constexpr int16_t kFamilyPlainProp = 37;

// The dispatch rows' handlers.
void PHYSOB_AnimatedPropInit(Instance* instance, GameTracker* tracker);
void PHYSOB_AnimatedPropProcess(Instance* instance, GameTracker* tracker);
uint64_t PHYSOB_AnimatedPropQuery(Instance* instance, uint32_t code);
MessagePair* PHYSOB_AnimatedPropState(Instance* instance, MessagePair* message);
void PHYSOB_PlainPropInit(Instance* instance, GameTracker* tracker);
void PHYSOB_PlainPropProcess(Instance* instance, GameTracker* tracker);
uint64_t PHYSOB_PlainPropQuery(Instance* instance, uint32_t code);
MessagePair* PHYSOB_PlainPropState(Instance* instance, MessagePair* message);
// Intro kind 14: the model settings, then the part mask the payload's
// pointer at +24 names.
void PHYSOB_ApplyIntroPartMask(Instance* instance, void* data);
// The loader's check of a family-6 block: the indexed count and everything
// its pointers reach.
void PHYSOB_CheckAnimatedPropData(const SectionBounds& bounds, const AnimatedPropData* data);

// Messages.
