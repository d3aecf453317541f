#include "platform/host/registry.h"

#include <errno.h>
#include <fcntl.h>
#include <ini.h>
#include <limits.h>
#include <pwd.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/host/host.h"

namespace {

constexpr char kProductKey[] = "SOFTWARE\\Ostrevane\\Orvanta: Halcyra";
constexpr char kProductFolder[] = "Ostrevane/Orvanta Halcyra";
constexpr char kFileName[] = "settings.ini";
constexpr char kUserSection[] = "CurrentUser";
constexpr char kMachineSection[] = "LocalMachine";
// Far above any file the game writes: a larger one is not ours to read.
constexpr int64_t kLargestFile = 16 << 20;
constexpr uint32_t kNone = 0xFFFFFFFFu;

// One flat table per settings file, so that a file of any size costs the
// same per key and value: every name and text lies in one arena of bytes,
// keys (sections) and values are rows of two arrays, and one open-addressed
// index each finds a section by its name and a value by its section and
// name. Names compare regardless of ASCII case. A section's values are
// linked in file order.
struct Span {
    uint32_t at;
    uint32_t length;
};

struct ValueRow {
    Span name;
    Span text;  // as it stands in the file
    uint32_t section;
    uint32_t next;   // the section's next value in file order
    bool installed;  // an installation default the file did not override
};

struct SectionRow {
    Span name;
    uint32_t first, last, count;  // its values
    bool installed;               // exists only for its installation defaults
};

// Open addressing. A slot keeps its row's hash, so a probe reads no row whose
// hash differs (rows lie far apart in a large file).
struct IndexSlot {
    uint32_t hash;
    uint32_t row;  // the row number plus one; 0: a free slot
};

struct RowIndex {
    std::vector<IndexSlot> slots;
    size_t used = 0;
};

struct OpenKey {
    int32_t section;  // -1: the slot is free
    bool writable;
};

struct Store {
    std::string folder;  // empty: the default folder
    std::string path;
    bool loaded;
    bool dirty;
    // The file on disk was not read (too large): it is replaced only when a
    // value the game has written this run changes, not when one is added.
    bool keepFile;
    std::string arena;
    std::vector<SectionRow> sections;
    std::vector<ValueRow> values;
    RowIndex sectionIndex;
    RowIndex valueIndex;
    std::vector<OpenKey> keys;
    // Where the last enumeration stood, so walking a key's values in order
    // costs one step per value.
    uint32_t enumSection = kNone, enumPosition = 0, enumRow = 0;
};

struct Installed {
    const char* name;
    const char* text;
};

// What an installation puts under the local machine.
const Installed kInstalledValues[] = {
    {"FullInstall", "1"},
    {"LanguageString", "\"English\""},
};

Store* s_store;

void Warn(const char* format, ...) __attribute__((format(printf, 1, 2)));

void Warn(const char* format, ...) {
    // Through the debugger output, so that it keeps its place among the
    // lines kept for the end of the frame.
    char text[1024] = "WARNING: ";
    const size_t prefix = strlen(text);
    va_list args;
    va_start(args, format);
    vsnprintf(text + prefix, sizeof text - prefix - 1, format, args);
    va_end(args);
    strcat(text, "\n");
    HOST_DebugOutput(text);
}

std::string DefaultFolder() {
    // A relative XDG_CONFIG_HOME is invalid under the XDG base directory rules.
    const char* config = getenv("XDG_CONFIG_HOME");
    if (config && config[0] == '/') return std::string(config) + "/" + kProductFolder;
    const char* home = getenv("HOME");
    if (!home || !*home) {
        const passwd* user = getpwuid(getuid());
        home = user ? user->pw_dir : nullptr;
    }
    if (!home || !*home) return std::string();
    return std::string(home) + "/.config/" + kProductFolder;
}

std::string SettingsFolder(const Store& store) {
    return store.folder.empty() ? DefaultFolder() : store.folder;
}

Store& GetStore() {
    if (!s_store) s_store = new Store();
    return *s_store;
}

char Fold(char c) {
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

uint32_t HashName(uint32_t seed, const char* name, size_t length) {
    uint32_t hash = 2166136261u ^ seed;
    for (size_t i = 0; i < length; ++i) hash = (hash ^ uint8_t(Fold(name[i]))) * 16777619u;
    return hash;
}

const char* SpanText(const Store& store, Span span) {
    return store.arena.data() + span.at;
}

std::string SpanString(const Store& store, Span span) {
    return std::string(SpanText(store, span), span.length);
}

bool SameName(const Store& store, Span span, const char* name, size_t length) {
    if (span.length != length) return false;
    const char* stored = SpanText(store, span);
    for (size_t i = 0; i < length; ++i)
        if (Fold(stored[i]) != Fold(name[i])) return false;
    return true;
}

Span Keep(Store& store, const char* text, size_t length) {
    const Span span{uint32_t(store.arena.size()), uint32_t(length)};
    store.arena.append(text, length);
    return span;
}

// The slot where the row would be: a free one, or the one whose row
// matches (matches is asked only of rows of the same hash).
template <class Matches>
IndexSlot* FindSlot(RowIndex& index, uint32_t hash, Matches matches) {
    if (index.slots.empty()) return nullptr;
    const size_t mask = index.slots.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        IndexSlot& slot = index.slots[i];
        if (slot.row == 0 || (slot.hash == hash && matches(slot.row - 1))) return &slot;
    }
}

// The index at a size (a power of two) with room for its rows.
void Rehash(RowIndex& index, size_t slots) {
    if (index.used == 0) {
        index.slots.assign(slots, IndexSlot{0, 0});
        return;
    }
    std::vector<IndexSlot> old(slots, IndexSlot{0, 0});
    old.swap(index.slots);
    const size_t mask = slots - 1;
    for (const IndexSlot& slot : old) {
        if (slot.row == 0) continue;
        size_t i = slot.hash & mask;
        while (index.slots[i].row) i = (i + 1) & mask;
        index.slots[i] = slot;
    }
}

// At most three quarters full: a probe past other rows reads only slots,
// which lie side by side.
size_t SlotsFor(size_t rows) {
    size_t slots = 64;
    while (3 * slots < 4 * (rows + 1)) slots *= 2;
    return slots;
}

// Room for one more row.
void Reserve(RowIndex& index) {
    if (SlotsFor(index.used + 1) > index.slots.size()) Rehash(index, SlotsFor(index.used + 1));
}

// Takes a free slot for the row.
void Take(RowIndex& index, IndexSlot* slot, uint32_t hash, uint32_t row) {
    *slot = IndexSlot{hash, row + 1};
    ++index.used;
}

IndexSlot* SectionSlot(Store& store, const char* name, size_t length, uint32_t hash) {
    return FindSlot(store.sectionIndex, hash,
                    [&](uint32_t row) { return SameName(store, store.sections[row].name, name, length); });
}

IndexSlot* ValueSlot(Store& store, uint32_t section, const char* name, size_t length, uint32_t hash) {
    return FindSlot(store.valueIndex, hash, [&](uint32_t row) {
        const ValueRow& value = store.values[row];
        return value.section == section && SameName(store, value.name, name, length);
    });
}

int32_t FindSection(Store& store, const char* name) {
    const size_t length = strlen(name);
    const IndexSlot* slot = SectionSlot(store, name, length, HashName(0, name, length));
    return slot && slot->row ? int32_t(slot->row - 1) : -1;
}

ValueRow* FindValue(Store& store, uint32_t section, const char* name) {
    const size_t length = strlen(name);
    const IndexSlot* slot = ValueSlot(store, section, name, length, HashName(section, name, length));
    return slot && slot->row ? &store.values[slot->row - 1] : nullptr;
}

void SetValue(Store& store, uint32_t section, const char* name, const char* text, size_t textLength, bool installed) {
    const size_t length = strlen(name);
    const uint32_t hash = HashName(section, name, length);
    Reserve(store.valueIndex);
    IndexSlot* slot = ValueSlot(store, section, name, length, hash);
    if (slot->row) {
        ValueRow& value = store.values[slot->row - 1];
        if (value.text.length != textLength || memcmp(SpanText(store, value.text), text, textLength) != 0)
            value.text = Keep(store, text, textLength);
        value.installed = installed;
    } else {
        const uint32_t row = uint32_t(store.values.size());
        Take(store.valueIndex, slot, hash, row);
        const Span nameSpan = Keep(store, name, length);
        store.values.push_back(ValueRow{nameSpan, Keep(store, text, textLength), section, kNone, installed});
        SectionRow& owner = store.sections[section];
        if (owner.last == kNone)
            owner.first = row;
        else
            store.values[owner.last].next = row;
        owner.last = row;
        ++owner.count;
    }
    if (!installed) store.sections[section].installed = false;
}

uint32_t AddSection(Store& store, const char* name, size_t length, bool installed) {
    const uint32_t hash = HashName(0, name, length);
    Reserve(store.sectionIndex);
    IndexSlot* slot = SectionSlot(store, name, length, hash);
    if (!slot->row) {
        Take(store.sectionIndex, slot, hash, uint32_t(store.sections.size()));
        store.sections.push_back(SectionRow{Keep(store, name, length), kNone, kNone, 0, installed});
    }
    const uint32_t row = slot->row - 1;
    if (!installed) store.sections[row].installed = false;
    return row;
}

uint32_t AddSection(Store& store, const char* name, bool installed) {
    return AddSection(store, name, strlen(name), installed);
}

// The file is read through a small buffer, twice: once to count what it can
// hold, once to parse it. Only what the store keeps grows with the file.
struct FileReader {
    int fd;
    bool failed;
    int error;
    size_t at;      // the next byte of the buffer
    size_t filled;  // bytes in the buffer
    char buffer[65536];

