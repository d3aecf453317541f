// The interpreter against the host: the same C operations compiled for the
// guest (x87 and SSE builds) and for the host give the same answers.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/world/eventcode/module_test_kit.h"

namespace hostops {
#include "tools/eventcode/modules/ops.c"
}  // namespace hostops

namespace {

using moduletest::Call;
using moduletest::FloatBits;
using moduletest::ModuleImage;

struct IntOp {
    const char* name;
    uint32_t (*host)(uint32_t, uint32_t);
};
struct FloatOp {
    const char* name;
    float (*host)(float, float);
};
struct FloatToIntOp {
    const char* name;
    uint32_t (*host)(float, float);
};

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

class GuestOpsTest : public testing::TestWithParam<const char*> {};

TEST_P(GuestOpsTest, IntegerOperationsMatchTheHost) {
    const std::unique_ptr<ModuleImage> module = ModuleImage::Relocated(GetParam());
    for (const IntOp& op : kIntOps) {
        const uint32_t address = module->Export(op.name);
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
            const GuestResult r = Call(address, {FloatBits(in[0]), FloatBits(in[1])});
            ASSERT_TRUE(r.hasFloat) << op.name;
            const float expected = op.host(in[0], in[1]);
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

INSTANTIATE_TEST_SUITE_P(Builds, GuestOpsTest, testing::Values("ops_x87", "ops_sse"));

}  // namespace

namespace {

// Faults of level code end the game with a message naming the place.
TEST(GuestFaultsDeathTest, FaultsEndTheGameNamingTheirPlace) {
    const struct {
        const char* what;
        const char* function;
        std::vector<uint32_t> arguments;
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
        EXPECT_EXIT(
            {
                auto module = ModuleImage::Relocated("probes");
                GUEST_Call(module->Export(c.function), c.arguments.data(), int(c.arguments.size()));
            },
            testing::ExitedWithCode(3), c.message);
    }
}

TEST(GuestFaultsDeathTest, AJumpOutsideTheModuleIsAFault) {
    EXPECT_EXIT(GUEST_Call(0x12345678u, nullptr, 0), testing::ExitedWithCode(3),
                "Level code jumped to 0x12345678, outside its module");
}

}  // namespace
