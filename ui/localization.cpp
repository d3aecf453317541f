#include "ui/localization.h"

// The table itself is loaded with the user interface; before that every
// number is out of range.
const char* LOCALS_GetText(int) {
    return "ERROR OUT OF TABLE RANGE";
}

namespace {
int32_t s_language = 11;
}  // namespace

// Loading the table comes with the user interface; until then the choice is
// only kept.
void LOCALS_SetLanguage(int32_t language) {
    s_language = language;
}

int32_t LOCALS_GetLanguage() {
    return s_language;
}
