/*
 * Holds the player filter's switch and vector as shared state; a null vector keeps the stored one.
 */
#include "physics/player_filter.h"

namespace {

bool s_on;
Vector s_vector;

}  // namespace

void PHYS_SetPlayerFilter(bool on, const Vector* vector) {
    s_on = on;
    if (vector) s_vector = *vector;
}

bool PHYS_PlayerFilterOn() {
    return s_on;
}
