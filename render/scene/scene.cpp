/*
 * Keeps a sorted registry of scenes, owns a scene's groups, objects and lights, and runs one
 * frame. Render finds the cell that holds the camera and walks out from it to collect visible
 * objects and cells. It then takes each enabled light, gathers the objects it reaches, queues the
 * light on the drawn ones and tells shadow casters about it. Cell light assignment and the drawing
 * of the objects come last, because they use what the light pass left behind. Frame stamps tie
 * these steps together, so the frame number advances only after the last draw.
 */
#include "render/scene/scene.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

constexpr int32_t kScratchRegions = 64;
constexpr int32_t kWorkRecords = 64;

// --- Registry ---------------------------------------------------------------------

struct RegistryEntry {
    // The pointer is stored and the text is not copied: the caller's string must stay alive and
    // unchanged while the entry exists, since each later search reads it.
    const char* name;
    int32_t id;
    Scene* scene;
};

// Kept sorted by Before, which the binary search in LowerBound depends on. Being a local static,
// it is built on first use, so a scene may be created during static initialisation.
std::vector<RegistryEntry>& Table() {
    static std::vector<RegistryEntry> table;
    return table;
}

std::vector<Scene*>& Unkeyed() {
    static std::vector<Scene*> list;
    return list;
}

// Compares the name as a pointer. The no-key name is the address -1, which strcmp must not read,
// so callers ask this before they search the table.
bool IsNoKey(const SceneKey& key) {
    return key.name == kNoSceneKey.name && key.id == kNoSceneKey.id;
}

// Unnamed keys by id, named ones by their bytes; unnamed before named.
bool Before(const char* name, int32_t id, const SceneKey& key) {
    // For example, the keys id 7, "b", id 3 and "a" sort as id 3, id 7, "a", "b".
    if (!name && !key.name) return id < key.id;
    if (!name) return true;
    if (!key.name) return false;
    return strcmp(name, key.name) < 0;
}

// Two named keys match on text alone and their ids are ignored: {"main", 1} and {"main", 2} share
// one entry.
bool Equal(const RegistryEntry& e, const SceneKey& key) {
    if (e.name && key.name) return strcmp(e.name, key.name) == 0;
    return !e.name && !key.name && e.id == key.id;
}

// Answers the first entry that does not sort before the key. That may be the end or an entry with
// another key, so callers check both.
std::vector<RegistryEntry>::iterator LowerBound(const SceneKey& key) {
    std::vector<RegistryEntry>& table = Table();
    return std::partition_point(table.begin(), table.end(),
                                [&key](const RegistryEntry& e) { return Before(e.name, e.id, key); });
}

int32_t s_warnings;

}  // namespace

Scene* SCENE_CreateScene(RenderInterface* renderer, const SceneKey& key) {
    Scene* scene = new Scene(renderer);
    if (IsNoKey(key)) {
        Unkeyed().push_back(scene);
        return scene;
    }
    auto at = LowerBound(key);
    // A new entry goes in at the search position, which keeps the table sorted. A key already
    // present keeps its entry, and the next line points it at the new scene.
    if (at == Table().end() || !Equal(*at, key)) at = Table().insert(at, RegistryEntry{key.name, key.id, nullptr});
    at->scene = scene;
    return scene;
}

// Searches by scene pointer, because a scene does not hold its key. It only drops the entry; the
// scene's destructor calls it.
void SCENE_UnregisterScene(Scene* scene) {
    std::vector<RegistryEntry>& table = Table();
    for (auto at = table.begin(); at != table.end(); ++at)
        if (at->scene == scene) {
            table.erase(at);
            return;
        }
    std::vector<Scene*>& list = Unkeyed();
    list.erase(std::remove(list.begin(), list.end(), scene), list.end());
}

Scene* SCENE_FindScene(const SceneKey& key) {
    if (IsNoKey(key)) return nullptr;
    auto at = LowerBound(key);
    return at != Table().end() && Equal(*at, key) ? at->scene : nullptr;
}

int32_t SCENE_GetRegisteredCount() {
    return int32_t(Table().size());
}

int32_t SCENE_GetUnkeyedCount() {
    return int32_t(Unkeyed().size());
}

int32_t SCENE_GetWarningCount() {
    return s_warnings;
}

void SCENE_Warning(const char* text) {
    ++s_warnings;
    fprintf(stderr, "Scene: %s\n", text);
}

// --- Scene ------------------------------------------------------------------------

