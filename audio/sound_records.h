#pragma once
#include <cstddef>
#include <cstdint>

#include "core/memory/ptr32.h"

// Sound records: DTP data (section type 7) found by sound id. Every record
// begins with its type; a record names a bank sample, a stream, or a choice
// of other ids.
enum SoundRecordType : int32_t {
    SOUNDREC_SAMPLE = 0,
    SOUNDREC_STREAM = 1,
    SOUNDREC_WEIGHTED = 2,  // one of the ids at random by weight
    SOUNDREC_KEYED = 3,     // the id of the caller's key (a variant)
    SOUNDREC_VARIABLE = 4,  // the id of sound selector variable 0's value
};

// Kind 4: an environment sound, routed through the reverb.
constexpr uint8_t kSoundKindEnvironment = 4;

// Types 0 and 1, as stored.
struct SoundRecord {
    int32_t type;
    union {
        uint32_t bank;           // type 0: the bank index (its section's id), 0 none
        Ptr32<const char> name;  // type 1: the stream file's name
    };
    uint8_t priority;      // of the driver channel (type 0)
    uint8_t volume;        // 0-127
    uint8_t volumeSpread;  // random +/-
    uint8_t kind;
    int32_t group;     // volume group; 0: the sound information's default group
    uint8_t delay;     // 1/60 s before the attack
    uint8_t maxCount;  // type 0: simultaneous instances, 0 no limit; type 1: the loop flag
    uint8_t count;     // instances playing now, kept in the loaded record
    uint8_t unused15;
    float pitchFactor;
    uint8_t attack;        // attack table[(byte >> 1) & 127]
    uint8_t decay;         // low nibble: decay table index; high nibble: sustain level in fifteenths
    uint8_t release;       // release table[byte >> 3]
    uint8_t sustainFade;   // sustain table[byte & 127]
    float pitchSpread;     // semitones
    float delayBase;       // seconds
    float delaySpread;     // seconds
    int32_t defaultRange;  // the distance at which the sound falls silent
    uint8_t pan;           // type 0: 0-127, 64 centre; type 1: the stream play mode 0, 1 or 2
    uint8_t spare41[3];
};
static_assert(sizeof(SoundRecord) == 48);
static_assert(offsetof(SoundRecord, bank) == 4);
static_assert(offsetof(SoundRecord, priority) == 8);
static_assert(offsetof(SoundRecord, kind) == 11);
static_assert(offsetof(SoundRecord, group) == 12);
static_assert(offsetof(SoundRecord, delay) == 16);
static_assert(offsetof(SoundRecord, count) == 18);
static_assert(offsetof(SoundRecord, pitchFactor) == 20);
static_assert(offsetof(SoundRecord, attack) == 24);
static_assert(offsetof(SoundRecord, sustainFade) == 27);
static_assert(offsetof(SoundRecord, pitchSpread) == 28);
static_assert(offsetof(SoundRecord, delayBase) == 32);
static_assert(offsetof(SoundRecord, delaySpread) == 36);
static_assert(offsetof(SoundRecord, defaultRange) == 40);
static_assert(offsetof(SoundRecord, pan) == 44);
// The bytes a type 0 or 1 record must hold: up to its pan byte.
constexpr uint32_t kSoundRecordBytes = offsetof(SoundRecord, pan) + 1;

// Types 2 to 4: a count of pairs behind it.
struct SoundChoiceHead {
    int32_t type;
    uint32_t count;
};
static_assert(sizeof(SoundChoiceHead) == 8);
struct SoundWeightedPair {
    uint32_t id;
    uint32_t weight;
};
struct SoundKeyedPair {
    uint32_t id;
    uint16_t key;
    uint16_t unused;
};
struct SoundVariablePair {
    uint32_t id;
    int32_t value;  // -1: the default
};
static_assert(sizeof(SoundWeightedPair) == 8 && sizeof(SoundKeyedPair) == 8 && sizeof(SoundVariablePair) == 8);

// A sound-bank section (type 6): one sample. Its index is the section's id.
struct SoundBankHeader {
    uint32_t sampleRate;  // Hz
    uint32_t loopStart;   // samples; both 0 for a one-shot
    uint32_t loopEnd;     // one past the loop's last sample
};
static_assert(sizeof(SoundBankHeader) == 12);
// Behind the header: 36-byte ADPCM blocks to the end of the section.

// "globalsoundinfo": the sound information, loaded at start-up. A header
// whose tables lie behind it at byte offsets from the start of the block.
// Counts that reach past the block are cut to what it holds.
struct SoundGroupData {
    float scale;     // multiplies the level of every sound below
    float offset;    // semitones added to their pitch
    uint32_t flags;  // SoundGroupFlag
    int32_t parent;  // below the group's own index; anything else makes it a root
};
static_assert(sizeof(SoundGroupData) == 16);

enum SoundSpecialGroup : int32_t {
    SOUNDGROUP_MUSIC = 0,
    SOUNDGROUP_EFFECTS = 1,
    SOUNDGROUP_VOICE = 2,
    SOUNDGROUP_MUSIC_STREAM = 3,
    SOUNDGROUP_DEFAULT = 4,
    SOUNDGROUP_CINE_STREAM = 5,
    SOUNDGROUP_SPECIAL_COUNT = 6,
};

struct SoundInfoHeader {
    uint32_t groupCount;
    uint32_t groupsOffset;  // groupCount SoundGroupData
    uint32_t muteCounts[2];
    uint32_t muteOffsets[2];  // int32 group indices: the groups muted by the first and second mute call
    int32_t specialGroups[SOUNDGROUP_SPECIAL_COUNT];  // -1: none
    int32_t countdownSound;                           // the time trial's tick
    int32_t menuMoveSound;                            // the debug menu's move
    uint32_t reserved[2];
};
static_assert(sizeof(SoundInfoHeader) == 64);
static_assert(offsetof(SoundInfoHeader, specialGroups) == 24);
static_assert(offsetof(SoundInfoHeader, countdownSound) == 48);
