// The nine full-screen effects of the set: what each takes from a settings
// block, how it completes toward its neutral values and the passes it draws.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/host/gfx_device.h"
#include "render/pc/builtin_shaders.h"
#include "render/pc/device_manager.h"
#include "render/pc/device_texture.h"
#include "render/pc/draw_list.h"
#include "render/pc/fullscreen_effects.h"
#include "render/pc/fullscreen_pass_kit.h"
#include "render/pc/render_surface.h"
#include "render/pc/render_target.h"
#include "render/pc/shader_cache.h"
#include "render/pc/shader_set.h"
#include "render/pc/state_cache.h"
#include "render/pc/transient_heap.h"
#include "render/port/effect_settings.h"

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr uint32_t kDepthMaskCode[HOST_SHADER_CODE_WORDS] = {HOST_PixelShaderVersion(1, 1), HOST_PSPROG_DEPTH_MASK, 0,
                                                             HOST_SHADER_END};
constexpr uint32_t kNoiseSize = 64;
constexpr float kMaskDepthLimit = 0.9999981f;  // 1 - 2^-19
constexpr float kDepthStep = 1.9073486e-06f;   // 2^-19
// The argument given to RENDER_DrawList both when MaskPass redraws objects and when the depth of
// field mask is drawn.
constexpr uint32_t kMaskRedrawPass = 1;

// A value added to a sum, held between lo and hi (what is not a number
// counts as lo).
float Held(float v, float lo, float hi) {
    // The negated test is what catches a value that is not a number: all ordered comparisons with
    // it are false, so v < lo would let it through.
    if (!(v >= lo)) return lo;
    return v > hi ? hi : v;
}
// The sum is held after each addition, not once at the end. With a limit of 1, adding 0.8 and then
// 0.5 leaves 1, and the excess is lost to later additions.
void Add(float* sum, float value, float weight, float limit, float lo = 0.0f) {
    *sum = Held(*sum + value * weight, lo, limit);
}
// A weight that is not finite counts as zero. Otherwise Held would turn the resulting sum into a
// limit and wipe out what earlier blocks had added.
float Weight(float w) {
    return std::isfinite(w) ? w : 0.0f;
}

// The stored 0x..BBGGRR colour as a vertex colour 0xAARRGGBB.
uint32_t VertexColour(uint32_t stored, uint32_t alpha) {
    // Red and blue change places and the stored top byte is dropped: 0x00FF8040 with alpha 255
    // becomes 0xFF4080FF.
    return alpha << 24 | (stored & 0xFF) << 16 | (stored & 0xFF00) | (stored >> 16 & 0xFF);
}
uint32_t Alpha(float value, float scale) {
    // The scale maps the value's own range to a byte: 255 for values up to 1, 127.5 for values up
    // to 2. The result is cut, not rounded, so 0.5 at 255 gives 127.
    return uint32_t(Held(value * scale, 0.0f, 255.0f));
}

float TimeFactor(const PCFullscreenEffectSet* set) {
    // Rates are stated per thirtieth of the frame time's unit: a frameTime of 1/30 gives 1 and
    // 1/60 gives 0.5, so an effect moves equally far at either frame rate.
    return set->frameTime * 30.0f;
}

// Reads the current viewport back first, so that its rectangle survives and only the depth range
// changes.
void SetDepthRange(float minZ, float maxZ) {
    HostGfxDevice* device = g_pcDeviceManager->GetDevice();
    HostViewport viewport;
    device->GetViewport(&viewport);
    viewport.minZ = minZ;
    viewport.maxZ = maxZ;
    device->SetViewport(viewport);
}

void Release(PCRenderTarget* target) {
    if (target) target->Release();
}

// The frame's alpha cleared, then the objects drawn again writing only
// alpha, within a depth range that lets them pass against their own first
// drawing.
void MaskPass(TransientList* objects, uint32_t extraFlags) {
    // Without a ready cache neither the alpha nor the depth range is touched.
    PCStateCache* cache = FSEFFECT_ReadyCache();
    if (!cache) return;
    FSEFFECT_DrawQuad(nullptr, nullptr, 0, 0, 1, 1, 0, 0, 1, 1, 0, MODE_NO_COLOUR_WRITES, 0, 7);
    // This range is as long as kDepthStep to 1 but lies one step of 2^-19 nearer, so an object
    // first drawn in that other range passes a less-or-equal test against itself. The range is not
    // put back here.
    SetDepthRange(0.0f, kMaskDepthLimit);
    const uint32_t forced = MODE_NO_COLOUR_WRITES | extraFlags;
    cache->SetForcedModeFlags(forced, forced);
    RENDER_DrawList(objects, kMaskRedrawPass);
    // The forced flags must be cleared again, or later draws through the cache would still go
    // without colour writes.
    cache->SetForcedModeFlags(0, 0);
}

void FullQuad(const PCDeviceTexture* texture, uint32_t colour, uint32_t modeFlags, uint32_t blendMode) {
    FSEFFECT_DrawQuad(texture, nullptr, 0, 0, 1, 1, 0, 0, 1, 1, colour, modeFlags, blendMode, 7);
}

// --- Accumulation -------------------------------------------------------------------

void AccumulateDepthOfField(PCDepthOfFieldEffect* e, const DepthOfFieldSettings& s, float w) {
    // A block that does not enable the effect adds neither values nor weight. Three weights are
    // kept because the depth table and the grading tables are optional in each block: the
    // completion later fills each of them up by its own missing share.
    if (!s.enable) return;
    e->active = true;
    e->weight += w;
    Add(&e->blurStrength, s.blurStrength, w, 4.0f);
    Add(&e->opacity, s.blurOpacity, w, 1.0f);
    e->tint.Add(s.tint, w);
    e->blurGrading.Add(s.blurGradingTables, w);
    if (s.useDepthTable) {
        e->usesDepth = true;
        e->depthWeight += w;
        for (int i = 0; i < 256; ++i) Add(&e->depthTable[i], s.depthTable[i], w, 255.0f);
    }
    if (s.useGradingTables) {
        e->usesGrading = true;
        e->gradeWeight += w;
        e->grading.Add(s.gradingTables, w);
    }
}

