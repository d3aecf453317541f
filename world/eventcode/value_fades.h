#pragma once

// The level services' two value fades and the wave-table mode, as the
// per-frame run and the level reset use them.

// Advances the running value fades (once per frame, before the level code).
void EVENT_UpdateValueFades();
// Clears the active-fades flag and the wave-table mode.
void EVENT_ResetValueFadeState();
