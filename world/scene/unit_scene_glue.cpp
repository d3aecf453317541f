#include "world/scene/unit_scene_glue.h"

// Units have no cell groups until the renderer's scene exists.
void STREAM_CreateCellGroup(StreamUnit*) {}

void STREAM_DestroyCellGroup(StreamUnit*) {}

void STREAM_LinkPortalCells(StreamUnit*, int32_t, StreamUnit*) {}

void SCENE_ShiftCellGroup(StreamUnit*, const Vector&) {}

void SCENE_ShiftWorld(const Vector&) {}
