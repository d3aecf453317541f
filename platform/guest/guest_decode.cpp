/*
 * Turns x86 machine code into Insn records, then rewrites whole blocks of them into cheaper forms.
 * GUEST_Decode clears the record and gives a bounds-checked Reader to DecodeBody, which collects
 * prefixes and settles the one-byte opcodes; 0xD8-0xDF go on to DecodeX87, 0x0F to DecodeTwoByte
 * and from there, when unmatched, to DecodeSse. Bytes must be read in encoding order: ModRM with
 * its address bytes, then immediates, because the length and branch targets come from the count of
 * bytes used. GUEST_ImproveBlock runs on finished records: it first fuses compares with the jumps
 * behind them, then walks backwards dropping flag work that nothing reads.
 */
#include "platform/guest/guest_decode.h"

#include <utility>

#include "platform/guest/guest_ops.h"

namespace {

// Reads one instruction's bytes; running past the end of the code region
// marks the decode as failed.
class Reader {
public:
    Reader(const uint8_t* bytes, uint32_t available) : m_bytes(bytes), m_available(available) {}
    bool Failed() const { return m_failed; }
    uint32_t Used() const { return m_used; }
    // Past the end this answers 0 and leaves m_used alone, so decoders can read on without a test
    // after each byte; the failure flag is never cleared, and GUEST_Decode checks it once at the
    // end.
    uint8_t Byte() {
        if (m_used >= m_available) {
            m_failed = true;
            return 0;
        }
        return m_bytes[m_used++];
    }
    // The low byte is read in its own statement because C++ does not fix the order in which the
    // operands of | are evaluated. Bytes 34 12 give 0x1234; Word32 builds on the same rule.
    uint32_t Word16() {
        const uint32_t lo = Byte();
        return lo | uint32_t(Byte()) << 8;
    }
    uint32_t Word32() {
        const uint32_t lo = Word16();
        return lo | Word16() << 16;
    }
    // Sign-extends: 0xFE answers -2, which becomes 0xFFFFFFFE when a caller stores it in an
    // unsigned field.
    int32_t Signed8() { return int8_t(Byte()); }
    // Zero-extends bytes and 16-bit words; a size other than 1 or 2 reads four bytes.
    uint32_t Immediate(int size) { return size == 1 ? Byte() : size == 2 ? Word16() : Word32(); }

private:
    const uint8_t* m_bytes;
    uint32_t m_available;
    uint32_t m_used = 0;
    bool m_failed = false;
};

// Splits the ModRM byte into reg and either a register (isMem 0, number in rm) or an address of
// base + (index << scale) + disp. Bytes 44 88 08 have mod 1, reg 0 and rm 4; the SIB byte 88 gives
// scale 2, index ECX, base EAX, and the last byte disp 8, so the operand is [EAX + ECX*4 + 8].
void ModRM(Reader& in, Insn& insn) {
    const uint8_t m = in.Byte();
    const uint8_t mod = m >> 6, rm = m & 7;
    insn.reg = (m >> 3) & 7;
    insn.base = insn.index = REG_NONE;
    insn.scale = 0;
    insn.disp = 0;
    if (mod == 3) {
        insn.isMem = 0;
        insn.rm = rm;
        return;
    }
    insn.isMem = 1;
    insn.rm = 0;
    // rm 4 announces a SIB byte instead of naming ESP, so an address based on ESP can only be
    // written through a SIB byte.
    if (rm == 4) {
        const uint8_t sib = in.Byte();
        insn.scale = sib >> 6;
        const uint8_t index = (sib >> 3) & 7;
        // Index 4 means no index. The field then stays REG_NONE, whose register slot holds 0 and
        // adds nothing to the address.
        if (index != 4) insn.index = index;
        const uint8_t base = sib & 7;
        // Base 5 under mod 0 means a bare 32-bit displacement, not EBP; [EBP] is encoded with mod
        // 1 and a displacement of 0.
        if (base == 5 && mod == 0)
            insn.disp = int32_t(in.Word32());
        else
            insn.base = base;
    } else if (rm == 5 && mod == 0) {
        insn.disp = int32_t(in.Word32());
    } else {
        insn.base = rm;
    }
    // The displacement follows the SIB byte, so it can only be read here. The mod 0 cases that
    // have one read it above and pass both tests.
    if (mod == 1) insn.disp = in.Signed8();
    if (mod == 2) insn.disp = int32_t(in.Word32());
}

// What the prefix bytes before the opcode said. rep keeps the last of 0xF2 and 0xF3; on SSE
// opcodes it chooses the scalar type instead of a repetition.
struct Prefixes {
    bool opSize = false;
    bool addrSize = false;
    bool segment = false;  // fs or gs: thread data the guest has no business with
    uint8_t rep = 0;
};

// x87 escape (0xD8-0xDF).
bool DecodeX87(uint8_t opcode, Reader& in, Insn& insn) {
    // Every x87 opcode carries a ModRM byte. The low three bits of the opcode and the reg field
    // together name the operation, and in the register forms rm is the stack index i of ST(i).
    ModRM(in, insn);
    const uint8_t group = opcode - 0xD8, r = insn.reg;
    if (insn.isMem) {
        switch (group) {
        // The even groups share the same eight operations, chosen by reg and kept in sub; they
        // differ in the memory operand alone: 32-bit float, 64-bit float, 32-bit integer, 16-bit
        // integer.
        case 0: insn.op = OP_FARITH_M32, insn.sub = r; return true;
        case 4: insn.op = OP_FARITH_M64, insn.sub = r; return true;
        case 2: insn.op = OP_FIARITH_M32, insn.sub = r; return true;
        case 6: insn.op = OP_FIARITH_M16, insn.sub = r; return true;
        case 1:
            switch (r) {
            case 0: insn.op = OP_FLD_M32; return true;
            // For the stores to memory sub is 0 to keep the stack, 1 to pop after storing and 2
            // for the integer stores that truncate and pop (fisttp).
            case 2: insn.op = OP_FST_M32, insn.sub = 0; return true;
            case 3: insn.op = OP_FST_M32, insn.sub = 1; return true;
            case 5: insn.op = OP_FLDCW; return true;
            case 7: insn.op = OP_FNSTCW; return true;
            }
            return false;
        case 3:
            switch (r) {
            case 0: insn.op = OP_FILD_M32; return true;
            case 1: insn.op = OP_FIST_M32, insn.sub = 2; return true;
            case 2: insn.op = OP_FIST_M32, insn.sub = 0; return true;
            case 3: insn.op = OP_FIST_M32, insn.sub = 1; return true;
            case 5: insn.op = OP_FLD_M80; return true;
            case 7: insn.op = OP_FSTP_M80; return true;
            }
            return false;
        case 5:
            switch (r) {
            case 0: insn.op = OP_FLD_M64; return true;
            case 1: insn.op = OP_FIST_M64, insn.sub = 2; return true;
            case 2: insn.op = OP_FST_M64, insn.sub = 0; return true;
            case 3: insn.op = OP_FST_M64, insn.sub = 1; return true;
            case 7: insn.op = OP_FNSTSW_M; return true;
            }
            return false;
        case 7:
            switch (r) {
            case 0: insn.op = OP_FILD_M16; return true;
            case 1: insn.op = OP_FIST_M16, insn.sub = 2; return true;
            case 2: insn.op = OP_FIST_M16, insn.sub = 0; return true;
            case 3: insn.op = OP_FIST_M16, insn.sub = 1; return true;
            // The 64-bit integer load and popping store sit among the 16-bit forms; x87 has no
            // 64-bit integer store that keeps the value on the stack.
            case 5: insn.op = OP_FILD_M64; return true;
            case 7: insn.op = OP_FIST_M64, insn.sub = 1; return true;
            }
            return false;
        }
        return false;
    }
    const uint8_t i = insn.rm;
    switch (group) {
    case 0:
        // For OP_FCOM_ST imm2 is the number of registers to pop afterwards: 0 for fcom, 1 for
        // fcomp, 2 for fcompp and fucompp below. sub is 1 for the unordered compares and 0 for the
        // others, which is why the reg value put there first is cleared again.
        insn.op = r == 2 || r == 3 ? OP_FCOM_ST : OP_FARITH_ST0;
        insn.sub = r;
        insn.imm2 = r == 3;
        if (r == 2 || r == 3) insn.sub = 0;
        return true;
    case 1:
        switch (r) {
        case 0: insn.op = OP_FLD_ST; return true;
        case 1: insn.op = OP_FXCH; return true;
        case 2:
            if (i == 0) { insn.op = OP_FNOP; return true; }
            return false;
        case 4: case 5: case 6: case 7:
            // sub rebuilds the ModRM byte, since here reg and rm together name the operation and
            // no ST(i) is involved: reg 4 with i 1 gives 0xE1 (fabs), reg 7 with i 2 gives 0xFA
            // (fsqrt).
            insn.op = OP_FUNARY;
            insn.sub = uint8_t(0xC0 | r << 3 | i);
            return true;
        }
        return false;
    case 2:
        if (r <= 3) {
            insn.op = OP_FCMOV;
            // The conditions of fcmov in reg order; 0xDB below holds their negations in the same
            // order. The parity condition stands for unordered operands.
            static const uint8_t kConds[4] = {CC_B, CC_E, CC_BE, CC_P};
            insn.sub = kConds[r];
            return true;
        }
        if (r == 5 && i == 1) {  // fucompp
            insn.op = OP_FCOM_ST, insn.rm = 1, insn.imm2 = 2, insn.sub = 1;
            return true;
        }
        return false;
    case 3:
        if (r <= 3) {
            insn.op = OP_FCMOV;
            static const uint8_t kConds[4] = {CC_AE, CC_NE, CC_A, CC_NP};
            insn.sub = kConds[r];
            return true;
        }
        if (r == 4 && (i == 2 || i == 3)) {
            insn.op = i == 3 ? OP_FNINIT : OP_FNOP;  // fninit; fnclex has nothing to clear
            return true;
        }
        // fucomi and fcomi differ only in the exception a quiet NaN raises, so they share one op.
        // sub is 0 here and 1 for the popping pair under group 7.
        if (r == 5 || r == 6) {
            insn.op = OP_FCOMI, insn.sub = 0;
            return true;
        }
        return false;
    case 4:
        if (r == 2 || r == 3) {
            insn.op = OP_FCOM_ST, insn.sub = 0, insn.imm2 = r == 3;
            return true;
        }
        // The result goes to ST(i) here, with imm2 telling whether to pop (0 for 0xDC, 1 for
        // 0xDE). sub stays the raw reg field: on x86 reg 4 stands for ST(0) minus ST(i) whichever
        // of the two receives the result, though assemblers swap the names.
        insn.op = OP_FARITH_STI, insn.sub = r, insn.imm2 = 0;
        return true;
    case 5:
        switch (r) {
        case 0: insn.op = OP_FFREE; return true;
        case 2: insn.op = OP_FST_ST, insn.sub = 0; return true;
        case 3: insn.op = OP_FST_ST, insn.sub = 1; return true;
        case 4: insn.op = OP_FCOM_ST, insn.sub = 1, insn.imm2 = 0; return true;
        case 5: insn.op = OP_FCOM_ST, insn.sub = 1, insn.imm2 = 1; return true;
        }
        return false;
    case 6:
        if (r == 3) {
            // 0xDE 0xD9 is the one encoding of fcompp, so any other index is refused.
            if (i != 1) return false;
            insn.op = OP_FCOM_ST, insn.sub = 0, insn.imm2 = 2;  // fcompp
            return true;
        }
        if (r == 2) return false;
        insn.op = OP_FARITH_STI, insn.sub = r, insn.imm2 = 1;
        return true;
    case 7:
        if (r == 4 && i == 0) { insn.op = OP_FNSTSW_AX; return true; }
        if (r == 5 || r == 6) {
            insn.op = OP_FCOMI, insn.sub = 1;
            return true;
        }
        if (r == 0) {  // ffreep
            insn.op = OP_FFREE, insn.imm2 = 1;
            return true;
        }
        return false;
    }
    return false;
}

// The SSE forms of the 0x0F map. size: 4 single, 8 double.
bool DecodeSse(uint8_t opcode, const Prefixes& pre, Reader& in, Insn& insn) {
    // A prefix of F2 or F3 makes the operation scalar; 0x66 turns a packed one from floats to
    // doubles. So F2 gives 8, F3 gives 4, 0x66 alone gives 8 and no prefix gives 4; when F3 and
    // 0x66 are both there, F3 decides.
    const bool scalar = pre.rep != 0;
    const uint8_t element = pre.rep == 0xF2 || (!scalar && pre.opSize) ? 8 : 4;
    switch (opcode) {
    case 0x10:
    case 0x11:
        ModRM(in, insn);
        // size is the number of bytes moved: 16 for the packed forms, whose element type makes no
        // difference to a plain copy.
        insn.size = scalar ? element : 16;
        if (insn.isMem)
            insn.op = opcode == 0x10 ? OP_SSE_MOV_LOAD : OP_SSE_MOV_STORE;
        else {
            insn.op = OP_SSE_MOV_XX;
            // Opcode 0x11 names its destination in rm. Swapping makes reg the destination of a
            // register move in both directions, so one op serves them.
            if (opcode == 0x11) std::swap(insn.reg, insn.rm);
        }
        return true;
    case 0x28:
    case 0x29:
    case 0x6F:
    case 0x7F:
        // 0x66 (movdqa) and F3 (movdqu) select the XMM moves. Aligned and unaligned moves get the
        // same op and size, so the alignment demand is not recorded.
        if (opcode >= 0x6F && !pre.opSize && pre.rep != 0xF3) return false;  // MMX
        ModRM(in, insn);
        insn.size = 16;
        if (insn.isMem)
            insn.op = (opcode == 0x28 || opcode == 0x6F) ? OP_SSE_MOV_LOAD : OP_SSE_MOV_STORE;
        else {
            insn.op = OP_SSE_MOV_XX;
            if (opcode == 0x29 || opcode == 0x7F) std::swap(insn.reg, insn.rm);
        }
        return true;
    case 0x12:
    case 0x13:
    case 0x16:
    case 0x17:
        // movlps/movlpd/movhps/movhpd with memory: 8 bytes into the low or
        // high half.
        ModRM(in, insn);
        // The register forms of these opcodes (movhlps, movlhps) and the prefixed ones (movddup,
        // movsldup, movshdup) are other instructions and are refused.
        if (!insn.isMem || scalar) return false;
        insn.size = 8;
        insn.imm2 = opcode >= 0x16;  // high half
        insn.op = (opcode & 1) ? OP_SSE_MOV_STORE : OP_SSE_MOV_LOAD;
        insn.sub = 1;  // half move: keep the other half
        return true;
    case 0x14:
        ModRM(in, insn);
        insn.op = OP_SSE_UNPCKL, insn.size = pre.opSize ? 8 : 4;
        return true;
    case 0x2A:
        ModRM(in, insn);
        // Without F2 or F3 this opcode converts from MMX registers or memory pairs, and 0x2C and
        // 0x2D below convert to MMX registers; there is no op for these.
        if (!scalar) return false;
        insn.op = OP_SSE_CVT_I2F, insn.size = element;
        return true;
    case 0x2C:
    case 0x2D:
        ModRM(in, insn);
        if (!scalar) return false;
        // sub 1 marks the truncating conversion, 0 the one that rounds as mxcsr says.
        insn.op = OP_SSE_CVT_F2I, insn.size = element, insn.sub = opcode == 0x2C;
        return true;
    case 0x2E:
    case 0x2F:
        ModRM(in, insn);
        if (scalar) return false;
        // ucomis and comis set the same flags and differ only in the exception for quiet NaNs, so
        // both become one op.
        insn.op = OP_SSE_COMI, insn.size = pre.opSize ? 8 : 4;
        return true;
    case 0x50:
        ModRM(in, insn);
        if (insn.isMem || scalar) return false;
        insn.op = OP_SSE_MOVMSK, insn.size = pre.opSize ? 8 : 4;
        return true;
    case 0x51:
    case 0x58:
    case 0x59:
    case 0x5C:
    case 0x5D:
    case 0x5E:
    case 0x5F: {
        ModRM(in, insn);
        insn.op = OP_SSE_ARITH;
        insn.size = element;
        insn.imm2 = !scalar;
        // Indexed by opcode - 0x51: 0x59 is entry 8 and gives 1. The kinds are 0 add, 1 multiply,
        // 2 subtract, 3 minimum, 4 divide, 5 maximum and 6 square root; the other zero entries
        // belong to opcodes that do not come here.
        static const uint8_t kKinds[] = {6, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 2, 3, 4, 5};
        insn.sub = opcode == 0x51 ? 6 : kKinds[opcode - 0x51];
        return true;
    }
    case 0x54:
    case 0x55:
    case 0x56:
    case 0x57:
    case 0xDB:
    case 0xDF:
    case 0xEB:
    case 0xEF:
        if (scalar) return false;
        if (opcode >= 0xDB && !pre.opSize) return false;  // MMX
        ModRM(in, insn);
        insn.op = OP_SSE_LOGIC;
        // Bitwise work does not depend on the element type, so andps, andpd and pand all give kind
        // 0. Kind 1 is and-not, 2 is or, 3 is xor.
        insn.sub = opcode == 0x54 || opcode == 0xDB   ? 0
                   : opcode == 0x55 || opcode == 0xDF ? 1
                   : opcode == 0x56 || opcode == 0xEB ? 2
                                                      : 3;
        return true;
    case 0x5A:
        ModRM(in, insn);
        if (scalar) {
            // size is the width of the source element: F2 (8) converts double to float, F3 (4)
            // float to double.
            insn.op = OP_SSE_CVT_F2F, insn.size = element;
        } else {
            // The kinds of OP_SSE_CVT_PACKED: 2 is floats to doubles, 3 doubles to floats; from
            // opcode 0x5B come 0, integers to floats, and 1, floats to integers.
            insn.op = OP_SSE_CVT_PACKED, insn.sub = pre.opSize ? 3 : 2;
        }
        return true;
    case 0x5B:
        ModRM(in, insn);
        if (pre.rep == 0xF2) return false;
        insn.op = OP_SSE_CVT_PACKED;
        // 0x66 asks for rounding and F3 for truncation. Both become kind 1, and insn.prefix, 0 or
        // 0xF3, still tells them apart.
        insn.sub = pre.opSize || pre.rep == 0xF3 ? 1 : 0;
        return true;
    case 0x6E:
        if (!pre.opSize) return false;
        ModRM(in, insn);
        insn.op = OP_SSE_MOVD_TO;
        return true;
    case 0x7E:
        ModRM(in, insn);
        // Opcode 0x7E has three meanings by prefix: F3 loads 64 bits into an XMM register, 0x66
        // stores 32 bits out of one, and none is MMX.
        if (pre.rep == 0xF3) {  // movq xmm, xmm/m64
            insn.size = 8;
            insn.op = insn.isMem ? OP_SSE_MOV_LOAD : OP_SSE_MOV_XX;
            insn.sub = 2;  // zero the upper half
            return true;
        }
        if (!pre.opSize) return false;
        insn.op = OP_SSE_MOVD_FROM;
        return true;
    case 0xD6:
        if (!pre.opSize) return false;
        ModRM(in, insn);
        insn.op = OP_SSE_MOVQ_STORE;
        return true;
    case 0xC2:
        ModRM(in, insn);
        insn.op = OP_SSE_CMP, insn.size = element, insn.imm2 = !scalar;
        // The predicate byte follows the address bytes, so it has to be read after ModRM. The same
        // holds for the selector of shufps below.
        insn.imm = in.Byte();
        return true;
    case 0xC6:
        ModRM(in, insn);
        if (scalar || pre.opSize) return false;
        insn.op = OP_SSE_SHUF, insn.imm = in.Byte();
        return true;
    }
    return false;
}

// Decodes what follows a 0x0F byte. The runs of 8 or 16 opcodes that carry a condition or a
// register in their low bits are split off first, then single opcodes, and the rest goes to
// DecodeSse with the reader just behind the opcode. 0x66 means a 16-bit operand for the integer
// forms but picks the variant in SSE. ends stays as it was: no instruction decoded here stops
// control from running on to the next.
bool DecodeTwoByte(const Prefixes& pre, Reader& in, Insn& insn, bool& ends) {
    const uint8_t opcode = in.Byte();
    insn.imm = 0x0F00 | opcode;
    insn.sub = 2;
    const uint8_t size = pre.opSize ? 2 : 4;
    insn.size = size;
    if (opcode >= 0x80 && opcode <= 0x8F) {
        const int32_t rel = int32_t(in.Word32());
        insn.op = OP_JCC, insn.sub = opcode & 15;
        // x86 branch offsets count from the next instruction, and once the offset is read Used()
        // is the whole length, prefixes included. With 0F 84 FA FF FF FF at 0x1000 that is 0x1000
        // + 6 - 6, a jump to itself; the unsigned sum wraps as 32-bit addresses do.
        insn.imm = insn.eip + in.Used() + rel;
        return true;
    }
    if (opcode >= 0x40 && opcode <= 0x4F) {
        ModRM(in, insn);
        if (size != 4) return false;
        // The low four bits are the x86 condition number, the same numbering in jcc, cmov and
        // setcc.
        insn.op = insn.isMem ? OP_CMOV_RM : OP_CMOV_RS, insn.sub = opcode & 15;
        return true;
    }
    if (opcode >= 0x90 && opcode <= 0x9F) {
        ModRM(in, insn);
        insn.op = OP_SETCC, insn.sub = opcode & 15, insn.size = 1;
        return true;
    }
    if (opcode >= 0xC8 && opcode <= 0xCF) {
        insn.op = OP_BSWAP, insn.reg = opcode & 7;
        return true;
    }
    switch (opcode) {
    case 0x1F:  // multi-byte nop
        ModRM(in, insn);
        insn.op = OP_NOP;
        return true;
    case 0xA3: case 0xAB: case 0xB3: case 0xBB:
        ModRM(in, insn);
        // Bits 3 and 4 of the opcode number the operation: 0xA3 gives 0 (bt), 0xAB 1 (bts), 0xB3 2
        // (btr), 0xBB 3 (btc). Opcode 0xBA has them as reg 4 to 7, hence the subtraction there;
        // imm2 says that the bit number is the immediate.
        insn.op = OP_G_BT, insn.sub = (opcode >> 3) & 3, insn.imm2 = 0;
        return true;
    case 0xBA:
        ModRM(in, insn);
        if (insn.reg < 4) return false;
        insn.op = OP_G_BT, insn.sub = insn.reg - 4, insn.imm2 = 1;
        insn.imm = in.Byte();
        return true;
    case 0xA4: case 0xA5: case 0xAC: case 0xAD:
        ModRM(in, insn);
        // sub is 0 for shld and 1 for shrd. An odd opcode takes the count from CL (imm2 1); an
        // even one has it as a byte behind the address.
        insn.op = OP_G_SHD, insn.sub = opcode >= 0xAC, insn.imm2 = opcode & 1;
        if (!(opcode & 1)) insn.imm = in.Byte();
        return true;
    case 0xAF:
        ModRM(in, insn);
        if (size != 4) return false;
        insn.op = insn.isMem ? OP_IMUL_RM : OP_IMUL_RS;
        return true;
    case 0xB0: case 0xB1:
        ModRM(in, insn);
        insn.op = OP_G_CMPXCHG, insn.size = opcode == 0xB0 ? 1 : size;
        return true;
    case 0xC0: case 0xC1:
        ModRM(in, insn);
        insn.op = OP_G_XADD, insn.size = opcode == 0xC0 ? 1 : size;
        return true;
    case 0xB6: case 0xB7: case 0xBE: case 0xBF: {
        ModRM(in, insn);
        const bool sign = opcode >= 0xBE, wide = opcode & 1;
        if (size == 4) {
            // Indexed by signed, 16-bit source, memory operand: 0x0F 0xBE from a register is
            // [1][0][0], OP_MOVSX8_RS. With a 16-bit destination the generic ops below are used,
            // which get the source width in bytes in imm2.
            static const uint16_t kOps[2][2][2] = {
                {{OP_MOVZX8_RS, OP_MOVZX8_RM}, {OP_MOVZX16_RS, OP_MOVZX16_RM}},
                {{OP_MOVSX8_RS, OP_MOVSX8_RM}, {OP_MOVSX16_RS, OP_MOVSX16_RM}}};
            insn.op = kOps[sign][wide][insn.isMem];
        } else {
            insn.op = sign ? OP_G_MOVSX : OP_G_MOVZX;
            insn.imm2 = wide ? 2 : 1;
        }
        return true;
    }
    case 0xBC: case 0xBD:
        ModRM(in, insn);
        insn.op = opcode == 0xBC ? OP_G_BSF : OP_G_BSR;
        return true;
    case 0xAE:
        ModRM(in, insn);
        // Of the memory forms only reg 2 and 3, which load and store mxcsr, are known.
        if (!insn.isMem || (insn.reg != 2 && insn.reg != 3)) {
            // lfence, mfence and sfence order memory for other processors.
            if (!insn.isMem && insn.reg >= 5) { insn.op = OP_NOP; return true; }
            return false;
        }
        insn.op = insn.reg == 2 ? OP_SSE_LDMXCSR : OP_SSE_STMXCSR;
        return true;
    case 0x18:  // prefetch hints
        ModRM(in, insn);
        if (!insn.isMem) return false;
        insn.op = OP_NOP;
        return true;
    }
    (void)ends;
    return DecodeSse(opcode, pre, in, insn);
}

// Decodes the instruction at insn.eip. False for an instruction the
// interpreter does not know; insn.imm then holds its opcode.
bool DecodeBody(Reader& in, Insn& insn, bool& ends) {
    Prefixes pre;
    uint8_t opcode;
    // Prefixes may come in any order and repeat. The es, cs, ss and ds overrides and lock are
    // skipped without a trace in the record. A read past the end gives 0, which is no prefix, so
    // the loop also stops there.
    for (;;) {
        opcode = in.Byte();
        if (opcode == 0x66) pre.opSize = true;
        else if (opcode == 0x67) pre.addrSize = true;
        else if (opcode == 0xF2 || opcode == 0xF3) pre.rep = opcode;
        else if (opcode == 0x64 || opcode == 0x65) pre.segment = true;
        else if (opcode == 0x26 || opcode == 0x2E || opcode == 0x36 || opcode == 0x3E || opcode == 0xF0) {}
        else break;
        // An x86 instruction has at most 15 bytes: 14 prefixes still leave room for an opcode, a
        // fifteenth does not.
        if (in.Failed() || in.Used() > 14) return false;
    }
    insn.imm = opcode;
    insn.sub = 1;
    // ModRM knows the 32-bit address forms only, and fs and gs addresses have no place in the
    // record. Refusing after the opcode is read keeps that byte for the fault message.
    if (pre.segment || pre.addrSize) return false;
    insn.prefix = pre.rep;
    const uint8_t size = pre.opSize ? 2 : 4;
    insn.size = size;

    // The eight basic operations fill 0x00-0x3F, eight opcodes apiece: bits 3 to 5 are the kind,
    // the low three bits the form. 0x2B is kind 5 (subtract), form 3, a 32-bit register from
    // register or memory. Forms 6 and 7 are unrelated instructions and fall through. Adding kind
    // to a base op relies on the eight ops of each group following one another in this order.
    if (opcode < 0x40 && (opcode & 7) < 6) {
        const uint8_t kind = opcode >> 3, form = opcode & 7;
        if (form <= 3) {
            ModRM(in, insn);
            insn.size = (form & 1) ? size : 1;
            const bool toReg = form & 2;
            if (insn.size == 4 && !insn.isMem) {
                insn.op = OP_ALU_RS + kind;
                // Form 1 writes to rm, so the operands trade places to make reg the destination.
                // This also keeps cmp and sub right, where the left operand matters.
                if (!toReg) std::swap(insn.reg, insn.rm);
            } else if (insn.size == 4) {
                insn.op = (toReg ? OP_ALU_RM : OP_ALU_MR) + kind;
            } else {
                insn.op = toReg ? OP_G_ALU_GE : OP_G_ALU_EG;
                insn.sub = kind;
            }
        } else {
            insn.size = form == 4 ? 1 : size;
            insn.imm = in.Immediate(insn.size);
            // These forms have no ModRM byte and work on the accumulator. The generic op finds its
            // operand through isMem and rm, the 32-bit op through reg, so the accumulator is set
            // for both.
            insn.isMem = 0, insn.rm = EAX;
            if (insn.size == 4) {
                insn.op = OP_ALU_RI + kind, insn.reg = EAX;
            } else {
                insn.op = OP_G_ALU_EI, insn.sub = kind;
            }
        }
        return true;
    }
    if (opcode >= 0x40 && opcode <= 0x4F) {
        if (size == 4) {
            insn.op = opcode < 0x48 ? OP_INC_R : OP_DEC_R, insn.reg = opcode & 7;
        } else {
            insn.op = OP_G_INCDEC, insn.sub = opcode >= 0x48, insn.isMem = 0, insn.rm = opcode & 7;
        }
        return true;
    }
    if (opcode >= 0x50 && opcode <= 0x5F) {
        // Pushes and pops are known for 32-bit operands only; a 16-bit one is refused here and in
        // the other push and pop forms.
        if (size != 4) return false;
        insn.op = opcode < 0x58 ? OP_PUSH_R : OP_POP_R, insn.reg = opcode & 7;
        return true;
    }
    if (opcode >= 0x70 && opcode <= 0x7F) {
        // The offset is read in a statement of its own because Used() must already count it: 75 0A
        // at 0x1000 goes to 0x1000 + 2 + 10 = 0x100C.
        const int32_t rel = in.Signed8();
        insn.op = OP_JCC, insn.sub = opcode & 15;
        insn.imm = insn.eip + in.Used() + rel;
        return true;
    }
    // 0x90 is left out on purpose of the range: exchanging EAX with itself is the nop, which has
    // its own case below.
    if (opcode >= 0x91 && opcode <= 0x97) {
        insn.op = size == 4 ? OP_XCHG_RS : OP_G_XCHG;
        insn.reg = EAX, insn.rm = opcode & 7, insn.isMem = 0;
        return true;
    }
    if (opcode >= 0xB0 && opcode <= 0xBF) {
        insn.size = opcode < 0xB8 ? 1 : size;
        insn.imm = in.Immediate(insn.size);
        if (insn.size == 4) {
            insn.op = OP_MOV_RI, insn.reg = opcode & 7;
        } else {
            // In one-byte forms the numbers 4 to 7 mean AH, CH, DH and BH, so rm cannot be taken
            // as a GuestReg there.
            insn.op = OP_G_MOV_EI, insn.isMem = 0, insn.rm = opcode & 7;
        }
        return true;
    }
    if (opcode >= 0xD8 && opcode <= 0xDF) return DecodeX87(opcode, in, insn);

    switch (opcode) {
    case 0x0F:
        return DecodeTwoByte(pre, in, insn, ends);
    case 0x68:
    case 0x6A:
        if (size != 4) return false;
        insn.op = OP_PUSH_I;
        // The short form is sign-extended: 6A FF pushes 0xFFFFFFFF.
        insn.imm = opcode == 0x68 ? in.Word32() : uint32_t(in.Signed8());
        return true;
    case 0x69:
    case 0x6B:
        ModRM(in, insn);
        if (size != 4) return false;
        insn.op = insn.isMem ? OP_IMUL_RMI : OP_IMUL_RSI;
        insn.imm = opcode == 0x69 ? in.Word32() : uint32_t(in.Signed8());
        return true;
    case 0x80:
    case 0x81:
    case 0x82:
    case 0x83: {
        ModRM(in, insn);
        insn.size = (opcode & 1) ? size : 1;
        // The reg field holds the operation here. It is saved first because reg is overwritten
        // below with the destination register.
        const uint8_t kind = insn.reg;
        // Only 0x83 sign-extends a byte to a wider operand: 83 C4 F0 is kind 0 on ESP with
        // 0xFFFFFFF0, an add of -16.
        insn.imm = opcode == 0x83 ? uint32_t(in.Signed8()) : in.Immediate(insn.size);
        if (insn.size == 4) {
            insn.op = (insn.isMem ? OP_ALU_MI : OP_ALU_RI) + kind;
            insn.reg = insn.rm;
        } else {
            insn.op = OP_G_ALU_EI, insn.sub = kind;
        }
        return true;
    }
    case 0x84:
    case 0x85:
        ModRM(in, insn);
        insn.size = opcode == 0x85 ? size : 1;
        if (insn.size == 4) {
            // No swap is needed, as the and behind a test gives the same flags with its operands
            // in either order.
            insn.op = insn.isMem ? OP_TEST_MR : OP_TEST_RS;
        } else {
            insn.op = OP_G_TEST_EG;
        }
        return true;
    case 0x86:
    case 0x87:
        ModRM(in, insn);
        insn.size = opcode == 0x87 ? size : 1;
        if (insn.size == 4 && !insn.isMem) insn.op = OP_XCHG_RS;
        else insn.op = OP_G_XCHG;
        return true;
    case 0x88:
    case 0x89:
    case 0x8A:
    case 0x8B:
        ModRM(in, insn);
        insn.size = (opcode & 1) ? size : 1;
        if (insn.size == 4) {
            if (!insn.isMem) {
                insn.op = OP_MOV_RS;
                // 89 D8 has reg EBX and rm EAX and writes EAX; after the swap reg is EAX, the
                // destination as for 0x8B.
                if (opcode == 0x89) std::swap(insn.reg, insn.rm);
            } else {
                insn.op = opcode == 0x89 ? OP_STORE : OP_LOAD;
            }
        } else {
            insn.op = (opcode & 2) ? OP_G_MOV_GE : OP_G_MOV_EG;
        }
        return true;
    case 0x8D:
        ModRM(in, insn);
        if (!insn.isMem || size != 4) return false;
        insn.op = OP_LEA;
        return true;
    case 0x8F:
        ModRM(in, insn);
        if (insn.reg != 0 || size != 4) return false;
        if (insn.isMem) insn.op = OP_POP_M;
        else insn.op = OP_POP_R, insn.reg = insn.rm;
        return true;
    case 0x90:
        insn.op = OP_NOP;
        return true;
    case 0x98:
        insn.op = size == 4 ? OP_CWDE : OP_CBW;
        return true;
    case 0x99:
        insn.op = size == 4 ? OP_CDQ : OP_CWD;
        return true;
    case 0x9B:  // fwait: exceptions are masked
        insn.op = OP_NOP;
        return true;
    case 0x9C: case 0x9D: case 0x9E: case 0x9F:
        if (size != 4) return false;
        // The flag instructions share one op. sub 5 to 8 are pushfd, popfd, sahf and lahf in
        // opcode order; 0 to 4 come from the single opcodes further down: clear, set and
        // complement carry, then clear and set direction.
        insn.op = OP_FLAGS, insn.sub = uint8_t(5 + opcode - 0x9C);
        return true;
    case 0xA0: case 0xA1: case 0xA2: case 0xA3:
        insn.size = (opcode & 1) ? size : 1;
        // These opcodes carry a plain 32-bit address and no ModRM byte, so the memory operand is
        // built by hand from a displacement alone.
        insn.isMem = 1, insn.base = insn.index = REG_NONE, insn.scale = 0;
        insn.disp = int32_t(in.Word32());
        insn.reg = EAX;
        // Bit 1 set means a store here, the reverse of 0x88-0x8B, hence the generic ops trade
        // places.
        if (insn.size == 4) insn.op = opcode == 0xA1 ? OP_LOAD : OP_STORE;
        else insn.op = opcode & 2 ? OP_G_MOV_EG : OP_G_MOV_GE;
        return true;
    case 0xA4: case 0xA5: case 0xA6: case 0xA7: case 0xAA: case 0xAB: case 0xAC: case 0xAD: case 0xAE: case 0xAF: {
        insn.size = (opcode & 1) ? size : 1;
        insn.op = OP_STRING;
        // Indexed by opcode - 0xA4: 0 movs, 1 cmps, 2 stos, 3 lods, 4 scas. The two zeros in the
        // middle stand for 0xA8 and 0xA9, which have their own case. Any repetition is in
        // insn.prefix.
        static const uint8_t kKinds[] = {0, 0, 1, 1, 0, 0, 2, 2, 3, 3, 4, 4};
        insn.sub = kKinds[opcode - 0xA4];
        return true;
    }
    case 0xA8:
    case 0xA9:
        insn.size = opcode == 0xA9 ? size : 1;
        insn.imm = in.Immediate(insn.size);
        insn.isMem = 0, insn.rm = EAX, insn.reg = EAX;
        insn.op = insn.size == 4 ? OP_TEST_RI : OP_G_TEST_EI;
        return true;
    case 0xC0: case 0xC1: case 0xD0: case 0xD1: case 0xD2: case 0xD3: {
        ModRM(in, insn);
        insn.size = (opcode & 1) ? size : 1;
        insn.sub = insn.reg;
        // imm2 set means that the count is in CL. Otherwise it is imm: the byte behind the address
        // for 0xC0 and 0xC1, a fixed 1 for 0xD0 and 0xD1.
        insn.imm2 = opcode >= 0xD2;
        insn.imm = opcode <= 0xC1 ? in.Byte() : 1;
        // Only 32-bit register shifts by a constant get the short ops: 4 is shl, 5 shr, 7 sar.
        // Rotates and everything else stay generic.
        if (insn.size == 4 && !insn.isMem && !insn.imm2 && (insn.sub == 4 || insn.sub == 5 || insn.sub == 7)) {
            insn.op = insn.sub == 4 ? OP_SHL_RI : insn.sub == 5 ? OP_SHR_RI : OP_SAR_RI;
            insn.reg = insn.rm;
            // x86 uses the low five bits of the count, so 33 shifts by 1 and 32 by 0. Masking here
            // lets FlagUseOf recognise a shift by 0 with a plain test of imm.
            insn.imm &= 31;
        } else {
            insn.op = OP_G_SHIFT;
        }
        return true;
    }
    case 0xC2:
        insn.op = OP_RET, insn.imm = in.Word16();
        // ends is set where control never runs on into the following bytes: returns, unconditional
        // jumps and undecodable instructions. Calls and conditional jumps leave it false.
        ends = true;
        return true;
    case 0xC3:
        insn.op = OP_RET, insn.imm = 0;
        ends = true;
        return true;
    case 0xC6:
    case 0xC7:
        ModRM(in, insn);
        if (insn.reg != 0) return false;
        insn.size = opcode == 0xC7 ? size : 1;
        // The immediate lies behind the address: in C7 45 FC 05 00 00 00 ModRM takes 45 and FC for
        // [EBP - 4], and the last four bytes are the value 5.
        insn.imm = in.Immediate(insn.size);
        if (insn.size == 4) {
            if (insn.isMem) insn.op = OP_STORE_I;
            else insn.op = OP_MOV_RI, insn.reg = insn.rm;
        } else {
            insn.op = OP_G_MOV_EI;
        }
        return true;
    case 0xC8:
        insn.op = OP_ENTER;
        insn.imm = in.Word16();
        insn.imm2 = in.Byte();
        return insn.imm2 == 0;  // nested frames are not used by C code
    case 0xC9:
        insn.op = OP_LEAVE;
        return true;
    case 0xE2: case 0xE1: case 0xE0: case 0xE3: {
        const int32_t rel = in.Signed8();
        insn.imm = insn.eip + in.Used() + rel;
        // sub follows the opcode: 0 loopne, 1 loope, 2 loop.
        if (opcode == 0xE3) insn.op = OP_JECXZ;
        else insn.op = OP_LOOP, insn.sub = opcode - 0xE0;
        return true;
    }
    case 0xE8: {
        const int32_t rel = int32_t(in.Word32());
        insn.op = OP_CALL, insn.imm = insn.eip + in.Used() + rel;
        return true;
    }
    case 0xE9: {
        const int32_t rel = int32_t(in.Word32());
        insn.op = OP_JMP, insn.imm = insn.eip + in.Used() + rel;
        ends = true;
        return true;
    }
    case 0xEB: {
        const int32_t rel = in.Signed8();
        insn.op = OP_JMP, insn.imm = insn.eip + in.Used() + rel;
        ends = true;
        return true;
    }
    case 0xF5: insn.op = OP_FLAGS, insn.sub = 2; return true;
    case 0xF8: insn.op = OP_FLAGS, insn.sub = 0; return true;
    case 0xF9: insn.op = OP_FLAGS, insn.sub = 1; return true;
    case 0xFC: insn.op = OP_FLAGS, insn.sub = 3; return true;
    case 0xFD: insn.op = OP_FLAGS, insn.sub = 4; return true;
    case 0xF6:
    case 0xF7:
        ModRM(in, insn);
        insn.size = opcode == 0xF7 ? size : 1;
        // Only test (reg 0 and its alias 1) has an immediate in this group. Reading one for not,
        // neg, mul or div would make the instruction too long and decode the next one from the
        // wrong byte.
        if (insn.reg <= 1) {
            insn.imm = in.Immediate(insn.size);
            if (insn.size == 4) insn.op = insn.isMem ? OP_TEST_MI : OP_TEST_RI, insn.reg = insn.rm;
            else insn.op = OP_G_TEST_EI;
        } else {
            insn.op = OP_G_GRP3, insn.sub = insn.reg;
        }
        return true;
    case 0xFE:
        ModRM(in, insn);
        if (insn.reg > 1) return false;
        insn.size = 1;
        insn.op = OP_G_INCDEC, insn.sub = insn.reg;
        return true;
    case 0xFF:
        ModRM(in, insn);
        // reg picks the instruction: inc, dec, call, jump or push. Far calls and jumps (3 and 5)
        // and the unused 7 leave the switch and are refused.
        switch (insn.reg) {
        case 0:
        case 1:
            // The op has to be chosen before reg is overwritten with the operand; the comma
            // operator guarantees that order.
            if (size == 4 && !insn.isMem) insn.op = insn.reg == 0 ? OP_INC_R : OP_DEC_R, insn.reg = insn.rm;
            else insn.op = OP_G_INCDEC, insn.sub = insn.reg;
            return true;
        case 2:
            if (size != 4) return false;
            insn.op = insn.isMem ? OP_CALL_M : OP_CALL_R;
            return true;
        case 4:
            if (size != 4) return false;
            insn.op = insn.isMem ? OP_JMP_M : OP_JMP_R;
            ends = true;
            return true;
        case 6:
            if (size != 4) return false;
            if (insn.isMem) insn.op = OP_PUSH_M;
            else insn.op = OP_PUSH_R, insn.reg = insn.rm;
            return true;
        }
        return false;
    }
    return false;
}

}  // namespace

