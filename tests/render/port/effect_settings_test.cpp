// The full-screen effect settings block: its defaults byte for byte, and a
// loaded block too short for it.
#include "render/port/effect_settings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/files/file_system.h"
#include "core/resources/dtp_data.h"
#include "core/resources/section_file.h"
#include "core/resources/section_format.h"
#include "tests/tools/test_files.h"
#include "tools/resources/resource_writer.h"

namespace {

// The defaults written out as the block's description gives them, piece by
// piece in order.
std::vector<uint8_t> DescribedDefaults() {
    // The pieces add up to 7368 bytes: A 4896, B 2320, C 20, D 12, E 56, F 28, G 28 and H 8.
    std::vector<uint8_t> b;
    const auto bytes = [&](size_t n, uint8_t value) { b.insert(b.end(), n, value); };
    const auto word = [&](uint32_t v) {
        // Lowest byte first, so 0x00FFFFFF is stored as FF FF FF 00.
        for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
    };
    const auto real = [&](float f) {
        uint32_t v;
        // Copies the float's bits unchanged: 1.0f is 0x3F800000 and is stored as 00 00 80 3F.
        memcpy(&v, &f, 4);
        word(v);
    };
    const auto identity = [&] {
        for (int i = 0; i < 256; ++i) b.push_back(uint8_t(i));
    };
    // A: nineteen tables; 0, 4, 8, 9, 13 and 17 the identity, 18 all 255.
    for (int t = 0; t < 19; ++t) {
        if (t == 0 || t == 4 || t == 8 || t == 9 || t == 13 || t == 17)
            identity();
        else
            bytes(256, t == 18 ? 255 : 0);
    }
    word(0), word(0), word(0x00FFFFFF), bytes(4, 0), bytes(16, 0);
    // B: nine tables with the identity on the diagonal.
    for (int t = 0; t < 9; ++t) {
        // Tables 0, 4 and 8 are the diagonal when the nine are read as three rows of three.
        if (t % 4 == 0)
            identity();
        else
            bytes(256, 0);
    }
    word(0), word(0), bytes(2, 0), bytes(6, 0);
    // C, D.
    word(0), word(0), word(0), word(64), bytes(4, 0);
    word(0), word(0), bytes(4, 0);
    // E.
    word(0), real(1.0f), word(0), real(1.0f), real(1.0f), word(0), word(0), word(0x00FFFFFF), bytes(4, 0);
    word(0), word(0), word(0), word(0x00FFFFFF), word(0);
    // F, G, H.
    word(0), word(0), real(0.01f), real(0.01f), word(0), real(2.5f), bytes(4, 0);
    bytes(16, 0), real(1.0f), word(0x00FFFFFF), bytes(4, 0);
    word(0), bytes(4, 0);
    return b;
}

TEST(EffectSettingsTest, DefaultsByteForByte) {
    const std::vector<uint8_t> expected = DescribedDefaults();
    ASSERT_EQ(expected.size(), 7368u);
    FullscreenEffectSettings s;
    // Fills the block with a value other than zero first, so that a zero the defaults call for has
    // to be written, including the runs between fields.
    memset(&s, 0xAB, sizeof s);
    FSEFFECT_InitSettings(&s);
    const uint8_t* got = reinterpret_cast<const uint8_t*>(&s);
    for (size_t i = 0; i < expected.size(); ++i) ASSERT_EQ(got[i], expected[i]) << "offset " << i;
}

TEST(EffectSettingsTest, AShortBlockGivesTheDefaultsWithAWarning) {
    FullscreenEffectSettings defaults;
    FSEFFECT_InitSettings(&defaults);
    std::vector<uint8_t> whole(sizeof(FullscreenEffectSettings), 0x11);
    const struct {
        // The exact size is taken and one byte less is not. A longer block is taken too, but only
        // its first 7368 bytes are used.
        size_t size;
        bool taken;
    } cases[] = {{7368, true}, {7367, false}, {0, false}, {8000, true}};
    for (const auto& c : cases) {
        std::vector<uint8_t> data(c.size, 0x11);
        FullscreenEffectSettings s;
        testing::internal::CaptureStderr();
        // The empty case passes a null pointer together with size 0.
        FSEFFECT_LoadSettings(&s, data.empty() ? nullptr : data.data(), uint32_t(c.size));
        const std::string warning = testing::internal::GetCapturedStderr();
        EXPECT_EQ(memcmp(&s, c.taken ? whole.data() : reinterpret_cast<const uint8_t*>(&defaults), sizeof s), 0)
            << c.size;
        // A warning must appear exactly when the defaults stand in for the block.
        EXPECT_EQ(warning.empty(), c.taken) << c.size;
    }
}

// Blocks as loaded data names them: a whole record is used where it lies,
// a short one stands for the defaults with one warning while it is met, an
// absent one is none.
TEST(EffectSettingsTest, ARecordIdGivesItsBlock) {
    TempFolder folder;
    FILE_CreateFileLoader(folder.Path().c_str());
    ResourceWriter writer;
    ResourceSection whole;
    whole.type = SECTIONTYPE_DTPDATA;
    whole.id = 40;
    whole.data.assign(sizeof(FullscreenEffectSettings), 0x22);
    // The copy keeps the section type, so only the id and the data differ from the whole record.
    ResourceSection shortOne = whole;
    shortOne.id = 41;
    shortOne.data.assign(100, 0x33);
    writer.AddSection(whole);
    writer.AddSection(shortOne);
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(writer.Write(&bytes, &error)) << error;
    WriteTestFile(folder / "settings.drm", bytes);
    SectionFile* file = SECTION_RequestLoad("settings.drm", nullptr, 0, 0, nullptr);
    // The load is only requested above, so the waiting reads have to finish before the section can
    // be checked.
    FILE_GetFileSystem()->WaitAll();
    ASSERT_TRUE(SECTION_IsLoaded(file));

    // Equal addresses show that the loaded record itself is returned and not a copy.
    EXPECT_EQ(static_cast<const void*>(FSEFFECT_GetSettingsRecord(40)), SECTION_GetDTPData(40));
    FullscreenEffectSettings defaults;
    FSEFFECT_InitSettings(&defaults);
    // Asks for the short record twice: both calls give the defaults, but only the first one warns.
    for (int use = 0; use < 2; ++use) {
        testing::internal::CaptureStderr();
        const FullscreenEffectSettings* block = FSEFFECT_GetSettingsRecord(41);
        const std::string warning = testing::internal::GetCapturedStderr();
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(memcmp(block, &defaults, sizeof defaults), 0);
        EXPECT_EQ(warning.empty(), use == 1) << warning;
    }
    // No section was written with id 42, and an absent record gives null instead of the defaults.
    EXPECT_EQ(FSEFFECT_GetSettingsRecord(42), nullptr);
    SECTION_Unload(&file);
    // The pointer given for record 40 led into the loaded data, so once the file is unloaded the
    // id must find nothing.
    EXPECT_EQ(FSEFFECT_GetSettingsRecord(40), nullptr);
    // The file system was made for this test's temporary folder, so it is taken down before the
    // test ends.
    FILE_DestroyFileSystems();
}

}  // namespace
