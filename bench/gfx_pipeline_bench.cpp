// A frame of 2000 small draws on llvmpipe, headless: quads of one pixel in a
// 64 x 64 target, streamed through the transient vertex pool, cycling three
// blend modes, two combiner modes and eight textures through the state cache
// and the OpenGL device; against a loop of direct GL calls making the same
// draws with the same programs and one streaming buffer. Both finish every
// frame.
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "bench/gl_device.h"
#include "bench/paired.h"
#include "render/pc/builtin_shaders.h"
#include "render/pc/device_manager.h"
#include "render/pc/device_texture.h"
#include "render/pc/mesh_buffers.h"
#include "render/pc/render_primitives.h"
#include "render/pc/render_surface.h"
#include "render/pc/shader_set.h"
#include "render/pc/state_cache.h"
#include "render/pc/transient_buffers.h"
#include "render/pc/vertex_declaration.h"

namespace {

// Draws the same 2000 one-pixel quads in two ways and times one against the other. PipelineBench
// sets up the device, target, textures, pools and vertex shader in Start, then runs one learning
// frame that notes which GL programs and textures the device bound. OursFrame sends the draws
// through the vertex pool, state cache and device; RawFrame repeats them with the noted names and
// its own buffers. Both share one GL context, so RawFrame saves the state it changes and puts it
// back. The index of a draw alone decides its pixel, colour, modes and texture, which keeps the
// two sides equal.
constexpr uint32_t kDraws = 2000;
constexpr uint32_t kSize = 64;
constexpr uint32_t kTextures = 8;
// RawFrame repeats these by index, not by value: 0 is no blending, 1 is source alpha over the
// target, 2 is source alpha added to it. Change both places together.
const uint32_t kBlendModes[3] = {0, 2, 3};
const uint32_t kCombinerModes[2] = {0, 7};

// Offsets 0, 12 and 16 in a 24-byte vertex; MakeRawObjects repeats them in its attribute pointers.
const HostVertexElement kFormatA[] = {{0, 0, HOST_DECLTYPE_FLOAT3, 0, HOST_DECLUSAGE_POSITION, 0},
                                      {0, 12, HOST_DECLTYPE_D3DCOLOR, 0, HOST_DECLUSAGE_COLOR, 0},
                                      {0, 16, HOST_DECLTYPE_FLOAT2, 0, HOST_DECLUSAGE_TEXCOORD, 0},
                                      HOST_DECL_END};
// Corners are numbered top left, top right, bottom left, bottom right, so the two triangles share
// the diagonal from 0 to 3.
const uint16_t kQuad[6] = {0, 3, 1, 0, 2, 3};

// The four corners of draw i's pixel in screen coordinates, at the near plane.
void WriteQuad(uint32_t i, RenderVertexA* v) {
    // Draws fill the target row by row: draw 65 lands on pixel (1, 1) and the last, 1999, on (15,
    // 31), so no pixel is drawn twice in a frame.
    const float x = float(i % kSize), y = float((i / kSize) % kSize);
    // The multiplication scatters neighbouring indices over the colour bits, while alpha stays at
    // 0xC0 so that the blended draws really mix.
    const uint32_t colour = 0xC0000000u | ((i * 0x9E3779B9u) & 0x00FFFFFF);
    for (uint32_t corner = 0; corner < 4; ++corner) {
        // Positions are fractions of the target, moved back half a pixel: draw 65 spans 0.5/64 to
        // 1.5/64 on both axes. The vertices are only written, never read, as the raw side passes
        // write-only mapped memory.
        v[corner] = RenderVertexA{(x - 0.5f + float(corner & 1)) / kSize, (y - 0.5f + float(corner >> 1)) / kSize, 1.0f,
                                  colour, float(corner & 1), float(corner >> 1)};
    }
}

class PipelineBench {
public:
    // What is set here and not touched by OursFrame (target, viewport, constants, mode flags,
    // vertex shader) holds for all later frames, so it has to be in place before the learning
    // frame.
    bool Start() {
        m_manager = BENCH_StartGlDevice(true);
        if (!m_manager) return false;
        m_cache = m_manager->GetStateCache();
        m_device = m_manager->GetDevice();
        m_target = new PCDeviceTexture(kSize, kSize, HOST_FMT_A8R8G8B8, 1, TEXKIND_RENDER_TARGET, 0);
        m_manager->SetDepthStencil(nullptr);
        m_manager->SetRenderTarget(m_target->GetRenderSurface());
        m_target->GetRenderSurface()->SetFullDepth(true);
        m_target->GetRenderSurface()->ApplyViewport();
        for (uint32_t t = 0; t < kTextures; ++t) {
            m_textures[t] = new PCDeviceTexture(2, 2, HOST_FMT_A8R8G8B8, 1, TEXKIND_STATIC, 1);
            // The factors keep the three colour bytes from carrying into each other: texture 7
            // gets 7 * 0x1F = 0xD9 in each.
            const uint32_t texels[4] = {0xFF000000u | t * 0x1F1F1F, 0xFFFFFFFF, 0xFF808080, 0xFF000000u | t * 0x0F0F0F};
            m_textures[t]->SetTexels(texels);
        }
        m_format = VertexDeclaration::Get(kFormatA);
        m_pool = new TransientVertexPool(0x80000, 1);
        m_arena = new MeshBufferArena(0x10000, 0x1000, false);
        m_indices = new MeshIndexData(m_arena, kQuad, 6);
        m_shaders = new PCVertexShaderSet(RENDER_GetBuiltinShaderRecord(8), false, false);
        // The screen matrix of a view from depth 1 to 100.
        const float n = 1, f = 100;
        // Each row is meant for a product with (x, y, z, 1). At depth 1, x from 0 to 1 becomes -1
        // to 1, y is flipped, and depth comes out as 0 with w = 1; at depth 100 the quotient is 1.
        const float screen[16] = {2, 0, 0, -1, 0, -2, 0, 1, 0, 0, f / (f - n), n * f / (n - f), 0, 0, 1, 0};
        m_cache->SetVertexShaderConstants(40, screen, 4);
        m_cache->SetModeFlags(MODE_NO_FOG | MODE_TWO_SIDED);
        m_cache->SetVertexShader(m_shaders->GetVariant(VSVAR_SCREEN_A));
        // One frame through the pipeline learns which GL objects the raw loop
        // draws with.
        OursFrame(true);
        // Six draws in a row cover all pairs of combiner and blend, and eight cover the textures,
        // so a name still zero means that nothing was bound and the raw loop could not make its
        // draws.
        for (const GLuint* programs : m_programs)
            for (int blend = 0; blend < 3; ++blend)
                if (!programs[blend]) return false;
        for (GLuint name : m_textureNames)
            if (!name) return false;
        return true;
    }

