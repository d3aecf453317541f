/*
 * Interprets 32-bit x86 code that has already been decoded into Insn records, keeping registers,
 * flags, x87 stack and SSE registers in a GuestCpu. GUEST_Execute finds the record for c.eip and
 * jumps from handler to handler by op; simple forms work on the registers directly, while wider
 * families such as string, x87 and SSE instructions go through the helpers above it. Integer
 * helpers hand a result with its operands to SetFlags, and Condition, CarryFlag and ZeroFlag
 * answer from that state. Work is counted where control transfers and checked against a budget. A
 * run ends at an exit trap, unless a fault stops it first.
 */
#include <cfenv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "platform/guest/guest_cpu.h"
#include "platform/guest/guest_flags.h"
#include "platform/guest/guest_ops.h"

namespace {

// --- Operands ---------------------------------------------------------------

inline uint32_t Ea(const GuestCpu& c, const Insn* i) {
    // Base and index are added without asking whether the operand has them, so an absent one must
    // name a slot of r that reads as zero. The sum wraps at 32 bits: a base of 0x1000, an index
    // value of 3 with scale 2 and a disp of -4 give 0x1000 + 12 - 4 = 0x1008.
    return c.r[i->base] + (c.r[i->index] << i->scale) + uint32_t(i->disp);
}

// The result is zero-extended. For bytes, numbers 0 to 3 are the low bytes and 4 to 7 the second
// bytes of registers 0 to 3: with r[0] = 0x1234, reg 0 reads 0x34 and reg 4 reads 0x12.
inline uint32_t GetReg(const GuestCpu& c, uint8_t reg, unsigned size) {
    if (size == 4) return c.r[reg];
    if (size == 2) return c.r[reg] & 0xFFFF;
    return reg < 4 ? c.r[reg] & 0xFF : (c.r[reg - 4] >> 8) & 0xFF;
}

// Writes of 1 or 2 bytes merge into the register and keep its other bits, as x86 does; a 4-byte
// write replaces it all. The value is cut to size here, so callers may pass one with stray high
// bits.
inline void SetReg(GuestCpu& c, uint8_t reg, unsigned size, uint32_t v) {
    if (size == 4)
        c.r[reg] = v;
    else if (size == 2)
        c.r[reg] = (c.r[reg] & 0xFFFF0000u) | (v & 0xFFFF);
    else if (reg < 4)
        c.r[reg] = (c.r[reg] & 0xFFFFFF00u) | (v & 0xFF);
    else
        c.r[reg - 4] = (c.r[reg - 4] & 0xFFFF00FFu) | (v & 0xFF) << 8;
}

// Small loads come back zero-extended; a caller that needs the signed value passes the result
// through SignExtend.
inline uint32_t LoadSized(const Insn* i, uint32_t a, unsigned size) {
    if (size == 4) return GuestLoad<uint32_t>(i, a);
    if (size == 2) return GuestLoad<uint16_t>(i, a);
    return GuestLoad<uint8_t>(i, a);
}

// Any size other than 4 or 2 is treated as a byte, and the bits of v above the size are dropped.
inline void StoreSized(const Insn* i, uint32_t a, unsigned size, uint32_t v) {
    if (size == 4)
        GuestStore<uint32_t>(i, a, v);
    else if (size == 2)
        GuestStore<uint16_t>(i, a, uint16_t(v));
    else
        GuestStore<uint8_t>(i, a, uint8_t(v));
}

// Reads the operand that can be either memory or a register, chosen by isMem. The address is
// worked out anew on each call, so a handler that reads and then writes the same operand must not
// change the registers in its address in between.
inline uint32_t ReadE(const GuestCpu& c, const Insn* i, unsigned size) {
    return i->isMem ? LoadSized(i, Ea(c, i), size) : GetReg(c, i->rm, size);
}

// The counterpart of ReadE. It recomputes the address from the current registers, which matters
// when another register is written by the same instruction.
inline void WriteE(GuestCpu& c, const Insn* i, unsigned size, uint32_t v) {
    if (i->isMem)
        StoreSized(i, Ea(c, i), size, v);
    else
        SetReg(c, i->rm, size, v);
}

// Reads only the low bytes of v: 0x80 gives -128 for size 1 but 128 for size 2.
inline int32_t SignExtend(uint32_t v, unsigned size) {
    return size == 4 ? int32_t(v) : size == 2 ? int32_t(int16_t(v)) : int32_t(int8_t(v));
}

inline void Push(GuestCpu& c, const Insn* i, uint32_t v) {
    // The stack grows down, so ESP moves first and the store goes to the new top. The value
    // arrives as an argument and was therefore computed with the old ESP.
    c.r[ESP] -= 4;
    GuestStore<uint32_t>(i, c.r[ESP], v);
}

// ESP is already raised when the value is returned, so a caller that computes an address from ESP
// afterwards sees the new one.
inline uint32_t Pop(GuestCpu& c, const Insn* i) {
    const uint32_t v = GuestLoad<uint32_t>(i, c.r[ESP]);
    c.r[ESP] += 4;
    return v;
}

// Ends the run with a message that names the place of instruction i. It does not return, so
// callers need no code after it to keep the guest state consistent.
[[noreturn]] void FaultAt(const Insn* i, const char* what) {
    char where[96];
    GUEST_DescribeAddress(i->eip, where, sizeof where);
    GUEST_Fault("Level code stopped: %s at %s", what, where);
}

// An instruction the decoder did not know: its first bytes are in imm, their
// count in sub.
[[noreturn]] void Unknown(const Insn* i) {
    char bytes[16] = "";
    // The bytes sit in imm with the first one highest. With sub = 2 and imm = 0x0FFF the shifts
    // are 8 and 0, which prints "0F FF". Four bytes need 11 characters and a terminator, so the
    // 16-byte buffer holds the longest text.
    for (int b = 0; b < i->sub && b < 4; ++b) {
        const size_t at = strlen(bytes);
        snprintf(bytes + at, sizeof bytes - at, "%s%02X", b ? " " : "", (i->imm >> (8 * (i->sub - 1 - b))) & 0xFF);
    }
    char what[64];
    // A nonzero imm2 marks an instruction cut off by the end of its module, as opposed to bytes
    // that were all there but not recognised.
    if (i->imm2)
        snprintf(what, sizeof what, "an instruction that runs past the end of its module (%s)", bytes);
    else
        snprintf(what, sizeof what, "unknown instruction %s", bytes);
    FaultAt(i, what);
}

// --- Integer operations -----------------------------------------------------

template <uint8_t K>
inline uint32_t Alu(GuestCpu& c, uint32_t a, uint32_t b, unsigned size) {
    // The operation is a template argument, so each handler gets only its own branch. Operands
    // must already be cut to the size, as AluAny does; the result returned may carry bits above
    // it.
    uint32_t res;
    if constexpr (K == ALU_ADD) {
        res = a + b;
        SetFlags(c, FL_ADD, size, res, a, b);
    } else if constexpr (K == ALU_OR) {
        res = a | b;
        SetFlags(c, FL_LOGIC, size, res, a, b);
    } else if constexpr (K == ALU_ADC) {
        // The old carry has to be read before SetFlags replaces the state it comes from. It is
        // also kept in carryIn, because the result and the two operands alone do not tell whether
        // a carry came in.
        const uint32_t cf = CarryFlag(c);
        res = a + b + cf;
        c.carryIn = uint8_t(cf);
        SetFlags(c, FL_ADC, size, res, a, b);
    } else if constexpr (K == ALU_SBB) {
        const uint32_t cf = CarryFlag(c);
        res = a - b - cf;
        c.carryIn = uint8_t(cf);
        SetFlags(c, FL_SBB, size, res, a, b);
    } else if constexpr (K == ALU_AND) {
        res = a & b;
        SetFlags(c, FL_LOGIC, size, res, a, b);
    } else if constexpr (K == ALU_SUB || K == ALU_CMP) {
        // A compare is a subtraction whose result the caller throws away; only the flags differ
        // from doing nothing.
        res = a - b;
        SetFlags(c, FL_SUB, size, res, a, b);
    } else {
        res = a ^ b;
        SetFlags(c, FL_LOGIC, size, res, a, b);
    }
    return res;
}

uint32_t AluAny(GuestCpu& c, uint8_t kind, uint32_t a, uint32_t b, unsigned size) {
    // Both operands are cut first, since an immediate or register value with extra high bits would
    // spoil the carry and the comparison. For a byte, 0xFF + 1 makes 0x100 inside Alu, and the
    // final mask returns 0.
    const uint32_t m = SizeMask(size);
    a &= m;
    b &= m;
    switch (kind) {
        case ALU_ADD:
            return Alu<ALU_ADD>(c, a, b, size) & m;
        case ALU_OR:
            return Alu<ALU_OR>(c, a, b, size) & m;
        case ALU_ADC:
            return Alu<ALU_ADC>(c, a, b, size) & m;
        case ALU_SBB:
            return Alu<ALU_SBB>(c, a, b, size) & m;
        case ALU_AND:
            return Alu<ALU_AND>(c, a, b, size) & m;
        case ALU_SUB:
            return Alu<ALU_SUB>(c, a, b, size) & m;
        case ALU_XOR:
            return Alu<ALU_XOR>(c, a, b, size) & m;
        // Compare lands here, and so would any kind not listed. It returns the difference, which
        // callers must not write back.
        default:
            return Alu<ALU_CMP>(c, a, b, size) & m;
    }
}

inline void IncDec(GuestCpu& c, uint32_t& v, bool dec, unsigned size) {
    // INC and DEC leave the carry flag as it was, so its current value is saved in carryIn before
    // SetFlags takes over the flag state. The new value is not cut to size: a byte 0xFF becomes
    // 0x100, and the caller masks it before storing.
    c.carryIn = CarryFlag(c);
    const uint32_t a = v;
    v = dec ? a - 1 : a + 1;
    SetFlags(c, dec ? FL_DEC : FL_INC, size, v, a, 1);
}

// Shifts and rotates of any size; a count of 0 leaves value and flags.
uint32_t Shift(GuestCpu& c, uint8_t kind, uint32_t a, uint32_t count, unsigned size) {
    // The count is taken modulo 32 for every size, so a byte can still be shifted by up to 31. A
    // count of 32 becomes 0 and changes nothing.
    count &= 31;
    if (count == 0) return a;
    const unsigned bits = size * 8;
    const uint32_t m = SizeMask(size), sign = SignBit(size);
    a &= m;
    uint32_t res;
    bool cf, of;
    switch (kind) {
        case 0:    // rol
        case 1: {  // ror
            // A rotate by the full width brings the value back, but it still sets the flags: a
            // byte rotated by 8 has n = 0 and keeps its value, while CF is taken from its end bit.
            const uint32_t n = count % bits;
            if (kind == 0) {
                res = n ? ((a << n) | (a >> (bits - n))) & m : a;
                // The bit that went round last is now bit 0, and that is the carry. Rotating the
                // byte 0x81 left by 1 gives 0x03 with CF = 1; the top bit is then 0, differs from
                // CF, and OF is set.
                cf = res & 1;
                of = ((res & sign) != 0) != cf;
            } else {
                res = n ? ((a >> n) | (a << (bits - n))) & m : a;
                cf = (res & sign) != 0;
                // After a right rotate OF is set when the two highest bits of the result differ;
                // shifting left by one lines the second up with the first.
                of = ((res ^ (res << 1)) & sign) != 0;
            }
            // Rotates change only CF and OF, so the full flag word is read and written back with
            // the other bits kept, where the plain shifts below replace the whole state.
            uint32_t flags = FlagsWord(c) & ~(FLAG_CF | FLAG_OF);
            SetFlagsWord(c, flags | (cf ? FLAG_CF : 0) | (of ? FLAG_OF : 0));
            return res;
        }
        case 2:    // rcl
        case 3: {  // rcr
            // The carry takes part as one more bit, so a byte comes round after 9 steps and a word
            // after 17. The loop moves one bit per step, handing the bit that leaves to the carry
            // and the old carry to the free end.
            uint32_t n = count % (bits + 1);
            bool carry = CarryFlag(c);
            res = a;
            while (n--) {
                if (kind == 2) {
                    const bool out = (res & sign) != 0;
                    res = ((res << 1) | carry) & m;
                    carry = out;
                } else {
                    const bool out = res & 1;
                    res = (res >> 1) | (carry ? sign : 0);
                    carry = out;
                }
            }
            of = kind == 2 ? (((res & sign) != 0) != carry) : (((res ^ (res << 1)) & sign) != 0);
            uint32_t flags = FlagsWord(c) & ~(FLAG_CF | FLAG_OF);
            SetFlagsWord(c, flags | (carry ? FLAG_CF : 0) | (of ? FLAG_OF : 0));
            return res;
        }
        case 4:
        case 6: {  // shl, sal
            // Shifting in 64 bits keeps the last bit pushed out, just above the operand. For the
            // byte 0x81 shifted by 1, wide is 0x102: the result is 0x02, bit 8 gives CF = 1, and
            // OF is set because the new top bit is 0.
            const uint64_t wide = uint64_t(a) << count;
            res = uint32_t(wide) & m;
            cf = (wide >> bits) & 1;
            of = ((res & sign) != 0) != cf;
            break;
        }
        case 5:  // shr
            res = count >= bits ? 0 : a >> count;
            // When the count equals the width the last bit out is the old top bit; beyond that
            // only zeros leave. A byte 0x80 shifted by 8 gives 0 with CF = 1, and by 9 gives 0
            // with CF = 0.
            cf = count > bits ? false : (a >> (count - 1)) & 1;
            of = (a & sign) != 0;
            break;
        default: {  // sar
            // Widening with the sign first makes counts above the operand width fill with sign
            // bits. The byte 0x81 is -127; shifted by 1 it is -64, stored as 0xC0, and the bit
            // that left gives CF = 1.
            const int32_t s = SignExtend(a, size);
            res = uint32_t(s >> (count > 31 ? 31 : count)) & m;
            cf = (s >> (count - 1 > 31 ? 31 : count - 1)) & 1;
            of = false;
            break;
        }
    }
    // CF and OF are already known here, so they travel packed in the last operand: CF in bit 0, OF
    // in bit 1.
    SetFlags(c, FL_SHIFT, size, res, a, uint32_t(cf) | uint32_t(of) << 1);
    return res;
}

void Grp3(GuestCpu& c, const Insn* i) {
    // The one-operand group, chosen by sub: 2 inverts, 3 negates, 4 and 5 multiply, and all other
    // values divide, signed only for 7. The operand is read once at the start, so it may be one of
    // the registers the result replaces. The inversion leaves the flags alone.
    const unsigned size = i->size;
    const uint32_t m = SizeMask(size);
    const uint32_t v = ReadE(c, i, size);
    switch (i->sub) {
        case 2:
            WriteE(c, i, size, ~v & m);
            return;
        case 3: {
            const uint32_t res = (0u - v) & m;
            SetFlags(c, FL_NEG, size, res, v, 0);
            WriteE(c, i, size, res);
            return;
        }
        case 4:
        case 5: {  // mul, imul
            const bool sign = i->sub == 5;
            if (size == 4) {
                // The product is twice as wide as the operands and is split over EDX:EAX. The
                // signed form widens both factors with their sign before multiplying, as the high
                // half depends on it.
                const uint64_t p =
                    sign ? uint64_t(int64_t(int32_t(c.r[EAX])) * int64_t(int32_t(v))) : uint64_t(c.r[EAX]) * v;
                c.r[EAX] = uint32_t(p);
                c.r[EDX] = uint32_t(p >> 32);
                // The last operand of FL_MUL says whether the upper half carries information. For
                // the signed form that means the low half, sign-extended, no longer equals the
                // product; for the unsigned form, that the upper half is not zero.
                const bool over = sign ? int64_t(p) != int64_t(int32_t(p)) : (p >> 32) != 0;
                SetFlags(c, FL_MUL, 4, uint32_t(p), 0, over);
            } else if (size == 2) {
                const uint32_t p =
                    sign ? uint32_t(int32_t(int16_t(c.r[EAX])) * int32_t(int16_t(v))) : (c.r[EAX] & 0xFFFF) * v;
                SetReg(c, EAX, 2, p);
                SetReg(c, EDX, 2, p >> 16);
                const bool over = sign ? int32_t(p) != int32_t(int16_t(p)) : (p >> 16) != 0;
                SetFlags(c, FL_MUL, 2, p, 0, over);
            } else {
                // A byte product goes whole into AX and leaves EDX alone. Unsigned 0x10 * 0x10
                // gives AX = 0x0100 with overflow reported, while signed -1 * 1 gives 0xFFFF
                // without it, as the low byte alone still reads -1.
                const uint32_t p =
                    sign ? uint32_t(int32_t(int8_t(c.r[EAX])) * int32_t(int8_t(v))) : (c.r[EAX] & 0xFF) * v;
                SetReg(c, EAX, 2, p);
                const bool over = sign ? int32_t(int16_t(p)) != int32_t(int8_t(p)) : (p >> 8) != 0;
                SetFlags(c, FL_MUL, 1, p, 0, over);
            }
            return;
        }
        default: {  // div, idiv
            // A zero divisor must be caught before any of the divisions below, which would
            // otherwise stop the host program.
            if (v == 0) FaultAt(i, "division by zero");
            const bool sign = i->sub == 7;
            if (size == 4) {
                const uint64_t n = uint64_t(c.r[EDX]) << 32 | c.r[EAX];
                if (sign) {
                    const int64_t sn = int64_t(n), d = int32_t(v);
                    // This one quotient, 2 to the power 63, does not fit in 64 bits, so it has to
                    // be refused before dividing and not by the check on q that follows.
                    if (sn == INT64_MIN && d == -1) FaultAt(i, "division overflow");
                    const int64_t q = sn / d, r = sn % d;
                    // The quotient must fit the 32-bit register even though the dividend has 64
                    // bits. In the unsigned form, EDX = 1 and EAX = 0 divided by 1 gives 2^32,
                    // whose high half is not zero, and faults.
                    if (q != int64_t(int32_t(q))) FaultAt(i, "division overflow");
                    c.r[EAX] = uint32_t(q), c.r[EDX] = uint32_t(r);
                } else {
                    const uint64_t q = n / v, r = n % v;
                    if (q >> 32) FaultAt(i, "division overflow");
                    c.r[EAX] = uint32_t(q), c.r[EDX] = uint32_t(r);
                }
            } else {
                const unsigned bits = size * 8;
                // The dividend is DX:AX for words and AX for bytes, always twice the operand size.
                const uint32_t n = size == 2 ? (c.r[EDX] & 0xFFFF) << 16 | (c.r[EAX] & 0xFFFF) : c.r[EAX] & 0xFFFF;
                int64_t q, r;
                if (sign) {
                    const int32_t sn = size == 2 ? int32_t(n) : int32_t(int16_t(n));
                    const int32_t d = SignExtend(v, size);
                    q = sn / d, r = sn % d;
                    if (q != SignExtend(uint32_t(q), size)) FaultAt(i, "division overflow");
                } else {
                    q = n / v, r = n % v;
                    if (uint64_t(q) >> bits) FaultAt(i, "division overflow");
                }
                if (size == 2) {
                    SetReg(c, EAX, 2, uint32_t(q));
                    SetReg(c, EDX, 2, uint32_t(r));
                } else {
                    // For bytes the quotient goes to AL and the remainder to AH, so both land in
                    // the register that held the dividend. That is done only after the overflow
                    // check, leaving AX intact when it faults.
                    SetReg(c, EAX, 1, uint32_t(q));
                    SetReg(c, 4, 1, uint32_t(r));  // AH
                }
            }
            return;
        }
    }
}

// One string instruction; a repeated one runs at most `budget` rounds.
// Answers the rounds run: each counts against the entry's budget as an
// instruction, so a repeat count near 2^32 cannot hold the game.
uint64_t StringOp(GuestCpu& c, const Insn* i, uint64_t budget) {
    const unsigned size = i->size;
    // The direction flag decides whether the index registers walk up or down, by the element size:
    // words with the flag set step by -2.
    const int32_t step = c.direction ? -int32_t(size) : int32_t(size);
    const bool rep = i->prefix != 0;
    uint32_t* r = c.r;
    // A repeated instruction with ECX = 0 does nothing at all: no memory is touched and the flags
    // stay.
    if (rep && r[ECX] == 0) return 0;
    for (uint64_t rounds = 1;; ++rounds) {
        switch (i->sub) {
            case 0:
                StoreSized(i, r[EDI], size, LoadSized(i, r[ESI], size));
                r[ESI] += step, r[EDI] += step;
                break;
            case 1:
                // The element at ESI is the left operand and the one at EDI the right, so the
                // flags describe the source minus the destination.
                AluAny(c, ALU_CMP, LoadSized(i, r[ESI], size), LoadSized(i, r[EDI], size), size);
                r[ESI] += step, r[EDI] += step;
                break;
            case 2:
                StoreSized(i, r[EDI], size, GetReg(c, EAX, size));
                r[EDI] += step;
                break;
            case 3:
                SetReg(c, EAX, size, LoadSized(i, r[ESI], size));
                r[ESI] += step;
                break;
            default:
                AluAny(c, ALU_CMP, GetReg(c, EAX, size), LoadSized(i, r[EDI], size), size);
                r[EDI] += step;
                break;
        }
        // A plain instruction ends after one round with ECX untouched, as the decrement is reached
        // only when repeating. The last test stops one round past the budget, which puts the
        // caller's total above its limit: with left = 100 and 40 counted the budget is 60, the
        // stop comes after round 61, and the total is 101.
        if (!rep || --r[ECX] == 0 || rounds > budget) return rounds;
        // Only compare and scan look at the flags. With prefix 0xF3 they go on while elements are
        // equal, with 0xF2 while they differ. ECX has already been lowered, so it counts the round
        // that ended the search too.
        if (i->sub == 1 || i->sub == 4) {
            const bool zf = ZeroFlag(c);
            if ((i->prefix == 0xF3 && !zf) || (i->prefix == 0xF2 && zf)) return rounds;
        }
    }
}

// Instructions that act on the flags themselves. Carry changes go through the full flag word so
// that the other flags survive, while the direction is kept in its own field and can be set
// directly.
void FlagOps(GuestCpu& c, const Insn* i) {
    switch (i->sub) {
        case 0:
            SetFlagsWord(c, FlagsWord(c) & ~FLAG_CF);
            break;
        case 1:
            SetFlagsWord(c, FlagsWord(c) | FLAG_CF);
            break;
        case 2:
            SetFlagsWord(c, FlagsWord(c) ^ FLAG_CF);
            break;
        case 3:
            c.direction = 0;
            break;
        case 4:
            c.direction = 1;
            break;
        case 5:
            Push(c, i, FlagsWord(c));
            break;
        case 6:
            SetFlagsWord(c, Pop(c, i));
            break;
        case 7: {  // sahf
            // Only these five flags are held in the low byte that AH supplies; overflow and
            // direction keep their values.
            const uint32_t mask = FLAG_CF | FLAG_PF | FLAG_AF | FLAG_ZF | FLAG_SF;
            SetFlagsWord(c, (FlagsWord(c) & ~mask) | ((c.r[EAX] >> 8) & mask));
            break;
        }
        default:  // lahf
            SetReg(c, 4, 1, FlagsWord(c) & 0xFF);
            break;
    }
}

void BitTest(GuestCpu& c, const Insn* i) {
    const unsigned size = i->size;
    const uint32_t bits = size * 8;
    // An immediate offset wraps within the operand. A register offset is signed and, for a memory
    // operand, may select a bit far before or after the address.
    int32_t offset = i->imm2 ? int32_t(i->imm & (bits - 1)) : SignExtend(GetReg(c, i->reg, size), size);
    uint32_t address = 0, v;
    if (i->isMem) {
        address = Ea(c, i);
        // The offset is split into whole operands and a bit within one, using an arithmetic shift
        // so that negative offsets go down. For 4-byte operands, 35 means address + 4 and bit 3,
        // while -1 means address - 4 and bit 31.
        if (!i->imm2) {
            // A register bit offset reaches beyond the operand.
            address += uint32_t(offset >> (size == 4 ? 5 : 4)) * size;
            offset &= int32_t(bits - 1);
        }
        v = LoadSized(i, address, size);
    } else {
        offset &= int32_t(bits - 1);
        v = GetReg(c, i->rm, size);
    }
    const uint32_t bit = 1u << offset;
    const bool old = v & bit;
    SetFlagsWord(c, (FlagsWord(c) & ~FLAG_CF) | (old ? FLAG_CF : 0));
    // A plain test ends here without writing. The other forms set, clear or flip the bit, and
    // store to the address found above, which may differ from the one Ea gives.
    if (i->sub == 0) return;
    v = i->sub == 1 ? v | bit : i->sub == 2 ? v & ~bit : v ^ bit;
    if (i->isMem)
        StoreSized(i, address, size, v);
    else
        SetReg(c, i->rm, size, v);
}

void DoubleShift(GuestCpu& c, const Insn* i) {
    const unsigned size = i->size, bits = size * 8;
    // The count comes from the low bits of ECX when imm2 is set, otherwise from the instruction.
    // Zero leaves value and flags as they are, and it must not go on: the 32-bit forms would then
    // shift by 32, which C++ does not define.
    const uint32_t count = (i->imm2 ? c.r[ECX] : i->imm) & 31;
    if (count == 0) return;
    const uint32_t d = ReadE(c, i, size), s = GetReg(c, i->reg, size);
    uint32_t res;
    bool cf;
    if (size == 4) {
        if (i->sub == 0) {
            // Bits leaving at one end are replaced by bits of the second operand. With d =
            // 0x12345678, s = 0x9ABCDEF0 and a count of 8 the result is 0x3456789A, and CF is bit
            // 24 of d, here 0.
            res = (d << count) | (s >> (32 - count));
            cf = (d >> (32 - count)) & 1;
        } else {
            res = (d >> count) | (s << (32 - count));
            cf = (d >> (count - 1)) & 1;
        }
    } else {
        // 16-bit forms: the pair as one 32-bit value.
        const uint64_t pair = i->sub == 0 ? (uint64_t(d) << 16 | s) : (uint64_t(s) << 16 | d);
        // For a left shift d is the upper half of the pair and the result is taken from there; for
        // a right shift d is the lower half and s feeds in from above.
        if (i->sub == 0) {
            res = uint32_t(pair << count >> 16) & 0xFFFF;
            cf = (pair >> (32 - count)) & 1;
        } else {
            res = uint32_t(pair >> count) & 0xFFFF;
            cf = (pair >> (count - 1)) & 1;
        }
    }
    // Overflow here means that the sign of the destination changed.
    const bool of = ((res ^ d) & SignBit(size)) != 0;
    (void)bits;
    SetFlags(c, FL_SHIFT, size, res, d, uint32_t(cf) | uint32_t(of) << 1);
    WriteE(c, i, size, res);
}

// The value of an ALU operation whose flags nothing reads.
template <uint8_t K>
inline uint32_t AluValue(uint32_t a, uint32_t b) {
    // Add-with-carry, subtract-with-borrow and compare have no place here: the first two need the
    // flags and the last has no value. Any such K would end in the exclusive-or branch, so
    // ALU_NF_CASES is used only for 0, 1, 4, 5 and 6.
    if constexpr (K == ALU_ADD)
        return a + b;
    else if constexpr (K == ALU_OR)
        return a | b;
    else if constexpr (K == ALU_AND)
        return a & b;
    else if constexpr (K == ALU_SUB)
        return a - b;
    else
        return a ^ b;
}

// Jump conditions as masks over the four flags that decide them: bit
// zf | sf << 1 | cf << 2 | of << 3 is set where the condition holds
// (parity is never fused).
constexpr uint16_t CondMask(uint8_t cc) {
    // Tries all 16 combinations of the four flags and records the answer for each, so that a jump
    // can later be decided with one shift. For cc = 4 the condition is zf, true for every odd f,
    // and the mask is 0xAAAA.
    uint16_t mask = 0;
    for (uint32_t f = 0; f < 16; ++f) {
        const bool zf = f & 1, sf = f & 2, cf = f & 4, of = f & 8;
        bool holds = false;
        // The upper bits of cc choose the test and its lowest bit reverses it. Parity, number 5,
        // has no entry: cc 10 would never hold and cc 11 always, so such jumps must keep their own
        // instruction.
        switch (cc >> 1) {
            case 0:
                holds = of;
                break;
            case 1:
                holds = cf;
                break;
            case 2:
                holds = zf;
                break;
            case 3:
                holds = cf || zf;
                break;
            case 4:
                holds = sf;
                break;
            case 6:
                holds = sf != of;
                break;
            case 7:
                holds = zf || sf != of;
                break;
            default:
                break;
        }
        if ((cc & 1) ? !holds : holds) mask = uint16_t(mask | 1u << f);
    }
    return mask;
}

// The table is built at compile time and indexed by the condition number, which must be below 16.
constexpr uint16_t kCondMasks[16] = {CondMask(0),  CondMask(1),  CondMask(2),  CondMask(3), CondMask(4),  CondMask(5),
                                     CondMask(6),  CondMask(7),  CondMask(8),  CondMask(9), CondMask(10), CondMask(11),
                                     CondMask(12), CondMask(13), CondMask(14), CondMask(15)};

// Each flag must be exactly 0 or 1, since it is shifted into the index. Comparing 3 with 5 gives
// sf = 1 and cf = 1, index 6; for cc 12, which asks for sf different from of, bit 6 is set and the
// jump is taken.
inline bool CondHolds(uint8_t cc, uint32_t zf, uint32_t sf, uint32_t cf, uint32_t of) {
    return (kCondMasks[cc] >> (zf | sf << 1 | cf << 2 | of << 3)) & 1;
}

// --- x87 ----------------------------------------------------------------------

inline double& St(GuestCpu& c, unsigned i) {
    // The eight slots form a ring and st(i) is counted from top. The reference names a slot, not a
    // stack position: after a push, a reference taken to st0 points at what is now st1.
    return c.st[(c.top + i) & 7];
}
// Top moves down before the store, so the first push after top = 0 goes to slot 7. No record of
// used slots is kept; a ninth push overwrites the oldest value.
inline void FPush(GuestCpu& c, double v) {
    c.top = (c.top - 1) & 7;
    c.st[c.top] = v;
}
// Only top moves. The popped value stays in its slot until a later push overwrites it.
inline void FPop(GuestCpu& c) {
    c.top = (c.top + 1) & 7;
}

// Kinds 5 and 7 are the reversed forms of 4 and 6. Numbers 2 and 3 are comparisons in this
// encoding and must be handled by the caller; here they would be taken for the reversed division.
inline double FArith(uint8_t kind, double a, double b) {
    switch (kind) {
        case 0:
            return a + b;
        case 1:
            return a * b;
        case 4:
            return a - b;
        case 5:
            return b - a;
        case 6:
            return a / b;
        default:
            return b / a;
    }
}

constexpr uint16_t kC0 = 0x100, kC1 = 0x200, kC2 = 0x400, kC3 = 0x4000;

// Leaves the outcome in the status word: C0 for less, C3 for equal, none for greater and all three
// of C0, C2 and C3 when unordered. C1 is cleared as well, and the integer flags are not touched.
inline void FCompare(GuestCpu& c, double a, double b) {
    uint16_t cc;
    // NaN has to be tested first. It is neither greater nor less than anything, so it would
    // otherwise reach the last branch and count as equal.
    if (std::isnan(a) || std::isnan(b))
        cc = kC0 | kC2 | kC3;
    else if (a > b)
        cc = 0;
    else if (a < b)
        cc = kC0;
    else
        cc = kC3;
    c.fpuStatus = uint16_t((c.fpuStatus & ~(kC0 | kC1 | kC2 | kC3)) | cc);
}

// Used by both the x87 and the SSE comparisons that report in the integer flags. The result looks
// like an unsigned integer compare, with CF for less and ZF for equal; all three of ZF, PF and CF
// mean that a NaN took part.
inline void CompareToFlags(GuestCpu& c, double a, double b) {
    uint32_t f;
    if (std::isnan(a) || std::isnan(b))
        f = FLAG_ZF | FLAG_PF | FLAG_CF;
    else if (a > b)
        f = 0;
    else if (a < b)
        f = FLAG_CF;
    else
        f = FLAG_ZF;
    // SetFlagsWord is given a complete word, so the direction flag is carried over from
    // c.direction, and the sign, overflow and adjust bits are left clear.
    SetFlagsWord(c, (c.direction ? FLAG_DF : 0) | 0x202 | f);
}

// Rounds by the x87 or SSE rounding control (0 nearest even, 1 down, 2 up,
// 3 toward zero).
inline double RoundBy(double v, unsigned mode) {
    switch (mode) {
        // nearbyint follows the rounding mode of the host, so this case is right only while the
        // host is set to round to nearest even.
        case 0:
            return std::nearbyint(v);
        case 1:
            return std::floor(v);
        case 2:
            return std::ceil(v);
        default:
            return std::trunc(v);
    }
}

// Integer conversion as the hardware does it: out of range and NaN give the
// "integer indefinite" value, the lowest of the type.
template <class T>
inline T ToInteger(double v, unsigned mode) {
    // Rounding comes before the range test because it can push a value out. For a 32-bit integer,
    // 2147483647.6 rounds to 2147483648 under mode 0 and gives the lowest value, but under mode 3
    // it becomes 2147483647 and fits.
    const double r = RoundBy(v, mode);
    // The condition is written as the negation of being in range, so NaN, for which both
    // comparisons are false, takes this branch too.
    if (!(r >= double(std::numeric_limits<T>::min()) && r <= double(std::numeric_limits<T>::max())))
        return std::numeric_limits<T>::min();
    return T(r);
}

// Reads the 80-bit format by placing its ten bytes into a long double, which works only where the
// host uses the same x87 layout. The stack holds doubles, so the extra precision is rounded away
// on return.
double LoadExtended(const Insn* i, uint32_t a) {
    uint8_t bytes[10];
    for (int b = 0; b < 10; ++b) bytes[b] = GuestLoad<uint8_t>(i, a + uint32_t(b));
    long double v = 0;
    memcpy(&v, bytes, 10);
    return double(v);
}

// Widening a double to the 80-bit format is exact. Only the ten bytes that make up the value are
// written to guest memory, not the padding of the host type.
void StoreExtended(const Insn* i, uint32_t a, double v) {
    long double e = v;
    uint8_t bytes[16] = {};
    memcpy(bytes, &e, 10);
    for (int b = 0; b < 10; ++b) GuestStore<uint8_t>(i, a + uint32_t(b), bytes[b]);
}

void FUnary(GuestCpu& c, const Insn* i) {
    // The reference stays on this slot through the cases below. Those that also push write the
    // first result through it and then push the second, which leaves the first as st1.
    double& s0 = St(c, 0);
    switch (i->sub) {
        case 0xE0:
            s0 = -s0;
            return;
        case 0xE1:
            s0 = std::fabs(s0);
            return;
        case 0xE4:
            FCompare(c, s0, 0.0);
            return;
        case 0xE5: {  // fxam: classify st0
            // The sign goes into C1 for every class, NaN and zero included. The class is then
            // spread over C0, C2 and C3; the zero test must come before the subnormal one only in
            // reading order, as the two never overlap.
            uint16_t cc = std::signbit(s0) ? kC1 : 0;
            if (std::isnan(s0))
                cc |= kC0;
            else if (std::isinf(s0))
                cc |= kC0 | kC2;
            else if (s0 == 0)
                cc |= kC3;
            else if (std::fpclassify(s0) == FP_SUBNORMAL)
                cc |= kC2 | kC3;
            else
                cc |= kC2;
            c.fpuStatus = uint16_t((c.fpuStatus & ~(kC0 | kC1 | kC2 | kC3)) | cc);
            return;
        }
        case 0xE8:
            FPush(c, 1.0);
            return;
        case 0xE9:
            FPush(c, 3.321928094887362347870);
            return;
        case 0xEA:
            FPush(c, 1.442695040888963407360);
            return;
        case 0xEB:
            FPush(c, 3.141592653589793238463);
            return;
        case 0xEC:
            FPush(c, 0.301029995663981195214);
            return;
        case 0xED:
            FPush(c, 0.693147180559945309417);
            return;
        case 0xEE:
            FPush(c, 0.0);
            return;
        case 0xF0:
            s0 = std::exp2(s0) - 1.0;
            return;
        case 0xF1:
            // The result replaces st1 and the pop then makes it st0, so two operands become one.
            // The arctangent and the log2(s0 + 1.0) case work the same way.
            St(c, 1) = St(c, 1) * std::log2(s0);
            FPop(c);
            return;
        case 0xF2:
            s0 = std::tan(s0);
            FPush(c, 1.0);
            // C2 set would tell guest code that the argument was too large and must be reduced.
            // The host function takes the whole range, so the flag is cleared.
            c.fpuStatus &= uint16_t(~kC2);
            return;
        case 0xF3:
            St(c, 1) = std::atan2(St(c, 1), s0);
            FPop(c);
            return;
        case 0xF4: {  // fxtract
            int e = 0;
            // frexp gives a fraction from 0.5 up to 1, while the guest expects one from 1 up to 2,
            // so the fraction is doubled and the exponent lowered by one. For 12.0, frexp gives
            // 0.75 and 4; the results are 3 in st1 and 1.5 in st0.
            const double m = std::frexp(s0, &e);
            s0 = double(e - 1);
            FPush(c, m * 2.0);
            return;
        }
        case 0xF5:
        case 0xF8: {  // fprem1, fprem: complete in one step
            // The two forms differ in how they round the quotient: fmod cuts it, remainder takes
            // the nearest. For 7 and 4 that gives 3 and -1. Guest loops that repeat until C2 is
            // clear end after one pass.
            const double d = St(c, 1);
            s0 = i->sub == 0xF8 ? std::fmod(s0, d) : std::remainder(s0, d);
            c.fpuStatus &= uint16_t(~kC2);
            return;
        }
        case 0xF6:
            // This case and the next turn the ring by one slot without reading or writing any
            // value.
            c.top = (c.top - 1) & 7;
            return;
        case 0xF7:
            c.top = (c.top + 1) & 7;
            return;
        case 0xF9:
            St(c, 1) = St(c, 1) * std::log2(s0 + 1.0);
            FPop(c);
            return;
        case 0xFA:
            s0 = std::sqrt(s0);
            return;
        case 0xFB: {
            // The argument is copied because the sine overwrites its slot before the cosine is
            // computed. Afterwards st0 is the cosine and st1 the sine.
            const double v = s0;
            s0 = std::sin(v);
            FPush(c, std::cos(v));
            c.fpuStatus &= uint16_t(~kC2);
            return;
        }
        case 0xFC:
            s0 = RoundBy(s0, (c.fpuControl >> 10) & 3);
            return;
        case 0xFD:
            // Only the whole part of st1 counts as the exponent. The limits keep the conversion to
            // int in range and do not alter the outcome for finite values, as scaling a double by
            // 2^65536 or 2^-65536 already gives infinity or zero.
            s0 = std::ldexp(s0, int(std::trunc(std::fmax(std::fmin(St(c, 1), 65536.0), -65536.0))));
            return;
        case 0xFE:
            s0 = std::sin(s0);
            c.fpuStatus &= uint16_t(~kC2);
            return;
        case 0xFF:
            s0 = std::cos(s0);
            c.fpuStatus &= uint16_t(~kC2);
            return;
    }
    // The x87 forms of D9 E0-FF the decoder lets through but no handler knows.
    char what[48];
    snprintf(what, sizeof what, "unknown instruction D9 %02X", i->sub);
    FaultAt(i, what);
}

// --- SSE ----------------------------------------------------------------------

inline XmmReg SseSource(const GuestCpu& c, const Insn* i, unsigned bytes) {
    // A register source comes back whole, whatever the size asked for. The result is a copy, so
    // callers can write the destination piece by piece even when it is the same register.
    if (!i->isMem) return c.xmm[i->rm];
    XmmReg v{};
    const uint32_t a = Ea(c, i);
    // Memory is read in steps of four bytes, so bytes must be a multiple of 4. Only as much as the
    // operand needs is touched: a scalar float next to the end of readable memory does not load
    // what follows it. The rest of v is zero.
    for (unsigned b = 0; b < bytes; b += 4) v.u32[b / 4] = GuestLoad<uint32_t>(i, a + b);
    return v;
}

template <class T>
inline T SseArith(uint8_t kind, T a, T b) {
    // Minimum and maximum return the second operand when the comparison is false, which also
    // covers a NaN on either side and two zeros of different sign, as the hardware does. The
    // square root looks only at the second operand.
    switch (kind) {
        case 0:
            return a + b;
        case 1:
            return a * b;
        case 2:
            return a - b;
        case 3:
            return a < b ? a : b;
        case 4:
            return a / b;
        case 5:
            return a > b ? a : b;
        default:
            return std::sqrt(b);
    }
}

template <class T>
inline bool SsePredicate(uint8_t p, T a, T b) {
    // Predicates 4 to 6 are written as negations on purpose: with a NaN every comparison is false,
    // so "not less" is true, while "greater or equal" would be false.
    switch (p & 7) {
        case 0:
            return a == b;
        case 1:
            return a < b;
        case 2:
            return a <= b;
        case 3:
            return std::isnan(a) || std::isnan(b);
        case 4:
            return !(a == b);
        case 5:
            return !(a < b);
        case 6:
            return !(a <= b);
        default:
            return !std::isnan(a) && !std::isnan(b);
    }
}

// The SSE moves and arithmetic compilers use for scalar code have their own
// handlers in the dispatch; the rest share Sse().
inline void SseMoveLoad(GuestCpu& c, const Insn* i) {
    // Loads shorter than the register clear the rest of it, so nothing of the old contents stays.
    // This differs from SseMoveRegister, where a scalar move keeps the upper part.
    XmmReg& d = c.xmm[i->reg];
    const uint32_t a = Ea(c, i);
    // The half-register form replaces only the 8 bytes picked by imm2, 0 for the low and 1 for the
    // high half, and keeps the other half.
    if (i->sub == 1) {
        d.u64[i->imm2] = GuestLoad<uint64_t>(i, a);
    } else if (i->size == 16) {
        d.u64[0] = GuestLoad<uint64_t>(i, a);
        d.u64[1] = GuestLoad<uint64_t>(i, a + 8);
    } else if (i->size == 8) {
        d.u64[0] = GuestLoad<uint64_t>(i, a);
        d.u64[1] = 0;
    } else {
        d.u32[0] = GuestLoad<uint32_t>(i, a);
        d.u32[1] = d.u32[2] = d.u32[3] = 0;
    }
}

// Writes exactly size bytes. The 8-byte form takes the low half unless sub is 1, when imm2 picks
// the half, matching SseMoveLoad.
inline void SseMoveStore(GuestCpu& c, const Insn* i) {
    XmmReg& d = c.xmm[i->reg];
    const uint32_t a = Ea(c, i);
    if (i->size == 16) {
        GuestStore<uint64_t>(i, a, d.u64[0]);
        GuestStore<uint64_t>(i, a + 8, d.u64[1]);
    } else if (i->size == 8) {
        GuestStore<uint64_t>(i, a, d.u64[i->sub == 1 ? i->imm2 : 0]);
    } else {
        GuestStore<uint32_t>(i, a, d.u32[0]);
    }
}

inline void SseMoveRegister(GuestCpu& c, const Insn* i) {
    XmmReg& d = c.xmm[i->reg];
    const XmmReg s = c.xmm[i->rm];
    if (i->size == 16)
        d = s;
    else if (i->size == 8) {
        d.u64[0] = s.u64[0];
        // An 8-byte move between registers normally keeps the upper half of the destination; the
        // form marked by sub = 2 clears it.
        if (i->sub == 2) d.u64[1] = 0;
    } else
        d.u32[0] = s.u32[0];
}

inline void SseArithmetic(GuestCpu& c, const Insn* i) {
    XmmReg& d = c.xmm[i->reg];
    // A nonzero imm2 means all elements are worked on: four floats or two doubles. Otherwise only
    // element 0 changes and the others keep their values.
    const unsigned count = i->imm2 ? 16 / i->size : 1;
    const XmmReg s = SseSource(c, i, i->imm2 ? 16 : i->size);
    for (unsigned e = 0; e < count; ++e) {
        if (i->size == 4)
            d.f[e] = SseArith(i->sub, d.f[e], s.f[e]);
        else
            d.d[e] = SseArith(i->sub, d.d[e], s.d[e]);
    }
}

// Every case returns by itself, so leaving the switch means that an op was routed here without a
// case, and the fault at the end reports it.
void Sse(GuestCpu& c, const Insn* i) {
    XmmReg& d = c.xmm[i->reg];
    // The rounding control is held in two bits of mxcsr and is used below only by the conversion
    // of a scalar to an integer.
    const unsigned rc = (c.mxcsr >> 13) & 3;
    switch (i->op) {
        case OP_SSE_LOGIC: {
            const XmmReg s = SseSource(c, i, 16);
            for (int e = 0; e < 2; ++e) {
                switch (i->sub) {
                    case 0:
                        d.u64[e] &= s.u64[e];
                        break;
                    case 1:
                        // The destination is the inverted operand, not the source, so the order of
                        // the two matters in this case alone.
                        d.u64[e] = ~d.u64[e] & s.u64[e];
                        break;
                    case 2:
                        d.u64[e] |= s.u64[e];
                        break;
                    default:
                        d.u64[e] ^= s.u64[e];
                        break;
                }
            }
            return;
        }
        case OP_SSE_COMI: {
            const XmmReg s = SseSource(c, i, i->size);
            if (i->size == 4)
                CompareToFlags(c, d.f[0], s.f[0]);
            else
                CompareToFlags(c, d.d[0], s.d[0]);
            return;
        }
        case OP_SSE_CVT_I2F: {
            const int32_t v = int32_t(ReadE(c, i, 4));
            if (i->size == 4)
                d.f[0] = float(v);
            else
                d.d[0] = double(v);
            return;
        }
        case OP_SSE_CVT_F2I: {
            const XmmReg s = SseSource(c, i, i->size);
            const double v = i->size == 4 ? double(s.f[0]) : s.d[0];
            // A nonzero sub selects the truncating form, which ignores the rounding control. NaN
            // and values outside 32 bits give 0x80000000 through ToInteger.
            c.r[i->reg] = uint32_t(ToInteger<int32_t>(v, i->sub ? 3 : rc));
            return;
        }
        case OP_SSE_CVT_F2F: {
            // size is that of the source: 4 widens a float to a double, otherwise a double is
            // narrowed. The parts of the destination outside the result stay.
            const XmmReg s = SseSource(c, i, i->size);
            if (i->size == 4)
                d.d[0] = double(s.f[0]);
            else
                d.f[0] = float(s.d[0]);
            return;
        }
        case OP_SSE_MOVD_TO:
            d.u32[0] = ReadE(c, i, 4);
            d.u32[1] = d.u32[2] = d.u32[3] = 0;
            return;
        case OP_SSE_MOVD_FROM:
            WriteE(c, i, 4, d.u32[0]);
            return;
        case OP_SSE_MOVQ_STORE:
            // Storing to memory writes 8 bytes, but a register destination also has its upper half
            // cleared.
            if (i->isMem)
                GuestStore<uint64_t>(i, Ea(c, i), d.u64[0]);
            else
                c.xmm[i->rm].u64[0] = d.u64[0], c.xmm[i->rm].u64[1] = 0;
            return;
        case OP_SSE_SHUF: {
            // The old destination is copied, since its elements are read after some have been
            // overwritten. The low two results come from it and the high two from the source: m =
            // 0x1B picks o[3], o[2], s[1] and s[0].
            const XmmReg s = SseSource(c, i, 16), o = d;
            const uint32_t m = i->imm;
            d.u32[0] = o.u32[m & 3];
            d.u32[1] = o.u32[(m >> 2) & 3];
            d.u32[2] = s.u32[(m >> 4) & 3];
            d.u32[3] = s.u32[(m >> 6) & 3];
            return;
        }
        case OP_SSE_UNPCKL: {
            // Interleaves the low halves, destination first. Without the copy in o, element 1
            // would be overwritten before it is read for element 2.
            const XmmReg s = SseSource(c, i, 16), o = d;
            if (i->size == 4) {
                d.u32[0] = o.u32[0], d.u32[1] = s.u32[0], d.u32[2] = o.u32[1], d.u32[3] = s.u32[1];
            } else {
                d.u64[0] = o.u64[0], d.u64[1] = s.u64[0];
            }
            return;
        }
        case OP_SSE_CMP: {
            const unsigned count = i->imm2 ? 16 / i->size : 1;
            const XmmReg s = SseSource(c, i, i->imm2 ? 16 : i->size);
            // Each compared element becomes all ones or all zeros, ready to be used as a mask by
            // the logic instructions. As in SseArithmetic, the scalar form leaves the other
            // elements alone.
            for (unsigned e = 0; e < count; ++e) {
                if (i->size == 4)
                    d.u32[e] = SsePredicate(uint8_t(i->imm), d.f[e], s.f[e]) ? ~0u : 0;
                else
                    d.u64[e] = SsePredicate(uint8_t(i->imm), d.d[e], s.d[e]) ? ~0ull : 0;
            }
            return;
        }
        case OP_SSE_CVT_PACKED: {
            const XmmReg s = SseSource(c, i, 16);
            // The result is built apart, because source and result elements have different sizes
            // and would overlap. It starts at zero, so narrowing two doubles clears the upper two
            // floats.
            XmmReg o{};
            switch (i->sub) {
                case 0:
                    for (int e = 0; e < 4; ++e) o.f[e] = float(int32_t(s.u32[e]));
                    break;
                case 1:
                    for (int e = 0; e < 4; ++e) o.u32[e] = uint32_t(ToInteger<int32_t>(s.f[e], 3));
                    break;
                case 2:
                    o.d[0] = s.f[0], o.d[1] = s.f[1];
                    break;
                default:
                    o.f[0] = float(s.d[0]), o.f[1] = float(s.d[1]);
                    break;
            }
            d = o;
            return;
        }
        case OP_SSE_MOVMSK: {
            const XmmReg& s = c.xmm[i->rm];
            // Collects the sign bits with element 0 in bit 0. Four floats of which the first and
            // third are negative give 5; the remaining bits of the integer register become zero.
            uint32_t m = 0;
            if (i->size == 4)
                for (int e = 0; e < 4; ++e) m |= (s.u32[e] >> 31) << e;
            else
                for (int e = 0; e < 2; ++e) m |= uint32_t(s.u64[e] >> 63) << e;
            c.r[i->reg] = m;
            return;
        }
        case OP_SSE_STMXCSR:
            GuestStore<uint32_t>(i, Ea(c, i), c.mxcsr);
            return;
        case OP_SSE_LDMXCSR:
            c.mxcsr = GuestLoad<uint32_t>(i, Ea(c, i));
            return;
    }
    FaultAt(i, "an SSE instruction without a handler");
}

}  // namespace

