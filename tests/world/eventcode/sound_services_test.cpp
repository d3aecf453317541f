// Level code's sound streams, wave stream, positional sounds, music and
// sound-group ramps. Every test runs twice: calling the services directly
// and calling them from a level-code module through the services table.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "audio/effects/instance_sounds.h"
#include "audio/effects/sound_data_format.h"
#include "audio/effects/sound_markers.h"
#include "audio/music/music.h"
#include "audio/playing_sounds.h"
#include "audio/sound_groups.h"
#include "audio/sound_info.h"
#include "audio/stream/multiplex_stream.h"
#include "cine/cinematics.h"
#include "cine/playback.h"
#include "core/loop/main_loop.h"
#include "tests/audio/audio_test_kit.h"
#include "tests/audio/stream/stream_test_kit.h"
#include "tests/world/eventcode/slot_caller.h"
#include "tests/world/units/world_test_kit.h"
#include "world/eventcode/cine_services.h"
#include "world/eventcode/event_module.h"
#include "world/eventcode/positional_sound_services.h"
#include "world/eventcode/sound_services.h"
#include "world/eventcode/sound_stream_services.h"
#include "world/eventcode/wave_stream.h"
#include "world/instance/lite_instance.h"
#include "world/instance/sound_stream_slots.h"

namespace {

using slotcall::InGameMemory;

using slotcall::NotedCalls;
using slotcall::Path;
using slotcall::SlotCaller;

constexpr int32_t kLampId = 40;
// Sound ids of looping samples the tests play.
constexpr int32_t kSounds[] = {7701, 7702, 7703, 7777};
constexpr uint32_t kSoundBank = 77;

// The parameter comes first: the world fixture is too large for the sanitizer's
// check of a base class's place behind it.
class SoundServicesTest : public testing::WithParamInterface<Path>, public worldtest::WorldTest {
protected:
    void SetUp() override {
        call = SlotCaller(GetParam());
        EVENT_StopAllSoundStreams();
        g_mainLoop.soundOff = 0;
        g_gameTracker.timeMult = 1.0f;
        g_cineStreamState = CineStreamState{};
        EVENT_SetMusic(InGameMemory(""));
        SOUND_ResetInstanceSlots();
        AddStreams({"boom", "drum", "rain", "wind", "storm", "tune", "montages\\gong"});
        AddFile("W\\sndstrm\\" + std::string(111, 'x') + ".mul", AUDIOKIT_MulFile(SilentStream()));
        MulDesc longer = SilentStream();
        longer.duration = 300.0f;
        AddStreams({"long"}, longer);
        MulDesc cine = SilentStream();
        cine.cinematic = 1;
        AddCinStreams({"intro"}, cine);
        cine.adpcm.resize(6, cine.adpcm[0]);
        AddCinStreams({"intro6"}, cine);
        OpenArchive();
        std::vector<ResourceSection> sections = {AUDIOKIT_BankSection(
            kSoundBank, 22050, AUDIOKIT_EncodeAdpcm(AUDIOKIT_Tone(440.0f, 640, 22050, 0.5f)), 0, 640)};
        for (int32_t id : kSounds)
            sections.push_back(AUDIOKIT_RecordSection(uint32_t(id), AUDIOKIT_SampleRecord(kSoundBank)));
        sounds.Load(sections);
    }
    ~SoundServicesTest() override {
        EVENT_StopAllSoundStreams();
        FILE_GetFileSystem()->WaitAll();
        g_mainLoop.soundOff = 0;
        EVENT_SetMusic(InGameMemory(""));
        SOUND_StopAllInstances(0);
    }

    int32_t Create(const char* name, int32_t owner = 0) {
        return call(74, EVENT_CreateSoundStreamDefault, InGameMemory(name), owner);
    }
    static MultiplexStream* Stream(int32_t id) { return EVENT_GetSoundStreamObject(id); }
    // Reads complete: released streams go, opened ones read their headers.
    static void ReadAll() { FILE_GetFileSystem()->WaitAll(); }
    // The playing sound at x, or null.
    static const PlayingSound* SoundAtX(float x) {
        for (int32_t i = 0; i < kPlayingSoundSlots; ++i) {
            const PlayingSound* s = SOUND_GetSampleSlot(i);
            if (SOUND_FindInstance(int32_t(s->handle)) == s && s->position.x == x) return s;
        }
        return nullptr;
    }
    // A unit of that id, loaded.
    StreamUnit* LoadUnit(int32_t id) {
        kit.units.push_back(worldtest::Unit("hall", id));
        Open();
        return LoadStart("hall");
    }
    // Frames of the per-frame stream service.
    static void Frames(int32_t n) {
        for (int32_t i = 0; i < n; ++i) EVENT_ServiceSoundStreams();
    }

    // A light-weight record of a kit object of its own; the test removes it.
    Instance* Lamp(Vector at) {
        kit.objects.push_back(worldtest::Object("lamp", kLampId));
        Open();
        OBJECT_Track(kLampId);
        PumpUntilIdle();
        LITE_InitPool();
        return INSTANCE_BirthLite(0, at, Vector(), Tracked(kLampId)->data, 0, 0, 0);
    }

