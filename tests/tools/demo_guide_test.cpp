// The demo guide (docs/demo.md) against the kit and the game: every script of
// input the kit writes has a row in the guide's table and a block of checks
// (and the guide names no script the kit does not write), and every line the
// guide quotes begins as a line the game prints: the text before its first
// ':' ("Player state", "Enemy guard_01 state") is the start of a format
// string in the engine's sources.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/source_dir.h"
#include "tests/tools/test_files.h"
#include "tools/demo/demo_data.h"

namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// What the guide holds: the scripts of its table's rows, the scripts of its
// checks blocks, and every line it quotes (checks lines, and `...` and "..."
// spans of its prose and table).
struct Guide {
    std::set<std::string> rows;
    std::set<std::string> blocks;
    std::vector<std::string> quoted;
};

// Spans between a pair of `quote` in text, taken out of it.
void TakeSpans(std::string* text, char quote, std::vector<std::string>* out) {
    std::string rest;
    size_t at = 0;
    for (;;) {
        const size_t open = text->find(quote, at);
        const size_t close = open == std::string::npos ? open : text->find(quote, open + 1);
        if (close == std::string::npos) break;
        out->push_back(text->substr(open + 1, close - open - 1));
        rest += text->substr(at, open - at) + " ";
        at = close + 1;
    }
    *text = rest + text->substr(at);
}

Guide ReadGuide(const std::string& page) {
    static const std::regex row(R"(^\| `([a-z_]+\.input)` \|)");
    static const std::regex block(R"(^```checks ([a-z_]+\.input) )");
    Guide guide;
    std::string prose;  // a paragraph's lines joined: quotes run across lines
    const auto endParagraph = [&] {
        TakeSpans(&prose, '`', &guide.quoted);
        TakeSpans(&prose, '"', &guide.quoted);
        prose.clear();
    };
    enum { kProse, kChecks, kOtherFence } in = kProse;
    for (const std::string& line : Lines(page)) {
        std::smatch m;
        if (in != kProse) {
            if (line == "```")
                in = kProse;
            else if (in == kChecks && !line.empty())
                guide.quoted.push_back(line[0] == '!' ? line.substr(1) : line);
            continue;
        }
        if (line.rfind("```", 0) == 0) {
            endParagraph();
            in = std::regex_search(line, m, block) ? kChecks : kOtherFence;
            if (in == kChecks) guide.blocks.insert(m[1]);
            continue;
        }
        if (std::regex_search(line, m, row)) guide.rows.insert(m[1]);
        if (line.empty() || line[0] == '|') {
            // A table row is a paragraph of its own.
            prose += line;
            endParagraph();
        } else {
            prose += " " + line;
        }
    }
    endParagraph();
    return guide;
}

// The kind of a quoted line: the words before its first ':' when the line
// begins as a printed line does ("Player state: ..."), else empty.
std::string LineKind(const std::string& line) {
    static const std::regex kind(R"(^([A-Z][A-Za-z0-9_#]*(?: [A-Za-z0-9_#]+){0,3}):)");
    std::smatch m;
    return std::regex_search(line, m, kind) ? m[1].str() : std::string();
}

// The string literals of a C++ source, adjacent ones joined, escapes kept as
// written (no printed line kind holds one).
void CollectLiterals(const std::string& source, std::vector<std::string>* out) {
    std::string joined;
    bool open = false;  // a literal was just closed and may be continued
    size_t i = 0;
    while (i < source.size()) {
        const char c = source[i];
        if (c == '/' && i + 1 < source.size() && source[i + 1] == '/') {
            i = source.find('\n', i);
            if (i == std::string::npos) break;
        } else if (c == '/' && i + 1 < source.size() && source[i + 1] == '*') {
            i = source.find("*/", i + 2);
            if (i == std::string::npos) break;
            i += 2;
        } else if (c == '\'') {
            // A character literal, or a digit separator: skip to its end.
            size_t j = i + 1;
            while (j < source.size() && source[j] != '\'' && source[j] != '\n') j += source[j] == '\\' ? 2 : 1;
            i = j + 1;
        } else if (c == '"') {
            size_t j = i + 1;
            std::string literal;
            while (j < source.size() && source[j] != '"') {
                if (source[j] == '\\' && j + 1 < source.size()) literal += source[j++];
                literal += source[j++];
            }
            joined += literal;
            open = true;
            i = j + 1;
        } else if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
        } else {
            if (open) out->push_back(joined);
            joined.clear();
            open = false;
            ++i;
        }
    }
    if (open) out->push_back(joined);
}

