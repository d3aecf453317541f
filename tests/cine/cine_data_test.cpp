// Cinematic blocks the kit writes, read into CineData: every track kind,
// the list by name, and bad blocks.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "cine/cine_data.h"
#include "cine/cine_events.h"
#include "cine/cinematics.h"
#include "platform/pc/fatal_error.h"
#include "tests/cine/cine_test_kit.h"
#include "tools/cine/cine_writer.h"

namespace {

using cinetest::CineTest;

// Checks the loader against blocks built in memory. Each test fills a CineKitBlock, has the kit
// turn it into bytes, and hands those to the loader, so a change to the block layout has to be
// made in the writer and the reader together. Blocks that should load are inspected through the
// returned CineData. Blocks that should be fatal go through FatalText, whose returned message is
// compared instead.
class CineDataTest : public CineTest {};

// A block with one track of each kind reads back key for key.
TEST_F(CineDataTest, EveryTrackKindReadsBack) {
    CineKitBlock block;
    block.name = "hall";
    block.triggerNumber = 7;
    block.length = 3.5f;
    // Each key is a time followed by its events; the second key holds two, and the checks below
    // rely on their order being kept.
    block.tracks.push_back(CINEKIT_EventTrack({{0.0f, {CINEKIT_DebugText("hello", 12)}},
                                               {1.5f, {CINEKIT_Hide(true), CINEKIT_Sound2D(42)}}}));
    CineKitTrack fov;
    fov.kind = 2;
    // Scalar keys are written as value, slope, time: the second has value 2, slope -0.25 and time
    // 2.
    fov.scalarKeys = {{1.0f, 0.5f, 0.0f}, {2.0f, -0.25f, 2.0f}};
    block.tracks.push_back(fov);
    // The second argument overrides the track kind, so the same key layout reads back as
    // CINETRACK_EVENTS3.
    block.tracks.push_back(CINEKIT_EventTrack({{0.5f, {CINEKIT_CameraSelect(3)}}}, 3));
    CineKitTrack entity = CINEKIT_EntityTrack(55, {{0, 0, 0}, {10, 20, 30}}, {0.0f, 2.0f});
    entity.label = "crate";
    entity.targetTrack = 1;
    // Only the second flag is set, so the flags[0] check below shows that neighbouring flags stay
    // separate.
    entity.flags[1] = 1;
    entity.bindingType = 9;
    // These events belong to position key 1 and so take its time, 2.0.
    entity.positionKeys[1].events = {CINEKIT_Floor(true)};
    entity.scalarKeys = {{0.25f, 0.0f, 1.0f}};
    entity.scaleKeys = {{{2, 2, 2}, {2, 2, 2}, 0.0f, {}}};
    entity.eventKeys = {{1.0f, {CINEKIT_Animate(1, 4, 2, 0, true)}}};
    block.tracks.push_back(entity);

    CineData* cine = Load(block);
    ASSERT_NE(cine, nullptr);
    EXPECT_STREQ(cine->name, "hall");
    EXPECT_EQ(cine->triggerNumber, 7);
    EXPECT_FLOAT_EQ(cine->length, 3.5f);
    // The size checks here and below are ASSERTs because the lines after them index into the
    // lists.
    ASSERT_EQ(cine->tracks.size(), 4u);

    const CineTrack* events = cine->tracks[0];
    ASSERT_EQ(events->kind, CINETRACK_EVENTS);
    ASSERT_EQ(events->eventKeys.size(), 2u);
    EXPECT_FLOAT_EQ(events->eventKeys[1].time, 1.5f);
    ASSERT_EQ(events->eventKeys[1].events.size(), 2u);
    EXPECT_STREQ(events->eventKeys[1].events[0]->TypeName(), "Hide");
    EXPECT_STREQ(events->eventKeys[1].events[1]->TypeName(), "Sound2D");

    const CineTrack* scalar = cine->tracks[1];
    ASSERT_EQ(scalar->kind, CINETRACK_SCALAR);
    ASSERT_EQ(scalar->scalarKeys.size(), 2u);
    EXPECT_FLOAT_EQ(scalar->scalarKeys[1].value, 2.0f);
    EXPECT_FLOAT_EQ(scalar->scalarKeys[1].slope, -0.25f);
    EXPECT_FLOAT_EQ(scalar->scalarKeys[1].time, 2.0f);

    EXPECT_EQ(cine->tracks[2]->kind, CINETRACK_EVENTS3);
    EXPECT_STREQ(cine->tracks[2]->eventKeys[0].events[0]->TypeName(), "CameraSelect");

    const CineTrack* e = cine->tracks[3];
    ASSERT_EQ(e->kind, CINETRACK_ENTITY);
    EXPECT_EQ(e->bindKey, 55);
    EXPECT_EQ(e->targetTrack, 1);
    EXPECT_FALSE(e->flags[0]);
    EXPECT_TRUE(e->flags[1]);
    EXPECT_EQ(e->bindingType, 9u);
    EXPECT_FLOAT_EQ(e->vectorParam[1], 1.0f);
    EXPECT_FLOAT_EQ(e->vectorParam[3], 1.0f) << "the fourth is not in the file";
    ASSERT_EQ(e->positionKeys.size(), 2u);
    EXPECT_FLOAT_EQ(e->positionKeys[1].value.z, 30.0f);
    EXPECT_FLOAT_EQ(e->positionKeys[1].time, 2.0f);
    ASSERT_EQ(e->positionKeys[1].events.size(), 1u);
    EXPECT_STREQ(e->positionKeys[1].events[0]->TypeName(), "Floor");
    ASSERT_EQ(e->scalarKeys.size(), 1u);
    EXPECT_FLOAT_EQ(e->scalarKeys[0].value, 0.25f);
    ASSERT_EQ(e->scaleKeys.size(), 1u);
    EXPECT_FLOAT_EQ(e->scaleKeys[0].value.y, 2.0f);
    ASSERT_EQ(e->eventKeys.size(), 1u);
    EXPECT_STREQ(e->eventKeys[0].events[0]->TypeName(), "Animate");
    // Position key 1 at 2.0 is the latest key; the scalar key and the event key both sit at 1.0.
    EXPECT_FLOAT_EQ(e->EndTime(), 2.0f);

    // The entity merges its position-key and event-key events in time order.
    std::vector<CineTrack::EventKeyRef> merged;
    e->CollectEvents(&merged);
    // Position key 0 has no events and adds no entry, which leaves Animate at 1.0 and Floor at
    // 2.0.
    ASSERT_EQ(merged.size(), 2u);
    EXPECT_FLOAT_EQ(merged[0].time, 1.0f);
    EXPECT_FLOAT_EQ(merged[1].time, 2.0f);
}

TEST_F(CineDataTest, TheListKeepsOneCinematicPerNameAndRefusesOtherVersions) {
    CineKitBlock empty;
    empty.name = "Empty";
    CineData* first = Load(empty);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->tracks.empty()) << "a block without tracks loads";
    // Lookup by name ignores case.
    EXPECT_EQ(CINE_FindCineData("EMPTY"), first);

