// Level code's cinematics, movie, camera and time services, directly and
// through the services table from a level-code module.
#include <gtest/gtest.h>

#include <array>

#include <cmath>
#include <cstdio>
#include <string>

#include "audio/sound.h"
#include "audio/stream/multiplex_stream.h"
#include "camera/camera.h"
#include "camera/camera_settings.h"
#include "cine/cine_data.h"
#include "cine/cine_player.h"
#include "cine/cinematics.h"
#include "cine/playback.h"
#include "core/frame_timing.h"
#include "core/loop/level_start.h"
#include "platform/host/host.h"
#include "platform/pc/clock.h"
#include "tests/world/eventcode/slot_caller.h"
#include "tests/world/units/world_test_kit.h"
#include "tools/camera/camera_kit.h"
#include "tools/cine/cine_writer.h"
#include "world/eventcode/cine_services.h"
#include "world/eventcode/sound_stream_services.h"
#include "world/units/screen_effect_blends.h"
#include "world/units/signals.h"

namespace {

using slotcall::InGameMemory;

using slotcall::NotedCalls;
using slotcall::Path;
using slotcall::SlotCaller;

constexpr float kPi = 3.14159265f;

class CineServicesTest : public testing::WithParamInterface<Path>, public worldtest::WorldTest {
protected:
    void SetUp() override {
        call = SlotCaller(GetParam());
        EVENT_StopAllSoundStreams();
        g_cineStreamState = CineStreamState{};
        g_gameTracker.cinePlayback = nullptr;
        LoadCinematics();
        MulDesc cine = SilentStream();
        cine.cinematic = 1;
        cine.duration = 300.0f;
        CineKitChannel channel;
        channel.frames = {{0, {}, ""}, {1, {}, ""}};
        uint32_t at = 0;
        for (const std::vector<uint8_t>& piece : CINEKIT_ChannelPieces(channel)) cine.extra.push_back({at++, MULCHUNK_CINE, piece});
        AddCinStreams({"intro"}, cine);
        AddStreams({"boom"});
        OpenArchive();
    }
    void TearDown() override {
        EVENT_StopAllSoundStreams();
        FILE_GetFileSystem()->WaitAll();
        g_cineStreamState = CineStreamState{};
        g_gameTracker.cinePlayback = nullptr;
        CINE_StopCurrentPlayback();
        QENCine_Shutdown();
        g_cineSettings = CineSettings{1, 0, 1};
    }

    // "intro" and "outro", two cinematics without tracks, loaded afresh.
    void LoadCinematics() {
        QENCine_Shutdown();
        QENCine_Init();
        for (const char* name : {"intro", "outro"}) {
            CineKitBlock block;
            block.name = name;
            m_blocks.push_back(CINEKIT_Block(block));
            CINE_CreateCineData(m_blocks.back().data(), m_blocks.back().size(), true);
        }
    }
    // A playback of a stream image without objects: it plays until stopped.
    void StartPlayback() {
        CineKitChannel channel;
        channel.frames = {{0, {}, ""}};
        channel.endRecord = false;
        m_image = CINEKIT_StreamImage(channel, 90);
        CINE_StartPlayback("image", 0, false, true, 0, m_image.data(), m_image.size());
    }

    // The cinematic system plays "intro" with a stream of level code's.
    int32_t PlayIntroStream() {
        const int32_t id = call(79, EVENT_CreateCineStream, InGameMemory("intro"), 0);
        g_cineStreamState.streamId = id;
        snprintf(g_cineStreamState.currentName, sizeof g_cineStreamState.currentName, "intro");
        QENCine_StartBlockingCine("intro", 0);
        return id;
    }
    int32_t Frame(const char* name) { return call(406, EVENT_GetCineFrame, InGameMemory(name)); }
    int32_t StartFrame(const char* name) { return call(450, EVENT_GetCineStartFrame, InGameMemory(name)); }

