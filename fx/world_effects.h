#pragma once

#include "core/math/vector.h"

struct ObjectData;
struct SectionFile;

// The effects system's side of objects, units and instances.

// Prepares the effect records of a loaded object.
void FX_RegisterObjectEffects(void* effectBlock);
// Masks the texture ids of an object's effect data once its models' texture
// words are slots (the effect records of this build's objects carry none).
void FX_FixupObjectEffectData(ObjectData* object);
// For a freed object carrying effects: ends the running effects whose data
// lies in its file and releases the effect instances of its models.
void FX_EndEffectsInSection(SectionFile* file);
void FX_ReleaseObjectEffects(ObjectData* object);
// After objects were freed: drops from the effect lists what referred to
// freed data.
void FX_PurgeFreedData();
// After units were dumped: frees the primitives of removed instances.
void FX_PurgeDeadPrimitives();
// Before dead instances are removed: their effect records, then their effects.
void FX_ReleaseDeadInstanceRecords();
void FX_EndDeadInstanceEffects();
// Moves the effect lists when the world origin moves.
void FX_ShiftEffectLists(const Vector& offset);
