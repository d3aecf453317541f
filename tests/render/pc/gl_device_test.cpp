// The OpenGL backend on Mesa's llvmpipe, headless through EGL: what textures
// hold reads back through a stretch copy and the present, as the device
// shows it.

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "core/memory/allocator.h"
#include "core/memory/heap.h"
#include "platform/host/window.h"
#include "render/pc/device_manager.h"
#include "render/pc/device_texture.h"
#include "render/pc/dxt.h"
#include "render/pc/texel_format.h"
#include "tests/render/port/gl_kit.h"

namespace {

// A channel of `bits` bits as an 8-bit one, rounded as the device reads it.
uint32_t Unorm(uint32_t value, uint32_t bits) {
    // Adding half of the maximum before the division rounds to the nearest step and keeps both
    // ends exact, so 0 stays 0 and the maximum becomes 255. A 5-bit 16 gives (16 * 255 + 15) / 31
    // = 132. At 16 bits the largest sum is still below 2^32.
    const uint32_t max = (1u << bits) - 1;
    return (value * 255 + max / 2) / max;
}

uint32_t Argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
    // The channels are not masked, so a value above 255 would spill into the channel above it.
    return a << 24 | r << 16 | g << 8 | b;
}

// What a texel of the format reads as, in A8R8G8B8.
uint32_t Expand(uint32_t format, uint32_t t) {
    // The 16-bit layouts shift their top field down without a mask, so the caller must pass those
    // texels with the upper 16 bits clear.
    switch (format) {
        case HOST_FMT_A8R8G8B8:
            return t;
        case HOST_FMT_X8R8G8B8:
            return t | 0xFF000000u;
        case HOST_FMT_R5G6B5:
            // 0xF81F splits into 31, 0 and 31 and reads as 0xFFFF00FF.
            return Argb(255, Unorm(t >> 11, 5), Unorm((t >> 5) & 63, 6), Unorm(t & 31, 5));
        case HOST_FMT_X1R5G5B5:
        case HOST_FMT_A1R5G5B5:
            // One bit of alpha gives 0 or 255 and nothing between. 0x7C00 reads as 0x00FF0000 in
            // A1R5G5B5 but as 0xFFFF0000 in X1R5G5B5, where bit 15 is ignored.
            return Argb(format == HOST_FMT_X1R5G5B5 || (t & 0x8000) ? 255 : 0, Unorm((t >> 10) & 31, 5),
                        Unorm((t >> 5) & 31, 5), Unorm(t & 31, 5));
        case HOST_FMT_A4R4G4B4:
            return Argb(Unorm(t >> 12, 4), Unorm((t >> 8) & 15, 4), Unorm((t >> 4) & 15, 4), Unorm(t & 15, 4));
        case HOST_FMT_A8:
            return Argb(t & 0xFF, 0, 0, 0);
        case HOST_FMT_A8L8:
            return Argb(t >> 8, t & 0xFF, t & 0xFF, t & 0xFF);
        case HOST_FMT_G16R16:
            // Red sits in the low half and green in the high half. The format has no blue or
            // alpha, and both read as full.
            return Argb(255, Unorm(t & 0xFFFF, 16), Unorm(t >> 16, 16), 255);
        default:
            return 0;
    }
}

bool Near(uint32_t a, uint32_t b, uint32_t colourTolerance, uint32_t alphaTolerance) {
    for (int shift = 0; shift < 32; shift += 8) {
        // The bytes become signed before the subtraction, so that a smaller first value gives a
        // negative difference and not a huge unsigned one.
        const int difference = int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF);
        if (uint32_t(abs(difference)) > (shift == 24 ? alphaTolerance : colourTolerance)) return false;
    }
    return true;
}

class GlDeviceTest : public testing::Test {
protected:
    static void TearDownTestSuite() {
        printf("Heap high-water mark after the OpenGL tests: %u bytes\n",
               MEM_GetMainHeap()->GetCore()->GetMaxObtained());
    }

    void SetUp() override {
        // A fatal failure in the kit ends SetUp here, before the null manager can be used.
        ASSERT_NO_FATAL_FAILURE(GLKIT_CreateManager());
        m_manager = g_pcDeviceManager;
        Apply(Settings());
    }
    void TearDown() override {
        while (g_pcDeviceManager) RENDER_ReleaseDeviceManager();
    }

