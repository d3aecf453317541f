#include "player/world/wall_probe.h"

bool PLAYER_GetWallContact(Vector* negatedNormal, Vector* point) {
    *negatedNormal = Vector(0.0f, 0.0f, 0.0f, 0.0f);
    *point = Vector(0.0f, 0.0f, 0.0f, 0.0f);
    return false;
}
