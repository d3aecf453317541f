#include "ui/screens/text_entry_record.h"

#include <algorithm>

#include "core/util/utf8.h"
#include "platform/pc/char_queue.h"
#include "ui/screens/screen_stack.h"

namespace {

UITextEntry s_entry;
// The text is the proposal it was begun with, not yet edited.
bool s_proposal;

int32_t Limit() {
    return s_entry.maxLength > 0 ? std::min(s_entry.maxLength, kTextEntryMaxUnits) : kTextEntryMaxUnits;
}

int32_t Length() {
    int32_t n = 0;
    while (n < kUITextEntryUnits - 1 && s_entry.text[n]) ++n;
    return n;
}

bool IsHighSurrogate(char16_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool IsLowSurrogate(char16_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

}  // namespace

UITextEntry* UI_GetTextEntry() {
    return &s_entry;
}

void UI_ResetTextEntry(const char* text, int32_t maxLength) {
    s_entry = UITextEntry{};
    s_entry.maxLength = maxLength;
    char16_t units[kUITextEntryUnits];
    UTF8_ToUtf16(units, kUITextEntryUnits, text ? text : "");
    for (const char16_t* unit = units; *unit; ++unit) UI_TextEntryAppend(*unit);
    s_proposal = false;
    PC_ClearChars();
}

bool UI_BeginTextEntry(int32_t screen, const char* proposal, int32_t maxLength) {
    UI_ResetTextEntry(proposal, maxLength);
    s_proposal = s_entry.text[0] != 0;
    return UI_PushScreen(screen, 0);
}

void UI_GetTextEntryText(char* out, uint32_t size) {
    if (size == 0) return;
    UTF8_FromUtf16(out, size, s_entry.text);
}

// A character outside the basic plane arrives as two units and is kept only
// whole: its first half needs room for both, and a second half without its
// first is dropped.
void UI_TextEntryAppend(char16_t unit) {
    const int32_t n = Length();
    const int32_t limit = Limit();
    if (n >= limit) return;
    if (IsHighSurrogate(unit) && n + 1 >= limit) return;
    if (IsLowSurrogate(unit) && (n == 0 || !IsHighSurrogate(s_entry.text[n - 1]))) return;
    if (n > 0 && IsHighSurrogate(s_entry.text[n - 1]) && !IsLowSurrogate(unit)) {
        s_entry.text[n - 1] = 0;  // a first half left without its second
        UI_TextEntryAppend(unit);
        return;
    }
    s_entry.text[n] = unit;
    s_entry.text[n + 1] = 0;
}

void UI_TextEntryType(char16_t unit) {
    if (s_proposal) s_entry.text[0] = 0;
    s_proposal = false;
    UI_TextEntryAppend(unit);
}

// Removing the last character takes both halves of a surrogate pair.
void UI_TextEntryRemoveLast() {
    s_proposal = false;
    int32_t n = Length();
    if (n == 0) return;
    --n;
    if (n > 0 && IsLowSurrogate(s_entry.text[n]) && IsHighSurrogate(s_entry.text[n - 1])) --n;
    s_entry.text[n] = 0;
}
