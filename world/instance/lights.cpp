#include "world/instance/lights.h"

// No dynamic light exists until the light slots do.
void LIGHT_MoveWorldLights(const Vector&) {}
