/*
 * Holds text lines in a fixed queue of 64 until the flush. FONT_Printf fills the next slot, while
 * FONT_Init and FONT_FlushText only reset the count, which also bounds what FONT_GetQueuedLine
 * returns. Colour, scale and origin are shared state and are not stored with a line.
 */
#include "render/font.h"

#include <cstdarg>
#include <cstdio>

#include "core/trace/call_record.h"

namespace {

constexpr int32_t kMaxLines = 64;
constexpr int32_t kLineSize = 128;
constexpr int32_t kFontNameSize = 32;

char s_defaultName[kFontNameSize] = "default";
char s_lines[kMaxLines][kLineSize];
int32_t s_lineCount;
uint32_t s_colour = 0x80808080;
float s_scale[2] = {1.0f, 1.0f};
float s_origin[2];

}  // namespace

// Glyphs come with the renderer; until then a line is kept as text and the
// flush only empties the queue.
void FONT_Init() {
    TRACE_NoteCall("FONT_Init");
    s_lineCount = 0;
}

void FONT_SetDefaultName(const char* name) {
    snprintf(s_defaultName, sizeof s_defaultName, "%s", name ? name : "default");
}

const char* FONT_GetDefaultName() {
    return s_defaultName;
}

Font* FONT_GetDefault() {
    return nullptr;
}

void FONT_Printf(Font*, const char* format, ...) {
    if (s_lineCount == kMaxLines) return;
    va_list arguments;
    va_start(arguments, format);
    // Text is cut to 127 bytes plus the terminator, which can split a UTF-8 character.
    vsnprintf(s_lines[s_lineCount++], kLineSize, format, arguments);
    va_end(arguments);
}

void FONT_FlushText() {
    TRACE_NoteCall("FONT_FlushText");
    s_lineCount = 0;
}

void FONT_SetColor(uint32_t colour) {
    s_colour = colour;
}

void FONT_SetScale(float x, float y) {
    s_scale[0] = x;
    s_scale[1] = y;
}

void FONT_SetAlpha(uint8_t alpha) {
    // Replaces the top byte only: alpha 0x40 turns 0x80808080 into 0x40808080.
    s_colour = (s_colour & 0x00FFFFFFu) | uint32_t(alpha) << 24;
}

float FONT_GetScaleX() {
    return s_scale[0];
}

void FONT_SetOrigin(float x, float y) {
    s_origin[0] = x;
    s_origin[1] = y;
}

int32_t FONT_GetQueuedLineCount() {
    return s_lineCount;
}

const char* FONT_GetQueuedLine(int32_t index) {
    return index >= 0 && index < s_lineCount ? s_lines[index] : nullptr;
}

float FONT_GetStringWidth(Font*, const char* text) {
    int32_t characters = 0;
    // UTF-8 continuation bytes have 10 as their top bits and are skipped, so a two-byte letter
    // counts once: three letters are 30 wide at scale 1, whatever their byte count.
    for (const char* c = text; *c; ++c)
        if ((static_cast<unsigned char>(*c) & 0xC0) != 0x80) ++characters;
    return float(characters) * kFontCharacterWidth * s_scale[0];
}

float FONT_GetScreenScale() {
    return 1.0f;
}
