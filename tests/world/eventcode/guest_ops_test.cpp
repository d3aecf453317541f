// The interpreter against the host: the same C operations compiled for the
// guest (x87 and SSE builds) and for the host give the same answers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>

#include "core/math/matrix.h"
#include "platform/guest/guest_cpu.h"
#include "platform/host/host.h"
#include "tests/world/eventcode/module_test_kit.h"
#include "world/eventcode/event_services.h"

namespace hostops {
#include "tools/eventcode/modules/ops.c"
}  // namespace hostops

namespace {

using moduletest::Call;
using moduletest::FloatBits;
using moduletest::ModuleImage;

// Runs compiled level-code modules in the interpreter and judges them from outside. The operation
// tests are table-driven: they look up each listed export, call it with raw 32-bit argument words,
// and compare eax or st0 with the same C source compiled into this program. The fault tests use
// the probes module and expect the process to end with exit code 3 and a matching message, so
// their calls run inside EXPECT_EXIT. The services test goes the other way, checking that a native
// service can write its results into a module's own stack.
struct IntOp {
    const char* name;
    uint32_t (*host)(uint32_t, uint32_t);
};
// A function returning float leaves its result in st0 under the 32-bit calling convention, in the
// SSE build too, so one way of reading the result serves both modules.
struct FloatOp {
    const char* name;
    float (*host)(float, float);
};
// Takes floats but answers in eax. It has its own type because its results are compared exactly,
// without the tolerance used for FloatOp.
struct FloatToIntOp {
    const char* name;
    uint32_t (*host)(float, float);
};

// Makes the export name and the host function from one spelling: OP(op_add) becomes {"op_add",
// hostops::op_add}. A row therefore cannot look up one operation and compare it with another.
#define OP(n) {#n, hostops::n}
const IntOp kIntOps[] = {
    OP(op_add), OP(op_sub_neg), OP(op_logic), OP(op_shifts), OP(op_sar),    OP(op_rotate), OP(op_mul),
    OP(op_mul_high), OP(op_imul_high), OP(op_udiv), OP(op_sdiv), OP(op_compare), OP(op_select), OP(op_bytes),
    OP(op_bits), OP(op_swap), OP(op_wide), OP(op_switch), OP(op_array), OP(op_recursion), OP(op_table),
};
const FloatOp kFloatOps[] = {
    OP(fp_arith), OP(fp_mixed), OP(fp_abs_sqrt), OP(fp_min_max), OP(fp_from_int), OP(fp_double), OP(fp_loop),
};
const FloatToIntOp kFloatToIntOps[] = {OP(fp_compare), OP(fp_to_int), OP(fp_to_wide)};
#undef OP

// Each pair goes to every integer operation, on the host as well as the guest, so an operation
// added to the table needs a defined result for all of them. That includes a zero second operand
// and {0x80000000, 0xFFFFFFFF}, which as signed values is the smallest int and -1, whose quotient
// does not fit. {17, 0xFFFFFFF9} is 17 and -7, a pair of mixed sign.
const uint32_t kIntInputs[][2] = {
    {0, 0}, {1, 2}, {0xFFFFFFFFu, 1}, {0x80000000u, 0xFFFFFFFFu}, {12345678, 987}, {0x7FFFFFFF, 0x7FFFFFFF},
    {3, 0x80000001u}, {0xDEADBEEFu, 0x12345678u}, {17, 0xFFFFFFF9u}, {0x00FF00FFu, 33},
};
// Conversions stay in range, and no two values are close enough for the
// guest's wider intermediates to round differently.
const float kFloatInputs[][2] = {
    {1.5f, 2.25f}, {-3.75f, 0.5f}, {0.0f, 0.0f}, {100.125f, -7.0f}, {0.001f, 3000.0f}, {-0.0f, 5.0f}, {-250.5f, -250.5f},
    {7.0f, 7.5f},
};

// The parameter is the name of the module to load.
class GuestOpsTest : public testing::TestWithParam<const char*> {};

TEST_P(GuestOpsTest, IntegerOperationsMatchTheHost) {
    const std::unique_ptr<ModuleImage> module = ModuleImage::Relocated(GetParam());
    for (const IntOp& op : kIntOps) {
        const uint32_t address = module->Export(op.name);
        // ASSERT leaves the whole test, so an export without an address is reported by name and
        // nothing is called at address 0.
        ASSERT_NE(address, 0u) << op.name;
        for (const auto& in : kIntInputs)
            EXPECT_EQ(Call(address, {in[0], in[1]}).eax, op.host(in[0], in[1]))
                << op.name << "(" << in[0] << ", " << in[1] << ")";
    }
}

TEST_P(GuestOpsTest, FloatOperationsMatchTheHost) {
    const std::unique_ptr<ModuleImage> module = ModuleImage::Relocated(GetParam());
    for (const FloatOp& op : kFloatOps) {
        const uint32_t address = module->Export(op.name);
        ASSERT_NE(address, 0u) << op.name;
        for (const auto& in : kFloatInputs) {
            // Arguments are 32-bit words, so the floats travel as their bit patterns. A plain
            // conversion to uint32_t would turn 1.5f into 1.
            const GuestResult r = Call(address, {FloatBits(in[0]), FloatBits(in[1])});
            ASSERT_TRUE(r.hasFloat) << op.name;
            const float expected = op.host(in[0], in[1]);
            // The margin has a relative and an absolute part because x87 intermediates can be
            // wider than the host's. An expected 3000 allows about 0.03, while an expected 0 still
            // allows 1e-6.
            EXPECT_NEAR(float(r.st0), expected, std::fabs(expected) * 1e-5f + 1e-6f)
                << op.name << "(" << in[0] << ", " << in[1] << ")";
        }
    }
    for (const FloatToIntOp& op : kFloatToIntOps) {
        const uint32_t address = module->Export(op.name);
        ASSERT_NE(address, 0u) << op.name;
        for (const auto& in : kFloatInputs) {
            const GuestResult r = Call(address, {FloatBits(in[0]), FloatBits(in[1])});
            EXPECT_FALSE(r.hasFloat) << op.name;
            EXPECT_EQ(r.eax, op.host(in[0], in[1])) << op.name << "(" << in[0] << ", " << in[1] << ")";
        }
    }
}

// Runs both tests above once per module, so a failure shows in its name which build disagrees with
// the host.
INSTANTIATE_TEST_SUITE_P(Builds, GuestOpsTest, testing::Values("ops_x87", "ops_sse"));

}  // namespace

