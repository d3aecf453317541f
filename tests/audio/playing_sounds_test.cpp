// Playing sounds: handles, instance limits, range, envelopes, levels by
// volume, group, pan and place, stops and held sounds, the exclusive sound;
// and a bank played to a WAV file through the whole layer.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "audio/driver/adpcm.h"
#include "audio/sound_banks.h"
#include "audio/sound_environment.h"
#include "audio/sound_groups.h"
#include "audio/sound_ids.h"
#include "camera/camera.h"
#include "core/game_variables.h"
#include "core/trace/call_record.h"
#include "platform/host/sound_kit.h"
#include "tests/audio/audio_test_kit.h"
#include "world/game_tracker.h"
#include "world/instance/instance.h"

namespace {

using audiotest::SoundLayerTest;

constexpr uint32_t kBank = 20;
constexpr int32_t kLooped = 2001, kOneShot = 2002, kLimited = 2003, kRanged = 2004;

class PlayingSoundsTest : public SoundLayerTest {
protected:
    PlayingSoundsTest() {
        g_camera = Camera{};
        g_camera.worldToView = MATH_IdentityMatrix;
    }
    // Records of a looping bank, changed before they are written.
    void Load(const std::vector<std::pair<int32_t, SoundRecord>>& records) {
        std::vector<ResourceSection> sections = {
            AUDIOKIT_BankSection(kBank, 22050, AUDIOKIT_EncodeAdpcm(AUDIOKIT_Tone(300.0f, 6400, 22050, 0.5f)), 0, 6400),
            AUDIOKIT_BankSection(kBank + 1, 22050, AUDIOKIT_EncodeAdpcm(AUDIOKIT_Tone(300.0f, 640, 22050, 0.5f)))};
        for (const auto& [id, record] : records) sections.push_back(AUDIOKIT_RecordSection(uint32_t(id), record));
        Files().Load(sections);
    }
    static SoundRecord Record(void (*change)(SoundRecord&) = nullptr) {
        SoundRecord r = AUDIOKIT_SampleRecord(kBank);
        if (change) change(r);
        return r;
    }
    static const SoundChannel* ChannelOf(int32_t handle) {
        const PlayingSound* s = SOUND_FindInstance(handle);
        return s && s->channel != kNoSoundChannel ? SNDDRV_GetChannel(s->channel) : nullptr;
    }
    // One tick of a 1/30-s frame (a step of 2).
    static void Tick(int n = 1) {
        for (int i = 0; i < n; ++i) SNDDRV_Update(2.0f);
    }
};

TEST_F(PlayingSoundsTest, HandlesCarryASerialAndTheIdsLowHalf) {
    Load({{kLooped, Record()}, {0x7ABC, Record()}});
    SOUND_ResetInstanceSlots();
    const int32_t a = SOUND_Play(kLooped);
    const int32_t b = SOUND_Play(0x7ABC);
    EXPECT_EQ(uint32_t(a) >> 16, 12347u);
    EXPECT_EQ(uint32_t(b) >> 16, 12349u);
    EXPECT_EQ(a & 0xFFFF, kLooped);
    EXPECT_EQ(b & 0xFFFF, 0x7ABC);
    EXPECT_TRUE(SOUND_IsPlaying(a));
    EXPECT_FALSE(SOUND_IsPlaying(a + 0x20000));
    EXPECT_FALSE(SOUND_IsPlaying(0));
    // Volume 0 and unknown ids play nothing.
    EXPECT_EQ(SOUND_PlayEx({kLooped, 0, nullptr, 0.0f, 0.0f, -1}), 0);
    EXPECT_EQ(SOUND_Play(2099), 0);
}

TEST_F(PlayingSoundsTest, ARecordsInstanceLimitHoldsUntilOneEnds) {
    Load({{kLimited, Record([](SoundRecord& r) { r.maxCount = 2; })}});
    const int32_t first = SOUND_Play(kLimited);
    const int32_t second = SOUND_Play(kLimited);
    ASSERT_NE(first, 0);
    ASSERT_NE(second, 0);
    EXPECT_EQ(SOUND_Play(kLimited), 0);
    // The channel goes (stolen, stopped or ended): the count drops.
    SNDDRV_StopChannel(SOUND_FindInstance(first)->channel);
    EXPECT_FALSE(SOUND_IsPlaying(first));
    EXPECT_NE(SOUND_Play(kLimited), 0);
    EXPECT_EQ(SOUND_Play(kLimited), 0);
}

TEST_F(PlayingSoundsTest, APlacedSoundBeyondItsRangeDoesNotStartAndAMoveOutKeepsIt) {
    Load({{kRanged, Record([](SoundRecord& r) { r.defaultRange = 1000; })}});
    g_camera.position = Vector(0.0f, 0.0f, 0.0f);
    EXPECT_EQ(SOUND_PlayAtPosition(Vector(0.0f, 0.0f, 1001.0f), kRanged), 0);
    EXPECT_EQ(SOUND_PlayAt(Vector(0.0f, 0.0f, 1001.0f), kRanged, 0.0f, -1, 2000, 0.0f) != 0, true);
    const int32_t handle = SOUND_PlayAtPosition(Vector(0.0f, 0.0f, 999.0f), kRanged);
    ASSERT_NE(handle, 0);
    EXPECT_EQ(SOUND_SetPosition(handle, Vector(0.0f, 0.0f, 500.0f)), 1);
    EXPECT_EQ(SOUND_SetPosition(handle, Vector(0.0f, 0.0f, 1500.0f)), 0);
    EXPECT_TRUE(SOUND_IsPlaying(handle));
    // Beyond the range the pan law makes it silent.
    Tick();
    EXPECT_EQ(ChannelOf(handle)->gainLeft, 0.0f);
    EXPECT_EQ(ChannelOf(handle)->gainRight, 0.0f);
}

TEST_F(PlayingSoundsTest, LeftAndRightFollowThePlaceInTheCamerasView) {
    Load({{kRanged, Record([](SoundRecord& r) { r.defaultRange = 1000; })}});
    struct Case {
        Vector at;
        bool louderRight, louderLeft;
    };
    const Case cases[] = {{Vector(300, 0, 0), true, false},
                          {Vector(-300, 0, 0), false, true},
                          {Vector(0, 0, 300), false, false},
                          {Vector(0, 300, 0), false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.at.x << " " << c.at.y << " " << c.at.z);
        const int32_t handle = SOUND_PlayAtPosition(c.at, kRanged);
        const SoundChannel* ch = ChannelOf(handle);
        ASSERT_NE(ch, nullptr);
        // Attenuation 0.3 takes 0.3 off the gains either way.
        EXPECT_NEAR(std::hypot(ch->gainLeft, ch->gainRight), 0.7f, 1e-5f);
        EXPECT_EQ(ch->gainRight > ch->gainLeft + 0.01f, c.louderRight);
        EXPECT_EQ(ch->gainLeft > ch->gainRight + 0.01f, c.louderLeft);
        SOUND_StopAllInstances(0);
    }
    // The listener blends from the camera toward its instance.
    Instance listener{};
    listener.position = Vector(2000.0f, 0.0f, 0.0f);
    SOUND_SetListener(&listener, 0);
    SOUND_RampListenerBlend(50, 0);
    const Vector ears = SOUND_GetListenerPosition();
    EXPECT_EQ(ears.x, 1000.0f);
    SOUND_SetListener(nullptr, 1);
    EXPECT_EQ(SOUND_GetListenerPosition().x, 0.0f);
}

TEST_F(PlayingSoundsTest, PanAndGroupScaleTheLevels) {
    struct Case {
        uint8_t pan;
        int32_t musicVolume;
        float left, right;  // of the centred 2D gain 0.70710677 at full level
    };
    // Pan 127: left x (128 - 127)^2 / 4096; pan 0: right x 0; music at 64
    // halves a sound in a child group of music (group 4).
    const Case cases[] = {{64, 128, 1.0f, 1.0f},
                          {127, 128, 1.0f / 4096.0f, 1.0f},
                          {0, 128, 1.0f, 0.0f},
                          {96, 128, 32.0f * 32.0f / 4096.0f, 1.0f},
                          {64, 64, 0.5f, 0.5f}};
    int32_t id = 2100;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.pan) << " " << c.musicVolume);
        SoundRecord r = Record();
        r.pan = c.pan;
        r.group = 4;
        Load({{++id, r}});
        SOUND_SetMusicVolume(c.musicVolume);
        SNDDRV_Update(0.0f);  // the groups resolve
        const int32_t handle = SOUND_Play(id);
        const SoundChannel* ch = ChannelOf(handle);
        ASSERT_NE(ch, nullptr);
        // 127 x 127 x 0.00006200012 is 1 within a float's step.
        EXPECT_NEAR(ch->gainLeft, 0.70710677f * c.left, 1e-5f);
        EXPECT_NEAR(ch->gainRight, 0.70710677f * c.right, 1e-5f);
        SOUND_StopAllInstances(0);
    }
    SOUND_SetMusicVolume(128);
}

