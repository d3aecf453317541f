#pragma once
#include <cstdint>

// The subtitle box: two lines near the bottom of the screen for movies,
// cinematics and dialogue. New text enters at the lower line and pushes the
// older one up; every 90 frames the box scrolls up by a line. A text too
// wide for one line is cut at the last blank that fits, the rest going to
// the lower line. It is drawn over a translucent dark strip.

constexpr int32_t kSubtitleLineBytes = 256;
constexpr int32_t kSubtitleLineFrames = 90;

struct SubtitleBox {
    char lines[2][kSubtitleLineBytes];  // 0 upper, 1 lower (where text enters)
    float widths[2];  // the wrap width each line was cut with, 0 when empty
    float countdown;  // frames until the next scroll
};
extern SubtitleBox g_subtitleBox;

// Both lines empty, their widths and the countdown 0.
void SUBTITLE_ClearBox();
// The lower line moves up; the lower line becomes empty.
void SUBTITLE_ScrollUp();
// Adds a text shown for at least `frames` frames; ignored while paused in a
// menu or once the level is finished. A rest that does not fit the lower
// line's 255 bytes is cut on a character boundary.
void SUBTITLE_AddLine(const char* text, int32_t frames);
// Draws the box and counts down, once per drawn frame; nothing while a
// level loads, in the front end, on quitting or under a menu unless forced.
// Forced, it is drawn without its strip.
void SUBTITLE_DrawBox(int32_t force);

// The subtitle log: every line shown or only heard, the last one kept.
void SUBTITLE_LogLine(const char* text);
const char* SUBTITLE_GetLastLogged();
int32_t SUBTITLE_GetLoggedCount();

// Line n (0 upper, 1 lower) for tests; "" outside them.
const char* SUBTITLE_GetLine(int32_t n);