// Runs from c.eip until an exit trap is reached. While it runs, ip holds the position and c.eip is
// not kept up to date; it is written again only on return.
void GUEST_Execute(GuestCpu& c) {
    uint32_t* const r = c.r;
    Insn* ip = GUEST_Lookup(c.eip, nullptr);
    // Instructions are counted when control leaves straight-line code: the
    // run from the block's entry to the branch. The budget is checked there
    // too, so a loop of any shape meets it.
    Insn* block = ip;
    // A local count keeps the accounting out of the individual handlers. It grows until a trap
    // hands it on to the entry's count and sets it back to zero.
    uint64_t executed = 0;  // since the last note to the entry's count
    // Noting zero instructions adds nothing and serves to fetch how many may still run.
    uint64_t left = GUEST_NoteExecuted(0);
    const uint32_t stackLimit = GUEST_StackLimit();
    // Threaded dispatch: every handler jumps straight to the next one's.
    static const void* kDispatch[OP_COUNT];
    // Label addresses are known only inside this function, so the table is filled here on the
    // first call. Slot 0 shows whether that has happened, since the loop below gives every slot a
    // value.
    if (!kDispatch[0]) {
        // Starting with the unknown handler in every slot means that an op without an entry stops
        // with a message instead of jumping to a null address.
        for (const void*& entry : kDispatch) entry = &&L_OP_UNKNOWN;
        // The digit in each ALU label is the operation number given to Alu, so offset k in each
        // row of eight ops must lead to label k. A mixed-up pair would silently run the wrong
        // operation.
        kDispatch[OP_ALU_RS + 0] = &&L_ALU_RS_0;
        kDispatch[OP_ALU_RS + 1] = &&L_ALU_RS_1;
        kDispatch[OP_ALU_RS + 2] = &&L_ALU_RS_2;
        kDispatch[OP_ALU_RS + 3] = &&L_ALU_RS_3;
        kDispatch[OP_ALU_RS + 4] = &&L_ALU_RS_4;
        kDispatch[OP_ALU_RS + 5] = &&L_ALU_RS_5;
        kDispatch[OP_ALU_RS + 6] = &&L_ALU_RS_6;
        kDispatch[OP_ALU_RS + 7] = &&L_ALU_RS_7;
        kDispatch[OP_ALU_RM + 0] = &&L_ALU_RM_0;
        kDispatch[OP_ALU_RM + 1] = &&L_ALU_RM_1;
        kDispatch[OP_ALU_RM + 2] = &&L_ALU_RM_2;
        kDispatch[OP_ALU_RM + 3] = &&L_ALU_RM_3;
        kDispatch[OP_ALU_RM + 4] = &&L_ALU_RM_4;
        kDispatch[OP_ALU_RM + 5] = &&L_ALU_RM_5;
        kDispatch[OP_ALU_RM + 6] = &&L_ALU_RM_6;
        kDispatch[OP_ALU_RM + 7] = &&L_ALU_RM_7;
        kDispatch[OP_ALU_MR + 0] = &&L_ALU_MR_0;
        kDispatch[OP_ALU_MR + 1] = &&L_ALU_MR_1;
        kDispatch[OP_ALU_MR + 2] = &&L_ALU_MR_2;
        kDispatch[OP_ALU_MR + 3] = &&L_ALU_MR_3;
        kDispatch[OP_ALU_MR + 4] = &&L_ALU_MR_4;
        kDispatch[OP_ALU_MR + 5] = &&L_ALU_MR_5;
        kDispatch[OP_ALU_MR + 6] = &&L_ALU_MR_6;
        kDispatch[OP_ALU_MR + 7] = &&L_ALU_MR_7;
        kDispatch[OP_ALU_RI + 0] = &&L_ALU_RI_0;
        kDispatch[OP_ALU_RI + 1] = &&L_ALU_RI_1;
        kDispatch[OP_ALU_RI + 2] = &&L_ALU_RI_2;
        kDispatch[OP_ALU_RI + 3] = &&L_ALU_RI_3;
        kDispatch[OP_ALU_RI + 4] = &&L_ALU_RI_4;
        kDispatch[OP_ALU_RI + 5] = &&L_ALU_RI_5;
        kDispatch[OP_ALU_RI + 6] = &&L_ALU_RI_6;
        kDispatch[OP_ALU_RI + 7] = &&L_ALU_RI_7;
        kDispatch[OP_ALU_MI + 0] = &&L_ALU_MI_0;
        kDispatch[OP_ALU_MI + 1] = &&L_ALU_MI_1;
        kDispatch[OP_ALU_MI + 2] = &&L_ALU_MI_2;
        kDispatch[OP_ALU_MI + 3] = &&L_ALU_MI_3;
        kDispatch[OP_ALU_MI + 4] = &&L_ALU_MI_4;
        kDispatch[OP_ALU_MI + 5] = &&L_ALU_MI_5;
        kDispatch[OP_ALU_MI + 6] = &&L_ALU_MI_6;
        kDispatch[OP_ALU_MI + 7] = &&L_ALU_MI_7;
        kDispatch[OP_MOV_RS] = &&L_OP_MOV_RS;
        kDispatch[OP_LOAD] = &&L_OP_LOAD;
        kDispatch[OP_STORE] = &&L_OP_STORE;
        kDispatch[OP_MOV_RI] = &&L_OP_MOV_RI;
        kDispatch[OP_STORE_I] = &&L_OP_STORE_I;
        kDispatch[OP_LEA] = &&L_OP_LEA;
        kDispatch[OP_TEST_RS] = &&L_OP_TEST_RS;
        kDispatch[OP_TEST_RI] = &&L_OP_TEST_RI;
        kDispatch[OP_TEST_MR] = &&L_OP_TEST_MR;
        kDispatch[OP_TEST_MI] = &&L_OP_TEST_MI;
        kDispatch[OP_INC_R] = &&L_OP_INC_R;
        kDispatch[OP_DEC_R] = &&L_OP_DEC_R;
        kDispatch[OP_PUSH_R] = &&L_OP_PUSH_R;
        kDispatch[OP_PUSH_I] = &&L_OP_PUSH_I;
        kDispatch[OP_PUSH_M] = &&L_OP_PUSH_M;
        kDispatch[OP_POP_R] = &&L_OP_POP_R;
        kDispatch[OP_POP_M] = &&L_OP_POP_M;
        kDispatch[OP_CALL] = &&L_OP_CALL;
        kDispatch[OP_CALL_R] = &&L_OP_CALL_R;
        kDispatch[OP_CALL_M] = &&L_OP_CALL_M;
        kDispatch[OP_RET] = &&L_OP_RET;
        kDispatch[OP_JMP] = &&L_OP_JMP;
        kDispatch[OP_JMP_R] = &&L_OP_JMP_R;
        kDispatch[OP_JMP_M] = &&L_OP_JMP_M;
        kDispatch[OP_JCC] = &&L_OP_JCC;
        kDispatch[OP_SHL_RI] = &&L_OP_SHL_RI;
        kDispatch[OP_SHR_RI] = &&L_OP_SHR_RI;
        kDispatch[OP_SAR_RI] = &&L_OP_SAR_RI;
        kDispatch[OP_IMUL_RS] = &&L_OP_IMUL_RS;
        kDispatch[OP_IMUL_RM] = &&L_OP_IMUL_RM;
        kDispatch[OP_IMUL_RSI] = &&L_OP_IMUL_RSI;
        kDispatch[OP_IMUL_RMI] = &&L_OP_IMUL_RMI;
        kDispatch[OP_MOVZX8_RS] = &&L_OP_MOVZX8_RS;
        kDispatch[OP_MOVZX8_RM] = &&L_OP_MOVZX8_RM;
        kDispatch[OP_MOVZX16_RS] = &&L_OP_MOVZX16_RS;
        kDispatch[OP_MOVZX16_RM] = &&L_OP_MOVZX16_RM;
        kDispatch[OP_MOVSX8_RS] = &&L_OP_MOVSX8_RS;
        kDispatch[OP_MOVSX8_RM] = &&L_OP_MOVSX8_RM;
        kDispatch[OP_MOVSX16_RS] = &&L_OP_MOVSX16_RS;
        kDispatch[OP_MOVSX16_RM] = &&L_OP_MOVSX16_RM;
        kDispatch[OP_SETCC] = &&L_OP_SETCC;
        kDispatch[OP_CMOV_RS] = &&L_OP_CMOV_RS;
        kDispatch[OP_CMOV_RM] = &&L_OP_CMOV_RM;
        kDispatch[OP_CDQ] = &&L_OP_CDQ;
        kDispatch[OP_CWDE] = &&L_OP_CWDE;
        kDispatch[OP_CBW] = &&L_OP_CBW;
        kDispatch[OP_CWD] = &&L_OP_CWD;
        kDispatch[OP_NOP] = &&L_OP_NOP;
        kDispatch[OP_LEAVE] = &&L_OP_LEAVE;
        kDispatch[OP_ENTER] = &&L_OP_ENTER;
        kDispatch[OP_XCHG_RS] = &&L_OP_XCHG_RS;
        kDispatch[OP_G_ALU_EG] = &&L_OP_G_ALU_EG;
        kDispatch[OP_G_ALU_GE] = &&L_OP_G_ALU_GE;
        kDispatch[OP_G_ALU_EI] = &&L_OP_G_ALU_EI;
        kDispatch[OP_G_MOV_EG] = &&L_OP_G_MOV_EG;
        kDispatch[OP_G_MOV_GE] = &&L_OP_G_MOV_GE;
        kDispatch[OP_G_MOV_EI] = &&L_OP_G_MOV_EI;
        kDispatch[OP_G_TEST_EG] = &&L_OP_G_TEST_EG;
        kDispatch[OP_G_TEST_EI] = &&L_OP_G_TEST_EI;
        kDispatch[OP_G_XCHG] = &&L_OP_G_XCHG;
        kDispatch[OP_G_INCDEC] = &&L_OP_G_INCDEC;
        kDispatch[OP_G_SHIFT] = &&L_OP_G_SHIFT;
        kDispatch[OP_G_GRP3] = &&L_OP_G_GRP3;
        kDispatch[OP_G_SHD] = &&L_OP_G_SHD;
        kDispatch[OP_G_BT] = &&L_OP_G_BT;
        kDispatch[OP_G_BSF] = &&L_OP_G_BSF;
        kDispatch[OP_G_BSR] = &&L_OP_G_BSR;
        kDispatch[OP_BSWAP] = &&L_OP_BSWAP;
        kDispatch[OP_G_XADD] = &&L_OP_G_XADD;
        kDispatch[OP_G_CMPXCHG] = &&L_OP_G_CMPXCHG;
        kDispatch[OP_G_MOVZX] = &&L_OP_G_MOVZX;
        kDispatch[OP_G_MOVSX] = &&L_OP_G_MOVSX;
        kDispatch[OP_STRING] = &&L_OP_STRING;
        kDispatch[OP_FLAGS] = &&L_OP_FLAGS;
        kDispatch[OP_JECXZ] = &&L_OP_JECXZ;
        kDispatch[OP_LOOP] = &&L_OP_LOOP;
        kDispatch[OP_FLD_M32] = &&L_OP_FLD_M32;
        kDispatch[OP_FLD_M64] = &&L_OP_FLD_M64;
        kDispatch[OP_FLD_M80] = &&L_OP_FLD_M80;
        kDispatch[OP_FILD_M16] = &&L_OP_FILD_M16;
        kDispatch[OP_FILD_M32] = &&L_OP_FILD_M32;
        kDispatch[OP_FILD_M64] = &&L_OP_FILD_M64;
        kDispatch[OP_FST_M32] = &&L_OP_FST_M32;
        kDispatch[OP_FST_M64] = &&L_OP_FST_M64;
        kDispatch[OP_FSTP_M80] = &&L_OP_FSTP_M80;
        kDispatch[OP_FIST_M16] = &&L_OP_FIST_M16;
        kDispatch[OP_FIST_M32] = &&L_OP_FIST_M32;
        kDispatch[OP_FIST_M64] = &&L_OP_FIST_M64;
        kDispatch[OP_FARITH_M32] = &&L_OP_FARITH_M32;
        kDispatch[OP_FARITH_M64] = &&L_OP_FARITH_M64;
        kDispatch[OP_FIARITH_M16] = &&L_OP_FIARITH_M16;
        kDispatch[OP_FIARITH_M32] = &&L_OP_FIARITH_M32;
        kDispatch[OP_FARITH_ST0] = &&L_OP_FARITH_ST0;
        kDispatch[OP_FARITH_STI] = &&L_OP_FARITH_STI;
        kDispatch[OP_FLD_ST] = &&L_OP_FLD_ST;
        kDispatch[OP_FST_ST] = &&L_OP_FST_ST;
        kDispatch[OP_FXCH] = &&L_OP_FXCH;
        kDispatch[OP_FCOM_ST] = &&L_OP_FCOM_ST;
        kDispatch[OP_FCOMI] = &&L_OP_FCOMI;
        kDispatch[OP_FCMOV] = &&L_OP_FCMOV;
        kDispatch[OP_FUNARY] = &&L_OP_FUNARY;
        kDispatch[OP_FNSTSW_AX] = &&L_OP_FNSTSW_AX;
        kDispatch[OP_FNSTSW_M] = &&L_OP_FNSTSW_M;
        kDispatch[OP_FNSTCW] = &&L_OP_FNSTCW;
        kDispatch[OP_FLDCW] = &&L_OP_FLDCW;
        kDispatch[OP_FFREE] = &&L_OP_FFREE;
        kDispatch[OP_FNINIT] = &&L_OP_FNINIT;
        kDispatch[OP_FNOP] = &&L_OP_FNOP;
        kDispatch[OP_SSE_MOV_LOAD] = &&L_OP_SSE_MOV_LOAD;
        kDispatch[OP_SSE_MOV_STORE] = &&L_OP_SSE_MOV_STORE;
        kDispatch[OP_SSE_MOV_XX] = &&L_OP_SSE_MOV_XX;
        kDispatch[OP_SSE_ARITH] = &&L_OP_SSE_ARITH;
        kDispatch[OP_SSE_LOGIC] = &&L_OP_SSE_LOGIC;
        kDispatch[OP_SSE_COMI] = &&L_OP_SSE_COMI;
        kDispatch[OP_SSE_CVT_I2F] = &&L_OP_SSE_CVT_I2F;
        kDispatch[OP_SSE_CVT_F2I] = &&L_OP_SSE_CVT_F2I;
        kDispatch[OP_SSE_CVT_F2F] = &&L_OP_SSE_CVT_F2F;
        kDispatch[OP_SSE_MOVD_TO] = &&L_OP_SSE_MOVD_TO;
        kDispatch[OP_SSE_MOVD_FROM] = &&L_OP_SSE_MOVD_FROM;
        kDispatch[OP_SSE_MOVQ_STORE] = &&L_OP_SSE_MOVQ_STORE;
        kDispatch[OP_SSE_SHUF] = &&L_OP_SSE_SHUF;
        kDispatch[OP_SSE_UNPCKL] = &&L_OP_SSE_UNPCKL;
        kDispatch[OP_SSE_CMP] = &&L_OP_SSE_CMP;
        kDispatch[OP_SSE_CVT_PACKED] = &&L_OP_SSE_CVT_PACKED;
        kDispatch[OP_SSE_MOVMSK] = &&L_OP_SSE_MOVMSK;
        kDispatch[OP_SSE_STMXCSR] = &&L_OP_SSE_STMXCSR;
        kDispatch[OP_SSE_LDMXCSR] = &&L_OP_SSE_LDMXCSR;
        kDispatch[OP_TRAP] = &&L_OP_TRAP;
        kDispatch[OP_CONTINUE] = &&L_OP_CONTINUE;
        kDispatch[OP_UNKNOWN] = &&L_OP_UNKNOWN;
        kDispatch[OP_CMPJ_RS] = &&L_OP_CMPJ_RS;
        kDispatch[OP_CMPJ_RI] = &&L_OP_CMPJ_RI;
        kDispatch[OP_TESTJ_RS] = &&L_OP_TESTJ_RS;
        kDispatch[OP_TESTJ_RI] = &&L_OP_TESTJ_RI;
        kDispatch[OP_TESTJ8_RI] = &&L_OP_TESTJ8_RI;
        kDispatch[OP_TEST8_RI] = &&L_OP_TEST8_RI;
        kDispatch[OP_SHL_RI_NF] = &&L_OP_SHL_RI_NF;
        kDispatch[OP_SHR_RI_NF] = &&L_OP_SHR_RI_NF;
        kDispatch[OP_SAR_RI_NF] = &&L_OP_SAR_RI_NF;
        kDispatch[OP_IMUL_NF] = &&L_OP_IMUL_NF;
        // Offsets 2, 3 and 7 are left out, as those operations read the carry or produce nothing
        // but flags. They keep the unknown handler.
        kDispatch[OP_ALU_NF_RS + 0] = &&L_ALU_NF_RS_0;
        kDispatch[OP_ALU_NF_RS + 1] = &&L_ALU_NF_RS_1;
        kDispatch[OP_ALU_NF_RS + 4] = &&L_ALU_NF_RS_4;
        kDispatch[OP_ALU_NF_RS + 5] = &&L_ALU_NF_RS_5;
        kDispatch[OP_ALU_NF_RS + 6] = &&L_ALU_NF_RS_6;
        kDispatch[OP_ALU_NF_RM + 0] = &&L_ALU_NF_RM_0;
        kDispatch[OP_ALU_NF_RM + 1] = &&L_ALU_NF_RM_1;
        kDispatch[OP_ALU_NF_RM + 4] = &&L_ALU_NF_RM_4;
        kDispatch[OP_ALU_NF_RM + 5] = &&L_ALU_NF_RM_5;
        kDispatch[OP_ALU_NF_RM + 6] = &&L_ALU_NF_RM_6;
        kDispatch[OP_ALU_NF_MR + 0] = &&L_ALU_NF_MR_0;
        kDispatch[OP_ALU_NF_MR + 1] = &&L_ALU_NF_MR_1;
        kDispatch[OP_ALU_NF_MR + 4] = &&L_ALU_NF_MR_4;
        kDispatch[OP_ALU_NF_MR + 5] = &&L_ALU_NF_MR_5;
        kDispatch[OP_ALU_NF_MR + 6] = &&L_ALU_NF_MR_6;
        kDispatch[OP_ALU_NF_RI + 0] = &&L_ALU_NF_RI_0;
        kDispatch[OP_ALU_NF_RI + 1] = &&L_ALU_NF_RI_1;
        kDispatch[OP_ALU_NF_RI + 4] = &&L_ALU_NF_RI_4;
        kDispatch[OP_ALU_NF_RI + 5] = &&L_ALU_NF_RI_5;
        kDispatch[OP_ALU_NF_RI + 6] = &&L_ALU_NF_RI_6;
        kDispatch[OP_ALU_NF_MI + 0] = &&L_ALU_NF_MI_0;
        kDispatch[OP_ALU_NF_MI + 1] = &&L_ALU_NF_MI_1;
        kDispatch[OP_ALU_NF_MI + 4] = &&L_ALU_NF_MI_4;
        kDispatch[OP_ALU_NF_MI + 5] = &&L_ALU_NF_MI_5;
        kDispatch[OP_ALU_NF_MI + 6] = &&L_ALU_NF_MI_6;
    }

// The op is used as an index without a check, so each Insn must hold a value below OP_COUNT. The
// computed goto is an extension of GCC and Clang.
#define DISPATCH goto* kDispatch[ip->op]
// This is two statements, so it must not be the body of an if without braces: the increment would
// be conditional but the jump would not.
#define NEXT \
    ++ip;    \
    DISPATCH
// The count covers block up to and including ip, so a jump in the fifth slot adds 5. The budget is
// tested while ip still names the branching instruction, and next is evaluated after that, so it
// may use ip too. Setting block to the new position starts the next run.
#define TRANSFER(next)                        \
    {                                         \
        executed += uint64_t(ip - block) + 1; \
        if (executed > left) [[unlikely]]     \
            GUEST_Overrun(ip, executed);      \
        ip = block = (next);                  \
        DISPATCH;                             \
    }
// A fused compare and jump: two instructions to the branch.
#define FUSED_BRANCH                                                                      \
    {                                                                                     \
        executed += uint64_t(ip - block) + 2;                                             \
        if (executed > left) [[unlikely]]                                                 \
            GUEST_Overrun(ip, executed);                                                  \
        ip = block = ip->target ? ip->target : (ip->target = GUEST_Lookup(ip->imm2, ip)); \
        DISPATCH;                                                                         \
    }
// The jump that was fused still has its own slot after the fused instruction, so going on means
// stepping over both. Because the slot is still there, ip - block also counts it correctly later.
#define SKIP_JUMP \
    ip += 2;      \
    DISPATCH
// The memory forms compute the address once and use it for both load and store. No flag state is
// written, so whatever was recorded before stays readable for later instructions.
#define ALU_NF_CASES(k)                                                                         \
    L_ALU_NF_RS_##k : r[ip->reg] = AluValue<k>(r[ip->reg], r[ip->rm]);                          \
    NEXT;                                                                                       \
    L_ALU_NF_RM_##k : r[ip->reg] = AluValue<k>(r[ip->reg], GuestLoad<uint32_t>(ip, Ea(c, ip))); \
    NEXT;                                                                                       \
    L_ALU_NF_MR_##k : {                                                                         \
        const uint32_t a = Ea(c, ip);                                                           \
        GuestStore<uint32_t>(ip, a, AluValue<k>(GuestLoad<uint32_t>(ip, a), r[ip->reg]));       \
        NEXT;                                                                                   \
    }                                                                                           \
    L_ALU_NF_RI_##k : r[ip->reg] = AluValue<k>(r[ip->reg], ip->imm);                            \
    NEXT;                                                                                       \
    L_ALU_NF_MI_##k : {                                                                         \
        const uint32_t a = Ea(c, ip);                                                           \
        GuestStore<uint32_t>(ip, a, AluValue<k>(GuestLoad<uint32_t>(ip, a), ip->imm));          \
        NEXT;                                                                                   \
    }
