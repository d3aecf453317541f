// The font and queued text: a small font written by the kit, measured,
// queued and drawn into the port's overlay list; fonts whose record or
// pictures do not hold one.
#include "render/port/font.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/files/file_system.h"
#include "core/resources/section_file.h"
#include "render/port/picture.h"
#include "tests/render/port/port_test_kit.h"
#include "tests/tools/test_files.h"
#include "tools/render/font_writer.h"
#include "tools/render/picture_writer.h"
#include "world/game_tracker.h"

namespace {

// Space 4 wide, 'A' 10 and 'B' 6 wide, 16 high, spacing 1, line extra 2.
FontDesc SmallFont() {
    FontDesc desc;
    desc.pictures[0] = "glyphs";
    desc.pictures[1] = "icons";
    desc.glyphHeight = 16;
    desc.spacing = 1;
    desc.lineExtra = 2;
    desc.glyphs = {{32, 4, 20, 0}, {'A', 10, 0, 0}, {'B', 6, 12, 0}};
    return desc;
}

void PutWord(std::vector<uint8_t>* data, size_t at, uint32_t value) {
    memcpy(data->data() + at, &value, 4);
}

class FontTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_port.started);
        FILE_SetDataPrefix("pc-w\\");
        FILE_CreateFileLoader(m_folder.Path().c_str());
        // The start-up leaves the origin and the line gap as they are.
        FONT_SetOrigin(0, 0);
        FONT_SetLineGap(0);
    }
    void TearDown() override {
        FONT_Shutdown();
        if (m_file) SECTION_Unload(&m_file);
        FILE_DestroyFileSystems();
        FILE_SetDataPrefix("");
        GFX_SetWidescreenMode(false);
    }
    // Writes the record (changed by patch, when given) and its pictures and
    // loads the record.
    void Serve(const FontDesc& desc, void (*patch)(std::vector<uint8_t>*) = nullptr, uint32_t width = 32,
               uint32_t height = 16) {
        ResourceWriter writer;
        ResourceSection section = FONTKIT_Section(desc);
        if (patch) patch(&section.data);
        writer.AddSection(section);
        std::vector<uint8_t> bytes;
        std::string error;
        ASSERT_TRUE(writer.Write(&bytes, &error)) << error;
        WriteTestFile(m_folder / "pc-w/fontdata.drm", bytes);
        WriteTestFile(m_folder / "pc-w/glyphs.raw", PICTURE_Write(width, height, 3));
        WriteTestFile(m_folder / "pc-w/icons.raw", PICTURE_Write(16, 16, 3));
        m_file = SECTION_RequestLoad("pc-w\\fontdata.drm", nullptr, 0, 0, nullptr);
        FILE_GetFileSystem()->WaitAll();
        ASSERT_TRUE(SECTION_IsLoaded(m_file));
    }
    void Start(const FontDesc& desc = SmallFont()) {
        Serve(desc);
        FONT_Init();
    }
    // The glyph quads (and boxes) the flush draws.
    static std::vector<PortShape> Flush() {
        GFX_ResetFrameLists();
        FONT_FlushText();
        return PORTKIT_ReadOverlay();
    }
    static float ScreenX(float x) { return x / 256.0f - 1.0f; }
    static float ScreenY(float y) { return y / 224.0f - 1.0f; }

    TempFolder m_folder;
    RecordedPort m_port;
    SectionFile* m_file = nullptr;
};

TEST_F(FontTest, Measures) {
    Start();
    FontHandle* font = FONT_GetDefault();
    ASSERT_TRUE(font && font->font);
    const struct {
        const char* text;
        float width;
    } cases[] = {{"", 0},
                 {"A", 10},
                 {"AB", 16},
                 {"A B", 20},
                 {"\xC2\xA0", 4},
                 {" ", 4},
                 {"A\x1b"
                  "B",
                  16},
                 {"A\x80"
                  "B",
                  10}};  // a byte that cannot start a sequence ends the text
    for (const auto& c : cases) EXPECT_FLOAT_EQ(FONT_GetStringWidth(font, c.text), c.width) << c.text;
    EXPECT_FLOAT_EQ(FONT_GetLineHeight(font), 17.0f);
    FONT_SetScale(2.0f, 0.5f);
    EXPECT_FLOAT_EQ(FONT_GetCharWidth(font, 'A'), 21.0f);
    EXPECT_FLOAT_EQ(FONT_GetLineHeight(font), 8.5f);
    FONT_SetLineGap(3.0f);
    float w = 0, h = 0;
    FONT_GetGlyphSize(font, &w, &h, 'B');
    EXPECT_FLOAT_EQ(w, 13.0f);
    EXPECT_FLOAT_EQ(h, 8.5f);  // no gap
    EXPECT_FLOAT_EQ(FONT_GetLineHeight(font), 11.5f);
}

