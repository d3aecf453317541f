// The sound kit: samples and user streams mixed onto 64 channels at their
// frequencies and levels, mixer units in priority order, the master volume,
// and the three outputs (null pumped by hand, a WAV file, SDL's dummy
// device with its threads).
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/host/host.h"
#include "platform/host/sound_kit.h"
#include "tests/tools/test_files.h"

namespace {

// An environment variable set for the scope and put back after.
class EnvScope {
public:
    EnvScope(const char* name, const char* value) : m_name(name) {
        const char* old = getenv(name);
        m_had = old != nullptr;
        if (old) m_old = old;
        setenv(name, value, 1);
    }
    ~EnvScope() {
        if (m_had)
            setenv(m_name, m_old.c_str(), 1);
        else
            unsetenv(m_name);
    }

private:
    const char* m_name;
    bool m_had = false;
    std::string m_old;
};

SoundKitSample* Sample(const std::vector<int16_t>& pcm) {
    SoundKitSample* s = SNDKIT_AllocSample(uint32_t(pcm.size()));
    std::copy(pcm.begin(), pcm.end(), SNDKIT_GetSampleData(s));
    return s;
}

std::vector<int16_t> Ramp(int n, int step) {
    std::vector<int16_t> v(static_cast<size_t>(n));
    for (int k = 0; k < n; ++k) v[size_t(k)] = int16_t(step * k);
    return v;
}

class SoundKitTest : public testing::Test {
protected:
    SoundKitTest() {
        EnvScope output("HALCYRA_AUDIO", "null");
        opened = SNDKIT_Init(kSoundKitRate, kSoundKitChannels);
        SNDKIT_SetMasterVolume(255);
    }
    ~SoundKitTest() override { SNDKIT_Close(); }

    std::vector<int16_t> Render(int32_t frames) {
        std::vector<int16_t> out(2 * size_t(frames));
        SNDKIT_Render(out.data(), frames);
        return out;
    }
    // A sample playing on channel 0 through the effects unit at the
    // frequency.
    SoundKitSample* Play(const std::vector<int16_t>& pcm, int32_t frequency, int32_t channel = 0) {
        SoundKitSample* s = Sample(pcm);
        EXPECT_TRUE(SNDKIT_PlaySample(channel, s, SNDKIT_GetEffectsUnit(), false));
        SNDKIT_SetFrequency(channel, frequency);
        return s;
    }

    bool opened = false;
};

TEST_F(SoundKitTest, AOneShotAtHalfTheRateLastsTwiceItsLengthInterpolated) {
    ASSERT_TRUE(opened);
    SoundKitSample* s = Play(Ramp(100, 100), 22050);
    const std::vector<int16_t> out = Render(260);
    // Frame f reads the sample at f / 2: halfway frames lie on the line.
    for (int f = 0; f < 199; ++f) {
        ASSERT_EQ(out[2 * size_t(f)], 50 * f) << f;
        ASSERT_EQ(out[2 * size_t(f) + 1], 50 * f) << f;
    }
    EXPECT_EQ(out[2 * 199], 9900);  // the last sample holds to its end
    for (int f = 200; f < 260; ++f) ASSERT_EQ(out[2 * size_t(f)], 0) << f;
    EXPECT_FALSE(SNDKIT_IsPlaying(0));
    SNDKIT_FreeSample(s);
}

TEST_F(SoundKitTest, LoopsWrapAtTheirPoints) {
    ASSERT_TRUE(opened);
    SoundKitSample* s = Sample(Ramp(10, 100));
    // Points past the end, or a start after the end, are refused.
    EXPECT_FALSE(SNDKIT_SetLoopPoints(s, 4, 10));
    EXPECT_FALSE(SNDKIT_SetLoopPoints(s, 8, 7));
    ASSERT_TRUE(SNDKIT_SetLoopPoints(s, 4, 7));
    SNDKIT_SetLoopMode(s, true);
    ASSERT_TRUE(SNDKIT_PlaySample(0, s, SNDKIT_GetEffectsUnit(), false));
    SNDKIT_SetFrequency(0, kSoundKitRate);
    std::vector<int16_t> out = Render(16);
    const int expected[16] = {0, 100, 200, 300, 400, 500, 600, 700, 400, 500, 600, 700, 400, 500, 600, 700};
    for (int f = 0; f < 16; ++f) EXPECT_EQ(out[2 * size_t(f)], expected[f]) << f;
    // At half speed the loop's last sample leans toward the loop start:
    // halfway between 700 and 400.
    SNDKIT_PlaySample(0, s, SNDKIT_GetEffectsUnit(), false);
    SNDKIT_SetFrequency(0, kSoundKitRate / 2);
    out = Render(20);
    EXPECT_EQ(out[2 * 15], 550);
    EXPECT_EQ(out[2 * 16], 400);
    EXPECT_TRUE(SNDKIT_IsPlaying(0));
    SNDKIT_FreeSample(s);
    EXPECT_FALSE(SNDKIT_IsPlaying(0));  // freeing stops its channels
}

TEST_F(SoundKitTest, LevelsAndTheMasterVolumeScaleWithinOneStep) {
    ASSERT_TRUE(opened);
    struct Case {
        const char* what;
        int volume;       // -1: none
        int left, right;  // -1: none
        bool levelsLast;
        int master;
    };
    const Case cases[] = {
        {"levels", -1, 255, 51, true, 255},
        {"volume", 100, -1, -1, false, 255},
        {"volume after levels", 100, 255, 51, false, 255},
        {"levels after volume", 100, 30, 200, true, 255},
        {"master", -1, 255, 51, true, 128},
        {"silent master", 77, -1, -1, false, 0},
    };
    SoundKitSample* s = Sample(std::vector<int16_t>(4000, 20000));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SNDKIT_PlaySample(0, s, SNDKIT_GetEffectsUnit(), false);
        SNDKIT_SetFrequency(0, kSoundKitRate);
        if (!c.levelsLast && c.left >= 0) SNDKIT_SetLevels(0, c.left, c.right);
        if (c.volume >= 0) SNDKIT_SetVolume(0, c.volume);
        if (c.levelsLast && c.left >= 0) SNDKIT_SetLevels(0, c.left, c.right);
        SNDKIT_SetMasterVolume(c.master);
        const int left = c.levelsLast ? c.left : c.volume, right = c.levelsLast ? c.right : c.volume;
        const std::vector<int16_t> out = Render(8);
        EXPECT_NEAR(out[0], 20000.0 * left / 255.0 * c.master / 255.0, 1.0);
        EXPECT_NEAR(out[1], 20000.0 * right / 255.0 * c.master / 255.0, 1.0);
    }
    SNDKIT_SetMasterVolume(255);
    SNDKIT_FreeSample(s);
}

