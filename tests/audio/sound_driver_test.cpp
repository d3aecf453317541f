// The sound driver over the real kit (null output), with the kit's observer
// as a recording double of its surface: channels handed out by priority and
// group, lost callbacks, the time scale, pause and resume, reaping, samples
// from ADPCM.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "audio/driver/sound_driver.h"
#include "platform/host/sound_kit.h"
#include "tools/audio/audio_kit.h"

namespace {

// One call the driver made to the kit. The defaulted comparison lets a test match a whole call
// against a literal. What a and b hold depends on the call: a frequency call has the rate in a and
// 0 in b, a levels call has left in a and right in b.
struct KitCall {
    SoundKitCall call;
    int32_t channel, a, b;
    bool operator==(const KitCall&) const = default;
};
// Grows in call order. Tests clear it just before the step they examine, so that indexes and sizes
// count from that step.
std::vector<KitCall> g_kitCalls;
void Observe(SoundKitCall call, int32_t channel, int32_t a, int32_t b) {
    g_kitCalls.push_back({call, channel, a, b});
}

// A count and not a flag, so that a callback arriving twice for one loss shows up as 2.
int32_t g_lost[kSoundChannels];
void CountLost(int32_t channel) {
    ++g_lost[channel];
}

// Brings the driver up and down around each test. The recorder and the counters are globals
// outside the fixture, so the constructor has to empty them, or one test would see the calls of
// the one before.
class SoundDriverTest : public testing::Test {
protected:
    SoundDriverTest() {
        SNDDRV_Init();
        for (int32_t& n : g_lost) n = 0;
        g_kitCalls.clear();
        // Set after SNDDRV_Init, so the kit calls of the start-up stay out of the recording.
        SNDKIT_SetObserver(Observe);
        // 64 x 20 is 1280 samples, a whole number of 64-sample ADPCM blocks, so nothing is cut off
        // the end.
        const std::vector<uint8_t> adpcm = AUDIOKIT_EncodeAdpcm(AUDIOKIT_Tone(300.0f, 64 * 20, 22050, 0.5f));
        // A loop from 0 to 0 means a one-shot. The second sample loops over its full 1280 samples
        // and so plays until something stops it.
        sample = SNDDRV_CreateSample(adpcm.data(), uint32_t(adpcm.size()), 0, 0);
        looped = SNDDRV_CreateSample(adpcm.data(), uint32_t(adpcm.size()), 0, 64 * 20);
    }
    ~SoundDriverTest() override {
        SNDKIT_SetObserver(nullptr);
        // Channels go back before the samples they may still play are freed, and both before the
        // shutdown. By now each channel in use must have a lost callback, since releasing one
        // without it is fatal.
        for (int32_t ch = 0; ch < kSoundChannels; ++ch) SNDDRV_ReleaseChannel(ch);
        SNDDRV_FreeSample(sample);
        SNDDRV_FreeSample(looped);
        SNDDRV_SetTimeScale(1.0f);
        SNDDRV_Shutdown();
    }

    // A channel of the group at the priority, playing the sample at hz.
    int32_t Start(int32_t group, int32_t priority, DriverSample* which = nullptr, float hz = 22050.0f) {
        // Returns the channel even when SNDDRV_PlayChannel has refused the start and released it
        // again. A caller that needs sound must ask SNDDRV_IsChannelPlaying. Only a failed
        // allocation gives a negative result.
        const int32_t ch = SNDDRV_AllocChannel(group, priority, CountLost);
        if (ch < 0) return ch;
        SNDDRV_SetSample(ch, which ? which : looped);
        SNDDRV_SetFrequency(ch, hz);
        SNDDRV_SetLevels(ch, 32768, 32768);
        SNDDRV_PlayChannel(ch);
        return ch;
    }
    // The sum over all channels catches a callback sent to the wrong channel, which a look at the
    // expected one alone would miss.
    static int32_t Lost() {
        int32_t n = 0;
        for (int32_t k : g_lost) n += k;
        return n;
    }

