#pragma once

#include <cstdint>

#include "core/math/vector.h"

class CellGroup;
class RenderInterface;
class RenderLightSource;
class Scene;
class SceneLight;
struct Instance;
struct Matrix;
struct StreamUnit;

// The unit scene glue: the world fed into the renderer's scene. Every loaded
// unit has a cell group with its cells, meshes and lights, joined to its
// neighbours' at portals; every instance has a scene object that draws its
// model; lights follow the camera's distance; the scene moves with the
// world origin.

// An object told which cell group the scene draws from; the port layer
// registers them.
class CellGroupListener {
public:
    virtual void OnCellGroup(CellGroup* group) = 0;
    virtual void Release() = 0;

protected:
    ~CellGroupListener() = default;
};

// The scene for the game with the point and spot light sources of the
// frame's dynamic lights (start-up), and its release with everything still
// in it (shut-down). The renderer is the graphics device's, or the one
// given; a renderer that makes no light sources gives a scene without
// lights.
void SCENE_CreateWorld();
void SCENE_CreateWorldWith(RenderInterface* renderer);
void SCENE_DestroyWorld();
Scene* SCENE_GetScene();
// The renderer the world's scene and light sources come from.
RenderInterface* SCENE_GetRenderer();
RenderLightSource* SCENE_GetPointLightSource();
RenderLightSource* SCENE_GetSpotLightSource();
// The scene switch: while it is on, the world is drawn through the scene
// instead of unit by unit. The graphics port layer sets it.
void SCENE_SetEnabled(bool enabled);
bool SCENE_IsEnabled();

// A loaded unit's cell group (when it is verified and linked) with its
// portals and lights; its release when the unit is dumped. Nothing without
// a scene.
void STREAM_CreateCellGroup(StreamUnit* slot);
void STREAM_DestroyCellGroup(StreamUnit* slot);
// The unit's scene data placed: its cells are set up from the unit's cell
// records and its meshes join the cell group, which is then complete, and
// the waiting portal links whose groups are both complete are joined.
// Released: the meshes leave the scene and the cells are cleared. A unit
// without a cell group is fatal in both.
void StreamUnitDataLoaded(StreamUnit* slot);
void StreamUnitDataDumped(StreamUnit* slot);
// Joins a portal of one unit to the cell group of the unit behind it; the
// link waits until both groups are complete.
void STREAM_LinkPortalCells(StreamUnit* slot, int32_t portalIndex, StreamUnit* destination);
// Makes cell 0 of the cell group (null: the drawn unit's) the scene's
// current cell, tells every listener once and releases them, and renders
// the scene into the renderer's current view when it has one.
void STREAM_ActivateCellGroup(CellGroup* group);
// The port layer's listeners of the next activation.
void STREAM_AddCellGroupListener(CellGroupListener* listener);
// The scene's upkeep before a frame is drawn: pending shifts, the scene's
// update, the relink after a unit's data arrived, then instance objects,
// meshes, unit lights and dynamic lights.
void STREAM_UpdatePhysicsWorld();
// The world origin moved: the whole scene (while it is enabled), or one
// unit's cell group.
void SCENE_ShiftWorld(const Vector& offset);
void SCENE_ShiftCellGroup(StreamUnit* slot, const Vector& offset);

// An instance's object in the scene: made on demand, homed in cell 0 of
// its unit's group, moved to its new unit's, released with the instance.
void SCENE_CreateInstanceObject(Instance* instance);
void SCENE_MoveInstanceObject(Instance* instance, int32_t unitId);
void SCENE_ReleaseInstanceObject(Instance* instance);

// The scene's mesh filter: whether the mesh of a geometry group's cell
// (null: a cell without a group) is drawn, and where.
bool SCENE_PlaceGeometryGroup(void* mesh, void* group, Matrix* matrix);

// Scene lights for this frame, homed in cell 0 of the unit's group and
// released before the next frame's: from the point or spot source, or from
// a projector's source. Null without a scene or source, or when the unit
// is not loaded or hidden.
SceneLight* SCENE_MakeFrameLight(int32_t unitId, bool spot);
SceneLight* SCENE_MakeFrameProjectedLight(int32_t unitId, RenderLightSource* source);
