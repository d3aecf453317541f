#pragma once

struct StreamUnit;
struct StreamUnitData;

// The renderer's side of a stream unit.

// Turns the texture ids of the unit's geometry into texture slots and marks
// the slot ready (UNITFLAG_READY); no unit is drawn before that.
void GFX_ResolveUnitTextures(StreamUnit* slot);
// The renderer's per-unit scene objects (animated pieces, cells, lights):
// created when the unit has loaded, released when its dumped slot is freed.
void GFX_CreateUnitScene(StreamUnitData* data);
void GFX_ReleaseUnitScene(StreamUnitData* data);
