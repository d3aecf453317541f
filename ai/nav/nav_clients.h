#pragma once
#include <cstdint>

#include "ai/nav/nav_mesh.h"

struct StreamUnitData;

// The game's ways into the navigation mesh: the main loop starts and ends
// it, the unit loader registers and drops the pieces of units, enemy code
// asks for regions, connectivity and paths.

void NAV_Init();
// Destroys the pieces still registered, frees the manager and the tables.
void NAV_Shutdown();

// A verified unit's block becomes a piece (once); a dropped unit's piece
// goes; a moved unit's piece moves with it.
void NAV_AddUnitPiece(StreamUnitData* data);
void NAV_RemoveUnitPiece(StreamUnitData* data);
void NAV_ShiftUnitPiece(StreamUnitData* data, const Vector& offset);
// The piece registered for the unit, or null.
NavMeshPiece* NAV_GetUnitPiece(const StreamUnitData* data);

// Region id of the polygon nearest to the point, -1 for none.
int32_t NAV_GetRegionAt(const Vector& point);
bool NAV_RegionsConnected(int32_t regionA, int32_t unitA, int32_t regionB, int32_t unitB);
// Merged region id at the point, -1 when no polygon is near; with outputs,
// the loaded unit owning the piece (0 when none) and the closest point on the
// polygon. Outputs stay as they are when nothing is found.
int32_t NAV_LocatePoint(int32_t* unitId, Vector* point, const Vector& at);
// A path from start to goal; links only of the kinds listed (none with a
// count of 0). The caller deletes it.
NavPath* NAV_FindPath(const Vector& start, const Vector& goal, const int16_t* kinds, int32_t kindCount);
// x-y distance from the point to the closest point of the location's polygon.
float NAV_DistanceToPolygon(const NavLocation& location, const Vector& point);
