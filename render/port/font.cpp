/*
 * Queues text during a frame and draws it in one flush. A print copies the string and the current
 * position, scale, colour and box into a node of a fixed buffer, then moves the cursor past the
 * text; the flush draws all boxes, then all glyphs, and empties the buffer. Fonts are built from a
 * loaded data record and two pictures, one for letters and one for icons, and callers reach them
 * through handles. Everything shares one text state, which the flush borrows for drawing and
 * partly restores. Initialisation must come before printing, since text without a default font is
 * dropped.
 */
#include "render/port/font.h"

#include <strings.h>
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "core/memory/allocator.h"
#include "core/resources/dtp_data.h"
#include "core/trace/call_record.h"
#include "platform/pc/fatal_error.h"
#include "render/port/mode_word.h"
#include "render/port/picture.h"
#include "render/port/port.h"
#include "render/port/port_2d.h"
#include "world/game_tracker.h"

namespace {

constexpr uint32_t kDefaultColour = 0x80FFFFFF;
// Has no alpha byte: DrawNode adds it to the alpha of the node's own colour.
constexpr uint32_t kHighlight = 0x7D6932;
constexpr uint32_t kBoxColour = 0x40000000;
constexpr float kBoxDepth = 16.1f;
constexpr int kLineBufferBytes = 256;
constexpr int kFontNameBytes = 32;

float GlyphDepth() {
    // The bits are 16 steps above 16.0, about 16.00003, and are copied unchanged so that no
    // rounding of a decimal constant can alter them.
    const uint32_t bits = 0x41800010;  // just past 16
    float f;
    memcpy(&f, &bits, 4);
    return f;
}

// One queued string with the state it was printed under. The text starts in the last member and
// runs on past the struct, so a node's real size depends on its string and FONT_Print works it
// out.
struct TextNode {
    float originX, originY;
    float cursorX, cursorY;
    float box[4];
    FontHandle* handle;
    uint32_t colour;
    float fixedWidth;
    float scaleX, scaleY;
    float depth;
    TextNode* next;
    uint8_t boxFlag;
    char text[1];
};

// The settings the next print will copy. Positions are in a space 512 wide and 448 high, which
// drawing maps to -1 to 1 by dividing by 256 and 224 and taking away 1.
struct TextState {
    float cursorX = 0, cursorY = 0;
    float originX = 0, originY = 0;
    float scaleX = 1, scaleY = 1;
    uint32_t colour = kDefaultColour;
    float fixedWidth = 0;
    float lineGap = 0;
    float depth = 0;
    float centringWidth = 512.0f;
    float box[4] = {};
};

char s_defaultName[kFontNameBytes] = "default";
TextState s_state;
// Nodes are laid end to end here; the alignment of the start and the rounding of each node's size
// keep their pointers aligned.
alignas(8) uint8_t s_buffer[kTextBufferBytes];
uint32_t s_used;
TextNode* s_first;
TextNode* s_last;
Font* s_fonts;
FontHandle* s_defaultHandle;
// Toggled by code 27 in drawn text. It carries over from one node to the next, and over a flush,
// until another code 27 or a new FONT_Init.
bool s_highlight;
char s_formatted[1024];
// A font whose pictures are being loaded: a missing picture ends the program,
// and the shut-down still finds what was made of it.
Font* s_building;

// The code point at *p and the bytes after it; false at a byte that cannot
// start a sequence or a sequence cut short by the end.
bool NextCode(const char** p, uint32_t* code) {
    // The string pointer moves only on success, so a caller's loop stops at a bad byte and the
    // rest of its string is ignored.
    const uint8_t* s = reinterpret_cast<const uint8_t*>(*p);
    const uint8_t lead = s[0];
    int extra;
    if (lead < 0x80) {
        *code = lead;
        extra = 0;
    } else if (lead >= 0xC0 && lead < 0xE0) {
        *code = lead & 0x1F;
        extra = 1;
    } else if (lead >= 0xE0 && lead < 0xF0) {
        *code = lead & 0x0F;
        extra = 2;
    } else if (lead >= 0xF0 && lead < 0xF8) {
        *code = lead & 0x07;
        extra = 3;
    } else {
        return false;
    }
    // The terminating zero is not a continuation byte, so a sequence cut short fails before
    // anything past the end is read. Bytes C3 A9 give 3, then 3 x 64 + 0x29 = 0xE9.
    for (int i = 1; i <= extra; ++i) {
        if ((s[i] & 0xC0) != 0x80) return false;
        *code = *code << 6 | (s[i] & 0x3F);
    }
    *p += 1 + extra;
    return true;
}

Font* FontOf(FontHandle* handle) {
    return handle ? handle->font : nullptr;
}

const Glyph* FirstNotBelow(const Glyph* glyphs, uint32_t count, uint32_t code) {
    // A binary search for the first glyph whose code is at least the one asked for, null when all
    // are lower. With codes 32, 65 and 66, asking for 40 gives the glyph of 65, so callers must
    // compare the code themselves.
    uint32_t low = 0, high = count;
    while (low < high) {
        const uint32_t mid = (low + high) / 2;
        if (glyphs[mid].code < code)
            low = mid + 1;
        else
            high = mid;
    }
    return low < count ? &glyphs[low] : nullptr;
}

float GlyphHeight(const Font* font) {
    return float(font->data->lineExtra + font->data->glyphHeight - 1);
}

// The record's checks: its glyph table inside it, not empty and sorted, and
// zero-terminated picture names.
bool ValidRecord(const FontData* data, uint32_t size) {
    if (!data || size < sizeof(FontData)) return false;
    for (const char* name : data->picture)
        if (!memchr(name, 0, 64)) return false;
    // Compared as integers, because the table pointer comes from the record and may lie outside
    // it.
    const uintptr_t start = reinterpret_cast<uintptr_t>(data);
    const uintptr_t table = reinterpret_cast<uintptr_t>(data->glyphs.Get());
    if (data->glyphCount == 0 || table < start || (table - start) % alignof(Glyph) != 0) return false;
    // Dividing the space left by the glyph size avoids a product of count and size that could
    // overflow.
    if (table - start > size || (size - (table - start)) / sizeof(Glyph) < data->glyphCount) return false;
    const Glyph* glyphs = data->glyphs.Get();
    // Codes must rise strictly, so duplicates are refused too; FirstNotBelow depends on this
    // order.
    for (uint32_t i = 1; i < data->glyphCount; ++i)
        if (glyphs[i].code <= glyphs[i - 1].code) return false;
    return true;
}

// Every glyph's cell lies inside the picture it is cut from.
bool GlyphsInsidePictures(const Font* font) {
    const FontData* data = font->data;
    for (uint32_t i = 0; i < data->glyphCount; ++i) {
        const Glyph& g = font->glyphs[i];
        const Picture* picture = font->pictures[g.code >= kFirstIconGlyph && g.code <= kLastIconGlyph].picture;
        // Sums are taken in 32 bits, so a large position plus a width cannot wrap past the test.
        if (uint32_t(g.x) + g.width > uint32_t(picture->width) ||
            uint32_t(g.y) + data->glyphHeight > uint32_t(picture->height))
            return false;
    }
    return true;
}

void LoadPicture(Font* font, const char* name, int index) {
    FontPicture& block = font->pictures[index];
    snprintf(block.name, sizeof block.name, "%s", name);
    block.picture = SKUTEX_LoadImage(name);
    // Kept as reciprocals so that drawing turns texel positions into 0 to 1 texture coordinates by
    // multiplying.
    block.invWidth = 1.0f / float(block.picture->width);
    block.invHeight = 1.0f / float(block.picture->height);
}

void FreeFont(Font* font) {
    // Pictures not yet loaded are null from the clearing in Construct, so a half-built font can be
    // freed too. The data record is not the font's and stays.
    for (FontPicture& block : font->pictures) SKUTEX_FreeTexture(block.picture);
    MEM_Free(font);
}

// A font from the data record; null when the record or its pictures do not
// hold one.
Font* Construct() {
    const FontData* data = static_cast<const FontData*>(SECTION_GetDTPData(kFontDataId));
    if (!ValidRecord(data, SECTION_GetDTPDataSize(kFontDataId))) return nullptr;
    Font* font = static_cast<Font*>(MEM_Alloc(sizeof(Font)));
    memset(font, 0, sizeof *font);
    font->data = data;
    font->glyphs = data->glyphs.Get();
    // Searches for the first 256 codes are done once here. An entry may hold a glyph with a higher
    // code, or null, when the code itself has none.
    for (uint32_t c = 0; c < 256; ++c) font->lowGlyphs[c] = FirstNotBelow(font->glyphs, data->glyphCount, c);
    snprintf(font->name, sizeof font->name, "default");
    font->scaleX = data->scaleX;
    font->scaleY = data->scaleY;
    s_building = font;
    LoadPicture(font, data->picture[0], 0);
    LoadPicture(font, data->picture[1], 1);
    // Cleared before the font can be freed below or join the font list, so that FONT_Shutdown does
    // not free it twice.
    s_building = nullptr;
    if (!GlyphsInsidePictures(font)) {
        FreeFont(font);
        return nullptr;
    }
    return font;
}

float CharWidth(const Font* font, uint32_t code, float scaleX) {
    // The lookup needs a font it can write to, as it marks the font when a glyph is missing.
    const Glyph* glyph = FONT_GetGlyph(const_cast<Font*>(font), code);
    const float width = glyph ? float(glyph->width) : 0.0f;
    // One unit is taken off after scaling: spacing 2 and width 10 at scale 1 advance by 11.
    return (float(font->data->spacing) + width) * font->scaleX * scaleX - 1.0f;
}

void DrawRect(uint32_t colour, float x0, float y0, float x1, float y1) {
    const QuadVertex quad[4] = {
        {x0, y0, kBoxDepth, colour, 0, 0, {}},
        {x1, y0, kBoxDepth, colour, 0, 0, {}},
        {x0, y1, kBoxDepth, colour, 0, 0, {}},
        {x1, y1, kBoxDepth, colour, 0, 0, {}},
    };
    GFX_DrawQuadList(2, 0, quad, 1);
}

void DrawBox(const TextNode* node) {
    // The box is widened by 4 units on each side before the mapping: a left edge at 100 becomes 96
    // / 256 - 1 = -0.625.
    DrawRect(kBoxColour, (node->box[0] - 4.0f) / 256.0f - 1.0f, (node->box[1] - 4.0f) / 224.0f - 1.0f,
             (node->box[2] + 4.0f) / 256.0f - 1.0f, (node->box[3] + 4.0f) / 224.0f - 1.0f);
}

// Draws the glyph at the cursor; the advance.
float DrawGlyph(Font* font, const TextNode* node, uint32_t code) {
    if (code == '\\') code = '/';
    if (code == '\n' || code == 0) return 0.0f;
    uint32_t colour = s_state.colour;
    // Icons keep only the alpha of the text colour, so they show in their own colours; the two
    // codes excepted here are tinted like letters.
    if (code >= kFirstIconGlyph && code <= kLastIconGlyph && code != 0x1820 && code != 0x1821)
        colour = (colour & 0xFF000000u) | 0x808080u;
    const Glyph* glyph = FONT_GetGlyph(font, code);
    if (!glyph) return 0.0f;
    // Chosen by the glyph found, not the code asked for: a missing letter may come back as the
    // last icon glyph, which lies in the second picture.
    const bool icon = glyph->code >= kFirstIconGlyph && glyph->code <= kLastIconGlyph;
    const FontPicture& block = font->pictures[icon ? 1 : 0];
    float gw = float(glyph->width);
    const float gh = float(font->data->glyphHeight);
    const float u0 = float(glyph->x) * block.invWidth, v0 = float(glyph->y) * block.invHeight;
    // The far edges stop one texel short of the cell's end: a glyph at 10 with width 8 is sampled
    // from 10 to 17.
    const float u1 = (float(glyph->x) + gw - 1.0f) * block.invWidth;
    const float v1 = (float(glyph->y) + gh - 1.0f) * block.invHeight;
    const bool wide = GFX_GetWidescreenMode();
    // Only the quad gets narrower; the texture coordinates above still span the whole glyph.
    if (wide) gw *= 0.75f;
    const float k = s_state.scaleX * font->scaleX;
    float left, right, pad = 0.0f;
    if (s_state.fixedWidth == 0.0f) {
        left = s_state.cursorX;
        right = s_state.cursorX + k * gw;
    } else {
        // In a fixed cell a wider glyph is squeezed to fit and a narrower one is centred. With a
        // cell of 20, scale 1 and width 12, the padding is 8 and the glyph runs from 4 to 16 units
        // past the cursor.
        const float f = s_state.fixedWidth;
        if (gw * k > f)
            gw = f / k;
        else
            pad = f / k - gw;
        left = s_state.cursorX + k * pad / 2.0f;
        right = s_state.cursorX + k * (pad / 2.0f + gw);
    }
    const float top = s_state.cursorY;
    const float bottom = s_state.cursorY + s_state.scaleY * font->scaleY * gh;
    const float depth = GlyphDepth();
    const float l = left / 256.0f - 1.0f, r = right / 256.0f - 1.0f;
    const float t = top / 224.0f - 1.0f, b = bottom / 224.0f - 1.0f;
    const QuadVertex quad[4] = {
        {l, t, depth, colour, u0, v0, {}},
        {r, t, depth, colour, u1, v0, {}},
        {l, b, depth, colour, u0, v1, {}},
        {r, b, depth, colour, u1, v1, {}},
    };
    // The vertices all use the constant glyph depth; the depth set by the caller is passed apart
    // from them, as the last argument.
    GFX_DrawQuadListKeyed(0x402, SKUTEX_GetTileSlot(block.picture, 0), quad, 1, node->depth);
    // Starts from the glyph's full width, not the narrowed one, because the widescreen factor is
    // applied to the whole advance below: 11 becomes 8.25.
    float advance = (float(font->data->spacing) + float(glyph->width)) * k - 1.0f + k * pad;
    if (wide) advance *= 0.75f;
    return advance;
}

// The bounding box takes in a line of that size at the cursor.
void ExtendBox(float width, float height) {
    // The box is kept in screen units with the origin included, so DrawBox need not add it again.
    const float x0 = s_state.originX + s_state.cursorX, y0 = s_state.originY + s_state.cursorY;
    const float x1 = x0 + width, y1 = y0 + height;
    if (x0 < s_state.box[0]) s_state.box[0] = x0;
    if (y0 < s_state.box[1]) s_state.box[1] = y0;
    if (x1 > s_state.box[2]) s_state.box[2] = x1;
    if (y1 > s_state.box[3]) s_state.box[3] = y1;
}

void DrawNode(const TextNode* node) {
    Font* font = FontOf(node->handle);
    if (!font) return;
    // The line gap is not stored in the node: the value in force at the flush applies to all
    // queued text.
    const float lineHeight = GlyphHeight(font) * font->scaleY * node->scaleY + s_state.lineGap;
    // DrawGlyph reads these from the shared state, so the node's values are put there;
    // FONT_FlushText restores the caller's afterwards.
    s_state.scaleX = node->scaleX;
    s_state.scaleY = node->scaleY;
    s_state.fixedWidth = node->fixedWidth;
    // While a highlight from an earlier node is still on, its colour is kept.
    if (!s_highlight) s_state.colour = node->colour;
    float x = node->cursorX + node->originX, y = node->cursorY + node->originY;
    const char* p = node->text;
    uint32_t code;
    while (*p && NextCode(&p, &code)) {
        if (code == 27) {
            s_highlight = !s_highlight;
            // The highlight replaces the colour but keeps the alpha: 0x80FFFFFF becomes
            // 0x807D6932.
            s_state.colour = s_highlight ? (node->colour & 0xFF000000u) + kHighlight : node->colour;
        } else if (code == '\n') {
            // A new line starts at the origin, not at the node's first cursor position, which
            // agrees with FONT_Print setting the cursor to 0.
            x = node->originX;
            y += lineHeight;
        } else {
            s_state.cursorX = x;
            s_state.cursorY = y;
            x += DrawGlyph(font, node, code);
        }
    }
}

}  // namespace

