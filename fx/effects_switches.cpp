/*
 * Keeps two independent global switches, both off at program start, that change only through their
 * setters.
 */
#include "fx/effects_switches.h"

namespace {

bool s_extraEffects;
bool s_suppressed;

}  // namespace

bool FX_ExtraEffectsOn() {
    return s_extraEffects;
}

void FX_SetExtraEffects(bool on) {
    s_extraEffects = on;
}

bool FX_EffectsSuppressed() {
    return s_suppressed;
}

void FX_SetEffectsSuppressed(bool on) {
    s_suppressed = on;
}
