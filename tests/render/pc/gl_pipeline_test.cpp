// The drawing pipeline on Mesa's llvmpipe, headless: small targets drawn
// through the state cache and the OpenGL device, read back and compared with
// tables worked out on the CPU.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "render/pc/builtin_shaders.h"
#include "render/pc/device_manager.h"
#include "render/pc/device_texture.h"
#include "render/pc/present_window.h"
#include "render/pc/render_device.h"
#include "render/pc/render_surface.h"
#include "render/pc/render_view.h"
#include "render/pc/shader_set.h"
#include "render/pc/state_cache.h"
#include "render/pc/vertex_declaration.h"
#include "tests/render/port/gl_kit.h"

namespace {

// Pixel positions with 1 / w, two colours, three coordinate pairs.
struct TestVertex {
    // The position is already in pixels, and rhw is the reciprocal of w. Quad takes w itself,
    // which the fog test uses as the distance.
    float x, y, z, rhw;
    uint32_t diffuse, specular;
    float uv[3][2];
};
// The offsets in kTestFormat are written out by hand: 16 bytes of position, two colours of 4 and
// three pairs of 8 make 48. Padding or a new field would shift them, and this stops the build.
static_assert(sizeof(TestVertex) == 48);

// The second number in each row is the byte offset in TestVertex. The transformed position usage
// goes with the null vertex shader that SetUp selects. Specular is colour 1, and the three pairs
// are coordinate sets 0 to 2.
const HostVertexElement kTestFormat[] = {{0, 0, HOST_DECLTYPE_FLOAT4, 0, HOST_DECLUSAGE_POSITIONT, 0},
                                         {0, 16, HOST_DECLTYPE_D3DCOLOR, 0, HOST_DECLUSAGE_COLOR, 0},
                                         {0, 20, HOST_DECLTYPE_D3DCOLOR, 0, HOST_DECLUSAGE_COLOR, 1},
                                         {0, 24, HOST_DECLTYPE_FLOAT2, 0, HOST_DECLUSAGE_TEXCOORD, 0},
                                         {0, 32, HOST_DECLTYPE_FLOAT2, 0, HOST_DECLUSAGE_TEXCOORD, 1},
                                         {0, 40, HOST_DECLTYPE_FLOAT2, 0, HOST_DECLUSAGE_TEXCOORD, 2},
                                         HOST_DECL_END};

uint32_t Argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
    return a << 24 | r << 16 | g << 8 | b;
}

uint32_t Channel(uint32_t colour, int i) {  // 0 blue, 1 green, 2 red, 3 alpha
    return (colour >> (8 * i)) & 0xFF;
}

bool Near(uint32_t a, uint32_t b, uint32_t tolerance) {
    // One tolerance serves the four channels, alpha included.
    for (int i = 0; i < 4; ++i)
        if (uint32_t(std::abs(int(Channel(a, i)) - int(Channel(b, i)))) > tolerance) return false;
    return true;
}

// Colours as four floats 0 to 1 (red, green, blue, alpha) for the CPU tables.
struct Rgba {
    float r, g, b, a;
};
Rgba Unpack(uint32_t c) {
    // A packed colour has blue in its lowest byte while Rgba starts with red, so channel 2 goes
    // first.
    return Rgba{float(Channel(c, 2)) / 255, float(Channel(c, 1)) / 255, float(Channel(c, 0)) / 255,
                float(Channel(c, 3)) / 255};
}
uint32_t Pack(const Rgba& c) {
    // Clamps first and then rounds to the nearest byte, halves upward: 0.48 gives 122.4 and so
    // 122, 0.5 gives 127.5 and so 128.
    auto byte = [](float v) { return uint32_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
    return Argb(byte(c.a), byte(c.r), byte(c.g), byte(c.b));
}
float Sat(float v) {
    return std::clamp(v, 0.0f, 1.0f);
}

class GlPipelineTest : public testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        // The parameter takes the way without clip control.
        if (GetParam()) setenv("HALCYRA_GL_NO_CLIP_CONTROL", "1", 1);
        // The variable set above has to be in place while the manager and its device are made. It
        // is cleared once the device exists, so a later test with the other parameter doesn't
        // inherit it.
        ASSERT_NO_FATAL_FAILURE(GLKIT_CreateManager());
        m_manager = g_pcDeviceManager;
        GraphicsSettings settings = kDefaultGraphicsSettings;
        settings.modeId = RENDER_PackModeID(640, 480, 60);
        settings.useShader30 = 0;
        ASSERT_TRUE(m_manager->ApplySettings(nullptr, settings));
        unsetenv("HALCYRA_GL_NO_CLIP_CONTROL");
        // The cache belongs to the manager, so the tests don't free it.
        m_cache = m_manager->GetStateCache();
        m_format = VertexDeclaration::Get(kTestFormat);
        m_target = MakeTarget(16, 16);
        // Mode 7 is texture times diffuse without doubling, so over a white texture a quad shows
        // its diffuse colour as it is.
        m_cache->SetCombinerMode(7);
        m_cache->ResetBlendMode();
        // The quads here turn clockwise: no culling.
        m_cache->SetModeFlags(MODE_NO_FOG | MODE_TWO_SIDED);
        // With no vertex shader the pixel positions of TestVertex are used as they stand. Tests
        // that set a program bring their own vertex layout.
        m_cache->SetVertexShader(nullptr);
    }
    void TearDown() override {
        // Textures and the depth surface are deleted while the manager they were made under still
        // exists. m_depth is null in the tests that don't need one, and deleting null does
        // nothing.
        for (PCDeviceTexture* texture : m_textures) PCDeviceTexture::Delete(texture);
        delete m_depth;
        while (g_pcDeviceManager) RENDER_ReleaseDeviceManager();
    }

    PCDeviceTexture* MakeTarget(uint32_t width, uint32_t height) {
        PCDeviceTexture* target = new PCDeviceTexture(width, height, HOST_FMT_A8R8G8B8, 1, TEXKIND_RENDER_TARGET, 0);
        // The fixture owns what it makes: TearDown deletes it, so a test must not.
        m_textures.push_back(target);
        return target;
    }
    // The targets here have no depth buffer.
    void Bind(PCDeviceTexture* target) {
        EXPECT_TRUE(m_manager->SetDepthStencil(nullptr));
        EXPECT_TRUE(m_manager->SetRenderTarget(target->GetRenderSurface()));
        // Full depth is chosen before ApplyViewport, which is the call that puts the surface's
        // viewport and depth range into effect. Changing the flag afterwards would need another
        // call.
        target->GetRenderSurface()->SetFullDepth(true);
        target->GetRenderSurface()->ApplyViewport();
    }
    // A texture of 0xAARRGGBB texels, rows top first.
    PCDeviceTexture* MakeTexture(uint32_t width, uint32_t height, const std::vector<uint32_t>& texels,
                                 uint32_t filterLevel) {
        PCDeviceTexture* texture =
            new PCDeviceTexture(width, height, HOST_FMT_A8R8G8B8, 1, TEXKIND_STATIC, filterLevel);
        // SetTexels gets a bare pointer, so the vector has to hold width * height texels.
        texture->SetTexels(texels.data());
        m_textures.push_back(texture);
        return texture;
    }
    // With four equal texels neither the filter nor the coordinates matter. Each call makes a new
    // texture that lives until TearDown.
    PCDeviceTexture* Solid(uint32_t colour) { return MakeTexture(2, 2, std::vector<uint32_t>(4, colour), 0); }

    // A rectangle of pixel positions; coordinates run 0 to 1 over it.
    void Quad(float x0, float y0, float x1, float y1, uint32_t diffuse, uint32_t specular = 0, float z = 0.5f,
              float w = 1.0f) {
        TestVertex v[4];
        // Strip order: top left, top right, bottom left, bottom right. Bit 0 of the index picks
        // the side and bit 1 the row, so corner 2 is (x0, y1) with coordinates (0, 1).
        const float xs[4] = {x0, x1, x0, x1}, ys[4] = {y0, y0, y1, y1};
        for (int i = 0; i < 4; ++i) {
            v[i] = TestVertex{xs[i], ys[i], z, 1.0f / w, diffuse, specular, {}};
            // The three sets get the same coordinates, so stages that read different sets still
            // sample the same point. A test that needs them to differ builds its own vertices.
            for (int set = 0; set < 3; ++set) {
                v[i].uv[set][0] = float(i & 1);
                v[i].uv[set][1] = float(i >> 1);
            }
        }
        // There is no buffer to bind: the vertices come from this function's memory, and the call
        // supplies only their layout.
        m_cache->SetVertexStream(nullptr, m_format);
        ASSERT_TRUE(m_manager->GetDevice()->DrawPrimitiveUP(HOST_PT_TRIANGLESTRIP, 2, v, sizeof(TestVertex)));
    }
    // Clears colour alone, since most targets here have no depth. The far layer and present window
    // tests clear depth themselves.
    void Clear(uint32_t colour) { m_manager->GetDevice()->Clear(HOST_CLEAR_TARGET, colour, 1.0f, 0); }
    std::vector<uint32_t> Read(PCDeviceTexture* target) {
        HostGfxTexture* texture = target->GetTexture();
        HostLockedRect locked;
        EXPECT_TRUE(texture->LockRect(0, &locked, HOST_LOCK_READONLY));
        std::vector<uint32_t> texels;
        for (uint32_t y = 0; y < target->GetHeight(); ++y) {
            // The pitch is in bytes and may be larger than a row of texels, so the row is found
            // through a byte pointer. The texels are copied out before the unlock ends the
            // pointer's life.
            const uint32_t* row =
                reinterpret_cast<const uint32_t*>(static_cast<uint8_t*>(locked.bits) + y * locked.pitch);
            texels.insert(texels.end(), row, row + target->GetWidth());
        }
        texture->UnlockRect(0);
        return texels;
    }

    PCDeviceManager* m_manager = nullptr;
    PCStateCache* m_cache = nullptr;
    VertexDeclaration* m_format = nullptr;
    PCDeviceTexture* m_target = nullptr;
    // Set by the far layer test alone; owned, and deleted in TearDown.
    PCDepthSurface* m_depth = nullptr;
    // Owns the targets and textures that the helpers make.
    std::vector<PCDeviceTexture*> m_textures;
};

