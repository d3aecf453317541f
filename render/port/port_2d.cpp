/*
 * Turns lists of quads, triangles, sprites and billboards into port drawing. Most helpers build
 * corners in a -1 to 1 screen space and pass them to a keyed list call. That call hands them to
 * the renderer's 2D primitives on the shader path, or to DrawList on the fixed path. DrawList
 * locks vertices, opens a draw record with a mode word and sort key, then writes indices and
 * vertices. Prepared lists and sprites skip the screen scaling because their positions are used as
 * given.
 */
#include "render/port/port_2d.h"

#include "core/math/projection.h"
#include "render/pc/fullscreen_effects.h"
#include "render/pc/render_device.h"
#include "render/port/mode_word.h"
#include "render/port/port.h"

namespace {

enum Shape { QUADS, TRIANGLES };

// Swaps the lowest and third bytes and leaves alpha and green in place: 0x80112233 becomes
// 0x80332211.
uint32_t ToArgb(uint32_t c) {
    return (c & 0xFF00FF00u) | (c & 0xFF) << 16 | (c >> 16 & 0xFF);
}

bool CanDraw() {
    return !RENDER_IsDeviceLost() && GFX_HasBuffers();
}

// The draw record of a list call: batched ones continue the last record with
// their word and key.
PortZBatch* OpenRecord(uint32_t flags, uint32_t word, uint32_t indices, float key, uint16_t** out) {
    if (flags & DRAW_BATCHED) return GFX_AddZIndices(word, indices, out, key, false);
    PortZBatch* batch = GFX_AddZIndices(word, indices, out, 0.0f, false);
    // The key flag wins over the caller's key. Batched calls have returned above and do not reach
    // this override.
    if (batch) batch->sortDepth = flags & DRAW_KEY_65000 ? kOverlayKey : key;
    return batch;
}

// Indices are 16 bits wide, so the base plus all the vertices of the list must fit that range.
void WriteIndices(uint16_t* out, Shape shape, uint32_t base, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        if (shape == QUADS) {
            const uint16_t b = uint16_t(base + 4 * i);
            // Two triangles that share the edge between corners 1 and 2. With base 8, the second
            // quad starts at 12 and gives 12, 13, 14, then 15, 14, 13.
            const uint16_t q[6] = {
                b, uint16_t(b + 1), uint16_t(b + 2), uint16_t(b + 3), uint16_t(b + 2), uint16_t(b + 1)};
            for (int k = 0; k < 6; ++k) *out++ = q[k];
        } else {
            const uint16_t b = uint16_t(base + 3 * i);
            for (int k = 0; k < 3; ++k) *out++ = uint16_t(b + k);
        }
    }
}

void DrawList(Shape shape, uint32_t flags, int32_t slot, const QuadVertex* vertices, int32_t count, float key,
              bool prepared) {
    // The count is tested as a signed number first, since a negative one would turn into a huge
    // value in the casts that follow.
    if (count <= 0 || !CanDraw() || !GFX_IsListCountInRange(shape == QUADS ? 4 : 3, uint32_t(count))) return;
    const uint32_t perShape = shape == QUADS ? 4 : 3;
    const uint32_t vertexCount = perShape * uint32_t(count);
    uint32_t base = 0;
    PortVertex1* out = GFX_LockVertices1(vertexCount, &base);
    if (!out) return;
    const uint32_t word = GFX_MakeModeWord(slot, flags);
    uint16_t* indices = nullptr;
    if (!OpenRecord(flags, word, (shape == QUADS ? 6 : 3) * uint32_t(count), key, &indices)) return;
    WriteIndices(indices, shape, base, count);
    const float d = MATH_GetProjectionDistance();
    for (uint32_t i = 0; i < vertexCount; ++i) {
        const QuadVertex& v = vertices[i];
        // Screen positions are multiplied by depth to cancel the later perspective divide. With x
        // 0.5, depth 512 and projection distance 256, x becomes 256; projecting it gives 256 x 256
        // / 512 = 128, half of the 256 units on that side. Prepared vertices are already in that
        // space and pass through with only the colour reordered.
        if (prepared)
            out[i] = PortVertex1{v.x, v.y, v.z, ToArgb(v.colour), v.u, v.v};
        else
            out[i] = PortVertex1{v.x * v.z * 256.0f / d, v.y * v.z * 224.0f / d, v.z, ToArgb(v.colour), v.u, v.v};
    }
    GFX_CountQuads(shape == QUADS ? 0 : 1, uint32_t(count));
}

}  // namespace

