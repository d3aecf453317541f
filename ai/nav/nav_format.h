#pragma once
#include <cstddef>
#include <cstdint>

// The navigation-mesh block a stream unit carries: header, polygon block,
// polygon tree, carving region and node table, little-endian, used in place.
// Nothing in the block holds an address: what the run time keeps per polygon
// or node beyond the cost word and the mark lives in the piece's own arrays.

constexpr int32_t kNavFormat = 5;
constexpr uint16_t kNavNone = 0xffff;  // no polygon, no neighbour
constexpr uint8_t kNavNoRegion = 255;
constexpr int32_t kNavNodeLinks = 5;
constexpr uint32_t kNavNameSize = 24;

struct NavMeshData {  // 100 bytes
    int32_t format;          // 0
    uint32_t size;           // 4: the whole block, header included
    char name[kNavNameSize];  // 8
    int32_t origin[3];       // 32: world units
    int32_t boundMin[3];     // 44: local
    int32_t boundMax[3];     // 56
    uint32_t polygonOffset;  // 68
    uint32_t polygonSize;    // 72
    uint32_t treeOffset;     // 76
    uint32_t treeSize;       // 80: bytes of tree records
    uint32_t carveOffset;    // 84
    uint32_t carveSize;      // 88
    uint32_t nodeOffset;     // 92
    int32_t nodeCount;       // 96
};
static_assert(sizeof(NavMeshData) == 100);
static_assert(offsetof(NavMeshData, name) == 8);
static_assert(offsetof(NavMeshData, origin) == 32);
static_assert(offsetof(NavMeshData, boundMin) == 44);
static_assert(offsetof(NavMeshData, boundMax) == 56);
static_assert(offsetof(NavMeshData, polygonOffset) == 68);
static_assert(offsetof(NavMeshData, treeOffset) == 76);
static_assert(offsetof(NavMeshData, treeSize) == 80);
static_assert(offsetof(NavMeshData, carveOffset) == 84);
static_assert(offsetof(NavMeshData, nodeOffset) == 92);
static_assert(offsetof(NavMeshData, nodeCount) == 96);

// One vertex and the edge that starts there.
struct NavEdge {  // 8 bytes
    uint16_t x;          // 0: bits 0-12 signed offset / 8 from the polygon origin
    uint16_t y;          // 2: the same; bits 13-15 edge flags
    uint16_t neighbour;  // 4: polygon index, kNavNone = wall
    uint16_t spare;      // 6
};
static_assert(sizeof(NavEdge) == 8);
static_assert(offsetof(NavEdge, neighbour) == 4);

constexpr uint16_t kNavEdgeFlags = 0xe000;
constexpr uint16_t kNavEdgeObstacleFlag = 0x2000;

struct NavLink {  // 12 bytes
    uint16_t x;        // 0: bits 0-14 signed / 8; bit 15 last link of the polygon
    uint16_t y;        // 2: bits 0-14 signed / 8
    uint16_t z;        // 4: bits 0-14 signed / 8; bit 15 usable from this polygon
    uint16_t target;   // 6: polygon index
    int16_t kind;      // 8
    uint16_t partner;  // 10: bits 9-15 partner link index, bits 0-8 connection id
};
static_assert(sizeof(NavLink) == 12);
static_assert(offsetof(NavLink, target) == 6);
static_assert(offsetof(NavLink, partner) == 10);

constexpr uint16_t kNavLinkLast = 0x8000;
constexpr uint16_t kNavLinkUsable = 0x8000;

// Edges and then links follow the 12-byte head.
struct NavPolygon {
    uint32_t origin;   // 0: packed x (10 bits x 128), y (10 bits x 128), z (12 bits x 32)
    uint32_t carved;   // 4: stays 0; carved pieces are kept beside the block
    uint16_t header;   // 8: bits 0-5 edges, bit 6 links, bits 7-14 region, bit 15 mark
    uint16_t cost;     // 10: data bits 0 (crossable) and 1 (seed); at run time bit 15 the flood mark

    NavEdge* Edges() { return reinterpret_cast<NavEdge*>(this + 1); }
    const NavEdge* Edges() const { return reinterpret_cast<const NavEdge*>(this + 1); }
    int32_t EdgeCount() const { return header & 0x3f; }
    bool HasLinks() const { return (header & 0x40) != 0; }
    uint8_t Region() const { return uint8_t((header >> 7) & 0xff); }
    void SetRegion(uint8_t r) { header = uint16_t((header & ~0x7f80) | (r << 7)); }
    NavLink* Links() { return reinterpret_cast<NavLink*>(Edges() + EdgeCount()); }
    const NavLink* Links() const { return reinterpret_cast<const NavLink*>(Edges() + EdgeCount()); }
};
static_assert(sizeof(NavPolygon) == 12);
static_assert(offsetof(NavPolygon, header) == 8);
static_assert(offsetof(NavPolygon, cost) == 10);

constexpr uint16_t kNavHasLinks = 0x40;
constexpr uint16_t kNavHeaderMark = 0x8000;
constexpr uint16_t kNavCostCrossable = 0x0001;
constexpr uint16_t kNavCostSeed = 0x0002;
constexpr uint16_t kNavCostMark = 0x8000;
constexpr uint16_t kNavCostUnreached = 0x7fff;

struct NavTreeNode {  // 8 bytes
    uint16_t right;    // 0: records to the right child; 0 = leaf
    uint16_t value;    // 2: inner: axis 0-2; leaf: polygon index
    int16_t leftMax;   // 4: / 8, local
    int16_t rightMin;  // 6: / 8, local
};
static_assert(sizeof(NavTreeNode) == 8);

struct NavNodeLink {  // 8 bytes
    uint32_t runTime;  // 0: unused here; the piece keeps its node links
    int16_t index;     // 4: node of this piece (links 1 and up)
    uint16_t cost;     // 6: / 8
};
static_assert(sizeof(NavNodeLink) == 8);

struct NavNode {  // 136 bytes
    char name[kNavNameSize];     // 0
    char piece[kNavNameSize];    // 24: the neighbouring piece
    char partner[kNavNameSize];  // 48: the partner node there
    int16_t position[3];         // 72: / 8, local
    int8_t linkCount;            // 78
    uint8_t open;                // 79: unused here
    NavNodeLink links[kNavNodeLinks];  // 80: link 0 is the partner across the seam
    uint32_t owner;              // 120: unused here
    uint16_t polygon;            // 124: kNavNone = the node is not used
    uint16_t spare126;           // 126
    float g;                     // 128: unused here
    uint32_t parent;             // 132: unused here
};
static_assert(sizeof(NavNode) == 136);
static_assert(offsetof(NavNode, position) == 72);
static_assert(offsetof(NavNode, linkCount) == 78);
static_assert(offsetof(NavNode, links) == 80);
static_assert(offsetof(NavNode, polygon) == 124);
static_assert(offsetof(NavNode, g) == 128);

// Polygon indices count 4-byte words from the polygon base.
constexpr uint32_t kNavMaxPolygonBytes = 0x3fffc;
