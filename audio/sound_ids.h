#pragma once
#include <cstdint>

#include "audio/sound_records.h"

struct SoundBankEntry;

// Sound ids: a record found by id, choices followed to a playable record.

// What an id resolves to.
struct SoundResolution {
    uint32_t resolvedId;
    SoundRecord* record;
    SoundBankEntry* bankEntry;  // null for a stream
    uint8_t variantFlag;        // 1 when a key chose the id among variants
};

// A choice followed this many times without reaching a sample or a stream
// fails with a warning: the data chains in a circle.
constexpr int32_t kSoundChoiceSteps = 16;

// 1 and out filled, or 0 when the id names nothing playable: no record, an
// unloaded bank, an empty choice, a record too short for its type.
int32_t SOUND_ResolveSoundId(uint32_t id, SoundResolution* out, int32_t key);
// A choice's id, or 0.
uint32_t SOUND_PickWeighted(const SoundChoiceHead* choice);
uint32_t SOUND_PickByKey(const SoundChoiceHead* choice, int32_t key);
uint32_t SOUND_PickByVariable(const SoundChoiceHead* choice, int32_t value);
// Whether a record with the id is loaded.
bool SOUND_IdExists(uint32_t id);
// The sample or stream record of the id when it holds all its fields, else
// null. The guard for every record read by id.
SoundRecord* SOUND_GetPlayRecord(uint32_t id);
// A choice record whose pairs all lie in its data, else null.
const SoundChoiceHead* SOUND_GetChoiceRecord(uint32_t id);

// Sound selector variables; indices outside 0 to 7 are ignored (read 0).
constexpr int32_t kSoundSelectorVariables = 8;
void SOUND_SetSelectorVariable(int32_t index, int32_t value);
int32_t SOUND_GetSelectorVariable(int32_t index);

// The curve tables, in seconds, built by SOUND_BuildCurves.
struct SoundCurves {
    float attack[128];
    float curveB[128];
    float sustainFade[128];
    float curveD[128];
    float decay[16];
    float release[32];
    float curveG[32];
};
extern SoundCurves g_soundCurves;
// Builds the curves and the semitone tables, sets the play serial to 12345
// and frees every sound instance slot.
void SOUND_BuildCurves();
// The tables alone (sounds played before the layer starts need them).
void SOUND_BuildCurveTables();
// 2^(semitones / 12) in steps of 1/256 semitone, from -60 to just under 60.
float SOUND_SemitonesToRatio(float semitones);
