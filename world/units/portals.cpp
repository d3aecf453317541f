/*
 * Joins a loaded unit to its neighbours, so that their portals refer to each other and the shared
 * portal lies in the same place on both sides. Portal indices are first written into the unit's
 * signals; then portals are matched in both directions, by unit id and signal id, and the unit is
 * moved by the gap between its portal and the reference unit's. The reference and the other units
 * stay where they are.
 */
#include "world/units/portals.h"

#include "platform/pc/fatal_error.h"
#include "world/game_tracker.h"
#include "world/scene/unit_scene_glue.h"
#include "world/units/enter_units.h"
#include "world/units/signals.h"
#include "world/units/stream_units.h"

namespace {

bool IsComponent(const StreamUnit* slot) {
    return slot->flags & UNITFLAG_KEEP;
}

int32_t PortalCount(const StreamUnit* slot) {
    const UnitGeometry* geometry = slot->data->geometry;
    return geometry ? geometry->portalCount : 0;
}

StreamPortal& PortalOf(const StreamUnit* slot, int32_t index) {
    return slot->data->geometry->portals[index];
}

// The portal of the unit whose own signal is the one given; a neighbour
// without it cannot be joined.
StreamPortal& PortalAtSignal(const StreamUnit* slot, int32_t signalId, const StreamUnit* hooking,
                             int32_t hookingSignalId) {
    for (int32_t p = 0; p < PortalCount(slot); ++p)
        if (PortalOf(slot, p).ownSignalId == signalId) return PortalOf(slot, p);
    PC_FatalError("Can't find signal%d in unit %s.\nUnit %s is trying to hook up to it at signal%d\n", signalId,
                  slot->name, hooking->name, hookingSignalId);
}

// Moves the unit so that its portal lies on the reference unit's.
void Align(StreamUnit* slot, const StreamPortal& own, const StreamPortal& reference) {
    // The smallest corners of the two portal boxes give the shift: with own x 100 and reference x
    // 140 the unit moves by 40.
    Vector offset(reference.boxMin.x - own.boxMin.x, reference.boxMin.y - own.boxMin.y,
                  reference.boxMin.z - own.boxMin.z);
    // A unit that already fits is left alone, which matters because both passes of
    // STREAM_ConnectUnit can get here.
    if (!offset.IsNearZero()) STREAM_MoveUnit(slot, offset);
}

}  // namespace

void SIGNAL_LinkPortals(StreamUnitData* data) {
    UnitGeometry* geometry = data->geometry;
    for (int32_t p = 0; geometry && p < geometry->portalCount; ++p)
        SIGNAL_FindForStreaming(data, geometry->portals[p].ownSignalId)->portalIndex = p;
}

void STREAM_LinkUnit(StreamUnit* slot) {
    SIGNAL_LinkPortals(slot->data);
    if (slot->unitId != g_gameTracker.currentUnitId)
        STREAM_ConnectUnit(slot, STREAM_FindUnit(g_gameTracker.currentUnitId));
}

void STREAM_ConnectUnit(StreamUnit* slot, StreamUnit* reference) {
    if (IsComponent(slot)) return;
    for (int32_t p = 0; p < PortalCount(slot); ++p) {
        StreamPortal& portal = PortalOf(slot, p);
        StreamUnit* behind = STREAM_FindUnit(portal.destUnitId);
        // Stored even when null, so a portal whose neighbour is not found holds no stale slot.
        portal.destSlot = behind;
        if (!behind) continue;
        STREAM_LinkPortalCells(slot, p, behind);
        if (behind == reference && !IsComponent(behind))
            Align(slot, portal, PortalAtSignal(behind, portal.remoteSignalId, slot, portal.ownSignalId));
    }
    // The other direction: loaded neighbours may hold portals to this unit that were left without
    // a slot until now.
    for (StreamUnit& other : g_streamUnits) {
        if (&other == slot || other.state != UNITSTATE_LOADED || IsComponent(&other)) continue;
        for (int32_t q = 0; q < PortalCount(&other); ++q) {
            StreamPortal& portal = PortalOf(&other, q);
            if (portal.destUnitId != slot->unitId) continue;
            portal.destSlot = slot;
            STREAM_LinkPortalCells(&other, q, slot);
            if (&other == reference)
                Align(slot, PortalAtSignal(slot, portal.remoteSignalId, &other, portal.ownSignalId), portal);
        }
    }
}
