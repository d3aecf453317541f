#pragma once
#include <cstdint>

// Volume groups: every sound record, stream channel and music player belongs
// to one. Groups form a tree (parents have lower indices than their
// children); each combines its own ramped values and the user values of the
// sound information with its parent's resolved values every tick, so a
// change at a group reaches every sound below it.

enum SoundGroupFlag : uint32_t {
    SOUNDGROUP_FLAG_1 = 0x1,  // carried along
    SOUNDGROUP_MUTED = 0x2,
    SOUNDGROUP_SOLO = 0x4,
    SOUNDGROUP_FLAG_8 = 0x8,              // carried along, counted
    SOUNDGROUP_IGNORE_TIME_SCALE = 0x10,  // read when a sample gets its channel
    SOUNDGROUP_STREAM_MODE_2 = 0x20,      // streams of the group start in play mode 2
};

// A ramp drives one float toward a target at a fixed rate. A reset ramp
// points at its own last word, so it drives nothing.
struct SoundRamp {
    float direction;  // -1 or 1; 0.1 when reset
    float* value;
    float rate;   // per second
    float limit;  // direction x target

    void Reset();
    bool Resting() const { return value == &limit; }
    // From the value's current level to target over seconds (at once for 0
    // or less).
    void Start(float* driven, float target, float seconds);
    void Step(float dt);
};

// Scale multiplies a sound's level, offset adds semitones to its pitch,
// flags are ORed.
struct SoundGroupValues {
    float scale;
    float offset;
    uint32_t flags;
};

struct SoundGroup {
    SoundGroupValues resolved;  // what sounds use, recomputed every tick
    SoundGroupValues own;       // the ramps and the volume options
    SoundGroupValues user;      // from the sound information
    int32_t parent;             // -1 for a root
    int32_t reserved;
    SoundRamp* rampA;  // drives own.scale
    SoundRamp* rampB;  // drives own.offset

    // Combines the value with the resolved values; the scale is clamped to
    // 0 to 1 and silenced by a mute, or, while any group is solo, by not
    // being solo.
    void Apply(SoundGroupValues* value) const;
};

struct SoundGroupTable {
    SoundGroup* groups;
    int32_t count;
    int32_t soloCount;   // groups whose resolved flags are solo after the last update
    int32_t flag8Count;  // user flags 0x8

    // The group of an index; null outside the table. The guard for every
    // group index that comes from data or level code.
    SoundGroup* Get(int32_t index) const;
    // Steps the ramps and resolves every group in index order.
    void Update(float dt);
    // Ramps of own scale (A) and own offset (B) to a target or by a
    // difference over seconds.
    void RampScale(int32_t group, float target, float seconds);
    void RampOffset(int32_t group, float target, float seconds);
    void RampScaleBy(int32_t group, float difference, float seconds);
    void RampOffsetBy(int32_t group, float difference, float seconds);
    // Whether group lies in root's subtree (itself included).
    bool IsWithin(int32_t group, int32_t root) const;
};

extern SoundGroupTable g_soundGroups;

struct SoundGroupData;

// Takes the groups of the sound information: every group gets its user
// values and parent (a parent not below the group makes it a root), its own
// values neutral and its two ramps (one block for all), reset; then the
// music sequencer's music and effects volumes are 1. Null or 0 groups
// leave an empty table.
void SOUND_InitGroups(const SoundGroupData* groups, int32_t count);
// Frees the table, keeping the three volume options' values.
void SOUND_FreeGroups();
// Resets every ramp; every group but music, effects and voice gets own
// scale 1, offset 0 and loses mute, solo and stream mode 2.
void SOUND_ResetGroups();
// 0 to 128: the group's own scale := v / 128; the getters answer own scale x
// 128, 128 while the sound information names no such group, and once the
// groups are freed the value they had then.
void SOUND_SetMusicVolume(int32_t volume);
void SOUND_SetSfxVolume(int32_t volume);
void SOUND_SetVoiceVolume(int32_t volume);
int32_t SOUND_GetMusicVolume();
int32_t SOUND_GetSfxVolume();
int32_t SOUND_GetVoiceVolume();
// Mute (and stream mode 2) on every group of the sound information's first
// or second list.
void SOUND_MuteListedGroups(int32_t on);
void SOUND_MuteListedGroups2(int32_t on);
// Set by the volume options, cleared by the tick's music group work.
// Level code's fade of everything: the root group's scale ramps to
// level / 100 over frames of 1/30 s.
void SOUND_FadeMasterVolume(int32_t level, int32_t frames);
bool SOUND_GroupsChanged();
void SOUND_ClearGroupsChanged();
