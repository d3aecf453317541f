#pragma once
#include <cstdint>

#include "core/math/vector.h"
#include "world/units/unit_format.h"

struct Camera;
struct CameraPointSet;
struct Instance;
struct Intro;
struct SplineSet;
struct StreamUnitData;

// The marker cameras: level designers' records that name placed points with
// key tracks. Mode 3 rides an eye track while the target walks along a
// track spline; mode 4 plays an eye (and look) track over time.

// A unit's camera marker is its signal's camera record.
using CameraMarker = SignalCameraRecord;

// False when a named intro of the first two points of the first set is not
// loaded.
bool CAMERA_LoadMarkerCamera(Camera* camera, const CameraMarker* marker);
// Marker `index` of the unit: its signal's camera record.
void CAMERA_LoadMarkerByIndex(Camera* camera, StreamUnitData* data, int32_t index);
// A marker the update loads at its next run, until it loads.
void CAMERA_SetPendingMarker(const CameraMarker* marker);
bool CAMERA_LoadPendingMarker(Camera* camera);
void CAMERA_SetMarkerParameter(Camera* camera, int32_t id, int32_t value);
void CAMERA_SetMarkerPoint1(Camera* camera, Intro* intro, int32_t unitId, int32_t secondSet);
void CAMERA_SetMarkerPoint2(Camera* camera, Intro* intro, int32_t unitId, int32_t secondSet);
void CAMERA_SetMarkerPoint3(Camera* camera, Intro* intro, int32_t unitId, int32_t secondSet);
void CAMERA_SetMarkerTrackValues(int32_t sideShift, int32_t sideRange, int32_t riseShift, int32_t riseRange);
// In modes 3 and 4 the tag of the active set's first point, else -1.
int32_t CAMERA_GetMarkerPointTag(Camera* camera);
void CAMERA_SetMarkerPointFromObject1(Camera* camera, Instance* instance, const Vector* offset);
void CAMERA_SetMarkerPointFromObject2(Camera* camera, Instance* instance, const Vector* offset);

// The handlers of modes 3 and 4.
void CAMERA_FollowUpdate(Camera* camera);
void CAMERA_PathCameraUpdate(Camera* camera);
// Entering mode 3 or 4: the marker block becomes the active point sets.
void CAMERA_TakeMarkerSplines(Camera* camera);
void CAMERA_TrackCamera(CameraPointSet* set, Camera* camera, Vector* eye, Vector* focus);
// The point of the set's track nearest to a point: its segment, the point,
// the time along the whole track; returns the fraction inside the segment.
float CAMERA_NearestOnTrack(Camera* camera, const SplineSet* track, const Vector& point, int32_t* segment,
                            Vector* nearest, float* time);
// The follow camera's marker look from the marker track: the eye for the
// target; false without a track.
bool CAMERA_TrackFocus(Camera* camera, Vector* eye, Vector* focus);
void CAMERA_ResetPullState();
void CAMERA_RewindSpline(SplineSet* set);
