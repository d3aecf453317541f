// Instance sound data: runs of entries from the shared pool, loop sounds
// that play while armed, triggered sounds on their timers and owner flags,
// padshock effects by distance, and the ramps level code sets.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "audio/effects/instance_sounds.h"
#include "audio/effects/sound_data_format.h"
#include "camera/camera.h"
#include "core/loop/main_loop.h"
#include "platform/pc/force_feedback.h"
#include "tests/audio/audio_test_kit.h"
#include "tools/input/padshock_writer.h"
#include "world/game_tracker.h"
#include "world/instance/instance.h"

namespace {

using audiotest::SoundLayerTest;

constexpr uint32_t kLoopBank = 30, kShortBank = 31;
constexpr uint32_t kLooping = 3001, kOneShot = 3002, kUnloaded = 3999;

// A definition of one id at the volume.
template <class Def>
Def Playing(uint32_t* id, uint8_t volume) {
    Def d{};
    d.idCount = 1;
    d.ids = id;
    d.volume = volume;
    return d;
}

class InstanceSoundsTest : public SoundLayerTest {
protected:
    InstanceSoundsTest() {
        g_camera = Camera{};
        g_camera.worldToView = MATH_IdentityMatrix;
        g_gameTracker.playState = PLAYSTATE_RUNNING;
        g_mainLoop.state = MAINSTATE_PLAY;
        g_mainLoop.soundOff = 0;
        SOUND_ResetInstanceData();
        Files().Load({AUDIOKIT_BankSection(kLoopBank, 22050,
                                           AUDIOKIT_EncodeAdpcm(AUDIOKIT_Tone(300.0f, 6400, 22050, 0.5f)), 0, 6400),
                      AUDIOKIT_BankSection(kShortBank, 22050,
                                           AUDIOKIT_EncodeAdpcm(AUDIOKIT_Tone(300.0f, 640, 22050, 0.5f))),
                      AUDIOKIT_RecordSection(kLooping, AUDIOKIT_SampleRecord(kLoopBank)),
                      AUDIOKIT_RecordSection(kOneShot, AUDIOKIT_SampleRecord(kShortBank))});
    }
    ~InstanceSoundsTest() override {
        for (InstanceSoundData* data : made) {
            SOUND_StopInstanceSounds(data);
            SOUND_FreeInstanceData(data);
        }
        SOUND_StopAllInstances(0);
        SOUND_ResetInstanceData();
    }
    InstanceSoundData* Make(const InstanceSoundDefs& d) {
        InstanceSoundData* data = SOUND_AllocInstanceData(&d);
        made.push_back(data);
        return data;
    }
    static uint8_t State(const InstanceSoundData* data, SoundList list, int32_t n) {
        return data->entries[list][n].state & kSoundEntryStateMask;
    }
    static const InstanceSoundRecord* RecordOf(const InstanceSoundData* data, SoundList list, int32_t n) {
        const uint8_t r = data->entries[list][n].record;
        return r == kNoSoundRecord ? nullptr : SOUND_GetInstanceSoundRecord(r);
    }
    static void Tick() { SNDDRV_Update(2.0f); }