void FONT_Init() {
    TRACE_NoteCall("FONT_Init");
    // Text still queued is dropped, not drawn. The origin and line gap are not reset here.
    memset(s_buffer, 0, sizeof s_buffer);
    s_used = 0;
    s_first = s_last = nullptr;
    s_state.cursorX = s_state.cursorY = 0;
    s_state.scaleX = s_state.scaleY = 1.0f;
    s_state.colour = kDefaultColour;
    s_state.fixedWidth = 0;
    s_state.centringWidth = 512.0f;
    s_state.depth = GlyphDepth();
    s_highlight = false;
    if (Font* font = Construct()) {
        // The newest font goes to the head, so a search by name finds it before an older one of
        // the same name.
        font->next = s_fonts;
        s_fonts = font;
    }
    // An existing handle is reused, so pointers to it stay valid over a repeated FONT_Init and
    // simply lead to the new font.
    if (!s_defaultHandle) {
        s_defaultHandle = static_cast<FontHandle*>(MEM_Alloc(sizeof(FontHandle)));
        s_defaultHandle->font = nullptr;
    }
    if (!FONT_Find(s_defaultHandle, s_defaultName)) PC_FatalError("Error: Cannot find default font!\n");
}

void FONT_Reset() {
    if (!s_defaultHandle) return;
    // The handle is freed and made anew, so pointers from an earlier FONT_GetDefault do not
    // survive. Queued nodes may hold them too, but FONT_Init discards the queue before anything
    // draws.
    MEM_Free(s_defaultHandle);
    s_defaultHandle = nullptr;
    if (Font* font = s_fonts) {
        s_fonts = font->next;
        FreeFont(font);
    }
    FONT_Init();
}

