#pragma once
// Inside the interpreter: the processor state, decoded instructions and the
// checked memory access every guest load and store goes through.
#include <cstdint>
#include <cstring>

#include "platform/guest/guest.h"
#include "platform/host/host.h"

enum GuestReg : uint8_t { EAX, ECX, EDX, EBX, ESP, EBP, ESI, EDI, REG_NONE };

// Lazily evaluated arithmetic flags: the last flag-setting operation is kept
// with its operands and the flags are worked out only when something reads
// them.
enum FlagOp : uint8_t {
    FL_ADD,
    FL_ADC,
    FL_SUB,
    FL_SBB,
    FL_LOGIC,
    FL_INC,
    FL_DEC,
    FL_NEG,
    FL_SHIFT,  // carry and overflow computed by the shift itself
    FL_MUL,    // carry = overflow = b
    FL_RAW,    // res holds the flags word itself
};

union XmmReg {
    uint8_t b[16];
    uint32_t u32[4];
    uint64_t u64[2];
    float f[4];
    double d[2];
};

struct GuestCpu {
    uint32_t r[9];  // r[REG_NONE] is always 0, so an absent base or index adds nothing
    uint32_t eip;
    // Flags: op, size in bytes, result, operands, and the carry kept by
    // operations that do not change it (inc, dec).
    uint8_t flagOp;
    uint8_t flagSize;
    uint8_t carryIn;
    uint8_t direction;  // DF
    uint32_t flagRes, flagA, flagB;
    // x87: eight registers as doubles (the 53-bit precision the game's code
    // runs with), the top index, control word and condition bits.
    double st[8];
    uint32_t top;
    uint16_t fpuControl;
    uint16_t fpuStatus;  // C0 0x100, C1 0x200, C2 0x400, C3 0x4000
    XmmReg xmm[8];
    uint32_t mxcsr;
    uint64_t executed;
};

// A decoded instruction. Blocks of them lie in stable storage, so branch
// targets are kept as pointers once resolved.
struct Insn {
    uint16_t op;
    uint8_t len;
    uint8_t size;   // operand size in bytes for the generic forms
    uint8_t reg;    // ModRM reg field, or the register of a short form
    uint8_t rm;     // ModRM register when the operand is a register
    uint8_t base;   // memory operand: base, index (REG_NONE when absent), scale shift
    uint8_t index;
    uint8_t scale;
    uint8_t sub;    // operation within a group (ALU kind, condition, x87 form)
    uint8_t isMem;
    uint8_t prefix;  // 0, 0xF2 or 0xF3 (string and SSE forms)
    int32_t disp;
    uint32_t imm;
    uint32_t imm2;
    uint32_t eip;
    Insn* target;  // resolved branch target
};

// Guest memory is what the game gave level code: the host's map of low
// memory says which bytes (the heap, the records handed over by address,
// the guest stack). A page wholly granted is answered from the map alone.
constexpr uint32_t kGuestLowest = 0x10000;
constexpr uint32_t kGuestPageSize = 1u << kHostGuestPageShift;
// Faults unless every byte of the access is granted.
void GUEST_CheckAccess(const Insn* insn, uint32_t address, uint32_t size, bool write);
[[noreturn]] void GUEST_BadAccess(const Insn* insn, uint32_t address, uint32_t size, bool write);

inline void* GuestPointer(uint32_t address) {
    return reinterpret_cast<void*>(uintptr_t(address));
}

// A page shared between granted bytes and others (a record's read-only
// fields beside its writable ones, the edges of a module's sections) is
// answered from its bit map when the access lies in one 64-byte stretch;
// anything else takes the full check.
template <uint32_t size>
inline bool GuestPageGranted(uint32_t address, uint8_t access) {
    const uint32_t offset = address & (kGuestPageSize - 1);
    if (offset > kGuestPageSize - size) return false;
    const uint16_t value = g_hostGuestPages[address >> kHostGuestPageShift];
    if ((value & access) == access) return true;
    if ((value & 3) != 0 || value == 0 || (offset & 63) + size > 64) return false;
    const HostGuestSharedPage& shared = *g_hostGuestShared[value / 4 - 1];
    const uint64_t mask = (size == 64 ? ~0ull : ((1ull << size) - 1)) << (offset & 63);
    const uint32_t word = offset / 64;
    if ((shared.read[word] & mask) != mask) return false;
    return !(access & HOST_GUEST_WRITE) || (shared.write[word] & mask) == mask;
}

template <class T>
inline T GuestLoad(const Insn* insn, uint32_t address) {
    if (!GuestPageGranted<sizeof(T)>(address, HOST_GUEST_READ)) [[unlikely]]
        GUEST_CheckAccess(insn, address, sizeof(T), false);
    T v;
    memcpy(&v, GuestPointer(address), sizeof(T));
    return v;
}

template <class T>
inline void GuestStore(const Insn* insn, uint32_t address, T v) {
    if (!GuestPageGranted<sizeof(T)>(address, HOST_GUEST_READ | HOST_GUEST_WRITE)) [[unlikely]]
        GUEST_CheckAccess(insn, address, sizeof(T), true);
    memcpy(GuestPointer(address), &v, sizeof(T));
}

// Decoding and the code cache: the decoded instruction at eip (from: the
// instruction that jumped there, for the message when eip is outside every
// code region).
Insn* GUEST_Lookup(uint32_t eip, const Insn* from);
// The lowest stack pointer a call may leave.
uint32_t GUEST_StackLimit();
// The module offset text of an address for messages ("offset 0x1A2 of unit
// x" or "address 0x...").
void GUEST_DescribeAddress(uint32_t eip, char* text, size_t size);
void GUEST_RunTrap(GuestCpu& cpu, uint32_t address);
bool GUEST_IsExitTrap(uint32_t address);
// Where the interpreter keeps its fault handler and its table of trap
// instructions (host pointers included): never memory level code may use.
const void* GUEST_FaultHandlerCell();
const void* GUEST_TrapTable();
// Adds instructions run to the current entry's count; answers how many it
// may still run.
uint64_t GUEST_NoteExecuted(uint64_t count);
// Ends an entry that ran past its budget (pending: run since the last note).
[[noreturn]] void GUEST_Overrun(const Insn* at, uint64_t pending);
// Runs until the call that started at the current stack returns to the exit
// trap.
void GUEST_Execute(GuestCpu& cpu);
