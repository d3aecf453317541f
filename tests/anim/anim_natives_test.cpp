// The natives of table 0 as programs call them: playing and testing rows,
// recording request lists, the player's words, chances.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <list>

#include "anim/anim_natives.h"
#include "anim/anim_vm.h"
#include "player/player.h"
#include "tests/player/player_machine_stub.h"
#include "tests/anim/anim_test_kit.h"

namespace {

using namespace animtest;

// A holder that keeps what it was asked to play.
class Keeper : public AnimRequestListStack {
public:
    void Play(AnimSection*) override { ++plays; }
    int plays = 0;
};

class NativesTest : public AnimWorldTest {
public:
    NativesTest() {
        AnimEntryDesc walk{{0}};
        AnimEntryDesc pair{{0, 0}};
        kit.objects = {Animated("heroine", 7, 2, {Still(2, 10, 10)}, {walk, pair})};
        Start();
        Section().ChangeState(0x10002, 0);  // a state with nothing to do, for a machine
        Section().ExitState();
        vm = Section().GetExpressionVM();
        gPlayer = &player;
        g_playerTuning = &tuning;
        g_gameTracker.playerInstance = instance;
    }
    ~NativesTest() override {
        gPlayer = nullptr;
        g_playerStateMachine = nullptr;
        g_playerTuning = nullptr;
        g_gameTracker.playerInstance = nullptr;
    }

    // Runs a program and answers its last value (0 when it left none).
    uint32_t Value(const std::string& text) {
        delete Section().vm;
        Section().vm = nullptr;
        vm = Section().GetExpressionVM();
        if (holder) vm->Natives()->SetHolder(holder);
        vm->Natives()->angle = angle;
        holder = nullptr;
        images.push_back(Program("@enter " + text + " return"));
        const AnimProgramImage& image = images.back();
        code.push_back(image.code);
        entries.push_back({});
        for (int e = 0; e < 3; ++e) entries.back()[size_t(e)] = code.back().data() + image.entries[e];
        records.push_back(AnimProgram{});
        AnimProgram& record = records.back();
        record.entries = entries.back().data();
        record.code = code.back().data();
        record.codeWords = uint32_t(code.back().size());
        vm->Call(&record, 0);
        return vm->Top() > 0 ? vm->Slot(vm->Base() + vm->Top()) : 0;
    }
    bool Bool(const std::string& text) { return (Value(text) & 0xFF) != 0; }
    float Float(const std::string& text) {
        const uint32_t w = Value(text);
        float f;
        memcpy(&f, &w, 4);
        return f;
    }

