#pragma once

struct StreamUnit;
struct StreamUnitData;

// Joining units at their portals.

// Every portal of the unit records its index in its own signal; a portal
// whose signal is missing stops the program.
void SIGNAL_LinkPortals(StreamUnitData* data);
// Links the unit's portals to their signals, then connects it to the current
// unit when it is not the current unit.
void STREAM_LinkUnit(StreamUnit* slot);
// Points the portals between the unit and the loaded units at each other and
// aligns the unit to the reference unit at their shared portal. Nothing for
// a component unit.
void STREAM_ConnectUnit(StreamUnit* slot, StreamUnit* reference);
