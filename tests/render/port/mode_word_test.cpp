// Mode words: made from draw flags, applied to the device with only the
// states whose bits changed, the blend modes' states, the texture's wrap
// axes, and the colour-write and alpha-test limits.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/port/mode_word.h"
#include "render/port/port.h"
#include "render/port/texture_slots.h"
#include "tests/render/port/port_test_kit.h"

namespace {

TEST(ModeWordTest, MadeFromSlotAndFlags) {
    const struct {
        int32_t slot;
        uint32_t flags, word;
    } cases[] = {
        {5, 0x0092, 0x302005},    // blend index 2: mode 1; culling; no fog
        {5, 0x0001, 0x4005},      // blend index 1: mode 2, additive
        {7, 0x0003, 0x6007},      // index 3: mode 3
        {7, 0x0004, 0x8007},      // index 4: mode 4
        {7, 0x0005, 0x14007},     // index 5: mode 10
        {7, 0x0009, 0x0007},      // other indices: mode 0
        {1, 0x2000, 0x1001},      // alpha test off
        {1, 0x0200, 0x40000001},  // bit 30
        {0x801, 0x0440, 0x0001},  // the slot keeps 11 bits; 0x40 and 0x400 are not word bits
    };
    for (const auto& c : cases)
        EXPECT_EQ(GFX_MakeModeWord(c.slot, c.flags), c.word) << std::hex << c.slot << " " << c.flags;
}

TEST(ModeWordTest, BlendColorsWeighsEachByte) {
    EXPECT_EQ(GFX_BlendColors(0x80000000u, 0x00000080u, 2048), 0x40000040u);
    EXPECT_EQ(GFX_BlendColors(0x11223344u, 0xFFFFFFFFu, 0), 0x11223344u);
    EXPECT_EQ(GFX_BlendColors(0x11223344u, 0xFFFFFFFFu, 4096), 0xFFFFFFFFu);
    // A quarter of the way from 0 to 200 in every byte.
    EXPECT_EQ(GFX_BlendColors(0, 0xC8C8C8C8u, 1024), 0x32323232u);
}

class ModeWordDeviceTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_port.started);
        GFX_InvalidateModeWord();
        GFX_ApplyModeWord(0);
    }
    void TearDown() override {
        GFX_SetColorWriteLimit(15);
        GFX_SetAlphaTestLimit(1);
    }
    RecordGfxDevice& Device() { return *m_port.System().device; }
    uint32_t State(uint32_t state) { return Device().renderStates[state]; }
    uint32_t Stage(uint32_t state) { return Device().stageStates[0][state]; }

    RecordedPort m_port;
};

TEST_F(ModeWordDeviceTest, TheSameWordTwiceChangesNothing) {
    const uint32_t word = GFX_MakeModeWord(0, 0x0092);
    GFX_ApplyModeWord(word);
    m_port.System().ClearLog();
    GFX_ApplyModeWord(word);
    EXPECT_TRUE(m_port.System().log.empty());
    GFX_InvalidateModeWord();
    GFX_ApplyModeWord(word);
    EXPECT_FALSE(m_port.System().log.empty());
    EXPECT_EQ(State(HOST_RS_CULLMODE), uint32_t(HOST_CULL_CW));
    EXPECT_EQ(State(HOST_RS_FOGENABLE), 0u);
    EXPECT_EQ(State(HOST_RS_ALPHABLENDENABLE), 1u);
}

