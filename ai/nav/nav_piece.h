#pragma once
#include <cfloat>
#include <cstdint>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

#include "ai/nav/nav_format.h"
#include "core/math/vector.h"

// A navigation-mesh piece: the object built over one unit's block, reading
// its polygons, tree and nodes in place, and the geometry on one polygon that
// every query uses. Positions inside a piece are local (world minus origin).

struct NavRegionSet {
    uint8_t region;
    const uint8_t* extra;  // up to 8 ids ending at 0xff, or null
};
bool NAV_RegionInSet(const NavRegionSet* set, uint8_t region);

class NavMeshPiece;
struct NavObstacle;

// What the piece keeps for a carved data polygon: its sub-polygons (indices
// from the polygon base, in block order), the block they live in and the
// obstacles that cut it. A polygon the obstacles cover wholly is closed: no
// sub-polygons, and nothing finds or enters it.
struct NavCarvedPolygon {
    std::vector<uint16_t> pieces;
    uint8_t* block = nullptr;
    std::vector<uint32_t> obstacles;
};

// A seam node in a search: its piece and its place in the node table.
struct NavNodeRef {
    NavMeshPiece* piece = nullptr;
    int32_t index = -1;
    explicit operator bool() const { return piece != nullptr; }
    bool operator==(const NavNodeRef&) const = default;
};

// What the run time keeps per node: the partner across the seam and the
// fields of the node search.
struct NavNodeState {
    NavNodeRef partner;
    NavNodeRef parent;
    float g;
    bool open;
    // Unreached, no parent, not open: as before any search.
    void ResetSearch() {
        g = FLT_MAX;
        parent = NavNodeRef{};
        open = false;
    }
};

// The state of one polygon in a polygon search: cost / 8 in bits 0-30 and the
// open mark in bit 31, so paths longer than 15 bits of cost still compare.
constexpr uint32_t kNavSearchUnreached = 0x7fffffff;
constexpr uint32_t kNavSearchOpen = 0x80000000;

class NavMeshPiece {
public:
    virtual ~NavMeshPiece();

    // Checks and loads the block; null (and nothing kept) when it is refused.
    static NavMeshPiece* Create(NavMeshData* data);
    static bool Load(NavMeshPiece* piece, NavMeshData* data);

    NavMeshData* data = nullptr;
    Vector origin{0.0f, 0.0f, 0.0f, 0.0f};
    Vector boundMin{0.0f, 0.0f, 0.0f, 0.0f};
    Vector boundMax{0.0f, 0.0f, 0.0f, 0.0f};
    uint8_t* polygonBlock = nullptr;
    const NavTreeNode* tree = nullptr;
    uint8_t* heapRegion = nullptr;
    NavNode* nodeTable = nullptr;
    uint8_t* polygonBase = nullptr;
    std::vector<NavNode*> nodes;          // null for a node that is not used
    std::vector<NavNodeState> nodeState;  // one per node-table record
    std::vector<uint32_t> searchCost;     // by polygon index
    std::vector<uint16_t> searchParent;   // by polygon index: whence the search reached it
    int32_t polygonCount = 0;
    uint8_t regionTable[255][8];
    uint8_t regionRemap[255];

    // Carving.
    // The carving region's free and used ranges (offsets from its start),
    // kept beside the block so its bytes hold only polygons.
    std::map<uint32_t, uint32_t> carveFree;
    std::map<uint32_t, uint32_t> carveUsed;
    uint8_t* CarveAllocate(uint32_t size);
    void CarveFree(uint8_t* block);
    std::vector<NavObstacle*> obstacles;      // in the order they were added
    std::vector<NavObstacle*> obstacleTable;  // by obstacle id; null for a free id
    std::unordered_map<uint16_t, NavCarvedPolygon> carved;  // by data polygon index
    // Each data polygon edge's neighbour as the block had it, by the edge's
    // word index, so carving can find the outside of a cut again.
    std::vector<uint16_t> dataNeighbours;
    int32_t subPolygonCount = 0;

    const NavCarvedPolygon* Carved(uint16_t index) const {
        if (carved.empty()) return nullptr;
        auto it = carved.find(index);
        return it == carved.end() ? nullptr : &it->second;
    }
    NavObstacle* AddObstacle(const Vector& position, const Vector& orientation, const Vector& boxMin,
                             const Vector& boxMax);
    void RemoveObstacle(NavObstacle* obstacle);
    void CollectPolygonsNear(const Vector& local, float radius, std::vector<uint16_t>* out) const;
    // Polygons that join the cut (neighbours whose edges it splits) are
    // appended to the list.
    void Carve(NavObstacle* obstacle, std::vector<uint16_t>& polygons, bool add);
    void RecarvePolygon(uint16_t index, const std::vector<uint32_t>& obstacleIds);
    // The sub-polygon of a carved polygon nearest to a local point, in the set
    // when one is given; null when none qualifies.
    NavPolygon* NearestCarvedPolygon(const Vector& local, const NavCarvedPolygon& carving,
                                     const NavRegionSet* set) const;

