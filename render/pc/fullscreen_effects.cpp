/*
 * Runs the fullscreen effects of a frame and supplies the quad, strip, copy, blur and colour table
 * passes they are drawn with. A frame goes from FSEFFECT_BeginFrame, which fixes the time step,
 * through gathering settings and drawn objects, to FSEFFECT_Render, which works once per frame,
 * and FSEFFECT_EndFrame, which blends in the kept picture and clears the per-frame flags. The
 * passes draw into whatever target and viewport are current, so the target has to be bound first.
 * Targets from the pool are reference counted and may be held across frames, while the blur chain
 * belongs to the set and is rebuilt on a resize.
 */
#include "render/pc/fullscreen_effects.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "platform/host/gfx_device.h"
#include "render/pc/builtin_shaders.h"
#include "render/pc/device_manager.h"
#include "render/pc/device_texture.h"
#include "render/pc/draw_item.h"
#include "render/pc/fullscreen_pass_kit.h"
#include "render/pc/render_surface.h"
#include "render/pc/render_target.h"
#include "render/pc/shader_cache.h"
#include "render/pc/shader_set.h"
#include "render/pc/state_cache.h"
#include "render/pc/transient_heap.h"
#include "render/port/effect_settings.h"

// The set, its pass helpers and the frame order; the nine effects are in
// fullscreen_effect_kinds.cpp.