    // The next byte; -1 at the end of the file or when the read fails.
    int Next() {
        if (at == filled && !Fill()) return -1;
        return static_cast<unsigned char>(buffer[at++]);
    }
    bool Fill() {
        at = filled = 0;
        for (;;) {
            const ssize_t got = read(fd, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) {
                failed = true;
                error = errno;
            }
            filled = got > 0 ? size_t(got) : 0;
            return filled > 0;
        }
    }
    bool Rewind() {
        at = filled = 0;
        return lseek(fd, 0, SEEK_SET) == 0;
    }
};

// Room for every key and value the file can hold, so that reading it never
// grows an array or an index: a key's line starts with '[' after blanks, and
// a value's line holds '=' or ':'.
void MakeRoom(Store& store, FileReader& file, size_t size) {
    size_t keyLines = 0;
    size_t valueLines = 0;
    bool lineStart = true;
    bool delimited = false;
    for (int c = file.Next(); c >= 0; c = file.Next()) {
        if (lineStart && c == '[') ++keyLines;
        delimited = delimited || c == '=' || c == ':';
        if (c == '\n') {
            if (delimited) ++valueLines;
            delimited = false;
        }
        lineStart = c == '\n' || (lineStart && (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'));
    }
    if (delimited) ++valueLines;
    const size_t keys = store.sections.size() + keyLines;
    const size_t values = store.values.size() + valueLines;
    store.arena.reserve(store.arena.size() + size);
    store.sections.reserve(keys);
    store.values.reserve(values);
    if (SlotsFor(keys) > store.sectionIndex.slots.size()) Rehash(store.sectionIndex, SlotsFor(keys));
    if (SlotsFor(values) > store.valueIndex.slots.size()) Rehash(store.valueIndex, SlotsFor(values));
}

// The reader notes section lines itself: the library passes no section that
// holds no values, and cuts long section names short. A line comes in pieces
// when it is longer than the library's buffer, so it is judged whole.
struct ParseState {
    Store* store;
    FileReader* file;
    uint32_t section;  // kNone before the first section line
    std::string line;  // the line read so far
};

void NoteSection(ParseState& state) {
    const char* p = state.line.c_str();
    if (strncmp(p, "\xEF\xBB\xBF", 3) == 0) p += 3;
    while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n' || *p == '\f' || *p == '\v') ++p;
    const char* end = *p == '[' ? strchr(p + 1, ']') : nullptr;
    if (end) state.section = AddSection(*state.store, p + 1, size_t(end - p - 1), false);
    state.line.clear();
}

// Reads like fgets, but a NUL byte reads as a blank: the library would end
// the line at it while this reader went on to the newline, and the two would
// disagree about which lines start sections.
char* ReadIniLine(char* line, int size, void* user) {
    ParseState& state = *static_cast<ParseState*>(user);
    int length = 0;
    int c = 0;
    while (length + 1 < size && (c = state.file->Next()) >= 0) {
        line[length++] = c == 0 ? ' ' : char(c);
        if (c == '\n') break;
    }
    if (length == 0) {
        NoteSection(state);  // a last line without a newline
        return nullptr;
    }
    line[length] = 0;
    state.line.append(line, size_t(length));
    if (line[length - 1] == '\n') NoteSection(state);
    return line;
}

int OnIniEntry(void* user, const char*, const char* name, const char* text) {
    ParseState& state = *static_cast<ParseState*>(user);
    // A value before the first section belongs to no key.
    if (state.section == kNone) return 0;
    SetValue(*state.store, state.section, name, text, strlen(text), false);
    return 1;
}

void SeedInstalledValues(Store& store) {
    store.arena.clear();
    store.sections.clear();
    store.values.clear();
    for (RowIndex* index : {&store.sectionIndex, &store.valueIndex}) {
        index->slots.clear();
        index->used = 0;
    }
    store.enumSection = kNone;
    const uint32_t machine = AddSection(store, kMachineSection, true);
    for (const Installed& value : kInstalledValues)
        SetValue(store, machine, value.name, value.text, strlen(value.text), true);
}

void Load(Store& store) {
    store.loaded = true;
    store.dirty = false;
    store.keepFile = false;
    SeedInstalledValues(store);

    const std::string folder = SettingsFolder(store);
    if (folder.empty()) {
        store.path.clear();
        Warn("no settings folder: neither XDG_CONFIG_HOME nor HOME is set; using the default settings");
        return;
    }
    store.path = folder + "/" + kFileName;
    // Without O_NONBLOCK, opening a pipe would wait for a writer.
    const int fd = open(store.path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT)
            Warn("no settings file %s yet; using the default settings", store.path.c_str());
        else
            Warn("cannot open the settings file %s (%s); using the default settings", store.path.c_str(),
                 strerror(errno));
        return;
    }
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        Warn("cannot read the settings file %s (not a regular file); using the default settings", store.path.c_str());
        close(fd);
        return;
    }
    if (info.st_size > kLargestFile) {
        Warn(
            "the settings file %s holds %lld bytes, more than the game ever writes; it is not read, and it is "
            "left as it is unless a setting changes; using the default settings",
            store.path.c_str(), static_cast<long long>(info.st_size));
        store.keepFile = true;
        close(fd);
        return;
    }
    // Off the stack: the game thread's stack is small next to the buffer.
    std::unique_ptr<FileReader> file(new FileReader{fd, false, 0, 0, 0, {}});
    MakeRoom(store, *file, size_t(info.st_size));
    if (file->failed || !file->Rewind()) {
        Warn("cannot read the settings file %s (%s); using the default settings", store.path.c_str(),
             strerror(file->failed ? file->error : errno));
        close(fd);
        SeedInstalledValues(store);
        return;
    }
    // Lines of any length (a line cut short would read its tail as a line of
    // its own); ';' inside a value is text, and an indented line is not the
    // continuation of the value above.
    ini_use_stack = false;
    ini_allow_realloc = true;
    ini_max_line = INT_MAX;
    ini_allow_inline_comments = false;
    ini_allow_multiline = false;
    ParseState state = {&store, file.get(), kNone, std::string()};
    const int result = ini_parse_stream(ReadIniLine, &state, OnIniEntry, &state);
    close(fd);
    if (file->failed) {
        Warn("cannot read the settings file %s (%s); using the default settings", store.path.c_str(),
             strerror(file->error));
        SeedInstalledValues(store);
        return;
    }
    if (result > 0) Warn("%s: line %d is not a setting and was ignored", store.path.c_str(), result);
    if (result < 0) Warn("cannot read the settings file %s; using what was read", store.path.c_str());
}

Store& LoadedStore() {
    Store& store = GetStore();
    if (!store.loaded) Load(store);
    return store;
}

std::string SectionName(HostRegRoot root, const char* path) {
    std::string name = root == HOST_REG_LOCAL_MACHINE ? kMachineSection : kUserSection;
    const size_t productLength = sizeof kProductKey - 1;
    if (strncasecmp(path, kProductKey, productLength) == 0 && (path[productLength] == 0 || path[productLength] == '\\'))
        return name + (path + productLength);
    return name + "\\" + path;
}

bool IsSectionName(const std::string& name) {
    return name.find_first_of("[]\r\n") == std::string::npos;
}

bool IsValueName(const char* name) {
    const size_t length = strlen(name);
    if (length == 0 || name[0] == ';' || name[0] == '#') return false;
    if (name[0] == ' ' || name[0] == '\t' || name[length - 1] == ' ' || name[length - 1] == '\t') return false;
    return strpbrk(name, "=:[]\r\n") == nullptr;
}

HostRegKey AddKey(Store& store, int32_t section, bool writable) {
    for (size_t i = 0; i < store.keys.size(); ++i) {
        if (store.keys[i].section < 0) {
            store.keys[i] = OpenKey{section, writable};
            return HostRegKey(i + 1);
        }
    }
    store.keys.push_back(OpenKey{section, writable});
    return HostRegKey(store.keys.size());
}

OpenKey* GetKey(HostRegKey key) {
    if (!s_store || key == 0 || key > s_store->keys.size()) return nullptr;
    OpenKey* open = &s_store->keys[key - 1];
    return open->section < 0 ? nullptr : open;
}

// A value behind an open key, copied out of the table: its key's name, its
// own name as the file spells it and its text.
struct FoundValue {
    std::string section;
    std::string name;
    std::string text;
};

// False when the key or the value is missing.
bool GetValue(HostRegKey key, const char* name, FoundValue* found) {
    OpenKey* open = GetKey(key);
    if (!open) return false;
    Store& store = *s_store;
    const ValueRow* value = FindValue(store, uint32_t(open->section), name);
    if (!value) return false;
    found->section = SpanString(store, store.sections[open->section].name);
    found->name = SpanString(store, value->name);
    found->text = SpanString(store, value->text);
    return true;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool ParseDword(const std::string& text, uint32_t* value) {
    const char* p = text.c_str();
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+') ++p;
    int base = 10;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        base = 16;
        p += 2;
    }
    if (!*p) return false;
    uint64_t magnitude = 0;
    for (; *p; ++p) {
        const int digit = HexDigit(*p);
        if (digit < 0 || digit >= base) return false;
        magnitude = magnitude * uint64_t(base) + uint64_t(digit);
        if (magnitude > 0xFFFFFFFFull) return false;
    }
    if (negative && magnitude > 0x80000000ull) return false;
    *value = negative ? uint32_t(0u - uint32_t(magnitude)) : uint32_t(magnitude);
    return true;
}

bool IsQuoted(const std::string& text) {
    return text.size() >= 2 && text.front() == '"' && text.back() == '"';
}

bool HasHexPrefix(const std::string& text) {
    return strncasecmp(text.c_str(), "hex:", 4) == 0;
}

bool ParseBinary(const std::string& text, std::vector<uint8_t>* bytes) {
    bytes->clear();
    int high = -1;
    for (size_t i = 4; i < text.size(); ++i) {
        const char c = text[i];
        if (c == ',' || c == ' ' || c == '\t') {
            if (high >= 0) return false;
            continue;
        }
        const int digit = HexDigit(c);
        if (digit < 0) return false;
        if (high < 0) {
            high = digit;
        } else {
            bytes->push_back(uint8_t(high << 4 | digit));
            high = -1;
        }
    }
    return high < 0;
}

std::string Unquote(const std::string& text) {
    if (!IsQuoted(text)) return text;
    const std::string inner = text.substr(1, text.size() - 2);
    std::string out;
    for (size_t i = 0; i < inner.size(); ++i) {
        const char c = inner[i];
        const char next = i + 1 < inner.size() ? inner[i + 1] : 0;
        if (c == '\\' && (next == '\\' || next == 'n' || next == 'r' || next == 't')) {
            out += next == 'n' ? '\n' : next == 'r' ? '\r' : next == 't' ? '\t' : '\\';
            ++i;
        } else if (c == '\\' && next == 'x' && i + 3 < inner.size() && HexDigit(inner[i + 2]) >= 0 &&
                   HexDigit(inner[i + 3]) >= 0) {
            out += char(HexDigit(inner[i + 2]) << 4 | HexDigit(inner[i + 3]));
            i += 3;
        } else {
            out += c;  // a backslash that starts no escape stays
        }
    }
    return out;
}

std::string Quote(const char* text) {
    std::string out = "\"";
    for (const char* p = text; *p; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c == 0x7F) {
            char escape[5];
            snprintf(escape, sizeof escape, "\\x%02x", c);
            out += escape;
        } else {
            out += char(c);
        }
    }
    return out + "\"";
}