TEST_F(SoundKitTest, TheMixIsClampedToSixteenBits) {
    ASSERT_TRUE(opened);
    SoundKitSample* a = Play(std::vector<int16_t>(64, 30000), kSoundKitRate, 0);
    SoundKitSample* b = Play(std::vector<int16_t>(64, 30000), kSoundKitRate, 1);
    SoundKitSample* c = Play(std::vector<int16_t>(64, -30000), kSoundKitRate, 2);
    SoundKitSample* d = Play(std::vector<int16_t>(64, -30000), kSoundKitRate, 3);
    SNDKIT_SetLevels(2, 0, 255);
    SNDKIT_SetLevels(3, 0, 255);
    SNDKIT_SetLevels(0, 255, 0);
    SNDKIT_SetLevels(1, 255, 0);
    const std::vector<int16_t> out = Render(4);
    EXPECT_EQ(out[0], 32767);
    EXPECT_EQ(out[1], -32768);
    for (SoundKitSample* s : {a, b, c, d}) SNDKIT_FreeSample(s);
}

// A unit that negates what was mixed before it.
void* Negate(void* original, void* buffer, int32_t frames, void*) {
    const float* in = static_cast<const float*>(original);
    float* out = static_cast<float*>(buffer);
    for (int32_t k = 0; k < 2 * frames; ++k) out[k] = -in[k];
    return buffer;
}

TEST_F(SoundKitTest, UnitsRunInPriorityOrderOnWhatIsMixedBeforeThem) {
    ASSERT_TRUE(opened);
    EXPECT_EQ(SNDKIT_GetMixerType(), kSoundKitMixerFloat);
    SoundKitUnit* negate = SNDKIT_CreateUnit(Negate, 320, nullptr);
    SoundKitUnit* late = SNDKIT_CreateUnit(nullptr, 400, nullptr);
    SNDKIT_SetUnitActive(negate, true);
    SNDKIT_SetUnitActive(late, true);
    SoundKitSample* a = Play(std::vector<int16_t>(64, 1000), kSoundKitRate, 0);  // effects unit (100)
    SoundKitSample* b = Sample(std::vector<int16_t>(64, 300));
    SNDKIT_PlaySample(1, b, late, false);
    SNDKIT_SetFrequency(1, kSoundKitRate);
    EXPECT_EQ(Render(2)[0], -1000 + 300);
    // Inactive, the unit neither processes nor mixes its channels.
    SNDKIT_SetUnitActive(negate, false);
    EXPECT_EQ(Render(2)[0], 1000 + 300);
    SNDKIT_SetUnitActive(late, false);
    EXPECT_EQ(Render(2)[0], 1000);
    // Freeing a unit stops the channels started through it.
    SNDKIT_FreeUnit(late);
    EXPECT_FALSE(SNDKIT_IsPlaying(1));
    EXPECT_TRUE(SNDKIT_IsPlaying(0));
    SNDKIT_FreeUnit(negate);
    SNDKIT_FreeSample(a);
    SNDKIT_FreeSample(b);
}

