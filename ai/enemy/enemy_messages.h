#pragma once
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <cstring>

#include "core/math/vector.h"
#include "core/memory/ptr32.h"
#include "world/instance/instance.h"

struct EnemyRecord;

// What the rest of the game tells an enemy arrives as a message {id,
// payload word}. Delivery offers it to the enemy's states, then to its
// message callback (by default ENEMY_HandleMessage, which acts on the ids
// of its table and forwards some to the behaviour tree), then to its
// dialogue.

// Swallowed messages answer true; otherwise the dialogue's answer (false
// without a dialogue). An instance without an enemy record answers false.
bool ENEMY_DeliverMessage(Instance* instance, const uint32_t message[2]);
// A dead or parked instance hears nothing; a knock-back or a hit does not
// reach a hit-immune enemy, nor a knock-back one whose follow module holds
// it, nor a hit one whose tactical meter is counting down.
bool ENEMY_IsMessageBlocked(Instance* instance, const uint32_t message[2]);
// Acts on the ids of its table; every id, known or not, is handled.
uint64_t ENEMY_HandleMessage(Instance* instance, const void* message);
// The default callbacks of every object type without one of its own.
void ENEMY_SetDefaultMessageHandler(EnemyRecord* record);
void ENEMY_SetDefaultQueryHandler(EnemyRecord* record);

// The enemy whose health the HUD's boss meter shows; a weak reference, so
// it outlives its enemy.
extern InstanceRef BossReference;
// The bit of the tracker's debugFlags2 (its low byte) that lets level code's
// 0x2000025 show a boss meter.
constexpr uint32_t kTrackerBossMeterAllowed = 0x40;

// The record a payload word points to, as one message reads it: null for a
// null word; while level code delivers, null too (with a warning) unless
// the whole record lies in memory level code may read.
const void* ENEMY_MessageRecord(uint32_t word, size_t size, uint32_t id);
// Level code keeps its records on 4 bytes, less than a record with vectors
// asks for: such a record is read through an aligned copy, which lasts
// until a few more records of its type have been read this way.
template <class T>
const T* ENEMY_MessageRecordOf(uint32_t word, uint32_t id) {
    static_assert(std::is_trivially_copyable_v<T>);
    const void* record = ENEMY_MessageRecord(word, sizeof(T), id);
    if (!record || reinterpret_cast<uintptr_t>(record) % alignof(T) == 0) return static_cast<const T*>(record);
    thread_local T copies[4];
    thread_local uint32_t next = 0;
    T* copy = &copies[next++ % 4];
    std::memcpy(static_cast<void*>(copy), record, sizeof(T));
    return copy;
}
// An instance word of a payload: a live record of the instance pool, else
// none.
Instance* ENEMY_MessageInstance(uint32_t word);

// Payload records of the enemy's messages (32-bit words; instances as
// 32-bit addresses).

// 0x40003: play an animation of an owner's list.
struct PlayAnimMessage {
    uint32_t spare0;
    Ptr32<Instance> owner;  // 4
    int32_t index;          // 8
    int32_t start;          // 12
    int32_t blend;          // 16
    int32_t spare20;
    int32_t mode;  // 24
};
static_assert(sizeof(PlayAnimMessage) == 28);
static_assert(offsetof(PlayAnimMessage, owner) == 4);
static_assert(offsetof(PlayAnimMessage, mode) == 24);

// 0x100003D: the attack wave the enemy belongs to.
struct WaveBindingMessage {
    int32_t waveId;
    int32_t first;   // 4
    int32_t unread;  // 8
    int32_t second;  // 12
};
static_assert(sizeof(WaveBindingMessage) == 16);

// 0x1000063, 0x100006C: a circle zone around a marker; 0x100006B takes the
// first two words only.
struct ZoneCircleMessage {
    int32_t markerId;
    int32_t unitId;  // 4
    int32_t inner;   // 8
    int32_t second;  // 12
};
static_assert(sizeof(ZoneCircleMessage) == 16);
struct ZoneMarkerMessage {
    int32_t markerId;
    int32_t unitId;
};
static_assert(sizeof(ZoneMarkerMessage) == 8);

// 0x100006D: a box zone; the sizes count as 16-bit values.
struct ZoneBoxMessage {
    int32_t markerId;
    int32_t unitId;    // 4
    int32_t sizes[4];  // 8: inner width, inner depth, outer width, outer depth
};
static_assert(sizeof(ZoneBoxMessage) == 24);

// 0x2000013: a station from one or two markers.
struct StationSpecMessage {
    int32_t markerId;
    int32_t unitId;        // 4
    int32_t secondMarker;  // 8: -1 none
    int32_t secondUnit;    // 12
    int32_t duration;      // 16
    int32_t animation;     // 20
    int32_t animationMode; // 24
};
static_assert(sizeof(StationSpecMessage) == 28);
static_assert(offsetof(StationSpecMessage, animationMode) == 24);

// 0x800302: the contact points of one physics contact and their count.
struct ContactMessage {
    uint32_t points;  // the first ContactPoint
    int32_t count;    // 4
};
static_assert(sizeof(ContactMessage) == 8);

// 0x1000012: a word holding an instance.
struct InstanceWordMessage {
    Ptr32<Instance> instance;
};
static_assert(sizeof(InstanceWordMessage) == 4);

// 0x2000000, 0x800205: two instances.
struct InstancePairMessage {
    Ptr32<Instance> first;
    Ptr32<Instance> second;  // 4
};
static_assert(sizeof(InstancePairMessage) == 8);

// 0x1000011: a noise, heard from its source: the point and aim point to
// note, the source, whom to note, the loudness (1, 2 or other) and a third
// instance.
struct NoiseMessage {
    Vector point;
    Vector aim;                // 16
    Ptr32<Instance> source;    // 32
    Ptr32<Instance> noted;     // 36
    int32_t loudness;          // 40
    Ptr32<Instance> third;     // 44
};
static_assert(sizeof(NoiseMessage) == 48);
static_assert(offsetof(NoiseMessage, loudness) == 40);
