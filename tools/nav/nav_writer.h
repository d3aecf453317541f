#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Writes navigation-mesh blocks (format 5) from convex counter-clockwise
// polygons whose vertices lie on the 8-unit grid: neighbours from shared
// edges, links between polygons, regions with their crossable and seed bits,
// a median-split polygon tree, seam nodes and a carving region.

struct NavKitPoint {
    int32_t x = 0, y = 0;
};

struct NavKitPolygon {
    std::vector<NavKitPoint> vertices;  // counter-clockwise seen from above
    int32_t z = 0;                      // its height, a multiple of 32
    uint8_t region = 0;
    bool crossable = true;
    // Seeds its region's row; a region with no seed gets its first polygon.
    bool seed = false;
    std::vector<uint16_t> edgeFlags;  // per edge (bits 13-15), empty: none
};

// A special connection between two polygons, written as a link at each end.
struct NavKitConnection {
    int32_t a = 0, b = 0;  // kit polygon indices
    int32_t ax = 0, ay = 0, az = 0;  // the point at a's end
    int32_t bx = 0, by = 0, bz = 0;  // the point at b's end
    int16_t kind = 0;
    bool usableFromA = true;  // may be taken from a towards b
    bool usableFromB = true;
};

struct NavKitNodeLink {
    int32_t node = 0;  // index in the piece's node list
    uint16_t cost = 0;  // world units / 8
};

struct NavKitNode {
    std::string name;
    std::string piece;    // the neighbouring piece
    std::string partner;  // its node there
    int32_t x = 0, y = 0, z = 0;  // local
    int32_t polygon = -1;  // kit polygon index, -1: the node is not used
    uint16_t seamCost = 0;  // link 0, to the partner
    std::vector<NavKitNodeLink> links;  // links 1 and up
};

struct NavKitMesh {
    std::string name;
    int32_t origin[3] = {0, 0, 0};
    std::vector<NavKitPolygon> polygons;
    std::vector<NavKitConnection> connections;
    std::vector<NavKitNode> nodes;
    uint32_t carveSize = 4096;
};

// The block; polygon k's index is at NAVKIT_PolygonIndex(mesh, k).
std::vector<uint8_t> NAVKIT_Write(const NavKitMesh& mesh);
uint16_t NAVKIT_PolygonIndex(const NavKitMesh& mesh, int32_t polygon);
// An axis-aligned rectangle, counter-clockwise.
NavKitPolygon NAVKIT_Rectangle(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t z = 0, uint8_t region = 0);
