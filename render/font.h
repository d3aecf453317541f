#pragma once
#include <cstdint>

// Text on the 512 by 448 virtual screen: lines are queued during the frame
// and drawn together by the flush.

struct Font;

// Clears the text buffer and loads the default font.
void FONT_Init();
// The name of the default font; "default" until the argument file names
// another. Longer names are cut to the field.
void FONT_SetDefaultName(const char* name);
const char* FONT_GetDefaultName();
// The default font once it is loaded, else null; text in a null font uses
// the default.
Font* FONT_GetDefault();
// Queues a formatted line for the next flush; lines beyond the buffer are
// dropped.
void FONT_Printf(Font* font, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Draws every queued line of the frame and empties the queue.
void FONT_FlushText();
// The text state the queued lines take: colour (128 full per channel, red
// in the low byte), scale and origin.
void FONT_SetColor(uint32_t colour);
void FONT_SetScale(float x, float y);
void FONT_SetOrigin(float x, float y);
// The alpha of the text colour (the top byte).
void FONT_SetAlpha(uint8_t alpha);
float FONT_GetScaleX();
// The width of a UTF-8 text in the 512 by 448 drawing space. Until the
// glyphs exist every character is kFontCharacterWidth wide at scale 1.
constexpr float kFontCharacterWidth = 10.0f;
float FONT_GetStringWidth(Font* font, const char* text);
// The screen scale the renderer keeps for text; 1.0 until it does.
float FONT_GetScreenScale();

// What the frame queued so far, for the tests.
int32_t FONT_GetQueuedLineCount();
const char* FONT_GetQueuedLine(int32_t index);
