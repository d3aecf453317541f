#include "ai/ai_units.h"

// The AI's unit volumes keep nothing per unit yet.
void AI_OnUnitLoaded(StreamUnitData*) {}

void AI_OnUnitDumped(StreamUnitData*) {}

void AI_OnUnitObjectsChanged(StreamUnitData*) {}
