#pragma once
#include <cstddef>
#include <cstdint>

#include "core/math/vector.h"
#include "core/memory/ptr32.h"

// Markup records: the hand-placed ledges, edges and boxes of units (an array
// in the unit data) and of models (each model's ModelMarkup), as they lie in
// loaded data.

// A polyline: a point count, three reserved words, then the points.
struct MarkupPolyline {
    uint32_t count;
    uint32_t reserved[3];
    // Vector points[count] follow.
};
static_assert(sizeof(MarkupPolyline) == 16);

inline Vector* MARKUP_PolylinePoints(MarkupPolyline* line) {
    return reinterpret_cast<Vector*>(line + 1);
}
inline const Vector* MARKUP_PolylinePoints(const MarkupPolyline* line) {
    return reinterpret_cast<const Vector*>(line + 1);
}

struct MarkupRecord {  // 76 bytes
    uint32_t word0;
    uint32_t linkDataId;  // 4: a DTPData id, 0 for none
    uint32_t word2;
    int32_t segment;  // 12: the segment a model's record moves with; negative for none
    uint8_t spare16[24];
    uint32_t flags;                  // 40: the kind bits and others copied into the link
    int16_t ownerIntroId;            // 44: unit records of an instance; 0 for static markup and models' own
    int16_t markupId;                // 46: the id level code finds the record by
    float position[3];               // 48
    int16_t boxOffsets[6];           // 60: minimum x, y, z and maximum x, y, z from the position
    Ptr32<MarkupPolyline> polyline;  // 72, or null for a box-only record
};
static_assert(sizeof(MarkupRecord) == 76);
static_assert(offsetof(MarkupRecord, linkDataId) == 4);
static_assert(offsetof(MarkupRecord, segment) == 12);
static_assert(offsetof(MarkupRecord, flags) == 40);
static_assert(offsetof(MarkupRecord, ownerIntroId) == 44);
static_assert(offsetof(MarkupRecord, markupId) == 46);
static_assert(offsetof(MarkupRecord, position) == 48);
static_assert(offsetof(MarkupRecord, boxOffsets) == 60);
static_assert(offsetof(MarkupRecord, polyline) == 72);

// A model's markup: its records.
struct ModelMarkup {
    int32_t count;
    Ptr32<MarkupRecord> records;
};
static_assert(sizeof(ModelMarkup) == 8);

// Where a kind keeps its values: its margins {below, above, around} (three
// floats) in the general game data, and the 32-bit address of the player's
// reach record for it in her object's data block. A kind that is not one of
// a table's rows takes its default row.
namespace markup_kinds {
struct KindRow {
    uint32_t kind;
    uint32_t offset;
};
constexpr KindRow kParamRows[] = {{0x40000, 264},   {0x80000, 180},   {0x400000, 192},
                                  {0x800000, 276},  {0x1000000, 216}, {0x2000000, 204},
                                  {0x4000000, 168}, {0x8000000, 156}, {0x20000000, 252}};
constexpr uint32_t kParamDefaultOffset = 228;
constexpr uint32_t kLevelKindBits = 0x6FCC0000;
constexpr KindRow kReachRows[] = {{0x40000, 1500},   {0x80000, 1488},   {0x400000, 1480},  {0x1000000, 1496},
                                  {0x2000000, 1476}, {0x4000000, 1472}, {0x8000000, 1468}, {0x20000000, 1492}};
constexpr uint32_t kReachDefaultOffset = 1464;
constexpr uint32_t kReachKindBits = 0x6F4E2000;

template <size_t N>
constexpr uint32_t OffsetOfKind(uint32_t kind, const KindRow (&rows)[N], uint32_t fallback) {
    for (const KindRow& row : rows)
        if (kind == row.kind) return row.offset;
    return fallback;
}
}  // namespace markup_kinds

constexpr uint32_t MARKUP_LevelParamsOffset(uint32_t kindMask) {
    using namespace markup_kinds;
    return OffsetOfKind(kindMask & kLevelKindBits, kParamRows, kParamDefaultOffset);
}
constexpr uint32_t MARKUP_PlayerReachOffset(uint32_t kindMask) {
    using namespace markup_kinds;
    return OffsetOfKind(kindMask & kReachKindBits, kReachRows, kReachDefaultOffset);
}
