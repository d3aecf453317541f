#include "render/pc/fullscreen_effects.h"

#include "platform/host/gfx_device.h"
#include "render/pc/device_texture.h"
#include "render/pc/state_cache.h"
#include "render/pc/transient_heap.h"

PCFullscreenEffectSet::PCFullscreenEffectSet(TransientHeap* heap) : m_noted(new TransientList(heap)) {
}

PCFullscreenEffectSet::~PCFullscreenEffectSet() {
    delete m_noted;
}

void PCFullscreenEffectSet::EndFrame() {
    m_noted->Empty();
}

void FSEFFECT_NoteDrawnObject(PCFullscreenEffectSet* set, DrawItem* item) {
    if (set) set->GetNoted().Add(item);
}

void FSEFFECT_BeginView(PCFullscreenEffectSet* set) {
    if (set) ++set->GetPortCalls().viewsBegun;
}

void FSEFFECT_DepthPrePass(PCFullscreenEffectSet* set, TransientList* const*, const float (*ranges)[2],
                           uint32_t count) {
    if (!set) return;
    PCFullscreenEffectSet::PortCalls& calls = set->GetPortCalls();
    ++calls.prePasses;
    calls.prePassLists = count;
    for (uint32_t i = 0; i < count && i < 2; ++i) {
        calls.prePassRanges[i][0] = ranges[i][0];
        calls.prePassRanges[i][1] = ranges[i][1];
    }
}

void FSEFFECT_FinishFrame(PCFullscreenEffectSet* set) {
    if (set) ++set->GetPortCalls().framesFinished;
}

void FSEFFECT_Accumulate(PCFullscreenEffectSet* set, const void* settings, float weight) {
    if (!set) return;
    PCFullscreenEffectSet::PortCalls& calls = set->GetPortCalls();
    ++calls.settingsApplied;
    calls.lastSettings = settings;
    calls.lastWeight = weight;
}

namespace {

// Positions in pixels with 1 / w, the colour and two coordinate pairs.
struct QuadVertex {
    float x, y, z, rhw;
    uint32_t colour;
    float u0, v0, u1, v1;
};
static_assert(sizeof(QuadVertex) == 36);
constexpr uint32_t kQuadFvf = HOST_FVF_XYZRHW | HOST_FVF_DIFFUSE | 2u << HOST_FVF_TEXCOUNT_SHIFT;
constexpr uint32_t kQuadModeFlags = 0x610;  // no fog, no depth writes, no depth test

float HalfTexel(const PCDeviceTexture* texture, bool vertical) {
    if (!texture) return 0.0f;
    const uint32_t size = vertical ? texture->GetHeight() : texture->GetWidth();
    return size ? 0.5f / float(size) : 0.0f;
}

}  // namespace

void FSEFFECT_DrawQuad(const PCDeviceTexture* tex0, const PCDeviceTexture* tex1, float x, float y, float w, float h,
                       float uMin, float vMin, float uMax, float vMax, uint32_t colour, uint32_t modeFlags,
                       uint32_t blendMode, uint32_t combinerMode) {
    PCStateCache* cache = RENDER_GetStateCache();
    if (RENDER_IsDeviceLost() || !cache || !cache->GetDevice()) return;
    HostViewport viewport;
    cache->GetDevice()->GetViewport(&viewport);
    cache->SetTexture(0, tex0);
    cache->SetTexture(1, tex1);
    cache->SetSamplerWrap(0, 0);
    cache->SetSamplerWrap(1, 0);
    cache->SetModeFlags(modeFlags | kQuadModeFlags);
    cache->SetBlendMode(blendMode);
    cache->SetCombinerMode(combinerMode);
    cache->SetVertexShader(nullptr);
    cache->SetPixelShader(nullptr);
    // Pixel centres lie on whole coordinates: the target's edges are half a
    // pixel outside them.
    const float left = float(viewport.x) + x * float(viewport.width) - 0.5f;
    const float top = float(viewport.y) + y * float(viewport.height) - 0.5f;
    const float right = left + w * float(viewport.width), bottom = top + h * float(viewport.height);
    const float du0 = HalfTexel(tex0, false), dv0 = HalfTexel(tex0, true);
    const float du1 = HalfTexel(tex1, false), dv1 = HalfTexel(tex1, true);
    QuadVertex strip[4];
    const float xs[4] = {left, right, left, right}, ys[4] = {top, top, bottom, bottom};
    const float us[4] = {uMin, uMax, uMin, uMax}, vs[4] = {vMin, vMin, vMax, vMax};
    for (int i = 0; i < 4; ++i)
        strip[i] = QuadVertex{xs[i], ys[i], 0.0001f, 1.0f, colour, us[i] + du0, vs[i] + dv0, us[i] + du1, vs[i] + dv1};
    cache->DrawUserPrimitives(HOST_PT_TRIANGLESTRIP, 2, strip, sizeof(QuadVertex), kQuadFvf);
}
