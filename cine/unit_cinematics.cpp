#include "cine/unit_cinematics.h"

// Cinematics stay off until the cinematic system exists.
void CINE_RegisterUnit(StreamUnitData*) {}

void CINE_ReleaseUnit(StreamUnitData*) {}

void CINE_MoveUnit(StreamUnitData*, const Vector&) {}
