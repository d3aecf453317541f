#pragma once
#include <cstddef>
#include <cstdint>

struct GameTracker;
struct Instance;
struct Intro;
struct MessagePair;
struct ObjectData;

// The object class "physical": every scripted world object that is neither
// the player nor an enemy. Its init handler reads the object's data block,
// picks the family named there, installs the family's handlers and gives
// the instance a private record whose header the framework shares with
// every family. Families run as small state machines of plain functions.

// A family id as data blocks store it.
using PhysObFamily = int16_t;

// The object's data block as it lies in the loaded object; the family's
// own fields follow from +8.
struct PhysObData {
    uint16_t spare0;
    PhysObFamily family;       // 2
    int16_t magic;             // 4: kPhysObMagic
    uint16_t interactionFlags;  // 6: what query 2 answers
};
static_assert(sizeof(PhysObData) == 8);
static_assert(offsetof(PhysObData, family) == 2);
static_assert(offsetof(PhysObData, magic) == 4);
static_assert(offsetof(PhysObData, interactionFlags) == 6);
constexpr int16_t kPhysObMagic = int16_t(0xB00B);

// Header flags the framework gives meaning to.
constexpr uint32_t kPhysObNoSettle = 0x1000;  // the default post-collide handler does nothing
constexpr uint32_t kPhysObPaused = 0x2000;
constexpr uint32_t kPhysObAnimEnded = 0x100000;
// The flags most family inits start with; family 4 starts with 1.
constexpr uint32_t kPhysObInitialFlags = 0x1001;

// A state: it receives every message posted to the instance, 0x100001 when
// it is entered (data: the value given to PHYSOB_SetState) and 0x100004
// when it is left. It answers null when it handled the message, the record
// unchanged when not.
using PhysObStateFn = MessagePair* (*)(Instance* instance, MessagePair* message);
constexpr uint32_t kPhysObEnterState = 0x100001;
constexpr uint32_t kPhysObLeaveState = 0x100004;

// A delayed event: the index of its entry in the object's event table (-1:
// the slot is free), the value it fires with and the frames left.
struct PendingEventSlot {
    int16_t eventIndex;
    uint8_t value;
    float delay;
};
constexpr int32_t kPhysObPendingSlots = 8;

// The first fields of every family's private record (the instance's
// classData).
struct PhysObHeader {
    uint32_t flags;
    PhysObStateFn stateFn;  // null before the first PHYSOB_SetState
    float timer;            // the timed fade-out's countdown
    PendingEventSlot pending[kPhysObPendingSlots];
};
// The family part of the record follows the header.
struct PhysObRecord {
    PhysObHeader header;
};

// The record of a physical object, or null (none made, or not physical).
PhysObHeader* PHYSOB_Header(const Instance* instance);

// The init handler of the class, called after birth and again at removal
// (instance flag 0x20000); it ends with the instance's flag 0x10000 set.
void PHYSOB_Init(Instance* instance, GameTracker* tracker);
// Leaves the current state and enters stateFn; answers whether the new
// state handled its enter message. A state may call it from inside its own
// handling: the new state is entered at once and the old one's code runs on
// after the call.
bool PHYSOB_SetState(Instance* instance, PhysObStateFn stateFn, uint32_t value);
// The message handler of every family: the current state gets {code, data}.
uint64_t PHYSOB_ForwardMessage(Instance* instance, uint32_t code, uint32_t data);

// Whether the instance's (or object's) data block is valid and names that
// family (as 16-bit values).
bool PHYSOB_IsFamily(const Instance* instance, int32_t family);
bool PHYSOB_IsObjectFamily(const ObjectData* object, int32_t family);
// The families an enemy's lost target may stand on or hide behind.
bool PHYSOB_IsFamily11Or15Or28(const Instance* instance);
// True without a data block or with a valid one.
bool PHYSOB_IsDataValid(const Instance* instance);
// The valid data block of the instance, or null.
const PhysObData* PHYSOB_Data(const Instance* instance);

// The default collide and post-collide handlers.
void PHYSOB_ApplyPushOut(Instance* instance, GameTracker* tracker = nullptr);
void PHYSOB_SettleOnGround(Instance* instance, GameTracker* tracker = nullptr);
// Frees every pending-event slot; nothing without a record.
void PHYSOB_ClearPendingEvents(Instance* instance);
// The only state of family 4: a restore (0x100007) sets the header flags to
// the first saved word.
MessagePair* PHYSOB_RestoreFlagsState(Instance* instance, MessagePair* message);

// A family's init (called at birth and at removal) and its handlers; a row
// of the dispatch table.
using PhysObFamilyInit = void (*)(Instance* instance, GameTracker* tracker);
using PhysObProcess = void (*)(Instance* instance, GameTracker* tracker);
using PhysObQuery = uint64_t (*)(Instance* instance, uint32_t code);
struct PhysObFamilyRow {
    PhysObFamily family;
    PhysObFamilyInit init;
    PhysObProcess process;
    PhysObProcess collide;
    PhysObProcess postCollide;
    PhysObQuery query;
};
class SectionBounds;
// Checks a loaded physical object's data block against its file: the
// header lies in it and a block with the mark is long enough for its
// family, with what it points at inside the file too. A fault ends the
// load with the loader's message naming the object.
void PHYSOB_CheckObjectData(const SectionBounds& bounds, ObjectData* object);

// The row the instance's data block picks, or null.
const PhysObFamilyRow* PHYSOB_FindFamilyRow(const Instance* instance);

// The intro data blocks: the kind word picks a handler (kinds outside 0 to
// 18, or without one, are ignored); data are the bytes after the kind word.
using IntroDataHandler = void (*)(Instance* instance, void* data);
constexpr int32_t kIntroDataKinds = 19;
extern const IntroDataHandler IntroDataKindTable[kIntroDataKinds];
void PHYSOB_RunIntroData(Instance* instance, uint32_t kind, void* data);
// Copies an intro's placement (position and rotation) to another and
// applies the source's sound environment.
void PHYSOB_CopyPlacementAndSound(const Intro* source, Intro* destination);
// The sound environment an intro's data block of kind 17 carries, applied;
// nothing for other kinds or none.
void PHYSOB_ApplyIntroSound(const void* introBlock);
// The instance's own intro's sound environment.
void PHYSOB_ApplyIntroSoundEnvironment(Instance* instance);

// Family 33 is a water volume (objects/families/water.h).
constexpr int32_t kPhysobWaterVolume = 33;