    // GL names are deleted while the context still exists, the indices go before the arena they
    // were placed in, and the device manager goes last. The raw names are zero if RawFrame never
    // ran.
    ~PipelineBench() {
        if (m_rawBuffer) glDeleteBuffers(1, &m_rawBuffer);
        if (m_rawIndices) glDeleteBuffers(1, &m_rawIndices);
        if (m_rawArray) glDeleteVertexArrays(1, &m_rawArray);
        delete m_shaders;
        delete m_indices;
        delete m_arena;
        delete m_pool;
        for (PCDeviceTexture* texture : m_textures) PCDeviceTexture::Delete(texture);
        PCDeviceTexture::Delete(m_target);
        while (g_pcDeviceManager) RENDER_ReleaseDeviceManager();
    }

    // Every draw: a span of the pool, the states through the cache, one
    // indexed draw through the shared quad indices.
    void OursFrame(bool learn = false) {
        for (uint32_t i = 0; i < kDraws; ++i) {
            VertexSpan span(m_pool, m_format, 4);
            WriteQuad(i, reinterpret_cast<RenderVertexA*>(span.GetData()));
            const uint32_t blend = i % 3, combiner = i % 2, texture = i % kTextures;
            m_cache->SetVertexStream(&span, nullptr);
            m_cache->SetBlendMode(kBlendModes[blend]);
            m_cache->SetCombinerMode(kCombinerModes[combiner]);
            m_cache->SetTexture(0, m_textures[texture]);
            m_cache->SetIndices(m_indices);
            // The span's first vertex is the base, so the shared indices 0 to 3 reach this draw's
            // own corners.
            m_device->DrawIndexedPrimitive(HOST_PT_TRIANGLELIST, int32_t(span.GetFirstVertex()), 0, 4,
                                           m_indices->GetFirstIndex(), 2);
            // The names are read after the draw, when the device has bound what it drew with. Such
            // queries are slow, so timed frames leave them out.
            if (learn) {
                GLint program = 0, name = 0;
                glGetIntegerv(GL_CURRENT_PROGRAM, &program);
                glActiveTexture(GL_TEXTURE0);
                glGetIntegerv(GL_TEXTURE_BINDING_2D, &name);
                m_programs[combiner][blend] = GLuint(program);
                m_textureNames[texture] = GLuint(name);
            }
        }
        m_pool->EndFrame();
        // Waits for the drawing itself, so the measured time includes llvmpipe's work and not just
        // the queueing of commands.
        glFinish();
    }