// --- Conventions ----------------------------------------------------------------------

TEST_P(GlPipelineTest, AQuadAtPixelCoordinatesCoversExactlyItsBlock) {
    Bind(m_target);
    m_cache->SetTexture(0, Solid(0xFFFFFFFF));
    struct Case {
        const char* what;
        float x0, y0, x1, y1;
    };
    // Pixel (i, j) is centred on whole coordinates: a quad from 3.5 to 7.5
    // and one from 4 to 8 both cover pixels 4 to 7.
    const Case cases[] = {{"texel-aligned", 3.5f, 3.5f, 7.5f, 7.5f}, {"whole coordinates", 4, 4, 8, 8}};
    for (const Case& c : cases) {
        // Cleared for each case, so the block drawn by the one before can't stand in for a missing
        // one.
        Clear(0xFF000000);
        Quad(c.x0, c.y0, c.x1, c.y1, 0xFFFFFFFF);
        const std::vector<uint32_t> pixels = Read(m_target);
        for (uint32_t y = 0; y < 16; ++y)
            for (uint32_t x = 0; x < 16; ++x) {
                // From 3.5 to 7.5 the centres 4, 5, 6 and 7 lie inside. From 4 to 8 centre 4 lies
                // on the left edge, which counts as inside, and centre 8 on the right edge, which
                // doesn't.
                const bool inside = x >= 4 && x < 8 && y >= 4 && y < 8;
                EXPECT_EQ(pixels[y * 16 + x], inside ? 0xFFFFFFFFu : 0xFF000000u) << c.what << " " << x << "," << y;
            }
    }
}

TEST_P(GlPipelineTest, ScreenSpaceProgramsPlaceQuadsLikePixelPositions) {
    Bind(m_target);
    m_cache->SetTexture(0, Solid(0xFFFFFFFF));
    RenderViewDesc desc;
    RENDER_InitViewDesc(&desc);
    desc.nearDistance = 1;
    desc.farDistance = 100;
    // The screen matrix of a view: screen coordinates 0 to 1 and view depth.
    const float n = desc.nearDistance, f = desc.farDistance;
    // Row 0 takes x from 0..1 to -1..1, row 1 does the same with y and turns it over, and row 3
    // takes w from the depth. With n = 1 and f = 100 the depth row gives 0 at depth 1 and 100 at
    // depth 100, which over w is 0 and 1. Depth 10 lands at about 0.91.
    const float screen[16] = {2, 0, 0, -1, 0, -2, 0, 1, 0, 0, f / (f - n), n * f / (n - f), 0, 0, 1, 0};
    // The four rows fill vertex constants 40 to 43.
    m_cache->SetVertexShaderConstants(40, screen, 4);
    PCVertexShaderSet set(RENDER_GetBuiltinShaderRecord(8), false, false);
    m_cache->SetVertexShader(set.GetVariant(VSVAR_SCREEN_A));
    // The offsets 0, 12 and 16 in the elements below follow from this layout, and the stride of 24
    // from its size.
    struct ScreenVertex {
        float x, y, z;
        uint32_t colour;
        float u, v;
    };
    const HostVertexElement elements[] = {{0, 0, HOST_DECLTYPE_FLOAT3, 0, HOST_DECLUSAGE_POSITION, 0},
                                          {0, 12, HOST_DECLTYPE_D3DCOLOR, 0, HOST_DECLUSAGE_COLOR, 0},
                                          {0, 16, HOST_DECLTYPE_FLOAT2, 0, HOST_DECLUSAGE_TEXCOORD, 0},
                                          HOST_DECL_END};
    // Dividing by the target's 16 pixels turns pixel positions into screen coordinates, so 3.5 to
    // 7.5 must cover the same pixels 4 to 7 as a quad in pixel positions.
    const ScreenVertex quad[4] = {{3.5f / 16, 3.5f / 16, 10, 0xFF00FF00, 0, 0},
                                  {7.5f / 16, 3.5f / 16, 10, 0xFF00FF00, 1, 0},
                                  {3.5f / 16, 7.5f / 16, 10, 0xFF00FF00, 0, 1},
                                  {7.5f / 16, 7.5f / 16, 10, 0xFF00FF00, 1, 1}};
    Clear(0xFF000000);
    m_cache->SetVertexStream(nullptr, VertexDeclaration::Get(elements));
    ASSERT_TRUE(m_manager->GetDevice()->DrawPrimitiveUP(HOST_PT_TRIANGLESTRIP, 2, quad, sizeof(ScreenVertex)));
    const std::vector<uint32_t> pixels = Read(m_target);
    for (uint32_t y = 0; y < 16; ++y)
        for (uint32_t x = 0; x < 16; ++x) {
            const bool inside = x >= 4 && x < 8 && y >= 4 && y < 8;
            EXPECT_EQ(pixels[y * 16 + x], inside ? 0xFF00FF00u : 0xFF000000u) << x << "," << y;
        }
}

