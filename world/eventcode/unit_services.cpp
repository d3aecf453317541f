/*
 * Turns level code's unit names into calls on the stream units and the component chain. A name
 * passed in is first copied by EVENT_CopyName into a local buffer, and a refused name ends the
 * call with nothing changed. The two buffered names last between calls, so a buffer has to be set
 * before the load, keep or release that reads it. Keeping and releasing only switch a slot's keep
 * bit; a unit is dumped here only when the chain turns to another sequence.
 */
#include "world/eventcode/unit_services.h"

#include <cstring>

#include "core/files/file_system.h"
#include "core/memory/ptr32.h"
#include "core/util/text.h"
#include "world/eventcode/service_arguments.h"
#include "world/game_tracker.h"
#include "world/instance/instance.h"
#include "world/units/component_units.h"
#include "world/units/stream_unit.h"
#include "world/units/stream_units.h"

namespace {

char s_unitNames[2][kUnitNameBufferSize];

// Copies by way of a local, so a refused name leaves the buffer's earlier name in place.
void SetBuffer(int32_t which, const char* name, const char* service) {
    char copy[kUnitNameBufferSize];
    if (EVENT_CopyName(copy, sizeof copy, name, service)) memcpy(s_unitNames[which], copy, sizeof copy);
}

// Accepts null, so callers can hand over a failed lookup or request directly. The slot's other
// flag bits stay as they are.
void SetKeep(StreamUnit* slot, bool keep) {
    if (!slot) return;
    if (keep)
        slot->flags |= UNITFLAG_KEEP;
    else
        slot->flags &= uint16_t(~UNITFLAG_KEEP);
}

}  // namespace

StreamUnit* EVENT_LoadUnit(const char* name) {
    char copy[kUnitNameBufferSize];
    if (!EVENT_CopyName(copy, sizeof copy, name, "EVENT_LoadUnit")) return nullptr;
    return STREAM_RequestUnit(copy);
}

void EVENT_SetFirstUnitName(const char* name) {
    SetBuffer(0, name, "EVENT_SetFirstUnitName");
}

void EVENT_SetSecondUnitName(const char* name) {
    SetBuffer(1, name, "EVENT_SetSecondUnitName");
}

StreamUnit* EVENT_LoadFirstUnit() {
    return STREAM_RequestUnit(s_unitNames[0]);
}

StreamUnit* EVENT_LoadSecondUnit() {
    return STREAM_RequestUnit(s_unitNames[1]);
}

void EVENT_KeepFirstUnit() {
    SetKeep(STREAM_FindUnitByName(s_unitNames[0]), true);
}

void EVENT_ReleaseFirstUnit() {
    SetKeep(STREAM_FindUnitByName(s_unitNames[0]), false);
}

void EVENT_KeepSecondUnit() {
    SetKeep(STREAM_FindUnitByName(s_unitNames[1]), true);
}

void EVENT_ReleaseSecondUnit() {
    SetKeep(STREAM_FindUnitByName(s_unitNames[1]), false);
}

int32_t EVENT_RequestUnit(const char* name) {
    char copy[kUnitNameBufferSize];
    if (!EVENT_CopyName(copy, sizeof copy, name, "EVENT_RequestUnit")) return 0;
    // The lookup has to come first: STREAM_RequestUnit does not search by name, so without it a
    // repeated call would start a second load. A unit found here keeps its keep bit as it was.
    if (const StreamUnit* slot = STREAM_FindUnitByName(copy)) return slot->state;
    StreamUnit* slot = STREAM_RequestUnit(copy);
    SetKeep(slot, true);
    return int32_t(PTR32_Address(slot));
}

void EVENT_ReleaseUnit(const char* name) {
    char copy[kUnitNameBufferSize];
    if (EVENT_CopyName(copy, sizeof copy, name, "EVENT_ReleaseUnit")) SetKeep(STREAM_FindUnitByName(copy), false);
}

