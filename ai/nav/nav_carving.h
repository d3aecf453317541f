#pragma once
#include <cstdint>
#include <set>
#include <vector>

#include "ai/nav/nav_piece.h"

// Obstacles cut out of a piece: every data polygon an obstacle's box covers
// is replaced by convex sub-polygons of what is left, written into the
// piece's carving region and paired with their neighbours again.

struct NavObstacle {
    Vector position;     // local to its piece
    Vector orientation;  // Euler x, y, z of the box frame
    Vector boxMin;       // in the box frame
    Vector boxMax;
    float footprintRadius = 0.0f;
    NavMeshPiece* piece = nullptr;
    std::vector<uint16_t> cutPolygons;  // the data polygons it overlapped when added
    uint32_t id = 0;                    // its slot in the piece's obstacle table
};

// One corner of a cut outline on the 8-unit grid, with the flags of the edge
// that starts there.
struct NavCutVertex {
    int32_t x = 0, y = 0;
    uint16_t flags = 0;
    bool operator==(const NavCutVertex& o) const { return x == o.x && y == o.y; }
};
using NavCutOutline = std::vector<NavCutVertex>;

// The x-y outline of an obstacle's box, counter-clockwise on the 8-unit grid;
// empty when it has no area.
NavCutOutline NAV_ObstacleFootprint(const NavObstacle& obstacle);
// A convex counter-clockwise polygon minus the footprints: convex
// counter-clockwise pieces, edges on the polygon's outline keeping its flags,
// edges along a footprint flagged as obstacle edges. False when no footprint
// reaches into the polygon (the pieces are then left empty).
bool NAV_CutPolygon(const NavCutOutline& polygon, const std::vector<NavCutOutline>& footprints,
                    std::vector<NavCutOutline>* pieces);
// The polygon minus each footprint in turn, split along the footprint's edge
// lines: every piece outside one line of a convex piece is convex again.
// False (pieces untouched) when no footprint reaches into the polygon.
bool NAV_SubtractContours(const NavCutOutline& polygon, const std::vector<NavCutOutline>& footprints,
                          std::vector<NavCutOutline>* pieces);
// Makes the pieces of a cut one convex partition of the polygon's rest:
// vertices lying on another piece's edge go into it, edges take their flags,
// neighbours merge while the result stays convex within about 2 degrees.
void NAV_ConvexPartition(std::vector<NavCutOutline>* pieces, const NavCutOutline& outline);
// Area centroid of an outline (the first vertex when it has no area).
Vector NAV_PolygonCentroid(const NavCutOutline& outline);

// The steps of carving one polygon and of a whole cut.

// The polygon's links, each to the piece nearest to its point.
std::vector<std::vector<NavLink>> NAV_DistributeLinks(const NavPolygon* polygon, const std::vector<NavCutOutline>& pieces);
// Writes the pieces as polygon records at the offsets of the block: origins
// at their centroids, the polygon's height and region, neighbours within the
// cut, links without targets. Their indices are appended.
void NAV_WriteCarvedPolygons(NavMeshPiece* owner, const NavPolygon* polygon, const std::vector<NavCutOutline>& pieces,
                             const std::vector<std::vector<NavLink>>& links, uint8_t* block,
                             const std::vector<uint32_t>& offsets, std::vector<uint16_t>* indices);
// Pairs the open edges of the cut with the edges round it by their ends; an
// edge left without a partner is a wall.
void NAV_RestitchEdges(NavMeshPiece* piece, const std::vector<uint16_t>& polygons, const std::set<uint16_t>& inCut,
                       const std::set<uint16_t>& before);
// Pairs the two live ends of each connection again by connection id.
void NAV_RestitchLinks(NavMeshPiece* piece, const std::set<uint16_t>& connections);
// Gives the live polygons of a cut their regions again.
void NAV_AssignCarvedRegions(NavMeshPiece* piece, const std::vector<uint16_t>& current);
// Sets the region over the marked polygons reachable from start through
// unflagged edges within start's old (merged) region, clearing their marks.
void NAV_FloodAssignRegion(NavMeshPiece* piece, NavPolygon* start, uint8_t region);