    AnimExpressionVM* vm = nullptr;
    AnimRequestListStack* holder = nullptr;
    float angle = 0.0f;  // the player's angle for the next machine
    PlayerData player{};
    PlayerMachineStub machine;
    PlayerObjectTuning tuning{};
    std::list<AnimProgramImage> images;
    std::list<std::vector<uint32_t>> code;
    std::list<std::array<Ptr32<uint32_t>, 3>> entries;
    std::list<AnimProgram> records;
};

TEST_F(NativesTest, ChancesFollowTheirCountAndRange) {
    const struct {
        int32_t range, count;
        int expectTrue;  // of 64 draws: all, none, or some
    } cases[] = {{4, 4, 64}, {4, 0, 0}, {4, 9, 64}, {0, 1, 64}, {-3, 0, 0}};
    for (const auto& c : cases) {
        int yes = 0;
        for (int i = 0; i < 64; ++i)
            yes += Bool("push " + std::to_string(c.range) + " push " + std::to_string(c.count) + " native 55");
        EXPECT_EQ(yes, c.expectTrue) << "range " << c.range << " count " << c.count;
    }
    int yes = 0;
    for (int i = 0; i < 400; ++i) yes += Bool("push 4 push 1 native 55");
    EXPECT_GT(yes, 50);
    EXPECT_LT(yes, 150);
}

TEST_F(NativesTest, PlayingTestsTheRowAndTheTime) {
    Section().PlayAnimEntry(OBJECT_GetAnimTableRow(object, 0), 0);
    Section().AdvanceBy(30.0f);  // 0.3 in hundreds of ticks
    Section().animId = 0;
    const struct {
        const char* args;
        bool playing;
    } cases[] = {
        {"push -1 push -1.0 push -1.0 push 0", true},  // any row, any time
        {"push 0 push -1.0 push -1.0 push 0", true},
        {"push 1 push -1.0 push -1.0 push 0", false},  // row 1 has two layers
        {"push 0 push 0.2 push 0.4 push 0", true},
        {"push 0 push 0.4 push -1.0 push 0", false},
        {"push 0 push -1.0 push 0.25 push 0", false},
        {"push 0 push -1.0 push -1.0 push 1", false},  // the mirror request matches the mirror flag
    };
    for (const auto& c : cases) EXPECT_EQ(Bool(std::string(c.args) + " native 1"), c.playing) << c.args;
}

TEST_F(NativesTest, ThePlayNativeSubmitsOrRecords) {
    // Row 0, flags: mode 2, wrap (bit 2), mirror differing (bit 3), remap (bit 7).
    Value("push 0 push 142 push 2.0 push 1.9 native 0");
    const AnimRequest& submitted = Section().requests[(Section().requestWrite + kAnimRequestRing - 1) % kAnimRequestRing];
    EXPECT_EQ(submitted.entry, 0);
    EXPECT_EQ(submitted.flags, 2 | kRequestWrapStart | kRequestMirror | kRequestRemap);
    EXPECT_EQ(submitted.startFrame, 2);
    EXPECT_EQ(submitted.blendFrames, 1);

    // While recording, requests go to the current list and the section is untouched.
    Keeper* keeper = new Keeper;
    holder = keeper;
    const int32_t write = Section().requestWrite;
    Value("native 18 native 20 push 1 push 0 push 0.0 push 0.0 native 0 native 21 native 20 native 21 native 19");
    EXPECT_EQ(Section().requestWrite, write);
    ASSERT_EQ(keeper->Count(), 2);
    ASSERT_NE(keeper->At(0), nullptr);
    EXPECT_EQ(keeper->At(0)->count, 1);
    EXPECT_EQ(keeper->At(0)->requests[0].entry, 1);
    EXPECT_EQ(keeper->At(1)->count, 0);
    EXPECT_EQ(keeper->plays, 1);
    EXPECT_EQ(vm->Natives()->recording, 0);

    // Without a current list the holder gets a null list; replaceTop frees the top first.
    vm->Natives()->recording = 1;
    vm->Natives()->replaceTop = 1;
    ANIM_GetNative(0, 21)(vm);
    EXPECT_EQ(keeper->Count(), 2);
    EXPECT_EQ(keeper->Top(), nullptr);
    EXPECT_EQ(Value("native 17"), uint32_t(0));  // Value made a new machine, without a holder
}

TEST_F(NativesTest, PlayerWordsAreReadAsTheyAre) {
    player.jumpKind = 19;
    player.animQueryB = 1234;
    player.speedNow = 2.0f;
    player.speedLimit = 3.0f;
    player.referenceHeight = 50.0f;
    player.animCounter = 0;
    instance->position.z = 20.0f;
    instance->velocity.y = -4.5f;
    tuning.flags = 1u << 21;
    tuning.mode = 5;
    // The state on top: flag byte 1, words 0 and 77, base number 21.
    machine.SetBase(21);
    machine.base.graphFlags = 1;
    machine.base.graphWords[0] = 0;
    machine.base.graphWords[1] = 77;
    angle = 3.14159265f;
    EXPECT_TRUE(Bool("native 26"));   // kind 19
    EXPECT_FALSE(Bool("native 22"));  // kind 1
    EXPECT_EQ(Value("native 7"), 1234u);
    EXPECT_TRUE(Bool("native 12"));
    EXPECT_FLOAT_EQ(Float("native 13"), 30.0f);
    EXPECT_FLOAT_EQ(Float("native 14"), -4.5f);
    EXPECT_TRUE(Bool("push 3 native 4"));   // bit 24 - 3
    EXPECT_FALSE(Bool("push 10 native 4"));  // above 9
    EXPECT_TRUE(Bool("native 5"));
    EXPECT_EQ(Value("native 10"), 77u);  // mode 5: the state record's second word
    EXPECT_TRUE(Bool("native 9"));
    EXPECT_TRUE(Bool("native 39"));
    EXPECT_FALSE(Bool("native 50"));
    EXPECT_NEAR(Float("native 49"), 0.5f, 1e-6f);
    Value("native 2");
    EXPECT_EQ(player.transitionLatch, 1);
    Value("native 3");
    EXPECT_EQ(player.transitionLatch, 0);
    EXPECT_EQ(Value("push 9 push 9 push 9 push 9 push 5 native 56"), 9u);  // four of the five gone
}

}  // namespace
