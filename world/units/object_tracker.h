#pragma once
#include <cstdint>

struct ObjectData;
struct SectionFile;
struct StreamUnit;

// The objects that are loaded or loading, at most kMaxObjects at a time.
constexpr int kMaxObjects = 94;
// The tracker indices of the loaded objects that depend on an object.
constexpr int kObjectUserListSize = 17;

enum ObjectTrackerState : uint16_t {
    OBJSTATE_FREE = 0,
    OBJSTATE_LOADING = 1,
    OBJSTATE_LOADED = 2,
    OBJSTATE_MARKED = 3,    // only inside OBJECT_DumpUnneeded
    OBJSTATE_RELEASED = 5,  // freed at the end of the frame
};

struct ObjectTrackerEntry {
    SectionFile* file;
    const char* name;  // the object name list's text
    ObjectData* data;  // section 0 of the object's file, as soon as its header is read
    int16_t objectId;
    uint16_t state;          // ObjectTrackerState
    uint16_t instanceCount;  // live instances born from the object
    uint8_t userCount;
    uint8_t users[kObjectUserListSize];
};

extern ObjectTrackerEntry g_objectTracker[kMaxObjects];

// The tracker index of the object, starting its load when it is not tracked.
// When nothing is free, unneeded objects are dumped, then one is evicted;
// failing that the program stops.
int32_t OBJECT_Track(int32_t id);
ObjectTrackerEntry* OBJECT_Request(int32_t id);
// By name from the object name list; an unknown name is fatal.
ObjectTrackerEntry* OBJECT_RequestByName(const char* name);
void OBJECT_Release(ObjectTrackerEntry* entry);
// Releases the objects that the unit being entered (or, without one, the
// loaded units), their neighbours, the live instances and the objects kept
// do not need.
void OBJECT_DumpUnneeded(StreamUnit* slot);
void OBJECT_CancelPendingLoads();
// Tracks the objects a loaded unit names and marks its intros whose object
// is not tracked.
void OBJECT_RequestUnitObjects(StreamUnit* slot);
bool OBJECT_IsNeededByLoadedUnit(const ObjectTrackerEntry* entry);
// Frees the released entries (end of the frame); true when any was freed.
bool OBJECT_FreeReleased();
// The completion of an object load.
void OBJECT_LoadedCallback(void* data, uint32_t entryIndex, uint32_t unused, SectionFile* file);
// The data of a loaded object with the id, or null.
ObjectData* OBJECT_GetLoadedData(int32_t id);
// How many bytes of a tracked object's data block lie inside its file: a
// record of the block is read only where this reaches past it. 0 for an
// object without a block or one the tracker does not hold.
uint32_t OBJECT_DataBlockBytes(const ObjectData* data);
// The same for any address of the object's file: the bytes from it to the
// end of the section that holds it, 0 when none does.
uint32_t OBJECT_FileBytesAt(const ObjectData* data, const void* address);