    std::vector<InstanceSoundData*> made;
};

// Entries are taken in consecutive runs, list B's armed unless it starts
// idle; definitions without entries make no data, and freed entries are
// taken again.
TEST_F(InstanceSoundsTest, DataTakesRunsOfEntriesAndGivesThemBack) {
    LoopSoundDef loops[2]{};
    TriggeredSoundDef triggered[3]{};
    triggered[1].flags = kTriggeredStartIdle;
    PadshockDef padshocks[1]{};
    const InstanceSoundDefs defs{2, loops, 3, triggered, 0, nullptr, 1, padshocks, nullptr};
    const InstanceSoundDefs none{0, loops, 0, triggered, 5, nullptr, 0, padshocks, nullptr};
    EXPECT_EQ(SOUND_AllocInstanceData(&none), nullptr);
    EXPECT_EQ(SOUND_AllocInstanceData(nullptr), nullptr);

    InstanceSoundData* first = Make(defs);
    const SoundInstance* pool = SOUND_GetSoundInstancePool();
    EXPECT_EQ(first->entries[SOUNDLIST_LOOP], pool);
    EXPECT_EQ(first->entries[SOUNDLIST_TRIGGERED], pool + 2);
    EXPECT_EQ(first->entries[SOUNDLIST_PADSHOCK], pool + 5);
    const std::vector<uint8_t> states = {State(first, SOUNDLIST_LOOP, 0),       State(first, SOUNDLIST_LOOP, 1),
                                         State(first, SOUNDLIST_TRIGGERED, 0),  State(first, SOUNDLIST_TRIGGERED, 1),
                                         State(first, SOUNDLIST_TRIGGERED, 2),  State(first, SOUNDLIST_PADSHOCK, 0)};
    EXPECT_EQ(states, (std::vector<uint8_t>{SOUNDENTRY_IDLE, SOUNDENTRY_IDLE, SOUNDENTRY_ARMED, SOUNDENTRY_IDLE,
                                            SOUNDENTRY_ARMED, SOUNDENTRY_IDLE}));
    for (int32_t k = 0; k < 6; ++k) {
        EXPECT_TRUE(pool[k].state & kSoundEntryInUse);
        EXPECT_EQ(pool[k].record, kNoSoundRecord);
    }
    InstanceSoundData* second = Make(defs);
    EXPECT_EQ(second->entries[SOUNDLIST_LOOP], pool + 6);
    EXPECT_TRUE(SOUND_IsInstanceData(first));
    EXPECT_FALSE(SOUND_IsInstanceData(reinterpret_cast<const uint8_t*>(first) + 8));
    SOUND_FreeInstanceData(first);
    made.erase(made.begin());
    EXPECT_FALSE(SOUND_IsInstanceData(first));
    for (int32_t k = 0; k < 6; ++k) EXPECT_FALSE(pool[k].state & kSoundEntryInUse);
    // The search goes on from the last run and wraps to the freed one.
    LoopSoundDef many[kSoundInstancePool - 12]{};
    const InstanceSoundDefs wide{kSoundInstancePool - 12, many, 0, nullptr, 0, nullptr, 0, nullptr, nullptr};
    InstanceSoundData* rest = Make(wide);
    EXPECT_EQ(rest->entries[SOUNDLIST_LOOP], pool + 12);
    InstanceSoundData* again = Make(defs);
    EXPECT_EQ(again->entries[SOUNDLIST_LOOP], pool);
}

using InstanceSoundsDeathTest = InstanceSoundsTest;

TEST_F(InstanceSoundsDeathTest, FullPoolsEndTheProgram) {
    static LoopSoundDef loops[700]{};
    static const InstanceSoundDefs half{700, loops, 0, nullptr, 0, nullptr, 0, nullptr, nullptr};
    EXPECT_DEATH(
        {
            SOUND_AllocInstanceData(&half);
            SOUND_AllocInstanceData(&half);
        },
        "AllocInstances\\(\\):Could not find 700 consecutive unused SoundInstances!!!");
    static const InstanceSoundDefs one{1, loops, 0, nullptr, 0, nullptr, 0, nullptr, nullptr};
    EXPECT_DEATH(
        {
            for (int32_t i = 0; i <= kInstanceSoundDataCount; ++i) SOUND_AllocInstanceData(&one);
        },
        "Out of soundInstanceData!");
}

// A one-shot loop-sound entry goes back to idle once its sound has ended; a
// looping one keeps its record and sound; a stopped one is idle at once.
TEST_F(InstanceSoundsTest, LoopEntriesPlayWhileArmed) {
    uint32_t looping[1] = {kLooping}, oneShot[1] = {kOneShot}, unloaded[1] = {kUnloaded};
    LoopSoundDef loops[3] = {Playing<LoopSoundDef>(looping, 100), Playing<LoopSoundDef>(oneShot, 100),
                             Playing<LoopSoundDef>(unloaded, 100)};
    const InstanceSoundDefs defs{3, loops, 0, nullptr, 0, nullptr, 0, nullptr, nullptr};
    InstanceSoundData* data = Make(defs);
    for (int32_t i = 0; i < 3; ++i) SOUND_StartInstanceSound(data, i);
    SOUND_UpdateInstanceSounds(data, Vector(), 1, nullptr);
    ASSERT_NE(RecordOf(data, SOUNDLIST_LOOP, 0), nullptr);
    ASSERT_NE(RecordOf(data, SOUNDLIST_LOOP, 1), nullptr);
    const int32_t loopHandle = RecordOf(data, SOUNDLIST_LOOP, 0)->handle;
    EXPECT_TRUE(SOUND_IsPlaying(loopHandle));
    EXPECT_TRUE(SOUND_IsPlaying(RecordOf(data, SOUNDLIST_LOOP, 1)->handle));
    // An id that does not play is no looping sound: back to idle.
    EXPECT_EQ(State(data, SOUNDLIST_LOOP, 2), SOUNDENTRY_IDLE);
    EXPECT_EQ(RecordOf(data, SOUNDLIST_LOOP, 2), nullptr);
    for (int frame = 0; frame < 10; ++frame) {
        Tick();
        SOUND_UpdateInstanceSounds(data, Vector(), 1, nullptr);
    }
    EXPECT_EQ(State(data, SOUNDLIST_LOOP, 1), SOUNDENTRY_IDLE);
    EXPECT_EQ(RecordOf(data, SOUNDLIST_LOOP, 1), nullptr);
    EXPECT_EQ(State(data, SOUNDLIST_LOOP, 0), SOUNDENTRY_ARMED);
    ASSERT_NE(RecordOf(data, SOUNDLIST_LOOP, 0), nullptr);
    EXPECT_EQ(RecordOf(data, SOUNDLIST_LOOP, 0)->handle, loopHandle);
    EXPECT_TRUE(SOUND_IsPlaying(loopHandle));
    SOUND_StopInstanceSound(data, 0);
    EXPECT_EQ(State(data, SOUNDLIST_LOOP, 0), SOUNDENTRY_IDLE);
    EXPECT_EQ(RecordOf(data, SOUNDLIST_LOOP, 0), nullptr);
    for (int frame = 0; frame < 10; ++frame) Tick();
    EXPECT_FALSE(SOUND_IsPlaying(loopHandle));
}

// A looping sound out of range is stopped and waits, armed, until the owner
// is near again.
TEST_F(InstanceSoundsTest, ALoopingEntryOutOfRangeWaitsArmed) {
    uint32_t looping[1] = {kLooping};
    LoopSoundDef loop = Playing<LoopSoundDef>(looping, 100);
    loop.range = 500;
    const InstanceSoundDefs defs{1, &loop, 0, nullptr, 0, nullptr, 0, nullptr, nullptr};
    InstanceSoundData* data = Make(defs);
    SOUND_StartInstanceSound(data, 0);
    SOUND_UpdateInstanceSounds(data, Vector(400.0f, 0.0f, 0.0f), 1, nullptr);
    ASSERT_NE(RecordOf(data, SOUNDLIST_LOOP, 0), nullptr);
    const int32_t near = RecordOf(data, SOUNDLIST_LOOP, 0)->handle;
    SOUND_UpdateInstanceSounds(data, Vector(600.0f, 0.0f, 0.0f), 1, nullptr);
    EXPECT_EQ(RecordOf(data, SOUNDLIST_LOOP, 0), nullptr);
    EXPECT_EQ(State(data, SOUNDLIST_LOOP, 0), SOUNDENTRY_ARMED);
    for (int frame = 0; frame < 10; ++frame) Tick();
    EXPECT_FALSE(SOUND_IsPlaying(near));
    SOUND_UpdateInstanceSounds(data, Vector(300.0f, 0.0f, 0.0f), 1, nullptr);
    ASSERT_NE(RecordOf(data, SOUNDLIST_LOOP, 0), nullptr);
    EXPECT_TRUE(SOUND_IsPlaying(RecordOf(data, SOUNDLIST_LOOP, 0)->handle));
}

// Level code's ramps: the volume change is kept within 0 to 128 and spread
// over the frames in whole steps with the remainder spread like a line's
// steps; the pitch in hundredths of a semitone.
TEST_F(InstanceSoundsTest, VolumeAndPitchRampsOfAPlayingEntry) {
    uint32_t looping[1] = {kLooping};
    LoopSoundDef loop = Playing<LoopSoundDef>(looping, 60);
    const InstanceSoundDefs defs{1, &loop, 0, nullptr, 0, nullptr, 0, nullptr, nullptr};
    struct Case {
        int32_t change, frames;
        std::vector<int> volumes;  // after each update
    };
    const Case cases[] = {
        {100, 0, {128, 128}},            // raised to the top at once
        {-70, 0, {0}},                   // and to the bottom
        {30, 4, {67, 75, 82, 90, 90}},   // 7 a frame and the 2 left over on the 2nd and 4th
        {30, -4, {67, 75, 82, 90, 90}},  // a negative count of frames counts the same
        {-9, 3, {57, 54, 51, 51}},
        {100, 2, {94, 128, 128}},        // clipped to 68 first
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.change << " over " << c.frames);
        InstanceSoundData* data = Make(defs);
        SOUND_StartInstanceSound(data, 0);
        SOUND_UpdateInstanceSounds(data, Vector(), 1, nullptr);
        const InstanceSoundRecord* r = RecordOf(data, SOUNDLIST_LOOP, 0);
        ASSERT_NE(r, nullptr);
        ASSERT_EQ(r->volume, 60);
        SetInstanceSoundVolume(data, 0, c.change, c.frames);
        std::vector<int> seen;
        for (size_t k = 0; k < c.volumes.size(); ++k) {
            if (c.frames != 0) SOUND_UpdateInstanceSounds(data, Vector(), 1, nullptr);
            seen.push_back(r->volume);
        }
        EXPECT_EQ(seen, c.volumes);
        SOUND_StopInstanceSound(data, 0);
    }
    InstanceSoundData* data = Make(defs);
    SOUND_StartInstanceSound(data, 0);
    SOUND_UpdateInstanceSounds(data, Vector(), 1, nullptr);
    const InstanceSoundRecord* r = RecordOf(data, SOUNDLIST_LOOP, 0);
    SetInstanceSoundPitch(data, 0, 150, 3);
    std::vector<float> pitches;
    for (int k = 0; k < 4; ++k) {
        SOUND_UpdateInstanceSounds(data, Vector(), 1, nullptr);
        pitches.push_back(r->pitch);
    }
    EXPECT_EQ(pitches, (std::vector<float>{0.5f, 1.0f, 1.5f, 1.5f}));
    SetInstanceSoundPitch(data, 0, -200, 0);
    EXPECT_FLOAT_EQ(r->pitch, -0.5f);
    // A paused game holds the ramp where it is.
    SetInstanceSoundVolume(data, 0, 10, 2);
    g_gameTracker.playState = PLAYSTATE_PAUSED;
    SOUND_UpdateInstanceSounds(data, Vector(), 1, nullptr);
    EXPECT_EQ(r->volume, 60);
    g_gameTracker.playState = PLAYSTATE_RUNNING;
    // An entry that does not play is warned about.
    SOUND_StopInstanceSound(data, 0);
    testing::internal::CaptureStderr();
    SetInstanceSoundVolume(data, 0, 10, 0);
    SetInstanceSoundPitch(data, 0, 10, 0);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("SetInstanceSoundVolume on sound that isn't playing."), std::string::npos);
    EXPECT_NE(said.find("SetInstanceSoundPitch on sound that isn't playing."), std::string::npos);
}