TEST_F(PlayingSoundsTest, EnvelopesRunThroughTheirStagesAtAFixedStep) {
    // Delay 6/60 s, attack index 80 (>> 1 = 40: 0.0000903 x 1.19^40), decay
    // 3 (0.000142 x 1.95^3) to a sustain of 9/15, then a sustain fade of
    // index 60; released later over release index 160 (>> 3 = 20).
    SoundRecord r = Record();
    r.delay = 6;
    r.attack = 80;
    r.decay = 0x93;
    r.sustainFade = 60;
    r.release = 160;
    Load({{2200, r}});
    const float attack = float(0.0000903 * std::pow(1.19, 40));
    const float decay = float(0.000142 * std::pow(1.95, 3));
    const float release = float(0.00027 * std::pow(1.86, 20));
    PlayingSound s{};
    s.InitFromRecord(SOUND_GetPlayRecord(2200));
    EXPECT_FLOAT_EQ(s.attackTime, attack);
    EXPECT_FLOAT_EQ(s.decayTime, decay);
    EXPECT_FLOAT_EQ(s.sustainLevel, 0.6f);
    EXPECT_FLOAT_EQ(s.delayTime, 0.1f);
    // The level at fixed steps of dt from the start, stage by stage.
    const float dt = 0.05f;
    std::vector<std::pair<int32_t, float>> seen;
    for (int step = 0; step < 40; ++step) {
        s.UpdateEnvelope();
        seen.push_back({s.envelopeState, s.level});
        s.envelopeTime += dt;
    }
    // Model: t from the start, the stages one after the other.
    for (int step = 0; step < 40; ++step) {
        SCOPED_TRACE(step);
        const float t = float(step) * dt;
        const float intoAttack = t - 0.1f;
        const float intoDecay = intoAttack - attack;
        if (t < 0.1f) {
            EXPECT_EQ(seen[size_t(step)].first, ENVELOPE_DELAY);
            EXPECT_EQ(seen[size_t(step)].second, 0.0f);
        } else if (intoAttack < attack) {
            EXPECT_EQ(seen[size_t(step)].first, ENVELOPE_ATTACK);
            EXPECT_NEAR(seen[size_t(step)].second, intoAttack / attack, 1e-4f);
        } else if (1.0f - intoDecay / decay > 0.6f) {
            EXPECT_EQ(seen[size_t(step)].first, ENVELOPE_DECAY);
            EXPECT_NEAR(seen[size_t(step)].second, 1.0f - intoDecay / decay, 1e-4f);
        } else {
            EXPECT_EQ(seen[size_t(step)].first, ENVELOPE_SUSTAIN_FADE);
        }
    }
    // The fade from 0.6 over its time, measured from the step that reached
    // the sustain.
    EXPECT_GT(seen.back().second, 0.0f);
    EXPECT_LT(seen.back().second, 0.6f);
    // Released at level L, it falls by L / release per second.
    const float from = s.level;
    s.envelopeState = ENVELOPE_RELEASE;
    s.releaseStartLevel = from;
    s.envelopeTime = release / 4.0f;
    s.UpdateEnvelope();
    EXPECT_NEAR(s.level, from * 0.75f, 1e-5f);
    s.envelopeTime = release * 1.01f;
    s.UpdateEnvelope();
    EXPECT_EQ(s.level, 0.0f);
    EXPECT_EQ(s.envelopeState, ENVELOPE_OFF);
}