    SlotCaller call{Path::Native};
    audiotest::SoundInfoScope soundInfo;
    audiotest::SoundFiles sounds;
};

INSTANTIATE_TEST_SUITE_P(Paths, SoundServicesTest, testing::Values(Path::Native, Path::Module), slotcall::PathName);

// In a fresh program the first stream gets 9043 and the next 9045.
TEST_P(SoundServicesTest, StreamIdsStartAt9043) {
    EXPECT_EXIT(
        {
            const int32_t first = Create("boom");
            const int32_t second = call(79, EVENT_CreateCineStream, InGameMemory("intro"), 0);
            fprintf(stderr, "ids %d %d\n", first, second);
            exit(0);
        },
        testing::ExitedWithCode(0), "ids 9043 9045");
}

TEST_P(SoundServicesTest, EightRecordsShareOneOddCounter) {
    int32_t ids[kSoundStreamRecords];
    for (int32_t i = 0; i < kSoundStreamRecords; ++i) {
        ids[i] = i % 2 ? call(79, EVENT_CreateCineStream, InGameMemory("intro"), 3) : Create("boom", 3);
        ASSERT_NE(ids[i], 0);
        EXPECT_EQ(ids[i] & 1, 1);
        if (i) {
            EXPECT_EQ(int16_t(ids[i]), int16_t(ids[i - 1] + 2));
        }
    }
    EXPECT_EQ(Create("boom"), 0);  // the ninth
    EXPECT_EQ(call(79, EVENT_CreateCineStream, InGameMemory("intro"), 0), 0);
    // Cinematic streams play in their own group, sound streams in theirs.
    EXPECT_EQ(Stream(ids[0])->channels[0].group, SOUND_GetSpecialGroup(SOUNDGROUP_DEFAULT));
    EXPECT_EQ(Stream(ids[1])->channels[0].group, SOUND_GetSpecialGroup(SOUNDGROUP_CINE_STREAM));
    EXPECT_EQ(Stream(ids[1])->kind, MULKIND_CINEMATIC);
    EXPECT_EQ(EVENT_FindSoundStream(ids[0])->owner, 3);
    EXPECT_EQ(EVENT_FindSoundStream(ids[0])->volume, -1);
    EXPECT_EQ(EVENT_FindSoundStream(ids[0])->keepAlive, kSoundStreamKeepAlive);

    call(77, EVENT_DestroySoundStream, ids[3]);
    const int32_t again = Create("boom");
    EXPECT_EQ(again, ids[7] + 2);
    EXPECT_EQ(EVENT_FindSoundStream(ids[3]), nullptr);  // a stale id misses
    call(82, EVENT_DestroySoundStream, again);
    EXPECT_NE(Create("boom"), 0);
}

// The counter is 16 bits: past 32767 the ids turn negative and stay odd.
TEST_P(SoundServicesTest, IdsWrapIntoNegativeNumbers) {
    int32_t id = Create("boom");
    while (id != 32767) {
        ASSERT_NE(id, 0);
        EVENT_DestroySoundStream(id);
        ReadAll();  // the released stream goes with its header read
        id = EVENT_CreateSoundStream(InGameMemory("boom"), 0, 0, 0);
    }
    EXPECT_EQ(Create("boom"), -32767);
}

TEST_P(SoundServicesTest, CreationIsRefusedWhileTheSoundIsOffAndForNamesOutsideTheFolders) {
    g_mainLoop.soundOff = 1;
    EXPECT_EQ(Create("boom"), 0);
    EXPECT_EQ(call(79, EVENT_CreateCineStream, InGameMemory("intro"), 0), 0);
    g_mainLoop.soundOff = 0;
    const char* refused[] = {"..\\..\\settings", "a/b", "stingers\\boom", "/etc/passwd", "C:boom", "..", nullptr};
    testing::internal::CaptureStderr();
    for (const char* name : refused) {
        EXPECT_EQ(Create(name), 0) << (name ? name : "null");
        EXPECT_EQ(call(79, EVENT_CreateCineStream, InGameMemory(name), 0), 0) << (name ? name : "null");
    }
    const std::string warnings = testing::internal::GetCapturedStderr();
    EXPECT_NE(
        warnings.find("EVENT_CreateSoundStream was handed the name \"a/b\", which would leave the game's folders"),
        std::string::npos)
        << warnings;
    EXPECT_EQ(MultiplexStream::CountLive(), 0);
    // A name is cut to what the stream player holds after the longest folder
    // (the file system's names hold it under a short data folder).
    const std::string longName(300, 'x');
    FILE_SetDataFolder("W");
    testing::internal::CaptureStderr();
    const int32_t id = Create(longName.c_str());
    FILE_SetDataFolder("PC-W");
    EXPECT_NE(testing::internal::GetCapturedStderr().find("longer than 111 characters; it is cut"), std::string::npos);
    EXPECT_EQ(std::string(EVENT_GetSoundStreamName(id)), std::string(111, 'x'));
}

// A name that does not open as given is looked for in the stream folders in
// their order; one that opens nowhere ends the game.
TEST_P(SoundServicesTest, StreamsAreLookedForInTheirFolders) {
    NotedCalls noted;
    const int32_t id = Create("gong");
    EXPECT_EQ(
        noted.Of({"MultiplexStream::Create"}),
        (std::vector<std::string>{
            "MultiplexStream::CreateSoundStream gong", "MultiplexStream::CreateSoundStream event_triggered\\gong",
            "MultiplexStream::CreateSoundStream stingers\\gong", "MultiplexStream::CreateSoundStream montages\\gong"}));
    EXPECT_STREQ(EVENT_GetSoundStreamName(id), "montages\\gong");
    EXPECT_EXIT(Create("gone"), testing::ExitedWithCode(PC_FATAL_EXIT_CODE),
                "Unable to create soundstream: animation\\\\gone");
    EXPECT_EXIT(call(79, EVENT_CreateCineStream, InGameMemory("gone"), 0), testing::ExitedWithCode(PC_FATAL_EXIT_CODE),
                "Unable to create cinstream: gone");
}

TEST_P(SoundServicesTest, QueriesOfAStream) {
    const int32_t id = Create("long");
    MultiplexStream* s = Stream(id);
    EXPECT_TRUE(call(78, EVENT_IsSoundStreamHeld, id)) << "held from its opening";
    ReadAll();
    // 73500 samples played at 22050 Hz: 100 frames.
    s->clockBytes = 41344;
    struct Case {
        int32_t mark;
        bool reached;
    };
    const Case cases[] = {{99, true}, {100, false}, {150, false}, {-200, true}, {-199, false}, {0, false}};
    for (const Case& c : cases) EXPECT_EQ(call(198, EVENT_HasSoundStreamReached, id, c.mark), c.reached) << c.mark;
    EXPECT_TRUE(call(198, EVENT_HasSoundStreamReached, id + 2, 50));  // an unknown stream has
    EXPECT_FLOAT_EQ(EVENT_GetSoundStreamLength(id), 10.0f);
    EXPECT_FLOAT_EQ(EVENT_GetSoundStreamTime(id), 100.0f / 30.0f);
    EXPECT_EQ(EVENT_GetSoundStreamTime(id + 2), 0.0f);

    EXPECT_TRUE(call(83, EVENT_IsSoundStreamHeld, id));
    EXPECT_FALSE(call(78, EVENT_IsSoundStreamHeld, id + 2));
    EVENT_FindSoundStream(id)->keepAlive = 7.0f;
    EXPECT_TRUE(call(75, EVENT_IsSoundStreamActive, id));
    EXPECT_EQ(EVENT_FindSoundStream(id)->keepAlive, kSoundStreamKeepAlive);
    EXPECT_FALSE(call(75, EVENT_IsSoundStreamActive, id + 2));
    EXPECT_FALSE(call(80, EVENT_IsCineStreamActive, id + 2));

    call(404, EVENT_SetSoundStreamFlag, id, 5);
    EXPECT_EQ(s->option, 1);
    call(404, EVENT_SetSoundStreamFlag, id, 0);
    EXPECT_EQ(s->option, 0);
    call(76, EVENT_StartSoundStreamQuiet, id);
    EXPECT_TRUE(audiotest::StreamStarted(s));
    MultiplexStream::Service();
    EXPECT_EQ(s->state, MULSTATE_PLAYING);
    EXPECT_FALSE(call(78, EVENT_IsSoundStreamHeld, id)) << "no longer once it plays";
    EXPECT_EQ(EVENT_GetCurrentSoundStreamId(), 0);
    EXPECT_TRUE(EVENT_AnySoundStream());
}

// A stream opened but neither started nor asked about for 450 frames is
// stopped and released; each query in between starts the count again.
TEST_P(SoundServicesTest, HeldStreamsLiveFor450FramesWithoutAQuery) {
    const int32_t id = Create("boom");
    Frames(449);
    ASSERT_NE(EVENT_FindSoundStream(id), nullptr);
    EXPECT_TRUE(call(75, EVENT_IsSoundStreamActive, id));
    Frames(449);
    ASSERT_NE(EVENT_FindSoundStream(id), nullptr);
    NotedCalls noted;
    Frames(1);
    EXPECT_EQ(noted.Of({"MultiplexStream::Stop", "MultiplexStream::Release"}),
              (std::vector<std::string>{"MultiplexStream::Stop boom", "MultiplexStream::Release boom"}));
    EXPECT_EQ(EVENT_FindSoundStream(id), nullptr);

    // Twice the frame factor, half the frames; the cinematic system forgets
    // its stream when it goes this way.
    const int32_t cine = call(79, EVENT_CreateCineStream, InGameMemory("intro"), 0);
    g_cineStreamState.streamId = cine;
    g_gameTracker.timeMult = 2.0f;
    Frames(224);
    EXPECT_NE(EVENT_FindSoundStream(cine), nullptr);
    Frames(1);
    EXPECT_EQ(EVENT_FindSoundStream(cine), nullptr);
    EXPECT_EQ(g_cineStreamState.streamId, 0);
}

// The stream level code played last is the current one: when it ends, or its
// unit is dumped, the level music comes back.
TEST_P(SoundServicesTest, TheLevelMusicComesBackAfterTheCurrentStream) {
    StreamUnit* hall = LoadUnit(5);
    ASSERT_NE(hall, nullptr);
    EVENT_SetMusic(InGameMemory("theme"));
    const int32_t ends = Create("boom", 5);
    const int32_t other = Create("drum", 5);
    call(81, EVENT_PlaySoundStream, ends);
    EXPECT_EQ(EVENT_GetCurrentSoundStreamId(), ends);
    EXPECT_TRUE(audiotest::StreamStarted(Stream(ends)));
    NotedCalls noted;
    Frames(1);
    EXPECT_TRUE(noted.Of({"MUSIC_"}).empty());
    EXPECT_EQ(Stream(ends)->channels[0].gainLeft, 0x8000 / 32767.0f);  // full until placed
    Stream(other)->Stop();                                             // not current: it just goes
    Frames(1);
    EXPECT_TRUE(noted.Of({"MUSIC_"}).empty());
    EXPECT_EQ(EVENT_FindSoundStream(other), nullptr);
    Stream(ends)->Stop();
    Frames(1);
    EXPECT_EQ(noted.Of({"MUSIC_"}), std::vector<std::string>{"MUSIC_Play 0 theme 60 60"});
    EXPECT_EQ(EVENT_GetCurrentSoundStreamId(), 0);

    const int32_t placed = Create("rain", 5);
    call(81, EVENT_PlaySoundStream, placed);
    EVENT_PlaceSoundStream(placed, Vector(1.0f, 2.0f, 3.0f), -1, 800);
    noted.Clear();
    Frames(1);
    EXPECT_EQ(noted.Of({"MultiplexStream::SetPositionLevels"}),
              std::vector<std::string>{"MultiplexStream::SetPositionLevels rain 1 2 3 127 800"});
    STREAM_DumpUnit(hall, true);
    noted.Clear();
    Frames(1);
    EXPECT_EQ(EVENT_FindSoundStream(placed), nullptr);
    EXPECT_EQ(noted.Of({"MUSIC_"}), std::vector<std::string>{"MUSIC_Play 0 theme 60 60"});

    // Destroying the current stream forgets it; an unknown id is current
    // all the same.
    call(81, EVENT_PlaySoundStream, 12345);
    EXPECT_EQ(EVENT_GetCurrentSoundStreamId(), 12345);
    call(77, EVENT_DestroySoundStream, 12345);
    EXPECT_EQ(EVENT_GetCurrentSoundStreamId(), 0);
}

TEST_P(SoundServicesTest, TheCinematicStopRequestStopsThePlaybackOnce) {
    MultiplexStream* stream = MultiplexStream::CreateCinStream("intro");
    g_gameTracker.cinePlayback = stream;
    Frames(1);
    EXPECT_TRUE(stream->IsActive());
    EVENT_StopCineStreamNextFrame();
    Frames(1);
    EXPECT_FALSE(stream->IsActive());
    MultiplexStream* next = MultiplexStream::CreateCinStream("intro");
    g_gameTracker.cinePlayback = next;
    Frames(1);
    EXPECT_TRUE(next->IsActive()) << "once";
    g_gameTracker.cinePlayback = nullptr;
    stream->Release();
    next->Release();
}

TEST_P(SoundServicesTest, ChannelsAreCountedInAGroupsSubtree) {
    // The kit's groups: sound streams play in the default group (5) below
    // effects (2), cinematic streams in theirs (6) below the root.
    ASSERT_EQ(SOUND_GetSpecialGroup(SOUNDGROUP_DEFAULT), 5);
    ASSERT_EQ(SOUND_GetSpecialGroup(SOUNDGROUP_CINE_STREAM), 6);
    // Channels of playing streams count.
    const int32_t sound = Create("boom");
    const int32_t cine = call(79, EVENT_CreateCineStream, InGameMemory("intro6"), 0);
    Create("drum");  // not playing
    for (int32_t id : {sound, cine}) EVENT_StartSoundStreamQuiet(id);
    for (int i = 0; i < 3; ++i) {
        ReadAll();
        MultiplexStream::Service();
    }
    EXPECT_EQ(call(446, EVENT_CountStreamChannelsInGroup, 5), 2);
    EXPECT_EQ(call(446, EVENT_CountStreamChannelsInGroup, 2), 2);
    EXPECT_EQ(call(446, EVENT_CountStreamChannelsInGroup, 0), 8);
    EXPECT_EQ(call(446, EVENT_CountStreamChannelsInGroup, 1), 0);
    EXPECT_EQ(call(446, EVENT_CountStreamChannelsInGroup, 9999), 0);
}

// --- The wave stream ----------------------------------------------------------

class WaveStreamTest : public SoundServicesTest {
protected:
    void Request(const char* name, int32_t frames) { call(106, EVENT_SetWaveStream, InGameMemory(name), frames); }
    static const WaveStream& Wave() { return EVENT_GetWaveStream(); }
    static void Update(int32_t n = 1) {
        for (int32_t i = 0; i < n; ++i) EVENT_UpdateWaveStream();
    }
};

INSTANTIATE_TEST_SUITE_P(Paths, WaveStreamTest, testing::Values(Path::Native, Path::Module), slotcall::PathName);

TEST_P(WaveStreamTest, AFileStartsAtFullVolumeAndFadesOutForTheNext) {
    Request("rain", 10);
    EXPECT_EQ(Wave().state, WAVESTREAM_START_PENDING);
    EXPECT_EQ(Wave().stream, nullptr);
    Update();
    ASSERT_NE(Wave().stream, nullptr);
    EXPECT_STREQ(Wave().current, "rain");
    EXPECT_TRUE(audiotest::StreamStarted(Wave().stream));
    EXPECT_EQ(Wave().stream->channels[0].group, SOUND_GetSpecialGroup(SOUNDGROUP_DEFAULT));
    EXPECT_EQ(Wave().volume, kWaveStreamFull);
    Request("RAIN", 10);  // the same file
    EXPECT_EQ(Wave().state, WAVESTREAM_IDLE);

    // At least 15 frames: 10 fades at 32768 / 15 per frame unit.
    Request("wind", 10);
    EXPECT_EQ(Wave().state, WAVESTREAM_FADING_OUT);
    EXPECT_EQ(Wave().rate, 32768 / 15);
    Update();
    EXPECT_EQ(Wave().volume, kWaveStreamFull - 2184.0f);
    EXPECT_EQ(Wave().stream->channels[0].gainLeft, 1.0f);  // the levels lag a frame behind
    Update();
    EXPECT_EQ(Wave().stream->channels[0].gainLeft, float(int32_t(kWaveStreamFull - 2184.0f)) / 32767.0f);
    Update(13);
    EXPECT_STREQ(Wave().current, "rain");
    Update();  // below 0: released, the next is due
    EXPECT_EQ(Wave().stream, nullptr);
    EXPECT_EQ(Wave().state, WAVESTREAM_START_PENDING);
    Update();
    EXPECT_STREQ(Wave().current, "wind");
    EXPECT_EQ(Wave().volume, kWaveStreamFull);
    ReadAll();
    EXPECT_EQ(MultiplexStream::CountLive(), 1);
}

TEST_P(WaveStreamTest, RequestsWhileFading) {
    struct Case {
        const char* what;
        const char* second;  // asked while the first fades out
        int32_t state;       // after the second request
        const char* pending;
        int32_t endState;  // once the fade has run its course
        const char* endCurrent;
    };
    const Case cases[] = {
        {"the playing file turns the fade round", "Rain", WAVESTREAM_FADING_IN, "", WAVESTREAM_IDLE, "rain"},
        {"another file replaces the next", "storm", WAVESTREAM_FADING_OUT, "storm", WAVESTREAM_IDLE, "storm"},
        {"a name of 2 characters leaves it silent", "ab", WAVESTREAM_FADING_OUT, "ab", WAVESTREAM_IDLE, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EVENT_ResetWaveStream();
        Request("rain", 0);
        Update();
        Request("wind", 30);
        Update(5);
        Request(c.second, 15);
        EXPECT_EQ(Wave().state, c.state);
        EXPECT_STREQ(Wave().pending, c.pending);
        Update(40);
        EXPECT_EQ(Wave().state, c.endState);
        EXPECT_STREQ(Wave().current, c.endCurrent);
        EXPECT_EQ(Wave().volume, c.endCurrent[0] ? kWaveStreamFull : 0.0f);
    }
    // While a start is pending, a long name replaces it and a short one
    // cancels it.
    EVENT_ResetWaveStream();
    Request("rain", 0);
    Request("wind", 0);
    EXPECT_STREQ(Wave().pending, "wind");
    Request("x", 0);
    EXPECT_EQ(Wave().state, WAVESTREAM_IDLE);
    Update();
    EXPECT_EQ(Wave().stream, nullptr);
    // Nothing while the sound is off; names outside the folders are refused.
    g_mainLoop.soundOff = 1;
    Request("rain", 0);
    EXPECT_EQ(Wave().state, WAVESTREAM_IDLE);
    g_mainLoop.soundOff = 0;
    testing::internal::CaptureStderr();
    Request("..\\rain", 0);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(Wave().state, WAVESTREAM_IDLE);
}

TEST_P(WaveStreamTest, StoppingEverythingReleasesItAndSetsTheVolumeBack) {
    Request("rain", 0);
    Update();
    const int32_t id = call(74, EVENT_CreateSoundStreamDefault, InGameMemory("boom"), 0);
    call(81, EVENT_PlaySoundStream, id);
    EVENT_StopAllSoundStreams();
    ReadAll();
    EXPECT_EQ(MultiplexStream::CountLive(), 0);
    EXPECT_FALSE(EVENT_AnySoundStream());
    EXPECT_EQ(EVENT_GetCurrentSoundStreamId(), 0);
    EXPECT_EQ(Wave().volume, kWaveStreamResetVolume);
    EXPECT_STREQ(Wave().current, "");
    Request("rain", 0);
    EXPECT_EQ(Wave().state, WAVESTREAM_START_PENDING);  // no stream: it starts afresh
    // The level reset forgets it the same way, releasing what still plays
    // and leaving no fade running on nothing.
    Update();
    Request("wind", 0);
    EVENT_ResetLevelState();
    ReadAll();
    EXPECT_EQ(MultiplexStream::CountLive(), 0);
    EXPECT_EQ(Wave().stream, nullptr);
    EXPECT_EQ(Wave().state, WAVESTREAM_IDLE);
    EXPECT_STREQ(Wave().pending, "");
    EXPECT_EQ(Wave().volume, kWaveStreamResetVolume);
}

// --- Positional sounds --------------------------------------------------------

TEST_P(SoundServicesTest, PositionalSoundsFollowTheirInstanceWhileItLives) {
    const int32_t id = call(329, EVENT_PlayPositionalSound, 7777, 0);
    ASSERT_NE(id, 0);
    EXPECT_EQ(id & 0x10000, 0x10000);
    EXPECT_LT(id & 0xFFFF, kPositionalSoundCount);
    EXPECT_TRUE(call(332, EVENT_IsPositionalSoundPlaying, id));
    // Held until attached: it waits for its start, on no channel.
    EXPECT_EQ(SoundAtX(10.0f), nullptr);
    Instance* instance = worldtest::Bare(0, Vector(10.0f, 20.0f, 30.0f));
    call(330, EVENT_AttachPositionalSound, id, instance);
    const PlayingSound* sound = SoundAtX(10.0f);
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(sound->soundId, 7777u);
    EXPECT_EQ(sound->delay, 0.0f);
    const int32_t handle = int32_t(sound->handle);
    instance->position = Vector(11.0f, 0.0f, 0.0f);
    EVENT_ServicePositionalSounds();
    EXPECT_EQ(sound->position.x, 11.0f);

    // The instance goes and its record is reused: the sound stops at the
    // next frame, and its id misses from then on.
    INSTANCE_Remove(instance, 0, 1);
    Instance* reused = worldtest::Bare(0, Vector(50.0f, 0.0f, 0.0f));
    ASSERT_EQ(reused, instance);
    EVENT_ServicePositionalSounds();
    // Its release starts at the next update, runs out at the one after,
    // and the channel stops at the third.
    for (int i = 0; i < 3; ++i) SOUND_UpdateInstances(1.0f);
    EXPECT_FALSE(SOUND_IsPlaying(handle));
    EXPECT_FALSE(call(332, EVENT_IsPositionalSoundPlaying, id));
    call(331, EVENT_StopPositionalSound, id);  // stale: nothing
}

TEST_P(SoundServicesTest, PositionalSoundIdsAndTheirLimits) {
    // Ids that are not this handle's word miss.
    const int32_t id = call(329, EVENT_PlayPositionalSound, 7701, 0);
    for (int32_t wrong : {id & 0xFFFF, id + 0x20000, int32_t((uint32_t(id) & 0xFFFF0000u) | 64u), 0})
        EXPECT_FALSE(call(332, EVENT_IsPositionalSoundPlaying, wrong)) << std::hex << wrong;
    EXPECT_EQ(uint32_t(id) >> 16 & 1, 1u);
    call(331, EVENT_StopPositionalSound, id);
    EXPECT_FALSE(call(332, EVENT_IsPositionalSoundPlaying, id));
    const int32_t next = call(329, EVENT_PlayPositionalSound, 7701, 0);
    EXPECT_EQ((uint32_t(next) >> 16) - (uint32_t(id) >> 16), 2u);

    // 64 handles; the sound off; a sound that cannot be made.
    int32_t ids[kPositionalSoundCount];
    ids[0] = next;
    for (int32_t i = 1; i < kPositionalSoundCount; ++i) ASSERT_NE(ids[i] = EVENT_PlayPositionalSound(7701, 0), 0);
    EXPECT_EQ(call(329, EVENT_PlayPositionalSound, 7701, 0), 0);
    for (int32_t i : ids) EVENT_StopPositionalSound(i);
    g_mainLoop.soundOff = 1;
    EXPECT_EQ(call(329, EVENT_PlayPositionalSound, 7701, 0), 0);
    g_mainLoop.soundOff = 0;
    // An id without a record makes no sound and takes no handle.
    EXPECT_EQ(call(329, EVENT_PlayPositionalSound, 7799, 0), 0);
    const int32_t kept = call(329, EVENT_PlayPositionalSound, 7701, 0);
    EXPECT_NE(kept, 0);
    EVENT_StopPositionalSound(kept);
}

TEST_P(SoundServicesTest, PositionalSoundsOfADumpedUnitStopAndEndedOnesAreLetGo) {
    StreamUnit* hall = LoadUnit(5);
    const int32_t owned = call(329, EVENT_PlayPositionalSound, 7701, 5);
    const int32_t ends = call(329, EVENT_PlayPositionalSound, 7702, 0);
    call(330, EVENT_AttachPositionalSound, owned, nullptr);  // stays at the origin
    EVENT_ServicePositionalSounds();
    EXPECT_TRUE(call(332, EVENT_IsPositionalSoundPlaying, owned));
    STREAM_DumpUnit(hall, true);
    EVENT_ServicePositionalSounds();
    EXPECT_FALSE(call(332, EVENT_IsPositionalSoundPlaying, owned));
    EXPECT_TRUE(call(332, EVENT_IsPositionalSoundPlaying, ends));
    EVENT_StopPositionalSound(ends);
    // An instance pointer that is no instance is refused: the sound waits.
    const int32_t waits = call(329, EVENT_PlayPositionalSound, 7703, 0);
    static uint32_t notAnInstance[64];
    testing::internal::CaptureStderr();
    call(330, EVENT_AttachPositionalSound, waits, reinterpret_cast<Instance*>(notAnInstance));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("which is no instance"), std::string::npos);
    EVENT_StopPositionalSound(waits);
}

// --- Music and sound groups ----------------------------------------------------

TEST_P(SoundServicesTest, MusicAndTheLevelMusicName) {
    NotedCalls noted;
    struct Case {
        const char* what;
        std::function<void()> action;
        const char* played;  // the music layer's call, or none
        const char* levelMusic;
    };
    const Case cases[] = {
        {"slot 0 becomes the level music", [&] { call(100, EVENT_PlayMusic, 0, InGameMemory("cave"), 30, 40); },
         "MUSIC_Play 0 cave 30 40", "cave"},
        {"other slots do not", [&] { call(100, EVENT_PlayMusic, 2, InGameMemory("drums"), 1, 2); },
         "MUSIC_Play 2 drums 1 2", "cave"},
        {"dummy plays the empty name", [&] { call(100, EVENT_PlayMusic, 0, InGameMemory("dummy"), 5, 5); },
         "MUSIC_Play 0  5 5", ""},
        {"without fades", [&] { call(199, EVENT_PlayMusicNoFade, 0, InGameMemory("hall"), 12); },
         "MUSIC_Select 0 hall 12", "hall"},
        {"a name outside the music folder", [&] { call(199, EVENT_PlayMusicNoFade, 0, InGameMemory("../x"), 12); },
         nullptr, "hall"},
        {"the music's volume in percent over frames", [&] { call(92, MUSIC_SetVolume, 40, 30); },
         "MUSIC_SetVolume 40 30", "hall"},
        {"the level's music", [&] { EVENT_SetMusic(InGameMemory("theme")); }, "MUSIC_Play 0 theme 60 60", "theme"},
        {"the level's dummy is kept as it is", [&] { EVENT_SetMusic(InGameMemory("dummy")); }, "MUSIC_Play 0  60 60",
         "dummy"},
        {"no level music plays nothing", [&] { EVENT_SetMusic(InGameMemory("")); }, nullptr, ""},
        {"nothing to come back to", [&] { EVENT_ResumeLevelMusic(); }, nullptr, ""},
    };
    testing::internal::CaptureStderr();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        noted.Clear();
        c.action();
        EXPECT_EQ(noted.Of({"MUSIC_"}), c.played ? std::vector<std::string>{c.played} : std::vector<std::string>{});
        EXPECT_STREQ(EVENT_GetMusicName(), c.levelMusic);
    }
    testing::internal::GetCapturedStderr();
}

