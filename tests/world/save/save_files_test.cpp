// Save files and profile files byte for byte: what is built equals what the
// data kit writes on its own, checksums over the right ranges, and one
// changed byte anywhere a checksum covers fails verification.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/game_variables.h"
#include "core/general_data.h"
#include "tools/saves/save_writer.h"
#include "world/game_tracker.h"
#include "world/save/save_files.h"
#include "world/save/saved_memory.h"

namespace {

// Builds files from the live profile data and the mirror image and compares them with the save
// kit's own writer. The mirror gets a known pattern in SetUp, so an image copied from elsewhere or
// at the wrong offset shows.
class SaveFilesTest : public testing::Test {
protected:
    void SetUp() override {
        g_generalGameData = nullptr;
        memset(g_gameTracker.unitName, 0, sizeof g_gameTracker.unitName);
        SAVE_InitSavedMemory();
        GAMEVAR_Set(GV_SEPARATE_MODE, 0.0f, true);
        // A mirror with something in every part of the image.
        for (uint32_t i = 0; i < kSavedMemorySize; ++i) g_savedMemoryMirror[i] = uint8_t(i * 7 + 3);
    }
    void TearDown() override {
        memset(g_gameTracker.unitName, 0, sizeof g_gameTracker.unitName);
        GAMEVAR_Set(GV_SEPARATE_MODE, 0.0f, true);
        SAVE_ResetGameState(0);
    }
    // A copy of the mirror in the form that the kit's writer takes.
    static SaveBytes Mirror() { return SaveBytes(g_savedMemoryMirror, g_savedMemoryMirror + kSavedMemorySize); }
    static uint32_t StoredCrc(const std::vector<uint8_t>& file, uint32_t at) { return LE_Get32(file.data(), at); }
};

TEST_F(SaveFilesTest, ASaveFileIsTheDataKitsByteForByte) {
    std::vector<uint8_t> file(kSaveFileSize);
    SAVE_BuildSaveFile(file.data());
    EXPECT_EQ(file, SAVEKIT_SaveFile(Mirror()));
    // The header's checksum lies at 2028 and covers the bytes before it.
    EXPECT_EQ(StoredCrc(file, 2028), SAVEKIT_Crc32(file.data(), 2028));
    // The second range starts at 2048, and 2048 + 98796 = 100844, so it ends right where its own
    // checksum is stored.
    EXPECT_EQ(StoredCrc(file, 100844), SAVEKIT_Crc32(file.data() + 2048, 98796));
    EXPECT_EQ(0, memcmp(file.data() + kSaveFileImage, g_savedMemoryMirror, kSavedMemorySize));
    EXPECT_TRUE(SAVE_VerifyFile(SAVEIO_READ_SAVE, file.data()));
    EXPECT_TRUE(SAVE_VerifyFile(SAVEIO_READ_SAVE_HEADER, file.data()));
    EXPECT_FALSE(SAVE_IsEmptySave(file.data()));

    std::vector<uint8_t> blank(kSaveFileSize);
    SAVE_BuildBlankFile(blank.data());
    EXPECT_EQ(blank, SAVEKIT_BlankSaveFile());
    // A blank file passes verification like a real save. Only SAVE_IsEmptySave tells the two
    // apart, so a caller needs both checks.
    EXPECT_TRUE(SAVE_VerifyFile(SAVEIO_READ_SAVE, blank.data()));
    EXPECT_TRUE(SAVE_IsEmptySave(blank.data()));
}

// A byte changed in a covered range, in filler or in a checksum's own filler
// fails the whole-file check; the header check sees only its block.
TEST_F(SaveFilesTest, OneChangedByteFailsTheChecksumThatCoversIt) {
    struct Case {
        uint32_t offset;
        bool inHeaderBlock;
    };
    // The offsets sit at the edges of the ranges. Bytes 0 to 2047 are the header block, with its
    // checksum at 2028 and filler after that; the second part runs from 2048 to its checksum at
    // 100844 and the filler behind it.
    const Case cases[] = {
        {0, true},       {10, true},      {47, true},       {48, true},       {2027, true},
        {2028, true},    {2035, true},    {2047, true},     {2048, false},    {2048 + 30000, false},
        {99327, false},  {99328, false},  {100843, false},  {100844, false},  {100863, false},
    };
    std::vector<uint8_t> good(kSaveFileSize);
    SAVE_BuildSaveFile(good.data());
    for (const Case& c : cases) {
        std::vector<uint8_t> file = good;
        // Flipping a bit changes the byte whatever it holds, which writing a fixed value might
        // not.
        file[c.offset] ^= 0x01;
        EXPECT_FALSE(SAVE_VerifyFile(SAVEIO_READ_SAVE, file.data())) << c.offset;
        // The header check reads its own block only, so it still passes when the change is at 2048
        // or later.
        EXPECT_EQ(SAVE_VerifyFile(SAVEIO_READ_SAVE_HEADER, file.data()), !c.inHeaderBlock) << c.offset;
        // A file about to be written is not checked: the write operation accepts the same changed
        // bytes.
        EXPECT_TRUE(SAVE_VerifyFile(SAVEIO_WRITE_SAVE, file.data())) << c.offset;
    }
}

TEST_F(SaveFilesTest, AProfileFileIsTheDataKitsByteForByte) {
    std::vector<uint8_t> file(kProfileFileSize, 0);
    // The 1 asks for a blank game image, so the file verifies but holds no game.
    PROFILE_BuildFile(file.data(), 1);
    const SaveBytes data(g_profileData, g_profileData + kProfileDataSize);
    EXPECT_EQ(file, SAVEKIT_ProfileFile(data));
    EXPECT_EQ(StoredCrc(file, 162796), SAVEKIT_Crc32(file.data(), 162796));
    EXPECT_TRUE(SAVE_VerifyFile(SAVEIO_READ_PROFILE, file.data()));
    EXPECT_FALSE(PROFILE_FileHasGame(file.data()));
    // 162795 is the last byte under the checksum and 162796 the checksum's first. 162815 lies past
    // its four bytes and is still checked.
    for (uint32_t offset : {0u, 843u, 844u, 65515u, 65516u, 162795u, 162796u, 162815u}) {
        std::vector<uint8_t> changed = file;
        changed[offset] ^= 0x80;
        EXPECT_FALSE(SAVE_VerifyFile(SAVEIO_READ_PROFILE, changed.data())) << offset;
    }
}

// The profile's game image: the hub's state travels in it; outside the hub it
// keeps what the profile carried, unless asked to blank it; the separate mode
// always keeps it.
TEST_F(SaveFilesTest, TheProfilesGameImageFollowsTheHubAndTheSeparateMode) {
    struct Case {
        const char* unit;
        bool separate;
        int32_t blank;
        char expect;  // 'o' old image kept, 'f' filler, 'm' the mirror
    };
    // The separate mode decides first and keeps the old image even in the hub with blanking asked
    // for. Next the hub takes the mirror, whatever the blank argument says. That argument only
    // matters for a unit outside the hub in normal play.
    const Case cases[] = {
        {"ma1", false, 0, 'm'}, {"ma1", false, 1, 'm'}, {"pu2", false, 0, 'o'},
        {"pu2", false, 1, 'f'}, {"ma1", true, 1, 'o'},  {"pu2", true, 1, 'o'},
    };
    const SaveBytes old = SAVEKIT_Image({3113, 2, "eg4", 1, 500, 40});
    for (const Case& c : cases) {
        // PROFILE_BuildFile works on the buffer in place, and what it keeps is what the buffer
        // held. Each case therefore starts from a complete file with the old image in it.
        std::vector<uint8_t> file = SAVEKIT_ProfileFile(SAVEKIT_ProfileData(), old);
        snprintf(g_gameTracker.unitName, sizeof g_gameTracker.unitName, "%s", c.unit);
        GAMEVAR_Set(GV_SEPARATE_MODE, c.separate ? 1.0f : 0.0f, true);
        PROFILE_BuildFile(file.data(), c.blank);
        const uint8_t* image = file.data() + kProfileFileImage;
        switch (c.expect) {
            case 'o':
                EXPECT_EQ(0, memcmp(image, old.data(), kSavedMemorySize)) << c.unit << c.separate << c.blank;
                break;
            case 'm':
                EXPECT_EQ(0, memcmp(image, g_savedMemoryMirror, kSavedMemorySize)) << c.unit << c.blank;
                break;
            default:
                EXPECT_EQ(std::vector<uint8_t>(image, image + kSavedMemorySize),
                          std::vector<uint8_t>(kSavedMemorySize, kSaveFiller));
        }
        // Whatever happens to the image, the data part is the current profile, and the checksum
        // has to match the new mix.
        EXPECT_EQ(0, memcmp(file.data(), g_profileData, kProfileDataSize));
        EXPECT_TRUE(SAVE_VerifyFile(SAVEIO_READ_PROFILE, file.data()));
    }
}

TEST_F(SaveFilesTest, ApplyingAProfileTakesItsDataAndEasesTheHardestDifficulty) {
    SaveBytes data = SAVEKIT_ProfileData();
    // A marker byte that shows the file's data arriving in the live profile.
    data[100] = 0x5A;
    const SaveBytes file = SAVEKIT_ProfileFile(data, SAVEKIT_Image());
    std::vector<uint8_t> image(kProfileFileSize);
    // The hardest difficulty, which applying the profile lowers to 1 in the variable as well as in
    // the profile data.
    GAMEVAR_Set(GV_DIFFICULTY, 3.0f, true);
    PROFILE_Apply(file.data(), image.data());
    // The image is an exact copy of the file: the lowered difficulty goes into the live data only.
    EXPECT_EQ(image, file);
    EXPECT_EQ(g_profileData[100], 0x5A);
    EXPECT_EQ(GAMEVAR_GetInt(GV_DIFFICULTY), 1);
    EXPECT_EQ(LE_GetS16(g_profileData, 32), 1);
    EXPECT_TRUE(PROFILE_FileHasGame(image.data()));
}

}  // namespace
