// The heroine's blend graph and animation records are outside input: they
// are checked as her object loads, and a bad count, index or address ends
// the load with the loader's message naming the object and the record.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/pc/fatal_error.h"
#include "tests/player/blend/blend_test_kit.h"

namespace {

using namespace blendtest;

uint32_t WordIn(SectionBuilder& b, uint32_t at) {
    uint32_t v;
    memcpy(&v, b.At(at), 4);
    return v;
}

// Where record i of the graph lies in the section being built.
uint32_t RecordOffset(SectionBuilder& b, uint32_t block, uint32_t i) {
    const uint32_t cell = WordIn(b, block + kBlendGraphCellOffset);
    return WordIn(b, WordIn(b, cell) + 4 * i);
}

class BlendCheckTest : public BlendTest {
public:
    // Loads her object without making her controller: the checks come first.
    void Load(const KitBlendGraph& graph, const std::function<void(SectionBuilder&, uint32_t)>& more,
              const std::vector<std::vector<uint8_t>>& records = {}) {
        Make(graph, more, records, false);
    }
    // Runs every check of her data block on the loaded object.
    void Check() {
        const SectionBounds bounds(Tracked(kHeroId)->file, "object", "hero");
        PLAYER_CheckBlendGraph(bounds, block, object->animCount);
        PLAYER_CheckObstacleTable(bounds, block);
        PLAYER_CheckAnimData(bounds, block, object);
    }