// Strength and intensity are never completed, so a small total weight simply gives a fainter
// bloom: intensity 1 at weight 0.25 adds 0.25. Only the tables need a weight of their own, because
// black tables would not be neutral.
void AccumulateBloom(PCBloomEffect* e, const BloomSettings& s, float w) {
    if (!s.enable) return;
    e->active = true;
    e->weight += w;
    Add(&e->blurStrength, s.blurStrength, w, 4.0f);
    Add(&e->intensity, s.intensity, w, 2.0f);
    if (s.useTables) {
        e->usesTables = true;
        e->tableWeight += w;
        e->tables.Add(s.gradingTables, w);
    }
}

// Opacity fades with the weight, while the tile scale is brought back toward 64 by
// FSEFFECT_CompleteNoise before drawing.
void AccumulateNoise(PCNoiseEffect* e, const NoiseSettings& s, float w) {
    if (!s.enable) return;
    e->active = true;
    e->weight += w;
    Add(&e->opacity, float(s.opacity), w, 255.0f);
    Add(&e->secondAmount, float(s.secondAmount), w, 255.0f);
    Add(&e->tileScale, float(s.tileScale), w, 16384.0f);
    e->colour.Add(s.colour, w);
}

void AccumulateGlow(PCObjectGlowEffect* e, const ObjectGlowSettings& s, float w) {
    if (!s.enable) return;
    e->active = true;
    e->weight += w;
    Add(&e->blurStrength, s.blurStrength, w, 4.0f);
    Add(&e->intensity, s.intensity, w, 2.0f);
}

void AccumulateEcho(PCEchoEffect* e, const EchoSettings& s, float w) {
    if (!s.enable) return;
    // captureWanted makes FSEFFECT_CaptureEcho take a picture of the frame; RenderEcho draws
    // nothing until one has been taken.
    e->active = e->captureWanted = true;
    e->weight += w;
    Add(&e->opacity, s.opacity, w, 1.0f);
    Add(&e->brightness, s.brightness, w, 1.0f);
    Add(&e->blurStrength, s.blurStrength, w, 4.0f);
    Add(&e->zoomX, s.zoomX, w, 4.0f);
    Add(&e->zoomY, s.zoomY, w, 4.0f);
    // The turns are signed, so they need a lower limit of their own in place of the default zero.
    Add(&e->turnX, s.turnX, w, 1.0f, -1.0f);
    Add(&e->turnY, s.turnY, w, 1.0f, -1.0f);
    e->colour.Add(s.colour, w);
}

// Works on elapsed time and latched settings, not on weights. A block whose rise or fall is zero
// arms the effect, and the next block with both set is copied once and disarms it. Repeating the
// same block every frame therefore does not restart the pulse; a new one needs a zero block in
// between.
void AccumulatePulseBloom(PCPulseBloomEffect* e, const PulseBloomSettings& s, float timeFactor) {
    if (!s.enable) return;
    e->active = true;
    // The hold time counts only once both levels have arrived at the target. When it is used up
    // the target becomes the second level, and FSEFFECT_StepPulseBloom moves the levels there.
    if (e->alternate && std::fabs(e->level1 - e->target) <= 0.0001f && std::fabs(e->level2 - e->target) <= 0.0001f) {
        e->holdTimer += timeFactor;
        if (e->holdTimer >= e->hold) {
            e->holdTimer = 0.0f;
            e->target = e->second;
        }
    }
    if (s.rise == 0.0f || s.fall == 0.0f) {
        e->armed = true;
        return;
    }
    if (!e->armed) return;
    e->target = s.firstLevel;
    e->second = s.secondLevel;
    e->rise = s.rise;
    e->fall = s.fall;
    e->hold = s.hold;
    e->blur = s.blurStrength;
    e->nextBlur = s.blurStrength;
    e->armed = false;
}

// The amounts are summed by weight, but the colour and the global flag are overwritten, so the
// last enabled block decides both.
void AccumulateWave(PCWaveEffect* e, const WaveSettings& s, float w) {
    if (!s.enable) return;
    e->active = true;
    e->weight += w;
    Add(&e->horizontal, s.horizontal, w, 1.0f);
    Add(&e->vertical, s.vertical, w, 1.0f);
    Add(&e->frequency, s.frequency, w, 1.0f);
    Add(&e->drift, s.drift, w, 1.0f);
    Add(&e->opacity, s.opacity, w, 1.0f);
    // The colour is the block's, each byte scaled by about 1 + weight / 2.
    const uint32_t m = 256u + uint32_t(Held(w * 256.0f, 0.0f, 65536.0f)) / 2u;
    uint32_t colour = 0;
    for (int b = 0; b < 4; ++b) {
        const uint32_t byte = s.colour >> (8 * b) & 0xFF;
        // At weight 1 the factor m is 384: a byte of 100 becomes 150, and one of 200 passes 65535
        // and is held at 255.
        colour |= (std::min(byte * m, 65535u) >> 8) << (8 * b);
    }
    e->colour = colour;
    e->global = s.global;
}

// The weight itself serves as the blend opacity in RenderObjectBlur, so nothing here needs
// completing.
void AccumulateObjectBlur(PCObjectBlurEffect* e, const ObjectBlurSettings& s, float w) {
    if (!s.enable) return;
    e->active = true;
    e->weight += w;
    Add(&e->blurStrength, s.blurStrength, w, 4.0f);
}

// --- Rendering ------------------------------------------------------------------------

void RenderDepthOfField(PCFullscreenEffectSet* set) {
    PCDepthOfFieldEffect& e = set->depthOfField;
    // The pre-pass is required even where no mask gets drawn, because it is what completes the
    // summed tables and tint.
    if (!e.active || !e.prePassDone) return;
    uint32_t width, height;
    FSEFFECT_FrameSize(set, &width, &height);
    const uint32_t a = Alpha(e.opacity, 255.0f);
    // The copy is taken before the frame is graded, so the blurred picture receives only its own
    // blurGrading and not both gradings. At zero opacity no copy is made, but the frame is still
    // graded.
    PCRenderTarget* copy = a > 0 ? FSEFFECT_CopyFrame(set, width / 2, height / 2) : nullptr;
    if (e.usesGrading && !set->gradingStopped) {
        uint8_t tables[9][256];
        e.grading.Bytes(tables);
        FSEFFECT_GradeFrame(set, tables);
    }
    if (copy) {
        uint8_t tables[9][256];
        e.blurGrading.Bytes(tables);
        PCRenderTarget* graded = FSEFFECT_ColourLookup(set, copy, tables);
        PCRenderTarget* blurred = FSEFFECT_Blur(set, graded, 0.1f * e.blurStrength, false);
        const uint32_t colour = VertexColour(e.tint.Stored(), a);
        PCStateCache* cache = FSEFFECT_ReadyCache();
        const PCPixelShader* blend = set->depthBlendShaders ? set->depthBlendShaders->GetVariant(0) : nullptr;
        // With a mask and the blend shader the mask takes part in the blend. If any piece is
        // missing, the blurred picture is laid over the whole frame at one opacity.
        if (cache && blurred && e.usesDepth && e.maskDrawn && e.mask && blend) {
            FSEFFECT_DrawShadedQuad(blurred, e.mask, 0, 0, 1, 1, 0, 0, 1, 1, colour, 1552, 2, 7, blend);
        } else if (blurred) {
            FullQuad(blurred, colour, 0, 2);
        }
        Release(blurred);
        Release(graded);
        Release(copy);
    }
    // The mask serves a single frame. Clearing the pointer keeps FSEFFECT_ResetEffects from
    // releasing it a second time.
    Release(e.mask);
    e.mask = nullptr;
}

