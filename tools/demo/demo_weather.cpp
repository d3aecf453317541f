#include "tools/demo/demo_weather.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "tools/fx/effect_data_writer.h"
#include "world/units/unit_format.h"

namespace {

constexpr uint8_t kRainCommand = 11;
constexpr uint32_t kThunderRate = 22050;

}  // namespace

ObjectDesc DEMO_WeatherObject() {
    ObjectDesc weather;
    weather.name = "weather";
    weather.id = kDemoWeatherObjectId;
    weather.filledRecords.push_back(FXKIT_EffectCommandRecord(kRainCommand, uint8_t(kDemoRainPercent), 0));
    return weather;
}

std::vector<UnitHeightTileDesc> DEMO_HallHeightTiles() {
    // Cells of 256 units in tiles of 8 by 8, the grid's middle at the unit's
    // origin: tiles 19 to 21 across and 19 to 20 down cover x from -1792 to
    // 4352 and y from -1792 to 2304 around it.
    std::vector<UnitHeightTileDesc> tiles;
    for (int32_t row = 19; row <= 20; ++row)
        for (int32_t column = 19; column <= 21; ++column) {
            UnitHeightTileDesc tile;
            tile.index = row * kHeightTileRow + column;
            tile.heights = {0};
            tiles.push_back(tile);
        }
    return tiles;
}

MulDesc DEMO_Thunder(int32_t n) {
    MulDesc d;
    d.sampleRate = int32_t(kThunderRate);
    // Short and in one channel: fifteen of them are made with every data set.
    const uint32_t samples = kThunderRate * 2 / 5;
    uint32_t seed = 777u * uint32_t(n) + 1u;
    // A crack at the start, then a rumble that rolls and dies away; later
    // claps are lower and longer.
    const double rumble = 0.02 + 0.004 * double(n % 5);
    const double decay = 6.0 + 0.5 * double(n % 7);
    for (int c = 0; c < 1; ++c) {
        std::vector<int16_t> pcm(samples);
        double low = 0.0;
        for (uint32_t k = 0; k < samples; ++k) {
            seed = seed * 1103515245u + 12345u;
            const double noise = double(int32_t(seed >> 16 & 0x7FFF) - 16384) / 16384.0;
            const double t = double(k) / double(kThunderRate);
            const double crack = t < 0.08 ? (0.08 - t) / 0.08 : 0.0;
            low += (noise - low) * (rumble + 0.3 * crack);
            const double roll = 0.7 + 0.3 * std::sin(2.0 * M_PI * t * (1.5 + 0.1 * n) + c);
            const double level = std::exp(-decay * t) * roll;
            pcm[k] = int16_t(std::lround(std::clamp(26000.0 * level * (low * 3.0 + crack * noise), -32767.0, 32767.0)));
        }
        d.channels.push_back(std::move(pcm));
    }
    return d;
}

std::string DEMO_ThunderStreamName(int32_t n) {
    char name[32];
    std::snprintf(name, sizeof name, "ambience\\thndr%.3d", n);
    return name;
}
