/*
 * Forwards unit events to the proximity set and the unit volumes; a registry that does not exist
 * at the time of a call is skipped.
 */
#include "ai/ai_units.h"

#include "ai/jobs/proximity_set.h"
#include "ai/jobs/unit_volumes.h"
#include "world/units/unit_format.h"

void AI_OnUnitLoaded(StreamUnitData* data) {
    if (g_unitVolumes) g_unitVolumes->AddUnit(data);
}

void AI_OnUnitDumped(StreamUnitData* data) {
    if (g_unitVolumes) g_unitVolumes->RemoveUnit(data);
}

void AI_OnUnitObjectsChanged(StreamUnitData* data, const Vector& offset) {
    if (g_proximitySet) g_proximitySet->Shift(data, offset);
    if (g_unitVolumes) g_unitVolumes->ShiftUnit(data, offset);
}