TEST_P(SoundServicesTest, SoundGroupRampsTakePercentAndFrames) {
    call(365, EVENT_RampSoundGroupVolume, 3, 50, 15);    // to 0.5 in 0.5 s
    call(366, EVENT_RampSoundGroupPitch, 3, -2, 60);     // to -2 in 2 s
    call(367, EVENT_ShiftSoundGroupVolume, 4, -25, 30);  // to 0.75 in 1 s
    call(368, EVENT_ShiftSoundGroupPitch, 4, 7, 0);      // to 7 at once
    g_soundGroups.Update(0.25f);
    EXPECT_FLOAT_EQ(g_soundGroups.Get(3)->own.scale, 0.75f);
    EXPECT_FLOAT_EQ(g_soundGroups.Get(3)->own.offset, -0.25f);
    EXPECT_FLOAT_EQ(g_soundGroups.Get(4)->own.scale, 0.9375f);
    EXPECT_FLOAT_EQ(g_soundGroups.Get(4)->own.offset, 7.0f);
    g_soundGroups.Update(5.0f);  // every ramp ends on its target
    EXPECT_FLOAT_EQ(g_soundGroups.Get(3)->own.scale, 0.5f);
    EXPECT_FLOAT_EQ(g_soundGroups.Get(3)->own.offset, -2.0f);
    EXPECT_FLOAT_EQ(g_soundGroups.Get(4)->own.scale, 0.75f);
    SOUND_ResetGroups();
}