void RenderObjectGlow(PCFullscreenEffectSet* set) {
    PCObjectGlowEffect& e = set->objectGlow;
    if (!e.active || !set->glowObjects->GetCount() || !FSEFFECT_ReadyCache()) return;
    uint32_t width, height;
    FSEFFECT_FrameSize(set, &width, &height);
    // The alpha mask has to be in the frame before the copy below is made, since the copy is where
    // the glow's source comes from.
    MaskPass(set->glowObjects, 0);
    PCRenderTarget* a = FSEFFECT_CopyFrame(set, width / 2, height / 2);
    PCRenderTarget* b = set->pool->GetTarget(width / 2, height / 2);
    if (a && b) {
        {
            // The scope ends with the inner braces, before the blur reads b as its source. The
            // target starts out black, so only what the copy contributes can glow.
            EffectTargetScope scope(b, true);
            g_pcDeviceManager->Clear(HOST_CLEAR_TARGET, 0xFF000000u, 1.0f, 0);
            FullQuad(a, 0xFFFFFFFF, 0, 3);
        }
        PCRenderTarget* c = FSEFFECT_Blur(set, b, e.blurStrength, false);
        FullQuad(c, Alpha(e.intensity, 127.5f) << 24 | 0xFFFFFF, 0, 6);
        Release(c);
    }
    Release(a);
    Release(b);
    // The counterpart of the range set in MaskPass, run even if a target could not be had.
    SetDepthRange(kDepthStep, 1.0f);
}

void RenderBloom(PCFullscreenEffectSet* set) {
    PCBloomEffect& e = set->bloom;
    if (!e.active) return;
    // Must run once for each accumulation: the weight is left unchanged, so a second call would
    // add the missing share again.
    FSEFFECT_CompleteBloom(&e);
    uint32_t width, height;
    FSEFFECT_FrameSize(set, &width, &height);
    PCRenderTarget* copy = FSEFFECT_CopyFrame(set, width / 2, height / 2);
    if (!copy) return;
    PCRenderTarget* source = copy;
    if (e.usesTables) {
        uint8_t tables[9][256];
        e.tables.Bytes(tables);
        source = FSEFFECT_ColourLookup(set, copy, tables);
    } else {
        // Takes a second reference so that source and copy can each be released below, whether or
        // not the lookup made a target of its own.
        copy->AddRef();
    }
    PCRenderTarget* blurred = FSEFFECT_Blur(set, source, e.blurStrength, false);
    // An intensity of 1 gives alpha 127 and the limit of 2 gives 255.
    FullQuad(blurred, Alpha(e.intensity, 127.5f) << 24 | 0xFFFFFF, 0, 3);
    Release(blurred);
    Release(source);
    Release(copy);
}

void RenderPulseBloom(PCFullscreenEffectSet* set) {
    PCPulseBloomEffect& e = set->pulseBloom;
    if (!e.active) return;
    FSEFFECT_StepPulseBloom(&e, TimeFactor(set));
    // The two levels are multiplied, so 1.5 and 1.5 give 2.25, which Alpha holds at 255. A product
    // near zero skips the copy and the blur altogether.
    const float level = e.level1 * e.level2;
    if (std::fabs(level) >= 0.0001f) {
        uint32_t width, height;
        FSEFFECT_FrameSize(set, &width, &height);
        PCRenderTarget* copy = FSEFFECT_CopyFrame(set, width / 2, height / 2);
        PCRenderTarget* blurred = FSEFFECT_Blur(set, copy, e.nextBlur, false);
        FullQuad(blurred, Alpha(level, 127.5f) << 24 | 0xFFFFFF, 0, 3);
        Release(blurred);
        Release(copy);
    }
    // Set after drawing, so it takes effect at the next draw. Level sums up to 4 leave the blur
    // strength as it is; a sum of 6 would multiply it by 1.5.
    e.nextBlur = Held(e.blur, 0.0f, 4.0f) * std::max(1.0f, (e.level1 + e.level2) / 4.0f);
}

// Keeps two tables of random numbers from 0 to 0.5, between which FSEFFECT_WaveColumns blends by
// t. When t has reached 1 the current table becomes the previous one and a new one is drawn, so
// the pattern goes on from where it was instead of jumping.
void RefreshWaveTables(PCFullscreenEffectSet* set) {
    WaveTables& t = set->waveTables;
    bool refresh = t.firstUse;
    if (t.t >= 1.0f) {
        t.t = 0.0f;
        refresh = true;
    }
    if (refresh) {
        const auto fill = [set](float* table) {
            // 273 entries because the highest one read is 16 * 15 + 16 + 16 = 272, at the lower
            // right corner of the last band.
            for (int i = 0; i < 273; ++i) table[i] = float(set->random.Next() & 0x7FFF) / 32767.0f * 0.5f;
        };
        // The first time there is no earlier pattern to carry over, so both tables are filled.
        if (t.firstUse) {
            fill(t.previous);
            fill(t.current);
        } else {
            memcpy(t.previous, t.current, sizeof t.previous);
            fill(t.current);
        }
        t.firstUse = false;
    }
    // The drift is added once for each draw without the time factor; at 0.1 a table lasts about
    // ten draws.
    t.t += set->wave.drift;
}

