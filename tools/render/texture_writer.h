#pragma once
#include <cstdint>
#include <vector>

#include "render/pc/texture_block.h"
#include "tools/resources/resource_writer.h"

// Texture blocks ("PCD9") and texture sections: the 24-byte header, then
// every level's texels, largest first.

// How a texture section carries its texels: as they are, or in one of the
// two encodings (one level of width by height 32-bit texels).
enum TexelEncoding : uint8_t { TEXENC_PLAIN, TEXENC_RUN_LENGTH, TEXENC_SPREAD7 };

struct TextureDesc {
    uint32_t format = 21;  // A8R8G8B8
    uint16_t width = 1, height = 1;
    uint8_t levels = 1;
    uint16_t flags = 0;  // wrap bits; the encoding's bit is added for sections
    // The texels of every level back to back (for the encodings: width by
    // height 0xAARRGGBB words of level 0).
    std::vector<uint8_t> texels;
};

// The header the texture would carry (magic included).
TextureBlockHeader TEXKIT_Header(const TextureDesc& desc);
// A whole block: header and texels as given.
std::vector<uint8_t> TEXKIT_Block(const TextureDesc& desc);
// A section of type 5 with the texture id: the header (with the encoding's
// flag bit) and the texels, encoded as asked.
ResourceSection TEXKIT_Section(uint32_t id, const TextureDesc& desc, TexelEncoding encoding = TEXENC_PLAIN);

// The texels of every level of a texture in one colour (0xAARRGGBB) for
// A8R8G8B8, or in a pattern: colour(level, x, y).
std::vector<uint8_t> TEXKIT_SolidTexels(uint16_t width, uint16_t height, uint8_t levels, uint32_t colour);
template <class Colour>
std::vector<uint8_t> TEXKIT_PatternTexels(uint16_t width, uint16_t height, uint8_t levels, Colour colour) {
    std::vector<uint8_t> out;
    for (uint32_t level = 0; level < levels; ++level) {
        const uint32_t w = width >> level ? width >> level : 1, h = height >> level ? height >> level : 1;
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x) {
                const uint32_t c = colour(level, x, y);
                for (int b = 0; b < 4; ++b) out.push_back(uint8_t(c >> (8 * b)));
            }
    }
    return out;
}

// The encodings of 32-bit texels: runs behind the marker word (every run of
// three or more, and every texel equal to the marker), and 7-bit channels
// with runs of up to 16 spread over the channels' low bits.
std::vector<uint8_t> TEXKIT_EncodeRunLength(const std::vector<uint32_t>& texels);
std::vector<uint8_t> TEXKIT_EncodeSpread7(const std::vector<uint32_t>& texels);
// A 0 to 255 channel as the 7-bit encoding gives it back.
uint32_t TEXKIT_Spread7Channel(uint32_t channel);

// Texture words of objects and units (world/units/texture_words.h) laid out
// in a section; each answers the list's offset.
class SectionBuilder;
uint32_t TEXKIT_PutGrouped(SectionBuilder& b, const std::vector<std::vector<uint32_t>>& groups);
// Nodes with tag 1, then the ending node.
uint32_t TEXKIT_PutModelNodes(SectionBuilder& b, const std::vector<uint32_t>& words);
uint32_t TEXKIT_PutGroupList(SectionBuilder& b, const std::vector<uint32_t>& words);
// count texture records of up to three chains each (an empty chain is none).
uint32_t TEXKIT_PutTerrainRecords(SectionBuilder& b, const std::vector<std::vector<std::vector<uint32_t>>>& records);

// Texture animation lists (render/port/texture_anim.h) of objects and units:
// each entry names its target by its offset in the section.
struct KitTextureScroll {
    float rate = 0.0f;
    int32_t steps = 0;
    int32_t offset = 0;
    uint32_t target = 0;  // a float
};
struct KitTextureFlip {
    std::vector<uint32_t> frames;  // texture words
    float rate = 0.0f;             // frames a second
    float phase = 0.0f;
    std::vector<uint32_t> targets;  // texture words
};
uint32_t TEXKIT_PutScrollList(SectionBuilder& b, const std::vector<KitTextureScroll>& scrolls);
uint32_t TEXKIT_PutFrameList(SectionBuilder& b, const std::vector<KitTextureFlip>& flips);
