/*
 * Walks the active instances of one unit and gives each visible costume figure with matrices a
 * scene object, then hands that object the current matrix on every call. The object is created
 * once and found again through the instance.
 */
#include "render/port/costume_objects.h"

#include <cstring>

#include "render/port/port.h"
#include "render/scene/scene.h"
#include "world/instance/instance.h"
#include "world/scene/unit_scene_glue.h"
#include "world/units/object_format.h"

bool GFX_IsCostumeName(const char* name) {
    // The match is case-sensitive and may lie anywhere in the name; a null name does not match.
    return name && (strstr(name, "cine_nyra") || strstr(name, "costume_nyra"));
}

// The renderer has no model-lighting object to ask for: its light
// factories make nothing.
void GFX_BindCostumeObjects(int32_t unitId) {
    if (!GFX_IsShaderPath() || !SCENE_GetScene()) return;
    for (Instance* instance = g_instanceActiveList; instance; instance = instance->next) {
        if (instance->unitId != unitId || (instance->flags & INSTANCE_FLAG_HIDDEN) || !instance->object ||
            !GFX_IsCostumeName(instance->object->name.Get()) || !instance->matrices)
            continue;
        if (!instance->sceneObject) {
            SCENE_CreateInstanceObject(instance);
            if (SceneObject* object = static_cast<SceneObject*>(instance->sceneObject))
                object->SetMode(SceneObject::kPerFrame);
        }
        // Tested again because creation may have left the instance without an object.
        if (SceneObject* object = static_cast<SceneObject*>(instance->sceneObject))
            object->SetMatrix(instance->matrices[instance->centreSegment]);
    }
}