TEST_F(SoundKitTest, PausedChannelsAreStillAndSilent) {
    ASSERT_TRUE(opened);
    SoundKitSample* s = Sample(Ramp(100, 100));
    SNDKIT_PlaySample(0, s, SNDKIT_GetEffectsUnit(), true);
    SNDKIT_SetFrequency(0, kSoundKitRate);
    EXPECT_EQ(Render(5), std::vector<int16_t>(10, 0));
    EXPECT_TRUE(SNDKIT_IsPlaying(0));
    SNDKIT_SetPaused(0, false);
    EXPECT_EQ(Render(3)[4], 200);  // from the start
    EXPECT_EQ(SNDKIT_GetPosition(0), 3u);
    SNDKIT_StopChannel(0);
    EXPECT_FALSE(SNDKIT_IsPlaying(0));
    EXPECT_EQ(SNDKIT_GetPosition(0), 0u);
    SNDKIT_FreeSample(s);
}

// Frequency 0 (a time scale of 0) holds a channel where it is; at the last
// sample of a one-shot or of a loop there is no next sample to read.
TEST_F(SoundKitTest, AChannelAtFrequencyZeroHoldsItsSample) {
    ASSERT_TRUE(opened);
    struct Case {
        std::vector<int16_t> pcm;
        bool loop;
        int32_t playFrames;  // at the full rate before the hold
        int16_t held;
    };
    const Case cases[] = {
        {{700}, false, 0, 700},                 // one sample: the first is the last
        {{100, 200, 300}, false, 2, 300},       // held on the last
        {{100, 200, 300, 400}, true, 3, 400},   // held on the loop's end
        {{100, 200, 300, 400}, false, 1, 200},  // held inside
    };
    for (const Case& c : cases) {
        SoundKitSample* s = Sample(c.pcm);
        SNDKIT_SetLoopMode(s, c.loop);
        ASSERT_TRUE(SNDKIT_PlaySample(0, s, SNDKIT_GetEffectsUnit(), false));
        SNDKIT_SetFrequency(0, kSoundKitRate);
        Render(c.playFrames);
        SNDKIT_SetFrequency(0, 0);
        EXPECT_EQ(Render(4), std::vector<int16_t>(8, c.held)) << c.pcm.size();
        EXPECT_TRUE(SNDKIT_IsPlaying(0));
        SNDKIT_FreeSample(s);
    }
}

std::atomic<int32_t> g_fills;
// Fills with a count of the fills so far.
void CountingFill(SoundKitStream*, void* buffer, int32_t bytes, void*) {
    const int16_t value = int16_t(100 * (g_fills.fetch_add(1) + 1));
    int16_t* samples = static_cast<int16_t*>(buffer);
    for (int32_t k = 0; k < bytes / 2; ++k) samples[k] = value;
}

TEST_F(SoundKitTest, UserStreamsAreToppedUpAFillAtATime) {
    ASSERT_TRUE(opened);
    g_fills = 0;
    SoundKitStream* stream = SNDKIT_CreateStream(CountingFill, 16384, 22050, nullptr);
    ASSERT_NE(stream, nullptr);
    ASSERT_TRUE(SNDKIT_PlayStream(5, stream, SNDKIT_GetEffectsUnit(), false));
    SNDKIT_SetFrequency(5, kSoundKitRate);
    // The FIFO holds two fills of 8192 samples: both are there before the
    // first block, and each 8192 frames read make room for the next.
    std::vector<int16_t> out = Render(1024);
    EXPECT_EQ(g_fills.load(), 2);
    EXPECT_EQ(out[0], 100);
    out = Render(8192);
    EXPECT_EQ(out[2 * (8192 - 1024)], 200);  // the second fill's first sample
    EXPECT_EQ(g_fills.load(), 3);
    SNDKIT_CloseStream(stream);
    EXPECT_FALSE(SNDKIT_IsPlaying(5));
}

TEST_F(SoundKitTest, TheTickMixesTheFramesItCoversCarryingTheFraction) {
    ASSERT_TRUE(opened);
    const uint64_t start = SNDKIT_GetMixedFrames();
    for (int i = 0; i < 4; ++i) SNDKIT_Advance(1.0 / 120.0);  // 367.5 frames each
    EXPECT_EQ(SNDKIT_GetMixedFrames() - start, 1470u);
    SNDKIT_Advance(-1.0);
    SNDKIT_Advance(0.0);
    EXPECT_EQ(SNDKIT_GetMixedFrames() - start, 1470u);
}

