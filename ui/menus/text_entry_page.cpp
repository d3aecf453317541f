#include "ui/menus/text_entry_page.h"

#include <cstdio>
#include <cstring>

#include "platform/pc/char_queue.h"
#include "platform/pc/clock.h"
#include "render/port/font.h"
#include "ui/menus/nav_code.h"
#include "ui/menus/page_handlers.h"
#include "ui/screens/screen_stack.h"
#include "ui/screens/screen_values.h"
#include "ui/screens/text_entry_record.h"

namespace {

constexpr char16_t kBackspace = 8;
constexpr char16_t kEnter = 13;
constexpr char16_t kEscape = 27;
// Characters a file name cannot hold.
constexpr char16_t kRefused[] = {u'"', u'*', u'/', u':', u'?', u'\\', u'<', u'>', u'|'};
constexpr float kFieldWidth = 0.55f * 512.0f;
constexpr uint64_t kCaretPeriodMs = 500;
constexpr uint64_t kCaretHiddenMs = 250;
constexpr size_t kTextBytes = 256;

// The record's text as UTF-8, and the end of it the field shows.
char s_text[kTextBytes];
char s_visible[kTextBytes];

bool IsRefused(char16_t unit) {
    if (unit < 32) return true;
    for (char16_t refused : kRefused)
        if (unit == refused) return true;
    return false;
}

void TakeTypedChar(char16_t unit) {
    if (unit == kBackspace) {
        UI_TextEntryRemoveLast();
    } else if (unit == kEnter) {
        UI_GetTextEntry()->result = TEXTENTRY_ACCEPTED;
    } else if (unit == kEscape) {
        UI_GetTextEntry()->result = TEXTENTRY_CANCELLED;
    } else if (!IsRefused(unit)) {
        UI_TextEntryType(unit);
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
    UI_GetTextEntryText(s_text, sizeof s_text);
    const char* tail = VisibleTail(s_text);
    const bool caret = PC_GetTimeMs() % kCaretPeriodMs > kCaretHiddenMs;
    snprintf(s_visible, sizeof s_visible, "%s%s", tail, caret ? "|" : "");
    UI_SetTextSlot(kTextEntrySlot, s_visible);
}

}  // namespace

int32_t MENU_TextEntryInput(UIPage* page, int32_t code) {
    if (code == NAV_BACK) UI_GetTextEntry()->result = TEXTENTRY_CANCELLED;
    while (const char16_t unit = PC_PopChar()) TakeTypedChar(unit);
    Publish();
    return MENU_VerticalListInput(page, code);
}
