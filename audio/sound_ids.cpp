/*
 * Follows a sound id to something playable and builds the tables that turn record values into
 * times and pitch ratios. SOUND_ResolveSoundId tries the id as a sample or stream record, and
 * failing that as a choice, whose picked id goes round the loop again. Both record getters check
 * the data's size before the fields are used, so the pickers can walk the pairs without checks of
 * their own. The selector variable at index 0 steers the choices made by variable.
 */
#include "audio/sound_ids.h"

#include <cmath>
#include <cstdio>

#include "audio/playing_sounds.h"
#include "audio/sound_banks.h"
#include "core/resources/dtp_data.h"
#include "core/util/random.h"
#include "platform/host/host.h"

SoundCurves g_soundCurves;

namespace {

constexpr int32_t kSemitoneSteps = 256;
constexpr int32_t kCoarseEntries = 120;
constexpr int32_t kRatioCentre = 60 * kSemitoneSteps;
constexpr int32_t kRatioLast = kCoarseEntries * kSemitoneSteps - 1;

float g_coarse[kCoarseEntries];
float g_fine[kSemitoneSteps];
int32_t g_selectorVariables[kSoundSelectorVariables];

void Fill(float* table, int32_t count, double base, double growth) {
    // Each entry is worked out from the base in double precision, so rounding does not build up
    // along the table. With base 0.0000903 and growth 1.19, entry 0 is 0.0000903 and entry 1 is
    // 0.000107457.
    for (int32_t k = 0; k < count; ++k) table[k] = float(base * std::pow(growth, double(k)));
}

uint32_t RecordBytes(uint32_t id) {
    return SECTION_GetDTPDataSize(id);
}

// Splits a pitch into whole semitones and 1/256 parts, so 120 + 256 entries cover 30720 steps.
// Coarse entry 60 is ratio 1, entry 72 is 2 and entry 48 is 0.5.
void BuildRatioTables() {
    for (int32_t k = 0; k < kCoarseEntries; ++k) g_coarse[k] = float(std::exp2(double(k - 60) / 12.0));
    for (int32_t k = 0; k < kSemitoneSteps; ++k) g_fine[k] = float(std::exp2(double(k) / (12.0 * kSemitoneSteps)));
}

void Warn(const char* format, uint32_t id, uint32_t value) {
    char text[160];
    snprintf(text, sizeof text, format, id, value);
    HOST_DebugOutput(text);
}

}  // namespace

SoundRecord* SOUND_GetPlayRecord(uint32_t id) {
    void* data = SECTION_GetDTPData(id);
    if (!data) return nullptr;
    SoundRecord* record = static_cast<SoundRecord*>(data);
    const uint32_t bytes = RecordBytes(id);
    // The size test comes first so that the type is read only when it is there. A choice record
    // ends here without a warning, because the resolver tries this getter before the one for
    // choices.
    if (bytes < sizeof(int32_t) || (record->type != SOUNDREC_SAMPLE && record->type != SOUNDREC_STREAM)) return nullptr;
    if (bytes < kSoundRecordBytes) {
        Warn("WARNING: sound %u: a record of %u bytes is too short for its type\n", id, bytes);
        return nullptr;
    }
    return record;
}

const SoundChoiceHead* SOUND_GetChoiceRecord(uint32_t id) {
    const void* data = SECTION_GetDTPData(id);
    if (!data) return nullptr;
    const SoundChoiceHead* choice = static_cast<const SoundChoiceHead*>(data);
    const uint32_t bytes = RecordBytes(id);
    if (bytes < sizeof(SoundChoiceHead) || choice->type < SOUNDREC_WEIGHTED || choice->type > SOUNDREC_VARIABLE)
        return nullptr;
    // Dividing the room avoids the overflow that multiplying a huge count could cause, and the
    // size test above keeps the subtraction from wrapping. The weighted pair's size stands for all
    // three kinds, so the other pair types must not be larger.
    if (choice->count > (bytes - sizeof(SoundChoiceHead)) / sizeof(SoundWeightedPair)) {
        Warn("WARNING: sound %u: a choice of %u pairs does not fit its record\n", id, choice->count);
        return nullptr;
    }
    return choice;
}

bool SOUND_IdExists(uint32_t id) {
    return SECTION_GetDTPData(id) != nullptr;
}

uint32_t SOUND_PickWeighted(const SoundChoiceHead* choice) {
    const SoundWeightedPair* pairs = reinterpret_cast<const SoundWeightedPair*>(choice + 1);
    if (choice->count == 0) return 0;
    // A lone pair is taken even with weight 0, and no random number is drawn for it.
    if (choice->count == 1) return pairs[0].id;
    uint64_t sum = 0;
    for (uint32_t k = 0; k < choice->count; ++k) sum += pairs[k].weight;
    if (sum == 0) return 0;
    // r runs from 0 to sum - 1. With weights 1 and 3 the sum is 4: r = 0 picks the first pair, 1
    // to 3 the second. A pair of weight 0 does not raise the running sum, so it is not picked
    // here.
    const uint64_t r = uint64_t(RAND_Next()) % sum;
    uint64_t cumulative = 0;
    for (uint32_t k = 0; k < choice->count; ++k) {
        cumulative += pairs[k].weight;
        if (cumulative > r) return pairs[k].id;
    }
    return 0;
}

