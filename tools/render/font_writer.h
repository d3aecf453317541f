#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tools/resources/resource_writer.h"

// The font's data record (a tuning record of the general bank) and its two
// pictures: white glyphs with their coverage in alpha.

struct FontGlyphDesc {
    uint32_t code;
    uint8_t width;
    uint16_t x, y;  // the cell's top-left texel in its picture
};

struct FontDesc {
    std::string pictures[2] = {"font", "fonticons"};
    uint8_t glyphHeight = 0;
    int16_t spacing = 0;
    int16_t lineExtra = 0;
    float scaleX = 1.0f, scaleY = 1.0f;
    std::vector<FontGlyphDesc> glyphs;  // sorted by code point
};

// The record's section; its glyph table follows the 152-byte head and the
// head points at it through a relocation of the section onto itself.
ResourceSection FONTKIT_Section(const FontDesc& desc);

struct FontKit {
    FontDesc desc;
    std::vector<uint8_t> pictures[2];  // picture files, A8R8G8B8
};

// Renders ASCII, Latin-1, Latin Extended-A and Cyrillic from a TrueType
// file at the pixel size; the second picture holds the kit's own glyph
// 0x18AF, the missing-glyph box.
bool FONTKIT_Render(const std::string& fontPath, uint32_t pixelSize, FontKit* out, std::string* error);
// The kit's font from DejaVu Sans (the Debian package fonts-dejavu-core).
constexpr const char* kFontKitFace = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr uint32_t kFontKitPixels = 18;
