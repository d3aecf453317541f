#pragma once
#include <cstdint>

#include "core/math/vector.h"

struct Instance;
struct InstanceSoundDefs;
struct StreamCandidate;

// The sounds an instance or a sound marker plays from its definitions: one
// 4-byte entry per definition of lists A (loop sounds), B (triggered sounds)
// and C (padshock effects), taken in runs from one shared pool, serviced
// every frame at the owner's position.

constexpr int32_t kSoundInstancePool = 1324;
constexpr int32_t kInstanceSoundDataCount = 512;
constexpr int32_t kInstanceSoundRecords = 64;

enum SoundEntryState : uint8_t {
    SOUNDENTRY_IDLE = 1,
    SOUNDENTRY_ARMED = 2,  // list B: about to wait; lists A and C: playing or about to
    SOUNDENTRY_WAITING = 3,
    SOUNDENTRY_PLAYING = 4,
    SOUNDENTRY_STOPPED_WAITING = 5,
};
constexpr uint8_t kSoundEntryStateMask = 0x0F;
constexpr uint8_t kSoundEntryRandomise = 0x10;
constexpr uint8_t kSoundEntryInUse = 0x80;
constexpr uint8_t kNoSoundRecord = 255;

struct SoundInstance {
    uint8_t record;  // of the playing-record table, kNoSoundRecord when none
    uint8_t state;
    uint16_t timer;  // frames
};
static_assert(sizeof(SoundInstance) == 4);

// The playing record of an entry: the sound (or effect) handle, the volume
// and its ramp in whole steps with the remainder spread over the frames, the
// pitch and its ramp.
struct InstanceSoundRecord {
    uint8_t inUse;
    int32_t handle;
    int16_t volume;
    int16_t volumeStepsLeft;
    int16_t volumeStep;
    int16_t sign;
    int16_t remainder;
    int16_t accumulator;
    float pitch;
    float pitchStep;
    int32_t pitchStepsLeft;
};

enum SoundList : int32_t { SOUNDLIST_LOOP = 0, SOUNDLIST_TRIGGERED = 1, SOUNDLIST_PADSHOCK = 2, SOUNDLIST_COUNT = 3 };

struct InstanceSoundData {
    const InstanceSoundDefs* defs;  // null: the record is free
    SoundInstance* entries[SOUNDLIST_COUNT];
    // The counts the runs were taken for: later writes to the definitions
    // cannot take an entry past its run.
    int32_t counts[SOUNDLIST_COUNT];
};

// A free record with the three runs (list B entries start armed unless
// their flag says idle); null for definitions without entries. A full table
// or a pool without a long enough free run is a fatal error.
InstanceSoundData* SOUND_AllocInstanceData(const InstanceSoundDefs* defs);
// Returns its entries to the pool and the record to the table; null is
// ignored.
void SOUND_FreeInstanceData(InstanceSoundData* data);
// Stops the sounds of lists B and A (their entries keep their states: an
// armed entry plays again at its next update); null is ignored.
void SOUND_StopInstanceSounds(InstanceSoundData* data);
// The frame's service at the owner's position (not in the front end):
// active is the owner's report for flag 0x80; instance null for a marker.
void SOUND_UpdateInstanceSounds(InstanceSoundData* data, const Vector& position, int32_t active, Instance* instance);
// Whether the pointer is a record of the table in use: the guard for sound
// data handed in by level code.
bool SOUND_IsInstanceData(const void* data);
// Whether live sound data was made from these definitions.
bool SOUND_DefinitionsInUse(const void* defs);

// Entry n of a list: idle to armed, or its sound stopped and back to idle.
// An n outside the list is ignored.
void SOUND_StartInstanceSound(InstanceSoundData* data, int32_t n);
void SOUND_StopInstanceSound(InstanceSoundData* data, int32_t n);
void SOUND_ArmTriggeredSound(InstanceSoundData* data, int32_t n);
void SOUND_StopTriggeredSound(InstanceSoundData* data, int32_t n);
void SOUND_ArmPadshock(InstanceSoundData* data, int32_t n);
void SOUND_StopPadshock(InstanceSoundData* data, int32_t n);
// Rows of level code: below 0x10000 list A, 0x10000 + n list B entry n.
void SOUND_StartInstanceSoundRow(InstanceSoundData* data, int32_t row);
void SOUND_StopInstanceSoundRow(InstanceSoundData* data, int32_t row);

// Level code's ramps of a playing entry (a row as above; the padshock twins
// take list C's n): pitch in hundredths of a semitone, volume as a change
// kept within 0 to 128, over |frames| frames (0: at once).
void SetInstanceSoundPitch(InstanceSoundData* data, int32_t row, int32_t pitch, int32_t frames);
void SetInstanceSoundVolume(InstanceSoundData* data, int32_t row, int32_t volume, int32_t frames);
void SetInstancePadshockPitch(InstanceSoundData* data, int32_t n, int32_t pitch, int32_t frames);
void SetInstancePadshockVolume(InstanceSoundData* data, int32_t n, int32_t volume, int32_t frames);
// Whether every id of the row's definition has a loaded record.
bool SOUND_AreEntryIdsLoaded(const InstanceSoundDefs* defs, int32_t row);

// Candidate index of the definitions' stream list, or null.
const StreamCandidate* SOUND_GetStreamCandidate(const InstanceSoundDefs* defs, int32_t index);

// The entries' own generator, in the C library's form (its own seed, never
// the shared one): 0 to 32767.
int32_t SOUND_EntryRandom();
void SOUND_SeedEntryRandom(uint32_t seed);

// Every record and entry free (start-up and tests).
void SOUND_ResetInstanceData();
// The pool and the table, for tests.
const SoundInstance* SOUND_GetSoundInstancePool();
const InstanceSoundRecord* SOUND_GetInstanceSoundRecord(int32_t index);
