// The animation registry, its resource resolver, and what loading does with
// damaged animation blocks and anim-graph programs.
#include <gtest/gtest.h>

#include <regex>

#include "anim/anim_decode.h"
#include "core/resources/section_resolver.h"
#include "core/util/random.h"
#include "platform/pc/fatal_error.h"
#include "tests/anim/anim_test_kit.h"

namespace {

using namespace animtest;

// Two segments over four frames of 10 ticks, with only segment 1's x rotation animated: 0, 0.1,
// 0.2 and 0.3 radians. Returning false for the other channels is what leaves them unanimated,
// since one true frame makes Block store the whole channel.
std::vector<uint8_t> SmallBlock() {
    return ANIMKIT_BuildBlock(Block(2, 4, 10, [](int32_t s, int k, int f, float* v) {
        if (s != 1 || k != ANIMCH_ROT_X) return false;
        *v = 0.1f * float(f);
        return true;
    }));
}

// The base empties the registry when a test ends, so the next one can use the same ids again and
// expect rows to be handed out from 0.
class AnimRegistryTest : public AnimTest {};

TEST_F(AnimRegistryTest, ASharedBlockIsLoadedOnceAndFreedWithItsLastUser) {
    void* buffer = ANIM_AcquireAnimBuffer(300, 64);
    ASSERT_NE(buffer, nullptr);
    const int32_t row = ANIM_FindLoadedAnim(300);
    // Null here means the animation is loaded already, not that the call failed: the request still
    // counts as a use, so it needs its own release.
    EXPECT_EQ(ANIM_AcquireAnimBuffer(300, 64), nullptr);
    EXPECT_EQ(ANIM_GetRegistryRow(row)->uses, 2);
    EXPECT_EQ(ANIM_DataSize(static_cast<AnimData*>(buffer)), 64u);
    // The first release takes the uses from 2 to 1 and must leave the buffer in place; the second
    // takes them to 0 and frees it.
    ANIM_ReleaseAnim(row);
    EXPECT_EQ(ANIM_GetRowData(row), buffer);
    ANIM_ReleaseAnim(row);
    EXPECT_EQ(ANIM_GetRowData(row), nullptr);
    EXPECT_EQ(ANIM_FindLoadedAnim(300), -1);
    ANIM_ReleaseAnim(row);  // a row without uses is left alone
    EXPECT_EQ(ANIM_GetRegistryRow(row)->uses, 0);
}

TEST_F(AnimRegistryTest, AReleasedRowBelowTheHintIsTheNextOneTaken) {
    // The count runs on over every registration since the registry was last
    // emptied, which earlier tests of the program may have made.
    const int32_t registeredBefore = ANIM_GetRegistrationCount();
    // Ids 1 to 10 take rows 0 to 9, so id 4 sits in row 3. Starting at 1 keeps id and row apart,
    // so that mixing them up would show.
    for (int32_t id = 1; id <= 10; ++id) ANIM_AcquireAnimBuffer(id, 16);
    const int32_t row3 = ANIM_FindLoadedAnim(4);
    EXPECT_EQ(row3, 3);
    ANIM_ReleaseAnim(row3);
    EXPECT_EQ(ANIM_FindLoadedAnim(4), -1);  // a freed row is not found by its old id
    ANIM_AcquireAnimBuffer(50, 16);
    EXPECT_EQ(ANIM_FindLoadedAnim(50), 3);
    // With row 3 filled again, rows 0 to 9 are all in use and the search has to go on to row 10.
    ANIM_AcquireAnimBuffer(51, 16);
    EXPECT_EQ(ANIM_FindLoadedAnim(51), 10);
    // Ten registrations, then ids 50 and 51, make 12; releasing id 4 takes nothing off the count.
    EXPECT_EQ(ANIM_GetRegistrationCount() - registeredBefore, 12);
}

TEST_F(AnimRegistryTest, TheResolverHandsOutNonZeroHandlesAndZeroForWhatIsNotLoaded) {
    SECTION_InitResolvers();
    SectionResolver* resolver = SECTION_GetResolver(SECTIONTYPE_ANIMATION);
    // Starts as true so that the check below proves Begin wrote it.
    bool loaded = true;
    const uint32_t handle = resolver->Begin(7, 0, 40, &loaded);
    EXPECT_FALSE(loaded);
    // Zero is the answer for "not loaded", so a handle may not be a bare row number: the first row
    // is row 0.
    EXPECT_NE(handle, 0u);
    EXPECT_EQ(resolver->Lookup(7), handle);
    EXPECT_EQ(resolver->Lookup(8), 0u);
    EXPECT_EQ(resolver->GetSize(handle), 40u);
    resolver->Release(handle);
    EXPECT_EQ(resolver->Lookup(7), 0u);
}

TEST_F(AnimRegistryTest, AFullRegistryEndsWithAMessage) {
    // The ids differ, so none shares a row, and the loop's <= asks for one row more than there
    // are. The child process does the filling, which keeps the full registry away from other
    // tests.
    EXPECT_EXIT(
        {
            for (int32_t id = 0; id <= kAnimRegistryRows; ++id) ANIM_AcquireAnimBuffer(id, 4);
        },
        testing::ExitedWithCode(PC_FATAL_EXIT_CODE), "The animation registry is full \\(1024 animations\\)");
}

// Objects whose animation section was damaged after the kit wrote it.
class DamagedDataTest : public AnimWorldTest {
public:
    // The damage is done between building and writing, so it changes section contents while the
    // file itself must still be written without error. The name is noted for Serve, which lists
    // the objects.
    void AddObject(ObjectDesc desc, const std::function<void(ObjectFile&)>& damage) {
        ObjectFile file = OBJFILE_Build(desc);
        damage(file);
        std::vector<uint8_t> bytes;
        std::string error;
        ASSERT_TRUE(file.Write(&bytes, &error)) << error;
        AddFile(WORLDKIT_DataName("PC-W", desc.name), bytes);
        names.push_back({desc.id, desc.name});
    }
    // Call it after the last AddObject and before the first Load: the object list is made from the
    // names gathered so far, and the archive is opened with it.
    void Serve() {
        const std::string text = OBJNAMES_Build(names);
        AddFile("\\ZOVE\\PC-W\\objectlist.txt", std::vector<uint8_t>(text.begin(), text.end()));
        OpenArchive();
    }
    std::vector<std::pair<int32_t, std::string>> names;
};

TEST_F(DamagedDataTest, DamagedBlocksAreRefusedWithAWarningAndTheirObjectsKeepTheBindPose) {
    RandomGenerator random;
    // A fixed seed gives the same damage on each run, so a failing object can be looked at again.
    random.Seed(4711);
    const std::vector<uint8_t> good = SmallBlock();
    constexpr int kObjects = 40;
    for (int32_t i = 0; i < kObjects; ++i) {
        ObjectDesc o = Animated("piece" + std::to_string(i), i + 1, 2, {}, {{{0}}});
        // Each object gets an animation id of its own, 500 + i, so that a registry lookup after
        // the load tells whether this very block was accepted.
        o.animations = {{int16_t(500 + i), good}};
        AddObject(o, [&](ObjectFile& f) {
            std::vector<uint8_t>& data = f.writer.Section(1).data;
            // Every third block is cut to a length from 0 to one byte less than its size. The
            // others get one to four flipped bits, which may hit a harmless value or cancel out,
            // so these blocks may also pass.
            if (i % 3 == 0)
                data.resize(random.Next() % data.size());
            else
                for (uint32_t n = 1 + random.Next() % 4; n > 0; --n)
                    data[random.Next() % data.size()] ^= uint8_t(1u << (random.Next() % 8));
        });
    }
    Serve();
    int refused = 0;
    for (int32_t i = 0; i < kObjects; ++i) {
        SCOPED_TRACE(testing::Message() << "object " << i);
        testing::internal::CaptureStderr();
        ObjectData* data = Load(i + 1);
        const std::string said = testing::internal::GetCapturedStderr();
        ASSERT_NE(data, nullptr);
        const bool warned = said.find("animation " + std::to_string(500 + i) + " is damaged") != std::string::npos;
        // Warning and registry must agree both ways: a refused block has no row under its id, and
        // an accepted one loads without the warning.
        EXPECT_EQ(warned, ANIM_FindLoadedAnim(500 + i) == -1);
        instance = Born(data);
        Build();
        if (warned) {
            ++refused;
            // The object itself still loads; its table entry just leads to no animation.
            EXPECT_EQ(OBJECT_GetAnimEntry(data, 0), nullptr);
            // Segment 1 stands at its bind place, unturned.
            EXPECT_FLOAT_EQ(instance->matrices[1].m[3][1], 10.0f);
            EXPECT_FLOAT_EQ(instance->matrices[1].m[1][1], 1.0f);
        }
        // Accepted blocks go through this too, so flipped values that passed the checks are really
        // used. Poses are evaluated once per frame, and ClearMotionFlags begins the next one;
        // without it the later builds would reuse the first pose.
        for (int frame = 0; frame < 8; ++frame) {
            INSTANCE_UpdateAnimation(instance);
            Section().ClearMotionFlags();
            Build();
        }
        INSTANCE_Remove(instance, 0, 1);
    }
    // 40 / 3 is 13, so at least 14 must be refused, which is as many as were cut (objects 0, 3,
    // ... 39).
    EXPECT_GT(refused, kObjects / 3);
}

TEST_F(DamagedDataTest, DamagedProgramsEndTheLoadWithAMessageNamingTheObject) {
    struct Case {
        const char* what;
        std::function<void(ObjectFile&)> damage;
        const char* message;
    };
    // Overwrites one 4-byte word, counted from the start of the program's code; word 4 is the
    // first of the entry table. A jump counts from the word after it: at word 2, operand 5 leads
    // to word 8 and operand -16 to word -13, both outside the four words of code.
    const auto codeWord = [](ObjectFile& f, uint32_t word, uint32_t value) {
        f.Section().PutWord(f.programCode[0] + 4 * word, value);
    };
    // The code: push 1, pop, return; the entry table follows it.
    const Case cases[] = {
        {"a jump past the end", [&](ObjectFile& f) { codeWord(f, 2, 0x63000005); }, "jumps outside its code"},
        {"a jump before the start", [&](ObjectFile& f) { codeWord(f, 2, 0x63FFFFF0); }, "jumps outside its code"},
        {"a literal cut off", [&](ObjectFile& f) { codeWord(f, 3, 0x02000000); }, "literal past the end"},
        {"no return", [&](ObjectFile& f) { codeWord(f, 3, 0x00000000); }, "runs past the end of its code"},
        {"an entry outside the code", [&](ObjectFile& f) { codeWord(f, 4, f.programCode[0] + 64); },
         "does not begin a word of its program's code"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case builds and loads its object in a child process, so all can use id 1 and the
        // name puppet.
        EXPECT_EXIT(
            {
                ObjectDesc o = Animated("puppet", 1, 2, {Still(2, 4, 10)}, {{{0}}});
                o.programs = {Program("@enter @update @exit push 1 pop return")};
                ASSERT_EQ(o.programs[0].code.size(), 4u);
                AddObject(o, c.damage);
                Serve();
                Load(1);
            },
            testing::ExitedWithCode(PC_FATAL_EXIT_CODE), std::string("Bad data in object puppet: .*") + c.message);
    }
}

// A program is data: one that jumps to itself passes every load check.
// Its state change runs it to the machine's step budget and returns with a
// warning naming the object and the word; the machine runs again after.
TEST_F(DamagedDataTest, AProgramThatNeverReturnsEndsWithAWarningAndTheStateChangeReturns) {
    ObjectDesc o = Animated("puppet", 1, 2, {Still(2, 4, 10)}, {{{0}}});
    o.programs = {Program("@enter spin: jump spin\n@update push 2 pop return\n@exit return")};
    // Nothing is damaged here: the program is well formed and only its behaviour is at fault.
    AddObject(o, [](ObjectFile&) {});
    Serve();
    instance = Born(Load(1));
    ASSERT_NE(instance, nullptr);
    // The second round shows that the reset machine takes a new state change and stops the same
    // loop again.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        testing::internal::CaptureStderr();
        Section().ChangeState(0x20000, 0);
        const std::string said = testing::internal::GetCapturedStderr();
        // The jump at word 0 goes back one word past itself: operand -1.
        const std::regex warning(
            "WARNING: the anim-graph program of puppet \\(state 0x[0-9A-F]+\\) runs more than [0-9]+ words "
            "without returning \\(word 0, 0x63FFFFFF\\); its machine is reset");
        EXPECT_TRUE(std::regex_search(said, warning)) << said;
        // The update entry returns normally, so any output here would mean that the stopped run
        // had left something behind.
        testing::internal::CaptureStderr();
        Section().UpdateState();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    }
}

// Programs with bytes flipped (the code, the entry table, the record with
// its word count) either end the load with a message or run inside their
// code: the child ends with the fatal code or with 0, never with a
// sanitizer's report.
TEST_F(DamagedDataTest, FlippedProgramsAreRefusedOrRunInsideTheirCode) {
    // Literals, a conditional jump and native calls give the flips different kinds of words to
    // hit.
    const AnimProgramImage program = Program(
        "@enter push 1.0 push 2.0 lt jumpf skip push 3 pop skip: native 50 pop return\n"
        "@update push 0 push 55 push 4 push 1 native 55 pop return\n@exit return");
    const uint32_t bytes = 4 * uint32_t(program.code.size()) + 12 + 12;  // code, entry table, record
    RandomGenerator random;
    random.Seed(2024);
    for (int round = 0; round < 12; ++round) {
        // Drawn in the parent, before the child starts. Draws made inside the child would not
        // advance this generator, and each round would repeat the same flips.
        std::vector<std::pair<uint32_t, uint8_t>> flips;
        for (uint32_t n = 1 + random.Next() % 3; n > 0; --n)
            flips.push_back({random.Next() % bytes, uint8_t(1u << (random.Next() % 8))});
        SCOPED_TRACE(testing::Message() << "round " << round);
        // A child killed by a signal fails the WIFEXITED test, so a crash cannot pass as a
        // refusal. The empty pattern accepts any output.
        EXPECT_EXIT(
            {
                ObjectDesc o = Animated("puppet", 1, 2, {Still(2, 4, 10)}, {{{0}}});
                o.programs = {program};
                AddObject(o, [&](ObjectFile& f) {
                    // Offsets count from the start of the code; the entry table and the record
                    // follow it directly, so one range reaches all three.
                    for (auto [at, bit] : flips) f.Section().data[f.programCode[0] + at] ^= bit;
                });
                Serve();
                instance = Born(Load(1));
                Section().ChangeState(0x20000, 0);
                Section().UpdateState();
                Section().ExitState();
                exit(0);
            },
            [](int status) { return WIFEXITED(status) && (WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == PC_FATAL_EXIT_CODE); },
            "");
    }
}

}  // namespace