    CineKitBlock again = empty;
    // The name differs only in case, so it must count as the same cinematic; the new trigger
    // number makes the content differ.
    again.name = "empty";
    again.triggerNumber = 3;
    CineData* second = Load(again);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(CINE_FindCineData("Empty"), second) << "the same name replaces the older cinematic";
    // A count of 1 also requires that the list was empty when this test began.
    EXPECT_EQ(CINE_GetCineList().size(), 1u);

    // Copied from a block that loads, so apart from the unused name only the version can cause the
    // refusal.
    CineKitBlock old = empty;
    old.name = "old";
    old.version = 1;
    testing::internal::CaptureStderr();
    EXPECT_EQ(Load(old), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "refused without a message";
    EXPECT_EQ(CINE_FindCineData("old"), nullptr);
}

// Copied names survive the block; names left in place point into it.
TEST_F(CineDataTest, CopiedNamesOutliveTheirBlock) {
    CineKitBlock block;
    block.name = "copied";
    block.tracks.push_back(CINEKIT_EventTrack({{0.0f, {CINEKIT_DebugText("words", 1)}}}));
    // The test keeps the buffer itself so that it can overwrite it after loading.
    std::vector<uint8_t> bytes = CINEKIT_Block(block);
    CineData* cine = CINE_CreateCineData(bytes.data(), bytes.size(), true);
    ASSERT_NE(cine, nullptr);
    // A name still pointing into the block would now read as a run of 'U' characters.
    memset(bytes.data(), 0x55, bytes.size());
    EXPECT_STREQ(cine->name, "copied");
    EXPECT_EQ(CINE_FindCineData("copied"), cine);
}

// Wrong marks end the program naming the value and the offset; the end
// mark's offset is the cursor before its alignment byte.
TEST_F(CineDataTest, WrongMarksAreFatalWithTheirOffset) {
    CineKitBlock block;
    block.name = "abc";  // the name ends at 8; the track count sits at 20..21
    // 0x4321 is the 17185 in the message. With no tracks, the end mark directly follows the track
    // count, at 22.
    block.endMark = 0x4321;
    EXPECT_EQ(FatalText(CINEKIT_Block(block)), "LoadCineData() \"abc\" failed 17185 at cine offset 22 (0x16)");

    // A track ending at an odd offset: 22 mark, 24 kind, 26 key count, 28
    // time, 32 event count, 34 "Floor", 40 its flag; the cursor stops at 41.
    CineKitBlock odd;
    odd.name = "ab";
    odd.tracks.push_back(CINEKIT_EventTrack({{0.0f, {CINEKIT_Floor(true)}}}));
    odd.endMark = 0x4321;
    EXPECT_EQ(FatalText(CINEKIT_Block(odd)), "LoadCineData() \"ab\" failed 17185 at cine offset 41 (0x29)");

    CineKitBlock badTrack;
    badTrack.name = "abc";
    CineKitTrack t = CINEKIT_EventTrack({});
    // 0x1111 is 4369. The track's mark fills 22..23 and the reported offset is 24, just past it,
    // unlike the end mark's offset, which is taken before the mark is read.
    t.markOverride = 0x1111;
    badTrack.tracks.push_back(t);
    EXPECT_EQ(FatalText(CINEKIT_Block(badTrack)), "LoadCineSpline() failed 4369 at cine offset 24 (0x18)");
}

TEST_F(CineDataTest, BadPayloadsAreFatalNamingWhatWasWrong) {
    struct Case {
        const char* what;
        CineKitEvent event;
        const char* message;
    };
    // Both EffectOnce cases write two records but declare more. 65 breaks the limit of 64; 60
    // passes that check and fails only because the records would run beyond the block.
    const Case cases[] = {
        {"an unregistered type", {"Nonsense", nullptr}, "unknown event type \"Nonsense\""},
        {"too many effect records", CINEKIT_EffectOnce({1, 2}, 65), "EffectOnce count is above 64"},
        {"a count past the data", CINEKIT_EffectOnce({1, 2}, 60), "EffectOnce records runs past the data"},
    };
    for (const Case& c : cases) {
        CineKitBlock block;
        block.name = "bad";
        block.tracks.push_back(CINEKIT_EventTrack({{0.0f, {c.event}}}));
        std::vector<uint8_t> bytes = CINEKIT_Block(block);
        // Matches part of the message, so the text around it may change. The second FatalText call
        // runs only when the check fails.
        EXPECT_NE(FatalText(bytes).find(c.message), std::string::npos) << c.what << ": " << FatalText(bytes);
    }
}

// Any damage to a block ends in a clean refusal or a fatal message, never a
// read outside it.
TEST_F(CineDataTest, DamagedBlocksNeverReadOutside) {
    CineKitBlock block;
    block.name = "damaged";
    block.tracks.push_back(CINEKIT_EventTrack({{0.0f, {CINEKIT_Fsfx(1, 3, 0.5f, 2, {1.0f, {0.0f, 1.0f}})}},
                                               {1.0f, {CINEKIT_Timescale(50), CINEKIT_CameraShake(1, 1, true, true)}}}));
    block.tracks.push_back(CINEKIT_EntityTrack(3, {{0, 0, 0}, {1, 1, 1}}, {0.0f, 1.0f}));
    const std::vector<uint8_t> good = CINEKIT_Block(block);
    // The fixed seed repeats the same damage on every run, so a failing round can be reproduced.
    std::mt19937 random(44);
    // A third of the rounds cut the block short and the rest flip bits. The returned text is
    // ignored, since a damaged block may still load.
    for (int round = 0; round < 300; ++round) {
        std::vector<uint8_t> bytes = good;
        if (round % 3 == 0) {
            // The remainder is always below the full size, so at least one byte is lost and the
            // block may even become empty.
            bytes.resize(random() % bytes.size());
        } else {
            // Two flips may hit the same bit and cancel out, but with three at least one bit
            // always ends up changed.
            for (int flips = 0; flips < 3; ++flips) bytes[random() % bytes.size()] ^= uint8_t(1u << (random() % 8));
        }
        // An exact-size copy: a read past its end is caught by the sanitizer.
        FatalText(bytes);
    }
}

}  // namespace
