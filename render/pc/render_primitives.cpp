/*
 * Draws the renderer's two kinds of queued geometry, immediate primitives and sprite batches, and
 * compares them for sorting by state. Both Draw methods return early when there is nothing to draw
 * or no device, then put stream, shader, blend mode, flags and textures into the shared state
 * cache, add the common depth, viewport and transform state, and only then issue the draw. Quads
 * of either kind go through one shared index buffer. KeepsOrder reduces two drawables to the
 * serials of their shader, buffer and texture.
 */
#include "render/pc/render_primitives.h"

#include "render/pc/mesh_buffers.h"
#include "render/pc/pc_texture.h"
#include "render/pc/render_device.h"
#include "render/pc/render_surface.h"
#include "render/pc/shader_cache.h"
#include "render/pc/state_cache.h"
#include "render/pc/transient_buffers.h"

namespace {

// A null object counts as 0, so two drawables that both lack one are equal in that key.
uint32_t SerialOf(const PCVertexShader* shader) {
    return shader ? shader->GetSerial() : 0;
}

uint32_t SerialOf(const PCTexture* texture) {
    return texture ? texture->GetSerial() : 0;
}

uint32_t SerialOf(const VertexSpan* span) {
    return span ? span->GetBufferSerial() : 0;
}

// The state order groups drawables by shader, then buffer, then texture;
// objects order by their creation serials, the same on every run.
bool KeepsStateOrder(uint32_t shader, uint32_t buffer, uint32_t texture, uint32_t otherShader, uint32_t otherBuffer,
                     uint32_t otherTexture) {
    // Drawables equal in all three keys keep their order.
    if (otherShader < shader) return false;
    if (otherBuffer < buffer) return false;
    return !(otherTexture < texture);
}

// Quads through the shared quad indices, at most 1000 at a time.
void DrawQuads(PCRenderDevice* renderer, const VertexSpan* vertices, uint32_t quads) {
    PCStateCache* cache = RENDER_GetStateCache();
    const MeshIndexData* indices = renderer->GetQuadIndices();
    if (!indices->GetIndexBuffer()) return;
    cache->SetIndices(indices);
    uint32_t first = vertices->GetFirstVertex();
    // The same indices serve every batch, because the base vertex moves on instead: 2500 quads are
    // drawn as 1000, 1000 and 500, starting 0, 4000 and 8000 vertices into the span.
    while (quads > 0) {
        const uint32_t n = quads < kMaxSpritesPerBatch ? quads : kMaxSpritesPerBatch;
        cache->GetDevice()->DrawIndexedPrimitive(HOST_PT_TRIANGLELIST, int32_t(first), 0, 4 * n,
                                                 indices->GetFirstIndex(), 2 * n);
        first += 4 * n;
        quads -= n;
    }
}

// What every drawable of the renderer sets before it draws: depth test,
// viewport and, in world space, the view's transforms.
void CommonDrawState(PCRenderDevice* renderer, PCStateCache* cache, bool screenSpace) {
    cache->SetRenderStateCached(HOST_RS_ZFUNC, HOST_CMP_LESSEQUAL);
    if (PCRenderSurface* target = renderer->GetTargetInUse()) target->ApplyViewport();
    // Vertices already in screen space do not need the view's transforms.
    if (!screenSpace) cache->UploadTransforms();
}

}  // namespace

uint32_t RENDER_ColourByte(float channel) {
    // Channels below 0 pack as 0.
    if (!(channel > 0.0f)) return 0;
    // Limited before the cast, since a float too large for the integer type has no defined result.
    const float scaled = channel * 255.0f;
    return scaled >= 255.0f ? 255 : uint32_t(scaled);
}

// For example, red 1, green 0.5, blue 0 and alpha 1 pack as 0xFFFF7F00.
uint32_t RENDER_PackColour(float red, float green, float blue, float alpha) {
    return RENDER_ColourByte(alpha) << 24 | RENDER_ColourByte(red) << 16 | RENDER_ColourByte(green) << 8 |
           RENDER_ColourByte(blue);
}

void PCImmediatePrimitive::Draw(uint32_t, const DrawItem*) {
    PCStateCache* cache = RENDER_GetStateCache();
    if (primitiveCount == 0 || !cache || !cache->GetDevice()) return;
    cache->SetVertexStream(vertices, nullptr);
    cache->SetVertexShader(shader);
    cache->SetBlendMode(blendMode);
    cache->SetModeFlags(flags);
    renderer->BindTexture(0, texture);
    cache->SetCombinerMode(0);
    CommonDrawState(renderer, cache, flags & PRIM_SCREEN);
    // Indexed quads need PRIM_QUADS without the strip or line flag; then primitiveCount counts
    // quads. In the other case it goes to the device as the count for primitiveType.
    if ((flags & (PRIM_QUADS | PRIM_STRIP | PRIM_LINES)) == PRIM_QUADS)
        DrawQuads(renderer, vertices, primitiveCount);
    else
        cache->GetDevice()->DrawPrimitive(primitiveType, vertices->GetFirstVertex(), primitiveCount);
}

bool PCImmediatePrimitive::KeepsOrder(uint32_t, const DrawItem* other) const {
    // The cast is unchecked, so the caller must compare only drawables of this same class.
    const PCImmediatePrimitive* o = static_cast<const PCImmediatePrimitive*>(other);
    return KeepsStateOrder(SerialOf(shader), SerialOf(vertices), SerialOf(texture), SerialOf(o->shader),
                           SerialOf(o->vertices), SerialOf(o->texture));
}

void PCSpriteBatch::Draw(uint32_t pass, const DrawItem*) {
    PCStateCache* cache = RENDER_GetStateCache();
    if (spriteCount == 0 || !cache || !cache->GetDevice()) return;
    cache->SetVertexStream(vertices, nullptr);
    cache->SetVertexShader(shader);
    // The pass is compared as a single value, not tested as a mask. In this pass the batch's own
    // blend mode and flags give way to fixed ones, and its texture moves to sampler 1.
    if (pass == PASS_SCREEN_COPY) {
        // Sampler 0 holds the copy of the target.
        cache->SetCombinerMode(8);
        cache->SetBlendMode(2);
        cache->SetModeFlags(0x210);
        renderer->BindTexture(1, texture);
    } else {
        cache->SetCombinerMode(7);
        cache->SetBlendMode(blendMode);
        cache->SetModeFlags(flags);
        renderer->BindTexture(0, texture);
    }
    // Sprites are handled as world-space geometry, so the transforms are uploaded whatever the
    // flags say.
    CommonDrawState(renderer, cache, false);
    DrawQuads(renderer, vertices, spriteCount);
}

bool PCSpriteBatch::KeepsOrder(uint32_t, const DrawItem* other) const {
    const PCSpriteBatch* o = static_cast<const PCSpriteBatch*>(other);
    return KeepsStateOrder(SerialOf(shader), SerialOf(vertices), SerialOf(texture), SerialOf(o->shader),
                           SerialOf(o->vertices), SerialOf(o->texture));
}
