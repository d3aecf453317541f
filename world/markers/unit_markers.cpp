/*
 * Finds markers and virtual markers by id, turns their unit-relative positions into world
 * positions, tests points against marker boxes and flips state bits. A lookup goes from id to
 * index to record, as the ids and the records of a table run in the same order. A marker's
 * position is complete only with the world offset of the unit that holds it, so a search across
 * units also hands back that unit. State lives in the loaded tables themselves, shared by every
 * caller. Occupied flags only accumulate while points are tested, so clearing them has to come
 * before a frame's marking.
 */
#include "world/markers/unit_markers.h"

#include <cmath>

#include "core/math/angles.h"
#include "core/math/euler.h"
#include "core/math/matrix.h"
#include "core/trace/call_record.h"
#include "platform/pc/fatal_error.h"
#include "world/units/stream_units.h"

namespace {

const MarkerTableHead* MarkerTable(const StreamUnitData* data) {
    return data ? data->markers.Get() : nullptr;
}

const MarkerTableHead* VirtualTable(const StreamUnitData* data) {
    return data ? data->virtualMarkers.Get() : nullptr;
}

// Linear search giving the index shared by the ids and the records, or -1. The first of duplicate
// ids wins. A negative id matches nothing, because as an unsigned value it lies above any 16-bit
// id.
int32_t IndexIn(const MarkerTableHead* table, int32_t id) {
    if (!table || id == 0) return -1;
    const uint16_t* ids = MARKER_TableIds(table);
    for (uint32_t i = 0; i < table->count; ++i)
        if (ids[i] == uint32_t(id)) return int32_t(i);
    return -1;
}

Vector Float3(const float* v) {
    return Vector(v[0], v[1], v[2], 0.0f);
}

Matrix RotationOf(const UnitMarker* marker) {
    Matrix m;
    m.FromEulerZYX(Float3(marker->rotation));
    return m;
}

Vector WorldPosition(const UnitMarker* marker, const StreamUnitData* data) {
    const Vector offset = STREAM_GetWorldOffset(data);
    return Vector(marker->position[0] + offset.x, marker->position[1] + offset.y, marker->position[2] + offset.z, 0.0f);
}

// The unit and index of a virtual marker: the given unit first, then the
// loaded units; fatal when none has it.
uint32_t* VirtualBit(StreamUnitData* data, int32_t id, uint32_t* bit) {
    int32_t index = IndexIn(VirtualTable(data), id);
    const MarkerTableHead* table = VirtualTable(data);
    // Stops at the first hit, so table still belongs to the unit in which index was found.
    for (int s = 0; index < 0 && s < kStreamUnitCount; ++s) {
        const StreamUnit& slot = g_streamUnits[s];
        if (slot.state != UNITSTATE_LOADED) continue;
        table = VirtualTable(slot.data);
        index = IndexIn(table, id);
    }
    if (index < 0) PC_FatalError("Vmarker %d does not exist in current or adjacent unit!\n", int(id));
    *bit = 1u << (index & 31);
    // One bit per marker, 32 to a word: index 37 is bit 5 of word 1.
    return VMARKER_TableBits(table) + index / 32;
}

}  // namespace

int32_t MARKER_IndexOf(const StreamUnitData* data, int32_t id) {
    return IndexIn(MarkerTable(data), id);
}

// foundIn also selects the scope. When null, only the given unit is searched; otherwise a miss
// goes on to every loaded unit, and foundIn receives the owner, or null when no unit has the id.
UnitMarker* MARKER_Find(StreamUnitData* data, int32_t id, StreamUnitData** foundIn) {
    if (foundIn) *foundIn = nullptr;
    const int32_t index = MARKER_IndexOf(data, id);
    if (index >= 0) {
        if (foundIn) *foundIn = data;
        return &MARKER_TableRecords(MarkerTable(data))[index];
    }
    if (!foundIn) return nullptr;
    for (StreamUnit& slot : g_streamUnits) {
        if (slot.state != UNITSTATE_LOADED) continue;
        const int32_t i = MARKER_IndexOf(slot.data, id);
        if (i < 0) continue;
        *foundIn = slot.data;
        return &MARKER_TableRecords(MarkerTable(slot.data))[i];
    }
    return nullptr;
}

