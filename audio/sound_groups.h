#pragma once
#include <cstdint>

// Volume groups: every sound, stream channel and music player belongs to one,
// and groups form a tree (group 0 the root) whose ramps reach every sound
// below them. The group records come with the sound information; until then
// the tree is flat unless a test builds it, and ramps are only noted.
constexpr int32_t kSoundGroupLimit = 64;

// The special groups the sound information names: where the level's sound
// streams and the cinematic streams play.
int32_t SOUND_GetEventStreamGroup();
int32_t SOUND_GetCineStreamGroup();

// Ramps of a group's volume scale or pitch offset, to a value or by a
// difference, over seconds.
void SOUNDGROUP_RampVolumeTo(int32_t group, float value, float seconds);
void SOUNDGROUP_RampPitchTo(int32_t group, float value, float seconds);
void SOUNDGROUP_RampVolumeBy(int32_t group, float value, float seconds);
void SOUNDGROUP_RampPitchBy(int32_t group, float value, float seconds);

// Whether the group lies in the subtree of root (itself included); groups
// outside the table lie in none.
bool SOUNDGROUP_IsWithin(int32_t group, int32_t root);
// Tests: the parent of a group (the tree the sound information would give).
void SOUNDGROUP_SetParent(int32_t group, int32_t parent);
