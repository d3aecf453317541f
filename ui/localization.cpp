#include "ui/localization.h"

#include <cstdio>
#include <cstring>

#include "core/files/file_system.h"
#include "core/memory/allocator.h"
#include "core/resources/language_change.h"
#include "core/util/utf8.h"
#include "platform/host/host.h"
#include "platform/pc/controllers.h"
#include "platform/pc/fatal_error.h"
#include "render/port/font.h"
#include "ui/menus/control_bindings.h"
#include "ui/screens/screen_stack.h"

namespace {

constexpr char kOutOfRange[] = "ERROR OUT OF TABLE RANGE";
constexpr char kInvalidText[] = "Invalid UTF8 encoding";
constexpr char kNoText[] = "";

// The file image stays as read; the texts are pointers of ours into it, so
// its 32-bit offset slots never have to hold addresses.
struct LocalsTable {
    char* buffer = nullptr;
    uint32_t size = 0;
    const char** texts = nullptr;
    int32_t count = 0;
};

LocalsTable s_table;
// The table being replaced, while what points into it moves to the new one.
LocalsTable s_replaced;
int32_t s_language = kLocalsNoLanguage;
bool s_languageFlag;

uint32_t ReadWord(const char* at) {
    uint32_t value;
    memcpy(&value, at, sizeof value);
    return value;
}

void DropTable(LocalsTable* table) {
    MEM_GetAllocator()->Free(table->buffer);
    delete[] table->texts;
    *table = LocalsTable{};
}

// The new table's text of the same number for a text of the replaced table;
// a text from anywhere else stays as it is, and a pointer into the middle of
// a replaced text, which has nothing to follow, becomes empty.
const char* FollowText(const char* text) {
    const uintptr_t at = reinterpret_cast<uintptr_t>(text);
    const uintptr_t start = reinterpret_cast<uintptr_t>(s_replaced.buffer);
    if (!text || !s_replaced.buffer || at < start || at - start >= s_replaced.size) return text;
    for (int32_t i = 0; i < s_replaced.count; ++i)
        if (s_replaced.texts[i] == text) return LOCALS_GetText(i);
    return kNoText;
}

// Text i at the offset: inside the file after the offset array, ending
// before the file does, and UTF-8; anything else reads as the invalid text,
// with one warning.
const char* TextAt(const char* buffer, uint32_t size, uint32_t textStart, uint32_t offset, int32_t index) {
    if (offset == 0) return kNoText;
    const char* problem = nullptr;
    if (offset < textStart || offset >= size)
        problem = "lies outside the texts";
    else if (!memchr(buffer + offset, 0, size - offset))
        problem = "has no end";
    else if (!UTF8_IsValid(buffer + offset, nullptr))
        return kInvalidText;
    if (problem) {
        char line[128];
        snprintf(line, sizeof line, "WARNING: localization text %d %s\n", index, problem);
        HOST_DebugOutput(line);
        return kInvalidText;
    }
    return buffer + offset;
}

// Hands the archive a mask and waits until it has switched.
void ApplyLanguageMask(uint32_t mask) {
    if (!FILE_GetFileSystem()) return;
    while (!FILE_ChangeLanguageMask(mask)) {
    }
}

}  // namespace

const char* LOCALS_GetText(int number) {
    if (!LOCALS_HasText(number)) return kOutOfRange;
    return s_table.texts[number];
}

bool LOCALS_HasText(int number) {
    return s_table.texts && number >= 0 && number < s_table.count;
}

// A table whose entry reads as the marker itself holds no usable text.
const char* LOCALS_GetTextOr(int number, const char* builtIn) {
    if (!LOCALS_HasText(number) || strcmp(s_table.texts[number], kOutOfRange) == 0) return builtIn;
    return s_table.texts[number];
}

