/*
 * Lays tables into a section and links them to a data block that the caller has already reserved
 * there. Everything is addressed by section offset: a function reserves space, writes plain
 * values, then joins the pieces with Point. The graph nests deepest, from block to cell to record
 * array to records, each with its own transition list, while the other tables hang straight from a
 * slot of the block. The public functions share no state beyond the builder and the block, and
 * none depends on another having run.
 */
#include "tools/player/blend_kit.h"

#include <cstring>

#include "player/player_tuning.h"
#include "player/player_anim.h"
#include "player/player_probes.h"
#include "tools/units/section_builder.h"

namespace {

template <class T>
void PutRecord(SectionBuilder& b, uint32_t at, const T& value) {
    memcpy(b.At(at), &value, sizeof value);
}

uint32_t PutTransition(SectionBuilder& b, const KitBlendTransition& t) {
    const uint32_t at = b.Reserve(sizeof(BlendTransition), 4);
    BlendTransition r{};
    r.index = t.index;
    r.animGraphState = t.animGraphState;
    r.directionMask = t.directionMask;
    r.conditions = t.conditions;
    // The length comes from the destination array, so the kit's array must hold at least that many
    // bytes.
    memcpy(r.buttons, t.buttons.data(), sizeof r.buttons);
    r.variant = t.variant;
    r.rangeKind = t.rangeKind;
    r.rangeMin = t.rangeMin;
    r.rangeMax = t.rangeMax;
    PutRecord(b, at, r);
    return at;
}

uint32_t PutRecordWithList(SectionBuilder& b, const KitBlendRecord& k, std::vector<uint32_t>* transitions) {
    const uint32_t list = uint32_t(k.transitions.size());
    // The transition pointers sit directly behind the record, and no count is stored with them.
    // One extra word is reserved and never written, to end the list: two transitions take three
    // words, at +0, +4 and +8 past the record.
    const uint32_t at = b.Reserve(uint32_t(sizeof(BlendRecord)) + 4 * (list + 1), 4);
    BlendRecord r{};
    r.set = k.set;
    r.animation = k.animation;
    r.leanLimit = k.leanLimit;
    r.headPitchLimit = k.headPitchLimit;
    r.headYawLimit = k.headYawLimit;
    r.turnMode = k.turnMode;
    for (int i = 0; i < 4; ++i) r.sectors[i] = k.sectors[size_t(i)];
    r.turnRateCap = k.turnRateCap;
    r.countdownStart = k.countdownStart;
    r.flags = k.flags;
    r.keyedEvent = k.keyedEvent;
    r.shape.SetRaw(0);
    // The copy covers the whole record, including the shape word, so it has to come before the
    // Point below; afterwards it would put zero back over that word.
    PutRecord(b, at, r);
    if (k.shape) b.Point(at + offsetof(BlendRecord, shape), b.Reserve(kBlendShapeRecordSize, 4));
    for (uint32_t i = 0; i < list; ++i) {
        const uint32_t t = PutTransition(b, k.transitions[i]);
        transitions->push_back(t);
        b.Point(at + uint32_t(sizeof(BlendRecord)) + 4 * i, t);
    }
    return at;
}

}  // namespace

KitBlendGraphPlaces PLAYERKIT_PutBlendGraph(SectionBuilder& b, uint32_t block, const KitBlendGraph& graph) {
    KitBlendGraphPlaces places;
    const uint32_t count = uint32_t(graph.size());
    // An empty graph still reserves one word, so the cell has an array of its own to point at.
    places.array = b.Reserve(4 * (count ? count : 1), 4);
    places.cell = b.Reserve(4, 4);
    b.Point(places.cell, places.array);
    places.records.assign(count, 0);
    // Sized before the loop because each record is handed the address of its own list to fill. A
    // filler's list stays empty.
    places.transitions.resize(count);
    // The controller numbers its record by the entries before it and stops
    // counting at the first null one: an empty entry holds a record of the
    // fallback set that nothing chooses (not preferred, nothing leads to
    // it), so the records after it keep their numbers.
    const KitBlendRecord filler;
    for (uint32_t i = 0; i < count; ++i) {
        // Records are laid in graph order, so the index of an entry in the graph, in the array and
        // in the returned places is the same number, which is what a transition's index can be
        // matched against.
        places.records[i] = PutRecordWithList(b, graph[i] ? *graph[i] : filler, &places.transitions[i]);
        b.Point(places.array + 4 * i, places.records[i]);
    }
    b.Point(block + kBlendGraphCellOffset, places.cell);
    b.PutWord(block + kBlendGraphCountOffset, count);
    return places;
}

