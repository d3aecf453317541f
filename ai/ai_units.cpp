#include "ai/ai_units.h"

// The AI keeps nothing per unit yet.
void AI_AddUnit(StreamUnitData*) {}

void AI_RemoveUnit(StreamUnitData*) {}

void AI_MoveUnit(StreamUnitData*, const Vector&) {}