// --- Streams and sound lists of instances --------------------------------------

// Level code's streams play at full and light-weight instances through the
// instances' two stream slots; a stream handed with anything else is
// released rather than left waiting.
TEST_P(SoundServicesTest, StreamsPlayAtInstancesThroughTheirSlots) {
    STREAMSLOT_Clear();
    Instance* instance = worldtest::Bare(0, Vector(10.0f, 20.0f, 30.0f));
    Instance* lamp = Lamp(Vector(-5.0f, 6.0f, 7.0f));
    ASSERT_NE(lamp, nullptr);

    const int32_t refused[] = {Create("tune"), Create("tune")};
    testing::internal::CaptureStderr();
    call(328, EVENT_PlayInstanceSoundStream, slotcall::CopyOf(instance), refused[0], 70, 900);
    call(328, EVENT_PlayInstanceSoundStream, static_cast<Instance*>(nullptr), refused[1], 70, 900);
    const std::string warnings = testing::internal::GetCapturedStderr();
    EXPECT_NE(warnings.find("INSTANCE_PlaySoundStream was handed"), std::string::npos) << warnings;
    for (int32_t id : refused) EXPECT_EQ(EVENT_FindSoundStream(id), nullptr);
    EXPECT_EQ(STREAMSLOT_Get(0)->instance.Get(), nullptr);

    const struct {
        int32_t id;
        Instance* at;
        int32_t volume, range;
    } played[] = {{Create("tune"), instance, 70, 900}, {Create("tune"), lamp, 40, 300}};
    for (const auto& p : played) call(328, EVENT_PlayInstanceSoundStream, p.at, p.id, p.volume, p.range);
    for (int32_t i = 0; i < kSoundStreamSlots; ++i) {
        SCOPED_TRACE(i);
        const SoundStreamRecord* record = EVENT_FindSoundStream(played[i].id);
        ASSERT_NE(record, nullptr);
        EXPECT_TRUE(audiotest::StreamStarted(record->stream));
        EXPECT_EQ(record->placed, 1);
        EXPECT_EQ(record->volume, played[i].volume);
        EXPECT_EQ(record->range, played[i].range);
        EXPECT_EQ(record->position.x, played[i].at->position.x);
        EXPECT_EQ(STREAMSLOT_Get(i)->instance.Get(), played[i].at);
        EXPECT_EQ(STREAMSLOT_Get(i)->streamId, played[i].id);
    }
    STREAMSLOT_Clear();
    INSTANCE_RemoveLite(lamp);
}

