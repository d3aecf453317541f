/*
 * Decodes compressed blocks on the CPU in two stages. DXT_DecodeBlocks turns a byte range into
 * block numbers, finds each block's place in the picture and hands its parts to the block
 * decoders. GetLayout supplies the destination's shifts and widths and is also the format check,
 * so an unknown format stops each decoder before it writes. The colour part must run before an
 * alpha part, because it overwrites whole texels while the alpha parts only OR bits into them.
 * Nothing is kept between calls.
 */
#include "render/pc/dxt.h"

#include <cstring>

#include "platform/host/gfx_device.h"

namespace {

// Where a destination format keeps its channels.
struct Layout {
    uint32_t texelBytes;
    uint32_t redShift, greenShift, blueShift;
    uint32_t redBits, greenBits, blueBits;
    // Zero where the format has no alpha. WithAlpha also chooses its case by this value, so a new
    // format needs a case there.
    uint32_t alphaMask;
};

bool GetLayout(uint32_t format, Layout* layout) {
    switch (format) {
        case HOST_FMT_A8R8G8B8:
            *layout = Layout{4, 16, 8, 0, 8, 8, 8, 0xFF000000u};
            return true;
        case HOST_FMT_R5G6B5:
            *layout = Layout{2, 11, 5, 0, 5, 6, 5, 0};
            return true;
        case HOST_FMT_A1R5G5B5:
            *layout = Layout{2, 10, 5, 0, 5, 5, 5, 0x8000};
            return true;
        case HOST_FMT_A4R4G4B4:
            *layout = Layout{2, 8, 4, 0, 4, 4, 4, 0xF000};
            return true;
        default:
            return false;
    }
}

// A 5- or 6-bit endpoint channel in a channel of `bits`: shifted up to the
// top of a wider one, cut to the top bits of a narrower one.
uint32_t Widen(uint32_t value, uint32_t from, uint32_t bits) {
    // For example 31 of 5 bits becomes 248 in 8 bits, and 63 of 6 bits becomes 15 in 4 bits.
    return bits >= from ? value << (bits - from) : value >> (from - bits);
}

uint32_t ReadTexel(const uint8_t* at, uint32_t bytes) {
    uint32_t texel = 0;
    // Copying bytes puts no alignment demand on the destination; for two-byte texels the rest of
    // the value stays zero.
    memcpy(&texel, at, bytes);
    return texel;
}

void WriteTexel(uint8_t* at, uint32_t bytes, uint32_t texel) {
    memcpy(at, &texel, bytes);
}

uint16_t Read16(const uint8_t* at) {
    return uint16_t(at[0] | at[1] << 8);
}

// Adds an alpha of `bits` significant bits (its top ones count) to the texel.
uint32_t WithAlpha(uint32_t texel, uint32_t alpha8, const Layout& layout) {
    // OR is enough only because the colour part left the alpha bits clear. An alpha of 0x90 sets
    // the single bit of 1555 and gives 9 in 4444; below 128 the single bit stays clear.
    switch (layout.alphaMask) {
        case 0xFF000000u:
            return texel | alpha8 << 24;
        case 0x8000:
            return texel | (alpha8 >> 7) << 15;
        case 0xF000:
            return texel | (alpha8 >> 4) << 12;
        default:
            return texel;
    }
}

}  // namespace

void DXT_ColourPalette(const uint8_t* block, uint32_t destFormat, bool opaqueMode, uint32_t palette[4]) {
    Layout layout;
    if (!GetLayout(destFormat, &layout)) {
        // The caller gets a defined palette even for a format that cannot be written.
        memset(palette, 0, 4 * sizeof palette[0]);
        return;
    }
    const uint16_t c[2] = {Read16(block), Read16(block + 2)};
    uint32_t channels[4][3];
    for (int i = 0; i < 2; ++i) {
        channels[i][0] = Widen(c[i] >> 11, 5, layout.redBits);
        channels[i][1] = Widen((c[i] >> 5) & 0x3F, 6, layout.greenBits);
        channels[i][2] = Widen(c[i] & 0x1F, 5, layout.blueBits);
    }
    // The raw 16-bit endpoints are compared, not the widened channels, since cutting to fewer bits
    // could make different endpoints equal.
    const bool fourColours = !opaqueMode || c[0] > c[1];
    for (int k = 0; k < 3; ++k) {
        if (fourColours) {
            // Mixed after widening, in destination precision: red 248 and 0 give 165 and 83.
            channels[2][k] = (2 * channels[0][k] + channels[1][k] + 1) / 3;
            channels[3][k] = (channels[0][k] + 2 * channels[1][k] + 1) / 3;
        } else {
            channels[2][k] = (channels[0][k] + channels[1][k]) / 2;
            channels[3][k] = 0;
        }
    }
    // Without opaqueMode the alpha bits stay zero for the alpha part to fill.
    const uint32_t alpha = opaqueMode ? layout.alphaMask : 0;
    for (int i = 0; i < 4; ++i) {
        palette[i] = channels[i][0] << layout.redShift | channels[i][1] << layout.greenShift |
                     channels[i][2] << layout.blueShift | alpha;
    }
    // Three-colour mode: the fourth entry is transparent black.
    if (!fourColours) palette[3] = 0;
}

