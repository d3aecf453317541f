#pragma once
#include <cstdint>

struct ShadowProjectorList;

// Projected shadows on the fixed-function path: each projector's casters are
// drawn flattened into the shadow texture, then every receiving triangle
// collected this frame is drawn again with projective coordinates into it,
// darkening the frame (blend mode 3).

constexpr uint32_t kShadowReceiverLimit = 256;

// Both receiver lists and their mask union emptied (every frame start).
void GFX_ResetShadowReceivers();
// A terrain leaf chain that projectors of the mask reach; false when the
// list is full.
bool GFX_AddTerrainShadowReceiver(const void* leafChain, uint32_t casterMask, const void* group, const void* unit);
// A placed object of a unit (its mesh data) that projectors of the mask
// reach; false when the list is full.
bool GFX_AddObjectShadowReceiver(const void* object, const void* meshData, uint32_t casterMask);
uint32_t GFX_GetShadowReceiverMask();
uint32_t GFX_GetTerrainShadowReceiverCount();
uint32_t GFX_GetObjectShadowReceiverCount();

// Draws the frame's projected shadows (once a frame, after all units).
void GFX_DrawUnitShadows(const ShadowProjectorList* list);
