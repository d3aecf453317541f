/*
 * Turns a list of triangles into a collision mesh in a section. Corners are made relative to the
 * origin and merged into shared vertices; the edge flags are worked out from that sharing, and a
 * tree is built over the faces. The tree settles the order in which faces and their materials are
 * written, so it has to be complete before those arrays are filled. The functions at the end add
 * to or adjust the description, and have to run before KIT_WriteCollisionMesh to take effect.
 */
#include "tools/units/collision_mesh_writer.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <numeric>
#include <tuple>

#include "physics/collision_mesh.h"

namespace {

// A description the format cannot hold is the kit user's mistake.
[[noreturn]] void Refuse(const char* problem) {
    fprintf(stderr, "collision mesh: %s\n", problem);
    exit(1);
}

struct V3 {
    float x, y, z;
    float operator[](int k) const { return k == 0 ? x : k == 1 ? y : z; }
};

V3 Sub(const V3& a, const V3& b) {
    return V3{a.x - b.x, a.y - b.y, a.z - b.z};
}

V3 Cross(const V3& a, const V3& b) {
    return V3{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// A zero vector stays zero, so a face without area counts as coplanar with no neighbour in
// SetEdgeFlags.
V3 Unit(const V3& v) {
    const float l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return l > 0.0f ? V3{v.x / l, v.y / l, v.z / l} : V3{0.0f, 0.0f, 0.0f};
}

float Dot(const V3& a, const V3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

struct Face {
    uint16_t corners[3];
    uint8_t flags;
    uint8_t mask;
    uint16_t extra;
    uint8_t material;
};

// A leaf has a faceCount above 0, and indexOrSkip is its first face in leaf order. An inner node
// has faceCount 0; its first child is the next node, and indexOrSkip is the distance to the
// second. Along axis, firstMax is the upper end of the first child's faces and secondMin the lower
// end of the second's.
struct Node {
    float firstMax = 0.0f, secondMin = 0.0f;
    uint32_t indexOrSkip = 0;
    uint8_t axis = 0;
    uint8_t faceCount = 0;
};

class TreeBuilder {
public:
    TreeBuilder(const std::vector<V3>& vertices, const std::vector<Face>& faces) : m_v(vertices), m_faces(faces) {}

    // Builds the tree over faces[begin, end) in preorder; order holds face
    // indices and is reordered into leaf order.
    void Build(std::vector<uint32_t>& order, uint32_t begin, uint32_t end) {
        // The node is reached by index, not by reference, because the recursive calls grow nodes
        // and may move its storage.
        const uint32_t at = uint32_t(nodes.size());
        nodes.emplace_back();
        if (end - begin <= uint32_t(kMeshKitLeafFaces)) {
            nodes[at].indexOrSkip = begin;
            nodes[at].faceCount = uint8_t(end - begin);
            return;
        }
        V3 lo{INFINITY, INFINITY, INFINITY}, hi{-INFINITY, -INFINITY, -INFINITY};
        for (uint32_t i = begin; i < end; ++i) {
            const V3 c = Centroid(order[i]);
            lo = V3{std::min(lo.x, c.x), std::min(lo.y, c.y), std::min(lo.z, c.z)};
            hi = V3{std::max(hi.x, c.x), std::max(hi.y, c.y), std::max(hi.z, c.z)};
        }
        const V3 span = Sub(hi, lo);
        // Takes the axis along which the centroids spread most. Ties go to the earlier axis: spans
        // 4, 4, 1 pick x, and 1, 3, 3 pick y.
        const int axis = span.x >= span.y && span.x >= span.z ? 0 : span.y >= span.z ? 1 : 2;
        const uint32_t mid = begin + (end - begin) / 2;
        // Splits by count, not by position: nine faces give four and five, even if their centroids
        // coincide. The halves stay unsorted inside, which is enough for the recursion.
        std::nth_element(order.begin() + begin, order.begin() + mid, order.begin() + end,
                         [&](uint32_t a, uint32_t b) { return Centroid(a)[axis] < Centroid(b)[axis]; });
        nodes[at].axis = uint8_t(axis);
        // These come from the corners, not the centroids, so the halves may overlap: firstMax
        // exceeds secondMin when a face reaches across the split.
        nodes[at].firstMax = Extent(order, begin, mid, axis, true);
        nodes[at].secondMin = Extent(order, mid, end, axis, false);
        Build(order, begin, mid);
        // The first subtree is complete, so the next free index is where the second starts. A root
        // at 0 with two leaves has them at 1 and 2, and its skip is 2.
        const uint32_t second = uint32_t(nodes.size());
        nodes[at].indexOrSkip = second - at;
        if (nodes[at].indexOrSkip > 0xFFFF) Refuse("collision mesh tree too large");
        Build(order, mid, end);
    }

    std::vector<Node> nodes;

private:
    V3 Centroid(uint32_t f) const {
        const Face& face = m_faces[f];
        const V3& a = m_v[face.corners[0]];
        const V3& b = m_v[face.corners[1]];
        const V3& c = m_v[face.corners[2]];
        return V3{(a.x + b.x + c.x) / 3.0f, (a.y + b.y + c.y) / 3.0f, (a.z + b.z + c.z) / 3.0f};
    }
    float Extent(const std::vector<uint32_t>& order, uint32_t begin, uint32_t end, int axis, bool max) const {
        float e = max ? -INFINITY : INFINITY;
        for (uint32_t i = begin; i < end; ++i)
            for (uint16_t c : m_faces[order[i]].corners)
                e = max ? std::max(e, m_v[c][axis]) : std::min(e, m_v[c][axis]);
        return e;
    }

    const std::vector<V3>& m_v;
    const std::vector<Face>& m_faces;
};

// Edges shared by two faces of one plane make no contacts: flat ground made
// of many faces must not catch a sliding box on its seams.
void SetEdgeFlags(const std::vector<V3>& v, std::vector<Face>& faces) {
    // The smaller vertex index comes first in the key, so neighbours that run along an edge in
    // opposite directions meet in one entry.
    std::map<std::pair<uint16_t, uint16_t>, std::vector<std::pair<uint32_t, int>>> edges;
    for (uint32_t f = 0; f < faces.size(); ++f)
        for (int e = 0; e < 3; ++e) {
            const uint16_t a = faces[f].corners[e], b = faces[f].corners[(e + 1) % 3];
            edges[{std::min(a, b), std::max(a, b)}].push_back({f, e});
        }
    auto normal = [&](const Face& f) {
        return Unit(Cross(Sub(v[f.corners[1]], v[f.corners[0]]), Sub(v[f.corners[2]], v[f.corners[0]])));
    };
    constexpr uint8_t kEdgeBits[3] = {kFaceEdge01, kFaceEdge12, kFaceEdge20};
    for (uint32_t f = 0; f < faces.size(); ++f) {
        const V3 n = normal(faces[f]);
        for (int e = 0; e < 3; ++e) {
            const uint16_t a = faces[f].corners[e], b = faces[f].corners[(e + 1) % 3];
            bool coplanar = false;
            // The limit allows about a quarter of a degree between normals. They depend on corner
            // order, so two faces of one plane wound opposite ways give -1 and keep the edge.
            for (const auto& [g, ge] : edges[{std::min(a, b), std::max(a, b)}])
                if (g != f && Dot(n, normal(faces[g])) > 0.99999f) coplanar = true;
            if (!coplanar) faces[f].flags |= kEdgeBits[e];
        }
    }
}

}  // namespace

uint32_t KIT_WriteCollisionMesh(SectionBuilder* b, const CollisionMeshDesc& desc, uint32_t owner) {
    std::vector<V3> vertices;
    std::map<std::tuple<float, float, float>, uint16_t> shared;
    std::vector<Face> faces;
    auto vertex = [&](const MeshKitPoint& p) {
        V3 m{p.x - desc.origin.x, p.y - desc.origin.y, p.z - desc.origin.z};
        // Rounding comes before the lookup, so points with the same packed position share a
        // vertex: 0.9 and 1.2 both become 1.
        if (desc.packed) m = V3{std::nearbyint(m.x), std::nearbyint(m.y), std::nearbyint(m.z)};
        const auto key = std::make_tuple(m.x, m.y, m.z);
        auto it = shared.find(key);
        if (it != shared.end()) return it->second;
        if (vertices.size() >= 0xFFFF) Refuse("collision mesh has too many vertices");
        vertices.push_back(m);
        return shared[key] = uint16_t(vertices.size() - 1);
    };
    bool materials = false;
    for (const MeshKitFace& f : desc.faces) {
        // Edge bits from the caller are dropped, since SetEdgeFlags sets bits but does not clear
        // them.
        faces.push_back(Face{{vertex(f.a), vertex(f.b), vertex(f.c)}, uint8_t(f.flags & ~kFaceEdges), f.mask, f.extra,
                             f.material});
        materials |= f.material != 0;
    }
    if (faces.size() > 0xFFFF) Refuse("collision mesh has too many faces");
    SetEdgeFlags(vertices, faces);

    std::vector<uint32_t> order(faces.size());
    std::iota(order.begin(), order.end(), 0u);
    TreeBuilder tree(vertices, faces);
    if (!faces.empty()) tree.Build(order, 0, uint32_t(faces.size()));

    const uint32_t mesh = b->Reserve(sizeof(CollisionMesh), 16);
    const uint32_t vertexSize = desc.packed ? 6 : 16;
    // An empty mesh still gets room for one element here and in the next two arrays, so no block
    // has size 0.
    const uint32_t vertexArray = b->Reserve(uint32_t(std::max<size_t>(1, vertices.size())) * vertexSize, 16);
    const uint32_t faceArray = b->Reserve(uint32_t(std::max<size_t>(1, faces.size())) * sizeof(CollisionFace), 4);
    const uint32_t nodeArray =
        b->Reserve(uint32_t(std::max<size_t>(1, tree.nodes.size())) * sizeof(CollisionMeshNode), 4);
    // One non-zero material is enough to give every face a byte; otherwise the array is left out.
    const uint32_t materialArray = materials ? b->Reserve(uint32_t(faces.size()), 4) : 0;

    V3 lo{0, 0, 0}, hi{0, 0, 0};
    if (!vertices.empty()) {
        lo = hi = vertices[0];
        for (const V3& v : vertices) {
            lo = V3{std::min(lo.x, v.x), std::min(lo.y, v.y), std::min(lo.z, v.z)};
            hi = V3{std::max(hi.x, v.x), std::max(hi.y, v.y), std::max(hi.z, v.z)};
        }
    }
    for (int k = 0; k < 3; ++k) {
        b->PutFloat(mesh + offsetof(CollisionMesh, boundsMin) + 4 * k, lo[k]);
        b->PutFloat(mesh + offsetof(CollisionMesh, boundsMax) + 4 * k, hi[k]);
    }
    b->PutFloat(mesh + offsetof(CollisionMesh, origin), desc.origin.x);
    b->PutFloat(mesh + offsetof(CollisionMesh, origin) + 4, desc.origin.y);
    b->PutFloat(mesh + offsetof(CollisionMesh, origin) + 8, desc.origin.z);
    b->Point(mesh + offsetof(CollisionMesh, vertices), vertexArray);
    b->Point(mesh + offsetof(CollisionMesh, faces), faceArray);
    if (!tree.nodes.empty()) b->Point(mesh + offsetof(CollisionMesh, root), nodeArray);
    b->PutHalf(mesh + offsetof(CollisionMesh, vertexFormat), desc.packed ? 0 : 1);
    if (owner != kMeshKitNoOwner) b->Point(mesh + offsetof(CollisionMesh, owner), owner);
    b->PutWord(mesh + offsetof(CollisionMesh, faceCount), uint32_t(faces.size()));
    b->PutWord(mesh + offsetof(CollisionMesh, vertexCount), uint32_t(vertices.size()));
    b->PutWord(mesh + offsetof(CollisionMesh, nodeCount), uint32_t(tree.nodes.size()));
    if (materials) {
        b->Point(mesh + offsetof(CollisionMesh, faceMaterials), materialArray);
        b->PutWord(mesh + offsetof(CollisionMesh, faceMaterialCount), uint32_t(faces.size()));
    }

    for (uint32_t i = 0; i < vertices.size(); ++i) {
        const uint32_t at = vertexArray + i * vertexSize;
        for (int k = 0; k < 3; ++k) {
            if (desc.packed) {
                // Positions beyond the 16-bit range are pulled to its end: 40000 is stored as
                // 32767.
                const float c = std::clamp(vertices[i][k], -32768.0f, 32767.0f);
                b->PutHalf(at + 2 * k, uint16_t(int16_t(c)));
            } else {
                b->PutFloat(at + 4 * k, vertices[i][k]);
            }
        }
    }
    // Faces go out in leaf order, so a leaf's faces are the faceCount entries from indexOrSkip on.
    // The materials use the same i to stay with their faces.
    for (uint32_t i = 0; i < order.size(); ++i) {
        const Face& f = faces[order[i]];
        const uint32_t at = faceArray + i * sizeof(CollisionFace);
        for (int c = 0; c < 3; ++c) b->PutHalf(at + 2 * c, f.corners[c]);
        b->PutByte(at + offsetof(CollisionFace, flags), f.flags);
        b->PutByte(at + offsetof(CollisionFace, mask), f.mask);
        b->PutHalf(at + offsetof(CollisionFace, extra), f.extra);
        if (materials) b->PutByte(materialArray + i, f.material);
    }
    for (uint32_t i = 0; i < tree.nodes.size(); ++i) {
        const Node& n = tree.nodes[i];
        const uint32_t at = nodeArray + i * sizeof(CollisionMeshNode);
        b->PutFloat(at, n.firstMax);
        b->PutFloat(at + 4, n.secondMin);
        // This fits 16 bits: Build refuses larger skips, and a leaf's first face lies below the
        // face count, which is at most 0xFFFF.
        b->PutHalf(at + 8, uint16_t(n.indexOrSkip));
        b->PutByte(at + 10, n.axis);
        b->PutByte(at + 11, n.faceCount);
    }
    return mesh;
}

// Cuts the quad from a to c and keeps the corner order in both halves, so the diagonal of a flat
// quad makes no contacts.
void KIT_AddQuadFaces(CollisionMeshDesc* desc, const MeshKitPoint& a, const MeshKitPoint& b, const MeshKitPoint& c,
                      const MeshKitPoint& d, uint8_t mask) {
    desc->faces.push_back(MeshKitFace{a, b, c, mask});
    desc->faces.push_back(MeshKitFace{a, c, d, mask});
}

// A count of 0 or less adds nothing; 3 gives 9 quads, or 18 faces. With a positive size the corner
// order turns the normals towards +z.
void KIT_AddFloorFaces(CollisionMeshDesc* desc, float x0, float y0, float z, float size, int32_t cells, uint8_t mask) {
    for (int32_t i = 0; i < cells; ++i)
        for (int32_t j = 0; j < cells; ++j) {
            const float x = x0 + float(i) * size, y = y0 + float(j) * size;
            KIT_AddQuadFaces(desc, {x, y, z}, {x + size, y, z}, {x + size, y + size, z}, {x, y + size, z}, mask);
        }
}

namespace {

// Tests the centroid in x and y, borders included, and ignores z. The halves of a cell from (0, 0)
// to (3, 3) have centres (2, 1) and (1, 2), so a rectangle can catch one and miss the other.
bool CentreInside(const MeshKitFace& f, float x0, float y0, float x1, float y1) {
    const float x = (f.a.x + f.b.x + f.c.x) / 3.0f, y = (f.a.y + f.b.y + f.c.y) / 3.0f;
    return x >= x0 && x <= x1 && y >= y0 && y <= y1;
}

}  // namespace

// Reaches the faces added so far; where calls overlap, the last one decides.
void KIT_SetFaceMaterial(CollisionMeshDesc* desc, float x0, float y0, float x1, float y1, uint8_t material) {
    for (MeshKitFace& f : desc->faces)
        if (CentreInside(f, x0, y0, x1, y1)) f.material = material;
}

// Flags add up over calls, unlike materials. Edge bits given here are cleared again by
// KIT_WriteCollisionMesh.
void KIT_AddFaceFlags(CollisionMeshDesc* desc, float x0, float y0, float x1, float y1, uint8_t flags) {
    for (MeshKitFace& f : desc->faces)
        if (CentreInside(f, x0, y0, x1, y1)) f.flags = uint8_t(f.flags | flags);
}
