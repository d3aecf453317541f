// Sound markers: their triggers fire on the edges they wait for, as often as
// they may, and run their actions on the marker's sounds and the music
// variables.
#include <gtest/gtest.h>

#include <vector>

#include "audio/effects/instance_sounds.h"
#include "audio/effects/sound_data_format.h"
#include "audio/effects/sound_markers.h"
#include "audio/music_variables.h"
#include "core/loop/main_loop.h"
#include "tests/audio/audio_test_kit.h"
#include "world/game_tracker.h"
#include "world/instance/instance.h"

namespace {

constexpr uint8_t kCounter = 200;  // the music variable the tests count fires in
constexpr uint32_t kBank = 31;
constexpr uint32_t kLooping = 3101;

class SoundMarkersTest : public audiotest::SoundLayerTest {
protected:
    SoundMarkersTest() {
        Files().Load({AUDIOKIT_BankSection(kBank, 22050,
                                           AUDIOKIT_EncodeAdpcm(AUDIOKIT_Tone(300.0f, 6400, 22050, 0.5f)), 0, 6400),
                      AUDIOKIT_RecordSection(kLooping, AUDIOKIT_SampleRecord(kBank))});
        SOUND_ResetInstanceData();
        g_mainLoop.state = MAINSTATE_PLAY;
        g_gameTracker.playState = PLAYSTATE_RUNNING;
        g_gameTracker.playerInstance = &player;
        MUSIC_SetVariable(kCounter, 0);
    }
    ~SoundMarkersTest() override {
        SOUND_UnlinkMarker(&marker);
        g_gameTracker.playerInstance = nullptr;
        MUSIC_SetVariable(kCounter, 0);
        SOUND_ResetInstanceData();
    }
    // A marker at the origin with one trigger of radius 100 and two idle
    // entries in each of lists A and B (the second loop sound a looping
    // sample without position).
    void Build(uint16_t flags, uint8_t action = TRIGGER_ADD_MUSIC) {
        trigger = SoundMarkerTrigger{};
        trigger.radius = 100.0f;
        trigger.flags = uint16_t(flags | action);
        trigger.loopKey = 1;
        trigger.triggeredKey = 1;
        trigger.musicVariable = kCounter;
        trigger.musicValue = 1;
        triggers[0] = &trigger;
        triggers[1] = nullptr;
        for (TriggeredSoundDef& t : triggered) t.flags = kTriggeredStartIdle;
        loops[1].idCount = 1;
        loops[1].ids = ids;
        loops[1].volume = 100;
        marker = UnitSoundMarker{};
        marker.defs = InstanceSoundDefs{2, loops, 2, triggered, 0, nullptr, 0, nullptr, nullptr};
        marker.triggers = triggers;
    }
    void At(float x) { player.position = Vector(x, 0.0f, 0.0f); }
    int Fires() const { return MUSIC_GetVariable(kCounter); }

