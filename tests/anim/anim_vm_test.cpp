// The anim-graph expression machine: its instructions, jumps and skipped
// words, values left behind, and the faults that reset it.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>

#include "anim/anim_natives.h"
#include "anim/anim_vm.h"
#include "core/util/random.h"
#include "tests/anim/anim_test_kit.h"

namespace {

using namespace animtest;

// Copies the bit pattern instead of converting the value, so results compare exactly and a NaN,
// which never equals itself as a float, can be compared too: Bits(1.0f) is 0x3F800000.
uint32_t Bits(float f) {
    uint32_t w;
    memcpy(&w, &f, 4);
    return w;
}

// A program of the assembler in memory.
struct LoadedProgram {
    // The record points at this object's own entries array and code buffer, so a LoadedProgram has
    // to stay where it was built. A copy's record would still point into the source object, which
    // is why the fixture holds programs by unique_ptr.
    std::vector<uint32_t> code;
    Ptr32<uint32_t> entries[3];
    AnimProgram record{};

    explicit LoadedProgram(const AnimProgramImage& image) : code(image.code) {
        // The image gives entries as word offsets; the record wants pointers into the code.
        for (int e = 0; e < 3; ++e) entries[e] = code.data() + image.entries[e];
        record.entries = entries;
        record.code = code.data();
        record.codeWords = uint32_t(code.size());
    }
};

class AnimVmTest : public AnimWorldTest {
public:
    AnimVmTest() {
        // The object's name matters: the fault test looks for "puppet" in each warning.
        kit.objects = {Animated("puppet", 5, 2, {Still(2, 10, 10)}, {{{0}}})};
        Start();
        vm = Section().GetExpressionVM();
    }
    // Runs entry 0 of a program on a new machine (or on the one there is);
    // the values it leaves lie above where its frame began.
    void Run(const std::string& text, bool fresh = true) {
        // The pointer is cleared after the delete so that the section does not hand out the
        // deleted machine again.
        if (fresh) {
            delete Section().vm;
            Section().vm = nullptr;
            vm = Section().GetExpressionVM();
        }
        programs.emplace_back(std::make_unique<LoadedProgram>(Program("@enter " + text)));
        // Taken before the call, because afterwards Base() is back at the caller's value while
        // Top() counts what the finished frame left.
        frameBase = vm->Base() + vm->Top();
        vm->Call(&programs.back()->record, 0);
    }
    // A frame's first value lies one slot above its base. With two values left behind, frameBase
    // is 2, and a program that pushes one value leaves it in slot 2 + 1 = 3.
    uint32_t TopWord() const { return vm->Slot(frameBase + vm->Top()); }
    float TopFloat() const {
        float f;
        const uint32_t w = TopWord();
        memcpy(&f, &w, 4);
        return f;
    }
    // Runs and answers the warning it printed.
    std::string RunFaulting(const std::string& text, bool fresh) {
        testing::internal::CaptureStderr();
        Run(text, fresh);
        return testing::internal::GetCapturedStderr();
    }
    void ExpectReset() const {
        EXPECT_EQ(vm->Top(), 0);
        EXPECT_EQ(vm->Base(), 0);
        EXPECT_EQ(vm->FrameCount(), 0);
    }

    AnimExpressionVM* vm = nullptr;
    int32_t frameBase = 0;
    std::vector<std::unique_ptr<LoadedProgram>> programs;
};

TEST_F(AnimVmTest, InstructionsComputeWhatTheyMean) {
    // Dividing by zero gives the largest float with the dividend's sign, or 0 for 0 / 0. A
    // comparison overwrites only the low byte of its first operand's slot: 2.0 is 0x40000000, so a
    // true result reads 0x40000001.
    const struct {
        const char* program;
        uint32_t top;
    } cases[] = {
        {"push 5.0 push 0.0 div", Bits(FLT_MAX)},
        {"push -5.0 push 0.0 div", Bits(-FLT_MAX)},
        {"push 0.0 push 0.0 div", Bits(0.0f)},
        {"push 7.0 push 2.0 div", Bits(3.5f)},
        {"push 1.5 push 2.0 mul push 1.0 sub push 0.25 add", Bits(2.25f)},
        {"push 1.5 neg", Bits(-1.5f)},
        {"push 3 itof", Bits(3.0f)},
        {"push -2.7 ftoi", uint32_t(-2)},
        {"push 1.0 push nan lt", 0x3F800000u},  // false into the low byte; the rest of a's slot stays
        {"push nan push nan eq", Bits(NAN) & 0xFFFFFF00u},
        {"push 2.0 push 3.0 lt", 0x40000001u},
        {"push 3.0 push 3.0 le", 0x40400001u},
        {"push true push false and", 0u},
        {"push true push false or", 1u},
        {"push false not", 1u},
        {"push 9 pop push 4", 4u},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program);
        Run(std::string(c.program) + " return");
        EXPECT_EQ(vm->FrameCount(), 0);
        EXPECT_EQ(TopWord(), c.top);
    }
}

TEST_F(AnimVmTest, WordsOfOtherOpcodesAreSkippedAndReturnEndsTheRun) {
    // The top byte of a word is its opcode. These four leave no value and do not stop the run, so
    // only the 4 remains.
    Run("word 0x00000001 word 0x7C000000 word 0x05000000 word 0x7A000000 push 4 return");
    EXPECT_EQ(vm->Top(), 1);
    EXPECT_EQ(TopWord(), 4u);
    // Opcode 0x7B ends the run as a return does, so the second push is never reached.
    Run("push 1 word 0x7B000000 push 2 return");
    EXPECT_EQ(vm->Top(), 1);
    EXPECT_EQ(TopWord(), 1u);
}

