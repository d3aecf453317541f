// A frame of full-screen effects at 1024 x 768 on llvmpipe, headless: bloom
// (blur 2.5 through colour tables), depth of field (graded blurred copy
// blended over the frame) and frame persistence through the effect set;
// against a sequence written here that makes the same passes with the same
// programs, targets and draws straight through the state cache and the
// device, with targets made once and no accumulation, completion or pool
// bookkeeping. Both finish every frame.
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "bench/gl_device.h"
#include "bench/paired.h"
#include "render/pc/device_manager.h"
#include "render/pc/device_texture.h"
#include "render/pc/fullscreen_effects.h"
#include "render/pc/render_surface.h"
#include "render/pc/render_target.h"
#include "render/pc/shader_cache.h"
#include "render/pc/shader_set.h"
#include "render/pc/state_cache.h"
#include "render/pc/transient_heap.h"
#include "render/port/effect_settings.h"

namespace {

// Times one frame of the effect set against the same passes drawn by hand. EffectsBench holds both
// sides: Start builds the device, the frame target, the set and the hand-written side's own
// textures, and the destructor takes them down. OursFrame goes through the set's calls, while
// RawFrame chains Copy, Lookup, Blur and Over, which reach the device through Bind and Quad. Both
// draw into the same frame texture and share one state cache, so the raw helpers set the state
// they need and return to the frame target between steps. The raw side also borrows the set's
// shaders, so the set has to outlive its frames.
constexpr uint32_t kWidth = 1024, kHeight = 768;

// Field order and sizes follow the vertex format given in Quad: four position floats, one 32-bit
// colour, then four pairs of texture coordinates, 52 bytes in all. Positions are already in target
// pixels.
struct PassVertex {
    float x, y, z, rhw;
    uint32_t colour;
    float uv[4][2];
};

class EffectsBench {
public:
    // Returns false when there is no device or when a shader that the raw passes borrow is absent;
    // the benchmark then skips instead of timing.
    bool Start() {
        m_manager = BENCH_StartGlDevice(false);
        if (!m_manager) return false;
        m_cache = m_manager->GetStateCache();
        m_device = m_manager->GetDevice();
        m_frame = new PCDeviceTexture(kWidth, kHeight, HOST_FMT_A8R8G8B8, 1, TEXKIND_RENDER_TARGET, 1);
        m_manager->SetDepthStencil(nullptr);
        m_manager->SetRenderTarget(m_frame->GetRenderSurface());
        m_pool.Init();
        m_pool.Configure(kWidth, kHeight, true);
        m_set = FSEFFECT_CreateSet(true, &m_heap, kWidth, kHeight, &m_pool);
        FSEFFECT_InitSettings(&m_block);
        m_block.bloom.enable = m_block.bloom.useTables = 1;
        m_block.bloom.blurStrength = 2.5f;
        m_block.bloom.intensity = 0.8f;
        m_block.depthOfField.enable = 1;
        m_block.depthOfField.blurStrength = 2.0f;
        m_block.depthOfField.blurOpacity = 0.7f;
        FSEFFECT_SetPersistence(m_set, 0.5f);
        // Tables 0, 4 and 8 hold the inverted ramp (entry 200 is 55) and the other six are zero,
        // so each lookup texture carries a single colour channel.
        for (int k = 0; k < 9; ++k)
            for (int i = 0; i < 256; ++i) m_tables[k][i] = k % 4 == 0 ? uint8_t(255 - i) : 0;
        // The raw sequence's own targets: two half-size copies, the four
        // chain levels and a full-size previous frame.
        for (PCDeviceTexture*& t : m_half) t = Target(kWidth / 2, kHeight / 2);
        // Gives 512 x 384, 256 x 192, 128 x 96 and 64 x 48.
        for (uint32_t k = 0; k < 4; ++k) m_chain[k] = Target(kWidth >> (k + 1), kHeight >> (k + 1));
        m_previous = Target(kWidth, kHeight);
        // One texture is a row and two are columns, yet all take the same 256 texels. They are
        // dynamic because Lookup refills them on every call.
        m_lookups[0] = new PCDeviceTexture(1, 256, HOST_FMT_A8R8G8B8, 1, TEXKIND_DYNAMIC, 1);
        m_lookups[1] = new PCDeviceTexture(256, 1, HOST_FMT_A8R8G8B8, 1, TEXKIND_DYNAMIC, 1);
        m_lookups[2] = new PCDeviceTexture(1, 256, HOST_FMT_A8R8G8B8, 1, TEXKIND_DYNAMIC, 1);
        return m_set->blurShaders && m_set->lutShader && m_set->lutShader->GetShader();
    }
    // The set goes before the pool it was given, and the textures go before the device manager,
    // which is released until its global pointer is null.
    ~EffectsBench() {
        FSEFFECT_DestroySet(m_set);
        for (PCDeviceTexture* t : m_half) PCDeviceTexture::Delete(t);
        for (PCDeviceTexture* t : m_chain) PCDeviceTexture::Delete(t);
        for (PCDeviceTexture* t : m_lookups) PCDeviceTexture::Delete(t);
        PCDeviceTexture::Delete(m_previous);
        PCDeviceTexture::Delete(m_frame);
        m_pool.Destroy();
        while (g_pcDeviceManager) RENDER_ReleaseDeviceManager();
    }

