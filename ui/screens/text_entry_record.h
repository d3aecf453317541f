#pragma once
#include <cstdint>

// The text the player types on screens 4604 (a profile's name) and 4605 (a
// save's name): a wide buffer the text-entry page handler edits, the longest
// length in characters, and the result it sets (1 accepted, -1 cancelled, 0
// still typing).
constexpr int32_t kUIScreenProfileNameEntry = 4604;
constexpr int32_t kUIScreenSaveNameEntry = 4605;
constexpr int32_t kUITextEntryUnits = 128;
// The page holds at most 63 units, whatever the record has room for.
constexpr int32_t kTextEntryMaxUnits = 63;

enum TextEntryResult : int32_t {
    TEXTENTRY_EDITING = 0,
    TEXTENTRY_ACCEPTED = 1,
    TEXTENTRY_CANCELLED = -1,
};

struct UITextEntry {
    char16_t text[kUITextEntryUnits];  // zero-terminated
    int32_t maxLength;
    int32_t result;
};
static_assert(sizeof(UITextEntry) == 264);

UITextEntry* UI_GetTextEntry();
// A new entry offering the UTF-8 text, cut between characters to the
// longest length (at most 63 units); the result goes back to editing and
// characters typed before the entry opened are dropped.
void UI_ResetTextEntry(const char* text, int32_t maxLength);
// As UI_ResetTextEntry with the text as a proposal, then the screen opens;
// false when it cannot. The first character typed replaces a proposal
// whole (a proposed name is seldom the start of the one wanted); Return at
// once keeps it, and Backspace edits it as typed text.
bool UI_BeginTextEntry(int32_t screen, const char* proposal, int32_t maxLength);
// The entry's text as UTF-8, cut between characters to fit.
void UI_GetTextEntryText(char* out, uint32_t size);
// Editing: a unit appended while there is room (a character of two units
// only whole), and the last character removed.
void UI_TextEntryAppend(char16_t unit);
void UI_TextEntryRemoveLast();
// A typed unit: appended, in place of the proposal when the text is one.
void UI_TextEntryType(char16_t unit);
