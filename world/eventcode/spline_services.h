#pragma once
#include <cstdint>

struct Instance;
struct StreamUnitData;
struct TerrainObject;

// Level code drives instances and the unit's terrain objects
// along their key-frame splines: nothing happens to one without a spline set.
// The control word's bits: 0x1 a move to the target is pending, 0x2 play
// within the range, 0x10 to 0x80 the play mode, 0x100 reverse, 0x200 moving;
// an instance's flags mirror reverse and moving. The spline playback follows
// them each frame.

// Jumps to the frame (clamped to the duration), placing the instance.
void EVENT_SetSplineFrame(Instance* instance, int32_t frame);
// The duration of the set's first present track; 0 without a set.
int32_t EVENT_GetSplineDuration(Instance* instance);
// Play modes 1 to 4 (once, loop, ping-pong, once again); any other value only
// clears the tracks' loop bits and the play mode.
void EVENT_SetSplineMode(Instance* instance, int32_t mode);
void EVENT_SetSplineMoving(Instance* instance, int32_t on);
void EVENT_SetSplineReverse(Instance* instance, int32_t on);
// Plays towards a frame and stops there; at the frame already it only jumps
// and stops moving.
void EVENT_MoveSplineTo(Instance* instance, int32_t frame);
// The same in the direction asked; when that direction runs away from the
// frame, the spline loops round to reach it.
void EVENT_MoveSplineToDirected(Instance* instance, int32_t frame, int32_t reverse);
void EVENT_SetSplineRange(Instance* instance, int32_t start, int32_t end);

// The same on a terrain object.
void EVENT_SetSplineObjectFrame(TerrainObject* object, int32_t frame);
int32_t EVENT_GetSplineObjectDuration(TerrainObject* object);
void EVENT_SetSplineObjectMode(TerrainObject* object, int32_t mode);
void EVENT_SetSplineObjectMoving(TerrainObject* object, int32_t on);
void EVENT_SetSplineObjectReverse(TerrainObject* object, int32_t on);
void EVENT_MoveSplineObjectTo(TerrainObject* object, int32_t frame);
void EVENT_MoveSplineObjectToDirected(TerrainObject* object, int32_t frame, int32_t reverse);
void EVENT_SetSplineObjectRange(TerrainObject* object, int32_t start, int32_t end);
// The unit's terrain object with that id, or null.
TerrainObject* EVENT_FindSplineObject(StreamUnitData* unit, int32_t id);
