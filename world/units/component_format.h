#pragma once
#include <cstddef>
#include <cstdint>

#include "core/memory/ptr32.h"

// The component chain's data, the data block of a "mastersystem" object as it
// lies in the object's file: sequences of component units that are joined
// one behind the other as the player advances.

// Group keys or intro ids: count pairs of s16, the first of each pair the
// key.
struct ComponentKeyList {
    int32_t count;
    // int16_t pairs[2 * count] follow.
};
static_assert(sizeof(ComponentKeyList) == 4);

inline const int16_t* COMPONENT_ListPairs(const ComponentKeyList* list) {
    return reinterpret_cast<const int16_t*>(list + 1);
}

// One component: its unit, the group keys it enables and the intro ids it
// keeps from being born, each with alternative lists of which one is drawn.
struct ChainComponent {  // 40 bytes
    Ptr32<char> unitName;
    Ptr32<ComponentKeyList> groups;                    // 4
    Ptr32<Ptr32<ComponentKeyList>> groupAlternatives;  // 8
    int32_t groupAlternativeCount;                     // 12
    Ptr32<ComponentKeyList> intros;                    // 16
    Ptr32<Ptr32<ComponentKeyList>> introAlternatives;  // 20
    int32_t introAlternativeCount;                     // 24
    int32_t lastSequence;                              // 28: written as it is reached
    uint8_t spare32[8];
};
static_assert(sizeof(ChainComponent) == 40);
static_assert(offsetof(ChainComponent, intros) == 16);
static_assert(offsetof(ChainComponent, lastSequence) == 28);

struct ChainSequence {  // 28 bytes
    char name[16];
    int16_t next;      // 16: the sequence that follows; -1 the next in the table
    int16_t previous;  // 18: the one played before it, written as it is reached
    int16_t length;    // 20
    uint8_t spare22[2];
    Ptr32<int16_t> components;  // 24: length component indices
};
static_assert(sizeof(ChainSequence) == 28);
static_assert(offsetof(ChainSequence, components) == 24);

struct ChainData {
    Ptr32<char> name;
    int32_t firstSequence;             // 4
    int32_t sequenceCount;             // 8
    Ptr32<ChainSequence> sequences;    // 12
    Ptr32<ChainComponent> components;  // 16
    int32_t componentCount;            // 20
};
static_assert(sizeof(ChainData) == 24);

// What a component's load carries: where to attach it and what of it to
// use. Allocated by the chain and held by the unit's slot while it loads.
constexpr int32_t kComponentListCapacity = 64;

struct ComponentPlacement {
    int32_t attachTo;    // unit id, 0: none
    int32_t besideUnit;  // a preloaded component goes beside this unit
    uint8_t attachNow;   // 1 attach now, 0 preload
    uint8_t placePlayer;
    int16_t groupKeys[kComponentListCapacity];  // the groups enabled; the others are disabled
    uint32_t groupKeyCount;
    int16_t introIds[kComponentListCapacity];  // placements not to be born
    uint32_t introIdCount;
};