// What a rasteriser cannot finish in bounded time never reaches it: a
// position that is not finite or far beyond any world, from the caller's
// memory or a buffer (refused again until its bytes are written anew), a
// transform that puts every vertex at infinity, a viewport outside the
// target. The target keeps what it held.
TEST_P(GlPipelineTest, DrawsARasteriserCannotFinishAreRefusedAndLeaveTheTargetAsItWas) {
    Bind(m_target);
    m_cache->SetTexture(0, Solid(0xFFFFFFFF));
    // Element 14, in the last row, is what gives w its value from the depth. The part on vertices
    // at infinity clears it.
    const float screen[16] = {2, 0, 0, -1, 0, -2, 0, 1, 0, 0, 1.0f, -1.0f, 0, 0, 1, 0};
    m_cache->SetVertexShaderConstants(40, screen, 4);
    PCVertexShaderSet set(RENDER_GetBuiltinShaderRecord(8), false, false);
    m_cache->SetVertexShader(set.GetVariant(VSVAR_SCREEN_A));
    struct ScreenVertex {
        float x, y, z;
        uint32_t colour;
        float u, v;
    };
    const HostVertexElement elements[] = {{0, 0, HOST_DECLTYPE_FLOAT3, 0, HOST_DECLUSAGE_POSITION, 0},
                                          {0, 12, HOST_DECLTYPE_D3DCOLOR, 0, HOST_DECLUSAGE_COLOR, 0},
                                          {0, 16, HOST_DECLTYPE_FLOAT2, 0, HOST_DECLUSAGE_TEXCOORD, 0},
                                          HOST_DECL_END};
    const auto quad = [](float badX) {
        std::vector<ScreenVertex> v = {{4.0f / 16, 4.0f / 16, 10, 0xFF00FF00, 0, 0},
                                       {8.0f / 16, 4.0f / 16, 10, 0xFF00FF00, 1, 0},
                                       {4.0f / 16, 8.0f / 16, 10, 0xFF00FF00, 0, 1},
                                       {8.0f / 16, 8.0f / 16, 10, 0xFF00FF00, 1, 1}};
        // Only the last corner is spoilt. Three good vertices must not be enough to let the draw
        // through.
        v[3].x = badX;
        return v;
    };
    // Compares the whole target exactly: with the block, pixels 4 to 7 both ways are green and the
    // rest black; without it the target is black throughout.
    const auto drawn = [&](bool block) {
        const std::vector<uint32_t> pixels = Read(m_target);
        for (uint32_t y = 0; y < 16; ++y)
            for (uint32_t x = 0; x < 16; ++x) {
                const bool inside = block && x >= 4 && x < 8 && y >= 4 && y < 8;
                if (pixels[y * 16 + x] != (inside ? 0xFF00FF00u : 0xFF000000u)) return false;
            }
        return true;
    };
    HostGfxDevice* device = m_manager->GetDevice();
    m_cache->SetVertexStream(nullptr, VertexDeclaration::Get(elements));
    // Captured from here to the end of the draws, because the count of messages covers the
    // refusals of all the parts together.
    testing::internal::CaptureStderr();

    // From the caller's memory.
    for (const float bad : {std::nanf(""), -INFINITY, 2.0e7f}) {
        // The three bad values are not a number, infinite, and finite but 20 million screens away,
        // so a test for finiteness alone wouldn't catch the last.
        Clear(0xFF000000);
        // The vector that quad returns is a temporary. It lives until the end of this whole
        // expression, so its data outlasts the draw.
        EXPECT_FALSE(device->DrawPrimitiveUP(HOST_PT_TRIANGLESTRIP, 2, quad(bad).data(), sizeof(ScreenVertex))) << bad;
        EXPECT_TRUE(drawn(false)) << bad;
    }
    // The same call with a good corner goes through, so a refusal leaves nothing behind that
    // blocks later draws.
    EXPECT_TRUE(device->DrawPrimitiveUP(HOST_PT_TRIANGLESTRIP, 2, quad(8.0f / 16).data(), sizeof(ScreenVertex)));
    EXPECT_TRUE(drawn(true));

    // From a buffer: refused while the bad bytes are there, drawn once they
    // are replaced.
    HostGfxBuffer* buffer = device->CreateVertexBuffer(4 * sizeof(ScreenVertex), 0, 0, HOST_POOL_MANAGED);
    ASSERT_NE(buffer, nullptr);
    const auto fill = [&](float badX) {
        void* data = nullptr;
        // The assertion leaves only the lambda, and is allowed in it because it returns nothing.
        ASSERT_TRUE(buffer->Lock(0, 0, &data, 0));
        memcpy(data, quad(badX).data(), 4 * sizeof(ScreenVertex));
        buffer->Unlock();
    };
    fill(std::nanf(""));
    // Set straight on the device; the vertex layout is still the one SetVertexStream chose for the
    // draws from memory.
    device->SetStreamSource(0, buffer, 0, sizeof(ScreenVertex));
    Clear(0xFF000000);
    EXPECT_FALSE(device->DrawPrimitive(HOST_PT_TRIANGLESTRIP, 0, 2));
    EXPECT_FALSE(device->DrawPrimitive(HOST_PT_TRIANGLESTRIP, 0, 2));
    EXPECT_TRUE(drawn(false));
    // Only the bytes change here. The buffer isn't bound again, so the write itself must make the
    // next draw look at the positions anew.
    fill(8.0f / 16);
    EXPECT_TRUE(device->DrawPrimitive(HOST_PT_TRIANGLESTRIP, 0, 2));
    EXPECT_TRUE(drawn(true));

    // An indexed draw names its whole buffer as its range; a bad vertex
    // there counts only when an index names it.
    HostGfxBuffer* five = device->CreateVertexBuffer(5 * sizeof(ScreenVertex), 0, 0, HOST_POOL_MANAGED);
    // Eight bytes hold the four 16-bit indices of one strip.
    HostGfxBuffer* indices = device->CreateIndexBuffer(8, 0, HOST_FMT_INDEX16, HOST_POOL_MANAGED);
    ASSERT_TRUE(five && indices);
    void* data = nullptr;
    ASSERT_TRUE(five->Lock(0, 0, &data, 0));
    std::vector<ScreenVertex> vertices = quad(8.0f / 16);
    // Vertices 0 to 3 are a good quad, and vertex 4 is its last corner with the x spoilt.
    vertices.push_back(quad(std::nanf(""))[3]);
    memcpy(data, vertices.data(), 5 * sizeof(ScreenVertex));
    five->Unlock();
    const auto index = [&](std::vector<uint16_t> order) {
        ASSERT_TRUE(indices->Lock(0, 0, &data, 0));
        // Copies 8 bytes whatever the vector's size, so the order must have four entries.
        memcpy(data, order.data(), 8);
        indices->Unlock();
    };
    device->SetStreamSource(0, five, 0, sizeof(ScreenVertex));
    device->SetIndices(indices);
    // Names vertex 4, the bad one, as the last corner.
    index({0, 1, 2, 4});
    Clear(0xFF000000);
    EXPECT_FALSE(device->DrawIndexedPrimitive(HOST_PT_TRIANGLESTRIP, 0, 0, 5, 0, 2));
    EXPECT_TRUE(drawn(false));
    // The draw below repeats the arguments of the refused one, still with a range of five
    // vertices. Only the indices differ.
    index({0, 1, 2, 3});
    EXPECT_TRUE(device->DrawIndexedPrimitive(HOST_PT_TRIANGLESTRIP, 0, 0, 5, 0, 2));
    EXPECT_TRUE(drawn(true));
    // The device lets go of the buffers before the test gives up its own references.
    device->SetIndices(nullptr);
    device->SetStreamSource(0, nullptr, 0, 0);
    indices->Release();
    five->Release();
    buffer->Release();

    // A screen matrix without a w row.
    float flat[16];
    memcpy(flat, screen, sizeof flat);
    // Without this element w is 0 for each vertex, whatever its position, so good vertices can't
    // save the draw.
    flat[14] = 0.0f;
    m_cache->SetVertexShaderConstants(40, flat, 4);
    Clear(0xFF000000);
    EXPECT_FALSE(device->DrawPrimitiveUP(HOST_PT_TRIANGLESTRIP, 2, quad(8.0f / 16).data(), sizeof(ScreenVertex)));
    EXPECT_TRUE(drawn(false));
    // The good matrix goes back, or the draw in the viewport part would be refused for the
    // transform.
    m_cache->SetVertexShaderConstants(40, screen, 4);

    // A viewport one column wider than the target is refused and the one
    // before it stays.
    EXPECT_FALSE(device->SetViewport(HostViewport{0, 0, 17, 16, 0.0f, 1.0f}));
    HostViewport viewport;
    device->GetViewport(&viewport);
    // The 16 is the width that Bind applied from the target.
    EXPECT_EQ(viewport.width, 16u);
    EXPECT_TRUE(device->DrawPrimitiveUP(HOST_PT_TRIANGLESTRIP, 2, quad(8.0f / 16).data(), sizeof(ScreenVertex)));
    EXPECT_TRUE(drawn(true));

    // Each kind is said once.
    const std::string said = testing::internal::GetCapturedStderr();
    // Six draws are refused for a vertex position: three from memory, two from the buffer and one
    // through the indices. They share one message.
    for (const char* kind : {"a vertex position", "position transform", "a viewport"}) {
        const size_t at = said.find(kind);
        EXPECT_NE(at, std::string::npos) << kind << " in " << said;
        // Searching on from the character after the first match must find nothing. If there was no
        // first match, at + 1 wraps round to 0 and this passes, so only the check above reports.
        EXPECT_EQ(said.find(kind, at + 1), std::string::npos) << kind << " in " << said;
    }
}

