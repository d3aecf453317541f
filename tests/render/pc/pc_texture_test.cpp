// Textures of the renderer made from texture blocks, on the recording device.

#include "render/pc/pc_texture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/memory/allocator.h"
#include "platform/pc/fatal_error.h"
#include "render/pc/device_texture.h"
#include "render/pc/render_device.h"
#include "render/pc/texture_block.h"
#include "tests/render/recorded_manager.h"
#include "tools/render/texture_writer.h"

namespace {

// The block in the global allocator, as the renderer takes it.
void* Allocated(const std::vector<uint8_t>& bytes, uint32_t* length) {
    *length = uint32_t(bytes.size());
    // The tests hand this memory to CreatePCTexture and do not free it afterwards.
    void* block = MEM_Alloc(*length);
    memcpy(block, bytes.data(), bytes.size());
    return block;
}

// The base fixture has to bring the device up first, since the renderer is created on it. Each
// test then gets its own renderer.
class TextureTest : public ReadyDeviceTest {
protected:
    void SetUp() override {
        ReadyDeviceTest::SetUp();
        m_renderer = PCRenderDevice::Create(nullptr, 64, 64, false);
        ASSERT_NE(m_renderer, nullptr);
    }
    void TearDown() override { m_renderer->Release(); }

    // Turns a description into a block and the block into a texture. The caller releases the
    // texture.
    PCTexture* Make(const TextureDesc& desc) {
        uint32_t length;
        void* block = Allocated(TEXKIT_Block(desc), &length);
        return m_renderer->CreatePCTexture(block, length);
    }

