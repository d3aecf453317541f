// Text drawn by OpenGL on Mesa's llvmpipe, headless: a font of two solid
// glyphs queued, flushed and shown, its glyphs found at the rectangles the
// virtual screen gives them in the window.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/files/file_system.h"
#include "core/resources/section_file.h"
#include "render/pc/device_manager.h"
#include "render/port/font.h"
#include "render/port/port.h"
#include "render/port/texture_slots.h"
#include "tests/render/port/gl_kit.h"
#include "tests/tools/test_files.h"
#include "tools/render/font_writer.h"
#include "tools/render/picture_writer.h"

namespace {

constexpr uint32_t kWidth = 1024, kHeight = 896;  // two pixels a virtual unit

// 'A' 10 texels wide and 'B' 6, 16 high, spacing 1, line extra 2; the glyph
// picture is opaque white, so each glyph draws a solid rectangle.
FontDesc TwoGlyphFont() {
    FontDesc desc;
    desc.pictures[0] = "glyphs";
    desc.pictures[1] = "icons";
    desc.glyphHeight = 16;
    desc.spacing = 1;
    desc.lineExtra = 2;
    desc.glyphs = {{'A', 10, 0, 0}, {'B', 6, 12, 0}};
    return desc;
}

class GlTextTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(GLKIT_StartPort(GLKIT_PortSettings(kWidth, kHeight)));
        GFX_SetClearColor(0, 0, 0);

        FILE_SetDataPrefix("pc-w\\");
        FILE_CreateFileLoader(m_folder.Path().c_str());
        ResourceWriter writer;
        writer.AddSection(FONTKIT_Section(TwoGlyphFont()));
        std::vector<uint8_t> bytes;
        std::string error;
        ASSERT_TRUE(writer.Write(&bytes, &error)) << error;
        WriteTestFile(m_folder / "pc-w/fontdata.drm", bytes);
        WriteTestFile(m_folder / "pc-w/glyphs.raw", PICTURE_Write(32, 16, 3, std::vector<uint8_t>(32 * 16 * 4, 0xFF)));
        WriteTestFile(m_folder / "pc-w/icons.raw", PICTURE_Write(16, 16, 3));
        m_file = SECTION_RequestLoad("pc-w\\fontdata.drm", nullptr, 0, 0, nullptr);
        FILE_GetFileSystem()->WaitAll();
        ASSERT_TRUE(SECTION_IsLoaded(m_file));
        FONT_Init();
        FONT_SetOrigin(0, 0);
        FONT_SetLineGap(0);
    }
    void TearDown() override {
        FONT_Shutdown();
        if (m_file) SECTION_Unload(&m_file);
        FILE_DestroyFileSystems();
        FILE_SetDataPrefix("");
        GFX_SetWidescreenMode(false);
        GLKIT_StopPort();
    }
    // Queues the text at the cursor and shows one frame of it.
    std::vector<uint32_t> Show(const char* text, float x, float y) {
        GFX_BeginFrame(0);
        FONT_SetCursor(x, y);
        FONT_Print(FONT_GetDefault(), text, false);
        FONT_FlushText();
        GFX_EndFrame(0);
        return GLKIT_Shown(kWidth, kHeight);
    }
    // The colour at a point of the virtual screen, 0x00RRGGBB.
    static uint32_t At(const std::vector<uint32_t>& texels, float x, float y) {
        return texels[size_t(y * 2) * kWidth + size_t(x * 2)] & 0xFFFFFF;
    }

    TempFolder m_folder;
    SectionFile* m_file = nullptr;
};

// A rectangle of the virtual screen: its inside (half a unit in from each
// edge) shows the colour and the band around it (a unit out) black.
void ExpectRect(const std::vector<uint32_t>& texels, float left, float top, float right, float bottom,
                uint32_t colour) {
    const float cx = (left + right) / 2, cy = (top + bottom) / 2;
    const struct {
        float x, y;
        bool inside;
    } probes[] = {{left + 0.5f, top + 0.5f, true},      {right - 0.5f, bottom - 0.5f, true},
                  {cx, cy, true},                        {left - 1.0f, cy, false},
                  {right + 1.0f, cy, false},             {cx, top - 1.0f, false},
                  {cx, bottom + 1.0f, false}};
    for (const auto& p : probes) {
        const uint32_t c = texels[size_t(p.y * 2) * kWidth + size_t(p.x * 2)] & 0xFFFFFF;
        EXPECT_EQ(c, p.inside ? colour : 0u) << "at " << p.x << ", " << p.y;
    }
}

// "A\nB" at (10, 20) from the origin (40, 0): A from (50, 20) to (60, 36);
// B on the next line (17 lower: line extra 2 plus 16 less one) at the
// origin's x, 6 wide.
TEST_F(GlTextTest, TwoLinesAtTheirRectangles) {
    FONT_SetOrigin(40, 0);
    const std::vector<uint32_t> shown = Show("A\nB", 10, 20);
    ExpectRect(shown, 50, 20, 60, 36, 0xFFFFFF);
    ExpectRect(shown, 40, 37, 46, 53, 0xFFFFFF);
}

// The escape turns the highlight colour on for the second A (10 further:
// spacing 1 plus width 10, less 1): 0x7D6932 doubled by the stage.
TEST_F(GlTextTest, TheEscapeHighlights) {
    const std::vector<uint32_t> shown = Show("A\x1b" "A", 100, 100);
    EXPECT_EQ(At(shown, 105, 108), 0xFFFFFFu);
    const uint32_t highlight = At(shown, 115, 108);
    EXPECT_NEAR(int(highlight >> 16 & 0xFF), 2 * 0x32, 2);
    EXPECT_NEAR(int(highlight >> 8 & 0xFF), 2 * 0x69, 2);
    EXPECT_NEAR(int(highlight & 0xFF), 2 * 0x7D, 2);
    EXPECT_EQ(At(shown, 121, 108), 0u);
}

// In widescreen the glyph 10 wide is drawn 7.5 wide.
TEST_F(GlTextTest, WidescreenGlyphsAreThreeQuartersWide) {
    GFX_SetWidescreenMode(true);
    ExpectRect(Show("A", 10, 20), 10, 20, 17.5f, 36, 0xFFFFFF);
}

}  // namespace
