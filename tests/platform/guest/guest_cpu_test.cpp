// The interpreter on hand-assembled code: native routines behind trap
// addresses with cdecl arguments, calls that nest through them, string
// instructions, and the fault of code outside its region.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/guest/guest.h"

namespace {

uint32_t Address(const void* p) {
    return uint32_t(uintptr_t(p));
}

void Put32(std::vector<uint8_t>& code, uint32_t v) {
    for (int i = 0; i < 4; ++i) code.push_back(uint8_t(v >> (8 * i)));
}

// Code placed in static storage (low memory), given to level code and
// registered as a region.
struct Code {
    explicit Code(const std::vector<uint8_t>& bytes) {
        memcpy(s_bytes, bytes.data(), bytes.size());
        GUEST_ShareMemory(s_bytes, sizeof s_bytes);
        GUEST_AddCodeRegion(Address(s_bytes), sizeof s_bytes, "test code", Address(s_bytes));
    }
    ~Code() { GUEST_RemoveCodeRegions(Address(s_bytes)); }
    uint32_t At(uint32_t offset) const { return Address(s_bytes) + offset; }
    alignas(16) static uint8_t s_bytes[256];
};
alignas(16) uint8_t Code::s_bytes[256];

uint32_t s_doubler;  // guest address the trap handler calls back into
uint32_t s_slotCell;

// args (a, b): answers a * 10 + the guest's double of b.
void Combine(GuestCpu& cpu, uint32_t, void*) {
    const uint32_t a = GUEST_Argument(cpu, 0), b = GUEST_Argument(cpu, 1);
    const GuestResult doubled = GUEST_Call(s_doubler, &b, 1);
    GUEST_SetResult(cpu, a * 10 + doubled.eax);
}

void FloatAnswer(GuestCpu& cpu, uint32_t index, void*) {
    GUEST_SetFloatResult(cpu, 0.5 + index);
}

TEST(GuestCpuTest, TrapsTakeCdeclArgumentsAndCallBackIntoGuestCode) {
    s_slotCell = GUEST_AddTraps(1, Combine, nullptr);
    GUEST_ShareMemory(&s_slotCell, sizeof s_slotCell);
    std::vector<uint8_t> c = {0x6A, 0x05, 0x6A, 0x07, 0xFF, 0x15};  // push 5; push 7; call [cell]
    Put32(c, Address(&s_slotCell));
    c.insert(c.end(), {0x83, 0xC4, 0x08, 0xC3});  // add esp, 8; ret
    const uint32_t doubler = uint32_t(c.size());
    c.insert(c.end(), {0x8B, 0x44, 0x24, 0x04, 0x01, 0xC0, 0xC3});  // mov eax, [esp+4]; add eax, eax; ret
    Code code(c);
    s_doubler = code.At(doubler);
    const GuestResult r = GUEST_Call(code.At(0), nullptr, 0);
    EXPECT_EQ(r.eax, 7u * 10 + 10);
    EXPECT_FALSE(r.hasFloat);
}

TEST(GuestCpuTest, FloatResultsComeBackOnTheX87Stack) {
    const uint32_t traps = GUEST_AddTraps(3, FloatAnswer, nullptr);
    const GuestResult r = GUEST_Call(traps + 2, nullptr, 0);
    EXPECT_TRUE(r.hasFloat);
    EXPECT_EQ(r.st0, 2.5);
}

TEST(GuestCpuTest, StringInstructionsWithRepeats) {
    static char source[32] = "level code";
    static char target[32];
    memset(target, '.', sizeof target);
    GUEST_ShareMemory(source, sizeof source);
    GUEST_ShareMemory(target, sizeof target);
    std::vector<uint8_t> c = {0xBE};  // mov esi, source
    Put32(c, Address(source));
    c.push_back(0xBF);  // mov edi, target
    Put32(c, Address(target));
    c.insert(c.end(), {0xB9, 11, 0, 0, 0, 0xF3, 0xA4});  // mov ecx, 11; rep movsb
    c.push_back(0xBF);                                   // mov edi, target
    Put32(c, Address(target));
    // strlen: xor eax, eax; mov ecx, -1; repne scasb; not ecx; dec ecx; mov eax, ecx; ret
    c.insert(c.end(), {0x31, 0xC0, 0xB9, 0xFF, 0xFF, 0xFF, 0xFF, 0xF2, 0xAE, 0xF7, 0xD1, 0x49, 0x89, 0xC8, 0xC3});
    Code code(c);
    const GuestResult r = GUEST_Call(code.At(0), nullptr, 0);
    EXPECT_STREQ(target, "level code");
    EXPECT_EQ(r.eax, 10u);
    EXPECT_EQ(target[11], '.');
}

[[noreturn]] void ExitWithMessage(const char* message) {
    fprintf(stderr, "%s\n", message);
    exit(3);
}

TEST(GuestCpuDeathTest, CodeRunningOffItsRegionIsAFault) {
    // Falls off the end of the region without a return.
    std::vector<uint8_t> c(256, 0x90);
    EXPECT_EXIT(
        {
            GUEST_SetFaultHandler(ExitWithMessage);
            Code code(c);
            GUEST_Call(code.At(0), nullptr, 0);
        },
        testing::ExitedWithCode(3), "Level code jumped to 0x[0-9A-F]+, outside its module");
}

}  // namespace