void FONT_Shutdown() {
    // A font under construction is not in the list yet and has to be freed on its own.
    if (s_building) FreeFont(s_building);
    s_building = nullptr;
    while (Font* font = s_fonts) {
        s_fonts = font->next;
        FreeFont(font);
    }
    if (s_defaultHandle) MEM_Free(s_defaultHandle);
    s_defaultHandle = nullptr;
    s_first = s_last = nullptr;
    s_used = 0;
    s_highlight = false;
}

void FONT_SetDefaultName(const char* name) {
    // Null brings back the name "default", and a name over 31 characters is cut. The change takes
    // effect at the next FONT_Init.
    snprintf(s_defaultName, sizeof s_defaultName, "%s", name ? name : "default");
}

const char* FONT_GetDefaultName() {
    return s_defaultName;
}

FontHandle* FONT_GetDefault() {
    return s_defaultHandle;
}

bool FONT_Find(FontHandle* handle, const char* name) {
    // Names are compared without regard to case. When none matches, the handle keeps the font it
    // had.
    for (Font* font = s_fonts; font; font = font->next)
        if (strcasecmp(font->name, name) == 0) {
            handle->font = font;
            ++font->useCount;
            return true;
        }
    return false;
}

const Glyph* FONT_GetGlyph(Font* font, uint32_t code) {
    const uint32_t count = font->data->glyphCount;
    // A no-break space is looked up as an ordinary space.
    if (code == 160) code = 32;
    const Glyph* glyph = code < 256 ? font->lowGlyphs[code] : FirstNotBelow(font->glyphs, count, code);
    if (glyph && glyph->code == code) return glyph;
    font->missingGlyphSeen = 1;
    // A missing glyph is replaced by the one with the last icon code, or by the first in the table
    // if the font lacks that.
    const Glyph* box = FirstNotBelow(font->glyphs, count, kLastIconGlyph);
    if (box && box->code == kLastIconGlyph) return box;
    return count ? &font->glyphs[0] : nullptr;
}

