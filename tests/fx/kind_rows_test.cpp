// Starts from rows of blocks 1, 3 and 4: the ribbon's refusals and fields,
// a ring row landing in the ring's fields, a beam row without frames.
#include "tests/fx/fx_test_kit.h"

#include <cstring>

#include "fx/kinds/beam.h"
#include "fx/kinds/ribbon.h"
#include "fx/kinds/ring.h"
#include "fx/object_effects.h"
#include "world/units/object_format.h"

namespace {

// Builds a block of effect data by hand, writes raw row fields at byte offsets, and checks what
// the start functions make of them. Build must come first in a test, since it clears the buffer
// and lays out the blocks; Put then fills a row through Row, and the start call reads it through
// the object. The host, the object and the data point at one another inside the fixture, so a
// second Build replaces the rows of the first.
class KindRowsTest : public FxTest {
protected:
    // Effect data with the given rows of blocks 1 to 4.
    void Build(uint16_t ribbons, uint16_t glows, uint16_t beams, uint16_t rings) {
        // Clearing the whole buffer makes a field that a test does not write read as zero, so one
        // case's values cannot reach the next.
        std::memset(m_bytes, 0, sizeof m_bytes);
        data = reinterpret_cast<ObjectEffectData*>(m_bytes);
        data->rowCounts[1] = ribbons;
        data->rowCounts[2] = glows;
        data->rowCounts[3] = beams;
        data->rowCounts[4] = rings;
        // The row counts have to be in place before this call, and Row relies on the blocks it
        // lays out.
        FX_LayoutObjectEffectData(data);
        object = ObjectData{};
        object.effects = data;
        host = Instance{};
        host.object = &object;
    }
    // There is no bounds check here: the row must lie within the count given to Build, or the
    // write lands in other data.
    uint8_t* Row(int32_t block, int32_t row) { return data->Block(block) + uint32_t(row) * kEffectRowSizes[block]; }
    // Callers name T because it sets the width of the write. A plain 10 would deduce int and write
    // four bytes, spilling over the neighbouring one-byte fields.
    template <class T>
    void Put(int32_t block, int32_t row, uint32_t offset, T value) {
        FX_SetRowField(Row(block, row), offset, value);
    }

    // The buffer is read as ObjectEffectData through a cast, hence the alignment. Its 4096 bytes
    // must hold the header and the rows a test asks for.
    alignas(16) uint8_t m_bytes[4096];
    ObjectEffectData* data = nullptr;
    ObjectData object{};
    Instance host{};
};

TEST_F(KindRowsTest, RibbonsAreRefusedByTypeLifetimeAndTheConditionalBit) {
    struct Case {
        const char* name;
        int8_t type, first, last;
        int16_t lifetime, length;
        uint8_t conditionalBit;
        bool conditional;
        bool created;
    };
    // The refused cases differ from an accepted one in a single respect, so a failure points at
    // one rule. A band needs its last above its first: 1..3 starts, 3..3 does not.
    const Case cases[] = {
        {"band over 1..3", 1, 1, 3, 10, 10, 0, false, true},
        {"band whose last is not after its first", 1, 3, 3, 10, 10, 0, false, false},
        {"no lifetime", 2, 1, 2, 0, 10, 0, false, false},
        {"no length", 2, 1, 2, 10, 0, 0, false, false},
        {"conditional without its bit", 2, 1, 2, 10, 10, 0, true, false},
        {"conditional with its bit", 2, 1, 2, 10, 10, 1, true, true},
    };
    for (const Case& c : cases) {
        Build(1, 0, 0, 0);
        Put<int8_t>(1, 0, 2, c.first);
        Put<int8_t>(1, 0, 3, c.last);
        Put<int8_t>(1, 0, 4, c.type);
        Put<int16_t>(1, 0, 6, c.lifetime);
        Put<int16_t>(1, 0, 8, c.length);
        Put<uint8_t>(1, 0, 1, c.conditionalBit);
        Put<uint32_t>(1, 0, 24, 7);  // a texture id: no lookup
        Ribbon* r = FX_StartRibbon(&host, &object, 0, 0, 0, 0, 0, c.conditional);
        // The case's name goes in the message because one loop runs them all.
        EXPECT_EQ(r != nullptr, c.created) << c.name;
    }
}

TEST_F(KindRowsTest, ARibbonTakesItsRowsFieldsAndAHistoryForItsSegments) {
    Build(1, 0, 0, 0);
    Put<uint8_t>(1, 0, 0, 9);        // segment id
    // 0x80 is binary 10 in the top two bits, giving 2, and leaves bit 0 clear. Bit 0 is the
    // conditional bit of the test above; this start is unconditional and does not need it.
    Put<uint8_t>(1, 0, 1, 0x80);     // draw mode 2 in bits 6-7
    Put<int8_t>(1, 0, 2, 1);
    Put<int8_t>(1, 0, 3, 4);
    Put<int8_t>(1, 0, 4, 1);         // a band: 4 x 4 entries
    Put<int16_t>(1, 0, 6, 50);
    Put<int16_t>(1, 0, 8, 16);
    Put<uint16_t>(1, 0, 10, 100);
    Put<uint32_t>(1, 0, 12, 0x80FF0000u);
    Put<int8_t>(1, 0, 23, 5);
    Put<uint32_t>(1, 0, 24, 77);
    Put<int8_t>(1, 0, 28, 3);
    Put<uint8_t>(1, 0, 29, 4);
    Put<uint8_t>(1, 0, 30, 6);
    Ribbon* r = FX_StartRibbon(&host, &object, 0, 0, 0, 0, 0, false);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->Kind(), FXK_RIBBON);
    EXPECT_EQ(r->mode, 1);
    EXPECT_EQ(r->remaining, 50);
    EXPECT_EQ(r->historyLength, 16);
    EXPECT_NE(r->history, nullptr);
    EXPECT_EQ(r->writeIndex, -1);  // no segment matrices
    // The phase runs over 0x2000 (8192) in as many steps as the history is long: 8192 / 16 = 512.
    EXPECT_EQ(r->phaseStep, 0x2000 / 16);
    // Twice the 100 written at offset 10.
    EXPECT_EQ(r->startWidth, 200);
    // The width grows from 200 toward 8192 over the 16 entries. Integer division drops the half:
    // 7992 / 16 gives 499.
    EXPECT_EQ(r->widthStep, (0x2000 - 200) / 16);
    EXPECT_EQ(r->segmentId, 9);
    EXPECT_EQ(r->drawMode, 2);
    EXPECT_EQ(r->subdivisions, 5);
    EXPECT_EQ(r->texture, 77);
    EXPECT_EQ(r->distanceFade, 3);
    EXPECT_EQ(r->fadeIn, 4);
    EXPECT_EQ(r->fadeOut, 6);
    EXPECT_EQ(r->brightness, 0x2000);  // a fade-in starts it full
}

