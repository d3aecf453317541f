#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/math/vector.h"
#include "core/memory/ptr32.h"

struct GeometryGroup;

// The collision mesh of a unit's terrain piece (or the unit's signal mesh)
// as it lies in loaded data: triangles with a bounding-box tree, in mesh
// coordinates; world position = mesh coordinates + origin. Moving the unit
// moves only the origin.

// Face flags.
constexpr uint8_t kFaceMarked = 0x01;     // free for the level data (shiny ground); no collision meaning
constexpr uint8_t kFaceEdge01 = 0x08;     // the edge corner 0 to corner 1 may make contacts
constexpr uint8_t kFaceEdge12 = 0x10;     // corner 1 to corner 2
constexpr uint8_t kFaceEdge20 = 0x20;     // corner 2 to corner 0
constexpr uint8_t kFaceNoCollide = 0x40;  // takes no part in collision
constexpr uint8_t kFaceNoDecals = 0x80;   // effects hitting it leave no mark; no collision meaning
constexpr uint8_t kFaceEdges = kFaceEdge01 | kFaceEdge12 | kFaceEdge20;

// Corners run counter-clockwise seen from the front, the only side that
// collides.
struct CollisionFace {
    uint16_t corners[3];  // vertex indices
    uint8_t flags;        // 6
    uint8_t mask;         // 7: gathered only when it shares a bit with the query's mask
    uint16_t extra;       // 8: on a signal mesh the index of the unit's signal, 0xFFFF none
};
static_assert(sizeof(CollisionFace) == 10);
static_assert(offsetof(CollisionFace, flags) == 6);
static_assert(offsetof(CollisionFace, mask) == 7);
static_assert(offsetof(CollisionFace, extra) == 8);

// An inner node's first child is the node after it; a leaf's faces are
// consecutive in the face array.
struct CollisionMeshNode {
    float firstMax;        // inner: largest coordinate of the first child along the axis
    float secondMin;       // inner: smallest coordinate of the second child
    uint16_t indexOrSkip;  // inner: nodes from here to the second child; leaf: its first face
    uint8_t axis;          // inner: 0, 1 or 2
    uint8_t faceCount;     // leaf: its faces; 0 marks an inner node
};
static_assert(sizeof(CollisionMeshNode) == 12);

// A node's whole box in mesh coordinates, made when the mesh is loaded: the
// stored nodes bound their children only along the split axis, so without
// it a segment far above the faces still descends to the leaves. Grown by a
// hair beyond the faces, so that every hit the triangle test accepts lies
// inside.
struct CollisionNodeBox {
    float min[3];
    float max[3];
};

struct CollisionMesh {  // 96 bytes
    Vector boundsMin;   // mesh coordinates
    Vector boundsMax;
    Vector origin;                  // 32
    Ptr32<uint8_t> vertices;        // 48
    Ptr32<CollisionFace> faces;     // 52
    Ptr32<CollisionMeshNode> root;  // 56
    // 60: one ground material byte a face, in face order; null when every
    // face is material 0.
    Ptr32<uint8_t> faceMaterials;
    uint16_t vertexFormat;  // 64: non-zero Vectors of 16 bytes, 0 three signed 16-bit coordinates
    uint16_t spare66;
    Ptr32<GeometryGroup> owner;  // 68: the terrain piece, whose flags word holds the terrain flags
    uint32_t faceCount;          // 72
    uint32_t vertexCount;        // 76
    uint32_t nodeCount;          // 80
    uint32_t faceMaterialCount;  // 84: the face count with a material table, else 0
    // 88: one box a node, beside the tree (COLL_BuildNodeBoxes); null in
    // files and until the loader builds them, and the walks do without.
    Ptr32<CollisionNodeBox> nodeBoxes;
    uint8_t spare92[4];
};
static_assert(sizeof(CollisionMesh) == 96);
static_assert(offsetof(CollisionMesh, origin) == 32);
static_assert(offsetof(CollisionMesh, vertices) == 48);
static_assert(offsetof(CollisionMesh, faces) == 52);
static_assert(offsetof(CollisionMesh, root) == 56);
static_assert(offsetof(CollisionMesh, vertexFormat) == 64);
static_assert(offsetof(CollisionMesh, owner) == 68);
static_assert(offsetof(CollisionMesh, faceMaterials) == 60);
static_assert(offsetof(CollisionMesh, faceMaterialCount) == 84);
static_assert(offsetof(CollisionMesh, nodeBoxes) == 88);

constexpr uint16_t kSignalFaceNone = 0xFFFF;
// The deepest tree the walks accept; the loader refuses deeper ones.
constexpr int32_t kCollisionMeshMaxDepth = 255;

inline uint32_t COLL_MeshVertexSize(const CollisionMesh& mesh) {
    return mesh.vertexFormat ? 16u : 6u;
}

// A vertex in mesh coordinates (w 0 for packed vertices). Inline: the walks
// read three a face.
inline Vector COLL_MeshVertex(const CollisionMesh& mesh, uint32_t index) {
    const uint8_t* v = mesh.vertices.Get() + index * COLL_MeshVertexSize(mesh);
    if (mesh.vertexFormat) {
        Vector out;
        memcpy(&out, v, sizeof out);
        return out;
    }
    int16_t c[3];
    memcpy(c, v, sizeof c);
    return Vector(float(c[0]), float(c[1]), float(c[2]), 0.0f);
}
// The ground material of one of the mesh's faces (0 without a table).
uint8_t COLL_FaceMaterial(const CollisionMesh& mesh, const CollisionFace* face);
// The terrain flags of the mesh's owner, 0 without one.
uint32_t COLL_TerrainFlags(const CollisionMesh* mesh);

// What is wrong with a loaded mesh, or null when it may be followed: counts
// fit the arrays, vertex indices lie below the count, each inner node's
// second child lies after it inside the node array, each leaf's faces inside
// the face array, the tree is at most kCollisionMeshMaxDepth deep, bounds,
// origin and vertices are finite, a material table has one byte a face.
// The caller has checked the arrays lie in its data.
const char* COLL_CheckMesh(const CollisionMesh* mesh);

// The whole box of every node of a mesh COLL_CheckMesh accepts, into
// nodeBoxes (whatever the slot held is overwritten); false, and no boxes,
// when memory is short. A mesh without a tree needs none.
bool COLL_BuildNodeBoxes(CollisionMesh* mesh);
// Frees what COLL_BuildNodeBoxes made and empties the slot.
void COLL_FreeNodeBoxes(CollisionMesh* mesh);
