// The enemy voice on the real sound layer: one enemy speaks at a time, by
// chance, never while muted, and a dying speaker falls silent.
#include <cstring>
#include <memory>
#include <vector>

#include "ai/enemy/enemy_vocals.h"
#include "ai/states/state_registry.h"
#include "ai/states/services/voice_death.h"
#include "audio/driver/adpcm.h"
#include "audio/driver/sound_driver.h"
#include "audio/playing_sounds.h"
#include "camera/camera.h"
#include "tests/ai/enemy/enemy_test_kit.h"
#include "tests/audio/audio_test_kit.h"
#include "world/game_tracker.h"

namespace {

constexpr uint32_t kBank = 40;
constexpr int32_t kSoundA = 2101, kSoundB = 2102, kExcluded = 2103;

class EnemyVoiceTest : public enemytest::EnemyFixture {
protected:
    EnemyVoiceTest() {
        AI_ResetClocks();
        SOUND_Init();
        info = std::make_unique<audiotest::SoundInfoScope>();
        files = std::make_unique<audiotest::SoundFiles>();
        g_camera = Camera{};
        g_camera.worldToView = MATH_IdentityMatrix;
        // Short one-shot sounds: a voice ends by itself.
        std::vector<ResourceSection> sections = {
            AUDIOKIT_BankSection(kBank, 22050, AUDIOKIT_EncodeAdpcm(AUDIOKIT_Tone(300.0f, 640, 22050, 0.5f)))};
        for (int32_t id : {kSoundA, kSoundB, kExcluded})
            sections.push_back(AUDIOKIT_RecordSection(uint32_t(id), AUDIOKIT_SampleRecord(kBank)));
        files->Load(sections);
        g_gameTracker.gameFlags = 0;
        ENEMY_StopVoice();
        chances = VocalVariantData{};
        std::memset(sounds, 0, sizeof sounds);
        const int32_t getUp[2] = {kSoundA, kSoundB};
        std::memcpy(sounds + kVoicePairGetUp, getUp, sizeof getUp);
        const int32_t excluded = kExcluded;
        std::memcpy(sounds + kVoiceExcludedSound, &excluded, sizeof excluded);
    }
    ~EnemyVoiceTest() override {
        ENEMY_StopVoice();
        g_gameTracker.gameFlags = 0;
        files.reset();
        info.reset();
        SOUND_Shutdown();
    }
    Instance* Speaker() {
        Instance* e = Enemy();
        e->position = Vector(0.0f, 0.0f, 0.0f, 1.0f);
        Record(e)->vocal.data = &chances;
        Record(e)->vocal.entry = sounds;
        return e;
    }