    NavPolygon* Polygon(uint16_t index) const {
        return reinterpret_cast<NavPolygon*>(polygonBase + uint32_t(index) * 4);
    }
    uint16_t IndexOf(const NavPolygon* p) const {
        return uint16_t((reinterpret_cast<const uint8_t*>(p) - polygonBase) / 4);
    }
    // Calls f(index, polygon) for every polygon in block order.
    template <class F>
    void ForEachPolygon(F f) const;

    // Regions.
    NavRegionSet GetRegionSet(uint8_t region) const;
    bool PolygonsConnected(const NavPolygon* p, const NavPolygon* q) const;
    void BuildRegionTable();
    void UpdateRegionLinks(NavPolygon* polygon);
    void MergeRegion(uint8_t a, uint8_t b);

    // Queries over this piece; points are world points unless named local.
    float BoundDistance(const Vector& point) const;
    NavPolygon* FindPolygon(const Vector& point) const;
    NavPolygon* FindNearestPolygon(const Vector& point) const;
    NavPolygon* FindPolygonInRegions(const Vector& point, const NavRegionSet& set) const;
    Vector ClosestPointOnPolygon(const Vector& point, const NavPolygon* polygon) const;
    float DistanceToWall(const Vector& point, NavPolygon* polygon) const;
    NavPolygon* PushAwayFromWalls(Vector* out, const Vector& point, NavPolygon* polygon, float radius) const;

    // The first used node named so, or null.
    NavNode* FindNodeByName(const char* name) const;
    int32_t NodeIndex(const NavNode* node) const { return int32_t(node - nodeTable); }
    Vector NodeWorldPosition(const NavNode* node) const;
    NavPolygon* GetSearchPolygon(const NavNode* node) const;

    Vector ToLocal(const Vector& p) const { return Vector(p.x - origin.x, p.y - origin.y, p.z - origin.z); }
    Vector ToWorld(const Vector& p) const { return Vector(p.x + origin.x, p.y + origin.y, p.z + origin.z); }

private:
    NavMeshPiece();
};

template <class F>
void NavMeshPiece::ForEachPolygon(F f) const {
    uint32_t at = 0;
    const uint32_t size = data->polygonSize;
    while (at < size) {
        NavPolygon* p = reinterpret_cast<NavPolygon*>(polygonBlock + at);
        f(uint16_t((polygonBlock + at - polygonBase) / 4), p);
        uint32_t links = 0;
        if (p->HasLinks()) {
            const NavLink* l = p->Links();
            do ++links;
            while (!(l[links - 1].x & kNavLinkLast));
        }
        at += 12 + 8 * uint32_t(p->EdgeCount()) + 12 * links;
    }
}

// Checks a block against the bytes it may use: the header, the regions, every
// polygon, link, tree record and node. Null when it is sound, else what is
// wrong ("polygon 12 is not convex").
const char* NAV_CheckBlock(const void* block, uint64_t room);

// Geometry on one polygon, all local.
Vector NAV_UnpackVertex(uint32_t packed);
Vector NAV_UnpackEdgeOffset(const NavEdge& edge);
Vector NAV_UnpackLinkPoint(const NavLink& link);
int32_t NAV_CountLinks(const NavPolygon* polygon);
Vector NAV_GetLinkPartnerPoint(const NavPolygon* polygon, int32_t link, const uint8_t* base);
// Vertex i at the polygon's height.
Vector NAV_PolygonVertex(const NavPolygon* polygon, int32_t i);
bool NAV_PointInPolygon(const NavPolygon* polygon, const Vector& point);
Vector NAV_ClosestPointOnPolygon2D(const NavPolygon* polygon, const Vector& point);
Vector NAV_ClosestPointOnPolygon(const NavPolygon* polygon, const Vector& point);
// Whether any sub-polygon of a carved polygon has a region in the set.
bool NAV_CarvedPolygonInRegionSet(const NavCarvedPolygon& carving, const uint8_t* base, const NavRegionSet* set);
// A closed polygon is infinitely far; a carved one passes the set when any of
// its sub-polygons does. The piece may be null (nothing carved).
float NAV_PolygonDistance(uint16_t index, const Vector& point, const uint8_t* base, const NavRegionSet* set,
                          const NavMeshPiece* piece = nullptr);
// The point as the packed origin field holds it: x and y floored to 128, z to
// 32.
uint32_t NAV_PackVertex(const Vector& point);

// Height above a polygon's origin that still counts as on it.
constexpr float kNavPolygonHeight = 576.0f;
