// The menus' cursor: its fade, and the picture drawn where the cursor is.
#include <gtest/gtest.h>

#include <string>

#include "core/files/file_loader.h"
#include "core/files/file_system.h"
#include "platform/pc/input_devices.h"
#include "platform/pc/mouse.h"
#include "render/port/port_2d.h"
#include "tests/platform/pc/fake_host_input.h"
#include "tests/render/port/port_test_kit.h"
#include "tests/tools/test_files.h"
#include "tools/render/picture_writer.h"
#include "world/game_tracker.h"

namespace {

// Runs the menus' cursor against a fake host input and a temporary folder, and checks its fade,
// its quad and its failure on a bad picture. SetUp points the file loader at the folder before
// input is set up and the cursor and frame lists are reset. The tests then show, move and draw the
// cursor, and read back the recorded overlay. The fade depends on the global timeMult, so SetUp
// pins it to 1 and TearDown restores the saved value.
class CursorTest : public testing::Test {
protected:
    void SetUp() override {
        m_timeMult = g_gameTracker.timeMult;
        g_gameTracker.timeMult = 1.0f;
        FILE_SetDataPrefix("pc-w\\");
        FILE_CreateFileLoader(m_folder.Path().c_str());
        INPUT_SetHostInput(&m_host);
        INPUT_Init();
        INPUT_ResetCursor();
        GFX_ResetFrameLists();
        // Capturing must be paired with the GetCapturedStderr in TearDown, as googletest allows
        // one stderr capture at a time.
        testing::internal::CaptureStderr();
    }
    void TearDown() override {
        testing::internal::GetCapturedStderr();
        INPUT_ResetCursor();
        INPUT_Shutdown();
        // The host is a member of the fixture, so it is unhooked before the fixture is destroyed,
        // but after INPUT_Shutdown has run.
        INPUT_SetHostInput(nullptr);
        FILE_DestroyFileSystems();
        FILE_SetDataPrefix("");
        g_gameTracker.timeMult = m_timeMult;
    }
    void WritePicture() { WriteTestFile(m_folder / "pc-w/cursor.raw", PICTURE_Write(32, 32, 3)); }

