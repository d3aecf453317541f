#include "ui/localization.h"

namespace {
const char* const* s_texts;
int32_t s_textCount;
int32_t s_language = 11;
}  // namespace

const char* LOCALS_GetText(int number) {
    if (!s_texts || number < 0 || number >= s_textCount) return "ERROR OUT OF TABLE RANGE";
    return s_texts[number];
}

void LOCALS_UseTable(const char* const* texts, int32_t count) {
    s_texts = texts;
    s_textCount = texts ? count : 0;
}

// Loading the table comes with the user interface; until then the choice is
// only kept.
void LOCALS_SetLanguage(int32_t language) {
    s_language = language;
}

int32_t LOCALS_GetLanguage() {
    return s_language;
}

// Until the table is loaded with the user interface there is nothing to
// reload.
void LOCALS_LoadTable() {}