    PCRenderDevice* m_renderer = nullptr;
};

TEST_F(TextureTest, BlocksBecomeTexturesOfTheirSizeFormatAndAxes) {
    struct Case {
        const char* what;
        uint32_t format;
        uint16_t width, height;
        uint8_t levels;
        uint16_t flags;
        uint32_t texelBytes;  // by the size rule, worked out by hand
        // The low three bits of the flags: 0x1F gives 7, and 0x102 gives 2 while GetFlags still
        // returns all of 0x102.
        uint32_t wrapBits;
        TextureFormatClass formatClass;
    };
    const Case cases[] = {
        {"1 by 1, one level", HOST_FMT_A8R8G8B8, 1, 1, 1, 0, 4, 0, TEXCLASS_32_ALPHA},
        {"DXT1 of 2 by 2: one whole block", HOST_FMT_DXT1, 2, 2, 1, 3, 8, 3, TEXCLASS_DXT1},
        // 65536 + 16384 + 4096 + 1024 + 256 + 64 + 16 + 16 + 16.
        {"DXT5 of 256 by 256, nine levels", HOST_FMT_DXT5, 256, 256, 9, 7, 87408, 7, TEXCLASS_DXT_ALPHA},
        {"16-bit 8 by 2, four levels: 32 + 8 + 4 + 2", HOST_FMT_R5G6B5, 8, 2, 4, 0x1F, 46, 7, TEXCLASS_16},
        {"A4R4G4B4 keeps flags beyond the axes", HOST_FMT_A4R4G4B4, 4, 4, 1, 0x102, 32, 2, TEXCLASS_16_ALPHA},
        {"A8: one byte a texel", HOST_FMT_A8, 4, 4, 3, 1, 16 + 4 + 1, 1, TEXCLASS_OTHER},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TextureDesc desc;
        desc.format = c.format;
        desc.width = c.width;
        desc.height = c.height;
        desc.levels = c.levels;
        desc.flags = c.flags;
        // The texel data has exactly the expected length, because a block that is even one byte
        // short ends the program.
        for (uint32_t i = 0; i < c.texelBytes; ++i) desc.texels.push_back(uint8_t(i * 7 + 1));
        PCTexture* texture = Make(desc);
        EXPECT_EQ(texture->GetWidth(), c.width);
        EXPECT_EQ(texture->GetHeight(), c.height);
        EXPECT_EQ(texture->GetFlags(), c.flags);
        EXPECT_EQ(texture->GetWrapBits(), c.wrapBits);
        EXPECT_EQ(texture->GetFormatClass(), c.formatClass);
        EXPECT_EQ(texture->GetDeviceTexture()->TotalSize(), c.texelBytes);
        // The reported size counts the object as well as its texels: the 2 by 2 DXT1 texture gives
        // 8 + sizeof(PCTexture).
        EXPECT_EQ(texture->GetSize(), c.texelBytes + sizeof(PCTexture));
        texture->Release();
    }
}

TEST_F(TextureTest, ASingleTexelReadsBackUnchangedAndTheAxesReachTheSampler) {
    TextureDesc desc;
    desc.flags = kTextureWrapU | kTextureWrapV;
    desc.texels = {0x11, 0x22, 0x33, 0x44};
    PCTexture* texture = Make(desc);
    const std::vector<RecordLevel>& levels = *RECORD_GetTextureLevels(texture->GetDeviceTexture()->GetTexture());
    ASSERT_EQ(levels.size(), 1u);
    EXPECT_EQ(std::vector<uint8_t>(levels[0].bytes.begin(), levels[0].bytes.begin() + 4), desc.texels);
    // Forgets the calls made while creating the texture, so that the lines below come from the
    // binding alone.
    System().ClearLog();
    m_renderer->BindTexture(3, texture);
    // U and V repeat, W clamps; no texture repeats all three.
    EXPECT_EQ(Lines("SetSamplerState 3 1 "), std::vector<std::string>{"SetSamplerState 3 1 1"});
    // The numbers are the sampler, the state and the value: on sampler 3, state 2 (the V axis) is
    // set to 1 (repeat).
    EXPECT_EQ(Lines("SetSamplerState 3 2 "), std::vector<std::string>{"SetSamplerState 3 2 1"});
    EXPECT_TRUE(Lines("SetSamplerState 3 3 1").empty());
    System().ClearLog();
    m_renderer->BindTexture(3, nullptr);
    EXPECT_EQ(Lines("SetSamplerState 3 3 "), std::vector<std::string>{"SetSamplerState 3 3 1"});
    texture->Release();
}

TEST_F(TextureTest, TheBuiltInTexturesAreWhiteTransparentBlackAndTheFlatNormal) {
    // In memory order, which for A8R8G8B8 on a little-endian machine is blue, green, red, alpha.
    // The third entry is then full blue with the rest at 0x80, a normal pointing straight along z.
    const uint8_t expected[3][4] = {{0xFF, 0xFF, 0xFF, 0xFF}, {0, 0, 0, 0}, {0xFF, 0x80, 0x80, 0x80}};
    for (uint32_t i = 0; i < 3; ++i) {
        const PCTexture* texture = m_renderer->GetBuiltinTexture(i);
        const RecordLevel& level = RECORD_GetTextureLevels(texture->GetDeviceTexture()->GetTexture())->at(0);
        EXPECT_EQ(std::vector<uint8_t>(level.bytes.begin(), level.bytes.begin() + 4),
                  std::vector<uint8_t>(expected[i], expected[i] + 4))
            << i;
        EXPECT_EQ(texture->GetWrapBits(), 0u) << i;
    }
}

// DrawScreenPrimitive only queues the triangle; the texture is bound in RenderView. The texture is
// released between the two, so its deletion has to wait for EndFrame or the queued draw would
// refer to a deleted texture.
TEST_F(TextureTest, ATextureReleasedInAFrameDrawsTillTheFrameEnds) {
    TextureDesc desc;
    desc.texels = {1, 2, 3, 4};
    PCTexture* texture = Make(desc);
    // The id is read while the test still holds its reference; after the release the pointer may
    // no longer be used.
    const uint32_t id = RECORD_GetId(texture->GetDeviceTexture()->GetTexture());
    // Taken after the texture was made, so the count includes it and must fall by one when the
    // frame ends.
    const int32_t live = System().device->liveTextures;
    ASSERT_TRUE(m_renderer->BeginFrame(1.0f / 30.0f));
    RenderViewDesc view;
    RENDER_InitViewDesc(&view);
    view.clearMode = 0;
    m_renderer->BeginView(view);
    const RenderVertexA triangle[3] = {
        {0, 0, 0.5f, 0xFFFFFFFF, 0, 0}, {1, 0, 0.5f, 0xFFFFFFFF, 1, 0}, {0, 1, 0.5f, 0xFFFFFFFF, 0, 1}};
    m_renderer->DrawScreenPrimitive(texture, triangle, 1, 0, 0.0f);
    texture->Release();
    System().ClearLog();
    m_renderer->RenderView();
    EXPECT_EQ(Lines("SetTexture 0 #" + std::to_string(id)).size(), 1u);
    // Rendering the view is not enough to free it; another view of the same frame could still draw
    // with it.
    EXPECT_EQ(System().device->liveTextures, live);
    m_renderer->EndFrame();
    EXPECT_EQ(System().device->liveTextures, live - 1);
}

using TextureDeathTest = TextureTest;

TEST_F(TextureDeathTest, ADamagedBlockEndsTheProgram) {
    struct Case {
        const char* what;
        std::vector<uint8_t> (*make)();
    };
    // Static, so that the rows' lambdas can use it without a capture, which a function pointer
    // would not allow.
    static const auto good = [] {
        TextureDesc desc;
        desc.width = desc.height = 2;
        desc.levels = 2;
        // Two levels at four bytes a texel: 2 x 2 x 4 = 16 bytes, then 1 x 1 x 4 = 4.
        desc.texels.assign(16 + 4, 0x5A);
        return desc;
    };
    const Case cases[] = {
        {"a wrong magic",
         [] {
             std::vector<uint8_t> block = TEXKIT_Block(good());
             block[3] = '8';
             return block;
         }},
        {"shorter than its header",
         [] {
             std::vector<uint8_t> block = TEXKIT_Block(good());
             // Cuts inside the header, which reaches at least to byte 21, the level count that a
             // later row patches.
             block.resize(20);
             return block;
         }},
        {"a byte short of its last level",
         [] {
             std::vector<uint8_t> block = TEXKIT_Block(good());
             // The header still promises 20 bytes of texels while 19 are left.
             block.pop_back();
             return block;
         }},
        {"an unknown texel format",
         [] {
             TextureDesc desc = good();
             desc.format = 99;
             return TEXKIT_Block(desc);
         }},
        {"more levels than 2 by 2 can have",
         [] {
             TextureDesc desc = good();
             desc.levels = 3;
             // A 2 by 2 texture halves once to 1 by 1, so two levels are the most. The third level
             // gets its own 4 bytes here, so that the level count is at fault and not the length.
             desc.texels.assign(16 + 4 + 4, 0);
             return TEXKIT_Block(desc);
         }},
        {"255 levels more than 2 by 2 can have",
         [] {
             std::vector<uint8_t> block = TEXKIT_Block(good());
             // Patched in the finished block, whose texel data stays at 20 bytes.
             block[21] = 255;
             return block;
         }},
        {"a width of 0",
         [] {
             TextureDesc desc = good();
             desc.width = 0;
             return TEXKIT_Block(desc);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The statement runs in a child process, so the exit leaves this process and its renderer
        // as they were for the next row. Each row must end with the same exit code and message.
        EXPECT_EXIT(
            {
                uint32_t length;
                void* block = Allocated(c.make(), &length);
                m_renderer->CreatePCTexture(block, length);
            },
            testing::ExitedWithCode(PC_FATAL_EXIT_CODE), "Corrupt texture data passed into PCTexture constructor!");
    }
}

}  // namespace