void FONT_Print(FontHandle* handle, const char* text, bool box) {
    // The default font must exist even when another handle is given.
    if (!s_defaultHandle || !s_defaultHandle->font || !text || g_gameTracker.textOff) return;
    const size_t length = strlen(text);
    // The node and its text, kept 8-aligned for the node after it.
    const uint32_t bytes = uint32_t((offsetof(TextNode, text) + length + 1 + 7) & ~size_t(7));
    // Text that does not fit is dropped whole and leaves the cursor where it was. If the text
    // member starts at byte 73, five characters and their zero end at 79 and the node takes 80.
    if (length >= kTextBufferBytes || s_used + bytes > kTextBufferBytes) return;
    TextNode* node = reinterpret_cast<TextNode*>(s_buffer + s_used);
    s_used += bytes;
    node->originX = s_state.originX;
    node->originY = s_state.originY;
    node->cursorX = s_state.cursorX;
    node->cursorY = s_state.cursorY;
    memcpy(node->box, s_state.box, sizeof node->box);
    // The handle is kept, not its font, so it must live until the flush and the font it names then
    // is the one drawn.
    node->handle = handle;
    node->colour = s_state.colour;
    node->fixedWidth = s_state.fixedWidth;
    node->scaleX = s_state.scaleX;
    node->scaleY = s_state.scaleY;
    node->depth = s_state.depth;
    node->next = nullptr;
    node->boxFlag = box;
    memcpy(node->text, text, length + 1);
    if (s_last)
        s_last->next = node;
    else
        s_first = node;
    s_last = node;
    // Moves the cursor over the text so that the next print continues after it, although nothing
    // has been drawn yet.
    const char* p = text;
    uint32_t code;
    while (*p && NextCode(&p, &code)) {
        if (code == '\n') {
            s_state.cursorX = 0;
            s_state.cursorY += FONT_GetLineHeight(handle);
        } else {
            s_state.cursorX += s_state.fixedWidth != 0.0f ? s_state.fixedWidth : FONT_GetCharWidth(handle, code);
        }
    }
}

