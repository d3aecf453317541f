#pragma once
#include <cstdint>
#include <vector>

#include "ai/nav/nav_piece.h"

// The one manager of the navigation-mesh pieces in memory: registration in
// order, seam nodes joined by name, and the queries over every piece.

struct NavLocation {
    NavPolygon* polygon = nullptr;
    NavMeshPiece* piece = nullptr;
    explicit operator bool() const { return polygon != nullptr; }
};

// A path request's link filter: disabled means no links and a goal looked for
// in the start's region only.
struct NavPathFilter {
    uint8_t enabled = 0;
    const void* userData = nullptr;
    bool (*kindTest)(int16_t kind, const void* userData) = nullptr;
};

struct NavPathSegment {
    Vector from;
    Vector to;
    int32_t linkFlag;  // 1: the traversal of a special link
    uint16_t linkKind;
};

// The caller owns a path and frees it with delete.
struct NavPath {
    std::vector<NavPathSegment> segments;
};

class NavMesh {
public:
    NavMesh() { pieces.reserve(8); }
    ~NavMesh();

    NavMeshPiece* AddPiece(NavMeshData* data);
    void RemovePiece(NavMeshPiece* piece);
    void ShiftPiece(NavMeshPiece* piece, const Vector& offset);
    NavMeshPiece* FindPieceByName(const char* name) const;
    // Destroys every piece still registered.
    void DestroyPieces();

    NavLocation FindNearestPolygon(const Vector& point) const;
    NavLocation FindNearestPolygonForGoal(const Vector& goal, const NavLocation& start,
                                          const NavPathFilter& filter) const;
    Vector ClosestPointOnPolygon(const Vector& point, const NavLocation& location) const;
    float DistanceToWall(const Vector& point, const NavLocation& location) const;
    Vector TraceLine(const NavLocation& location, const Vector& from, const Vector& to) const;

    int32_t GetPolygonRegion(const NavLocation& location) const;
    int32_t GetMergedRegion(const NavLocation& location) const;
    bool RegionsConnected(const NavMeshPiece* a, int32_t regionA, const NavMeshPiece* b, int32_t regionB) const;

    NavPath* FindPath(const Vector& start, const Vector& goal, const NavPathFilter& filter);

    // Carves a box into the piece of the polygon nearest to its position;
    // null when no piece is there or the box overlaps no polygon.
    NavObstacle* AddObstacle(const Vector& position, const Vector& orientation, const Vector& boxMin,
                             const Vector& boxMax);
    void RemoveObstacle(NavObstacle* obstacle);

    std::vector<NavMeshPiece*> pieces;
};

// The manager, null outside NAV_Init ... NAV_Shutdown.
NavMesh* NAV_GetMesh();
NavLocation NAV_FindNearestPolygon(const Vector& point);
