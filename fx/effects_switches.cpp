#include "fx/effects_switches.h"

namespace {

bool s_extraEffects;

}  // namespace

bool FX_ExtraEffectsOn() {
    return s_extraEffects;
}

void FX_SetExtraEffects(bool on) {
    s_extraEffects = on;
}