// Whether `text` is printed by the start of the format string: each printf
// conversion of the format stands for one or more characters of the text
// other than ':' (the colon that ends a kind is the format's own). A
// format that opens with a conversion ("%s: %s") names no kind of line: the
// text's first character must be the format's own.
bool FormatBegins(const std::string& format, size_t f, const std::string& text, size_t t) {
    if (t == text.size()) return true;
    if (f == format.size()) return false;
    if (format[f] == '%' && f + 1 < format.size() && format[f + 1] != '%') {
        if (f == 0) return false;
        size_t end = f + 1;
        while (end < format.size() && std::strchr("-+ #0123456789.*hlzjtL", format[end])) ++end;
        if (end == format.size()) return false;
        for (size_t n = t + 1; n <= text.size() && text[n - 1] != ':'; ++n)
            if (FormatBegins(format, end + 1, text, n)) return true;
        return false;
    }
    if (format[f] == '%') return text[t] == '%' && FormatBegins(format, f + 2, text, t + 1);
    return format[f] == text[t] && FormatBegins(format, f + 1, text, t + 1);
}

// The format strings of the engine: the string literals of the .cpp files of
// every top folder but the kit's, the tests', the benchmarks' and the docs'.
std::vector<std::string> EngineLiterals(const fs::path& root) {
    static const std::set<std::string> notEngine = {"tools", "tests", "bench", "build", "docs", "cmake"};
    std::vector<std::string> literals;
    for (const fs::directory_entry& top : fs::directory_iterator(root)) {
        const std::string name = top.path().filename().string();
        if (!top.is_directory() || name.empty() || name[0] == '.' || notEngine.count(name)) continue;
        for (const fs::directory_entry& file : fs::recursive_directory_iterator(top.path()))
            if (file.is_regular_file() && file.path().extension() == ".cpp")
                CollectLiterals(ReadFile(file.path()), &literals);
    }
    return literals;
}

TEST(DemoGuide, EveryScriptOfTheKitHasARowAndChecks) {
    TempFolder folder;
    ASSERT_FALSE(folder.Path().empty());
    ASSERT_TRUE(DEMO_WriteScripts(folder.Path()));
    std::set<std::string> scripts;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder.Path()))
        if (entry.path().extension() == ".input") scripts.insert(entry.path().filename().string());
    // The kit must be seen writing, or every check below passes on nothing.
    for (const char* known : {"heroine.input", "swim.input"}) EXPECT_TRUE(scripts.count(known)) << known;

    const Guide guide = ReadGuide(ReadFile(fs::path(HALCYRA_SourceDir()) / "docs/demo.md"));
    for (const std::string& script : scripts) {
        EXPECT_TRUE(guide.rows.count(script)) << "docs/demo.md's table has no row for " << script;
        EXPECT_TRUE(guide.blocks.count(script)) << "docs/demo.md has no checks block for " << script;
    }
    for (const std::string& script : guide.rows)
        EXPECT_TRUE(scripts.count(script)) << "docs/demo.md's table has a row for " << script
                                           << ", which the kit does not write";
    for (const std::string& script : guide.blocks)
        EXPECT_TRUE(scripts.count(script)) << "docs/demo.md checks " << script << ", which the kit does not write";
}

TEST(DemoGuide, EveryQuotedLineKindIsOneTheGamePrints) {
    const fs::path root = HALCYRA_SourceDir();
    const Guide guide = ReadGuide(ReadFile(root / "docs/demo.md"));
    const std::vector<std::string> literals = EngineLiterals(root);

    std::set<std::string> kinds;
    for (const std::string& line : guide.quoted) {
        const std::string kind = LineKind(line);
        if (!kind.empty()) kinds.insert(kind);
    }
    // The guide must be seen quoting, and the sources seen printing, or the
    // check below passes on nothing.
    for (const char* known : {"Player state", "Object state", "Enemy guard_01"})
        EXPECT_TRUE(kinds.count(known)) << "no quoted line of kind " << known;

    for (const std::string& kind : kinds) {
        bool printed = false;
        for (const std::string& literal : literals)
            if ((printed = FormatBegins(literal, 0, kind + ":", 0))) break;
        EXPECT_TRUE(printed) << "docs/demo.md quotes lines \"" << kind
                             << ": ...\", which no format string of the game prints";
    }
}

// The matcher itself on formats whose answer is plain by eye.
TEST(DemoGuide, FormatBeginsTakesConversionsForText) {
    struct Case {
        const char* format;
        const char* text;
        bool begins;
    };
    const Case cases[] = {
        {"Player state: %d -> %d\n", "Player state:", true},
        {"Enemy %s: hit by %s\n", "Enemy guard_01:", true},
        {"Enemy %s state: %d -> %d (%s)\n", "Enemy guard_01 state:", true},
        {"Player air: %d%%\n", "Player air:", true},
        {"Player at: (%.1f, %.1f)", "Player state:", false},
        {"Enemy %s", "Enemy guard_01:", false},  // the colon must follow
        {"%s: %s", "Anything:", false},
        {"", "Player state:", false},
    };
    for (const Case& c : cases) EXPECT_EQ(FormatBegins(c.format, 0, c.text, 0), c.begins) << c.format;
}

}  // namespace