TEST_P(GlPipelineTest, ARenderTargetSampledBackKeepsItsTopLeftMarkerTopLeft) {
    PCDeviceTexture* picture = MakeTarget(16, 16);
    Bind(picture);
    m_cache->SetTexture(0, Solid(0xFFFFFFFF));
    Clear(0xFF0000FF);
    // Covers pixels 0 to 3 both ways, as centre 4 lies on the right or bottom edge and is left
    // out.
    Quad(0, 0, 4, 4, 0xFFFF0000);  // the marker, top left
    // The picture stops being the target before it is bound as a texture, so it isn't read and
    // drawn to at once.
    Bind(m_target);
    Clear(0xFF000000);
    m_cache->SetTexture(0, picture);
    m_cache->SetSamplerFilter(0, 0);
    // From -0.5 to 15.5 each pixel centre meets a texel centre: pixel 0 reads at 0.5 / 16, the
    // middle of texel 0. With the point filter the copy is exact, and a picture turned over would
    // have its marker in rows 12 to 15.
    Quad(-0.5f, -0.5f, 15.5f, 15.5f, 0xFFFFFFFF);
    const std::vector<uint32_t> pixels = Read(m_target);
    for (uint32_t y = 0; y < 16; ++y)
        for (uint32_t x = 0; x < 16; ++x)
            EXPECT_EQ(pixels[y * 16 + x], x < 4 && y < 4 ? 0xFFFF0000u : 0xFF0000FFu) << x << "," << y;
}

TEST_P(GlPipelineTest, CullingRemovesTrianglesOfTheCulledTurn) {
    Bind(m_target);
    m_cache->SetTexture(0, Solid(0xFFFFFFFF));
    struct Case {
        uint32_t modeFlags, cullMode;
        bool clockwiseDrawn, anticlockwiseDrawn;
    };
    // The third case has the same cull mode as the first, and both triangles are drawn: the
    // two-sided flag overrides it.
    const Case cases[] = {
        {0, HOST_CULL_CW, false, true},
        {0, HOST_CULL_CCW, true, false},
        {MODE_TWO_SIDED, HOST_CULL_CW, true, true},
    };
    for (const Case& c : cases) {
        m_cache->SetCullMode(c.cullMode);
        // SetUp switched on MODE_TWO_SIDED, which would draw both triangles and hide the cull
        // mode, so the flags are set anew in each case.
        m_cache->ResetModeFlags();
        m_cache->SetModeFlags(MODE_NO_FOG | c.modeFlags);
        Clear(0xFF000000);
        // On the screen (rows down): right then down-left turns clockwise.
        TestVertex clockwise[3] = {
            {1, 1, 0.5f, 1, 0xFFFFFFFF, 0, {}}, {7, 1, 0.5f, 1, 0xFFFFFFFF, 0, {}}, {1, 7, 0.5f, 1, 0xFFFFFFFF, 0, {}}};
        TestVertex anticlockwise[3] = {{9, 9, 0.5f, 1, 0xFFFFFFFF, 0, {}},
                                       {9, 15, 0.5f, 1, 0xFFFFFFFF, 0, {}},
                                       {15, 9, 0.5f, 1, 0xFFFFFFFF, 0, {}}};
        m_cache->SetVertexStream(nullptr, m_format);
        m_manager->GetDevice()->DrawPrimitiveUP(HOST_PT_TRIANGLELIST, 1, clockwise, sizeof(TestVertex));
        m_manager->GetDevice()->DrawPrimitiveUP(HOST_PT_TRIANGLELIST, 1, anticlockwise, sizeof(TestVertex));
        const std::vector<uint32_t> pixels = Read(m_target);
        // Each probe lies well within one triangle and outside the other: (2, 2) in the clockwise
        // one, where x + y stays below 8, and (10, 10) in the other, where it stays below 24.
        EXPECT_EQ(pixels[2 * 16 + 2] == 0xFFFFFFFF, c.clockwiseDrawn) << c.cullMode << " " << c.modeFlags;
        EXPECT_EQ(pixels[10 * 16 + 10] == 0xFFFFFFFF, c.anticlockwiseDrawn) << c.cullMode << " " << c.modeFlags;
    }
}

