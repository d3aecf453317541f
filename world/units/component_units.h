#pragma once
#include <cstdint>

#include "world/units/component_format.h"

struct GameTracker;
struct Instance;
struct StreamPortal;
struct StreamUnit;
struct StreamUnitData;
struct SectionFile;

// The component chain: levels made of component units joined one behind the
// other as the player advances. A "mastersystem" object drives it: it puts
// its own enter-unit and unit-request routines in place, keeps a stack of
// the components visited, loads the next ones ahead of the player and saves
// its place in the chain.

constexpr int32_t kComponentStackSize = 16;
// The stack is trimmed past this many entries.
constexpr int32_t kComponentStackTrim = 12;
constexpr int32_t kComponentStackDrop = 8;

// The chain's state. Values the chain keeps without reading them start at -1
// and travel in its saved record.
struct ComponentChain {
    bool active;
    ChainData* data;
    int32_t sequence;  // the current sequence and the position in it
    int32_t position;
    int32_t previousSequence;
    int32_t values[2];  // record offsets 6 and 8
    int32_t savedUnitId;
    int32_t lastSeenUnitId;  // the unit the player was last seen in
    int32_t value14;
    uint8_t bytes16[2];
    int32_t value18;
    int32_t previousComponent;
    int32_t currentComponent;
    int32_t value24;
    int16_t stack[kComponentStackSize];  // component indices visited
    int32_t stackSize;
    int32_t playerIndex;    // the player's component in the stack
    int32_t requestedUpTo;  // stack entries below it were requested
    int32_t lastRequested;  // component index, -1 none
    char firstName[32];     // the first component's unit, lower case
    int32_t firstRow;       // its objlist.dat row
    char name[32];          // the chain's, lower case
    bool steppedBack;
    bool preload;  // off when the chain starts
    bool playerPlaced;
};

// The saved record of the chain: 62 bytes, answered to query 23 and taken
// back with message 0x100007.
constexpr uint32_t kChainRecordSize = 62;

// The one chain, for tests and the level services.
ComponentChain* COMPONENT_GetChain();

// The unit-change routines while a chain runs.
StreamUnit* COMPONENT_EnterUnit(const char* name, GameTracker* tracker);
StreamUnit* COMPONENT_FindUnit(const char* name, StreamPortal* portal, int32_t linkFlag);
// Requests a component attached to a unit (0: none); placements with the
// intro ids are not born, the groups with the keys are the ones enabled.
// A unit already in a slot is taken only when it has loaded as a component
// unit (null then, as when nothing is done); otherwise the new slot, or null
// with a warning when none is free.
StreamUnit* COMPONENT_Request(const char* name, int32_t attachTo, const int16_t* keys, uint32_t keyCount,
                              const int16_t* intros, uint32_t introCount, int32_t placePlayer);
// Requests a component to be attached later beside a unit; the caller
// marks the slot as a component unit.
StreamUnit* COMPONENT_Preload(const char* name, int32_t besideUnit, const int16_t* keys, uint32_t keyCount,
                              const int16_t* intros, uint32_t introCount);
// The completion of a component's load.
void COMPONENT_UnitLoaded(void* data, uint32_t unused, uint32_t slot, SectionFile* file);
// Attaches component unit C at its entry to the first free exit of unit A.
bool COMPONENT_Attach(StreamUnit* c, StreamUnit* a);
// The keys of the component's group (intro) list and of one of its
// alternatives, drawn from the random generator, appended to a list of at
// most kComponentListCapacity entries; answers the new count.
uint32_t COMPONENT_CollectGroups(const ChainComponent* component, int16_t* list, uint32_t count);
uint32_t COMPONENT_CollectIntros(const ChainComponent* component, int16_t* list, uint32_t count);

// Stepping through the chain and loading ahead.
int32_t COMPONENT_NextIndex();
void COMPONENT_PushNext();
void COMPONENT_PeekNext();
void COMPONENT_Advance();

// Level code's questions; false when no chain runs.
bool COMPONENT_IsCurrentSequence(const char* name);
bool COMPONENT_IsCurrentComponent(const char* name);
// Level code turns the chain to the sequence of that name (case-insensitive):
// it starts from its first step, the sequence left is remembered as its
// predecessor, and its first component is pushed to be streamed next. False
// when no chain runs or no sequence has the name.
bool COMPONENT_SelectSequence(const char* name);
// Forgets the component pushed last (level code has let its unit go).
void COMPONENT_PopStack();

// The class of the object that drives the chain.
void MASTERSYSTEM_Init(Instance* instance, GameTracker* tracker);
void MASTERSYSTEM_Process(Instance* instance, GameTracker* tracker);
uint64_t MASTERSYSTEM_Query(Instance* instance, uint32_t code);
uint64_t MASTERSYSTEM_Message(Instance* instance, uint32_t code, uint32_t payload);
