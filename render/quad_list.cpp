/*
 * Keeps one frame's quads in a fixed log in call order. Both list calls copy their vertices in
 * through Queue, and the rectangle call builds a single quad and takes the sorted way. The log is
 * then read by count and index until it is cleared.
 */
#include "render/quad_list.h"

#include <cstring>

#include "render/call_log.h"

namespace {

constinit CallLog<QueuedQuad, kQueuedQuadCapacity> s_queued;

// Stops at the first refused record, so a list that crosses the capacity of 512 keeps its leading
// quads and loses the rest.
void Queue(uint32_t drawFlags, int32_t slot, bool sorted, const QuadVertex* vertices, int32_t quadCount) {
    for (int32_t i = 0; i < quadCount; ++i) {
        QueuedQuad* quad = s_queued.Add();
        if (!quad) return;
        quad->drawFlags = drawFlags;
        quad->slot = slot;
        quad->sorted = sorted;
        memcpy(quad->vertices, vertices + i * kQuadVertexCount, sizeof quad->vertices);
    }
}

}  // namespace

// The device draws these once the renderer exists; until then the frame's
// list is only kept.
void GFX_DrawQuadList(uint32_t drawFlags, int32_t slot, const QuadVertex* vertices, int32_t quadCount) {
    Queue(drawFlags, slot, false, vertices, quadCount);
}

void GFX_DrawQuadListSorted(uint32_t drawFlags, int32_t slot, const QuadVertex* vertices, int32_t quadCount) {
    Queue(drawFlags, slot, true, vertices, quadCount);
}

void GFX_DrawScreenRect(float x, float y, float width, float height, int32_t slot, uint32_t colour, float depth) {
    // The middle of the screen becomes 0: x = 384 gives 384 / 256 - 1 = 0.5.
    const float left = x / 256.0f - 1.0f, right = (x + width) / 256.0f - 1.0f;
    const float top = y / 192.0f - 1.0f, bottom = (y + height) / 192.0f - 1.0f;
    const float z = depth + 16.5f;
    const QuadVertex quad[kQuadVertexCount] = {
        {left, top, z, colour, 0.0f, 0.0f, {}},
        {right, top, z, colour, 1.0f, 0.0f, {}},
        {left, bottom, z, colour, 0.0f, 1.0f, {}},
        {right, bottom, z, colour, 1.0f, 1.0f, {}},
    };
    GFX_DrawQuadListSorted(QUAD_ALPHA_BLEND, slot, quad, 1);
}

int32_t GFX_GetQueuedQuadCount() {
    return s_queued.Count();
}

const QueuedQuad* GFX_GetQueuedQuad(int32_t index) {
    return s_queued.At(index);
}

void GFX_ClearQueuedQuads() {
    s_queued.Clear();
}