// Decodes the instruction whose first byte is bytes[0] and whose guest address is eip; at most
// available bytes are read. On failure insn is still a complete record, with op OP_UNKNOWN, a
// nonzero len and ends set, so the result can be false and the record usable for a message.
bool GUEST_Decode(uint32_t eip, const uint8_t* bytes, uint32_t available, Insn& insn, bool& ends) {
    insn = Insn{};
    insn.eip = eip;
    insn.base = insn.index = REG_NONE;
    Reader in(bytes, available);
    ends = false;
    const bool known = DecodeBody(in, insn, ends);
    const uint32_t used = in.Used();
    // Both tests are needed: the zeros the reader supplies past the end may well add up to a known
    // instruction.
    if (!known || in.Failed()) {
        // Keep the bytes that named the instruction for the message.
        uint32_t code = 0;
        // At most the first four bytes are packed in memory order: 0F 0B becomes 0x0F0B with sub
        // 2. sub is needed because leading zero bytes would not show in the number.
        const uint32_t shown = used < 4 ? used : 4;
        for (uint32_t i = 0; i < shown; ++i) code = code << 8 | bytes[i];
        insn.op = OP_UNKNOWN;
        insn.imm = code;
        insn.sub = uint8_t(shown);
        // Tells an instruction cut off by the end of the region from one that is unknown.
        insn.imm2 = in.Failed();
        // With no bytes available nothing was used; the length is still at least 1, so stepping by
        // it always moves on.
        insn.len = uint8_t(used ? used : 1);
        ends = true;
        return false;
    }
    insn.len = uint8_t(used);
    return true;
}