namespace {

// The table on its way: the file's bytes arrive into their buffer while the
// loaded table stays readable.
struct PendingTable {
    char path[128] = {};
    char* buffer = nullptr;
    uint32_t size = 0;
    FileRequest* request = nullptr;
};

PendingTable s_pending;

[[noreturn]] void Unloadable(const char* path) {
    PC_FatalError("ERROR: Could Not Load Localization Table: %s\n", path);
}

// Converts the arrived file and puts it in the loaded table's place.
void InstallTable(const char* path, char* buffer, uint32_t size) {
    const int32_t count = size >= kLocalsHeaderSize ? int32_t(ReadWord(buffer + 4)) : -1;
    if (count < 0 || kLocalsHeaderSize + 4 * uint64_t(count) > size) {
        MEM_GetAllocator()->Free(buffer);
        Unloadable(path);
    }
    s_replaced = s_table;
    s_table = LocalsTable{};
    s_table.buffer = buffer;
    s_table.size = size;
    s_table.texts = new const char*[size_t(count) + 1];
    s_table.count = count;
    const uint32_t textStart = kLocalsHeaderSize + 4 * uint32_t(count);
    for (int32_t i = 0; i < count; ++i)
        s_table.texts[i] = TextAt(buffer, size, textStart, ReadWord(buffer + kLocalsHeaderSize + 4 * uint32_t(i)), i);
    // The text slots hold texts across frames (a message, a device's name):
    // they move to the new table before the old one is freed.
    UI_RetargetTextSlots(FollowText);
    DropTable(&s_replaced);
}

}  // namespace

void LOCALS_RequestTable() {
    LOCALS_DropRequest();
    snprintf(s_pending.path, sizeof s_pending.path, "%slocal\\locals.bin", FILE_GetDataPrefix());
    FileSystem* fileSystem = FILE_GetFileSystem();
    const uint32_t size = fileSystem ? fileSystem->Size(s_pending.path) : 0;
    if (size == 0 || size == 0xFFFFFFFFu) return;
    char* buffer = static_cast<char*>(MEM_GetAllocator()->Allocate(size + 1, 0));
    if (!buffer) return;
    FileRequest* request = fileSystem->OpenRequest(new BufferReceiver(buffer), s_pending.path, 0);
    if (!request) {
        MEM_GetAllocator()->Free(buffer);
        return;
    }
    buffer[size] = 0;
    s_pending.buffer = buffer;
    s_pending.size = size;
    s_pending.request = request;
    request->Start(kFilePriorityUrgent);
}

bool LOCALS_TableArrived() {
    return !s_pending.request || s_pending.request->GetState() == FILEREQ_DELIVERED ||
           s_pending.request->GetState() == FILEREQ_CANCELLED;
}

void LOCALS_FinishTable() {
    const bool delivered = s_pending.request && s_pending.request->GetState() == FILEREQ_DELIVERED;
    if (!delivered) {
        char path[sizeof s_pending.path];
        memcpy(path, s_pending.path, sizeof path);
        LOCALS_DropRequest();
        Unloadable(path);
    }
    s_pending.request->Release();
    const PendingTable arrived = s_pending;
    s_pending = PendingTable{};
    InstallTable(arrived.path, arrived.buffer, arrived.size);
}

void LOCALS_DropRequest() {
    if (s_pending.request) {
        // Bytes may still be on their way into the buffer: it goes only once
        // the request has ended.
        if (!LOCALS_TableArrived()) s_pending.request->Cancel();
        while (!LOCALS_TableArrived()) FILE_GetFileSystem()->Pump();
        s_pending.request->Release();
    }
    MEM_GetAllocator()->Free(s_pending.buffer);
    s_pending = PendingTable{};
}

void LOCALS_LoadTable() {
    LOCALS_RequestTable();
    FileSystem* fileSystem = FILE_GetFileSystem();
    while (!LOCALS_TableArrived()) fileSystem->Pump();
    LOCALS_FinishTable();
}

void LOCALS_SetLanguage(int32_t language) {
    if (language == s_language) return;
    if (language == -1) language = 0;
    s_language = language;
    ApplyLanguageMask(LOCALS_LanguageMask(language, s_languageFlag));
    PAD_ApplyControlNames();
    MENU_RefreshInputTexts();
    if (FONT_GetDefault()) FONT_Reset();
}

int32_t LOCALS_GetLanguage() {
    return s_language;
}

// Before the first language choice there is no language to build a mask
// from: the flag waits for that choice.
void LOCALS_SetLanguageFlag(bool flag) {
    s_languageFlag = flag;
    if (s_language != kLocalsNoLanguage) ApplyLanguageMask(LOCALS_LanguageMask(s_language, flag));
}

bool LOCALS_GetLanguageFlag() {
    return s_languageFlag;
}
