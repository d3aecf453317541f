/*
 * Turns a TrueType file into a font description with two pictures, and such a description into a
 * section that can be relocated. Rendering goes over the characters twice: the first pass measures
 * and places the cells, the second draws into a canvas whose height is known only once the last
 * cell is placed. Cell positions in the description therefore match only the pictures made by the
 * same call. Building the section needs the description alone.
 */
#include "tools/render/font_writer.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstring>

#include "core/resources/section_format.h"
#include "render/port/font.h"
#include "tools/render/picture_writer.h"

namespace {

// Glyph widths are capped at 255, so a cell always fits in a row of this width.
constexpr uint32_t kPictureWidth = 512;
constexpr uint32_t kFormatA8R8G8B8 = 3;

// Writing past the end grows the buffer with zeros, so bytes that are skipped read as zero.
void PutBytes(std::vector<uint8_t>* out, size_t offset, const void* data, size_t size) {
    if (out->size() < offset + size) out->resize(offset + size, 0);
    memcpy(out->data() + offset, data, size);
}

// Coverage in alpha over white, rows top first.
struct Canvas {
    uint32_t width, height;
    std::vector<uint8_t> alpha;
    // Texels outside the canvas are dropped, with the signs tested before the casts. Where ink
    // overlaps, the stronger coverage stays.
    void Put(int32_t x, int32_t y, uint8_t a) {
        if (x < 0 || y < 0 || uint32_t(x) >= width || uint32_t(y) >= height) return;
        uint8_t& at = alpha[size_t(y) * width + uint32_t(x)];
        at = std::max(at, a);
    }
    // Empty texels are white too, so filtering at a glyph's edge brings in no dark colour. Alpha
    // is the fourth byte because an A8R8G8B8 word is stored low byte first.
    std::vector<uint8_t> Picture() const {
        std::vector<uint8_t> texels(size_t(width) * height * 4);
        for (size_t i = 0; i < alpha.size(); ++i) {
            texels[4 * i] = texels[4 * i + 1] = texels[4 * i + 2] = 0xFF;
            texels[4 * i + 3] = alpha[i];
        }
        return PICTURE_Write(width, height, kFormatA8R8G8B8, texels);
    }
};

// Gives 1 for 0, 32 for 20 and 32 for 32. It holds for n up to 2^31; beyond that p wraps to zero.
uint32_t PowerOfTwoAtLeast(uint32_t n) {
    uint32_t p = 1;
    while (p < n) p *= 2;
    return p;
}

}  // namespace

ResourceSection FONTKIT_Section(const FontDesc& desc) {
    ResourceSection section;
    section.type = SECTIONTYPE_DTPDATA;
    section.id = kFontDataId;
    std::vector<uint8_t>& d = section.data;
    d.assign(sizeof(FontData), 0);
    for (int i = 0; i < 2; ++i) {
        const std::string& name = desc.pictures[i];
        // Each name has a 64-byte field and is cut to 63 bytes, so a zero always ends it.
        PutBytes(&d, 64 * size_t(i), name.data(), std::min<size_t>(name.size(), 63));
    }
    d[128] = desc.glyphHeight;
    const uint32_t count = uint32_t(desc.glyphs.size());
    PutBytes(&d, 132, &count, 4);
    const uint32_t table = sizeof(FontData);
    // This is an offset within the section; the relocation at 136 below is what makes it an
    // address on loading.
    PutBytes(&d, 136, &table, 4);
    PutBytes(&d, 140, &desc.spacing, 2);
    PutBytes(&d, 142, &desc.lineExtra, 2);
    PutBytes(&d, 144, &desc.scaleX, 4);
    PutBytes(&d, 148, &desc.scaleY, 4);
    for (size_t i = 0; i < desc.glyphs.size(); ++i) {
        const FontGlyphDesc& g = desc.glyphs[i];
        // A glyph record takes 12 bytes: code at 0, width at 4, x at 6 and y at 8. Bytes 5, 10 and
        // 11 stay zero.
        const size_t at = table + 12 * i;
        PutBytes(&d, at, &g.code, 4);
        PutBytes(&d, at + 4, &g.width, 1);
        PutBytes(&d, at + 6, &g.x, 2);
        PutBytes(&d, at + 8, &g.y, 2);
        // The last field ends at byte 10, so this pads the record to its full size, which matters
        // most for the final one.
        d.resize(at + 12, 0);
    }
    section.relocations.push_back(RESOURCE_SectionPointer(136, kRelocationOwnSection));
    return section;
}