// A triggered entry waits its start delay, plays, and at each repeat delay
// either draws again or, with a stop delay, stops and waits that long; the
// owner's flags hold it back.
TEST_F(InstanceSoundsTest, TriggeredEntriesFollowTheirTimersAndOwner) {
    uint32_t looping[1] = {kLooping};
    TriggeredSoundDef t = Playing<TriggeredSoundDef>(looping, 100);
    t.startDelay = 3;
    t.repeatDelay = 5;
    t.stopDelay = 2;
    const InstanceSoundDefs defs{0, nullptr, 1, &t, 0, nullptr, 0, nullptr, nullptr};
    InstanceSoundData* data = Make(defs);
    std::vector<int> states;
    std::vector<int32_t> handles;
    for (int frame = 0; frame < 14; ++frame) {
        SOUND_UpdateInstanceSounds(data, Vector(), 1, nullptr);
        states.push_back(State(data, SOUNDLIST_TRIGGERED, 0));
        const InstanceSoundRecord* r = RecordOf(data, SOUNDLIST_TRIGGERED, 0);
        handles.push_back(r ? r->handle : 0);
    }
    // Armed to waiting (3 frames), playing for the repeat delay's 5 frames,
    // stopped for the stop delay's 2, then playing again.
    const std::vector<int> expected = {3, 3, 3, 4, 4, 4, 4, 4, 5, 5, 4, 4, 4, 4};
    EXPECT_EQ(states, expected);
    EXPECT_NE(handles[3], 0);
    EXPECT_EQ(handles[7], handles[3]);
    EXPECT_NE(handles[10], 0);
    EXPECT_NE(handles[10], handles[3]);

    // The owner's flags: each case's entry must not start within the frames.
    Instance owner{};
    struct Case {
        uint16_t flags;
        uint32_t instanceFlags;
        int32_t active;
        bool plays;
    };
    const Case cases[] = {
        {0, 0, 0, true},
        {kTriggeredWhileFlagClear, 0x2, 1, false},
        {kTriggeredWhileFlagClear, 0, 1, true},
        {kTriggeredWhileFlagSet, 0, 1, false},
        {kTriggeredWhileFlagSet, 0x2, 1, true},
        {kTriggeredSilentWhileHidden, INSTANCE_FLAG_HIDDEN, 1, false},
        {kTriggeredOnlyWhileActive, 0, 0, false},
        {kTriggeredOnlyWhileActive, 0, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "flags " << c.flags);
        TriggeredSoundDef d = t;
        d.flags = c.flags;
        d.stopDelay = 0;
        const InstanceSoundDefs one{0, nullptr, 1, &d, 0, nullptr, 0, nullptr, nullptr};
        InstanceSoundData* entry = Make(one);
        owner.flags = c.instanceFlags;
        for (int frame = 0; frame < 5; ++frame) SOUND_UpdateInstanceSounds(entry, Vector(), c.active, &owner);
        EXPECT_EQ(State(entry, SOUNDLIST_TRIGGERED, 0) == SOUNDENTRY_PLAYING, c.plays);
        SOUND_StopTriggeredSound(entry, 0);
    }
    // With the sounds switched off an entry waits.
    g_mainLoop.soundOff = 1;
    InstanceSoundData* quiet = Make(defs);
    for (int frame = 0; frame < 6; ++frame) SOUND_UpdateInstanceSounds(quiet, Vector(), 1, nullptr);
    EXPECT_EQ(State(quiet, SOUNDLIST_TRIGGERED, 0), SOUNDENTRY_WAITING);
    g_mainLoop.soundOff = 0;
}