    SlotCaller call{Path::Native};
    std::vector<std::vector<uint8_t>> m_blocks;
    std::vector<uint8_t> m_image;
};

INSTANTIATE_TEST_SUITE_P(Paths, CineServicesTest, testing::Values(Path::Native, Path::Module), slotcall::PathName);

TEST_P(CineServicesTest, TheFrameClockBeforeDuringAndAfterPlayback) {
    EXPECT_EQ(Frame("intro"), kCineFrameNotStarted);  // never played
    EXPECT_EQ(StartFrame("intro"), 0);

    const int32_t id = PlayIntroStream();
    MultiplexStream* stream = EVENT_GetSoundStreamObject(id);
    EXPECT_EQ(Frame("intro"), kCineFrameNotStarted);  // the channel is not ready yet
    FILE_GetFileSystem()->WaitAll();                  // its header and first data: it is
    // 73500 samples played at 22050 Hz: 100 frames; the channel holds no
    // keys, so the cinematic starts at frame 0.
    stream->clockBytes = 41344;
    EVENT_FindSoundStream(id)->keepAlive = 1.0f;
    EXPECT_EQ(Frame("intro"), 100);
    EXPECT_EQ(EVENT_FindSoundStream(id)->keepAlive, kSoundStreamKeepAlive);
    EXPECT_EQ(Frame(""), 100);  // the current cinematic
    EXPECT_EQ(Frame(nullptr), 100);
    EXPECT_EQ(StartFrame("intro"), 0);

    // Its stream has finished: the cinematic system lets it go.
    LoadCinematics();
    g_cineStreamState.lastFinishedStreamId = id;
    g_cineStreamState.streamId = 0;
    call(77, EVENT_DestroySoundStream, id);
    EXPECT_EQ(Frame("intro"), kCineFrameFinished);
    EXPECT_EQ(Frame("INTRO"), kCineFrameFinished);
    EXPECT_EQ(Frame(""), kCineFrameFinished);
    EXPECT_EQ(Frame("outro"), kCineFrameNotStarted);
    EXPECT_EQ(StartFrame("intro"), 0);

    // Without a stream of its own, the current playback's clock counts: the
    // blocking cinematic's time, 0 without one, from a start of 0.
    StartPlayback();
    EXPECT_EQ(Frame("outro"), 0);
    EXPECT_EQ(StartFrame("outro"), 0);
    CINE_StopCurrentPlayback();
    EXPECT_EQ(Frame("outro"), kCineFrameNotStarted);
}

TEST_P(CineServicesTest, CinematicStreamsAreReadyWithTheirChannel) {
    EXPECT_FALSE(EVENT_IsCineStreamReady());  // no stream
    const int32_t id = PlayIntroStream();
    EXPECT_FALSE(EVENT_IsCineStreamReady());
    FILE_GetFileSystem()->WaitAll();
    EVENT_FindSoundStream(id)->keepAlive = 3.0f;
    EXPECT_TRUE(EVENT_IsCineStreamReady());
    EXPECT_EQ(EVENT_FindSoundStream(id)->keepAlive, kSoundStreamKeepAlive);
    // A sound stream has no cinematic channel.
    const int32_t sound = call(74, EVENT_CreateSoundStreamDefault, InGameMemory("boom"), 0);
    FILE_GetFileSystem()->WaitAll();
    EXPECT_FALSE(EVENT_IsSoundStreamCineReady(sound));
    // Without a record, the current playback answers.
    EXPECT_FALSE(EVENT_IsSoundStreamCineReady(12345));
    StartPlayback();
    EXPECT_TRUE(EVENT_IsSoundStreamCineReady(12345));
    CINE_StopCurrentPlayback();
    call(405, EVENT_SetCineStreamFlag, 1);
    EXPECT_EQ(EVENT_GetSoundStreamObject(id)->option, 1);
    EXPECT_TRUE(call(80, EVENT_IsCineStreamActive, id));
}

// Level code asks whether the cinematic system's stream plays: its channel
// is ready, or with no stream of its id the current playback plays.
TEST_P(CineServicesTest, TheCinematicSystemsStreamPlays) {
    EXPECT_FALSE(call(380, QENCine_IsStreamPlaying));
    StartPlayback();
    EXPECT_TRUE(call(380, QENCine_IsStreamPlaying)) << "no stream: the playback answers";
    CINE_StopCurrentPlayback();
    const int32_t id = PlayIntroStream();
    EXPECT_FALSE(call(380, QENCine_IsStreamPlaying)) << "a stream whose channel is not ready";
    FILE_GetFileSystem()->WaitAll();
    EVENT_FindSoundStream(id)->keepAlive = 3.0f;
    EXPECT_TRUE(call(380, QENCine_IsStreamPlaying));
    EXPECT_EQ(EVENT_FindSoundStream(id)->keepAlive, kSoundStreamKeepAlive);
}

// The forwarders: what the cinematic system is asked and what it answers.
TEST_P(CineServicesTest, CinematicRequestsGoToTheCinematicSystem) {
    NotedCalls noted;
    EXPECT_EQ(call(319, EVENT_StartBlockingCine, InGameMemory("intro"), 4), 1);
    EXPECT_EQ(call(320, EVENT_StartAmbientCine, InGameMemory("outro"), 2), 1);
    EXPECT_TRUE(call(349, EVENT_IsCinePending, InGameMemory("Intro")));
    EXPECT_FALSE(call(349, EVENT_IsCinePending, InGameMemory("other")));
    EXPECT_TRUE(call(354, EVENT_IsCineActive)) << "a blocking cinematic waits";
    EXPECT_EQ(call(342, EVENT_StartCine, InGameMemory("intro")), 0);
    g_cineSettings.enabled = 0;
    EXPECT_EQ(call(321, EVENT_QueueCineByName, InGameMemory("intro")), 0);  // cinematics off
    EXPECT_EQ(call(322, EVENT_StopCinematic), 0);
    g_cineSettings.enabled = 1;
    EXPECT_EQ(call(321, EVENT_QueueCineByName, InGameMemory("intro")), 1);
    EXPECT_EQ(QENCine_GetCurrentName(), std::string("intro"));
    EXPECT_EQ(call(322, EVENT_StopCinematic), 1);
    EXPECT_EQ(QENCine_GetCurrentName(), nullptr);
    Instance* instance = worldtest::Bare(1);
    call(327, EVENT_DetachFromCine, InGameMemory("intro"), instance);
    EXPECT_EQ(noted.Of({"QENCine_StartBlocking", "QENCine_StartAmbient", "CINE_PlayByName"}),
              (std::vector<std::string>{"QENCine_StartBlockingCine intro 4", "QENCine_StartAmbientCine outro 2",
                                        "CINE_PlayByName intro", "CINE_PlayByName intro"}));
    // Names outside level code's memory are refused.
    noted.Clear();
    testing::internal::CaptureStderr();
    const char* outside = reinterpret_cast<const char*>(uintptr_t(0x100));
    EXPECT_EQ(call(319, EVENT_StartBlockingCine, outside, 0), 0);
    EXPECT_FALSE(call(349, EVENT_IsCinePending, outside));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("does not lie in the memory level code may use"),
              std::string::npos);
    EXPECT_TRUE(noted.Of({"QENCine_"}).empty());
}