// Each blend mode's states, applied after a word of mode 0 and after one of
// mode 4 (so that what a mode leaves alone shows).
TEST_F(ModeWordDeviceTest, BlendModesSetTheirStates) {
    constexpr uint32_t T = HOST_TA_TEXTURE, D = HOST_TA_DIFFUSE, R = HOST_TA_ALPHAREPLICATE;
    struct Case {
        uint32_t mode;
        uint32_t blend, op, source, dest, fog, arg1, arg2, colourWrite;
    };
    GFX_SetFog(16, 32, 48, 100, 1000);
    const uint32_t fog = 0x102030;
    const Case cases[] = {
        // Mode 0 only switches blending off: mode 4's factors stay.
        {0, 0, HOST_BLENDOP_ADD, HOST_BLEND_DESTCOLOR, HOST_BLEND_SRCCOLOR, fog, T, D, 15},
        {1, 1, HOST_BLENDOP_ADD, HOST_BLEND_SRCALPHA, HOST_BLEND_INVSRCALPHA, fog, T, D, 15},
        {2, 1, HOST_BLENDOP_ADD, HOST_BLEND_SRCALPHA, HOST_BLEND_ONE, 0, T, D, 15},
        {3, 1, HOST_BLENDOP_REVSUBTRACT, HOST_BLEND_SRCALPHA, HOST_BLEND_ONE, 0, T, D, 15},
        {4, 1, HOST_BLENDOP_ADD, HOST_BLEND_DESTCOLOR, HOST_BLEND_SRCCOLOR, 0x808080, T | R, D | R, 15},
        {6, 1, HOST_BLENDOP_ADD, HOST_BLEND_ZERO, HOST_BLEND_ONE, 0x808080, T | R, D | R, 15},
        {7, 1, HOST_BLENDOP_ADD, HOST_BLEND_DESTALPHA, HOST_BLEND_INVDESTALPHA, fog, T, D, 15},
        {8, 1, HOST_BLENDOP_ADD, HOST_BLEND_DESTALPHA, HOST_BLEND_ONE, 0, T, D, 15},
        {9, 1, HOST_BLENDOP_ADD, HOST_BLEND_ONE, HOST_BLEND_ZERO, 0x808080, T | R, D | R, 8},
        {10, 1, HOST_BLENDOP_ADD, HOST_BLEND_DESTCOLOR, HOST_BLEND_ZERO, fog, T | R, D | R, 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode);
        GFX_ApplyModeWord(4u << 13);  // mode 4 first: the grey fog and replicated alpha
        GFX_ApplyModeWord(c.mode << 13);
        EXPECT_EQ(State(HOST_RS_ALPHABLENDENABLE), c.blend);
        EXPECT_EQ(State(HOST_RS_BLENDOP), c.op);
        EXPECT_EQ(State(HOST_RS_SRCBLEND), c.source);
        EXPECT_EQ(State(HOST_RS_DESTBLEND), c.dest);
        EXPECT_EQ(State(HOST_RS_FOGCOLOR), c.fog);
        EXPECT_EQ(Stage(HOST_TSS_COLORARG1), c.arg1);
        EXPECT_EQ(Stage(HOST_TSS_COLORARG2), c.arg2);
        EXPECT_EQ(State(HOST_RS_COLORWRITEENABLE), c.colourWrite);
        // Mode 9 also turns the alpha test off.
        EXPECT_EQ(State(HOST_RS_ALPHATESTENABLE), c.mode == 9 ? 0u : 1u);
    }
}

TEST_F(ModeWordDeviceTest, StencilFogReferenceAndFillBits) {
    GFX_ApplyModeWord(0xE0100800u);
    EXPECT_EQ(State(HOST_RS_STENCILPASS), uint32_t(HOST_STENCILOP_REPLACE));
    EXPECT_EQ(State(HOST_RS_STENCILFUNC), uint32_t(HOST_CMP_EQUAL));
    EXPECT_EQ(Stage(HOST_TSS_ALPHAARG1), uint32_t(HOST_TA_DIFFUSE));
    EXPECT_EQ(Stage(HOST_TSS_ALPHAOP), uint32_t(HOST_TOP_ADD));
    EXPECT_EQ(State(HOST_RS_FOGENABLE), 0u);
    EXPECT_EQ(State(HOST_RS_ALPHAREF), 16u);
    EXPECT_EQ(State(HOST_RS_FILLMODE), 2u);
    GFX_ApplyModeWord(0);
    EXPECT_EQ(State(HOST_RS_STENCILPASS), uint32_t(HOST_STENCILOP_KEEP));
    EXPECT_EQ(State(HOST_RS_STENCILFUNC), uint32_t(HOST_CMP_ALWAYS));
    EXPECT_EQ(Stage(HOST_TSS_ALPHAARG1), uint32_t(HOST_TA_TEXTURE));
    EXPECT_EQ(Stage(HOST_TSS_ALPHAOP), uint32_t(HOST_TOP_MODULATE2X));
    EXPECT_EQ(State(HOST_RS_FOGENABLE), 1u);
    EXPECT_EQ(State(HOST_RS_ALPHAREF), 1u);
    EXPECT_EQ(State(HOST_RS_FILLMODE), 3u);
}

