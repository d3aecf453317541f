#pragma once
#include <cstdint>

struct Instance;

// The level's 64 positional one-shot sounds: made paused, then started at an
// instance that they follow, or where they are. An id word holds a counter
// in its high half (odd, so bit 16 is always set) and the handle's index in
// its low half; a stale id misses.
constexpr int32_t kPositionalSoundCount = 64;
constexpr uint16_t kFirstPositionalSoundCounter = 16503;

struct PositionalSoundHandle {
    int32_t sound;  // the sound's handle, 0: free
    uint32_t id;
    int32_t owner;  // unit id, 0 none: the sound stops when its unit is dumped
    Instance* instance;
    uint32_t serial;  // the instance's when it was attached
};

// Id word, or 0 while the sound is off, every handle is in use or the sound
// cannot be made.
int32_t EVENT_PlayPositionalSound(int32_t soundId, int32_t owner);
// Follows the instance (null: stays at the origin) and starts the sound.
void EVENT_AttachPositionalSound(int32_t id, Instance* instance);
void EVENT_StopPositionalSound(int32_t id);
bool EVENT_IsPositionalSoundPlaying(int32_t id);

// The first free handle with its next id word, or null.
PositionalSoundHandle* EVENT_AllocPositionalSound();
// Once per frame before the level code: sounds that ended, whose unit was
// dumped or whose instance went are let go; the rest follow their
// instances.
void EVENT_ServicePositionalSounds();
