#pragma once
#include <cstddef>
#include <cstdint>

struct GameTracker;
struct Instance;
struct MessagePair;
struct ArticulatedObjectData;
struct ArticulatedRecord;

// The run-time side of an articulated object: its frame callbacks, the one
// state that hears every message, its queries and its snapshot.

// The snapshot (query 23, message 0x100007): a 64-byte header, 32 bytes a
// part, 72 bytes a joint. The header's two words at +16 and +20 hold the
// offsets of the part and joint entries, never addresses.
struct ArticulatedSnapshotHeader {
    uint32_t flags;
    float splineTime;
    uint32_t instanceBits;  // bit 0 flag 0x2 of the second flag word, bit 1 of the third
    uint32_t zero12;
    uint32_t partsOffset;
    uint32_t jointsOffset;
    uint8_t zero24[40];
};
static_assert(sizeof(ArticulatedSnapshotHeader) == 64);

struct ArticulatedSnapshotPart {
    float orientation[4];
    float position[3];  // minus the record's origin
    uint8_t flags;
    uint8_t zero29[3];
};
static_assert(sizeof(ArticulatedSnapshotPart) == 32);
constexpr uint8_t kSnapPartHidden = 0x1;
constexpr uint8_t kSnapPartAwake = 0x2;
constexpr uint8_t kSnapPartMissing = 0x4;

struct ArticulatedSnapshotJoint {
    float targets[3];
    float forces[3];
    float lows[3];
    float highs[3];
    uint8_t zero48[12];
    uint8_t flags;
    uint8_t zero61[3];
    float gearLinks[2];
};
static_assert(sizeof(ArticulatedSnapshotJoint) == 72);
static_assert(offsetof(ArticulatedSnapshotJoint, flags) == 60);
constexpr uint8_t kSnapJointMissing = 0x1;
constexpr uint8_t kSnapJointMotor0 = 0x2;   // << axis
constexpr uint8_t kSnapJointLimit0 = 0x20;  // << axis

constexpr uint32_t kArticulatedSnapshotLimit = 0x3FFC;

// The bytes a snapshot of the object takes.
uint32_t PHYSOB_ArticulatedSnapshotSize(int32_t parts, int32_t joints);

void PHYSOB_ArticulatedProcess(Instance* instance, GameTracker* tracker);
void PHYSOB_ArticulatedPostCollide(Instance* instance, GameTracker* tracker);
MessagePair* PHYSOB_ArticulatedState(Instance* instance, MessagePair* message);
uint64_t PHYSOB_ArticulatedQuery(Instance* instance, uint32_t code);
void PHYSOB_ArticulatedSnapshot(Instance* instance, const ArticulatedObjectData* data, ArticulatedRecord* record,
                                uint8_t* buffer);
void PHYSOB_ArticulatedRestore(Instance* instance, const ArticulatedObjectData* data, ArticulatedRecord* record,
                               const uint8_t* buffer);
// Whether a joint that is not broken still holds the part.
bool PHYSOB_ArticulatedIsPartHeld(const Instance* instance, int32_t part);