    DriverSample* sample = nullptr;
    DriverSample* looped = nullptr;
};

// Each case fills all 64 channels at priority 100 and then asks for one more. At 99 the request
// gets -1; at 100 it already wins, and the search settles on the highest index of the group, 63 or
// 31.
TEST_F(SoundDriverTest, ChannelsGoByGroupAndPriority) {
    struct Case {
        const char* what;
        bool playing;  // the 64 busy channels play
        int32_t group;
        int32_t priority;
        int32_t expected;  // channel, -1 none
        int32_t lost;      // callbacks of the previous owner
    };
    const Case cases[] = {
        {"lower priority gets nothing", true, kSoundAnyChannel, 99, -1, 0},
        {"equal priority steals the highest index", true, kSoundAnyChannel, 100, 63, 1},
        {"group 0 keeps to channels 0-31", true, 0, 100, 31, 1},
        {"group 1 keeps to channels 32-63", true, 1, 101, 63, 1},
        {"a silent channel passes without a word", false, kSoundAnyChannel, 100, 63, 0},
        {"a group past the channels gets nothing", true, 2, 200, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (int32_t ch = 0; ch < kSoundChannels; ++ch) {
            // The assertion also proves that the previous case left all channels free, as they are
            // handed out from 0 upward.
            ASSERT_EQ(SNDDRV_AllocChannel(kSoundAnyChannel, 100, CountLost), ch);
            if (c.playing) {
                SNDDRV_SetSample(ch, looped);
                SNDDRV_SetFrequency(ch, 22050.0f);
                SNDDRV_PlayChannel(ch);
            }
        }
        // The releases that ended the previous case were counted too; only the callback of the
        // coming steal may remain.
        for (int32_t& n : g_lost) n = 0;
        EXPECT_EQ(SNDDRV_AllocChannel(c.group, c.priority, CountLost), c.expected);
        EXPECT_EQ(Lost(), c.lost);
        // An expected channel of -1 must not be used as an index.
        if (c.expected >= 0) {
            EXPECT_EQ(g_lost[c.expected], c.lost);
            EXPECT_EQ(SNDDRV_GetChannel(c.expected)->priority, c.priority);
            // The thief gets the channel stopped: the old owner's sound does not play on under the
            // new one.
            EXPECT_EQ(SNDDRV_IsChannelPlaying(c.expected), 0);
        }
        for (int32_t ch = 0; ch < kSoundChannels; ++ch) SNDDRV_ReleaseChannel(ch);
    }
    // With free channels, the lowest free one of the group is taken.
    EXPECT_EQ(SNDDRV_AllocChannel(1, 0, CountLost), 32);
    EXPECT_EQ(SNDDRV_AllocChannel(kSoundAnyChannel, 0, CountLost), 0);
}

TEST_F(SoundDriverTest, EveryWayBackToFreeTellsTheOwnerOnce) {
    struct Case {
        const char* what;
        // The step that should end the channel. The lambdas capture nothing, so they convert to
        // this plain function pointer.
        void (*end)(int32_t channel, DriverSample* sample);
    };
    const Case cases[] = {
        {"release", [](int32_t ch, DriverSample*) { SNDDRV_ReleaseChannel(ch); }},
        {"stop", [](int32_t ch, DriverSample*) { SNDDRV_StopChannel(ch); }},
        {"a frequency out of range", [](int32_t ch, DriverSample*) { SNDDRV_SetFrequency(ch, 100.0f); }},
        {"the sample's end, reaped",
         [](int32_t, DriverSample*) {
             // 4096 stereo frames. At half the output rate the 1280 samples last 2560 frames, so
             // the end falls inside this one render. The owner hears of it only through the
             // reaping that follows.
             std::vector<int16_t> out(2 * 4096);
             SNDKIT_Render(out.data(), 4096);  // 1280 samples at half the rate
             SNDDRV_ReapChannels();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The one-shot is used here because the looped sample would never reach the end that the
        // last case waits for.
        const int32_t ch = Start(kSoundAnyChannel, 10, sample);
        ASSERT_EQ(SNDDRV_IsChannelPlaying(ch), 1);
        c.end(ch, sample);
        EXPECT_EQ(g_lost[ch], 1);
        EXPECT_EQ(SNDDRV_GetChannel(ch)->inUse, 0);
        EXPECT_EQ(SNDDRV_IsChannelPlaying(ch), 0);
        // Nothing more comes of it.
        SNDDRV_ReleaseChannel(ch);
        // A second release and a reaping of an already free channel must leave the count at 1.
        SNDDRV_ReapChannels();
        EXPECT_EQ(g_lost[ch], 1);
        // The next case is handed the same lowest free channel, so its count has to start from 0
        // again.
        g_lost[ch] = 0;
    }
    // Freeing the sample stops and releases its channels.
    const int32_t a = Start(kSoundAnyChannel, 10, looped);
    const int32_t b = SNDDRV_AllocChannel(kSoundAnyChannel, 10, CountLost);
    SNDDRV_SetSample(b, looped);  // given, never started
    DriverSample* kept = looped;
    // The test frees this sample itself; with the member cleared, the destructor does not free it
    // a second time.
    looped = nullptr;
    SNDDRV_FreeSample(kept);
    // The two channels fare differently: a was playing and is released with its callback, while b
    // was never started, so it stays with its owner and merely loses its sample. Only the attempt
    // to play b gives it back.
    EXPECT_EQ(g_lost[a], 1);
    EXPECT_EQ(g_lost[b], 0);
    EXPECT_EQ(SNDDRV_GetSample(b), nullptr);
    EXPECT_EQ(SNDDRV_PlayChannel(b), 0);  // no sample: released
    EXPECT_EQ(g_lost[b], 1);
}

TEST_F(SoundDriverTest, TheTimeScaleAppliesToEveryChannelButThoseThatIgnoreIt) {
    const int32_t scaled = Start(kSoundAnyChannel, 10, looped, 800.0f);
    const int32_t fixed = SNDDRV_AllocChannel(kSoundAnyChannel, 10, CountLost);
    // Set before the scale changes, so the channel keeps its full 800 Hz while the other one drops
    // to 800 x 0.5 = 400.
    SNDDRV_SetIgnoreTimeScale(fixed, 1);
    SNDDRV_SetSample(fixed, looped);
    SNDDRV_SetFrequency(fixed, 800.0f);
    SNDDRV_PlayChannel(fixed);
    SNDDRV_SetTimeScale(0.5f);
    // Read from the kit, which holds the rate after scaling.
    EXPECT_EQ(SNDKIT_GetChannelState(scaled).frequency, 400);
    EXPECT_EQ(SNDKIT_GetChannelState(fixed).frequency, 800);
    EXPECT_EQ(SNDDRV_GetFrequencyFactor(scaled), 0.5f);
    EXPECT_EQ(SNDDRV_GetFrequencyFactor(fixed), 1.0f);
    EXPECT_EQ(SNDDRV_IsChannelPlaying(scaled), 1);  // a running channel keeps playing at 400
    // A new start at 800 Hz base is 400 Hz, under the floor: released.
    SNDDRV_ReleaseChannel(scaled);
    // The release above counted once, and the new start takes the same lowest free channel; the 1
    // expected below must come from the refused start alone.
    g_lost[scaled] = 0;
    const int32_t again = Start(kSoundAnyChannel, 10, looped, 800.0f);
    EXPECT_EQ(SNDDRV_IsChannelPlaying(again), 0);
    EXPECT_EQ(g_lost[again], 1);
    SNDDRV_SetTimeScale(1.0f);
    EXPECT_EQ(SNDKIT_GetChannelState(fixed).frequency, 800);
}

TEST_F(SoundDriverTest, ResumeRestoresWhatWasSetIncludingChangesWhilePaused) {
    const int32_t ch = Start(kSoundAnyChannel, 10, looped, 22050.0f);
    SNDDRV_PauseAll();
    EXPECT_EQ(SNDDRV_IsPausedAll(), 1);
    // A paused channel is not stopped in the kit. It creeps on at 1 Hz with its levels at 0, which
    // is why resuming needs no new start.
    EXPECT_EQ(SNDKIT_GetChannelState(ch).frequency, 1);
    EXPECT_EQ(SNDKIT_GetChannelState(ch).left, 0);
    EXPECT_EQ(SNDDRV_GetChannel(ch)->paused, 1);
    // While paused: a new frequency holds the channel at 1 Hz.
    SNDDRV_SetFrequency(ch, 11025.0f);
    EXPECT_EQ(SNDKIT_GetChannelState(ch).frequency, 1);
    SNDDRV_SetLevels(ch, 16384, 8192);
    g_kitCalls.clear();
    SNDDRV_ResumeAll();
    // Resume sends only frequency and levels, and they are heard.
    EXPECT_EQ(g_kitCalls[2 * ch], (KitCall{SNDKITCALL_FREQUENCY, ch, 11025, 0}));
    // 16384 of 32768 is half of 255, 127.5, cut to 127; 8192 gives 63.75, cut to 63.
    EXPECT_EQ(g_kitCalls[2 * ch + 1], (KitCall{SNDKITCALL_LEVELS, ch, 127, 63}));
    EXPECT_EQ(g_kitCalls.size(), 2u * kSoundChannels);
    EXPECT_EQ(SNDKIT_GetChannelState(ch).frequency, 11025);
    std::vector<int16_t> out(2 * 512);
    SNDKIT_Render(out.data(), 512);
    int peak = 0;
    // Steps by 2 to look at the left side of the interleaved frames, the louder one after the
    // levels set above.
    for (size_t k = 0; k < out.size(); k += 2) peak = std::max(peak, std::abs(int(out[k])));
    EXPECT_GT(peak, 1000);
}

TEST_F(SoundDriverTest, ADetachedChannelIsReapedWithoutAKitStop) {
    const int32_t ch = SNDDRV_AllocChannel(kSoundAnyChannel, 255, CountLost);
    SNDDRV_MarkStreamChannel(ch);  // nothing plays on it in the kit
    g_kitCalls.clear();
    SNDDRV_ReapChannels();
    EXPECT_EQ(g_lost[ch], 1);
    EXPECT_EQ(SNDDRV_GetChannel(ch)->detached, 0);
    // Other calls are allowed here; only a stop would hit something the driver did not start in
    // the kit.
    for (const KitCall& c : g_kitCalls) EXPECT_NE(c.call, SNDKITCALL_STOP);
    // A silenced channel is detached: stopping it leaves the kit alone too.
    const int32_t other = Start(kSoundAnyChannel, 10, looped);
    // The reaped channel was free again and may be the one handed out here, with its earlier
    // callback still counted.
    g_lost[other] = 0;
    SNDDRV_SilenceChannel(other);
    EXPECT_EQ(SNDKIT_GetChannelState(other).frequency, 1);
    g_kitCalls.clear();
    SNDDRV_StopChannel(other);
    EXPECT_TRUE(g_kitCalls.empty());
    EXPECT_EQ(g_lost[other], 1);
}

TEST_F(SoundDriverTest, SamplesDropATrailingPartBlockAndRefuseBadLoops) {
    const std::vector<uint8_t> adpcm = AUDIOKIT_EncodeAdpcm(AUDIOKIT_Tone(300.0f, 64 * 3, 22050, 0.5f));
    std::vector<uint8_t> longer = adpcm;
    // 108 bytes make three blocks of 36. The 20 added bytes are less than a fourth, so the results
    // must stay at 3 x 64 = 192 samples.
    longer.resize(adpcm.size() + 20, 0x77);
    struct Case {
        const char* what;
        uint32_t loopStart, loopEnd;
        bool warned, looped;
    };
    // A loop end may equal the sample count, 192, but not pass it, and the start must lie below
    // the end. A refused loop still yields a sample that plays once, with a warning; 0 and 0 asks
    // for no loop and passes silently.
    const Case cases[] = {
        {"a one-shot", 0, 0, false, false},
        {"a loop to the end", 10, 192, false, true},
        {"a loop end past the samples", 0, 193, true, false},
        {"a start at the end", 50, 50, true, false},
        {"a start with no end", 5, 0, true, false},
    };
    // The fixture's two samples are already in the total, so the cases compare differences.
    const uint32_t bytesBefore = SNDDRV_GetSampleBytes();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing::internal::CaptureStderr();
        DriverSample* s = SNDDRV_CreateSample(longer.data(), uint32_t(longer.size()), c.loopStart, c.loopEnd);
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(s->pcmBytes, 3u * 128u);
        EXPECT_EQ(SNDKIT_GetSampleLength(s->kitSample), 192u);
        EXPECT_EQ(SNDDRV_GetSampleBytes(), bytesBefore + 384u);
        EXPECT_EQ(said.find("plays once") != std::string::npos, c.warned);
        EXPECT_EQ(SNDDRV_IsSampleLooped(s), c.looped ? 1 : 0);
        SNDDRV_FreeSample(s);
        EXPECT_EQ(SNDDRV_GetSampleBytes(), bytesBefore);
    }
    // Under one block there is nothing to play: the channel stays its
    // owner's, silent.
    DriverSample* empty = SNDDRV_CreateSample(adpcm.data(), 35, 0, 0);
    EXPECT_EQ(empty->kitSample, nullptr);
    const int32_t ch = Start(kSoundAnyChannel, 10, empty);
    EXPECT_EQ(SNDDRV_IsChannelPlaying(ch), 0);
    EXPECT_EQ(SNDDRV_GetChannel(ch)->inUse, 1);
    SNDDRV_ReleaseChannel(ch);
    SNDDRV_FreeSample(empty);
}

TEST_F(SoundDriverTest, ThePanLaw) {
    const int32_t ch = SNDDRV_AllocChannel(kSoundAnyChannel, 10, CountLost);
    struct Case {
        Vector position;  // {x, y, z, attenuation}
        float left, right;
    };
    const float r = 0.70710677f;
    // The gain is 1 minus the attenuation, split by cosine and sine of an angle from 0 at the left
    // over pi/4 in the middle to pi/2 at the right. In the last case the offset from the middle is
    // halved to pi/8, so the angle is 3 pi/8 and the gains are about 0.379 and 0.915.
    const Case cases[] = {
        {Vector(0, 0, 0, 0), r, r},                   // 2D: centred
        {Vector(1, 0, 0, 1.5f), 0, 0},                // beyond the range
        {Vector(0, 0, 1, 0.5f), 0.5f * r, 0.5f * r},  // straight ahead, half way
        {Vector(1, 0, 0, 0.5f), 0.0f, 0.5f},          // hard right: theta = pi/2
        {Vector(-1, 0, 0, 0.5f), 0.5f, 0.0f},
        // Very close (0.01): the angle shrinks by 0.01 x 50 = 0.5.
        {Vector(1, 0, 0, 0.01f), 0.99f * std::cos(0.3926991f + 0.7853982f), 0.99f * std::sin(0.3926991f + 0.7853982f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.position.x << " " << c.position.w);
        SNDDRV_PanFromPosition(ch, c.position);
        EXPECT_NEAR(SNDDRV_GetChannel(ch)->gainLeft, c.left, 1e-6f);
        EXPECT_NEAR(SNDDRV_GetChannel(ch)->gainRight, c.right, 1e-6f);
    }
    // Scaled and applied: |gain| x 255, truncated.
    SNDDRV_ScaleLevels(ch, Vector(1, 0, 0, 0.5f), 1.0f, -1.0f);
    // The right gain is 0.5 x -1; its sign is dropped and 127.5 is cut to 127.
    EXPECT_EQ(g_kitCalls.back(), (KitCall{SNDKITCALL_LEVELS, ch, 0, 127}));
}

TEST_F(SoundDriverTest, EnvironmentRoutesTakeTheEffectsUnitOnTheUpperChannelsOnly) {
    struct Case {
        int32_t group, route;
        bool effects;
    };
    // 128 is the lowest route that reaches the effects unit, and only in group 1; in group 0 even
    // 255 stays on the channel unit.
    const Case cases[] = {{0, 255, false}, {1, 255, true}, {1, 127, false}, {1, 128, true}};
    for (const Case& c : cases) {
        const int32_t ch = SNDDRV_AllocChannel(c.group, 10, CountLost);
        // The route is set before the start, and the unit is read once the channel has been
        // started.
        SNDDRV_SetRoute(ch, c.route);
        SNDDRV_SetSample(ch, looped);
        SNDDRV_SetFrequency(ch, 22050.0f);
        SNDDRV_PlayChannel(ch);
        EXPECT_EQ(SNDKIT_GetChannelState(ch).unit, c.effects ? SNDKIT_GetEffectsUnit() : SNDDRV_GetChannelUnit())
            << c.group << " " << c.route;
        SNDDRV_ReleaseChannel(ch);
    }
}

using SoundDriverDeathTest = SoundDriverTest;

TEST_F(SoundDriverDeathTest, ReleasingAChannelWithoutALostCallbackIsFatal) {
    const int32_t ch = SNDDRV_AllocChannel(kSoundAnyChannel, 5, nullptr);
    // The statement runs in a child process, so here the channel is still taken and still has no
    // callback.
    EXPECT_DEATH(SNDDRV_ReleaseChannel(ch), "NULL lostfunc detected");
    // The parent carries on: with every other channel taken above it, the
    // silent channel passes to an owner with a callback.
    for (int32_t k = 1; k < kSoundChannels; ++k) SNDDRV_AllocChannel(kSoundAnyChannel, 10, CountLost);
    EXPECT_EQ(SNDDRV_AllocChannel(kSoundAnyChannel, 5, CountLost), ch);
}

}  // namespace

namespace {

// Without an audio device the driver falls back to the silent output, says
// so once, and the game goes on with sound that nobody hears.
TEST(SoundDriverStart, WithoutAnAudioDeviceTheSoundIsOff) {
    // Names a driver SDL does not have, so that opening the device fails on any machine. Both
    // variables are removed again before the checks, as later tests run in the same process.
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    setenv("HALCYRA_AUDIO", "sdl", 1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(SNDDRV_Init(), 1);
    const std::string said = testing::internal::GetCapturedStderr();
    unsetenv("SDL_AUDIODRIVER");
    unsetenv("HALCYRA_AUDIO");
    // Compared as a whole, so a repeated message or any further output fails as well.
    EXPECT_EQ(said, "Sound: no audio device, sound is off\n");
    EXPECT_TRUE(SNDKIT_IsOpen());
    const int32_t ch = SNDDRV_AllocChannel(kSoundAnyChannel, 1, CountLost);
    EXPECT_GE(ch, 0);
    SNDDRV_ReleaseChannel(ch);
    SNDDRV_Shutdown();
}

}  // namespace
