#pragma once
#include <cstdint>
#include <utility>
#include <vector>

class SectionBuilder;

// Writers of physical objects' data: the data block every family reads
// first, and the entries of an object's event table (an ObjectDesc's
// filledRecords).

// The data block: family id, the 0xB00B mark (or another, to test a bad
// one), the interaction flag word, then the family's own bytes.
struct KitPhysObData {
    int16_t family = 4;
    uint16_t magic = 0xB00B;
    uint16_t interactionFlags = 0;
    std::vector<uint8_t> familyBytes;
};
std::vector<uint8_t> PHYSOBKIT_DataBlock(const KitPhysObData& data);
std::vector<uint8_t> PHYSOBKIT_DataBlock(int16_t family);
// Lays the block into an object's section; answers its offset (for
// ObjectDesc::dataBlock).
uint32_t PHYSOBKIT_PutDataBlock(SectionBuilder& b, const std::vector<uint8_t>& block);

// A body description (the physics' body settings, 56 bytes) that a data
// block points at.
struct KitBody {
    float bounce = 0.3f, friction = 0.5f, linearDamping = 0.0f, angularDamping = 0.0f;
    float sleepSpeed = 0.0f, sleepSpin = 0.0f;
    int32_t dominance = 0;
    int32_t surface = 0;
    float impactSpeed = 0.0f;
    uint32_t flags = 0;
};
// Lays a body description; answers its offset.
uint32_t PHYSOBKIT_PutBody(SectionBuilder& b, const KitBody& body);
// Lays the block as PHYSOBKIT_PutDataBlock does, with a body description
// behind it for each (slot, body): the block's word at slot points at it.
uint32_t PHYSOBKIT_PutDataBlockWithBodies(SectionBuilder& b, const std::vector<uint8_t>& block,
                                          const std::vector<std::pair<uint32_t, KitBody>>& bodies);

// One event entry: id, kind (0 sound, 1 effect command, 2 typed record),
// sub-code, variant bits, target layer, disabled, delay in frames and the
// payload that follows the 8-byte head (padded to whole words).
struct KitEvent {
    uint8_t id = 0;
    uint8_t kind = 2;
    uint8_t subCode = 0;
    uint8_t variant = 0;
    uint8_t layer = 0;
    bool disabled = false;
    int16_t delay = 0;
    std::vector<uint8_t> payload;
};
std::vector<uint8_t> PHYSOBKIT_EventEntry(const KitEvent& event);
// Every entry in order, ended by the table's end word.
std::vector<uint8_t> PHYSOBKIT_EventTable(const std::vector<KitEvent>& events);

// Animated props (families 6 and 37): the block with its optional fire
// config, animation sets and entries, all laid into the object's section.
struct KitAreaHit {
    uint16_t centre = 0, edge = 0, second = 0, third = 0, radius = 0;
    int16_t push = 0, edgePush = -1, angle = 0;
};
struct KitSetEntry {
    int16_t id = -1;
    uint32_t mask = 0;
    uint8_t nearMissAnim = 255;
    uint8_t anim = 255;
    uint8_t queryValue = 255;
    float threshold = 0.0f;
    float accumulatedThreshold = 0.0f;
    int32_t next = -1;  // index of a set, -1 none
    bool hasAreaHit = false;
    KitAreaHit areaHit;
    std::vector<uint32_t> keys;
};
struct KitAnimSet {
    int16_t id = -1;
    uint16_t flags = 0;
    uint8_t model = 0;
    uint8_t anim = 255;
    uint32_t interactionA = 0, interactionB = 0;
    std::vector<int32_t> parts;
    std::vector<int32_t> entries;  // indices into the entry list
};
struct KitFire {
    int16_t flags = 0;
    float fuel = 0, burnRate = 0, spreadInterval = 0, lowThreshold = 0, damageRate = 0, radius = 0;
};
struct KitAnimatedProp {
    int16_t family = 6;
    uint16_t interactionFlags = 0;
    uint8_t playMode = 1, startAnim = 255, endAnim = 255, triggeredAnim = 255;
    std::vector<uint8_t> indexed;  // at most 8
    int32_t indexedCount = -1;     // -1: the list's size
    float moveFactor = 0.0f;
    bool hasFire = false;
    KitFire fire;
    std::vector<KitAnimSet> sets;
    std::vector<KitSetEntry> entries;
    int32_t baseSet = -1;
    int16_t matrixSegment = 0;
};
uint32_t PHYSOBKIT_PutAnimatedProp(SectionBuilder& b, const KitAnimatedProp& prop);
