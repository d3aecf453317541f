// Sound ids resolved through their records: samples of loaded banks,
// streams, and the three kinds of choice; banks loaded, shared and freed by
// the section loader; records and banks that do not hold what they claim.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "audio/driver/sound_driver.h"
#include "audio/sound_banks.h"
#include "audio/sound_ids.h"
#include "core/util/random.h"
#include "platform/host/sound_kit.h"
#include "tests/audio/audio_test_kit.h"

namespace {

using audiotest::SoundLayerTest;

// Callers pass multiples of 64, the samples in one ADPCM block, so the encoded size is whole
// blocks: 640 samples make 10 blocks.
std::vector<uint8_t> Tone(uint32_t samples) {
    return AUDIOKIT_EncodeAdpcm(AUDIOKIT_Tone(500.0f, samples, 22050, 0.4f));
}

// Gives the tests one bank and four plain samples for choices to end in. An id that reaches 501 to
// 504 has resolved fully.
class SoundRecordsTest : public SoundLayerTest {
protected:
    // Bank 5 and samples 501 to 504 of it, with the choices given.
    void LoadWith(std::vector<ResourceSection> choices) {
        // These five sections always come first in the file, so a section passed in choices has
        // its own index there plus 5.
        std::vector<ResourceSection> sections = {AUDIOKIT_BankSection(5, 22050, Tone(640))};
        for (uint32_t id = 501; id <= 504; ++id)
            sections.push_back(AUDIOKIT_RecordSection(id, AUDIOKIT_SampleRecord(5)));
        for (ResourceSection& s : choices) sections.push_back(std::move(s));
        Files().Load(sections);
    }
    // Folds failure into 0, which is unambiguous because the ids used here start at 501. The
    // default key of -1 is for records that are not keyed.
    static uint32_t Resolve(uint32_t id, int32_t key = -1) {
        SoundResolution r{};
        return SOUND_ResolveSoundId(id, &r, key) ? r.resolvedId : 0;
    }
};

TEST_F(SoundRecordsTest, ChoicesPickTheirIds) {
    // The second number of a pair is read by the record's type: a weight, a key to match, or a
    // value to compare with the selector variable.
    LoadWith({AUDIOKIT_ChoiceSection(600, SOUNDREC_WEIGHTED, {{501, 0}, {502, 5}, {503, 5}}),
              AUDIOKIT_ChoiceSection(601, SOUNDREC_WEIGHTED, {{504, 0}}),
              AUDIOKIT_ChoiceSection(602, SOUNDREC_WEIGHTED, {{501, 0}, {502, 0}}),
              AUDIOKIT_ChoiceSection(610, SOUNDREC_KEYED, {{501, 0}, {502, 7}, {503, 0}, {504, 7}}),
              AUDIOKIT_ChoiceSection(611, SOUNDREC_KEYED, {{501, 3}}),
              AUDIOKIT_ChoiceSection(620, SOUNDREC_VARIABLE, {{501, -1}, {502, 4}, {503, -1}}),
              AUDIOKIT_ChoiceSection(621, SOUNDREC_VARIABLE, {{501, 2}})});
    struct Case {
        const char* what;
        uint32_t id;
        int32_t key, variable;
        uint32_t expected;
    };
    const Case cases[] = {
        {"one pair: no draw, even at weight 0", 601, -1, 0, 504},
        {"all weights 0 fail", 602, -1, 0, 0},
        {"an equal key wins", 610, 7, 0, 502},
        {"no equal key: the last key 0", 610, 5, 0, 503},
        {"key 0 matches the first key-0 pair", 610, 0, 0, 501},
        {"no equal key and no key 0 fails", 611, 4, 0, 0},
        {"an equal value wins", 620, -1, 4, 502},
        {"no equal value: the last -1", 620, -1, 9, 503},
        {"a value of -1 takes the first -1 pair", 620, -1, -1, 501},
        {"no equal value and no -1 fails", 621, -1, 3, 0},
        {"an id without a record fails", 699, -1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Set for each case, also those that do not read it, so no case depends on the value left
        // by the one before.
        SOUND_SetSelectorVariable(0, c.variable);
        EXPECT_EQ(Resolve(c.id, c.key), c.expected);
    }
    SOUND_SetSelectorVariable(0, 0);
    // Weights 0, 5, 5: never the first, each of the others about half the
    // time; a draw r picks the first pair whose running sum passes r.
    g_randSeed = 1;
    int counts[3] = {};
    for (int i = 0; i < 400; ++i) {
        // Looks ahead at the draw: the seed is saved, one number taken modulo the total weight of
        // 10, and the seed put back. Resolve then has to make exactly that one draw, or the
        // prediction fails.
        const uint32_t seed = g_randSeed;
        const int32_t r = RAND_Next() % 10;
        g_randSeed = seed;
        const uint32_t id = Resolve(600);
        // The running sums are 0, 5 and 10. A draw of 4 is first passed by the 5 and gives 502; a
        // draw of 5 needs the 10 and gives 503. No draw lies below the first sum of 0, so 501
        // cannot come up.
        ASSERT_EQ(id, r < 5 ? 502u : 503u) << r;
        ++counts[id - 501];
    }
    EXPECT_EQ(counts[0], 0);
    // With the seed fixed at 1 the counts are the same on every run, so these bounds cannot fail
    // by chance.
    EXPECT_GT(counts[1], 150);
    EXPECT_GT(counts[2], 150);
}

TEST_F(SoundRecordsTest, ResolutionNeedsALoadedBankAndEndsInSixteenSteps) {
    SoundRecord noBank = AUDIOKIT_SampleRecord(0);
    SoundRecord unloaded = AUDIOKIT_SampleRecord(6);
    std::vector<ResourceSection> chain;
    // 700 -> 701 -> ... -> 714 -> 501: 16 choices before the sample.
    for (uint32_t id = 700; id < 715; ++id)
        chain.push_back(AUDIOKIT_ChoiceSection(id, SOUNDREC_WEIGHTED, {{id + 1, 1}}));
    // The last link. Starting from 700 passes the 16 choices 700 to 715, starting from 701 only
    // 15, which puts the limit between the two.
    chain.push_back(AUDIOKIT_ChoiceSection(715, SOUNDREC_WEIGHTED, {{501, 1}}));
    // 720 and 721 choose each other.
    chain.push_back(AUDIOKIT_ChoiceSection(720, SOUNDREC_WEIGHTED, {{721, 1}}));
    chain.push_back(AUDIOKIT_ChoiceSection(721, SOUNDREC_WEIGHTED, {{720, 1}}));
    chain.push_back(AUDIOKIT_RecordSection(730, noBank));
    chain.push_back(AUDIOKIT_RecordSection(731, unloaded));
    // Before this push the vector's size is the index this section will get, and with the five
    // that LoadWith puts in front it is the section's place in the file.
    chain.push_back(AUDIOKIT_StreamRecordSection(732, AUDIOKIT_SampleRecord(0), "waves", 5 + uint16_t(chain.size())));
    LoadWith(std::move(chain));
    EXPECT_EQ(Resolve(715), 501u);
    EXPECT_EQ(Resolve(701), 501u);  // 15 choices
    testing::internal::CaptureStderr();
    EXPECT_EQ(Resolve(700), 0u);  // 16 choices: one too many
    EXPECT_EQ(Resolve(720), 0u);  // a circle
    const std::string said = testing::internal::GetCapturedStderr();
    // The message names the id that was asked for, not the link at which the search gave up.
    EXPECT_NE(said.find("sound 700: its choices run on"), std::string::npos);
    EXPECT_NE(said.find("sound 720: its choices run on"), std::string::npos);
    EXPECT_EQ(Resolve(730), 0u);
    EXPECT_EQ(Resolve(731), 0u);
    SoundResolution stream{};
    // This record names bank 0 just as 730 does, yet it resolves: a stream needs no bank, and its
    // entry stays null.
    ASSERT_TRUE(SOUND_ResolveSoundId(732, &stream, -1));
    EXPECT_EQ(stream.bankEntry, nullptr);
    EXPECT_STREQ(stream.record->name.Get(), "waves");
}

TEST_F(SoundRecordsTest, RecordsThatDoNotHoldTheirFieldsAreRefused) {
    ResourceSection shortRecord = AUDIOKIT_RecordSection(800, AUDIOKIT_SampleRecord(5));
    shortRecord.data.resize(40);
    ResourceSection longChoice = AUDIOKIT_ChoiceSection(801, SOUNDREC_KEYED, {{501, 0}});
    // The section still holds a single pair. The count has to be checked against the section's
    // size before any pair is read.
    longChoice.PutWord(4, 1000);  // claims 1000 pairs
    ResourceSection otherType = AUDIOKIT_ChoiceSection(802, SoundRecordType(9), {{501, 0}});
    ResourceSection tiny;
    tiny.type = SECTIONTYPE_DTPDATA;
    tiny.id = 803;
    // One byte, too little even for the field that tells a choice from a sample.
    tiny.data = {0};
    LoadWith({shortRecord, longChoice, otherType, tiny});
    testing::internal::CaptureStderr();
    for (uint32_t id : {800u, 801u, 802u, 803u}) {
        EXPECT_EQ(Resolve(id), 0u) << id;
        // Playing must refuse the same ids, with 0 as the handle, and not get past a failed
        // resolution.
        EXPECT_EQ(SOUND_Play(int32_t(id)), 0) << id;
    }
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("sound 800: a record of"), std::string::npos);
    EXPECT_NE(said.find("sound 801: a choice of 1000 pairs"), std::string::npos);
}

TEST_F(SoundRecordsTest, BanksAreSharedAndFreedWithTheirLastFile) {
    // 12 + 72 bytes: two blocks, 128 samples (8 bytes of a third dropped).
    std::vector<uint8_t> adpcm = Tone(128);
    adpcm.resize(72 + 8, 0x33);
    const ResourceSection bank = AUDIOKIT_BankSection(9, 44100, adpcm, 0, 0);
    const size_t first = Files().Load({bank});
    // Taken once and used to the end: the entry stays in place while its sample and count change
    // with the files.
    const SoundBankEntry* e = SOUND_GetBankEntry(9);
    ASSERT_NE(e->sample, nullptr);
    const DriverSample* sample = e->sample;
    EXPECT_EQ(e->sampleRate, 44100u);
    EXPECT_EQ(sample->pcmBytes, 256u);
    EXPECT_EQ(e->referenceCount, 1);
    const size_t second = Files().Load({bank});
    EXPECT_EQ(e->referenceCount, 2);
    // The second file only raises the count. The sample is not built again, so a pointer to it
    // stays good.
    EXPECT_EQ(e->sample, sample);
    Files().Unload(first);
    EXPECT_EQ(e->referenceCount, 1);
    // The file that brought the sample in is gone, but the other one still holds the bank; the
    // sample is freed only when the count reaches 0.
    EXPECT_EQ(e->sample, sample);
    Files().Unload(second);
    EXPECT_EQ(e->referenceCount, 0);
    EXPECT_EQ(e->sample, nullptr);
}

TEST_F(SoundRecordsTest, BadBankSectionsAreRefusedAndBadLoopsPlayOnce) {
    ResourceSection small;
    small.type = SECTIONTYPE_SOUNDBANK;
    small.id = 10;
    // One byte less than the 12 that precede the ADPCM data in a bank section.
    small.data.resize(11);
    // The limit itself is the first id outside the table.
    ResourceSection far = AUDIOKIT_BankSection(kSoundBankLimit, 22050, Tone(64));
    ResourceSection loop = AUDIOKIT_BankSection(11, 22050, Tone(128), 0, 129);
    testing::internal::CaptureStderr();
    // All three share one file, so this also shows that a refused section does not keep the one
    // after it from loading.
    Files().Load({small, far, loop});
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("sound bank 10 of 11 bytes is refused"), std::string::npos);
    EXPECT_NE(said.find("its id lies outside the bank table"), std::string::npos);
    EXPECT_NE(said.find("loops from 0 to 129; it plays once"), std::string::npos);
    EXPECT_EQ(SOUND_GetBankEntry(10)->referenceCount, 0);
    // One sample past the 128 costs the bank only its loop, not its sample.
    EXPECT_EQ(SNDDRV_IsSampleLooped(SOUND_GetBankEntry(11)->sample), 0);
}

TEST_F(SoundRecordsTest, ABankLargerThanTheReadersBufferLoads) {
    // Three seconds at 44100 Hz: 1.9 MB of ADPCM arriving in many reads.
    std::vector<uint8_t> adpcm(36 * 2100 * 30);
    // The content does not matter, only the length is checked.
    for (size_t k = 0; k < adpcm.size(); ++k) adpcm[k] = uint8_t(k * 7);
    Files().Load({AUDIOKIT_BankSection(12, 44100, adpcm, 64, 128)});
    const SoundBankEntry* e = SOUND_GetBankEntry(12);
    ASSERT_NE(e->sample, nullptr);
    // 63000 blocks of 36 bytes become 128 bytes each, 8064000 in all. A read that was lost or cut
    // short would leave fewer.
    EXPECT_EQ(e->sample->pcmBytes, uint32_t(adpcm.size() / 36 * 128));
    EXPECT_EQ(SNDDRV_IsSampleLooped(e->sample), 1);
}

}  // namespace
