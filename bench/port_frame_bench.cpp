// One port frame on llvmpipe, headless at 640 x 480: 4000 glyphs of the demo
// font queued as text and 200 picture quads of four pictures, turned into
// quads by FONT_FlushText and SKUTEX_DrawTexture, merged into the port's
// overlay list and drawn by GFX_DrawFrameLists inside the frame bracket;
// against a loop of direct GL calls that draws the same quads (taken from
// the port's list once) in the port's order with the same program and
// filtering from one streaming buffer, one draw per run of quads of one
// texture, so that it switches textures where the port's frame does. Both
// clear the frame first and finish every frame.
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "bench/paired.h"
#include "bench/port_bench_kit.h"
#include "core/files/file_system.h"
#include "core/resources/section_file.h"
#include "render/pc/device_manager.h"
#include "render/pc/transient_buffers.h"
#include "render/pc/transient_heap.h"
#include "render/port/font.h"
#include "render/port/mode_word.h"
#include "render/port/picture.h"
#include "render/port/port.h"
#include "render/port/port_2d.h"
#include "render/port/port_lists.h"
#include "render/port/texture_slots.h"
#include "tests/tools/test_files.h"
#include "tools/demo/demo_data.h"
#include "tools/render/font_writer.h"
#include "tools/render/picture_writer.h"

namespace {

constexpr uint32_t kWidth = 640, kHeight = 480;
constexpr int kLines = 50, kColumns = 80;  // 4000 glyphs
constexpr int kPictures = 4, kPictureQuads = 200;

// A 32 x 32 picture in a colour of its own with a soft edge.
std::vector<uint8_t> PictureFile(int which) {
    std::vector<uint8_t> texels(32 * 32 * 4);
    for (uint32_t i = 0; i < 32 * 32; ++i) {
        const uint32_t x = i % 32, y = i / 32;
        texels[4 * i] = uint8_t(60 * which);
        texels[4 * i + 1] = uint8_t(x * 8);
        texels[4 * i + 2] = uint8_t(y * 8);
        texels[4 * i + 3] = (x == 0 || y == 0 || x == 31 || y == 31) ? 0x40 : 0xFF;
    }
    return PICTURE_Write(32, 32, 3, texels);
}

class PortFrameBench {
public:
    bool Start() {
        GraphicsSettings settings = BENCH_PortSettings(kWidth, kHeight);
        // Bilinear, as the raw loop's sampler: the software rasterizer pays
        // for anisotropic filtering on every texel, even on screen-aligned quads.
        settings.bestTextureFilter = 1;
        if (!BENCH_StartPort(settings)) return false;

        // The demo's font and the pictures, served from a folder.
        const FontKit& font = DEMO_Font();
        ResourceWriter writer;
        writer.AddSection(FONTKIT_Section(font.desc));
        std::vector<uint8_t> bytes;
        std::string error;
        if (!writer.Write(&bytes, &error)) return false;
        WriteTestFile(m_folder / "pc-w/fontdata.drm", bytes);
        for (int i = 0; i < 2; ++i)
            WriteTestFile(m_folder / ("pc-w/" + font.desc.pictures[i] + ".raw"), font.pictures[i]);
        FILE_SetDataPrefix("pc-w\\");
        FILE_CreateFileLoader(m_folder.Path().c_str());
        m_file = SECTION_RequestLoad("pc-w\\fontdata.drm", nullptr, 0, 0, nullptr);
        FILE_GetFileSystem()->WaitAll();
        if (!SECTION_IsLoaded(m_file)) return false;
        FONT_Init();
        for (int i = 0; i < kPictures; ++i) {
            const std::vector<uint8_t> file = PictureFile(i);
            m_pictures[i] = SKUTEX_LoadFromMemory(file.data(), uint32_t(file.size()));
            if (!m_pictures[i]) return false;
        }
        for (int line = 0; line < kLines; ++line) {
            std::string& text = m_text[line];
            for (int c = 0; c < kColumns; ++c) text += char('!' + (line * 7 + c) % 94);
        }
        return Learn();
    }

