#pragma once
#include <cstdint>

// The text entry page (the names of profiles and saves): the player types
// into a buffer of UTF-16 units read from the typed-character queue; Enter
// accepts, Escape or back cancels. Screens that ask for a name start the
// entry with the text to offer, open their page, and read the result and
// the UTF-8 text once the result is not 0.

constexpr int32_t kTextEntryUnits = 64;  // 63 units and the terminator
constexpr int32_t kTextEntryMaxUnits = kTextEntryUnits - 1;
constexpr int32_t kTextEntryBytes = 256;
// Text slot that shows the visible end of the text with the caret.
constexpr int32_t kTextEntrySlot = 30;

enum TextEntryResult : int32_t {
    TEXTENTRY_EDITING = 0,
    TEXTENTRY_ACCEPTED = 1,
    TEXTENTRY_CANCELLED = -1,
};

struct MenuTextEntry {
    char16_t buffer[kTextEntryUnits];  // zero-terminated
    int32_t result;
    char text[kTextEntryBytes];     // the buffer as UTF-8
    char visible[kTextEntryBytes];  // the end of the text that fits the field, and the caret
};

MenuTextEntry* MENU_GetTextEntry();
// A new entry offering the UTF-8 text (cut between characters to 63
// units); the result goes back to editing and characters typed before the
// entry opened are dropped.
void MENU_BeginTextEntry(const char* text);