    std::unique_ptr<audiotest::SoundInfoScope> info;
    std::unique_ptr<audiotest::SoundFiles> files;
    VocalVariantData chances;
    alignas(4) uint8_t sounds[kVocalEntrySize];
};

TEST_F(EnemyVoiceTest, OneEnemySpeaksAtATime) {
    Instance* a = Speaker();
    Instance* b = Speaker();
    ENEMY_PlayGetUpVoice(a);
    ENEMY_PlayGetUpVoice(b);
    ASSERT_NE(g_enemyVoice.handle, -1);
    EXPECT_TRUE(SOUND_IsPlaying(g_enemyVoice.handle));
    EXPECT_EQ(INSTANCE_RefGet(&g_enemyVoice.speaker), a) << "the second stays silent";
    ENEMY_UpdateVoice();
    ENEMY_PlayGetUpVoice(b);
    EXPECT_EQ(INSTANCE_RefGet(&g_enemyVoice.speaker), a) << "the next frame too, while it plays";
    // The voice ends: the next frame frees the voice for the other.
    for (int32_t tick = 0; tick < 100 && SOUND_IsPlaying(g_enemyVoice.handle); ++tick) SNDDRV_Update(2.0f);
    ASSERT_FALSE(SOUND_IsPlaying(g_enemyVoice.handle));
    ENEMY_UpdateVoice();
    EXPECT_EQ(g_enemyVoice.handle, -1);
    ENEMY_PlayGetUpVoice(b);
    EXPECT_EQ(INSTANCE_RefGet(&g_enemyVoice.speaker), b);
    // With a cut the playing voice gives way.
    ENEMY_PlayVoice(a, kSoundB, true);
    EXPECT_EQ(INSTANCE_RefGet(&g_enemyVoice.speaker), a);
}

// A chance of 0 or less always speaks; above it a draw out of 10000 must
// fall below it. The mute flag silences all.
TEST_F(EnemyVoiceTest, ChancesDrawOutOf10000AndTheMuteBitSilences) {
    Instance* a = Speaker();
    struct Case {
        int16_t chance;
        uint32_t flags;
        uint32_t seed;
    };
    const Case cases[] = {{0, 0, 1}, {-5, 0, 2}, {10000, 0, 3}, {1, 0, 4}, {5000, 0, 5}, {5000, 0, 6},
                          {0, kGameFlagEnemyVoiceMute, 7}};
    for (const Case& c : cases) {
        ENEMY_StopVoice();
        chances.getUpChance = c.chance;
        g_gameTracker.gameFlags = c.flags;
        g_randSeed = c.seed;
        enemytest::RandModel model{c.seed};
        bool speaks = !(c.flags & kGameFlagEnemyVoiceMute);
        if (speaks && c.chance > 0) speaks = model.Next() % 10000 < c.chance;
        ENEMY_PlayGetUpVoice(a);
        EXPECT_EQ(g_enemyVoice.handle != -1, speaks) << c.chance << " " << c.seed;
    }
}

// The second sound unless the enemy sees an engaged friend; the excluded
// sound never plays.
TEST_F(EnemyVoiceTest, TheExcludedSoundIsNeverSaid) {
    Instance* a = Speaker();
    const int32_t pair[2] = {kSoundA, kExcluded};
    ENEMY_PlayVoiceChance(a, 0, pair);
    EXPECT_EQ(g_enemyVoice.handle, -1);
    const int32_t plain[2] = {kExcluded, kSoundB};
    ENEMY_PlayVoiceChance(a, 0, plain);
    ASSERT_NE(g_enemyVoice.handle, -1);
    EXPECT_EQ(g_enemyVoice.handle & 0xFFFF, kSoundB);
}

// A speaker that begins dying, or is gone, is silenced.
TEST_F(EnemyVoiceTest, ADyingOrVanishedSpeakerFallsSilent) {
    Instance* a = Speaker();
    Instance* b = Speaker();
    ENEMY_PlayGetUpVoice(a);
    const int32_t handle = g_enemyVoice.handle;
    ENEMY_BeginDeath(b);
    EXPECT_TRUE(SOUND_IsPlaying(handle)) << "another's death leaves it";
    ENEMY_BeginDeath(a);
    EXPECT_EQ(g_enemyVoice.handle, -1);

    ENEMY_PlayGetUpVoice(b);
    ASSERT_NE(g_enemyVoice.handle, -1);
    b->serial += 1;  // the record now holds another instance
    ENEMY_UpdateVoice();
    EXPECT_EQ(g_enemyVoice.handle, -1);
}

// A dying enemy's own line is cut for its death cry; another enemy's voice
// keeps a dying one quiet.
TEST_F(EnemyVoiceTest, TheDeathCryCutsTheDyingEnemysOwnLine) {
    const int32_t death[2] = {kSoundA, kSoundA};
    std::memcpy(sounds + kVoicePairDeath, death, sizeof death);
    Instance* a = Speaker();
    Instance* b = Speaker();
    ENEMY_PlayGetUpVoice(a);
    const int32_t line = g_enemyVoice.handle;
    ASSERT_NE(line, -1);
    testing::internal::CaptureStderr();
    STATE_GetRow(kStateRowDieDirectional)->Enter(b, 0, nullptr, nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr().find("speaks"), std::string::npos);
    EXPECT_EQ(g_enemyVoice.handle, line);

    testing::internal::CaptureStderr();
    STATE_GetRow(kStateRowDieDirectional)->Enter(a, 0, nullptr, nullptr);
    const std::string said = testing::internal::GetCapturedStderr();
    // Its own line still played: the cry could only come once it was cut.
    EXPECT_NE(said.find("speaks sound " + std::to_string(kSoundA)), std::string::npos) << said;
    EXPECT_EQ(INSTANCE_RefGet(&g_enemyVoice.speaker), a);
}

}  // namespace