    ~PortFrameBench() {
        if (m_rawArray) glDeleteVertexArrays(1, &m_rawArray);
        if (m_rawBuffer) glDeleteBuffers(1, &m_rawBuffer);
        if (m_rawIndices) glDeleteBuffers(1, &m_rawIndices);
        if (m_rawSampler) glDeleteSamplers(1, &m_rawSampler);
        for (Picture* picture : m_pictures) SKUTEX_FreeTexture(picture);
        FONT_Shutdown();
        if (m_file) SECTION_Unload(&m_file);
        FILE_DestroyFileSystems();
        FILE_SetDataPrefix("");
        BENCH_StopPort();
    }

    // The frame's drawing calls: pictures half transparent, batched, then
    // the text at half scale, flushed.
    void Queue() {
        for (int i = 0; i < kPictureQuads; ++i) {
            const float x = float(i % 20) * 0.05f, y = float(i / 20) * 0.1f;
            SKUTEX_DrawTexture(m_pictures[i % kPictures], x, y, 0.05f, 0.1f, 17.0f, 1.0f, 1.0f, 1.0f, 0.5f, true);
        }
        FONT_SetScale(0.5f, 0.5f);
        for (int line = 0; line < kLines; ++line) {
            FONT_SetCursor(16.0f, 8.0f + 8.5f * float(line));
            FONT_Print(FONT_GetDefault(), m_text[line].c_str(), false);
        }
        FONT_FlushText();
    }

    void OursFrame() {
        BENCH_PortFrame([this] { Queue(); });
    }

    // The same quads in direct GL calls: the frame cleared, one streaming
    // buffer written, one draw per texture.
    void RawFrame() {
        BENCH_ClearRawFrame(m_framebuffer, kWidth, kHeight);
        glUseProgram(m_program);
        glBindVertexArray(m_rawArray);
        glBindBuffer(GL_ARRAY_BUFFER, m_rawBuffer);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(m_vertexBytes), nullptr, GL_STREAM_DRAW);
        void* target = glMapBufferRange(GL_ARRAY_BUFFER, 0, GLsizeiptr(m_vertexBytes),
                                        GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT);
        memcpy(target, m_quads.data(), m_vertexBytes);
        glUnmapBuffer(GL_ARRAY_BUFFER);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glBlendEquation(GL_FUNC_ADD);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        glDepthMask(GL_FALSE);
        glDisable(GL_CULL_FACE);
        glDisable(GL_STENCIL_TEST);
        glActiveTexture(GL_TEXTURE0);
        glBindSampler(0, m_rawSampler);
        for (const Run& run : m_runs) {
            glBindTexture(GL_TEXTURE_2D, run.texture);
            glDrawElementsBaseVertex(GL_TRIANGLES, 6 * run.quads, GL_UNSIGNED_SHORT, nullptr, run.firstQuad * 4);
        }
        glFinish();
        // Left as the device's frame end leaves them.
        glBindSampler(0, 0);
        glBindVertexArray(0);
        glUseProgram(0);
        glDepthMask(GL_TRUE);
        glDisable(GL_BLEND);
        glDisable(GL_DEPTH_TEST);
    }