// Level code reads sound data from an instance's or a marker's record and
// hands it on with an entry of one of its lists; anything but live sound
// data is refused with a warning.
TEST_P(SoundServicesTest, SoundListsOfSoundDataAreArmedAndStopped) {
    LoopSoundDef loops[4]{};
    TriggeredSoundDef triggered[4]{};
    for (TriggeredSoundDef& t : triggered) t.flags = kTriggeredStartIdle;
    PadshockDef padshocks[4]{};
    InstanceSoundDefs defs{4, loops, 4, triggered, 0, nullptr, 4, padshocks, nullptr};
    SOUND_ResetInstanceData();
    InstanceSoundData* data = SOUND_AllocInstanceData(&defs);
    ASSERT_NE(data, nullptr);
    alignas(16) static uint8_t otherSounds[64];
    const struct {
        int32_t slot;
        void (*service)(void*, int32_t);
        const char* name;
        SoundList list;
        uint8_t state;
    } rows[] = {
        {333, EVENT_EnableSoundMarker, "SOUNDMARKER_Enable", SOUNDLIST_LOOP, SOUNDENTRY_ARMED},
        {334, EVENT_DisableSoundMarker, "SOUNDMARKER_Disable", SOUNDLIST_LOOP, SOUNDENTRY_IDLE},
        {18, EVENT_StartInstanceSound, "SOUND_StartInstanceSound", SOUNDLIST_TRIGGERED, SOUNDENTRY_ARMED},
        {19, EVENT_StopInstanceSound, "SOUND_StopInstanceSound", SOUNDLIST_TRIGGERED, SOUNDENTRY_IDLE},
        {22, EVENT_EnableSecondSoundMarker, "SOUNDMARKER_EnableSecond", SOUNDLIST_PADSHOCK, SOUNDENTRY_ARMED},
        {23, EVENT_DisableSecondSoundMarker, "SOUNDMARKER_DisableSecond", SOUNDLIST_PADSHOCK, SOUNDENTRY_IDLE},
    };
    const auto state = [&](SoundList list, int32_t n) { return data->entries[list][n].state & kSoundEntryStateMask; };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        call(r.slot, r.service, static_cast<void*>(data), 3);
        EXPECT_EQ(state(r.list, 3), r.state);
        // Entries outside the list change nothing.
        call(r.slot, r.service, static_cast<void*>(data), -1);
        call(r.slot, r.service, static_cast<void*>(data), 4);
        EXPECT_EQ(state(r.list, 0), SOUNDENTRY_IDLE);
        testing::internal::CaptureStderr();
        call(r.slot, r.service, static_cast<void*>(otherSounds), 3);
        call(r.slot, r.service, static_cast<void*>(reinterpret_cast<uint8_t*>(data) + 4), 3);
        call(r.slot, r.service, static_cast<void*>(nullptr), 3);
        const std::string warnings = testing::internal::GetCapturedStderr();
        size_t refused = 0;
        for (size_t at = warnings.find(" was handed"); at != std::string::npos; at = warnings.find(" was handed", at + 1))
            ++refused;
        EXPECT_EQ(refused, 3u) << warnings;
        EXPECT_NE(warnings.find(std::string(r.name) + " was handed"), std::string::npos) << warnings;
    }
    // Freed data is no longer taken.
    SOUND_FreeInstanceData(data);
    testing::internal::CaptureStderr();
    call(333, EVENT_EnableSoundMarker, static_cast<void*>(data), 0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("was handed"), std::string::npos);
    EXPECT_EQ(SOUND_GetSoundInstancePool()[0].state, 0);
}