// For targets known only at run time, such as returns and calls through registers. They are looked
// up on each pass because the same instruction can lead to different places.
#define JUMP_TO(address) TRANSFER(GUEST_Lookup((address), ip))
// A fixed target is looked up the first time and then kept in the instruction, so later passes
// follow the pointer. That holds only as long as the Insn it points to stays where it is.
#define BRANCH TRANSFER(ip->target ? ip->target : (ip->target = GUEST_Lookup(ip->imm, ip)))
// Alu always runs for its flags, and k decides at compile time whether the value is written back,
// so a compare changes neither register nor memory.
#define ALU_CASES(k)                                                                     \
    L_ALU_RS_##k : {                                                                     \
        const uint32_t v = Alu<k>(c, r[ip->reg], r[ip->rm], 4);                          \
        if (k != ALU_CMP) r[ip->reg] = v;                                                \
        NEXT;                                                                            \
    }                                                                                    \
    L_ALU_RM_##k : {                                                                     \
        const uint32_t v = Alu<k>(c, r[ip->reg], GuestLoad<uint32_t>(ip, Ea(c, ip)), 4); \
        if (k != ALU_CMP) r[ip->reg] = v;                                                \
        NEXT;                                                                            \
    }                                                                                    \
    L_ALU_MR_##k : {                                                                     \
        const uint32_t a = Ea(c, ip);                                                    \
        const uint32_t v = Alu<k>(c, GuestLoad<uint32_t>(ip, a), r[ip->reg], 4);         \
        if (k != ALU_CMP) GuestStore<uint32_t>(ip, a, v);                                \
        NEXT;                                                                            \
    }                                                                                    \
    L_ALU_RI_##k : {                                                                     \
        const uint32_t v = Alu<k>(c, r[ip->reg], ip->imm, 4);                            \
        if (k != ALU_CMP) r[ip->reg] = v;                                                \
        NEXT;                                                                            \
    }                                                                                    \
    L_ALU_MI_##k : {                                                                     \
        const uint32_t a = Ea(c, ip);                                                    \
        const uint32_t v = Alu<k>(c, GuestLoad<uint32_t>(ip, a), ip->imm, 4);            \
        if (k != ALU_CMP) GuestStore<uint32_t>(ip, a, v);                                \
        NEXT;                                                                            \
    }

    // Enters the first handler. From here on control moves only from handler to handler, and the
    // order of the labels below has no meaning.
    DISPATCH;
    {
        {
        L_OP_MOV_RS:
            r[ip->reg] = r[ip->rm];
            NEXT;
        L_OP_LOAD:
            r[ip->reg] = GuestLoad<uint32_t>(ip, Ea(c, ip));
            NEXT;
        L_OP_STORE:
            GuestStore<uint32_t>(ip, Ea(c, ip), r[ip->reg]);
            NEXT;
        L_OP_MOV_RI:
            r[ip->reg] = ip->imm;
            NEXT;
        L_OP_STORE_I:
            GuestStore<uint32_t>(ip, Ea(c, ip), ip->imm);
            NEXT;
        L_OP_LEA:
            r[ip->reg] = Ea(c, ip);
            NEXT;
            ALU_CASES(0)
            ALU_CASES(1)
            ALU_CASES(2)
            ALU_CASES(3)
            ALU_CASES(4)
            ALU_CASES(5)
            ALU_CASES(6)
            ALU_CASES(7)
        L_OP_TEST_RS:
            // The value is dropped; a test is a bitwise and that is run for its flags.
            Alu<ALU_AND>(c, r[ip->reg], r[ip->rm], 4);
            NEXT;
        L_OP_TEST_RI:
            Alu<ALU_AND>(c, r[ip->reg], ip->imm, 4);
            NEXT;
        L_OP_TEST_MR:
            Alu<ALU_AND>(c, GuestLoad<uint32_t>(ip, Ea(c, ip)), r[ip->reg], 4);
            NEXT;
        L_OP_TEST_MI:
            Alu<ALU_AND>(c, GuestLoad<uint32_t>(ip, Ea(c, ip)), ip->imm, 4);
            NEXT;
        L_OP_INC_R:
            IncDec(c, r[ip->reg], false, 4);
            NEXT;
        L_OP_DEC_R:
            IncDec(c, r[ip->reg], true, 4);
            NEXT;
        L_OP_PUSH_R : {
            const uint32_t v = r[ip->reg];  // push esp pushes its old value
            Push(c, ip, v);
            NEXT;
        }
        L_OP_PUSH_I:
            Push(c, ip, ip->imm);
            NEXT;
        L_OP_PUSH_M:
            // The address is computed while the argument is evaluated, before Push lowers ESP, so
            // an operand relative to ESP refers to the old stack top.
            Push(c, ip, GuestLoad<uint32_t>(ip, Ea(c, ip)));
            NEXT;
        L_OP_POP_R : {
            const uint32_t v = Pop(c, ip);
            // The register is written after ESP has been raised, so popping into ESP leaves the
            // loaded value and not the raised pointer.
            r[ip->reg] = v;
            NEXT;
        }
        L_OP_POP_M : {
            const uint32_t v = Pop(c, ip);
            // Here the address is computed after the pop, so an operand relative to ESP uses the
            // raised pointer, as x86 specifies.
            GuestStore<uint32_t>(ip, Ea(c, ip), v);
            NEXT;
        }
        L_OP_CALL:
            // The stack depth is checked at calls, so runaway recursion is reported by name. Other
            // instructions that lower ESP make no such check here.
            if (r[ESP] < stackLimit) FaultAt(ip, "the stack overflowed");
            Push(c, ip, ip->eip + ip->len);
            BRANCH;
        L_OP_CALL_R:
        L_OP_CALL_M : {
            if (r[ESP] < stackLimit) FaultAt(ip, "the stack overflowed");
            // The target is read before the return address is pushed. It may come from ESP itself
            // or from memory addressed through it, and both would change with the push.
            const uint32_t target = ip->op == OP_CALL_R ? r[ip->rm] : GuestLoad<uint32_t>(ip, Ea(c, ip));
            Push(c, ip, ip->eip + ip->len);
            JUMP_TO(target);
        }
        L_OP_RET : {
            const uint32_t target = Pop(c, ip);
            // imm holds the bytes of arguments the callee removes: a return with 8 raises ESP by
            // 12 in all, 4 of them for the return address.
            r[ESP] += ip->imm;
            JUMP_TO(target);
        }
        L_OP_JMP:
            BRANCH;
        L_OP_JMP_R:
            JUMP_TO(r[ip->rm]);
        L_OP_JMP_M:
            JUMP_TO(GuestLoad<uint32_t>(ip, Ea(c, ip)));
        L_OP_JCC:
            if (Condition(c, ip->sub)) BRANCH;
            NEXT;
        L_OP_SHL_RI:
            // The numbers 4, 5 and 7 passed by these three handlers are the kinds that Shift
            // switches on: left, logical right and arithmetic right.
            r[ip->reg] = Shift(c, 4, r[ip->reg], ip->imm, 4);
            NEXT;
        L_OP_SHR_RI:
            r[ip->reg] = Shift(c, 5, r[ip->reg], ip->imm, 4);
            NEXT;
        L_OP_SAR_RI:
            r[ip->reg] = Shift(c, 7, r[ip->reg], ip->imm, 4);
            NEXT;
        L_OP_IMUL_RS:
        L_OP_IMUL_RM:
        L_OP_IMUL_RSI:
        L_OP_IMUL_RMI : {
            const uint32_t b =
                (ip->op == OP_IMUL_RS || ip->op == OP_IMUL_RSI) ? r[ip->rm] : GuestLoad<uint32_t>(ip, Ea(c, ip));
            // The comparison relies on the order of the op values, with both immediate forms at or
            // after OP_IMUL_RSI and the two others before it. The immediate replaces the first
            // factor, so the destination is not read.
            const uint32_t a = ip->op >= OP_IMUL_RSI ? ip->imm : r[ip->reg];
            const int64_t p = int64_t(int32_t(a)) * int64_t(int32_t(b));
            r[ip->reg] = uint32_t(p);
            // The full 64-bit product is kept to see whether the low 32 bits still stand for it;
            // if not, overflow is recorded. 0x10000 * 0x10000 leaves 0 in the register and reports
            // it.
            SetFlags(c, FL_MUL, 4, uint32_t(p), 0, p != int64_t(int32_t(p)));
            NEXT;
        }
        L_OP_MOVZX8_RS:
            r[ip->reg] = GetReg(c, ip->rm, 1);
            NEXT;
        L_OP_MOVZX8_RM:
            r[ip->reg] = GuestLoad<uint8_t>(ip, Ea(c, ip));
            NEXT;
        L_OP_MOVZX16_RS:
            r[ip->reg] = r[ip->rm] & 0xFFFF;
            NEXT;
        L_OP_MOVZX16_RM:
            r[ip->reg] = GuestLoad<uint16_t>(ip, Ea(c, ip));
            NEXT;
        L_OP_MOVSX8_RS:
            r[ip->reg] = uint32_t(int32_t(int8_t(GetReg(c, ip->rm, 1))));
            NEXT;
        L_OP_MOVSX8_RM:
            r[ip->reg] = uint32_t(int32_t(GuestLoad<int8_t>(ip, Ea(c, ip))));
            NEXT;
        L_OP_MOVSX16_RS:
            r[ip->reg] = uint32_t(int32_t(int16_t(r[ip->rm])));
            NEXT;
        L_OP_MOVSX16_RM:
            r[ip->reg] = uint32_t(int32_t(GuestLoad<int16_t>(ip, Ea(c, ip))));
            NEXT;
        L_OP_SETCC:
            WriteE(c, ip, 1, Condition(c, ip->sub));
            NEXT;
        L_OP_CMOV_RS:
            if (Condition(c, ip->sub)) r[ip->reg] = r[ip->rm];
            NEXT;
        L_OP_CMOV_RM : {
            const uint32_t v = GuestLoad<uint32_t>(ip, Ea(c, ip));  // the load happens either way
            if (Condition(c, ip->sub)) r[ip->reg] = v;
            NEXT;
        }
        L_OP_CDQ:
            r[EDX] = uint32_t(int32_t(r[EAX]) >> 31);
            NEXT;
        L_OP_CWDE:
            r[EAX] = uint32_t(int32_t(int16_t(r[EAX])));
            NEXT;
        L_OP_CBW:
            SetReg(c, EAX, 2, uint32_t(int32_t(int8_t(r[EAX]))));
            NEXT;
        L_OP_CWD:
            SetReg(c, EDX, 2, (r[EAX] & 0x8000) ? 0xFFFF : 0);
            NEXT;
        L_OP_NOP:
            NEXT;
        L_OP_LEAVE:
            // Dropping the frame must come first: the saved EBP lies where EBP points, and Pop
            // reads it from there.
            r[ESP] = r[EBP];
            r[EBP] = Pop(c, ip);
            NEXT;
        L_OP_ENTER:
            Push(c, ip, r[EBP]);
            r[EBP] = r[ESP];
            r[ESP] -= ip->imm;
            NEXT;
        L_OP_XCHG_RS : {
            const uint32_t v = r[ip->reg];
            r[ip->reg] = r[ip->rm];
            r[ip->rm] = v;
            NEXT;
        }

        L_OP_G_ALU_EG : {
            // The general forms handle sizes and operand kinds that have no handler of their own.
            // sub carries the operation, and as in the fast forms a compare writes nothing.
            const uint32_t v = AluAny(c, ip->sub, ReadE(c, ip, ip->size), GetReg(c, ip->reg, ip->size), ip->size);
            if (ip->sub != ALU_CMP) WriteE(c, ip, ip->size, v);
            NEXT;
        }
        L_OP_G_ALU_GE : {
            const uint32_t v = AluAny(c, ip->sub, GetReg(c, ip->reg, ip->size), ReadE(c, ip, ip->size), ip->size);
            if (ip->sub != ALU_CMP) SetReg(c, ip->reg, ip->size, v);
            NEXT;
        }
        L_OP_G_ALU_EI : {
            const uint32_t v = AluAny(c, ip->sub, ReadE(c, ip, ip->size), ip->imm, ip->size);
            if (ip->sub != ALU_CMP) WriteE(c, ip, ip->size, v);
            NEXT;
        }
        L_OP_G_MOV_EG:
            WriteE(c, ip, ip->size, GetReg(c, ip->reg, ip->size));
            NEXT;
        L_OP_G_MOV_GE:
            SetReg(c, ip->reg, ip->size, ReadE(c, ip, ip->size));
            NEXT;
        L_OP_G_MOV_EI:
            WriteE(c, ip, ip->size, ip->imm);
            NEXT;
        L_OP_G_TEST_EG:
            AluAny(c, ALU_AND, ReadE(c, ip, ip->size), GetReg(c, ip->reg, ip->size), ip->size);
            NEXT;
        L_OP_G_TEST_EI:
            AluAny(c, ALU_AND, ReadE(c, ip, ip->size), ip->imm, ip->size);
            NEXT;
        L_OP_G_XCHG : {
            const uint32_t v = ReadE(c, ip, ip->size);
            // The memory side is written before the register, since that register can be part of
            // the address: exchanging EAX with the memory it points to needs the old EAX for the
            // store.
            WriteE(c, ip, ip->size, GetReg(c, ip->reg, ip->size));
            SetReg(c, ip->reg, ip->size, v);
            NEXT;
        }
        L_OP_G_INCDEC : {
            uint32_t v = ReadE(c, ip, ip->size);
            IncDec(c, v, ip->sub, ip->size);
            // IncDec leaves a carry-out above a small operand, and the mask takes it off before
            // the write.
            WriteE(c, ip, ip->size, v & SizeMask(ip->size));
            NEXT;
        }
        L_OP_G_SHIFT : {
            const uint32_t count = ip->imm2 ? r[ECX] & 0xFF : ip->imm;
            const uint32_t v = ReadE(c, ip, ip->size);
            // With a count of zero modulo 32 the operand is read but not written, so neither
            // memory nor flags change.
            if (count & 31) WriteE(c, ip, ip->size, Shift(c, ip->sub, v, count, ip->size));
            NEXT;
        }
        L_OP_G_GRP3:
            Grp3(c, ip);
            NEXT;
        L_OP_G_SHD:
            DoubleShift(c, ip);
            NEXT;
        L_OP_G_BT:
            BitTest(c, ip);
            NEXT;
        L_OP_G_BSF:
        L_OP_G_BSR : {
            const uint32_t v = ReadE(c, ip, ip->size);
            // Zero must be kept apart because the builtins have no defined result for it. The
            // destination then keeps its value and only ZF is set. For 0x50 the forward scan gives
            // 4 and the reverse scan 6.
            if (v == 0) {
                SetFlagsWord(c, FlagsWord(c) | FLAG_ZF);
            } else {
                SetReg(c, ip->reg, ip->size,
                       ip->op == OP_G_BSF ? uint32_t(__builtin_ctz(v)) : uint32_t(31 - __builtin_clz(v)));
                SetFlagsWord(c, FlagsWord(c) & ~FLAG_ZF);
            }
            NEXT;
        }
        L_OP_BSWAP:
            r[ip->reg] = __builtin_bswap32(r[ip->reg]);
            NEXT;
        L_OP_G_XADD : {
            const uint32_t d = ReadE(c, ip, ip->size), s = GetReg(c, ip->reg, ip->size);
            const uint32_t sum = AluAny(c, ALU_ADD, d, s, ip->size);
            SetReg(c, ip->reg, ip->size, d);
            WriteE(c, ip, ip->size, sum);
            NEXT;
        }
        L_OP_G_CMPXCHG : {
            const uint32_t d = ReadE(c, ip, ip->size);
            // The accumulator is compared with the destination. When they are equal the source
            // register is stored there; otherwise the accumulator receives the value found, so a
            // guest loop can try again with it.
            AluAny(c, ALU_CMP, GetReg(c, EAX, ip->size), d, ip->size);
            if (ZeroFlag(c))
                WriteE(c, ip, ip->size, GetReg(c, ip->reg, ip->size));
            else
                SetReg(c, EAX, ip->size, d);
            NEXT;
        }
        L_OP_G_MOVZX:
            // imm2 is the size read and size the size written, here and in the signed form below.
            SetReg(c, ip->reg, ip->size, ReadE(c, ip, ip->imm2));
            NEXT;
        L_OP_G_MOVSX:
            SetReg(c, ip->reg, ip->size, uint32_t(SignExtend(ReadE(c, ip, ip->imm2), ip->imm2)));
            NEXT;
        L_OP_STRING:
            // The limit is the budget still free, and the min keeps the unsigned subtraction from
            // wrapping when executed has already passed left. Rounds are added at once; the
            // instruction itself is counted again with its block at the next transfer.
            executed += StringOp(c, ip, left - std::min(left, executed));
            if (executed > left) [[unlikely]]
                GUEST_Overrun(ip, executed);
            NEXT;
        L_OP_FLAGS:
            FlagOps(c, ip);
            NEXT;
        L_OP_JECXZ:
            if (r[ECX] == 0) BRANCH;
            NEXT;
        L_OP_LOOP : {
            // The counter is lowered without touching the flags, because the conditional forms
            // still have to read ZF from an earlier compare. Starting with ECX = 0 wraps to
            // 0xFFFFFFFF and goes on looping.
            const bool more = --r[ECX] != 0;
            const bool go = ip->sub == 2 ? more : ip->sub == 1 ? more && ZeroFlag(c) : more && !ZeroFlag(c);
            if (go) BRANCH;
            NEXT;
        }

        // x87
        L_OP_FLD_M32:
            FPush(c, GuestLoad<float>(ip, Ea(c, ip)));
            NEXT;
        L_OP_FLD_M64:
            FPush(c, GuestLoad<double>(ip, Ea(c, ip)));
            NEXT;
        L_OP_FLD_M80:
            FPush(c, LoadExtended(ip, Ea(c, ip)));
            NEXT;
        L_OP_FILD_M16:
            FPush(c, GuestLoad<int16_t>(ip, Ea(c, ip)));
            NEXT;
        L_OP_FILD_M32:
            FPush(c, GuestLoad<int32_t>(ip, Ea(c, ip)));
            NEXT;
        L_OP_FILD_M64:
            // A double represents integers exactly up to 2^53; larger ones may be rounded on the
            // way in.
            FPush(c, double(GuestLoad<int64_t>(ip, Ea(c, ip))));
            NEXT;
        L_OP_FST_M32:
            GuestStore<float>(ip, Ea(c, ip), float(St(c, 0)));
            if (ip->sub) FPop(c);
            NEXT;
        L_OP_FST_M64:
            GuestStore<double>(ip, Ea(c, ip), St(c, 0));
            if (ip->sub) FPop(c);
            NEXT;
        L_OP_FSTP_M80:
            StoreExtended(ip, Ea(c, ip), St(c, 0));
            FPop(c);
            NEXT;
        L_OP_FIST_M16:
        L_OP_FIST_M32:
        L_OP_FIST_M64 : {
            // The form with sub = 2 always cuts toward zero; the others use the rounding bits of
            // the control word. As any nonzero sub pops, the truncating form pops as well.
            const unsigned mode = ip->sub == 2 ? 3 : (c.fpuControl >> 10) & 3;
            const uint32_t a = Ea(c, ip);
            if (ip->op == OP_FIST_M16)
                GuestStore<int16_t>(ip, a, ToInteger<int16_t>(St(c, 0), mode));
            else if (ip->op == OP_FIST_M32)
                GuestStore<int32_t>(ip, a, ToInteger<int32_t>(St(c, 0), mode));
            else
                GuestStore<int64_t>(ip, a, ToInteger<int64_t>(St(c, 0), mode));
            if (ip->sub) FPop(c);
            NEXT;
        }
        L_OP_FARITH_M32:
        L_OP_FARITH_M64:
        L_OP_FIARITH_M16:
        L_OP_FIARITH_M32 : {
            const uint32_t a = Ea(c, ip);
            const double v = ip->op == OP_FARITH_M32    ? double(GuestLoad<float>(ip, a))
                             : ip->op == OP_FARITH_M64  ? GuestLoad<double>(ip, a)
                             : ip->op == OP_FIARITH_M16 ? double(GuestLoad<int16_t>(ip, a))
                                                        : double(GuestLoad<int32_t>(ip, a));
            // Numbers 2 and 3 compare instead of computing, and 3 pops afterwards. They must be
            // taken out here, because FArith has no case for them.
            if (ip->sub == 2 || ip->sub == 3) {
                FCompare(c, St(c, 0), v);
                if (ip->sub == 3) FPop(c);
            } else {
                St(c, 0) = FArith(ip->sub, St(c, 0), v);
            }
            NEXT;
        }
        L_OP_FARITH_ST0:
            St(c, 0) = FArith(ip->sub, St(c, 0), St(c, ip->rm));
            NEXT;
        L_OP_FARITH_STI : {
            double& t = St(c, ip->rm);
            const double s0 = St(c, 0);
            // The formulas are those of FArith with st0 as the first operand; only the result goes
            // to st(i) instead. So 4 stores st0 - st(i), and 5 stores st(i) - st0.
            switch (ip->sub) {
                case 0:
                    t = t + s0;
                    break;
                case 1:
                    t = t * s0;
                    break;
                case 4:
                    t = s0 - t;
                    break;
                case 5:
                    t = t - s0;
                    break;
                case 6:
                    t = s0 / t;
                    break;
                default:
                    t = t / s0;
                    break;
            }
            // Popping after the store lets the result move up one place, so with rm = 1 it becomes
            // the new st0.
            if (ip->imm2) FPop(c);
            NEXT;
        }
        L_OP_FLD_ST:
            // The value is copied into the argument before top moves, so rm counts from the old
            // top and st(0) can be duplicated.
            FPush(c, St(c, ip->rm));
            NEXT;
        L_OP_FST_ST:
            St(c, ip->rm) = St(c, 0);
            if (ip->sub) FPop(c);
            NEXT;
        L_OP_FXCH : {
            const double v = St(c, 0);
            St(c, 0) = St(c, ip->rm);
            St(c, ip->rm) = v;
            NEXT;
        }
        L_OP_FCOM_ST:
            FCompare(c, St(c, 0), St(c, ip->rm));
            // imm2 is the number of pops, so one handler covers the plain form and those that drop
            // operands.
            for (uint32_t p = 0; p < ip->imm2; ++p) FPop(c);
            NEXT;
        L_OP_FCOMI:
            CompareToFlags(c, St(c, 0), St(c, ip->rm));
            if (ip->sub) FPop(c);
            NEXT;
        L_OP_FCMOV:
            if (Condition(c, ip->sub)) St(c, 0) = St(c, ip->rm);
            NEXT;
        L_OP_FUNARY:
            FUnary(c, ip);
            NEXT;
        L_OP_FNSTSW_AX:
            // The stack top is kept in its own field and put into bits 11 to 13 only when the
            // status is read. With top = 7, as after one push from 0, those bits read 0x3800.
            SetReg(c, EAX, 2, uint32_t((c.fpuStatus & ~0x3800) | (c.top & 7) << 11));
            NEXT;
        L_OP_FNSTSW_M:
            GuestStore<uint16_t>(ip, Ea(c, ip), uint16_t((c.fpuStatus & ~0x3800) | (c.top & 7) << 11));
            NEXT;
        L_OP_FNSTCW:
            GuestStore<uint16_t>(ip, Ea(c, ip), c.fpuControl);
            NEXT;
        L_OP_FLDCW:
            c.fpuControl = GuestLoad<uint16_t>(ip, Ea(c, ip));
            NEXT;
        L_OP_FFREE:
            // Since no record of used slots is kept, freeing one has nothing to do, and only the
            // form that also pops changes the state.
            if (ip->imm2) FPop(c);
            NEXT;
        L_OP_FNINIT:
            // The values in the slots are left as they are. The rounding bits of the new control
            // word are zero, which RoundBy takes as round to nearest.
            c.top = 0;
            c.fpuControl = 0x037F;
            c.fpuStatus = 0;
            NEXT;
        L_OP_FNOP:
            NEXT;

        L_OP_SSE_MOV_LOAD:
            SseMoveLoad(c, ip);
            NEXT;
        L_OP_SSE_MOV_STORE:
            SseMoveStore(c, ip);
            NEXT;
        L_OP_SSE_MOV_XX:
            SseMoveRegister(c, ip);
            NEXT;
        L_OP_SSE_ARITH:
            SseArithmetic(c, ip);
            NEXT;
        L_OP_SSE_LOGIC:
        L_OP_SSE_COMI:
        L_OP_SSE_CVT_I2F:
        L_OP_SSE_CVT_F2I:
        L_OP_SSE_CVT_F2F:
        L_OP_SSE_MOVD_TO:
        L_OP_SSE_MOVD_FROM:
        L_OP_SSE_MOVQ_STORE:
        L_OP_SSE_SHUF:
        L_OP_SSE_UNPCKL:
        L_OP_SSE_CMP:
        L_OP_SSE_CVT_PACKED:
        L_OP_SSE_MOVMSK:
        L_OP_SSE_STMXCSR:
        L_OP_SSE_LDMXCSR:
            Sse(c, ip);
            NEXT;

        // Superinstructions and forms that leave the flags alone.
        L_OP_CMPJ_RS:
        L_OP_CMPJ_RI : {
            const uint32_t a = r[ip->reg], b = ip->op == OP_CMPJ_RS ? r[ip->rm] : ip->imm;
            const uint32_t res = a - b;
            // The flags are recorded although the jump is decided without them, because the code
            // at either destination may still read them.
            SetFlags(c, FL_SUB, 4, res, a, b);
            // The four flags are worked out straight from the operands; a < b is unsigned and is
            // the borrow. Overflow needs operands of different sign and a result whose sign
            // differs from a: for 0x80000000 and 1, res is 0x7FFFFFFF, so sf = 0, of = 1, and
            // "less" holds.
            if (CondHolds(ip->sub, a == b, res >> 31, a < b, ((a ^ b) & (a ^ res)) >> 31)) FUSED_BRANCH;
            SKIP_JUMP;
        }
        L_OP_TESTJ_RS:
        L_OP_TESTJ_RI : {
            const uint32_t a = r[ip->reg], b = ip->op == OP_TESTJ_RS ? r[ip->rm] : ip->imm;
            const uint32_t res = a & b;
            SetFlags(c, FL_LOGIC, 4, res, a, b);
            // A bitwise and never carries or overflows, so those two flags are passed as 0.
            if (CondHolds(ip->sub, res == 0, res >> 31, 0, 0)) FUSED_BRANCH;
            SKIP_JUMP;
        }
        L_OP_TESTJ8_RI : {
            // In the byte forms the register is named by rm and goes through GetReg, so numbers 4
            // to 7 reach the second byte of a register. The sign is therefore bit 7 of the result.
            const uint32_t a = GetReg(c, ip->rm, 1), b = ip->imm & 0xFF;
            const uint32_t res = a & b;
            SetFlags(c, FL_LOGIC, 1, res, a, b);
            if (CondHolds(ip->sub, res == 0, (res >> 7) & 1, 0, 0)) FUSED_BRANCH;
            SKIP_JUMP;
        }
        L_OP_TEST8_RI : {
            const uint32_t a = GetReg(c, ip->rm, 1), b = ip->imm & 0xFF;
            SetFlags(c, FL_LOGIC, 1, a & b, a, b);
            NEXT;
        }
            // Only the operations for which AluValue has a formula are listed, in step with the
            // table entries set above.
            ALU_NF_CASES(0)
            ALU_NF_CASES(1)
            ALU_NF_CASES(4)
            ALU_NF_CASES(5)
            ALU_NF_CASES(6)
        L_OP_SHL_RI_NF:
            // Here the count goes to the host shift as it is, with no masking as in Shift, so an
            // instruction of this form must already hold a count below 32.
            r[ip->reg] <<= ip->imm;
            NEXT;
        L_OP_SHR_RI_NF:
            r[ip->reg] >>= ip->imm;
            NEXT;
        L_OP_SAR_RI_NF:
            r[ip->reg] = uint32_t(int32_t(r[ip->reg]) >> ip->imm);
            NEXT;
        L_OP_IMUL_NF : {
            // All four multiply forms share this op, so the original one is kept in imm2 and
            // decides where the factors come from.
            const uint16_t form = uint16_t(ip->imm2);
            const uint32_t b =
                (form == OP_IMUL_RS || form == OP_IMUL_RSI) ? r[ip->rm] : GuestLoad<uint32_t>(ip, Ea(c, ip));
            const uint32_t a = form >= OP_IMUL_RSI ? ip->imm : r[ip->reg];
            // The low 32 bits of a product are the same for signed and unsigned factors, and
            // without flags the upper half is not needed.
            r[ip->reg] = a * b;
            NEXT;
        }

        L_OP_TRAP : {
            // The count is handed over before the routine runs, because guest code started from
            // within it draws on the same budget. The local count then restarts at zero so that
            // nothing is added twice.
            executed += uint64_t(ip - block) + 1;
            c.executed += executed;
            left = GUEST_NoteExecuted(executed);
            executed = 0;
            // An exit trap ends this run. c.eip is left at the trap address, and nothing is popped
            // from the stack.
            if (GUEST_IsExitTrap(ip->imm)) {
                c.eip = ip->imm;
                return;
            }
            GUEST_RunTrap(c, ip->imm);
            // Level code the routine called counts toward this entry too.
            left = GUEST_NoteExecuted(0);
            // The return address stays on the stack while the routine runs and is taken off only
            // here, so the routine finds the stack as a called function would. It must leave ESP
            // pointing at that address again.
            const uint32_t back = Pop(c, ip);
            ip = block = GUEST_Lookup(back, ip);
            DISPATCH;
        }
        L_OP_CONTINUE:
            // The cut between two decoded blocks is no instruction.
            --executed;
            // If executed was 0, the decrement wraps to the highest value, and the addition in
            // BRANCH, at least 1, brings it back before the test. With five instructions ahead of
            // this slot the sum is -1 + 6 = 5.
            BRANCH;
        L_OP_UNKNOWN:
            Unknown(ip);
        }
    }
#undef DISPATCH
#undef NEXT
#undef TRANSFER
#undef JUMP_TO
#undef BRANCH
#undef ALU_CASES
#undef ALU_NF_CASES
#undef FUSED_BRANCH
#undef SKIP_JUMP
}
