#pragma once

struct StreamUnit;

// Drawing the units: the portal pass that decides which units are seen and
// through which part of the screen, and the draw of those units. Their
// instances are collected by the draw list (world/instance/draw_list.h).

// The portal pass from the current unit; writes every slot's clip rectangle
// and visibility.
void STREAM_UpdatePortalVisibility(StreamUnit* current);
// Draws the visible units, then the instance draw list.
void STREAM_DrawVisibleUnits(StreamUnit* current);