// "A\nB" at (10, 20): the cursor ends after B on the next line; the flush
// draws B at the origin's x, not at 10.
TEST_F(FontTest, NewlinesGoBackToTheOrigin) {
    Start();
    FONT_SetCursor(10, 20);
    FONT_Print(FONT_GetDefault(), "A\nB", false);
    float x, y;
    FONT_GetCursor(&x, &y);
    EXPECT_FLOAT_EQ(x, 6.0f);
    EXPECT_FLOAT_EQ(y, 37.0f);
    const std::vector<PortShape> quads = Flush();
    ASSERT_EQ(quads.size(), 2u);
    const struct {
        float left, top, right, bottom, u1;
    } rects[] = {{10, 20, 20, 36, 9.0f / 32}, {0, 37, 6, 53, 17.0f / 32}};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const PortShape& q = quads[size_t(i)];
        EXPECT_NEAR(q.vertices[0].x, ScreenX(rects[i].left), 1e-5f);
        EXPECT_NEAR(q.vertices[0].y, ScreenY(rects[i].top), 1e-5f);
        EXPECT_NEAR(q.vertices[3].x, ScreenX(rects[i].right), 1e-5f);
        EXPECT_NEAR(q.vertices[3].y, ScreenY(rects[i].bottom), 1e-5f);
        EXPECT_NEAR(q.vertices[3].u, rects[i].u1, 1e-6f);
        EXPECT_NEAR(q.vertices[3].v, 15.0f / 16, 1e-6f);
        EXPECT_EQ(q.vertices[0].colour, 0x80FFFFFFu);
        EXPECT_EQ(MW_BlendMode(q.word), 1u);
    }
    FONT_GetCursor(&x, &y);
    EXPECT_EQ(x, 0.0f);
    EXPECT_EQ(y, 0.0f);
    EXPECT_TRUE(Flush().empty());
}

// While the tracker's text-off value is set nothing printed is queued; the
// text printed after it clears is drawn.
TEST_F(FontTest, TheTextOffValueQueuesNothing) {
    Start();
    g_gameTracker.textOff = 1;
    FONT_Print(FONT_GetDefault(), "A", false);
    FONT_PrintfDefault("%s", "B");
    FONT_PrintLines(FONT_GetDefault(), "AB", 10, true);
    g_gameTracker.textOff = 0;
    EXPECT_TRUE(Flush().empty());
    FONT_Print(FONT_GetDefault(), "A", false);
    EXPECT_EQ(Flush().size(), 1u);
}

TEST_F(FontTest, EscapeHighlightsUntilTheNextAcrossNodes) {
    Start();
    FONT_Print(FONT_GetDefault(),
               "A\x1b"
               "B",
               false);
    FONT_SetColor(0x40102030);
    FONT_Print(FONT_GetDefault(),
               "A\x1b"
               "A",
               false);
    const std::vector<PortShape> quads = Flush();
    ASSERT_EQ(quads.size(), 4u);
    const uint32_t colours[] = {0x80FFFFFFu, 0x807D6932u, 0x807D6932u, 0x40102030u};
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(quads[i].vertices[0].colour, colours[i]) << i;
}