TEST_P(GlPipelineTest, TheFarLayerStaysBehindOrdinaryDrawing) {
    PCRenderSurface* surface = m_target->GetRenderSurface();
    // Bind isn't used here because it takes the depth buffer away, and this test compares depths.
    // The surface is kept in the member so that TearDown deletes it.
    m_depth = new PCDepthSurface(16, 16, false, nullptr);
    ASSERT_TRUE(m_manager->SetRenderTarget(surface));
    ASSERT_TRUE(m_manager->SetDepthStencil(m_depth));
    m_cache->SetTexture(0, Solid(0xFFFFFFFF));
    struct Case {
        const char* what;
        bool skyFirst;
    };
    for (const Case& c : {Case{"sky first", true}, Case{"sky last", false}}) {
        m_manager->GetDevice()->Clear(HOST_CLEAR_TARGET | HOST_CLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
        for (int pass = 0; pass < 2; ++pass) {
            // True in pass 0 when the sky goes first and in pass 1 when it goes last, so both
            // orders draw one sky and one ground.
            const bool sky = (pass == 0) == c.skyFirst;
            // Full depth is switched off so that ordinary drawing and the far layer get separate
            // parts of the range. ApplyViewport must follow both settings for them to reach the
            // quad.
            surface->SetFullDepth(false);
            surface->SetFarLayer(sky);
            surface->ApplyViewport();
            // The sky as near as it can be, the ground nearly as far as it
            // can be (at 1 both meet at 0.98 of the depth range).
            Quad(-0.5f, -0.5f, 15.5f, 15.5f, sky ? 0xFFFF0000 : 0xFF00FF00, 0, sky ? 0.0f : 0.99f);
        }
        const std::vector<uint32_t> pixels = Read(m_target);
        // With the sky first, the ground has to pass the depth test over it. With the sky last,
        // the test has to reject the sky. With the parts meeting at 0.98, ground at 0.99 lies near
        // 0.97, just in front.
        EXPECT_EQ(pixels[8 * 16 + 8], 0xFF00FF00u) << c.what;
    }
}

// --- The stage cascade ------------------------------------------------------------------

// What each combiner mode makes of texture 0 and 1, diffuse and specular.
Rgba Combine(uint32_t mode, const Rgba& t0, const Rgba& t1, const Rgba& d, const Rgba& s) {
    // Each stage's result is clamped before the next one uses it, so the clamp can't be left to
    // Pack. In mode 1 of the test below red reaches 1.34 after the second stage. Clamped to 1 and
    // multiplied by the specular alpha it gives 128; unclamped it would give 172.
    auto rgb = [](float r, float g, float b, float a) { return Rgba{Sat(r), Sat(g), Sat(b), Sat(a)}; };
    // The doubled product of texture 0 and diffuse, the first stage of the modes that don't work
    // with the plain product. temp2 is the same for texture 1 and specular.
    const Rgba c0 = rgb(2 * t0.r * d.r, 2 * t0.g * d.g, 2 * t0.b * d.b, 2 * t0.a * d.a);
    const Rgba temp2 = rgb(2 * t1.r * s.r, 2 * t1.g * s.g, 2 * t1.b * s.b, 2 * t1.a * s.a);
    switch (mode) {
        case 1: {
            const Rgba c1 = rgb(2 * t1.a * c0.r, 2 * t1.a * c0.g, 2 * t1.a * c0.b, c0.a);
            return rgb(s.a * c1.r, s.a * c1.g, s.a * c1.b, c0.a);
        }
        case 2:
            // The second product is weighted by its own alpha and added, and the alpha of the
            // first stays.
            return rgb(c0.r + temp2.r * temp2.a, c0.g + temp2.g * temp2.a, c0.b + temp2.b * temp2.a, c0.a);
        case 3: {
            // Not doubled, unlike temp2, and weighted by the first stage's alpha.
            const Rgba temp = rgb(t1.r * s.r, t1.g * s.g, t1.b * s.b, 0);
            return rgb(c0.r + temp.r * c0.a, c0.g + temp.g * c0.a, c0.b + temp.b * c0.a, c0.a);
        }
        case 4:
            // The first stage gives only its alpha here; its colour is dropped.
            return rgb(temp2.r * c0.a, temp2.g * c0.a, temp2.b * c0.a, c0.a);
        case 5: {
            // Modes 5 and 6 mix the two products in the same way and differ in where the weight
            // comes from: here the second product's alpha, in mode 6 the first's.
            const float k = temp2.a;
            return rgb(k * temp2.r + (1 - k) * c0.r, k * temp2.g + (1 - k) * c0.g, k * temp2.b + (1 - k) * c0.b, c0.a);
        }
        case 6: {
            const float k = c0.a;
            return rgb(k * temp2.r + (1 - k) * c0.r, k * temp2.g + (1 - k) * c0.g, k * temp2.b + (1 - k) * c0.b, c0.a);
        }
        case 7:
            return rgb(t0.r * d.r, t0.g * d.g, t0.b * d.b, t0.a * d.a);
        case 8:
            // Modes 7 to 10 share this colour and differ in their alpha alone: texture times
            // diffuse, texture 1, texture 1 times diffuse, or diffuse.
            return rgb(t0.r * d.r, t0.g * d.g, t0.b * d.b, t1.a);
        case 9:
            return rgb(t0.r * d.r, t0.g * d.g, t0.b * d.b, t1.a * d.a);
        case 10:
            return rgb(t0.r * d.r, t0.g * d.g, t0.b * d.b, d.a);
        case 11:
            // The texture's alpha mixes between its colour and the inverted diffuse: at 0 the
            // texture shows, at 1 the inverse.
            return rgb((1 - d.r) * t0.a + t0.r * (1 - t0.a), (1 - d.g) * t0.a + t0.g * (1 - t0.a),
                       (1 - d.b) * t0.a + t0.b * (1 - t0.a), t0.a);
        case 12:
            // The alpha is the diffuse one added to itself and clamped, without the texture's. A
            // diffuse alpha of 204 therefore comes out as 255.
            return rgb(c0.r, c0.g, c0.b, d.a + d.a);
        default:
            // Mode 0 comes here too: the doubled product with no second stage.
            return c0;
    }
}

TEST_P(GlPipelineTest, EveryCombinerModeComputesItsStages) {
    Bind(m_target);
    // The channels differ within and between the inputs, so a swapped channel or argument shows.
    // Red in mode 0 is 2 * 0.8 * 0.6 = 0.96, or 245; in mode 7, without the doubling, it is 122.
    // The green of texture 1 times specular passes 1 when doubled, which exercises the clamp.
    const uint32_t texture0 = Argb(153, 204, 102, 51), texture1 = Argb(178, 128, 230, 77);
    const uint32_t diffuse = Argb(204, 153, 128, 102), specular = Argb(128, 77, 153, 230);
    m_cache->SetTexture(0, Solid(texture0));
    m_cache->SetTexture(1, Solid(texture1));
    for (uint32_t mode = 0; mode <= 12; ++mode) {
        m_cache->SetCombinerMode(mode);
        Clear(0);
        Quad(-0.5f, -0.5f, 15.5f, 15.5f, diffuse, specular);
        const uint32_t expected =
            Pack(Combine(mode, Unpack(texture0), Unpack(texture1), Unpack(diffuse), Unpack(specular)));
        const std::vector<uint32_t> pixels = Read(m_target);
        // Results that were doubled may round a step further.
        const uint32_t tolerance = mode >= 7 && mode <= 11 ? 1 : 2;
        EXPECT_TRUE(Near(pixels[8 * 16 + 8], expected, tolerance))
            << "mode " << mode << ": " << std::hex << pixels[8 * 16 + 8] << " expected " << expected;
        // The first and last pixels lie in different triangles of the strip. The inputs are
        // constant over the quad, so both must hold the same colour.
        EXPECT_EQ(pixels[0], pixels[255]) << mode;
    }
}

// Stages past the fourth take part and read their own samplers, each with
// the coordinate set its index names; an index past the sets the vertices
// carry reads the coordinates (0, 0).
TEST_P(GlPipelineTest, LaterStagesReadTheirSamplerWithTheCoordinateSetTheyName) {
    Bind(m_target);
    HostGfxDevice* device = m_manager->GetDevice();
    constexpr uint32_t kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kDiffuse = 0xFF3366CC;
    constexpr uint32_t kStage = 5;
    // The left column is red and the right one green, so a probe's colour tells which u it was
    // sampled at.
    m_cache->SetTexture(kStage, MakeTexture(2, 2, {kRed, kGreen, kRed, kGreen}, 0));
    m_cache->SetSamplerFilter(kStage, 0);
    // The diffuse colour goes through stages 0 to 4 as it is; stage 5 takes
    // its texel.
    device->SetTextureStageState(0, HOST_TSS_COLOROP, HOST_TOP_SELECTARG2);
    device->SetTextureStageState(0, HOST_TSS_ALPHAOP, HOST_TOP_SELECTARG2);
    for (uint32_t stage = 1; stage <= kStage; ++stage) {
        // Stages 1 to 4 pass the current colour on unchanged, and stage 5 replaces it with its
        // texel. Were stage 5 left out, the blue-grey diffuse colour would reach the target and
        // match neither expectation.
        const uint32_t arg = stage == kStage ? HOST_TA_TEXTURE : HOST_TA_CURRENT;
        device->SetTextureStageState(stage, HOST_TSS_COLOROP, HOST_TOP_SELECTARG1);
        device->SetTextureStageState(stage, HOST_TSS_COLORARG1, arg);
        device->SetTextureStageState(stage, HOST_TSS_ALPHAOP, HOST_TOP_SELECTARG1);
        device->SetTextureStageState(stage, HOST_TSS_ALPHAARG1, arg);
    }
    // Ends the cascade after stage 5, for colour and alpha both.
    device->SetTextureStageState(kStage + 1, HOST_TSS_COLOROP, HOST_TOP_DISABLE);
    device->SetTextureStageState(kStage + 1, HOST_TSS_ALPHAOP, HOST_TOP_DISABLE);
    struct Case {
        uint32_t index;
        uint32_t left, right;
    };
    // Set 0 runs left to right over the quad, set 1 right to left.
    const Case cases[] = {{0, kRed, kGreen}, {1, kGreen, kRed}, {kStage, kRed, kRed}};
    for (const Case& c : cases) {
        device->SetTextureStageState(kStage, HOST_TSS_TEXCOORDINDEX, c.index);
        Clear(0);
        TestVertex v[4];
        for (int i = 0; i < 4; ++i) {
            const float u = float(i & 1), t = float(i >> 1);
            // Set 1 mirrors u, so an index of 1 swaps the colours. Set 2 is left at zero.
            v[i] = TestVertex{-0.5f + 16.0f * u, -0.5f + 16.0f * t, 0.5f, 1.0f, kDiffuse, 0, {{u, t}, {1 - u, t}, {}}};
        }
        m_cache->SetVertexStream(nullptr, m_format);
        ASSERT_TRUE(device->DrawPrimitiveUP(HOST_PT_TRIANGLESTRIP, 2, v, sizeof(TestVertex)));
        const std::vector<uint32_t> pixels = Read(m_target);
        // Column 2 samples u at 2.5 / 16, about 0.16, and column 13 at about 0.84, each well
        // within one texel.
        EXPECT_EQ(pixels[8 * 16 + 2], c.left) << "index " << c.index;
        EXPECT_EQ(pixels[8 * 16 + 13], c.right) << "index " << c.index;
    }
    device->SetTextureStageState(kStage, HOST_TSS_TEXCOORDINDEX, kStage);
}

// An operation the cascade does not know, a stage or sampler past the
// device's and generated coordinates are each reported once; the unknown
// operation selects its first argument.
TEST_P(GlPipelineTest, RequestsTheDeviceCannotCarryOutAreReportedOnce) {
    Bind(m_target);
    HostGfxDevice* device = m_manager->GetDevice();
    m_cache->SetTexture(0, Solid(0xFF808080));
    m_cache->SetCombinerMode(7);
    testing::internal::CaptureStderr();
    constexpr uint32_t kDotProduct = 24, kBumpMap = 22;
    // The second round repeats the requests, so a message that came with each request would be
    // counted twice.
    for (int twice = 0; twice < 2; ++twice) {
        device->SetTextureStageState(0, HOST_TSS_COLOROP, kDotProduct);
        // Going back to a known operation makes the next round's request a real change, not the
        // same value set again.
        device->SetTextureStageState(0, HOST_TSS_COLOROP, HOST_TOP_MODULATE);
        // The limits themselves are passed, which is one past the last valid stage and sampler.
        device->SetTextureStageState(HOST_MAX_STAGES, HOST_TSS_COLOROP, HOST_TOP_DISABLE);
        device->SetTexture(HOST_MAX_SAMPLERS, nullptr);
        device->SetTextureStageState(1, HOST_TSS_TEXCOORDINDEX, 0x10000);
        device->SetTextureStageState(1, HOST_TSS_TEXCOORDINDEX, 1);
    }
    // This unknown operation is left in place for the draw, unlike the other, so that the pixel
    // shows what the device does with it.
    device->SetTextureStageState(0, HOST_TSS_COLOROP, kBumpMap);
    Clear(0);
    // The diffuse colour differs from the texel in each colour channel, so the pixel tells whether
    // the first argument, the second or their product was chosen.
    Quad(-0.5f, -0.5f, 15.5f, 15.5f, 0xFF204080);
    const std::string said = testing::internal::GetCapturedStderr();
    // Counts the places where the text occurs. The semicolon in the texts asked for ends the
    // number, so that 8 can't match the start of a longer one.
    const auto count = [&](const std::string& what) {
        size_t n = 0;
        for (size_t at = said.find(what); at != std::string::npos; at = said.find(what, at + 1)) ++n;
        return n;
    };
    EXPECT_EQ(count("cannot carry out stage operation 24;"), 1u) << said;
    EXPECT_EQ(count("cannot carry out stage operation 22;"), 1u) << said;
    EXPECT_EQ(count("cannot carry out texture stage 8;"), 1u) << said;
    EXPECT_EQ(count("cannot carry out sampler 16;"), 1u) << said;
    EXPECT_EQ(count("cannot carry out texture coordinate index 65536;"), 1u) << said;
    EXPECT_EQ(Read(m_target)[8 * 16 + 8], 0xFF808080u);  // the texel, argument 1
    // The cascade's operation goes back to the one mode 7 had, after the pixel has been read.
    device->SetTextureStageState(0, HOST_TSS_COLOROP, HOST_TOP_MODULATE);
}

// --- Blending, alpha test and fog ---------------------------------------------------------

Rgba Blend(uint32_t mode, const Rgba& s, const Rgba& d) {
    // Each side is multiplied by its own factor, channel by channel, and the second is added or,
    // with a sign of -1, subtracted. The result is clamped, as the target can't hold less than 0
    // or more than 1.
    auto mix = [](const Rgba& a, const Rgba& fa, const Rgba& b, const Rgba& fb, float sign) {
        return Rgba{Sat(a.r * fa.r + sign * b.r * fb.r), Sat(a.g * fa.g + sign * b.g * fb.g),
                    Sat(a.b * fa.b + sign * b.b * fb.b), Sat(a.a * fa.a + sign * b.a * fb.a)};
    };
    auto all = [](float v) { return Rgba{v, v, v, v}; };
    const Rgba one = all(1), zero = all(0);
    switch (mode) {
        case 2:
            // With the colours of the test below, red is 200 * 160 / 255 + 100 * 95 / 255 = 162.7,
            // so 163.
            return mix(s, all(s.a), d, all(1 - s.a), 1);
        case 3:
            return mix(s, all(s.a), d, one, 1);
        case 4:  // destination minus source
            // The destination goes in first, so that it is the source that is subtracted. Red is
            // 100 - 125.5, which clamps to 0; green is 150 - 50.2, so 100.
            return mix(d, one, s, all(s.a), -1);
        case 5:
            return mix(s, all(d.a), d, all(1 - d.a), 1);
        case 6:
            return mix(s, all(d.a), d, one, 1);
        case 7:
            // The source is multiplied by the destination, and the destination, weighted by the
            // source's alpha, is added on top.
            return mix(s, d, d, all(s.a), 1);
        case 8:
            // A fixed weight for both sides, whatever their alphas. The two add up to slightly
            // more than 1.
            return mix(s, all(128.0f / 255), d, all(128.0f / 255), 1);
        case 9:
            return mix(s, all(d.a), d, zero, 1);
        case 10:
            return mix(s, d, d, zero, 1);
        case 11:
            // The weights of mode 2 changed round: here a high source alpha keeps the destination.
            return mix(s, all(1 - s.a), d, all(s.a), 1);
        case 13:
            return mix(s, one, d, all(1 - s.a), 1);
        case 20:
            return mix(s, one, d, one, 1);
        default:
            // Modes 0 and 1 write the source as it is. Mode 1 differs in its alpha test, which the
            // alpha test below covers.
            return s;
    }
}

TEST_P(GlPipelineTest, EveryBlendModeOverAKnownDestination) {
    Bind(m_target);
    m_cache->SetTexture(0, Solid(0xFFFFFFFF));
    m_cache->SetCombinerMode(7);  // the diffuse colour as it is
    // The destination's alpha is neither 0 nor 255, since modes 5, 6 and 9 take their weights from
    // it. The source's alpha of 160 is above the threshold of 128 in mode 1, so its quad isn't
    // rejected.
    const uint32_t destination = Argb(120, 100, 150, 200), source = Argb(160, 200, 80, 40);
    for (uint32_t mode : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 9u, 10u, 11u, 13u, 20u}) {
        m_cache->SetBlendMode(mode);
        Clear(destination);
        Quad(-0.5f, -0.5f, 15.5f, 15.5f, source);
        const uint32_t expected = Pack(Blend(mode, Unpack(source), Unpack(destination)));
        const uint32_t pixel = Read(m_target)[5 * 16 + 9];
        EXPECT_TRUE(Near(pixel, expected, 1))
            << "mode " << mode << ": " << std::hex << pixel << " expected " << expected;
    }
}

