#pragma once
#include <cstdint>

// One corner of a screen quad as the port takes it: x and y in normalised
// screen coordinates (-1 left or top, 1 right or bottom), the depth, the
// colour with red in the low byte and alpha in the top byte, and texture
// coordinates. 32 bytes; the last 8 are not read.
struct QuadVertex {
    float x;
    float y;
    float depth;
    uint32_t colour;
    float u;
    float v;
    uint32_t unused[2];
};
static_assert(sizeof(QuadVertex) == 32);

// Corners in the order top-left, top-right, bottom-left, bottom-right.
constexpr int kQuadVertexCount = 4;

// Draw flags of the quad lists.
constexpr uint32_t QUAD_ALPHA_BLEND = 0x0002;
constexpr uint32_t QUAD_BATCHED = 0x0400;

// Queues count quads (4 vertices each) with the texture of the slot (slot 0
// is plain white) for this frame.
void GFX_DrawQuadList(uint32_t drawFlags, int32_t slot, const QuadVertex* vertices, int32_t quadCount);
// The same, drawn after the world in depth order.
void GFX_DrawQuadListSorted(uint32_t drawFlags, int32_t slot, const QuadVertex* vertices, int32_t quadCount);

// A textured rectangle of the 512 by 384 screen for the player's overlays:
// one quad in the same colour at all corners, texture coordinates 0 to 1,
// queued depth-sorted 16.5 behind the given depth.
void GFX_DrawScreenRect(float x, float y, float width, float height, int32_t slot, uint32_t colour, float depth);

// What the frame queued so far, in call order; the port draws and forgets
// it at the end of the frame. Quads beyond the frame's capacity are dropped.
struct QueuedQuad {
    uint32_t drawFlags;
    int32_t slot;
    bool sorted;
    QuadVertex vertices[kQuadVertexCount];
};
constexpr int32_t kQueuedQuadCapacity = 512;
int32_t GFX_GetQueuedQuadCount();
const QueuedQuad* GFX_GetQueuedQuad(int32_t index);
void GFX_ClearQueuedQuads();