    // The common base of the tests: a test changes its own copy and hands it to Apply, so what it
    // doesn't name stays as it is here.
    static GraphicsSettings Settings() {
        GraphicsSettings settings = kDefaultGraphicsSettings;
        settings.modeId = RENDER_PackModeID(640, 480, 60);
        settings.useShader30 = 0;
        return settings;
    }
    void Apply(const GraphicsSettings& settings) {
        // The assertions return from this helper alone, which is why it has to be void. A test
        // that calls it goes on to its next statement.
        ASSERT_TRUE(m_manager->ApplySettings(nullptr, settings));
        ASSERT_EQ(m_manager->GetState(), DS_READY);
    }
    HostGfxDevice* Device() const { return m_manager->GetDevice(); }

    // Presents and reads what was shown, the back buffer's size.
    std::vector<uint32_t> Shown(uint32_t* width = nullptr) {
        // The size is taken from the back buffer before the present, and the front buffer is read
        // at that size in tightly packed rows: pixel (x, y) is at y * width + x.
        HostSurfaceDesc desc;
        Device()->GetBackBuffer()->GetDesc(&desc);
        EXPECT_TRUE(Device()->Present());
        std::vector<uint32_t> texels(size_t(desc.width) * desc.height);
        EXPECT_TRUE(Device()->ReadFrontBuffer(texels.data(), desc.width, desc.height));
        if (width) *width = desc.width;
        return texels;
    }

    // Copies the texture's level 0 to the back buffer's corner, texel for
    // pixel, and reads it back.
    std::vector<uint32_t> ShowTexture(const PCDeviceTexture& texture, uint32_t width, uint32_t height) {
        m_manager->Clear(HOST_CLEAR_TARGET, 0xFF000000, 1.0f, 0);
        // Source and destination share one rectangle, so nothing is scaled and the point filter
        // hands over the texels as they are. The texture must fit within the back buffer.
        const HostRect rect{0, 0, int32_t(width), int32_t(height)};
        EXPECT_TRUE(Device()->StretchRect(texture.GetTexture()->GetSurfaceLevel(0), &rect, Device()->GetBackBuffer(),
                                          &rect, HOST_TEXF_POINT));
        // The pitch counts pixels, not bytes: it is the back buffer's width, which is far wider
        // than the small corner cut out below.
        uint32_t pitch;
        const std::vector<uint32_t> shown = Shown(&pitch);
        std::vector<uint32_t> corner;
        for (uint32_t y = 0; y < height; ++y)
            for (uint32_t x = 0; x < width; ++x) corner.push_back(shown[y * pitch + x]);
        return corner;
    }

    // Borrowed from the global that SetUp fills; TearDown releases it there.
    PCDeviceManager* m_manager = nullptr;
};

TEST_F(GlDeviceTest, TheAdapterIsTheHeadlessDisplay) {
    const AdapterInfo& adapter = m_manager->GetAdapter(0);
    EXPECT_STREQ(adapter.displayName, "Offscreen display");
    ASSERT_EQ(m_manager->GetResolutionCount(0), 3u);
    // A refresh rate of 0 in the request still finds the 60 Hz mode.
    EXPECT_EQ(m_manager->FindModeId(0, 1024, 768, 0), RENDER_PackModeID(1024, 768, 60));
    EXPECT_EQ(adapter.capabilityFlags, 0xFu);
    EXPECT_EQ(adapter.depthStencilFormat, uint32_t(HOST_FMT_D24S8));
    EXPECT_EQ(adapter.vertexShaderVersion, HOST_VertexShaderVersion(1, 1));
    EXPECT_EQ(adapter.pixelShaderVersion, HOST_PixelShaderVersion(1, 4));
    EXPECT_FALSE(m_manager->IsShaderModel2Active());
    EXPECT_NE(adapter.antiAliasingFlags & 1, 0u);  // 2 samples at least
}

// Mesa's rasteriser on the processor spends seconds a triangle on the
// anisotropic filter where a surface is seen at a grazing angle: the best
// filter it offers, and the one "the adapter's best" gives, is trilinear.
TEST_F(GlDeviceTest, TheRasteriserOnTheProcessorOffersTrilinearFilteringAtBest) {
    const AdapterInfo& adapter = m_manager->GetAdapter(0);
    if (!strstr(adapter.identifier.driver, "llvmpipe")) GTEST_SKIP() << "not llvmpipe: " << adapter.identifier.driver;
    EXPECT_EQ(adapter.maxFilterLevel, 2u);
    // The settings leave the filter level at its default, and that has to resolve to the adapter's
    // maximum.
    EXPECT_EQ(m_manager->GetTextureFilterLevel(), 2u);
}