// The common end of the quad helpers that work in screen space. The key orders the list as a
// whole, whatever the depths of its single quads.
void GFX_DrawQuadListKeyed(uint32_t flags, int32_t slot, const QuadVertex* vertices, int32_t count, float key) {
    if (GFX_IsShaderPath()) {
        if (count > 0 && !RENDER_IsDeviceLost()) GFX_DrawQuads2D(flags, slot, vertices, uint32_t(count), key);
        return;
    }
    DrawList(QUADS, flags, slot, vertices, count, key, false);
}

void GFX_DrawSprite(float x, float y, float width, float height, int32_t slot, uint32_t colour, uint32_t flags) {
    // Blend mode 2 (by the colour's alpha), at the depth of the heads-up
    // overlays.
    constexpr uint32_t kAlphaBlend = 2;
    constexpr float kOverlayDepth = 18.0f;
    // Maps a 512 by 448 screen to -1 to 1: x 256 and y 224 are the centre, x 512 and y 448 the far
    // edges.
    const float xs[2] = {x / 256.0f - 1.0f, (x + width) / 256.0f - 1.0f};
    const float ys[2] = {y / 224.0f - 1.0f, (y + height) / 224.0f - 1.0f};
    QuadVertex quad[4] = {};
    for (int i = 0; i < 4; ++i) {
        // Bit 0 of the corner number picks the column and bit 1 the row, giving top-left,
        // top-right, bottom-left, bottom-right, the order WriteIndices expects.
        quad[i].x = xs[i & 1];
        quad[i].y = ys[i >> 1];
        quad[i].z = kOverlayDepth;
        quad[i].colour = colour;
        quad[i].u = float(i & 1);
        quad[i].v = float(i >> 1);
    }
    GFX_DrawQuadList(flags | kAlphaBlend, slot, quad, 1);
}

void GFX_DrawQuadList(uint32_t flags, int32_t slot, const QuadVertex* vertices, int32_t count) {
    // The first vertex's depth becomes the key for the whole list. The test keeps an empty list
    // from being read.
    GFX_DrawQuadListKeyed(flags, slot, vertices, count, count > 0 ? vertices[0].z : 0.0f);
}

void GFX_DrawQuadListBatched(uint32_t flags, int32_t slot, const QuadVertex* vertices, int32_t count) {
    GFX_DrawQuadList(flags | DRAW_BATCHED, slot, vertices, count);
}

void GFX_DrawQuadListSorted(uint32_t flags, int32_t slot, const QuadVertex* vertices, int32_t count) {
    if (count <= 0 || !GFX_IsListCountInRange(4, uint32_t(count))) return;
    // Each quad is sent alone with its own first depth as key, so quads of one list can sort
    // separately against other drawing. This costs one draw call per quad.
    for (int32_t i = 0; i < count; ++i) {
        const QuadVertex* quad = vertices + kQuadVertexCount * i;
        GFX_DrawQuadListKeyed(flags, slot, quad, 1, quad[0].z);
    }
}

void GFX_DrawScreenRect(float x, float y, float width, float height, int32_t slot, uint32_t colour, float depth) {
    // The 512 by 384 screen to the port's -1 to 1.
    const float left = x / 256.0f - 1.0f, right = (x + width) / 256.0f - 1.0f;
    // Vertical positions are on a 384-line screen here, not the 448 lines of GFX_DrawSprite, so y
    // 192 is the middle.
    const float top = y / 192.0f - 1.0f, bottom = (y + height) / 192.0f - 1.0f;
    // Callers count depth from 0, which lands at 16.5 in the port's space.
    const float z = depth + 16.5f;
    const QuadVertex quad[kQuadVertexCount] = {
        {left, top, z, colour, 0.0f, 0.0f, {}},
        {right, top, z, colour, 1.0f, 0.0f, {}},
        {left, bottom, z, colour, 0.0f, 1.0f, {}},
        {right, bottom, z, colour, 1.0f, 1.0f, {}},
    };
    GFX_DrawQuadListSorted(2, slot, quad, 1);
}

void GFX_DrawTriangleListKeyed(uint32_t flags, int32_t slot, const QuadVertex* vertices, int32_t count, float key) {
    if (GFX_IsShaderPath()) {
        if (count > 0 && !RENDER_IsDeviceLost()) GFX_DrawTriangles2D(flags, slot, vertices, uint32_t(count), key);
        return;
    }
    DrawList(TRIANGLES, flags, slot, vertices, count, key, false);
}

void GFX_DrawTriangleList(uint32_t flags, int32_t slot, const QuadVertex* vertices, int32_t count) {
    GFX_DrawTriangleListKeyed(flags, slot, vertices, count, count > 0 ? vertices[0].z : 0.0f);
}

