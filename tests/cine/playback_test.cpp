// Stream images played without sound, and the queue and control layer.
#include <gtest/gtest.h>

#include <cstring>

#include "cine/cine_channel.h"
#include "tests/cine/cine_test_kit.h"
#include "ui/hud/subtitle_box.h"

namespace {

using cinetest::CineTest;

class PlaybackTest : public CineTest {};

uint32_t Word(const std::vector<uint8_t>& b, uint32_t at) {
    uint32_t v;
    memcpy(&v, b.data() + at, 4);
    return v;
}

TEST_F(PlaybackTest, WithoutAPlaybackTheClockAnswersTheExtremes) {
    EXPECT_FALSE(CINE_IsCurrentPlaybackPlaying());
    EXPECT_EQ(CINE_GetPlaybackTime(), 2147483648.0f);
    EXPECT_EQ(CINE_GetPlaybackLength(), -2147483648.0f);
    EXPECT_EQ(CINE_GetPlaybackStart(), -2147483648.0f);
}

// The image's cinematic chunks move together once; a second play finds them
// compacted and leaves them.
TEST_F(PlaybackTest, AnImageIsCompactedOnce) {
    CineKitChannel c;
    c.frames = {{0, {}, "0 a\r"}, {7, {}, "0 b\r"}, {3, {}, ""}};
    std::vector<uint8_t> image = CINEKIT_StreamImage(c, 240, false, MULCHUNK_SKIP);
    const std::vector<uint8_t> stream = CINEKIT_ChannelStream(c);
    ASSERT_TRUE(CINE_CompactStreamImage(image.data(), image.size()));
    EXPECT_EQ(Word(image, kStreamImageCompacted), 1u);
    EXPECT_EQ(Word(image, kStreamImageCompactedSize), stream.size());
    EXPECT_EQ(Word(image, kStreamImageLargestFrame), 7u) << "the largest frame after the header chunk";
    EXPECT_EQ(memcmp(image.data() + kStreamImageFirstChunk, stream.data(), stream.size()), 0);
    const std::vector<uint8_t> once = image;
    ASSERT_TRUE(CINE_CompactStreamImage(image.data(), image.size()));
    EXPECT_EQ(image, once);

    // A chunk that claims more than the image holds: nothing moves.
    std::vector<uint8_t> bad = CINEKIT_StreamImage(c, 240);
    const uint32_t huge = 0x7FFFFFF0;
    memcpy(bad.data() + kStreamImageFirstChunk + 4, &huge, 4);
    const std::vector<uint8_t> before = bad;
    EXPECT_FALSE(CINE_CompactStreamImage(bad.data(), bad.size()));
    EXPECT_EQ(bad, before);
}

// Clocked by the blocking cinematic: without one the clock stays at 0 and
// no later frame is decoded; the playback is the current source until its
// channel ends.
TEST_F(PlaybackTest, ThePlaybackFollowsTheBlockingCinematic) {
    CineKitChannel c;
    for (int32_t f = 0; f < 4; ++f) c.frames.push_back({f, {}, "0 frame " + std::to_string(f) + "\r"});
    std::vector<uint8_t> image = CINEKIT_StreamImage(c, 120);
    CINE_SetSubtitleLanguages(0, 0);
    CINE_StartPlayback("hall", 1, false, true, 0, image.data(), image.size());
    CinePlayback* playback = CINE_GetCurrentPlayback();
    ASSERT_NE(playback, nullptr);
    EXPECT_EQ(CINE_GetCurrentSource(), playback);
    EXPECT_EQ(g_gameTracker.cinePlayback.Get(), playback);
    EXPECT_TRUE(CINE_IsCurrentPlaybackPlaying());
    EXPECT_EQ(CINE_GetPlaybackLength(), 120.0f);
    for (int i = 0; i < 3; ++i) CINE_ServiceCurrentPlayback();
    EXPECT_STREQ(SUBTITLE_GetLastLogged(), "frame 0") << "the clock stays at 0";

    // A blocking cinematic two seconds long drives it to its end.
    CineKitBlock block;
    block.tracks.push_back(CINEKIT_EventTrack({{2.0f, {CINEKIT_DebugText("end", 1)}}}));
    Play(Load(block));
    CINE_GetPlayer()->Advance(0.1f);
    CINE_ServiceCurrentPlayback();
    EXPECT_FLOAT_EQ(CINE_GetPlaybackTime(), 3.0f);
    EXPECT_STREQ(SUBTITLE_GetLastLogged(), "frame 3");
    CINE_GetPlayer()->Advance(0.1f);
    CINE_ServiceCurrentPlayback();
    EXPECT_EQ(CINE_GetCurrentPlayback(), nullptr) << "stopped at its end record";
    EXPECT_EQ(CINE_GetCurrentSource(), nullptr);
    EXPECT_EQ(CINE_GetPlaybackTime(), 2147483648.0f);
    CINE_SetSubtitleLanguages(-1, 0);
}

// The platform tick and the game loop both service the playback each frame:
// the second call at the same clock decodes nothing again, so every frame's
// line is logged once and the clock is not moved on.
TEST_F(PlaybackTest, ServicingTwiceAFrameDoesNotAdvanceIt) {
    CineKitChannel c;
    for (int32_t f = 0; f < 5; ++f) c.frames.push_back({f, {}, "0 frame " + std::to_string(f) + "\r"});
    std::vector<uint8_t> image = CINEKIT_StreamImage(c, 150);
    CINE_SetSubtitleLanguages(0, 0);
    const int32_t before = SUBTITLE_GetLoggedCount();
    CINE_StartPlayback("hall", 1, false, true, 0, image.data(), image.size());
    CINE_ServiceCurrentPlayback();
    EXPECT_EQ(SUBTITLE_GetLoggedCount() - before, 1) << "frame 0 only, at clock 0";

    CineKitBlock block;
    block.tracks.push_back(CINEKIT_EventTrack({{2.0f, {CINEKIT_DebugText("end", 1)}}}));
    Play(Load(block));
    // Steps of 0.04 s are 1.2 frames: the clock passes 1.2, 2.4 and 3.6.
    const struct {
        int32_t logged;
        const char* last;
    } steps[] = {{2, "frame 1"}, {3, "frame 2"}, {4, "frame 3"}};
    for (const auto& step : steps) {
        CINE_GetPlayer()->Advance(0.04f);
        CINE_ServiceCurrentPlayback();
        CINE_ServiceCurrentPlayback();
        EXPECT_EQ(SUBTITLE_GetLoggedCount() - before, step.logged);
        EXPECT_STREQ(SUBTITLE_GetLastLogged(), step.last);
        ASSERT_NE(CINE_GetCurrentPlayback(), nullptr);
    }
    CINE_StopCurrentPlayback();
    CINE_SetSubtitleLanguages(-1, 0);
}

// --- The queue --------------------------------------------------------------------------

class QueueTest : public CineTest {
protected:
    CineData* Named(const std::string& name, std::vector<CineKitTrack> tracks = {}) {
        CineKitBlock block;
        block.name = name;
        block.tracks = std::move(tracks);
        if (block.tracks.empty()) block.tracks.push_back(CINEKIT_EventTrack({{5.0f, {CINEKIT_DebugText("end", 1)}}}));
        return Load(block);
    }
};

TEST_F(QueueTest, ABlockingStartStopsWhatPlaysAndWaitsForTheNextUpdate) {
    CineData* first = Named("first");
    Named("second");
    ASSERT_TRUE(QENCine_StartBlockingCine("first", 0));
    EXPECT_FALSE(QENCine_StartBlockingCine("FIRST", 0)) << "already pending";
    EXPECT_TRUE(QENCine_IsPending("first"));
    EXPECT_TRUE(QENCine_IsCineActive());
    QENCine_Update(&g_gameTracker);
    ASSERT_NE(CINE_GetPlayer()->current, nullptr);
    EXPECT_EQ(CINE_GetPlayer()->current->cine, first);
    EXPECT_TRUE(QENCine_IsPending("first")) << "the active flag of the one that plays";
    ASSERT_TRUE(QENCine_StartBlockingCine("second", 0));
    EXPECT_EQ(CINE_GetPlayer()->current, nullptr) << "stopped first";
    EXPECT_FALSE(QENCine_IsPending("first"));
    QENCine_Update(&g_gameTracker);
    EXPECT_STREQ(QENCine_GetCurrentName(), "second");
    EXPECT_FALSE(QENCine_StartAmbientCine("missing", 0)) << "an ambient start of an unknown name is refused";
}

TEST_F(QueueTest, AnUnknownBlockingNameIsFatal) {
    EXPECT_EXIT(QENCine_StartBlockingCine("nowhere", 0), testing::ExitedWithCode(PC_FATAL_EXIT_CODE),
                "QENCine_StartBlockingCine: Can't find nowhere");
}

// A cinematic whose actor cannot be born waits in the queue, frame after
// frame, and starts once it can.
TEST_F(QueueTest, AnUnbornIntroKeepsItsCinematicQueued) {
    Named("actor", {CINEKIT_EntityTrack(123, {{0, 0, 0}, {1, 0, 0}}, {0.0f, 5.0f})});
    ASSERT_TRUE(QENCine_StartBlockingCine("actor", 0));
    for (int i = 0; i < 3; ++i) QENCine_Update(&g_gameTracker);
    EXPECT_EQ(CINE_GetPlayer()->current, nullptr);
    EXPECT_TRUE(QENCine_IsPending("actor"));
    Actor(123);
    QENCine_Update(&g_gameTracker);
    EXPECT_NE(CINE_GetPlayer()->current, nullptr);
}

// The step each update takes: the frame's 1/30 s, nothing while a stream
// that drives the time has not started, 1/30 under the fixed-step flag.
TEST_F(QueueTest, TheStepFollowsTheClock) {
    struct Case {
        const char* what;
        bool streamDrivesTime;
        float timeMult;
        uint32_t gameFlags;
        float step;
    };
    const Case cases[] = {
        {"a frame", false, 1.0f, 0, 1.0f / 30},
        {"a long frame", false, 2.0f, 0, 2.0f / 30},
        {"a stream not started", true, 1.0f, 0, 0.0f},
        {"fixed steps", true, 2.0f, 4, 1.0f / 30},
    };
    for (const Case& c : cases) {
        Named(c.what);
        ASSERT_TRUE(QENCine_StartBlockingCine(c.what, 0));
        QENCine_Update(&g_gameTracker);  // starts it
        g_cineStreamState.streamDrivesTime = c.streamDrivesTime;
        g_gameTracker.timeMult = c.timeMult;
        g_gameTracker.gameFlags = c.gameFlags;
        QENCine_Update(&g_gameTracker);
        ASSERT_NE(CINE_GetPlayer()->current, nullptr) << c.what;
        EXPECT_NEAR(CINE_GetPlayer()->current->time, c.step, 1e-6) << c.what;
        g_cineStreamState.streamDrivesTime = false;
        g_gameTracker.gameFlags = 0;
        g_gameTracker.timeMult = 1.0f;
        QENCine_StopAll();
    }
}

// A stream name is cut to the 51 characters its record holds.
TEST_F(QueueTest, LongStreamNamesAreCut) {
    AddCinStreams({std::string(51, 'n')});
    OpenArchive();
    FakeUnit(2);
    const std::string name(60, 'n');
    testing::internal::CaptureStderr();
    QENCine_StartStream(name.c_str(), 2, true, false, 0, 0.0f);
    const std::string err = testing::internal::GetCapturedStderr();
    SCOPED_TRACE(err);
    EXPECT_EQ(std::string(g_cineStreamState.streamName), std::string(51, 'n'));
}

}  // namespace
