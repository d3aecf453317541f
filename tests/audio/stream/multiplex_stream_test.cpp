// The multiplexed stream player on files the kit writes, read through the
// file loader and mixed on the null output.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "cine/cine_channel.h"
#include "cine/playback.h"
#include "tests/audio/stream/stream_test_kit.h"
#include "tools/cine/cine_writer.h"

namespace {

using audiotest::Wave;

class MultiplexStreamTest : public audiotest::StreamTest {
protected:
    // Opened and read until it is ready (or stops).
    MultiplexStream* Ready(const char* name) {
        MultiplexStream* s = MultiplexStream::CreateSoundStream(name);
        for (int i = 0; s && i < 8 && s->state < MULSTATE_READY; ++i) Tick();
        return s;
    }
    static MulDesc Desc(std::vector<std::vector<int16_t>> channels, int32_t rate = 44100) {
        MulDesc d;
        d.sampleRate = rate;
        d.channels = std::move(channels);
        return d;
    }
};

// Chunks: audio runs go to their channels; cinematic bytes to the cinematic
// channel; type 2 is passed over by its length; any other type costs its
// 16-byte header only.
TEST_F(MultiplexStreamTest, ChunksReachTheirPlaces) {
    MulDesc d = Desc({Wave(6400, 50), Wave(6400, 70)});  // 100 blocks a channel: one chunk of 7200 bytes
    d.cineData = 1;
    CineKitChannel channel;
    channel.frames = {{0, {}, ""}};
    const std::vector<uint8_t> cine = CINEKIT_ChannelStream(channel);
    d.extra = {{0, MULCHUNK_CINE, cine}, {0, MULCHUNK_SKIP, std::vector<uint8_t>(5000, 1)}};
    std::vector<uint8_t> file = AUDIOKIT_MulFile(d);
    // An unknown chunk that claims 4096 bytes of its own, before the audio
    // chunk (which follows its header at once).
    const size_t audioAt = file.size() - (32 + 7200);
    const std::vector<uint8_t> unknown = {9, 0, 0, 0, 0, 16, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    file.insert(file.begin() + long(audioAt), unknown.begin(), unknown.end());
    Write("chunks", file);
    MultiplexStream* s = Ready("chunks");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->state, MULSTATE_READY);
    EXPECT_EQ(s->channelCount, 2);
    EXPECT_EQ(s->channels[0].written, 3600u);
    EXPECT_EQ(s->channels[1].written, 3600u);
    // The two runs are the two channels' encodings.
    const std::vector<uint8_t> second = AUDIOKIT_EncodeAdpcm(Wave(6400, 70));
    EXPECT_EQ(memcmp(s->channels[1].ring, second.data(), 3600), 0);
    ASSERT_NE(s->cine, nullptr);
    EXPECT_EQ(s->cine->Taken(), cine.size());
    EXPECT_FALSE(s->IsCineReady()) << "data for the cinematic channel only: not a cinematic stream";
    s->Release();
    EXPECT_EQ(MultiplexStream::CountLive(), 0);
}

// A one-channel stream of n samples plays them once, then two kit buffers
// of silence, and stops by itself.
TEST_F(MultiplexStreamTest, AStreamPlaysItsSamplesOnceAndStops) {
    constexpr int32_t n = 6400;
    Write("once", AUDIOKIT_MulFile(Desc({Wave(n, 40)})));
    MultiplexStream* s = Ready("once");
    ASSERT_NE(s, nullptr);
    s->Start();
    EXPECT_EQ(s->state, MULSTATE_PLAYING);
    EXPECT_FALSE(s->IsHeld());
    const int32_t channel = s->GetDriverChannel(0);
    ASSERT_GE(channel, 0);
    Tick();
    std::vector<int16_t> out;
    int32_t stoppedAt = -1;
    for (int32_t frames = 0; frames < 4 * 8192 + n; frames += 256) {
        const std::vector<int16_t> part = Play(256);
        out.insert(out.end(), part.begin(), part.end());
        if (stoppedAt < 0 && !s->IsActive()) stoppedAt = frames + 256;
    }
    size_t first = 0;
    while (first < out.size() && out[first] == 0) ++first;
    ASSERT_LT(first, out.size());
    size_t last = out.size();
    while (last > 0 && out[last - 1] == 0) --last;
    EXPECT_EQ(last - first, size_t(n)) << "the tone sounds for its n samples";
    // The decoder has handed over the n samples and two buffers of silence
    // (in fills of 8192 samples) by the time the stream stops.
    EXPECT_GE(stoppedAt, n);
    EXPECT_LE(stoppedAt, n + 3 * 8192 + 256);
    EXPECT_EQ(s->state, MULSTATE_STOPPED);
    EXPECT_FALSE(SNDDRV_GetChannel(channel)->inUse) << "its driver channel is given back";
    s->Release();
}

// A loop starts again at the remembered chunk: the output repeats the
// looped section, read again from the file.
TEST_F(MultiplexStreamTest, ALoopRepeatsItsSection) {
    constexpr int32_t n = 64 * 300, loopStart = 64 * 130;
    std::vector<int16_t> pcm = Wave(n, 97);
    for (int32_t i = 0; i < n; ++i)
        pcm[size_t(i)] = int16_t(pcm[size_t(i)] + (i / 500) * 40);  // no two stretches alike
    MulDesc d = Desc({pcm});
    d.loopStart = loopStart;
    d.blocksPerChunk = 32;  // the loop start lies inside a chunk
    Write("loop", AUDIOKIT_MulFile(d));
    MultiplexStream* s = Ready("loop");
    ASSERT_NE(s, nullptr);
    s->Start();
    Tick();
    const std::vector<int16_t> out = Play(3 * n);
    size_t first = 0;
    while (first < out.size() && out[first] == 0) ++first;
    ASSERT_LT(first + 3 * size_t(n) - 4 * 8192, out.size());
    int mismatches = 0;
    for (size_t k = 0; k < size_t(n - loopStart); ++k) {
        mismatches += out[first + n + k] != out[first + loopStart + k];
        mismatches += out[first + 2 * n - loopStart + k] != out[first + loopStart + k];
    }
    EXPECT_EQ(mismatches, 0);
    EXPECT_TRUE(s->IsActive()) << "a looping stream plays on";
    s->Release();
}

// Reads held back drain the rings: both channels play silence, skipping so
// that they stay in step, and play together once data comes.
TEST_F(MultiplexStreamTest, ADelayedReadUnderrunsAndTheChannelsStayAligned) {
    // 2400 blocks a channel, more than a ring holds: a stretch of 48
    // blocks encoded once and repeated (blocks decode on their own).
    const std::vector<uint8_t> stretch = AUDIOKIT_EncodeAdpcm(Wave(64 * 48, 113));
    std::vector<uint8_t> adpcm;
    for (int i = 0; i < 50; ++i) adpcm.insert(adpcm.end(), stretch.begin(), stretch.end());
    MulDesc d;
    d.sampleRate = 44100;
    d.adpcm = {adpcm, adpcm};
    Write("pair", AUDIOKIT_MulFile(d));
    MultiplexStream* s = Ready("pair");
    ASSERT_NE(s, nullptr);
    s->SetChannelLevels(0, 1.0f, 0.0f);
    s->SetChannelLevels(1, 0.0f, 1.0f);
    s->Start();
    Tick();
    // No reading: what the rings hold plays out, then silence.
    std::vector<int16_t> left, right;
    for (int i = 0; i < 160; ++i) {
        const std::vector<int16_t> out = Render(1024);
        for (size_t k = 0; k < 1024; ++k) {
            left.push_back(out[2 * k]);
            right.push_back(out[2 * k + 1]);
        }
        MultiplexStream::Service();  // reads are issued, none completes
    }
    EXPECT_EQ(left.back(), 0) << "the rings ran dry";
    for (int i = 0; i < 40; ++i) {
        const std::vector<int16_t> out = Render(1024);
        for (size_t k = 0; k < 1024; ++k) {
            left.push_back(out[2 * k]);
            right.push_back(out[2 * k + 1]);
        }
        Tick();
    }
    const size_t tail = left.size() - 8192;
    EXPECT_NE(left[tail], 0) << "it plays again";
    int differ = 0;
    for (size_t k = tail; k < left.size(); ++k) differ += left[k] != right[k];
    EXPECT_EQ(differ, 0);
    s->Release();
}

// Stopped while its header is read, a stream waits in state 6; released
// then, it goes when the read completes.
TEST_F(MultiplexStreamTest, StopAndReleaseDuringTheHeaderRead) {
    Write("held", AUDIOKIT_MulFile(Desc({Wave(640, 40)})));
    MultiplexStream* s = MultiplexStream::CreateSoundStream("held");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->state, MULSTATE_OPENING);
    EXPECT_TRUE(s->IsHeld());
    EXPECT_TRUE(s->IsActive());
    s->Stop();
    EXPECT_EQ(s->state, MULSTATE_STOPPED_READING);
    EXPECT_FALSE(s->IsActive());
    s->Release();
    EXPECT_EQ(MultiplexStream::CountLive(), 1);
    loader.WaitAll();
    EXPECT_EQ(MultiplexStream::CountLive(), 0);