TEST_F(PlayingSoundsTest, StopsFadeSamplesAndHeldSoundsWaitForTheirStart) {
    Load({{kLooped, Record([](SoundRecord& r) { r.release = 104; })}});  // index 13: 0.87 s
    const int32_t handle = SOUND_Play(kLooped);
    Tick();
    const float before = SOUND_FindInstance(handle)->level;
    SOUND_Stop(handle);
    Tick(3);
    const PlayingSound* s = SOUND_FindInstance(handle);
    ASSERT_NE(s, nullptr);  // still sounding, quieter
    EXPECT_EQ(s->envelopeState, ENVELOPE_RELEASE);
    EXPECT_LT(s->level, before);
    EXPECT_GT(s->level, 0.0f);
    Tick(60);
    EXPECT_FALSE(SOUND_IsPlaying(handle));

    // Held: never starts by itself, starts on request.
    const int32_t held = SOUND_Prepare(kLooped);
    ASSERT_NE(held, 0);
    Tick(30);
    EXPECT_EQ(SOUND_FindInstance(held)->channel, kNoSoundChannel);
    EXPECT_LT(SOUND_FindInstance(held)->delay, 0.0f);
    SOUND_StartPrepared(held);
    ASSERT_NE(ChannelOf(held), nullptr);
    EXPECT_EQ(SOUND_FindInstance(held)->delay, 0.0f);
    // A delayed sound starts when its time has come.
    const int32_t later = SOUND_PlayEx({kLooped, -1, nullptr, 0.0f, 0.1f, -1});
    EXPECT_EQ(ChannelOf(later), nullptr);
    Tick(2);
    EXPECT_EQ(ChannelOf(later), nullptr);
    Tick(2);
    EXPECT_NE(ChannelOf(later), nullptr);
    // Without a fade every sound stops at once.
    SOUND_StopAllInstances(0);
    EXPECT_FALSE(SOUND_IsPlaying(held));
    EXPECT_FALSE(SOUND_IsPlaying(later));
}

