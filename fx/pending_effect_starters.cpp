#include "fx/mesh_burn.h"
#include "fx/player_overlay.h"

// Do-nothing starters until the mesh burn and the player overlay arrive.
EffectPrimitive* FX_StartMeshBurn(Instance*, const ObjectData*, int32_t) {
    return nullptr;
}

int32_t FX_SetBurnVertex(Instance*, const ObjectModel*, uint8_t*, int32_t, int32_t, int32_t) {
    return 0;
}

void FX_AddSparkleTrailPoint(Instance*, int32_t, int32_t) {}

void FX_SoakPlayer(int32_t) {}

void FX_StainPlayer(int32_t, int32_t, int32_t) {}
