#pragma once
#include <cstdint>
#include <string>
#include <vector>

// A small assembler for anim-graph programs. One instruction per line;
// ';' starts a comment.
//   name:             a label (jumps may go forward or back)
//   @enter @update @exit
//                     the next instruction begins that entry (a missing
//                     entry gets a return of its own)
//   push V            V: an integer (7, -3, 0x10), a float (1.5, -2.7e1,
//                     inf, nan) or true / false
//   pop neg add sub mul div lt le eq not and or ftoi itof return
//   jump L, jumpf L   jump, and jump when the popped boolean is false
//   native N          calls native N of table 0 (pushes 0 and N first)
//   call              the bare native instruction (table and number
//                     already pushed)
//   word X            a raw code word
struct AnimProgramImage {
    std::vector<uint32_t> code;
    uint32_t entries[3] = {0, 0, 0};  // word indices of enter, update, exit
};

// Opcodes of the machine.
enum AnimOpcode : uint8_t {
    ANIMOP_POP = 1,
    ANIMOP_PUSH = 2,
    ANIMOP_NEG = 71,
    ANIMOP_ADD = 72,
    ANIMOP_SUB = 73,
    ANIMOP_MUL = 74,
    ANIMOP_DIV = 75,
    ANIMOP_LT = 76,
    ANIMOP_LE = 77,
    ANIMOP_EQ = 78,
    ANIMOP_NOT = 80,
    ANIMOP_AND = 81,
    ANIMOP_OR = 82,
    ANIMOP_FTOI = 90,
    ANIMOP_ITOF = 92,
    ANIMOP_JUMP = 99,
    ANIMOP_JUMP_FALSE = 100,
    ANIMOP_NATIVE = 101,
    ANIMOP_RETURN = 123,
};

// False with the line and the reason in `error` when the text is not a
// program.
bool ANIMASM_Assemble(const std::string& text, AnimProgramImage* out, std::string* error);
