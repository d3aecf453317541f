#include "player/markup_hang_geometry.h"

Vector PLAYER_RootForHandPoint(const MarkupLink*, const Vector& handPoint) {
    return handPoint;
}

bool PLAYER_FindLedgeBelowHang(Instance*, Vector*) {
    return false;
}

int32_t PLAYER_FindNearLedges(Instance*, NearLedgeResult*, NearLedgeResult*) {
    return 0;
}
