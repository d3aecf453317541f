// Textures, streamed texture sections, decals and the clip plane of a
// reflection view drawn on Mesa's llvmpipe, headless, and read back.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "core/memory/allocator.h"
#include "render/pc/decal.h"
#include "render/pc/device_manager.h"
#include "render/pc/device_texture.h"
#include "render/pc/pc_texture.h"
#include "render/pc/render_device.h"
#include "render/port/texture_resolver.h"
#include "render/port/texture_slots.h"
#include "tests/render/port/gl_kit.h"
#include "tools/render/texture_writer.h"

namespace {

// Runs the PC renderer against a real GL device and compares what it reads back with values worked
// out on the CPU. The fixture sets up the device manager, the renderer and a small render target.
// Drawing tests go through Begin, their draw calls and End before Picture copies the target out,
// while the reflection test first opens a view of its own and reads the renderer's reflection
// target. The streaming and locking tests draw nothing and check texture memory through Read or
// direct locks. Expected values are exact, so the geometry is chosen to keep pixel centres off
// every tested edge.
constexpr uint32_t kSize = 16;

class GlTextureTest : public testing::Test {
protected:
    void SetUp() override {
        // GLKIT_CreateManager's own assertions return only from that helper, so the wrapper is
        // what stops SetUp before the global manager is used.
        ASSERT_NO_FATAL_FAILURE(GLKIT_CreateManager());
        m_manager = g_pcDeviceManager;
        GraphicsSettings settings = kDefaultGraphicsSettings;
        settings.modeId = RENDER_PackModeID(640, 480, 60);
        settings.useShader30 = 0;
        ASSERT_TRUE(m_manager->ApplySettings(nullptr, settings));
        m_renderer = PCRenderDevice::Create(nullptr, 64, 64, false);
        ASSERT_NE(m_renderer, nullptr);
        // Drawing goes to this 16 by 16 target, not to the 64 by 64 size the renderer was created
        // with, so a test can check every pixel.
        m_target = new PCDeviceTexture(kSize, kSize, HOST_FMT_A8R8G8B8, 1, TEXKIND_RENDER_TARGET, 0);
        m_renderer->SetRenderTarget(m_target->GetRenderSurface());
        ASSERT_TRUE(m_manager->SetDepthStencil(nullptr));
    }
    void TearDown() override {
        // googletest runs TearDown even when SetUp stopped at an assertion, so the renderer may
        // still be null here.
        if (m_renderer) {
            // The target is unbound before the renderer is released and deleted only after that,
            // so the renderer never holds a surface that is gone.
            m_renderer->SetRenderTarget(nullptr);
            m_renderer->Release();
        }
        delete m_target;
        while (g_pcDeviceManager) RENDER_ReleaseDeviceManager();
    }