// Values differ between most fields, so that a field read from the wrong offset shows up as a
// wrong number. Where two fields share a value, as at offsets 10 and 12, the test cannot tell them
// apart.
TEST_F(KindRowsTest, ARingRowLandsInEveryFieldOfTheRing) {
    Build(0, 0, 0, 1);
    struct Field {
        uint32_t offset;
        int32_t bytes;
        int32_t value;
    };
    const Field fields[] = {
        {2, 2, 40},   {4, 2, 3},     {6, 2, -4},   {8, 2, 5},    {10, 1, -126}, {12, 1, -126}, {13, 1, 1},
        {14, 2, 11},  {16, 2, 12},   {18, 2, 13},  {20, 2, 300}, {22, 2, 15},   {24, 2, 16},   {27, 1, 0x12},
        {28, 2, 2},   {30, 1, -1},   {31, 1, -1},  {32, 4, 512}, {36, 2, 21},   {38, 2, 22},   {40, 2, 23},
        {42, 1, 0},   {43, 1, 0x1},  {44, 4, 0x11111111}, {48, 4, 0x22222222}, {52, 4, 0x33333333},
        {57, 1, 4},   {58, 1, 33},   {59, 1, 2},   {60, 4, 6},   {64, 4, 7},    {68, 4, 8},    {72, 4, 99},
        {76, 2, 100}, {78, 2, 200},  {80, 2, 300}, {82, 2, 9},   {84, 2, 2048}, {86, 2, 1024}, {88, 2, -4096},
        {90, 2, 10},  {92, 2, 30},
    };
    // Copies the first bytes of a 32-bit value, which are its low bytes on a little-endian
    // machine. So -4 in two bytes is still -4 when read back as int16_t.
    for (const Field& f : fields) std::memcpy(Row(4, 0) + f.offset, &f.value, size_t(f.bytes));
    host.position = Vector(10.0f, 20.0f, 30.0f);
    EffectRing* g = FX_StartRingFromRow(&host, &object, 0, 0, 0, false);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->remaining, 40);
    EXPECT_EQ(g->offset.x, 3.0f);
    EXPECT_EQ(g->offset.y, -4.0f);
    EXPECT_EQ(g->offset.z, 5.0f);
    EXPECT_EQ(g->secondSegment, kSegmentNone);  // -126: none
    EXPECT_NE(g->flags & kRingNoDepthTest, 0);  // byte 13
    EXPECT_NE(g->flags & kRingFaceCamera, 0);   // byte 43
    EXPECT_NE(g->flags & kRingFixed, 0);        // the world anchor
    // The host's own x; the row's offset of 3 is kept apart in offset and is not added here.
    EXPECT_EQ(g->centre.x, 10.0f);
    // Radii and growth are held with 12 fraction bits, so the row's 11 becomes 45056. The band
    // widths and heights below stay as written.
    EXPECT_EQ(g->startRadius, 11 * 4096);
    EXPECT_EQ(g->radius, 11 * 4096);
    EXPECT_EQ(g->bandWidth1, 12);
    EXPECT_EQ(g->bandWidth2, 13);
    EXPECT_EQ(g->endRadius, 300 * 4096);
    EXPECT_EQ(g->secondColourRadius, 15 * 4096);
    EXPECT_EQ(g->firstColourRadius, 16 * 4096);
    EXPECT_EQ(g->waterMode, 2);
    EXPECT_EQ(g->growthSpeed, 2 * 4096);
    EXPECT_EQ(g->growthAcceleration, 512);
    EXPECT_EQ(g->innerHeight, 21);
    EXPECT_EQ(g->middleHeight, 22);
    EXPECT_EQ(g->outerHeight, 23);
    EXPECT_EQ(g->startColour, 0x11111111u);
    EXPECT_EQ(g->edgeColour, 0x11111111u);
    EXPECT_EQ(g->middleColour, 0x22222222u);
    EXPECT_EQ(g->endColour, 0x33333333u);
    EXPECT_EQ(g->blendSelector, 4);
    EXPECT_EQ(g->segmentId, 33);
    EXPECT_EQ(g->warpSelector, 2);
    EXPECT_EQ(g->offsetRate.x, 6.0f);
    EXPECT_EQ(g->offsetRate.z, 8.0f);
    EXPECT_EQ(g->mode, 2);  // textured by the id at 72
    EXPECT_EQ(g->texture, 99);
    EXPECT_EQ(g->angles.y, 200.0f);
    EXPECT_EQ(g->bandRate1, 9);
    EXPECT_EQ(g->bandRate2, 10);
    // The row holds these rates in 4096ths: 2048 gives 0.5, 1024 gives 0.25 and -4096 gives -1.
    EXPECT_EQ(g->angleRate.x, 0.5f);
    EXPECT_EQ(g->angleRate.y, 0.25f);
    EXPECT_EQ(g->angleRate.z, -1.0f);
    // The row's limit of 30 at offset 92 is stored squared.
    EXPECT_EQ(g->distanceLimitSq, 900.0f);
    // A conditional start needs byte 56.
    EXPECT_EQ(FX_StartRingFromRow(&host, &object, 0, 0, 0, true), nullptr);
}