TEST_P(CineServicesTest, InstancesArePlacedAtTheirAnchorTurnedByTurns) {
    UnitDesc unit = worldtest::Unit("stage", 4);
    unit.intros = {{5, 70, {100.0f, 200.0f, 300.0f}, 0}};
    kit.units.push_back(unit);
    Open();
    ASSERT_NE(LoadStart("stage"), nullptr);
    Instance* instance = worldtest::Bare(1);
    const CineOffsetRecord& offset = *InGameMemory(CineOffsetRecord{1.0f, -2.0f, 3.0f, 1.25f, -0.25f, 2.0f});
    call(84, EVENT_SetCinematicPosition, instance, 4, 70, &offset);
    EXPECT_EQ(instance->position.x, 101.0f);
    EXPECT_EQ(instance->position.y, 198.0f);
    EXPECT_EQ(instance->position.z, 303.0f);
    EXPECT_EQ(instance->unitId, 4);
    EXPECT_NEAR(instance->rotation.x, kPi / 2.0f, 1e-5f);  // 1.25 turns: a quarter
    EXPECT_NEAR(instance->rotation.y, 1.5f * kPi, 1e-5f);  // -0.25: three quarters
    EXPECT_NEAR(instance->rotation.z, 0.0f, 1e-5f);

    testing::internal::CaptureStderr();
    call(84, EVENT_SetCinematicPosition, instance, 4, 71, &offset);
    call(84, EVENT_SetCinematicPosition, static_cast<Instance*>(nullptr), 4, 70, &offset);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("ERROR!!! Can't find anchor (id=71) in EVENT_SetCinematicPosition"), std::string::npos);
    EXPECT_NE(said.find("ERROR!!! Tried to set the position of a non-existent instance!"), std::string::npos);
    EXPECT_EQ(instance->position.x, 101.0f);
}

