/*
 * Keeps a packed list of variable-size records in the live saved-memory image, and a side list of
 * the ones waiting to be restored. New records go on at the record end, and removing one closes
 * the gap, so a held record pointer can go stale at the next removal. An allocation may itself
 * remove droppable records to make room. Walks step from header to header and stop at the first
 * record that is not whole. The side list holds image offsets, which a removal adjusts together
 * with the move.
 */
#include "world/save/saved_records.h"

#include <cstring>
#include <initializer_list>

#include "core/trace/call_record.h"
#include "platform/pc/fatal_error.h"
#include "world/instance/instance.h"
#include "world/save/saved_memory.h"
#include "world/units/stream_units.h"

namespace {

// Offset of the first free byte. It equals kSaveRecordArea when the area holds no record.
uint32_t s_recordEnd = kSaveRecordArea;
// Image offsets of the buffered records; 0 marks an empty entry.
uint32_t s_buffered[kMaxBufferedIntros];
// Number of nonzero entries in s_buffered. It must change together with them: the full-list check
// and the early end of the restore loop rely on it.
int32_t s_bufferedCount;

uint8_t* Image() {
    return g_savedMemoryLive;
}

// The record must lie in the current live image, since the offset is a plain pointer difference.
uint32_t OffsetOf(const uint8_t* record) {
    return uint32_t(record - Image());
}

// The fixed part of each kind.
uint32_t HeadSize(uint32_t kind) {
    switch (kind) {
        case SAVEREC_UNIT:
            return kUnitRecordBody;
        case SAVEREC_DATA:
            return kDataRecordBlock;
        case SAVEREC_FULL:
            return kFullRecordBlock;
        case SAVEREC_COMPACT:
            return kCompactRecordBody;
        case SAVEREC_SPLINE:
            return kSplineRecordSize;
        default:
            // An unknown kind still needs 4 bytes. That rejects a size of 0, which would keep a
            // walk on the same record for ever.
            return 4;
    }
}

// The bytes a record reads: its fixed part and what its counts and key bits
// add. Only called on a record at least its fixed part long.
uint32_t ReadSize(const uint8_t* record) {
    switch (SAVE_RecordKind(record)) {
        case SAVEREC_UNIT:
            // The three arrays follow the fixed part, so their counts alone give the length.
            return kUnitRecordBody + kUnitRecordGroupSize * LE_Get8(record, kUnitRecordGroupCount) +
                   kUnitRecordWaveSize * LE_Get8(record, kUnitRecordWaveCount) +
                   4 * LE_Get8(record, kUnitRecordWordCount);
        case SAVEREC_COMPACT: {
            const uint32_t key = LE_Get32(record, kCompactRecordKey);
            // Position and rotation are three floats, present just when their key bit is set: both
            // bits add 24 bytes, one adds 12.
            return kCompactRecordBody + ((key & kCompactPositionBit) ? 12 : 0) + ((key & kCompactRotationBit) ? 12 : 0);
        }
        default:
            return HeadSize(SAVE_RecordKind(record));
    }
}

// A record lies whole inside the area's used part and holds every field its
// kind reads; anything else (only a damaged image has it) ends a walk.
bool IsWhole(uint32_t at, uint32_t end) {
    // This test comes first so that the header can be read and `end - at` below cannot wrap
    // around.
    if (at + 4 > end) return false;
    const uint8_t* record = Image() + at;
    const uint32_t size = SAVE_RecordSize(record);
    // The fixed part has to be inside the record before ReadSize may read counts or key bits from
    // it.
    if (size < HeadSize(SAVE_RecordKind(record)) || size > end - at) return false;
    return ReadSize(record) <= size;
}

uint32_t IntroKey(const uint8_t* record) {
    switch (SAVE_RecordKind(record)) {
        case SAVEREC_DATA:
            return LE_Get16(record, kDataRecordIntroId);
        case SAVEREC_FULL:
            return LE_Get16(record, kFullRecordIntroId);
        case SAVEREC_COMPACT:
            return uint32_t(SAVE_CompactIntroId(record));
        case SAVEREC_SPLINE:
            return LE_Get16(record, kSplineRecordIntroId);
        default:
            // No search can match this: FindKeyed turns negative keys away, so a key it looks for
            // is at most 0x7FFFFFFF.
            return 0xFFFFFFFFu;
    }
}

bool IsInstanceRecord(const uint8_t* record) {
    const uint32_t kind = SAVE_RecordKind(record);
    return kind == SAVEREC_FULL || kind == SAVEREC_COMPACT;
}

// The first record of a kind in `kinds` (a bit per kind) whose key matches.
uint8_t* FindKeyed(uint32_t kinds, int32_t key) {
    // Negative ids are refused before the cast to unsigned, where -1 would equal the "no key"
    // answer of IntroKey.
    if (!Image() || key < 0) return nullptr;
    for (uint8_t* r = SAVE_FirstRecord(); r; r = SAVE_NextRecord(r))
        if ((kinds & (1u << SAVE_RecordKind(r))) && IntroKey(r) == uint32_t(key)) return r;
    return nullptr;
}

// Builds the mask FindKeyed tests, one bit per kind: kinds 3 and 4 give 0x18.
constexpr uint32_t Kinds(std::initializer_list<uint32_t> kinds) {
    uint32_t bits = 0;
    for (uint32_t k : kinds) bits |= 1u << k;
    return bits;
}

// Full and compact records carry a second flag word with the droppable bit, at different places.
// The other kinds hold no such word here and are kept.
bool IsDroppable(const uint8_t* record) {
    switch (SAVE_RecordKind(record)) {
        case SAVEREC_FULL:
            return LE_Get32(record, kFullRecordFlags2) & kRecordDroppable;
        case SAVEREC_COMPACT:
            return LE_Get32(record, kCompactRecordFlags2) & kRecordDroppable;
        default:
            return false;
    }
}

void Unbuffer(int32_t index) {
    // An entry may have been emptied already, as when a restore removes its own record. Returning
    // here keeps the count from going down twice.
    if (!s_buffered[index]) return;
    s_buffered[index] = 0;
    --s_bufferedCount;
}

}  // namespace

