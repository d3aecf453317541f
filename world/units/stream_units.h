#pragma once
#include <cstdint>

#include "core/resources/section_file.h"
#include "world/units/stream_unit.h"

struct SectionFile;

// Loading, finding and dumping stream units.

// The unit's resource file is in the data (the archive once it is open).
bool STREAM_UnitExists(const char* name);
// Asks for a unit by name; without a portal it becomes the current unit,
// with one it is linked and aligned to the current unit. A link flag of 0
// keeps the unit from requesting its objects and saved records. Returns its
// slot; null, with a warning, when every slot is taken.
StreamUnit* STREAM_LoadUnit(const char* name, StreamPortal* portal, int32_t linkFlag);
// The slot of a unit that is loading or loaded, without requesting it: a
// loaded one is needed again (pass mark 0) and linked (with a portal) or
// made the current unit (without one). Null when no slot holds it.
StreamUnit* STREAM_UseUnitInSlot(const char* name, StreamPortal* portal);
// The loaded unit with the id, else null.
StreamUnit* STREAM_FindUnit(int32_t id);
StreamUnitData* STREAM_GetUnitData(int32_t id);
// The loading or loaded unit whose name matches without regard to case.
StreamUnit* STREAM_FindUnitByName(const char* name);
// Pumps the file system once; false only when it was idle before and after.
bool STREAM_IsFileSystemBusy();
// Waits through loading frames until the unit's file is complete; a unit
// that was not newly requested then becomes the current unit and pending
// object loads are cancelled. False when the application must quit first.
bool STREAM_WaitUnitLoaded(StreamUnit* slot, bool newlyRequested);
// Requests a unit into the first free slot without looking for it and
// without linking it; null, with a warning, when every slot is taken.
StreamUnit* STREAM_RequestUnit(const char* name);
// The same for a component unit: the slot holds the placement (freed with
// it) and the load ends in the completion given. Without a free slot the
// placement is freed and null answered, with a warning.
StreamUnit* STREAM_RequestComponentUnit(const char* name, ComponentPlacement* placement,
                                        SectionLoadCallback completion);
// Frees a placement the way a slot does.
void STREAM_FreeComponentPlacement(ComponentPlacement* placement);
void STREAM_DumpUnit(StreamUnit* slot, bool keepState);
void STREAM_DumpAllExcept(int32_t id, bool keepState);
// Dumps, keeping their state, the units not marked needed in this pass.
void STREAM_DumpStaleUnits();
// Pumps the file system once; true when no read is pending after it.
bool STREAM_IsFileSystemIdle();
// End of the frame: frees released objects and dumped units.
void STREAM_FlushPendingReleases();
// Whether the graphics port draws through the renderer's shader path; told
// at every device readiness, read by the world's draw step.
void STREAM_SetShaderPathFlag(bool on);
bool STREAM_GetShaderPathFlag();
void STREAM_MarkUnitNeeded(int32_t id);
GeometryGroup* STREAM_FindGeometryGroup(StreamUnit* slot, int32_t id);
// The first screen-effect entry of a unit's render settings when it is
// enabled, else null.
const UnitScreenEffect* STREAM_FirstUnitEffect(const StreamUnitData* data);
// The unit's world offset: its origin, or zero when it has none (or no
// data).
Vector STREAM_GetWorldOffset(const StreamUnitData* data);
// Makes the slot's unit the game tracker's current unit (name, id, data).
void STREAM_SetCurrentUnit(StreamUnit* slot);

// The steps after a unit's file has loaded; the two completions run them.
void STREAM_UnitLoaded(StreamUnit* slot);
void STREAM_UnitLoadedStart(void* data, uint32_t unused, uint32_t slot, SectionFile* file);
void STREAM_UnitLoadedPortal(void* data, uint32_t unused, uint32_t slot, SectionFile* file);

// The first intro of the loaded unit with that id whose intro id matches;
// null when the unit is not loaded or holds none.
Intro* STREAM_FindIntro(int32_t unitId, int32_t introId);
// Searches every loaded unit in slot order; when several hold the id the
// one in the highest slot wins and its id goes through unitId (0 first).
Intro* STREAM_FindIntroInLoadedUnits(int32_t introId, int32_t* unitId);
