/*
 * Turns program text into 32-bit code words in one pass, then patches the jumps from a list, since
 * a jump may name a label that comes later. Labels, entries and fixups all hold indices into the
 * code words, not counts of instructions. The image is built locally and moved to the caller only
 * at the end, so a failed run leaves the caller's image as it was.
 */
#include "tools/anim/anim_assembler.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>

namespace {

struct Simple {
    const char* name;
    uint8_t opcode;
};
// Words that stand alone. They are looked up before an operand is read, so a word that needs one
// must not be listed here.
const Simple kSimple[] = {{"pop", ANIMOP_POP},   {"neg", ANIMOP_NEG},   {"add", ANIMOP_ADD},
                          {"sub", ANIMOP_SUB},   {"mul", ANIMOP_MUL},   {"div", ANIMOP_DIV},
                          {"lt", ANIMOP_LT},     {"le", ANIMOP_LE},     {"eq", ANIMOP_EQ},
                          {"not", ANIMOP_NOT},   {"and", ANIMOP_AND},   {"or", ANIMOP_OR},
                          {"ftoi", ANIMOP_FTOI}, {"itof", ANIMOP_ITOF}, {"call", ANIMOP_NATIVE},
                          {"return", ANIMOP_RETURN}};

// The opcode takes the top byte. A jump is first written with operand 0 and its offset is OR-ed in
// later, which works only while the low 24 bits are still zero.
uint32_t Op(uint8_t opcode, uint32_t operand = 0) {
    return uint32_t(opcode) << 24 | (operand & 0xFFFFFFu);
}

uint32_t FloatWord(float f) {
    uint32_t w;
    memcpy(&w, &f, 4);
    return w;
}

// Floats are stored as their bit pattern and integers as their low 32 bits, so -3 becomes
// 0xFFFFFFFD. The word may be written even when the answer is false.
bool ParseLiteral(const std::string& token, uint32_t* word) {
    if (token == "true") return *word = 1, true;
    if (token == "false") return *word = 0, true;
    if (token == "inf") return *word = FloatWord(INFINITY), true;
    if (token == "-inf") return *word = FloatWord(-INFINITY), true;
    if (token == "nan") return *word = FloatWord(NAN), true;
    // Hex is ruled out first because e is also a hex digit: 0x1e is the integer 30, while 1e1 is
    // the float 10.
    const bool hex = token.rfind("0x", 0) == 0;
    const bool isFloat = !hex && token.find_first_of(".eE") != std::string::npos;
    char* end = nullptr;
    if (isFloat) {
        const float f = strtof(token.c_str(), &end);
        *word = FloatWord(f);
    } else {
        // Base 0 lets the prefix choose the base: 0x10 is 16, and 010 is octal 8.
        const long long v = strtoll(token.c_str(), &end, 0);
        *word = uint32_t(v);
    }
    // The whole token must be used up: 12abc stops at the a and is refused.
    return end && *end == 0 && !token.empty();
}

struct Fixup {
    size_t at;
    std::string label;
    int line;
};

}  // namespace

bool ANIMASM_Assemble(const std::string& text, AnimProgramImage* out, std::string* error) {
    AnimProgramImage image;
    std::map<std::string, uint32_t> labels;
    std::vector<Fixup> fixups;
    bool hasEntry[3] = {false, false, false};
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    auto fail = [&](const std::string& why) {
        if (error) *error = "line " + std::to_string(number) + ": " + why;
        return false;
    };
    while (std::getline(lines, line)) {
        ++number;
        const size_t comment = line.find(';');
        if (comment != std::string::npos) line.resize(comment);
        std::istringstream words(line);
        std::string word;
        while (words >> word) {
            const uint32_t here = uint32_t(image.code.size());
            if (word.back() == ':') {
                const std::string name = word.substr(0, word.size() - 1);
                if (!labels.emplace(name, here).second) return fail("label " + name + " is defined twice");
                continue;
            }
            if (word[0] == '@') {
                const char* names[3] = {"@enter", "@update", "@exit"};
                int e = 0;
                while (e < 3 && word != names[e]) ++e;
                if (e == 3) return fail("unknown entry " + word);
                image.entries[e] = here;
                hasEntry[e] = true;
                continue;
            }
            bool simple = false;
            for (const Simple& s : kSimple) {
                if (word == s.name) {
                    image.code.push_back(Op(s.opcode));
                    simple = true;
                }
            }
            if (simple) continue;
            std::string operand;
            // The stream holds one line, so an operand must stand on the same line as its
            // instruction.
            if (!(words >> operand)) return fail(word + " needs an operand");
            if (word == "push" || word == "word") {
                uint32_t value;
                if (!ParseLiteral(operand, &value)) return fail("bad literal " + operand);
                if (word == "push") image.code.push_back(Op(ANIMOP_PUSH));
                image.code.push_back(value);
            } else if (word == "native") {
                // Five code words in all, the same as writing push 0, push N and call.
                uint32_t n;
                if (!ParseLiteral(operand, &n)) return fail("bad native number " + operand);
                image.code.push_back(Op(ANIMOP_PUSH));
                image.code.push_back(0);
                image.code.push_back(Op(ANIMOP_PUSH));
                image.code.push_back(n);
                image.code.push_back(Op(ANIMOP_NATIVE));
            } else if (word == "jump" || word == "jumpf") {
                fixups.push_back({image.code.size(), operand, number});
                image.code.push_back(Op(word == "jump" ? ANIMOP_JUMP : ANIMOP_JUMP_FALSE));
            } else {
                return fail("unknown instruction " + word);
            }
        }
    }
    for (const Fixup& f : fixups) {
        const auto found = labels.find(f.label);
        if (found == labels.end()) {
            // The scan is over by now, so the message takes the line of the jump, not the last
            // line read.
            number = f.line;
            return fail("no label " + f.label);
        }
        // The offset counts from the word after the jump: a jump at word 4 to a label at word 2
        // gives 2 - 5 = -3, stored as 0xFFFFFD.
        const int32_t offset = int32_t(found->second) - int32_t(f.at + 1);
        image.code[f.at] |= uint32_t(offset) & 0xFFFFFFu;
    }
    for (int e = 0; e < 3; ++e) {
        if (hasEntry[e]) continue;
        image.entries[e] = uint32_t(image.code.size());
        image.code.push_back(Op(ANIMOP_RETURN));
    }
    *out = std::move(image);
    return true;
}
