#pragma once
#include <cstdint>
#include <vector>

#include "ai/nav/nav_mesh.h"

// Placing points on the mesh: nearest polygon, closest point, the nearest
// wall, a straight walk. Everything below works in a piece's local frame.

float NAV_BoxDistance(const Vector& point, const Vector& boxMin, const Vector& boxMax);
Vector NAV_ClosestPointOnSegment(const Vector& point, const Vector& a, const Vector& b);
float NAV_SegmentDistance2D(const Vector& point, const Vector& a, const Vector& b);

// Best-first search of the polygon tree; kNavNone when nothing passes.
// The piece, when given, lets carved polygons answer for their sub-polygons.
uint16_t NAV_TreeFindNearest(const NavTreeNode* root, const Vector& point, const uint8_t* base,
                             const NavRegionSet* set, const NavMeshPiece* piece = nullptr);
void NAV_TreeQueryBox(const NavTreeNode* root, const Vector& boxMin, const Vector& boxMax,
                      std::vector<uint16_t>* out);

Vector NAV_NearestWallPoint(const Vector& point, NavPolygon* polygon, uint8_t* base);
void NAV_CollectWallEdges(const Vector& point, NavPolygon* polygon, float radius, uint8_t* base,
                          std::vector<NavPolygon*>* visited, std::vector<Vector>* walls);
Vector NAV_TraceLine(const NavMeshPiece* piece, const NavPolygon* polygon, const Vector& from, const Vector& to);
