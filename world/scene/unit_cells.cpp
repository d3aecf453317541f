/*
 * Builds the list of cells in a unit's data and checks the records behind it. UNIT_CollectCells
 * fixes the numbering that sub-cell indices use, and the scene glue calls it again to match
 * records to cells. UNIT_CheckCellRecords first checks each record by itself, then follows the
 * sub-cells through the whole list. The checks run in that order because later steps index with
 * values that earlier ones have bounded, which relies on a failed check ending the load.
 */
#include "world/scene/unit_cells.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "core/resources/section_bounds.h"
#include "render/scene/bounds.h"
#include "world/units/unit_format.h"

namespace {

constexpr uint32_t kGroupCellMask = 1;
constexpr uint32_t kCameraCellMask = 0;
constexpr uint32_t kFirstExtraMask = 2;
constexpr uint32_t kExtraMask = 1;
constexpr int32_t kMinPortalPoints = 3;

// The count must be above 0, since the walk starts by reading node 0. A child of -1 is not
// followed.
void CheckPlaneTree(const SectionBounds& b, const PlaneNode* nodes, int32_t count, int32_t cells, const char* field) {
    b.Array(nodes, count, field);
    for (int32_t i = 0; i < count; ++i) {
        const PlaneNode& n = nodes[i];
        for (const int32_t child : {n.frontChild, n.backChild})
            if (child < -1 || child >= count) b.Fail(field, "has a child outside its nodes");
        for (const int32_t cell : {n.frontCell, n.backCell})
            if (cell < -1 || cell >= cells) b.Fail(field, "names a cell outside its table");
    }
    // Level by level from the root: the nodes some path reaches at that
    // depth. A level past the limit is a tree too deep or one leading back.
    std::vector<int32_t> level{0}, next;
    // Holds the last depth at which each node was queued, so a node reached by two paths at the
    // same depth is queued once and a level never outgrows the array. Nodes 0 and 1 that name each
    // other would alternate for ever, and are stopped by the depth limit.
    std::vector<int32_t> stamp(size_t(count), -1);
    for (int32_t depth = 1; !level.empty(); ++depth) {
        if (depth > kMaxTreeDepth) b.Fail(field, "is nested too deep");
        next.clear();
        for (const int32_t i : level)
            for (const int32_t child : {nodes[i].frontChild, nodes[i].backChild})
                if (child >= 0 && stamp[size_t(child)] != depth) {
                    stamp[size_t(child)] = depth;
                    next.push_back(child);
                }
        level.swap(next);
    }
}

// Each node reached once from the root, every child inside the array.
void CheckMeshNodes(const SectionBounds& b, const MeshNode* nodes, int32_t count) {
    b.Array(nodes, count, "cell mesh nodes");
    if (count == 0) return;
    std::vector<uint8_t> seen(size_t(count), 0);
    std::vector<std::pair<int32_t, int32_t>> stack{{0, 1}};  // node, its depth
    seen[0] = 1;
    while (!stack.empty()) {
        const auto [index, depth] = stack.back();
        const MeshNode& n = nodes[index];
        stack.pop_back();
        // Leaves are passed before the depth test, so a leaf may lie at kMaxTreeDepth itself, but
        // a node with children may not.
        if (n.childCount == 0) continue;
        if (depth >= kMaxTreeDepth) b.Fail("cell mesh nodes", "are nested too deep");
        if (int32_t(n.firstChild) + n.childCount > count) b.Fail("cell mesh nodes", "have a child outside the nodes");
        for (int32_t c = 0; c < n.childCount; ++c) {
            const int32_t child = int32_t(n.firstChild) + c;
            // Nodes are marked as they are pushed, the root included, so a loop or a shared child
            // fails here and the stack cannot grow without end.
            if (seen[size_t(child)]) b.Fail("cell mesh nodes", "reach a node twice");
            seen[size_t(child)] = 1;
            stack.push_back({child, depth + 1});
        }
    }
}

void CheckRecord(const SectionBounds& b, const CellRecord* r, int32_t self, int32_t cellCount) {
    b.Record(r, "cell record", false);
    // The bound is subtracted rather than added so that a huge firstSubCell cannot overflow: with
    // 10 cells and 3 sub-cells the first may be 7 at most, giving 7, 8 and 9.
    if (r->subCellCount < 0 ||
        (r->subCellCount > 0 && (r->firstSubCell < 0 || r->firstSubCell > cellCount - r->subCellCount)))
        b.Fail("cell record", "has sub-cells outside the unit's cells");
    if (r->subCellCount > 0 && self >= r->firstSubCell && self < r->firstSubCell + r->subCellCount)
        b.Fail("cell record", "is its own sub-cell");
    if (r->nodeCount < 0) b.Fail("cell plane tree", "has a negative count");
    // The tree's cell numbers are bounded by this record's own sub-cell count, not by the unit's
    // whole list.
    if (r->nodeCount > 0) CheckPlaneTree(b, r->nodes.Get(), r->nodeCount, r->subCellCount, "cell plane tree");
    const MeshEntry* meshes = b.Array(r->meshes.Get(), r->meshCount, "cell mesh entries");
    for (int32_t i = 0; i < r->meshCount; ++i) {
        const UnitCellMesh* mesh =
            b.Record(reinterpret_cast<const UnitCellMesh*>(meshes[i].mesh.Get()), "cell mesh", false);
        CheckMeshNodes(b, mesh->nodes.Get(), mesh->nodeCount);
        b.Record(mesh->model.Get(), "cell mesh model", true);
    }
    const PortalRecord* portals = b.Array(r->portals.Get(), r->portalCount, "cell portals");
    // The furthest point any portal uses: portals at 0 with 4 points and at 4 with 5 points need
    // 9. The sum is taken in 64 bits, as two large 32-bit values could overflow.
    int64_t points = 0;
    for (int32_t i = 0; i < r->portalCount; ++i) {
        const PortalRecord& p = portals[i];
        if (p.pointCount < kMinPortalPoints || p.pointCount > kClipPoints || p.firstPoint < 0)
            b.Fail("cell portals", "have a portal of fewer than 3 or more than 32 points");
        points = std::max<int64_t>(points, int64_t(p.firstPoint) + p.pointCount);
    }
    b.Array(r->points.Get(), points, "cell portal points");
}

}  // namespace

