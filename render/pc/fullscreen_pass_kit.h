#pragma once
#include <cstdint>

#include "render/pc/device_manager.h"
#include "render/pc/device_texture.h"
#include "render/pc/fullscreen_effects.h"
#include "render/pc/render_surface.h"
#include "render/pc/state_cache.h"

// What the effect set's passes share (render/pc only): the effects' calls
// that the set makes (fullscreen_effect_kinds.cpp) and the passes' helpers.
void FSEFFECT_AccumulateAll(PCFullscreenEffectSet* set, const FullscreenEffectSettings* block, float weight);
void FSEFFECT_AccumulateDistortion(PCDistortionEffect* effect, const DistortionSettings* record, float weight);
void FSEFFECT_ResetEffects(PCFullscreenEffectSet* set);
bool FSEFFECT_DepthOfFieldPrePass(PCFullscreenEffectSet* set, TransientList* const* lists, const float (*ranges)[2],
                                  uint32_t count);
void FSEFFECT_RenderEffects(PCFullscreenEffectSet* set);
void FSEFFECT_RenderDistortionEffect(PCFullscreenEffectSet* set);
void FSEFFECT_CaptureEcho(PCFullscreenEffectSet* set);
void FSEFFECT_CreateEffects(PCFullscreenEffectSet* set);
void FSEFFECT_DestroyEffects(PCFullscreenEffectSet* set);

// A pass's state through the cache: tex0 on stage 0 (wrap0's bits wrap,
// the rest clamp) and tex1 clamped on stage 1, the mode flags with fog,
// depth writes and the depth test off, the blend and combiner modes, no
// vertex shader and the pixel shader (none: the combiner's stages).
void FSEFFECT_SetPassState(PCStateCache* cache, const PCDeviceTexture* tex0, uint32_t wrap0,
                           const PCDeviceTexture* tex1, uint32_t modeFlags, uint32_t blendMode, uint32_t combinerMode,
                           const PCPixelShader* shader);

// The size of what is being drawn into now (the set's size without a target).
inline void FSEFFECT_FrameSize(const PCFullscreenEffectSet* set, uint32_t* width, uint32_t* height) {
    const PCRenderSurface* surface = g_pcDeviceManager ? g_pcDeviceManager->GetRenderTarget() : nullptr;
    *width = surface ? surface->GetWidth() : set->width;
    *height = surface ? surface->GetHeight() : set->height;
}

// The state cache while the device can draw; null otherwise.
inline PCStateCache* FSEFFECT_ReadyCache() {
    PCStateCache* cache = RENDER_GetStateCache();
    if (RENDER_IsDeviceLost() || !cache || !cache->GetDevice()) return nullptr;
    return cache;
}

// A render target bound for a pass, the viewport over all of it, with the
// depth buffer detached when asked; the previous binding comes back at the
// end of the scope.
class EffectTargetScope {
public:
    EffectTargetScope(const PCDeviceTexture* target, bool detachDepth) {
        PCDeviceManager* manager = g_pcDeviceManager;
        HostGfxDevice* device = manager->GetDevice();
        device->GetViewport(&m_viewport);
        m_pushed = target && target->GetRenderSurface() && manager->PushRenderTarget(target->GetRenderSurface());
        m_detached = detachDepth && manager->PushDepthStencil(nullptr);
        if (m_pushed) device->SetViewport(HostViewport{0, 0, target->GetWidth(), target->GetHeight(), 0.0f, 1.0f});
    }
    ~EffectTargetScope() {
        PCDeviceManager* manager = g_pcDeviceManager;
        if (m_detached) manager->PopDepthStencil();
        if (m_pushed) manager->PopRenderTarget();
        manager->GetDevice()->SetViewport(m_viewport);
    }
    EffectTargetScope(const EffectTargetScope&) = delete;
    EffectTargetScope& operator=(const EffectTargetScope&) = delete;

private:
    HostViewport m_viewport;
    bool m_pushed = false, m_detached = false;
};
