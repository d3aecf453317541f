#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/guest/guest_cpu.h"
#include "platform/guest/guest_decode.h"
#include "platform/guest/guest_ops.h"
#include "platform/host/host.h"

uint64_t g_guestLimit = HOST_LowLimit();

namespace {

constexpr uint32_t kMaxTraps = 2048;
constexpr uint32_t kBlockLimit = 64;
constexpr uint32_t kChunkInsns = 4096;
constexpr uint32_t kStackSize = 1u << 20;
// Room left below a caller's stack pointer before a nested call's frame.
constexpr uint32_t kNestGap = 64;
constexpr uint32_t kStackHeadroom = 4096;
constexpr size_t kMessageSize = 512;

struct CodeRegion {
    uint32_t base;
    uint32_t size;
    char name[48];
    Insn** map;  // decoded instruction starting at each byte, or null
    std::vector<Insn*> chunks;
    uint32_t chunkUsed;
};

struct TrapRange {
    uint32_t first;  // index into the trap area
    uint32_t count;
    GuestTrapHandler handler;
    void* context;
};

std::vector<CodeRegion*> s_regions;
CodeRegion* s_lastRegion;

// Trap addresses are the bytes of this area: static data, so low, and never
// inside a module. Byte 0 is the exit trap a host call returns through.
alignas(16) uint8_t s_trapArea[kMaxTraps];
Insn s_trapInsns[kMaxTraps];
uint32_t s_trapCount = 1;
std::vector<TrapRange> s_trapRanges;

uint8_t* s_stack;
GuestCpu* s_active;
uint64_t s_executed;

void DefaultFault(const char* message) {
    HOST_DebugOutput(message);
    HOST_DebugOutput("\n");
    abort();
}
GuestFaultHandler s_faultHandler = DefaultFault;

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
    for (Insn* chunk : region->chunks) delete[] chunk;
    delete[] region->map;
    if (s_lastRegion == region) s_lastRegion = nullptr;
    delete region;
}

CodeRegion* FindRegion(uint32_t address) {
    if (s_lastRegion && address - s_lastRegion->base < s_lastRegion->size) return s_lastRegion;
    for (CodeRegion* region : s_regions)
        if (address - region->base < region->size) return s_lastRegion = region;
    return nullptr;
}

Insn* Allocate(CodeRegion* region, uint32_t count) {
    if (region->chunks.empty() || region->chunkUsed + count > kChunkInsns) {
        region->chunks.push_back(new Insn[kChunkInsns]);
        region->chunkUsed = 0;
    }
    Insn* insns = region->chunks.back() + region->chunkUsed;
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
    if (!ends) {
        // Continue at the next instruction (or fault there when it lies
        // outside the region).
        Insn& next = block[count++];
        next = Insn{};
        next.op = OP_JMP;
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
        snprintf(text, size, "offset 0x%X of module %s", address - region->base, region->name);
    else
        snprintf(text, size, "address 0x%08X", address);
}

[[noreturn]] void Report(const char* message) {
    s_faultHandler(message);
    abort();  // a fault handler must not return
}

}  // namespace

uint64_t GUEST_MemoryLimit() {
    return g_guestLimit;
}

uint64_t GUEST_AccessibleBytes(uint32_t address) {
    return address >= kGuestLowest && address < g_guestLimit ? g_guestLimit - address : 0;
}

void GUEST_AddCodeRegion(uint32_t base, uint32_t size, const char* name) {
    for (size_t i = s_regions.size(); i-- > 0;) {
        CodeRegion* old = s_regions[i];
        if (old->base < base + uint64_t(size) && base < old->base + uint64_t(old->size)) {
            s_regions.erase(s_regions.begin() + ptrdiff_t(i));
            FreeRegion(old);
        }
    }
    CodeRegion* region = new CodeRegion();
    region->base = base;
    region->size = size;
    snprintf(region->name, sizeof region->name, "%s", name ? name : "");
    region->map = new Insn*[size]();
    region->chunkUsed = 0;
    s_regions.push_back(region);
}

