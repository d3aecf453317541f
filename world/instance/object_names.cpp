#include "world/instance/object_names.h"

#include <cstdio>
#include <cstring>

#include "core/files/file_system.h"
#include "core/memory/allocator.h"
#include "core/util/text.h"
#include "platform/host/host.h"
#include "platform/pc/pc_main.h"
#include "world/units/object_format.h"
#include "world/units/object_tracker.h"

ObjectNameList* g_objectNameList;

namespace {

// One line of the file: [begin, end), without its line break.
struct Line {
    const char* begin;
    const char* end;
};

// Walks the lines of the file, passing over empty ones.
class LineReader {
public:
    explicit LineReader(const char* text) : m_at(text) {}

    bool Next(Line* line) {
        while (*m_at == '\r' || *m_at == '\n') ++m_at;
        if (!*m_at) return false;
        line->begin = m_at;
        while (*m_at && *m_at != '\r' && *m_at != '\n') ++m_at;
        line->end = m_at;
        ++m_number;
        return true;
    }
    int32_t Number() const { return m_number; }

private:
    const char* m_at;
    int32_t m_number = 0;
};

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\v' || c == '\f';
}

// A decimal number at the start of the line, as "%d" reads it; false when
// there is none. Values beyond 32 bits saturate, which the id check refuses.
bool ReadNumber(const Line& line, const char** after, int64_t* value) {
    const char* p = line.begin;
    while (p < line.end && IsBlank(*p)) ++p;
    bool negative = false;
    if (p < line.end && (*p == '-' || *p == '+')) negative = *p++ == '-';
    if (p == line.end || *p < '0' || *p > '9') return false;
    int64_t v = 0;
    for (; p < line.end && *p >= '0' && *p <= '9'; ++p) v = v < (int64_t(1) << 40) ? v * 10 + (*p - '0') : v;
    *value = negative ? -v : v;
    *after = p;
    return true;
}

// The name of a "%d,%s" line: after the comma, up to blank space, the next
// comma or the end of the line; empty when the line has none.
void NameOf(const char* after, const Line& line, const char** begin, const char** end) {
    *begin = *end = after;
    if (after == line.end || *after != ',') return;
    const char* p = after + 1;
    while (p < line.end && IsBlank(*p)) ++p;
    *begin = p;
    while (p < line.end && !IsBlank(*p) && *p != ',') ++p;
    *end = p;
}

// The id of a line, or 0 for a line to pass over; ids outside 1 to the limit
// are refused with a warning in the first pass.
int32_t IdOf(const Line& line, const char** after, bool warn, int32_t lineNumber) {
    int64_t id = 0;
    if (!ReadNumber(line, after, &id)) return 0;
    if (id >= 1 && id <= kMaxObjectId) return int32_t(id);
    if (warn) {
        char text[160];
        snprintf(text, sizeof text, "WARNING: objectlist.txt line %d: object id %lld is outside 1 to %d; ignored\n",
                 lineNumber, static_cast<long long>(id), kMaxObjectId);
        HOST_DebugOutput(text);
    }
    return 0;
}

void RefreshTrackedNames() {
    for (ObjectTrackerEntry& entry : g_objectTracker) {
        if (entry.state == OBJSTATE_FREE) continue;
        ObjectNameEntry* row = OBJECT_GetNameEntry(entry.objectId);
        entry.name = row ? static_cast<const char*>(row->name.Get()) : nullptr;
        if (row) row->trackerIndex = int32_t(&entry - g_objectTracker);
        if (entry.data) entry.data->name = row ? row->name.Get() : nullptr;
    }
}

}  // namespace

void OBJECT_LoadNameList() {
    char path[128];
    snprintf(path, sizeof path, "\\ZOVE\\%s\\objectlist.txt", FILE_GetDataFolder());
    char* file = FILE_ReadWholeFile(path, nullptr, FILE_GetFileSystem());
    static const char kEmpty[] = "";
    const char* text = file ? file : kEmpty;

    LineReader header(text);
    Line line;
    int64_t lineCount = 0;
    const char* after = nullptr;
    if (header.Next(&line) && !ReadNumber(line, &after, &lineCount)) lineCount = 0;

    // First pass: the table size and the room the names take.
    int32_t size = 0;
    uint32_t textBytes = 0;
    LineReader first = header;
    for (int64_t k = 0; k < lineCount && first.Next(&line); ++k) {
        const int32_t id = IdOf(line, &after, true, first.Number());
        if (id == 0) continue;
        if (id > size) size = id;
        const char *begin, *end;
        NameOf(after, line, &begin, &end);
        textBytes += uint32_t(end - begin) + 1;
    }

    OBJECT_FreeNameList();
    const uint32_t bytes = uint32_t(offsetof(ObjectNameList, entries)) + uint32_t(size) * sizeof(ObjectNameEntry) + textBytes;
    g_objectNameList = static_cast<ObjectNameList*>(MEM_GetAllocator()->Allocate(bytes, 0));
    g_objectNameList->count = size;
    for (int32_t i = 0; i < size; ++i) g_objectNameList->entries[i] = {nullptr, -1};
    char* names = reinterpret_cast<char*>(g_objectNameList->entries + size);

    // Second pass: the names, each cut at the next comma.
    LineReader second = header;
    for (int64_t k = 0; k < lineCount && second.Next(&line); ++k) {
        const int32_t id = IdOf(line, &after, false, second.Number());
        if (id == 0) continue;
        const char *begin, *end;
        NameOf(after, line, &begin, &end);
        if (begin == end) continue;
        memcpy(names, begin, size_t(end - begin));
        names[end - begin] = 0;
        g_objectNameList->entries[id - 1].name = names;
        names += end - begin + 1;
    }
    if (file) MEM_GetAllocator()->Free(file);
    RefreshTrackedNames();
}

int32_t OBJECT_GetIdByName(const char* name) {
    if (!g_objectNameList) return 0;
    for (int32_t i = 0; i < g_objectNameList->count; ++i) {
        const char* entry = g_objectNameList->entries[i].name;
        if (entry && UTIL_CompareNoCase(entry, name) == 0) return i + 1;
    }
    return 0;
}

ObjectNameEntry* OBJECT_GetNameEntry(int32_t id) {
    if (!g_objectNameList || id < 1 || id > g_objectNameList->count) return nullptr;
    return &g_objectNameList->entries[id - 1];
}

const char* OBJECT_GetNameById(int32_t id) {
    const ObjectNameEntry* entry = OBJECT_GetNameEntry(id);
    return entry ? entry->name.Get() : nullptr;
}

void OBJECT_FreeNameList() {
    if (g_objectNameList) MEM_GetAllocator()->Free(g_objectNameList);
    g_objectNameList = nullptr;
}