// A one-shot triggered sound that has ended waits out the rest of its
// repeat delay and plays again; in the front end nothing is serviced.
TEST_F(InstanceSoundsTest, AnEndedTriggeredSoundPlaysAgainAfterItsRepeatDelay) {
    uint32_t oneShot[1] = {kOneShot};
    TriggeredSoundDef t = Playing<TriggeredSoundDef>(oneShot, 100);
    t.repeatDelay = 6;
    const InstanceSoundDefs defs{0, nullptr, 1, &t, 0, nullptr, 0, nullptr, nullptr};
    InstanceSoundData* data = Make(defs);
    std::vector<int> states;
    for (int frame = 0; frame < 9; ++frame) {
        SOUND_UpdateInstanceSounds(data, Vector(), 1, nullptr);
        states.push_back(State(data, SOUNDLIST_TRIGGERED, 0));
        Tick();
    }
    // Start delay 0: it plays at the 2nd update; the short sample has ended
    // by the 4th, so the entry waits from there; the repeat delay's 6 frames
    // run out at the 8th update, which plays it again.
    EXPECT_EQ(states, (std::vector<int>{3, 4, 4, 3, 3, 3, 3, 4, 4}));
    g_mainLoop.state = MAINSTATE_FRONT_END;
    SOUND_StopTriggeredSound(data, 0);
    SOUND_ArmTriggeredSound(data, 0);
    SOUND_UpdateInstanceSounds(data, Vector(), 1, nullptr);
    EXPECT_EQ(State(data, SOUNDLIST_TRIGGERED, 0), SOUNDENTRY_ARMED);
    g_mainLoop.state = MAINSTATE_PLAY;
}