TEST_P(CineServicesTest, EntitiesBindLiveInstancesWithMatrices) {
    uint32_t* entity = static_cast<uint32_t*>(InGameMemory(std::array<uint32_t, 4>{})->data());
    static Matrix matrices[2];
    Instance* instance = INSTANCE_Alloc();
    INSTANCE_InitFromObject(instance, worldtest::BareObject(), 0, 90);
    instance->matrices = nullptr;
    NotedCalls noted;
    EXPECT_EQ(call(159, EVENT_BindCineEntity, static_cast<void*>(entity), 90, 3), 0);  // no matrices
    EXPECT_EQ(call(159, EVENT_BindCineEntity, static_cast<void*>(entity), 91, 3), 0);  // no instance
    instance->matrices = matrices;
    EXPECT_EQ(call(159, EVENT_BindCineEntity, static_cast<void*>(entity), 90, 3), 1);
    EXPECT_EQ(call(160, EVENT_UnbindCineEntity, static_cast<void*>(entity), 90, 4), 1);
    EXPECT_EQ(call(159, EVENT_BindCineEntity, static_cast<void*>(nullptr), 90, 3), 0);
    instance->matrices = nullptr;
    char bind[64], unbind[64];
    snprintf(bind, sizeof bind, "CINE_BindEntity %p %p 3", static_cast<void*>(entity), static_cast<void*>(instance));
    snprintf(unbind, sizeof unbind, "CINE_UnbindEntity %p %p 4", static_cast<void*>(entity),
             static_cast<void*>(instance));
    EXPECT_EQ(noted.Of({"CINE_"}), (std::vector<std::string>{bind, unbind}));
}

// Resetting clears the entity's two binding words and nothing after them;
// an entity outside level code's memory is refused.
TEST_P(CineServicesTest, ResettingAnEntityClearsItsBindingWords) {
    uint32_t* entity = InGameMemory(std::array<uint32_t, 3>{7, 8, 9})->data();
    NotedCalls noted;
    call(161, EVENT_ResetCineEntityBinding, static_cast<void*>(entity));
    EXPECT_EQ(entity[0], 0u);
    EXPECT_EQ(entity[1], 0u);
    EXPECT_EQ(entity[2], 9u);
    testing::internal::CaptureStderr();
    call(161, EVENT_ResetCineEntityBinding, static_cast<void*>(nullptr));
    call(161, EVENT_ResetCineEntityBinding, reinterpret_cast<void*>(uintptr_t(HOST_LowLimit() - 4)));
    const std::string warnings = testing::internal::GetCapturedStderr();
    EXPECT_NE(warnings.find("CINE_ResetEntityBinding was handed"), std::string::npos) << warnings;
    char reset[48];
    snprintf(reset, sizeof reset, "CINE_ResetEntityBinding %p", static_cast<void*>(entity));
    EXPECT_EQ(noted.Of({"CINE_"}), std::vector<std::string>{reset});
}

TEST_P(CineServicesTest, AMoviePlaysWithTheSoundPausedAndTheGameHearsAgainAfterIt) {
    NotedCalls noted;
    call(52, EVENT_PlayMovie, InGameMemory("credits"));
    EXPECT_EQ(noted.Of({"SOUND_PauseAll", "MOVIE_Play", "SOUND_ResumeAll"}),
              (std::vector<std::string>{"SOUND_PauseAll", "MOVIE_Play credits", "SOUND_ResumeAll"}));
    EXPECT_FALSE(SOUND_IsPaused());

    // Sound the game had paused itself stays paused.
    SOUND_PauseAll();
    call(52, EVENT_PlayMovie, InGameMemory("credits"));
    EXPECT_TRUE(SOUND_IsPaused());
    SOUND_ResumeAll();
}