// The ramps of slots 20, 21, 24 and 25 reach the playing entry of the row;
// slot 16 answers whether a definition's ids are loaded, for definitions of
// live sound data only.
TEST_P(SoundServicesTest, RampsAndLoadedIdsOfSoundData) {
    uint32_t loaded[2] = {uint32_t(kSounds[0]), uint32_t(kSounds[1])};
    uint32_t missing[2] = {uint32_t(kSounds[0]), 4321};
    LoopSoundDef loops[2]{};
    loops[0].idCount = 2;
    loops[0].ids = loaded;
    loops[0].volume = 60;
    loops[1].idCount = 2;
    loops[1].ids = missing;
    TriggeredSoundDef triggered[1]{};
    triggered[0].idCount = 2;
    triggered[0].ids = missing;
    triggered[0].flags = kTriggeredStartIdle;
    InstanceSoundDefs defs{2, loops, 1, triggered, 0, nullptr, 0, nullptr, nullptr};
    g_mainLoop.state = MAINSTATE_PLAY;
    SOUND_ResetInstanceData();
    InstanceSoundData* data = SOUND_AllocInstanceData(&defs);
    ASSERT_NE(data, nullptr);
    SOUND_StartInstanceSound(data, 0);
    SOUND_UpdateInstanceSounds(data, Vector(), 1, nullptr);
    const SoundInstance& entry = data->entries[SOUNDLIST_LOOP][0];
    ASSERT_NE(entry.record, kNoSoundRecord);
    const InstanceSoundRecord* record = SOUND_GetInstanceSoundRecord(entry.record);
    ASSERT_NE(record->handle, 0);
    call(20, EVENT_SetInstanceSoundVolume, static_cast<void*>(data), 0, 30, 0);
    EXPECT_EQ(record->volume, 90);
    call(21, EVENT_SetInstanceSoundPitch, static_cast<void*>(data), 0, 250, 0);
    EXPECT_FLOAT_EQ(record->pitch, 2.5f);
    // The padshock twins act on list C, which this data does not have; a
    // row of list B that is not playing is warned about.
    testing::internal::CaptureStderr();
    call(24, EVENT_SetInstancePadshockVolume, static_cast<void*>(data), 0, 30, 0);
    call(25, EVENT_SetInstancePadshockPitch, static_cast<void*>(data), 0, 30, 0);
    call(20, EVENT_SetInstanceSoundVolume, static_cast<void*>(data), 0x10000, 30, 0);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("SetInstancePadshockVolume on sound that isn't playing."), std::string::npos) << said;
    EXPECT_NE(said.find("SetInstancePadshockPitch on sound that isn't playing."), std::string::npos) << said;
    EXPECT_NE(said.find("SetInstanceSoundVolume on sound that isn't playing."), std::string::npos) << said;
    EXPECT_EQ(record->volume, 90);

    const void* asked = &defs;
    EXPECT_TRUE(call(16, EVENT_AreEntryIdsLoaded, asked, 0));
    EXPECT_FALSE(call(16, EVENT_AreEntryIdsLoaded, asked, 1));
    EXPECT_FALSE(call(16, EVENT_AreEntryIdsLoaded, asked, 0x10000));
    EXPECT_FALSE(call(16, EVENT_AreEntryIdsLoaded, asked, 2));
    InstanceSoundDefs stranger = defs;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(call(16, EVENT_AreEntryIdsLoaded, static_cast<const void*>(&stranger), 0));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("no loaded sound definitions"), std::string::npos);
    SOUND_StopInstanceSounds(data);
    SOUND_FreeInstanceData(data);
}

