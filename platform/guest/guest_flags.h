/*
 * Keeps the operation, width, result and operands of the last flag-setting instruction in GuestCpu
 * and derives each arithmetic flag from them only when asked. SetFlags replaces that record, the
 * per-flag readers interpret it according to flagOp, and Condition and FlagsWord combine the
 * readers. SetFlagsWord stores a literal flags word instead, which the readers then test bit by
 * bit. The direction flag is kept apart as plain state.
 */
#pragma once
// The arithmetic flags of the interpreter, worked out lazily from the last
// flag-setting operation.
#include "platform/guest/guest_cpu.h"

constexpr uint32_t FLAG_CF = 0x001, FLAG_PF = 0x004, FLAG_AF = 0x010, FLAG_ZF = 0x040, FLAG_SF = 0x080,
                   FLAG_DF = 0x400, FLAG_OF = 0x800;

inline uint32_t SizeMask(unsigned size) {
    // Size 4 is special because shifting a 32-bit value by 32 is undefined; size 2 gives 0xFFFF.
    return size == 4 ? 0xFFFFFFFFu : (1u << (size * 8)) - 1;
}
inline uint32_t SignBit(unsigned size) {
    return 1u << (size * 8 - 1);
}

// Leaves carryIn alone, yet ADC, SBB, INC and DEC read it later. The old carry must be taken with
// CarryFlag before this call overwrites the record it is computed from.
inline void SetFlags(GuestCpu& c, FlagOp op, unsigned size, uint32_t res, uint32_t a, uint32_t b) {
    c.flagOp = op;
    c.flagSize = uint8_t(size);
    c.flagRes = res;
    c.flagA = a;
    c.flagB = b;
}

inline bool CarryFlag(const GuestCpu& c) {
    const uint32_t m = SizeMask(c.flagSize);
    switch (c.flagOp) {
    case FL_ADD: return (c.flagRes & m) < (c.flagA & m);
    // With a carry in, an equal result also means a wrap: in bytes, 0x05 + 0xFF + 1 leaves 0x05.
    case FL_ADC: return c.carryIn ? (c.flagRes & m) <= (c.flagA & m) : (c.flagRes & m) < (c.flagA & m);
    case FL_SUB: return (c.flagA & m) < (c.flagB & m);
    case FL_SBB: return c.carryIn ? (c.flagA & m) <= (c.flagB & m) : (c.flagA & m) < (c.flagB & m);
    case FL_INC:
    case FL_DEC: return c.carryIn;
    case FL_NEG: return (c.flagRes & m) != 0;
    // A shift has its flags precomputed in flagB: carry in bit 0, overflow in bit 1.
    case FL_SHIFT: return c.flagB & 1;
    case FL_MUL: return c.flagB != 0;
    case FL_RAW: return c.flagRes & FLAG_CF;
    default: return false;
    }
}

inline bool OverflowFlag(const GuestCpu& c) {
    const uint32_t s = SignBit(c.flagSize), m = SizeMask(c.flagSize);
    switch (c.flagOp) {
    case FL_ADD:
    // Overflow means both operands differ in sign from the result: in bytes, 0x7F + 0x01 = 0x80.
    case FL_ADC: return ((c.flagA ^ c.flagRes) & (c.flagB ^ c.flagRes) & s) != 0;
    case FL_SUB:
    case FL_SBB: return ((c.flagA ^ c.flagB) & (c.flagA ^ c.flagRes) & s) != 0;
    case FL_INC:
    case FL_NEG: return (c.flagRes & m) == s;
    // Only decrementing the most negative value overflows, so a byte result must be 0x7F.
    case FL_DEC: return (c.flagRes & m) == s - 1;
    case FL_SHIFT: return (c.flagB >> 1) & 1;
    case FL_MUL: return c.flagB != 0;
    case FL_RAW: return c.flagRes & FLAG_OF;
    default: return false;
    }
}

inline bool ZeroFlag(const GuestCpu& c) {
    return c.flagOp == FL_RAW ? (c.flagRes & FLAG_ZF) != 0 : (c.flagRes & SizeMask(c.flagSize)) == 0;
}
inline bool SignFlag(const GuestCpu& c) {
    return c.flagOp == FL_RAW ? (c.flagRes & FLAG_SF) != 0 : (c.flagRes & SignBit(c.flagSize)) != 0;
}
inline bool ParityFlag(const GuestCpu& c) {
    if (c.flagOp == FL_RAW) return c.flagRes & FLAG_PF;
    // Parity covers the low byte alone, whatever the operand size, and is set for an even number
    // of one bits.
    return !__builtin_parity(c.flagRes & 0xFF);
}
inline bool AuxFlag(const GuestCpu& c) {
    switch (c.flagOp) {
    case FL_ADD:
    case FL_ADC:
    case FL_SUB:
    case FL_SBB: return ((c.flagA ^ c.flagB ^ c.flagRes) & 0x10) != 0;
    case FL_INC: return (c.flagRes & 0xF) == 0;
    case FL_DEC: return (c.flagRes & 0xF) == 0xF;
    // Negation borrows from bit 4 unless the low nibble was zero, and then it stays zero.
    case FL_NEG: return (c.flagRes & 0xF) != 0;
    case FL_RAW: return c.flagRes & FLAG_AF;
    default: return false;
    }
}

inline uint32_t FlagsWord(const GuestCpu& c) {
    return 0x202 | (CarryFlag(c) ? FLAG_CF : 0) | (ParityFlag(c) ? FLAG_PF : 0) | (AuxFlag(c) ? FLAG_AF : 0) |
           (ZeroFlag(c) ? FLAG_ZF : 0) | (SignFlag(c) ? FLAG_SF : 0) | (c.direction ? FLAG_DF : 0) |
           (OverflowFlag(c) ? FLAG_OF : 0);
}

inline void SetFlagsWord(GuestCpu& c, uint32_t flags) {
    c.flagOp = FL_RAW;
    c.flagSize = 4;
    // The operands may stay stale, since under FL_RAW no reader looks at them.
    c.flagRes = flags;
    c.direction = (flags & FLAG_DF) != 0;
}

inline bool Condition(const GuestCpu& c, uint8_t cc) {
    // Compare-and-branch is the common case: answer it from the operands.
    if (c.flagOp == FL_SUB && c.flagSize == 4) {
        const uint32_t a = c.flagA, b = c.flagB;
        // Codes without a case here, such as 0 or 8, go on to the general path.
        switch (cc) {
        case 2: return a < b;
        case 3: return a >= b;
        case 4: return a == b;
        case 5: return a != b;
        case 6: return a <= b;
        case 7: return a > b;
        case 12: return int32_t(a) < int32_t(b);
        case 13: return int32_t(a) >= int32_t(b);
        case 14: return int32_t(a) <= int32_t(b);
        case 15: return int32_t(a) > int32_t(b);
        }
    }
    bool result;
    switch (cc >> 1) {
    case 0: result = OverflowFlag(c); break;
    case 1: result = CarryFlag(c); break;
    case 2: result = ZeroFlag(c); break;
    case 3: result = CarryFlag(c) || ZeroFlag(c); break;
    case 4: result = SignFlag(c); break;
    case 5: result = ParityFlag(c); break;
    case 6: result = SignFlag(c) != OverflowFlag(c); break;
    default: result = ZeroFlag(c) || SignFlag(c) != OverflowFlag(c); break;
    }
    // An odd code is the negation of the even one below it: 13 evaluates sign != overflow as pair
    // 6, then inverts it.
    return (cc & 1) ? !result : result;
}
