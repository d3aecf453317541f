// Full weather: rain at 100 % keeps the 512-entry weather pool full, then
// snow at 100 % does; each frame the effects update runs its weather steps
// and the rain or snow is drawn into the port's lists on the recording
// device, which keeps no log of the calls. The reference moves 512 plain
// drops, tests them against the ground, projects their corners, orders them
// far to near as the drawing does (the streaks by a plain sort by depth,
// the flakes by depth bands) and writes their corners in that order with
// the indices of their triangles, in the same iterations. The frame lists' emptying, the
// frame's and not the weather's, is left out of both sides' time; what the
// reference leaves out: the flakes' random sway, the size by depth and the
// colour by height above the ground, and the lists' batching by texture.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <cstdint>
#include <vector>

#include "bench/paired.h"
#include "bench/recording_port.h"
#include "camera/camera.h"
#include "core/math/projection.h"
#include "core/util/random.h"
#include "fx/effect_manager.h"
#include "fx/effect_primitives.h"
#include "fx/weather.h"
#include "fx/weather_internal.h"
#include "platform/host/gfx_record.h"
#include "render/pc/device_manager.h"
#include "render/pc/graphics_settings.h"
#include "render/port/port.h"
#include "render/port/port_2d.h"
#include "render/port/port_lists.h"
#include "render/port/texture_slots.h"
#include "world/game_tracker.h"
#include "world/units/level_queries.h"

namespace {

constexpr int32_t kGround = -4000;

int32_t FlatGround(const StreamUnitData*, const Vector&) {
    return kGround;
}

struct PlainDrop {
    int32_t x, y, z, life, vx, vy, vz, ground;
};

// What the reference writes each frame: corners in screen space, in an
// order of its own, then far to near with their triangles' indices.
struct PlainFrame {
    std::vector<PortInputVertex> corners, ordered;
    std::vector<std::pair<float, uint32_t>> depth, banded;
    std::vector<uint32_t> bandStart;
    std::vector<uint16_t> indices;
};

// Moves every drop two ticks, brings back those that landed or ran out,
// writes each drop's streak (three corners) or flake (four) in screen
// space, and orders them far to near.
void StepReference(std::vector<PlainDrop>& drops, PlainFrame& frame, bool flakes) {
    const float d = 512.0f;
    std::vector<PortInputVertex>& out = frame.corners;
    size_t v = 0;
    frame.depth.clear();
    for (PlainDrop& p : drops) {
        p.z += 2 * p.vz;
        p.life -= 2;
        if (p.z <= p.ground || p.life <= 0) {
            p.z = 1024 + RAND_Next() % 8192;
            p.x = RAND_Next() % 1024 - 512;
            p.y = RAND_Next() % 1024 - 512;
            p.life = 60;
        }
        p.x += 2 * p.vx;
        p.y += 2 * p.vy;
        const float z = float(p.z);
        frame.depth.push_back({z, uint32_t(frame.depth.size())});
        const float sx = 2.0f * d * float(p.x) / (512.0f * z), sy = 2.0f * d * float(p.y) / (448.0f * z);
        if (flakes) {
            const float h = 2.0f / z;
            const float dx[4] = {-h, h, -h, h}, dy[4] = {-h, -h, h, h};
            for (int k = 0; k < 4; ++k) out[v++] = PortInputVertex{sx + dx[k], sy + dy[k], z, 0x80404040u, 0, 0, {}};
        } else {
            const float z2 = z + 2.0f * float(p.vz);
            const float ex = 2.0f * d * float(p.x + 2 * p.vx) / (512.0f * z2);
            const float ey = 2.0f * d * float(p.y + 2 * p.vy) / (448.0f * z2);
            out[v++] = PortInputVertex{sx, sy, z, 0x08FFFFFFu, 0, 0, {}};
            out[v++] = PortInputVertex{ex, ey, z2, 0x20FFFFFFu, 0, 0, {}};
            out[v++] = PortInputVertex{ex + 1.0f / z2, ey, z2, 0x10FFFFFFu, 0, 0, {}};
        }
    }
    if (flakes) {
        // Added light: flakes only need coarse depth order, as the drawing
        // gives them, 512 bands between the nearest and the farthest.
        float nearest = frame.depth[0].first, farthest = nearest;
        for (const auto& [z, i] : frame.depth) nearest = std::fmin(nearest, z), farthest = std::fmax(farthest, z);
        const float perBand = 511.0f / std::fmax(farthest - nearest, 1.0f);
        frame.bandStart.assign(513, 0);
        for (const auto& [z, i] : frame.depth) ++frame.bandStart[size_t((farthest - z) * perBand) + 1];
        for (size_t b = 0; b < 512; ++b) frame.bandStart[b + 1] += frame.bandStart[b];
        frame.banded.resize(frame.depth.size());
        for (const auto& entry : frame.depth) frame.banded[frame.bandStart[size_t((farthest - entry.first) * perBand)]++] = entry;
        frame.depth.swap(frame.banded);
    } else {
        std::sort(frame.depth.begin(), frame.depth.end(), std::greater<>());
    }
    const size_t corners = flakes ? 4 : 3;
    size_t o = 0, k = 0;
    for (const auto& [z, i] : frame.depth) {
        const uint16_t first = uint16_t(o);
        for (size_t c = 0; c < corners; ++c) frame.ordered[o++] = out[i * corners + c];
        if (flakes) {
            for (uint16_t n : {0, 1, 2, 2, 1, 3}) frame.indices[k++] = uint16_t(first + n);
        } else {
            for (uint16_t n : {0, 1, 2}) frame.indices[k++] = uint16_t(first + n);
        }
    }
    benchmark::ClobberMemory();
}

class WeatherScene {
public:
    BenchRecordingPort port;  // first: up before the scene, down after it

