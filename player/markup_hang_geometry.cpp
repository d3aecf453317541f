#include "player/markup_hang_geometry.h"

Vector PLAYER_RootForHandPoint(const MarkupLink*, const Vector& handPoint) {
    return handPoint;
}

bool PLAYER_FindLedgeBelowHang(Instance*, Vector*) {
    return false;
}
