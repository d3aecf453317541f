/*
 * Runs device textures against a recording graphics system that keeps each level's bytes and a log
 * of calls, so the tests can compare what was stored with what was given. A test sets up an
 * adapter description and settings, applies them to get a device, creates textures and writes
 * texels, then reads the recorded levels back. Along that path it checks substitute formats, size
 * rounding, row pitch, partial writes and recovery from a lost device. Textures are declared after
 * the device or manager they use, so C++ destroys them first.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/pc/fatal_error.h"
#include "render/pc/device_texture.h"
#include "render/pc/dxt.h"
#include "render/pc/texel_format.h"
#include "tests/render/recorded_manager.h"

namespace {

// Cards that need power-of-two sizes cannot draw the full-screen effects.
GraphicsSettings WithoutEffects() {
    GraphicsSettings settings = UsableSettings();
    settings.enableFullscreenEffects = 0;
    return settings;
}

// A manager with a device on one recording adapter, for textures.
struct Device {
    // The row padding goes in before ApplySettings creates the device, so no texture can be made
    // without it. A constructor cannot use the ASSERT macros, which return from the function; a
    // failed ApplySettings is therefore recorded while the test body still runs.
    explicit Device(RecordAdapter adapter = RECORD_DefaultAdapter(), GraphicsSettings settings = UsableSettings(),
                    uint32_t rowPadding = 0)
        : manager({adapter}) {
        manager.System().rowPadding = rowPadding;
        EXPECT_TRUE(manager->ApplySettings(nullptr, settings));
    }
    RecordGfxSystem& System() { return manager.System(); }
    RecordedManager manager;
};

// Needs a texture that currently has a device texture, since the result is dereferenced unchecked.
// The reference points into the recorded texture, so a test that outlives a device loss must copy
// the levels first.
const std::vector<RecordLevel>& Levels(const PCDeviceTexture& texture) {
    return *RECORD_GetTextureLevels(texture.GetTexture());
}

// Writes the low size bytes of each word, lowest byte first: 0x80FF with size 2 gives FF, 80. The
// test tables can then show texels as whole numbers.
std::vector<uint8_t> Bytes(std::initializer_list<uint32_t> words, uint32_t size) {
    std::vector<uint8_t> bytes;
    for (uint32_t word : words)
        for (uint32_t i = 0; i < size; ++i) bytes.push_back(uint8_t(word >> (8 * i)));
    return bytes;
}

TEST(TexelFormatTest, SubstitutesUnderEachSwitch) {
    // Neither list offers HOST_FMT_A8, so that format needs a substitute in every case.
    const std::vector<uint32_t> withDxt = {HOST_FMT_A8R8G8B8, HOST_FMT_R5G6B5, HOST_FMT_A1R5G5B5, HOST_FMT_A4R4G4B4,
                                           HOST_FMT_A8L8,     HOST_FMT_DXT1,   HOST_FMT_DXT3,     HOST_FMT_DXT5};
    const std::vector<uint32_t> few = {HOST_FMT_A8R8G8B8, HOST_FMT_A4R4G4B4};
    struct Case {
        const char* what;
        std::vector<uint32_t> formats;
        bool disable32, disableDxtc;
        // stored for 23, 25, 26, 21, 28, DXT1, DXT3
        uint32_t stored[7];
    };
    // Column five shows the order of preference for format 28: 51 where the card has it, 21 when
    // it does not, and 26 once 32-bit textures are switched off as well. The DXT1 column gives 25
    // even for the short list, which does not contain that format.
    const Case cases[] = {
        {"everything", withDxt, false, false, {23, 25, 26, 21, 51, HOST_FMT_DXT1, HOST_FMT_DXT3}},
        {"no hardware DXT", withDxt, false, true, {23, 25, 26, 21, 51, 25, 21}},
        // DXT3 fails its own test as a 32-bit format and falls back to 32 bits all the same.
        {"no 32-bit textures", withDxt, true, false, {23, 25, 26, 26, 51, HOST_FMT_DXT1, 21}},
        {"a card with few formats", few, false, false, {21, 21, 26, 21, 21, 25, 21}},
        {"few formats, no 32 bits", few, true, false, {26, 26, 26, 26, 26, 25, 21}},
    };
    for (const Case& c : cases) {
        RecordAdapter adapter = RECORD_DefaultAdapter();
        adapter.textureFormats = c.formats;
        GraphicsSettings settings = UsableSettings();
        settings.disable32BitTextures = c.disable32;
        settings.disableHardwareDXTC = c.disableDxtc;
        Device device(adapter, settings);
        // The texture's own format and size do not matter here. The substitutes are in force while
        // a texture exists and are dropped with the last one, so it has to stay alive during the
        // lookups, and each case starts with a fresh choice.
        PCDeviceTexture texture(4, 4, HOST_FMT_A8R8G8B8, 1, TEXKIND_STATIC, 18);
        // Same order as the columns of stored; the two are matched by index.
        const uint32_t sources[7] = {23, 25, 26, 21, 28, HOST_FMT_DXT1, HOST_FMT_DXT3};
        for (int i = 0; i < 7; ++i)
            EXPECT_EQ(TEXFMT_Effective(sources[i])->format, c.stored[i]) << c.what << ": format " << sources[i];
    }
    // With the last texture gone the choice is forgotten.
    EXPECT_EQ(TEXFMT_Find(HOST_FMT_A8)->substitute, nullptr);
}

// EXPECT_EXIT runs the block in a child process, so the device is built inside it and the exit
// does not end the test program. The texture asks for 8888 yet the message names 0565, because
// substitutes are chosen for the whole format table and not just for the format requested.
TEST(TexelFormatTest, NoFormatToStandInIsFatal) {
    RecordAdapter adapter = RECORD_DefaultAdapter();
    adapter.textureFormats = {HOST_FMT_A8L8};
    EXPECT_EXIT(
        {
            Device device(adapter);
            PCDeviceTexture texture(4, 4, HOST_FMT_A8R8G8B8, 1, TEXKIND_STATIC, 18);
        },
        testing::ExitedWithCode(PC_FATAL_EXIT_CODE), "No texture-format available to pick for 0565 input!");
}

TEST(DeviceTextureTest, TexelsAreConvertedIntoTheSubstitute) {
    struct Case {
        const char* what;
        std::vector<uint32_t> formats;
        bool disable32;
        uint32_t format;
        std::vector<uint8_t> texels;
        std::vector<uint8_t> stored;
    };
    // In the 4444 case 0x80FF8040 becomes 0x7E73: alpha 0x80 gives 7, red 0xFF gives 14 and not
    // 15, green 0x80 gives 7 and blue 0x40 gives 3. Every case pairs a format with a card or
    // setting that rules it out, so a conversion takes place each time.
    const Case cases[] = {
        // The scales truncate (full channels lose their lowest bit), and 565
        // gets an opaque alpha.
        {"565 as 8888",
         {HOST_FMT_A8R8G8B8},
         false,
         HOST_FMT_R5G6B5,
         Bytes({0xFFFF, 0x0000}, 2),
         Bytes({0xFFFEFEFE, 0xFF000000}, 4)},
        {"A8 as A8L8: white with the alpha",
         {HOST_FMT_A8R8G8B8, HOST_FMT_A8L8},
         false,
         HOST_FMT_A8,
         Bytes({0x80, 0x00}, 1),
         Bytes({0x80FF, 0x00FF}, 2)},
        {"A8 as 8888",
         {HOST_FMT_A8R8G8B8},
         false,
         HOST_FMT_A8,
         Bytes({0x80, 0xFF}, 1),
         Bytes({0x80FFFFFF, 0xFFFFFFFF}, 4)},
        {"8888 as 4444",
         {HOST_FMT_A8R8G8B8, HOST_FMT_A4R4G4B4},
         true,
         HOST_FMT_A8R8G8B8,
         Bytes({0x80FF8040, 0xFFFFFFFF}, 4),
         Bytes({0x7E73, 0xEEEE}, 2)},
        {"1555 as 8888",
         {HOST_FMT_A8R8G8B8},
         false,
         HOST_FMT_A1R5G5B5,
         Bytes({0x8000 | 0x7C00, 0x001F}, 2),
         Bytes({0xFFFE0000, 0x000000FE}, 4)},
    };
    for (const Case& c : cases) {
        RecordAdapter adapter = RECORD_DefaultAdapter();
        adapter.textureFormats = c.formats;
        GraphicsSettings settings = UsableSettings();
        settings.disable32BitTextures = c.disable32;
        Device device(adapter, settings);
        PCDeviceTexture texture(2, 1, c.format, 1, TEXKIND_STATIC, 18);
        texture.SetTexels(c.texels.data());
        // The whole buffer can be compared at once because this device adds no row padding and the
        // texture is a single row.
        const SystemBytes& stored = Levels(texture)[0].bytes;
        EXPECT_EQ(std::vector<uint8_t>(stored.begin(), stored.end()), c.stored) << c.what;
        // The source texels stay in memory for the next device.
        EXPECT_TRUE(texture.HasSystemCopy()) << c.what;
    }
}

TEST(DeviceTextureTest, SizesFollowTheCard) {
    RecordAdapter pow2 = RECORD_DefaultAdapter();
    // Replaces the default capabilities, so sizes must be powers of two and at most 2048 a side.
    pow2.caps.textureCaps = HOST_TEXCAPS_POW2 | HOST_TEXCAPS_MIPMAP;
    pow2.caps.maxTextureWidth = 2048;
    pow2.caps.maxTextureHeight = 2048;
    {
        Device device(pow2, WithoutEffects());
        PCDeviceTexture plain(100, 60, HOST_FMT_A8R8G8B8, 1, TEXKIND_STATIC, 18);
        EXPECT_EQ(plain.GetWidth(), 128u);
        EXPECT_EQ(plain.GetHeight(), 64u);
        // A render target keeps its 100 x 60 even on this card, unlike the static texture of the
        // same size above.
        PCDeviceTexture target(100, 60, 0, 1, TEXKIND_RENDER_TARGET, 18);
        EXPECT_EQ(target.GetWidth(), 100u);
        EXPECT_EQ(target.GetFormat(), uint32_t(HOST_FMT_A8R8G8B8));  // the back buffer's
        // Both sides are already powers of two, so only the size limit acts: the width is halved
        // to 2048 and the height is halved with it to keep the aspect.
        PCDeviceTexture wide(4096, 1024, HOST_FMT_A8R8G8B8, 1, TEXKIND_RENDER_TARGET, 18);
        EXPECT_EQ(wide.GetWidth(), 2048u);
        EXPECT_EQ(wide.GetHeight(), 512u);
        PCDeviceTexture tall(300, 4000, HOST_FMT_A8R8G8B8, 1, TEXKIND_DYNAMIC, 18);
        // Rounded to 512 x 4096 first, then fitted with its aspect.
        EXPECT_EQ(tall.GetWidth(), 256u);
        EXPECT_EQ(tall.GetHeight(), 2048u);
    }
    {
        // The setting rounds on cards that would take any size.
        GraphicsSettings settings = WithoutEffects();
        settings.disableNonPow2Textures = 1;
        Device device(RECORD_DefaultAdapter(), settings);
        PCDeviceTexture plain(100, 60, HOST_FMT_A8R8G8B8, 1, TEXKIND_STATIC, 18);
        EXPECT_EQ(plain.GetWidth(), 128u);
    }
}

// Texels written before there is a device are laid out for the size the
// program gave; a rounded-up texture gets them at its top left, and nothing
// is read past the copy.
TEST(DeviceTextureTest, TexelsBeforeTheDeviceLandInARoundedTexture) {
    RecordAdapter pow2 = RECORD_DefaultAdapter();
    pow2.caps.textureCaps = HOST_TEXCAPS_POW2 | HOST_TEXCAPS_MIPMAP;
    // Uses the manager directly because Device would apply the settings at once, and this texture
    // has to be filled before any device exists.
    RecordedManager manager({pow2});
    PCDeviceTexture texture(3, 3, HOST_FMT_A8R8G8B8, 2, TEXKIND_STATIC, 18);
    std::vector<uint8_t> texels(texture.TotalSize());
    // Values start at 1, so a byte that was never written, and is still 0, cannot pass for a
    // copied one.
    for (size_t i = 0; i < texels.size(); ++i) texels[i] = uint8_t(i + 1);
    texture.SetTexels(texels.data());
    ASSERT_TRUE(texture.HasSystemCopy());
    ASSERT_TRUE(manager->ApplySettings(nullptr, WithoutEffects()));
    // The texels now live in a device texture of the same format, so the copy in memory has been
    // given up.
    EXPECT_FALSE(texture.HasSystemCopy());
    const std::vector<RecordLevel>& levels = Levels(texture);
    ASSERT_EQ(levels[0].width, 4u);
    for (uint32_t row = 0; row < 3; ++row)
        EXPECT_EQ(memcmp(levels[0].bytes.data() + row * levels[0].pitch, texels.data() + row * 12, 12), 0) << row;
    // Level 1 starts at byte 36 of the copy, after three rows of 12 bytes. Offsets worked out from
    // the rounded 4 x 4 size would put it at 64, beyond the 40 bytes there are.
    EXPECT_EQ(memcmp(levels[1].bytes.data(), texels.data() + 36, 4), 0);
}

TEST(DeviceTextureTest, RangesLevelsAndPaddedRows) {
    Device device(RECORD_DefaultAdapter(), UsableSettings(), 12);
    PCDeviceTexture texture(4, 4, HOST_FMT_A8R8G8B8, 2, TEXKIND_STATIC, 18);
    ASSERT_EQ(texture.TotalSize(), 64u + 16u);
    std::vector<uint8_t> range(24);
    for (size_t i = 0; i < range.size(); ++i) range[i] = uint8_t(0xA0 + i);
    // The last row of level 0 and the first texels of level 1.
    texture.WriteTexels(range.data(), 48, 24);
    // The reference stays good for the rest of the test because later writes change this texture's
    // bytes without recreating it.
    const std::vector<RecordLevel>& levels = Levels(texture);
    ASSERT_EQ(levels[0].pitch, 16u + 12u);
    ASSERT_EQ(levels[1].pitch, 8u + 12u);
    // Offsets given to WriteTexels count tightly packed texels, while the stored rows are 28 bytes
    // apart. Offset 48 is row 3, found at 3 * 28; its 16 bytes finish level 0 and the other 8 open
    // level 1.
    EXPECT_EQ(memcmp(levels[0].bytes.data() + 3 * 28, range.data(), 16), 0);
    EXPECT_EQ(memcmp(levels[1].bytes.data(), range.data() + 16, 8), 0);
    // The padding and the rows outside the range stay as they were.
    EXPECT_EQ(levels[0].bytes[3 * 28 + 16], 0);
    EXPECT_EQ(levels[0].bytes[0], 0);
    EXPECT_EQ(levels[1].bytes[8], 0);
    // A range starting inside a row.
    texture.WriteTexels(range.data(), 6, 14);
    // Row 0 has 10 bytes left after offset 6, so the remaining 4 of the 14 go to the start of row
    // 1, at byte 28.
    EXPECT_EQ(memcmp(levels[0].bytes.data() + 6, range.data(), 10), 0);
    EXPECT_EQ(memcmp(levels[0].bytes.data() + 28, range.data() + 10, 4), 0);
    // A range past the end is cut to the texture.
    texture.WriteTexels(range.data(), 76, 24);
    // Only 4 bytes lie between offset 76 and the end at 80. Offset 76 is 12 bytes into level 1,
    // which is row 1, byte 4, stored at 20 + 4.
    EXPECT_EQ(memcmp(levels[1].bytes.data() + 20 + 4, range.data(), 4), 0);
    // A whole level goes over in one upload without a lock, row by row at
    // the pitch; the padding stays.
    const std::vector<uint8_t> level1 = Bytes({0x01020304, 0x05060708, 0x090A0B0C, 0x0D0E0F10}, 4);
    // Clears out the calls of the partial writes above, so the log shows just the whole-level
    // write.
    device.System().ClearLog();
    texture.WriteTexels(level1.data(), 64, 16);
    EXPECT_EQ(LogLines(device.System(), "UploadLevel"), std::vector<std::string>{"UploadLevel level=1"});
    EXPECT_TRUE(LogLines(device.System(), "LockRect").empty());
    for (uint32_t row = 0; row < 2; ++row) {
        EXPECT_EQ(memcmp(levels[1].bytes.data() + row * 20, level1.data() + row * 8, 8), 0) << row;
        EXPECT_EQ(levels[1].bytes[row * 20 + 8], 0) << row;
    }
}

TEST(DeviceTextureTest, TexelsSurviveALostDevice) {
    RecordAdapter adapter = RECORD_DefaultAdapter();
    // R5G6B5 is left out so that the second texture gets a substitute and the two ways of keeping
    // texels are tested side by side.
    adapter.textureFormats = {HOST_FMT_A8R8G8B8, HOST_FMT_A4R4G4B4, HOST_FMT_A1R5G5B5};
    Device device(adapter, UsableSettings(), 8);
    PCDeviceTexture plain(5, 3, HOST_FMT_A8R8G8B8, 2, TEXKIND_STATIC, 18);
    PCDeviceTexture substituted(4, 2, HOST_FMT_R5G6B5, 1, TEXKIND_STATIC, 18);
    std::vector<uint8_t> texels(plain.TotalSize());
    for (size_t i = 0; i < texels.size(); ++i) texels[i] = uint8_t(i * 7 + 3);
    plain.SetTexels(texels.data());
    std::vector<uint8_t> colours(substituted.TotalSize());
    for (size_t i = 0; i < colours.size(); ++i) colours[i] = uint8_t(i * 13 + 1);
    substituted.SetTexels(colours.data());
    EXPECT_FALSE(plain.HasSystemCopy());
    // Copied by value, because the recorded textures are released when the device is lost.
    const std::vector<RecordLevel> plainBefore = Levels(plain);
    const std::vector<RecordLevel> substitutedBefore = Levels(substituted);

    // The loss is played in two stages. While the device is lost, CheckDevice moves the plain
    // texture's texels to memory and lets its device texture go; once the status is "not reset",
    // the next CheckDevice brings the device back and fills the textures again.
    device.System().device->status = HOST_DEVICE_LOST;
    device.manager->CheckDevice();
    EXPECT_EQ(plain.GetTexture(), nullptr);
    EXPECT_TRUE(plain.HasSystemCopy());
    device.System().device->status = HOST_DEVICE_NOT_RESET;
    device.manager->CheckDevice();
    ASSERT_EQ(device.manager->GetState(), DS_READY);
    ASSERT_NE(plain.GetTexture(), nullptr);
    EXPECT_FALSE(plain.HasSystemCopy());
    const std::vector<RecordLevel>& plainAfter = Levels(plain);
    // Compares whole buffers, padding included. Reading back or refilling with the wrong pitch
    // would shift the rows after the first.
    for (size_t level = 0; level < 2; ++level) EXPECT_EQ(plainAfter[level].bytes, plainBefore[level].bytes) << level;
    EXPECT_EQ(Levels(substituted)[0].bytes, substitutedBefore[0].bytes);
    // The substituted texture keeps its source texels after the refill as well, since it needs
    // them in their own format for another conversion.
    EXPECT_TRUE(substituted.HasSystemCopy());
}

TEST(DeviceTextureTest, CompressedTexelsDecodeIntoASubstituteThroughThePitch) {
    // 12 texels wide: three blocks per row; the rows are padded.
    Device device(RECORD_DefaultAdapter(), UsableSettings(), 20);
    PCDeviceTexture texture(12, 8, HOST_FMT_DXT1, 1, TEXKIND_STATIC, 18);
    // Guards the test's premise: if the card took DXT1 directly, the blocks would be stored as
    // they are and nothing would be decoded.
    ASSERT_EQ(TEXFMT_Effective(HOST_FMT_DXT1)->format, uint32_t(HOST_FMT_A1R5G5B5));
    std::vector<uint8_t> blocks(texture.TotalSize());
    for (size_t i = 0; i < blocks.size(); ++i) blocks[i] = uint8_t(i * 29 + 5);
    texture.SetTexels(blocks.data());
    const RecordLevel& level = Levels(texture)[0];
    std::vector<uint8_t> expected(12 * 2 * 8);
    // The same decoder fills a tightly packed picture with 24-byte rows, so this test is about
    // where the rows land and not about whether the colours are right.
    DXT_DecodeBlocks(blocks.data(), 0, uint32_t(blocks.size()), 12, 8, HOST_FMT_A1R5G5B5, expected.data(), 24,
                     HOST_FMT_DXT1);
    for (uint32_t row = 0; row < 8; ++row) {
        EXPECT_EQ(memcmp(level.bytes.data() + row * level.pitch, expected.data() + row * 24, 24), 0) << row;
        EXPECT_EQ(level.bytes[row * level.pitch + 24], 0) << row;  // the padding
    }
}

TEST(DeviceTextureTest, FilterLevelsAndTheDynamicRing) {
    Device device;
    // A floating-point target reports filter level 0 although 18 was asked for; the ordinary
    // texture below keeps its 18.
    PCDeviceTexture floating(4, 4, HOST_FMT_R16F, 1, TEXKIND_RENDER_TARGET, 18);
    EXPECT_EQ(floating.GetFilterLevel(), 0u);
    PCDeviceTexture plain(4, 4, HOST_FMT_A8R8G8B8, 1, TEXKIND_STATIC, 18);
    EXPECT_EQ(plain.GetFilterLevel(), 18u);

    // Dynamic textures are off by default: sixteen plain ones, locked without
    // a discard.
    PCDynamicTextureRing ring(64, 32, HOST_FMT_A8R8G8B8, 16, 0);
    // The two textures above plus the sixteen of the ring.
    EXPECT_EQ(device.System().device->liveTextures, 2 + 16);
    ASSERT_NE(ring.GetTextures(), nullptr);
    device.System().ClearLog();
    ASSERT_NE(ring.GetCurrent()->Lock(), nullptr);
    // 64 texels of 4 bytes, with no padding on this device.
    EXPECT_EQ(ring.GetCurrent()->GetLockPitch(), 256u);
    EXPECT_EQ(device.System().log.back(), "LockRect level=0 flags=0x0");
    ring.GetCurrent()->Unlock();

    GraphicsSettings dynamic = UsableSettings();
    dynamic.disableDynamicTextures = 0;
    // Applying the settings rebuilds the existing ring in its other form: one dynamic texture in
    // place of the sixteen. GetTextures then returns null, so code that works with either form has
    // to go through GetCurrent.
    ASSERT_TRUE(device.manager->ApplySettings(nullptr, dynamic));
    EXPECT_EQ(ring.GetTextures(), nullptr);
    ASSERT_NE(ring.GetCurrent(), nullptr);
    EXPECT_EQ(device.System().device->liveTextures, 2 + 1);
    device.System().ClearLog();
    ring.GetCurrent()->Lock();
    // The dynamic texture is locked with a flag where the plain one had none.
    EXPECT_EQ(device.System().log.back(), "LockRect level=0 flags=0x2000");
    ring.GetCurrent()->Unlock();
}

}  // namespace