void FONT_Printf(FontHandle* handle, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    // Longer results are cut to 1023 bytes. The buffer can be used again at once, because
    // FONT_Print copies the text into its node.
    vsnprintf(s_formatted, sizeof s_formatted, format, arguments);
    va_end(arguments);
    FONT_Print(handle, s_formatted, false);
}

void FONT_PrintfDefault(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    vsnprintf(s_formatted, sizeof s_formatted, format, arguments);
    va_end(arguments);
    FONT_Print(s_defaultHandle, s_formatted, false);
}

// A line longer than the working buffer is cut at a character boundary. In
// widescreen the glyphs are drawn 0.75 as wide: lines are centred and boxed
// by that width.
void FONT_PrintLines(FontHandle* handle, const char* text, float y, bool measure) {
    if (!text) return;
    if (measure) {
        // The box starts inside out, so the first line measured sets all four edges.
        s_state.box[0] = s_state.box[1] = 1000000.0f;
        s_state.box[2] = s_state.box[3] = -1000000.0f;
    }
    const float drawn = GFX_GetWidescreenMode() ? 0.75f : 1.0f;
    const char* p = text;
    for (;;) {
        const char* end = strchr(p, '\n');
        size_t length = end ? size_t(end - p) : strlen(p);
        char line[kLineBufferBytes];
        size_t cut = length < sizeof line - 1 ? length : sizeof line - 1;
        while (cut > 0 && cut < length && (uint8_t(p[cut]) & 0xC0) == 0x80) --cut;
        memcpy(line, p, cut);
        line[cut] = 0;
        // A newline at the very end does not start another, empty line.
        const bool last = !end || end[1] == 0;
        // Set for each line, because FONT_Print has moved the cursor along the one before.
        s_state.cursorY = y;
        const float width = FONT_GetStringWidth(handle, line) * drawn;
        // A width of 200 in 512 starts at 156; in widescreen it counts as 150 and starts at 181.
        s_state.cursorX = (s_state.centringWidth - width) * 0.5f;
        if (measure) ExtendBox(width, FONT_GetLineHeight(handle));
        // Only the last line carries the box, since by then it has grown around all of them; the
        // flush still draws it behind the earlier lines.
        FONT_Print(handle, line, measure && last);
        if (last) break;
        y += FONT_GetLineHeight(handle);
        p = end + 1;
    }
}