// Slots 338 and 337 disable and enable a marker of a loaded unit by the
// unit's id and the marker's: a disabled marker's sounds stop and it is not
// serviced until it is enabled again.
TEST_P(SoundServicesTest, MarkersOfALoadedUnitAreDisabledAndEnabledById) {
    g_mainLoop.state = MAINSTATE_PLAY;
    SOUND_ResetInstanceData();
    UnitDesc hall = worldtest::Unit("hall", 5);
    KitSoundMarker marker;
    marker.markerId = 9;
    KitLoopSound loop;
    loop.ids = {uint32_t(kSounds[0])};
    loop.volume = 100;
    marker.defs.loops = {loop};
    hall.soundMarkerRecords = {KitSoundMarker{}, marker};
    kit.units.push_back(hall);
    Open();
    StreamUnit* unit = LoadStart("hall");
    ASSERT_NE(unit, nullptr);
    ASSERT_EQ(unit->data->soundMarkerCount, 2);
    UnitSoundMarker* sounding = &unit->data->soundMarkers[1];
    ASSERT_NE(sounding->soundData.Get(), nullptr);
    EXPECT_EQ(unit->data->soundMarkers[0].soundData.Get(), nullptr);  // no entries
    SOUND_StartInstanceSound(sounding->soundData, 0);
    SOUND_UpdateMarker(sounding);
    const SoundInstance& entry = sounding->soundData->entries[SOUNDLIST_LOOP][0];
    ASSERT_NE(entry.record, kNoSoundRecord);
    const int32_t handle = SOUND_GetInstanceSoundRecord(entry.record)->handle;
    EXPECT_TRUE(SOUND_IsPlaying(handle));

    call(338, SOUNDMARKER_DisableById, 5, 8);
    call(338, SOUNDMARKER_DisableById, 4, 9);
    EXPECT_EQ(sounding->disabled, 0);
    call(338, SOUNDMARKER_DisableById, 5, 9);
    EXPECT_EQ(sounding->disabled, 1);
    EXPECT_EQ(entry.record, kNoSoundRecord);
    SOUND_UpdateMarker(sounding);
    EXPECT_EQ(entry.record, kNoSoundRecord);
    call(337, SOUNDMARKER_EnableById, 5, 9);
    EXPECT_EQ(sounding->disabled, 0);
    SOUND_UpdateMarker(sounding);
    ASSERT_NE(entry.record, kNoSoundRecord);
    EXPECT_NE(SOUND_GetInstanceSoundRecord(entry.record)->handle, handle);
    const InstanceSoundData* data = sounding->soundData;
    STREAM_DumpAllExcept(0, 0);
    EXPECT_FALSE(SOUND_IsInstanceData(data));
}

}  // namespace
