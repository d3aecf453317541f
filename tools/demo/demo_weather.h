#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tools/audio/mul_writer.h"
#include "tools/units/object_writer.h"
#include "tools/units/unit_writer.h"

// The demo's weather: a storm in the hall. A `weather` object placed there
// turns rain on at 60 % with its birth command, the hall's floor gets the
// height tiles the drops fall onto, and fifteen thunder claps play as
// streams ("ambience\thndr001" to "ambience\thndr015").
constexpr int16_t kDemoWeatherObjectId = 40;
constexpr int32_t kDemoRainPercent = 60;
constexpr int32_t kDemoThunderStreams = 15;

ObjectDesc DEMO_WeatherObject();
// Heights of 0 under the hall (its floor) and well around it.
std::vector<UnitHeightTileDesc> DEMO_HallHeightTiles();
// Clap n (1 to 15): a rumble of filtered noise of 0.4 s, its own each.
MulDesc DEMO_Thunder(int32_t n);
// The stream's name, under the stream folder.
std::string DEMO_ThunderStreamName(int32_t n);
