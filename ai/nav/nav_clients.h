#pragma once
#include <cstdint>

#include "ai/nav/nav_mesh.h"

struct Instance;
struct NavObstacle;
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

// Obstacles, remembered by the key their owner knows. An instance's boxes
// (its body's, else its hit volumes) become one box in the frame of the
// largest; adding it again replaces its obstacle. False when the instance
// gives no box.
bool NAV_AddInstanceObstacle(Instance* instance);
void NAV_RemoveInstanceObstacle(Instance* instance);
// A marker's box; a marker id already listed keeps its first obstacle.
void NAV_AddMarkerObstacle(int32_t markerId, StreamUnitData* data);
void NAV_RemoveMarkerObstacle(int32_t markerId, StreamUnitData* data);
void NAV_RemoveUnitMarkerObstacles(StreamUnitData* data);
// The table entry holding the obstacle goes, with its obstacle; for a piece
// that is being destroyed.
void NAV_ForgetObstacle(NavObstacle* obstacle);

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
