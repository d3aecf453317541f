#include "cine/cine_lighting.h"

namespace {
bool s_override;
const char* s_lightSetName;
}  // namespace

// No cinematic lights the scene until cinematics play.
bool CINE_LightingOverride() {
    return s_override;
}

const char* CINE_GetLightSetName() {
    return s_lightSetName;
}

void CINE_SetLightingOverride(bool on, const char* lightSetName) {
    s_override = on;
    s_lightSetName = lightSetName;
}