    Instance player{};
    uint32_t ids[1] = {kLooping};
    LoopSoundDef loops[2]{};
    TriggeredSoundDef triggered[2]{};
    SoundMarkerTrigger trigger{};
    Ptr32<SoundMarkerTrigger> triggers[2];
    UnitSoundMarker marker{};
};

// The player's path from where she stands at link time, one frame a point;
// a non-repeatable trigger fires once at most; at link only repeatable
// triggers may fire.
TEST_F(SoundMarkersTest, TriggersFireOnTheirEdgeAsOftenAsTheyMay) {
    constexpr float in = 50.0f, out = 150.0f, edge = 100.0f;
    struct Case {
        const char* name;
        uint16_t flags;
        float linkAt;
        std::vector<float> path;
        int fires;
    };
    const Case cases[] = {
        {"enter once", 0, out, {in, out, in, out, in}, 1},
        {"enter, repeatable", kTriggerRepeatable, out, {in, out, in, out, in}, 3},
        {"leave once", kTriggerOnLeaving, in, {out, in, out}, 1},
        {"leave, repeatable", kTriggerOnLeaving | kTriggerRepeatable, in, {out, in, out}, 2},
        {"the radius is inside", kTriggerRepeatable, out, {edge}, 1},
        {"inside at link, repeatable", kTriggerRepeatable, in, {in, out, in}, 2},
        {"inside at link, once", 0, in, {in, out, in}, 1},
        {"leaving at link only records", kTriggerOnLeaving, out, {out, out}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Build(c.flags);
        MUSIC_SetVariable(kCounter, 0);
        At(c.linkAt);
        SOUND_LinkMarker(&marker);
        for (float x : c.path) {
            At(x);
            SOUND_UpdateMarker(&marker);
        }
        EXPECT_EQ(Fires(), c.fires);
        EXPECT_EQ(trigger.fireCount, c.fires);
        EXPECT_EQ(trigger.tested.Get(), &player);
        SOUND_UnlinkMarker(&marker);
    }
}

// Each action on entry 1 of the marker's lists or on the music variable.
TEST_F(SoundMarkersTest, ActionsChangeTheMarkersEntriesAndMusicVariables) {
    struct Case {
        uint8_t action;
        uint8_t before;  // of the entry (lists A and B) and the variable
        uint8_t loop, triggered;
        int variable;
    };
    const Case cases[] = {
        {TRIGGER_START_LOOP, 0, SOUNDENTRY_ARMED, SOUNDENTRY_IDLE, 5},
        {TRIGGER_STOP_LOOP, 1, SOUNDENTRY_IDLE, SOUNDENTRY_WAITING, 5},
        {TRIGGER_ARM_TRIGGERED, 0, SOUNDENTRY_IDLE, SOUNDENTRY_ARMED, 5},
        {TRIGGER_STOP_TRIGGERED, 1, SOUNDENTRY_ARMED, SOUNDENTRY_IDLE, 5},
        {TRIGGER_SET_MUSIC, 0, SOUNDENTRY_IDLE, SOUNDENTRY_IDLE, 1},
        {TRIGGER_ADD_MUSIC, 0, SOUNDENTRY_IDLE, SOUNDENTRY_IDLE, 6},
        {TRIGGER_SUBTRACT_MUSIC, 0, SOUNDENTRY_IDLE, SOUNDENTRY_IDLE, 4},
        {7, 0, SOUNDENTRY_IDLE, SOUNDENTRY_IDLE, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.action));
        Build(kTriggerRepeatable, c.action);
        At(500.0f);
        SOUND_LinkMarker(&marker);
        ASSERT_NE(marker.soundData.Get(), nullptr);
        if (c.before) {
            SOUND_StartInstanceSound(marker.soundData, 1);
            SOUND_ArmTriggeredSound(marker.soundData, 1);
            SOUND_UpdateMarker(&marker);
            ASSERT_NE(marker.soundData->entries[SOUNDLIST_LOOP][1].record, kNoSoundRecord);
        }
        MUSIC_SetVariable(kCounter, 5);
        At(0.0f);
        SOUND_UpdateMarker(&marker);
        const InstanceSoundData* data = marker.soundData;
        if (c.action == TRIGGER_STOP_LOOP) {
            EXPECT_EQ(data->entries[SOUNDLIST_LOOP][1].record, kNoSoundRecord);
        }
        EXPECT_EQ(data->entries[SOUNDLIST_LOOP][1].state & kSoundEntryStateMask, c.loop);
        EXPECT_EQ(data->entries[SOUNDLIST_TRIGGERED][1].state & kSoundEntryStateMask, c.triggered);
        EXPECT_EQ(data->entries[SOUNDLIST_LOOP][0].state & kSoundEntryStateMask, SOUNDENTRY_IDLE);
        EXPECT_EQ(Fires(), c.variable);
        SOUND_UnlinkMarker(&marker);
        EXPECT_EQ(marker.soundData.Get(), nullptr);
    }
}

// A disabled marker, or one that stands for an intro, neither services its
// sounds nor tests its triggers; without a player nothing is tested.
TEST_F(SoundMarkersTest, DisabledAndIntroMarkersAndNoPlayerDoNothing) {
    for (int kind = 0; kind < 3; ++kind) {
        SCOPED_TRACE(kind);
        Build(kTriggerRepeatable);
        At(500.0f);
        SOUND_LinkMarker(&marker);
        MUSIC_SetVariable(kCounter, 0);
        if (kind == 0) marker.disabled = 1;
        if (kind == 1) marker.introId = 12;
        if (kind == 2) g_gameTracker.playerInstance = nullptr;
        At(0.0f);
        SOUND_UpdateMarker(&marker);
        EXPECT_EQ(Fires(), 0);
        g_gameTracker.playerInstance = &player;
        SOUND_UnlinkMarker(&marker);
    }
}

}  // namespace
