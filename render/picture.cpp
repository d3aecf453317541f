#include "render/picture.h"

#include "platform/pc/fatal_error.h"
#include "render/quad_list.h"

namespace {

uint32_t Channel(float value) {
    return uint32_t(int32_t(value * 128.0f)) & 0xFF;
}

}  // namespace

// The device texture has the picture's own size here, so the one tile spans
// the rectangle exactly.
void SKUTEX_DrawTexture(const Picture* picture, float x, float y, float width, float height, float depth, float blue,
                        float green, float red, float alpha, bool batched) {
    const bool opaque = alpha == -1.0f;
    const uint32_t colour =
        Channel(red) | Channel(green) << 8 | Channel(blue) << 16 | (opaque ? 0x80u : Channel(alpha)) << 24;
    if (!picture || picture->magic != kPictureMagic) PC_FatalError("SKUTEX_DrawTexture: Illegal image-handle given!\n");

    const float left = 2.0f * x - 1.0f;
    const float top = 2.0f * y - 1.0f;
    const float spanX = 2.0f * width;
    const float spanY = 2.0f * height;
    QuadVertex quad[kQuadVertexCount] = {};
    for (int corner = 0; corner < kQuadVertexCount; ++corner) {
        const float u = float(corner & 1);
        const float v = float(corner >> 1);
        quad[corner] = QuadVertex{left + u * spanX, top + v * spanY, depth, colour, u, v, {0, 0}};
    }
    const uint32_t flags = (batched ? QUAD_BATCHED : 0) | (opaque ? 0 : QUAD_ALPHA_BLEND);
    GFX_DrawQuadList(flags, picture->tileSlots[0], quad, 1);
}