void RenderWave(PCFullscreenEffectSet* set) {
    PCWaveEffect& e = set->wave;
    if (!e.active || (!e.global && !set->waveObjects->GetCount()) || !FSEFFECT_ReadyCache()) return;
    FSEFFECT_CompleteWave(&e);
    uint32_t width, height;
    FSEFFECT_FrameSize(set, &width, &height);
    // A global wave covers the whole frame and needs no mask; otherwise the objects' alpha is
    // written before the frame is copied.
    if (!e.global) MaskPass(set->waveObjects, 0);
    PCRenderTarget* copy = FSEFFECT_CopyFrame(set, width / 2, height / 2);
    // Adds 0.01 for each time factor of 1 and stops at 1, so it gets there after 100 such steps.
    e.phase = std::min(1.0f, e.phase + 0.01f * TimeFactor(set));
    RefreshWaveTables(set);
    if (copy) {
        const uint32_t alpha = e.global ? Alpha(e.opacity, 128.0f) : 128u;
        const uint32_t colour = e.colour | alpha << 24;
        float columns[17][4];
        for (uint32_t b = 0; b < 16; ++b) {
            // The picture is redrawn as 16 horizontal strips of 16 cells each. In a frame 480
            // high, band 3 covers 90 to 120.
            FSEFFECT_WaveColumns(e, set->waveTables, b, columns);
            FSEFFECT_DrawStrip(set, copy, float(b * height) / 16.0f, float((b + 1) * height) / 16.0f, float(width), 16,
                               columns, colour, 0, e.global ? 2 : 5);
        }
        copy->Release();
    }
    set->waveObjects->Empty();
}

void RenderObjectBlur(PCFullscreenEffectSet* set) {
    PCObjectBlurEffect& e = set->objectBlur;
    if (!e.active || !FSEFFECT_ReadyCache()) return;
    uint32_t width, height;
    FSEFFECT_FrameSize(set, &width, &height);
    // Without listed objects the alpha already in the frame is used as it stands.
    if (set->blurObjects->GetCount()) MaskPass(set->blurObjects, 0);
    PCRenderTarget* a = FSEFFECT_CopyFrame(set, width / 2, height / 2);
    PCRenderTarget* b = set->pool->GetTarget(width / 2, height / 2);
    if (a && b) {
        {
            EffectTargetScope scope(b, true);
            FSEFFECT_DrawQuad(a, nullptr, 0, 0, 1, 1, 0, 0, 1, 1, 0xFFFFFFFF, 0, 0, 11);
        }
        PCRenderTarget* c = FSEFFECT_Blur(set, b, Held(e.blurStrength, 0.0f, 4.0f), true);
        // The summed weight is the opacity: 0.5 gives alpha 127, and weights of 1 and more give
        // 255.
        FSEFFECT_DrawQuad(c, nullptr, 0, 0, 1, 1, 0, 0, 1, 1, Alpha(e.weight, 255.0f) << 24 | 0xFFFFFF, 0, 11, 7);
        Release(c);
    }
    Release(a);
    Release(b);
    set->blurObjects->Empty();
}

// Must match the vertex format given to the draw calls: a transformed position of 16 bytes, a
// colour of 4 and one texture coordinate pair of 8, in that order and without padding.
struct NoiseVertex {
    float x, y, z, rhw;
    uint32_t colour;
    float u, v;
};
static_assert(sizeof(NoiseVertex) == 28);

void RenderNoise(PCFullscreenEffectSet* set) {
    PCNoiseEffect& e = set->noise;
    PCStateCache* cache = FSEFFECT_ReadyCache();
    // The texture exists even if the set is not enabled, as noise is drawn in that case too.
    if (!e.active || !cache || !e.texture) return;
    FSEFFECT_CompleteNoise(&e);
    HostViewport viewport;
    cache->GetDevice()->GetViewport(&viewport);
    // An empty viewport counts as one pixel.
    const float vw = float(std::max(viewport.width, 1u)), vh = float(std::max(viewport.height, 1u));
    const float cw = vw * 0.1f, ch = vh * 0.125f;
    const float left = float(viewport.x), top = float(viewport.y);
    // The texture is 64 texels wide, so tileScale is the number of texels across one cell: 64
    // shows the texture once, 128 twice.
    const float span = e.tileScale / 64.0f;
    const uint32_t colour = VertexColour(e.colour.Stored(), uint32_t(Held(e.opacity, 0.0f, 255.0f)));
    NoiseVertex v[8 * 10 * 6];
    NoiseVertex* out = v;
    for (int row = 0; row < 8; ++row)
        for (int column = 0; column < 10; ++column) {
            // Every cell starts at its own random place in the texture and gets new numbers on
            // each draw. This makes the noise flicker and hides that 80 cells share one small
            // texture.
            const float u0 = float(set->random.Next() & 0x7FFF) / 32767.0f;
            const float v0 = float(set->random.Next() & 0x7FFF) / 32767.0f;
            const float x0 = left + float(column) * cw, y0 = top + float(row) * ch;
            const NoiseVertex tl{x0, y0, 0.1f, 1.0f, colour, u0, v0};
            const NoiseVertex tr{x0 + cw, y0, 0.1f, 1.0f, colour, u0 + span, v0};
            const NoiseVertex bl{x0, y0 + ch, 0.1f, 1.0f, colour, u0, v0 + span};
            const NoiseVertex br{x0 + cw, y0 + ch, 0.1f, 1.0f, colour, u0 + span, v0 + span};
            // Two triangles sharing the edge from bl to tr, which makes 480 vertices for the 160
            // triangles drawn below.
            for (const NoiseVertex& corner : {tl, bl, tr, tr, bl, br}) *out++ = corner;
        }
    FSEFFECT_SetPassState(cache, e.texture, 3, nullptr, 0, 2, 7, nullptr);
    cache->DrawUserPrimitives(HOST_PT_TRIANGLELIST, 160, v, sizeof(NoiseVertex),
                              HOST_FVF_XYZRHW | HOST_FVF_DIFFUSE | 1u << HOST_FVF_TEXCOUNT_SHIFT);
    cache->SetSamplerWrap(0, 0);
}