UnitMarker* MARKER_FindById(int32_t markerId, int32_t unitId, StreamUnitData** foundIn) {
    return MARKER_Find(STREAM_GetUnitData(unitId), markerId, foundIn);
}

bool MARKER_GetWorldPosition(Vector* out, int32_t markerId, int32_t unitId) {
    StreamUnitData* unit;
    // Passing &unit allows a hit in another loaded unit, so the offset must come from unit and not
    // from unitId.
    const UnitMarker* marker = MARKER_FindById(markerId, unitId, &unit);
    if (!marker) return false;
    *out = WorldPosition(marker, unit);
    return true;
}

bool MARKER_GetRotation(Vector* out, int32_t markerId, int32_t unitId) {
    StreamUnitData* unit;
    const UnitMarker* marker = MARKER_FindById(markerId, unitId, &unit);
    if (!marker) return false;
    *out = Float3(marker->rotation);
    return true;
}

bool MARKER_GetInfo(Vector* boxMin, Vector* boxMax, Vector* position, Vector* rotation, int32_t markerId,
                    int32_t unitId) {
    StreamUnitData* unit;
    const UnitMarker* marker = MARKER_FindById(markerId, unitId, &unit);
    if (!marker) return false;
    *boxMin = Vector(marker->boxMin[0], marker->boxMin[1], marker->boxMin[2], 0.0f);
    *boxMax = Vector(marker->boxMax[0], marker->boxMax[1], marker->boxMax[2], 0.0f);
    *position = WorldPosition(marker, unit);
    *rotation = Float3(marker->rotation);
    // Angles of a marker turned about x or y are taken again from its matrix; one turned about z
    // alone keeps its stored angles.
    if (rotation->x != 0.0f || rotation->y != 0.0f) Vector::EulerFromMatrix(rotation, RotationOf(marker));
    return true;
}

// Unlike MARKER_GetInfo, this searches the given unit only and returns the stored angles
// unchanged.
bool MARKER_GetBox(Vector* boxMin, Vector* boxMax, Vector* position, Vector* orientation, int32_t markerId,
                   StreamUnitData* data) {
    const UnitMarker* marker = data ? MARKER_Find(data, markerId, nullptr) : nullptr;
    if (!marker) return false;
    *boxMin = Vector(marker->boxMin[0], marker->boxMin[1], marker->boxMin[2], 0.0f);
    *boxMax = Vector(marker->boxMax[0], marker->boxMax[1], marker->boxMax[2], 0.0f);
    *position = WorldPosition(marker, data);
    *orientation = Float3(marker->rotation);
    return true;
}

// Gives the axis-aligned world box that encloses the rotated marker box. The box need not be
// centred on the marker, so its middle is rotated as well: x from -10 to 30 gives middle 10 and
// half size 20.
void MARKER_GetWorldBox(Vector* outMin, Vector* outMax, const UnitMarker* marker, const Vector& offset) {
    const Matrix r = RotationOf(marker);
    const Vector middle((marker->boxMin[0] + marker->boxMax[0]) * 0.5f, (marker->boxMin[1] + marker->boxMax[1]) * 0.5f,
                        (marker->boxMin[2] + marker->boxMax[2]) * 0.5f, 0.0f);
    const float half[3] = {(marker->boxMax[0] - marker->boxMin[0]) * 0.5f,
                           (marker->boxMax[1] - marker->boxMin[1]) * 0.5f,
                           (marker->boxMax[2] - marker->boxMin[2]) * 0.5f};
    Vector centre;
    r.MulDirection(&centre, middle);
    // Each world extent sums the absolute shares of the three rotated half sizes. With halves of
    // 10 in x and y and a turn of 45 degrees about z, both extents grow to about 14.1.
    float extent[3] = {0.0f, 0.0f, 0.0f};
    for (int axis = 0; axis < 3; ++axis)
        for (int c = 0; c < 3; ++c) extent[c] += fabsf(r.m[axis][c]) * half[axis];
    for (int c = 0; c < 3; ++c) {
        const float at = (&centre.x)[c] + marker->position[c] + (&offset.x)[c];
        (&outMin->x)[c] = at - extent[c];
        (&outMax->x)[c] = at + extent[c];
    }
    outMin->w = outMax->w = 0.0f;
}

