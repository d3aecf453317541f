#pragma once
#include <cstdint>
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
// Area centroid of an outline (the first vertex when it has no area).
Vector NAV_PolygonCentroid(const NavCutOutline& outline);
