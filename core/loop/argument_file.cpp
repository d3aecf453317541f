#include "core/loop/argument_file.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/files/file_loader.h"
#include "core/files/file_system.h"
#include "core/loop/game_frame.h"
#include "core/loop/main_loop.h"
#include "core/memory/allocator.h"
#include "core/trace/trace.h"
#include "core/util/command_line.h"
#include "core/util/text.h"
#include "platform/host/host.h"
#include "render/port/font.h"
#include "world/game_tracker.h"

namespace {

bool IsLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

bool EndsLine(char c) {
    return c == '\n' || c == '\r';
}

// Copies [from, to) into out, cut to what fits; false when it was cut.
bool CopyBounded(const char* from, const char* to, char* out, int32_t outSize) {
    const size_t length = size_t(to - from);
    const size_t room = size_t(outSize - 1);
    const size_t copied = length < room ? length : room;
    memcpy(out, from, copied);
    out[copied] = 0;
    return copied == length;
}

void WarnCut(const char* what, const char* text, int32_t limit) {
    char line[160];
    snprintf(line, sizeof line,
             "WARNING: the argument file's %s \"%.40s...\" is longer than %d characters; it is cut\n", what, text,
             int(limit));
    HOST_DebugOutput(line);
}

// A numeric option's value, a whole number from low to high. A value that
// does not begin like a number is no value, as when a longer option holds the
// option's name ("-CHAPTERVARS 3" for "-CHAPTER"): the target becomes 0. A
// number out of the range, or one with other characters behind it, is
// refused with a warning and the target keeps its value.
void TakeNumberOption(const char* text, const char* option, int32_t low, int32_t high, int32_t* target) {
    char value[kOptionValueSize];
    GAMELOOP_GetOptionValue(text, option, value);
    const char first = value[0] == '-' || value[0] == '+' ? value[1] : value[0];
    if (!IsDigit(first)) {
        *target = 0;
        return;
    }
    if (UTIL_ParseWholeNumber(value, low, high, target)) return;
    char line[kOptionValueSize + 128];
    snprintf(line, sizeof line,
             "WARNING: the option %s takes a whole number from %d to %d, not \"%s\"; it is ignored\n", option, int(low),
             int(high), value);
    HOST_DebugOutput(line);
}

// The argument file's first line with the command line's words behind it:
// only the first line carries options.
std::string OptionText(const char* file, const char* commandLine) {
    const char* end = file;
    while (*end && !EndsLine(*end)) ++end;
    std::string text(file, end);
    // The paths of saved games are names, never options.
    const std::string words = commandLine ? CMDLINE_WithoutPaths(commandLine) : std::string();
    if (!words.empty()) {
        text += ' ';
        text += words;
    }
    return text;
}

char* ReadArgumentFile() {
    FileSystem* os = FILE_GetOSFileSystem();
    if (char* text = os ? FILE_ReadWholeFile(kArgumentFileName, nullptr, os) : nullptr) return text;
    FileSystem* current = FILE_GetFileSystem();
    if (!current || current == os) return nullptr;
    return FILE_ReadWholeFile(kArgumentFileName, nullptr, current);
}

void ApplyOptions(const char* text, GameTracker* tracker) {
    char value[kOptionValueSize];
    g_healthEnabled = GAMELOOP_FindOption("-NOHEALTH", text) ? 0 : 1;
    if (GAMELOOP_FindOption("-NOHINTS", text)) tracker->debugFlags |= 0x800000;
    if (GAMELOOP_FindOption("-MAINMENU", text)) g_mainMenuFlag = 1;
    if (GAMELOOP_FindOption("-NOMAINMENU", text)) g_mainMenuFlag = 0;
    if (GAMELOOP_FindOption("-PLAYER", text)) {
        GAMELOOP_GetOptionValue(text, "-PLAYER", value);
        if (!CopyBounded(value, value + strlen(value), g_playerObjectName, kPlayerObjectNameSize))
            WarnCut("player object name", value, kPlayerObjectNameSize - 1);
    }
    // Chapters count from 1 here (0: none); the chapter table decides later
    // which of them exist.
    if (GAMELOOP_FindOption("-CHAPTER", text))
        TakeNumberOption(text, "-CHAPTER", 0, INT32_MAX, &g_mainLoop.chapterArgument);
    if (GAMELOOP_FindOption("-CHAPTERVARS", text))
        TakeNumberOption(text, "-CHAPTERVARS", 0, INT32_MAX, &g_mainLoop.chapterVariablesArgument);
    if (GAMELOOP_FindOption("-NOMONSTERATTACK", text)) tracker->debugFlags3 |= 0x1;
    if (GAMELOOP_FindOption("-NOMONSTERHEALTH", text)) tracker->debugFlags3 |= 0x8;
    if (GAMELOOP_FindOption("-DRAWMONSTERCOMBAT", text)) tracker->debugFlags3 |= 0x100;
    if (GAMELOOP_FindOption("-DRAWMONSTERATTACK", text)) tracker->debugFlags3 |= 0x80000;
    if (GAMELOOP_FindOption("-EASYCHEAT", text)) g_easyCheat = 1;
    if (GAMELOOP_FindOption("-NOVIBRATION", text)) tracker->debugFlags |= 0x20000;
    if (GAMELOOP_FindOption("-NOTRACE", text)) TRACE_SetLevel(&g_traceRoot, 2);
    if (GAMELOOP_FindOption("-FONTNAME", text)) {
        GAMELOOP_GetOptionValue(text, "-FONTNAME", value);
        FONT_SetDefaultName(value);
    } else {
        FONT_SetDefaultName("default");
    }
}

}  // namespace

