#pragma once
#include <cstdint>

// The camera's sense options: the inversion of the camera's and the aim's
// two axes, kept in game variables 12 to 15 (12 and 14 inverted while
// negative, 13 and 15 while positive).
enum CameraSenseOption : int32_t {
    CAMERA_SENSE_CAMERA_X = 0,
    CAMERA_SENSE_CAMERA_Y = 1,
    CAMERA_SENSE_AIM_X = 2,
    CAMERA_SENSE_AIM_Y = 3,
};

// Sets an option through its game variable (notified); what the getter
// answers afterwards is the flag. Options outside the four are ignored.
void CAMERA_SetSenseOption(int32_t option, int32_t inverted);
bool CAMERA_GetSenseOption(int32_t option);