namespace {

constexpr uint32_t kRandomSeed = 0x5EEDu;
constexpr uint32_t kQuadModeFlags = 0x610;  // no fog, no depth writes, no depth test
// FillLookups moves one texture along the ring at each fill, so a longer ring leaves more fills
// between two writes to the same texture.
constexpr uint32_t kLookupRingSize = 16;
constexpr uint32_t kBestFilter = 256;

constexpr uint32_t kLookupCode[HOST_SHADER_CODE_WORDS] = {HOST_PixelShaderVersion(1, 1), HOST_PSPROG_LOOKUP, 0,
                                                          HOST_SHADER_END};

// Positions in pixels with 1 / w, the colour and up to four coordinate pairs.
struct PassVertex {
    float x, y, z, rhw;
    uint32_t colour;
    float uv[4][2];
};
// The size is passed as the vertex stride and the fields follow the order Fvf declares, so no
// padding may creep in: 16 bytes of position, 4 of colour and 4 * 8 of coordinates make 52.
static_assert(sizeof(PassVertex) == 52);
// The same layout cut down to two coordinate pairs, one for each texture FSEFFECT_DrawShadedQuad
// can bind.
struct QuadVertex {
    float x, y, z, rhw;
    uint32_t colour;
    float uv[2][2];
};
static_assert(sizeof(QuadVertex) == 36);
struct StripVertex {
    float x, y, z, rhw;
    uint32_t colour;
    float u, v;
};
static_assert(sizeof(StripVertex) == 28);

// The pair count given here may be smaller than the number of pairs in the struct: the stride
// still steps over the unused ones, which is how LookupInto draws a PassVertex with a single pair.
constexpr uint32_t Fvf(uint32_t pairs, bool colour) {
    return HOST_FVF_XYZRHW | (colour ? uint32_t(HOST_FVF_DIFFUSE) : 0u) | pairs << HOST_FVF_TEXCOUNT_SHIFT;
}

// Half a texel in 0 to 1 coordinates, for example 0.5 / 256 = 0.00195 across a texture 256 wide. A
// missing texture or a zero size gives no shift instead of a division by zero.
float HalfTexel(const PCDeviceTexture* texture, bool vertical) {
    if (!texture) return 0.0f;
    const uint32_t size = vertical ? texture->GetHeight() : texture->GetWidth();
    return size ? 0.5f / float(size) : 0.0f;
}

// A quad over the whole current target with the textures on stages 0 to
// 3 and the pixel shader; texture pair i from 0 to 1 plus offsets[i].
void ShaderQuad(PCStateCache* cache, const PCDeviceTexture* const* textures, uint32_t textureCount,
                const float (*offsets)[2], uint32_t pairs, uint32_t colour, uint32_t modeFlags, uint32_t blendMode,
                const PCPixelShader* shader) {
    HostViewport viewport;
    cache->GetDevice()->GetViewport(&viewport);
    // Stages past textureCount get null, so a texture left there by an earlier draw is unbound.
    const auto stage = [&](uint32_t i) { return i < textureCount ? textures[i] : nullptr; };
    FSEFFECT_SetPassState(cache, stage(0), 0, stage(1), modeFlags, blendMode, 7, shader);
    for (uint32_t i = 2; i < 4; ++i) FSEFFECT_BindTexture(cache, i, stage(i), 0);
    const float left = float(viewport.x), top = float(viewport.y);
    const float right = left + float(viewport.width), bottom = top + float(viewport.height);
    PassVertex strip[4];
    // Corners in strip order top left, bottom left, top right, bottom right:
    // the triangles turn the way the state cache does not cull.
    const float xs[4] = {left, left, right, right}, ys[4] = {top, bottom, top, bottom};
    for (int c = 0; c < 4; ++c) {
        strip[c] = PassVertex{xs[c], ys[c], 0.0001f, 1.0f, colour, {}};
        // All four rows of offsets are read whatever pairs says, so callers must pass four. The
        // corner bits give the base coordinate: c = 2 is the top right, with c >> 1 = 1 and c & 1
        // = 0.
        for (uint32_t i = 0; i < 4; ++i) {
            strip[c].uv[i][0] = float(c >> 1) + offsets[i][0];
            strip[c].uv[i][1] = float(c & 1) + offsets[i][1];
        }
    }
    cache->DrawUserPrimitives(HOST_PT_TRIANGLESTRIP, 2, strip, sizeof(PassVertex), Fvf(pairs, true));
    // The shader is taken off again so that it does not stay set in the cache for whatever draws
    // next.
    cache->SetPixelShader(nullptr);
}

// One blur pass: the source's four taps (in source texels) into the bound
// target, at an opacity.
void BlurPass(PCFullscreenEffectSet* set, PCStateCache* cache, const PCDeviceTexture* source, const float (*taps)[2],
              bool keepAlpha, uint32_t opacity) {
    // The taps scale with the source's own texels, so one table reaches further on a smaller
    // level: 1.5 texels of an eighth-size level span 12 pixels of the full frame.
    const float tu = 1.0f / float(source->GetWidth()), tv = 1.0f / float(source->GetHeight());
    float offsets[4][2];
    for (int i = 0; i < 4; ++i) {
        offsets[i][0] = taps[i][0] * tu;
        offsets[i][1] = taps[i][1] * tv;
    }
    // The same texture goes on all four stages, each with its own coordinate pair, so a single
    // draw reads four taps.
    const PCDeviceTexture* textures[4] = {source, source, source, source};
    // The opacity travels in the alpha byte of the vertex colour. Full opacity uses blend mode 0
    // and overwrites the target, while anything lower uses mode 2 to mix with what the target
    // already holds.
    ShaderQuad(cache, textures, 4, offsets, 4, opacity << 24 | 0xFFFFFF, 0, opacity < 255 ? 2 : 0,
               set->blurShaders->GetVariant(keepAlpha ? 1 : 0));
}

const float kDownTaps[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
const float kUpTaps[4][2] = {{-1.5f, 0}, {1.5f, 0}, {0, -1.5f}, {0, 1.5f}};

// Packs nine tables of 256 bytes into three textures. Texture k takes tables 3k, 3k + 1 and 3k + 2
// as its red, green and blue, with alpha held at 255, so texture 1 is built from tables 3, 4 and
// 5.
void FillLookups(PCFullscreenEffectSet* set, const uint8_t (*tables)[256]) {
    uint32_t texels[256];
    for (uint32_t k = 0; k < 3; ++k) {
        PCDynamicTextureRing* ring = set->lutTextures[k];
        // A texture written now must not be one the device may still read.
        if (PCDeviceTexture* const* all = ring->GetTextures()) {
            const uint32_t count = ring->GetTextureCount();
            uint32_t at = 0;
            while (at < count && all[at] != ring->GetCurrent()) ++at;
            // Stepping on from the current texture wraps at the end of the ring: with 16 textures,
            // index 15 is followed by index 0.
            ring->SetCurrent(all[(at + 1) % count]);
        }
        for (uint32_t i = 0; i < 256; ++i)
            texels[i] = 0xFF000000u | uint32_t(tables[3 * k][i]) << 16 | uint32_t(tables[3 * k + 1][i]) << 8 |
                        tables[3 * k + 2][i];
        if (ring->GetCurrent()) ring->GetCurrent()->SetTexels(texels);
    }
}

void LookupInto(PCFullscreenEffectSet* set, PCStateCache* cache, const PCDeviceTexture* source,
                const uint8_t (*tables)[256]) {
    // The tables must be filled before the textures are collected below, because filling changes
    // which texture of each ring is current.
    FillLookups(set, tables);
    const PCDeviceTexture* textures[4] = {source, set->lutTextures[0]->GetCurrent(), set->lutTextures[1]->GetCurrent(),
                                          set->lutTextures[2]->GetCurrent()};
    const float h[2] = {HalfTexel(source, false), HalfTexel(source, true)};
    // Only the source needs the half-texel shift, and only pair 0 is declared to the device. The
    // other rows are zeros because ShaderQuad reads four.
    const float offsets[4][2] = {{h[0], h[1]}, {}, {}, {}};
    ShaderQuad(cache, textures, 4, offsets, 1, 0xFFFFFFFF, 0, 0, set->lutShader);
}

// Clearing the caller's pointer makes a second call harmless, which matters because both a resize
// and the destruction of the set release the same target.
void ReleaseTarget(PCRenderTarget** target) {
    if (*target) (*target)->Release();
    *target = nullptr;
}

}  // namespace

// --- The set ----------------------------------------------------------------------

PCFullscreenEffectSet* FSEFFECT_CreateSet(bool enabled, TransientHeap* heap, uint32_t width, uint32_t height,
                                          PCRenderTargetPool* pool) {
    PCFullscreenEffectSet* set = new PCFullscreenEffectSet;
    // This has to be stored before FSEFFECT_ResizeSet runs, since that call builds the blur chain
    // only for an enabled set.
    set->enabled = enabled;
    set->heap = heap;
    set->pool = pool;
    set->random.Seed(kRandomSeed);
    set->waveTables.firstUse = true;
    FSEFFECT_ResizeSet(set, width, height);
    if (enabled) {
        set->blurShaders = new PCPixelShaderSet(RENDER_GetBuiltinShaderRecord(6), false, false);
        set->lutShader = new PCPixelShader(kLookupCode, false);
        // The middle ring is 256 by 1 and the outer two are 1 by 256. Each holds 256 texels either
        // way, so FillLookups can write them all from the same flat array.
        set->lutTextures[0] = new PCDynamicTextureRing(1, 256, HOST_FMT_A8R8G8B8, kLookupRingSize, 1);
        set->lutTextures[1] = new PCDynamicTextureRing(256, 1, HOST_FMT_A8R8G8B8, kLookupRingSize, 1);
        set->lutTextures[2] = new PCDynamicTextureRing(1, 256, HOST_FMT_A8R8G8B8, kLookupRingSize, 1);
        set->glowObjects = new TransientList(heap);
        set->waveObjects = new TransientList(heap);
        set->blurObjects = new TransientList(heap);
        set->distortionObjects = new TransientList(heap);
    }
    FSEFFECT_CreateEffects(set);
    return set;
}

void FSEFFECT_DestroySet(PCFullscreenEffectSet* set) {
    if (!set) return;
    ReleaseTarget(&set->persistTarget);
    set->persistValid = false;
    for (PCDeviceTexture*& level : set->blurChain) {
        PCDeviceTexture::Delete(level);
        level = nullptr;
    }
    FSEFFECT_DestroyEffects(set);
    for (PCDynamicTextureRing* ring : set->lutTextures) delete ring;
    delete set->lutShader;
    delete set->blurShaders;
    delete set->glowObjects;
    delete set->waveObjects;
    delete set->blurObjects;
    delete set->distortionObjects;
    delete set;
}

void FSEFFECT_ResizeSet(PCFullscreenEffectSet* set, uint32_t width, uint32_t height) {
    if (!set) return;
    // Targets kept across frames go back to the pool, which its owner
    // rebuilds at the new size after this.
    ReleaseTarget(&set->persistTarget);
    // The flag must fall together with the target. If it stayed set, FSEFFECT_EndFrame would blend
    // a newly fetched target over the frame before anything had been copied into it.
    set->persistValid = false;
    ReleaseTarget(&set->echo.capture);
    set->echo.captureValid = false;
    ReleaseTarget(&set->depthOfField.mask);
    set->depthOfField.maskDrawn = false;
    for (PCDeviceTexture*& level : set->blurChain) {
        PCDeviceTexture::Delete(level);
        level = nullptr;
    }
    // A zero size becomes 1, so the blur chain and the targets sized from these fields never start
    // from an empty frame.
    set->width = std::max(width, 1u);
    set->height = std::max(height, 1u);
    if (!set->enabled) return;
    // Each level halves the one before, starting at half size: 1280 by 720 gives 640 by 360, 320
    // by 180, 160 by 90 and 80 by 45. Very small frames stop at one texel.
    for (uint32_t k = 0; k < 4; ++k)
        set->blurChain[k] =
            new PCDeviceTexture(std::max(set->width >> (k + 1), 1u), std::max(set->height >> (k + 1), 1u),
                                HOST_FMT_A8R8G8B8, 1, TEXKIND_RENDER_TARGET, kBestFilter);
}

void FSEFFECT_PassSettings(PCFullscreenEffectSet* set, const FullscreenEffectSettings* block, float weight,
                           bool fromPort) {
    if (!set || !block) return;
    // The flag stays up for the rest of the frame and is dropped in FSEFFECT_EndFrame, so settings
    // from the port have to be passed again in each frame that needs it.
    if (fromPort) set->gradingStopped = true;
    FSEFFECT_AccumulateAll(set, block, weight);
}

void FSEFFECT_ApplyDistortion(PCFullscreenEffectSet* set, const DistortionSettings* record, float weight) {
    if (set && set->enabled && record) FSEFFECT_AccumulateDistortion(&set->distortion, record, weight);
}

// The level is stored unchecked. FSEFFECT_EndFrame clamps it and treats 1 or more, as well as a
// value that is not a number, as no persistence.
void FSEFFECT_SetPersistence(PCFullscreenEffectSet* set, float level) {
    if (set) set->persistLevel = level;
}

void FSEFFECT_NoteDrawnObject(PCFullscreenEffectSet* set, DrawItem* item) {
    if (!set || !set->enabled || !item) return;
    // The flag tests are independent, so one item can land in several lists; flags of 0x2C00 put
    // it in all four.
    const uint32_t flags = item->GetFlags();
    if (flags & 0x400) {
        set->glowObjects->Add(item);
        set->waveObjects->Add(item);
    }
    if (flags & 0x2000) set->blurObjects->Add(item);
    if (flags & 0x800) set->distortionObjects->Add(item);
}

void FSEFFECT_BeginFrame(PCFullscreenEffectSet* set, float seconds) {
    if (!set) return;
    // A step that is not a finite time forward counts as none; every use of
    // the frame time (persistence, pulse bloom, wave, distortion) relies on it.
    if (!(seconds >= 0.0f && seconds <= FLT_MAX)) seconds = 0.0f;
    set->frameTime = seconds;
    set->rendered = false;
    if (set->enabled) {
        PCDistortionEffect& d = set->distortion;
        const float p = d.phase + seconds * d.lastSpeed;  // the speed is held at 0 to 1
        // Taking off the whole part keeps the phase from 0 up to 1, so it does not grow and lose
        // precision over a long run: 0.9 plus 0.5 s at speed 0.4 is 1.1, which is stored as 0.1.
        d.phase = p - std::floor(p);
    }
}

void FSEFFECT_ResetAccumulators(PCFullscreenEffectSet* set) {
    if (set) FSEFFECT_ResetEffects(set);
}

bool FSEFFECT_DepthPrePass(PCFullscreenEffectSet* set, TransientList* const* lists, const float (*ranges)[2],
                           uint32_t count) {
    if (!set || !set->enabled) return false;
    return FSEFFECT_DepthOfFieldPrePass(set, lists, ranges, count);
}

void FSEFFECT_RenderDistortion(PCFullscreenEffectSet* set, const PCRenderView*) {
    if (set && set->enabled) FSEFFECT_RenderDistortionEffect(set);
}

void FSEFFECT_Render(PCFullscreenEffectSet* set, const PCRenderView*) {
    if (!set || set->rendered) return;
    // Set before the effects run, so a further call in the same frame returns at once.
    // FSEFFECT_BeginFrame and FSEFFECT_EndFrame both clear it.
    set->rendered = true;
    FSEFFECT_RenderEffects(set);
}

void FSEFFECT_EndFrame(PCFullscreenEffectSet* set, const PCRenderView*) {
    if (!set) return;
    // The per-frame flags are cleared before the enabled test, so a disabled set also starts its
    // next frame afresh.
    set->gradingStopped = false;
    set->rendered = false;
    if (!set->enabled) return;
    set->glowObjects->Empty();
    FSEFFECT_CaptureEcho(set);

    // Frame persistence: the previous frame over the new one, so that what
    // stays does not depend on the frame rate.
    if (!(set->persistLevel < 1.0f)) {
        ReleaseTarget(&set->persistTarget);
        set->persistValid = false;
        return;
    }
    PCStateCache* cache = FSEFFECT_ReadyCache();
    if (!cache) return;
    const float level = std::clamp(set->persistLevel, 0.0f, 1.0f);
    // The level is the share of the old picture lost per thirtieth of a second. At level 0.5 a
    // frame of 1/30 s keeps 0.5, and two frames of 1/60 s keep 0.707 each, which multiplies to 0.5
    // again. A zero time step gives opacity 1, so the old picture covers the new one completely.
    const float opacity = std::pow(1.0f - level, set->frameTime * 30.0f);
    if (!set->persistTarget) set->persistTarget = set->pool->GetTarget(set->width, set->height);
    if (!set->persistTarget) return;
    if (set->persistValid) {
        const uint32_t alpha = uint32_t(std::clamp(opacity, 0.0f, 1.0f) * 255.0f);
        FSEFFECT_DrawQuad(set->persistTarget, nullptr, 0, 0, 1, 1, 0, 0, 1, 1, alpha << 24 | 0xFFFFFF, 0, 2, 10);
    }
    HostGfxDevice* device = cache->GetDevice();
    // The copy is taken after the blend, so the kept picture already contains the older ones and
    // each of them fades a little further every frame. On the first frame there is nothing to
    // blend and only this copy is made.
    g_pcDeviceManager->StretchCopy(device->GetRenderTarget(0), nullptr,
                                   set->persistTarget->GetTexture()->GetSurfaceLevel(0), nullptr);
    set->persistValid = true;
}

void FSEFFECT_ForgetObjects(PCFullscreenEffectSet* set) {
    if (!set || !set->enabled) return;
    for (TransientList* list : {set->glowObjects, set->waveObjects, set->blurObjects, set->distortionObjects})
        list->Empty();
}

// --- Passes -----------------------------------------------------------------------

void FSEFFECT_BindTexture(PCStateCache* cache, uint32_t stage, const PCDeviceTexture* texture, uint32_t wrapBits) {
    cache->SetTexture(stage, texture);
    cache->SetSamplerWrap(stage, wrapBits);
    // With no texture the filter is left as it was, while the wrap bits are set in either case.
    if (texture) cache->SetSamplerFilter(stage, 1);
}

void FSEFFECT_SetPassState(PCStateCache* cache, const PCDeviceTexture* tex0, uint32_t wrap0,
                           const PCDeviceTexture* tex1, uint32_t modeFlags, uint32_t blendMode, uint32_t combinerMode,
                           const PCPixelShader* shader) {
    FSEFFECT_BindTexture(cache, 0, tex0, wrap0);
    FSEFFECT_BindTexture(cache, 1, tex1, 0);
    // The quad flags are added to the caller's, so no pass can leave them out.
    cache->SetModeFlags(modeFlags | kQuadModeFlags);
    cache->SetBlendMode(blendMode);
    cache->SetCombinerMode(combinerMode);
    // The vertices already carry positions in pixels, so no vertex shader may transform them
    // again.
    cache->SetVertexShader(nullptr);
    cache->SetPixelShader(shader);
}

void FSEFFECT_DrawQuad(const PCDeviceTexture* tex0, const PCDeviceTexture* tex1, float x, float y, float w, float h,
                       float uMin, float vMin, float uMax, float vMax, uint32_t colour, uint32_t modeFlags,
                       uint32_t blendMode, uint32_t combinerMode) {
    FSEFFECT_DrawShadedQuad(tex0, tex1, x, y, w, h, uMin, vMin, uMax, vMax, colour, modeFlags, blendMode, combinerMode,
                            nullptr);
}

// The rectangle is given in fractions of the viewport, not in pixels: x = 0.5 and w = 0.5 on a
// viewport 640 wide covers pixels 320 to 640. Without a ready cache nothing is drawn.
void FSEFFECT_DrawShadedQuad(const PCDeviceTexture* tex0, const PCDeviceTexture* tex1, float x, float y, float w,
                             float h, float uMin, float vMin, float uMax, float vMax, uint32_t colour,
                             uint32_t modeFlags, uint32_t blendMode, uint32_t combinerMode,
                             const PCPixelShader* shader) {
    PCStateCache* cache = FSEFFECT_ReadyCache();
    if (!cache) return;
    HostViewport viewport;
    cache->GetDevice()->GetViewport(&viewport);
    FSEFFECT_SetPassState(cache, tex0, 0, tex1, modeFlags, blendMode, combinerMode, shader);
    // Pixel centres lie on whole coordinates, so the corners stay on the
    // target's edges and the coordinates move by half a texel: every pixel
    // of a same-size copy samples its texel's centre and the copy is exact
    // (a further shift of the corners, even of 0.5 / size, would blend in a
    // neighbour and make a held picture drift frame by frame).
    const float vw = float(std::max(viewport.width, 1u)), vh = float(std::max(viewport.height, 1u));
    const float left = float(viewport.x) + x * vw;
    const float top = float(viewport.y) + y * vh;
    const float right = left + w * vw, bottom = top + h * vh;
    // Each texture gets its own shift, because the two can differ in size while sharing the same
    // coordinate range.
    const float du0 = HalfTexel(tex0, false), dv0 = HalfTexel(tex0, true);
    const float du1 = HalfTexel(tex1, false), dv1 = HalfTexel(tex1, true);
    QuadVertex strip[4];
    const float xs[4] = {left, left, right, right}, ys[4] = {top, bottom, top, bottom};
    const float us[4] = {uMin, uMin, uMax, uMax}, vs[4] = {vMin, vMax, vMin, vMax};
    for (int i = 0; i < 4; ++i)
        strip[i] =
            QuadVertex{xs[i], ys[i], 0.0001f, 1.0f, colour, {{us[i] + du0, vs[i] + dv0}, {us[i] + du1, vs[i] + dv1}}};
    cache->DrawUserPrimitives(HOST_PT_TRIANGLESTRIP, 2, strip, sizeof(QuadVertex), Fvf(2, true));
    if (shader) cache->SetPixelShader(nullptr);
}

// Draws a band of equal-width columns in pixels relative to the viewport. The columns array needs
// segments + 1 rows, each holding the top coordinate pair and then the bottom one. They are used
// as given, without the half-texel shift the quads add.
void FSEFFECT_DrawStrip(PCFullscreenEffectSet* set, const PCDeviceTexture* texture, float top, float bottom,
                        float width, uint32_t segments, const float (*columns)[4], uint32_t colour, uint32_t modeFlags,
                        uint32_t blendMode) {
    PCStateCache* cache = FSEFFECT_ReadyCache();
    if (!cache || !set || !segments) return;
    HostViewport viewport;
    cache->GetDevice()->GetViewport(&viewport);
    FSEFFECT_SetPassState(cache, texture, 0, nullptr, modeFlags, blendMode, 7, nullptr);
    // Running out of the heap is fatal there.
    StripVertex* v = static_cast<StripVertex*>(set->heap->Allocate(2 * (segments + 1) * sizeof(StripVertex)));
    const float left = float(viewport.x), dy = float(viewport.y);
    // The loop includes the last edge: 4 segments over a width of 640 put edges at 0, 160, 320,
    // 480 and 640, which makes 10 vertices and 8 triangles.
    for (uint32_t k = 0; k <= segments; ++k) {
        const float x = left + float(k) * width / float(segments);
        v[2 * k] = StripVertex{x, top + dy, 0.0001f, 1.0f, colour, columns[k][0], columns[k][1]};
        v[2 * k + 1] = StripVertex{x, bottom + dy, 0.0001f, 1.0f, colour, columns[k][2], columns[k][3]};
    }
    cache->DrawUserPrimitives(HOST_PT_TRIANGLESTRIP, 2 * segments, v, sizeof(StripVertex), Fvf(1, true));
}

// The caller owns the returned reference and must release it. A null result means that no copy was
// made, so callers have to test for it.
PCRenderTarget* FSEFFECT_CopyFrame(PCFullscreenEffectSet* set, uint32_t width, uint32_t height) {
    PCStateCache* cache = FSEFFECT_ReadyCache();
    if (!cache || !set) return nullptr;
    PCRenderTarget* copy = set->pool->GetTarget(width, height);
    if (!copy || !copy->GetTexture()) {
        // A target without a texture cannot be sampled later, so its reference is given back here
        // and not passed on.
        if (copy) copy->Release();
        return nullptr;
    }
    g_pcDeviceManager->StretchCopy(cache->GetDevice()->GetRenderTarget(0), nullptr,
                                   copy->GetTexture()->GetSurfaceLevel(0), nullptr);
    return copy;
}

// Draws the source into a small chain level and then scales it up level by level into a half-size
// target. For a source that is not null, the caller always gets one reference to release. When
// nothing can be blurred, that is an extra reference on the source itself, so the caller can
// release source and result separately in either case.
PCRenderTarget* FSEFFECT_Blur(PCFullscreenEffectSet* set, PCRenderTarget* source, float strength, bool keepAlpha) {
    if (!source) return nullptr;
    // The cap of 4 matches the four chain levels, because ceil(strength) - 1 is used as an index.
    // An infinite strength counts as 0, not as 4.
    strength = std::isfinite(strength) ? std::min(strength, 4.0f) : 0.0f;
    PCStateCache* cache = FSEFFECT_ReadyCache();
    if (strength <= 0.0f || !cache || !set || !set->blurShaders) {
        source->AddRef();
        return source;
    }
    const uint32_t n = uint32_t(std::ceil(strength));
    const float f = float(n) - strength;
    // The share of the sharper level, in 255ths. Strength 2.5 gives n = 3, f = 0.5 and a = 127,
    // whereas a whole strength gives 0 and skips the extra pass below.
    const uint32_t a = uint32_t(std::min(255.0f, f * 255.0f));
    PCRenderTarget* result = set->pool->GetTarget(set->width / 2, set->height / 2);
    if (!result) {
        source->AddRef();
        return source;
    }
    // Level -1 stands for the result target, so the loop's last step, and the extra pass when n is
    // 1, write to it without a special case.
    const auto level = [&](int32_t k) -> const PCDeviceTexture* { return k < 0 ? result : set->blurChain[k]; };
    {
        EffectTargetScope scope(level(int32_t(n) - 1), true);
        BlurPass(set, cache, source, kDownTaps, keepAlpha, 255);
    }
    if (a > 0) {
        // For a fractional strength the next larger level also receives the source directly, as
        // the base over which the smallest level is then blended.
        EffectTargetScope scope(level(int32_t(n) - 2), true);
        BlurPass(set, cache, source, kDownTaps, keepAlpha, 255);
    }
    // With strength 2.5, level 2 goes over level 1 at opacity 128, then level 1 into level 0 and
    // level 0 into the result, both at 255. Just above strength 2 the first opacity is close to 0,
    // which leaves nearly the picture of strength 2 itself, so the blur grows without a jump. Each
    // step reads level k and writes level k - 1, never the same texture.
    for (int32_t k = int32_t(n) - 1; k >= 0; --k) {
        EffectTargetScope scope(level(k - 1), true);
        BlurPass(set, cache, level(k), kUpTaps, keepAlpha, k == int32_t(n) - 1 ? 255 - a : 255);
    }
    return result;
}

// Follows the same ownership rule as FSEFFECT_Blur: the caller releases what it gets, even when
// that is the source with a reference added. The result is half the set's size whatever the size
// of the source.
PCRenderTarget* FSEFFECT_ColourLookup(PCFullscreenEffectSet* set, PCRenderTarget* source,
                                      const uint8_t (*tables)[256]) {
    if (!source) return nullptr;
    PCStateCache* cache = FSEFFECT_ReadyCache();
    if (!cache || !set || !set->lutShader || !set->lutShader->GetShader()) {
        source->AddRef();
        return source;
    }
    PCRenderTarget* result = set->pool->GetTarget(set->width / 2, set->height / 2);
    if (!result) {
        source->AddRef();
        return source;
    }
    // The scope must be open before LookupInto draws, as the quad goes to the target that is
    // current at that point.
    EffectTargetScope scope(result, true);
    LookupInto(set, cache, source, tables);
    return result;
}

void FSEFFECT_GradeFrame(PCFullscreenEffectSet* set, const uint8_t (*tables)[256]) {
    PCStateCache* cache = FSEFFECT_ReadyCache();
    if (!cache || !set || !set->lutShader || !set->lutShader->GetShader()) return;
    uint32_t width, height;
    FSEFFECT_FrameSize(set, &width, &height);
    // The frame is both the input and the output of the grading, and a target cannot be sampled
    // while it is drawn into, so the lookup reads from a copy. If the copy fails, the frame stays
    // ungraded.
    PCRenderTarget* copy = FSEFFECT_CopyFrame(set, width, height);
    if (!copy) return;
    LookupInto(set, cache, copy, tables);
    copy->Release();
}
