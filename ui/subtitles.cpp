/*
 * Keeps the subtitle box as two fixed text slots, each with its own count of frames left, beside a
 * one-line log with a running counter. New text enters the bottom slot, and the counts fall in the
 * draw call, so a line ages only on frames that draw it.
 */
#include "ui/subtitles.h"

#include <cstdio>
#include <cstring>

#include "core/trace/call_record.h"
#include "platform/host/host.h"
#include "render/port/font.h"

namespace {

struct BoxLine {
    char text[kSubtitleLineBytes];
    int32_t hold;
};

BoxLine s_box[kSubtitleBoxLines];
char s_lastLogged[kSubtitleLineBytes];
int32_t s_logged;

// Virtual-screen placement of the two lines.
constexpr float kBoxY = 400.0f;
constexpr float kLineGap = 18.0f;

}  // namespace

void SUBTITLE_ClearBox() {
    TRACE_NoteCall("SUBTITLE_ClearBox");
    memset(s_box, 0, sizeof s_box);
}

void SUBTITLE_AddText(const char* text, int32_t hold) {
    if (!text || !text[0]) return;
    // The bottom slot moves up before it is overwritten, and it moves even when it has expired, so
    // the upper line is dropped either way.
    s_box[0] = s_box[1];
    snprintf(s_box[1].text, sizeof s_box[1].text, "%s", text);
    s_box[1].hold = hold;
    char line[kSubtitleLineBytes + 16];
    snprintf(line, sizeof line, "Subtitle: %s\n", text);
    HOST_DebugOutput(line);
}

void SUBTITLE_LogLine(const char* text) {
    if (!text) return;
    snprintf(s_lastLogged, sizeof s_lastLogged, "%s", text);
    ++s_logged;
}

void SUBTITLE_DrawBox() {
    TRACE_NoteCall("SUBTITLE_DrawBox");
    for (int32_t n = 0; n < kSubtitleBoxLines; ++n) {
        BoxLine& line = s_box[n];
        if (line.hold <= 0 || !line.text[0]) continue;
        FONT_SetCursor(20.0f, kBoxY + kLineGap * float(n));
        FONT_PrintfDefault("%s", line.text);
        // With a hold of 2 the line is drawn twice: 2 falls to 1, then 1 to 0, which empties the
        // text.
        if (--line.hold == 0) line.text[0] = 0;
    }
}

const char* SUBTITLE_GetLine(int32_t n) {
    return n >= 0 && n < kSubtitleBoxLines && s_box[n].hold > 0 ? s_box[n].text : "";
}

int32_t SUBTITLE_GetHold(int32_t n) {
    return n >= 0 && n < kSubtitleBoxLines ? s_box[n].hold : 0;
}

const char* SUBTITLE_GetLastLogged() {
    return s_lastLogged;
}

int32_t SUBTITLE_GetLoggedCount() {
    return s_logged;
}