    // Released at once with no read pending.
    s = Ready("held");
    ASSERT_NE(s, nullptr);
    s->Release();
    EXPECT_EQ(MultiplexStream::CountLive(), 0);
}

// Damaged files: a missing file, a short one and a bad channel count do
// not open; a chunk of ragged runs or past the end ends the data there.
TEST_F(MultiplexStreamTest, DamagedFiles) {
    EXPECT_EQ(MultiplexStream::CreateSoundStream("missing"), nullptr);
    Write("short", std::vector<uint8_t>(1000, 0));
    testing::internal::CaptureStderr();
    EXPECT_EQ(MultiplexStream::CreateSoundStream("short"), nullptr);
    for (int32_t count : {0, 13, -1}) {
        MulDesc d = Desc({Wave(640, 40)});
        d.channelCountOverride = count == -1 ? 0 : count;
        if (count == -1) d.sampleRate = 0;
        Write("count", AUDIOKIT_MulFile(d));
        MultiplexStream* s = MultiplexStream::CreateSoundStream("count");
        ASSERT_NE(s, nullptr);
        Tick();
        EXPECT_EQ(s->state, MULSTATE_STOPPED) << count;
        EXPECT_FALSE(s->IsActive());
        s->Release();
    }
    struct Case {
        const char* what;
        uint32_t n;    // the second chunk's audio count
        uint32_t cut;  // bytes cut from the file's end
    };
    const Case cases[] = {
        {"runs not whole blocks", 7200 - 36 * 2 + 2, 0},
        {"odd count for two channels", 7201, 0},
        {"past the end", 7200, 100},
        {"a count past the end", 0x7FFFFFF0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MulDesc d = Desc({Wave(12800, 40), Wave(12800, 50)});
        std::vector<uint8_t> file = AUDIOKIT_MulFile(d);  // two chunks of 100 blocks a channel
        const size_t second = kMulDataOffset + 32 + 7200 + 16;
        file[second] = uint8_t(c.n);
        file[second + 1] = uint8_t(c.n >> 8);
        file[second + 2] = uint8_t(c.n >> 16);
        file[second + 3] = uint8_t(c.n >> 24);
        file.resize(file.size() - c.cut);
        Write("damaged", file);
        MultiplexStream* s = Ready("damaged");
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->state, MULSTATE_READY);
        EXPECT_EQ(s->channels[0].written, 3600u);
        EXPECT_EQ(s->channels[1].written, 3600u);
        s->Start();
        Play(6 * 8192);
        EXPECT_FALSE(s->IsActive()) << "it plays what it has and ends";
        s->Release();
    }
    testing::internal::GetCapturedStderr();
}

