// Music with a stream and stream tracks, its sample file read in the file
// loader's pieces, and selections made while a music still loads: files the
// kit writes, played on the null output.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "audio/driver/adpcm.h"
#include "audio/effects/reverb.h"
#include "audio/music/music.h"
#include "audio/music/music_sequencer.h"
#include "audio/music/music_stream_tracks.h"
#include "audio/music_variables.h"
#include "platform/host/sound_kit.h"
#include "tests/audio/stream/stream_test_kit.h"
#include "tools/audio/music_writer.h"

namespace {

class MusicStreamTest : public audiotest::StreamTest {
protected:
    MusicStreamTest() {
        snprintf(prefix, sizeof prefix, "%s", FILE_GetDataPrefix());
        FILE_SetDataPrefix("");
    }
    ~MusicStreamTest() override {
        MUSIC_StopAll();
        MUSIC_CloseState(&state);
        MUSIC_FreeBank(&bank);
        loader.WaitAll();
        MultiplexStream::Service();
        FILE_SetDataPrefix(prefix);
        MUSIC_SetVariable(40, 0);
        MUSIC_SetVariable(20, 0);
    }
    // A one-instrument bank whose sequence counts beats into variable 40.
    MusicBankDesc Bank(const std::string& text = "0 meta 46 0; 96 meta 53 1 40; 0 meta 47") {
        MusicBankDesc d;
        d.sequences = {{1, 500000, 96, text}, {2, 250000, 96, "0 end"}};
        d.samples = {{AUDIOKIT_Tone(441.0f, 640, 22050, 0.5f), 22050, 69, 0, 576}};
        d.instruments = {{AUDIOKIT_MusicZone(0)}};
        d.presets = {{0, 0, {{0, 127, 0, 127, 0, 0}}}};
        return d;
    }
    void WriteMusic(const std::string& name, const MusicBankDesc& d) {
        const MusicFiles f = AUDIOKIT_MusicFiles(d);
        WriteTestFile(folder / ("music/" + name + ".mus"), f.bank);
        WriteTestFile(folder / ("music/" + name + ".sam"), f.samples);
    }
    // The stream tracks of a bank opened by hand, without a stream.
    MusicStreamTrackRecord& Tracks(const std::string& text, size_t track) {
        MusicBankDesc d = Bank(text);
        d.streamTracks = {{2, 0, 0.8f, 0.5f, 500.0f}, {1, 0, 0.5f, 0.5f, 500.0f}};
        const MusicFiles f = AUDIOKIT_MusicFiles(d);
        EXPECT_TRUE(MUSIC_LoadBank(&bank, f.bank, f.samples));
        state = MusicState{};
        state.bank = &bank;
        state.active = true;
        state.volume = 1.0f;
        MUSIC_StartStreamTracks(&state);
        if (MusicSequence* s = MUSIC_OpenSequence(&state, 1, 0)) MUSIC_StartSequence(s);
        return state.streamTracks.at(track);
    }
    // Advances by hand in steps of 10 ms, the tracks as the players do.
    void Advance(float seconds) {
        for (int32_t n = int32_t(seconds * 100.0f + 0.5f); n > 0; --n) {
            MUSIC_AdvanceStreamTracks(&state, 0.01f);
            MUSIC_AdvanceState(&state, 0.01f);
        }
    }
    char prefix[64];
    MusicBank bank;
    MusicState state{};
};

// Meta codes 96 to 104 by their effect on the tracks; the expected values
// come from the ramps' lengths in beats of the track's beat length.
TEST_F(MusicStreamTest, StreamTrackMetaCodes) {
    enum Field { VOLUME, PAN, RAMPED, FADE };
    struct Case {
        const char* what;
        std::string text;
        size_t track;
        Field field;
        float seconds;
        float expected;
    };
    const Case cases[] = {
        {"96 sets the volume", "0 meta 96 1 127; 0 end", 1, VOLUME, 0.05f, 1.0f},
        {"97 sets the pan", "0 meta 97 0 127 0; 0 end", 0, PAN, 0.05f, 1.0f},
        {"97 with 64 third is the centre", "0 meta 97 0 0 64; 0 end", 0, PAN, 0.05f, 0.5f},
        {"98 ramps over beats: halfway", "0 meta 98 0 2 0; 960 end", 0, RAMPED, 0.51f, 0.5f},
        {"98 ramps over beats: done", "0 meta 98 0 2 0; 960 end", 0, RAMPED, 1.2f, 0.0f},
        {"102 ramps over 32nds", "0 meta 102 0 16 0; 960 end", 0, RAMPED, 0.3f, 0.0f},
        {"99 ramps the pan to 64 as the centre", "0 meta 97 1 0 0; 0 meta 99 1 1 64; 960 end", 1, PAN, 0.26f,
         0.25f},
        {"100 sets the beat length in microseconds", "0 meta 100 0 15 66 64; 0 meta 98 0 1 0; 960 end", 0, RAMPED,
         0.51f, 0.5f},
        {"101 takes a sequence's tempo", "0 meta 101 0 2; 0 meta 98 0 4 0; 960 end", 0, RAMPED, 0.51f, 0.5f},
        {"0 beats is at once", "0 meta 98 1 0 64; 960 end", 1, RAMPED, 0.02f, 64.0f / 127.0f},
        {"104 fades by 0.2 each advance after its own", "0 meta 104 1; 960 end", 1, FADE, 0.03f, 0.6f},
        {"and stops at 0", "0 meta 104 1; 960 end", 1, FADE, 0.2f, 0.0f},
        {"a track not in the bank is ignored", "0 meta 96 7 0; 0 meta 104 9; 960 end", 0, VOLUME, 0.05f, 0.8f},
        {"the track from a variable", "0 meta 51 1 20; 0 meta 65; 0 meta 104 20; 960 end", 1, FADE, 0.02f, 0.8f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MUSIC_CloseState(&state);
        MUSIC_FreeBank(&bank);
        const MusicStreamTrackRecord& t = Tracks(c.text, c.track);
        Advance(c.seconds);
        const float got = c.field == VOLUME ? t.volume : c.field == PAN ? t.pan : c.field == RAMPED ? t.ramped : t.fade;
        EXPECT_NEAR(got, c.expected, 0.03f);
    }
}

TEST_F(MusicStreamTest, TrackLevelsReachTheStreamAndTheMusicKeepsItsTime) {
    MulDesc m;
    m.loopStart = 0;
    m.channels.assign(3, AUDIOKIT_Tone(300.0f, 22050, 22050, 0.5f));
    WriteTestFile(folder / "music/tide.mul", AUDIOKIT_MulFile(m));
    MusicBankDesc d = Bank();
    // A stereo track in the music-stream group and a mono one of the
    // effects (group 2), panned left.
    d.streamTracks = {{2, 0, 0.5f, 0.5f, 500.0f}, {1, 2, 1.0f, 0.25f, 500.0f}};
    d.reverbLevel = 30000;
    d.reverbPreset = 4;
    WriteMusic("tide", d);
    const int32_t preset = SNDDRV_GetReverbPreset();
    const float level = SNDDRV_GetReverbLevel();

    MUSIC_Play(0, "tide", 0, 0);
    loader.WaitAll();
    MusicState* s = MUSIC_GetPlayerState(0);
    ASSERT_NE(s, nullptr);
    ASSERT_NE(s->stream, nullptr);
    EXPECT_EQ(SNDDRV_GetReverbPreset(), preset) << "the bank's reverb requests are ignored";
    EXPECT_EQ(SNDDRV_GetReverbLevel(), level);
    Render(4096);
    EXPECT_EQ(s->sequences[0]->ticks, 0.0) << "no time passes until the stream plays";
    Play(2048);
    ASSERT_EQ(s->stream->state, MULSTATE_PLAYING);
    for (int32_t c = 0; c < 3; ++c) EXPECT_EQ(s->stream->channels[c].gainLeft, 0.0f) << "silent until the fade-in";

    MUSIC_Update();  // the stream plays: the fade-in starts, at once for 0 frames
    Play(30 * 1024);
    struct Gains {
        float left, right;
    };
    auto expect = [&](const Gains (&g)[3]) {
        for (int32_t c = 0; c < 3; ++c) {
            EXPECT_NEAR(s->stream->channels[c].gainLeft, g[c].left, 1e-4f) << c;
            EXPECT_NEAR(s->stream->channels[c].gainRight, g[c].right, 1e-4f) << c;
        }
    };
    // The mono track at pan 0.25 keeps its left side and halves its right.
    expect({{0.5f, 0.5f}, {0.5f, 0.5f}, {1.0f, 0.5f}});
    MUSIC_Lock();
    const double ms = double(s->stream->PositionSamples()) * 1000.0 / 22050.0;
    const double ticks = s->sequences[0]->ticks;
    MUSIC_Unlock();
    // Within one kit fill of the stream (8192 samples): the mixer unit may
    // run before the block's fill.
    EXPECT_NEAR(ticks, ms / 500.0 * 96.0, 8192.0 * 1000.0 / 22050.0 / 500.0 * 96.0) << "beats of the stream's time";
    EXPECT_GT(ticks, 96.0);
    EXPECT_EQ(MUSIC_GetVariable(40), int32_t(ticks / 96.0)) << "the sequence counted them";
    // The mixer's own time does not move it.
    MUSIC_Advance(10.0f);
    EXPECT_EQ(s->sequences[0]->ticks, ticks);

    // The global fade reaches only tracks under the music-stream group.
    MUSIC_FadeAll(50, 0);
    Play(1024);
    expect({{0.25f, 0.25f}, {0.25f, 0.25f}, {1.0f, 0.5f}});
    MUSIC_FadeAll(100, 0);
}

TEST_F(MusicStreamTest, AMusicWhoseStreamEndsIsUnloaded) {
    MulDesc m;
    m.channels.assign(2, AUDIOKIT_Tone(300.0f, 4410, 22050, 0.5f));
    WriteTestFile(folder / "music/short.mul", AUDIOKIT_MulFile(m));
    MusicBankDesc d = Bank();
    d.streamTracks = {{2, 0, 1.0f, 0.5f, 500.0f}};
    WriteMusic("short", d);
    MUSIC_Play(0, "short", 0, 0);
    loader.WaitAll();
    Play(1024);
    MUSIC_Update();
    ASSERT_NE(MUSIC_GetPlayerState(0), nullptr);
    Play(2 * 44100);
    MUSIC_Update();
    EXPECT_EQ(MUSIC_GetPlayerState(0), nullptr);
}

// A sample file longer than the loader's piece arrives in parts; a sample
// that spans two pieces is built from both, as from the whole file.
TEST_F(MusicStreamTest, ASampleFileInPiecesBuildsTheSamplesOfTheWholeFile) {
    MusicBankDesc d = Bank();
    d.samples.push_back({AUDIOKIT_Tone(97.0f, 640, 22050, 0.7f), 22050, 60, 0, 0});
    d.samples.push_back({AUDIOKIT_Tone(210.0f, 6400, 22050, 0.6f), 22050, 60, 0, 0});
    MusicFiles f = AUDIOKIT_MusicFiles(d);
    // Sample 1's blocks, repeated to 720000 bytes, move to the file's end.
    MusicBankHeader h;
    memcpy(&h, f.bank.data(), sizeof h);
    const size_t at = sizeof h + 8 * h.sequenceCount + 4 * (h.instrumentCount + h.presetCount) + 52;
    MusicSampleRecord record;
    memcpy(&record, f.bank.data() + at, sizeof record);
    const std::vector<uint8_t> blocks(f.samples.begin() + record.dataOffset,
                                      f.samples.begin() + record.dataOffset + 2 * record.size);
    record.dataOffset = uint32_t(f.samples.size());
    for (int32_t k = 0; k < 2000; ++k) f.samples.insert(f.samples.end(), blocks.begin(), blocks.end());
    record.size = uint32_t(blocks.size()) * 1000;
    memcpy(f.bank.data() + at, &record, sizeof record);
    ASSERT_GT(f.samples.size(), 600000u) << "more than one of the loader's pieces";
    WriteTestFile(folder / "music/long.mus", f.bank);
    WriteTestFile(folder / "music/long.sam", f.samples);
    MUSIC_Load(0, "long", 0);
    loader.WaitAll();
    const MusicState* s = MUSIC_GetPlayerState(0);
    ASSERT_NE(s, nullptr);
    EXPECT_FALSE(s->active) << "loaded, not played";
    ASSERT_EQ(s->bank->built.size(), 3u);
    SNDDRV_InitAdpcmTables();
    for (uint32_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const MusicSampleRecord* r = s->bank->Sample(i);
        const DriverSample* built = s->bank->built[i];
        ASSERT_NE(built, nullptr);
        const uint32_t blocks = 2 * r->size / 36;
        std::vector<int16_t> expected(size_t(blocks) * 64);
        SNDDRV_DecodeAdpcm(f.samples.data() + r->dataOffset, expected.data(), int32_t(blocks));
        ASSERT_EQ(built->pcmBytes, 2 * expected.size());
        EXPECT_EQ(memcmp(SNDKIT_GetSampleData(built->kitSample), expected.data(), built->pcmBytes), 0);
    }
}

TEST_F(MusicStreamTest, SelectionsWhileAMusicLoads) {
    // Banks of different sizes tell which one is in.
    const MusicBankDesc first = Bank(), second = Bank("0 meta 46 0; 48 meta 53 1 40; 48 meta 53 1 41; 0 meta 47");
    WriteMusic("first", first);
    WriteMusic("second", second);
    const size_t firstSize = AUDIOKIT_MusicFiles(first).bank.size();
    const size_t secondSize = AUDIOKIT_MusicFiles(second).bank.size();
    ASSERT_NE(firstSize, secondSize);
    struct Case {
        const char* what;
        std::function<void()> meanwhile;
        size_t loaded;  // the bank's size after the loads and updates, 0 none
        bool playing;
    };
    const Case cases[] = {
        {"another name follows once the first is in", [] { MUSIC_Play(0, "second", 0, 0); }, secondSize, true},
        {"no name leaves nothing", [] { MUSIC_Play(0, "", 0, 0); }, 0, false},
        {"stopping everything leaves nothing", [] { MUSIC_StopAll(); }, 0, false},
        {"the same name to load keeps it playing", [] { MUSIC_Load(0, "FIRST", 0); }, firstSize, true},
        {"nothing asked: it plays", [] {}, firstSize, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MUSIC_Play(0, "first", 0, 0);
        c.meanwhile();
        for (int32_t i = 0; i < 3; ++i) {
            loader.WaitAll();
            MUSIC_Update();
        }
        const MusicState* s = MUSIC_GetPlayerState(0);
        if (!c.loaded) {
            EXPECT_EQ(s, nullptr);
        } else {
            ASSERT_NE(s, nullptr);
            EXPECT_EQ(s->active, c.playing);
            EXPECT_EQ(s->bank->data.size(), c.loaded);
        }
        MUSIC_StopAll();
        MUSIC_SetVariable(41, 0);
    }
}

}  // namespace