    PCTexture* Texture(const TextureDesc& desc) {
        const std::vector<uint8_t> bytes = TEXKIT_Block(desc);
        // The vector is destroyed on return, so the texture is built from a copy in a block of its
        // own, which this method does not free.
        void* block = MEM_Alloc(uint32_t(bytes.size()));
        memcpy(block, bytes.data(), bytes.size());
        return m_renderer->CreatePCTexture(block, uint32_t(bytes.size()));
    }
    // A view from the origin along z, a quarter turn wide, nothing cleared
    // but the colour.
    void Begin() {
        ASSERT_TRUE(m_renderer->BeginFrame(1.0f / 30.0f));
        RenderViewDesc desc;
        RENDER_InitViewDesc(&desc);
        // A quarter turn makes half the view's width equal to the depth: at depth 10 it spans -10
        // to 10, and each of the 16 pixels covers 1.25 units. The decal test counts on this.
        desc.fieldOfView = float(M_PI / 2);
        desc.clearMode = 1;
        m_renderer->BeginView(desc);
    }
    void End() {
        ASSERT_TRUE(m_renderer->RenderView());
        ASSERT_TRUE(m_renderer->EndFrame());
    }
    // Texels of a texture's level, rows (of blocks) top first.
    static std::vector<uint8_t> Read(HostGfxTexture* texture, uint32_t level) {
        HostLockedRect locked;
        // EXPECT and not ASSERT, because googletest's ASSERT macros need a function that returns
        // void.
        EXPECT_TRUE(texture->LockRect(level, &locked, HOST_LOCK_READONLY));
        HostSurfaceDesc desc;
        texture->GetLevelDesc(level, &desc);
        const uint32_t row = HOST_RowBytes(desc.format, desc.width);
        std::vector<uint8_t> out;
        // Copies row by row because the pitch may be larger than the row, which leaves the result
        // tightly packed. Block formats count rows of blocks: a 16 by 8 DXT1 level gives 2 rows of
        // 4 blocks, 32 bytes each.
        for (uint32_t y = 0; y < HOST_RowCount(desc.format, desc.height); ++y) {
            const uint8_t* start = static_cast<uint8_t*>(locked.bits) + size_t(y) * locked.pitch;
            out.insert(out.end(), start, start + row);
        }
        texture->UnlockRect(level);
        return out;
    }
    std::vector<uint32_t> Picture() {
        const std::vector<uint8_t> bytes = Read(m_target->GetTexture(), 0);
        std::vector<uint32_t> texels(kSize * kSize);
        // The sizes must agree: 256 texels of 4 bytes are the 1024 bytes Read returns for this
        // format.
        memcpy(texels.data(), bytes.data(), bytes.size());
        return texels;
    }