bool FONTKIT_Render(const std::string& fontPath, uint32_t pixelSize, FontKit* out, std::string* error) {
    FT_Library library;
    if (FT_Init_FreeType(&library)) {
        *error = "FreeType does not start";
        return false;
    }
    FT_Face face;
    // A width of 0 means the same as the height. Closing the library also frees a face that was
    // opened before the size was refused.
    if (FT_New_Face(library, fontPath.c_str(), 0, &face) || FT_Set_Pixel_Sizes(face, 0, pixelSize)) {
        FT_Done_FreeType(library);
        *error = "cannot read the font " + fontPath;
        return false;
    }
    // The metrics are in 64ths of a pixel and the descender is negative below the baseline. With
    // 17 and -5 the cell is 17 + 5 + 1 = 23 rows high.
    const int32_t ascender = int32_t(face->size->metrics.ascender >> 6);
    const int32_t descender = int32_t(-(face->size->metrics.descender >> 6));
    const uint32_t height = uint32_t(ascender + descender + 1);
    std::vector<uint32_t> codes;
    // The ranges rise and skip the control codes from 127 to 159; this order is what keeps the
    // glyph list sorted.
    for (uint32_t c = 32; c < 127; ++c) codes.push_back(c);
    for (uint32_t c = 160; c < 0x180; ++c) codes.push_back(c);
    for (uint32_t c = 0x400; c < 0x500; ++c) codes.push_back(c);

    FontDesc& desc = out->desc;
    desc = FontDesc{};
    desc.glyphHeight = uint8_t(height);
    // Cells of one row each, one texel apart; the advance is the cell.
    struct Cell {
        uint32_t code, width, x, y;
    };
    std::vector<Cell> cells;
    uint32_t x = 0, y = 0;
    for (uint32_t code : codes) {
        const FT_UInt index = FT_Get_Char_Index(face, code);
        // Index 0 means the font lacks the character, which then gets no cell and no entry.
        if (!index || FT_Load_Glyph(face, index, FT_LOAD_DEFAULT)) continue;
        const uint32_t width = std::min<uint32_t>(uint32_t(face->glyph->advance.x >> 6), 255);
        if (!width) continue;
        // With x at 505 a cell 10 wide would end at 515, so it starts the next row instead.
        if (x + width > kPictureWidth) {
            x = 0;
            y += height + 1;
        }
        cells.push_back({code, width, x, y});
        x += width + 1;
    }
    // Here y is the top of the last row. Four rows of height 23 give 72 + 23 = 95, so the canvas
    // is 128 high.
    Canvas canvas{kPictureWidth, PowerOfTwoAtLeast(y + height), {}};
    canvas.alpha.assign(size_t(canvas.width) * canvas.height, 0);
    for (const Cell& cell : cells) {
        const FT_UInt index = FT_Get_Char_Index(face, cell.code);
        // Each load overwrites the face's one glyph slot, so a bitmap has to be copied before the
        // next character is loaded.
        if (FT_Load_Glyph(face, index, FT_LOAD_RENDER)) continue;
        const FT_Bitmap& bitmap = face->glyph->bitmap;
        const int32_t left = int32_t(cell.x) + face->glyph->bitmap_left;
        // The bitmap's top is counted upwards from the baseline. In a cell at y 24 with ascender
        // 17, a glyph rising 13 starts at row 28.
        const int32_t top = int32_t(cell.y) + ascender - face->glyph->bitmap_top;
        for (uint32_t row = 0; row < bitmap.rows; ++row)
            for (uint32_t column = 0; column < bitmap.width; ++column) {
                const int32_t px = left + int32_t(column);
                // Ink stays inside its own cell.
                if (px < int32_t(cell.x) || px >= int32_t(cell.x + cell.width)) continue;
                const int32_t py = top + int32_t(row);
                if (py < int32_t(cell.y) || py >= int32_t(cell.y + height)) continue;
                canvas.Put(px, py, bitmap.buffer[row * uint32_t(bitmap.pitch) + column]);
            }
        desc.glyphs.push_back({cell.code, uint8_t(cell.width), uint16_t(cell.x), uint16_t(cell.y)});
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);

    // The missing-glyph box, an outline in a cell of the second picture.
    const uint32_t boxWidth = std::max<uint32_t>(height * 2 / 3, 4);
    // At height 23 the box is 15 wide, on a canvas of 16 by 32. Its lines lie on columns 1 and 13
    // and rows 2 and 20, leaving a blank border.
    Canvas icons{PowerOfTwoAtLeast(boxWidth), PowerOfTwoAtLeast(height), {}};
    icons.alpha.assign(size_t(icons.width) * icons.height, 0);
    for (uint32_t i = 1; i + 1 < boxWidth; ++i) {
        icons.Put(int32_t(i), 2, 255);
        icons.Put(int32_t(i), int32_t(height) - 3, 255);
    }
    for (uint32_t j = 2; j + 2 < height; ++j) {
        icons.Put(1, int32_t(j), 255);
        icons.Put(int32_t(boxWidth) - 2, int32_t(j), 255);
    }
    // Added last because its code lies above all the rendered ones, so the list stays sorted.
    desc.glyphs.push_back({kLastIconGlyph, uint8_t(boxWidth), 0, 0});
    out->pictures[0] = canvas.Picture();
    out->pictures[1] = icons.Picture();
    return true;
}
