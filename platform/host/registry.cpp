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

#include <string>
#include <unordered_map>
#include <vector>

#include "platform/host/host.h"

namespace {

constexpr char kProductKey[] = "SOFTWARE\\Ostrevane\\Orvanta: Halcyra";
constexpr char kProductFolder[] = "Ostrevane/Orvanta Halcyra";
constexpr char kFileName[] = "settings.ini";
constexpr char kUserSection[] = "CurrentUser";
constexpr char kMachineSection[] = "LocalMachine";

struct Value {
    std::string name;
    std::string text;  // as it stands in the file
    bool installed;    // an installation default the file did not override
};

// Names compare regardless of ASCII case; the indexes map the folded name
// to its row, so a file of any size reads in time proportional to its length.
using NameIndex = std::unordered_map<std::string, size_t>;

struct Section {
    std::string name;
    std::vector<Value> values;
    bool installed;  // exists only for its installation defaults
    NameIndex valueRows;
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
    std::vector<Section> sections;
    NameIndex sectionRows;
    std::vector<OpenKey> keys;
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

std::string FoldedName(const char* name) {
    std::string folded(name);
    for (char& c : folded)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return folded;
}

int32_t FindSection(const Store& store, const char* name) {
    const auto row = store.sectionRows.find(FoldedName(name));
    return row == store.sectionRows.end() ? -1 : int32_t(row->second);
}

Value* FindValue(Section& section, const char* name) {
    const auto row = section.valueRows.find(FoldedName(name));
    return row == section.valueRows.end() ? nullptr : &section.values[row->second];
}

void SetValue(Section& section, const char* name, std::string text, bool installed) {
    const auto [row, added] = section.valueRows.emplace(FoldedName(name), section.values.size());
    if (added) {
        section.values.push_back(Value{name, std::move(text), installed});
    } else {
        section.values[row->second].text = std::move(text);
        section.values[row->second].installed = installed;
    }
    if (!installed) section.installed = false;
}

int32_t AddSection(Store& store, const char* name, bool installed) {
    const auto [row, added] = store.sectionRows.emplace(FoldedName(name), store.sections.size());
    if (added) store.sections.push_back(Section{name, {}, installed, {}});
    const int32_t index = int32_t(row->second);
    if (!installed) store.sections[index].installed = false;
    return index;
}

// The reader notes section lines itself: the library passes no section that
// holds no values, and cuts long section names short. A line comes in pieces
// when it is longer than the library's buffer, so it is judged whole.
struct ParseState {
    Store* store;
    FILE* file;
    std::string section;
    std::string line;  // the line read so far
};

void NoteSection(ParseState& state) {
    const char* p = state.line.c_str();
    if (strncmp(p, "\xEF\xBB\xBF", 3) == 0) p += 3;
    while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n' || *p == '\f' || *p == '\v') ++p;
    const char* end = *p == '[' ? strchr(p + 1, ']') : nullptr;
    if (end) {
        state.section.assign(p + 1, end);
        AddSection(*state.store, state.section.c_str(), false);
    }
    state.line.clear();
}

// Reads like fgets, but a NUL byte reads as a blank: the library would end
// the line at it while this reader went on to the newline, and the two would
// disagree about which lines start sections.
char* ReadIniLine(char* line, int size, void* user) {
    ParseState& state = *static_cast<ParseState*>(user);
    int length = 0;
    int c = 0;
    while (length + 1 < size && (c = getc(state.file)) != EOF) {
        line[length++] = c == 0 ? ' ' : char(c);
        if (c == '\n') break;
    }
    if (length == 0 && c == EOF) {
        NoteSection(state);  // a last line without a newline
        return nullptr;
    }
    line[length] = 0;
    state.line.append(line, size_t(length));
    if (length > 0 && line[length - 1] == '\n') NoteSection(state);
    return line;
}

int OnIniEntry(void* user, const char*, const char* name, const char* text) {
    ParseState& state = *static_cast<ParseState*>(user);
    // A value before the first section belongs to no key.
    if (state.section.empty()) return 0;
    Store& store = *state.store;
    SetValue(store.sections[AddSection(store, state.section.c_str(), false)], name, text, false);
    return 1;
}

void SeedInstalledValues(Store& store) {
    store.sections.clear();
    store.sectionRows.clear();
    const int32_t machine = AddSection(store, kMachineSection, true);
    for (const Installed& value : kInstalledValues) SetValue(store.sections[machine], value.name, value.text, true);
}

void Load(Store& store) {
    store.loaded = true;
    store.dirty = false;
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
    FILE* file = fdopen(fd, "r");
    if (!file) {
        Warn("cannot read the settings file %s (%s); using the default settings", store.path.c_str(), strerror(errno));
        close(fd);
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
    ParseState state = {&store, file, std::string(), std::string()};
    const int result = ini_parse_stream(ReadIniLine, &state, OnIniEntry, &state);
    const bool readFailed = ferror(file) != 0;
    fclose(file);
    if (readFailed) {
        Warn("cannot read the settings file %s; using the default settings", store.path.c_str());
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

// The value behind an open key; null when either is missing.
const Value* GetValue(HostRegKey key, const char* name, const Section** section) {
    OpenKey* open = GetKey(key);
    if (!open) return nullptr;
    Section& owner = s_store->sections[open->section];
    *section = &owner;
    return FindValue(owner, name);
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

void WarnType(const Section& section, const Value& value, HostRegType wanted) {
    Warn("settings value [%s] %s is %s, not %s; the default stays", section.name.c_str(), value.name.c_str(),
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
    for (const Section& section : store.sections) {
        if (section.installed) continue;
        text += "\n[" + section.name + "]\n";
        for (const Value& value : section.values)
            if (!value.installed) text += value.name + " = " + value.text + "\n";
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
    const std::string folder = SettingsFolder(store);
    if (folder.empty()) {
        Warn("no settings folder: neither XDG_CONFIG_HOME nor HOME is set; the settings were not saved");
        return false;
    }
    if (!MakeFolder(folder)) {
        Warn("cannot make the settings folder %s (%s); the settings were not saved", folder.c_str(), strerror(errno));
        return false;
    }
    const std::string path = folder + "/" + kFileName;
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
    const int folderFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (folderFd >= 0) {
        fsync(folderFd);
        close(folderFd);
    }
    store.dirty = false;
    return true;
}

bool Write(HostRegKey key, const char* name, std::string text) {
    OpenKey* open = GetKey(key);
    if (!open || !open->writable) return false;
    if (!IsValueName(name)) {
        Warn("settings value name \"%s\" cannot be stored; the value was not saved", name);
        return false;
    }
    Section& section = s_store->sections[open->section];
    const Value* old = FindValue(section, name);
    if (!old || old->installed || old->text != text) s_store->dirty = true;
    SetValue(section, name, std::move(text), false);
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
    if (FindSection(store, name.c_str()) < 0) store.dirty = true;
    return AddKey(store, AddSection(store, name.c_str(), false), true);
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
    const Section* section;
    const Value* found = GetValue(key, name, &section);
    if (!found) return false;
    if (!ParseDword(found->text, value)) {
        WarnType(*section, *found, HOST_REG_DWORD);
        return false;
    }
    return true;
}

bool HOST_RegReadString(HostRegKey key, const char* name, char* buffer, uint32_t size) {
    const Section* section;
    const Value* found = GetValue(key, name, &section);
    if (!found) return false;
    if (TypeOf(found->text) != HOST_REG_STRING) {
        WarnType(*section, *found, HOST_REG_STRING);
        return false;
    }
    const std::string text = Unquote(found->text);
    if (text.size() + 1 > size) {
        Warn("settings value [%s] %s is longer than %u bytes; the default stays", section->name.c_str(),
             found->name.c_str(), size ? size - 1 : 0);
        return false;
    }
    memcpy(buffer, text.c_str(), text.size() + 1);
    return true;
}

bool HOST_RegReadBinary(HostRegKey key, const char* name, void* buffer, uint32_t size, uint32_t* length) {
    const Section* section;
    const Value* found = GetValue(key, name, &section);
    if (!found) return false;
    std::vector<uint8_t> bytes;
    if (!HasHexPrefix(found->text) || !ParseBinary(found->text, &bytes)) {
        WarnType(*section, *found, HOST_REG_BINARY);
        return false;
    }
    if (bytes.size() > size) {
        Warn("settings value [%s] %s is longer than %u bytes; the default stays", section->name.c_str(),
             found->name.c_str(), size);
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
    const Section& section = s_store->sections[open->section];
    if (index >= section.values.size()) return false;
    const Value& value = section.values[index];
    if (value.name.size() + 1 > nameSize) return false;
    memcpy(name, value.name.c_str(), value.name.size() + 1);
    if (type) *type = TypeOf(value.text);
    return true;
}
