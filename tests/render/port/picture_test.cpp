// Pictures: the loader's checks of picture files, the texels reaching the
// slot's texture, the quad a picture is drawn as, and the screen fill.
#include "render/port/picture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "core/files/file_system.h"
#include "platform/host/gfx_record.h"
#include "render/pc/device_texture.h"
#include "render/port/mode_word.h"
#include "render/port/port.h"
#include "render/port/texture_slots.h"
#include "core/trace/call_record.h"
#include "platform/pc/mouse.h"
#include "platform/pc/tick.h"
#include "tests/platform/pc/pad_fixture.h"
#include "tests/render/port/port_test_kit.h"
#include "tests/ui/plain_screens.h"
#include "ui/screens/screen_stack.h"
#include "tests/tools/test_files.h"
#include "tools/render/picture_writer.h"

namespace {

// Runs the picture code end to end against a recording graphics host and compares what arrives
// there with numbers worked out by hand. A first fixture writes a picture file into a temporary
// folder, lets the loader find it by its short name, then reads back the recorded texture or the
// overlay list. A second fixture runs the whole picture sequence and steers it from a call
// recorder, which counts passes, moves the clock and presses keys at a chosen pass. Both change
// process-wide state such as the data prefix and the file loader, so each puts it back in its
// TearDown.
class PictureTest : public testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here makes gtest skip the test body, though TearDown still runs.
        ASSERT_TRUE(m_port.started);
        // With this prefix and the folder as root, the name "splash" leads to pc-w/splash.raw; the
        // prefix's backslash matches the slash of the path on disk.
        FILE_SetDataPrefix("pc-w\\");
        FILE_CreateFileLoader(m_folder.Path().c_str());
    }
    void TearDown() override {
        // The file systems go before m_folder, which is destroyed only after TearDown has
        // returned.
        FILE_DestroyFileSystems();
        FILE_SetDataPrefix("");
    }
    void Write(const std::vector<uint8_t>& file) { WriteTestFile(m_folder / "pc-w/splash.raw", file); }

    TempFolder m_folder;
    RecordedPort m_port;
};

// Overwrites four bytes in place in the host's byte order and never grows the file, so offset + 4
// must lie within it. memcpy allows an offset of any alignment.
void PutWord(std::vector<uint8_t>* file, size_t offset, uint32_t value) {
    memcpy(file->data() + offset, &value, 4);
}

TEST_F(PictureTest, GoodFilesBecomeASlotTextureWithTheirTexels) {
    struct Case {
        uint32_t width, height, format;
        int32_t texelShift;
        uint32_t deviceFormat;
    };
    const Case cases[] = {{640, 480, 3, 2, HOST_FMT_A8R8G8B8},
                          {4, 2, 1, 1, HOST_FMT_R5G6B5},
                          {3, 5, 0, 1, HOST_FMT_A1R5G5B5},
                          {1, 1, 2, 1, HOST_FMT_A4R4G4B4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " format " << c.format);
        // The product is taken before the shift: 3 x 5 texels with a shift of 1 give 15 << 1 = 30
        // bytes.
        const size_t bytes = size_t(c.width) * c.height << c.texelShift;
        std::vector<uint8_t> texels(bytes);
        // The values run 3, 10, 17 and so on; as 7 is odd, 256 bytes in a row are all different,
        // so a shift by a few bytes shows up.
        for (size_t i = 0; i < bytes; ++i) texels[i] = uint8_t(i * 7 + 3);
        Write(PICTURE_Write(c.width, c.height, c.format, texels));
        Picture* picture = SKUTEX_LoadImage("splash");
        ASSERT_TRUE(picture);
        EXPECT_EQ(picture->texelShift, c.texelShift);
        int32_t w = 0, h = 0;
        // Either output pointer may be null, so each size is asked for alone.
        SKUTEX_GetSize(picture, &w, nullptr);
        SKUTEX_GetSize(picture, nullptr, &h);
        EXPECT_EQ(w, int32_t(c.width));
        EXPECT_EQ(h, int32_t(c.height));
        // The slot number is kept in a local because it is still needed after the picture has been
        // freed.
        const int32_t slot = SKUTEX_GetTileSlot(picture, 0);
        uint32_t info[3];
        GFX_GetSlotTextureInfo(info, slot);
        EXPECT_EQ(info[0], c.deviceFormat);
        const std::vector<RecordLevel>* levels =
            RECORD_GetTextureLevels(g_textureSlots[slot].deviceTexture->GetTexture());
        ASSERT_TRUE(levels);
        const RecordLevel& level = levels->at(0);
        const size_t row = size_t(c.width) << c.texelShift;
        // Rows are compared one by one because the texture's pitch may exceed the packed row of
        // the file: a 3-texel row of 16-bit texels has only 6 bytes.
        for (uint32_t y = 0; y < c.height; ++y)
            ASSERT_EQ(memcmp(level.bytes.data() + y * level.pitch, texels.data() + y * row, row), 0) << "row " << y;
        SKUTEX_FreeTexture(picture);
        EXPECT_FALSE(g_textureSlots[slot].flags & SLOT_IN_USE);
    }
    // Freeing null must simply return.
    SKUTEX_FreeTexture(nullptr);
}