uint8_t* SAVE_FirstRecord() {
    // With an empty area the record end equals the area start, so IsWhole fails and the walk ends
    // before it begins.
    if (!Image() || !IsWhole(kSaveRecordArea, s_recordEnd)) return nullptr;
    return Image() + kSaveRecordArea;
}

uint8_t* SAVE_NextRecord(const uint8_t* record) {
    // The step reads the size from the record itself, so a caller that removes the record must not
    // step on from it afterwards.
    const uint32_t next = OffsetOf(record) + SAVE_RecordSize(record);
    return IsWhole(next, s_recordEnd) ? Image() + next : nullptr;
}

uint32_t SAVE_GetRecordEnd() {
    return s_recordEnd;
}

uint32_t SAVE_TakeRecordArea(uint32_t end) {
    // An end outside the area is treated as an empty area rather than cut to fit.
    if (end < kSaveRecordArea || end >= kSaveSentinel) end = kSaveRecordArea;
    uint32_t at = kSaveRecordArea;
    while (Image() && IsWhole(at, end)) at += SAVE_RecordSize(Image() + at);
    // Records behind the first broken one are given up, because their starts can be found just
    // through the sizes before them.
    s_recordEnd = at;
    return at;
}

uint8_t* SAVE_AllocRecord(uint32_t kind, uint32_t size) {
    if (kind >= kSaveRecordKindLimit) PC_FatalError("illegal save type %d\n", int(kind));
    // Rounds up to whole words, as the header counts words: 13 becomes 16, and 16 stays 16.
    size = (size + 3) & ~3u;
    if (size > kSaveRecordMaxSize) PC_FatalError("save %d is too big! (type %d)\n", int(size), int(kind));
    if (!Image()) PC_FatalError("ran out of saved memory. needed %d, free %d.\nincrease from %d\n", int(size), 0,
                                int(kSavedMemorySize));
    // Drops one record at a time until the new one fits. Each drop moves later records down, so
    // callers must not keep record pointers across an allocation. The `>=` leaves at least one
    // byte free before the sentinel.
    while (s_recordEnd + size >= kSaveSentinel) {
        if (!SAVE_DropDroppableRecord())
            PC_FatalError("ran out of saved memory. needed %d, free %d.\nincrease from %d\n", int(size),
                          int(kSaveSentinel - s_recordEnd), int(kSavedMemorySize));
    }
    uint8_t* record = Image() + s_recordEnd;
    // A fresh record starts from zero bytes: what a purge or a later reader
    // finds in the words a kind leaves unwritten never depends on older data.
    memset(record, 0, size);
    // The low 4 bits hold the kind and the upper 12 the size in words: 16 bytes of kind 3 give 4
    // << 4 | 3 = 0x43. Twelve bits reach 4095 words, or 16380 bytes.
    LE_Put16(record, 0, (size / 4) << 4 | (kind & 0xF));
    s_recordEnd += size;
    return record;
}

bool SAVE_IsRecord(const void* pointer) {
    if (!pointer) return false;
    // Compares addresses during a walk and never reads through the pointer, so a word that is no
    // record does no harm.
    for (const uint8_t* r = SAVE_FirstRecord(); r; r = SAVE_NextRecord(r))
        if (r == pointer) return true;
    return false;
}

void SAVE_RemoveRecord(uint8_t* record) {
    if (!SAVE_IsRecord(record)) return;
    const uint32_t at = OffsetOf(record);
    // Offset and size are taken before the move, which overwrites this header with the next
    // record.
    const uint32_t size = SAVE_RecordSize(record);
    // Entries behind the removed record shift with it: taking out 16 bytes at offset 1000 turns an
    // entry of 1040 into 1024, while one of 960 stays.
    for (int32_t i = 0; i < kMaxBufferedIntros; ++i) {
        if (s_buffered[i] == at)
            Unbuffer(i);
        else if (s_buffered[i] > at)
            s_buffered[i] -= size;
    }
    // The ranges may overlap, hence memmove. For the last record the length is 0.
    memmove(record, record + size, s_recordEnd - at - size);
    s_recordEnd -= size;
}