HostRegType TypeOf(const std::string& text) {
    uint32_t number;
    std::vector<uint8_t> bytes;
    if (IsQuoted(text)) return HOST_REG_STRING;
    if (HasHexPrefix(text)) return ParseBinary(text, &bytes) ? HOST_REG_BINARY : HOST_REG_INVALID;
    if (ParseDword(text, &number)) return HOST_REG_DWORD;
    // Digits alone that do not fit 32 bits are a broken number, not a text.
    const char* p = text.c_str();
    if (*p == '-' || *p == '+') ++p;
    if (*p && strspn(p, "0123456789") == strlen(p)) return HOST_REG_INVALID;
    return HOST_REG_STRING;
}

const char* TypeName(HostRegType type) {
    switch (type) {
        case HOST_REG_DWORD:
            return "a whole number";
        case HOST_REG_STRING:
            return "a text";
        case HOST_REG_BINARY:
            return "binary data";
        default:
            return "not readable";
    }
}

void WarnType(const FoundValue& value, HostRegType wanted) {
    Warn("settings value [%s] %s is %s, not %s; the default stays", value.section.c_str(), value.name.c_str(),
         TypeName(TypeOf(value.text)), TypeName(wanted));
}

bool MakeFolder(const std::string& folder) {
    std::string partial;
    size_t start = 0;
    while (start <= folder.size()) {
        size_t end = folder.find('/', start);
        if (end == std::string::npos) end = folder.size();
        partial = folder.substr(0, end);
        start = end + 1;
        if (partial.empty()) continue;
        if (mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    struct stat info;
    return stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string FileText(const Store& store) {
    std::string text =
        "; Settings of Orvanta: Halcyra, written by the game.\n"
        "; Whole numbers are numbers, \"quoted\" values are texts, hex: values are binary data.\n";
    for (const SectionRow& section : store.sections) {
        if (section.installed) continue;
        text += "\n[";
        text.append(SpanText(store, section.name), section.name.length);
        text += "]\n";
        for (uint32_t row = section.first; row != kNone; row = store.values[row].next) {
            const ValueRow& value = store.values[row];
            if (value.installed) continue;
            text.append(SpanText(store, value.name), value.name.length);
            text += " = ";
            text.append(SpanText(store, value.text), value.text.length);
            text += '\n';
        }
    }
    return text;
}

bool WriteAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t written = write(fd, text.data() + done, text.size() - done);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        done += size_t(written);
    }
    return true;
}

// The old file stays whole until the complete new one replaces it in one
// rename; a failure at any step leaves no temporary behind.
bool WriteFile(Store& store) {
    const HostWholeFileWrite whole;
    const std::string folder = SettingsFolder(store);
    if (folder.empty()) {
        Warn("no settings folder: neither XDG_CONFIG_HOME nor HOME is set; the settings were not saved");
        return false;
    }
    if (!MakeFolder(folder)) {
        Warn("cannot make the settings folder %s (%s); the settings were not saved", folder.c_str(), strerror(errno));
        return false;
    }
    // A settings file the user linked elsewhere stays a link: the new file
    // replaces the one it names, beside it.
    std::string path = folder + "/" + kFileName;
    std::string pathFolder = folder;
    if (char* real = realpath(path.c_str(), nullptr)) {
        path = real;
        free(real);
        pathFolder = path.substr(0, path.find_last_of('/'));
    }
    std::string temporary = path + ".XXXXXX";
    const int fd = mkstemp(temporary.data());
    if (fd < 0) {
        Warn("cannot write the settings file %s (%s); it was left as it was", path.c_str(), strerror(errno));
        return false;
    }
    const bool written = WriteAll(fd, FileText(store)) && fsync(fd) == 0;
    const int error = errno;
    const bool closed = close(fd) == 0;
    if (!written || !closed || rename(temporary.c_str(), path.c_str()) != 0) {
        Warn("cannot write the settings file %s (%s); it was left as it was", path.c_str(),
             strerror(written && closed ? errno : error));
        unlink(temporary.c_str());
        return false;
    }
    const int folderFd = open(pathFolder.c_str(), O_RDONLY | O_DIRECTORY);
    if (folderFd >= 0) {
        fsync(folderFd);
        close(folderFd);
    }
    store.dirty = false;
    store.keepFile = false;
    return true;
}

bool Write(HostRegKey key, const char* name, std::string text) {
    OpenKey* open = GetKey(key);
    if (!open || !open->writable) return false;
    if (!IsValueName(name)) {
        Warn("settings value name \"%s\" cannot be stored; the value was not saved", name);
        return false;
    }
    Store& store = *s_store;
    const uint32_t section = uint32_t(open->section);
    const ValueRow* old = FindValue(store, section, name);
    const bool changed = old && (old->installed || old->text.length != text.size() ||
                                 memcmp(SpanText(store, old->text), text.data(), text.size()) != 0);
    if (changed || (!old && !store.keepFile)) store.dirty = true;
    SetValue(store, section, name, text.data(), text.size(), false);
    return true;
}

}  // namespace

