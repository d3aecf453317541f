#pragma once
#include <cstdint>

struct Camera;
struct StreamPortal;
struct StreamUnit;
struct Vector;

// Drawing the units: the portal pass that decides which units are seen and
// through which part of the screen, and the draw of those units. Their
// instances are collected by the draw list (world/instance/draw_list.h).

// A clip rectangle in corner form, in the 512 by 448 drawing space.
struct ClipRect {
    int32_t left, top, right, bottom;
};

// The portal pass from the current unit (null: nothing is seen); writes
// every slot's clip rectangle and visibility. The camera's frustum must be
// rebuilt first.
void STREAM_UpdatePortalVisibility(StreamUnit* current);
// Widens the rectangle (x, y, width, height) by what the camera sees of the
// portal; 1 when something of it is seen. A portal facing away leaves the
// rectangle alone.
int32_t STREAM_ClipPortal(const StreamPortal* portal, int16_t rect[4], const Camera* camera);
// Clips the triangle against the camera's five frustum planes and widens
// the rectangle by its projected vertices.
void STREAM_ClipTriangleToRect(const Vector triangle[3], ClipRect* rect, const Camera* camera);
// Widens the rectangle by a point's projection; points behind the camera
// are skipped.
void STREAM_ExtendClipRect(const Vector& point, ClipRect* rect, const Camera* camera);

// Draws the visible units, then the instance draw list and the shadow list
// (the current slot is not used).
void STREAM_DrawVisibleUnits(StreamUnit* current);
// One unit's instances, pieces and groups; and only its whole-view groups.
// The menus that show a unit call the first.
void STREAM_DrawUnit(StreamUnit* slot);
void STREAM_DrawUnitFullView(StreamUnit* slot);
