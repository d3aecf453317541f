#pragma once

struct StreamUnit;

// Drawing the units: the portal pass that decides which units are seen and
// through which part of the screen, the draw of those units and their
// instances, and the shadow list.

// The portal pass from the current unit; writes every slot's clip rectangle
// and visibility.
void STREAM_UpdatePortalVisibility(StreamUnit* current);
// Draws the visible units, then the instance draw list.
void STREAM_DrawVisibleUnits(StreamUnit* current);
// Collects the instances of a unit into the draw list.
void STREAM_CollectUnitInstances(StreamUnit* slot);
// Rebuilds the shadow list (frames while paused or finished).
void INSTANCE_RefreshShadowList();