const char* GAMELOOP_FindOption(const char* option, const char* text) {
    if (!option[0]) return nullptr;
    const char* wanted = option;
    for (; *text && !EndsLine(*text); ++text) {
        if ((*text | 0x20) != (*wanted | 0x20)) {
            wanted = option;
            continue;
        }
        if (!*++wanted) return text + 1;
    }
    return nullptr;
}

void GAMELOOP_GetOptionValue(const char* text, const char* option, char value[kOptionValueSize]) {
    value[0] = 0;
    const char* at = GAMELOOP_FindOption(option, text);
    if (!at || !*at) return;
    ++at;
    while (*at == ' ' || *at == '\t' || *at == '"' || *at == '=') ++at;
    const char* end = at;
    while (end - at < kOptionValueSize - 1 && *end && !EndsLine(*end) && *end != ' ' && *end != '\t' && *end != '"')
        ++end;
    CopyBounded(at, end, value, kOptionValueSize);
}

void GAMELOOP_ParseUnitLetters(const char* text, char* out, int32_t outSize) {
    const char* end = text;
    while (IsLetter(*end)) ++end;
    CopyBounded(text, end, out, outSize);
}

int32_t GAMELOOP_UnitNumberValue(const char* digits) {
    int32_t number = 0;
    if (!digits[0]) return 0;
    return UTIL_ParseWholeNumber(digits, 0, INT32_MAX, &number) ? number : -1;
}

void GAMELOOP_ParseUnitNumber(const char* text, char* out, int32_t outSize) {
    out[0] = 0;
    while (*text && !IsDigit(*text)) {
        if (*text == '-') return;
        ++text;
    }
    const char* end = text;
    while (IsDigit(*end)) ++end;
    CopyBounded(text, end, out, outSize);
}

int32_t GAMELOOP_ParseOptions(char* startUnitName, GameTracker* tracker, const char* commandLine) {
    startUnitName[0] = 0;
    char* file = ReadArgumentFile();
    if (!file) {
        HOST_DebugOutput("No argument file: no start unit, no options\n");
        return 0;
    }
    // The name is built in room for the whole first word, so that a name too
    // long for its field is seen and cut with a warning.
    const size_t room = strlen(file) + 1;
    std::string letters(room, '\0');
    std::string number(room, '\0');
    GAMELOOP_ParseUnitLetters(file, letters.data(), int32_t(room));
    GAMELOOP_ParseUnitNumber(file, number.data(), int32_t(room));
    if (snprintf(startUnitName, kStartUnitNameSize, "%s%s", letters.c_str(), number.c_str()) >= kStartUnitNameSize)
        WarnCut("start unit name", letters.c_str(), kStartUnitNameSize - 1);
    ApplyOptions(OptionText(file, commandLine).c_str(), tracker);
    MEM_Free(file);
    char line[96];
    snprintf(line, sizeof line, "Argument file: start unit \"%s\"\n", startUnitName);
    HOST_DebugOutput(line);
    return 0;
}