void UNIT_CollectCells(const UnitGeometry* g, std::vector<UnitCellEntry>* out) {
    out->clear();
    if (!g) return;
    for (int32_t i = 0; g->groups && i < g->groupCount; ++i) {
        GeometryGroup& group = g->groups.Get()[i];
        // Skipped groups take no place in the list, so a cell's index is not its group's index: if
        // group 1 of 3 has no record, group 2 becomes cell 1 and the first extra cell is cell 2.
        if ((group.flags & kGroupNeverDrawn) || !group.cellObject) continue;
        const bool followsCamera = group.flags & kGroupFollowsCamera;
        out->push_back(UnitCellEntry{static_cast<const CellRecord*>(group.cellObject.Get()),
                                     followsCamera ? kCameraCellMask : kGroupCellMask, &group});
    }
    for (int32_t e = 0; g->extraCells && e < g->extraCellCount; ++e)
        out->push_back(UnitCellEntry{static_cast<const CellRecord*>(g->extraCells.Get()[e].Get()),
                                     e == 0 ? kFirstExtraMask : kExtraMask, nullptr});
}

void UNIT_CheckCellRecords(const SectionBounds& b, UnitGeometry* g) {
    std::vector<UnitCellEntry> cells;
    UNIT_CollectCells(g, &cells);
    const int32_t count = int32_t(cells.size());
    for (int32_t i = 0; i < count; ++i) CheckRecord(b, cells[size_t(i)].record, i, count);
    // No chain of sub-cells leads back to where it started.
    for (int32_t start = 0; start < count; ++start) {
        // Each cell in turn is the start of a walk over all it leads to. The seen marks end walks
        // that run into a loop without the start in it; that loop fails when one of its own cells
        // is the start.
        std::vector<int32_t> stack{start};
        std::vector<uint8_t> seen(size_t(count), 0);
        while (!stack.empty()) {
            const CellRecord* r = cells[size_t(stack.back())].record;
            stack.pop_back();
            for (int32_t s = r->firstSubCell; s < r->firstSubCell + r->subCellCount; ++s) {
                if (s == start) b.Fail("cell record", "has sub-cells that lead back to it");
                if (!seen[size_t(s)]) {
                    seen[size_t(s)] = 1;
                    stack.push_back(s);
                }
            }
        }
    }
}
