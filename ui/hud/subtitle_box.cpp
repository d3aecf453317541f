/*
 * Holds up to two lines of subtitle text, draws them and scrolls them away on a countdown.
 * SUBTITLE_AddLine cuts the text to fit and puts it in the lower line, SUBTITLE_ScrollUp moves
 * that line to the upper place, and SUBTITLE_DrawBox draws both and runs the countdown. Because
 * drawing advances the time, a frame in which the box is not drawn does not age its lines either.
 * The log functions stand apart from the box: adding a line does not log it.
 */
#include "ui/hud/subtitle_box.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/trace/call_record.h"
#include "core/loop/main_loop.h"
#include "platform/host/host.h"
#include "render/port/port_2d.h"
#include "ui/elements/element_draw.h"
#include "ui/elements/text.h"
#include "ui/screens/screen_stack.h"
#include "world/game_tracker.h"

SubtitleBox g_subtitleBox;

namespace {

constexpr float kSubtitleCutWidth = 0.85f;
constexpr float kSubtitleDrawWidth = 1.0f;
constexpr float kSubtitleFirstLineY = 0.788f;
constexpr float kSubtitleLineStep = 22.0f / 448.0f;
constexpr float kSubtitleStripHalfWidth = 0.85f;
constexpr float kSubtitleStripMargin = 0.006f;
constexpr float kSubtitleStripDepth = 18.0f;
constexpr float kSubtitleTextDepth = 16.0f;
constexpr uint32_t kSubtitleStripColour = 0x40000000u;

char s_subtitleLastLogged[kSubtitleLineBytes];
int32_t s_subtitlesLogged;

bool SubtitlesPaused() {
    const uint8_t state = g_gameTracker.playState;
    return state == PLAYSTATE_PAUSED || state == PLAYSTATE_LEVEL_FINISHED;
}

// Copies at most the bytes a line holds, cut back to the start of a
// character so that no sequence is split.
void SetSubtitleLine(char* line, const char* text, size_t bytes) {
    if (bytes > size_t(kSubtitleLineBytes - 1)) {
        // Of 300 bytes at most 255 are kept. If a three-byte character starts at byte 254, byte
        // 255 is a continuation byte, so the cut steps back and 254 bytes are copied.
        bytes = kSubtitleLineBytes - 1;
        while (bytes > 0 && (uint8_t(text[bytes]) & 0xC0) == 0x80) --bytes;
    }
    memcpy(line, text, bytes);
    line[bytes] = 0;
}

void DrawSubtitleStrip(float y, bool last) {
    // A strip with another below it ends early by the margin, just where the next one starts: for
    // y 0.788 both edges lie near 0.831. Overlapping translucent strips would show a darker band.
    const float margin = last ? kSubtitleStripMargin : -kSubtitleStripMargin;
    const float top = 2.0f * (y - kSubtitleStripMargin) - 1.0f;
    const float bottom = 2.0f * (y + kSubtitleLineStep + margin) - 1.0f;
    const uint32_t colour = UI_PortColour(kSubtitleStripColour);
    QuadVertex quad[4] = {};
    const float xs[4] = {-kSubtitleStripHalfWidth, kSubtitleStripHalfWidth, -kSubtitleStripHalfWidth, kSubtitleStripHalfWidth};
    const float ys[4] = {top, top, bottom, bottom};
    for (int i = 0; i < 4; ++i) {
        quad[i].x = xs[i];
        quad[i].y = ys[i];
        quad[i].z = kSubtitleStripDepth;
        quad[i].colour = colour;
    }
    GFX_DrawQuadList(kUIQuadBlended, 0, quad, 1);
}

}  // namespace

void SUBTITLE_ClearBox() {
    TRACE_NoteCall("SUBTITLE_ClearBox");
    g_subtitleBox = SubtitleBox{};
}

void SUBTITLE_ScrollUp() {
    SubtitleBox& box = g_subtitleBox;
    memcpy(box.lines[0], box.lines[1], sizeof box.lines[0]);
    box.widths[0] = box.widths[1];
    box.lines[1][0] = 0;
    box.widths[1] = 0.0f;
}

void SUBTITLE_AddLine(const char* text, int32_t frames) {
    if (!text || SubtitlesPaused()) return;
    // A headless run shows its subtitles as lines of the debugger output.
    std::string line = std::string("Subtitle: ") + text + "\n";
    HOST_DebugOutput(line.c_str());
    SubtitleBox& box = g_subtitleBox;
    UITextStyle style;
    UI_InitTextStyle(&style);
    style.wrapWidth = kSubtitleCutWidth;
    const size_t length = strlen(text);
    // The layout's answer serves as the byte count of the first part; clamping it between 0 and
    // the text length keeps both copies inside the text.
    const size_t first = std::min(size_t(std::max(UI_LayoutText(text, style, true), 0)), length);
    // Pushing a line up discards the time left, so 60 remaining frames do not carry over to a new
    // text of 30. With the lower line empty, the larger of the two is kept.
    if (box.lines[1][0]) {
        SUBTITLE_ScrollUp();
        box.countdown = 0.0f;
    }
    SetSubtitleLine(box.lines[1], text, first);
    box.widths[1] = kSubtitleCutWidth;
    if (first < length) {
        SUBTITLE_ScrollUp();
        box.countdown = 0.0f;
        SetSubtitleLine(box.lines[1], text + first, length - first);
        box.widths[1] = kSubtitleCutWidth;
    }
    box.countdown = std::max(box.countdown, float(frames));
}

void SUBTITLE_DrawBox(int32_t force) {
    TRACE_NoteCall("SUBTITLE_DrawBox");
    const int32_t state = g_mainLoop.state;
    if (!force && (state == MAINSTATE_LOAD_LEVEL || state == MAINSTATE_FRONT_END || state == MAINSTATE_QUIT ||
                   UI_IsMenuOpen()))
        return;
    SubtitleBox& box = g_subtitleBox;
    UITextStyle style;
    UI_InitTextStyle(&style);
    style.alignment = 1;
    style.wrapWidth = kSubtitleDrawWidth;
    float y = kSubtitleFirstLineY;
    for (int32_t j = 0; j < 2; ++j) {
        const bool last = j == 1 || !box.lines[1][0];
        if (box.lines[j][0]) {
            UI_DrawText(box.lines[j], UITextPosition{0.5f, y, kSubtitleTextDepth}, style, true);
            if (!force) DrawSubtitleStrip(y, last);
        }
        // Advances even when the upper line is empty, so the lower line keeps its place.
        y += kSubtitleLineStep;
    }
    if (SubtitlesPaused()) return;
    box.countdown -= g_gameTracker.timeMult;
    // Each scroll restarts the countdown at 90: at a time factor of 1, a lower line with 30 frames
    // left moves up after 30 and disappears 90 later, unless new text pushes it out sooner.
    if (box.countdown <= 0.0f) {
        SUBTITLE_ScrollUp();
        box.countdown = float(kSubtitleLineFrames);
    }
}

void SUBTITLE_LogLine(const char* text) {
    if (!text) return;
    snprintf(s_subtitleLastLogged, sizeof s_subtitleLastLogged, "%s", text);
    ++s_subtitlesLogged;
}

const char* SUBTITLE_GetLastLogged() {
    return s_subtitleLastLogged;
}

int32_t SUBTITLE_GetLoggedCount() {
    return s_subtitlesLogged;
}

const char* SUBTITLE_GetLine(int32_t n) {
    return n == 0 || n == 1 ? g_subtitleBox.lines[n] : "";
}
