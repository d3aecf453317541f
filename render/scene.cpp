/*
 * Builds and takes apart the renderer's scene graph. The scene creates cell groups, objects and
 * lights and holds them in lists. Releasing one takes it out of its list through Forget before it
 * is freed, and releasing the scene drains the lists from the back. Portal links belong to the
 * group they start from.
 */
#include "render/scene.h"

#include <algorithm>

#include "render/light_description.h"

namespace {

template <class T>
void Erase(std::vector<T*>* list, T* item) {
    list->erase(std::remove(list->begin(), list->end(), item), list->end());
}

}  // namespace

// The device resolves no textures yet: the template keeps the id.
LightTemplate* RENDER_MakeLightTemplate(const LightDescription& description) {
    const LightDescription copy = description;
    LightTemplate* light = new LightTemplate;
    light->kind = copy.kind;
    light->intensity = copy.intensity;
    light->texture = copy.textureId;
    return light;
}

void RENDER_ReleaseLightTemplate(LightTemplate* light) {
    delete light;
}

void SceneLight::Release() {
    if (m_scene) m_scene->Forget(this);
    delete this;
}

void SceneObject::Release() {
    if (proxy) proxy->Release();
    if (m_scene) m_scene->Forget(this);
    delete this;
}

bool PortalLink::BothComplete() const {
    return owner && target && owner->complete && target->complete;
}

// Leaves the owner's list before the delete, which is what lets the draining loop in
// CellGroup::Release end.
void PortalLink::Release() {
    if (owner) Erase(&owner->links, this);
    delete this;
}

void CellGroup::AddPortalPolygon(const Vector corners[4]) {
    portalCorners.insert(portalCorners.end(), corners, corners + 4);
}

void CellGroup::ClearCells() {
    cells.clear();
    joins.clear();
    complete = false;
}

// A second request for a portal keeps the link and its joined state and changes only the target.
PortalLink* CellGroup::MakePortalLink(int32_t portal, CellGroup* target) {
    for (PortalLink* link : links) {
        if (link->portal != portal) continue;
        link->target = target;
        return link;
    }
    links.push_back(new PortalLink(this, portal, target));
    return links.back();
}

void CellGroup::Move(const Vector& delta) {
    moved.Add(delta);
}

void CellGroup::Release() {
    while (!links.empty()) links.back()->Release();
    if (m_scene) m_scene->Forget(this);
    delete this;
}

// Each Release erases its item through Forget, so back() moves on and the loops end. Objects and
// lights go before the groups they point to.
void Scene::Release() {
    while (!objects.empty()) objects.back()->Release();
    while (!lights.empty()) lights.back()->Release();
    while (!cellGroups.empty()) cellGroups.back()->Release();
    delete this;
}

void Scene::DrawInto(const RenderViewDesc* view) {
    ++draws;
    lastView = view;
}

CellGroup* Scene::CreateCellGroup() {
    cellGroups.push_back(new CellGroup(this));
    return cellGroups.back();
}

SceneObject* Scene::CreateObject() {
    objects.push_back(new SceneObject(this));
    return objects.back();
}

SceneLight* Scene::CreateLight(const LightTemplate* light) {
    lights.push_back(new SceneLight(this, light));
    return lights.back();
}

SceneLight* Scene::CreateProjectedLight(RendererProjector* projector) {
    SceneLight* light = CreateLight(nullptr);
    light->projector = projector;
    return light;
}

// A group adds the delta to its moved total, while objects and lights take it into the translation
// row of their matrix.
void Scene::Shift(const Vector& delta) {
    for (CellGroup* group : cellGroups) group->Move(delta);
    for (SceneObject* object : objects)
        for (int c = 0; c < 3; ++c) object->matrix.m[3][c] += (&delta.x)[c];
    for (SceneLight* light : lights)
        for (int c = 0; c < 3; ++c) light->matrix.m[3][c] += (&delta.x)[c];
}

// The group leaves the list first, so the walk below meets only the others. What still points to
// it is then set to null; otherwise those pointers would dangle once Release deletes the group.
void Scene::Forget(CellGroup* group) {
    Erase(&cellGroups, group);
    if (current == group) current = nullptr;
    for (CellGroup* other : cellGroups)
        for (PortalLink* link : other->links)
            if (link->target == group) link->target = nullptr;
    for (SceneObject* object : objects)
        if (object->cellGroup == group) object->cellGroup = nullptr;
    for (SceneLight* light : lights)
        if (light->cellGroup == group) light->cellGroup = nullptr;
}

void Scene::Forget(SceneObject* object) {
    Erase(&objects, object);
}

void Scene::Forget(SceneLight* light) {
    Erase(&lights, light);
}

Scene* RENDER_CreateScene(void* device, uint32_t keyA, uint32_t keyB) {
    return new Scene(device, keyA, keyB);
}
