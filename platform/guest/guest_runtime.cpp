#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/guest/guest_cpu.h"
#include "platform/guest/guest_decode.h"
#include "platform/guest/guest_ops.h"
#include "platform/host/guest_pages.h"
#include "platform/host/host.h"

namespace {

constexpr uint32_t kMaxTraps = 2048;
constexpr uint32_t kMaxTrapRanges = 64;
constexpr uint32_t kBlockLimit = 64;
constexpr uint32_t kChunkInsns = 4096;
constexpr uint32_t kStackSize = 1u << 20;
// Room left below a caller's stack pointer before a nested call's frame.
constexpr uint32_t kNestGap = 64;
constexpr uint32_t kStackHeadroom = 4096;
constexpr size_t kMessageSize = 512;
// About a second of level code: no sane entry runs this long.
constexpr uint64_t kDefaultBudget = 1ull << 28;

// The interpreter's own state (regions, decoded blocks with their host
// pointers, the trap table) lies outside the memory level code may use:
// its storage comes from the C library, never from the game's heap.
struct InsnChunk {
    InsnChunk* next;
    Insn insns[kChunkInsns];
};

struct CodeRegion {
    uint32_t base;
    uint32_t size;
    uint32_t origin;  // offsets in messages count from here (the module's start)
    char name[48];
    Insn** map;  // decoded instruction starting at each byte, or null
    InsnChunk* chunks;
    uint32_t chunkUsed;
};

struct TrapRange {
    uint32_t first;  // index into the trap area
    uint32_t count;
    GuestTrapHandler handler;
    void* context;
};

CodeRegion** s_regions;
uint32_t s_regionCount;
uint32_t s_regionCapacity;
CodeRegion* s_lastRegion;

// Trap addresses are the bytes of this area: static data, so low, and never
// inside a module. Byte 0 is the exit trap a host call returns through.
alignas(16) uint8_t s_trapArea[kMaxTraps];
Insn s_trapInsns[kMaxTraps];
uint32_t s_trapCount = 1;
TrapRange s_trapRanges[kMaxTrapRanges];
uint32_t s_trapRangeCount;
// The routine of each trap address, found by index.
const TrapRange* s_trapOwner[kMaxTraps];

uint8_t* s_stack;
GuestCpu* s_active;
uint64_t s_executed;
uint64_t s_budget = kDefaultBudget;
// Instructions the current entry from the game has run, nested calls
// included, up to the last flush.
uint64_t s_entryExecuted;

void DefaultFault(const char* message) {
    HOST_DebugOutput(message);
    HOST_DebugOutput("\n");
    abort();
}
GuestFaultHandler s_faultHandler = DefaultFault;

[[noreturn]] void Report(const char* message);

void* NativeAllocate(size_t size) {
    void* p = calloc(1, size);
    if (!p) Report("No memory for the level-code interpreter");
    return p;
}

uint32_t TrapBase() {
    return uint32_t(uintptr_t(s_trapArea));
}

void InitTrap(uint32_t index) {
    Insn& insn = s_trapInsns[index];
    insn = Insn{};
    insn.op = OP_TRAP;
    insn.eip = TrapBase() + index;
    insn.imm = insn.eip;
    insn.len = 1;
}

void FreeRegion(CodeRegion* region) {
    for (InsnChunk* chunk = region->chunks; chunk;) {
        InsnChunk* next = chunk->next;
        free(chunk);
        chunk = next;
    }
    free(region->map);
    if (s_lastRegion == region) s_lastRegion = nullptr;
    free(region);
}

void DropRegion(uint32_t i) {
    FreeRegion(s_regions[i]);
    s_regions[i] = s_regions[--s_regionCount];
}

CodeRegion* FindRegion(uint32_t address) {
    if (s_lastRegion && address - s_lastRegion->base < s_lastRegion->size) return s_lastRegion;
    for (uint32_t i = 0; i < s_regionCount; ++i)
        if (address - s_regions[i]->base < s_regions[i]->size) return s_lastRegion = s_regions[i];
    return nullptr;
}

Insn* Allocate(CodeRegion* region, uint32_t count) {
    if (!region->chunks || region->chunkUsed + count > kChunkInsns) {
        InsnChunk* chunk = static_cast<InsnChunk*>(NativeAllocate(sizeof(InsnChunk)));
        chunk->next = region->chunks;
        region->chunks = chunk;
        region->chunkUsed = 0;
    }
    Insn* insns = region->chunks->insns + region->chunkUsed;
    region->chunkUsed += count;
    return insns;
}

// Decodes a block from eip: straight-line code through conditional branches
// and calls, up to a jump, a return, an unknown instruction, code already
// decoded or the block limit.
Insn* DecodeBlock(CodeRegion* region, uint32_t eip) {
    Insn block[kBlockLimit + 1];
    uint32_t count = 0;
    uint32_t at = eip;
    bool ends = false;
    while (!ends && count < kBlockLimit) {
        const uint32_t offset = at - region->base;
        if (offset >= region->size || (count > 0 && region->map[offset])) break;
        GUEST_Decode(at, static_cast<const uint8_t*>(GuestPointer(at)), region->size - offset, block[count], ends);
        at += block[count].len;
        ++count;
    }
    GUEST_ImproveBlock(block, count);
    if (!ends) {
        // Continue at the next instruction (or fault there when it lies
        // outside the region).
        Insn& next = block[count++];
        next = Insn{};
        next.op = OP_CONTINUE;
        next.eip = at;
        next.imm = at;
        next.base = next.index = REG_NONE;
    }
    Insn* insns = Allocate(region, count);
    for (uint32_t i = 0; i < count; ++i) {
        insns[i] = block[i];
        if (i + 1 < count || ends) region->map[insns[i].eip - region->base] = &insns[i];
    }
    return insns;
}

void Describe(uint32_t address, char* text, size_t size) {
    if (CodeRegion* region = FindRegion(address))
        snprintf(text, size, "offset 0x%X of module %s", address - region->origin, region->name);
    else
        snprintf(text, size, "address 0x%08X", address);
}

void Report(const char* message) {
    // A fault ends every level-code call in progress: the handler does not
    // come back into them.
    s_active = nullptr;
    s_faultHandler(message);
    abort();  // a fault handler must not return
}

}  // namespace

