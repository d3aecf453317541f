/*
 * Turns the state of instances and loaded units into saved records, and puts a unit's record back
 * on the unit. For an instance, a choice is made first and the matching writer then replaces the
 * old record. A unit record is built in two passes, one counting the changes to size it and one
 * writing them, and both must use the same tests. Its parts follow in a fixed order, which
 * restoring repeats: fixed fields, moved groups, changed waves, marker words. Positions and
 * heights are stored without the unit's world offset.
 */
#include "world/save/unit_records.h"

#include <cstring>

#include "anim/spline_sets.h"
#include "core/trace/call_record.h"
#include "platform/pc/fatal_error.h"
#include "world/game_tracker.h"
#include "world/instance/instance.h"
#include "world/instance/instance_messages.h"
#include "world/markers/attack_waves.h"
#include "world/save/saved_memory.h"
#include "world/save/saved_records.h"
#include "world/units/object_format.h"
#include "world/units/stream_units.h"
#include "world/messages/message_catalogue.h"

namespace {

// Objects whose first flag word has this bit keep no record at all.
constexpr uint32_t kObjectNeverSaved = kObjectKeepsSavedRecord;
// Physical objects with this bit are saved only when they ask for it.
constexpr uint32_t kObjectSavedOnRequest = 0x1;
// Geometry flag bits 0 and 1: the unit has a record to keep.
constexpr uint32_t kGeometryKeepsRecord = 0x3;
// A group whose flags have bit 2 takes its fade level back from bit 7.
constexpr uint32_t kGroupFadeRestored = 0x4;
constexpr uint32_t kGroupFadeFull = 0x80;
constexpr float kGroupFadeOn = 4096.0f;

// The instance's data block, as its query 23 answers it.
struct DataBlock {
    uint32_t length = 0;
    const uint8_t* bytes = nullptr;
};

// Answers a length of 0 whenever there are no bytes, so callers need to test the length alone. The
// bytes are not copied here; the record writers do that.
DataBlock AskDataBlock(Instance* instance) {
    DataBlock block;
    const SavedDataPair* pair = MSG_Query<kQuerySavedData>(instance);
    if (!pair) return block;
    block.length = pair->size;
    block.bytes = pair->data.Get();
    if (!block.bytes) block.length = 0;
    return block;
}

int32_t CreatorIntroId(const Instance* instance) {
    // An id noted on the instance wins. Otherwise the creator is asked, but just when its
    // reference still validates and its serial is not 0; 0 stands for no creator.
    if (instance->creatorIntroId) return instance->creatorIntroId;
    const Instance* creator = INSTANCE_Validate(instance->creator);
    return creator && creator->serial ? creator->introId : 0;
}

Vector Relative(const Vector& position, int32_t unitId) {
    // Takes the unit's world offset out, so the stored position holds wherever the unit is placed:
    // x 1250 in a unit at 1000 is stored as 250.
    const Vector offset = STREAM_GetWorldOffset(STREAM_GetUnitData(unitId));
    return Vector(position.x - offset.x, position.y - offset.y, position.z - offset.z, 0.0f);
}

bool SamePlace(const Vector& a, const Vector& b) {
    // The comparison is exact, without tolerance, so the smallest drift counts as a move and costs
    // 12 bytes in the compact record.
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

void WriteDataRecord(Instance* instance) {
    SAVE_RemoveInstanceRecord(instance);
    const DataBlock block = AskDataBlock(instance);
    // The old record is gone by now, so an instance without a data block ends up with no data
    // record.
    if (!block.length) return;
    uint8_t* r = SAVE_AllocRecord(SAVEREC_DATA, kDataRecordBlock + block.length);
    LE_Put16(r, kDataRecordIntroId, uint32_t(instance->introId));
    memcpy(r + kDataRecordBlock, block.bytes, block.length);
}

void WriteFullRecord(Instance* instance) {
    SAVE_RemoveInstanceRecord(instance);
    const DataBlock block = AskDataBlock(instance);
    // Unlike a data record, this one is written with an empty block too, since placement and flags
    // are worth keeping by themselves.
    uint8_t* r = SAVE_AllocRecord(SAVEREC_FULL, kFullRecordBlock + block.length);
    SAVE_FillFullRecord(r, instance, block.bytes, block.length);
}

void WriteCompactRecord(Instance* instance) {
    SAVE_RemoveInstanceRecord(instance);
    const DataBlock block = AskDataBlock(instance);
    // Needs an intro, which the choice of a compact record guarantees. What still equals the intro
    // is left out of the record.
    const bool moved = !SamePlace(instance->position, instance->intro->position);
    const bool turned = !SamePlace(instance->rotation, instance->intro->rotation);
    uint8_t* r = SAVE_AllocRecord(SAVEREC_COMPACT, kCompactRecordBody + (moved ? 12 : 0) + (turned ? 12 : 0) + block.length);
    // These bits must be set before the fill, which reads them to find where position, rotation
    // and block go. They have to agree with the size just allocated.
    LE_Put32(r, kCompactRecordKey, (moved ? kCompactPositionBit : 0) | (turned ? kCompactRotationBit : 0));
    SAVE_FillCompactRecord(r, instance, block.bytes, block.length);
}

void WriteSplineRecord(Instance* instance) {
    SAVE_RemoveInstanceRecord(instance);
    SplineSet* splineSet = SPLINE_GetInstanceSplineSet(instance);
    // Without a spline set there is no frame to store; the old record has been removed all the
    // same.
    if (!splineSet) return;
    // The direction and playing bits are rebuilt from the instance flags, which hold the current
    // state, while the other bits stay. The result also goes back into the instance, so that it
    // and the record agree.
    uint16_t word = uint16_t(instance->splineFlags) & ~(kSplinePathReverse | kSplinePathPlaying);
    if (instance->flags & INSTANCE_FLAG_SPLINE_REVERSE) word |= kSplinePathReverse;
    if (instance->flags & INSTANCE_FLAG_SPLINE_PLAYING) word |= kSplinePathPlaying;
    instance->splineFlags = int16_t(word);
    uint8_t* r = SAVE_AllocRecord(SAVEREC_SPLINE, kSplineRecordSize);
    LE_Put16(r, kSplineRecordIntroId, uint32_t(instance->introId));
    LE_Put16(r, kSplineRecordPathWord, word);
    LE_Put16(r, kSplineRecordFrame, uint32_t(SPLINE_GetCurrentFrame(splineSet)));
    LE_Put16(r, kSplineRecordWord2, uint16_t(instance->splineRangeStart));
    LE_Put16(r, kSplineRecordWord3, uint16_t(instance->splineRangeEnd));
}

// A count of a unit record must fit its signed byte.
void CheckCount(uint32_t count, const char* what, const StreamUnitData* data) {
    // A larger count is fatal rather than cut off, because restoring finds the later parts of the
    // record from these counts.
    if (count <= kUnitRecordCountLimit) return;
    PC_FatalError("Bad data in unit %s: %u %s do not fit its saved record (at most %u)\n",
                  data->name ? data->name.Get() : "?", unsigned(count), what, unsigned(kUnitRecordCountLimit));
}

bool IsMovedGroup(const GeometryGroup& group) {
    // Groups with id 0 or -1 are left out even when they have an offset.
    return group.id != 0 && group.id != -1 &&
           (group.offset.x != 0.0f || group.offset.y != 0.0f || group.offset.z != 0.0f);
}

// A virtual marker's start state: its bit clear when it starts on.
bool StartsDisabled(const VirtualMarker& marker) {
    return !(marker.flags & kVirtualMarkerStartsOn);
}

bool IsNoHeight(float height) {
    // Both signs of the marker value mean "no height". Such a value is stored and restored
    // unshifted, since adding a world offset would make it an ordinary height.
    return height == kUnitHeightNone || height == -kUnitHeightNone;
}

}  // namespace

SaveRecordChoice SAVE_ChooseInstanceRecord(Instance* instance) {
    const ObjectData* object = instance->object;
    if (!object || (object->flags & kObjectNeverSaved) || (instance->flags2 & INSTANCE_FLAG2_NOT_SAVED))
        return SAVERECORD_NONE;
    bool fullOrCompact;
    // The order of the tests matters. An enemy whose intro counts as dead is not settled here; it
    // falls through to the physical and spline tests like other objects. The player takes this
    // branch whatever its object flags say.
    if (((object->flags2 & kObjectEnemy) && !SAVE_IsIntroDead(instance->introId)) ||
        instance == g_gameTracker.playerInstance) {
        fullOrCompact = true;
    } else if (object->flags & kObjectPhysical) {
        // The query is asked just for objects with the on-request bit; other physical objects get
        // a record without being asked.
        if ((object->flags & kObjectSavedOnRequest) && INSTANCE_Query(instance, kQueryWantsRecord) == 0)
            return SAVERECORD_NONE;
        fullOrCompact = true;
    } else if (instance->flags & INSTANCE_FLAG_NO_SPLINE) {
        // With no spline to save, the instance gets a full or compact record if it asks for one,
        // and otherwise nothing.
        if (INSTANCE_Query(instance, kQueryWantsRecord) == 0) return SAVERECORD_NONE;
        fullOrCompact = true;
    } else {
        fullOrCompact = false;
    }
    if (!fullOrCompact) return SAVERECORD_SPLINE;
    // A compact record stores neither object id nor home unit, so it suits just an instance that
    // is in its home unit and has an intro. One from unit 5 that now stands in unit 7 gets a full
    // record.
    const bool home = instance->unitId == instance->unit && instance->introId < kFirstDynamicIntroId &&
                      instance->intro != nullptr;
    return home ? SAVERECORD_COMPACT : SAVERECORD_FULL;
}

void SAVE_WriteInstanceRecord(Instance* instance) {
    if (!g_savedMemoryLive) return;
    const SaveRecordChoice choice = SAVE_ChooseInstanceRecord(instance);
    // This return has to come before the writers, as each of them starts by removing a record with
    // this intro id.
    if (choice == SAVERECORD_NONE) return;
    if (instance->flags2 & INSTANCE_FLAG2_SAVE_FLAGS) WriteDataRecord(instance);
    switch (choice) {
        case SAVERECORD_FULL:
            WriteFullRecord(instance);
            break;
        case SAVERECORD_COMPACT:
            WriteCompactRecord(instance);
            break;
        case SAVERECORD_SPLINE:
            WriteSplineRecord(instance);
            break;
        default:
            break;
    }
}

void SAVE_FillFullRecord(uint8_t* record, const Instance* instance, const uint8_t* block, uint32_t length) {
    // Current and home unit are stored apart because they can differ. The position below is
    // relative to the current one.
    LE_Put16(record, kFullRecordUnitId, uint32_t(instance->unitId));
    LE_Put16(record, kFullRecordObjectId, uint32_t(instance->object->objectId));
    LE_Put16(record, kFullRecordHomeUnitId, uint32_t(instance->unit));
    LE_Put16(record, kFullRecordCreatorIntro, uint32_t(CreatorIntroId(instance)));
    LE_Put16(record, kFullRecordIntroId, uint32_t(instance->introId));
    LE_Put32(record, kFullRecordFlags, instance->flags);
    LE_Put32(record, kFullRecordFlags2, instance->flags2);
    SAVE_PutFloat3(record, kFullRecordPosition, Relative(instance->position, instance->unitId));
    SAVE_PutFloat3(record, kFullRecordRotation, instance->rotation);
    if (length) memcpy(record + kFullRecordBlock, block, length);
}

void SAVE_FillCompactRecord(uint8_t* record, const Instance* instance, const uint8_t* block, uint32_t length) {
    // Keeps just the two placement bits the caller set; the rest of the key is built anew.
    const uint32_t placed = LE_Get32(record, kCompactRecordKey) & (kCompactPositionBit | kCompactRotationBit);
    // Intro id and creator id share the word with the placement bits. Each is masked to its own
    // width so that it cannot spill into its neighbours.
    const uint32_t key = placed | (uint32_t(instance->introId) & kCompactKeyIntroMask) << kCompactKeyIntroShift |
                         (uint32_t(CreatorIntroId(instance)) & kCompactKeyCreatorMask);
    LE_Put16(record, kCompactRecordUnitId, uint32_t(instance->unit));
    LE_Put32(record, kCompactRecordKey, key);
    LE_Put32(record, kCompactRecordFlags, instance->flags);
    LE_Put32(record, kCompactRecordFlags2, instance->flags2);
    uint32_t at = kCompactRecordBody;
    if (key & kCompactPositionBit) {
        // The home unit's offset is right here, because compact records are chosen just when home
        // and current unit are the same.
        SAVE_PutFloat3(record, at, Relative(instance->position, instance->unit));
        at += 12;
    }
    // Rotation moves up when there is no position: with both, it starts 12 bytes into the body and
    // the block 24; with rotation alone, at 0 and 12.
    if (key & kCompactRotationBit) {
        SAVE_PutFloat3(record, at, instance->rotation);
        at += 12;
    }
    if (length) memcpy(record + at, block, length);
}

void SAVE_WriteAllRecords() {
    TRACE_NoteCall("SAVE_WriteAllRecords");
    if (!g_savedMemoryLive) return;
    // An instance whose current unit is not streamed in is passed over and keeps its earlier
    // record; its position could not be made relative without that unit.
    for (Instance* instance = g_instanceActiveList; instance; instance = instance->next)
        if (STREAM_FindUnit(instance->unitId)) SAVE_WriteInstanceRecord(instance);
    for (StreamUnit& slot : g_streamUnits)
        if (slot.state == UNITSTATE_LOADED) SAVE_WriteUnitRecord(slot.unitId, slot.data);
}

void SAVE_WriteUnitRecord(int32_t unitId, StreamUnitData* data) {
    if (!g_savedMemoryLive || !data) return;
    const MarkerTableHead* waves = data->attackWaves;
    const uint32_t waveCount = waves ? waves->count : 0;
    uint32_t changedWaves = 0;
    for (uint32_t i = 0; i < waveCount; ++i) {
        const AttackWave* wave = WAVE_TableLive(waves)[i];
        const WaveDefinition* definition = WAVE_TableDefinitions(waves)[i];
        if (wave->flags & kWaveExcluded) continue;
        // Members still alive count as yet to come, since restoring puts this sum into the wave's
        // remaining count.
        const int32_t toCome = ATTACKWAVE_CountLive(wave) + wave->remaining;
        // With a total of 10, 4 remaining and 3 alive, 7 are to come, so the wave has changed.
        // With 6 remaining and 4 alive it has not, unless its flags differ.
        if (wave->flags != definition->startFlags || toCome < definition->total) ++changedWaves;
    }
    const MarkerTableHead* markers = data->virtualMarkers;
    const uint32_t markerCount = markers ? markers->count : 0;
    bool markersChanged = false;
    for (uint32_t i = 0; i < markerCount; ++i) {
        const VirtualMarker& marker = VMARKER_TableRecords(markers)[i];
        // One bit per marker, 32 to a word: marker 37 is bit 5 of word 1. A set bit means
        // disabled.
        const bool disabled = (VMARKER_TableBits(markers)[i / 32] >> (i & 31)) & 1u;
        if (!(marker.flags & kVirtualMarkerNotSaved) && disabled != StartsDisabled(marker)) markersChanged = true;
    }
    // The words cover the whole marker table, and they are written even when the record exists for
    // another reason and no marker changed.
    const uint32_t words = markers ? VMARKER_WordCount(markerCount) : 0;
    UnitGeometry* geometry = data->geometry;
    const bool geometryKept = geometry && (geometry->flags & kGeometryKeepsRecord);

    // The old record goes in either case: it frees its space for the new one, and nothing is left
    // behind when the unit is back at its start state. Finding none is fine, as removing null does
    // nothing.
    SAVE_RemoveRecord(SAVE_FindUnitRecord(unitId));
    // Moved groups have no say here. The geometry's flag bits decide whether its groups are worth
    // a record.
    if (!geometryKept && changedWaves == 0 && !markersChanged) return;
    uint32_t movedGroups = 0;
    for (int32_t g = 0; geometry && g < geometry->groupCount; ++g) movedGroups += IsMovedGroup(geometry->groups[g]);
    CheckCount(movedGroups, "moved geometry groups", data);
    CheckCount(changedWaves, "changed attack waves", data);
    CheckCount(words, "virtual-marker words", data);

    // The size must match what the loops below write, so a change to a test or entry layout there
    // has to be made in the counts too.
    uint8_t* r = SAVE_AllocRecord(SAVEREC_UNIT, kUnitRecordBody + kUnitRecordGroupSize * movedGroups +
                                                    kUnitRecordWaveSize * changedWaves + 4 * words);
    LE_Put16(r, kUnitRecordUnitId, uint32_t(unitId));
    const float height = data->height;
    // Stored relative to the unit's world offset, like instance positions; restoring adds the
    // offset of that time.
    LE_PutFloat(r, kUnitRecordHeight, IsNoHeight(height) ? height : height - STREAM_GetWorldOffset(data).z);
    LE_Put8(r, kUnitRecordGroupCount, movedGroups);
    LE_Put8(r, kUnitRecordWaveCount, changedWaves);
    LE_Put8(r, kUnitRecordWordCount, words);
    const StreamUnit* slot = STREAM_FindUnit(unitId);
    // The unit may not be in a stream slot, and then 0 is stored.
    LE_Put8(r, kUnitRecordState, slot ? uint32_t(slot->stateValue) : 0);
    uint32_t at = kUnitRecordBody;
    for (int32_t g = 0; geometry && g < geometry->groupCount; ++g) {
        const GeometryGroup& group = geometry->groups[g];
        if (!IsMovedGroup(group)) continue;
        SAVE_PutFloat3(r, at, group.offset);
        // The group's index goes along, because unmoved groups are skipped and the place in the
        // record does not tell which group it was.
        LE_Put32(r, at + 12, uint32_t(g));
        at += kUnitRecordGroupSize;
    }
    for (uint32_t i = 0; i < waveCount; ++i) {
        const AttackWave* wave = WAVE_TableLive(waves)[i];
        const WaveDefinition* definition = WAVE_TableDefinitions(waves)[i];
        if (wave->flags & kWaveExcluded) continue;
        const int32_t toCome = ATTACKWAVE_CountLive(wave) + wave->remaining;
        // The counting test turned round. It must stay its exact opposite, or the entries would
        // not match the stored count and the marker words would land in the wrong place.
        if (wave->flags == definition->startFlags && toCome >= definition->total) continue;
        LE_Put32(r, at, MARKER_TableIds(waves)[i]);
        LE_Put8(r, at + 4, wave->flags);
        // Capped at kWaveUnlimited, so that a larger sum does not lose its upper bits in the byte.
        LE_Put8(r, at + 5, uint32_t(toCome < kWaveUnlimited ? toCome : kWaveUnlimited));
        LE_Put8(r, at + 6, wave->cursor);
        at += kUnitRecordWaveSize;
    }
    if (!words) return;
    uint32_t* bits = VMARKER_TableBits(markers);
    for (uint32_t i = 0; i < markerCount; ++i) {
        const VirtualMarker& marker = VMARKER_TableRecords(markers)[i];
        // Restoring copies whole words, so markers that are not saved need their start state in
        // them. This changes the unit's own table, not a copy, so such a marker is also reset in
        // the loaded unit.
        if (!(marker.flags & kVirtualMarkerNotSaved)) continue;
        if (StartsDisabled(marker))
            bits[i / 32] |= 1u << (i & 31);
        else
            bits[i / 32] &= ~(1u << (i & 31));
    }
    for (uint32_t w = 0; w < words; ++w) LE_Put32(r, at + 4 * w, bits[w]);
}

void SAVE_RestoreUnitRecord(StreamUnit* slot) {
    const uint8_t* r = SAVE_FindUnitRecord(slot->unitId);
    if (!r) return;
    StreamUnitData* data = slot->data;
    UnitGeometry* geometry = data->geometry;
    const uint32_t movedGroups = LE_Get8(r, kUnitRecordGroupCount);
    const uint32_t changedWaves = LE_Get8(r, kUnitRecordWaveCount);
    const uint32_t words = LE_Get8(r, kUnitRecordWordCount);
    uint32_t at = kUnitRecordBody;
    // `at` moves on in the loop header, so a skipped group still uses up its entry and the waves
    // are found behind the last one.
    for (uint32_t k = 0; k < movedGroups; ++k, at += kUnitRecordGroupSize) {
        // The record may come from a save of other unit data: a group the
        // unit does not have is passed over.
        const uint32_t index = LE_Get32(r, at + 12);
        if (!geometry || index >= uint32_t(geometry->groupCount)) continue;
        GeometryGroup& group = geometry->groups[index];
        const Vector d = SAVE_GetFloat3(r, at);
        group.offset.x = d.x;
        group.offset.y = d.y;
        group.offset.z = d.z;
        // The offset is added to the position as loaded, so the record may be applied just once
        // per load; a second time would move the group twice.
        group.position.Add(group.offset);
        if (group.flags & kGroupFadeRestored) group.fadeLevel = (group.flags & kGroupFadeFull) ? kGroupFadeOn : 0.0f;
    }
    const float height = LE_GetFloat(r, kUnitRecordHeight);
    data->height = IsNoHeight(height) ? height : height + STREAM_GetWorldOffset(data).z;
    // The byte is read back as signed: 0xFF becomes -1.
    slot->stateValue = int8_t(LE_Get8(r, kUnitRecordState));

    const MarkerTableHead* waves = data->attackWaves;
    uint32_t entry = 0;
    // Entries were written in table order, so one forward walk is enough. With waves A, B, C and
    // entries for A and C, the entry moves on at A, waits at B and matches at C.
    for (uint32_t i = 0; waves && i < waves->count && entry < changedWaves; ++i) {
        const uint32_t e = at + kUnitRecordWaveSize * entry;
        if (LE_Get32(r, e) != MARKER_TableIds(waves)[i]) continue;
        AttackWave* wave = WAVE_TableLive(waves)[i];
        wave->flags = LE_Get8(r, e + 4);
        // This is the sum stored at writing, so members that were alive then are to come again.
        wave->remaining = LE_Get8(r, e + 5);
        wave->cursor = LE_Get8(r, e + 6);
        ++entry;
    }
    // Goes by the record's own count, not by the entries matched, so that the marker words are
    // found whichever waves this unit has.
    at += kUnitRecordWaveSize * changedWaves;
    const MarkerTableHead* markers = data->virtualMarkers;
    const uint32_t unitWords = markers ? VMARKER_WordCount(markers->count) : 0;
    // Stops at the smaller of the two word counts, so a record from a unit with more markers does
    // not write past this table.
    for (uint32_t w = 0; w < words && w < unitWords; ++w) VMARKER_TableBits(markers)[w] = LE_Get32(r, at + 4 * w);
    // Makes the next SAVE_WriteUnitRecord keep a record for this unit. Without it, restored group
    // offsets would be dropped there if no wave or marker had changed.
    if (geometry) geometry->flags |= kGeometryKeepsRecord;
}