TEST_P(GlPipelineTest, TheAlphaTestComparesOnTheByteScale) {
    Bind(m_target);
    m_cache->SetTexture(0, Solid(0xFFFFFFFF));
    m_cache->SetCombinerMode(7);
    struct Case {
        uint32_t mode, alpha;
        bool drawn;
    };
    // Mode 1 draws from an alpha of 128 on, modes 2 and 3 from 1 on. The pairs sit on both sides
    // of each threshold, so a comparison that is off by one step fails.
    const Case cases[] = {{1, 127, false}, {1, 128, true}, {2, 0, false}, {2, 1, true}, {3, 0, false}, {3, 1, true}};
    for (const Case& c : cases) {
        m_cache->SetBlendMode(c.mode);
        Clear(0xFF000000);
        Quad(-0.5f, -0.5f, 15.5f, 15.5f, Argb(c.alpha, 255, 255, 255));
        // A pixel counts as drawn when it differs from the clear colour at all. That matters in
        // mode 2, where white at an alpha of 1 raises the black by a single step.
        const bool drawn = Read(m_target)[0] != 0xFF000000;
        EXPECT_EQ(drawn, c.drawn) << "mode " << c.mode << " alpha " << c.alpha;
    }
}

TEST_P(GlPipelineTest, FogMixesTowardItsColourByDistance) {
    Bind(m_target);
    m_cache->SetTexture(0, Solid(0xFFFFFFFF));
    m_cache->SetCombinerMode(7);
    m_cache->SetBlendMode(0);
    const uint32_t fogColour = Argb(255, 0, 0, 255), colour = Argb(255, 255, 200, 0);
    m_cache->SetFog(fogColour, true);
    const float start = 2.0f, end = 10.0f;
    uint32_t bits;
    // Render states are 32-bit integers, so the float's bits are passed on unchanged and not
    // converted to a whole number.
    memcpy(&bits, &start, 4);
    m_manager->GetDevice()->SetRenderState(HOST_RS_FOGSTART, bits);
    memcpy(&bits, &end, 4);
    m_manager->GetDevice()->SetRenderState(HOST_RS_FOGEND, bits);
    m_cache->SetRenderStateCached(HOST_RS_FOGCOLOR, fogColour);
    struct Case {
        uint32_t modeFlags;
        float distance;
        float kept;  // of the colour; the rest is fog
    };
    // Between 2 and 10 the part kept is (10 - distance) / 8: at 6 it is 0.5 and at 8 it is 0.25.
    // Distance 1 lies before the start and keeps the whole colour, 20 lies past the end and keeps
    // none. The last case repeats distance 8 with fog switched off.
    const Case cases[] = {{0, 1, 1}, {0, 6, 0.5f}, {0, 8, 0.25f}, {0, 20, 0}, {MODE_NO_FOG, 8, 1}};
    for (const Case& c : cases) {
        // MODE_TWO_SIDED stays in each case, as the quads turn clockwise and could be culled
        // without it.
        m_cache->SetModeFlags(c.modeFlags | MODE_TWO_SIDED);
        Clear(0xFF000000);
        // The distance goes in as w while the depth stays at 0.5, so a fog that followed the depth
        // would give the same result in each case.
        Quad(-0.5f, -0.5f, 15.5f, 15.5f, colour, 0, 0.5f, c.distance);
        const Rgba f = Unpack(fogColour), s = Unpack(colour);
        // At distance 8 red is 255 * 0.25 = 64, green 200 * 0.25 = 50 and blue 255 * 0.75 = 191.
        // The alpha stays full.
        const uint32_t expected =
            Pack(Rgba{f.r + (s.r - f.r) * c.kept, f.g + (s.g - f.g) * c.kept, f.b + (s.b - f.b) * c.kept, 1});
        const uint32_t pixel = Read(m_target)[3 * 16 + 3];
        EXPECT_TRUE(Near(pixel, expected, 1))
            << c.distance << " " << c.modeFlags << ": " << std::hex << pixel << " expected " << expected;
    }
}