// Cinematic data larger than the channel's ring waits for room: nothing is
// lost, the parser does not stall the audio, and the channel ends at its
// last record.
TEST_F(MultiplexStreamTest, CinematicDataWaitsForRoom) {
    // 60 frames of 5000 bytes of text each (in a language nobody reads):
    // more than the shared ring holds.
    CineKitChannel channel;
    for (int32_t f = 0; f < 60; ++f) channel.frames.push_back({f, {}, "7 " + std::string(4990, 'x') + "\r"});
    const std::vector<std::vector<uint8_t>> pieces = CINEKIT_ChannelPieces(channel);
    uint64_t total = 0;
    for (const std::vector<uint8_t>& p : pieces) total += p.size();
    ASSERT_GT(total, kCineSharedRingBytes);
    // 2.5 s of sound in chunks of 0.145 s, four records before each.
    MulDesc d = Desc({Wave(44100 * 5 / 2, 40)});
    d.cinematic = 1;
    for (uint32_t k = 0; k < pieces.size(); ++k) d.extra.push_back({k / 4, MULCHUNK_CINE, pieces[k]});
    Write("cine", AUDIOKIT_MulFile(d));
    MultiplexStream* s = Ready("cine");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(CINE_GetCurrentSource(), s);
    EXPECT_TRUE(s->IsCineReady());
    ASSERT_NE(s->cine, nullptr);
    EXPECT_GT(s->cine->Taken(), 0u);
    EXPECT_LT(s->cine->Taken(), total) << "the rest waits for room";
    s->Start();
    EXPECT_TRUE(s->IsCineRunning());
    uint64_t taken = 0;
    for (int i = 0; i < 200 && s->cine; ++i) {
        taken = s->cine->Taken();
        Play(1024);
    }
    EXPECT_EQ(s->cine, nullptr) << "the channel ends at its last record";
    EXPECT_EQ(taken, total);
    // A second cinematic stream stops the first.
    MultiplexStream* next = Ready("cine");
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(CINE_GetCurrentSource(), next);
    EXPECT_FALSE(s->IsActive());
    s->Release();
    next->Release();
    EXPECT_EQ(CINE_GetCurrentSource(), nullptr);
}

}  // namespace
