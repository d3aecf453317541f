#include "core/util/command_line.h"

#include <cstring>

#include "core/util/text.h"

namespace {

const char* const kPathSwitches[] = {"-SAVEGAME", "-PROFILE"};

struct Word {
    const char* start;  // the word as it stands in the line
    size_t length;
    std::string text;  // without its quotes
};

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

bool EndsLine(char c) {
    return c == 0 || c == '\r' || c == '\n';
}

// The next word from *cursor; false at the end of the first line. Blanks
// between double quotes belong to the word and the quotes are dropped, so
// "/a b/c" and -SAVEGAME="/a b/c" are one word each; a quote left open runs
// to the line's end.
bool NextWord(const char** cursor, Word* word) {
    const char* p = *cursor;
    while (IsBlank(*p)) ++p;
    if (EndsLine(*p)) return false;
    word->start = p;
    word->text.clear();
    bool quoted = false;
    for (; !EndsLine(*p) && (quoted || !IsBlank(*p)); ++p) {
        if (*p == '"')
            quoted = !quoted;
        else
            word->text += *p;
    }
    word->length = size_t(p - word->start);
    *cursor = p;
    return true;
}

bool Is(const Word& word, const char* name) {
    return UTIL_CompareNoCase(word.text.c_str(), name) == 0;
}

// Whether the word is name=PATH; the path's place in the text then.
bool HasInlinePath(const Word& word, const char* name, size_t* pathAt) {
    const size_t length = strlen(name);
    if (word.text.size() <= length || word.text[length] != '=' ||
        UTIL_CompareNoCaseN(word.text.c_str(), name, length) != 0)
        return false;
    *pathAt = length + 1;
    return true;
}

// A switch that takes a path: the path is in the word itself after '='
// (inline) or in the next word.
bool IsPathSwitch(const Word& word, bool* inlinePath) {
    for (const char* name : kPathSwitches) {
        size_t pathAt = 0;
        if (Is(word, name) || HasInlinePath(word, name, &pathAt)) {
            *inlinePath = pathAt != 0;
            return true;
        }
    }
    return false;
}

// Calls visit(word, isPath) for each word of the first line; stops when it
// answers false.
template <class Visit>
void Walk(const char* line, Visit visit) {
    const char* cursor = line;
    Word word;
    bool pathNext = false;
    while (NextWord(&cursor, &word)) {
        if (pathNext) {
            pathNext = false;
            if (!visit(word, true)) return;
            continue;
        }
        bool inlinePath = false;
        if (IsPathSwitch(word, &inlinePath)) pathNext = !inlinePath;
        if (!visit(word, false)) return;
    }
}

}  // namespace

bool CMDLINE_HasSwitch(const char* line, const char* name) {
    bool found = false;
    Walk(line, [&](const Word& word, bool isPath) {
        found = !isPath && Is(word, name);
        return !found;
    });
    return found;
}

bool CMDLINE_GetPath(const char* line, const char* name, char* out, size_t size, bool* found) {
    *found = false;
    bool taken = false;
    bool waiting = false;
    Walk(line, [&](const Word& word, bool isPath) {
        size_t pathAt = 0;
        if (!waiting) {
            if (isPath) return true;
            if (Is(word, name)) {
                *found = true;
                waiting = true;
                return true;
            }
            if (!HasInlinePath(word, name, &pathAt)) return true;
            *found = true;
        }
        const size_t length = word.text.size() - pathAt;
        if (length > 0 && length < size) {
            memcpy(out, word.text.c_str() + pathAt, length);
            out[length] = 0;
            taken = true;
        }
        return false;
    });
    return taken;
}

std::string CMDLINE_WithoutPaths(const char* line) {
    std::string kept;
    Walk(line, [&](const Word& word, bool isPath) {
        if (isPath) return true;
        if (!kept.empty()) kept += ' ';
        bool inlinePath = false;
        if (IsPathSwitch(word, &inlinePath) && inlinePath)
            kept += word.text.substr(0, word.text.find('='));
        else
            kept.append(word.start, word.length);
        return true;
    });
    return kept;
}
