#pragma once

#include <cstdint>

#include "core/math/vector.h"

struct AttackWave;
struct StreamUnit;

// The attack waves as they run: once a frame for every loaded unit the
// waves block one another, release their children, run their timers, queue
// spawns with delays and spawn at most one member per unit at a random spawn
// marker that is in range, free and, where the marker asks for it, out of
// sight. The music follows the waves of the player's unit.

// Messages the members get.

void ATTACKWAVE_UpdateUnit(StreamUnit* slot);
// Each acts only on an active wave. End holds the wave, lets its members go
// (alive but no longer counted), ends its dependent waves and releases its
// held children; Recall kills its members and counts them back in; Release
// takes a held wave with members left off hold; Hold puts it on hold.
void ATTACKWAVE_End(AttackWave* wave);
void ATTACKWAVE_Recall(AttackWave* wave);
void ATTACKWAVE_Release(AttackWave* wave);
void ATTACKWAVE_Hold(AttackWave* wave);
// Nothing left to spawn, pending or alive, in the wave and its children.
bool ATTACKWAVE_IsComplete(const AttackWave* wave, int32_t depth);

// The spawn point's tests: something stands in the box of half width radius
// and height 2 radius on it; it lies outside the view; the camera cannot see
// it (a line probe from the camera hits the world first).
bool ATTACKWAVE_IsSpawnPointBlocked(const Vector& point, float radius);
bool ATTACKWAVE_IsPointOffScreen(const Vector& point);
bool ATTACKWAVE_IsPointHidden(const Vector& point);
// For the AI: whether position P (with target position T and a second
// position Q) lies where the wave's zones let it go.
bool ATTACKWAVE_ZoneTest(int32_t index, int32_t unitId, const Vector& position, const Vector& target,
                         const Vector& second);
// Music variable 53 from the waves of the player's unit (each frame).
void ATTACKWAVE_UpdateMusicState();
