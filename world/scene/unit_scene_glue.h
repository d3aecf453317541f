#pragma once

#include <cstdint>

#include "core/math/vector.h"

struct StreamPortal;
struct StreamUnit;

// The unit scene glue: a unit's cell group in the renderer's scene.

// The scene for the game (start-up) and its release (shut-down).
void SCENE_CreateWorld();
void SCENE_DestroyWorld();
// The scene switch: while it is on, the world is drawn through the scene
// instead of unit by unit. The graphics port layer sets it.
void SCENE_SetEnabled(bool enabled);
bool SCENE_IsEnabled();
// The scene's upkeep before a frame is drawn.
void STREAM_UpdatePhysicsWorld();
// The scene draw of the world from a unit's cell group (null: the current
// one).
void STREAM_ActivateCellGroup(StreamUnit* slot);
void STREAM_CreateCellGroup(StreamUnit* slot);
void STREAM_DestroyCellGroup(StreamUnit* slot);
// Joins a portal of one unit to the cell group of the unit behind it.
void STREAM_LinkPortalCells(StreamUnit* slot, int32_t portalIndex, StreamUnit* destination);
void SCENE_ShiftCellGroup(StreamUnit* slot, const Vector& offset);
void SCENE_ShiftWorld(const Vector& offset);

struct Instance;

// An instance's object in the scene: moved into the cell group of its new
// unit, released with the instance.
void SCENE_MoveInstanceObject(Instance* instance, int32_t unitId);
void SCENE_ReleaseInstanceObject(Instance* instance);

class RendererProjector;
class SceneLight;

// Scene lights for this frame, placed in the unit's cell group and released
// before the next frame's: from the point or spot template, or projected
// from a renderer light. Null without a scene or when the unit is not
// loaded or hidden.
SceneLight* SCENE_MakeFrameLight(int32_t unitId, bool spot);
SceneLight* SCENE_MakeFrameProjectedLight(int32_t unitId, RendererProjector* projector);