void FONT_FlushText() {
    TRACE_NoteCall("FONT_FlushText");
    if (!s_first) return;
    const uint32_t colour = s_state.colour;
    const float fixedWidth = s_state.fixedWidth, scaleX = s_state.scaleX, scaleY = s_state.scaleY;
    // A pass of its own, so that no box is submitted after text it should lie behind.
    for (const TextNode* node = s_first; node; node = node->next)
        if (node->boxFlag) DrawBox(node);
    for (const TextNode* node = s_first; node; node = node->next) DrawNode(node);
    s_state.colour = colour;
    s_state.fixedWidth = fixedWidth;
    s_state.scaleX = scaleX;
    s_state.scaleY = scaleY;
    // Dropping the list and the fill level frees every node at once. The cursor returns to 0,
    // while the origin, depth and line gap stay.
    s_first = s_last = nullptr;
    s_used = 0;
    s_state.cursorX = s_state.cursorY = 0;
}

float FONT_GetStringWidth(FontHandle* handle, const char* text) {
    const Font* font = FontOf(handle);
    if (!font || !text) return 0.0f;
    float width = 0.0f;
    uint32_t code;
    while (*text && NextCode(&text, &code))
        if (code != 1 && code != 2 && code != 27) width += CharWidth(font, code, s_state.scaleX);
    return width;
}

