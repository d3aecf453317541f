#pragma once
#include <cstddef>
#include <cstdint>

#include "core/math/vector.h"
#include "core/memory/ptr32.h"

// The scene's records in loaded data: cell tables with their plane trees,
// cell records with their mesh entries, portal records and points, and the
// node trees of meshes. Indices in them are checked when their unit loads
// (UNIT_CheckCellRecords); the scene reads them and never writes them.

class SceneMesh;

// A point is on a node's front side when normal·p - distance > 0. Children
// and cells are indices, -1 for none (a cell of -1 lies outside every
// cell). Node 0 is the root.
struct PlaneNode {
    float normal[4];
    float distance;     // 16
    uint8_t unused20[12];
    int32_t frontChild;  // 32
    int32_t frontCell;   // 36
    int32_t backChild;   // 40
    int32_t backCell;    // 44
};
static_assert(sizeof(PlaneNode) == 48);
static_assert(offsetof(PlaneNode, frontChild) == 32);

// Mesh-node trees and plane trees nest at most this many levels: loaders
// refuse deeper ones and the walks over them stop there.
constexpr int32_t kMaxTreeDepth = 64;

struct CellTableHeader {
    int32_t cellCount;
    int32_t topLevelCount;
    int32_t nodeCount;
};
static_assert(sizeof(CellTableHeader) == 12);

struct CellTable {
    Ptr32<const CellTableHeader> header;
    Ptr32<const PlaneNode> nodes;
};
static_assert(sizeof(CellTable) == 8);

// bit 0 of the placement flags: the mesh is placed by a full matrix, else
// by a translation only.
constexpr uint32_t kMeshPlacedByMatrix = 1;

struct MeshEntry {
    Ptr32<SceneMesh> mesh;
    uint32_t placementFlags;  // 4
    uint32_t lightMask;       // 8
    Ptr32<void> user;         // 12: handed to the scene's mesh filter
};
static_assert(sizeof(MeshEntry) == 16);

// The target word: kind in the top 4 bits, index in the low 28.
enum PortalTargetKind : uint32_t {
    PORTALTARGET_PARENT = 0,
    PORTALTARGET_SIBLING = 1,
    PORTALTARGET_CHILD = 2,
};
constexpr uint32_t kPortalTargetIndexMask = 0x0FFFFFFFu;

struct PortalRecord {
    float normal[4];
    float distance;  // 16
    uint8_t unused20[12];
    float boundsMin[4];   // 32
    float boundsMax[4];   // 48
    uint32_t target;      // 64
    int32_t pointCount;   // 68
    int32_t firstPoint;   // 72: in the cell record's points
    uint32_t unused76;
};
static_assert(sizeof(PortalRecord) == 80);
static_assert(offsetof(PortalRecord, target) == 64);

struct CellRecord {
    uint32_t unused0;
    int32_t meshCount;     // 4
    int32_t portalCount;   // 8
    uint32_t unused12;
    int32_t nodeCount;     // 16
    int32_t subCellCount;  // 20
    int32_t firstSubCell;  // 24: in the group's cells
    Ptr32<const MeshEntry> meshes;      // 28
    Ptr32<const PortalRecord> portals;  // 32
    Ptr32<const Vector> points;         // 36
    Ptr32<const PlaneNode> nodes;       // 40
};
static_assert(sizeof(CellRecord) == 44);
static_assert(offsetof(CellRecord, nodes) == 40);

// A node of a mesh's tree: bounds quantized (mesh value = value × scale +
// offset per axis); bit 0 of the flags: the node has geometry.
struct MeshNode {
    int16_t minimum[3];
    int16_t maximum[3];
    uint16_t firstChild;  // 12
    uint8_t childCount;   // 14
    uint8_t flags;        // 15
};
static_assert(sizeof(MeshNode) == 16);
constexpr uint8_t kMeshNodeHasGeometry = 1;