bool MARKER_ContainsPoint(const Vector& point, const StreamUnitData* data, const UnitMarker* marker) {
    const Vector at = WorldPosition(marker, data);
    const Matrix r = RotationOf(marker);
    const float d[3] = {point.x - at.x, point.y - at.y, point.z - at.z};
    // Into the marker's frame: the transposed rotation.
    for (int axis = 0; axis < 3; ++axis) {
        // The rows of the matrix are the marker's axes in world space, so each dot product is the
        // distance along one axis. Points exactly on a face count as inside.
        const float local = d[0] * r.m[axis][0] + d[1] * r.m[axis][1] + d[2] * r.m[axis][2];
        if (local < marker->boxMin[axis] || local > marker->boxMax[axis]) return false;
    }
    return true;
}

// Takes a table index, not a marker id. It only ever sets the flag, so a point outside leaves an
// earlier mark standing.
void MARKER_MarkIfContains(const Vector& point, int32_t index, int32_t unitId) {
    const StreamUnitData* data = STREAM_GetUnitData(unitId);
    const MarkerTableHead* table = MarkerTable(data);
    if (!table || index < 0 || uint32_t(index) >= table->count) return;
    UnitMarker* marker = &MARKER_TableRecords(table)[index];
    if (MARKER_ContainsPoint(point, data, marker)) marker->flags |= kMarkerOccupied;
}

void MARKER_ClearOccupied() {
    TRACE_NoteCall("MARKER_ClearOccupied");
    for (StreamUnit& slot : g_streamUnits) {
        const MarkerTableHead* table = slot.state == UNITSTATE_LOADED ? MarkerTable(slot.data) : nullptr;
        if (!table) continue;
        UnitMarker* markers = MARKER_TableRecords(table);
        for (uint32_t i = 0; i < table->count; ++i) markers[i].flags &= uint8_t(~kMarkerOccupied);
    }
}

// Looks in the given unit only; a missing marker reads as not occupied.
bool MARKER_IsOccupied(StreamUnitData* data, int32_t id) {
    const UnitMarker* marker = MARKER_Find(data, id, nullptr);
    return marker && (marker->flags & kMarkerOccupied);
}

bool MARKER_HeadingInSectors(const Vector& direction, const uint32_t masks[2]) {
    const float turns = (MATH_HeadingOfVector(direction) - kMathHalfPi) / kMath2Pi;
    // Subtracting the floor wraps the turn into 0 to 1: heading 0 gives -0.25, then 0.75, which is
    // sector 24. The mask brings 32 back to 0 when a tiny negative turn rounds up to a whole one.
    const int32_t sector = int32_t(floorf((turns - floorf(turns)) * 32.0f)) & 31;
    // The two masks are merged, so a sector set in either one counts.
    return ((masks[0] | masks[1]) >> sector) & 1u;
}

// --- Virtual markers ---------------------------------------------------------------------

void VMARKER_Enable(StreamUnitData* data, int32_t id) {
    uint32_t bit;
    uint32_t* word = VirtualBit(data, id, &bit);
    *word &= ~bit;
}

void VMARKER_Disable(StreamUnitData* data, int32_t id) {
    uint32_t bit;
    uint32_t* word = VirtualBit(data, id, &bit);
    *word |= bit;
}

bool VMARKER_IsEnabled(StreamUnitData* data, int32_t id) {
    uint32_t bit;
    return !(*VirtualBit(data, id, &bit) & bit);
}

// Takes an index and stays within the given unit. A missing table or an index out of range reads
// as disabled, where VMARKER_IsEnabled would raise the fatal error.
bool VMARKER_IsEnabledAt(const StreamUnitData* data, int32_t index) {
    const MarkerTableHead* table = VirtualTable(data);
    if (!table || index < 0 || uint32_t(index) >= table->count) return false;
    return !((VMARKER_TableBits(table)[index / 32] >> (index & 31)) & 1u);
}