bool EVENT_IsUnitLoaded(const char* name) {
    char copy[kUnitNameBufferSize];
    if (!EVENT_CopyName(copy, sizeof copy, name, "EVENT_IsUnitLoaded")) return false;
    const StreamUnit* slot = STREAM_FindUnitByName(copy);
    return slot && slot->state == UNITSTATE_LOADED;
}

int32_t EVENT_MovePlayerToUnit(const char* name) {
    char copy[kUnitNameBufferSize];
    if (!EVENT_CopyName(copy, sizeof copy, name, "EVENT_MovePlayerToUnit")) return -2;
    const StreamUnit* unit = STREAM_FindUnitByName(copy);
    // Runs before the loaded check, so the other slots lose their keep bit even when the answer is
    // -2. If no slot has the name, unit is null and every slot is released.
    for (StreamUnit& slot : g_streamUnits)
        if (&slot != unit) SetKeep(&slot, false);
    if (!unit || unit->state != UNITSTATE_LOADED) return -2;
    const StreamUnitData* data = unit->data;
    Instance* player = g_gameTracker.playerInstance;
    for (int32_t i = 0; i < data->introCount; ++i) {
        const Intro& intro = data->intros[i];
        if (intro.objectId != g_gameTracker.playerObjectId) continue;
        // Without a player the loop ends early, and the answer is the intro count, as when no
        // intro matches.
        if (!player) break;
        INSTANCE_SetPosition(player, intro.position);
        INSTANCE_SetUnit(player, unit->unitId);
        return unit->unitId;
    }
    return data->introCount;
}

bool EVENT_IsFileSystemBusy() {
    return FILE_GetFileSystem()->Busy();
}

void EVENT_SelectMasterSystemEntry(const char* name) {
    char copy[kUnitNameBufferSize];
    // The chain is asked first, so with an inactive chain the name is not even examined.
    if (!COMPONENT_GetChain()->active || !EVENT_CopyName(copy, sizeof copy, name, "EVENT_SelectMasterSystemEntry"))
        return;
    // The chain forgets the components it kept ahead: those still loading
    // go at once, the loaded ones once they are no longer needed.
    for (StreamUnit& slot : g_streamUnits) {
        // Each slot let go is paired with one pop of the component stack. With one kept unit
        // loading and two kept units loaded, one of them the tracker's unit, the stack is popped
        // twice: once in this loop and once in the next.
        if (slot.state != UNITSTATE_LOADING || !(slot.flags & UNITFLAG_KEEP)) continue;
        SetKeep(&slot, false);
        STREAM_DumpUnit(&slot, false);
        COMPONENT_PopStack();
    }
    for (StreamUnit& slot : g_streamUnits) {
        // The loaded unit that the tracker names stays kept and costs no pop.
        if (slot.state != UNITSTATE_LOADED || !(slot.flags & UNITFLAG_KEEP) ||
            UTIL_CompareNoCase(slot.name, g_gameTracker.unitName) == 0)
            continue;
        SetKeep(&slot, false);
        COMPONENT_PopStack();
    }
    COMPONENT_SelectSequence(copy);
}

bool EVENT_IsMasterSystemTarget(const char* name) {
    char copy[kUnitNameBufferSize];
    return EVENT_CopyName(copy, sizeof copy, name, "EVENT_IsMasterSystemTarget") && COMPONENT_IsCurrentSequence(copy);
}

// Makes the same check as EVENT_IsMasterSystemTarget, so for one name the two agree.
bool EVENT_IsMasterSystemCurrent(const char* name) {
    char copy[kUnitNameBufferSize];
    return EVENT_CopyName(copy, sizeof copy, name, "EVENT_IsMasterSystemCurrent") && COMPONENT_IsCurrentSequence(copy);
}

const char* EVENT_GetUnitNameBuffer(int32_t which) {
    return s_unitNames[which];
}