TEST_F(FontTest, WidescreenGlyphsAreDrawnThreeQuartersWide) {
    Start();
    GFX_SetWidescreenMode(true);
    FONT_Print(FONT_GetDefault(), "AA", false);
    EXPECT_FLOAT_EQ(FONT_GetStringWidth(FONT_GetDefault(), "AA"), 20.0f);  // unscaled
    const std::vector<PortShape> quads = Flush();
    ASSERT_EQ(quads.size(), 2u);
    EXPECT_NEAR(quads[0].vertices[1].x - quads[0].vertices[0].x, 7.5f / 256, 1e-6f);
    EXPECT_NEAR(quads[1].vertices[0].x, ScreenX(7.5f), 1e-5f);
}

// Lines are centred in 512; measured, one box around them all is drawn
// behind them, carried by the last line.
TEST_F(FontTest, PrintLinesCentresAndBoxes) {
    Start();
    FONT_PrintLines(FONT_GetDefault(), "A\nAB", 100, true);
    const std::vector<PortShape> quads = Flush();
    ASSERT_EQ(quads.size(), 4u);
    const PortShape& box = quads[0];
    EXPECT_EQ(box.vertices[0].colour, 0x40000000u);
    EXPECT_NEAR(box.key, 16.1f, 1e-5f);
    EXPECT_NEAR(box.vertices[0].x, ScreenX(248 - 4), 1e-5f);
    EXPECT_NEAR(box.vertices[0].y, ScreenY(100 - 4), 1e-5f);
    EXPECT_NEAR(box.vertices[3].x, ScreenX(264 + 4), 1e-5f);
    EXPECT_NEAR(box.vertices[3].y, ScreenY(134 + 4), 1e-5f);
    EXPECT_NEAR(quads[1].vertices[0].x, ScreenX(251), 1e-5f);
    EXPECT_NEAR(quads[2].vertices[0].x, ScreenX(248), 1e-5f);
    EXPECT_NEAR(quads[2].vertices[0].y, ScreenY(117), 1e-5f);
    // In widescreen the lines are centred and boxed as drawn.
    GFX_SetWidescreenMode(true);
    FONT_PrintLines(FONT_GetDefault(), "AB", 100, true);
    const std::vector<PortShape> wide = Flush();
    ASSERT_EQ(wide.size(), 3u);
    EXPECT_NEAR(wide[0].vertices[0].x, ScreenX(250 - 4), 1e-5f);
    EXPECT_NEAR(wide[0].vertices[3].x, ScreenX(262 + 4), 1e-5f);
    EXPECT_NEAR(wide[1].vertices[0].x, ScreenX(250), 1e-5f);
}

// A line past the 255 bytes of the working buffer is cut at a character
// boundary; text past the 32 KB of a frame is dropped a whole node at a time.
TEST_F(FontTest, LongLinesAreCutAndAFullBufferDropsWholeNodes) {
    Start();
    FONT_PrintLines(FONT_GetDefault(), std::string(1000, 'A').c_str(), 0, false);
    EXPECT_EQ(Flush().size(), 255u);
    std::string cyrillic;
    for (int i = 0; i < 200; ++i) cyrillic += "\xD0\x96";  // two bytes each: the cut falls inside one
    FONT_PrintLines(FONT_GetDefault(), cyrillic.c_str(), 0, false);
    EXPECT_EQ(Flush().size(), 127u);
    const std::string line(1000, 'B');
    for (int i = 0; i < 40; ++i) FONT_Print(FONT_GetDefault(), line.c_str(), false);
    const size_t drawn = Flush().size();
    EXPECT_GT(drawn, 0u);
    EXPECT_LT(drawn, 40000u);
    EXPECT_EQ(drawn % 1000, 0u);
}

