#pragma once
#include <cstdint>
#include <vector>

#include "ai/nav/nav_smoothing.h"

// Path search: A* over the polygons of one piece, A* over the seam nodes of
// all pieces, the per-piece paths joined.

constexpr float kNavPathRadius = 160.0f;

// A* over one piece's polygons, costs in whole units of 8; the corridor runs
// goal first, empty when the goal cannot be reached.
void NAV_SearchPolygons(NavMeshPiece* piece, NavPolygon* start, NavPolygon* goal, const Vector& startLocal,
                        const Vector& goalLocal, const NavPathFilter& filter, std::vector<NavCorridorEntry>* corridor);
// A* over the seam nodes from the start piece to the goal piece; the nodes
// crossed, start side first, or none.
void NAV_SearchNodes(const Vector& start, NavMeshPiece* startPiece, const Vector& goal, NavMeshPiece* goalPiece,
                     std::vector<NavNodeRef>* out);
// One piece's path between two world points on two of its polygons; null
// when there is none.
NavPath* NAV_FindPiecePath(NavMeshPiece* piece, const Vector& start, NavPolygon* startPolygon, const Vector& goal,
                           NavPolygon* goalPolygon, const NavPathFilter& filter);
