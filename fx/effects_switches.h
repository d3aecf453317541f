#pragma once

// The effects manager's extra-effects switch (animation effect events with
// gate 0xFA run only while it is on); off until the manager exists, unless a
// test turns it on.
bool FX_ExtraEffectsOn();
void FX_SetExtraEffects(bool on);

// The global effects suppression: while it is on, models are lit with the
// default lighting.
bool FX_EffectsSuppressed();
void FX_SetEffectsSuppressed(bool on);
