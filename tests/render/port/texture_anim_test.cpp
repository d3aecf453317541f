// Texture animation: scrolled floats and flipped slot bits, by the clocks.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "render/port/texture_anim.h"
#include "world/game_tracker.h"

namespace {

// Each row starts from a fresh list of one entry. The rows with 0 steps must still give a finite
// number, so the offset may not be divided by a step count of 0. At 6 s and rate 0.25 the product
// is 1.5, which leaves 0.5; offset 1 of 4 steps adds 0.25 and gives 0.75. A negative product keeps
// its sign: -0.25 stays -0.25 and is not lifted to 0.75.
TEST(TextureScroll, EntriesWriteTheFractionOfTimeTimesRatePlusTheirStep) {
    struct Case {
        const char* what;
        float rate;
        int32_t steps, offset;
        float time;
        float expected;
    };
    const Case cases[] = {
        {"a quarter turn a second for 6 s", 0.25f, 0, 0, 6.0f, 0.5f},
        {"with step 1 of 4", 0.25f, 4, 1, 6.0f, 0.75f},
        {"whole turns leave 0", 0.5f, 0, 0, 4.0f, 0.0f},
        {"backwards keeps the sign of the product", -0.25f, 0, 0, 1.0f, -0.25f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // -9 is no row's expected value, so an entry that writes nothing fails here.
        float target = -9.0f;
        TextureScrollList list{1, {nullptr, c.rate, c.steps, c.offset, &target}};
        GFX_ScrollTextures(&list, c.time);
        EXPECT_FLOAT_EQ(target, c.expected);
    }
}

TEST(TextureScroll, TheCountBoundsTheChain) {
    float targets[3] = {-1.0f, -1.0f, -1.0f};
    TextureScrollEntry third{nullptr, 0.25f, 0, 0, &targets[2]};
    TextureScrollEntry second{&third, 0.25f, 0, 0, &targets[1]};
    // The first entry sits inside the list itself and the others hang off its next pointer. The
    // count says 2 although a third entry is linked, so a walk that went on to the null pointer
    // would change targets[2].
    TextureScrollList list{2, {&second, 0.25f, 0, 0, &targets[0]}};
    GFX_ScrollTextures(&list, 1.0f);
    EXPECT_EQ(targets[0], 0.25f);
    EXPECT_EQ(targets[1], 0.25f);
    EXPECT_EQ(targets[2], -1.0f);  // past the count
    // With a count of 0 even the entry inside the list is left alone.
    list.count = 0;
    targets[0] = -1.0f;
    GFX_ScrollTextures(&list, 1.0f);
    EXPECT_EQ(targets[0], -1.0f);
    GFX_ScrollTextures(nullptr, 1.0f);  // no list: nothing
}

// A frame list of one entry over the frames, flipping the targets.
struct FlipList {
    std::vector<uint32_t> frameWords;  // count, then the words
    std::vector<uint32_t> list;        // count, entry, target pointers

    // Packs the list as words: the entry count 1, then the address of the frame words, rate,
    // phase, target count and target addresses. Addresses are cut to 32 bits, so the frames and
    // targets must lie below 4 GB.
    FlipList(std::vector<uint32_t> frames, float rate, float phase, std::vector<uint32_t*> targets) {
        frameWords.push_back(uint32_t(frames.size()));
        frameWords.insert(frameWords.end(), frames.begin(), frames.end());
        list.push_back(1);
        // The frame words are complete by now; adding to them later could move the storage and
        // leave this address stale.
        list.push_back(uint32_t(reinterpret_cast<uintptr_t>(frameWords.data())));
        uint32_t bits;
        // Copies the float's bits, where a plain conversion would store 8.0 as the integer 8.
        memcpy(&bits, &rate, 4);
        list.push_back(bits);
        memcpy(&bits, &phase, 4);
        list.push_back(bits);
        list.push_back(uint32_t(targets.size()));
        for (uint32_t* t : targets) list.push_back(uint32_t(reinterpret_cast<uintptr_t>(t)));
    }
    // The pointer borrows this object's storage and is good while the FlipList lives and its list
    // does not grow.
    TextureFrameList* Get() { return reinterpret_cast<TextureFrameList*>(list.data()); }
};

TEST(TextureFlip, TheFrameFollowsTheClockAndThePhase) {
    // Frames name slots 10, 11, 12 and 13 (with high bits that never land).
    const std::vector<uint32_t> frames = {0xF800 | 10, 0xF800 | 11, 0xF800 | 12, 0xF800 | 13};
    struct Case {
        const char* what;
        float rate, phase;
        uint32_t clock;
        uint32_t slot;
    };
    // 4 frames at 8 a second: a cycle of half a second, 61440 units.
    const Case cases[] = {
        {"start", 8.0f, 0.0f, 0, 10},
        {"a quarter second is half the cycle", 8.0f, 0.0f, 30720, 12},
        {"one frame on", 8.0f, 0.0f, 15360, 11},
        {"the last frame", 8.0f, 0.0f, 61439, 13},
        {"the cycle wraps", 8.0f, 0.0f, 61440 + 15360, 11},
        {"a phase of a half starts at frame 2", 8.0f, 0.5f, 0, 12},
        {"and wraps past the end", 8.0f, 0.5f, 30720, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Blend mode, class and the other word bits survive.
        uint32_t word = 0x8003E000u | 5;
        // The word starts on slot 5, which no frame names, so a flip that did not happen shows.
        // Bits 11 and 12 start clear, so the frames' high bits would show there if they landed.
        FlipList list(frames, c.rate, c.phase, {&word});
        GFX_FlipTextureFrames(list.Get(), c.clock);
        EXPECT_EQ(word, 0x8003E000u | c.slot);
    }
}

TEST(TextureFlip, EntriesWithoutACycleAreLeftAlone) {
    struct Case {
        const char* what;
        std::vector<uint32_t> frames;
        float rate;
    };
    const Case cases[] = {
        {"rate 0", {1, 2}, 0.0f},
        {"no frames", {}, 8.0f},
        // 2 / 300000 s is under one clock unit: there is no whole cycle.
        {"a cycle under one clock unit", {1, 2}, 300000.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Slot bits of all ones differ from frames 1 and 2, so any flip would be seen.
        uint32_t word = 0x7FF;
        FlipList list(c.frames, c.rate, 0.0f, {&word});
        GFX_FlipTextureFrames(list.Get(), 12345);
        EXPECT_EQ(word, 0x7FFu);
    }
}

TEST(TextureFlip, EveryTargetOfAnEntryFlipsAndTheNextEntryFollowsItsTargets) {
    // Two entries back to back: the second starts after the first's targets.
    uint32_t a = 0, b = 0, c = 0;
    // One frame makes a cycle whose frame is 0 at any clock, so the test rests on the layout
    // alone.
    FlipList first({7}, 1.0f, 0.0f, {&a, &b});
    FlipList second({9}, 1.0f, 0.0f, {&c});
    std::vector<uint32_t> both = first.list;
    both[0] = 2;
    // Drops the second list's own count and joins its entry straight after the first's two target
    // addresses. The copied words still point into first and second, which must outlive the call.
    both.insert(both.end(), second.list.begin() + 1, second.list.end());
    GFX_FlipTextureFrames(reinterpret_cast<TextureFrameList*>(both.data()), 100);
    EXPECT_EQ(a, 7u);
    EXPECT_EQ(b, 7u);
    EXPECT_EQ(c, 9u);
}

TEST(TextureAnimation, RunsOnTheTrackersClock) {
    // The clock is shared by the whole program, so it is put back at the end.
    const uint32_t saved = g_gameTracker.timeTicks;
    g_gameTracker.timeTicks = 122880 * 6;  // 6 s
    float target = 0.0f;
    TextureScrollList scroll{1, {nullptr, 0.25f, 0, 0, &target}};
    uint32_t word = 0;
    FlipList flips({0xF800 | 10, 11, 12, 13}, 8.0f, 0.0f, {&word});
    GFX_AnimateTextures(&scroll, flips.Get());
    EXPECT_FLOAT_EQ(target, 0.5f);
    EXPECT_EQ(word, 10u);  // 6 s is twelve whole cycles
    // A missing frame list is accepted beside a scroll list.
    GFX_AnimateTextures(&scroll, nullptr);
    g_gameTracker.timeTicks = saved;
}

}  // namespace