    // The same draws in direct GL calls, over the state the device left.
    void RawFrame() {
        // The device does not see direct GL calls, so without this saving its next frame would
        // start from bindings it does not expect. The active unit is read before the switch to
        // unit 0, and the texture and sampler after it, as both belong to the active unit.
        GLint program, array, active, texture, sampler, arrayBuffer;
        glGetIntegerv(GL_CURRENT_PROGRAM, &program);
        glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &array);
        glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
        glActiveTexture(GL_TEXTURE0);
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
        glGetIntegerv(GL_SAMPLER_BINDING, &sampler);
        glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &arrayBuffer);
        const GLboolean blendOn = glIsEnabled(GL_BLEND);
        GLint source, dest, equation;
        glGetIntegerv(GL_BLEND_SRC_RGB, &source);
        glGetIntegerv(GL_BLEND_DST_RGB, &dest);
        glGetIntegerv(GL_BLEND_EQUATION_RGB, &equation);

        // Made on first use, and only after the saving above, because creating the objects changes
        // the array and buffer bindings.
        if (!m_rawArray) MakeRawObjects();
        glBindVertexArray(m_rawArray);
        glBindBuffer(GL_ARRAY_BUFFER, m_rawBuffer);
        glBindSampler(0, m_rawSampler);
        // Fresh storage for each frame, so writes cannot meet data that an earlier frame still
        // uses. The draws fill 2000 * 4 * 24 = 192000 of the 524288 bytes.
        glBufferData(GL_ARRAY_BUFFER, 0x80000, nullptr, GL_STREAM_DRAW);
        for (uint32_t i = 0; i < kDraws; ++i) {
            const uint32_t blend = i % 3, combiner = i % 2;
            // Unsynchronised mapping works because each draw writes its own 96 bytes, which no
            // earlier draw of the frame reads.
            void* target = glMapBufferRange(GL_ARRAY_BUFFER, i * 4 * sizeof(RenderVertexA), 4 * sizeof(RenderVertexA),
                                            GL_MAP_WRITE_BIT | GL_MAP_UNSYNCHRONIZED_BIT | GL_MAP_INVALIDATE_RANGE_BIT);
            WriteQuad(i, static_cast<RenderVertexA*>(target));
            glUnmapBuffer(GL_ARRAY_BUFFER);
            glUseProgram(m_programs[combiner][blend]);
            if (blend == 0) {
                glDisable(GL_BLEND);
            } else {
                glEnable(GL_BLEND);
                glBlendFunc(GL_SRC_ALPHA, blend == 1 ? GL_ONE_MINUS_SRC_ALPHA : GL_ONE);
                glBlendEquation(GL_FUNC_ADD);
            }
            glBindTexture(GL_TEXTURE_2D, m_textureNames[i % kTextures]);
            // The null pointer is offset 0 in the index buffer held by the vertex array, and i * 4
            // selects this draw's corners.
            glDrawElementsBaseVertex(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, nullptr, GLint(i * 4));
        }
        glFinish();

