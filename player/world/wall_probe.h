#pragma once

#include "core/math/vector.h"

// What the wall probe keeps of the wall it found last: the wall's normal,
// negated, and the contact point. The wall probe does not run yet: no wall
// is found.
bool PLAYER_GetWallContact(Vector* negatedNormal, Vector* point);
