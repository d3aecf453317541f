#pragma once
#include <cstddef>
#include <cstdint>

// Runs 32-bit x86 code (the user-mode instructions a C compiler emits:
// integer, x87 and scalar SSE/SSE2) in an interpreter. Guest addresses are
// host addresses: everything the guest touches lies in low memory, so no page
// is ever made executable. Code runs only inside registered code regions;
// calls into trap addresses run native handlers instead.

struct GuestCpu;

// A native routine behind a trap address. It reads its cdecl arguments with
// GUEST_Argument and sets its result (GUEST_SetResult*); the return to the
// caller is done by the interpreter, which pops the return address only.
using GuestTrapHandler = void (*)(GuestCpu& cpu, uint32_t index, void* context);

// Reports a fault of guest code and must not return (the engine ends the
// game with the message).
using GuestFaultHandler = void (*)(const char* message);

// Guest code may run from [base, base + size), and from nowhere else; in
// messages its offsets count from origin (the start of its module), and
// name is the module's. Registering a region drops any earlier region it
// overlaps, with everything decoded there: memory that held one module may
// later hold another.
void GUEST_AddCodeRegion(uint32_t base, uint32_t size, const char* name, uint32_t origin);
// Drops every region of the module that starts at origin.
void GUEST_RemoveCodeRegions(uint32_t origin);

// Reserves count consecutive trap addresses; calling address + i runs
// handler(cpu, i, context). Answers the first address.
uint32_t GUEST_AddTraps(uint32_t count, GuestTrapHandler handler, void* context);

void GUEST_SetFaultHandler(GuestFaultHandler handler);
// Formats a fault of the running guest code (naming its module and offset
// when it is inside one) and hands it to the fault handler.
[[noreturn]] void GUEST_Fault(const char* format, ...) __attribute__((format(printf, 1, 2)));

// What a call answers: EAX, EDX and the top of the x87 stack when the callee
// left one there (float results).
struct GuestResult {
    uint32_t eax;
    uint32_t edx;
    double st0;
    bool hasFloat;
};

// Calls guest code at address with cdecl arguments (pushed right to left).
// Calls nest: a trap handler may call guest code again; the nested frames
// lie below the caller's on the one guest stack.
GuestResult GUEST_Call(uint32_t address, const uint32_t* arguments, int count);

// Inside a trap handler: argument i of the call (0 is the first), a 32-bit
// word read from the guest stack.
uint32_t GUEST_Argument(const GuestCpu& cpu, int index);
void GUEST_SetResult(GuestCpu& cpu, uint32_t eax);
void GUEST_SetResult64(GuestCpu& cpu, uint64_t value);
// Pushes a float result on the x87 stack.
void GUEST_SetFloatResult(GuestCpu& cpu, double value);
// Inside a trap handler: size bytes of the guest stack below the caller's
// frame, aligned, which level code called from the handler leaves alone
// until GUEST_ReleaseStack(cpu, mark) with the mark taken before; 0 when
// the stack has no room.
uint32_t GUEST_StackMark(const GuestCpu& cpu);
uint32_t GUEST_TakeStack(GuestCpu& cpu, uint32_t size, uint32_t alignment);
void GUEST_ReleaseStack(GuestCpu& cpu, uint32_t mark);

// Whether every byte of the range lies in the memory the game gave level
// code (and may be written, with write): natives check with it what guest
// code hands them before they use it.
bool GUEST_IsAccessible(uint32_t address, uint32_t size, bool write);
// Whether level code may write any byte of the range: the engine calls no
// handler and follows no pointer that lies where level code could have
// planted it.
bool GUEST_MayWriteAny(const void* address, size_t size);
// What level code may do with a range of game memory.
enum GuestAccess : uint8_t { GUEST_NO_ACCESS, GUEST_READ_ONLY, GUEST_READ_WRITE };
// Sets level code's access to exactly [address, address + size): a record
// it is handed by address gets the narrowest access it needs, and a field
// the engine follows (a pointer, a handler) inside a record level code may
// write is set back to read-only.
void GUEST_Grant(const void* address, size_t size, GuestAccess access);
// GUEST_Grant with GUEST_READ_WRITE.
void GUEST_ShareMemory(const void* address, size_t size);

// The instructions one entry from the game may run (nested calls from
// native routines included) before it ends with a fault; 0 restores the
// default. Answers the previous budget.
uint64_t GUEST_SetInstructionBudget(uint64_t budget);

// Forgets the level-code calls a fatal error left unfinished, for a driver
// that goes on after it (the fatal error otherwise ends the program).
void GUEST_AbandonCalls();

// Guest instructions executed since the program started (for benchmarks).
uint64_t GUEST_InstructionCount();