uint32_t SOUND_PickByKey(const SoundChoiceHead* choice, int32_t key) {
    const SoundKeyedPair* pairs = reinterpret_cast<const SoundKeyedPair*>(choice + 1);
    const SoundKeyedPair* fallback = nullptr;
    for (uint32_t k = 0; k < choice->count; ++k) {
        if (int32_t(pairs[k].key) == key) return pairs[k].id;
        // Key 0 marks the default. The search goes on after it, so an exact match further down
        // still wins; of several defaults the last one counts.
        if (pairs[k].key == 0) fallback = &pairs[k];
    }
    return fallback ? fallback->id : 0;
}

uint32_t SOUND_PickByVariable(const SoundChoiceHead* choice, int32_t value) {
    const SoundVariablePair* pairs = reinterpret_cast<const SoundVariablePair*>(choice + 1);
    const SoundVariablePair* fallback = nullptr;
    for (uint32_t k = 0; k < choice->count; ++k) {
        if (pairs[k].value == value) return pairs[k].id;
        // Here -1 marks the default, so 0 is an ordinary value to match.
        if (pairs[k].value == -1) fallback = &pairs[k];
    }
    return fallback ? fallback->id : 0;
}

int32_t SOUND_ResolveSoundId(uint32_t id, SoundResolution* out, int32_t key) {
    uint8_t variantFlag = 0;
    const uint32_t asked = id;
    for (int32_t step = 0; step < kSoundChoiceSteps; ++step) {
        if (SoundRecord* record = SOUND_GetPlayRecord(id)) {
            if (record->type == SOUNDREC_STREAM) {
                *out = SoundResolution{id, record, nullptr, variantFlag};
                return 1;
            }
            SoundBankEntry* bank = record->bank != 0 ? SOUND_GetBankEntry(record->bank) : nullptr;
            // A sample whose bank is not loaded ends the search; the choice that led here is not
            // asked for another id. On failure out is left untouched.
            if (!bank || bank->referenceCount == 0) return 0;
            *out = SoundResolution{id, record, bank, variantFlag};
            return 1;
        }
        const SoundChoiceHead* choice = SOUND_GetChoiceRecord(id);
        if (!choice) return 0;
        switch (choice->type) {
            case SOUNDREC_WEIGHTED:
                id = SOUND_PickWeighted(choice);
                break;
            case SOUNDREC_KEYED:
                id = SOUND_PickByKey(choice, key);
                // Stays set through later steps: a keyed choice leading to a weighted one and then
                // a sample still reports 1.
                variantFlag = 1;
                break;
            // SOUND_GetChoiceRecord lets through the types from weighted to variable, so what is
            // left here is a choice by variable.
            default:
                id = SOUND_PickByVariable(choice, g_selectorVariables[0]);
                break;
        }
        if (id == 0) return 0;
    }
    Warn("WARNING: sound %u: its choices run on for more than %u steps; it is not played\n", asked,
         uint32_t(kSoundChoiceSteps));
    return 0;
}

void SOUND_SetSelectorVariable(int32_t index, int32_t value) {
    if (index >= 0 && index < kSoundSelectorVariables) g_selectorVariables[index] = value;
}

int32_t SOUND_GetSelectorVariable(int32_t index) {
    return index >= 0 && index < kSoundSelectorVariables ? g_selectorVariables[index] : 0;
}

void SOUND_BuildCurveTables() {
    SoundCurves& c = g_soundCurves;
    Fill(c.attack, 128, 0.0000903, 1.19);
    Fill(c.curveB, 128, 0.00005, 1.19);
    Fill(c.sustainFade, 128, 0.000281, 1.17);
    Fill(c.curveD, 128, 0.0000363, 1.18);
    Fill(c.decay, 16, 0.000142, 1.95);
    Fill(c.release, 32, 0.00027, 1.86);
    Fill(c.curveG, 32, 0.000021, 2.01);
    BuildRatioTables();
}

void SOUND_BuildCurves() {
    SOUND_BuildCurveTables();
    SOUND_ResetInstanceSlots();
}

float SOUND_SemitonesToRatio(float semitones) {
    const float at = float(kRatioCentre) + float(kSemitoneSteps) * semitones;
    // Clamped as a float first: the conversion is defined for every input.
    const int32_t index = !(at > 0.0f) ? 0 : at >= float(kRatioLast) ? kRatioLast : int32_t(at);
    // Entry 60 is 1 once the tables are built, so 0 means they are not; this lets the function run
    // before SOUND_BuildCurves.
    if (g_coarse[60] == 0.0f) BuildRatioTables();
    // The high bits pick the semitone and the low 8 the fraction. For 12 semitones the index is
    // 15360 + 3072 = 18432, which is coarse entry 72 and fine entry 0, ratio 2.
    return g_fine[index & (kSemitoneSteps - 1)] * g_coarse[index >> 8];
}