TEST_F(PictureTest, SpoiltFilesAreFatal) {
    // 4 x 4 texels of 4 bytes make 64 bytes of texels, so cutting 64 bytes off the end leaves the
    // header alone.
    const std::vector<uint8_t> good = PICTURE_Write(4, 4, 3);
    struct Case {
        const char* what;
        size_t offset;  // of the word spoilt; SIZE_MAX: the file cut instead
        uint32_t value;
    };
    // Some values are chosen to wrap in 32 bits: 0xFFFFFFF0 + 64 comes to 48, and 4 * 0x40000000 *
    // 4 comes to 0. A size check done in 32 bits would let both through.
    const Case cases[] = {
        {"data offset past the texels' room", 4, 29},
        {"data offset far outside", 4, 0xFFFFFFF0u},
        {"format 4", 12, 4},
        {"width 0", 20, 0},
        {"height 0", 24, 0},
        {"wider than the device's textures", 20, 100000},
        {"huge height", 24, 0x40000000},
        {"texels cut short", SIZE_MAX, 1},
        {"header only", SIZE_MAX, 64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a fresh copy, so a file has one defect at a time.
        std::vector<uint8_t> file = good;
        if (c.offset == SIZE_MAX)
            file.resize(file.size() - c.value);
        else
            PutWord(&file, c.offset, c.value);
        Write(file);
        // A refused file must not leave a texture slot taken, so the count is compared around the
        // load.
        const int32_t before = GFX_CountSlotsInUse();
        EXPECT_EQ(PORTKIT_FatalText([] { SKUTEX_LoadImage("splash"); }), "Unable to load image: splash");
        EXPECT_EQ(GFX_CountSlotsInUse(), before);
    }
    // A file that is not there ends in the same message as a spoilt one.
    std::remove((m_folder / "pc-w/splash.raw").c_str());
    EXPECT_EQ(PORTKIT_FatalText([] { SKUTEX_LoadImage("splash"); }), "Unable to load image: splash");
}

TEST_F(PictureTest, DrawnAsOneQuadOfTheScreenFractions) {
    const float kNaN = std::numeric_limits<float>::quiet_NaN();
    Picture* picture = SKUTEX_LoadTexture(64, 32, 2, 3);
    struct Case {
        float x, y, w, h, alpha;
        float blue, green, red;
        uint32_t colour;
        uint32_t blend;
    };
    // A factor of 1 becomes 0x80. In the third case blue 0.5, green 1.5 and red 0.25 become 0x40,
    // 0xC0 and 0x20, packed below alpha in that order. An alpha of -1 means opaque: the byte is
    // 0x80 and the blend mode 0, while the other alphas here select mode 1.
    const Case cases[] = {
        {0, 0, 1, 1, -1.0f, 1, 1, 1, 0x80808080u, 0},
        {0, 0, 1, 1, 0.5f, 1, 1, 1, 0x40808080u, 1},
        {0.25f, 0.5f, 0.5f, 0.25f, -1.0f, 0.5f, 1.5f, 0.25f, 0x8040C020u, 0},
        // 2.0 and above hold at a byte, never spilling into the next one.
        {0, 0, 1, 1, 2.0f, 2.0f, 3.0f, 0.0f, 0xFFFFFF00u, 1},
        // Huge values hold at a byte and at 0; NaN counts as 0.
        {0, 0, 1, 1, 1e30f, kNaN, 1e30f, -1e30f, 0xFF00FF00u, 1},
        {0, 0, 1, 1, kNaN, 1, 1, 1, 0x00808080u, 1},
    };
    for (const Case& c : cases) {
        // Emptying the lists for each case keeps the count of quads read back at one.
        GFX_ResetFrameLists();
        uint32_t first;
        GFX_LockVertices1(1, &first);
        SKUTEX_DrawTexture(picture, c.x, c.y, c.w, c.h, 17.0f, c.blue, c.green, c.red, c.alpha, false);
        const std::vector<PortShape> quads = PORTKIT_ReadOverlay();
        ASSERT_EQ(quads.size(), 1u);
        EXPECT_EQ(quads[0].word & MW_SLOT_MASK, uint32_t(picture->tileSlots[0]));
        EXPECT_EQ(MW_BlendMode(quads[0].word), c.blend);
        EXPECT_FLOAT_EQ(quads[0].key, 17.0f);
        // Fractions of 0 to 1 map to -1 to 1 with y growing downwards. For x 0.25 and w 0.5 the
        // edges are -0.5 and 0.5; for y 0.5 and h 0.25 they are 0 and 0.5.
        const float left = 2 * c.x - 1, top = 2 * c.y - 1, right = left + 2 * c.w, bottom = top + 2 * c.h;
        const float xs[4] = {left, right, left, right}, ys[4] = {top, top, bottom, bottom};
        // Bit 0 of k selects the right edge and bit 1 the bottom one, so corner 2 is the bottom
        // left, with u 0 and v 1.
        for (int k = 0; k < 4; ++k) {
            EXPECT_NEAR(quads[0].vertices[k].x, xs[k], 1e-6f);
            EXPECT_NEAR(quads[0].vertices[k].y, ys[k], 1e-6f);
            EXPECT_EQ(quads[0].vertices[k].colour, c.colour);
            EXPECT_EQ(quads[0].vertices[k].u, float(k & 1));
            EXPECT_EQ(quads[0].vertices[k].v, float(k >> 1));
        }
    }
    SKUTEX_FreeTexture(picture);
    // A zeroed Picture did not come from the loader and must be refused; the message names
    // SKUTEX_DrawTexture although the simple variant is called.
    Picture bad{};
    EXPECT_EQ(PORTKIT_FatalText([&] { SKUTEX_DrawTextureSimple(&bad, 0, 0, 1, 1, 17, 1, 1, 1); }),
              "SKUTEX_DrawTexture: Illegal image-handle given!\n");
}

TEST_F(PictureTest, TheScreenFillIsOpaqueOnlyAtFullAlpha) {
    // Only an alpha of exactly 0x80 counts as opaque: 0xFF lies above it and is still blended.
    const struct { uint32_t colour, blend; } cases[] = {{0x80000000u, 0}, {0x40000000u, 1}, {0xFF102030u, 1}};
    for (const auto& c : cases) {
        GFX_ResetFrameLists();
        uint32_t first;
        GFX_LockVertices1(1, &first);
        GFX_FillScreen(16.5f, c.colour);
        const std::vector<PortShape> quads = PORTKIT_ReadOverlay();
        ASSERT_EQ(quads.size(), 1u);
        EXPECT_EQ(quads[0].word & MW_SLOT_MASK, 0u);
        EXPECT_EQ(MW_BlendMode(quads[0].word), c.blend);
        EXPECT_FLOAT_EQ(quads[0].vertices[0].x, -1.0f);
        EXPECT_FLOAT_EQ(quads[0].vertices[3].y, 1.0f);
        EXPECT_EQ(quads[0].vertices[2].colour, c.colour);
    }
}

}  // namespace

