#pragma once
#include <cstdint>

#include "render/port/effect_settings.h"

// The block level code edits and the effects read.
extern FullscreenEffectSettings g_fullscreenEffectSettings;

// Level code's hand on the full-screen effect settings (render's record):
// values and switches by effect and field number, the curves of the two
// table sets, the effects' colours, and resets of the settings and of the
// player's effect sequence.

// Sets a field of an effect: enable bytes and flags take value != 0, float
// fields value x 0.001, integer fields the value; other combinations change
// nothing.
void EVENT_SetScreenEffectValue(int32_t effect, int32_t field, int32_t value);
// Chooses the curve the next EVENT_SetScreenEffectCurve edits: set 0 offers
// curves 18 to 26, 28 to 36 and 38, set 1 curves 28 to 36.
void EVENT_SelectScreenEffectCurve(int32_t set, int32_t curve);
// Fills entries start to end of the selected curve with a straight line from
// `from` to `to`, rounded to the nearest; the ends may come in either order.
// start is clamped to 0..255; an end outside it is taken as 0.
void EVENT_SetScreenEffectCurve(int32_t start, int32_t end, int32_t from, int32_t to);
// The colour word of an effect from three values (the first in the low
// byte): the depth of field's tint (with bit 31) and the noise's colour; the
// other effects have none and nothing changes.
void EVENT_SetScreenEffectColour(int32_t effect, int32_t first, int32_t second, int32_t third);
// The defaults of the settings (also every level start).
void EVENT_ResetScreenEffects();
// The player's overlay: 0 frees it, 1 soaks her afresh, 2 lets the next
// update end it.
void EVENT_ResetEffects(int32_t mode);
// The next effects update starts the alternate overlay.
void EVENT_SetEffectsFlag();