bool GUEST_IsAccessible(uint32_t address, uint32_t size, bool write) {
    return HOST_HasGuestAccess(address, size, write ? HOST_GUEST_READ | HOST_GUEST_WRITE : HOST_GUEST_READ);
}

bool GUEST_MayWriteAny(const void* address, size_t size) {
    const uintptr_t from = reinterpret_cast<uintptr_t>(address);
    if (from > UINT32_MAX || size > UINT32_MAX - from) return false;
    return HOST_HasAnyGuestAccess(uint32_t(from), uint32_t(size), HOST_GUEST_READ | HOST_GUEST_WRITE);
}

void GUEST_Grant(const void* address, size_t size, GuestAccess access) {
    const uint8_t bits = access == GUEST_READ_WRITE  ? HOST_GUEST_READ | HOST_GUEST_WRITE
                         : access == GUEST_READ_ONLY ? HOST_GUEST_READ
                                                     : 0;
    HOST_SetGuestAccess(address, size, bits);
}

void GUEST_ShareMemory(const void* address, size_t size) {
    GUEST_Grant(address, size, GUEST_READ_WRITE);
}

void GUEST_AddCodeRegion(uint32_t base, uint32_t size, const char* name, uint32_t origin) {
    for (uint32_t i = s_regionCount; i-- > 0;) {
        const CodeRegion* old = s_regions[i];
        if (old->base < base + uint64_t(size) && base < old->base + uint64_t(old->size)) DropRegion(i);
    }
    if (s_regionCount == s_regionCapacity) {
        const uint32_t capacity = s_regionCapacity ? 2 * s_regionCapacity : 16;
        CodeRegion** regions = static_cast<CodeRegion**>(NativeAllocate(capacity * sizeof(CodeRegion*)));
        if (s_regionCount) memcpy(regions, s_regions, s_regionCount * sizeof(CodeRegion*));
        free(s_regions);
        s_regions = regions;
        s_regionCapacity = capacity;
    }
    CodeRegion* region = static_cast<CodeRegion*>(NativeAllocate(sizeof(CodeRegion)));
    region->base = base;
    region->size = size;
    region->origin = origin;
    snprintf(region->name, sizeof region->name, "%s", name ? name : "");
    region->map = static_cast<Insn**>(NativeAllocate(size_t(size ? size : 1) * sizeof(Insn*)));
    s_regions[s_regionCount++] = region;
}