Scene::Scene(RenderInterface* renderer) : m_renderer(renderer) {
    RENDER_InitViewDesc(&m_view);
    // A group without a table keeps the group list from being empty until the owner creates a real
    // one.
    m_groups.push_back(new CellGroup(this, nullptr));
    m_defaultGroup = 1;
    m_scratch.resize(kScratchRegions);
    for (ConvexRegion& r : m_scratch) {
        r.planes.reserve(32);
        r.points.reserve(64);
    }
    for (std::vector<SceneLightWork>& work : m_work) {
        work.resize(kWorkRecords);
        for (SceneLightWork& w : work) {
            w.hull.points.reserve(64);
            w.hull.axes.reserve(32);
            w.hull.intervals.reserve(32);
            w.hull.edges.reserve(64);
        }
    }
}

// Objects go before groups because they hold pointers to cells. The first loop ends only because
// an object's destructor takes it out of m_objects.
Scene::~Scene() {
    while (!m_objects.empty()) m_objects.back()->Release();
    // Groups still here when the scene goes (the default one, or any an
    // owner did not release) go with it.
    while (!m_groups.empty()) {
        // Deleted directly and not through RemoveGroup, which would add a new default group each
        // time the list ran empty, so the loop would not end.
        CellGroup* group = m_groups.back();
        m_groups.pop_back();
        delete group;
    }
    SCENE_UnregisterScene(this);
    if (m_user) m_user->Release();
    for (ConvexRegion* r : m_walkRegions) delete r;
}

void Scene::AdvanceTraversal() {
    // The two words form one 64-bit counter: when the low word wraps from 0xFFFFFFFF to 0, the
    // high word takes the carry.
    if (++m_traversal[0] == 0) ++m_traversal[1];
}

// Holds pointers so that growing the list for a deeper level does not move a region that an outer
// level still uses. Asking for depth 3 on an empty list makes four regions.
ConvexRegion* Scene::WalkRegion(int32_t depth) {
    while (int32_t(m_walkRegions.size()) <= depth) m_walkRegions.push_back(new ConvexRegion);
    return m_walkRegions[size_t(depth)];
}

// Messages are told apart by pointer, not text, so a caller should pass the same literal each
// time. There are four slots; a fifth different message in the same frame is dropped silently.
void Scene::WarnOncePerFrame(const char* what) {
    if (m_warnedFrame != m_frame) {
        m_warnedFrame = m_frame;
        std::fill(std::begin(m_warned), std::end(m_warned), nullptr);
    }
    for (const char*& slot : m_warned) {
        if (slot == what) return;
        if (!slot) {
            slot = what;
            SCENE_Warning(what);
            return;
        }
    }
}

// While m_defaultGroup is set, the default group is the only one in the list, so front() is it. It
// is deleted here, and pointers to it or its cells end with it.
CellGroup* Scene::CreateCellGroup(const CellTable* table) {
    if (m_defaultGroup) {
        m_defaultGroup = 0;
        CellGroup* old = m_groups.front();
        m_groups.erase(m_groups.begin());
        delete old;
    }
    CellGroup* group = new CellGroup(this, table);
    m_groups.push_back(group);
    return group;
}

void Scene::RemoveGroup(CellGroup* group) {
    m_groups.erase(std::remove(m_groups.begin(), m_groups.end(), group), m_groups.end());
    delete group;
    if (m_groups.empty()) {
        m_groups.push_back(new CellGroup(this, nullptr));
        m_defaultGroup = 1;
    }
}

CellGroup* Scene::GetCellGroup(int32_t index) const {
    if (index < 0 || index >= int32_t(m_groups.size())) {
        // Warns on every bad call, without the once-per-frame limit.
        SCENE_Warning("Scene::GetCellGroup: no such cell group");
        return nullptr;
    }
    return m_groups[size_t(index)];
}

SceneObject* Scene::CreateObject() {
    SceneObject* object = new SceneObject(this);
    object->m_index = int32_t(m_objects.size());
    m_objects.push_back(object);
    return object;
}

// A light sits in both lists with an index for each. Updates, moves and the scene's destructor
// reach it through m_objects.
SceneLight* Scene::CreateLightObject(RenderLightSource* source) {
    SceneLight* light = new SceneLight(this, source);
    light->m_index = int32_t(m_objects.size());
    m_objects.push_back(light);
    light->m_lightIndex = int32_t(m_lights.size());
    m_lights.push_back(light);
    return light;
}