// The ids a row's definition names are all loaded, or not.
TEST_F(InstanceSoundsTest, EntryIdsLoadedByRow) {
    uint32_t both[2] = {kLooping, kOneShot}, partly[2] = {kLooping, kUnloaded};
    LoopSoundDef loops[2]{};
    loops[0].idCount = 2;
    loops[0].ids = both;
    loops[1].idCount = 2;
    loops[1].ids = partly;
    TriggeredSoundDef triggered{};
    triggered.idCount = 2;
    triggered.ids = both;
    const InstanceSoundDefs defs{2, loops, 1, &triggered, 0, nullptr, 0, nullptr, nullptr};
    const struct {
        int32_t row;
        bool loaded;
    } rows[] = {{0, true}, {1, false}, {2, false}, {-1, false}, {0x10000, true}, {0x10001, false}, {0x20000, false}};
    for (const auto& r : rows) EXPECT_EQ(SOUND_AreEntryIdsLoaded(&defs, r.row), r.loaded) << r.row;
}

// A padshock entry starts its effect only within range, at a scale that
// falls with the distance, and follows the owner.
TEST_F(InstanceSoundsTest, PadshockEntriesFadeWithDistance) {
    PadShockWriterEffect hum;
    hum.name = "hum";
    hum.loop = true;
    hum.loopEnd = 1.0f;
    hum.tracks = {PadShockWriterTrack{1, 0.0f, 1.0f, {{0.0f, 1.0f}, {1.0f, 1.0f}}}};
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(PADSHOCK_WriteLibrary({hum}, &bytes, &error)) << error;
    PadShockLibrary* loaded = PADSHOCK_LoadLibrary(bytes.data(), uint32_t(bytes.size()));
    ASSERT_NE(loaded, nullptr);
    PADSHOCK_UseLibrary(loaded);
    PadshockDef pad{};
    pad.pitchBase = 1.0f;
    pad.range = 100;
    pad.volume = 127;
    memcpy(pad.name, "hum", 3);
    const InstanceSoundDefs defs{0, nullptr, 0, nullptr, 0, nullptr, 1, &pad, nullptr};
    InstanceSoundData* data = Make(defs);
    SOUND_ArmPadshock(data, 0);
    SOUND_UpdateInstanceSounds(data, Vector(150.0f, 0.0f, 0.0f), 1, nullptr);
    EXPECT_EQ(RecordOf(data, SOUNDLIST_PADSHOCK, 0), nullptr);
    SOUND_UpdateInstanceSounds(data, Vector(25.0f, 0.0f, 0.0f), 1, nullptr);
    const InstanceSoundRecord* r = RecordOf(data, SOUNDLIST_PADSHOCK, 0);
    ASSERT_NE(r, nullptr);
    EXPECT_TRUE(PADSHOCK_IsPlaying(r->handle));
    const PadShockSlot* slot = nullptr;
    for (const PadShockSlot& s : g_padShockPads[0].slots)
        if (s.handle == r->handle) slot = &s;
    ASSERT_NE(slot, nullptr);
    EXPECT_NEAR(slot->scale, 0.75f, 1e-5f);
    SOUND_UpdateInstanceSounds(data, Vector(0.0f, 50.0f, 0.0f), 1, nullptr);
    EXPECT_NEAR(slot->scale, 0.5f, 1e-5f);
    const int32_t handle = r->handle;
    SOUND_StopPadshock(data, 0);
    EXPECT_FALSE(PADSHOCK_IsPlaying(handle));
    EXPECT_EQ(State(data, SOUNDLIST_PADSHOCK, 0), SOUNDENTRY_IDLE);
    PADSHOCK_UseLibrary(nullptr);
    PADSHOCK_FreeLibrary(loaded);
}

}  // namespace
