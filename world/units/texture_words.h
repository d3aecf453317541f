#pragma once
#include <cstddef>
#include <cstdint>

#include "core/memory/ptr32.h"

class SectionBounds;

// Where loaded objects and units keep their texture words: 32-bit words whose
// low 13 bits name a texture id (0: none) and whose high bits belong to the
// data's owner. Once the data has loaded, each word is remapped to the slot
// that holds the texture (render/port/texture_slots.h).

// A grouped list: a 32-bit group count, then per group a 32-bit word count k
// and k texture words.

// A model's node chain: 16-byte nodes, a tag of 0 ending it.
struct ModelTextureNode {
    uint16_t tag;  // 0
    uint8_t spare2[2];
    uint32_t word;  // 4
    uint8_t spare8[8];
};
static_assert(sizeof(ModelTextureNode) == 16);
static_assert(offsetof(ModelTextureNode, word) == 4);

// A geometry group's texture list: a count, then that many 20-byte entries,
// each starting with its texture word.
struct GroupTextureEntry {
    uint32_t word;
    uint8_t spare4[16];
};
static_assert(sizeof(GroupTextureEntry) == 20);

// A node of a unit's texture chains: 24 bytes, a first word of 0 ending it.
struct TerrainTextureNode {
    uint32_t first;  // 0
    uint8_t spare4[8];
    uint32_t word;  // 12
    uint8_t spare16[8];
};
static_assert(sizeof(TerrainTextureNode) == 24);
static_assert(offsetof(TerrainTextureNode, word) == 12);

// A unit's texture record (96 bytes): three node chains; the third counts
// only when the second is there.
struct TerrainTextureRecord {
    uint8_t spare0[48];
    Ptr32<TerrainTextureNode> chains[3];  // 48, 52, 56
    uint8_t spare60[36];
};
static_assert(sizeof(TerrainTextureRecord) == 96);
static_assert(offsetof(TerrainTextureRecord, chains) == 48);

// Checks of the lists as they load: every count, entry and node must lie in
// the file's sections, and chains must end there.
void TEXWORDS_CheckGrouped(const SectionBounds& bounds, uint32_t* list, const char* field);
void TEXWORDS_CheckModelNodes(const SectionBounds& bounds, ModelTextureNode* nodes, const char* field);
void TEXWORDS_CheckGroupList(const SectionBounds& bounds, uint32_t* list, const char* field);
void TEXWORDS_CheckTerrainRecords(const SectionBounds& bounds, TerrainTextureRecord* records, int32_t count,
                                  const char* field);

// The texture words of checked lists, each handed to the visitor by address.
template <class Visit>
void TEXWORDS_VisitGrouped(uint32_t* list, Visit visit) {
    if (!list) return;
    const uint32_t groups = *list++;
    for (uint32_t g = 0; g < groups; ++g) {
        const uint32_t words = *list++;
        for (uint32_t w = 0; w < words; ++w) visit(list++);
    }
}
template <class Visit>
void TEXWORDS_VisitModelNodes(ModelTextureNode* node, Visit visit) {
    for (; node && node->tag != 0; ++node) visit(&node->word);
}
template <class Visit>
void TEXWORDS_VisitGroupList(uint32_t* list, Visit visit) {
    if (!list) return;
    GroupTextureEntry* entries = reinterpret_cast<GroupTextureEntry*>(list + 1);
    for (uint32_t i = 0; i < *list; ++i) visit(&entries[i].word);
}
template <class Visit>
void TEXWORDS_VisitTerrainRecords(TerrainTextureRecord* records, int32_t count, Visit visit) {
    for (int32_t r = 0; r < count; ++r) {
        for (int c = 0; c < 3; ++c) {
            if (c == 2 && !records[r].chains[1]) break;
            for (TerrainTextureNode* node = records[r].chains[c]; node && node->first != 0; ++node) visit(&node->word);
        }
    }
}