void RenderEcho(PCFullscreenEffectSet* set) {
    PCEchoEffect& e = set->echo;
    PCStateCache* cache = FSEFFECT_ReadyCache();
    if (!e.active || !cache) return;
    FSEFFECT_CompleteEcho(&e);
    // Until a picture has been captured the frame stays as it is, without even the darkening
    // below.
    if (!e.captureValid || !e.capture) return;
    const float brightness = Held(e.brightness, 0.0f, 1.0f);
    // Darkens the frame under the echo with a black quad: brightness 0.75 gives it alpha 63.
    if (brightness < 1.0f) FullQuad(nullptr, Alpha(1.0f - brightness, 255.0f) << 24, 0, 2);
    PCRenderTarget* blurred = FSEFFECT_Blur(set, e.capture, e.blurStrength, false);
    if (!blurred) return;
    const float zx = e.zoomX, zy = e.zoomY;
    // Texture coordinates are computed around the centre 0.5. Dividing by the zoom shrinks the
    // area read: with no turn, a zoom of 2 reads 0.25 to 0.75 and so doubles the picture. A turn
    // of 1 is half a circle. The factors 0.375 and 2/3 are 0.5 times 3/4 and 4/3, which allow for
    // a 4:3 picture.
    const float C = std::cos(kPi * e.turnX) / zx, S = std::sin(kPi * e.turnX) / zx;
    const float J = std::cos(kPi * e.turnY) / zy, I = (2.0f / 3.0f) * std::sin(kPi * e.turnY) / zy;
    // Half a texel of the blurred picture, added to each corner so that samples fall on texel
    // centres.
    const float hu = 0.5f / float(blurred->GetWidth()), hv = 0.5f / float(blurred->GetHeight());
    HostViewport viewport;
    cache->GetDevice()->GetViewport(&viewport);
    const float vw = float(std::max(viewport.width, 1u)), vh = float(std::max(viewport.height, 1u));
    const float left = float(viewport.x), top = float(viewport.y);
    const uint32_t colour = VertexColour(e.colour.Stored(), Alpha(e.opacity, 255.0f));
    const NoiseVertex quad[4] = {
        {left, top, 0.1f, 1.0f, colour, 0.5f - 0.5f * C - 0.375f * S + hu, 0.5f - 0.5f * J - I + hv},
        {left, top + vh, 0.1f, 1.0f, colour, 0.5f - 0.5f * C + 0.375f * S + hu, 0.5f + 0.5f * J - I + hv},
        {left + vw, top, 0.1f, 1.0f, colour, 0.5f + 0.5f * C - 0.375f * S + hu, 0.5f - 0.5f * J + I + hv},
        {left + vw, top + vh, 0.1f, 1.0f, colour, 0.5f + 0.5f * C + 0.375f * S + hu, 0.5f + 0.5f * J + I + hv},
    };
    FSEFFECT_SetPassState(cache, blurred, 0, nullptr, 0, 3, 7, nullptr);
    cache->DrawUserPrimitives(HOST_PT_TRIANGLESTRIP, 2, quad, sizeof(NoiseVertex),
                              HOST_FVF_XYZRHW | HOST_FVF_DIFFUSE | 1u << HOST_FVF_TEXCOUNT_SHIFT);
    blurred->Release();
}

// NoiseVertex without the colour, for the distortion grid; it must match a vertex format of a
// transformed position and one coordinate pair.
struct GridVertex {
    float x, y, z, rhw;
    float u, v;
};
static_assert(sizeof(GridVertex) == 24);

}  // namespace

// --- Colours and tables -------------------------------------------------------------------

void EffectColour::Add(uint32_t colour, float weight) {
    // c[i] belongs to byte i of the stored colour, lowest first. The sums stay in floating point
    // so that small weights are not lost to rounding.
    for (int i = 0; i < 4; ++i) c[i] = Held(c[i] + float(colour >> (8 * i) & 0xFF) * weight, 0.0f, 255.0f);
}

void EffectColour::AddWhite(float amount) {
    // Fills up with white, the neutral tint: a byte of 100 at weight 0.75 sums to 75, and the
    // missing 0.25 adds 63.75.
    for (float& v : c) v = Held(v + 255.0f * amount, 0.0f, 255.0f);
}

uint32_t EffectColour::Stored() const {
    uint32_t out = 0;
    for (int i = 0; i < 4; ++i) out |= uint32_t(Held(c[i], 0.0f, 255.0f)) << (8 * i);
    return out;
}

void EffectTables::Add(const uint8_t (*tables)[256], float weight) {
    for (int k = 0; k < 9; ++k)
        for (int i = 0; i < 256; ++i) t[k][i] = Held(t[k][i] + float(tables[k][i]) * weight, 0.0f, 255.0f);
}

void EffectTables::CompleteDiagonal(float amount) {
    // The neutral tables pass each channel through unchanged: 0, 4 and 8 hold their own index and
    // the other six hold zero. With 0.25 missing, entry 200 of these three gains 50.
    for (int k : {0, 4, 8})
        for (int i = 0; i < 256; ++i) t[k][i] = Held(t[k][i] + float(i) * amount, 0.0f, 255.0f);
}

void EffectTables::Bytes(uint8_t (*out)[256]) const {
    // Rounds to the nearest byte, while EffectColour::Stored cuts the fraction off.
    for (int k = 0; k < 9; ++k)
        for (int i = 0; i < 256; ++i) out[k][i] = uint8_t(Held(t[k][i] + 0.5f, 0.0f, 255.0f));
}

// --- Completion -----------------------------------------------------------------------

void FSEFFECT_CompleteDepthOfField(PCDepthOfFieldEffect* e) {
    // Call it once for each accumulation, as the weights are not raised and a second call would
    // add the same shares again. The pre-pass guards this with prePassDone. The blur strength and
    // opacity are left alone, so the effect fades with its weight.
    if (e->weight < 1.0f) {
        e->blurGrading.CompleteDiagonal(1.0f - e->weight);
        e->tint.AddWhite(1.0f - e->weight);
    }
    if (e->gradeWeight < 1.0f) e->grading.CompleteDiagonal(1.0f - e->gradeWeight);
    // The neutral depth entry is 255: with a depth weight of 0.25 every entry gains 191.25.
    if (e->depthWeight < 1.0f)
        for (float& v : e->depthTable) v = Held(v + 255.0f * (1.0f - e->depthWeight), 0.0f, 255.0f);
}

void FSEFFECT_CompleteBloom(PCBloomEffect* e) {
    if (e->tableWeight < 1.0f) e->tables.CompleteDiagonal(1.0f - e->tableWeight);
}

void FSEFFECT_CompleteWave(PCWaveEffect* e) {
    // Each byte is raised by up to 128. At weight 0.5 a block byte of 100 was scaled to 125 and
    // gains 64 here, giving 189.
    const int32_t d = int32_t((1.0f - Held(e->weight, 0.0f, 1.0f)) * 128.0f);
    uint32_t colour = 0;
    for (int b = 0; b < 4; ++b)
        colour |= uint32_t(std::min<int32_t>(int32_t(e->colour >> (8 * b) & 0xFF) + d, 255)) << (8 * b);
    e->colour = colour;
}