TEST_F(PlayingSoundsTest, AutoStopAndLoopingAreAnsweredPerSound) {
    Load({{kLooped, Record()}, {kOneShot, [] {
                                    SoundRecord r = AUDIOKIT_SampleRecord(kBank + 1);
                                    return r;
                                }()}});
    const int32_t looped = SOUND_Play(kLooped);
    const int32_t once = SOUND_Play(kOneShot);
    EXPECT_TRUE(SOUND_IsLooped(looped));
    EXPECT_FALSE(SOUND_IsLooped(once));
    EXPECT_TRUE(SOUND_IsIdLooped(kLooped));
    EXPECT_FALSE(SOUND_IsIdLooped(kOneShot));
    // The one-shot of 640 samples at 22050 Hz ends within the first tick.
    Tick(2);
    EXPECT_FALSE(SOUND_IsPlaying(once));
    SOUND_SetAutoStop(looped, 0.1f);
    Tick(4);
    EXPECT_EQ(SOUND_FindInstance(looped)->envelopeState, ENVELOPE_RELEASE);
}

std::vector<std::string> g_events;
void NoteEvent(const char* name) {
    if (std::string(name).rfind("PHYSOB_TriggerEvent", 0) == 0) g_events.push_back(name);
}

TEST_F(PlayingSoundsTest, TheExclusiveSoundTellsThePlayerOfItsStartAndEnd) {
    Load({{kLooped, Record()}});
    Instance player{};
    g_gameTracker.playerInstance = &player;
    g_events.clear();
    g_callRecorder = NoteEvent;
    const int32_t first = SOUND_Play(kLooped);
    SOUND_SetExclusiveSound(first);
    const int32_t second = SOUND_Play(kLooped);
    SOUND_SetExclusiveSound(second);  // the first is released
    EXPECT_EQ(SOUND_FindInstance(first)->envelopeState, ENVELOPE_RELEASE);
    // Game variable 36 at 0 stops it; once it is over the player hears.
    const float kept = GAMEVAR_Get(36);
    GAMEVAR_Set(36, 0.0f, false);
    SOUND_UpdateExclusiveSound();
    Tick(3);
    SOUND_UpdateExclusiveSound();
    EXPECT_EQ(SOUND_GetExclusiveSound(), 0);
    GAMEVAR_Set(36, kept, false);
    g_callRecorder = nullptr;
    g_gameTracker.playerInstance = nullptr;
    EXPECT_EQ(g_events, (std::vector<std::string>{"PHYSOB_TriggerEvent 183 255", "PHYSOB_TriggerEvent 183 255",
                                                  "PHYSOB_TriggerEvent 184 255"}));
}

