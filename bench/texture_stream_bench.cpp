// Streaming 64 textures into texture slots on llvmpipe, headless: 32 of
// 256 x 256 A8R8G8B8 and 32 of 256 x 256 DXT1, nine levels each, handed to
// the texture-section resolver in 4 KB pieces as the section loader hands
// them on, against a loop of direct GL calls making the same textures and
// uploading the same levels. Both free their textures and finish every run.
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "bench/paired.h"
#include "core/resources/section_format.h"
#include "render/pc/device_manager.h"
#include "render/pc/texel_format.h"
#include "render/port/texture_resolver.h"
#include "render/port/texture_slots.h"
#include "tools/render/texture_writer.h"

namespace {

// The 64 textures alternate between the two formats. Nine levels are the full chain for a side of
// 256, from 256 down to 1.
constexpr uint32_t kTexturesPerFormat = 32;
constexpr uint16_t kSide = 256;
constexpr uint8_t kLevels = 9;
constexpr uint32_t kPiece = 4096;

// Start has to succeed before Ours or Raw is called. It prepares one section per format, and both
// sides read their texels from these same bytes, so neither pays for making them.
class TextureStreamBench {
public:
    bool Start() {
        // Set before the GL system is created, and the system is installed before the device
        // manager is made.
        setenv("HALCYRA_HEADLESS", "1", 1);
        HostGfxSystem* system = HOST_CreateGlSystem();
        if (!system) return false;
        HOST_InstallGfxSystem(system);
        m_manager = RENDER_CreateDeviceManager();
        if (!m_manager) return false;
        GraphicsSettings settings = kDefaultGraphicsSettings;
        settings.modeId = RENDER_PackModeID(640, 480, 60);
        settings.useShader30 = 0;
        if (!m_manager->ApplySettings(nullptr, settings)) return false;
        // Both sides upload DXT1 as DXT1.
        if (TEXFMT_Effective(HOST_FMT_DXT1)->format != HOST_FMT_DXT1) return false;
        GFX_InitTextureSlots();
        for (const uint32_t format : {uint32_t(HOST_FMT_A8R8G8B8), uint32_t(HOST_FMT_DXT1)}) {
            TextureDesc desc;
            desc.format = format;
            desc.width = desc.height = kSide;
            desc.levels = kLevels;
            for (uint32_t level = 0; level < kLevels; ++level) {
                // Halves the side per level and stops at 1: level 8 is 256 >> 8 = 1, and a further
                // level would otherwise come out as 0.
                const uint32_t side = std::max(kSide >> level, 1);
                const uint32_t bytes = HOST_LevelBytes(format, side, side);
                // Levels are appended largest first with no gaps, the order in which Raw steps
                // through them. The cast wraps the pattern to a byte.
                for (uint32_t i = 0; i < bytes; ++i) desc.texels.push_back(uint8_t(i * 31 + level));
            }
            // Pushed in the order of the loop, so section 0 is A8R8G8B8 and section 1 is DXT1; t %
            // 2 relies on this below.
            m_sections.push_back(TEXKIT_Section(0, desc).data);
        }
        return true;
    }
    ~TextureStreamBench() {
        // The slots go first, while the device manager still exists. The release is then repeated
        // until the global pointer is null.
        GFX_ShutdownTextureSlots(true);
        while (g_pcDeviceManager) RENDER_ReleaseDeviceManager();
    }

    void Ours() {
        uint32_t slots[2 * kTexturesPerFormat];
        for (uint32_t t = 0; t < 2 * kTexturesPerFormat; ++t) {
            const std::vector<uint8_t>& section = m_sections[t % 2];
            bool already;
            // The ids 100 to 163 are distinct within a run, and every slot is released before the
            // run ends, so the next run can use the same ids.
            const uint32_t slot = m_resolver.Begin(100 + t, 0, uint32_t(section.size()), &already);
            // The last piece is cut to what is left: 10000 bytes would go as 4096, 4096 and 1808.
            for (uint32_t at = 0; at < section.size(); at += kPiece)
                m_resolver.Receive(slot, section.data() + at, std::min<uint32_t>(kPiece, uint32_t(section.size()) - at),
                                   at);
            m_resolver.Loaded(slot, SectionHeader{});
            slots[t] = slot;
        }
        // Waits for the uploads, so that their cost falls inside this run. The second wait does
        // the same for the releases, which would otherwise spill into the other side's time.
        glFinish();
        for (const uint32_t slot : slots) m_resolver.Release(slot);
        glFinish();
    }

    void Raw() {
        GLuint names[2 * kTexturesPerFormat];
        glGenTextures(2 * kTexturesPerFormat, names);
        // Unpack settings belong to the context and may have been left changed by the other side.
        // Rows here are tightly packed, as alignment 1 and row length 0 say.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        for (uint32_t t = 0; t < 2 * kTexturesPerFormat; ++t) {
            const bool dxt = t % 2 == 1;
            const uint32_t format = dxt ? HOST_FMT_DXT1 : HOST_FMT_A8R8G8B8;
            // Steps over the block header to the first level's texels.
            const uint8_t* texels = m_sections[t % 2].data() + sizeof(TextureBlockHeader);
            glBindTexture(GL_TEXTURE_2D, names[t]);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, kLevels - 1);
            for (uint32_t level = 0; level < kLevels; ++level) {
                const GLsizei side = GLsizei(std::max(kSide >> level, 1));
                const uint32_t bytes = HOST_LevelBytes(format, uint32_t(side), uint32_t(side));
                // Compressed levels are given with their byte count, which must match the size
                // exactly. The other format is read as 32-bit words with alpha on top, which is
                // how A8R8G8B8 is laid out.
                if (dxt)
                    glCompressedTexImage2D(GL_TEXTURE_2D, GLint(level), GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, side, side, 0,
                                           GLsizei(bytes), texels);
                else
                    glTexImage2D(GL_TEXTURE_2D, GLint(level), GL_RGBA8, side, side, 0, GL_BGRA,
                                 GL_UNSIGNED_INT_8_8_8_8_REV, texels);
                texels += bytes;
            }
        }
        glFinish();
        glDeleteTextures(2 * kTexturesPerFormat, names);
        glFinish();
    }

private:
    PCDeviceManager* m_manager = nullptr;
    TextureSectionResolver m_resolver;
    std::vector<std::vector<uint8_t>> m_sections;
};

void BM_TextureStreamOverRawGl(benchmark::State& state) {
    TextureStreamBench bench;
    if (!bench.Start()) {
        // A machine without the needed GL reports an error for this benchmark and the rest of the
        // program goes on.
        state.SkipWithError("OpenGL 3.3 with DXT textures through EGL on Mesa is needed");
        return;
    }
    BENCH_RunPaired(
        state, 1.0, "slots_64_textures", "raw_gl_64_textures", [&] { bench.Ours(); }, [&] { bench.Raw(); });
}
// Manual time takes the times reported from inside the run instead of the library's own clock.
BENCHMARK(BM_TextureStreamOverRawGl)
    ->Name("Stream64Textures/SlotsOverRawGl")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

}  // namespace
