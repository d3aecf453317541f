// Pictures: the loader's checks of picture files, the texels reaching the
// slot's texture, the quad a picture is drawn as, and the screen fill.
#include "render/port/picture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "core/files/file_system.h"
#include "platform/host/gfx_record.h"
#include "render/pc/device_texture.h"
#include "render/port/mode_word.h"
#include "render/port/texture_slots.h"
#include "tests/render/port/port_test_kit.h"
#include "tests/tools/test_files.h"
#include "tools/render/picture_writer.h"

namespace {

class PictureTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_port.started);
        FILE_SetDataPrefix("pc-w\\");
        FILE_CreateFileLoader(m_folder.Path().c_str());
    }
    void TearDown() override {
        FILE_DestroyFileSystems();
        FILE_SetDataPrefix("");
    }
    void Write(const std::vector<uint8_t>& file) { WriteTestFile(m_folder / "pc-w/splash.raw", file); }

    TempFolder m_folder;
    RecordedPort m_port;
};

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
        const size_t bytes = size_t(c.width) * c.height << c.texelShift;
        std::vector<uint8_t> texels(bytes);
        for (size_t i = 0; i < bytes; ++i) texels[i] = uint8_t(i * 7 + 3);
        Write(PICTURE_Write(c.width, c.height, c.format, texels));
        Picture* picture = SKUTEX_LoadImage("splash");
        ASSERT_TRUE(picture);
        EXPECT_EQ(picture->texelShift, c.texelShift);
        int32_t w = 0, h = 0;
        SKUTEX_GetSize(picture, &w, nullptr);
        SKUTEX_GetSize(picture, nullptr, &h);
        EXPECT_EQ(w, int32_t(c.width));
        EXPECT_EQ(h, int32_t(c.height));
        const int32_t slot = SKUTEX_GetTileSlot(picture, 0);
        uint32_t info[3];
        GFX_GetSlotTextureInfo(info, slot);
        EXPECT_EQ(info[0], c.deviceFormat);
        const std::vector<RecordLevel>* levels =
            RECORD_GetTextureLevels(g_textureSlots[slot].deviceTexture->GetTexture());
        ASSERT_TRUE(levels);
        const RecordLevel& level = levels->at(0);
        const size_t row = size_t(c.width) << c.texelShift;
        for (uint32_t y = 0; y < c.height; ++y)
            ASSERT_EQ(memcmp(level.bytes.data() + y * level.pitch, texels.data() + y * row, row), 0) << "row " << y;
        SKUTEX_FreeTexture(picture);
        EXPECT_FALSE(g_textureSlots[slot].flags & SLOT_IN_USE);
    }
    SKUTEX_FreeTexture(nullptr);
}

TEST_F(PictureTest, SpoiltFilesAreFatal) {
    const std::vector<uint8_t> good = PICTURE_Write(4, 4, 3);
    struct Case {
        const char* what;
        size_t offset;  // of the word spoilt; SIZE_MAX: the file cut instead
        uint32_t value;
    };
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
        std::vector<uint8_t> file = good;
        if (c.offset == SIZE_MAX)
            file.resize(file.size() - c.value);
        else
            PutWord(&file, c.offset, c.value);
        Write(file);
        const int32_t before = GFX_CountSlotsInUse();
        EXPECT_EQ(PORTKIT_FatalText([] { SKUTEX_LoadImage("splash"); }), "Unable to load image: splash");
        EXPECT_EQ(GFX_CountSlotsInUse(), before);
    }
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
        GFX_ResetFrameLists();
        uint32_t first;
        GFX_LockVertices1(1, &first);
        SKUTEX_DrawTexture(picture, c.x, c.y, c.w, c.h, 17.0f, c.blue, c.green, c.red, c.alpha, false);
        const std::vector<PortShape> quads = PORTKIT_ReadOverlay();
        ASSERT_EQ(quads.size(), 1u);
        EXPECT_EQ(quads[0].word & MW_SLOT_MASK, uint32_t(picture->tileSlots[0]));
        EXPECT_EQ(MW_BlendMode(quads[0].word), c.blend);
        EXPECT_FLOAT_EQ(quads[0].key, 17.0f);
        const float left = 2 * c.x - 1, top = 2 * c.y - 1, right = left + 2 * c.w, bottom = top + 2 * c.h;
        const float xs[4] = {left, right, left, right}, ys[4] = {top, top, bottom, bottom};
        for (int k = 0; k < 4; ++k) {
            EXPECT_NEAR(quads[0].vertices[k].x, xs[k], 1e-6f);
            EXPECT_NEAR(quads[0].vertices[k].y, ys[k], 1e-6f);
            EXPECT_EQ(quads[0].vertices[k].colour, c.colour);
            EXPECT_EQ(quads[0].vertices[k].u, float(k & 1));
            EXPECT_EQ(quads[0].vertices[k].v, float(k >> 1));
        }
    }
    SKUTEX_FreeTexture(picture);
    Picture bad{};
    EXPECT_EQ(PORTKIT_FatalText([&] { SKUTEX_DrawTextureSimple(&bad, 0, 0, 1, 1, 17, 1, 1, 1); }),
              "SKUTEX_DrawTexture: Illegal image-handle given!\n");
}

TEST_F(PictureTest, TheScreenFillIsOpaqueOnlyAtFullAlpha) {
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