float FONT_GetCharWidth(FontHandle* handle, uint32_t code) {
    const Font* font = FontOf(handle);
    return font ? CharWidth(font, code, s_state.scaleX) : 0.0f;
}

float FONT_GetLineHeight(FontHandle* handle) {
    const Font* font = FontOf(handle);
    // The gap is added after scaling: a glyph height of 17 at scale 2 with a gap of 3 gives 37.
    return font ? GlyphHeight(font) * font->scaleY * s_state.scaleY + s_state.lineGap : 0.0f;
}

void FONT_GetGlyphSize(FontHandle* handle, float* width, float* height, uint32_t code) {
    const Font* font = FontOf(handle);
    if (width) *width = FONT_GetCharWidth(handle, code);
    // Unlike FONT_GetLineHeight, this leaves out the line gap.
    if (height) *height = font ? GlyphHeight(font) * font->scaleY * s_state.scaleY : 0.0f;
}

void FONT_MeasureLine(FontHandle* handle, const char* text) {
    // Grows the current box without resetting or drawing it; FONT_PrintLines resets it when asked
    // to measure.
    ExtendBox(FONT_GetStringWidth(handle, text), FONT_GetLineHeight(handle));
}

void FONT_SetCursor(float x, float y) {
    s_state.cursorX = x;
    s_state.cursorY = y;
}

void FONT_GetCursor(float* x, float* y) {
    if (x) *x = s_state.cursorX;
    if (y) *y = s_state.cursorY;
}

void FONT_SetOrigin(float x, float y) {
    // Added to the cursor when text is drawn, and the left edge that new lines return to.
    s_state.originX = x;
    s_state.originY = y;
}

void FONT_GetOrigin(float* x, float* y) {
    if (x) *x = s_state.originX;
    if (y) *y = s_state.originY;
}

void FONT_SetScale(float x, float y) {
    s_state.scaleX = x;
    s_state.scaleY = y;
}

void FONT_GetScale(float* x, float* y) {
    if (x) *x = s_state.scaleX;
    if (y) *y = s_state.scaleY;
}

void FONT_SetColor(uint32_t colour) {
    s_state.colour = colour;
}

void FONT_SetAlpha(uint8_t alpha) {
    // Replaces the top byte only: 0x80FFFFFF with alpha 0x40 becomes 0x40FFFFFF.
    s_state.colour = (s_state.colour & 0x00FFFFFFu) | uint32_t(alpha) << 24;
}

uint32_t FONT_GetColor() {
    return s_state.colour;
}

void FONT_SetFixedWidth(float width) {
    // Zero switches back to each glyph's own width.
    s_state.fixedWidth = width;
}

float FONT_GetFixedWidth() {
    return s_state.fixedWidth;
}

void FONT_SetLineGap(float gap) {
    s_state.lineGap = gap;
}

float FONT_SetDepth(float depth) {
    // The old depth is returned so that a caller can put it back after its own text.
    const float previous = s_state.depth;
    s_state.depth = depth;
    return previous;
}

float FONT_GetScreenScale() {
    return 1.0f;
}
