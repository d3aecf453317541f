#include "camera/camera_options.h"

#include "core/game_variables.h"

namespace {

constexpr int32_t kSenseOptionCount = 4;

int32_t RowOf(int32_t option) {
    return GV_INVERT_CAMERA_X + option;
}

// Rows 13 and 15 count as inverted while positive.
bool InvertedWhenPositive(int32_t option) {
    return option == CAMERA_SENSE_CAMERA_Y || option == CAMERA_SENSE_AIM_Y;
}

}  // namespace

void CAMERA_SetSenseOption(int32_t option, int32_t inverted) {
    if (option < 0 || option >= kSenseOptionCount) return;
    const bool positive = InvertedWhenPositive(option) ? inverted != 0 : inverted == 0;
    GAMEVAR_Set(RowOf(option), positive ? 1.0f : -1.0f, true);
}

bool CAMERA_GetSenseOption(int32_t option) {
    if (option < 0 || option >= kSenseOptionCount) return false;
    const float value = GAMEVAR_Get(RowOf(option));
    return InvertedWhenPositive(option) ? value > 0.0f : value < 0.0f;
}
