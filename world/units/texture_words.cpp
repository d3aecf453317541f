/*
 * Each check walks its list by the same steps as the matching visitor template, proving every
 * count, entry and node before it is read, so that the visitors can later follow the same lists
 * with no limits of their own.
 */
#include "world/units/texture_words.h"

#include "core/resources/section_bounds.h"

void TEXWORDS_CheckGrouped(const SectionBounds& bounds, uint32_t* list, const char* field) {
    if (!bounds.Record(list, field, true)) return;
    const uint32_t groups = *list++;
    for (uint32_t g = 0; g < groups; ++g) {
        // The next count's place depends on this one, so each count is checked before it is read:
        // a group of 3 words puts the next count 4 words further on.
        const uint32_t words = *bounds.Record(list, field, false);
        bounds.Array(list + 1, words, field);
        list += 1 + words;
    }
}

void TEXWORDS_CheckModelNodes(const SectionBounds& bounds, ModelTextureNode* nodes, const char* field) {
    for (ModelTextureNode* node = nodes; bounds.Record(node, field, true) && node->tag != 0; ++node) {
    }
}

void TEXWORDS_CheckGroupList(const SectionBounds& bounds, uint32_t* list, const char* field) {
    if (!bounds.Record(list, field, true)) return;
    bounds.Array(reinterpret_cast<GroupTextureEntry*>(list + 1), *list, field);
}

void TEXWORDS_CheckTerrainRecords(const SectionBounds& bounds, TerrainTextureRecord* records, int32_t count,
                                  const char* field) {
    bounds.Array(records, count, field);
    for (int32_t r = 0; r < count; ++r) {
        for (int c = 0; c < 3; ++c) {
            if (c == 2 && !records[r].chains[1]) break;
            for (TerrainTextureNode* node = records[r].chains[c]; bounds.Record(node, field, true) && node->first != 0;
                 ++node) {
            }
        }
    }
}