namespace {

// The picture sequence on scripted input: every pass is a frame (counted at
// its controller update); what the script does during a pass is seen by the
// loop's test at the start of a later one.
class PictureSequenceTest : public PadFixture {
protected:
    void SetUp() override {
        PadFixture::SetUp();
        ASSERT_TRUE(m_port.started);
        FILE_SetDataPrefix("pc-w\\");
        FILE_CreateFileLoader(m_folder.Path().c_str());
        WriteTestFile(m_folder / "pc-w/intro_1.raw", PICTURE_Write(8, 8, 3));
        // Action 58 on logical button 4, the G key.
        s_rows[0] = ActionRow{58, 0, 0, 255, 0};
        s_definitions[0] = ActionDefinition{0, 0x10, 4, 200, 0, 0, 0.5f, 1.0f};
        s_table = ActionTable{1, s_rows, 1, s_definitions};
        Pad()->SetActionTable(&s_table, 0);
        Pad()->Clear();
        Frame();
        UI_Init();
        // The recorder is a plain function without an object, so it reaches the fixture through
        // this pointer, which must be set before the recorder is installed.
        s_test = this;
        s_frames = s_screenDraws = 0;
        g_callRecorder = Note;
    }
    void TearDown() override {
        // The recorder goes first, so the calls made while cleaning up are neither counted nor
        // acted on.
        g_callRecorder = nullptr;
        INPUT_SetMouseButtonUp(1);
        INPUT_ReadMouseButton(1);
        UI_PopAllScreens();
        UI_Init();
        // The environment outlives the test, so the limit is removed here and the tick reset after
        // it.
        unsetenv("HALCYRA_FRAMES");
        PC_ResetTick();
        FILE_DestroyFileSystems();
        FILE_SetDataPrefix("");
        // A fatal load leaves the sequence's fade behind, as the ended game would.
        GFX_StartFade(0, 0, 0);
        PadFixture::TearDown();
    }
    // Receives the name of each recorded call. A controller update opens a new pass and moves the
    // clock by one frame, so a limit of 5 ticks is reached after 5 passes. The scripted act waits
    // for the text flush, which comes after that pass's update.
    static void Note(const char* name) {
        if (!strcmp(name, "PAD_UpdateAll")) {
            ++s_frames;
            s_test->m_host.now += kFrameMs;
        } else if (!strcmp(name, "UIScreen::Draw")) {
            ++s_screenDraws;
        } else if (!strcmp(name, "FONT_FlushText") && s_frames == s_test->m_actAt) {
            if (s_test->m_act == KEY) s_test->Key(kKeyG, true);
            if (s_test->m_act == MOUSE) INPUT_SetMouseButtonDown(1);
        }
    }