// A bank written with the data kit, played in a child group of music at
// music volume 64 and mixed into a WAV file, is its decoded PCM times the
// gain the layer gives it: 0.5 (the music group) x 0.70710677 (a 2D sound)
// on both sides, as the kit's level truncate(0.35355 x 255) = 90 of 255.
TEST(SoundLayerWav, ABankPlaysIntoTheFileAtItsGain) {
    TempFolder folder;
    const std::string path = folder / "layer.wav";
    setenv("HALCYRA_AUDIO", ("wav:" + path).c_str(), 1);
    SOUND_Init();
    unsetenv("HALCYRA_AUDIO");
    std::vector<int16_t> decoded;
    {
        audiotest::SoundInfoScope info;
        audiotest::SoundFiles files;
        const std::vector<uint8_t> adpcm = AUDIOKIT_EncodeAdpcm(AUDIOKIT_Tone(1000.0f, 4000, 44100, 0.8f));
        decoded.resize(adpcm.size() / 36 * 64);
        SNDDRV_DecodeAdpcm(adpcm.data(), decoded.data(), int32_t(adpcm.size() / 36));
        SoundRecord r = AUDIOKIT_SampleRecord(30);
        r.group = 4;  // music streams, below music
        files.Load({AUDIOKIT_BankSection(30, 44100, adpcm), AUDIOKIT_RecordSection(3000, r)});
        SOUND_SetMusicVolume(64);
        SNDDRV_Update(0.0f);
        ASSERT_NE(SOUND_Play(3000), 0);
        for (int i = 0; i < 6; ++i) SNDDRV_Update(2.0f);
        SOUND_StopAll();
    }
    SOUND_Shutdown();
    const std::vector<uint8_t> bytes = ReadTestFile(path);
    ASSERT_GT(bytes.size(), 44u + 4u * decoded.size());
    const int16_t* frames = reinterpret_cast<const int16_t*>(bytes.data() + 44);
    const int level = int(0.5f * 0.70710677f * 255.0f);
    ASSERT_EQ(level, 90);
    for (size_t k = 0; k < decoded.size(); ++k) {
        const double expected = double(decoded[k]) * level / 255.0;
        ASSERT_NEAR(frames[2 * k], expected, 1.0) << k;
        ASSERT_NEAR(frames[2 * k + 1], expected, 1.0) << k;
    }
    EXPECT_EQ(frames[2 * decoded.size() + 10], 0);  // a one-shot: over
}

}  // namespace