TEST_F(GlDeviceTest, EachFormatReadsAsItsTexelsExpand) {
    struct Case {
        uint32_t format;
        // Formats with 8-bit channels must come back exactly. Those whose channels are widened or
        // narrowed to 8 bits may differ by one step of rounding.
        uint32_t tolerance;
    };
    const Case cases[] = {
        {HOST_FMT_A8R8G8B8, 0}, {HOST_FMT_X8R8G8B8, 0}, {HOST_FMT_R5G6B5, 1}, {HOST_FMT_X1R5G5B5, 1},
        {HOST_FMT_A1R5G5B5, 1}, {HOST_FMT_A4R4G4B4, 1}, {HOST_FMT_A8L8, 0},   {HOST_FMT_G16R16, 1},
    };
    for (const Case& c : cases) {
        // Were the format replaced by a substitute, the readback would test the substitute's
        // layout, so the case stops here.
        ASSERT_EQ(TEXFMT_Effective(c.format)->format, c.format);
        uint32_t bytes, block;
        ASSERT_TRUE(HOST_GetFormatBlock(c.format, &bytes, &block));
        PCDeviceTexture texture(4, 4, c.format, 1, TEXKIND_STATIC, 18);
        std::vector<uint8_t> texels(16 * bytes);
        std::vector<uint32_t> expected;
        // Mixing the format into the seed gives each case its own texels, the same ones on every
        // run.
        uint32_t seed = 0x9E3779B9u ^ c.format;
        for (uint32_t i = 0; i < 16; ++i) {
            seed = seed * 1664525u + 1013904223u;
            // Two-byte formats take the high half, because the low bits of such a generator repeat
            // after a few steps. The shift also leaves the upper 16 bits clear, as Expand needs.
            const uint32_t texel = bytes == 4 ? seed : seed >> 16;
            memcpy(texels.data() + i * bytes, &texel, bytes);
            expected.push_back(Expand(c.format, texel));
        }
        texture.SetTexels(texels.data());
        const std::vector<uint32_t> shown = ShowTexture(texture, 4, 4);
        for (uint32_t i = 0; i < 16; ++i)
            EXPECT_TRUE(Near(shown[i], expected[i], c.tolerance, c.tolerance))
                << "format " << c.format << " texel " << i << std::hex << ": " << shown[i] << " for " << expected[i];
    }
}

