#include "physics/collision_mesh.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/memory/allocator.h"
#include "world/units/unit_format.h"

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

namespace {

// How far a leaf's box reaches beyond its corners: the triangle test
// accepts hits a little outside a face (barycentric slack of about 1.2e-5
// of its edges), and the box test rounds at the size of the coordinates.
constexpr float kBoxGrowthOfSide = 2.0e-4f;
constexpr float kBoxGrowthOfCoordinate = 1.0e-5f;
constexpr float kBoxGrowthLeast = 1.0e-3f;

CollisionNodeBox LeafBox(const CollisionMesh& mesh, const CollisionMeshNode& leaf) {
    CollisionNodeBox box;
    const Vector first = COLL_MeshVertex(mesh, mesh.faces[leaf.indexOrSkip].corners[0]);
    const float start[3] = {first.x, first.y, first.z};
    std::copy(start, start + 3, box.min);
    std::copy(start, start + 3, box.max);
    for (uint32_t f = leaf.indexOrSkip; f < uint32_t(leaf.indexOrSkip) + leaf.faceCount; ++f)
        for (uint16_t c : mesh.faces[f].corners) {
            const Vector v = COLL_MeshVertex(mesh, c);
            const float p[3] = {v.x, v.y, v.z};
            for (int k = 0; k < 3; ++k) {
                box.min[k] = std::min(box.min[k], p[k]);
                box.max[k] = std::max(box.max[k], p[k]);
            }
        }
    float side = 0.0f, reach = 0.0f;
    for (int k = 0; k < 3; ++k) {
        side = std::max(side, box.max[k] - box.min[k]);
        reach = std::max({reach, fabsf(box.min[k]), fabsf(box.max[k])});
    }
    const float grow = kBoxGrowthOfSide * side + kBoxGrowthOfCoordinate * reach + kBoxGrowthLeast;
    for (int k = 0; k < 3; ++k) {
        box.min[k] -= grow;
        box.max[k] += grow;
    }
    return box;
}

}  // namespace

bool COLL_BuildNodeBoxes(CollisionMesh* mesh) {
    mesh->nodeBoxes = nullptr;
    if (!mesh->root || mesh->nodeCount == 0) return true;
    if (mesh->nodeCount > UINT32_MAX / sizeof(CollisionNodeBox)) return false;
    auto* boxes = static_cast<CollisionNodeBox*>(MEM_Alloc(mesh->nodeCount * uint32_t(sizeof(CollisionNodeBox))));
    if (!boxes) return false;
    // Children follow their parent in the array, so a walk from the end
    // meets both children of a node before the node.
    for (uint32_t i = mesh->nodeCount; i-- > 0;) {
        const CollisionMeshNode& node = mesh->root[i];
        if (node.faceCount) {
            boxes[i] = LeafBox(*mesh, node);
            continue;
        }
        const CollisionNodeBox& a = boxes[i + 1];
        const CollisionNodeBox& b = boxes[i + node.indexOrSkip];
        for (int k = 0; k < 3; ++k) {
            boxes[i].min[k] = std::min(a.min[k], b.min[k]);
            boxes[i].max[k] = std::max(a.max[k], b.max[k]);
        }
    }
    mesh->nodeBoxes = boxes;
    return true;
}

void COLL_FreeNodeBoxes(CollisionMesh* mesh) {
    MEM_Free(mesh->nodeBoxes.Get());
    mesh->nodeBoxes = nullptr;
}
