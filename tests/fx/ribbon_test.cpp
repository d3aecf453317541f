// Ribbons: the samples they record, the trail segments they lay with their
// brightness ramps, the subdivision that replaces a segment along the
// spline, and the segments' own update.
#include <gtest/gtest.h>

#include <cstring>

#include <algorithm>
#include <utility>

#include "fx/kinds/ribbon.h"
#include "tests/fx/fx_rows.h"
#include "tests/fx/fx_test_kit.h"

namespace {

// Runs ribbons frame by frame on a host with two segments 50 apart, whose positions form the edge
// that the ribbon sweeps. Each update records that edge as a pair of points and, from the second
// update on, lays a quad between the previous pair and the new one, unless the host is hidden. The
// quads are records in the lasting list and age through an update of their own, so the tests check
// the ribbon's counters apart from the list. Brightness stored in the ribbon links one quad to the
// next, and a fast ribbon later swaps a quad for smaller ones.
class RibbonTest : public FxTest {
protected:
    void SetUp() override {
        FxTest::SetUp();
        fx.GiveSegments({Vector(0.0f, 0.0f, 0.0f), Vector(0.0f, 0.0f, 50.0f)});
        ribbon = FX_AllocRibbon(&fx.host, 8);
        ribbon->firstSegment = 0;
        ribbon->lastSegment = 1;
        ribbon->colour = ribbon->colour2 = 0x80406080u;
        ribbon->length = 15;
        // In whole numbers 8192 / 15 is 546, so 15 steps reach 8190, just short of the full phase
        // of 8192.
        ribbon->phaseStep = 0x2000 / 15;
        ribbon->startWidth = 2048;
        ribbon->widthStep = 400;
        ribbon->brightness = 2048;
        ribbon->texture = 6;
        ribbon->subdivisions = 0;
        FX_AddPrimitive(ribbon);
    }
    // Both segments at x.
    void MoveTo(float x) {
        // Both ends move together, so the edge stays upright and 50 long, and the distance covered
        // in a frame is simply the change in x.
        fx.MoveSegment(0, Vector(x, 0.0f, 0.0f));
        fx.MoveSegment(1, Vector(x, 0.0f, 50.0f));
    }
    // A snapshot of raw pointers in list order. An update can remove records, so take a new one
    // after each update before reading through it.
    std::vector<EffectRecord*> Segments() {
        std::vector<EffectRecord*> out;
        for (EffectRecord* r = m.lastingList.next; r; r = r->next) out.push_back(r);
        return out;
    }

