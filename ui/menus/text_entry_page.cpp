#include "ui/menus/text_entry_page.h"

#include <cstdio>
#include <cstring>

#include "core/util/utf8.h"
#include "platform/pc/char_queue.h"
#include "platform/pc/clock.h"
#include "render/port/font.h"
#include "ui/menus/nav_code.h"
#include "ui/menus/page_handlers.h"
#include "ui/screens.h"
#include "ui/screens/screen_values.h"

namespace {

constexpr char16_t kBackspace = 8;
constexpr char16_t kEnter = 13;
constexpr char16_t kEscape = 27;
// Characters a file name cannot hold.
constexpr char16_t kRefused[] = {u'"', u'*', u'/', u':', u'?', u'\\', u'<', u'>', u'|'};
constexpr float kFieldWidth = 0.55f * 512.0f;
constexpr uint64_t kCaretPeriodMs = 500;
constexpr uint64_t kCaretHiddenMs = 250;

MenuTextEntry s_entry;

int32_t Length() {
    int32_t n = 0;
    while (n < kTextEntryMaxUnits && s_entry.buffer[n]) ++n;
    return n;
}

bool IsRefused(char16_t unit) {
    if (unit < 32) return true;
    for (char16_t refused : kRefused)
        if (unit == refused) return true;
    return false;
}

bool IsHighSurrogate(char16_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool IsLowSurrogate(char16_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// Removing the last character takes both halves of a surrogate pair.
void RemoveLast() {
    int32_t n = Length();
    if (n == 0) return;
    --n;
    if (n > 0 && IsLowSurrogate(s_entry.buffer[n]) && IsHighSurrogate(s_entry.buffer[n - 1])) --n;
    s_entry.buffer[n] = 0;
}

// A character outside the basic plane arrives as two units and is kept only
// whole: its first half needs room for both, and a second half without its
// first is dropped.
void Append(char16_t unit) {
    const int32_t n = Length();
    if (n >= kTextEntryMaxUnits) return;
    if (IsHighSurrogate(unit) && n + 1 >= kTextEntryMaxUnits) return;
    if (IsLowSurrogate(unit) && (n == 0 || !IsHighSurrogate(s_entry.buffer[n - 1]))) return;
    if (n > 0 && IsHighSurrogate(s_entry.buffer[n - 1]) && !IsLowSurrogate(unit)) {
        s_entry.buffer[n - 1] = 0;  // a first half left without its second
        Append(unit);
        return;
    }
    s_entry.buffer[n] = unit;
    s_entry.buffer[n + 1] = 0;
}

void TakeTypedChar(char16_t unit) {
    if (unit == kBackspace) {
        RemoveLast();
    } else if (unit == kEnter) {
        s_entry.result = TEXTENTRY_ACCEPTED;
    } else if (unit == kEscape) {
        s_entry.result = TEXTENTRY_CANCELLED;
    } else if (!IsRefused(unit)) {
        Append(unit);
    }
}

// The end of the text shown in the field: from the last character it grows
// toward the start, a whole character at a time, until it is wider than the
// field or holds everything.
const char* VisibleTail(const char* text) {
    const float field = kFieldWidth * UI_GetScaleX();
    FontHandle* font = FONT_GetDefault();
    const char* start = text + strlen(text);
    while (start > text) {
        do {
            --start;
        } while (start > text && (uint8_t(*start) & 0xC0) == 0x80);
        if (FONT_GetStringWidth(font, start) > field) break;
    }
    return start;
}

void Publish() {
    UTF8_FromUtf16(s_entry.text, sizeof s_entry.text, s_entry.buffer);
    const char* tail = VisibleTail(s_entry.text);
    const bool caret = PC_GetTimeMs() % kCaretPeriodMs > kCaretHiddenMs;
    snprintf(s_entry.visible, sizeof s_entry.visible, "%s%s", tail, caret ? "|" : "");
    UI_SetTextSlot(kTextEntrySlot, s_entry.visible);
}

}  // namespace

MenuTextEntry* MENU_GetTextEntry() {
    return &s_entry;
}

void MENU_BeginTextEntry(const char* text) {
    s_entry = MenuTextEntry{};
    char16_t units[kTextEntryUnits];
    UTF8_ToUtf16(units, kTextEntryUnits, text ? text : "");
    for (const char16_t* unit = units; *unit; ++unit) Append(*unit);
    UTF8_FromUtf16(s_entry.text, sizeof s_entry.text, s_entry.buffer);
    PC_ClearChars();
}

int32_t MENU_TextEntryInput(UIPage* page, int32_t code) {
    if (code == NAV_BACK) s_entry.result = TEXTENTRY_CANCELLED;
    while (const char16_t unit = PC_PopChar()) TakeTypedChar(unit);
    Publish();
    return MENU_VerticalListInput(page, code);
}