// DXT1 with a three-colour block, the explicit-alpha DXT2 and DXT3 and the
// interpolated-alpha DXT4 and DXT5: the device's decoder agrees with ours
// within its rounding; switched off, ours decodes and reads back exactly.
TEST_F(GlDeviceTest, CompressedTexturesAgreeWithOurDecoder) {
    // Each row is one 4 by 4 block: two little-endian R5G6B5 endpoints, then two bits a texel. The
    // order of the endpoints picks the mode: 0xF81F above 0x07E0 gives four colours, while 0x0000
    // below 0xFFFF, or two equal values, gives three and a transparent index.
    std::vector<uint8_t> dxt1 = {
        0x1F, 0xF8, 0xE0, 0x07, 0x1B, 0x6C, 0xB1, 0xE4,  // four colours
        0x00, 0x00, 0xFF, 0xFF, 0xFF, 0x55, 0xA4, 0x00,  // three colours and transparent black
        0xFF, 0xFF, 0x00, 0x00, 0x4E, 0x93, 0x39, 0xC6,  // white widened by shifting
        0x10, 0x84, 0x10, 0x84, 0x00, 0xFF, 0x00, 0xFF,  // equal endpoints
    };
    std::vector<uint8_t> dxt5;
    for (uint32_t b = 0; b < 4; ++b) {
        // The first alpha endpoint stays above the second (255 and 0, 215 and 30, 175 and 60, 135
        // and 90), which selects the mode with six interpolated values between them. The other six
        // bytes hold 3-bit indices.
        const uint8_t alpha[8] = {uint8_t(255 - b * 40), uint8_t(b * 30), 0x88, 0xC6, 0xFA, 0x05, 0x9D, 0x31};
        dxt5.insert(dxt5.end(), alpha, alpha + 8);
        dxt5.insert(dxt5.end(), dxt1.begin() + b * 8, dxt1.begin() + b * 8 + 8);
    }
    std::vector<uint8_t> dxt3;
    for (uint32_t b = 0; b < 4; ++b) {
        // Four bits of alpha a texel, two texels a byte. The block number changes two of the
        // bytes, so a block read from the wrong place shows.
        const uint8_t alpha[8] = {0x0F, 0xF0, uint8_t(0x37 + b), 0x9C, 0x00, 0xFF, uint8_t(0x5A ^ b), 0xA5};
        dxt3.insert(dxt3.end(), alpha, alpha + 8);
        dxt3.insert(dxt3.end(), dxt1.begin() + b * 8, dxt1.begin() + b * 8 + 8);
    }
    struct Case {
        uint32_t format;
        // Points at the vectors above, which must outlive the cases and not grow any more.
        const std::vector<uint8_t>* blocks;
        bool hardware;
    };
    std::vector<Case> cases;
    for (const bool hardware : {true, false}) {
        cases.push_back({HOST_FMT_DXT1, &dxt1, hardware});
        cases.push_back({HOST_FMT_DXT2, &dxt3, hardware});
        cases.push_back({HOST_FMT_DXT3, &dxt3, hardware});
        cases.push_back({HOST_FMT_DXT4, &dxt5, hardware});
        cases.push_back({HOST_FMT_DXT5, &dxt5, hardware});
    }
    for (const Case& c : cases) {
        GraphicsSettings settings = Settings();
        // The setting is applied before the texture is made and before its effective format is
        // asked for, so both follow the same choice.
        settings.disableHardwareDXTC = c.hardware ? 0 : 1;
        Apply(settings);
        PCDeviceTexture texture(8, 8, c.format, 1, TEXKIND_STATIC, 18);
        const uint32_t stored = TEXFMT_Effective(c.format)->format;
        ASSERT_EQ(stored == c.format, c.hardware) << "S3TC is offered on llvmpipe";
        texture.SetTexels(c.blocks->data());
        const std::vector<uint32_t> shown = ShowTexture(texture, 8, 8);

        // Our decode, into the substitute the device uses when it cannot.
        const uint32_t target = c.hardware ? uint32_t(HOST_FMT_A8R8G8B8) : stored;
        // A substitute other than A8R8G8B8 is taken to have two bytes a texel.
        const uint32_t size = target == HOST_FMT_A8R8G8B8 ? 4 : 2;
        std::vector<uint8_t> decoded(64 * size);
        DXT_DecodeBlocks(c.blocks->data(), 0, uint32_t(c.blocks->size()), 8, 8, target, decoded.data(), 8 * size,
                         c.format);
        for (uint32_t i = 0; i < 64; ++i) {
            // Cleared first, since a two-byte copy leaves the upper half untouched and Expand
            // shifts the whole value.
            uint32_t texel = 0;
            memcpy(&texel, decoded.data() + i * size, size);
            const uint32_t expected = Expand(target, texel);
            if (c.hardware) {
                // The device widens endpoints and 4-bit alphas by copying high
                // bits (ours shifts them) and rounds its interpolations its
                // own way.
                const bool explicitAlpha = c.format == HOST_FMT_DXT2 || c.format == HOST_FMT_DXT3;
                // The colour tolerance covers a full 5-bit endpoint: shifted it is 31 * 8 = 248,
                // with its high bits copied 255, which is 7 apart. A full explicit alpha is 15 *
                // 16 = 240 against 255, hence 15.
                EXPECT_TRUE(Near(shown[i], expected, 8, explicitAlpha ? 15 : 1))
                    << c.format << " texel " << i << std::hex << ": " << shown[i] << " for " << expected;
                // The tolerance would let a faint colour or alpha through, so transparent black
                // has to match exactly.
                if (expected == 0) {
                    EXPECT_EQ(shown[i], 0u) << "the transparent texel " << i;
                }
            } else {
                EXPECT_EQ(shown[i], expected) << c.format << " texel " << i;
            }
        }
    }
}