    // The heap is reset only after the set has ended its frame, so memory taken from it during the
    // passes is not handed out again too early.
    void OursFrame() {
        FSEFFECT_BeginFrame(m_set, 1.0f / 60.0f);
        FSEFFECT_ResetAccumulators(m_set);
        FSEFFECT_PassSettings(m_set, &m_block, 1.0f, false);
        FSEFFECT_DepthPrePass(m_set, nullptr, nullptr, 0);
        FSEFFECT_Render(m_set, nullptr);
        FSEFFECT_EndFrame(m_set, nullptr);
        m_heap.Reset();
        glFinish();
    }

    // The two half-size textures alternate as source and target, so a pass never reads the texture
    // it draws into.
    void RawFrame() {
        // Depth of field: copy, grade, blur 0.2, blend over the frame.
        Copy(m_half[0]);
        Lookup(m_half[0], m_half[1]);
        Blur(m_half[1], 0.2f, m_half[0]);
        // 0xB3 is 179, which is 0.7 * 255 rounded: the blurOpacity set in Start, carried in the
        // vertex alpha.
        Over(m_half[0], 0xB3FFFFFFu, 2, 7);
        // Bloom: copy, grade, blur 2.5, add.
        Copy(m_half[0]);
        Lookup(m_half[0], m_half[1]);
        Blur(m_half[1], 2.5f, m_half[0]);
        Over(m_half[0], 0x66FFFFFFu, 3, 7);
        // Persistence: the previous frame over the new one, then kept.
        Over(m_previous, uint32_t(std::pow(0.5f, 0.5f) * 255.0f) << 24 | 0xFFFFFF, 2, 10);
        // Copied after the blend, so the kept picture already contains earlier frames and old ones
        // fade out step by step. The blend's alpha is 0.7071 * 255, cut to 180.
        Copy(m_previous);
        glFinish();
    }

private:
    PCDeviceTexture* Target(uint32_t w, uint32_t h) {
        return new PCDeviceTexture(w, h, HOST_FMT_A8R8G8B8, 1, TEXKIND_RENDER_TARGET, 1);
    }
    // Reads whatever target is bound at the time, so m_frame must be bound before a call. Lookup,
    // Blur and Over all leave it so.
    void Copy(PCDeviceTexture* into) {
        m_manager->StretchCopy(m_device->GetRenderTarget(0), nullptr, into->GetTexture()->GetSurfaceLevel(0), nullptr);
    }
    // The viewport is set along with the target because the targets differ in size.
    void Bind(PCDeviceTexture* target) {
        m_manager->SetRenderTarget(target->GetRenderSurface());
        m_device->SetViewport(HostViewport{0, 0, target->GetWidth(), target->GetHeight(), 0.0f, 1.0f});
    }
    // Draws one rectangle of w by h pixels, with all four texture slots set, null included, so
    // that nothing from an earlier pass stays bound. The pixel shader is cleared at the end for
    // the same reason.
    void Quad(const PCDeviceTexture* const* textures, const float (*offsets)[2], uint32_t colour, uint32_t blend,
              uint32_t combiner, const PCPixelShader* shader, uint32_t w, uint32_t h) {
        for (uint32_t i = 0; i < 4; ++i) FSEFFECT_BindTexture(m_cache, i, textures[i], 0);
        m_cache->SetModeFlags(0x610);
        m_cache->SetBlendMode(blend);
        m_cache->SetCombinerMode(combiner);
        m_cache->SetVertexShader(nullptr);
        m_cache->SetPixelShader(shader);
        PassVertex v[4];
        // Corners run top left, bottom left, top right, bottom right, as a strip needs; bit 1 of c
        // gives u and bit 0 gives v.
        const float xs[4] = {0, 0, float(w), float(w)}, ys[4] = {0, float(h), 0, float(h)};
        for (int c = 0; c < 4; ++c) {
            v[c] = PassVertex{xs[c], ys[c], 0.0001f, 1.0f, colour, {}};
            for (int i = 0; i < 4; ++i) {
                v[c].uv[i][0] = float(c >> 1) + offsets[i][0];
                v[c].uv[i][1] = float(c & 1) + offsets[i][1];
            }
        }
        m_cache->DrawUserPrimitives(HOST_PT_TRIANGLESTRIP, 2, v, sizeof(PassVertex),
                                    HOST_FVF_XYZRHW | HOST_FVF_DIFFUSE | 4u << HOST_FVF_TEXCOUNT_SHIFT);
        m_cache->SetPixelShader(nullptr);
    }
    void Over(PCDeviceTexture* source, uint32_t colour, uint32_t blend, uint32_t combiner) {
        Bind(m_frame);
        const PCDeviceTexture* textures[4] = {source, nullptr, nullptr, nullptr};
        // Half a texel of the source moves the samples to texel centres, since the corners lie on
        // whole pixel positions. The other three offsets are zero and their slots are empty.
        const float offsets[4][2] = {{0.5f / float(source->GetWidth()), 0.5f / float(source->GetHeight())}};
        Quad(textures, offsets, colour, blend, combiner, nullptr, kWidth, kHeight);
    }
    void Lookup(PCDeviceTexture* source, PCDeviceTexture* into) {
        uint32_t texels[256];
        for (uint32_t k = 0; k < 3; ++k) {
            for (uint32_t i = 0; i < 256; ++i)
                texels[i] = 0xFF000000u | uint32_t(m_tables[3 * k][i]) << 16 | uint32_t(m_tables[3 * k + 1][i]) << 8 |
                            m_tables[3 * k + 2][i];
            m_lookups[k]->SetTexels(texels);
        }
        Bind(into);
        const PCDeviceTexture* textures[4] = {source, m_lookups[0], m_lookups[1], m_lookups[2]};
        const float offsets[4][2] = {{0.5f / float(source->GetWidth()), 0.5f / float(source->GetHeight())}};
        Quad(textures, offsets, 0xFFFFFFFF, 0, 7, m_set->lutShader, into->GetWidth(), into->GetHeight());
        Bind(m_frame);
    }
    void Pass(PCDeviceTexture* source, PCDeviceTexture* into, const float (*taps)[2], uint32_t opacity) {
        Bind(into);
        const PCDeviceTexture* textures[4] = {source, source, source, source};
        float offsets[4][2];
        for (int i = 0; i < 4; ++i) {
            // Taps are given in texels of the source, so dividing by its size makes them texture
            // coordinates: one texel of a 512-wide source is 1/512.
            offsets[i][0] = taps[i][0] / float(source->GetWidth());
            offsets[i][1] = taps[i][1] / float(source->GetHeight());
        }
        // Full opacity overwrites with blending off; anything less blends over what the target
        // already holds.
        Quad(textures, offsets, opacity << 24 | 0xFFFFFF, opacity < 255 ? 2 : 0, 7,
             m_set->blurShaders->GetVariant(0), into->GetWidth(), into->GetHeight());
    }
    // Strength may run from 0 to 4, as m_chain has four levels. Source and result must be
    // different textures: with n = 1 the second pass draws source straight into result.
    void Blur(PCDeviceTexture* source, float strength, PCDeviceTexture* result) {
        static const float down[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        static const float up[4][2] = {{-1.5f, 0}, {1.5f, 0}, {0, -1.5f}, {0, 1.5f}};
        const int n = int(std::ceil(strength));
        // The share kept by the shallower level. Strength 2.5 gives n = 3 and a = 127; a whole
        // strength gives 0, and the second pass is left out.
        const uint32_t a = uint32_t(std::min(255.0f, (float(n) - strength) * 255.0f));
        const auto level = [&](int k) { return k < 0 ? result : m_chain[k]; };
        Pass(source, level(n - 1), down, 255);
        if (a > 0) Pass(source, level(n - 2), down, 255);
        // For strength 2.5, level 2 is laid over level 1 at opacity 128, then level 1 goes to
        // level 0 and level 0 to result, both at 255. Only the first step blends, which makes the
        // blur grow smoothly between whole strengths.
        for (int k = n - 1; k >= 0; --k) Pass(level(k), level(k - 1), up, k == n - 1 ? 255 - a : 255);
        Bind(m_frame);
    }

    PCDeviceManager* m_manager = nullptr;
    PCStateCache* m_cache = nullptr;
    HostGfxDevice* m_device = nullptr;
    PCDeviceTexture* m_frame = nullptr;
    TransientHeap m_heap{1 << 20};
    PCRenderTargetPool m_pool;
    PCFullscreenEffectSet* m_set = nullptr;
    FullscreenEffectSettings m_block;
    // Table 3k + c fills channel c of lookup k, with c counting red, green, blue.
    uint8_t m_tables[9][256];
    PCDeviceTexture* m_half[2] = {};
    PCDeviceTexture* m_chain[4] = {};
    PCDeviceTexture* m_lookups[3] = {};
    PCDeviceTexture* m_previous = nullptr;
};

void BM_FullscreenEffectsOverRaw(benchmark::State& state) {
    auto bench = std::make_unique<EffectsBench>();
    if (!bench->Start()) {
        state.SkipWithError("no OpenGL 3.3 through EGL");
        return;
    }
    // One untimed frame of each side keeps first-use work out of the measurement.
    bench->OursFrame();
    bench->RawFrame();
    BENCH_RunPaired(
        state, 1.0, "effect_set", "raw", [&] { bench->OursFrame(); }, [&] { bench->RawFrame(); });
}
BENCHMARK(BM_FullscreenEffectsOverRaw)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