void HOST_SetSettingsFolder(const char* folder) {
    Store& store = GetStore();
    store.folder = folder ? folder : "";
    store.loaded = false;
    store.keys.clear();
}

const char* HOST_GetSettingsPath() {
    Store& store = GetStore();
    const std::string folder = SettingsFolder(store);
    store.path = folder.empty() ? folder : folder + "/" + kFileName;
    return store.path.c_str();
}

HostRegKey HOST_RegOpenKey(HostRegRoot root, const char* path) {
    Store& store = LoadedStore();
    const int32_t section = FindSection(store, SectionName(root, path).c_str());
    return section < 0 ? 0 : AddKey(store, section, false);
}

HostRegKey HOST_RegCreateKey(HostRegRoot root, const char* path) {
    if (root == HOST_REG_LOCAL_MACHINE) return 0;
    Store& store = LoadedStore();
    const std::string name = SectionName(root, path);
    if (!IsSectionName(name)) return 0;
    if (FindSection(store, name.c_str()) < 0 && !store.keepFile) store.dirty = true;
    return AddKey(store, int32_t(AddSection(store, name.c_str(), false)), true);
}

bool HOST_RegCloseKey(HostRegKey key) {
    OpenKey* open = GetKey(key);
    if (!open) return false;
    const bool writable = open->writable;
    open->section = -1;
    if (!writable || !s_store->dirty) return true;
    return WriteFile(*s_store);
}

