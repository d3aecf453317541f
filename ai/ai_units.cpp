#include "ai/ai_units.h"

// Neither the AI's unit volumes nor the navigation mesh keep anything per
// unit yet.
void AI_OnUnitLoaded(StreamUnitData*) {}

void AI_OnUnitDumped(StreamUnitData*) {}

void AI_OnUnitObjectsChanged(StreamUnitData*) {}

void NAV_AddUnit(StreamUnitData*) {}

void NAV_RemoveUnit(StreamUnitData*) {}

void NAV_MoveUnit(StreamUnitData*, const Vector&) {}