void PLAYERKIT_PutCostumeTable(SectionBuilder& b, uint32_t block, const std::vector<std::vector<int16_t>>& costumes) {
    const uint32_t table = b.Reserve(4 * kPlayerCostumeCount, 4);
    // Costumes past the fixed table size are ignored, and slots for costumes not given are left
    // unwritten.
    for (size_t c = 0; c < costumes.size() && c < size_t(kPlayerCostumeCount); ++c) {
        if (costumes[c].empty()) continue;
        const uint32_t row = b.Reserve(2 * kPlayerTuningAnimCount, 2);
        // Each row has a fixed length whatever the input: {5, 7} becomes 5, 7 and then -1 to the
        // end, and numbers past the last tuning index are dropped.
        for (int32_t i = 0; i < kPlayerTuningAnimCount; ++i)
            b.PutHalf(row + 2 * uint32_t(i), uint16_t(size_t(i) < costumes[c].size() ? costumes[c][size_t(i)] : -1));
        b.Point(table + 4 * uint32_t(c), row);
    }
    b.Point(block + kTuningCostumeTable.offset, table);
}

void PLAYERKIT_PutIdleVariations(SectionBuilder& b, uint32_t block, uint32_t animTable,
                                 const std::vector<KitIdleVariation>& idles, int32_t fallback) {
    const uint32_t count = uint32_t(idles.size());
    const uint32_t table = b.Reserve(uint32_t(sizeof(IdleVariation)) * (count ? count : 1), 4);
    for (uint32_t i = 0; i < count; ++i) {
        const KitIdleVariation& k = idles[i];
        const uint32_t at = table + uint32_t(sizeof(IdleVariation)) * i;
        IdleVariation r{};
        r.entry.SetRaw(0);
        r.shape.SetRaw(0);
        r.minimumIdle = k.minimumIdle;
        r.maximumIdle = k.maximumIdle;
        r.minimumGap = k.minimumGap;
        r.chance = k.chance;
        r.playTime = k.playTime;
        r.idleMode = k.idleMode;
        r.condition = k.condition;
        r.nextBlend = k.nextBlend;
        r.outfitMask = k.outfitMask;
        PutRecord(b, at, r);
        // Point is given the record's own offset, so this relies on the entry pointer being its
        // first field. Animation rows are 32 bytes apart: entryRow 3 gives animTable + 96. It
        // follows PutRecord, whose copy zeroes that word.
        if (k.entryRow >= 0) b.Point(at, animTable + 32 * uint32_t(k.entryRow));
    }
    // With no idles the table slot is left as it was and only the count is written, as 0.
    if (count) b.Point(block + kTuningIdleTable.offset, table);
    b.PutWord(block + kTuningIdleCount.offset, count);
    // The default is not a separate record but an address inside the same table, so fallback is an
    // index into idles and must be below the count.
    if (fallback >= 0) b.Point(block + kTuningIdleDefault.offset, table + uint32_t(sizeof(IdleVariation)) * uint32_t(fallback));
}

void PLAYERKIT_PutFrameWindows(SectionBuilder& b, uint32_t block, int32_t slot,
                               const std::vector<KitFrameWindow>& windows) {
    // One word more than there are windows: the last is never written and serves as the null end,
    // so an empty list still yields a valid table.
    const uint32_t list = b.Reserve(4 * uint32_t(windows.size() + 1), 4);
    for (size_t i = 0; i < windows.size(); ++i) {
        const uint32_t at = b.Reserve(sizeof(FrameWindow), 2);
        b.PutHalf(at, windows[i].animation);
        b.PutHalf(at + 2, windows[i].first);
        b.PutHalf(at + 4, windows[i].last);
        b.Point(list + 4 * uint32_t(i), at);
    }
    // Slot picks the field by position, 0 for A up to 3 for D, and the caller must keep it in that
    // range.
    const TuningField<uint32_t> slots[4] = {kTuningFrameWindowsA, kTuningFrameWindowsB, kTuningFrameWindowsC,
                                            kTuningFrameWindowsD};
    b.Point(block + slots[slot].offset, list);
}

void PLAYERKIT_PutObstacleRecords(SectionBuilder& b, uint32_t block, const std::vector<ObstacleRecord>& records) {
    const uint32_t count = uint32_t(records.size());
    // The table holds pointers, not the records themselves; each record is reserved separately in
    // the loop and linked by its index.
    const uint32_t table = b.Reserve(4 * (count ? count : 1), 4);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t at = b.Reserve(sizeof(ObstacleRecord), 4);
        PutRecord(b, at, records[i]);
        b.Point(table + 4 * i, at);
    }
    b.PutWord(block + kTuningObstacleCount.offset, count);
    if (count) b.Point(block + kTuningObstacleTable.offset, table);
}