void FSEFFECT_CompleteNoise(PCNoiseEffect* e) {
    // Moves toward 64, at which each cell shows the texture once.
    if (e->weight < 1.0f) e->tileScale = Held(e->tileScale + (1.0f - e->weight) * 64.0f, 0.0f, 16384.0f);
}

void FSEFFECT_CompleteEcho(PCEchoEffect* e) {
    if (e->weight >= 1.0f) return;
    // The neutral echo has brightness 1, zoom 1 and a white colour. A zoom of 0.8 at weight 0.5
    // sums to 0.4 and is completed to 0.9. Opacity, blur and turns are neutral at zero and need
    // nothing.
    const float rest = 1.0f - Held(e->weight, 0.0f, 1.0f);
    e->brightness = std::min(e->brightness + rest, 1.0f);
    e->zoomX = std::min(e->zoomX + rest, 1.0f);
    e->zoomY = std::min(e->zoomY + rest, 1.0f);
    e->colour.AddWhite(rest);
}

void FSEFFECT_CompleteDistortion(PCDistortionEffect* e) {
    if (e->weight < 1.0f) e->colour.AddWhite(1.0f - Held(e->weight, 0.0f, 1.0f));
}

void FSEFFECT_StepPulseBloom(PCPulseBloomEffect* e, float timeFactor) {
    // The latched settings are brought into range here, before they are used, since
    // AccumulatePulseBloom copies them unchecked.
    e->blur = Held(e->blur, 0.0f, 4.0f);
    e->target = Held(e->target, -2.0f, 2.0f);
    e->rise = Held(e->rise, 0.0f, 2.0f);
    e->fall = Held(e->fall, 0.0f, 1.0f);
    e->hold = Held(e->hold, 0.0f, 900.0f);
    // Both levels move in a straight line and stop exactly at the target: with rise 0.5 and time
    // factor 1, a level going from 0 to 0.8 takes 0.5, then 0.8. This lets the hold timer's
    // tolerance of 0.0001 be met.
    for (float* level : {&e->level1, &e->level2}) {
        if (*level < e->target)
            *level = std::min(e->target, *level + e->rise * timeFactor);
        else if (*level > e->target)
            *level = std::max(e->target, *level - e->fall * timeFactor);
    }
}

// Gives the texture coordinates of one strip's 17 columns, as top u, top v, bottom u, bottom v.
// Each is its regular grid place moved by at most 0.1 / 16, a tenth of a cell.
void FSEFFECT_WaveColumns(const PCWaveEffect& wave, const WaveTables& tables, uint32_t band, float (*columns)[4]) {
    const float ax = Held(wave.horizontal, 0.0f, 1.0f) * 0.1f / 16.0f;
    const float ay = Held(wave.vertical, 0.0f, 1.0f) * 0.1f / 16.0f;
    const float frequency = Held(wave.frequency, 0.0f, 1.0f);
    const float t = tables.t;
    for (uint32_t j = 0; j <= 16; ++j) {
        const uint32_t i = 16 * band + j;
        const float nTop = (1.0f - t) * tables.previous[i] + t * tables.current[i];
        // The entry 16 further on is the one the next band reads for its top edge. With the same j
        // and phase both edges get the same shift, so neighbouring strips meet without a gap.
        const float nBottom = (1.0f - t) * tables.previous[i + 16] + t * tables.current[i + 16];
        const auto angle = [&](float n) {
            return 100.0f * frequency * n * (2.0f * kPi * wave.phase + (kPi / 8.0f) * float(j) * n);
        };
        const float top = std::sin(angle(nTop)), bottom = std::sin(angle(nBottom));
        columns[j][0] = float(j) / 16.0f + ax * top;
        columns[j][1] = float(band) / 16.0f + ay * top;
        columns[j][2] = float(j) / 16.0f + ax * bottom;
        columns[j][3] = float(band + 1) / 16.0f + ay * bottom;
    }
}

// --- The set's calls ------------------------------------------------------------------------

void FSEFFECT_CreateEffects(PCFullscreenEffectSet* set) {
    // The noise texture: white, each texel's alpha drawn at random.
    std::vector<uint32_t> texels(kNoiseSize * kNoiseSize);
    // Only the alpha is random; the white colour lets the vertex colour tint the noise.
    for (uint32_t& t : texels) t = uint32_t(float(set->random.Next() & 0x7FFF) / 32767.0f * 255.0f) << 24 | 0xFFFFFF;
    set->noise.texture = new PCDeviceTexture(kNoiseSize, kNoiseSize, HOST_FMT_A8R8G8B8, 1, TEXKIND_STATIC, 1);
    set->noise.texture->SetTexels(texels.data());
    // Armed from the start, so the first settings with both rise and fall are taken without
    // waiting for a zero block.
    set->pulseBloom.armed = true;
    if (!set->enabled) return;
    const GraphicsSettings& settings = g_pcDeviceManager->GetSettings();
    // If these settings are off the pointers stay unset, and for that reason the pre-pass tests
    // them before use.
    if (settings.enableFullscreenEffects && settings.enableDepthOfField) {
        set->depthOfField.depthLookup = new PCDeviceTexture(256, 1, HOST_FMT_A8R8G8B8, 1, TEXKIND_STATIC, 1);
        set->depthMaskShader = new PCPixelShader(kDepthMaskCode, false);
        set->depthBlendShaders = new PCPixelShaderSet(RENDER_GetBuiltinShaderRecord(7), false, false);
    }
}

void FSEFFECT_DestroyEffects(PCFullscreenEffectSet* set) {
    PCDeviceTexture::Delete(set->noise.texture);
    PCDeviceTexture::Delete(set->depthOfField.depthLookup);
    Release(set->depthOfField.mask);
    Release(set->echo.capture);
    // Textures and targets are cleared along with the shaders further down, so the null tests
    // elsewhere find them gone.
    set->noise.texture = set->depthOfField.depthLookup = nullptr;
    set->depthOfField.mask = set->echo.capture = nullptr;
    delete set->depthMaskShader;
    delete set->depthBlendShaders;
    set->depthMaskShader = nullptr;
    set->depthBlendShaders = nullptr;
}