void GUEST_RemoveCodeRegion(uint32_t base) {
    for (size_t i = 0; i < s_regions.size(); ++i) {
        if (s_regions[i]->base != base) continue;
        CodeRegion* region = s_regions[i];
        s_regions.erase(s_regions.begin() + ptrdiff_t(i));
        FreeRegion(region);
        return;
    }
}

uint32_t GUEST_AddTraps(uint32_t count, GuestTrapHandler handler, void* context) {
    if (count > kMaxTraps - s_trapCount) GUEST_Fault("No trap addresses left for %u more native routines", count);
    const uint32_t first = s_trapCount;
    s_trapCount += count;
    for (uint32_t i = first; i < first + count; ++i) InitTrap(i);
    s_trapRanges.push_back({first, count, handler, context});
    return TrapBase() + first;
}

bool GUEST_IsExitTrap(uint32_t address) {
    return address == TrapBase();
}

void GUEST_RunTrap(GuestCpu& cpu, uint32_t address) {
    const uint32_t index = address - TrapBase();
    for (const TrapRange& range : s_trapRanges)
        if (index - range.first < range.count) {
            range.handler(cpu, index - range.first, range.context);
            return;
        }
    GUEST_Fault("Level code called the unused native address 0x%08X", address);
}

Insn* GUEST_Lookup(uint32_t eip, const Insn* from) {
    if (eip - TrapBase() < s_trapCount) {
        if (eip == TrapBase()) InitTrap(0);
        return &s_trapInsns[eip - TrapBase()];
    }
    CodeRegion* region = FindRegion(eip);
    if (!region) {
        char where[96] = "the engine";
        if (from) Describe(from->eip, where, sizeof where);
        GUEST_Fault("Level code jumped to 0x%08X, outside its module, from %s", eip, where);
    }
    if (Insn* insn = region->map[eip - region->base]) return insn;
    return DecodeBlock(region, eip);
}

void GUEST_DescribeAddress(uint32_t eip, char* text, size_t size) {
    Describe(eip, text, size);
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

void GUEST_BadAccess(const Insn* insn, uint32_t address, uint32_t size, bool write) {
    char where[96] = "an unknown place";
    if (insn) Describe(insn->eip, where, sizeof where);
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

GuestResult GUEST_Call(uint32_t address, const uint32_t* arguments, int count) {
    if (!s_stack) {
        s_stack = static_cast<uint8_t*>(HOST_ReserveLow(kStackSize));
        if (!s_stack || !HOST_Commit(s_stack, kStackSize)) GUEST_Fault("No memory for the level code's stack");
    }
    GuestCpu cpu{};
    cpu.fpuControl = 0x027F;  // 53-bit precision, round to nearest, exceptions masked
    cpu.mxcsr = 0x1F80;
    cpu.flagOp = FL_RAW;
    cpu.flagSize = 4;
    cpu.flagRes = 0x202;
    // Room is left above the first frame: code that reads more arguments
    // than it was given reads zeros, not past the end of its stack.
    uint32_t esp = s_active ? s_active->r[ESP] - kNestGap : uint32_t(uintptr_t(s_stack)) + kStackSize - kStackHeadroom;
    esp &= ~15u;
    if (esp < uint32_t(uintptr_t(s_stack)) + 4096) GUEST_Fault("The level code's stack overflowed");
    for (int i = count; i-- > 0;) {
        esp -= 4;
        GuestStore<uint32_t>(nullptr, esp, arguments[i]);
    }
    esp -= 4;
    GuestStore<uint32_t>(nullptr, esp, TrapBase());
    cpu.r[ESP] = esp;
    cpu.eip = address;
    GuestCpu* caller = s_active;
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

uint64_t GUEST_InstructionCount() {
    return s_executed;
}

uint32_t GUEST_StackLimit() {
    return uint32_t(uintptr_t(s_stack)) + 4096;
}