void DXT_AlphaPalette(const uint8_t* block, uint8_t alphas[8]) {
    const uint32_t a0 = block[0];
    const uint32_t a1 = block[1];
    alphas[0] = uint8_t(a0);
    alphas[1] = uint8_t(a1);
    // The order of the endpoints picks the mode. 255 then 0 gives six steps between, the first
    // 219; 0 then 255 gives four, the first 51, plus fixed 0 and 255. Equal endpoints take the
    // second mode.
    if (a0 > a1) {
        for (uint32_t k = 1; k <= 6; ++k) alphas[1 + k] = uint8_t(((7 - k) * a0 + k * a1 + 3) / 7);
    } else {
        for (uint32_t k = 1; k <= 4; ++k) alphas[1 + k] = uint8_t(((5 - k) * a0 + k * a1 + 2) / 5);
        alphas[6] = 0;
        alphas[7] = 255;
    }
}

void DXT_DecodeColourBlock(const uint8_t* block, uint32_t destFormat, uint8_t* destination, uint32_t pitch,
                           uint32_t width, uint32_t height, bool opaqueMode) {
    Layout layout;
    if (!GetLayout(destFormat, &layout)) return;
    uint32_t palette[4];
    DXT_ColourPalette(block, destFormat, opaqueMode, palette);
    // Two bits a texel, row by row from the lowest bit: x 1, y 2 is read at bit 18.
    const uint32_t indices =
        uint32_t(block[4]) | uint32_t(block[5]) << 8 | uint32_t(block[6]) << 16 | uint32_t(block[7]) << 24;
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            WriteTexel(destination + y * pitch + x * layout.texelBytes, layout.texelBytes,
                       palette[(indices >> (2 * (y * 4 + x))) & 3]);
}

void DXT_DecodeExplicitAlphaBlock(const uint8_t* block, uint32_t destFormat, uint8_t* destination, uint32_t pitch,
                                  uint32_t width, uint32_t height) {
    Layout layout;
    if (!GetLayout(destFormat, &layout)) return;
    uint64_t bits;
    memcpy(&bits, block, 8);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            // The four bits become the high half of the 8-bit alpha WithAlpha expects, so 15 is
            // passed as 240.
            const uint32_t alpha4 = uint32_t(bits >> (4 * (y * 4 + x))) & 0xF;
            uint8_t* at = destination + y * pitch + x * layout.texelBytes;
            WriteTexel(at, layout.texelBytes, WithAlpha(ReadTexel(at, layout.texelBytes), alpha4 << 4, layout));
        }
    }
}

void DXT_DecodeInterpolatedAlphaBlock(const uint8_t* block, uint32_t destFormat, uint8_t* destination, uint32_t pitch,
                                      uint32_t width, uint32_t height) {
    Layout layout;
    if (!GetLayout(destFormat, &layout)) return;
    uint8_t alphas[8];
    DXT_AlphaPalette(block, alphas);
    uint64_t bits = 0;
    // Six bytes of 3-bit indices follow the two endpoints; the last texel's shift is 45, inside
    // the 48 bits loaded.
    memcpy(&bits, block + 2, 6);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            const uint32_t index = uint32_t(bits >> (3 * (y * 4 + x))) & 7;
            uint8_t* at = destination + y * pitch + x * layout.texelBytes;
            WriteTexel(at, layout.texelBytes, WithAlpha(ReadTexel(at, layout.texelBytes), alphas[index], layout));
        }
    }
}

void DXT_DecodeBlocks(const uint8_t* image, uint32_t firstByte, uint32_t byteCount, uint32_t imageWidth,
                      uint32_t imageHeight, uint32_t destFormat, uint8_t* destination, uint32_t pitch,
                      uint32_t fourCC) {
    Layout layout;
    // An empty range must leave here, as the last byte's position is found by subtracting one.
    if (byteCount == 0 || !GetLayout(destFormat, &layout) || !HOST_IsDxtFormat(fourCC)) return;
    const bool dxt1 = fourCC == HOST_FMT_DXT1;
    const bool explicitAlpha = fourCC == HOST_FMT_DXT2 || fourCC == HOST_FMT_DXT3;
    const uint32_t blockBytes = dxt1 ? 8 : 16;
    const uint32_t blocksPerRow = (imageWidth + 3) / 4;
    const uint32_t blockRows = (imageHeight + 3) / 4;
    const uint32_t blockCount = blocksPerRow * blockRows;
    // A range that cuts into a block decodes the whole block: bytes 12 to 19 of a DXT1 image touch
    // blocks 1 and 2.
    const uint32_t first = firstByte / blockBytes;
    uint32_t last = (firstByte + byteCount - 1) / blockBytes;
    // With no blocks at all this wraps to the largest value, and the loop's second condition then
    // ends it at once.
    if (last >= blockCount) last = blockCount - 1;
    for (uint32_t index = first; index <= last && index < blockCount; ++index) {
        const uint32_t column = index % blocksPerRow;
        const uint32_t row = index / blocksPerRow;
        // A picture 10 texels wide has three block columns, the last showing 2 texels.
        const uint32_t width = imageWidth - column * 4 < 4 ? imageWidth - column * 4 : 4;
        const uint32_t height = imageHeight - row * 4 < 4 ? imageHeight - row * 4 : 4;
        const uint8_t* block = image + size_t(index) * blockBytes;
        uint8_t* at = destination + size_t(row) * 4 * pitch + size_t(column) * 4 * layout.texelBytes;
        if (dxt1) {
            DXT_DecodeColourBlock(block, destFormat, at, pitch, width, height, true);
        } else {
            // In 16-byte blocks the alpha part comes first and the colour part second, but the
            // colour is decoded first.
            DXT_DecodeColourBlock(block + 8, destFormat, at, pitch, width, height, false);
            if (explicitAlpha)
                DXT_DecodeExplicitAlphaBlock(block, destFormat, at, pitch, width, height);
            else
                DXT_DecodeInterpolatedAlphaBlock(block, destFormat, at, pitch, width, height);
        }
    }
}