    size_t QuadCount() const { return m_quads.size() / 4; }

private:
    // Frames that teach the raw loop what the port draws with: for each
    // slot, a frame whose lists are drawn by hand leaves its texture, the
    // program, the sampler and the frame's framebuffer bound; then one whole
    // frame's overlay quads are copied in the order the port draws them,
    // with the texture of each.
    bool Learn() {
        std::map<int32_t, GLuint> names;
        std::vector<int32_t> slots = {SKUTEX_GetTileSlot(FONT_GetDefault()->font->pictures[0].picture, 0)};
        for (Picture* picture : m_pictures) slots.push_back(SKUTEX_GetTileSlot(picture, 0));
        GLint sampler = 0;
        for (int32_t slot : slots) {
            GFX_BeginFrame(0);
            const QuadVertex quad[4] = {{-1, -1, 17, 0x40808080u, 0, 0, {}},
                                        {0, -1, 17, 0x40808080u, 1, 0, {}},
                                        {-1, 0, 17, 0x40808080u, 0, 1, {}},
                                        {0, 0, 17, 0x40808080u, 1, 1, {}}};
            GFX_DrawQuadList(0x402, slot, quad, 1);
            GFX_DrawFrameLists();
            GLint program = 0, name = 0, framebuffer = 0;
            glGetIntegerv(GL_CURRENT_PROGRAM, &program);
            glActiveTexture(GL_TEXTURE0);
            glGetIntegerv(GL_TEXTURE_BINDING_2D, &name);
            glGetIntegerv(GL_SAMPLER_BINDING, &sampler);
            glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &framebuffer);
            GFX_EndFrame(0);
            if (!program || !name || !sampler) return false;
            m_program = GLuint(program);
            m_framebuffer = GLuint(framebuffer);
            names[slot] = GLuint(name);
        }
        m_rawSampler = BENCH_CopySampler(GLuint(sampler));
        // The list's head is the batch queued last; the port draws the
        // overlay from the first queued on.
        GFX_BeginFrame(0);
        Queue();
        std::vector<const PortBatch*> batches;
        for (TransientListNode* node = GFX_GetPortList(15)->GetHead(); node; node = node->next)
            batches.insert(batches.begin(), static_cast<const PortBatch*>(node->item));
        for (const PortBatch* batch : batches) {
            const auto found = names.find(int32_t(batch->modeWord & MW_SLOT_MASK));
            if (found == names.end()) return false;
            const uint16_t* indices = batch->indices->GetData();
            const PortVertex1* vertices = reinterpret_cast<const PortVertex1*>(batch->vertices->GetData());
            const GLint first = GLint(m_quads.size() / 4);
            for (uint32_t i = 0; i + 6 <= batch->count; i += 6)
                for (int k = 0; k < 4; ++k) m_quads.push_back(vertices[indices[i + k]]);
            const GLsizei count = GLsizei(m_quads.size() / 4) - first;
            if (!m_runs.empty() && m_runs.back().texture == found->second)
                m_runs.back().quads += count;
            else
                m_runs.push_back(Run{found->second, first, count});
        }
        GFX_EndFrame(0);
        if (QuadCount() != size_t(kLines * kColumns + kPictureQuads)) return false;
        m_vertexBytes = m_quads.size() * sizeof(PortVertex1);
        MakeRawObjects();
        return BENCH_SamePicture(
            m_framebuffer, kWidth, kHeight, [this] { OursFrame(); }, [this] { RawFrame(); });
    }

    void MakeRawObjects() {
        glGenVertexArrays(1, &m_rawArray);
        glBindVertexArray(m_rawArray);
        glGenBuffers(1, &m_rawBuffer);
        glBindBuffer(GL_ARRAY_BUFFER, m_rawBuffer);
        const GLsizei stride = sizeof(PortVertex1);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, nullptr);
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, stride, reinterpret_cast<void*>(12));
        glEnableVertexAttribArray(3);
        glVertexAttribPointer(3, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(16));
        std::vector<uint16_t> indices;
        const size_t quads = QuadCount();
        for (size_t q = 0; q < quads; ++q) {
            const uint16_t b = uint16_t(4 * q);
            for (uint16_t k : {b, uint16_t(b + 1), uint16_t(b + 2), uint16_t(b + 3), uint16_t(b + 2), uint16_t(b + 1)})
                indices.push_back(k);
        }
        glGenBuffers(1, &m_rawIndices);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_rawIndices);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(indices.size() * 2), indices.data(), GL_STATIC_DRAW);
        glBindVertexArray(0);
    }

    TempFolder m_folder;
    SectionFile* m_file = nullptr;
    Picture* m_pictures[kPictures] = {};
    std::string m_text[kLines];
    // Quads of one texture drawn one after another by the port.
    struct Run {
        GLuint texture;
        GLint firstQuad;
        GLsizei quads;
    };
    std::vector<PortVertex1> m_quads;  // in the port's order
    std::vector<Run> m_runs;
    size_t m_vertexBytes = 0;
    GLuint m_program = 0, m_framebuffer = 0;
    GLuint m_rawArray = 0, m_rawBuffer = 0, m_rawIndices = 0, m_rawSampler = 0;
};

void BM_PortFrameOverRawGl(benchmark::State& state) {
    PortFrameBench bench;
    if (!bench.Start()) {
        state.SkipWithError(
            "OpenGL 3.3 through EGL on Mesa and the demo font are needed, and the raw loop must draw the picture the "
            "port's frame draws");
        return;
    }
    BENCH_RunPaired(
        state, 1.0, "port_frame", "raw_gl_frame", [&] { bench.OursFrame(); }, [&] { bench.RawFrame(); });
}
BENCHMARK(BM_PortFrameOverRawGl)
    ->Name("Frame4000Glyphs200Pictures/PortOverRawGl")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

}  // namespace
