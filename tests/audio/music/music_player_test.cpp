// Music players on files the kit writes: loading by name, selecting again,
// missing files, and time advanced by the kit's mixer unit.
#include <gtest/gtest.h>

#include "audio/driver/sound_driver.h"
#include "audio/music/music.h"
#include "audio/music/music_sequencer.h"
#include "audio/music_variables.h"
#include "core/files/file_loader.h"
#include "tests/audio/audio_test_kit.h"
#include "tools/audio/music_writer.h"
#include "tools/demo/demo_data.h"

namespace {

class MusicPlayerTest : public audiotest::SoundLayerTest {
protected:
    MusicPlayerTest() : loader(HOST_CreateFileDevice(folder.Path().c_str())) {
        previous = FILE_GetFileSystem();
        FILE_SetFileSystem(&loader);
        snprintf(prefix, sizeof prefix, "%s", FILE_GetDataPrefix());
        FILE_SetDataPrefix("");
    }
    ~MusicPlayerTest() override {
        MUSIC_StopAll();
        FILE_SetDataPrefix(prefix);
        FILE_SetFileSystem(previous);
        MUSIC_SetVariable(40, 0);
    }
    // A music whose sequence counts beats into variable 40, for ever.
    void Write(const std::string& name) {
        MusicBankDesc d;
        d.sequences = {{3, 500000, 96, "0 meta 46 0; 96 meta 53 1 40; 0 meta 47"}};
        d.samples = {{AUDIOKIT_Tone(441.0f, 640, 22050, 0.5f), 22050, 69, 0, 576}};
        d.instruments = {{AUDIOKIT_MusicZone(0)}};
        d.presets = {{0, 0, {{0, 127, 0, 127, 0, 0}}}};
        const MusicFiles f = AUDIOKIT_MusicFiles(d);
        WriteTestFile(folder / ("music/" + name + ".mus"), f.bank);
        WriteTestFile(folder / ("music/" + name + ".sam"), f.samples);
    }
    TempFolder folder;
    FileLoader loader;
    FileSystem* previous;
    char prefix[64];
};

TEST_F(MusicPlayerTest, AMusicPlaysInTheMixerAndIsNotRestartedWhenSelectedAgain) {
    Write("theme");
    MUSIC_Play(0, "theme", 0, 0);
    loader.WaitAll();
    ASSERT_NE(MUSIC_GetPlayerState(0), nullptr);
    Render(33075);  // three quarters of a second: a beat at half a second
    EXPECT_EQ(MUSIC_GetVariable(40), 1);
    const MusicSequence* s = MUSIC_GetPlayerState(0)->sequences[0];
    ASSERT_NE(s, nullptr);
    EXPECT_NEAR(s->ticks, 144.0, 0.5);
    MUSIC_Play(0, "THEME", 0, 0);
    EXPECT_NEAR(s->ticks, 144.0, 0.5) << "not restarted";
    Render(35000);
    EXPECT_EQ(MUSIC_GetVariable(40), 3) << "it played on: beats at 1 s and 1.5 s";
    // Halted, time stands still.
    MUSIC_PauseAll();
    Render(44100);
    EXPECT_EQ(MUSIC_GetVariable(40), 3);
    MUSIC_ResumeAll();
    // No name: it goes.
    MUSIC_Play(0, "", 0, 0);
    EXPECT_EQ(MUSIC_GetPlayerState(0), nullptr);
}

// The mixer unit advances the music by the driver's time scale: slowed play
// slows the tune with the sounds. At 500 ms a beat of 96 ticks, a second of
// mix is 192 ticks at scale 1.
TEST_F(MusicPlayerTest, TheMixerAdvancesTheMusicByTheTimeScale) {
    Write("theme");
    struct Case {
        float scale;
        double ticks;
    };
    const Case cases[] = {{1.0f, 192.0}, {0.5f, 96.0}, {2.0f, 384.0}, {0.0f, 0.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scale);
        MUSIC_Play(0, "theme", 0, 0);
        loader.WaitAll();
        ASSERT_NE(MUSIC_GetPlayerState(0), nullptr);
        const MusicSequence* s = MUSIC_GetPlayerState(0)->sequences[0];
        ASSERT_NE(s, nullptr);
        const double before = s->ticks;
        SNDDRV_SetTimeScale(c.scale);
        Render(44100);
        SNDDRV_SetTimeScale(1.0f);
        EXPECT_NEAR(s->ticks - before, c.ticks, 0.5);
        MUSIC_Play(0, "", 0, 0);
    }
}

TEST_F(MusicPlayerTest, MissingFilesAreFatalADamagedBankIsSilent) {
    EXPECT_EXIT(MUSIC_Play(1, "gone", 0, 0), testing::ExitedWithCode(PC_FATAL_EXIT_CODE),
                "Cannot load music files for the 'gone' music!");
    WriteTestFile(folder / "music/bad.mus", std::vector<uint8_t>(100, 0xEE));
    WriteTestFile(folder / "music/bad.sam", std::vector<uint8_t>(100, 0));
    testing::internal::CaptureStderr();
    MUSIC_Play(1, "bad", 0, 0);
    loader.WaitAll();
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Music bank refused"), std::string::npos);
    EXPECT_EQ(MUSIC_GetPlayerState(1), nullptr);
}

}  // namespace

namespace {

// The demo hall's music: a valid bank whose tune plays its eight notes and
// ends.
TEST_F(MusicPlayerTest, TheHallsTunePlaysItsNotesAndEnds) {
    const MusicFiles f = DEMO_HallMusic();
    WriteTestFile(folder / (std::string("music/") + kDemoHallMusic + ".mus"), f.bank);
    WriteTestFile(folder / (std::string("music/") + kDemoHallMusic + ".sam"), f.samples);
    MUSIC_Play(0, kDemoHallMusic, 0, 0);
    loader.WaitAll();
    ASSERT_NE(MUSIC_GetPlayerState(0), nullptr);
    std::vector<int16_t> out = Render(44100);
    int loud = 0;
    for (int16_t v : out) loud += std::abs(v) > 1000;
    EXPECT_GT(loud, 10000) << "notes sound";
    Render(44100 * 4);
    MUSIC_Update();
    EXPECT_EQ(MUSIC_GetPlayerState(0), nullptr) << "the tune ended and went";
}

}  // namespace
