#pragma once
#include <cstdint>

struct StreamUnit;

// Level code's hold on the stream units: it loads units by name, keeps them
// loaded (the keep bit of their slots) or lets them go, moves the player into
// one, and turns the component chain to another of its sequences. Unit names
// compare without regard to case.

// The two buffers level code fills with unit names and then loads or keeps
// by buffer; longer names are cut with a warning.
constexpr int32_t kUnitNameBufferSize = 64;

// Starts loading the unit into the first free slot without looking for it
// by name; null when every slot is busy.
StreamUnit* EVENT_LoadUnit(const char* name);
void EVENT_SetFirstUnitName(const char* name);
void EVENT_SetSecondUnitName(const char* name);
StreamUnit* EVENT_LoadFirstUnit();
StreamUnit* EVENT_LoadSecondUnit();
// Set or clear the keep bit of the unit a buffer names, while it is loading
// or loaded.
void EVENT_KeepFirstUnit();
void EVENT_ReleaseFirstUnit();
void EVENT_KeepSecondUnit();
void EVENT_ReleaseSecondUnit();
// The state (1 loading, 2 loaded) of a unit already in a slot; otherwise its
// load is started, its keep bit set and the slot's address answered (0 when
// no slot is free).
int32_t EVENT_RequestUnit(const char* name);
void EVENT_ReleaseUnit(const char* name);
bool EVENT_IsUnitLoaded(const char* name);
// Clears the keep bit of every other slot; then, in a loaded unit, puts the
// player at the unit's intro of the player object and moves it into the unit.
// Answers -2 when the unit is not loaded (or the name is refused, which
// changes nothing), the unit's id when the player moved, and the unit's intro
// count when it has no intro of the player object.
int32_t EVENT_MovePlayerToUnit(const char* name);
bool EVENT_IsFileSystemBusy();

// The component chain's sequences as level code steers them: the units kept
// for the chain are let go and the named sequence becomes the chain's.
void EVENT_SelectMasterSystemEntry(const char* name);
// The chain's sequence, and the component it is at, have that name.
bool EVENT_IsMasterSystemTarget(const char* name);
bool EVENT_IsMasterSystemCurrent(const char* name);

// For tests: buffer 0 (first) or 1 (second).
const char* EVENT_GetUnitNameBuffer(int32_t which);