// --- Filtering ------------------------------------------------------------------------------

TEST_P(GlPipelineTest, PointAndBilinearFilteringOfATwoByTwoTexture) {
    Bind(m_target);
    m_cache->SetCombinerMode(7);
    m_cache->SetBlendMode(0);
    const uint32_t texels[4] = {Argb(255, 0, 0, 0), Argb(255, 255, 0, 0), Argb(255, 0, 255, 0),
                                Argb(255, 255, 255, 255)};
    PCDeviceTexture* texture = MakeTexture(2, 2, std::vector<uint32_t>(texels, texels + 4), 0);
    m_cache->SetTexture(0, texture);
    // The table below clamps at the edges, so the sampler must not repeat. Wrapping would mix the
    // opposite column into the outer pixels.
    m_cache->SetSamplerWrap(0, 0);
    for (uint32_t level : {0u, 1u}) {
        m_cache->SetSamplerFilter(0, level);
        Clear(0);
        Quad(-0.5f, -0.5f, 15.5f, 15.5f, 0xFFFFFFFF);
        const std::vector<uint32_t> pixels = Read(m_target);
        for (uint32_t y = 0; y < 16; ++y)
            for (uint32_t x = 0; x < 16; ++x) {
                uint32_t expected;
                if (level == 0) {
                    // Sixteen pixels over two texels give each texel a block of eight: columns 0
                    // to 7 read the left one, 8 to 15 the right one.
                    expected = texels[(y / 8) * 2 + x / 8];
                } else {
                    // Texel centres at 0.5 and 1.5; clamped at the edges.
                    const float u = std::clamp((float(x) + 0.5f) / 8.0f - 0.5f, 0.0f, 1.0f);
                    const float v = std::clamp((float(y) + 0.5f) / 8.0f - 0.5f, 0.0f, 1.0f);
                    Rgba sum{0, 0, 0, 0};
                    for (int t = 0; t < 4; ++t) {
                        // Bit 0 of t names the column and bit 1 the row, as in the texel array,
                        // and the four weights add up to 1. At pixel (8, 0) u is 0.5625 and v
                        // clamps to 0, so red gets 0.5625 of the red texel, or 143, and the lower
                        // row gets nothing.
                        const float weight = (t & 1 ? u : 1 - u) * (t & 2 ? v : 1 - v);
                        const Rgba c = Unpack(texels[t]);
                        sum = Rgba{sum.r + weight * c.r, sum.g + weight * c.g, sum.b + weight * c.b,
                                   sum.a + weight * c.a};
                    }
                    expected = Pack(sum);
                }
                EXPECT_TRUE(Near(pixels[y * 16 + x], expected, 1))
                    << "level " << level << " at " << x << "," << y << ": " << std::hex << pixels[y * 16 + x]
                    << " expected " << expected;
            }
    }
}

