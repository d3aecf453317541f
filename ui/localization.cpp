#include "ui/localization.h"

#include <cstring>

#include "core/files/file_system.h"
#include "core/resources/language_change.h"

namespace {
constexpr char kOutOfRange[] = "ERROR OUT OF TABLE RANGE";
const char* const* s_texts;
int32_t s_textCount;
int32_t s_language = 11;
}  // namespace

const char* LOCALS_GetText(int number) {
    if (!LOCALS_HasText(number)) return kOutOfRange;
    return s_texts[number];
}

bool LOCALS_HasText(int number) {
    return s_texts && number >= 0 && number < s_textCount && s_texts[number];
}

// A table whose entry reads as the marker itself holds no usable text.
const char* LOCALS_GetTextOr(int number, const char* builtIn) {
    if (!LOCALS_HasText(number) || strcmp(s_texts[number], kOutOfRange) == 0) return builtIn;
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

namespace {
bool s_languageFlag;
}  // namespace

void LOCALS_SetLanguageFlag(bool flag) {
    s_languageFlag = flag;
    FileSystem* fileSystem = FILE_GetFileSystem();
    if (!fileSystem) return;
    const uint32_t mask = (fileSystem->GetLanguageMask() & 0x7FFFFFFFu) | (flag ? 0u : 0x80000000u);
    while (!FILE_ChangeLanguageMask(mask)) {
    }
}

bool LOCALS_GetLanguageFlag() {
    return s_languageFlag;
}

// Until the table is loaded with the user interface there is nothing to
// reload.
void LOCALS_LoadTable() {
}
