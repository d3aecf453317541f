#include "fx/world_effects.h"

// No effect runs until the effects system exists.
void FX_RegisterObjectEffects(void*) {
}

void FX_FixupObjectEffectData(ObjectData*) {
}

void FX_EndEffectsInSection(SectionFile*) {
}

void FX_ReleaseObjectEffects(ObjectData*) {
}

void FX_PurgeFreedData() {
}

void FX_PurgeDeadPrimitives() {
}

void FX_ReleaseDeadInstanceRecords() {
}

void FX_EndDeadInstanceEffects() {
}

void FX_ShiftEffectLists(const Vector&) {
}