    WeatherScene() {
        // The device answers every call but writes none down: its log is the
        // recording device's work, not the weather's.
        if (port.system) port.system->keepLog = false;
        m_savedCamera = g_camera;
        g_camera.worldToScreen = g_camera.worldToView = MATH_IdentityMatrix;
        g_camera.projectionDistance = 512.0f;
        g_camera.scaleX = g_camera.scaleY = 1.0f;
        MATH_SetProjectionDistance(512.0f);
        g_gameTracker.timeMult = 1.0f;
        g_gameTracker.playerInstance = nullptr;
        g_weatherGround = FlatGround;
        FX_Init();
    }
    ~WeatherScene() {
        FX_ResetAll();
        FX_PurgeDeadPrimitives();
        g_weatherGround = STREAM_GetGroundHeight;
        g_camera = m_savedCamera;
    }
    // Weather on and the pool filled before timing.
    void Begin(bool snow) {
        FX_ResetWeather();
        if (snow)
            FX_SetSnow(100);
        else
            FX_SetRain(100);
        for (int32_t f = 0; f < 200; ++f) Frame();
    }
    void Frame() {
        GFX_ResetFrameLists();
        Weather();
    }
    // The weather's own part of a frame.
    void Weather() {
        g_weather.thunderTimer = 1 << 30;  // claps would open streams
        FX_Update();
        FX_DrawWeatherParticles();
        benchmark::ClobberMemory();
    }

private:
    Camera m_savedCamera;
};

void BM_Weather(benchmark::State& state, bool snow) {
    WeatherScene scene;
    if (!scene.port.started) {
        state.SkipWithError("the recording device did not start");
        return;
    }
    scene.Begin(snow);
    std::vector<PlainDrop> plain(kWeatherPoolSize);
    for (PlainDrop& p : plain)
        p = PlainDrop{RAND_Next() % 1024 - 512, RAND_Next() % 1024 - 512, 1024 + RAND_Next() % 8192,
                      1 + RAND_Next() % 60, 2, 1, snow ? -15 : -60, kGround};
    PlainFrame frame;
    frame.corners.resize(size_t(kWeatherPoolSize) * 4);
    frame.ordered.resize(size_t(kWeatherPoolSize) * 4);
    frame.indices.resize(size_t(kWeatherPoolSize) * 6);
    frame.depth.reserve(size_t(kWeatherPoolSize));
    // As BENCH_RunPaired, with the frame lists emptied before each pair
    // outside the time.
    double oursSeconds = 0.0, theirsSeconds = 0.0;
    for (auto _ : state) {
        GFX_ResetFrameLists();
        const uint64_t t0 = HOST_MonotonicNanoseconds();
        scene.Weather();
        const uint64_t t1 = HOST_MonotonicNanoseconds();
        StepReference(plain, frame, snow);
        const uint64_t t2 = HOST_MonotonicNanoseconds();
        oursSeconds += double(t1 - t0) * 1e-9;
        theirsSeconds += double(t2 - t1) * 1e-9;
        state.SetIterationTime(double(t2 - t0) * 1e-9);
    }
    const std::string ours = snow ? "snow_frame" : "rain_frame";
    const double operations = double(state.iterations());
    state.counters[ours + "_ns_per_op"] = oursSeconds * 1e9 / operations;
    state.counters["plain_loop_ns_per_op"] = theirsSeconds * 1e9 / operations;
    state.counters[ours + "_over_plain_loop"] = oursSeconds / theirsSeconds;
    state.counters["live"] = double(snow ? g_weather.snowCount : g_weather.rainCount);
}

void BM_WeatherFullRain(benchmark::State& state) {
    BM_Weather(state, false);
}
void BM_WeatherFullSnow(benchmark::State& state) {
    BM_Weather(state, true);
}

}  // namespace

BENCHMARK(BM_WeatherFullRain)->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(2.0);
BENCHMARK(BM_WeatherFullSnow)->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(2.0);