bool SAVE_DropDroppableRecord() {
    for (uint8_t* r = SAVE_FirstRecord(); r; r = SAVE_NextRecord(r)) {
        if (!IsDroppable(r)) continue;
        // The walk must end after this removal, as `r` now points at whatever moved into its
        // place.
        SAVE_RemoveRecord(r);
        return true;
    }
    return false;
}

uint8_t* SAVE_FindInstanceRecord(int32_t introId) {
    return FindKeyed(Kinds({SAVEREC_FULL, SAVEREC_COMPACT}), introId);
}

uint8_t* SAVE_FindUnitRecord(int32_t unitId) {
    if (!Image()) return nullptr;
    // Unit ids are stored in 16 bits, so a negative id, widened to 32 bits, matches nothing.
    for (uint8_t* r = SAVE_FirstRecord(); r; r = SAVE_NextRecord(r))
        if (SAVE_RecordKind(r) == SAVEREC_UNIT && LE_Get16(r, kUnitRecordUnitId) == uint32_t(unitId)) return r;
    return nullptr;
}

uint8_t* SAVE_FindDataRecord(const Instance* instance) {
    return FindKeyed(Kinds({SAVEREC_DATA}), instance->introId);
}

uint8_t* SAVE_FindSplineRecord(const Instance* instance) {
    return FindKeyed(Kinds({SAVEREC_SPLINE}), instance->introId);
}

void SAVE_RemoveInstanceRecord(const Instance* instance) {
    SAVE_RemoveRecord(
        FindKeyed(Kinds({SAVEREC_DATA, SAVEREC_FULL, SAVEREC_COMPACT, SAVEREC_SPLINE}), instance->introId));
}

// --- The buffered-record list ---------------------------------------------------------

void SAVE_BufferUnitRecords(StreamUnit* slot) {
    // Buffering moves no records, so the walk can go on while entries are added.
    if (!Image()) return;
    for (uint8_t* r = SAVE_FirstRecord(); r; r = SAVE_NextRecord(r))
        if (IsInstanceRecord(r) && LE_Get16(r, kRecordUnitId) == uint32_t(slot->unitId)) SAVE_BufferIntroRecord(r);
}

void SAVE_BufferIntroRecord(uint8_t* record) {
    if (!Image() || !record) return;
    const uint32_t at = OffsetOf(record);
    if (at < kSaveRecordArea || at >= s_recordEnd) return;
    // A record that is buffered already is not added again: a restore that
    // fails hands its record back while the list may be full.
    for (uint32_t entry : s_buffered)
        if (entry == at) return;
    if (s_bufferedCount >= kMaxBufferedIntros)
        PC_FatalError("Ran out of buffered intros. Increase MAX_BUFFERED_INTROS = %d\n", kMaxBufferedIntros);
    // Fills from the top down while the restore runs from the bottom up. In an empty list the
    // first record takes entry 415 and the second 414, so the second is tried first.
    for (int32_t i = kMaxBufferedIntros - 1; i >= 0; --i) {
        if (s_buffered[i]) continue;
        s_buffered[i] = at;
        ++s_bufferedCount;
        return;
    }
}

void SAVE_RestoreBufferedIntros() {
    TRACE_NoteCall("SAVE_RestoreBufferedIntros");
    for (int32_t i = 0; i < kMaxBufferedIntros && s_bufferedCount > 0; ++i) {
        if (!s_buffered[i]) continue;
        uint8_t* record = Image() + s_buffered[i];
        const StreamUnit* slot = STREAM_FindUnit(LE_Get16(record, kRecordUnitId));
        if (!slot) {
            // The unit is no longer streamed in. Just the entry goes; the record stays in the area
            // and can be buffered again.
            Unbuffer(i);
            continue;
        }
        int32_t unsaved = 0;
        // Full records are restored without an intro, the others through theirs. With no instance
        // and `unsaved` still 0 the entry stays, and the next call tries again.
        Instance* restored = SAVE_RecordKind(record) == SAVEREC_FULL
                                 ? INSTANCE_RestoreDynamic(record, STREAM_SlotIndex(slot), &unsaved)
                                 : INSTANCE_RestoreFromIntro(record, STREAM_SlotIndex(slot), &unsaved);
        // The restore may have removed the record, and the entry with it.
        if (restored || unsaved) Unbuffer(i);
    }
}

// Forgets the waiting list and leaves the records themselves in the area.
void SAVE_ClearBufferedRecords() {
    memset(s_buffered, 0, sizeof s_buffered);
    s_bufferedCount = 0;
}

int32_t SAVE_GetBufferedCount() {
    return s_bufferedCount;
}

uint8_t* SAVE_GetBufferedRecord(int32_t index) {
    if (index < 0 || index >= kMaxBufferedIntros || !s_buffered[index] || !Image()) return nullptr;
    return Image() + s_buffered[index];
}
