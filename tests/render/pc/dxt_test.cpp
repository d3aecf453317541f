#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/host/gfx_device.h"
#include "render/pc/dxt.h"

namespace {

// A DXT1 block: endpoints c0, c1 and the sixteen 2-bit indices, texel 0 in
// the lowest bits.
std::vector<uint8_t> Dxt1Block(uint16_t c0, uint16_t c1, uint32_t indices) {
    return {uint8_t(c0),           uint8_t(c0 >> 8),       uint8_t(c1),           uint8_t(c1 >> 8), uint8_t(indices),
            uint8_t(indices >> 8), uint8_t(indices >> 16), uint8_t(indices >> 24)};
}

uint32_t Texel32(const std::vector<uint8_t>& picture, uint32_t pitch, uint32_t x, uint32_t y) {
    uint32_t texel;
    memcpy(&texel, picture.data() + y * pitch + x * 4, 4);
    return texel;
}

uint16_t Texel16(const std::vector<uint8_t>& picture, uint32_t pitch, uint32_t x, uint32_t y) {
    uint16_t texel;
    memcpy(&texel, picture.data() + y * pitch + x * 2, 2);
    return texel;
}

TEST(DxtTest, PalettesExpandByShifting) {
    struct Case {
        uint32_t format;
        uint16_t c0, c1;
        bool opaque;
        uint32_t palette[4];
    };
    const Case cases[] = {
        // White widens to 0xF8, 0xFC, 0xF8, not to 0xFF.
        {HOST_FMT_A8R8G8B8, 0xFFFF, 0x0000, true, {0xFFF8FCF8, 0xFF000000, 0xFFA5A8A5, 0xFF535453}},
        // Three colours and transparent black when c0 <= c1.
        {HOST_FMT_A8R8G8B8, 0x0000, 0xFFFF, true, {0xFF000000, 0xFFF8FCF8, 0xFF7C7E7C, 0x00000000}},
        {HOST_FMT_A1R5G5B5, 0x001F, 0xF800, true, {0x801F, 0xFC00, 0xBC0F, 0x0000}},
        // DXT3 and DXT5 colours are four colours with alpha left to the alpha part.
        {HOST_FMT_A8R8G8B8, 0x0000, 0xFFFF, false, {0x00000000, 0x00F8FCF8, 0x00535453, 0x00A5A8A5}},
        {HOST_FMT_R5G6B5, 0xF800, 0x07E0, true, {0xF800, 0x07E0, 0xAAA0, 0x5540}},
        {HOST_FMT_A4R4G4B4, 0xFFFF, 0x0000, true, {0xFFFF, 0xF000, 0xFAAA, 0xF555}},
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> block = Dxt1Block(c.c0, c.c1, 0);
        uint32_t palette[4];
        DXT_ColourPalette(block.data(), c.format, c.opaque, palette);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(palette[i], c.palette[i])
                << "format " << c.format << " c0 " << std::hex << c.c0 << " entry " << i;
    }
}

TEST(DxtTest, AlphaPalettes) {
    struct Case {
        uint8_t a0, a1;
        uint8_t alphas[8];
    };
    const Case cases[] = {
        {255, 0, {255, 0, 219, 182, 146, 109, 73, 36}},
        {0, 255, {0, 255, 51, 102, 153, 204, 0, 255}},
        {40, 40, {40, 40, 40, 40, 40, 40, 0, 255}},
    };
    for (const Case& c : cases) {
        const uint8_t block[8] = {c.a0, c.a1};
        uint8_t alphas[8];
        DXT_AlphaPalette(block, alphas);
        for (int i = 0; i < 8; ++i) EXPECT_EQ(alphas[i], c.alphas[i]) << int(c.a0) << " " << int(c.a1) << " " << i;
    }
}

TEST(DxtTest, AlphaPartsInEveryFormat) {
    // DXT3: texel 0 has alpha nibble 8, texel 1 nibble 15; colours black.
    std::vector<uint8_t> dxt3(16, 0);
    dxt3[0] = 0xF8;
    // DXT5: a0 255, a1 0, texel 0 index 2 (219), texel 1 index 0 (255).
    std::vector<uint8_t> dxt5(16, 0);
    dxt5[0] = 255;
    dxt5[2] = 2;
    struct Case {
        uint32_t fourCC;
        const std::vector<uint8_t>* block;
        uint32_t format;
        uint32_t texel0, texel1;
    };
    const Case cases[] = {
        {HOST_FMT_DXT3, &dxt3, HOST_FMT_A8R8G8B8, 0x80000000, 0xF0000000},
        {HOST_FMT_DXT2, &dxt3, HOST_FMT_A1R5G5B5, 0x8000, 0x8000},
        {HOST_FMT_DXT3, &dxt3, HOST_FMT_A4R4G4B4, 0x8000, 0xF000},
        {HOST_FMT_DXT3, &dxt3, HOST_FMT_R5G6B5, 0, 0},
        {HOST_FMT_DXT5, &dxt5, HOST_FMT_A8R8G8B8, 0xDB000000, 0xFF000000},
        {HOST_FMT_DXT4, &dxt5, HOST_FMT_A1R5G5B5, 0x8000, 0x8000},
        {HOST_FMT_DXT5, &dxt5, HOST_FMT_A4R4G4B4, 0xD000, 0xF000},
    };
    for (const Case& c : cases) {
        const uint32_t bytes = c.format == HOST_FMT_A8R8G8B8 ? 4 : 2;
        std::vector<uint8_t> picture(16 * bytes, 0xEE);
        DXT_DecodeBlocks(c.block->data(), 0, 16, 4, 4, c.format, picture.data(), 4 * bytes, c.fourCC);
        uint32_t texel0 = 0, texel1 = 0;
        memcpy(&texel0, picture.data(), bytes);
        memcpy(&texel1, picture.data() + bytes, bytes);
        EXPECT_EQ(texel0, c.texel0) << c.format << " " << std::hex << c.fourCC;
        EXPECT_EQ(texel1, c.texel1) << c.format << " " << std::hex << c.fourCC;
    }
}

TEST(DxtTest, TransparentTexelOfAThreeColourBlock) {
    const std::vector<uint8_t> block = Dxt1Block(0x0000, 0x001F, 0xFFFFFFFF);
    std::vector<uint8_t> wide(64, 0xEE);
    DXT_DecodeBlocks(block.data(), 0, 8, 4, 4, HOST_FMT_A8R8G8B8, wide.data(), 16, HOST_FMT_DXT1);
    EXPECT_EQ(Texel32(wide, 16, 3, 3), 0u);
    std::vector<uint8_t> narrow(32, 0xEE);
    DXT_DecodeBlocks(block.data(), 0, 8, 4, 4, HOST_FMT_A1R5G5B5, narrow.data(), 8, HOST_FMT_DXT1);
    EXPECT_EQ(Texel16(narrow, 8, 2, 1), 0u);
    // Other destination formats write nothing.
    std::vector<uint8_t> untouched(64, 0xEE);
    DXT_DecodeBlocks(block.data(), 0, 8, 4, 4, HOST_FMT_X8R8G8B8, untouched.data(), 16, HOST_FMT_DXT1);
    EXPECT_EQ(untouched, std::vector<uint8_t>(64, 0xEE));
}

// Each block's colour in the image: block b has c0 = c1 = b + 1 (blue), so
// every texel of a block reads the block's number.
std::vector<uint8_t> NumberedBlocks(uint32_t count) {
    std::vector<uint8_t> image;
    for (uint32_t b = 0; b < count; ++b) {
        const std::vector<uint8_t> block = Dxt1Block(uint16_t(b + 1), uint16_t(b + 1), 0);
        image.insert(image.end(), block.begin(), block.end());
    }
    return image;
}

// Blocks land at their own place through the pitch for any width, and
// texels outside the image (or its rows' padding) are never written.
TEST(DxtTest, BlocksGoToTheirOwnPlaceForAnyWidth) {
    struct Case {
        uint32_t width, height, pitch;
        uint32_t firstByte, byteCount;
    };
    const Case cases[] = {
        {12, 8, 12 * 4 + 8, 0, 6 * 8},  // three blocks per row, padded rows
        {12, 8, 12 * 4, 4 * 8, 2 * 8},  // a range: blocks 4 and 5 only
        {6, 6, 6 * 4, 0, 4 * 8},        // partial blocks at the right and the bottom
        {2, 2, 2 * 4, 0, 8},            // smaller than a block
    };
    for (const Case& c : cases) {
        const uint32_t blocksPerRow = (c.width + 3) / 4;
        const uint32_t blockRows = (c.height + 3) / 4;
        const std::vector<uint8_t> image = NumberedBlocks(blocksPerRow * blockRows);
        std::vector<uint8_t> picture(c.pitch * c.height + 16, 0xEE);
        DXT_DecodeBlocks(image.data(), c.firstByte, c.byteCount, c.width, c.height, HOST_FMT_A8R8G8B8, picture.data(),
                         c.pitch, HOST_FMT_DXT1);
        for (uint32_t y = 0; y < c.height; ++y) {
            for (uint32_t x = 0; x < c.width; ++x) {
                const uint32_t block = y / 4 * blocksPerRow + x / 4;
                const bool inRange = block >= c.firstByte / 8 && block < (c.firstByte + c.byteCount) / 8;
                const uint32_t expected = inRange ? 0xFF000000u | ((block + 1) << 3) : 0xEEEEEEEEu;
                ASSERT_EQ(Texel32(picture, c.pitch, x, y), expected) << c.width << " at " << x << "," << y;
            }
            for (uint32_t pad = c.width * 4; pad < c.pitch; ++pad)
                ASSERT_EQ(picture[y * c.pitch + pad], 0xEE) << c.width << " row " << y;
        }
        for (size_t tail = size_t(c.pitch) * c.height; tail < picture.size(); ++tail)
            ASSERT_EQ(picture[tail], 0xEE) << c.width;
    }
}

}  // namespace