TEST(SoundKitOutput, TheWavOutputHoldsTheMixWithItsHeaderCompleted) {
    TempFolder folder;
    const std::string path = folder / "out.wav";
    {
        EnvScope output("HALCYRA_AUDIO", ("wav:" + path).c_str());
        ASSERT_TRUE(SNDKIT_Init(kSoundKitRate, kSoundKitChannels));
    }
    SoundKitSample* s = Sample(std::vector<int16_t>(44100, 1234));
    SNDKIT_PlaySample(0, s, SNDKIT_GetEffectsUnit(), false);
    SNDKIT_SetFrequency(0, kSoundKitRate);
    SNDKIT_SetLevels(0, 255, 0);
    SNDKIT_Advance(0.01);
    SNDKIT_Advance(0.01);
    SNDKIT_FreeSample(s);
    SNDKIT_Close();
    const std::vector<uint8_t> bytes = ReadTestFile(path);
    ASSERT_EQ(bytes.size(), 44u + 882u * 4u);
    auto word = [&](size_t at) {
        return uint32_t(bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | bytes[at + 3] << 24);
    };
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "RIFF");
    EXPECT_EQ(word(4), 36u + 882u * 4u);
    EXPECT_EQ(word(24), 44100u);
    EXPECT_EQ(word(40), 882u * 4u);
    EXPECT_EQ(bytes[44] | bytes[45] << 8, 1234);
    EXPECT_EQ(bytes[46] | bytes[47] << 8, 0);
}

// A path that is no plain file opens nothing and says so: a missing folder,
// a link (the file it names is left alone) and a pipe (which would hold the
// start-up until read).
TEST(SoundKitOutput, AWavPathThatIsNoPlainFileOpensNothing) {
    TempFolder folder;
    const std::string kept = folder / "kept.txt";
    WriteTestFile(kept, {'k', 'e', 'p', 't'});
    const std::string link = folder / "link.wav";
    ASSERT_EQ(symlink(kept.c_str(), link.c_str()), 0);
    const std::string pipe = folder / "pipe.wav";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    for (const std::string& path : {std::string("/nonexistent-folder/out.wav"), link, pipe}) {
        SCOPED_TRACE(path);
        EnvScope output("HALCYRA_AUDIO", ("wav:" + path).c_str());
        testing::internal::CaptureStderr();
        EXPECT_FALSE(SNDKIT_Init(kSoundKitRate, kSoundKitChannels));
        EXPECT_NE(testing::internal::GetCapturedStderr().find("WAV output " + path + " cannot be written"),
                  std::string::npos);
        EXPECT_FALSE(SNDKIT_IsOpen());
    }
    EXPECT_EQ(ReadTestFile(kept), (std::vector<uint8_t>{'k', 'e', 'p', 't'}));
    SNDKIT_SelectSilentOutput();
    EXPECT_TRUE(SNDKIT_Init(kSoundKitRate, kSoundKitChannels));
    SNDKIT_Close();
}

// SDL's dummy device mixes on SDL's thread and the kit's stream thread
// fills, while this thread plays and stops sounds.
TEST(SoundKitOutput, TheSdlOutputMixesOnItsOwnThreads) {
    EnvScope driver("SDL_AUDIODRIVER", "dummy");
    EnvScope output("HALCYRA_AUDIO", "sdl");
    ASSERT_TRUE(SNDKIT_Init(kSoundKitRate, kSoundKitChannels));
    g_fills = 0;
    SoundKitStream* stream = SNDKIT_CreateStream(CountingFill, 4096, 44100, nullptr);
    SNDKIT_PlayStream(63, stream, SNDKIT_GetEffectsUnit(), false);
    SNDKIT_SetFrequency(63, 44100);
    SoundKitSample* s = Sample(Ramp(4000, 7));
    const uint64_t start = SNDKIT_GetMixedFrames();
    for (int round = 0; round < 3000; ++round) {
        SNDKIT_PlaySample(round % 8, s, SNDKIT_GetEffectsUnit(), false);
        SNDKIT_SetFrequency(round % 8, 8000 + 100 * round);
        SNDKIT_SetLevels(round % 8, round % 256, 255 - round % 256);
        if (round % 3 == 0) SNDKIT_StopChannel((round + 5) % 8);
        HOST_SleepMicroseconds(1000);
        if (SNDKIT_GetMixedFrames() - start > 8192 && g_fills.load() > 2) break;
    }
    EXPECT_GT(SNDKIT_GetMixedFrames() - start, 0u);
    EXPECT_GT(g_fills.load(), 2);
    SNDKIT_CloseStream(stream);
    SNDKIT_FreeSample(s);
    SNDKIT_Close();
    EXPECT_FALSE(SNDKIT_IsOpen());
}

}  // namespace