namespace {

enum FlagUse : uint8_t { FLAGS_NONE, FLAGS_WRITTEN, FLAGS_READ };

bool IsAluForm(uint16_t op, uint16_t base) {
    return op >= base && op < base + 8;
}

// How an instruction uses the arithmetic flags: reads them (or may: every
// instruction not known to leave them alone counts as a reader), sets all
// of them without reading, or neither.
FlagUse FlagUseOf(const Insn& insn) {
    const uint16_t op = insn.op;
    // adc and sbb take the carry in, so they count as readers although they also set the flags:
    // whatever sets the flags before them must keep doing so.
    for (uint16_t base : {OP_ALU_RS, OP_ALU_RM, OP_ALU_MR, OP_ALU_RI, OP_ALU_MI})
        if (IsAluForm(op, base)) return op - base == ALU_ADC || op - base == ALU_SBB ? FLAGS_READ : FLAGS_WRITTEN;
    switch (op) {
        case OP_TEST_RS:
        case OP_TEST_RI:
        case OP_TEST_MR:
        case OP_TEST_MI:
        case OP_TEST8_RI:
        // A fused compare tests its own operands and depends on no earlier flags, so it counts as
        // a writer.
        case OP_CMPJ_RS:
        case OP_CMPJ_RI:
        case OP_TESTJ_RS:
        case OP_TESTJ_RI:
        case OP_TESTJ8_RI:
        case OP_IMUL_RS:
        case OP_IMUL_RM:
        case OP_IMUL_RSI:
        case OP_IMUL_RMI:
        case OP_G_TEST_EG:
        case OP_G_TEST_EI:
        case OP_FCOMI:
        case OP_SSE_COMI:
            return FLAGS_WRITTEN;
        case OP_SHL_RI:
        case OP_SHR_RI:
        case OP_SAR_RI:
            return insn.imm ? FLAGS_WRITTEN : FLAGS_NONE;  // a count of 0 leaves them
        case OP_G_ALU_EG:
        case OP_G_ALU_GE:
        case OP_G_ALU_EI:
            return insn.sub == ALU_ADC || insn.sub == ALU_SBB ? FLAGS_READ : FLAGS_WRITTEN;
        case OP_MOV_RS:
        case OP_LOAD:
        case OP_STORE:
        case OP_MOV_RI:
        case OP_STORE_I:
        case OP_LEA:
        case OP_PUSH_R:
        case OP_PUSH_I:
        case OP_PUSH_M:
        case OP_POP_R:
        case OP_POP_M:
        case OP_MOVZX8_RS:
        case OP_MOVZX8_RM:
        case OP_MOVZX16_RS:
        case OP_MOVZX16_RM:
        case OP_MOVSX8_RS:
        case OP_MOVSX8_RM:
        case OP_MOVSX16_RS:
        case OP_MOVSX16_RM:
        case OP_CDQ:
        case OP_CWDE:
        case OP_CBW:
        case OP_CWD:
        case OP_NOP:
        case OP_LEAVE:
        case OP_ENTER:
        case OP_XCHG_RS:
        case OP_G_MOV_EG:
        case OP_G_MOV_GE:
        case OP_G_MOV_EI:
        case OP_G_XCHG:
        case OP_BSWAP:
        case OP_G_MOVZX:
        case OP_G_MOVSX:
        case OP_FLD_M32:
        case OP_FLD_M64:
        case OP_FLD_M80:
        case OP_FILD_M16:
        case OP_FILD_M32:
        case OP_FILD_M64:
        case OP_FST_M32:
        case OP_FST_M64:
        case OP_FSTP_M80:
        case OP_FIST_M16:
        case OP_FIST_M32:
        case OP_FIST_M64:
        case OP_FARITH_M32:
        case OP_FARITH_M64:
        case OP_FIARITH_M16:
        case OP_FIARITH_M32:
        case OP_FARITH_ST0:
        case OP_FARITH_STI:
        case OP_FLD_ST:
        case OP_FST_ST:
        case OP_FXCH:
        // The x87 compares leave their outcome in the status word, not in the arithmetic flags;
        // fcomi is the exception and stands among the writers.
        case OP_FCOM_ST:
        case OP_FUNARY:
        case OP_FNSTSW_AX:
        case OP_FNSTSW_M:
        case OP_FNSTCW:
        case OP_FLDCW:
        case OP_FFREE:
        case OP_FNINIT:
        case OP_FNOP:
        case OP_SSE_MOV_LOAD:
        case OP_SSE_MOV_STORE:
        case OP_SSE_MOV_XX:
        case OP_SSE_ARITH:
        case OP_SSE_LOGIC:
        case OP_SSE_CVT_I2F:
        case OP_SSE_CVT_F2I:
        case OP_SSE_CVT_F2F:
        case OP_SSE_MOVD_TO:
        case OP_SSE_MOVD_FROM:
        case OP_SSE_MOVQ_STORE:
        case OP_SSE_SHUF:
        case OP_SSE_UNPCKL:
        case OP_SSE_CMP:
        case OP_SSE_CVT_PACKED:
        case OP_SSE_MOVMSK:
        case OP_SSE_STMXCSR:
        case OP_SSE_LDMXCSR:
            return FLAGS_NONE;
        // Among these are inc and dec, which keep the old carry, and shifts by CL, which keep all
        // flags when the count is 0. Leaving an op out of the lists costs speed only; listing a
        // reader as FLAGS_NONE would let flags it needs be dropped.
        default:
            return FLAGS_READ;
    }
}

// The form that leaves the flags alone, or the op itself when there is none.
uint16_t WithoutFlags(const Insn& insn) {
    const uint16_t op = insn.op;
    const uint16_t forms[][2] = {{OP_ALU_RS, OP_ALU_NF_RS},
                                 {OP_ALU_RM, OP_ALU_NF_RM},
                                 {OP_ALU_MR, OP_ALU_NF_MR},
                                 {OP_ALU_RI, OP_ALU_NF_RI},
                                 {OP_ALU_MI, OP_ALU_NF_MI}};
    for (const auto& form : forms) {
        if (!IsAluForm(op, form[0])) continue;
        const uint16_t kind = op - form[0];
        // adc and sbb need the carry, and cmp has no result besides its flags, so these keep their
        // op. The sum below relies on the flagless ops lying in the same order as the ordinary
        // ones.
        const bool plain = kind == ALU_ADD || kind == ALU_OR || kind == ALU_AND || kind == ALU_SUB || kind == ALU_XOR;
        return plain ? uint16_t(form[1] + kind) : op;
    }
    switch (op) {
        case OP_SHL_RI:
            return OP_SHL_RI_NF;
        case OP_SHR_RI:
            return OP_SHR_RI_NF;
        case OP_SAR_RI:
            return OP_SAR_RI_NF;
        case OP_IMUL_RS:
        case OP_IMUL_RM:
        case OP_IMUL_RSI:
        case OP_IMUL_RMI:
            // The four multiply forms share one flagless op, so the caller has to keep the old op
            // to know where the operands are.
            return OP_IMUL_NF;
        default:
            return op;
    }
}

// The fused form of a compare or test followed by a conditional jump, or 0.
uint16_t Fused(const Insn& insn) {
    switch (insn.op) {
        case int(OP_ALU_RS) + int(ALU_CMP):
            return OP_CMPJ_RS;
        case int(OP_ALU_RI) + int(ALU_CMP):
            return OP_CMPJ_RI;
        case OP_TEST_RS:
            return OP_TESTJ_RS;
        case OP_TEST_RI:
            return OP_TESTJ_RI;
        case OP_TEST8_RI:
            return OP_TESTJ8_RI;
        default:
            return 0;
    }
}

}  // namespace

