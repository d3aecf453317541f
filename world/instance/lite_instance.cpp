#include "world/instance/lite_instance.h"

// There are no light-weight instances until their pool exists.
void LITE_MoveUnit(int32_t, const Vector&) {}

void LITE_RemoveUnit(int32_t) {}

bool LITE_UsesObject(int32_t) {
    return false;
}