    FxRowObject fx{{}};
    Ribbon* ribbon = nullptr;
};

// A ribbon made by code takes its segments from its caller: it has no
// segment id of its own, whatever its memory held before (a stray marked
// segment flag changes how it is drawn).
TEST_F(RibbonTest, ARibbonMadeByCodeHasNoSegmentIdOfItsOwn) {
    EXPECT_EQ(ribbon->segmentId, 0u);
    // A block of its size freed full of ones is what the heap hands next.
    void* used = ::operator new(sizeof(Ribbon));
    memset(used, 0xFF, sizeof(Ribbon));
    ::operator delete(used);
    Ribbon* again = FX_AllocRibbon(&fx.host, 8);
    EXPECT_EQ(again->segmentId, 0u);
    // This ribbon was never added as a primitive, so the test still owns it and has to delete it.
    delete again;
}

TEST_F(RibbonTest, TheFirstFrameOnlyRecordsThenEachFrameLaysASegment) {
    FX_UpdateRibbon(ribbon, &m);
    // A sample is two points, one for each segment, so the write index runs at twice the sample
    // count: 2 after one frame, 4 after two.
    EXPECT_EQ(ribbon->writeIndex, 2);
    EXPECT_EQ(ribbon->sampleCount, 1);
    EXPECT_TRUE(Segments().empty());
    EXPECT_EQ(ribbon->history[1].z, 50.0f);
    MoveTo(10.0f);
    FX_UpdateRibbon(ribbon, &m);
    ASSERT_EQ(Segments().size(), 1u);
    const EffectRecord* r = Segments()[0];
    // The old pair, then the new one.
    EXPECT_EQ(r->corners[0].x, 0.0f);
    EXPECT_EQ(r->corners[1].z, 50.0f);
    EXPECT_EQ(r->corners[2].x, 10.0f);
    EXPECT_EQ(r->corners[3].z, 50.0f);
    EXPECT_EQ(r->flags, uint32_t(FXR_QUAD | FXR_QUAD_FADE));
    // Twice the ribbon's length of 15.
    EXPECT_EQ(r->lifetime, 30);
    EXPECT_EQ(r->colourStep, 0x2000 / 15);
    EXPECT_EQ(r->textureFrame, 6);
    EXPECT_EQ(r->drawFlags, 2);
    EXPECT_EQ(ribbon->sampleCount, 2);
    EXPECT_EQ(ribbon->writeIndex, 4);
}

// The two colours differ only in their top byte, 0x80 against 0x00, which is enough to turn the
// colour fade on. The host does not move between the updates, so a ribbon standing still lays a
// segment too.
TEST_F(RibbonTest, DifferentColoursFadeAndTheRibbonsMarksReachTheRecord) {
    ribbon->colour2 = 0x00406080u;
    ribbon->segmentId = 0x8003;
    ribbon->distanceFade = 12;
    ribbon->drawMode = 1;
    FX_UpdateRibbon(ribbon, &m);
    FX_UpdateRibbon(ribbon, &m);
    ASSERT_EQ(Segments().size(), 1u);
    const EffectRecord* r = Segments()[0];
    EXPECT_EQ(r->flags, uint32_t(FXR_QUAD | FXR_QUAD_FADE | FXR_COLOUR_FADE));
    // Only the top bit of segmentId 0x8003 gets through; its low 3 does not, and the low bits hold
    // the draw mode.
    EXPECT_EQ(r->drawFlags, 0x8000 | 0x80 | 1);
    EXPECT_EQ(r->distanceFade, 12);
    EXPECT_EQ(r->endColour, 0x00406080u);
}

// The new edge mixes startWidth 2048 with transparent 8192 by the progress of the fade. Age 2 of
// fadeIn 4 gives 1024 + 4096 = 5120; remaining 1 of fadeOut 4 gives 2048 / 4 + 8192 x 3 / 4 =
// 6656. A remaining of -1 sets no end, so nothing fades out.
TEST_F(RibbonTest, BrightnessRampsFromTransparentInAndBackOut) {
    struct Case {
        uint16_t age;
        int16_t remaining;
        uint8_t fadeIn, fadeOut;
        int16_t previous;
        int32_t pair[2];
    };
    // startWidth 2048, widthStep 400, one tick.
    const Case cases[] = {
        {0, -1, 4, 0, 2048, {2448, 8192}}, {2, -1, 4, 0, 2048, {2448, 1024 + 4096}},
        {4, -1, 4, 0, 2048, {2448, 2048}}, {10, 1, 0, 4, 2048, {2448, 512 + 6144}},
        {10, 4, 0, 4, 2048, {2448, 2048}}, {10, -1, 0, 4, 8000, {8192, 2048}},
    };
    const Vector corners[4] = {};
    for (const Case& c : cases) {
        ribbon->age = c.age;
        ribbon->remaining = c.remaining;
        ribbon->fadeIn = c.fadeIn;
        ribbon->fadeOut = c.fadeOut;
        ribbon->brightness = c.previous;
        EffectRecord* r = FX_AddTrailSegment(ribbon, corners, 1, 1);
        ASSERT_NE(r, nullptr);
        // The old edge is the stored brightness aged by one tick: 2048 + 400 = 2448, while 8000 +
        // 400 is capped at 8192.
        EXPECT_EQ(r->cornerWeights[0], c.pair[0]) << c.age << " " << c.remaining;
        EXPECT_EQ(r->cornerWeights[1], c.pair[1]) << c.age << " " << c.remaining;
        // The new edge's value is stored as the start for the next segment's old edge, so
        // neighbours match where they meet.
        EXPECT_EQ(ribbon->brightness, c.pair[1]);
        FX_KillEffect(r);
    }
}

// The segment replaced is the one between the middle two of the four samples, so splitting runs a
// frame behind: the move to 300 splits 100 to 200, while 200 to 300 is laid whole.
TEST_F(RibbonTest, AFastRibbonReplacesItsLastSegmentByPiecesAlongTheSpline) {
    ribbon->subdivisions = 3;
    // 100 a frame: two pieces (100 / 35), once four samples were taken.
    for (int frame = 0; frame < 3; ++frame) {
        MoveTo(100.0f * float(frame));
        FX_UpdateRibbon(ribbon, &m);
    }
    std::vector<EffectRecord*> before = Segments();
    ASSERT_EQ(before.size(), 2u);
    EffectRecord* replaced = ribbon->lastSegmentRecord;
    ASSERT_NE(replaced, nullptr);
    EXPECT_EQ(replaced->corners[2].x, 200.0f);
    MoveTo(300.0f);
    FX_UpdateRibbon(ribbon, &m);
    std::vector<EffectRecord*> after = Segments();
    // Two segments before, less the one replaced, plus two pieces and the new segment.
    ASSERT_EQ(after.size(), 4u);
    EXPECT_EQ(ribbon->lastSegmentRecord->corners[2].x, 300.0f);
    // Straight evenly spaced samples: the pieces split 100 to 200 evenly.
    std::vector<std::pair<float, float>> spans;
    for (const EffectRecord* r : after) spans.emplace_back(r->corners[0].x, r->corners[2].x);
    // Sorted by start, so the check does not depend on where the pieces enter the list.
    std::sort(spans.begin(), spans.end());
    const std::vector<std::pair<float, float>> expected = {{0, 100}, {100, 150}, {150, 200}, {200, 300}};
    ASSERT_EQ(spans.size(), expected.size());
    for (size_t i = 0; i < spans.size(); ++i) {
        EXPECT_NEAR(spans[i].first, expected[i].first, 1e-3f);
        EXPECT_NEAR(spans[i].second, expected[i].second, 1e-3f);
    }
}

// At 30 a frame 30 / 35 gives no whole piece, so six frames leave just the five segments between
// them.
TEST_F(RibbonTest, ASlowRibbonIsNotSubdivided) {
    ribbon->subdivisions = 3;
    for (int frame = 0; frame < 6; ++frame) {
        MoveTo(30.0f * float(frame));
        FX_UpdateRibbon(ribbon, &m);
    }
    EXPECT_EQ(Segments().size(), 5u);
}

// The values are set by hand, so the results depend on the segment's update alone. The last
// argument is the ticks passed, and life, weights and phase all move by that many steps.
TEST_F(RibbonTest, SegmentsFadeAndRunOutOnTheirOwn) {
    const Vector corners[4] = {};
    EffectRecord* r = FX_AddTrailSegment(ribbon, corners, 0x80000000u, 0x80FF0000u);
    ASSERT_NE(r, nullptr);
    r->flags |= FXR_COLOUR_FADE;
    r->cornerWeights[0] = 1000;
    r->cornerWeights[1] = 6000;
    r->texV[0] = 546;
    r->colourStep = 2048;
    r->lifetime = 5;
    FX_UpdateTrailSegment(r, 1, 2);
    EXPECT_EQ(r->lifetime, 3);
    EXPECT_EQ(r->cornerWeights[0], 1800);  // 400 a tick
    EXPECT_EQ(r->cornerWeights[1], 6800);
    EXPECT_EQ(r->colourPhase, 4096);
    EXPECT_EQ(r->texV[0], 546 + 4096);
    // Phase 4096 of 8192 gives red 0xFF x 2048 / 4096, cut down to 0x7F.
    EXPECT_EQ(r->colour, 0x807F0000u);  // half-way
    FX_UpdateTrailSegment(r, 1, 2);
    EXPECT_EQ(r->colourPhase, 8192);
    EXPECT_EQ(r->cornerWeights[1], 7600);
    // Two updates of two ticks have taken the life from 5 to 1, so four more ticks end the record
    // and clear its slot's callback.
    FX_UpdateTrailSegment(r, 1, 4);
    EXPECT_EQ(FX_SlotCallback(r), nullptr);  // 3 ticks left: gone
}

// Being hidden stops only the laying of segments: samples are still recorded and the limit still
// counts down, so the ribbon ends on the third update, as 2 goes to 1 and then 0.
TEST_F(RibbonTest, ALimitedRibbonEndsAndHiddenInstancesLayNothing) {
    ribbon->remaining = 2;
    fx.host.flags = INSTANCE_FLAG_HIDDEN;
    // The first frame only records: the count starts with the second.
    FX_UpdateRibbon(ribbon, &m);
    FX_UpdateRibbon(ribbon, &m);
    EXPECT_FALSE(ribbon->Dead());
    FX_UpdateRibbon(ribbon, &m);
    EXPECT_TRUE(Segments().empty());
    EXPECT_EQ(ribbon->sampleCount, 3);
    EXPECT_TRUE(ribbon->Dead());
}

}  // namespace
