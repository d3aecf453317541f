#pragma once
#include <cstddef>
#include <cstdint>

#include "core/memory/ptr32.h"

struct Picture;

// Text on the 512 by 448 virtual screen with one bitmap font, "default":
// printing queues the text with the current text state, FONT_FlushText
// turns the queued lines into glyph quads once per frame.

// The font's data record: a tuning record of the general bank by this id.
constexpr uint32_t kFontDataId = 32000;

struct Glyph {
    uint32_t code;
    uint8_t width;
    uint8_t unused5;
    uint16_t x, y;  // the glyph's top-left texel in its picture
    uint16_t unused10;
};
static_assert(sizeof(Glyph) == 12);

struct FontData {
    char picture[2][64];  // glyphs outside 0x1800..0x18AF, and those
    uint8_t glyphHeight;
    uint8_t unused129[3];
    uint32_t glyphCount;
    Ptr32<Glyph> glyphs;  // sorted by code point
    int16_t spacing;      // added to a glyph's width for its advance
    int16_t lineExtra;    // added to the glyph height for the line height
    float scaleX, scaleY;
};
static_assert(sizeof(FontData) == 152);
static_assert(offsetof(FontData, glyphCount) == 132);
static_assert(offsetof(FontData, glyphs) == 136);
static_assert(offsetof(FontData, scaleX) == 144);

struct FontPicture {
    char name[64];
    Picture* picture;
    float invWidth, invHeight;
};

struct Font {
    uint8_t missingGlyphSeen;
    FontPicture pictures[2];
    const FontData* data;
    const Glyph* glyphs;
    const Glyph* lowGlyphs[256];  // entry c: the first glyph not below c
    char name[16];
    float scaleX, scaleY;
    Font* next;
    int32_t useCount;
};

struct FontHandle {
    Font* font;
};

// The code points of the second picture; 0x18AF is the missing-glyph box.
constexpr uint32_t kFirstIconGlyph = 0x1800;
constexpr uint32_t kLastIconGlyph = 0x18AF;
constexpr uint32_t kTextBufferBytes = 32768;

// Clears the text buffer and the text state, makes the font from its data
// record and finds the one the font-name setting names; none is fatal
// ("Error: Cannot find default font!\n"). A record or picture that does not
// hold a font makes none.
void FONT_Init();
// Drops the font and its pictures and runs FONT_Init again.
void FONT_Reset();
// Drops every font, their pictures, the handle and the queued text (the
// end of a run, and between tests).
void FONT_Shutdown();
// The font-name setting ("default"; cut to its field).
void FONT_SetDefaultName(const char* name);
const char* FONT_GetDefaultName();
// The module's handle; null before FONT_Init.
FontHandle* FONT_GetDefault();
bool FONT_Find(FontHandle* handle, const char* name);
// The glyph of a code point: 160 looks up 32; a missing one is 0x18AF, or
// the first glyph. Null when the font has none.
const Glyph* FONT_GetGlyph(Font* font, uint32_t code);

void FONT_Print(FontHandle* handle, const char* text, bool box);
void FONT_Printf(FontHandle* handle, const char* format, ...) __attribute__((format(printf, 2, 3)));
void FONT_PrintfDefault(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Each line centred in the centring width from y down; with measure, one box
// around all of them, carried by the last line.
void FONT_PrintLines(FontHandle* handle, const char* text, float y, bool measure);
void FONT_FlushText();

float FONT_GetStringWidth(FontHandle* handle, const char* text);
float FONT_GetCharWidth(FontHandle* handle, uint32_t code);
float FONT_GetLineHeight(FontHandle* handle);
void FONT_GetGlyphSize(FontHandle* handle, float* width, float* height, uint32_t code);
void FONT_MeasureLine(FontHandle* handle, const char* text);

void FONT_SetCursor(float x, float y);
void FONT_GetCursor(float* x, float* y);
void FONT_SetOrigin(float x, float y);
void FONT_GetOrigin(float* x, float* y);
void FONT_SetScale(float x, float y);
void FONT_GetScale(float* x, float* y);
void FONT_SetColor(uint32_t colour);
void FONT_SetAlpha(uint8_t alpha);
uint32_t FONT_GetColor();
void FONT_SetFixedWidth(float width);
float FONT_GetFixedWidth();
void FONT_SetLineGap(float gap);
// Returns the previous depth.
float FONT_SetDepth(float depth);
// The screen scale the save names are measured against: 1 here.
float FONT_GetScreenScale();