// Rewrites count decoded instructions in place; they must follow one another in the code. No
// record is moved or removed, so indices and pointers into the block stay valid. Fusing comes
// first, since the backward pass then classifies the fused ops.
void GUEST_ImproveBlock(Insn* insns, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        Insn& insn = insns[i];
        // This renaming has to precede the call of Fused, which knows the byte test only under its
        // new op.
        if (insn.op == OP_G_TEST_EI && insn.size == 1 && !insn.isMem) insn.op = OP_TEST8_RI;
        if (i + 1 >= count || insns[i + 1].op != OP_JCC) continue;
        const uint8_t cond = insns[i + 1].sub;
        const uint16_t fused = Fused(insn);
        // Jumps on parity stay unfused, so the fused ops are given only the other fourteen
        // conditions.
        if (!fused || cond == CC_P || cond == CC_NP) continue;
        // A cmp of EAX with 5 followed by je becomes OP_CMPJ_RI with reg EAX, imm 5, sub CC_E and
        // the jump's target in imm2, imm being taken by the constant. The jump's own record stays
        // behind it unchanged.
        insn.op = fused;
        insn.sub = cond;
        insn.imm2 = insns[i + 1].imm;
    }
    // Backwards from the block's end, where the flags count as read.
    bool live = true;
    // live tells whether a later instruction may read the flags as they stand after this one. For
    // add, sub, jz: jz reads, so live is set; sub writes flags that are wanted, keeps its op and
    // clears live; add then writes flags that sub replaces and gets its flagless op.
    for (uint32_t i = count; i-- > 0;) {
        Insn& insn = insns[i];
        const FlagUse use = FlagUseOf(insn);
        if (use == FLAGS_WRITTEN && !live) {
            const uint16_t quiet = WithoutFlags(insn);
            // Must happen before op is replaced: imm2 is the only place where the original
            // multiply form survives.
            if (quiet == OP_IMUL_NF) insn.imm2 = insn.op;
            insn.op = quiet;
        }
        if (use == FLAGS_READ)
            live = true;
        else if (use == FLAGS_WRITTEN)
            live = false;
    }
}
