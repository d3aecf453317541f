#pragma once
#include <cstdint>

struct StreamUnit;

// The look of the world from unit to unit: fog, clear colour, ambient colour
// and grey level, far distance, blended across the portals near the camera's
// target.

struct UnitFog {
    float colour[3];  // 0 to 255
    float fogNear;
    float fogFar;
    float farDistance;
};

// One unit's fog: the slot's override, else the unit's under-water fog while
// the camera is under water (tinting the screen the first time), else the
// unit's own (the alternative path may replace it). Near is kept below far.
void STREAM_GetUnitFog(StreamUnit* slot, UnitFog* out);
// Once per drawn frame, before the portal pass: the blended values go to
// the renderer and the camera; the screen-effect blends are updated; a
// lightning flash brightens the fog and clear colour.
void STREAM_UpdateUnitFog();
// Queues every enabled screen effect of the unit's settings with its weight
// times scale (the menus that show a unit).
void STREAM_QueueUnitScreenEffects(StreamUnit* slot, float scale);
