/*
 * Checks the game variable table and what a notified change of a row does elsewhere: in the
 * profile, the two saved-memory images, the sound, the display settings and the controllers. A set
 * with notify runs the row's callback before the value is stored, while a set without it touches
 * the table alone, which is how tests prepare a state. The fixture points the program's global
 * image pointers at zeroed buffers and restores the table afterwards. Expected results are read
 * back at byte offsets in those buffers, so they also pin down the layout of the images.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <string>

#include "audio/sound_groups.h"
#include "core/game_variables.h"
#include "core/general_data.h"
#include "platform/pc/controllers.h"
#include "platform/pc/force_feedback.h"
#include "platform/pc/pc_main.h"
#include "platform/pc/settings.h"
#include "render/port/port.h"
#include "tests/audio/audio_test_kit.h"
#include "ui/localization.h"
#include "world/game_tracker.h"
#include "world/save/saved_memory.h"

namespace {

// Stand in for the profile and the live and mirrored saved memory. SetUp zeroes them and points
// the globals at them, and TearDown sets those pointers to null.
uint8_t s_profile[kProfileDataSize];
uint8_t s_live[kSavedMemorySize];
uint8_t s_mirror[kSavedMemorySize];
// Count 3; the fourth id lies beyond the list and must never be taken.
int16_t s_playerObjects[] = {3, 11, 22, 33, 44};

// The value starts at zero and a narrower field fills its low bytes, so the result is
// zero-extended. Width must not exceed 4, and callers cast the result when the field is signed.
uint32_t Read(const uint8_t* base, uint32_t offset, int width) {
    uint32_t value = 0;
    memcpy(&value, base + offset, width);
    return value;
}

// Copying bytes works at offsets of any alignment and puts the value down in the machine's own
// byte order, the order Read expects.
void Write32(uint8_t* base, uint32_t offset, uint32_t value) {
    memcpy(base + offset, &value, 4);
}

// Gives every test the profile data and both saved-memory images, and puts
// the whole table back afterwards so tests do not see each other's values.
class GameVariablesTest : public testing::Test {
protected:
    audiotest::SoundInfoScope m_soundInfo;  // the volumes' groups
    void SetUp() override {
        // Saved before a test can change a row. The test of the initial values depends on this,
        // since it reads the same global table whatever ran earlier.
        for (int32_t row = 0; row < kGameVariableCount; ++row) m_saved[row] = GAMEVAR_Get(row);
        memset(s_profile, 0, sizeof s_profile);
        memset(s_live, 0, sizeof s_live);
        memset(s_mirror, 0, sizeof s_mirror);
        g_profileData = s_profile;
        g_savedMemoryLive = s_live;
        g_savedMemoryMirror = s_mirror;
        // Null until a test supplies its own data, so the character tests must set the pointers
        // they need.
        g_generalGameData = nullptr;
        g_playerObjectList = nullptr;
        g_pcSkuIndex = 0;
        memset(g_gameTracker.unitName, 0, sizeof g_gameTracker.unitName);
        g_gameTracker.playerCharacterId = 0;
        // Clears the motor state so that Pulsed reports false until a callback starts the motor.
        g_padShockPads[0] = {};
        PADSHOCK_Enable();
    }

    void TearDown() override {
        // Restored without notify, so putting the values back runs no callbacks and changes no
        // volume, display or controller setting.
        for (int32_t row = 0; row < kGameVariableCount; ++row) GAMEVAR_Set(row, m_saved[row], false);
        g_profileData = nullptr;
        g_savedMemoryLive = nullptr;
        g_savedMemoryMirror = nullptr;
        g_generalGameData = nullptr;
        g_playerObjectList = nullptr;
        PAD_Shutdown();
    }

    // True if either the timer or the level of the second motor on the first pad is set.
    static bool Pulsed() { return g_padShockPads[0].directTimer2 != 0.0f || g_padShockPads[0].directLevel2 != 0.0f; }

    float m_saved[kGameVariableCount];
};

TEST_F(GameVariablesTest, TableStartsWithItsInitialValues) {
    const std::map<int32_t, float> nonZero = {
        {1, 128},   {2, 128},   {3, 128},   {5, 5},     {11, -1},  {12, 1},   {13, -1},  {14, 1},  {15, -1},
        {31, 1},    {34, 1},    {35, 1},    {54, 1},    {64, 1},   {58, 100}, {59, 100}, {61, -1}, {62, -1},
        {123, 295}, {130, 100}, {132, 100}, {134, 100}, {454, -1}, {455, -1}, {487, 1},  {490, 1}, {495, 1},
        {492, -1},  {504, 10},  {511, 1},   {514, 1},   {569, 1},  {517, -1},
    };
    for (int32_t row = 0; row < kGameVariableCount; ++row) {
        // A row missing from the map is expected to be 0, so a new row with another start value
        // has to be added above.
        const auto it = nonZero.find(row);
        EXPECT_EQ(GAMEVAR_Get(row), it == nonZero.end() ? 0.0f : it->second) << "row " << row;
    }
}

TEST_F(GameVariablesTest, WithoutNotifyOnlyTheValueIsStored) {
    // A volume different from the 64 set below, so a callback that ran by mistake would show here
    // as well as in the profile.
    SOUND_SetSfxVolume(128);
    EXPECT_EQ(GAMEVAR_Set(GV_SFX_VOLUME, 64.0f, false), 0);
    EXPECT_EQ(GAMEVAR_Get(GV_SFX_VOLUME), 64.0f);
    EXPECT_EQ(SOUND_GetSfxVolume(), 128);
    EXPECT_EQ(Read(s_profile, 52, 4), 0u);
}

// The callback runs before the store: the vibration callback compares the new
// value with the one still in the table to decide on the test pulse.
TEST_F(GameVariablesTest, VibrationPulsesOnlyWhenTheValueChangesToOn) {
    struct Case {
        float before, value;
        bool pulse, enabled;
        uint8_t profileBit;
    };
    // The pulse needs both a change and a new value other than 0. So 1 to 2 pulses, 1 to 1 does
    // not, and switching off does not either.
    const Case cases[] = {
        {0, 1, true, true, 0x02}, {1, 1, false, true, 0x02}, {1, 2, true, true, 0x02},
        {1, 0, false, false, 0},  {0, 0, false, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.before << " -> " << c.value);
        GAMEVAR_Set(GV_VIBRATION, c.before, false);
        g_padShockPads[0] = {};
        // Bit 0x02 starts as the opposite of what is expected, so the callback has to write it.
        // Bit 0x01 is set beforehand and must survive, which shows that the other bits of the byte
        // are kept.
        s_profile[0] = c.profileBit ? 0x01 : 0x03;
        GAMEVAR_Set(GV_VIBRATION, c.value, true);
        EXPECT_EQ(Pulsed(), c.pulse);
        if (c.pulse) {
            EXPECT_FLOAT_EQ(g_padShockPads[0].directLevel2, 180.0f / 255.0f);
            EXPECT_FLOAT_EQ(g_padShockPads[0].directTimer2, 0.5f);
        }
        EXPECT_EQ(PADSHOCK_IsEnabled(), c.enabled);
        EXPECT_EQ(s_profile[0], c.profileBit | 0x01);
        EXPECT_EQ(GAMEVAR_Get(GV_VIBRATION), c.value);
    }
}

TEST_F(GameVariablesTest, CallbacksWriteTheirProfileFields) {
    struct Case {
        int32_t row;
        float value;
        uint32_t offset;
        int width;
        uint32_t expected;
    };
    // Fractions are cut: 90.9 is written as 90. The two directions have opposite signs, with X
    // inverted by a negative value and Y by a positive one. The test uses the value before
    // cutting, since -0.5 and 0.5 already count.
    const Case cases[] = {
        {GV_SFX_VOLUME, 100, 52, 4, 100},    {GV_MUSIC_VOLUME, 90.9f, 48, 4, 90}, {GV_VOICE_VOLUME, 80, 56, 4, 80},
        {GV_SUBTITLE_LANGUAGE, 4, 28, 2, 4}, {GV_INVERT_CAMERA_X, -1, 34, 1, 1},  {GV_INVERT_CAMERA_X, 1, 34, 1, 0},
        {GV_INVERT_CAMERA_Y, 1, 35, 1, 1},   {GV_INVERT_CAMERA_Y, -1, 35, 1, 0},  {GV_INVERT_AIM_X, -0.5f, 36, 1, 1},
        {GV_INVERT_AIM_X, 0, 36, 1, 0},      {GV_INVERT_AIM_Y, 0.5f, 37, 1, 1},   {GV_INVERT_AIM_Y, 0, 37, 1, 0},
        {GV_CONTROL_SCHEME, 3, 24, 2, 3},    {GV_PROFILE_OPTION_33, 5, 38, 1, 5}, {GV_PROFILE_OPTION_34, 1, 40, 1, 1},
        {GV_DIFFICULTY, 2, 32, 2, 2},        {GV_PROFILE_OPTION_36, 7, 39, 1, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "row " << c.row << " := " << c.value);
        // A filler that matches no expected value. An unwritten field shows up even where 0 is
        // expected, and a field written too narrow keeps filler in its upper bytes.
        memset(s_profile, 0xEE, sizeof s_profile);
        GAMEVAR_Set(c.row, c.value, true);
        EXPECT_EQ(Read(s_profile, c.offset, c.width), c.expected);
        // The table keeps the full value, 90.9 for example, though the profile gets 90.
        EXPECT_EQ(GAMEVAR_Get(c.row), c.value);
    }
}

TEST_F(GameVariablesTest, VolumesReachTheSoundLayer) {
    // The sound layer takes whole numbers: 10.7 arrives as 10.
    GAMEVAR_Set(GV_SFX_VOLUME, 10.7f, true);
    GAMEVAR_Set(GV_MUSIC_VOLUME, 20.0f, true);
    GAMEVAR_Set(GV_VOICE_VOLUME, 30.0f, true);
    EXPECT_EQ(SOUND_GetSfxVolume(), 10);
    EXPECT_EQ(SOUND_GetMusicVolume(), 20);
    EXPECT_EQ(SOUND_GetVoiceVolume(), 30);
}

// Editions other than the first show subtitles in their own language.
TEST_F(GameVariablesTest, SubtitleLanguageFollowsTheEdition) {
    // The 16-bit value 9 at offset 26. With edition index 2 the callback takes this in place of
    // the requested 3, while with index 0 the request itself is written at offset 28.
    memcpy(s_profile + 26, "\x09\x00", 2);
    g_pcSkuIndex = 2;
    GAMEVAR_Set(GV_SUBTITLE_LANGUAGE, 3.0f, true);
    EXPECT_EQ(Read(s_profile, 28, 2), 9u);
    g_pcSkuIndex = 0;
    GAMEVAR_Set(GV_SUBTITLE_LANGUAGE, 3.0f, true);
    EXPECT_EQ(Read(s_profile, 28, 2), 3u);
}

TEST_F(GameVariablesTest, SavedHeaderCallbacks) {
    GAMEVAR_Set(GV_COMBAT_MODE, 3.0f, true);
    EXPECT_EQ(s_live[58], 3);
    // The combat mode goes to both images, while the separate mode below reaches the live one and
    // leaves the mirror at 0.
    EXPECT_EQ(s_mirror[58], 3);
    GAMEVAR_Set(GV_SEPARATE_MODE, 1.0f, true);
    EXPECT_EQ(s_live[9], 1);
    EXPECT_EQ(s_mirror[9], 0);
}

TEST_F(GameVariablesTest, AutomaticWidescreenTakesTheNearestAspect) {
    struct Case {
        float mode;
        int32_t width, height;
        bool wide, aspect1610;
    };
    // Mode 0 picks the nearest of 4:3, 16:10 and 16:9. For 1440 x 960 the ratio is 1.5, which is
    // 0.1 from 1.6 and 0.167 from 1.333. Modes 1 to 3 choose a shape directly and ignore the
    // resolution, so mode 1 on 1920 x 1080 is still not wide.
    const Case cases[] = {
        {0, 1280, 800, true, true},     // 1.6
        {0, 1280, 1024, false, false},  // 1.25 is nearer to 4:3 than to 16:10
        {0, 1024, 768, false, false},  {0, 1920, 1080, true, false}, {0, 1366, 768, true, false},
        {0, 1680, 1050, true, true},   {0, 1440, 960, true, true},  // 1.5 is nearer to 16:10 than to 4:3
        {1, 1920, 1080, false, false}, {2, 1280, 1024, true, false}, {3, 1024, 768, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " on " << c.width << "x" << c.height);
        // The width takes the low 12 bits and the height starts at bit 12, so either one has to
        // stay below 4096 to keep out of its neighbour.
        g_pcSettings.graphics.modeId =
            static_cast<uint32_t>(c.width) | static_cast<uint32_t>(c.height) << 12 | 60u << 24;
        // Both switches start opposite to the expected result, so the callback has to set both and
        // a skipped one can't pass by chance.
        GFX_SetWidescreenMode(!c.wide);
        GFX_SetWidescreen1610(!c.aspect1610);
        GAMEVAR_Set(GV_WIDESCREEN_FOLLOWER, -5.0f, false);
        GAMEVAR_Set(GV_WIDESCREEN, c.mode, true);
        EXPECT_EQ(GFX_GetWidescreenMode(), c.wide);
        EXPECT_EQ(GFX_GetWidescreen1610(), c.aspect1610);
        // The follower row gets the requested mode, 0 for automatic, and not the shape that was
        // picked.
        EXPECT_EQ(GAMEVAR_Get(GV_WIDESCREEN_FOLLOWER), c.mode);
    }
    g_pcSettings.graphics.modeId = 0;
}

// Rows 481 and 482 show the per-level counters of the header; the header has
// 15 levels, and a level index beyond them shows level 0 like a negative one.
TEST_F(GameVariablesTest, StatisticsLevelPublishesItsCounters) {
    // Counters lie in pairs of 8 bytes per level, and the two ranges of values, 10 and up and 100
    // and up, tell the members of a pair apart.
    for (uint32_t k = 0; k < 15; ++k) {
        Write32(s_live, 572 + 8 * k, 10 + k);
        Write32(s_live, 576 + 8 * k, 100 + k);
    }
    // 572 + 8 * 15 = 692 is the first place after the last level. Reading a sixteenth level would
    // show 555 instead of the 10 of level 0.
    Write32(s_live, 692, 555);
    struct Case {
        float x;
        int16_t headerLevel;
        uint32_t k;
    };
    // The header field has 16 bits, so 1000000 is stored as 1000000 - 15 * 65536 = 16960. The
    // stored number is not corrected, only the choice of counters falls back to level 0.
    const Case cases[] = {{3, 3, 3}, {0, 0, 0}, {14, 14, 14}, {-1, -1, 0}, {15, 15, 0}, {1000000, 16960, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "x " << c.x);
        GAMEVAR_Set(GV_STATISTICS_LEVEL, c.x, true);
        EXPECT_EQ(GAMEVAR_Get(GV_STATISTICS_LEVEL), c.x);
        // Read returns the field zero-extended, so without the cast -1 would come back as 65535.
        EXPECT_EQ(static_cast<int16_t>(Read(s_live, 12, 2)), c.headerLevel);
        EXPECT_EQ(static_cast<int16_t>(Read(s_mirror, 12, 2)), c.headerLevel);
        EXPECT_EQ(GAMEVAR_Get(GV_LEVEL_DEATHS), static_cast<float>(10 + c.k));
        EXPECT_EQ(GAMEVAR_Get(GV_LEVEL_PICKUPS), static_cast<float>(100 + c.k));
    }
}

TEST_F(GameVariablesTest, StatisticsLevelWithoutSavedMemoryOnlyStores) {
    g_savedMemoryLive = nullptr;
    g_savedMemoryMirror = nullptr;
    // A known value in a row the callback would overwrite. It must still be 7 afterwards, since
    // there are no counters to show.
    GAMEVAR_Set(GV_LEVEL_DEATHS, 7.0f, false);
    GAMEVAR_Set(GV_STATISTICS_LEVEL, 2.0f, true);
    EXPECT_EQ(GAMEVAR_Get(GV_STATISTICS_LEVEL), 2.0f);
    EXPECT_EQ(GAMEVAR_Get(GV_LEVEL_DEATHS), 7.0f);
}

// Row 59 chooses the player character: 100 + list position - 1. Outside the
// separate mode and the hub units the default choice is forced.
// Before start-up allocates the images, a notified change of a row whose
// callback writes into one is kept in the table and leaves the images alone
// with a warning (it used to write through a null image).
TEST_F(GameVariablesTest, ChangesBeforeTheImagesExistStayInTheTable) {
    // Undoes what SetUp arranged, giving the state before the images exist.
    g_profileData = nullptr;
    g_savedMemoryLive = nullptr;
    g_savedMemoryMirror = nullptr;
    const int32_t rows[] = {1, 2, 3, 11, 12, 13, 14, 15, 16, 17, 19, 33, 34, 35, 36, 53, 57, 59};
    for (int32_t row : rows) {
        SCOPED_TRACE(row);
        // Captured anew for a row, so a warning can't be credited to the wrong one.
        testing::internal::CaptureStderr();
        GAMEVAR_Set(row, 64.0f, true);
        const std::string warning = testing::internal::GetCapturedStderr();
        EXPECT_EQ(GAMEVAR_Get(row), 64.0f);
        // Row 53 has to keep its value like the others, but no warning is demanded of it.
        if (row != 53) {
            EXPECT_NE(warning.find("before the saved game exists"), std::string::npos) << warning;
        }
    }
    // The loop used 64 for these rows; this takes the branch for switching vibration off. The
    // three calls have no checks after them and just have to return without images.
    GAMEVAR_Set(GV_VIBRATION, 0.0f, true);
    GAMEVAR_Set(GV_SUBTITLE_LANGUAGE, 2.0f, true);
    GAMEVAR_PublishLevelTimes();
}

TEST_F(GameVariablesTest, CharacterChoiceSetsThePlayerCharacter) {
    g_playerObjectList = s_playerObjects;
    struct Case {
        float separate;
        const char* unit;
        float x;
        uint16_t profileChoice;
        int32_t character;  // 77: left unchanged
    };
    // 102 means position 3, and s_playerObjects[3] is 33. In the first case the separate mode is
    // off and the unit isn't a hub, so 100 is written and the character is 11, but "ma2" lets 101
    // through to 22. Choices 103, 50 and 110 lie outside the three listed ids: the profile takes
    // the number while the character stays as it was.
    const Case cases[] = {
        {0, "", 102, 100, 11}, {0, "ma2", 101, 101, 22}, {0, "mansion1", 102, 100, 11}, {1, "", 102, 102, 33},
        {1, "", 103, 103, 77}, {1, "", 50, 50, 77},      {1, "", 110, 110, 77},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.separate << " '" << c.unit << "' " << c.x);
        GAMEVAR_Set(GV_SEPARATE_MODE, c.separate, false);
        strcpy(g_gameTracker.unitName, c.unit);
        g_gameTracker.playerCharacterId = 77;
        // Given the same 77 as the tracker, so one expected number tells for both places whether
        // the character changed.
        Write32(s_live, 52, 77);
        GAMEVAR_Set(GV_CHARACTER_CHOICE, c.x, true);
        EXPECT_EQ(Read(s_profile, 42, 2), c.profileChoice);
        EXPECT_EQ(g_gameTracker.playerCharacterId, c.character);
        EXPECT_EQ(Read(s_live, 52, 2), static_cast<uint32_t>(c.character));
        // Follower and choice rows keep the requested value even when the profile got the forced
        // 100.
        EXPECT_EQ(GAMEVAR_Get(GV_CHARACTER_FOLLOWER), c.x);
        EXPECT_EQ(GAMEVAR_Get(GV_CHARACTER_CHOICE), c.x);
    }
}

TEST_F(GameVariablesTest, CharacterChoiceOfAChapter) {
    g_playerObjectList = s_playerObjects;
    static uint8_t chapters[4 * 400];
    const int16_t characters[] = {22, 11, 44, 33};
    // A chapter record is 400 bytes long here, with its character id as a 16-bit number at offset
    // 50.
    for (int i = 0; i < 4; ++i) memcpy(chapters + i * 400 + 50, &characters[i], 2);
    static uint8_t general[64];
    // The general data holds the number of chapters at offset 24 and the address of the first
    // record at offset 28, as a 32-bit value.
    Write32(general, 24, 4);
    Write32(general, 28, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(chapters)));
    g_generalGameData = general;
    GAMEVAR_Set(GV_SEPARATE_MODE, 1.0f, false);

    struct Case {
        int32_t chapter;
        float choice;  // -1: row 59 untouched
    };
    // Chapter 0 has character 22, second in the list, which gives 100 + 2 - 1 = 101. Chapter 2 has
    // 44, which lies past the count of 3, so the choice falls back to 100. Chapters 4 and -1 don't
    // exist and leave the row alone.
    const Case cases[] = {{0, 101}, {1, 100}, {2, 100}, {3, 102}, {4, -1}, {-1, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "chapter " << c.chapter);
        GAMEVAR_Set(GV_CHARACTER_CHOICE, -1.0f, false);
        GAMEVAR_SetCharacterChoice(c.chapter);
        EXPECT_EQ(GAMEVAR_Get(GV_CHARACTER_CHOICE), c.choice);
    }
    // With no chapter table the call does nothing, and the row still holds the -1 from the last
    // case.
    Write32(general, 28, 0);
    GAMEVAR_SetCharacterChoice(0);
    EXPECT_EQ(GAMEVAR_Get(GV_CHARACTER_CHOICE), -1.0f);
}

TEST_F(GameVariablesTest, SnapshotAndRestoreOfTheOptions) {
    GAMEVAR_Set(GV_VIBRATION, 1.0f, false);
    GAMEVAR_Set(GV_SFX_VOLUME, 100.0f, false);
    GAMEVAR_Set(GV_PROFILE_OPTION_36, 4.0f, false);
    GAMEVAR_Set(47, 9.0f, false);
    // Before a snapshot exists there is nothing to compare with, and that counts as unchanged.
    EXPECT_FALSE(GAMEVAR_AreOptionsChanged());
    GAMEVAR_SnapshotOptions();
    EXPECT_FALSE(GAMEVAR_AreOptionsChanged());

    // Row 47 belongs to the snapshot but not to the change tests.
    GAMEVAR_Set(47, 1.0f, false);
    EXPECT_FALSE(GAMEVAR_AreOptionsChanged());
    EXPECT_FALSE(GAMEVAR_IsOptionChanged(47));
    GAMEVAR_Set(GV_PROFILE_OPTION_36, 5.0f, false);
    EXPECT_TRUE(GAMEVAR_AreOptionsChanged());
    EXPECT_TRUE(GAMEVAR_IsOptionChanged(GV_PROFILE_OPTION_36));
    EXPECT_FALSE(GAMEVAR_IsOptionChanged(GV_SFX_VOLUME));
    EXPECT_FALSE(GAMEVAR_IsOptionChanged(0));
    // Rows that aren't options, even a negative number, are reported as unchanged.
    EXPECT_FALSE(GAMEVAR_IsOptionChanged(-1));

    // Vibration changed as well: it is preset quietly, so its callback sees no
    // change and gives no pulse; every row still goes through its callback.
    GAMEVAR_Set(GV_VIBRATION, 0.0f, false);
    GAMEVAR_Set(GV_SFX_VOLUME, 20.0f, false);
    // Puts vibration and sound in step with the changed rows. Restoring then has to turn both back
    // through the callbacks, and writing the table alone would fail the checks.
    PADSHOCK_Disable();
    SOUND_SetSfxVolume(20);
    GAMEVAR_RestoreOptions();
    EXPECT_FALSE(Pulsed());
    EXPECT_TRUE(PADSHOCK_IsEnabled());
    EXPECT_EQ(GAMEVAR_Get(GV_VIBRATION), 1.0f);
    EXPECT_EQ(GAMEVAR_Get(GV_SFX_VOLUME), 100.0f);
    EXPECT_EQ(SOUND_GetSfxVolume(), 100);
    // 100 at offset 52 and 4 at offset 39 show that the restored rows went through their profile
    // callbacks too.
    EXPECT_EQ(Read(s_profile, 52, 4), 100u);
    EXPECT_EQ(Read(s_profile, 39, 1), 4u);
    EXPECT_EQ(GAMEVAR_Get(47), 9.0f);

    // The snapshot is used up.
    GAMEVAR_Set(GV_SFX_VOLUME, 20.0f, false);
    // With the snapshot gone, a changed row counts as unchanged again and a second restore has no
    // effect, so the 20 stays.
    EXPECT_FALSE(GAMEVAR_AreOptionsChanged());
    GAMEVAR_RestoreOptions();
    EXPECT_EQ(GAMEVAR_Get(GV_SFX_VOLUME), 20.0f);
}

TEST_F(GameVariablesTest, StartCountdownSetsTheRowAndTheTickMark) {
    // A leftover from an earlier countdown. Starting a new one must replace it by 10, whatever the
    // length, so a 90-second countdown first ticks when it falls below 10.
    g_countdownMark = 3.0f;
    GAMEVAR_StartCountdown(90.0f);
    EXPECT_EQ(GAMEVAR_Get(GV_COUNTDOWN), 90.0f);
    EXPECT_EQ(g_countdownMark, 10.0f);
}

TEST_F(GameVariablesTest, CommitLevelValues) {
    GAMEVAR_Set(GV_CHAPTER, 3.0f, false);
    GAMEVAR_Set(277, 7.0f, false);
    // Every source row gets its own number as its value, so a copy that lands one row off shows in
    // the check.
    for (int32_t row = 145; row <= 150; ++row) GAMEVAR_Set(row, static_cast<float>(row), false);
    GAMEVAR_CommitLevelValues();
    EXPECT_EQ(GAMEVAR_Get(GV_PREVIOUS_CHAPTER), 3.0f);
    EXPECT_EQ(GAMEVAR_Get(278), 7.0f);
    for (int32_t row = 139; row <= 144; ++row) EXPECT_EQ(GAMEVAR_Get(row), static_cast<float>(row + 6));
}

TEST_F(GameVariablesTest, ResetChapterValues) {
    for (int32_t row = 450; row <= 485; ++row) GAMEVAR_Set(row, 9.0f, false);
    GAMEVAR_ResetChapterValues();
    for (int32_t row = 450; row <= 485; ++row) {
        float expected = 9.0f;
        if (row == 454 || row == 455) expected = -1.0f;
        // Rows 450 to 453, 457 to 460 and 481 to 485 keep their 9, which pins down the edges of
        // the ranges that are reset.
        if (row == 456 || (row >= 461 && row <= 480)) expected = 0.0f;
        EXPECT_EQ(GAMEVAR_Get(row), expected) << "row " << row;
    }
}

// Level row k of the profile starts at 476 + 24k: the separate-mode byte at +4
// and the level time at +16.
TEST_F(GameVariablesTest, PublishLevelTimesAndBytes) {
    for (uint32_t k = 0; k < 15; ++k) {
        // 476 + 16 = 492 for the time and 476 + 4 = 480 for the byte. The times start at 1000 and
        // the bytes run 0, 1, 2, so one can't be taken for the other.
        Write32(s_profile, 492 + 24 * k, 1000 + k);
        s_profile[480 + 24 * k] = static_cast<uint8_t>(k % 3);
    }
    // A value neither source can give. It marks rows that were not written, including the five
    // after the last level in both blocks.
    for (int32_t row = 280; row <= 319; ++row) GAMEVAR_Set(row, -7.0f, false);

    GAMEVAR_PublishLevelBytes();
    for (int32_t k = 0; k < 15; ++k) {
        // Publishing the bytes alone must leave the time rows as they were.
        EXPECT_EQ(GAMEVAR_Get(280 + k), -7.0f);
        EXPECT_EQ(GAMEVAR_Get(300 + k), static_cast<float>(k % 3));
    }

    GAMEVAR_PublishLevelTimes();
    for (int32_t k = 0; k < 15; ++k) {
        EXPECT_EQ(GAMEVAR_Get(280 + k), static_cast<float>(1000 + k));
        EXPECT_EQ(GAMEVAR_Get(300 + k), static_cast<float>(k % 3));
    }
    for (int32_t k = 15; k < 20; ++k) {
        EXPECT_EQ(GAMEVAR_Get(280 + k), -7.0f);
        EXPECT_EQ(GAMEVAR_Get(300 + k), -7.0f);
    }
}

TEST_F(GameVariablesTest, ItemCountVariables) {
    // Slots 5 and 6 map to slot + 78, slot 7 has no variable, and slots 8 to 39 continue at slot +
    // 79, so 8 gives 87 and 39 gives 118. Outside 5 to 39 the answer is 0.
    const int32_t cases[][2] = {{5, 83}, {6, 84}, {7, 0}, {8, 87}, {20, 99}, {39, 118}, {40, 0}, {4, 0}, {-1, 0}};
    for (const auto& c : cases) EXPECT_EQ(GAMEVAR_GetItemCountVariable(c[0]), c[1]) << "slot " << c[0];
}

TEST_F(GameVariablesTest, DifficultyIndex) {
    // The value is cut to a whole number, 2.9 to 2, and 3, which is out of range, gives 1.
    const float cases[][2] = {{0, 0}, {1, 1}, {2, 2}, {3, 1}, {2.9f, 2}};
    for (const auto& c : cases) {
        GAMEVAR_Set(GV_DIFFICULTY, c[0], false);
        EXPECT_EQ(GAMEVAR_GetDifficultyIndex(), static_cast<int32_t>(c[1])) << "difficulty " << c[0];
    }
}

TEST_F(GameVariablesTest, InputAndLanguageCallbacks) {
    // The fixture doesn't save this setting, so the test keeps it and puts it back itself.
    const int32_t sensitivity = g_pcSettings.MouseSensitivity;
    GAMEVAR_Set(GV_MOUSE_SENSITIVITY, 15.0f, true);
    EXPECT_EQ(g_pcSettings.MouseSensitivity, 15);
    EXPECT_FLOAT_EQ(g_mouseFactor, 24.2f);
    g_pcSettings.MouseSensitivity = sensitivity;

    GAMEVAR_Set(GV_LANGUAGE, 2.0f, true);
    EXPECT_EQ(LOCALS_GetLanguage(), 2);

    // Without controllers there is no mapping to invert.
    GAMEVAR_Set(GV_INVERT_AXIS2, 1.0f, true);
    PAD_Init();
    ControllerMapping* mapping = PAD_GetMapping(0);
    // Stops the test before the mapping is used below if none was created.
    ASSERT_NE(mapping, nullptr);
    GAMEVAR_Set(GV_INVERT_AXIS2, 1.0f, true);
    // The axes read their sign in opposite ways: axis 2 is inverted by a positive value, axis 3 by
    // a negative one, and 0 inverts neither.
    GAMEVAR_Set(GV_INVERT_AXIS3, -0.5f, true);
    EXPECT_TRUE(mapping->GetInverted(2));
    EXPECT_TRUE(mapping->GetInverted(3));
    GAMEVAR_Set(GV_INVERT_AXIS3, 0.0f, true);
    EXPECT_FALSE(mapping->GetInverted(3));
}

TEST_F(GameVariablesTest, RowsOutsideTheTableAreIgnored) {
    // The last valid row serves as a guard next to the bad index kGameVariableCount. It must still
    // hold 4 at the end.
    GAMEVAR_Set(kGameVariableCount - 1, 4.0f, false);
    for (int32_t row : {-1, kGameVariableCount, 100000}) {
        EXPECT_EQ(GAMEVAR_Set(row, 1.0f, true), 0);
        EXPECT_EQ(GAMEVAR_Get(row), 0.0f);
    }
    EXPECT_EQ(GAMEVAR_Get(kGameVariableCount - 1), 4.0f);
}

TEST_F(GameVariablesTest, Counters) {
    // Counters are signed 16-bit numbers. Distinct negative values show that the sign survives and
    // that no two indexes share a place.
    for (int32_t i = 0; i < kGameCounterCount; ++i) GAMEVAR_SetCounter(i, static_cast<int16_t>(-100 * i));
    // The two indexes just outside the range. Their writes must change no counter, and reading
    // them gives 0.
    GAMEVAR_SetCounter(-1, 5);
    GAMEVAR_SetCounter(kGameCounterCount, 5);
    for (int32_t i = 0; i < kGameCounterCount; ++i) EXPECT_EQ(GAMEVAR_GetCounter(i), -100 * i);
    EXPECT_EQ(GAMEVAR_GetCounter(-1), 0);
    EXPECT_EQ(GAMEVAR_GetCounter(kGameCounterCount), 0);
}

}  // namespace
