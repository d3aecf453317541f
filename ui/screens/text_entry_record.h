#pragma once
#include <cstdint>

// The text the player types on screens 4604 (a profile's name) and 4605 (a
// save's name): a wide buffer the text-entry page handler edits, the longest
// length in characters, and the result it sets (1 accepted, -1 cancelled, 0
// still typing).
constexpr int32_t kUIScreenProfileNameEntry = 4604;
constexpr int32_t kUIScreenSaveNameEntry = 4605;
constexpr int32_t kUITextEntryUnits = 128;

struct UITextEntry {
    char16_t text[kUITextEntryUnits];  // zero-terminated
    int32_t maxLength;
    int32_t result;
};
static_assert(sizeof(UITextEntry) == 264);

UITextEntry* UI_GetTextEntry();
// Starts an entry with the text (cut to fit) and opens the screen; false
// when the screen cannot open.
bool UI_BeginTextEntry(int32_t screen, const char* text, int32_t maxLength);
// The entry's text as UTF-8, cut between characters to fit.
void UI_GetTextEntryText(char* out, uint32_t size);
