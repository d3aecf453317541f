#include "world/scene/unit_scene_glue.h"

#include "core/trace/call_record.h"

namespace {
bool s_sceneEnabled;
}  // namespace

// Units have no cell groups until the renderer's scene exists.
void SCENE_CreateWorld() {
    TRACE_NoteCall("SCENE_CreateWorld");
}

void SCENE_DestroyWorld() {
    TRACE_NoteCall("SCENE_DestroyWorld");
}

void SCENE_SetEnabled(bool enabled) {
    s_sceneEnabled = enabled;
}

bool SCENE_IsEnabled() {
    return s_sceneEnabled;
}

void STREAM_UpdatePhysicsWorld() {
    TRACE_NoteCall("STREAM_UpdatePhysicsWorld");
}

void STREAM_ActivateCellGroup(StreamUnit*) {
    TRACE_NoteCall("STREAM_ActivateCellGroup");
}

void STREAM_CreateCellGroup(StreamUnit*) {}

void STREAM_DestroyCellGroup(StreamUnit*) {}

void STREAM_LinkPortalCells(StreamUnit*, int32_t, StreamUnit*) {}

void SCENE_ShiftCellGroup(StreamUnit*, const Vector&) {}

void SCENE_ShiftWorld(const Vector&) {}

// Instances get no scene objects until the scene draws them.
void SCENE_MoveInstanceObject(Instance*, int32_t) {}

void SCENE_ReleaseInstanceObject(Instance*) {}

// Without a scene no light is made.
SceneLight* SCENE_MakeFrameLight(int32_t, bool) {
    return nullptr;
}

SceneLight* SCENE_MakeFrameProjectedLight(int32_t, RendererProjector*) {
    return nullptr;
}