        // Texture and sampler are restored while unit 0 is still active; only then does the old
        // unit come back. The index buffer needs no step of its own, as it returns with the vertex
        // array.
        glUseProgram(GLuint(program));
        glBindVertexArray(GLuint(array));
        glBindTexture(GL_TEXTURE_2D, GLuint(texture));
        glBindSampler(0, GLuint(sampler));
        glActiveTexture(GLenum(active));
        glBindBuffer(GL_ARRAY_BUFFER, GLuint(arrayBuffer));
        if (blendOn)
            glEnable(GL_BLEND);
        else
            glDisable(GL_BLEND);
        glBlendFunc(GLenum(source), GLenum(dest));
        glBlendEquation(GLenum(equation));
    }

private:
    void MakeRawObjects() {
        glGenVertexArrays(1, &m_rawArray);
        glBindVertexArray(m_rawArray);
        glGenBuffers(1, &m_rawBuffer);
        // Has to be bound before the attribute pointers are set, since each of them records the
        // buffer bound at that moment.
        glBindBuffer(GL_ARRAY_BUFFER, m_rawBuffer);
        glBufferData(GL_ARRAY_BUFFER, 0x80000, nullptr, GL_STREAM_DRAW);
        const GLsizei stride = sizeof(RenderVertexA);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, nullptr);
        glEnableVertexAttribArray(1);
        // The colour is one 32-bit value with alpha on top, so its bytes lie in memory as blue,
        // green, red, alpha; GL_BGRA puts them back in order and the normalising maps 0 to 255
        // onto 0 to 1.
        glVertexAttribPointer(1, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, stride, reinterpret_cast<void*>(12));
        // Attribute numbers 0, 1 and 3 have to agree with the inputs of the learned programs,
        // which were built elsewhere.
        glEnableVertexAttribArray(3);
        glVertexAttribPointer(3, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(16));
        glGenBuffers(1, &m_rawIndices);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_rawIndices);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof kQuad, kQuad, GL_STATIC_DRAW);
        // A bound sampler overrides the filter and wrap settings stored in the textures, so all
        // eight are read alike.
        glGenSamplers(1, &m_rawSampler);
        glSamplerParameteri(m_rawSampler, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST);
        glSamplerParameteri(m_rawSampler, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glSamplerParameteri(m_rawSampler, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glSamplerParameteri(m_rawSampler, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }

    PCDeviceManager* m_manager = nullptr;
    PCStateCache* m_cache = nullptr;
    HostGfxDevice* m_device = nullptr;
    PCDeviceTexture* m_target = nullptr;
    PCDeviceTexture* m_textures[kTextures] = {};
    VertexDeclaration* m_format = nullptr;
    TransientVertexPool* m_pool = nullptr;
    MeshBufferArena* m_arena = nullptr;
    MeshIndexData* m_indices = nullptr;
    PCVertexShaderSet* m_shaders = nullptr;
    // Indexed by combiner, then blend, in the order of the two mode arrays; the names belong to
    // the device and are not deleted here.
    GLuint m_programs[2][3] = {};
    GLuint m_textureNames[kTextures] = {};
    GLuint m_rawArray = 0, m_rawBuffer = 0, m_rawIndices = 0, m_rawSampler = 0;
};

// Both back to back in every iteration; ours over raw is the pipeline's cost
// over the draws themselves.
void BM_PipelineOverRawGl(benchmark::State& state) {
    PipelineBench bench;
    if (!bench.Start()) {
        state.SkipWithError("OpenGL 3.3 through EGL on Mesa is needed");
        return;
    }
    BENCH_RunPaired(
        state, 1.0, "pipeline_frame", "raw_gl_frame", [&] { bench.OursFrame(); }, [&] { bench.RawFrame(); });
}
BENCHMARK(BM_PipelineOverRawGl)
    ->Name("Frame2000Draws/PipelineOverRawGl")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

}  // namespace
