/*
 * Works out which cells, objects and mesh nodes a light reaches in a scene of cells joined by
 * portals, and draws mesh nodes with the lights that result. For a cached light, SCENE_UpdateLight
 * rebuilds the volume and SCENE_PropagateLight walks the portals, leaving links in cells, objects
 * and per-mesh bit masks; LeaveReach and ForgetCachedObjects undo those links.
 * SCENE_GatherLitObjects makes a similar walk for the current frame, listing the light in the
 * cells it enters and noting whether it meets a seen region. SCENE_AssignLights relies on those
 * frame results, so gathering has to come first; it merges them with the cached masks and walks
 * each mesh's box tree.
 */
#include <algorithm>
#include <cmath>

#include "render/light_description.h"
#include "render/scene/scene.h"

namespace {

// One bit per light in MeshNodeBox::mask, which is handled as a uint64_t, so this cannot grow
// without a wider mask.
constexpr int32_t kMeshLightBits = 64;
// Frame lights are bits of the 32-bit candidates and shadows sets in NodeState.
constexpr int32_t kCellLightBits = 31;
// Larger than 31 + 64 = 95, the most lights WalkNode can offer for one node, so the bound in
// AddShadowLights drops none with these limits.
constexpr int32_t kShadowList = 128;

template <class T>
void EraseValue(std::vector<T*>* list, T* value) {
    list->erase(std::remove(list->begin(), list->end(), value), list->end());
}

inline float Dot(const Vector& a, const Vector& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// The translation sits in the fourth row of the matrix.
Vector Position(const Matrix& m) {
    return Vector(m.m[3][0], m.m[3][1], m.m[3][2], 1.0f);
}

// Normalises the third row; a zero-length row gives +z instead of a division by zero.
Vector Direction(const Matrix& m) {
    Vector d(m.m[2][0], m.m[2][1], m.m[2][2], 0.0f);
    const float l = std::sqrt(Dot(d, d));
    return l > 0.0f ? Vector(d.x / l, d.y / l, d.z / l, 0.0f) : Vector(0.0f, 0.0f, 1.0f, 0.0f);
}

// The answer of the light through a portal: 0 it does not reach it, 1 the
// whole portal lies in the light, 2 through `out`.
int32_t RegionThroughPortal(const SceneLight* light, const PortalPolygon& p, ConvexRegion* out) {
    // The portal's bounding box is tested first, so a portal out of the light's reach costs one
    // test and no work on its points.
    BoundingShape bounds;
    bounds.MakeOrientedBox(p.minimum, p.maximum, MATH_IdentityMatrix);
    if (!BOUND_ShapesOverlap(light->Volume(), bounds)) return 0;
    bool all = true;
    for (const Vector& v : p.points)
        if (!BOUND_PointInShape(light->Volume(), v)) {
            all = false;
            break;
        }
    // Cone, capsule and sphere are convex, so when all corners lie inside, the whole polygon does.
    // The portal then cuts nothing off and no region is built.
    if (all) return 1;
    const Vector position = Position(light->GetMatrix());
    // Signed distance of the light from the portal plane, positive here because WalkLightPortals
    // has already turned away the other side. With normal (0,0,1), distance 2 and a light at z = 5
    // it is 3.
    const float near = Dot(p.normal, position) - p.distance;
    BOUND_RegionFromLight(position, Plane{p.normal, p.distance}, near, light->GetRange(), p.points.data(),
                          int32_t(p.points.size()), out);
    return 2;
}

// The walk of a light through a cell's portals that face it: `enter` is
// called with the target and the region it enters with (null: none).
template <class Enter, class Visited>
void WalkLightPortals(Scene* scene, SceneLight* light, const ConvexRegion* region, std::vector<PortalPolygon*>& portals,
                      ConvexRegion* scratch, Enter&& enter, Visited&& visited) {
    // All portals of this walk share `scratch`, so `enter` must be done with the region, or have
    // copied it, before it returns.
    const Vector position = Position(light->GetMatrix());
    for (PortalPolygon* p : portals) {
        // `enter` can recurse back into this function, and the flag keeps the walk from passing a
        // portal it is already going through.
        if (p->walking) continue;
        p->walking = 1;
        Cell* target = p->target;
        // A light behind the portal plane, or exactly on it, does not pass.
        if (target && Dot(p->normal, position) - p->distance > 0.0f) {
            // Without light shadows nothing is clipped: the target is entered with no region, and
            // `visited` is what stops repeated entries.
            if (!light->CastsLightShadows()) {
                if (!visited(target)) enter(target, nullptr);
            } else if (region) {
                // A region that is already clipped is narrowed further by this portal; if nothing
                // of it is left, the target is not entered.
                if (BOUND_ClipRegionByPortal(*region, p->points.data(), int32_t(p->points.size()), scratch))
                    enter(target, scratch);
            } else {
                const int32_t answer = RegionThroughPortal(light, *p, scratch);
                if (answer == 1) enter(target, nullptr);
                if (answer == 2) enter(target, scratch);
            }
        }
        p->walking = 0;
    }
    (void)scene;
}

}  // namespace

// --- Lights -----------------------------------------------------------------------

SceneLight::SceneLight(Scene* scene, RenderLightSource* source) : SceneObject(scene), m_source(source) {
    m_hullShape.SetKind(BOUND_HULL);
    m_volume.SetKind(BOUND_EMPTY);
    if (RenderInterface* renderer = scene->m_renderer)
        m_rendererLight = renderer->CreateRendererLight(source, Vector(0.0f, 0.0f, 0.0f, 0.0f), Vector(0.0f, 0.0f, -1.0f, 0.0f));
    if (source) {
        const LightDescription& d = source->GetDescription();
        // Kinds above the beam are treated as point lights, so a new kind has to be handled both
        // here and in MakeVolume.
        m_kind = d.kind <= SCENELIGHTKIND_BEAM ? d.kind : SCENELIGHTKIND_POINT;
        m_range = d.range;
        m_castsShadows = d.castsShadows != 0;
        // Tangent of half the cone angle, so that spread times range is the radius at the far end:
        // 90 degrees and range 10 give 1 * 10 = 10.
        if (m_kind == SCENELIGHTKIND_SPOT) m_spread = std::tan(d.coneAngle * 0.5f);
        if (m_kind == SCENELIGHTKIND_BEAM) m_spread = d.width;
    }
    // Comes last because it builds the volume from the kind, range and spread set above.
    SCENE_UpdateLight(this, true);
}

SceneLight::~SceneLight() {
    // Cells and objects hold plain pointers to this light, so both kinds of link must go before
    // the memory does.
    LeaveReach(false);
    ForgetCachedObjects();
    std::vector<SceneLight*>& lights = m_scene->m_lights;
    if (m_lightIndex >= 0 && m_lightIndex < int32_t(lights.size()) && lights[size_t(m_lightIndex)] == this) {
        // Removal by swapping with the last: taking A out of A, B, C leaves C, B, and C's index
        // must become 0 or its own later removal would miss.
        lights[size_t(m_lightIndex)] = lights.back();
        lights[size_t(m_lightIndex)]->m_lightIndex = m_lightIndex;
        lights.pop_back();
    }
    if (m_rendererLight) m_rendererLight->Release();
}

// The flag counts only if it was written in the current frame; a light that was not gathered this
// frame reports false, whatever an earlier frame left behind.
bool SceneLight::ReachesView() const {
    return m_lightFrameStamp == m_scene->m_frame && m_reachesView;
}

// The first call in a frame clears the per-frame state and later ones return at once, so
// SCENE_GatherLitObjects can call it for each cell without losing what earlier cells found.
void SceneLight::ResetLightFrame() {
    if (m_lightFrameStamp == m_scene->m_frame) return;
    m_lightFrameStamp = m_scene->m_frame;
    m_walkStamp[0] = m_walkStamp[1] = 0;
    m_insideView = 0;
    m_reachesView = 0;
}

void SceneLight::MakeVolume() {
    const Vector position = Position(m_matrix);
    const Vector direction = Direction(m_matrix);
    switch (m_kind) {
    case SCENELIGHTKIND_SPOT: m_volume.MakeCone(position, direction, m_spread * m_range, m_range); break;
    case SCENELIGHTKIND_BEAM: m_volume.MakeCapsule(position, direction, m_spread, m_range); break;
    default: m_volume.MakeSphere(position, m_range); break;
    }
}

// Out of every cell it reached; with keepCells, only the cached reach goes
// (the cells' reach records and mesh bits).
void SceneLight::LeaveReach(bool keepCells) {
    for (Cell* cell : m_reached) {
        cell->RemoveCachedLight(this);
        if (!keepCells) EraseValue(&cell->m_lights, this);
    }
    if (!keepCells) m_reached.clear();
}

// The link is held on both sides, in m_objects here and in m_cachedLights of the object, and both
// are dropped together.
void SceneLight::ForgetCachedObjects() {
    for (SceneObject* object : m_objects) EraseValue(&object->m_cachedLights, static_cast<SceneLight*>(this));
    m_objects.clear();
}

void SceneLight::SetMatrix(const Matrix& matrix) {
    SceneObject::SetMatrix(matrix);
    if (m_rendererLight) m_rendererLight->SetMatrix(m_matrix);
    SCENE_UpdateLight(this, false);
}

void SceneLight::SetRange(float range) {
    m_range = range;
    if (m_rendererLight) m_rendererLight->SetRange(range);
    SCENE_UpdateLight(this, false);
}

void SceneLight::SetMode(int32_t mode) {
    // Read before the base call, which may replace it.
    const int32_t old = m_mode;
    SceneObject::SetMode(mode);
    if (!m_enabled) return;
    if (old == kPerFrame && mode != kPerFrame) {
        // A fresh traversal number makes the stamps that earlier propagations left on objects
        // stale, so each object met is tested again for this light.
        m_scene->AdvanceTraversal();
        m_propagation[0] = m_scene->m_traversal[0];
        m_propagation[1] = m_scene->m_traversal[1];
        if (m_currentCell) SCENE_PropagateLight(m_currentCell, this, nullptr);
    } else if (old != kPerFrame && mode == kPerFrame) {
        // The cells stay listed; only what caching added, the reach records, mesh bits and object
        // links, is taken out.
        LeaveReach(true);
        ForgetCachedObjects();
    }
}

void SceneLight::SetEnabled(bool enabled) {
    if (!enabled) {
        SceneObject::SetEnabled(false);
        LeaveReach(false);
        ForgetCachedObjects();
        m_currentCell = nullptr;
        return;
    }
    // Must be set before the update, which returns at once for a disabled light. Relinking is
    // asked for because disabling cleared m_currentCell.
    m_enabled = 1;
    SCENE_UpdateLight(this, true);
}

void SceneLight::SetHomeCell(Cell* cell) {
    // When the scene locates by camera, SCENE_UpdateLight finds the cell from the light's position
    // and a home cell has no part in it.
    if (cell == m_home || m_scene->m_locateByCamera) return;
    SceneObject::SetHomeCell(cell);
    SCENE_UpdateLight(this, true);
}

void SceneLight::Translate(const Vector& offset) {
    SceneObject::Translate(offset);
    // Shifts the existing volume in place. Unlike SetMatrix this does not go through
    // SCENE_UpdateLight, so no new reach is worked out here.
    BOUND_TranslateShape(&m_volume, offset);
    if (m_rendererLight) m_rendererLight->SetMatrix(m_matrix);
}

int32_t SceneLight::GetReachedCells(std::vector<Cell*>* out) const {
    if (!m_enabled) return 0;
    // Appends to `out` without clearing it; the return value counts only the cells added by this
    // call.
    out->insert(out->end(), m_reached.begin(), m_reached.end());
    return int32_t(m_reached.size());
}

void SCENE_UpdateLight(SceneLight* light, bool relink) {
    if (!light->m_enabled) return;
    Scene* scene = light->m_scene;
    // The volume comes before any linking or propagation, since both go by it.
    light->MakeVolume();
    scene->AdvanceTraversal();
    light->m_propagation[0] = scene->m_traversal[0];
    light->m_propagation[1] = scene->m_traversal[1];
    // A per-frame light in a scene not located by camera keeps its cells unless relinking is asked
    // for; in the other cases old links go before new ones are made.
    if (scene->m_locateByCamera || light->IsCached() || relink) {
        light->LeaveReach(false);
        light->ForgetCachedObjects();
    }
    if (scene->m_locateByCamera) {
        const Vector position = Position(light->m_matrix);
        // More than one group may hold the position. The light is linked in each of them, and
        // m_currentCell ends as the cell of the last group that found one.
        for (CellGroup* group : scene->m_groups) {
            if (!BOUND_ShapesOverlap(light->m_volume, group->Shape())) continue;
            if (Cell* cell = group->Locator().FindCell(position)) {
                light->m_currentCell = cell;
                group->Locator().LinkLight(light);
            }
        }
    } else if (relink && light->m_home) {
        light->m_currentCell = light->m_home;
    }
    // A null region means the light starts unclipped, limited only by its volume.
    if (light->IsCached() && light->m_currentCell) SCENE_PropagateLight(light->m_currentCell, light, nullptr);
}

// --- Cached reach in cells ----------------------------------------------------------

namespace {

// Sets the light's bit on each box its volume touches, going down the tree. Only a parent that the
// volume crosses leaves its children to be tested; below a box wholly inside, they are marked
// untested.
void MarkBoxes(std::vector<MeshNodeBox>& boxes, size_t index, const BoundingShape& volume, const Vector& offset,
               int32_t parentAnswer, uint64_t bit) {
    MeshNodeBox& box = boxes[index];
    int32_t answer = parentAnswer;
    if (answer == BOX_CROSSING) {
        // The boxes are stored without the group's offset while the volume includes it, so the box
        // is moved for the test.
        const AxisBox moved{Vector(box.box.centre.x + offset.x, box.box.centre.y + offset.y, box.box.centre.z + offset.z),
                            box.box.half};
        answer = BOUND_ShapeOverlapsBox(volume, moved);
    }
    if (answer == BOX_APART) return;
    box.mask |= bit;
    box.flags |= kBoxOwnLight | kBoxLightBelow;
    // Boxes lie in depth-first order: the first child follows its parent and each next one comes
    // `subtree` entries later. If the first child of node 0 has a subtree of 3, the children start
    // at 1 and 4.
    size_t child = index + 1;
    for (int32_t c = 0; c < box.childCount && child < boxes.size(); ++c) {
        MarkBoxes(boxes, child, volume, offset, answer, bit);
        child += size_t(boxes[child].subtree);
    }
}

// Rebuilds both light flags from the masks. It runs from back to front because children lie after
// their parent, so their flags are final when the parent reads them.
void RecomputeBelow(std::vector<MeshNodeBox>& boxes) {
    for (size_t i = boxes.size(); i-- > 0;) {
        MeshNodeBox& box = boxes[i];
        uint32_t flags = box.flags & ~(kBoxOwnLight | kBoxLightBelow);
        if (box.mask) flags |= kBoxOwnLight | kBoxLightBelow;
        size_t child = i + 1;
        for (int32_t c = 0; c < box.childCount && child < boxes.size(); ++c) {
            if (boxes[child].flags & kBoxLightBelow) flags |= kBoxLightBelow;
            child += size_t(boxes[child].subtree);
        }
        box.flags = flags;
    }
}

}  // namespace

void Cell::AddCachedLightToMeshes(SceneLight* light) {
    const MeshEntry* meshes = m_record.meshes.Get();
    const Vector& offset = m_group->GetOffset();
    for (size_t i = 0; meshes && i < m_meshLights.size(); ++i) {
        // Meshes placed by a matrix get no cached bits, and SCENE_AssignLights skips the cached
        // list for them to match.
        if (meshes[i].placementFlags & kMeshPlacedByMatrix) continue;
        MeshLights& record = m_meshLights[i];
        if (record.boxes.empty()) continue;
        const MeshNodeBox& root = record.boxes[0];
        const AxisBox moved{Vector(root.box.centre.x + offset.x, root.box.centre.y + offset.y, root.box.centre.z + offset.z),
                            root.box.half};
        const int32_t answer = BOUND_ShapeOverlapsBox(light->m_volume, moved);
        if (answer == BOX_APART) continue;
        if (int32_t(record.lights.size()) >= kMeshLightBits) {
            m_group->GetScene()->WarnOncePerFrame("a mesh holds 64 cached lights: further lights left out");
            continue;
        }
        // A light's bit is its position in record.lights, so it is taken before the push: the
        // third light gets bit 2. RemoveCachedLight has to keep this pairing.
        const uint64_t bit = uint64_t(1) << record.lights.size();
        record.lights.push_back(light);
        MarkBoxes(record.boxes, 0, light->m_volume, offset, answer, bit);
    }
}

void Cell::RemoveCachedLight(SceneLight* light) {
    for (MeshLights& record : m_meshLights) {
        auto at = std::find(record.lights.begin(), record.lights.end(), light);
        if (at == record.lights.end()) continue;
        const size_t l = size_t(at - record.lights.begin());
        const size_t k = record.lights.size() - 1;
        // The last light takes the removed one's bit.
        for (MeshNodeBox& box : record.boxes) {
            // With four lights and the second removed, l = 1 and k = 3: bit 3 is read, cleared,
            // then written to bit 1. If the last light itself goes, clearing bit k is enough.
            const uint64_t last = (box.mask >> k) & 1;
            box.mask &= ~(uint64_t(1) << k);
            if (l != k) box.mask = (box.mask & ~(uint64_t(1) << l)) | (last << l);
        }
        // A box may have lost its last light, and stale flags would send WalkNode down subtrees
        // with nothing in them.
        RecomputeBelow(record.boxes);
        record.lights[l] = record.lights[k];
        record.lights.pop_back();
    }
    // A cell holds one reach record per light, since SCENE_PropagateLight adds one only when
    // FindReach finds none. The search can therefore stop at the first match.
    for (size_t i = 0; i < m_reaches.size(); ++i)
        if (m_reaches[i].light == light) {
            if (i + 1 != m_reaches.size()) m_reaches[i] = std::move(m_reaches.back());
            m_reaches.pop_back();
            break;
        }
}

// Links a cached light to the objects and meshes of a cell, then goes on through its portals.
// m_walking marks the cells on the current path, which ends cycles; it is cleared at the end so
// that another path can enter the cell with another region.
void SCENE_PropagateLight(Cell* cell, SceneLight* light, const ConvexRegion* region) {
    Scene* scene = light->m_scene;
    cell->m_walking = 1;
    for (SceneObject* object : cell->m_objects) {
        if (!object->IsCached()) continue;
        const bool stale = object->m_propStamp[0] != light->m_propagation[0] ||
                           object->m_propStamp[1] != light->m_propagation[1];
        // Within one propagation the volume test is done once per object. On a later entry only
        // objects that overlap the volume but lay outside the earlier regions are worth another
        // look.
        if (!stale && !(object->m_propOverlap && !object->m_propLinked)) continue;
        // An object matters if it is drawn and takes light, or if it can throw a shadow from this
        // light even though it is not drawn.
        if (!((object->ReceivesLight() && object->m_drawn) || (object->CastsShadows() && light->m_castsShadows))) continue;
        if (stale) {
            object->m_propStamp[0] = light->m_propagation[0];
            object->m_propStamp[1] = light->m_propagation[1];
            object->m_propOverlap = BOUND_ShapesOverlap(light->m_volume, object->m_shape);
            object->m_propLinked = 0;
        }
        if (object->m_propOverlap && !object->m_propLinked && (!region || BOUND_ShapeInRegion(object->m_shape, *region))) {
            object->m_propLinked = 1;
            // m_propLinked speaks for this propagation only; the search keeps a link left by an
            // earlier one from being doubled.
            if (std::find(object->m_cachedLights.begin(), object->m_cachedLights.end(), light) == object->m_cachedLights.end()) {
                object->m_cachedLights.push_back(light);
                light->m_objects.push_back(object);
            }
        }
    }
    LightReach* reach = cell->FindReach(light);
    // Lists and mesh bits are set on the first entry only; later entries just add their region to
    // the record.
    if (!reach) {
        cell->ResetFrame();
        if (std::find(cell->m_lights.begin(), cell->m_lights.end(), light) == cell->m_lights.end())
            cell->m_lights.push_back(light);
        if (std::find(light->m_reached.begin(), light->m_reached.end(), cell) == light->m_reached.end())
            light->m_reached.push_back(cell);
        cell->m_reaches.push_back(LightReach{light, {}});
        cell->AddCachedLightToMeshes(light);
        // Taken after the push, which may move the elements of the vector.
        reach = &cell->m_reaches.back();
    }
    if (region) reach->regions.push_back(*region);
    if (!light->m_staysInCell) {
        std::vector<PortalPolygon*> portals;
        cell->ForEachPortal([&portals](PortalPolygon& p) { portals.push_back(&p); });
        // Each level of the recursion has its own scratch, because `region` may point at the
        // caller's and is still read while this one is written.
        ConvexRegion scratch;
        WalkLightPortals(
            scene, light, region, portals, &scratch,
            [light](Cell* target, const ConvexRegion* r) {
                if (!target->m_walking) SCENE_PropagateLight(target, light, r);
            },
            // A light that enters without a region adds nothing to a cell it
            // already reaches, nor to the cells beyond it.
            [light](Cell* target) { return target->FindReach(light) != nullptr; });
    }
    cell->m_walking = 0;
}

// Appends to `out` the objects of this cell and those beyond it that the light affects this frame.
// The per-object results are keyed by the last light alone, so one light's walk must finish before
// the next one's starts.
void SCENE_GatherLitObjects(Cell* cell, SceneLight* light, const ConvexRegion* region, uint32_t lightBits,
                            std::vector<SceneObject*>* out) {
    Scene* scene = light->m_scene;
    cell->m_walking = 1;
    cell->ResetFrame();
    light->ResetLightFrame();
    // A cell entered again by the same light through another portal does not list it twice.
    if (cell->m_lastLight != light) {
        cell->m_frameLights.push_back(light);
        cell->m_lastLight = light;
    }
    for (SceneObject* object : cell->m_objects) {
        object->ResetFrame();
        if (!(object->m_lightMask & lightBits)) continue;
        if (!((object->ReceivesLight() && object->m_drawn) || (object->CastsShadows() && light->m_castsShadows))) continue;
        if (object->m_lastLight != light) {
            object->m_lastLight = light;
            object->m_lastResult = BOUND_ShapesOverlap(light->m_volume, object->m_shape);
            object->m_collected = 0;
        }
        // An object outside one region stays uncollected and may still be taken when another path
        // brings a different region.
        if (object->m_lastResult && !object->m_collected && (!region || BOUND_ShapeInRegion(object->m_shape, *region))) {
            out->push_back(object);
            object->m_collected = 1;
        }
    }
    // One hit settles it for the frame. The clipped region must meet the seen region too, or a
    // light whose volume overlaps the view but is cut off by portals would count.
    if (!light->m_reachesView)
        for (int32_t i = 0; i < cell->SeenRegionCount(); ++i) {
            const ConvexRegion& seen = cell->m_seen[size_t(i)];
            if (BOUND_ShapeInRegion(light->m_volume, seen) && (!region || BOUND_RegionsOverlap(seen, *region))) {
                light->m_reachesView = 1;
                break;
            }
        }
    if (!light->m_staysInCell) {
        std::vector<PortalPolygon*> portals;
        cell->ForEachPortal([&portals](PortalPolygon& p) { portals.push_back(&p); });
        ConvexRegion scratch;
        // A cell counts as visited only if both its frame stamp and its last light match, as
        // m_lastLight alone could date from an earlier frame.
        WalkLightPortals(
            scene, light, region, portals, &scratch,
            [light, lightBits, out](Cell* target, const ConvexRegion* r) {
                if (!target->m_walking) SCENE_GatherLitObjects(target, light, r, lightBits, out);
            },
            [light, scene](Cell* target) { return target->m_frameStamp == scene->m_frame && target->m_lastLight == light; });
    }
    cell->m_walking = 0;
}

// --- Per-mesh light selection ---------------------------------------------------------

namespace {

// What stays fixed while one mesh is walked. `first` holds the cell's frame lights, indexed by the
// candidate and shadow bits; `second` holds the mesh's cached lights, indexed by the bits of
// box.mask.
struct NodeWalk {
    RenderInterface* renderer;
    SceneMesh* mesh;
    const std::vector<MeshNodeBox>* boxes;
    SceneLightWork* first;
    SceneLightWork* second;
    int32_t secondCount;
    ConvexRegion* const* regions;
};

// Passed by value, so each child starts from what its parent narrowed down and siblings do not
// affect each other. An inside bit means the box lies wholly in that light's shape and the subtree
// needs no more tests.
struct NodeState {
    uint64_t regions;  // bit i: region i still tested
    uint32_t candidates, candidatesInside;
    uint32_t shadows, shadowsInside;
    uint64_t cached, cachedInside;
};

// The shadow lights among `which` whose hulls reach the box join the list;
// a hull that misses it drops the light for the subtree, one that holds it
// needs no test below.
template <class Bits>
void AddShadowLights(Bits* live, Bits* inside, Bits which, const SceneLightWork* work, const AxisBox& box,
                     RendererLight** list, uint32_t* count) {
    // Visits the set bits from the lowest up: 0b1010 gives k = 1, then 3. The loop condition keeps
    // zero away from the count of trailing zeros, which is undefined for it.
    for (Bits rest = which; rest; rest &= rest - 1) {
        const int32_t k = __builtin_ctzll(uint64_t(rest));
        const Bits bit = Bits(1) << k;
        if (!(*inside & bit)) {
            const int32_t answer = BOUND_HullVsBox(work[k].hull, box);
            if (answer == BOX_APART) {
                *live &= ~bit;
                continue;
            }
            if (answer == BOX_INSIDE) *inside |= bit;
        }
        if (work[k].rendererLight && *count < uint32_t(kShadowList)) list[(*count)++] = work[k].rendererLight;
    }
}

void WalkNode(const NodeWalk& w, size_t index, NodeState s) {
    const MeshNodeBox& box = (*w.boxes)[index];
    bool visible = true;
    if (s.regions) {
        // The lowest region decides visibility: the whole view if the cell is seen through
        // several, else the single one. A box wholly inside it clears the set, so nothing below is
        // tested against regions.
        const int32_t firstRegion = __builtin_ctzll(s.regions);
        const int32_t answer = BOUND_RegionVsBox(*w.regions[firstRegion], box.box);
        if (answer == BOX_APART) {
            visible = false;
        } else if (answer == BOX_INSIDE) {
            s.regions = 0;
        } else {
            for (uint64_t rest = s.regions & (s.regions - 1); rest; rest &= rest - 1) {
                const int32_t r = __builtin_ctzll(rest);
                const int32_t a = BOUND_RegionVsBox(*w.regions[r], box.box);
                if (a != BOX_CROSSING) s.regions &= ~(uint64_t(1) << r);
            }
        }
    }
    for (uint32_t rest = s.candidates; rest; rest &= rest - 1) {
        const int32_t k = __builtin_ctz(rest);
        const uint32_t bit = 1u << k;
        const bool caster = s.shadows & bit;
        // Out of view a light matters only for the shadows it can cast, so the others are dropped
        // for the whole subtree.
        if (!visible && !caster) {
            s.candidates &= ~bit;
            continue;
        }
        if (s.candidatesInside & bit) continue;
        const int32_t answer = BOUND_ShapeOverlapsBox(w.first[k].volume, box.box);
        if (answer == BOX_APART) {
            s.candidates &= ~bit;
            s.shadows &= ~bit;
        } else if (answer == BOX_INSIDE) {
            s.candidatesInside |= bit;
        }
    }
    // A hidden subtree is still walked while a shadow caster or a cached light remains, since
    // hidden geometry can throw a shadow into view.
    if (!visible && !s.candidates && !(box.flags & kBoxLightBelow)) return;
    RendererLight* shadowList[kShadowList];
    uint32_t shadowCount = 0;
    AddShadowLights(&s.shadows, &s.shadowsInside, s.shadows, w.first, box.box, shadowList, &shadowCount);
    // The mask limits the work to cached lights that touch this box; the other bits of s.cached
    // stay set for the children.
    if (box.flags & kBoxOwnLight)
        AddShadowLights(&s.cached, &s.cachedInside, s.cached & box.mask, w.second, box.box, shadowList, &shadowCount);
    if (box.flags & kBoxGeometry) {
        if (shadowCount) w.mesh->DrawNodeShadow(box.node, shadowList, shadowCount);
        if (visible) {
            RendererLight* lights[kCellLightBits + kMeshLightBits];
            uint32_t count = 0;
            for (uint32_t rest = s.candidates; rest; rest &= rest - 1) {
                const int32_t k = __builtin_ctz(rest);
                if (w.first[k].rendererLight) lights[count++] = w.first[k].rendererLight;
            }
            // Unlike s.cached, which has casters only, this takes every active cached light marked
            // on the box.
            if (box.flags & kBoxOwnLight)
                for (int32_t j = 0; j < w.secondCount; ++j)
                    if (w.second[j].active && (box.mask >> j & 1) && w.second[j].rendererLight)
                        lights[count++] = w.second[j].rendererLight;
            // Cleared first, so a node without lights does not keep those of the node drawn before
            // it.
            w.renderer->ClearLights();
            if (count) w.renderer->SetLights(lights, count);
            w.mesh->DrawNode(box.node);
        }
    }
    size_t child = index + 1;
    for (int32_t c = 0; c < box.childCount && child < w.boxes->size(); ++c) {
        WalkNode(w, child, s);
        child += size_t((*w.boxes)[child].subtree);
    }
}

// Brings the light into the mesh's space once, so that the walk can use the stored boxes
// untransformed. Without an inverse a plain shift by `back` is enough.
void IntoMeshSpace(SceneLightWork* work, const Matrix* inverse, const Vector& back) {
    if (inverse) {
        BOUND_TransformShape(&work->volume, *inverse);
        BOUND_TransformHull(&work->hull, *inverse);
    } else {
        BOUND_TranslateShape(&work->volume, back);
        BOUND_TranslateHull(&work->hull, back);
    }
    BOUND_MakeBounded(&work->volume);
}

}  // namespace

void SCENE_AssignLights(Cell* cell, RenderInterface* renderer, const ConvexRegion& view, SceneMeshFilter* filter) {
    const MeshEntry* meshes = cell->m_record.meshes.Get();
    if (!meshes || cell->m_meshLights.empty() || !renderer) return;
    Scene* scene = cell->m_group->GetScene();
    const uint32_t sceneMask = scene->m_lightMask;
    // The work lists are indexed, not grown, so they must already hold 31 and 64 entries.
    std::vector<SceneLightWork>& first = scene->m_work[0];
    std::vector<SceneLightWork>& second = scene->m_work[1];
    int32_t firstCount = 0;
    uint32_t casters = 0;
    if (sceneMask != 0)
        for (SceneLight* light : cell->m_frameLights) {
            if (!light->ReachesView() || !(light->m_mask & sceneMask)) continue;
            if (firstCount == kCellLightBits) {
                scene->WarnOncePerFrame("a cell holds 31 lights this frame: further lights left out");
                break;
            }
            SceneLightWork& w = first[size_t(firstCount)];
            w.active = 1;
            w.castsShadows = light->m_castsShadows;
            w.rendererLight = light->m_rendererLight;
            w.light = light;
            if (light->m_castsShadows) casters |= 1u << firstCount;
            ++firstCount;
        }
    // The low firstCount bits: three lights give 0b111.
    const uint32_t all = firstCount ? uint32_t((uint64_t(1) << firstCount) - 1) : 0u;
    const Vector& groupOffset = cell->m_group->GetOffset();
    const int32_t seen = cell->SeenRegionCount();
    for (size_t i = 0; i < cell->m_meshLights.size(); ++i) {
        const MeshEntry& entry = meshes[i];
        SceneMesh* mesh = entry.mesh;
        MeshLights& record = cell->m_meshLights[i];
        if (!mesh || record.boxes.empty()) continue;
        Matrix matrix = MATH_IdentityMatrix;
        matrix.SetTranslation(Vector(groupOffset.x, groupOffset.y, groupOffset.z, 1.0f));
        // The filter may change the matrix as well as reject the mesh, so the inverse and `back`
        // are worked out only after it.
        if (filter && !filter->Filter(mesh, entry.user.Get(), &matrix)) continue;
        const uint32_t meshBits = entry.lightMask & sceneMask;
        const bool byMatrix = entry.placementFlags & kMeshPlacedByMatrix;
        Matrix inverse;
        if (byMatrix) MATH_InvertMatrix(&inverse, matrix);
        const Vector back(-matrix.m[3][0], -matrix.m[3][1], -matrix.m[3][2], 0.0f);
        NodeState state{};
        state.candidates = all;
        state.shadows = casters;
        for (int32_t k = 0; k < firstCount; ++k) {
            SceneLightWork& w = first[size_t(k)];
            // The light is dropped for this mesh alone. Its work entry may still hold the previous
            // mesh's shape, which is not read because both bits are clear.
            if (!(w.light->m_mask & meshBits)) {
                state.candidates &= ~(1u << k);
                state.shadows &= ~(1u << k);
                continue;
            }
            // Copied from the light again for each mesh, as IntoMeshSpace changes the copy in
            // place.
            w.volume = w.light->m_volume;
            w.hull = w.light->m_hullShape.hull;
            IntoMeshSpace(&w, byMatrix ? &inverse : nullptr, back);
        }
        // The regions: the cell's of this frame, after the whole view when
        // there are two or more.
        int32_t regionCount = 0;
        ConvexRegion* regions[64];
        if (seen >= 2) {
            // Regions are copied to scratch because they are moved into mesh space below; the view
            // and the cell's own regions must stay as they are for the next mesh.
            scene->m_scratch[0] = view;
            regions[regionCount++] = &scene->m_scratch[0];
        }
        for (int32_t r = 0; r < seen; ++r) {
            if (regionCount == int32_t(scene->m_scratch.size())) {
                scene->WarnOncePerFrame("a cell seen through more than 63 regions: further regions left out");
                break;
            }
            scene->m_scratch[size_t(regionCount)] = cell->m_seen[size_t(r)];
            regions[regionCount] = &scene->m_scratch[size_t(regionCount)];
            ++regionCount;
        }
        for (int32_t r = 0; r < regionCount; ++r) {
            if (byMatrix)
                BOUND_TransformRegion(regions[r], inverse);
            else
                BOUND_TranslateRegion(regions[r], back);
        }
        int32_t secondCount = 0;
        uint64_t cachedCasters = 0;
        if (!byMatrix)
            for (SceneLight* light : record.lights) {
                // Inactive lights take a slot too, so that a light's index here equals its bit in
                // box.mask.
                SceneLightWork& w = second[size_t(secondCount)];
                w.light = light;
                w.rendererLight = light->m_rendererLight;
                w.castsShadows = light->m_castsShadows;
                w.active = light->ReachesView() && (light->m_mask & meshBits);
                if (w.active) {
                    w.volume = light->m_volume;
                    w.hull = light->m_hullShape.hull;
                    IntoMeshSpace(&w, nullptr, back);
                    if (w.castsShadows) cachedCasters |= uint64_t(1) << secondCount;
                }
                if (++secondCount == kMeshLightBits) break;
            }
        // Shifting a 64-bit value by 64 is undefined, hence the separate case. No regions gives 0,
        // which WalkNode takes as visible without a test.
        state.regions = regionCount ? (regionCount >= 64 ? ~uint64_t(0) : (uint64_t(1) << regionCount) - 1) : 0;
        state.cached = cachedCasters;
        const NodeWalk walk{renderer, mesh, &record.boxes, first.data(), second.data(), secondCount, regions};
        mesh->BeginDraw(matrix);
        WalkNode(walk, 0, state);
        mesh->EndDraw();
    }
}