TEST_F(AnimVmTest, JumpsCountWordsFromTheWordAfterThem) {
    // An operand of 0xFFFFFE lands on the word before the jump.
    Run("push 5 jump forward return forward: word 0x63FFFFFE push 6 return");
    EXPECT_EQ(vm->Top(), 1);
    EXPECT_EQ(TopWord(), 5u);
    Run("push 1.0 push 2.0 lt jumpf no push 10 return no: push 20 return");
    EXPECT_EQ(TopWord(), 10u);
    // The false result of 3.0 < 2.0 leaves 0x40400000 in the slot, which is not zero as a whole
    // word. The jump is still taken, so jumpf must judge by the low byte alone.
    Run("push 3.0 push 2.0 lt jumpf no push 10 return no: push 20 return");
    EXPECT_EQ(TopWord(), 20u);
}

TEST_F(AnimVmTest, ValuesLeftBehindRaiseTheNextCallsBase) {
    Run("push 1 push 2 return");
    EXPECT_EQ(vm->Top(), 2);
    Run("push 7 return", false);  // its frame began above the two left behind
    EXPECT_EQ(vm->Base(), 0);
    EXPECT_EQ(vm->Top(), 1);
    EXPECT_EQ(vm->Slot(3), 7u);
    EXPECT_EQ(vm->Slot(1), 1u);
}

TEST_F(AnimVmTest, FaultsWarnAndResetTheMachine) {
    std::string fill;
    for (int i = 0; i < 100; ++i) fill += "push 1 ";
    // A non-empty first program runs beforehand on the same machine: its 100 leftovers leave room
    // for 28 more, so another 100 overflow although they would fit alone. For calls, the table is
    // pushed before the native's index.
    const struct {
        std::string first, program;
        const char* warning;
    } cases[] = {
        {"", fill + fill + "return", "needs more than 128 value slots"},
        {fill + "return", fill + "return", "needs more than 128 value slots"},  // the leftovers overflow
        {"", "push 1 word 0x63000010 return", "jumps outside its code"},
        {"", "push 0 push 57 call return", "calls native 57 of table 0, which does not exist"},
        {"", "push 1 push 0 call return", "calls native 0 of table 1, which does not exist"},
        {"", "pop return", "pops more values than its frame holds"},
        {"", "push 1 add return", "pops more values than its frame holds"},
        {"", "@update @exit return @enter push 1", "runs outside its code"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program.substr(0, 40));
        if (!c.first.empty()) Run(c.first);
        // The machine is renewed only when there was no first program; otherwise the leftovers
        // that cause the fault would be lost.
        const std::string warning = RunFaulting(c.program, c.first.empty());
        EXPECT_NE(warning.find(c.warning), std::string::npos) << warning;
        EXPECT_NE(warning.find("puppet"), std::string::npos);
        ExpectReset();
        Run("push 3 return", false);  // and it runs again
        EXPECT_EQ(vm->Top(), 1);
        EXPECT_EQ(TopWord(), 3u);
    }
}

// A holder whose play enters the section's state again: each level nests a
// frame more.
class Reentering : public AnimRequestListStack {
public:
    // Nothing here ends the recursion. It stops when the machine refuses another frame.
    void Play(AnimSection* section) override {
        ++plays;
        section->ChangeState(0x20000, 0);
    }
    int plays = 0;
};

class NestingTest : public AnimWorldTest {};

TEST_F(NestingTest, MoreThanSixteenNestedFramesAreRefused) {
    ObjectDesc o = Animated("nest", 6, 2, {Still(2, 10, 10)}, {{{0}}});
    o.programs = {Program("@enter native 18 native 19 return")};
    kit.objects = {o};
    Start();
    Reentering* holder = new Reentering;
    AnimSection& section = Section();
    section.GetExpressionVM()->Natives()->SetHolder(holder);
    testing::internal::CaptureStderr();
    // This call opens frame 1, and each play asks for the next one. The sixteenth play asks for
    // frame 17, which is refused, so the count stops at 16 and the reset leaves no frames.
    section.ChangeState(0x20000, 0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("nests more than 16 frames"), std::string::npos);
    EXPECT_EQ(holder->plays, 16);
    EXPECT_EQ(section.vm->FrameCount(), 0);
}

TEST_F(AnimVmTest, RandomCodeRunsInsideItsProgram) {
    RandomGenerator random;
    // A fixed seed makes each run build the same programs, so a failure can be repeated.
    random.Seed(99);
    const uint8_t opcodes[] = {0, 1, 2, 71, 72, 73, 74, 75, 76, 77, 78, 80, 81, 82, 90, 92, 99, 100, 101, 123, 200};
    testing::internal::CaptureStderr();
    for (int round = 0; round < 300; ++round) {
        AnimProgramImage image;
        const uint32_t words = 1 + random.Next() % 24;
        for (uint32_t w = 0; w < words; ++w) {
            // Jumps go forward only: the machine has no step limit, so a loop
            // in a program runs until the program ends it.
            const uint32_t op = opcodes[random.Next() % sizeof opcodes];
            // The mask keeps operands between 0 and 31, so the sign bit of a jump's 24-bit operand
            // is never set.
            image.code.push_back(op << 24 | (random.Next() & 0x1F));
        }
        for (uint32_t& e : image.entries) e = random.Next() % words;
        programs.emplace_back(std::make_unique<LoadedProgram>(image));
        // The same machine serves all rounds, so values left by one call raise the base of the
        // next until a fault resets it.
        for (int entry = 0; entry < 3; ++entry) vm->Call(&programs.back()->record, entry);
        // The sum is the index of the highest slot in use, so it may reach the last slot but not
        // the slot count.
        EXPECT_LE(vm->Base() + vm->Top(), kAnimVmSlots - 1);
    }
    testing::internal::GetCapturedStderr();
}

}  // namespace