void GUEST_RemoveCodeRegions(uint32_t origin) {
    for (uint32_t i = s_regionCount; i-- > 0;)
        if (s_regions[i]->origin == origin) DropRegion(i);
}

uint32_t GUEST_AddTraps(uint32_t count, GuestTrapHandler handler, void* context) {
    if (count > kMaxTraps - s_trapCount || s_trapRangeCount == kMaxTrapRanges)
        GUEST_Fault("No trap addresses left for %u more native routines", count);
    const uint32_t first = s_trapCount;
    s_trapCount += count;
    TrapRange& range = s_trapRanges[s_trapRangeCount++];
    range = TrapRange{first, count, handler, context};
    for (uint32_t i = first; i < first + count; ++i) {
        InitTrap(i);
        s_trapOwner[i] = &range;
    }
    return TrapBase() + first;
}

bool GUEST_IsExitTrap(uint32_t address) {
    return address == TrapBase();
}

void GUEST_RunTrap(GuestCpu& cpu, uint32_t address) {
    const uint32_t index = address - TrapBase();
    const TrapRange* range = index < kMaxTraps ? s_trapOwner[index] : nullptr;
    if (!range) GUEST_Fault("Level code called the unused native address 0x%08X", address);
    range->handler(cpu, index - range->first, range->context);
}

Insn* GUEST_Lookup(uint32_t eip, const Insn* from) {
    if (eip - TrapBase() < s_trapCount) {
        if (eip == TrapBase()) InitTrap(0);
        return &s_trapInsns[eip - TrapBase()];
    }
    CodeRegion* region = FindRegion(eip);
    if (region) {
        if (Insn* insn = region->map[eip - region->base]) return insn;
        // Code is read where it lies: it must still be memory level code
        // may use (a module's memory may have been given back).
        if (HOST_HasGuestAccess(eip, 1, HOST_GUEST_READ)) return DecodeBlock(region, eip);
    }
    char where[96] = "the engine";
    if (from) Describe(from->eip, where, sizeof where);
    GUEST_Fault("Level code jumped to 0x%08X, outside its module's code, from %s", eip, where);
}

void GUEST_DescribeAddress(uint32_t eip, char* text, size_t size) {
    Describe(eip, text, size);
}

const void* GUEST_FaultHandlerCell() {
    return &s_faultHandler;
}

const void* GUEST_TrapTable() {
    return s_trapInsns;
}

void GUEST_SetFaultHandler(GuestFaultHandler handler) {
    s_faultHandler = handler ? handler : DefaultFault;
}

void GUEST_Fault(const char* format, ...) {
    char message[kMessageSize];
    va_list args;
    va_start(args, format);
    vsnprintf(message, sizeof message, format, args);
    va_end(args);
    Report(message);
}

void GUEST_CheckAccess(const Insn* insn, uint32_t address, uint32_t size, bool write) {
    if (!HOST_HasGuestAccess(address, size, write ? HOST_GUEST_READ | HOST_GUEST_WRITE : HOST_GUEST_READ))
        GUEST_BadAccess(insn, address, size, write);
}

void GUEST_BadAccess(const Insn* insn, uint32_t address, uint32_t size, bool write) {
    char where[96] = "an unknown place";
    if (insn) Describe(insn->eip, where, sizeof where);
    if (write && HOST_HasGuestAccess(address, size, HOST_GUEST_READ))
        GUEST_Fault("Level code wrote %u bytes at 0x%08X, memory it may only read, at %s", size, address, where);
    GUEST_Fault("Level code %s %u bytes at 0x%08X, outside the memory it may use, at %s", write ? "wrote" : "read",
                size, address, where);
}

uint32_t GUEST_Argument(const GuestCpu& cpu, int index) {
    return GuestLoad<uint32_t>(nullptr, cpu.r[ESP] + 4 + 4 * uint32_t(index));
}

void GUEST_SetResult(GuestCpu& cpu, uint32_t eax) {
    cpu.r[EAX] = eax;
}

