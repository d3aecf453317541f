#include "render/quad_list.h"

#include <cstring>

namespace {

QueuedQuad s_queued[kQueuedQuadCapacity];
int32_t s_queuedCount;

void Queue(uint32_t drawFlags, int32_t slot, bool sorted, const QuadVertex* vertices, int32_t quadCount) {
    for (int32_t i = 0; i < quadCount && s_queuedCount < kQueuedQuadCapacity; ++i) {
        QueuedQuad& quad = s_queued[s_queuedCount++];
        quad.drawFlags = drawFlags;
        quad.slot = slot;
        quad.sorted = sorted;
        memcpy(quad.vertices, vertices + i * kQuadVertexCount, sizeof quad.vertices);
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
    return s_queuedCount;
}

const QueuedQuad* GFX_GetQueuedQuad(int32_t index) {
    return index >= 0 && index < s_queuedCount ? &s_queued[index] : nullptr;
}

void GFX_ClearQueuedQuads() {
    s_queuedCount = 0;
}
