// The music sequencer's events and meta codes, and its synthesizer's
// voices, on banks the kit writes, driven by hand on the null output.
#include <cstring>
#include <gtest/gtest.h>

#include <cmath>

#include "audio/music/music.h"
#include "audio/music/music_sequencer.h"
#include "audio/music_variables.h"
#include "tests/audio/audio_test_kit.h"
#include "tools/audio/music_writer.h"

namespace {

class MusicTest : public audiotest::SoundLayerTest {
protected:
    ~MusicTest() override {
        MUSIC_CloseState(&state);
        MUSIC_FreeBank(&bank);
        for (int32_t i = 0; i < 256; ++i) MUSIC_SetVariable(i, 0);
    }
    // One sequence (id 1) of the text with a sine instrument on program 0.
    MusicSequence* Open(const std::string& text, uint32_t tempo = 500000, uint32_t rate = 22050,
                        int32_t zoneRootKey = 255) {
        MusicBankDesc d;
        d.sequences = {{1, tempo, 96, text}};
        d.samples = {{AUDIOKIT_Tone(441.0f, 64 * 40, rate, 0.8f), rate, 69, 0, 64 * 40 - 64}};
        MusicInstrumentZone zone = AUDIOKIT_MusicZone(0, 0.5f);
        zone.rootKey = zoneRootKey;
        d.instruments = {{zone}};
        d.presets = {{0, 0, {{0, 127, 0, 127, 0, 0}}}};
        MusicFiles f = AUDIOKIT_MusicFiles(d);
        EXPECT_TRUE(MUSIC_LoadBank(&bank, f.bank, f.samples));
        state = MusicState{};
        state.bank = &bank;
        state.active = true;
        state.volume = 1.0f;
        MusicSequence* s = MUSIC_OpenSequence(&state, 1, 0);
        if (s) MUSIC_StartSequence(s);
        return s;
    }
    void Advance(float seconds, float step = 0.01f) {
        for (float t = 0.0f; t < seconds; t += step) {
            MUSIC_AdvanceState(&state, step);
            MUSIC_AdvanceVoices(step);
        }
    }
    MusicBank bank;
    MusicState state{};
};

int32_t V(int32_t n) {
    return MUSIC_GetVariable(n);
}

// Meta codes by their effect on the variables.
TEST_F(MusicTest, MetaCodes) {
    struct Case {
        const char* what;
        std::vector<std::pair<int32_t, int32_t>> before;
        std::string text;
        std::vector<std::pair<int32_t, int32_t>> after;
    };
    const Case cases[] = {
        {"57 jumps when equal",
         {{3, 2}},
         "0 meta 57 3 2 1; 0 meta 51 1 20; label 1; 0 meta 51 1 21; 0 end",
         {{20, 0}, {21, 1}}},
        {"57 goes on when not",
         {{3, 1}},
         "0 meta 57 3 2 1; 0 meta 51 1 20; label 1; 0 meta 51 1 21; 0 end",
         {{20, 1}, {21, 1}}},
        {"65 then 51 copies a variable", {{7, 42}}, "0 meta 65; 0 meta 51 7 9; 0 end", {{9, 42}, {7, 42}}},
        {"arithmetic", {{5, 10}}, "0 meta 53 3 5; 0 meta 80 2 5; 0 meta 81 13 5; 0 meta 54 1 5; 0 end", {{5, 1}}},
        {"a division by 0 changes nothing", {{5, 10}}, "0 meta 81 0 5; 0 end", {{5, 10}}},
        {"an endless loop until a jump",
         {},
         "0 meta 46 0; 10 meta 53 1 30; 0 meta 57 30 5 2; 0 meta 47; label 2; 0 meta 51 1 31; 0 end",
         {{30, 5}, {31, 1}}},
        {"a counted loop", {}, "0 meta 46 3; 10 meta 53 1 30; 0 meta 47; 0 end", {{30, 3}}},
        {"a label outside the table is ignored", {}, "0 meta 50 9; 0 meta 51 1 20; 0 end", {{20, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (int32_t i = 0; i < 256; ++i) MUSIC_SetVariable(i, 0);
        for (auto [n, v] : c.before) MUSIC_SetVariable(n, v);
        testing::internal::CaptureStderr();
        ASSERT_NE(Open(c.text), nullptr);
        Advance(1.0f);
        testing::internal::GetCapturedStderr();
        for (auto [n, v] : c.after) EXPECT_EQ(V(n), v) << "variable " << n;
        MUSIC_CloseState(&state);
        MUSIC_FreeBank(&bank);
    }
}

// Tempo changes that would be 0 ms keep the tempo; a sequence without the
// magic does not open.
TEST_F(MusicTest, TemposOfZeroAndBadSequences) {
    testing::internal::CaptureStderr();
    MusicSequence* s = Open("0 meta 5 0 0 0; 0 meta 7 0; 0 meta 5 0 3 232; 1000 end");
    ASSERT_NE(s, nullptr);
    EXPECT_FLOAT_EQ(s->tempoMs, 500.0f);
    Advance(0.05f);
    EXPECT_FLOAT_EQ(s->tempoMs, 1.0f) << "code 5 with 1000 microseconds";
    testing::internal::GetCapturedStderr();
    const uint32_t at = *reinterpret_cast<const uint32_t*>(bank.data.data() + sizeof(MusicBankHeader) + 4);
    bank.data[at] = 'X';
    EXPECT_EQ(MUSIC_OpenSequence(&state, 1, 1), nullptr);
    EXPECT_EQ(MUSIC_OpenSequence(&state, 7, 1), nullptr) << "an id not in the bank";
}

// A bank whose offsets pass its end is refused.
TEST_F(MusicTest, DamagedBanksAreRefused) {
    MusicBankDesc d;
    d.sequences = {{1, 500000, 96, "0 end"}};
    d.samples = {{AUDIOKIT_Tone(441.0f, 640, 22050, 0.8f), 22050, 69, 0, 0}};
    d.instruments = {{AUDIOKIT_MusicZone(0)}};
    d.presets = {{0, 0, {{0, 127, 0, 127, 0, 0}}}};
    const MusicFiles f = AUDIOKIT_MusicFiles(d);
    testing::internal::CaptureStderr();
    EXPECT_TRUE(MUSIC_CheckBank(f.bank.data(), uint32_t(f.bank.size()), uint32_t(f.samples.size())));
    EXPECT_FALSE(MUSIC_CheckBank(f.bank.data(), uint32_t(f.bank.size()), uint32_t(f.samples.size()) - 40));
    for (size_t word : {24u, 48u, 52u, 56u, 60u + 4u}) {
        std::vector<uint8_t> bad = f.bank;
        bad[word + 3] = 0x40;
        EXPECT_FALSE(MUSIC_CheckBank(bad.data(), uint32_t(bad.size()), uint32_t(f.samples.size()))) << word;
    }
    std::vector<uint8_t> notBank = f.bank;
    notBank[0] = 'Q';
    EXPECT_FALSE(MUSIC_CheckBank(notBank.data(), uint32_t(notBank.size()), uint32_t(f.samples.size())));
    testing::internal::GetCapturedStderr();
}

// Instruments and presets are found through offsets the bank holds: one
// moved off its word boundary names no record, and a note on that program
// starts no voice rather than reading a record out of line.
TEST_F(MusicTest, RecordsOffTheirWordBoundaryAreNone) {
    MusicBankDesc d;
    d.sequences = {{1, 500000, 96, "0 on 0 60 127; 96 end"}};
    d.samples = {{AUDIOKIT_Tone(441.0f, 640, 22050, 0.8f), 22050, 69, 0, 0}};
    d.instruments = {{AUDIOKIT_MusicZone(0)}};
    d.presets = {{0, 0, {{0, 127, 0, 127, 0, 0}}}};
    const MusicFiles f = AUDIOKIT_MusicFiles(d);
    // The offset table follows the header and the one sequence's 8-byte entry:
    // the instrument's word, then the preset's.
    const size_t table = sizeof(MusicBankHeader) + 8;
    for (size_t word : {table, table + 4}) {
        SCOPED_TRACE(word);
        MusicBank moved;
        moved.data = f.bank;
        uint32_t offset;
        memcpy(&offset, moved.data.data() + word, 4);
        ASSERT_EQ(offset % 4, 0u) << "the kit writes records on word boundaries";
        offset += 1;
        memcpy(moved.data.data() + word, &offset, 4);
        EXPECT_EQ(word == table ? static_cast<const void*>(moved.Instrument(0))
                                : static_cast<const void*>(moved.Preset(0)),
                  nullptr);
    }
}

// One note of key 81 (880 Hz from a 441 Hz sample at root 69, an octave
// down in the table's rounding) sounds at its pitch and stops once released.
TEST_F(MusicTest, ANoteSoundsAtItsKeysPitchAndStopsAfterRelease) {
    MusicSequence* s = Open("0 on 0 81 127; 96 off 0 81; 0 end");
    ASSERT_NE(s, nullptr);
    Advance(0.001f, 0.001f);  // the note on at tick 0
    int32_t channel = -1;
    for (int32_t c = 0; c < kMusicVoices; ++c)
        if (MUSIC_GetVoice(c)->flags & 0x1) channel = c;
    ASSERT_GE(channel, 0) << "a voice started";
    // Mix a quarter second while the key is held, count zero crossings.
    std::vector<int16_t> out = Render(11025);
    int crossings = 0;
    for (size_t k = 2; k < out.size(); k += 2) crossings += (out[k - 2] < 0) != (out[k] < 0);
    const float hz = float(crossings) / 2.0f / 0.25f;
    EXPECT_NEAR(hz, 882.0f, 882.0f * 0.01f);
    // Released at 0.5 s with a release of 0.5 s from full level: below
    // 50 dB a quarter second later.
    Advance(0.6f);
    EXPECT_EQ(MUSIC_GetVoice(channel)->flags, 0x1u) << "released, fading";
    Advance(0.2f);
    EXPECT_FALSE(MUSIC_GetVoice(channel)->flags & 0x1) << "below 50 dB";
}

TEST_F(MusicTest, BendsVelocityZeroAndAttenuation) {
    // A bend of 8191 at a range of 512 raises the pitch by just under two
    // semitones.
    const float base = MUSIC_Frequency(15360, 22050);
    const float bent = MUSIC_Frequency(15360 + 512 * 8191 / 8192, 22050);
    EXPECT_LT(bent / base, std::pow(2.0f, 2.0f / 12.0f));
    EXPECT_GT(bent / base, std::pow(2.0f, 1.98f / 12.0f));
    EXPECT_FLOAT_EQ(base, 22050.0f);
    EXPECT_EQ(MUSIC_Frequency(-5, 1000), MUSIC_Frequency(0, 1000)) << "clamped below";
    EXPECT_EQ(MUSIC_Frequency(40000, 1000), MUSIC_Frequency(30719, 1000)) << "clamped above";
    // Velocity: 127 adds nothing, 0 is the floor; 64 is about 6 dB down.
    EXPECT_FLOAT_EQ(MUSIC_VelocityAttenuation(127), 0.0f);
    EXPECT_FLOAT_EQ(MUSIC_VelocityAttenuation(0), 96.0f);
    EXPECT_NEAR(MUSIC_VelocityAttenuation(64), -40.0f * std::log10(64.0f / 127.0f), 1e-3f);
    // A note on of velocity 0 releases the key.
    MusicSequence* s = Open("0 on 0 60 100; 2 on 0 60 0; 0 end");
    ASSERT_NE(s, nullptr);
    Advance(0.05f, 0.005f);
    int32_t held = 0;
    for (int32_t c = 0; c < kMusicVoices; ++c) held += (MUSIC_GetVoice(c)->flags & 0x2) != 0;
    EXPECT_EQ(held, 0);
}

// Meta 35 writes the tempo's microseconds into three variables; a tempo
// past what three bytes hold (from a damaged bank) writes their largest.
TEST_F(MusicTest, ATempoPastThreeBytesIsHeldAtTheirLargest) {
    struct Case {
        uint32_t tempo;
        int32_t low, middle, high;
    };
    const Case cases[] = {{500000, 0x20, 0xA1, 0x07}, {0xFFFFFFFFu, 255, 255, 255}};
    for (const Case& c : cases) {
        MusicSequence* s = Open("0 meta 35 1 2 3; 96 end", c.tempo);
        ASSERT_NE(s, nullptr);
        Advance(0.001f, 0.001f);
        EXPECT_EQ(V(1), c.low) << c.tempo;
        EXPECT_EQ(V(2), c.middle) << c.tempo;
        EXPECT_EQ(V(3), c.high) << c.tempo;
        MUSIC_CloseState(&state);
        MUSIC_FreeBank(&bank);
    }
}

// Key 17 plays an 11025 Hz sample rooted at 69 at 11025 * 2^(-52/12), about
// 547 Hz; a full bend down of two semitones takes it to about 487 Hz, below
// what a channel plays: the channel stops and its voice leaves the sequence
// at once.
TEST_F(MusicTest, ABendBelowTheChannelsRangeEndsTheVoice) {
    MusicSequence* s = Open("0 on 0 17 127; 2 bend 0 -8192; 96 end", 500000, 11025);
    ASSERT_NE(s, nullptr);
    Advance(0.001f, 0.001f);
    ASSERT_NE(s->channels[0].voices, nullptr) << "the note sounds before the bend";
    Advance(0.05f, 0.005f);
    EXPECT_EQ(s->channels[0].voices, nullptr);
    for (int32_t c = 0; c < kMusicVoices; ++c) EXPECT_FALSE(MUSIC_GetVoice(c)->flags & 0x1) << c;
}

// With every channel busy, a voice takes the channel of the lowest priority
// and the voice that had it leaves its list.
TEST_F(MusicTest, AVoiceStealsTheLowestPriority) {
    MusicSequence* s = Open("100000 end");
    ASSERT_NE(s, nullptr);
    for (int32_t c = 0; c < kSoundChannels; ++c) {
        const int32_t ch = SNDDRV_AllocChannel(kSoundAnyChannel, c == 37 ? 10 : 200, [](int32_t) {});
        ASSERT_EQ(ch, c);
    }
    MUSIC_NoteOn(s, 0, 60, 127);
    EXPECT_TRUE(MUSIC_GetVoice(37)->flags & 0x1) << "priority 127 beats 10 only";
    EXPECT_EQ(s->channels[0].voices, MUSIC_GetVoice(37));
    // Another sound takes it back: the voice is unlinked at the next advance.
    SNDDRV_AllocChannel(kSoundAnyChannel, 255, [](int32_t) {});
    MUSIC_AdvanceVoices(0.0f);
    EXPECT_EQ(s->channels[0].voices, nullptr);
    EXPECT_FALSE(MUSIC_GetVoice(37)->flags & 0x1);
    for (int32_t c = 0; c < kSoundChannels; ++c) SNDDRV_ReleaseChannel(c);
}

// A voice's channel taken and given back before any advance saw the loss:
// the next note on that channel is the only voice in its list.
TEST_F(MusicTest, AChannelLostAndTakenAgainBeforeAnAdvanceHoldsOneVoice) {
    MusicSequence* s = Open("100000 end");
    ASSERT_NE(s, nullptr);
    for (int32_t c = 0; c < kSoundChannels; ++c)
        ASSERT_EQ(SNDDRV_AllocChannel(kSoundAnyChannel, c == 37 ? 10 : 200, [](int32_t) {}), c);
    MUSIC_NoteOn(s, 0, 60, 127);
    ASSERT_EQ(s->channels[0].voices, MUSIC_GetVoice(37));
    const int32_t other = SNDDRV_AllocChannel(kSoundAnyChannel, 255, [](int32_t) {});
    ASSERT_EQ(other, 37);
    SNDDRV_ReleaseChannel(other);
    MUSIC_NoteOn(s, 0, 62, 127);
    int32_t length = 0;
    for (const MusicVoice* v = s->channels[0].voices; v && length < 8; v = v->next) ++length;
    EXPECT_EQ(length, 1);
    EXPECT_EQ(s->channels[0].voices, MUSIC_GetVoice(37));
    MUSIC_NoteOff(s, 0, 62);  // ends: the list has no loop
    for (int32_t c = 0; c < kSoundChannels; ++c) SNDDRV_ReleaseChannel(c);
}

// A zone's root key is any 32-bit value in a bank: the key's distance from
// it sets the pitch, held within the synthesizer's range however far it is.
TEST_F(MusicTest, AZonesRootKeyFarFromTheKeyHoldsThePitchInRange) {
    const int32_t rootKeys[] = {69, 57, INT32_MIN, -1000000};
    float frequency[4] = {};
    for (int32_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(rootKeys[i]);
        MusicSequence* s = Open("0 on 0 69 127; 96 end", 500000, 22050, rootKeys[i]);
        ASSERT_NE(s, nullptr);
        Advance(0.001f, 0.001f);
        ASSERT_NE(s->channels[0].voices, nullptr);
        frequency[i] = s->channels[0].voices->frequency;
        MUSIC_CloseState(&state);
        MUSIC_FreeBank(&bank);
    }
    EXPECT_NEAR(frequency[1] / frequency[0], 2.0f, 0.01f) << "a root an octave down plays an octave up";
    const float top = MUSIC_Frequency(30719, 22050);
    EXPECT_FLOAT_EQ(frequency[2], top) << "far below: the top of the range";
    EXPECT_FLOAT_EQ(frequency[3], top);
}

}  // namespace