void GUEST_SetResult64(GuestCpu& cpu, uint64_t value) {
    cpu.r[EAX] = uint32_t(value);
    cpu.r[EDX] = uint32_t(value >> 32);
}

void GUEST_SetFloatResult(GuestCpu& cpu, double value) {
    cpu.top = (cpu.top - 1) & 7;
    cpu.st[cpu.top] = value;
}

uint32_t GUEST_StackMark(const GuestCpu& cpu) {
    return cpu.r[ESP];
}

uint32_t GUEST_TakeStack(GuestCpu& cpu, uint32_t size, uint32_t alignment) {
    const uint32_t esp = cpu.r[ESP];
    const uint32_t at = (esp - size) & ~(alignment - 1);
    if (esp < size || at < GUEST_StackLimit() || at - uint32_t(uintptr_t(s_stack)) >= kStackSize ||
        !HOST_HasGuestAccess(at, size, HOST_GUEST_READ | HOST_GUEST_WRITE))
        return 0;
    cpu.r[ESP] = at;
    return at;
}

void GUEST_ReleaseStack(GuestCpu& cpu, uint32_t mark) {
    cpu.r[ESP] = mark;
}

GuestResult GUEST_Call(uint32_t address, const uint32_t* arguments, int count) {
    if (!s_stack) {
        s_stack = static_cast<uint8_t*>(HOST_ReserveLow(kStackSize));
        if (!s_stack || !HOST_Commit(s_stack, kStackSize)) GUEST_Fault("No memory for the level code's stack");
        GUEST_ShareMemory(s_stack, kStackSize);
    }
    GuestCpu cpu{};
    cpu.fpuControl = 0x027F;  // 53-bit precision, round to nearest, exceptions masked
    cpu.mxcsr = 0x1F80;
    cpu.flagOp = FL_RAW;
    cpu.flagSize = 4;
    cpu.flagRes = 0x202;
    const uint32_t stackBase = uint32_t(uintptr_t(s_stack));
    // Room is left above the first frame: code that reads more arguments
    // than it was given reads zeros, not past the end of its stack.
    uint32_t esp = s_active ? s_active->r[ESP] - kNestGap : stackBase + kStackSize - kStackHeadroom;
    esp &= ~15u;
    if (esp - stackBase < 4096 || esp - stackBase >= kStackSize) GUEST_Fault("The level code's stack overflowed");
    for (int i = count; i-- > 0;) {
        esp -= 4;
        GuestStore<uint32_t>(nullptr, esp, arguments[i]);
    }
    esp -= 4;
    GuestStore<uint32_t>(nullptr, esp, TrapBase());
    cpu.r[ESP] = esp;
    cpu.eip = address;
    GuestCpu* caller = s_active;
    // An entry from the game starts a new instruction budget; a call from a
    // native routine of level code goes on with its caller's.
    if (!caller) s_entryExecuted = 0;
    s_active = &cpu;
    GUEST_Execute(cpu);
    s_active = caller;
    s_executed += cpu.executed;
    GuestResult result;
    result.eax = cpu.r[EAX];
    result.edx = cpu.r[EDX];
    result.hasFloat = cpu.top != 0;
    result.st0 = cpu.st[cpu.top];
    return result;
}

void GUEST_AbandonCalls() {
    s_active = nullptr;
}

uint64_t GUEST_InstructionCount() {
    return s_executed;
}

uint64_t GUEST_SetInstructionBudget(uint64_t budget) {
    const uint64_t previous = s_budget;
    s_budget = budget ? budget : kDefaultBudget;
    return previous;
}

uint64_t GUEST_NoteExecuted(uint64_t count) {
    s_entryExecuted += count;
    return s_entryExecuted < s_budget ? s_budget - s_entryExecuted : 0;
}

void GUEST_Overrun(const Insn* at, uint64_t pending) {
    const uint64_t ran = s_entryExecuted + pending;
    const CodeRegion* region = FindRegion(at->eip);
    GUEST_Fault("Level code in %s ran %llu instructions without returning (last at offset 0x%X)",
                region ? region->name : "an unknown module", static_cast<unsigned long long>(ran),
                region ? at->eip - region->origin : at->eip);
}

uint32_t GUEST_StackLimit() {
    return uint32_t(uintptr_t(s_stack)) + 4096;
}
