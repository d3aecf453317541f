// Volume groups resolved down their tree, mutes and solos, the volume
// options and ramps; the environment's cross-fade into the reverb.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "audio/effects/reverb.h"
#include "audio/music/music.h"
#include "audio/playing_sounds.h"
#include "audio/sound_environment.h"
#include "audio/sound_groups.h"
#include "audio/sound_info.h"
#include "tests/audio/audio_test_kit.h"

namespace {

using audiotest::SoundInfoScope;

// Seven groups: 0 root (scale 0.8), 1 music, 2 effects (offset 2), 3 voice,
// 4 below music (scale 0.5, offset -1), 5 below effects, 6 naming a parent
// above itself (a root).
SoundInfoDesc Tree() {
    SoundInfoDesc d;
    d.groups = {{0.8f, 0.0f, 0, -1},    {1.0f, 0.0f, 0, 0}, {1.0f, 2.0f, 0x1, 0}, {1.0f, 0.0f, 0, 0},
                {0.5f, -1.0f, 0x10, 1}, {1.0f, 0.0f, 0, 2}, {0.9f, 0.0f, 0x8, 6}};
    return d;
}

SoundGroupValues Applied(int32_t group, float scale = 1.0f) {
    SoundGroupValues v{scale, 0.0f, 0};
    g_soundGroups.Get(group)->Apply(&v);
    return v;
}

TEST(SoundGroups, ValuesResolveDownTheTree) {
    SoundInfoScope info(Tree());
    g_soundGroups.Update(0.0f);
    struct Case {
        int32_t group;
        float scale, offset;
        uint32_t flags;
    };
    const Case cases[] = {{0, 0.8f, 0.0f, 0},     {1, 0.8f, 0.0f, 0},   {2, 0.8f, 2.0f, 0x1},
                          {4, 0.4f, -1.0f, 0x10}, {5, 0.8f, 2.0f, 0x1}, {6, 0.9f, 0.0f, 0x8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.group);
        const SoundGroup* g = g_soundGroups.Get(c.group);
        EXPECT_FLOAT_EQ(g->resolved.scale, c.scale);
        EXPECT_FLOAT_EQ(g->resolved.offset, c.offset);
        EXPECT_EQ(g->resolved.flags, c.flags);
    }
    EXPECT_EQ(g_soundGroups.flag8Count, 1);
    EXPECT_TRUE(g_soundGroups.IsWithin(4, 0));
    EXPECT_TRUE(g_soundGroups.IsWithin(5, 2));
    EXPECT_FALSE(g_soundGroups.IsWithin(6, 0));
    EXPECT_FALSE(g_soundGroups.IsWithin(7, 0));
    EXPECT_EQ(g_soundGroups.Get(7), nullptr);
    EXPECT_EQ(g_soundGroups.Get(-1), nullptr);
    // A sound's value: scales multiplied and clamped to 0 to 1.
    EXPECT_FLOAT_EQ(Applied(4, 2.0f).scale, 0.8f);
    EXPECT_FLOAT_EQ(Applied(4, 3.0f).scale, 1.0f);
    EXPECT_FLOAT_EQ(Applied(2, -1.0f).scale, 0.0f);
}

TEST(SoundGroups, MutesAndSolos) {
    SoundInfoScope info(Tree());  // first mute list: effects (2); second: voice (3)
    SOUND_MuteListedGroups(1);
    g_soundGroups.Update(0.0f);
    EXPECT_EQ(Applied(5).scale, 0.0f);  // below effects
    EXPECT_GT(Applied(1).scale, 0.0f);
    EXPECT_NE(g_soundGroups.Get(2)->own.flags & SOUNDGROUP_STREAM_MODE_2, 0u);
    SOUND_MuteListedGroups(0);
    SOUND_MuteListedGroups2(1);
    g_soundGroups.Update(0.0f);
    EXPECT_GT(Applied(5).scale, 0.0f);
    EXPECT_EQ(Applied(3).scale, 0.0f);
    SOUND_MuteListedGroups2(0);
    // One solo group silences every sound outside solo groups, muted or not.
    g_soundGroups.Get(4)->own.flags |= SOUNDGROUP_SOLO;
    g_soundGroups.Update(0.0f);
    EXPECT_EQ(g_soundGroups.soloCount, 1);
    EXPECT_GT(Applied(4).scale, 0.0f);
    EXPECT_EQ(Applied(1).scale, 0.0f);
    EXPECT_EQ(Applied(5).scale, 0.0f);
    SOUND_ResetGroups();
    g_soundGroups.Update(0.0f);
    EXPECT_EQ(g_soundGroups.soloCount, 0);
}

TEST(SoundGroups, TheVolumeOptionsSetTheirGroupsAndTheMusic) {
    {
        // Information that names no music group: 128, whatever is set.
        SoundInfoDesc desc;
        desc.specialGroups[SOUNDGROUP_MUSIC] = -1;
        SoundInfoScope info(desc);
        SOUND_SetMusicVolume(40);
        EXPECT_EQ(SOUND_GetMusicVolume(), 128);
    }
    auto info = std::make_unique<SoundInfoScope>();  // music 1, effects 2, voice 3
    EXPECT_EQ(MUSIC_GetMusicVolume(), 1.0f);
    SOUND_SetMusicVolume(64);
    SOUND_SetSfxVolume(32);
    SOUND_SetVoiceVolume(0);
    EXPECT_EQ(SOUND_GetMusicVolume(), 64);
    EXPECT_EQ(SOUND_GetSfxVolume(), 32);
    EXPECT_EQ(SOUND_GetVoiceVolume(), 0);
    EXPECT_EQ(g_soundGroups.Get(1)->own.scale, 0.5f);
    EXPECT_EQ(MUSIC_GetMusicVolume(), 0.5f);
    EXPECT_EQ(MUSIC_GetSfxVolume(), 0.25f);
    EXPECT_TRUE(SOUND_GroupsChanged());
    // The reset keeps the three options and resets every other group.
    g_soundGroups.Get(4)->own = SoundGroupValues{0.1f, 3.0f, SOUNDGROUP_MUTED | SOUNDGROUP_FLAG_1};
    g_soundGroups.RampScale(5, 0.0f, 10.0f);
    SOUND_ResetGroups();
    EXPECT_EQ(g_soundGroups.Get(1)->own.scale, 0.5f);
    EXPECT_EQ(g_soundGroups.Get(2)->own.scale, 0.25f);
    const SoundGroupValues own = g_soundGroups.Get(4)->own;
    EXPECT_EQ(own.scale, 1.0f);
    EXPECT_EQ(own.offset, 0.0f);
    EXPECT_EQ(own.flags, uint32_t(SOUNDGROUP_FLAG_1));
    g_soundGroups.Update(5.0f);
    EXPECT_EQ(g_soundGroups.Get(5)->own.scale, 1.0f);  // its ramp was reset
    // The shell stores the options after the shut-down has released the
    // information: they answer what they were.
    info.reset();
    EXPECT_EQ(SOUND_GetMusicVolume(), 64);
    EXPECT_EQ(SOUND_GetSfxVolume(), 32);
    EXPECT_EQ(SOUND_GetVoiceVolume(), 0);
    // New information starts the options afresh.
    SoundInfoDesc noGroups;
    noGroups.specialGroups[SOUNDGROUP_MUSIC] = -1;
    SoundInfoScope again(noGroups);
    EXPECT_EQ(SOUND_GetMusicVolume(), 128);
}

TEST(SoundGroups, RampsReachTheirTargetsAndRest) {
    SoundInfoScope info;
    struct Case {
        const char* what;
        void (*start)();
        float afterHalf, afterAll;
    };
    const Case cases[] = {
        {"to a target over a second", [] { g_soundGroups.RampScale(4, 0.2f, 1.0f); }, 0.6f, 0.2f},
        {"at once", [] { g_soundGroups.RampScale(4, 0.3f, 0.0f); }, 0.3f, 0.3f},
        {"by a difference", [] { g_soundGroups.RampScaleBy(4, -0.5f, 2.0f); }, 0.875f, 0.5f},
        {"upward", [] { g_soundGroups.RampScale(4, 3.0f, 1.0f); }, 2.0f, 3.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SOUND_ResetGroups();
        c.start();
        g_soundGroups.Update(0.5f);
        EXPECT_FLOAT_EQ(g_soundGroups.Get(4)->own.scale, c.afterHalf);
        g_soundGroups.Update(10.0f);
        EXPECT_FLOAT_EQ(g_soundGroups.Get(4)->own.scale, c.afterAll);
        EXPECT_TRUE(g_soundGroups.Get(4)->rampA->Resting());
    }
    SOUND_ResetGroups();
}

// Level code's master fade ramps the root: 40 % over 30 frames (a second)
// is 70 % half-way; everything below follows.
TEST(SoundGroups, TheMasterFadeRampsTheRoot) {
    SoundInfoScope info;
    SOUND_ResetGroups();
    SOUND_FadeMasterVolume(40, 30);
    g_soundGroups.Update(0.5f);
    EXPECT_FLOAT_EQ(g_soundGroups.Get(0)->own.scale, 0.7f);
    g_soundGroups.Update(10.0f);
    EXPECT_FLOAT_EQ(g_soundGroups.Get(0)->own.scale, 0.4f);
    EXPECT_FLOAT_EQ(g_soundGroups.Get(5)->resolved.scale, 0.4f);
    SOUND_FadeMasterVolume(100, 0);
    g_soundGroups.Update(0.0f);
    EXPECT_FLOAT_EQ(g_soundGroups.Get(0)->own.scale, 1.0f);
    SOUND_ResetGroups();
}

TEST(SoundGroups, CountsPastTheInformationAreCut) {
    SoundInfoDesc d;
    d.extraGroupCount = 1000;  // claims 1007 groups
    d.specialGroups[SOUNDGROUP_VOICE] = 500;
    d.mutes[0] = {2, 900, -4};
    SoundInfoScope info(d);
    // As many as the bytes behind the header hold (the mute lists' bytes
    // make an eighth).
    const size_t bytes = AUDIOKIT_SoundInfoBytes(d).size();
    EXPECT_EQ(g_soundGroups.count, int32_t((bytes - sizeof(SoundInfoHeader)) / sizeof(SoundGroupData)));
    EXPECT_EQ(g_soundGroups.count, 8);
    EXPECT_EQ(SOUND_GetSpecialGroup(SOUNDGROUP_VOICE), -1);
    EXPECT_EQ(SOUND_GetVoiceVolume(), 128);
    int32_t listed[8];
    EXPECT_EQ(SOUND_GetMuteList(0, listed, 8), 1);
    EXPECT_EQ(listed[0], 2);
    // Information too short for its header has no groups.
    const uint8_t shortInfo[16] = {7};
    SOUND_RegisterSoundInfo(shortInfo, sizeof shortInfo);
    EXPECT_EQ(g_soundGroups.count, 0);
    EXPECT_EQ(SOUND_GetSpecialGroup(SOUNDGROUP_MUSIC), -1);
}

class EnvironmentTest : public testing::Test {
protected:
    EnvironmentTest() {
        SOUND_ResetEnvironment();
        SNDDRV_ResetReverbPreset();
        SNDDRV_SetReverbLevel(1, 0);
        SNDDRV_SetReverbPreset(1, 0);
        SOUND_SetAnyChannel(false);  // the reverb hears the environment
    }
    ~EnvironmentTest() override {
        SOUND_SetAnyChannel(true);
        SOUND_ResetEnvironment();
    }
    struct State {
        int32_t environment, level, weight;
        bool operator==(const State&) const = default;
    };
    static State Frame(float frames = 1.0f) {
        SOUND_UpdateEnvironment(frames / 30.0f);
        State s{};
        SOUND_GetEnvironmentState(&s.environment, &s.level, &s.weight);
        return s;
    }
};

TEST_F(EnvironmentTest, ASwitchFadesOutSwitchesAndFadesIn) {
    SOUND_SetEnvironment(3, 16384);
    // The weight falls by 2560 a frame, the room switches at 0, then the
    // weight rises again while the level glides by 512 a frame.
    const State expected[] = {{0, 0, 1536}, {3, 0, 0}, {3, 512, 2560}, {3, 1024, 4096}, {3, 1536, 4096}};
    for (const State& e : expected) EXPECT_TRUE(Frame() == e) << e.environment << " " << e.level << " " << e.weight;
    for (int i = 0; i < 40; ++i) Frame();
    EXPECT_TRUE((Frame() == State{3, 16384, 4096}));
    EXPECT_EQ(SNDDRV_GetReverbPreset(), 3);
    EXPECT_FLOAT_EQ(SNDDRV_GetReverbLevel(), 0.5f);
    // To 5: the reverb follows weight x level / 4096 down, and up in the new room.
    SOUND_SetEnvironment(5, 16384);
    Frame();
    EXPECT_EQ(SNDDRV_GetReverbPreset(), 3);
    EXPECT_FLOAT_EQ(SNDDRV_GetReverbLevel(), float(16384 * 1536 >> 12) / 32768.0f);
    Frame();
    EXPECT_EQ(SNDDRV_GetReverbPreset(), 5);
    EXPECT_FLOAT_EQ(SNDDRV_GetReverbLevel(), 0.0f);
    Frame();
    EXPECT_FLOAT_EQ(SNDDRV_GetReverbLevel(), float(16384 * 2560 >> 12) / 32768.0f);
    // A long step jumps the weight back to full.
    SOUND_SetEnvironment(5, 16384);
    EXPECT_EQ(Frame(2.5f).weight, 4096);
}

TEST_F(EnvironmentTest, TargetsOverridesAndTheAnyChannelFlag) {
    int32_t environment = -1, level = -1;
    SOUND_SetEnvironment(12, 20000);  // outside 0 to 9: 0
    Frame();
    SOUND_GetEnvironment(&environment, &level);
    EXPECT_EQ(environment, 0);
    EXPECT_EQ(level, 20000);
    SOUND_SetEnvironmentOverride();
    Frame();
    SOUND_GetEnvironment(&environment, &level);
    EXPECT_EQ(level, 0);
    SOUND_ClearEnvironmentOverride();
    // Environments 7 to 9 select preset 0.
    SOUND_SetEnvironment(8, 30000);
    for (int i = 0; i < 80; ++i) Frame();
    EXPECT_EQ(SNDDRV_GetReverbPreset(), 0);
    EXPECT_GT(SNDDRV_GetReverbLevel(), 0.5f);
    // With the any-channel flag the environment's calls go to target 0,
    // which the reverb ignores.
    SOUND_SetAnyChannel(true);
    SOUND_SetEnvironment(4, 1000);
    for (int i = 0; i < 80; ++i) Frame();
    EXPECT_EQ(SNDDRV_GetReverbPreset(), 0);
}

}  // namespace