TEST_F(FontTest, MissingGlyphsDrawTheBoxOrTheFirstGlyph) {
    FontDesc desc = SmallFont();
    Start(desc);
    FONT_Print(FONT_GetDefault(), "Z", false);
    std::vector<PortShape> quads = Flush();
    ASSERT_EQ(quads.size(), 1u);
    EXPECT_NEAR(quads[0].vertices[0].u, 20.0f / 32, 1e-6f);  // the space, the first glyph
    EXPECT_TRUE(FONT_GetDefault()->font->missingGlyphSeen);
    FONT_Shutdown();
    SECTION_Unload(&m_file);
    desc.glyphs.push_back({kLastIconGlyph, 8, 4, 0});
    Start(desc);
    FONT_SetColor(0x60112233);
    // U+1801 has no glyph either; as a code point of the second picture it
    // is drawn untinted.
    FONT_Print(FONT_GetDefault(), "Z\xE1\xA0\x81", false);
    quads = Flush();
    ASSERT_EQ(quads.size(), 2u);
    for (const PortShape& q : quads) {
        EXPECT_EQ(q.word & MW_SLOT_MASK, uint32_t(FONT_GetDefault()->font->pictures[1].picture->tileSlots[0]));
        EXPECT_NEAR(q.vertices[0].u, 4.0f / 16, 1e-6f);
    }
    EXPECT_EQ(quads[0].vertices[0].colour, 0x60112233u);
    EXPECT_EQ(quads[1].vertices[0].colour, 0x60808080u);
}

TEST_F(FontTest, RecordsThatHoldNoFontStopStartUp) {
    struct Case {
        const char* what;
        std::vector<FontGlyphDesc> glyphs;
    };
    const Case cases[] = {
        {"no glyphs", {}},
        {"not sorted", {{'B', 6, 12, 0}, {'A', 10, 0, 0}}},
        {"a code point twice", {{'A', 6, 12, 0}, {'A', 10, 0, 0}}},
        {"a glyph past its picture's right edge", {{'A', 10, 25, 0}}},
        {"a glyph past its picture's bottom", {{'A', 10, 0, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FontDesc desc = SmallFont();
        desc.glyphs = c.glyphs;
        Serve(desc);
        EXPECT_EQ(PORTKIT_FatalText([] { FONT_Init(); }), "Error: Cannot find default font!\n");
        FONT_Shutdown();
        SECTION_Unload(&m_file);
    }
    // The glyph table must lie wholly inside the record: the small font's
    // record is its 152-byte head and three 12-byte glyphs, 188 bytes.
    struct Outside {
        const char* what;
        void (*patch)(std::vector<uint8_t>*);
    };
    const Outside outside[] = {
        {"one glyph more than the record holds", [](std::vector<uint8_t>* d) { PutWord(d, 132, 4); }},
        {"the table at the record's end", [](std::vector<uint8_t>* d) { PutWord(d, 136, 188); }},
        {"the last glyph past the end", [](std::vector<uint8_t>* d) { PutWord(d, 136, 164); }},
        {"the table far past the end", [](std::vector<uint8_t>* d) { PutWord(d, 136, 0x100000); }},
        {"the table before the record", [](std::vector<uint8_t>* d) { PutWord(d, 136, 0xFFFFFFF4u); }},
        {"a count the size wraps at", [](std::vector<uint8_t>* d) { PutWord(d, 132, 0x40000001u); }},
    };
    for (const Outside& c : outside) {
        SCOPED_TRACE(c.what);
        Serve(SmallFont(), c.patch);
        EXPECT_EQ(PORTKIT_FatalText([] { FONT_Init(); }), "Error: Cannot find default font!\n");
        FONT_Shutdown();
        SECTION_Unload(&m_file);
    }
    // The record as written starts.
    Serve(SmallFont());
    FONT_Init();
    EXPECT_NE(FONT_GetDefault()->font, nullptr);
}

// Null text queues nothing.
TEST_F(FontTest, NullTextIsIgnored) {
    Start();
    FONT_Print(FONT_GetDefault(), nullptr, false);
    FONT_PrintLines(FONT_GetDefault(), nullptr, 100, true);
    FONT_PrintLines(FONT_GetDefault(), nullptr, 100, false);
    EXPECT_TRUE(Flush().empty());
}

// A picture the record names must be there; what the font had made of
// itself goes with the shut-down.
TEST_F(FontTest, AMissingPictureIsFatalAndLeavesNoSlotBehind) {
    Serve(SmallFont());
    std::remove((m_folder / "pc-w/icons.raw").c_str());
    const int32_t before = GFX_CountSlotsInUse();
    EXPECT_EQ(PORTKIT_FatalText([] { FONT_Init(); }), "Unable to load image: icons");
    FONT_Shutdown();
    EXPECT_EQ(GFX_CountSlotsInUse(), before);
}

}  // namespace
