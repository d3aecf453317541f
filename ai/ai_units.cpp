#include "ai/ai_units.h"

// Neither the AI nor the navigation mesh keeps anything per unit yet.
void AI_AddUnit(StreamUnitData*) {}

void AI_RemoveUnit(StreamUnitData*) {}

void AI_MoveUnit(StreamUnitData*, const Vector&) {}

void NAV_AddUnit(StreamUnitData*) {}

void NAV_RemoveUnit(StreamUnitData*) {}

void NAV_MoveUnit(StreamUnitData*, const Vector&) {}
