/*
 * Finds the cell that holds a point, links objects and lights into the cells their bounds reach,
 * and walks from cell to cell through portals to collect what a view sees. A cell's locator covers
 * its sub-cells and a group's covers its top-level cells, so lookup and linking go down level by
 * level through the same plane trees. Links run both ways: a cell's object and light lists are
 * matched by the object's list of cells and the light's list of reached cells, and both sides have
 * to change together. Per-frame state is reset on first use by comparing stamps with the scene's
 * frame number. A cell first takes its record through Setup, which also hands already linked
 * objects and lights down to the sub-cells.
 */
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "render/scene/scene.h"

namespace {

// The camera must be farther than this in front of a portal's plane before the view goes through
// it; a camera on the plane or behind it sees nothing there.
constexpr float kPortalFront = 0.0001f;
// Sub-cells are checked at load never to lead back; this only stops a walk
// over data that was not.
constexpr int32_t kMaxCellDepth = 64;
// One top-level cell and no plane nodes, for a group made without a table: lookup and linking then
// go straight to that cell.
constexpr CellTableHeader kBuiltInHeader{1, 1, 0};

inline float Dot(const Vector& a, const Vector& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// Removes every occurrence and does nothing when the value is absent, so callers need no check
// first. It shifts the list's elements, so it must not be used on a list that is being iterated.
template <class T>
void EraseValue(std::vector<T*>* list, T* value) {
    list->erase(std::remove(list->begin(), list->end(), value), list->end());
}

template <class T>
bool Contains(const std::vector<T*>& list, const T* value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

// The first three points alone set the plane; a later point lying off it changes just the box.
// With one or two points the plane stays as it was, and with none the box does too.
void SetPlane(PortalPolygon* p) {
    const int32_t n = int32_t(p->points.size());
    if (n >= 3) {
        const Plane plane = BOUND_PlaneFromPoints(p->points[0], p->points[1], p->points[2]);
        p->normal = plane.normal;
        p->distance = plane.distance;
    }
    if (n == 0) return;
    p->minimum = p->maximum = p->points[0];
    for (const Vector& v : p->points) {
        p->minimum = Vector(std::min(p->minimum.x, v.x), std::min(p->minimum.y, v.y), std::min(p->minimum.z, v.z), 0.0f);
        p->maximum = Vector(std::max(p->maximum.x, v.x), std::max(p->maximum.y, v.y), std::max(p->maximum.z, v.z), 0.0f);
    }
}

Cell* FindIn(const CellLocator& locator, const Vector& point, int32_t depth);

// Goes on into the sub-cells of a found cell and falls back to that cell when the point lies in
// none of them, so the result is the deepest cell reached. At the depth limit the cell found so
// far is the answer.
Cell* Refine(Cell* found, const Vector& point, int32_t depth) {
    if (!found || found->Locator().count == 0 || depth >= kMaxCellDepth) return found;
    Cell* sub = FindIn(found->Locator(), point, depth + 1);
    return sub ? sub : found;
}

// Follows one path from the root to a leaf. A point exactly on a plane gives 0 > 0, which is
// false, and takes the back side. Null means outside these cells, which Refine turns into the
// enclosing cell.
Cell* FindIn(const CellLocator& locator, const Vector& point, int32_t depth) {
    if (locator.count <= 0) return nullptr;
    // Without a tree there is nothing to choose by: the first cell stands for the whole space.
    if (!locator.nodes || locator.nodeCount <= 0) return Refine(locator.cells[0], point, depth);
    int32_t index = 0;
    // A path through a proper tree visits no node twice, so nodeCount steps are enough; indices
    // that form a loop end in null instead of running on.
    for (int32_t steps = 0; steps < locator.nodeCount; ++steps) {
        const PlaneNode& node = locator.nodes[index];
        const bool front = node.normal[0] * point.x + node.normal[1] * point.y + node.normal[2] * point.z - node.distance > 0.0f;
        const int32_t child = front ? node.frontChild : node.backChild;
        if (child >= 0) {
            if (child >= locator.nodeCount) return nullptr;
            index = child;
            continue;
        }
        // A negative child makes this side a leaf, and then the cell index counts.
        const int32_t cell = front ? node.frontCell : node.backCell;
        if (cell < 0 || cell >= locator.count) return nullptr;
        return Refine(locator.cells[cell], point, depth);
    }
    return nullptr;
}

// The plane-tree walk of a linked shape: which sides of a node it reaches.
struct SideTest {
    // Both answers may be true, and then both subtrees are walked.
    virtual void Sides(const PlaneNode& node, bool* back, bool* front) const = 0;

protected:
    // Not virtual, and protected so that a test cannot be deleted through this base; the tests
    // live on the stack of the linking methods.
    ~SideTest() = default;
};

// Compares the centre's signed distance with the radius. With radius 2, a distance of 1 reaches
// both sides; a distance of 2 only touches the plane and counts as front alone.
struct SphereSides final : SideTest {
    Vector centre;
    float radius;
    void Sides(const PlaneNode& n, bool* back, bool* front) const override {
        const float d = n.normal[0] * centre.x + n.normal[1] * centre.y + n.normal[2] * centre.z - n.distance;
        *back = d < radius;
        *front = d > -radius;
    }
};

// The axes are already scaled by the half extents, so the sum of their projections is the box's
// half size along the normal. Half extents 1, 2, 3 on the main axes and normal (0, 1, 0) give e =
// 2; with c = 5 the box spans 3 to 7, and a plane at 4 has it on both sides.
struct BoxSides final : SideTest {
    Vector centre;
    Vector axes[3];
    void Sides(const PlaneNode& n, bool* back, bool* front) const override {
        const Vector normal(n.normal[0], n.normal[1], n.normal[2]);
        const float c = Dot(normal, centre);
        const float e = std::fabs(Dot(normal, axes[0])) + std::fabs(Dot(normal, axes[1])) + std::fabs(Dot(normal, axes[2]));
        *back = c - e < n.distance;
        *front = n.distance < c + e;
    }
};

// A sphere at each end of a segment, each with its own radius. The body stretched between them
// reaches a side exactly when one of the end spheres does, so testing the ends is enough.
struct SegmentSides final : SideTest {
    Vector a, b;
    float ra, rb;
    void Sides(const PlaneNode& n, bool* back, bool* front) const override {
        const float da = n.normal[0] * a.x + n.normal[1] * a.y + n.normal[2] * a.z - n.distance;
        const float db = n.normal[0] * b.x + n.normal[1] * b.y + n.normal[2] * b.z - n.distance;
        *back = da < ra || db < rb;
        *front = da > -ra || db > -rb;
    }
};

// Walks the tree from node `index`, handing each reached cell to `take`;
// true when a side outside every cell was reached. `budget` bounds the
// nodes visited (a tree visits each once), and the depth the stack.
template <class Take>
bool WalkTree(const CellLocator& locator, const SideTest& test, int32_t index, int32_t* budget, Take&& take,
              int32_t depth = 0) {
    // The budget is used up here as a side effect, and only for a valid index. Stopping early
    // returns false, which reads as nothing found outside.
    if (index < 0 || index >= locator.nodeCount || (*budget)-- <= 0 || depth >= kMaxTreeDepth) return false;
    const PlaneNode& node = locator.nodes[index];
    bool back, front;
    test.Sides(node, &back, &front);
    bool outside = false;
    // A child node takes precedence over the cell index. A negative cell marks the outside, while
    // an index past the count is passed over and marks nothing.
    auto side = [&](int32_t child, int32_t cell) {
        if (child >= 0) {
            outside |= WalkTree(locator, test, child, budget, take, depth + 1);
        } else if (cell < 0) {
            outside = true;
        } else if (cell < locator.count) {
            take(locator.cells[cell]);
        }
    };
    if (back) side(node.backChild, node.backCell);
    if (front) side(node.frontChild, node.frontCell);
    return outside;
}

}  // namespace

// Tests the polygon's axis-aligned box, so it can answer true for a polygon that just misses the
// region. That is enough for a cheap check before the exact clip.
bool PortalInRegion(const PortalPolygon& p, const ConvexRegion& region) {
    const AxisBox bounds{Vector((p.minimum.x + p.maximum.x) * 0.5f, (p.minimum.y + p.maximum.y) * 0.5f,
                                (p.minimum.z + p.maximum.z) * 0.5f),
                         Vector((p.maximum.x - p.minimum.x) * 0.5f, (p.maximum.y - p.minimum.y) * 0.5f,
                                (p.maximum.z - p.minimum.z) * 0.5f)};
    return BOUND_RegionVsBox(region, bounds) != BOX_APART;
}

// --- Locator ----------------------------------------------------------------------

Vector CellLocator::ToTreeSpace(const Vector& point) const {
    if (count <= 0) return point;
    // Moving a group changes its offset and its portals but not its plane nodes, so points are
    // moved back instead: with offset x = 10, a point at x = 12 is tested at 2. Any cell of the
    // locator gives the same group, so the first will do.
    const Vector& offset = cells[0]->m_group->GetOffset();
    return Vector(point.x - offset.x, point.y - offset.y, point.z - offset.z, point.w);
}

// The point is converted once here; the sub-cells searched further down belong to the same group
// and share its offset.
Cell* CellLocator::FindCell(const Vector& point) const {
    return FindIn(*this, ToTreeSpace(point), 0);
}

// True tells the caller that the object also belongs to the enclosing cell, because part of it
// lies outside the sub-cells or there are none. False means the sub-cells account for it.
bool CellLocator::LinkObject(SceneObject* object) const {
    if (count <= 0) return true;
    auto take = [object](Cell* cell) {
        // Several leaves of a tree may name the same cell, and an object must be listed there
        // once.
        if (Contains(object->m_cells, cell)) return;
        // The sub-cell's own locator is asked first: when deeper cells take the object completely,
        // this cell does not list it.
        if (!cell->m_locator.LinkObject(object)) return;
        cell->AddObject(object);
        object->m_cells.push_back(cell);
    };
    // Without a tree the first cell covers everything, so nothing is left over for the enclosing
    // cell.
    if (!nodes || nodeCount <= 0) {
        take(cells[0]);
        return false;
    }
    const BoundingShape& shape = object->m_shape;
    int32_t budget = nodeCount;
    if (shape.kind == BOUND_SPHERE) {
        SphereSides test;
        test.centre = ToTreeSpace(shape.point);
        test.radius = shape.radius;
        return WalkTree(*this, test, 0, &budget, take);
    }
    if (shape.kind == BOUND_ORIENTED_BOX) {
        BoxSides test;
        const Vector local((shape.boxMin.x + shape.boxMax.x) * 0.5f, (shape.boxMin.y + shape.boxMax.y) * 0.5f,
                           (shape.boxMin.z + shape.boxMax.z) * 0.5f);
        shape.placement.MulPoint(&test.centre, local);
        test.centre = ToTreeSpace(test.centre);
        const float half[3] = {(shape.boxMax.x - shape.boxMin.x) * 0.5f, (shape.boxMax.y - shape.boxMin.y) * 0.5f,
                               (shape.boxMax.z - shape.boxMin.z) * 0.5f};
        // Row i of the placement is the direction of the box's local axis i. These are directions,
        // so the group offset does not apply to them as it does to the centre.
        for (int i = 0; i < 3; ++i)
            test.axes[i] = Vector(shape.placement.m[i][0] * half[i], shape.placement.m[i][1] * half[i],
                                  shape.placement.m[i][2] * half[i]);
        return WalkTree(*this, test, 0, &budget, take);
    }
    return false;
}

// Works as LinkObject does, with the same meaning of the result, but records the link in the
// light's list of reached cells.
bool CellLocator::LinkLight(SceneLight* light) const {
    if (count <= 0) return true;
    auto take = [light](Cell* cell) {
        if (Contains(light->m_reached, cell)) return;
        if (!cell->m_locator.LinkLight(light)) return;
        // Brings the cell's per-frame light data up to the current frame before its list of lights
        // changes.
        cell->ResetFrame();
        cell->m_lights.push_back(light);
        light->m_reached.push_back(cell);
    };
    if (!nodes || nodeCount <= 0) {
        take(cells[0]);
        return false;
    }
    const BoundingShape& v = light->m_volume;
    int32_t budget = nodeCount;
    if (v.kind == BOUND_SPHERE) {
        SphereSides test;
        test.centre = ToTreeSpace(v.point);
        test.radius = v.radius;
        return WalkTree(*this, test, 0, &budget, take);
    }
    if (v.kind == BOUND_CONE || v.kind == BOUND_CAPSULE) {
        // The cone has radius 0 at its apex and the base radius at the far end; a capsule has its
        // radius at both. The sphere around the cone's base reaches past the base disc, so a cell
        // too many may be linked, but none is missed.
        SegmentSides test;
        test.a = ToTreeSpace(v.point);
        test.b = ToTreeSpace(
            Vector(v.point.x + v.axis.x * v.length, v.point.y + v.axis.y * v.length, v.point.z + v.axis.z * v.length));
        test.ra = v.kind == BOUND_CONE ? 0.0f : v.radius;
        test.rb = v.radius;
        return WalkTree(*this, test, 0, &budget, take);
    }
    return false;
}

// --- Portals ----------------------------------------------------------------------

void Portal::Release() {
    // Leaves the owner's list before deleting itself. The loop in ~Cell depends on this: each
    // release shortens the list it empties. The pointer is dead after the call.
    if (m_owner) EraseValue(&m_owner->m_portals, this);
    delete this;
}

// --- Cells ------------------------------------------------------------------------

Cell::Cell(CellGroup* group) : m_group(group) {
    m_locator.scene = group->GetScene();
}

// Takes the cell out of whatever still points at it: its objects and lights, other cells' portals
// and parents, home cells and current cells. The group and its scene must still be alive, since
// the scene is reached through the group.
Cell::~Cell() {
    Scene* scene = m_group->GetScene();
    for (SceneObject* object : m_objects) EraseValue(&object->m_cells, this);
    for (SceneLight* light : m_lights) EraseValue(&light->m_reached, this);
    m_reaches.clear();
    while (!m_portals.empty()) m_portals.back()->Release();
    // Nothing keeps pointing at a cell that is gone. The cell's own group has
    // left the scene's list by now: its cells all go.
    for (CellGroup* group : scene->m_groups)
        for (Cell* cell : group->m_cells) {
            if (cell == this) continue;
            // The other cell keeps its portal, now without a target, and CollectVisible does not
            // walk through such a portal.
            for (Portal* portal : cell->m_portals)
                if (portal->GetTarget() == this) portal->SetTarget(nullptr);
            if (cell->m_parent == this) cell->m_parent = nullptr;
            for (PortalPolygon& p : cell->m_internal)
                if (p.target == this) p.target = nullptr;
        }
    for (SceneObject* object : scene->m_objects)
        if (object->m_home == this) object->m_home = nullptr;
    for (SceneLight* light : scene->m_lights)
        if (light->m_currentCell == this) light->m_currentCell = nullptr;
    if (scene->m_currentCell == this) scene->m_currentCell = nullptr;
    // Releases the meshes if the cell owns them, which needs the record to be still in place.
    Clear();
    if (m_user) m_user->Release();
}

Portal* Cell::GetPortal(int32_t index) const {
    if (index < 0 || index >= int32_t(m_portals.size())) {
        SCENE_Warning("Cell::GetPortal: no such portal");
        return nullptr;
    }
    return m_portals[size_t(index)];
}

// The new object gains its reference before the old one loses its own, so setting the same object
// again cannot drop its last reference in between.
void Cell::SetUserObject(SceneUserObject* object) {
    if (object) object->AddRef();
    if (m_user) m_user->Release();
    m_user = object;
}

// A stamp from an earlier frame means the stored count is out of date. The answer is then 0,
// without resetting anything from a const method.
int32_t Cell::SeenRegionCount() const {
    return m_frameStamp == m_group->GetScene()->m_frame ? m_seenCount : 0;
}

// Does its work once per frame, at first use. The stored regions are not cleared: the count says
// how many are valid, and their storage is reused.
void Cell::ResetFrame() {
    const uint32_t frame = m_group->GetScene()->m_frame;
    if (m_frameStamp == frame) return;
    m_frameStamp = frame;
    m_seenCount = 0;
    m_lastLight = nullptr;
    m_frameLights.clear();
}

// Turns target words into pointers. The result depends on the parent and on the sub-cells, so it
// must run again when either changes, as Setup does. An index out of range leaves the target null.
void Cell::ResolveTargets() {
    const CellLocator& own = m_locator;
    for (PortalPolygon& p : m_internal) {
        // The word 0x20000003 gives kind 2, a child, and index 3. The mask keeps the index from
        // being negative, so only the upper bound needs checking below.
        const uint32_t kind = p.targetWord >> 28;
        const int32_t index = int32_t(p.targetWord & kPortalTargetIndexMask);
        p.target = nullptr;
        if (kind == PORTALTARGET_PARENT) {
            p.target = m_parent;
        } else if (kind == PORTALTARGET_SIBLING) {
            // Siblings are counted among the parent's sub-cells or, for a cell without a parent,
            // among all cells of the group.
            if (m_parent) {
                if (index < m_parent->m_locator.count) p.target = m_parent->m_locator.cells[index];
            } else if (index < m_group->GetCellCount()) {
                p.target = m_group->Cells()[index];
            }
        } else if (kind == PORTALTARGET_CHILD) {
            if (index < own.count) p.target = own.cells[index];
        }
    }
}

namespace {

// Node boxes depth first, parent before children; false when the tree
// reaches past its nodes or nests too deep (a checked unit never does);
// the walks over the boxes go no deeper than these.
bool BuildBoxes(const MeshNode* nodes, int32_t count, int32_t index, const Vector& scale, const Vector& offset,
                std::vector<MeshNodeBox>* out, int32_t depth) {
    // Refusing before anything is added means a failed child leaves no half-made box behind. The
    // size check also stops trees whose nodes are shared or lead back.
    if (index < 0 || index >= count || int32_t(out->size()) >= count || depth >= kMaxTreeDepth) return false;
    const MeshNode& node = nodes[index];
    Vector lo, hi;
    // With scale 0.5 and offset 10, a stored 100 becomes 60.
    lo = Vector(node.minimum[0] * scale.x + offset.x, node.minimum[1] * scale.y + offset.y,
                node.minimum[2] * scale.z + offset.z);
    hi = Vector(node.maximum[0] * scale.x + offset.x, node.maximum[1] * scale.y + offset.y,
                node.maximum[2] * scale.z + offset.z);
    const Vector centre((lo.x + hi.x) * 0.5f, (lo.y + hi.y) * 0.5f, (lo.z + hi.z) * 0.5f);
    // The position is kept rather than a reference, because adding the children may move the
    // array.
    const size_t at = out->size();
    out->push_back(MeshNodeBox{AxisBox{centre, Vector(hi.x - centre.x, hi.y - centre.y, hi.z - centre.z)}, 0, &node, 1,
                               0, uint32_t(node.flags & kMeshNodeHasGeometry)});
    // Children after a refused one are dropped while this node stays valid, so the count comes
    // from what was built, not from the record. The subtree size includes the node itself: 1 for a
    // leaf, 3 for a node with two leaves, so adding it to a position skips the whole subtree.
    int32_t built = 0;
    for (int32_t c = 0; c < node.childCount; ++c) {
        if (!BuildBoxes(nodes, count, int32_t(node.firstChild) + c, scale, offset, out, depth + 1)) break;
        ++built;
    }
    (*out)[at].childCount = built;
    (*out)[at].subtree = int32_t(out->size() - at);
    return true;
}

}  // namespace

// Replaces an earlier record after clearing it. The order matters: the locator comes before the
// target words that index it, and before the linked objects and lights are passed down through it.
void Cell::Setup(const CellRecord& record, bool ownsMeshes) {
    if (m_hasRecord) Clear();
    m_record = record;
    m_hasRecord = 1;
    m_ownsMeshes = ownsMeshes;
    const int32_t groupCells = m_group->GetCellCount();
    m_locator.scene = m_group->GetScene();
    m_locator.cells = nullptr;
    m_locator.count = 0;
    // Written as a subtraction so that a large first index cannot overflow: with 10 cells and 4
    // sub-cells, the first may be at most 6. A range that does not fit leaves the cell without
    // sub-cells.
    if (record.subCellCount > 0 && record.firstSubCell >= 0 && record.firstSubCell <= groupCells - record.subCellCount) {
        // Points into the group's own array, so it holds only as long as that array is not
        // reallocated.
        m_locator.cells = m_group->Cells() + record.firstSubCell;
        m_locator.count = record.subCellCount;
    }
    m_locator.nodes = record.nodes.Get();
    m_locator.nodeCount = m_locator.nodes ? std::max(record.nodeCount, 0) : 0;
    for (int32_t i = 0; i < m_locator.count; ++i) {
        Cell* sub = m_locator.cells[i];
        if (sub == this) continue;
        sub->m_parent = this;
        // The sub-cell may have been set up before it had this parent, and its parent and sibling
        // targets depend on it.
        sub->ResolveTargets();
    }
    m_internal.clear();
    const PortalRecord* portals = record.portals.Get();
    const Vector* points = record.points.Get();
    for (int32_t i = 0; portals && i < record.portalCount; ++i) {
        const PortalRecord& r = portals[i];
        PortalPolygon p;
        // A portal with no points, or more than the clipper accepts, stays in the list without
        // points but keeps its plane, box and target.
        if (points && r.pointCount > 0 && r.pointCount <= kClipPoints && r.firstPoint >= 0)
            p.points.assign(points + r.firstPoint, points + r.firstPoint + r.pointCount);
        p.normal = Vector(r.normal[0], r.normal[1], r.normal[2], 0.0f);
        p.distance = r.distance;
        p.minimum = Vector(r.boundsMin[0], r.boundsMin[1], r.boundsMin[2], 0.0f);
        p.maximum = Vector(r.boundsMax[0], r.boundsMax[1], r.boundsMax[2], 0.0f);
        p.targetWord = r.target;
        m_internal.push_back(std::move(p));
    }
    ResolveTargets();
    if (m_locator.count > 0) {
        // A copy, because the loop removes entries from the original. Objects that the sub-cells
        // take completely leave this cell; the others stay listed here as well.
        std::vector<SceneObject*> objects = m_objects;
        for (SceneObject* object : objects)
            if (!m_locator.LinkObject(object)) {
                EraseValue(&m_objects, object);
                EraseValue(&object->m_cells, this);
            }
        std::vector<SceneLight*> lights = m_lights;
        for (SceneLight* light : lights)
            if (!m_locator.LinkLight(light)) {
                // Its cached reach goes too: the light no longer knows this cell.
                RemoveCachedLight(light);
                EraseValue(&m_lights, light);
                EraseValue(&light->m_reached, this);
            }
    }
    m_meshLights.clear();
    const MeshEntry* meshes = record.meshes.Get();
    for (int32_t i = 0; meshes && i < record.meshCount; ++i) {
        // Added before the mesh is checked, so that entry i here stays in step with mesh entry i
        // of the record even when a mesh is absent.
        m_meshLights.emplace_back();
        SceneMesh* mesh = meshes[i].mesh.Get();
        if (!mesh) continue;
        const MeshNode* nodes = mesh->GetNodes();
        const int32_t count = mesh->GetNodeCount();
        if (!nodes || count <= 0) continue;
        Vector scale, offset;
        mesh->GetDequantization(&scale, &offset);
        BuildBoxes(nodes, count, 0, scale, offset, &m_meshLights.back().boxes, 0);
    }
}

// Empties what came from the record; portals made by CreatePortal and the links to objects and
// lights stay.
void Cell::Clear() {
    m_locator.cells = nullptr;
    m_locator.count = 0;
    m_locator.nodes = nullptr;
    m_locator.nodeCount = 0;
    // Must come before the record is wiped. Since the record flag is reset afterwards, a second
    // Clear releases nothing again.
    if (m_hasRecord && m_ownsMeshes && m_record.meshes)
        for (int32_t i = 0; i < m_record.meshCount; ++i)
            if (SceneMesh* mesh = m_record.meshes.Get()[i].mesh) mesh->Release();
    m_record = CellRecord{};
    m_hasRecord = 0;
    m_internal.clear();
    m_meshLights.clear();
}

// The cell owns the portal until Portal::Release. The points are copied, and a portal without a
// target starts closed.
Portal* Cell::CreatePortal(Cell* target, const Vector* points, int32_t count) {
    Portal* portal = new Portal;
    portal->m_owner = this;
    if (points && count > 0) portal->m_polygon.points.assign(points, points + count);
    SetPlane(&portal->m_polygon);
    portal->m_polygon.target = target;
    portal->m_open = target != nullptr;
    m_portals.push_back(portal);
    return portal;
}

// Changes only the cell's side of the link; LinkObject adds the cell to the object's list and
// checks for duplicates beforehand.
void Cell::AddObject(SceneObject* object) {
    ResetFrame();
    m_objects.push_back(object);
    if (object->IsCached()) LinkCachedObject(object);
}

// The object's own list of cells is left to the caller.
void Cell::RemoveObject(SceneObject* object) {
    EraseValue(&m_objects, object);
}

// Null when the light has no cached reach in this cell. The result points into the cell's list, so
// it should not be kept across changes to that list.
LightReach* Cell::FindReach(SceneLight* light) {
    for (LightReach& reach : m_reaches)
        if (reach.light == light) return &reach;
    return nullptr;
}

// Calls itself for the cell behind each visible portal, with the region narrowed to that portal. A
// cell can be entered several times in a frame through different portals; flags on lights and
// objects keep them from being collected twice.
void Cell::CollectVisible(const Vector& camera, const ConvexRegion& region, std::vector<SceneObject*>* objects,
                          std::vector<SceneLight*>* lights, std::vector<Cell*>* cells) {
    Scene* scene = m_group->GetScene();
    m_walking = 1;
    // A fresh stamp for this visit. A light that carries it has already been tested against this
    // very region.
    scene->AdvanceTraversal();
    const uint32_t stamp[2] = {scene->m_traversal[0], scene->m_traversal[1]};
    // Lists the cell once per frame, however many portals show it.
    if (m_visibleStamp != scene->m_frame) {
        cells->push_back(this);
        m_visibleStamp = scene->m_frame;
    }
    // Has to come before the count is used, or regions of an earlier frame would still count as
    // seen.
    ResetFrame();
    if (m_seenCount < int32_t(m_seen.size()))
        m_seen[size_t(m_seenCount)] = region;
    else
        m_seen.push_back(region);
    ++m_seenCount;

    // The stamp is set before the test, so a light that fails here is not tested again in the loop
    // over cached reaches.
    for (SceneLight* light : m_lights) {
        light->ResetLightFrame();
        if (light->m_insideView) continue;
        light->m_walkStamp[0] = stamp[0];
        light->m_walkStamp[1] = stamp[1];
        if (BOUND_ShapeInRegion(light->m_volume, region)) {
            light->m_insideView = 1;
            lights->push_back(light);
        }
    }
    for (LightReach& reach : m_reaches) {
        SceneLight* light = reach.light;
        light->ResetLightFrame();
        if (light->m_reachesView) continue;
        if (!light->m_insideView) {
            // Already tested against this region in this cell, and failed.
            if (light->m_walkStamp[0] == stamp[0] && light->m_walkStamp[1] == stamp[1]) continue;
            light->m_walkStamp[0] = stamp[0];
            light->m_walkStamp[1] = stamp[1];
            if (!BOUND_ShapeInRegion(light->m_volume, region)) continue;
            light->m_insideView = 1;
            lights->push_back(light);
        }
        // A light counts as reaching the view when it has no cached regions here or stands in this
        // cell; otherwise one of its lit regions must overlap the seen one.
        bool reaches = reach.regions.empty() || light->m_currentCell == this;
        for (size_t i = 0; !reaches && i < reach.regions.size(); ++i)
            reaches = BOUND_RegionsOverlap(reach.regions[i], region);
        if (reaches) light->m_reachesView = 1;
    }
    for (SceneObject* object : m_objects) {
        object->ResetFrame();
        if (object->m_drawn) continue;
        if (BOUND_ShapeInRegion(object->m_shape, region)) {
            object->m_drawn = 1;
            objects->push_back(object);
        }
    }
    // Picks a scratch region for this call. Nested calls use the next depth, so the clipped region
    // stays intact while the target cell reads it, and the region received here is not
    // overwritten.
    const int32_t depth = scene->m_walkDepth++;
    ForEachPortal([&](PortalPolygon& p) {
        // The old mark is restored afterwards, so a portal already being walked further up keeps
        // its mark. Together with the target's walking flag this keeps the walk from going round
        // in circles.
        const uint8_t old = p.walking;
        p.walking = 1;
        // With normal (0, 0, 1) and distance 5, a camera at z = 7 gives 2 and may look through; at
        // z = 3 it gives -2 and may not.
        const float s = Dot(p.normal, camera) - p.distance;
        Cell* target = p.target;
        // A portal wholly outside the region (past its far plane, say) shows
        // nothing: the walk does not go on through it.
        if (!old && target && !target->m_walking && s > kPortalFront && PortalInRegion(p, region)) {
            ConvexRegion* clipped = scene->WalkRegion(depth);
            if (BOUND_ClipRegionByPortal(region, p.points.data(), int32_t(p.points.size()), clipped))
                target->CollectVisible(camera, *clipped, objects, lights, cells);
        }
        p.walking = old;
    });
    scene->m_walkDepth = depth;
    m_walking = 0;
}

// Moves what the cell stores in world space: portal polygons and cached light regions. Linked
// objects and lights are not moved.
void Cell::Translate(const Vector& offset) {
    auto move = [&offset](PortalPolygon& p) {
        for (Vector& v : p.points) v = Vector(v.x + offset.x, v.y + offset.y, v.z + offset.z, v.w);
        // Moving a plane adds the offset's share along the normal: distance 5 with normal (0, 1,
        // 0), moved by (0, 2, 0), becomes 7.
        p.distance += Dot(p.normal, offset);
        p.placement.m[3][0] += offset.x;
        p.placement.m[3][1] += offset.y;
        p.placement.m[3][2] += offset.z;
        p.minimum = Vector(p.minimum.x + offset.x, p.minimum.y + offset.y, p.minimum.z + offset.z, 0.0f);
        p.maximum = Vector(p.maximum.x + offset.x, p.maximum.y + offset.y, p.maximum.z + offset.z, 0.0f);
    };
    for (PortalPolygon& p : m_internal) move(p);
    for (Portal* portal : m_portals) move(portal->Polygon());
    for (LightReach& reach : m_reaches)
        for (ConvexRegion& r : reach.regions) BOUND_TranslateRegion(&r, offset);
}

// --- Cell groups ------------------------------------------------------------------

CellGroup::CellGroup(Scene* scene, const CellTable* table) : m_scene(scene) {
    m_shape.SetKind(BOUND_EVERYTHING);
    if (table && table->header) {
        m_header = *table->header;
        m_nodes = table->nodes;
    } else {
        m_header = kBuiltInHeader;
        m_name = "Default CellGroup";
    }
    // Counts are forced into range before use: 3 cells with 5 top-level ones become 3 and 3, so
    // the locator cannot index past the cells. Without nodes the node count is 0.
    m_header.cellCount = std::max(m_header.cellCount, 0);
    m_header.topLevelCount = std::clamp(m_header.topLevelCount, 0, m_header.cellCount);
    m_header.nodeCount = m_nodes ? std::max(m_header.nodeCount, 0) : 0;
    for (int32_t i = 0; i < m_header.cellCount; ++i) m_cells.push_back(new Cell(this));
    m_locator.scene = scene;
    // Taken only after all the cells are added, since adding could move the array.
    m_locator.cells = m_cells.data();
    m_locator.count = m_header.topLevelCount;
    m_locator.nodeCount = m_header.nodeCount;
    m_locator.nodes = m_nodes;
}

CellGroup::~CellGroup() {
    // Cells first forget the others of the group, then go.
    for (Cell* cell : m_cells) delete cell;
    m_cells.clear();
    if (m_user) m_user->Release();
}

void CellGroup::Release() {
    // Goes through the scene so that the group leaves its list, which ~Cell expects to have
    // happened before the cells are deleted.
    m_scene->RemoveGroup(this);
}

Cell* CellGroup::GetCell(int32_t index) const {
    if (index < 0 || index >= int32_t(m_cells.size())) {
        SCENE_Warning("CellGroup::GetCell: no such cell");
        return nullptr;
    }
    return m_cells[size_t(index)];
}

// The offset and the portals must move together: ToTreeSpace subtracts the offset because the
// plane nodes stay where they were loaded.
void CellGroup::Translate(const Vector& offset) {
    m_offset = Vector(m_offset.x + offset.x, m_offset.y + offset.y, m_offset.z + offset.z, m_offset.w);
    for (Cell* cell : m_cells) cell->Translate(offset);
}

void CellGroup::SetUserObject(SceneUserObject* object) {
    if (object) object->AddRef();
    if (m_user) m_user->Release();
    m_user = object;
}
