#pragma once
#include <cstdint>

// The subtitle box: two lines of text under the picture, each held for a
// number of frames; and the log of every line shown or heard.

constexpr int32_t kSubtitleBoxLines = 2;
constexpr int32_t kSubtitleLineBytes = 256;

// Empties the box.
void SUBTITLE_ClearBox();
// Adds a line at the bottom (the older one moves up; the oldest goes),
// shown for `hold` frames. Each line also goes to the debugger output.
void SUBTITLE_AddText(const char* text, int32_t hold);
// Appends a line to the subtitle log.
void SUBTITLE_LogLine(const char* text);
// Draws it unless a menu is open; each draw counts one frame off the lines.
void SUBTITLE_DrawBox();

// What the box holds, for tests: line n from the top, empty when none.
const char* SUBTITLE_GetLine(int32_t n);
int32_t SUBTITLE_GetHold(int32_t n);
// The log's most recent line, and how many were logged.
const char* SUBTITLE_GetLastLogged();
int32_t SUBTITLE_GetLoggedCount();
