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

// x87 forms of D9 that decode but have no operation are named by their bytes.
TEST(GuestCpuDeathTest, AnX87FormWithoutOperationIsNamedByItsBytes) {
    EXPECT_EXIT(
        {
            GUEST_SetFaultHandler(ExitWithMessage);
            Code code({0xD9, 0xE6, 0xC3});
            GUEST_Call(code.At(0), nullptr, 0);
        },
        testing::ExitedWithCode(3), "unknown instruction D9 E6 at offset 0x0 of module test code");
}

uint32_t s_rounds;  // outer loops of the repeat test, in game memory

[[noreturn]] void ExitWithRounds(const char* message) {
    fprintf(stderr, "%s; loops %u end\n", message, s_rounds);
    exit(3);
}

// Each round of a repeated string instruction counts against the entry's
// budget: a loop of 1000-round repeats ends after about a thousandth of the
// budget's loops, where counting each repeat as one instruction would let
// it run some 20000.
TEST(GuestCpuDeathTest, RepeatedStringRoundsCountAgainstTheBudget) {
    static uint8_t buffer[1024];
    EXPECT_EXIT(
        {
            GUEST_SetFaultHandler(ExitWithRounds);
            GUEST_ShareMemory(buffer, sizeof buffer);
            GUEST_ShareMemory(&s_rounds, sizeof s_rounds);
            std::vector<uint8_t> c = {0xBF};  // top: mov edi, buffer
            Put32(c, Address(buffer));
            c.insert(c.end(),
                     {0xB9, 0xE8, 0x03, 0, 0, 0x31, 0xC0, 0xF3, 0xAA});  // mov ecx, 1000; xor eax, eax; rep stosb
            c.insert(c.end(), {0xFF, 0x05});                             // inc dword [s_rounds]
            Put32(c, Address(&s_rounds));
            c.insert(c.end(), {0xEB, 0xEA});  // jmp top
            Code code(c);
            GUEST_SetInstructionBudget(100000);
            GUEST_Call(code.At(0), nullptr, 0);
        },
        testing::ExitedWithCode(3), "ran [0-9]+ instructions without returning.*; loops [0-9]{1,3} end");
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

namespace {

// The conditions of jumps as the processor manual gives them, from the four
// flags of a - b (compare) or a & b (test).
bool Holds(uint8_t cc, bool zf, bool sf, bool cf, bool of) {
    bool holds = false;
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
    }
    return (cc & 1) ? !holds : holds;
}

// cmp or test followed by every jump condition but parity, each form the
// decoder fuses: answers 1 when the jump is taken.
TEST(GuestCpuTest, ComparesAndTestsFollowedByJumpsTakeTheJumpTheirFlagsSay) {
    const uint32_t values[] = {0, 1, 2, 0x7F, 0x80, 0xFF, 0x7FFFFFFF, 0x80000000u, 0xFFFFFFFFu, 0x12345678};
    enum Form { CMP_RR, CMP_RI, TEST_RR, TEST_RI, TEST_R8I };
    for (int form = CMP_RR; form <= TEST_R8I; ++form) {
        for (uint32_t a : values) {
            for (uint32_t b : values) {
                for (uint8_t cc = 0; cc < 16; ++cc) {
                    if (cc == 10 || cc == 11) continue;
                    std::vector<uint8_t> c = {0xB8};  // mov eax, a
                    Put32(c, a);
                    c.push_back(0xB9);  // mov ecx, b
                    Put32(c, b);
                    switch (form) {
                        case CMP_RR:
                            c.insert(c.end(), {0x39, 0xC8});
                            break;  // cmp eax, ecx
                        case CMP_RI:
                            c.push_back(0x3D), Put32(c, b);
                            break;  // cmp eax, b
                        case TEST_RR:
                            c.insert(c.end(), {0x85, 0xC8});
                            break;  // test eax, ecx
                        case TEST_RI:
                            c.push_back(0xA9), Put32(c, b);
                            break;  // test eax, b
                        default:
                            c.insert(c.end(), {0xF6, 0xC0, uint8_t(b)});
                            break;  // test al, b
                    }
                    c.insert(c.end(), {0x0F, uint8_t(0x80 + cc), 6, 0, 0, 0});  // jcc +6
                    c.insert(c.end(), {0xB8, 0, 0, 0, 0, 0xC3});                // mov eax, 0; ret
                    c.insert(c.end(), {0xB8, 1, 0, 0, 0, 0xC3});                // mov eax, 1; ret
                    Code code(c);
                    bool zf, sf, cf = false, of = false;
                    if (form == CMP_RR || form == CMP_RI) {
                        const uint64_t wide = uint64_t(a) - uint64_t(b);
                        const int64_t signedWide = int64_t(int32_t(a)) - int64_t(int32_t(b));
                        zf = a == b, sf = (wide >> 31) & 1, cf = a < b;
                        of = signedWide != int64_t(int32_t(uint32_t(wide)));
                    } else if (form == TEST_R8I) {
                        const uint8_t res = uint8_t(a & b);
                        zf = res == 0, sf = res >> 7;
                    } else {
                        const uint32_t res = a & b;
                        zf = res == 0, sf = res >> 31;
                    }
                    EXPECT_EQ(GUEST_Call(code.At(0), nullptr, 0).eax, Holds(cc, zf, sf, cf, of) ? 1u : 0u)
                        << "form " << form << " cc " << int(cc) << " a " << a << " b " << b;
                }
            }
        }
    }
}

// Flags an instruction sets stay for the instructions that read them, even
// past instructions that leave them alone; only flags set again before any
// reader are dropped.
TEST(GuestCpuTest, FlagsReachTheirReaders) {
    const struct {
        const char* what;
        std::vector<uint8_t> code;
        uint32_t eax;
    } cases[] = {
        // mov eax, -1; add eax, 1; adc eax, 0; ret: the carry of the add.
        {"adc after add", {0xB8, 0xFF, 0xFF, 0xFF, 0xFF, 0x83, 0xC0, 0x01, 0x83, 0xD0, 0x00, 0xC3}, 1},
        // mov eax, -1; add eax, 1; mov ecx, 0; setc cl; mov eax, ecx; ret
        {"setc past a move",
         {0xB8, 0xFF, 0xFF, 0xFF, 0xFF, 0x83, 0xC0, 0x01, 0xB9, 0, 0, 0, 0, 0x0F, 0x92, 0xC1, 0x89, 0xC8, 0xC3},
         1},
        // mov eax, 0; sub eax, 1; inc eax; setc al; ret: inc keeps the carry.
        {"inc keeps the carry of the sub", {0xB8, 0, 0, 0, 0, 0x83, 0xE8, 0x01, 0x40, 0x0F, 0x92, 0xC0, 0xC3}, 1},
        // mov eax, 1; shl eax, 31; mov eax, 0; js +6; ret...; mov eax, 1; ret
        {"the sign of a shift",
         {0xB8, 1, 0, 0, 0, 0xC1, 0xE0, 0x1F, 0xB8, 0, 0, 0, 0, 0x0F, 0x88, 1, 0, 0, 0, 0xC3, 0xB8, 1, 0, 0, 0, 0xC3},
         1},
        // mov eax, 3; add eax, 4; sub eax, 7; sete al; ret: the add's flags
        // are set again by the sub before anything reads them.
        {"flags set again", {0xB8, 3, 0, 0, 0, 0x83, 0xC0, 0x04, 0x83, 0xE8, 0x07, 0x0F, 0x94, 0xC0, 0xC3}, 1},
    };
    for (const auto& c : cases) {
        Code code(c.code);
        EXPECT_EQ(GUEST_Call(code.At(0), nullptr, 0).eax, c.eax) << c.what;
    }
}

}  // namespace
