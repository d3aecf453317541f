#pragma once
#include <cstdint>

struct StreamUnitData;
struct Vector;

// What the weather's steps share, and the ground they stand on (tests put
// a ground of their own).
using WeatherGroundProbe = int32_t (*)(const StreamUnitData* unit, const Vector& point);
extern WeatherGroundProbe g_weatherGround;

// 0 to top, both ends included, from the shared generator.
int32_t FX_WeatherRandom(int32_t top);
// A flag of the player's unit.
bool FX_PlayerUnitHas(uint32_t flag);
// 0.6, or 0.3 while level code plays a sound stream.
float FX_WeatherStreamVolume();
