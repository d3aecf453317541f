#include "render/unit_scene.h"

#include "world/units/stream_unit.h"

// Until the unit renderer exists a unit has no textures to resolve and no
// scene objects; the slot still becomes ready.
void GFX_ResolveUnitTextures(StreamUnit* slot) {
    slot->flags |= UNITFLAG_READY;
}

void GFX_CreateUnitScene(StreamUnitData*) {}

void GFX_ReleaseUnitScene(StreamUnitData*) {}