// --- The renderer ----------------------------------------------------------------------------

TEST_P(GlPipelineTest, TheRendererDrawsItsViewsIntoATarget) {
    // The renderer is created at 64 by 64 but then pointed at the 16 by 16 target, so the view has
    // to follow the target's size.
    PCRenderDevice* renderer = PCRenderDevice::Create(nullptr, 64, 64, false);
    ASSERT_NE(renderer, nullptr);
    renderer->SetRenderTarget(m_target->GetRenderSurface());
    EXPECT_TRUE(m_manager->SetDepthStencil(nullptr));
    // A camera at the origin looking along z, a quarter turn wide: at depth
    // 10 the target spans -10 to 10.
    RenderViewDesc desc;
    RENDER_InitViewDesc(&desc);
    // Half of a quarter turn has a tangent of 1, which is where the span of 10 either way at depth
    // 10 comes from. One unit there is 16 / 20 = 0.8 pixels, so the world quad from -5 to 5 falls
    // on pixels 4 to 12.
    desc.fieldOfView = float(M_PI / 2);
    desc.clearMode = 1;
    desc.clearColour[0] = desc.clearColour[1] = desc.clearColour[2] = 0;
    // The second frame draws the same picture, so anything the first left in the renderer or its
    // heap would show.
    for (int frame = 0; frame < 2; ++frame) {
        ASSERT_TRUE(renderer->BeginFrame(1.0f / 30.0f));
        renderer->BeginView(desc);
        // World space, counter-clockwise on the screen: the upper half blue,
        // the lower green (their colours 128 are full under the doubling).
        auto world = [&](float top, float bottom, uint32_t colour) {
            // Two triangles a call, six vertices. They are gone when the lambda returns, while the
            // view is rendered further down.
            const RenderVertexA v[6] = {{-5, top, 10, colour, 0, 0},    {-5, bottom, 10, colour, 0, 1},
                                        {5, top, 10, colour, 1, 0},     {5, top, 10, colour, 1, 0},
                                        {-5, bottom, 10, colour, 0, 1}, {5, bottom, 10, colour, 1, 1}};
            renderer->DrawPrimitive(nullptr, v, 2, 0, 0.0f);
        };
        world(5, 0, 0xFF000080);
        world(0, -5, 0xFF008000);
        // A screen-space quad at the top right corner, in front of everything.
        const RenderVertexA quad[4] = {{12.5f / 16, -0.5f / 16, 1, 0xFF800000, 0, 0},
                                       {15.5f / 16, -0.5f / 16, 1, 0xFF800000, 1, 0},
                                       {12.5f / 16, 2.5f / 16, 1, 0xFF800000, 0, 1},
                                       {15.5f / 16, 2.5f / 16, 1, 0xFF800000, 1, 1}};
        // From 12.5 to 15.5 across and -0.5 to 2.5 down: columns 13 to 15 of rows 0 to 2. It is
        // queued after the world, in screen coordinates.
        renderer->DrawScreenPrimitive(nullptr, quad, 1, PRIM_QUADS, 0.0f);
        ASSERT_TRUE(renderer->RenderView());
        ASSERT_TRUE(renderer->EndFrame());
        const std::vector<uint32_t> pixels = Read(m_target);
        // The probes take one pixel from each half of the world quad and one from the cleared
        // ground. Then come two corners of the screen quad and the pixel just below it, which must
        // still be clear.
        EXPECT_EQ(pixels[5 * 16 + 8], 0xFF0000FFu) << frame;
        EXPECT_EQ(pixels[10 * 16 + 8], 0xFF00FF00u) << frame;
        EXPECT_EQ(pixels[2 * 16 + 2], 0xFF000000u) << frame;
        EXPECT_EQ(pixels[0 * 16 + 13], 0xFFFF0000u) << frame;
        EXPECT_EQ(pixels[2 * 16 + 15], 0xFFFF0000u) << frame;
        EXPECT_EQ(pixels[3 * 16 + 13], 0xFF000000u) << frame;
        // What a frame takes from the renderer's heap must be given back by its end, or use would
        // grow from frame to frame.
        EXPECT_EQ(renderer->GetHeap().GetUsed(), 0u);
    }
    // Released while the device manager is still there, before TearDown lets it go.
    renderer->Release();
}

TEST_P(GlPipelineTest, APresentWindowShowsItsPictureTopRowFirst) {
    // Both ways matter, because an anti-aliased picture has to be resolved to single samples on
    // its way to the front buffer, and rows could be turned over there.
    for (uint8_t antiAliasing : {uint8_t(0), uint8_t(1)}) {
        GraphicsSettings settings = kDefaultGraphicsSettings;
        settings.fullscreen = 0;
        settings.useShader30 = 0;
        settings.antiAliasing = antiAliasing;
        ASSERT_TRUE(m_manager->ApplySettings(nullptr, settings));
        // Width and height differ, so a swap of the two would show.
        PCPresentWindow* window = m_manager->CreatePresentWindow(nullptr, 8, 4);
        ASSERT_TRUE(m_manager->MakeWindowCurrent(window));
        // The window has to be current first: the viewport applied here then belongs to its own
        // surface and not to the device's back buffer.
        window->GetRenderSurface()->SetFullDepth(true);
        window->GetRenderSurface()->ApplyViewport();
        m_manager->Clear(HOST_CLEAR_TARGET | HOST_CLEAR_ZBUFFER, 0xFF0000FF, 1.0f, 0);
        // This target has a depth buffer, unlike the ones from Bind. Depth is set to always pass,
        // so the quad's position in depth can't decide the result.
        m_cache->SetModeFlags(MODE_NO_FOG | MODE_TWO_SIDED | MODE_DEPTH_ALWAYS);
        m_cache->SetTexture(0, Solid(0xFFFFFFFF));
        // From -0.5 to 1.5 across and -0.5 to 0.5 down there are two pixel centres, (0, 0) and (1,
        // 0). A picture turned over would show them in row 3.
        Quad(-0.5f, -0.5f, 1.5f, 0.5f, 0xFFFF0000);  // two pixels at the top left
        ASSERT_TRUE(window->Present(nullptr, nullptr, nullptr));
        std::vector<uint32_t> shown(8 * 4);
        ASSERT_TRUE(m_manager->GetDevice()->ReadFrontBuffer(shown.data(), 8, 4));
        for (uint32_t y = 0; y < 4; ++y)
            for (uint32_t x = 0; x < 8; ++x)
                EXPECT_EQ(shown[y * 8 + x], y == 0 && x < 2 ? 0xFFFF0000u : 0xFF0000FFu)
                    << int(antiAliasing) << " at " << x << "," << y;
        // The test owns the window and deletes it before the next round applies new settings.
        delete window;
    }
}

// Each test runs twice, once for each suite: here with the variable unset, below with it set, so
// both ways of handling depth must give the same pixels.
INSTANTIATE_TEST_SUITE_P(ClipControl, GlPipelineTest, testing::Values(false));
INSTANTIATE_TEST_SUITE_P(DepthRemap, GlPipelineTest, testing::Values(true));

}  // namespace