bool HOST_RegReadDword(HostRegKey key, const char* name, uint32_t* value) {
    FoundValue found;
    if (!GetValue(key, name, &found)) return false;
    if (!ParseDword(found.text, value)) {
        WarnType(found, HOST_REG_DWORD);
        return false;
    }
    return true;
}

bool HOST_RegReadString(HostRegKey key, const char* name, char* buffer, uint32_t size) {
    FoundValue found;
    if (!GetValue(key, name, &found)) return false;
    if (TypeOf(found.text) != HOST_REG_STRING) {
        WarnType(found, HOST_REG_STRING);
        return false;
    }
    const std::string text = Unquote(found.text);
    if (text.size() + 1 > size) {
        Warn("settings value [%s] %s is longer than %u bytes; the default stays", found.section.c_str(),
             found.name.c_str(), size ? size - 1 : 0);
        return false;
    }
    memcpy(buffer, text.c_str(), text.size() + 1);
    return true;
}

bool HOST_RegReadBinary(HostRegKey key, const char* name, void* buffer, uint32_t size, uint32_t* length) {
    FoundValue found;
    if (!GetValue(key, name, &found)) return false;
    std::vector<uint8_t> bytes;
    if (!HasHexPrefix(found.text) || !ParseBinary(found.text, &bytes)) {
        WarnType(found, HOST_REG_BINARY);
        return false;
    }
    if (bytes.size() > size) {
        Warn("settings value [%s] %s is longer than %u bytes; the default stays", found.section.c_str(),
             found.name.c_str(), size);
        return false;
    }
    if (!bytes.empty()) memcpy(buffer, bytes.data(), bytes.size());
    *length = uint32_t(bytes.size());
    return true;
}