void Scene::UpdateAllObjects() {
    for (size_t i = 0; i < m_objects.size(); ++i) m_objects[i]->Update();
}

void Scene::Translate(const Vector& offset) {
    for (CellGroup* group : m_groups) group->Translate(offset);
    for (size_t i = 0; i < m_objects.size(); ++i) m_objects[i]->Translate(offset);
}

// Unlinks every light before relinking the first. Lights share cells, and clearing a cell wipes
// the records of all its lights, so a single pass would erase links just made.
void Scene::RelinkLights() {
    for (SceneObject* object : m_objects) object->m_cachedLights.clear();
    for (SceneLight* light : m_lights) {
        for (Cell* cell : light->m_reached) {
            for (MeshLights& record : cell->m_meshLights) {
                record.lights.clear();
                for (MeshNodeBox& box : record.boxes) {
                    box.mask = 0;
                    // Geometry is a property of the node and stays: flags of 7 become 1.
                    box.flags &= ~(kBoxOwnLight | kBoxLightBelow);
                }
            }
            cell->m_lights.clear();
            cell->m_reaches.clear();
        }
        light->m_reached.clear();
        light->m_objects.clear();
    }
    // Lights without a home cell are left unlinked.
    for (SceneLight* light : m_lights)
        if (light->m_home) SCENE_UpdateLight(light, true);
}

void Scene::SetUserObject(SceneUserObject* object) {
    // The new reference is taken before the old one is released, so setting the object already
    // held cannot destroy it.
    if (object) object->AddRef();
    if (m_user) m_user->Release();
    m_user = object;
}

// Gathers per-frame objects from the cells a cached light already reaches. An object may stand in
// several of them, so the overlap result and the collected mark are kept on the object while
// m_lastLight is this light.
void Scene::CollectCachedLightObjects(SceneLight* light, uint32_t lightBits, std::vector<SceneObject*>* out) {
    for (Cell* cell : light->m_reached) {
        const LightReach* reach = cell->FindReach(light);
        for (SceneObject* object : cell->m_objects) {
            if (object->m_mode != SceneObject::kPerFrame) continue;
            object->ResetFrame();
            if (!(object->m_lightMask & lightBits)) continue;
            // A caster counts even when it is not drawn itself, as its shadow may still fall into
            // view.
            if (!((object->ReceivesLight() && object->m_drawn) || (object->CastsShadows() && light->m_castsShadows)))
                continue;
            if (object->m_lastLight != light) {
                object->m_lastLight = light;
                object->m_lastResult = BOUND_ShapesOverlap(light->m_volume, object->m_shape);
                object->m_collected = 0;
            }
            if (!object->m_lastResult || object->m_collected) continue;
            // No reach record or no regions means the light fills the whole cell.
            bool inside = !reach || reach->regions.empty();
            for (size_t i = 0; !inside && i < reach->regions.size(); ++i)
                inside = BOUND_ShapeInRegion(object->m_shape, reach->regions[i]);
            if (!inside) continue;
            out->push_back(object);
            // Set only after a region test passes, so an object outside the regions of one cell
            // can still be accepted through the next.
            object->m_collected = 1;
        }
    }
}

void Scene::BuildShadowHull(SceneLight* light) {
    const Matrix& m = light->m_matrix;
    const Vector position(m.m[3][0], m.m[3][1], m.m[3][2], 1.0f);
    if (light->m_kind != SCENELIGHTKIND_BEAM) {
        BOUND_BuildShadowHull(m_viewRegion, position, true, &light->m_hullShape.hull);
        return;
    }
    // A beam has a direction instead of a source point, so the hull gets a vector along the axis,
    // sized by the depth from the light to the farthest view point. With axis (0,0,1), the light
    // at depth 2 and that point at 10, s is -8 and the vector is (0,0,-8), pointing back against
    // the beam.
    const Vector& d = light->m_volume.axis;
    const float p = d.x * position.x + d.y * position.y + d.z * position.z;
    float most = -INFINITY;
    for (const Vector& v : m_viewRegion.points) most = std::max(most, d.x * v.x + d.y * v.y + d.z * v.z);
    const float s = p - most;
    BOUND_BuildShadowHull(m_viewRegion, Vector(d.x * s, d.y * s, d.z * s, 0.0f), false, &light->m_hullShape.hull);
}