// Wrap axes follow the texture: its format flags ask for them, a size that
// is not a power of two clamps whatever the word says.
TEST_F(ModeWordDeviceTest, TexturesWrapAsTheirSlotAllows) {
    struct Case {
        uint32_t width, height, formatFlags, wordBits;
        uint32_t u, v;
    };
    const Case cases[] = {
        {100, 100, 3, 0, HOST_TADDRESS_CLAMP, HOST_TADDRESS_CLAMP},
        {128, 128, 3, 0, HOST_TADDRESS_WRAP, HOST_TADDRESS_WRAP},
        {128, 64, 2, 0, HOST_TADDRESS_CLAMP, HOST_TADDRESS_WRAP},
        {100, 64, 0, MW_WRAP_U | MW_WRAP_V, HOST_TADDRESS_CLAMP, HOST_TADDRESS_CLAMP},
        {64, 64, 0, MW_WRAP_U, HOST_TADDRESS_WRAP, HOST_TADDRESS_CLAMP},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " flags " << c.formatFlags);
        const int32_t slot = GFX_AllocTextureSlot();
        GFX_CreateSlotTexture(slot, c.width, c.height, HOST_FMT_A8R8G8B8, 0, c.formatFlags, false);
        GFX_InvalidateModeWord();
        m_port.System().ClearLog();
        GFX_ApplyModeWord(uint32_t(slot) | c.wordBits);
        uint32_t u = 0, v = 0;
        for (const std::string& line : m_port.System().log) {
            unsigned sampler, state, value;
            if (sscanf(line.c_str(), "SetSamplerState %u %u %u", &sampler, &state, &value) == 3 && sampler == 0) {
                if (state == HOST_SAMP_ADDRESSU) u = value;
                if (state == HOST_SAMP_ADDRESSV) v = value;
            }
        }
        // The cache sends only changes: nothing sent means it was clamped.
        EXPECT_EQ(u ? u : uint32_t(HOST_TADDRESS_CLAMP), c.u);
        EXPECT_EQ(v ? v : uint32_t(HOST_TADDRESS_CLAMP), c.v);
        GFX_ApplyModeWord(0);
        GFX_FreeTextureSlot(slot, false);
    }
}

// The slot bits reach 2047: slots past the table bind slot 0's texture, as
// a slot without a texture does.
TEST_F(ModeWordDeviceTest, SlotsPastTheTableBindSlotZero) {
    GFX_ApplyModeWord(0);
    const std::vector<std::string> before = LogLines(m_port.System(), "SetTexture 0 ");
    for (uint32_t slot : {1500u, 2047u, 1100u}) {
        GFX_InvalidateModeWord();
        m_port.System().ClearLog();
        GFX_ApplyModeWord(slot);
        GFX_InvalidateModeWord();
        GFX_ApplyModeWord(0);
        // Slot 0 again changes no texture: the same one is bound.
        EXPECT_EQ(LogLines(m_port.System(), "SetTexture 0 ").size(), 0u) << slot;
    }
}

TEST_F(ModeWordDeviceTest, LimitsCutWhatTheWordsAsk) {
    GFX_ApplyModeWord(1u << 13);
    GFX_SetColorWriteLimit(8);
    EXPECT_EQ(State(HOST_RS_COLORWRITEENABLE), 8u);  // alpha only
    GFX_SetColorWriteLimit(15);
    EXPECT_EQ(State(HOST_RS_COLORWRITEENABLE), 15u);  // back without a new word
    GFX_SetAlphaTestLimit(0);
    EXPECT_EQ(State(HOST_RS_ALPHATESTENABLE), 0u);
    GFX_SetAlphaTestLimit(1);
    EXPECT_EQ(State(HOST_RS_ALPHATESTENABLE), 1u);
    GFX_ApplyModeWord(MW_NO_ALPHA_TEST);
    GFX_SetAlphaTestLimit(1);
    EXPECT_EQ(State(HOST_RS_ALPHATESTENABLE), 0u);  // the word asks for none
}

}  // namespace