void FSEFFECT_AccumulateAll(PCFullscreenEffectSet* set, const FullscreenEffectSettings* block, float weight) {
    const float w = Weight(weight);
    // Noise comes before the test because it also works in a set that is not enabled; RenderNoise
    // is likewise called either way.
    AccumulateNoise(&set->noise, block->noise, w);
    if (!set->enabled) return;
    AccumulateDepthOfField(&set->depthOfField, block->depthOfField, w);
    AccumulateBloom(&set->bloom, block->bloom, w);
    AccumulateGlow(&set->objectGlow, block->objectGlow, w);
    AccumulateEcho(&set->echo, block->echo, w);
    // The pulse takes the elapsed time in place of the weight.
    AccumulatePulseBloom(&set->pulseBloom, block->pulseBloom, TimeFactor(set));
    AccumulateWave(&set->wave, block->wave, w);
    AccumulateObjectBlur(&set->objectBlur, block->objectBlur, w);
}

void FSEFFECT_AccumulateDistortion(PCDistortionEffect* e, const DistortionSettings* record, float weight) {
    if (!record->enable) return;
    const float w = Weight(weight);
    e->active = true;
    e->weight += w;
    Add(&e->blurStrength, record->blurStrength, w, 4.0f);
    // The amplitude is in texture coordinates, so the limit allows a shift of a tenth of the
    // picture.
    Add(&e->amplitude, record->amplitude, w, 0.1f);
    Add(&e->speed, record->speed, w, 1.0f);
    e->colour.Add(record->colour, w);
}

// Clears the sums before new blocks are accumulated, but keeps what must outlive a frame:
// textures, the echo's captured picture, the wave's phase and the pulse's levels, timer and
// latched settings.
void FSEFFECT_ResetEffects(PCFullscreenEffectSet* set) {
    PCNoiseEffect& noise = set->noise;
    noise.active = false;
    noise.weight = noise.opacity = noise.secondAmount = noise.tileScale = 0.0f;
    noise.colour = EffectColour{};
    if (!set->enabled) return;
    PCDepthOfFieldEffect& dof = set->depthOfField;
    // Must come before the memset, which would otherwise wipe the pointer and lose the reference.
    // The lookup texture is carried across for the same reason. Clearing prePassDone lets the next
    // pre-pass run.
    Release(dof.mask);
    PCDeviceTexture* lookup = dof.depthLookup;
    memset(static_cast<void*>(&dof), 0, sizeof dof);
    dof.depthLookup = lookup;
    set->objectGlow = PCObjectGlowEffect{};
    PCBloomEffect& bloom = set->bloom;
    memset(static_cast<void*>(&bloom), 0, sizeof bloom);
    PCPulseBloomEffect& pulse = set->pulseBloom;
    pulse.active = false;
    PCWaveEffect& wave = set->wave;
    const float phase = wave.phase;
    wave = PCWaveEffect{};
    wave.phase = phase;
    set->objectBlur = PCObjectBlurEffect{};
    PCEchoEffect& echo = set->echo;
    // capture and captureValid are left alone, so the picture taken earlier can still be drawn.
    echo.active = echo.captureWanted = false;
    echo.weight = echo.opacity = echo.brightness = echo.blurStrength = 0.0f;
    echo.zoomX = echo.zoomY = echo.turnX = echo.turnY = 0.0f;
    echo.colour = EffectColour{};
    PCDistortionEffect& distortion = set->distortion;
    distortion.active = false;
    distortion.weight = distortion.blurStrength = distortion.amplitude = distortion.speed = 0.0f;
    distortion.colour = EffectColour{};
}

// Completes the depth of field sums and draws the mask that RenderDepthOfField blends by. Each
// list is drawn in its own depth range and null lists are skipped. The result tells whether the
// mask was drawn; a repeated call returns the same answer and draws nothing.
bool FSEFFECT_DepthOfFieldPrePass(PCFullscreenEffectSet* set, TransientList* const* lists, const float (*ranges)[2],
                                  uint32_t count) {
    PCDepthOfFieldEffect& e = set->depthOfField;
    if (!e.active) return false;
    if (e.prePassDone) return e.maskDrawn;
    // Set before any of the exits below, so RenderDepthOfField still runs with a plain blur when
    // no mask can be made.
    e.prePassDone = true;
    FSEFFECT_CompleteDepthOfField(&e);
    PCStateCache* cache = FSEFFECT_ReadyCache();
    const GraphicsSettings& settings = g_pcDeviceManager->GetSettings();
    if (!cache || Alpha(e.opacity, 255.0f) == 0 || !e.usesDepth || !settings.enableFullscreenEffects ||
        !settings.enableDepthOfField || !e.depthLookup || !set->depthMaskShader)
        return false;
    uint8_t table[256];
    for (int i = 0; i < 256; ++i) table[i] = uint8_t(Held(e.depthTable[i] + 0.5f, 0.0f, 255.0f));
    // Texel i holds entry 255 - i: the world programs read it at 1 - depth.
    uint32_t texels[256];
    // The byte is repeated in all four channels: 0x80 becomes 0x80808080.
    for (int i = 0; i < 256; ++i) texels[i] = uint32_t(table[255 - i]) * 0x01010101u;
    e.depthLookup->SetTexels(texels);
    uint32_t width, height;
    FSEFFECT_FrameSize(set, &width, &height);
    const bool lowRes = settings.useLowResDepthOfField;
    e.mask = set->pool->GetTarget(lowRes ? width / 2 : width, lowRes ? height / 2 : height);
    if (!e.mask || !e.mask->GetRenderSurface()) return false;
    PCDeviceManager* manager = g_pcDeviceManager;
    PCRenderSurface* antiAliased = set->pool->GetAntiAliasedSurface();
    PCRenderSurface* surface = antiAliased ? antiAliased : e.mask->GetRenderSurface();
    // Saved before the target changes and the lists' depth ranges overwrite it; set again after
    // the pop.
    HostViewport viewport;
    cache->GetDevice()->GetViewport(&viewport);
    if (!manager->PushRenderTarget(surface)) return false;
    const bool fresh = RENDER_IsAlternativePath() && !settings.alwaysRenderZPassFirst;
    // Where nothing is drawn the mask takes the last table entry, the one for the greatest depth.
    manager->Clear(HOST_CLEAR_TARGET | (fresh ? HOST_CLEAR_ZBUFFER : 0u), uint32_t(table[255]) * 0x01010101u, 1.0f, 0);
    const uint32_t flags = fresh ? 80 : 592;
    // A fresh depth buffer has to sort the objects itself. Otherwise the depth already there is
    // reused, and the equal test lets only the surfaces that lie in front through.
    cache->SetRenderStateCached(HOST_RS_ZFUNC, fresh ? HOST_CMP_LESSEQUAL : HOST_CMP_EQUAL);
    cache->SetForcedModeFlags(0x7FF, flags);
    cache->SetForcedPixelShader(set->depthMaskShader);
    cache->SetTexture(2, e.depthLookup);
    const float constant[4] = {-128.0f, 128.0f, 0.0f, 0.0f};
    cache->SetVertexShaderConstants(38, constant, 1);
    for (uint32_t i = 0; i < count; ++i) {
        if (!lists[i]) continue;
        SetDepthRange(ranges[i][0], ranges[i][1]);
        RENDER_DrawList(lists[i], kMaskRedrawPass);
    }
    // Everything forced or bound for the mask is taken back before the target is popped, as the
    // state cache is shared with later drawing.
    cache->SetForcedPixelShader(nullptr);
    cache->SetForcedModeFlags(0, 0);
    cache->SetRenderStateCached(HOST_RS_ZFUNC, HOST_CMP_LESSEQUAL);
    cache->SetTexture(2, nullptr);
    manager->PopRenderTarget();
    cache->GetDevice()->SetViewport(viewport);
    // The mask texture has received nothing so far if the drawing went to the anti-aliased
    // surface, so the result is copied into it here.
    if (antiAliased)
        manager->StretchCopy(antiAliased->GetSurface(), nullptr, e.mask->GetTexture()->GetSurfaceLevel(0), nullptr);
    e.maskDrawn = true;
    return true;
}