    // Borrowed from the global pointer; TearDown releases the manager through that global, not
    // through this field.
    PCDeviceManager* m_manager = nullptr;
    PCRenderDevice* m_renderer = nullptr;
    PCDeviceTexture* m_target = nullptr;
};

// The texel a coordinate samples from two texels along an axis.
uint32_t TexelIndex(float coordinate, bool wrap) {
    // Wrapping keeps the fraction, so -0.34375 becomes 0.65625 and picks texel 1, while clamping
    // makes it 0 and picks texel 0.
    if (wrap) coordinate -= std::floor(coordinate);
    // The upper limit stays below 1 because 1.0 * 2 would give index 2, past the last texel.
    coordinate = std::fmin(std::fmax(coordinate, 0.0f), 0.999f);
    return uint32_t(coordinate * 2);
}

TEST_F(GlTextureTest, ABlocksAxesWrapOrClampAsItsFlagsSay) {
    // Row by row from the top: red, green, then blue, white. Four different colours make swapped
    // axes or a wrong row show up.
    const uint32_t texels[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};
    // Bit 0 wraps u and bit 1 wraps v; a clear bit clamps that axis.
    for (const uint16_t flags : {0, 1, 2, 3}) {
        SCOPED_TRACE(testing::Message() << "flags " << flags);
        TextureDesc desc;
        desc.width = desc.height = 2;
        desc.flags = flags;
        desc.texels.resize(sizeof texels);
        memcpy(desc.texels.data(), texels, sizeof texels);
        PCTexture* texture = Texture(desc);
        texture->GetDeviceTexture()->SetFilterLevel(0);  // point sampling
        Begin();
        // The whole target, coordinates -1 to 2 from edge to edge.
        const float lo = -0.5f / kSize, hi = (kSize - 0.5f) / kSize;
        // The corners sit half a pixel up and left, at -0.5 and 15.5 pixels, as Direct3D 9 puts
        // pixel centres on whole coordinates. Pixel x then samples u at (x + 0.5) / 16 of the way
        // from -1 to 2. The vertex colour 0x80 counts as one, since colours are doubled when they
        // modulate, so texels arrive unchanged.
        const RenderVertexA quad[4] = {{lo, lo, 1, 0x80808080, -1, -1},
                                       {hi, lo, 1, 0x80808080, 2, -1},
                                       {lo, hi, 1, 0x80808080, -1, 2},
                                       {hi, hi, 1, 0x80808080, 2, 2}};
        m_renderer->DrawScreenPrimitive(texture, quad, 1, PRIM_QUADS, 0.0f);
        End();
        const std::vector<uint32_t> picture = Picture();
        for (uint32_t y = 0; y < kSize; ++y)
            for (uint32_t x = 0; x < kSize; ++x) {
                // No centre falls on a texel border, as 3 * (2x + 1) is odd and can't be a
                // multiple of 16. For x = 3, u is -0.34375: with flags 1 the top row shows green
                // there, with flags 0 red.
                const float u = -1 + 3 * (x + 0.5f) / kSize, v = -1 + 3 * (y + 0.5f) / kSize;
                const uint32_t expected = texels[TexelIndex(v, flags & 2) * 2 + TexelIndex(u, flags & 1)];
                ASSERT_EQ(picture[y * kSize + x], expected) << x << "," << y;
            }
        texture->Release();
    }
}

// Streamed sections, in pieces as small as 7 bytes and as large as the
// loader's, read back as their source from every level.
TEST_F(GlTextureTest, AStreamedTextureReadsBackAsItsSource) {
    GFX_InitTextureSlots();
    struct Case {
        uint32_t format;
        uint16_t width, height;
        uint8_t levels;
        uint32_t piece;
    };
    // Each case has a full chain down to 1 by 1. Pieces of 7 bytes split both 4-byte texels and
    // 8-byte DXT1 blocks, so data must be joined correctly across calls. The 64 by 32 case holds
    // 10924 bytes of texels and so needs several 4096-byte pieces.
    const Case cases[] = {
        {HOST_FMT_A8R8G8B8, 8, 4, 4, 7},
        {HOST_FMT_A8R8G8B8, 64, 32, 7, 4096},
        {HOST_FMT_DXT1, 64, 64, 7, 4096},
        {HOST_FMT_DXT1, 16, 8, 5, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.format << " " << c.width << "x" << c.height << " in pieces of "
                                        << c.piece);
        TextureDesc desc;
        desc.format = c.format;
        desc.width = c.width;
        desc.height = c.height;
        desc.levels = c.levels;
        if (c.format == HOST_FMT_A8R8G8B8) {
            // Level, x and y go into red, green and blue, so a misplaced row or level changes the
            // bytes. In the larger case the products pass 255 and spill into the next channel,
            // which does no harm as only equality is checked.
            desc.texels = TEXKIT_PatternTexels(c.width, c.height, c.levels, [](uint32_t level, uint32_t x, uint32_t y) {
                return 0x80000000u | (level * 60) << 16 | (x * 30) << 8 | y * 60;
            });
        } else {
            // Blocks of every level, each byte its own.
            for (uint32_t level = 0; level < c.levels; ++level)
                for (uint32_t i = 0;
                     i < HOST_LevelBytes(c.format, std::max(c.width >> level, 1), std::max(c.height >> level, 1)); ++i)
                    desc.texels.push_back(uint8_t(i * 7 + level * 31));
        }
        const ResourceSection section = TEXKIT_Section(77, desc);
        TextureSectionResolver resolver;
        bool already;
        const uint32_t slot = resolver.Begin(77, 0, uint32_t(section.data.size()), &already);
        for (uint32_t at = 0; at < section.data.size(); at += c.piece) {
            // The last piece is cut to what remains, so no read runs past the section.
            const uint32_t n = std::min<uint32_t>(c.piece, uint32_t(section.data.size()) - at);
            resolver.Receive(slot, section.data.data() + at, n, at);
        }
        // The slot's texture is looked up only after this call, once every byte has been received.
        resolver.Loaded(slot, SectionHeader{});
        HostGfxTexture* texture = g_textureSlots[slot].deviceTexture->GetTexture();
        ASSERT_NE(texture, nullptr);
        std::vector<uint8_t> all;
        // Levels are joined largest first, the order in which the source texels were built.
        for (uint32_t level = 0; level < c.levels; ++level) {
            const std::vector<uint8_t> bytes = Read(texture, level);
            all.insert(all.end(), bytes.begin(), bytes.end());
        }
        EXPECT_EQ(all, desc.texels);
        // Every case uses resource 77, so its slot is given back before the next Begin asks for
        // the same id.
        resolver.Release(slot);
    }
    GFX_ShutdownTextureSlots(true);
}

// Locks share their memory: a discarded level starts as zeros, not as the
// texels another texture's lock left there, and a level locked without a
// discard keeps its own.
TEST_F(GlTextureTest, ADiscardedLevelStartsAsZerosWhateverWasLockedBefore) {
    HostGfxDevice* device = m_manager->GetDevice();
    HostGfxTexture* first = device->CreateTexture(kSize, kSize, 1, 0, HOST_FMT_A8R8G8B8, HOST_POOL_MANAGED);
    HostGfxTexture* second = device->CreateTexture(kSize, kSize, 1, 0, HOST_FMT_A8R8G8B8, HOST_POOL_MANAGED);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    const std::vector<uint8_t> full(kSize * kSize * 4, 0xAB);
    ASSERT_TRUE(first->UploadLevel(0, full.data()));
    HostLockedRect locked;
    ASSERT_TRUE(first->LockRect(0, &locked, 0));
    // Compares all 1024 bytes at once, which relies on a pitch of exactly 64 bytes for this format
    // and size.
    EXPECT_EQ(memcmp(locked.bits, full.data(), full.size()), 0);
    first->UnlockRect(0);
    ASSERT_TRUE(second->LockRect(0, &locked, HOST_LOCK_DISCARD));
    EXPECT_EQ(
        std::vector<uint8_t>(static_cast<uint8_t*>(locked.bits), static_cast<uint8_t*>(locked.bits) + full.size()),
        std::vector<uint8_t>(full.size(), 0));
    // One byte is written and the rest left alone, so the later read shows that the zeros
    // themselves were stored in the level.
    static_cast<uint8_t*>(locked.bits)[5] = 0x11;
    second->UnlockRect(0);
    std::vector<uint8_t> expected(full.size(), 0);
    expected[5] = 0x11;
    EXPECT_EQ(Read(second, 0), expected);
    // Read last, after both locks of the second texture, to show that they left the first one's
    // texels untouched.
    EXPECT_EQ(Read(first, 0), full);
    first->Release();
    second->Release();
}

TEST_F(GlTextureTest, ADecalOverAQuadIsDrawnOnIt) {
    TextureDesc red;
    // One texel with blue first in memory, which reads as 0xFFFF0000.
    red.texels = {0, 0, 0xFF, 0xFF};
    PCTexture* texture = Texture(red);
    // A grey wall across the whole view at depth 10.
    const Vector corners[4] = {Vector(-10, 10, 10), Vector(-10, -10, 10), Vector(10, 10, 10), Vector(10, -10, 10)};
    // Two triangles with the same winding. The wall and the mesh offered to the decal share these
    // corners and indices, so both lie on the same surface.
    const uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
    RenderVertexA wall[6];
    for (int i = 0; i < 6; ++i)
        wall[i] = RenderVertexA{corners[indices[i]].x, corners[indices[i]].y, 10, 0xFF404040, 0, 0};
    // A projector from the origin onto its middle: at depth 10 it spans -5
    // to 5, pixels 4 to 11.
    DecalDesc projector{};
    projector.texture = texture;
    projector.apex = Vector(0, 0, 0);
    projector.corners[0] = Vector(-0.5f, 0.5f, 1);
    projector.corners[1] = Vector(0.5f, 0.5f, 1);
    projector.corners[2] = Vector(-0.5f, -0.5f, 1);
    projector.corners[3] = Vector(0.5f, -0.5f, 1);
    // The wall's depth of 10 must stay between these two distances for the decal to reach it.
    projector.nearDistance = 1.0f;
    projector.farDistance = 20.0f;
    Begin();
    // The wall is drawn first so that the decal lands on top of it.
    m_renderer->DrawPrimitive(nullptr, wall, 2, 0, 0.0f);
    m_renderer->BeginDecal(projector);
    m_renderer->OfferDecalMesh(DecalSourceMesh{2, indices, sizeof(Vector), 4, corners, nullptr});
    m_renderer->EndDecal();
    End();
    const std::vector<uint32_t> picture = Picture();
    for (uint32_t y = 0; y < kSize; ++y)
        for (uint32_t x = 0; x < kSize; ++x) {
            // Pixel 4 has its centre at -4.375, inside the projector's -5 to 5, and pixel 3 at
            // -5.625, outside. The picture is symmetric, so the same bounds serve for y.
            const bool inside = x >= 4 && x <= 11 && y >= 4 && y <= 11;
            // Outside the decal the wall's 0x40 grey appears as 0x80, because the vertex colour is
            // doubled.
            ASSERT_EQ(picture[y * kSize + x], inside ? 0xFFFF0000u : 0xFF808080u) << x << "," << y;
        }
    texture->Release();
}

TEST_F(GlTextureTest, AReflectionViewDrawsOnlyWhatLiesAboveItsClipPlane) {
    // A white wall across the whole view at depth 10 (it spans -10 to 10
    // there); the plane y = 5 keeps its top quarter.
    const RenderVertexA wall[6] = {{-10, 10, 10, 0xFFFFFFFF, 0, 0},  {-10, -10, 10, 0xFFFFFFFF, 0, 0},
                                   {10, 10, 10, 0xFFFFFFFF, 0, 0},   {10, 10, 10, 0xFFFFFFFF, 0, 0},
                                   {-10, -10, 10, 0xFFFFFFFF, 0, 0}, {10, -10, 10, 0xFFFFFFFF, 0, 0}};
    // Opens the frame by hand because Begin sets neither the reflection flag nor the clip plane.
    ASSERT_TRUE(m_renderer->BeginFrame(1.0f / 30.0f));
    RenderViewDesc desc;
    RENDER_InitViewDesc(&desc);
    desc.fieldOfView = float(M_PI / 2);
    desc.clearMode = 5;
    desc.reflection = 1;
    // A normal along y, then the distance 5: points with y of at least 5 are kept.
    const float plane[4] = {0, 1, 0, 5};
    memcpy(desc.clipPlane, plane, sizeof plane);
    m_renderer->BeginView(desc);
    m_renderer->DrawPrimitive(nullptr, wall, 2, 0, 0.0f);
    ASSERT_TRUE(m_renderer->RenderView());
    ASSERT_NE(m_renderer->GetReflectionTarget(), nullptr);
    HostGfxTexture* reflection = m_renderer->GetReflectionTarget()->GetTexture();
    HostSurfaceDesc size;
    reflection->GetLevelDesc(0, &size);
    const std::vector<uint8_t> bytes = Read(reflection, 0);
    ASSERT_TRUE(m_renderer->EndFrame());
    // With 8 rows the edge is row 2 and rows 1 and 2 are skipped, which still leaves row 0 to
    // check above the plane.
    ASSERT_GE(size.height, 8u);
    // Rows top first: a quarter of them above the plane, one row of margin
    // at the edge.
    const uint32_t edge = size.height / 4;
    for (uint32_t y = 0; y < size.height; ++y) {
        // For a height of 64 the edge is 16: rows 15 and 16 are skipped, rows 0 to 14 must be
        // white and rows 17 to 63 black.
        if (y + 1 >= edge && y <= edge) continue;
        uint32_t texel;
        // Takes the middle texel of the row; the offset holds because Read packs rows without
        // padding.
        memcpy(&texel, bytes.data() + (size_t(y) * size.width + size.width / 2) * 4, 4);
        ASSERT_EQ(texel, y < edge ? 0xFFFFFFFFu : 0xFF000000u) << "row " << y << " of " << size.height;
    }
    // A later view is not clipped (llvmpipe went on clipping by the plane
    // after GL_CLIP_DISTANCE0 was disabled).
    Begin();
    m_renderer->DrawPrimitive(nullptr, wall, 2, 0, 0.0f);
    End();
    // The wall fills the whole target, so a plane still in force would leave texels that are not
    // white.
    for (const uint32_t texel : Picture()) ASSERT_EQ(texel, 0xFFFFFFFFu);
}

}  // namespace