    TempFolder m_folder;
    FakeHostInput m_host;
    float m_timeMult;
    RecordedPort m_port;
};

TEST_F(CursorTest, FadesOutAndBackIn) {
    WritePicture();
    INPUT_ShowCursor();
    EXPECT_TRUE(INPUT_IsCursorShown());
    // At timeMult 1 a draw adds 0.2, and the sixth shows that alpha stops at 1.
    const float in[] = {0.2f, 0.4f, 0.6f, 0.8f, 1.0f, 1.0f};
    for (float alpha : in) {
        INPUT_DrawCursor();
        EXPECT_FLOAT_EQ(INPUT_GetCursorAlpha(), alpha);
    }
    // Alpha steps before the quad is made, so the first draw already counts, at 0.2.
    EXPECT_EQ(PORTKIT_ReadOverlay().size(), 6u);
    // Hiding fades out over about five frames at 30 a second: five steps of
    // 0.2 leave a float's rounding, which the sixth takes away undrawn.
    INPUT_HideCursor();
    EXPECT_FALSE(INPUT_IsCursorShown());
    GFX_ResetFrameLists();
    for (int32_t frame = 0; frame < 5; ++frame) INPUT_DrawCursor();
    // The tolerance is absolute because a comparison in float steps, as EXPECT_FLOAT_EQ makes,
    // would reject a tiny remainder beside zero.
    EXPECT_NEAR(INPUT_GetCursorAlpha(), 0.0f, 1e-6);
    EXPECT_EQ(PORTKIT_ReadOverlay().size(), 5u);
    INPUT_DrawCursor();
    EXPECT_EQ(INPUT_GetCursorAlpha(), 0.0f);
    INPUT_DrawCursor();
    EXPECT_EQ(PORTKIT_ReadOverlay().size(), 5u);

    // Shown again during the fade, it turns and fades back in.
    INPUT_ShowCursor();
    INPUT_DrawCursor();
    INPUT_DrawCursor();
    INPUT_HideCursor();
    INPUT_DrawCursor();
    // Two draws raise alpha from 0 to 0.4 and the hidden one takes it back to 0.2.
    EXPECT_FLOAT_EQ(INPUT_GetCursorAlpha(), 0.2f);
    INPUT_ShowCursor();
    INPUT_DrawCursor();
    EXPECT_FLOAT_EQ(INPUT_GetCursorAlpha(), 0.4f);
    // A slower frame fades further.
    g_gameTracker.timeMult = 2.0f;
    INPUT_DrawCursor();
    // The step scales with timeMult: 0.4 + 2 * 0.2 = 0.8.
    EXPECT_FLOAT_EQ(INPUT_GetCursorAlpha(), 0.8f);
}

TEST_F(CursorTest, DrawsThePictureAtTheClampedPosition) {
    WritePicture();
    INPUT_ShowCursor();
    INPUT_SetCursorPosition(0.4f, 0.2f);
    INPUT_MoveCursor(2.0f, 3.0f);
    float x, y;
    EXPECT_EQ(INPUT_GetCursorPosition(&x, &y), 1);
    // The sums 2.4 and 3.2 are both held at 0.98.
    EXPECT_FLOAT_EQ(x, 0.98f);
    EXPECT_FLOAT_EQ(y, 0.98f);
    INPUT_MoveCursor(0.0f, 0.0f);
    EXPECT_EQ(INPUT_GetCursorPosition(&x, &y), 0);
    // The move starts from the clamped 0.98, not from 2.4, which gives the 0.48 expected below.
    INPUT_MoveCursor(-0.5f, 0.0f);
    INPUT_DrawCursor();
    // Drawing takes the movement.
    EXPECT_EQ(INPUT_GetCursorPosition(&x, &y), 0);
    const std::vector<PortShape> quads = PORTKIT_ReadOverlay();
    ASSERT_EQ(quads.size(), 1u);
    const PortShape* quad = &quads[0];
    EXPECT_EQ(MW_BlendMode(quad->word), 1u);  // alpha blending
    EXPECT_FLOAT_EQ(quad->key, 16.05f);
    // Screen positions from 0 to 1 map to -1 to 1 by 2p - 1. The corner lies 0.0075 left of the
    // cursor, so x is 2 * 0.4725 - 1 = -0.055.
    EXPECT_NEAR(quad->vertices[0].x, 2.0f * (0.48f - 0.0075f) - 1.0f, 1e-6);
    EXPECT_FLOAT_EQ(quad->vertices[0].y, 2.0f * (0.98f - 0.014166667f) - 1.0f);
    // Sizes double as well, since the range from -1 to 1 is two wide.
    EXPECT_NEAR(quad->vertices[3].x - quad->vertices[0].x, 2.0f * 0.03125f, 1e-6);
    EXPECT_NEAR(quad->vertices[3].y - quad->vertices[0].y, 2.0f * 0.041666668f, 1e-6);
    EXPECT_FLOAT_EQ(quad->vertices[0].z, 16.05f);
    // 0.2 * 128 = 25.6 is cut to 25, which is 0x19 in the top byte.
    EXPECT_EQ(quad->vertices[0].colour, 0x19808080u);  // alpha 0.2 of 128

    // A hidden cursor only notes the movement.
    INPUT_ResetCursor();
    INPUT_MoveCursor(-0.5f, -0.5f);
    EXPECT_EQ(INPUT_GetCursorPosition(&x, &y), 1);
    // 0.48 is 0.98 - 0.5, so the reset has put x back at 0.98; from the earlier 0.48 the move
    // would have gone below zero.
    EXPECT_FLOAT_EQ(x, 0.48f);
}

TEST_F(CursorTest, ShownCursorWithholdsTheMouseButtons) {
    WritePicture();
    INPUT_ShowCursor();
    // Nothing is drawn in this test, so both answers follow the show and hide calls without
    // waiting for a fade.
    EXPECT_EQ(INPUT_SetMouseButtonsEnabled(false), 1);
    INPUT_HideCursor();
    EXPECT_EQ(INPUT_SetMouseButtonsEnabled(true), 0);
}

// The cursor's picture is the demo's: a missing or damaged one ends the
// program.
TEST_F(CursorTest, AMissingOrBadCursorPictureIsFatal) {
    struct Case {
        const char* what;
        // Empty means that no file is written.
        std::vector<uint8_t> file;
    };
    std::vector<uint8_t> shortTexels = PICTURE_Write(32, 32, 3);
    shortTexels.resize(shortTexels.size() - 1);
    std::vector<uint8_t> badFormat = PICTURE_Write(4, 4, 3);
    badFormat[12] = 9;
    // The missing case must come first, because a file written by a later case stays in the
    // folder.
    const Case cases[] = {{"missing", {}},
                          {"texels cut short", shortTexels},
                          {"unknown format", badFormat},
                          {"header only", std::vector<uint8_t>(20, 0)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.file.empty()) WriteTestFile(m_folder / "pc-w/cursor.raw", c.file);
        INPUT_ResetCursor();
        GFX_ResetFrameLists();
        INPUT_ShowCursor();
        // Only the draw runs inside the check, so showing the cursor must not fail by itself. The
        // four cases share one message, and the trace tells them apart.
        EXPECT_EQ(PORTKIT_FatalText([] { INPUT_DrawCursor(); }), "Unable to load image: cursor");
        EXPECT_EQ(PORTKIT_ReadOverlay().size(), 0u);
    }
}

}  // namespace
