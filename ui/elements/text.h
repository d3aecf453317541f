#pragma once
#include <cstdint>

#include "ui/screens/ui_data.h"

// Text drawing of the UI: word wrap to a width, alignment, widescreen
// adaptation and one mouse hit region per line, queued for the font.

struct UITextPosition {
    float x, y;  // fractions of the screen
    float depth;
};

// Alignment 0, no extra spacing, no wrap, colour 0x80808080, scale 1 and 1,
// no keyframes.
void UI_InitTextStyle(UITextStyle* style);
// Draws the text from the position in the style; adapt scales positions and
// widths for widescreen modes. Returns the y below the last line.
float UI_DrawText(const char* text, const UITextPosition& position, const UITextStyle& style, bool adapt);
// The bytes of the text that make its first line (a line ending in LF
// counts the LF); a wrapped line ends before its last blank.
int32_t UI_LayoutText(const char* text, const UITextStyle& style, bool adapt);

// The global text fade (0 to 100 percent: 100 hides all UI text).
void UI_SetTextFadePercent(float percent);

// The run-time record of a text element: the override text (null: the
// localized one), the current colour, the opacity factor, the open count and
// the track player with its sound handles behind it.
struct UITextState {
    Ptr32<const char> override;
    uint32_t colour;
    float opacity;
    int32_t openCount;
    uint8_t player[12];  // a TrackPlayer
};
static_assert(sizeof(UITextState) == 28);

// Shows another text than the localized one (null: back to it).
void UI_SetTextOverride(UIElement* text, const char* override);

// Prints format with one argument the way localized formats are printed:
// only the conversions the caller allows are filled (see ui/elements/text.cpp);
// false when the result does not fit.
struct UIFormatArgument {
    const char* text;  // for %s
    double number;     // for the numeric conversions
};
bool UI_FormatText(char* out, uint32_t size, const char* format, const UIFormatArgument* arguments, int32_t count,
                   bool numbers);
