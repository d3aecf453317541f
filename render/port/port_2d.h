#pragma once
#include <cstdint>

#include "render/port/port_lists.h"

// Textured quads, triangles and sprites of the 512 by 448 screen. Positions
// are normalised: x = X / 256 - 1, y = Y / 224 - 1. Colours have red in the
// low byte; 0x80 is full intensity.

// Corners in the order top-left, top-right, bottom-left, bottom-right.
using QuadVertex = PortInputVertex;
constexpr int kQuadVertexCount = 4;

// A sprite: centre, depth, colour (bit 0 mirrors in U) and size.
struct PortSprite {
    float x, y, z;
    uint32_t colour;
    float size;
};
static_assert(sizeof(PortSprite) == 20);

void GFX_DrawQuadListKeyed(uint32_t flags, int32_t slot, const QuadVertex* vertices, int32_t count, float key);
// Keyed by the first vertex's depth.
void GFX_DrawQuadList(uint32_t flags, int32_t slot, const QuadVertex* vertices, int32_t count);
void GFX_DrawQuadListBatched(uint32_t flags, int32_t slot, const QuadVertex* vertices, int32_t count);
// The depth-sorted path: every quad is queued keyed by its own first
// corner's depth, so quads of one call at different depths each take their
// place in the overlay's depth order.
void GFX_DrawQuadListSorted(uint32_t flags, int32_t slot, const QuadVertex* vertices, int32_t count);
// A rectangle of the 512 by 384 screen (x, y its top-left corner), texture
// coordinates 0 to 1 across it, one colour on all corners, at depth + 16.5:
// one quad on the depth-sorted path with blend flags 2.
void GFX_DrawScreenRect(float x, float y, float width, float height, int32_t slot, uint32_t colour, float depth);
void GFX_DrawTriangleListKeyed(uint32_t flags, int32_t slot, const QuadVertex* vertices, int32_t count, float key);
void GFX_DrawTriangleList(uint32_t flags, int32_t slot, const QuadVertex* vertices, int32_t count);
// Positions already in the port's vertex space.
void GFX_DrawPreparedQuads(uint32_t flags, int32_t slot, const QuadVertex* vertices, int32_t count);
void GFX_DrawPreparedTriangles(uint32_t flags, int32_t slot, const QuadVertex* vertices, int32_t count);
void GFX_DrawSprites(uint32_t flags, int32_t slot, const PortSprite* sprites, int32_t count);
// A textured rectangle of the screen, alpha-blended over the view: its
// top-left corner and size in the 512 by 448 space (a negative size mirrors
// it), the texture slot and the colour; flags as the list operations take
// them, added to the blend.
void GFX_DrawSprite(float x, float y, float width, float height, int32_t slot, uint32_t colour, uint32_t flags);
void GFX_DrawBillboard(float x, float y, float halfWidth, float halfHeight, float depth, int32_t slot, uint32_t colour,
                       bool mirror, uint32_t flags, float key);
void GFX_DrawBillboardBatched(float x, float y, float halfWidth, float halfHeight, float depth, int32_t slot,
                              uint32_t colour, bool mirror, uint32_t flags, float key);

// Hands the block with its weight to the renderer's effect set, stopping the
// depth-of-field frame grading for this frame.
void FSEFFECT_ApplySettings(const void* settings, float weight);
