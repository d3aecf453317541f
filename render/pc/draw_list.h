#pragma once
#include <cstdint>

#include "platform/host/gfx_device.h"
#include "render/pc/draw_item.h"
#include "render/pc/transient_heap.h"

// Sorting and drawing of draw lists. The sorts are stable merge sorts: a
// list is split after its largest power of two of nodes (half of a power of
// two), both parts sorted and merged, an item staying ahead of the other
// part's head while the order's rule allows.

// By material sort key (unsigned), items of one class kept in order while
// the first keeps it before the next with the parameter.
void RENDER_SortDrawList(TransientList* list, uint32_t parameter);
// By material sort key; equal keys deepest first.
void RENDER_SortDrawListByDepth(TransientList* list);
// By view index; items of one view and class kept in order while the first
// keeps it before the next.
void RENDER_SortByState(TransientList* list, uint32_t pass);
// By view index, then deepest first.
void RENDER_SortBackToFront(TransientList* list);

// Draws every item; the last item drawn, or null.
DrawItem* RENDER_DrawList(TransientList* list, uint32_t argument);
// Draws every item, ending the bound material and beginning the item's
// before each item of another material; the material bound on exit.
DrawMaterial* RENDER_DrawListWithMaterials(TransientList* list, uint32_t argument, DrawMaterial* bound);

// An indexed triangle list drawn from memory: the vertices the bound indices
// name are read from stream 0 into a temporary array and drawn from there;
// stream 0 is bound again afterwards.
bool RENDER_DrawIndexedAsUP(HostGfxDevice* device, uint32_t type, int32_t baseVertex, uint32_t minIndex,
                            uint32_t vertexCount, uint32_t startIndex, uint32_t primitiveCount);