    enum Act { NOTHING, KEY, MOUSE };
    static constexpr int32_t kKeyG = 0x22;
    static inline PictureSequenceTest* s_test;
    static inline int32_t s_frames, s_screenDraws;
    static inline ActionRow s_rows[1];
    static inline ActionDefinition s_definitions[1];
    static inline ActionTable s_table;
    // Passes count from 1. These defaults script nothing, so a test that leaves them alone ends by
    // its frame limit.
    Act m_act = NOTHING;
    int32_t m_actAt = 0;
    RecordedPort m_port;
    uitest::PlainScreens m_screens;
};

TEST_F(PictureSequenceTest, RunsUntilTheSkipActionTheMouseButtonOrQuit) {
    struct Case {
        const char* what;
        Act act;
        int32_t at;
        const char* frameLimit;
        bool screen;
        int32_t frames;
    };
    // The mouse button needs no controller update to be noticed: pressed in pass 3, it stops the
    // loop before a fourth pass, hence 3 frames against the key's 4. The limit of 100 is high
    // enough not to end those two cases first.
    const Case cases[] = {
        // The key pressed in pass 3 is read by pass 4's update.
        {"action 58", KEY, 3, "100", false, 4},
        {"mouse button 1", MOUSE, 3, "100", true, 3},
        {"quit after 5 ticks", NOTHING, 0, "5", true, 5},
        {"quit at once", NOTHING, 0, "0", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_act = c.act;
        m_actAt = c.at;
        s_frames = s_screenDraws = 0;
        setenv("HALCYRA_FRAMES", c.frameLimit, 1);
        PC_ResetTick();
        UI_PopAllScreens();
        UI_Init();
        UIScreen* screen = m_screens.FindScreen(4200);
        ASSERT_TRUE(UI_PushScreen(screen->id, 0));
        // Counted just before the sequence, so any slot still held afterwards is the sequence's
        // own.
        const int32_t slots = GFX_CountSlotsInUse();
        PIC_ShowSequence("intro", c.screen ? screen : nullptr);
        EXPECT_EQ(s_frames, c.frames);
        EXPECT_EQ(s_screenDraws, c.screen ? c.frames : 0);
        EXPECT_EQ(GFX_CountSlotsInUse(), slots);  // the picture is freed
        // The sequence closes the screen it was given, which leaves the stack empty; given null,
        // it leaves 4200 open.
        EXPECT_EQ(UI_GetTopScreenId(), c.screen ? 0 : 4200);
        // The key and the button are let go and frames run between cases, so that no press carries
        // over and ends the next one early.
        Key(kKeyG, false);
        Frame();
        Frame();
        INPUT_SetMouseButtonUp(1);
        INPUT_ReadMouseButton(1);
    }
}

// A screen under the top one stays open; a missing picture is fatal.
TEST_F(PictureSequenceTest, OnlyTheTopScreenClosesAndAMissingPictureIsFatal) {
    setenv("HALCYRA_FRAMES", "2", 1);
    PC_ResetTick();
    UIScreen* under = m_screens.FindScreen(4200);
    ASSERT_TRUE(UI_PushScreen(4200, 0));
    ASSERT_TRUE(UI_PushScreen(4300, 0));
    // The screen passed is not the top one, so neither it nor the one above may be closed.
    PIC_ShowSequence("intro", under);
    EXPECT_EQ(s_frames, 2);
    EXPECT_EQ(UI_GetTopScreenId(), 4300);
    EXPECT_TRUE(UI_IsScreenOnStack(4200));
    // The sequence adds "_1" to the name it is given, and SetUp writes a file only for "intro".
    EXPECT_EQ(PORTKIT_FatalText([] { PIC_ShowSequence("outro", nullptr); }), "Unable to load image: outro_1");
}

}  // namespace
