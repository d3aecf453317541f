#pragma once
#include <cstdint>

struct UnitSoundMarker;

// Sound markers: points of a unit with sound definitions of their own and
// trigger spheres that start and stop those sounds or change music
// variables when the player enters or leaves them.

// When the unit links: the marker's sound data, and its triggers' first
// state (repeatable ones run at once when that state is an edge they wait
// for; the player at the time is the instance tested).
void SOUND_LinkMarker(UnitSoundMarker* marker);
// When the unit is dumped: its sounds stop and its sound data is freed.
void SOUND_UnlinkMarker(UnitSoundMarker* marker);
// The frame's step: the sounds at the marker, then its triggers against the
// player. A disabled marker, or one standing for an intro, does nothing.
void SOUND_UpdateMarker(UnitSoundMarker* marker);
// Level code: the marker with the id in the loaded unit with the id is
// enabled, or disabled with its sounds stopped.
void SOUNDMARKER_EnableById(int32_t unitId, int32_t markerId);
void SOUNDMARKER_DisableById(int32_t unitId, int32_t markerId);
