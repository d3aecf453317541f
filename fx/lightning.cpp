/*
 * Keeps one lightning state, zero until set, which each set replaces whole.
 */
#include "fx/lightning.h"

namespace {
LightningValues s_lightning;
}  // namespace

const LightningValues& FX_GetLightning() {
    return s_lightning;
}

void FX_SetLightning(const LightningValues& values) {
    s_lightning = values;
}
