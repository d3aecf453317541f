#pragma once

#include "core/math/vector.h"
#include "world/units/stream_unit.h"

struct GameTracker;

// The two replaceable routines of a unit change; the component chain puts
// its own in place while it runs.
using EnterUnitRoutine = StreamUnit* (*)(const char* name, GameTracker* tracker);
using UnitRequestRoutine = StreamUnit* (*)(const char* name, StreamPortal* portal, int32_t linkFlag);
extern EnterUnitRoutine g_enterUnitRoutine;      // STREAM_EnterUnit
extern UnitRequestRoutine g_unitRequestRoutine;  // STREAM_LoadUnit

// Makes the named unit the world origin: waits for it, dumps what it does
// not reach, moves it and everything with it to the origin and requests its
// linked neighbours. Returns its slot.
StreamUnit* STREAM_EnterUnit(const char* name, GameTracker* tracker);
// The same with the step for each portal of the entered unit given (the
// normal one requests the linked neighbours); saved memory takes the level
// from the name only with takeLevel.
using EnterPortalStep = void (*)(StreamUnitData* data, StreamPortal* portal);
StreamUnit* STREAM_EnterUnitWith(const char* name, GameTracker* tracker, bool takeLevel, EnterPortalStep portalStep);
// "comp_exit1" and "comp_entry1", without regard to case.
bool STREAM_IsComponentPortalName(const char* name);
// Run when the player's unit differs from the current unit.
void STREAM_ChangePlayerUnit();
// Moves a unit and what belongs to it by an offset.
void STREAM_MoveUnit(StreamUnit* slot, const Vector& offset);
// Moves the effect lists, the fixed lights and the incoming screen-effect
// blends.
void STREAM_ShiftGlobals(const Vector& offset);
// Forgets the last entered unit (a new level).
void STREAM_ResetEnterUnit();