TEST_F(GlDeviceTest, ClearColourAndTheGammaRampReachTheFrontBuffer) {
    m_manager->Clear(HOST_CLEAR_TARGET | HOST_CLEAR_ZBUFFER | HOST_CLEAR_STENCIL, 0xFF336699, 1.0f, 0);
    uint32_t width;
    std::vector<uint32_t> shown = Shown(&width);
    EXPECT_EQ(width, 640u);
    ASSERT_EQ(shown.size(), 640u * 480u);
    // A step of 997 shares no factor with the width of 640, so the 309 samples wander over the
    // columns and don't run down a few of them.
    for (size_t i = 0; i < shown.size(); i += 997) ASSERT_EQ(shown[i], 0xFF336699u) << i;

    // In full screen the present applies the ramp.
    GraphicsSettings brighter = Settings();
    brighter.brightness = 0.2f;
    brighter.contrast = 0.7f;
    Apply(brighter);
    m_manager->Clear(HOST_CLEAR_TARGET, 0xFF336699, 1.0f, 0);
    shown = Shown();
    const uint16_t* ramp = m_manager->GetGammaRamp();
    // The ramp holds 16-bit values, of which the high byte is what an 8-bit front buffer shows.
    // One table serves the three channels, indexed by the channel's byte: 0x33, 0x66 and 0x99.
    const uint32_t expected = Argb(255, ramp[0x33] >> 8, ramp[0x66] >> 8, ramp[0x99] >> 8);
    // If the ramp left this colour alone, the comparison below would pass even with no ramp
    // applied.
    EXPECT_NE(expected, 0xFF336699u);
    for (size_t i = 0; i < shown.size(); i += 997) ASSERT_EQ(shown[i], expected) << i;

    // In a window it does not: the renderer's brightness quad does that work.
    brighter.fullscreen = 0;
    Apply(brighter);
    m_manager->Clear(HOST_CLEAR_TARGET, 0xFF336699, 1.0f, 0);
    shown = Shown();
    // Brightness and contrast are still the changed ones, so an unchanged colour shows that the
    // present left the ramp out.
    for (uint32_t texel : shown) ASSERT_EQ(texel, 0xFF336699u);
}

TEST_F(GlDeviceTest, TexelsSurviveANewDevice) {
    PCDeviceTexture texture(4, 2, HOST_FMT_A8R8G8B8, 1, TEXKIND_STATIC, 18);
    // The alphas differ, and one is 0 over a colour that isn't, so a copy that blends or forces
    // alpha would show.
    std::vector<uint32_t> texels = {0xFF102030, 0x80405060, 0x00708090, 0xFFA0B0C0,
                                    0xFFFFFFFF, 0x01020304, 0xFEDCBA98, 0x7F7F7F7F};
    // The texels are handed over once, under the first device. What is read after Apply has to
    // come from what the texture kept.
    texture.SetTexels(texels.data());
    GraphicsSettings antiAliased = Settings();
    antiAliased.antiAliasing = 1;  // a new device
    Apply(antiAliased);
    EXPECT_EQ(ShowTexture(texture, 4, 2), texels);
}

// Full screen, the device is lost while the window it was made for is
// inactive, and is made anew, drawing again, once the window is back.
TEST_F(GlDeviceTest, AFullScreenDeviceIsLostWhileItsWindowIsInactive) {
    void* window = HOST_CreateWindow("focus", "ORVANTA", HostRect{0, 0, 640, 480});
    ASSERT_NE(window, nullptr);
    // SetUp made its device without a window. It is released so that the next one is made for this
    // window, whose focus then decides its state.
    m_manager->ReleaseDevice(DS_NO_DEVICE);
    ASSERT_TRUE(m_manager->ApplySettings(window, Settings()));
    const auto send = [&](uint8_t which) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.windowID = SDL_GetWindowID(static_cast<SDL_Window*>(window));
        e.window.event = which;
        SDL_PushEvent(&e);
        // The queue is emptied, not just read once, so that the host layer has handled the event
        // before the next CheckDevice.
        HostEvent event;
        while (HOST_PollEvent(window, &event)) {
        }
    };
    send(SDL_WINDOWEVENT_FOCUS_LOST);
    m_manager->CheckDevice();
    EXPECT_EQ(m_manager->GetState(), DS_LOST);
    // A second check without focus must leave the device lost and not try to make it anew.
    m_manager->CheckDevice();
    EXPECT_EQ(m_manager->GetState(), DS_LOST);
    send(SDL_WINDOWEVENT_FOCUS_GAINED);
    m_manager->CheckDevice();
    ASSERT_EQ(m_manager->GetState(), DS_READY);
    m_manager->Clear(HOST_CLEAR_TARGET, 0xFF204060, 1.0f, 0);
    EXPECT_EQ(Shown()[0], 0xFF204060u);
    // The device goes before the window it was made for.
    m_manager->ReleaseDevice(DS_NO_DEVICE);
    HOST_DestroyWindow(window);
}

}  // namespace
