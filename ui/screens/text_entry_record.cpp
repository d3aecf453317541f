#include "ui/screens/text_entry_record.h"

#include "core/util/utf8.h"
#include "ui/screens/screen_stack.h"

namespace {
UITextEntry s_entry;
}  // namespace

UITextEntry* UI_GetTextEntry() {
    return &s_entry;
}

bool UI_BeginTextEntry(int32_t screen, const char* text, int32_t maxLength) {
    UTF8_ToUtf16(s_entry.text, kUITextEntryUnits, text ? text : "");
    s_entry.maxLength = maxLength < kUITextEntryUnits - 1 ? maxLength : kUITextEntryUnits - 1;
    s_entry.result = 0;
    return UI_PushScreen(screen, 0);
}

void UI_GetTextEntryText(char* out, uint32_t size) {
    if (size == 0) return;
    UTF8_FromUtf16(out, size, s_entry.text);
}
