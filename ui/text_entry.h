#pragma once
#include <cstdint>

// The text the player types on screens 4604 (a profile's name) and 4605 (a
// save's name): the text, its longest length in characters, and the result
// (1 accepted, -1 cancelled, 0 still typing).
constexpr int32_t kUIScreenProfileNameEntry = 4604;
constexpr int32_t kUIScreenSaveNameEntry = 4605;

struct UITextEntry {
    char text[256];  // UTF-8
    int32_t maxLength;
    int32_t result;
};

// Opens the screen with the text to start from; false when it cannot open.
bool UI_OpenTextEntry(int32_t screen, const char* text, int32_t maxLength);
UITextEntry* UI_GetTextEntry();
// Ends the typing with a text and a result, as the screen does.
void UI_FinishTextEntry(const char* text, int32_t result);
// The stand-in's answer: an entry still open takes the text it shows.
void UI_AcceptOpenTextEntry();