// The order matters: each effect reads the frame as the ones before it left it. Depth of field
// therefore works on the untouched frame, and the echo lies over all the others, the noise
// included.
void FSEFFECT_RenderEffects(PCFullscreenEffectSet* set) {
    if (set->enabled) {
        RenderDepthOfField(set);
        RenderObjectGlow(set);
        RenderBloom(set);
        RenderPulseBloom(set);
        RenderWave(set);
        RenderObjectBlur(set);
    }
    RenderNoise(set);
    if (set->enabled) RenderEcho(set);
}

void FSEFFECT_RenderDistortionEffect(PCFullscreenEffectSet* set) {
    PCDistortionEffect& e = set->distortion;
    // Stored even if nothing is drawn. FSEFFECT_ResetEffects clears speed but leaves lastSpeed and
    // phase.
    e.lastSpeed = e.speed;
    if (!e.active || !set->distortionObjects->GetCount() || !FSEFFECT_ReadyCache()) return;
    FSEFFECT_CompleteDistortion(&e);
    uint32_t width, height;
    FSEFFECT_FrameSize(set, &width, &height);
    // Unlike the other masks this one leaves the depth buffer unchanged.
    MaskPass(set->distortionObjects, MODE_NO_DEPTH_WRITES);
    PCRenderTarget* a = FSEFFECT_CopyFrame(set, width / 2, height / 2);
    PCRenderTarget* b = set->pool->GetTarget(width / 2, height / 2);
    if (a && b) {
        {
            EffectTargetScope scope(b, true);
            PCStateCache* cache = FSEFFECT_ReadyCache();
            const float bw = float(b->GetWidth()), bh = float(b->GetHeight());
            // 17 by 17 points bound 16 by 16 cells. Positions are in pixels of b, and the
            // coordinates into the frame copy are bent by sines: u varies with the row over 8
            // radians and v with the column over 5, both shifted by the phase.
            GridVertex grid[17][17];
            for (int i = 0; i <= 16; ++i)
                for (int j = 0; j <= 16; ++j)
                    grid[i][j] = GridVertex{
                        float(j) * bw / 16.0f,
                        float(i) * bh / 16.0f,
                        0.1f,
                        1.0f,
                        float(j) / 16.0f + e.amplitude * std::sin(8.0f * float(i) / 16.0f + 2.0f * kPi * e.phase),
                        float(i) / 16.0f + e.amplitude * std::sin(5.0f * float(j) / 16.0f + 2.0f * kPi * e.phase)};
            // The grid's 512 triangles, two a cell.
            GridVertex* list = static_cast<GridVertex*>(set->heap->Allocate(512 * 3 * sizeof(GridVertex)));
            GridVertex* out = list;
            for (int i = 0; i < 16; ++i)
                for (int j = 0; j < 16; ++j)
                    for (const GridVertex& corner : {grid[i][j], grid[i + 1][j], grid[i][j + 1], grid[i][j + 1],
                                                     grid[i + 1][j], grid[i + 1][j + 1]})
                        *out++ = corner;
            // The undistorted copy is the source and b the target, so the two must be different
            // targets.
            FSEFFECT_SetPassState(cache, a, 0, nullptr, 0, 2, 7, nullptr);
            cache->DrawUserPrimitives(HOST_PT_TRIANGLELIST, 512, list, sizeof(GridVertex),
                                      HOST_FVF_XYZRHW | 1u << HOST_FVF_TEXCOUNT_SHIFT);
        }
        // The scope has ended here, so b is no longer being drawn to when it is blurred.
        PCRenderTarget* c = FSEFFECT_Blur(set, b, e.blurStrength, false);
        FSEFFECT_DrawQuad(c, nullptr, 0, 0, 1, 1, 0, 0, 1, 1, VertexColour(e.colour.Stored(), 255), 512, 5, 7);
        Release(c);
    }
    Release(a);
    Release(b);
    // The list is emptied after use, so the next frame has to add its objects again.
    set->distortionObjects->Empty();
}

void FSEFFECT_CaptureEcho(PCFullscreenEffectSet* set) {
    PCEchoEffect& e = set->echo;
    if (!e.captureWanted || !FSEFFECT_ReadyCache()) return;
    uint32_t width, height;
    FSEFFECT_FrameSize(set, &width, &height);
    // The half-size target is taken once and then kept across resets, so later captures overwrite
    // it.
    if (!e.capture) e.capture = set->pool->GetTarget(width / 2, height / 2);
    if (!e.capture || !e.capture->GetTexture()) return;
    g_pcDeviceManager->StretchCopy(g_pcDeviceManager->GetDevice()->GetRenderTarget(0), nullptr,
                                   e.capture->GetTexture()->GetSurfaceLevel(0), nullptr);
    // Set only after a copy was issued; RenderEcho relies on it to leave an unfilled target alone.
    e.captureValid = true;
}
