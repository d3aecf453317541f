/*
 * Finds the player's blend graph inside a loaded data block, and checks the graph and the obstacle
 * table against the bounds of their section. A lookup goes from the block to a cell, from the cell
 * to the array and from there to a record, copying nothing but addresses. The lookups test for
 * null and for the index only, so they rely on the two check functions having passed the block
 * first.
 */
#include "player/blend/blend_graph.h"

#include <cstring>

#include "core/resources/section_bounds.h"

namespace {

using RecordArray = Ptr32<BlendRecord>;
using RecordCell = Ptr32<RecordArray>;

// Copies the word out, so offset needs no alignment and the bytes are not read through a pointer
// of another type.
uint32_t ReadWord(const uint8_t* block, uint32_t offset) {
    uint32_t v;
    memcpy(&v, block + offset, sizeof v);
    return v;
}

const RecordCell* CellOf(const uint8_t* block) {
    return reinterpret_cast<const RecordCell*>(static_cast<uintptr_t>(ReadWord(block, kBlendGraphCellOffset)));
}

// A negative index passes, as it names no target. With 10 records, 9 passes and 10 fails.
void CheckTransition(const SectionBounds& bounds, const BlendTransition* t, int32_t count) {
    bounds.Record(t, "blend transition", false);
    if (t->index >= count) bounds.Fail("blend transition", "names a record beyond the graph's count");
}

void CheckRecord(const SectionBounds& bounds, const BlendRecord* record, int32_t count, int32_t animCount) {
    bounds.Record(record, "blend record", false);
    if (record->set < 0 || record->set >= kBlendSetCount) bounds.Fail("blend record", "has a set outside 0 to 36");
    if (record->turnMode < 0 || record->turnMode >= kBlendTurnModeCount)
        bounds.Fail("blend record", "has a turn mode outside 0 to 15");
    // Negative means no animation and passes here.
    if (record->animation >= animCount) bounds.Fail("blend record", "names an animation entry beyond the table");
    if (const PlayerProxyShape* shape = record->shape.Get()) bounds.Bytes(shape, kBlendShapeRecordSize, 4, "blend record shape");
    const uint32_t* list = reinterpret_cast<const uint32_t*>(record->Transitions());
    // The list's end is established before an entry of it is followed.
    const uint32_t n = bounds.Terminated(list, "blend transition list");
    for (uint32_t i = 0; i < n; ++i) CheckTransition(bounds, record->Transitions()[i].Get(), count);
}

}  // namespace

BlendGraph PLAYER_GetBlendGraph(const uint8_t* block) {
    BlendGraph graph{nullptr, 0};
    if (!block) return graph;
    const RecordCell* cell = CellOf(block);
    if (!cell) return graph;
    graph.records = cell->Get();
    // Without an array the count is forced to 0, whatever the block says, so a loop over the graph
    // does nothing.
    graph.count = graph.records ? int32_t(ReadWord(block, kBlendGraphCountOffset)) : 0;
    return graph;
}

const BlendRecord* BLEND_RecordAt(const BlendGraph& graph, int32_t index) {
    if (!graph.records || index < 0 || index >= graph.count) return nullptr;
    return graph.records[index].Get();
}

void PLAYER_CheckBlendGraph(const SectionBounds& bounds, const uint8_t* block, int32_t animCount) {
    const RecordCell* cell = bounds.Record(CellOf(block), "blend graph cell", true);
    // A block without a cell has no graph, and its count is not looked at.
    if (!cell) return;
    const int32_t count = int32_t(ReadWord(block, kBlendGraphCountOffset));
    if (count < 0) bounds.Fail("blend graph", "has a negative record count");
    const RecordArray* records = cell->Get();
    if (!records) {
        // An absent array is accepted only together with a count of 0.
        if (count != 0) bounds.Fail("blend graph", "has records but no array");
        return;
    }
    bounds.Array(records, count, "blend graph");
    for (int32_t i = 0; i < count; ++i)
        if (const BlendRecord* record = records[i].Get()) CheckRecord(bounds, record, count, animCount);
}

void PLAYER_CheckObstacleTable(const SectionBounds& bounds, const uint8_t* block) {
    const int32_t count = int32_t(ReadWord(block, 1568));
    const auto* table = reinterpret_cast<const Ptr32<ObstacleRecord>*>(static_cast<uintptr_t>(ReadWord(block, 1572)));
    if (count < 0) bounds.Fail("obstacle records", "have a negative count");
    // With no records the table address is not looked at, so it may hold anything.
    if (count == 0) return;
    bounds.Array(table, count, "obstacle records");
    for (int32_t i = 0; i < count; ++i) bounds.Record(table[i].Get(), "obstacle record", false);
}
