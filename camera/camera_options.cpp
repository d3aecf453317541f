/*
 * Stores four on/off options as the sign of a game variable: on is -1 in the X rows and 1 in the Y
 * rows, and each getter tests for the sign its setter writes.
 */
#include "camera/camera_options.h"

#include "core/game_variables.h"

uint32_t g_cameraInputWord;
bool g_cameraFreeTurnOption;

namespace {

void SetNegativeTrue(int32_t row, bool on) {
    GAMEVAR_Set(row, on ? -1.0f : 1.0f, true);
}

void SetPositiveTrue(int32_t row, bool on) {
    GAMEVAR_Set(row, on ? 1.0f : -1.0f, true);
}

}  // namespace

void CAMERA_SetOption12(bool on) {
    SetNegativeTrue(GV_INVERT_CAMERA_X, on);
}

void CAMERA_SetOption13(bool on) {
    SetPositiveTrue(GV_INVERT_CAMERA_Y, on);
    // The input word mirrors this option inverted: on clears the bit, off sets it, other bits
    // stay.
    if (on)
        g_cameraInputWord &= ~kCameraInputOption13Off;
    else
        g_cameraInputWord |= kCameraInputOption13Off;
}

void CAMERA_SetOption14(bool on) {
    SetNegativeTrue(GV_INVERT_AIM_X, on);
}

void CAMERA_SetOption15(bool on) {
    SetPositiveTrue(GV_INVERT_AIM_Y, on);
}

bool CAMERA_GetOption12() {
    // Exactly 0 reads as off, here and in the other getters.
    return GAMEVAR_Get(GV_INVERT_CAMERA_X) < 0.0f;
}

bool CAMERA_GetOption13() {
    return GAMEVAR_Get(GV_INVERT_CAMERA_Y) > 0.0f;
}

bool CAMERA_GetOption14() {
    return GAMEVAR_Get(GV_INVERT_AIM_X) < 0.0f;
}

bool CAMERA_GetOption15() {
    return GAMEVAR_Get(GV_INVERT_AIM_Y) > 0.0f;
}