TEST_P(CineServicesTest, TheFieldOfView) {
    struct Case {
        int32_t value, frames;
        float distance, target, step;
    };
    const Case cases[] = {
        {31, 0, 512.0f, 512.0f, 0.0f},  // exactly, not 509.1
        {0, 0, 512.0f, 512.0f, 0.0f},
        {20, 0, 20 * 0.032074928f * 512.0f, 20 * 0.032074928f * 512.0f, 0.0f},
        {31, 30, 400.0f, 512.0f, (512.0f - 400.0f) / 30.0f},  // a ramp from where it is
    };
    for (const Case& c : cases) {
        g_camera.projectionDistance = 400.0f;
        g_camera.projectionRate = 9.0f;
        call(111, EVENT_SetCameraFov, c.value, c.frames);
        EXPECT_FLOAT_EQ(g_camera.projectionDistance, c.distance) << c.value << " " << c.frames;
        EXPECT_FLOAT_EQ(g_camera.projectionTarget, c.target) << c.value;
        EXPECT_FLOAT_EQ(g_camera.projectionRate, c.step) << c.value;
    }
    g_camera.centreGoal = -1000.0f;
    call(434, EVENT_CenterCameraBehindTarget);
    EXPECT_NE(g_camera.centreGoal, -1000.0f);  // a recentring goal is set
    CAMERA_PushSettingsById(5, 1, 0, 0);
    call(323, EVENT_ResetCameraSettings);
    EXPECT_EQ(g_cameraSettings.count, 0);
}

// A unit's signals serve as camera markers: keyed by their ids, with two
// choices of settings and the fourth settings id as the unit-link key.
TEST_P(CineServicesTest, CameraSettingsByMarker) {
    UnitDesc unit = worldtest::Unit("stage", 4);
    unit.signals = {worldtest::Signal(11), worldtest::Signal(12), worldtest::Signal(13)};
    unit.signals[1].fireEffectId = 77;
    // A base record so that the stack takes pushes, and two records that
    // ask for mode 2: a push answers the camera's mode after it.
    CameraSettings recentred = CAMKIT_KeepAll();
    recentred.mode = 2;
    unit.settings = true;
    unit.cameraSettingsId = 900;
    unit.cameraSettingsValue = 1;
    unit.extraSections = {CAMKIT_Section(900, CAMKIT_SteadyFollow()), CAMKIT_Section(501, recentred),
                          CAMKIT_Section(502, recentred)};
    kit.units.push_back(unit);
    Open();
    StreamUnit* slot = LoadStart("stage");
    ASSERT_NE(slot, nullptr);
    StreamUnitData* data = slot->data;
    StreamSignal* marker = &data->signals[1];
    marker->cameraSettingsMode = 3;
    marker->cameraSettingsState = 0x05;  // choice 0, and a low nibble that stays
    marker->cameraSettingsExtra[0] = 8;
    marker->cameraSettingsExtra[1] = 9;
    marker->cameraSettingsIds[0] = 501;
    marker->cameraSettingsIds[1] = 502;
    CAMERA_SetBaseSettingsById(900, slot->data->settings, 1);

    EXPECT_EQ(call(325, EVENT_CameraSettingsByMarker, marker, data, 0, 0), 2);  // the mode after the push
    EXPECT_EQ(g_cameraSettings.count, 1);
    EXPECT_TRUE(CAMERA_PopSettingsById(501, 12));  // under the signal's id
    EXPECT_EQ(call(325, EVENT_CameraSettingsByMarker, marker, data, 0, 0), 2);
    // Pop and choose count - 1 (bounded to 1..2).
    EXPECT_EQ(call(325, EVENT_CameraSettingsByMarker, marker, data, 2, 7), 2);
    EXPECT_EQ(marker->cameraSettingsState, 0x15);
    EXPECT_EQ(g_cameraSettings.count, 1);
    EXPECT_FALSE(CAMERA_PopSettingsById(501, 12));
    EXPECT_EQ(call(325, EVENT_CameraSettingsByMarker, marker, data, 2, -4), 2);
    EXPECT_EQ(marker->cameraSettingsState, 0x05);
    EXPECT_TRUE(CAMERA_PopSettingsById(501, 12));
    // A pop that finds nothing pushes nothing.
    EXPECT_EQ(call(325, EVENT_CameraSettingsByMarker, marker, data, 2, 2), 0);
    EXPECT_EQ(g_cameraSettings.count, 0);
    EXPECT_EQ(marker->cameraSettingsState, 0x15);

    STREAM_ClearScreenEffectBlends();
    EXPECT_EQ(call(325, EVENT_CameraSettingsByMarker, marker, data, 1, 0), 0);
    // The marker's fire effect is blended in at once for its unit.
    const ScreenEffectBlend& fired = STREAM_GetScreenEffectBlend(0);
    EXPECT_EQ(fired.effectId, 77u);
    EXPECT_EQ(fired.ownerId, 4);
    EXPECT_FLOAT_EQ(fired.distance, -1.0f);
    EXPECT_FLOAT_EQ(fired.weight, 1.0f);
    EXPECT_EQ(call(325, EVENT_CameraSettingsByMarker, marker, data, 5, 0), 3);
    EXPECT_EQ(call(325, EVENT_CameraSettingsByMarker, marker, data, -1, 0), -3);

    // A record that is not one of the unit's signals is refused, not used to
    // index the key list.
    static StreamSignal stray;
    StreamSignal* const notMarkers[] = {&stray, reinterpret_cast<StreamSignal*>(reinterpret_cast<uint8_t*>(marker) + 4),
                                        &data->signals[3], &data->signals[0] - 1};
    for (StreamSignal* record : notMarkers) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(call(325, EVENT_CameraSettingsByMarker, record, data, 0, 0), 0);
        EXPECT_NE(testing::internal::GetCapturedStderr().find("which is no camera marker of unit 4"),
                  std::string::npos);
    }
    EXPECT_EQ(g_cameraSettings.count, 0);
    EXPECT_EQ(call(325, EVENT_CameraSettingsByMarker, marker, static_cast<StreamUnitData*>(nullptr), 0, 0), 0);

    // A unit record level code made up, whose signals are any records it
    // likes: the pop would write their state byte. Refused, nothing written.
    struct Victims {
        StreamSignal signals[2];
        int16_t ids[3];
    };
    Victims* victims = InGameMemory(Victims{{}, {21, 22, 0}});
    victims->signals[1].cameraSettingsState = 0x05;
    StreamUnitData madeUp = *data;
    madeUp.signals = victims->signals;
    madeUp.signalIds = victims->ids;
    testing::internal::CaptureStderr();
    EXPECT_EQ(call(325, EVENT_CameraSettingsByMarker, &victims->signals[1], InGameMemory(madeUp), 2, 2), 0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("which is no loaded unit"), std::string::npos);
    EXPECT_EQ(victims->signals[1].cameraSettingsState, 0x05);
}