void GFX_DrawPreparedQuads(uint32_t flags, int32_t slot, const QuadVertex* vertices, int32_t count) {
    if (GFX_IsShaderPath()) {
        if (count > 0 && !RENDER_IsDeviceLost()) GFX_DrawQuads3D(flags, slot, vertices, uint32_t(count));
        return;
    }
    // The batched flag is removed so that the list gets a record of its own, keyed by its first
    // vertex's depth. The shader path receives the flags unchanged.
    if (count > 0) DrawList(QUADS, flags & ~uint32_t(DRAW_BATCHED), slot, vertices, count, vertices[0].z, true);
}

void GFX_DrawPreparedTriangles(uint32_t flags, int32_t slot, const QuadVertex* vertices, int32_t count) {
    if (GFX_IsShaderPath()) {
        if (count > 0 && !RENDER_IsDeviceLost()) GFX_DrawTriangles3D(flags, slot, vertices, uint32_t(count));
        return;
    }
    if (count > 0) DrawList(TRIANGLES, flags & ~uint32_t(DRAW_BATCHED), slot, vertices, count, vertices[0].z, true);
}

void GFX_DrawSprites(uint32_t flags, int32_t slot, const PortSprite* sprites, int32_t count) {
    // Sprites are drawn on the fixed path only; on the shader path the call returns without
    // drawing.
    if (GFX_IsShaderPath() || count <= 0 || !CanDraw() || !GFX_IsListCountInRange(4, uint32_t(count))) return;
    uint32_t base = 0;
    PortVertex1* out = GFX_LockVertices1(4 * uint32_t(count), &base);
    if (!out) return;
    uint16_t* indices = nullptr;
    const uint32_t word = GFX_MakeModeWord(slot, flags);
    // All sprites of the call share one record, keyed by the first one's depth, so their order
    // among themselves is that of the array.
    if (!OpenRecord(flags & ~uint32_t(DRAW_BATCHED), word, 6 * uint32_t(count), sprites[0].z, &indices)) return;
    WriteIndices(indices, QUADS, base, count);
    for (int32_t i = 0; i < count; ++i) {
        const PortSprite& s = sprites[i];
        // The lowest colour bit is a mirror flag, not colour, and is cleared before conversion:
        // 0x80FFFFFF means colour 0x80FFFFFE, mirrored.
        const bool mirror = s.colour & 1;
        const uint32_t colour = ToArgb(s.colour & ~1u);
        const float h = s.size * 0.5f;
        for (int corner = 0; corner < 4; ++corner) {
            const float cx = corner & 1 ? 1.0f : 0.0f, cy = corner >> 1 ? 1.0f : 0.0f;
            // The size is the full side length: size 10 at x 100 spans 95 to 105. Mirroring swaps
            // only the horizontal texture coordinate, so the corners keep their order.
            out[4 * i + corner] = PortVertex1{
                s.x + (cx * 2.0f - 1.0f) * h, s.y + (cy * 2.0f - 1.0f) * h, s.z, colour, mirror ? 1.0f - cx : cx, cy};
        }
    }
    GFX_CountQuads(2, uint32_t(count));
}

void GFX_DrawBillboard(float x, float y, float hw, float hh, float depth, int32_t slot, uint32_t colour, bool mirror,
                       uint32_t flags, float key) {
    // The quad's first corner lies on the positive x side, so an unmirrored picture has its left
    // texture edge there. The half width is scaled by 0.75 and the half height is not: hw 40
    // reaches 30 to each side.
    const float u0 = mirror ? 1.0f : 0.0f, u1 = mirror ? 0.0f : 1.0f;
    const QuadVertex quad[4] = {
        {x + 0.75f * hw, y - hh, depth, colour, u0, 0.0f, {}},
        {x - 0.75f * hw, y - hh, depth, colour, u1, 0.0f, {}},
        {x + 0.75f * hw, y + hh, depth, colour, u0, 1.0f, {}},
        {x - 0.75f * hw, y + hh, depth, colour, u1, 1.0f, {}},
    };
    GFX_DrawQuadListKeyed(flags, slot, quad, 1, key);
}

void GFX_DrawBillboardBatched(float x, float y, float hw, float hh, float depth, int32_t slot, uint32_t colour,
                              bool mirror, uint32_t flags, float key) {
    GFX_DrawBillboard(x, y, hw, hh, depth, slot, colour, mirror, flags | DRAW_BATCHED, key);
}

// The settings pointer is cast without a check, so it must point to a FullscreenEffectSettings.
// Without a renderer, a null effect set is passed on.
void FSEFFECT_ApplySettings(const void* settings, float weight) {
    PCRenderDevice* renderer = GFX_GetRenderer();
    FSEFFECT_PassSettings(renderer ? renderer->GetEffectSet() : nullptr,
                          static_cast<const FullscreenEffectSettings*>(settings), weight, true);
}
