#include "physics/collision_mesh.h"

#include <cmath>
#include <cstring>

#include "world/units/unit_format.h"

Vector COLL_MeshVertex(const CollisionMesh& mesh, uint32_t index) {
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

uint8_t COLL_FaceMaterial(const CollisionMesh& mesh, const CollisionFace* face) {
    const uint8_t* table = mesh.faceMaterials;
    if (!table || !face) return 0;
    const ptrdiff_t index = face - mesh.faces.Get();
    if (index < 0 || uint64_t(index) >= mesh.faceMaterialCount) return 0;
    return table[index];
}

uint32_t COLL_TerrainFlags(const CollisionMesh* mesh) {
    const GeometryGroup* owner = mesh->owner;
    return owner ? owner->flags : 0;
}

namespace {

bool Finite(const Vector& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z) && std::isfinite(v.w);
}

// The tree must be laid out in preorder: an inner node's first subtree ends
// exactly where its second child starts. Each node is then reached once, so
// no walk can run longer than the node count.
const char* CheckTree(const CollisionMesh* mesh) {
    if (!mesh->root) return mesh->faceCount ? "has faces but no tree" : nullptr;
    if (mesh->nodeCount == 0) return "has a tree of no nodes";
    struct Pending {
        uint32_t node;
        uint32_t second;  // where the first subtree must end
    };
    Pending stack[kCollisionMeshMaxDepth + 1];
    int32_t depth = 0;
    uint32_t node = 0;
    for (;;) {
        if (node >= mesh->nodeCount) return "has a tree node outside its node array";
        const CollisionMeshNode& n = mesh->root[node];
        uint32_t end;
        if (n.faceCount == 0) {
            if (n.axis > 2) return "has a tree node with an axis other than x, y or z";
            if (n.indexOrSkip < 2) return "has a second child that does not follow its first";
            if (depth == kCollisionMeshMaxDepth) return "has a tree deeper than 255";
            stack[depth++] = Pending{node, node + n.indexOrSkip};
            node = node + 1;
            continue;
        }
        if (uint32_t(n.indexOrSkip) + n.faceCount > mesh->faceCount)
            return "has a leaf whose faces lie outside its face array";
        end = node + 1;
        // Close every subtree that ends here.
        for (;;) {
            if (depth == 0) return end == mesh->nodeCount ? nullptr : "has nodes its tree does not reach";
            Pending& top = stack[depth - 1];
            if (top.second != 0) {
                if (end != top.second) return "has a second child that is not where its first subtree ends";
                node = top.second;
                top.second = 0;
                break;
            }
            --depth;
        }
    }
}

}  // namespace

const char* COLL_CheckMesh(const CollisionMesh* mesh) {
    if (!Finite(mesh->boundsMin) || !Finite(mesh->boundsMax) || !Finite(mesh->origin))
        return "has bounds or an origin that are not numbers";
    if (mesh->faceMaterials ? mesh->faceMaterialCount != mesh->faceCount : mesh->faceMaterialCount != 0)
        return "has a material table whose count is not its face count";
    for (uint32_t i = 0; i < mesh->faceCount; ++i)
        for (uint16_t c : mesh->faces[i].corners)
            if (c >= mesh->vertexCount) return "has a face naming a vertex the mesh does not have";
    if (mesh->vertexFormat)
        for (uint32_t i = 0; i < mesh->vertexCount; ++i)
            if (!Finite(COLL_MeshVertex(*mesh, i))) return "has a vertex that is not a number";
    return CheckTree(mesh);
}