    static KitBlendGraph Graph() {
        KitBlendRecord stand = Rec(1, kRowIdle, kBlendPreferred);
        stand.transitions = {To(2), To(-1)};
        stand.shape = true;
        KitBlendRecord walk = Rec(36, kRowWalk);
        walk.turnMode = 15;
        return {stand, std::nullopt, walk};
    }
};

TEST_F(BlendCheckTest, ASoundGraphWithNullEntriesAndEveryRecordPasses) {
    Load(Graph(), [](SectionBuilder& b, uint32_t block) {
        // The kit writes no null entry (it fills an empty one); a file may
        // hold one: the cell is turned to an array whose entry 1 is null.
        const uint32_t cell = WordIn(b, block + kBlendGraphCellOffset);
        const uint32_t array = b.Reserve(12, 4);
        for (uint32_t i : {0u, 2u}) b.Point(array + 4 * i, RecordOffset(b, block, i));
        b.PutWord(cell, array);
        PLAYERKIT_PutCostumeTable(b, block, {{0, 1, 2}, {}, {-1, 3}});
        PLAYERKIT_PutFrameWindows(b, block, 0, {{0, 50, 10}});
        PLAYERKIT_PutFrameWindows(b, block, 3, {});
        ObstacleRecord r{};
        PLAYERKIT_PutObstacleRecords(b, block, {r, r});
    });
    Check();
    const BlendGraph graph = PLAYER_GetBlendGraph(block);
    ASSERT_EQ(graph.count, 3);
    EXPECT_EQ(BLEND_RecordAt(graph, 1), nullptr);
    EXPECT_EQ(BLEND_RecordAt(graph, 2)->set, 36);
    EXPECT_EQ(BLEND_RecordAt(graph, 3), nullptr) << "past the count";
    EXPECT_EQ(BLEND_RecordAt(graph, -1), nullptr);
}

// The controller counts a record's number up to the first null entry: the
// kit fills an empty entry with a record of the fallback set that nothing
// leads to and no search prefers, so the records after it keep their numbers.
TEST_F(BlendCheckTest, TheKitFillsAnEmptyEntryWithARecordNothingChooses) {
    Load(Graph(), nullptr);
    Check();
    const BlendGraph graph = PLAYER_GetBlendGraph(block);
    ASSERT_EQ(graph.count, 3);
    const BlendRecord* filler = BLEND_RecordAt(graph, 1);
    ASSERT_NE(filler, nullptr);
    EXPECT_EQ(filler->set, 0);
    EXPECT_EQ(filler->flags & kBlendPreferred, 0u);
    EXPECT_LT(filler->animation, 0);
    EXPECT_EQ(filler->Transitions()[0].Get(), nullptr);
    EXPECT_EQ(BLEND_RecordAt(graph, 2)->set, 36);
}

TEST_F(BlendCheckTest, BadGraphsEndTheLoadWithAMessageNamingTheObject) {
    struct Case {
        const char* what;
        void (*damage)(SectionBuilder& b, uint32_t block);
        const char* message;
    };
    const Case cases[] = {
        {"a negative count", [](SectionBuilder& b, uint32_t block) { b.PutWord(block + 128, uint32_t(-1)); },
         "blend graph has a negative record count"},
        {"a count past the array", [](SectionBuilder& b, uint32_t block) { b.PutWord(block + 128, 1u << 20); },
         "blend graph lies outside the file's sections"},
        {"a set above 36",
         [](SectionBuilder& b, uint32_t block) { b.PutWord(RecordOffset(b, block, 0) + 4, 37); },
         "blend record has a set outside 0 to 36"},
        {"a negative set",
         [](SectionBuilder& b, uint32_t block) { b.PutWord(RecordOffset(b, block, 2) + 4, uint32_t(-1)); },
         "blend record has a set outside 0 to 36"},
        {"turn mode 16",
         [](SectionBuilder& b, uint32_t block) { b.PutWord(RecordOffset(b, block, 2) + 0x14, 16); },
         "blend record has a turn mode outside 0 to 15"},
        {"an animation entry past the table",
         [](SectionBuilder& b, uint32_t block) { b.PutHalf(RecordOffset(b, block, 0) + 8, 4); },
         "blend record names an animation entry beyond the table"},
        {"a target past the count",
         [](SectionBuilder& b, uint32_t block) {
             const uint32_t t = WordIn(b, RecordOffset(b, block, 0) + uint32_t(sizeof(BlendRecord)));
             b.PutHalf(t, 3);
         },
         "blend transition names a record beyond the graph's count"},
        {"a transition list without its end",
         [](SectionBuilder& b, uint32_t block) {
             // The walk's list ends the graph: fill it and all after it.
             const uint32_t list = RecordOffset(b, block, 2) + uint32_t(sizeof(BlendRecord));
             memset(b.At(list), 0x11, b.Size() - list);
         },
         "blend transition"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EXIT(
            {
                Load(Graph(), c.damage);
                Check();
            },
            testing::ExitedWithCode(PC_FATAL_EXIT_CODE), std::string("Bad data in object hero: ") + c.message);
    }
}

TEST_F(BlendCheckTest, BadAnimationRecordsEndTheLoadToo) {
    struct Case {
        const char* what;
        void (*damage)(SectionBuilder& b, uint32_t block);
        const char* message;
    };
    const Case cases[] = {
        {"a negative idle count", [](SectionBuilder& b, uint32_t block) { b.PutWord(block + kTuningIdleCount.offset, uint32_t(-2)); },
         "idle variations have a negative count"},
        {"an idle table past the file", [](SectionBuilder& b, uint32_t block) {
             PLAYERKIT_PutIdleVariations(b, block, 0, {KitIdleVariation{}}, -1);
             b.PutWord(block + kTuningIdleCount.offset, 1u << 20);
         },
         "idle variations lies outside the file's sections"},
        {"a negative obstacle count",
         [](SectionBuilder& b, uint32_t block) { b.PutWord(block + kTuningObstacleCount.offset, uint32_t(-1)); },
         "obstacle records have a negative count"},
        {"obstacle addresses past the file",
         [](SectionBuilder& b, uint32_t block) {
             PLAYERKIT_PutObstacleRecords(b, block, {ObstacleRecord{}});
             b.PutWord(block + kTuningObstacleCount.offset, 1u << 20);
         },
         "obstacle records lies outside the file's sections"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EXIT(
            {
                Load(Graph(), c.damage);
                Check();
            },
            testing::ExitedWithCode(PC_FATAL_EXIT_CODE), std::string("Bad data in object hero: ") + c.message);
    }
}

TEST_F(BlendCheckTest, AnObjectEventEntryShorterThanTwoWordsIsRefused) {
    // The loader takes a one-word record; an event entry needs its id word.
    EXPECT_EXIT(
        {
            Load({}, nullptr, {{0x00, 0x10, 0, 0}});
            Check();
        },
        testing::ExitedWithCode(PC_FATAL_EXIT_CODE),
        "Bad data in object hero: object-event table holds an entry shorter than two words");
}

}  // namespace
