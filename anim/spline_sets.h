#pragma once
#include <cstdint>

#include "anim/key_tracks.h"

struct Camera;
struct GameTracker;
struct Instance;
struct TerrainObject;
struct UnitGeometry;

// Key-track sets applied to instances (the set of their intro) and to the
// terrain objects of a unit, with the terrain objects' frame rules: stop at a
// target frame, keep inside a range, turn round at the ends. Steps are scaled
// by the game tracker's time factor.

// An instance's set: null without instance, intro or set.
SplineSet* SPLINE_GetInstanceSplineSet(Instance* instance);
// The set's duration; 0 for an instance without one.
int32_t SPLINE_GetInstanceDuration(Instance* instance);

// At class initialisation: the instance takes the set's position (and
// previous position), rotation (marking it as taken from a track) and scale.
void SPLINE_ApplyToNewInstance(Instance* instance);
// Jumps to the frame (below 0 or past the duration: the duration), moving
// the segment matrices with the position.
void SPLINE_SetInstanceTime(Instance* instance, int32_t frame);
// One frame's step in the direction (-1, 0, +1); 1 when the set then stands
// at its start or end (never for a set that wraps: it goes round).
int32_t SPLINE_StepInstance(Instance* instance, SplineSet* set, int32_t direction);

// Terrain objects.
void SPLINE_InitUnitObjects(UnitGeometry* terrain);
void SPLINE_InitObject(TerrainObject* object);
void SPLINE_UpdateUnitObjects(UnitGeometry* terrain, Camera* camera);
void SPLINE_SetObjectFrame(TerrainObject* object, int32_t frame);
// The same for a terrain object, placing it.
int32_t SPLINE_StepObject(TerrainObject* object, SplineSet* set, int32_t direction);
void SPLINE_AdvanceObject(TerrainObject* object, SplineSet* set);
// Follows the segment from the next frame on.
void TERRAINOBJ_Attach(TerrainObject* object, Instance* instance, int32_t segment);
// Follows the segment from where the object stands now, through an attach
// marker made for the purpose.
void TERRAINOBJ_AttachKeepingPlace(TerrainObject* object, Instance* instance, int32_t segment);
void TERRAINOBJ_Detach(TerrainObject* object);

// Message 0x40002, the removal request (kind = the payload): kind 256 and up
// posts 0x40017 with kind - 256; an enemy object gets 0x40043; kind 0 revives
// the intro in saved memory; other kinds stop the instance's sounds, then
// kind 4 fades it out over 32 frames before it dies and the rest kill it.
void INSTANCE_HandleRemoveRequest(Instance* instance, int32_t kind);
void INSTANCE_FadeOutProcess(Instance* instance, GameTracker* tracker);
