#pragma once
#include <cstdint>
#include <string>

#include "camera/camera_settings.h"
#include "core/general_data.h"
#include "tools/resources/resource_writer.h"
#include "world/units/unit_format.h"

// Camera settings records and the general data's camera block for fixtures
// and the demo.

// A record that changes nothing: every merged field keeps the composed
// value, every kind keeps its field, no effects.
CameraSettings CAMKIT_KeepAll();
// A steady follow camera: level, 1800 units behind at every pitch, no
// yaw range, gentle following.
CameraSettings CAMKIT_SteadyFollow();
// Sets a field by its name ("pitch", "curve1.distance", ...); false for a
// name the record does not have.
bool CAMKIT_Set(CameraSettings* record, const std::string& field, int16_t value);
// The kinds word from its five 3-bit fields and bit 15.
uint16_t CAMKIT_Kinds(int k0, int k1, int k2, int k3, int k4, bool bit15 = false);
// The record as a DTPData section of that id.
ResourceSection CAMKIT_Section(uint32_t id, const CameraSettings& record);
// A general data camera block for a steady follow camera whose default
// record is defaultId.
GeneralCameraBlock CAMKIT_GeneralBlock(uint32_t defaultId);

// Camera markers (a signal's default camera record; marker i of a unit is
// its signal i's). A marker that changes nothing: no points, no parameter,
// no mode.
SignalCameraRecord CAMKIT_Marker();
// The path camera (mode 4) along the key tracks of intro `eye`, looking
// along those of `look` (0: at the target).
SignalCameraRecord CAMKIT_PathMarker(int16_t eye, int16_t look = 0);
// The track camera (mode 3): the eye rides intro `eye`'s tracks at the time
// where intro `track`'s tracks pass nearest the target.
SignalCameraRecord CAMKIT_TrackMarker(int16_t eye, int16_t track, int16_t look = 0);
