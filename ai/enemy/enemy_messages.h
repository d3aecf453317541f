#pragma once
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <cstring>

#include "core/math/vector.h"
#include "core/memory/ptr32.h"
#include "world/instance/instance.h"
#include "world/messages/message_catalogue.h"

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

// A message's data as its catalogue entry reads it (a record, an instance,
// a value): what level code hands an enemy has passed the catalogue's
// guard where it entered (world/messages/message_guard.h).
//     if (const Vector* push = ENEMY_MessageRecordOf<kMsgProxyTouchedWorld>(id, data)) ...
// A record that lies on fewer bytes than its type asks for is read through
// an aligned copy (ENEMY_AlignedRecord below).
template <auto entry>
auto ENEMY_MessageRecordOf(uint32_t id, uintptr_t word);
template <auto entry>
auto ENEMY_MessageRecordOf(uint32_t id, const void* data) {
    return ENEMY_MessageRecordOf<entry>(id, reinterpret_cast<uintptr_t>(data));
}
// The record a payload word points to, read as size bytes: null for a null
// word; while level code delivers, the record passes the catalogue's guard
// as a record of that size (null, with a warning, when it does not lie in
// memory level code may read; an aligned copy when it lies on fewer bytes
// than the record asks for).
const void* ENEMY_MessageRecord(uint32_t word, size_t size, size_t alignment, uint32_t id);
inline const void* ENEMY_MessageRecord(uint32_t word, size_t size, uint32_t id) {
    return ENEMY_MessageRecord(word, size, 4, id);
}
// A record that lies on fewer bytes than its type asks for (level code keeps
// its records on 4) is read through an aligned copy, which lasts until a few
// more records of its type have been read this way.
template <class T>
const T* ENEMY_AlignedRecord(const void* record) {
    static_assert(std::is_trivially_copyable_v<T>);
    if (!record || reinterpret_cast<uintptr_t>(record) % alignof(T) == 0) return static_cast<const T*>(record);
    thread_local T copies[4];
    thread_local uint32_t next = 0;
    T* copy = &copies[next++ % 4];
    std::memcpy(static_cast<void*>(copy), record, sizeof(T));
    return copy;
}
template <class T>
const T* ENEMY_MessageRecordOf(uint32_t word, uint32_t id) {
    return ENEMY_AlignedRecord<T>(ENEMY_MessageRecord(word, sizeof(T), alignof(T), id));
}
template <auto entry>
auto ENEMY_MessageRecordOf(uint32_t id, uintptr_t word) {
    constexpr MessageDataKind kind = msgdetail::Data<entry>::kind;
    if constexpr (kind == MSGDATA_RECORD || kind == MSGDATA_ENGINE) {
        using Record = typename msgdetail::Data<entry>::Type;
        return ENEMY_AlignedRecord<Record>(MSG_Read<entry>(id, word));
    } else {
        return MSG_Read<entry>(id, word);
    }
}
// The push of a proxy's touch: the world's contact normal (0x1000007), or
// the first vector of an object's contact record (0x1000008); null for
// another code or no record.
inline const Vector* ENEMY_TouchPush(uint32_t id, uintptr_t word) {
    if (const ContactPayload* contact = ENEMY_MessageRecordOf<kMsgProxyTouchedObject>(id, word)) return &contact->first;
    return ENEMY_MessageRecordOf<kMsgProxyTouchedWorld>(id, word);
}
inline const Vector* ENEMY_TouchPush(uint32_t id, const void* data) {
    return ENEMY_TouchPush(id, reinterpret_cast<uintptr_t>(data));
}
// An instance word of a payload: a live record of the instance pool, else
// none.
Instance* ENEMY_MessageInstance(uint32_t word);