namespace {

// Faults of level code end the game with a message naming the place.
TEST(GuestFaultsDeathTest, FaultsEndTheGameNamingTheirPlace) {
    const struct {
        const char* what;
        const char* function;
        std::vector<uint32_t> arguments;
        // A regular expression searched for in the child's error output, so it may cover just part
        // of the message. In the write case the four bytes from 0xFFFFFFFE run past the end of the
        // 32-bit range, and the sum 0xFFFFFFFE + 4 wraps to 2; the range check has to refuse it
        // all the same.
        const char* message;
    } cases[] = {
        {"an instruction it does not know", "Trap", {}, "unknown instruction 0F 0B at offset 0x[0-9A-F]+ of module probes"},
        {"a read of a null pointer", "ReadAddress", {8}, "Level code read 4 bytes at 0x00000008, outside the memory it may use"},
        {"a write past low memory", "WriteAddress", {0xFFFFFFFEu, 1}, "Level code wrote 4 bytes at 0xFFFFFFFE"},
        {"runaway recursion", "Recurse", {0, 0x7FFFFFFF}, "the stack overflowed"},
        {"division by zero", "Divide", {1, 0}, "division by zero"},
        {"a call to nowhere", "CallWord", {0, 0}, "Level code read 4 bytes at 0x000000EC"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The block runs in a child process, so the exit ends the child and the loop goes on. The
        // module is loaded inside the block for the same reason: it belongs to the process that
        // faults.
        EXPECT_EXIT(
            {
                auto module = ModuleImage::Relocated("probes");
                GUEST_Call(module->Export(c.function), c.arguments.data(), int(c.arguments.size()));
            },
            testing::ExitedWithCode(3), c.message);
    }
}

// Narrows to the 32 bits of a guest argument, so it holds the whole address just where host
// pointers fit in 32 bits.
uint32_t Address(const void* p) {
    return uint32_t(uintptr_t(p));
}

// Formats an address the way the fault messages do, with eight padded upper-case digits: address 8
// gives 0x00000008.
std::string Hex(const void* p) {
    char text[16];
    snprintf(text, sizeof text, "0x%08X", unsigned(uintptr_t(p)));
    return text;
}

// A native routine that hands level code the address of its own local, as
// a service calling back into level code might.
uint32_t s_writeAddress;
// Enters the interpreter again while the outer call is still running, so the fault arises in the
// inner GUEST_Call. s_writeAddress must be set before this runs.
void HandOverALocal(GuestCpu&, uint32_t, void*) {
    uint32_t local = 0;
    const uint32_t arguments[2] = {uint32_t(uintptr_t(&local)), 5};
    GUEST_Call(s_writeAddress, arguments, 2);
}

// Level code reaches nothing but the memory the game gave it, and every run
// returns: what a hostile module tries ends the game with the level-code
// message naming the address, the access and the place, never with a bare
// signal or a hang.
TEST(GuestFaultsDeathTest, HostileModulesEndWithTheLevelCodeMessage) {
    // Static, so that its address lies in the program's data and not on the stack.
    static uint32_t s_local;
    const std::string writes = "Level code wrote 4 bytes at ";
    const std::string outside = ", outside the memory it may use, at offset 0x[0-9A-F]+ of module probes";
    const struct {
        const char* what;
        // Receives the module as an argument because it is loaded in the child, after this table
        // has been built.
        std::function<void(const ModuleImage&)> run;
        std::string message;
    } cases[] = {
        {"a write to the interpreter's fault handler",
         [](const ModuleImage& m) { Call(m.Export("WriteAddress"), {Address(GUEST_FaultHandlerCell()), 0x401000}); },
         writes + Hex(GUEST_FaultHandlerCell()) + outside},
        {"a write to the trap table",
         [](const ModuleImage& m) { Call(m.Export("WriteAddress"), {Address(GUEST_TrapTable()) + 40, 0}); },
         writes + Hex(static_cast<const uint8_t*>(GUEST_TrapTable()) + 40) + outside},
        {"a write to a native local handed over by a service",
         [](const ModuleImage& m) {
             s_writeAddress = m.Export("WriteAddress");
             // GUEST_AddTraps gives the native routine an address that level code can call, so
             // CallAddress leads from the module into HandOverALocal.
             Call(m.Export("CallAddress"), {GUEST_AddTraps(1, HandOverALocal, nullptr)});
         },
         writes + "0x[0-9A-F]+" + outside},
        {"a read of low memory that is reserved but not committed",
         [](const ModuleImage& m) { Call(m.Export("ReadAddress"), {Address(HOST_ReserveLow(1 << 16)) + 64}); },
         "Level code read 4 bytes at 0x[0-9A-F]+" + outside},
        {"a write to the program's code",
         [](const ModuleImage& m) {
             Call(m.Export("WriteAddress"), {Address(reinterpret_cast<const void*>(&GUEST_Call)), 0xCC});
         },
         writes + Hex(reinterpret_cast<const void*>(&GUEST_Call)) + outside},
        {"a write to the program's static data",
         [](const ModuleImage& m) { Call(m.Export("WriteAddress"), {Address(&s_local), 1}); },
         writes + Hex(&s_local) + outside},
        {"a push 2 MB below the stack",
         [](const ModuleImage& m) { Call(m.Export("StackDrop"), {}); }, writes + "0x[0-9A-F]+" + outside},
        {"a jump into the heap",
         [](const ModuleImage& m) {
             uint8_t* heap = new uint8_t[16];
             // If the jump were let through, the ret bytes would return at once and the case would
             // fail for lack of an exit, instead of crashing in some other way.
             memset(heap, 0xC3, 16);  // ret
             Call(m.Export("CallAddress"), {Address(heap)});
         },
         "Level code jumped to 0x[0-9A-F]+, outside its module's code, from offset 0x[0-9A-F]+ of module probes"},
        {"a jump into its own data",
         [](const ModuleImage& m) { Call(m.Export("CallAddress"), {m.Address() + 8}); },
         "Level code jumped to 0x[0-9A-F]+, outside its module's code"},
        {"a loop that never ends",
         [](const ModuleImage& m) { Call(m.Export("Spin"), {}); },
         "Level code in probes ran [0-9]+ instructions without returning \\(last at offset 0x[0-9A-F]+\\)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EXIT(
            {
                auto module = ModuleImage::Relocated("probes");
                c.run(*module);
            },
            testing::ExitedWithCode(3), c.message);
    }
}

// A good module's out-parameters on its own stack get the service's results.
TEST(GuestServicesTest, OutParametersOnTheModulesStackGetTheirResults) {
    const std::unique_ptr<ModuleImage> module = ModuleImage::Relocated("probes");
    const float angles[][3] = {{0.0f, 0.0f, 0.0f}, {0.5f, -1.25f, 2.0f}, {3.0f, 0.25f, -0.75f}};
    for (const auto& a : angles) {
        Matrix expected;
        // Cells that SetRotationFromEuler does not write, if there are any, stay at -7, so
        // comparing all 16 cells also covers which ones the service touches.
        for (float& cell : expected.m[0]) cell = -7.0f;
        for (int row = 1; row < 4; ++row) memcpy(expected.m[row], expected.m[0], sizeof expected.m[0]);
        const Vector euler(a[0], a[1], a[2], 0.0f);
        expected.SetRotationFromEuler(euler);
        // The probe returns one float per call, so the matrix is read back in 16 calls. Cell n is
        // row n / 4, column n % 4: n = 6 is m[1][2].
        for (uint32_t n = 0; n < 16; ++n) {
            const GuestResult r = Call(module->Export("RotationCell"),
                                       {PTR32_Address(&g_eventServicesTable), FloatBits(a[0]), FloatBits(a[1]),
                                        FloatBits(a[2]), n});
            ASSERT_TRUE(r.hasFloat);
            // Exact equality, without the tolerance of the operation tests, because both sides
            // expect the same native rotation result.
            EXPECT_EQ(float(r.st0), expected.m[n / 4][n % 4]) << a[0] << " " << a[1] << " " << a[2] << " cell " << n;
        }
    }
}

TEST(GuestFaultsDeathTest, AJumpOutsideTheModuleIsAFault) {
    // The target goes straight to GUEST_Call, so this covers the entry address itself and not a
    // jump made by running level code.
    EXPECT_EXIT(GUEST_Call(0x12345678u, nullptr, 0), testing::ExitedWithCode(3),
                "Level code jumped to 0x12345678, outside its module");
}

}  // namespace