namespace {

// What a hull tells apart: spheres and boxes; an empty shape never meets it.
bool MeetsHull(const BoundingShape& shape, const BoundingShape& hull) {
    if (shape.kind == BOUND_EMPTY) return false;
    // Kinds the test does not cover count as meeting the hull: an extra shadow call costs less
    // than a lost shadow.
    if (shape.kind != BOUND_SPHERE && shape.kind != BOUND_ORIENTED_BOX) return true;
    return BOUND_ShapesOverlap(shape, hull);
}

void TellShadow(SceneObject* object, SceneLight* light) {
    if (SceneDrawable* drawable = object->GetDrawable()) drawable->Shadow(object->GetMatrix(), light, 1, 1);
}

}  // namespace

void Scene::Render(const RenderViewDesc& view) {
    m_view = view;
    BOUND_RegionFromView(m_view, &m_viewRegion);
    const Vector camera(m_view.camera.m[3][0], m_view.camera.m[3][1], m_view.camera.m[3][2], 1.0f);
    Cell* start = nullptr;
    if (m_locateByCamera) {
        // The loop does not stop at a match, so where groups overlap the last one containing the
        // camera decides.
        for (CellGroup* group : m_groups)
            if (BOUND_PointInShape(group->Shape(), camera)) start = group->Locator().FindCell(camera);
    } else {
        start = m_currentCell;
    }
    // Leaves before the frame number advances, with nothing drawn.
    if (!start) return;

    std::vector<SceneObject*> objects;
    std::vector<SceneLight*> lights;
    std::vector<Cell*> cells;
    m_walkDepth = 0;
    start->CollectVisible(camera, m_viewRegion, &objects, &lights, &cells);

    std::vector<SceneObject*> lit;
    for (size_t i = 0; i < m_lights.size(); ++i) {
        SceneLight* light = m_lights[i];
        // Light and scene must share a bit: 0x6 and 0x3 leave 0x2, while 0x4 and 0x3 leave none
        // and the light is skipped.
        const uint32_t bits = light->m_mask & m_lightMask;
        if (!light->m_enabled || (!light->m_home && !m_locateByCamera) || !bits) continue;
        light->ResetLightFrame();
        lit.clear();
        if (light->m_mode == SceneObject::kPerFrame) {
            if (!light->m_currentCell) continue;
            // A per-frame light is spread through the cells first and asked whether it reaches the
            // view afterwards; a cached light has its cells already and is asked at once.
            SCENE_GatherLitObjects(light->m_currentCell, light, nullptr, bits, &lit);
        } else {
            if (!light->ReachesView()) continue;
            CollectCachedLightObjects(light, bits, &lit);
        }
        if (!light->ReachesView()) continue;
        if (light->m_castsShadows) BuildShadowHull(light);
        for (SceneObject* object : lit)
            if (object->DrawnThisFrame() && object->ReceivesLight()) object->m_frameLights.push_back(light);
        if (!light->m_castsShadows) continue;
        for (SceneObject* object : lit)
            if (object->CastsShadows() && MeetsHull(object->m_shape, light->m_hullShape)) TellShadow(object, light);
        // Objects linked to the light in advance did not pass through the gathering above, so
        // their masks are tested here.
        for (SceneObject* object : light->m_objects)
            if ((object->m_lightMask & bits) && object->CastsShadows() && MeetsHull(object->m_shape, light->m_hullShape))
                TellShadow(object, light);
    }

    for (Cell* cell : cells) SCENE_AssignLights(cell, m_renderer, m_viewRegion, m_filter);

    std::vector<RendererLight*> array;
    for (SceneObject* object : objects) {
        if (!object->DrawnThisFrame() || !object->m_drawable) continue;
        array.clear();
        for (SceneLight* light : object->m_frameLights)
            if (light->m_rendererLight) array.push_back(light->m_rendererLight);
        // These links outlast the frame, so view reach and all three masks are tested now; the
        // frame lights were filtered when they were queued.
        for (SceneLight* light : object->m_cachedLights)
            if (light->ReachesView() && (light->m_mask & object->m_lightMask & m_lightMask) && light->m_rendererLight)
                array.push_back(light->m_rendererLight);
        if (m_renderer) {
            // Cleared even when the array is empty, or an unlit object would be drawn with the
            // lights of the one before it.
            m_renderer->ClearLights();
            if (!array.empty()) m_renderer->SetLights(array.data(), uint32_t(array.size()));
        }
        object->m_drawable->Draw(object->m_matrix);
    }
    // Makes this frame's stamps stale and lets each warning be given again.
    ++m_frame;
}
