/*
 * Keeps a scene object's bounding shape and its links to cells and lights in step with its matrix,
 * drawable and mode. Setters such as SetMatrix store their value and call UpdateObject, which
 * rebuilds the shape and then renews the links. A link to a cached light is held on both sides, in
 * the object's m_cachedLights and the light's m_objects, so the two lists must change together.
 * The destructor undoes all links before the object goes.
 */
#include <algorithm>

#include "render/scene/scene.h"

namespace {

template <class T>
void EraseValue(std::vector<T*>* list, T* value) {
    list->erase(std::remove(list->begin(), list->end(), value), list->end());
}

}  // namespace

SceneObject::SceneObject(Scene* scene) : m_scene(scene) {
    m_shape.SetKind(BOUND_EMPTY);
}

SceneObject::~SceneObject() {
    LeaveCells();
    LeaveCachedLights();
    std::vector<SceneObject*>& objects = m_scene->m_objects;
    if (m_index >= 0 && m_index < int32_t(objects.size()) && objects[size_t(m_index)] == this) {
        // The last object fills the gap, so nothing is shifted, but its m_index must follow it:
        // removing index 1 of 4 moves the object at 3 to 1.
        objects[size_t(m_index)] = objects.back();
        objects[size_t(m_index)]->m_index = m_index;
        objects.pop_back();
    }
    if (m_drawable) m_drawable->Release();
}

bool SceneObject::DrawnThisFrame() const {
    // The stamp has to match as well, since m_drawn keeps its value from an earlier frame until
    // ResetFrame runs.
    return m_frameStamp == m_scene->m_frame && m_drawn;
}

void SceneObject::ResetFrame() {
    if (m_frameStamp == m_scene->m_frame) return;
    m_frameStamp = m_scene->m_frame;
    m_drawn = 0;
    m_lastLight = nullptr;
    m_lastResult = 0;
    m_collected = 0;
    m_frameLights.clear();
}

void SceneObject::LeaveCells() {
    for (Cell* cell : m_cells) cell->RemoveObject(this);
    m_cells.clear();
}

void SceneObject::LeaveCachedLights() {
    for (SceneLight* light : m_cachedLights) EraseValue(&light->m_objects, this);
    m_cachedLights.clear();
}

void SceneObject::SetMatrix(const Matrix& matrix) {
    m_matrix = matrix;
    UpdateObject(false);
}

void SceneObject::SetDrawable(SceneDrawable* drawable) {
    // The object releases the drawable it gives up but adds no reference here; setting the same
    // one again must not release it.
    if (m_drawable && m_drawable != drawable) m_drawable->Release();
    m_drawable = drawable;
    UpdateObject(false);
}

void SceneObject::SetMode(int32_t mode) {
    const int32_t old = m_mode;
    m_mode = mode;
    if (!m_enabled) return;
    if (old == kPerFrame && mode != kPerFrame) {
        for (Cell* cell : m_cells) cell->LinkCachedObject(this);
    } else if (old != kPerFrame && mode == kPerFrame) {
        LeaveCachedLights();
    }
}

void SceneObject::SetEnabled(bool enabled) {
    if (!enabled) {
        LeaveCells();
        LeaveCachedLights();
        m_enabled = 0;
        return;
    }
    m_enabled = 1;
    UpdateObject(true);
}

void SceneObject::SetHomeCell(Cell* cell) {
    if (cell == m_home || m_scene->m_locateByCamera) return;
    m_home = cell;
    UpdateObject(true);
}

int32_t SceneObject::GetCells(std::vector<Cell*>* out) const {
    if (!m_enabled) return 0;
    out->reserve(out->size() + m_cells.size());
    out->insert(out->end(), m_cells.begin(), m_cells.end());
    return int32_t(m_cells.size());
}

void SceneObject::Translate(const Vector& offset) {
    m_matrix.m[3][0] += offset.x;
    m_matrix.m[3][1] += offset.y;
    m_matrix.m[3][2] += offset.z;
    // Matrix and shape move by the same offset without UpdateObject, so cell and light links stay
    // as they are.
    BOUND_TranslateShape(&m_shape, offset);
}

void SceneObject::UpdateObject(bool relink) {
    if (!m_enabled || !m_drawable) {
        m_drawn = 0;
        m_frameLights.clear();
        return;
    }
    m_lightMask = m_drawable->GetLightMask();
    m_flags = m_drawable->GetFlags();
    Vector centre, minimum, maximum;
    float radius;
    if (m_drawable->GetBoundingSphere(&centre, &radius)) {
        m_shape.MakeSphere(Vector(centre.x, centre.y, centre.z, 1.0f), radius);
        BOUND_TransformShape(&m_shape, m_matrix);
    } else if (m_drawable->GetBoundingBox(&minimum, &maximum)) {
        m_shape.MakeOrientedBox(minimum, maximum, MATH_IdentityMatrix);
        BOUND_TransformShape(&m_shape, m_matrix);
    } else {
        m_shape.SetKind(BOUND_EVERYTHING);
    }
    // These links were chosen for the old shape, so they go before new ones are made.
    if (IsCached()) LeaveCachedLights();
    if (m_scene->m_locateByCamera) {
        LeaveCells();
        for (CellGroup* group : m_scene->m_groups)
            if (BOUND_ShapesOverlap(group->Shape(), m_shape)) group->Locator().LinkObject(this);
        return;
    }
    if (relink) {
        LeaveCells();
        if (m_home) {
            m_cells.push_back(m_home);
            m_home->AddObject(this);
        }
    } else if (IsCached() && m_home) {
        // Without relink the cells stay the same and only the light links are made again.
        m_home->LinkCachedObject(this);
    }
}

void Cell::LinkCachedObject(SceneObject* object) {
    for (LightReach& reach : m_reaches) {
        SceneLight* light = reach.light;
        // A light can be met more than once, through several reaches or cells, but is linked only
        // once.
        if (std::find(object->m_cachedLights.begin(), object->m_cachedLights.end(), light) != object->m_cachedLights.end())
            continue;
        if (!BOUND_ShapesOverlap(light->m_volume, object->m_shape)) continue;
        // An empty region list sets no further limit; otherwise one matching region is enough.
        bool inside = reach.regions.empty();
        for (size_t i = 0; !inside && i < reach.regions.size(); ++i)
            inside = BOUND_ShapeInRegion(object->m_shape, reach.regions[i]);
        if (!inside) continue;
        light->m_objects.push_back(object);
        object->m_cachedLights.push_back(light);
    }
}