TEST_F(KindRowsTest, ABeamRowWithoutFramesStartsNothingAndOneWithThemTakesItsFields) {
    Build(0, 0, 1, 0);
    Put<uint8_t>(3, 0, 0, 3);  // colours and widths blended
    Put<uint32_t>(3, 0, 72, 5);
    Put<uint32_t>(3, 0, 76, 6);
    Put<int8_t>(3, 0, 22, kSegmentNone);
    Put<int16_t>(3, 0, 30, 7);
    Put<int16_t>(3, 0, 68, 1234);
    // The row already has its textures and segments, so the zero frame count at offset 2 is what
    // stops this start; writing 25 there below lets the same row through.
    EXPECT_EQ(FX_StartBeam(&host, &object, 0, 0, 0, 0, false), nullptr);
    Put<uint16_t>(3, 0, 2, 25);
    Put<int8_t>(3, 0, 14, 2);
    Put<int8_t>(3, 0, 15, 3);
    Put<uint8_t>(3, 0, 66, 2);  // the host is the target
    // The 4 passed here wins over the 2 in the row's byte 14, while the 0 passed for the other end
    // lets the row's 3 from byte 15 stand.
    EffectBeam* b = FX_StartBeam(&host, &object, 0, 4, 0, 0, false);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->remaining, 25);
    EXPECT_EQ(b->colourMode, 2);
    EXPECT_EQ(b->endSegmentA, 4);  // the command's
    EXPECT_EQ(b->endSegmentB, 3);  // the row's
    EXPECT_EQ(b->target, &host);
    EXPECT_EQ(b->segments, 7);
    EXPECT_EQ(b->seed, 1234);
    EXPECT_EQ(b->coreTexture, 5);
    EXPECT_EQ(b->glowTexture, 6);
    EXPECT_EQ(b->flags & (BEAM_IN_SEGMENT | BEAM_ALIGNED), 0);
    // The block has one row, so index 1 is the first that must be refused.
    EXPECT_EQ(FX_StartBeam(&host, &object, 1, 0, 0, 0, false), nullptr);  // past the rows
}

}  // namespace