TEST_P(CineServicesTest, TheTimeScaleAtOnceOrOverFrames) {
    GameTracker& t = g_gameTracker;
    t.timeScale = t.timeScaleTarget = 1.0f;
    t.timeScaleRate = 0.0f;
    call(201, EVENT_SetTimeScale, 50, 0);
    EXPECT_EQ(t.timeScale, 0.5f);
    EXPECT_EQ(t.timeScaleTarget, 0.5f);
    EXPECT_EQ(t.timeScaleSound, 0);
    call(202, EVENT_SetTimeScaleWithSound, 200, 30);
    EXPECT_EQ(t.timeScale, 0.5f);
    EXPECT_EQ(t.timeScaleTarget, 2.0f);
    EXPECT_FLOAT_EQ(t.timeScaleRate, 1.5f / 30.0f);
    EXPECT_EQ(t.timeScaleSound, 1);

    // With 30 frames the frame timing reaches half after 30 frames.
    t.timeScale = t.timeScaleTarget = 1.0f;
    call(201, EVENT_SetTimeScale, 50, 30);
    t.variableFrameTime = 0;
    t.frameRateMode = 1;
    t.speedTicks = 4096;
    t.gameSpeed = t.easeMult = 1.0f;
    t.easeTarget = 0.0f;
    for (int32_t i = 0; i < 29; ++i) GAMELOOP_UpdateTiming();
    EXPECT_GT(t.timeScale, 0.51f);
    GAMELOOP_UpdateTiming();
    EXPECT_NEAR(t.timeScale, 0.5f, 1e-5f);
    t.timeScale = t.timeScaleTarget = 1.0f;
    t.timeScaleSound = 0;
    t.variableFrameTime = 1;
}

TEST_P(CineServicesTest, ThePauseLockAndTheFadeHeldFlag) {
    call(451, EVENT_SetPauseLock, uint8_t(1));
    EXPECT_EQ(g_noPauseByte, 1);
    call(451, EVENT_SetPauseLock, uint8_t(0));
    EXPECT_EQ(g_noPauseByte, 0);
    call(449, EVENT_SetFadeHeldFlag, 7);
    EXPECT_EQ(g_noPauseCompanion, 1);
    call(449, EVENT_SetFadeHeldFlag, 0);
    EXPECT_EQ(g_noPauseCompanion, 0);
}

}  // namespace