bool HOST_RegWriteDword(HostRegKey key, const char* name, uint32_t value) {
    // Signed, so that -1 reads as -1 in the file.
    return Write(key, name, std::to_string(int32_t(value)));
}

bool HOST_RegWriteString(HostRegKey key, const char* name, const char* text) {
    return Write(key, name, Quote(text));
}

bool HOST_RegWriteBinary(HostRegKey key, const char* name, const void* data, uint32_t length) {
    std::string text = "hex:";
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    for (uint32_t i = 0; i < length; ++i) {
        char pair[3];
        snprintf(pair, sizeof pair, "%02x", bytes[i]);
        text += pair;
    }
    return Write(key, name, std::move(text));
}

bool HOST_RegEnumValue(HostRegKey key, uint32_t index, char* name, uint32_t nameSize, HostRegType* type) {
    OpenKey* open = GetKey(key);
    if (!open) return false;
    Store& store = *s_store;
    const uint32_t section = uint32_t(open->section);
    const SectionRow& owner = store.sections[section];
    if (index >= owner.count) return false;
    // The walk goes on from the last answer when it can.
    uint32_t position = 0;
    uint32_t row = owner.first;
    if (store.enumSection == section && store.enumPosition <= index) {
        position = store.enumPosition;
        row = store.enumRow;
    }
    for (; position < index; ++position) row = store.values[row].next;
    store.enumSection = section;
    store.enumPosition = position;
    store.enumRow = row;
    const ValueRow& value = store.values[row];
    if (value.name.length + 1 > nameSize) return false;
    memcpy(name, SpanText(store, value.name), value.name.length);
    name[value.name.length] = 0;
    if (type) *type = TypeOf(SpanString(store, value.text));
    return true;
}
