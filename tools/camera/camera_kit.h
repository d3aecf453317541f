#pragma once
#include <cstdint>
#include <string>

#include "camera/camera_settings.h"
#include "core/general_data.h"
#include "tools/resources/resource_writer.h"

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
