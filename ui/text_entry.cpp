/*
 * Keeps a single text entry in static storage that opening fills, finishing answers and callers
 * read through the returned pointer.
 */
#include "ui/text_entry.h"

#include <cstdio>

#include "ui/screens.h"

namespace {

UITextEntry s_entry;
int32_t s_screen;

}  // namespace

bool UI_OpenTextEntry(int32_t screen, const char* text, int32_t maxLength) {
    // Pushed first, so a screen that cannot open leaves the earlier entry and its result
    // untouched.
    if (!UI_PushScreen(screen, 0)) return false;
    snprintf(s_entry.text, sizeof s_entry.text, "%s", text ? text : "");
    s_entry.maxLength = maxLength;
    s_entry.result = 0;
    s_screen = screen;
    return true;
}

UITextEntry* UI_GetTextEntry() {
    return &s_entry;
}

void UI_FinishTextEntry(const char* text, int32_t result) {
    snprintf(s_entry.text, sizeof s_entry.text, "%s", text ? text : "");
    s_entry.result = result;
}

void UI_AcceptOpenTextEntry() {
    if (s_entry.result == 0 && s_screen && UI_GetTopScreenId() == s_screen) s_entry.result = 1;
}
