// A headless run of the demo on OpenGL (llvmpipe): once the hall has loaded,
// the frames read back differ from the clear colour where the floor lies,
// and the port queued terrain, instance records, models and the effects'
// particles. The last picture
// of play is the hall seen from inside: floor, walls and what stands there in
// many colours, with no one colour (the background where geometry is
// missing) over half of it.
// Two runs, one with the hall's shadow-only light on and one with it off,
// show the same pictures but for the player's shadow while the opening path
// looks at her: the floor where her shadow falls (hand geometry from the
// light and her boxes) is darker with the light on, and a floor point away
// from her is the same.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <vector>

#include "camera/camera.h"
#include "core/math/projection.h"
#include "core/trace/call_record.h"
#include "fx/weather.h"
#include "platform/host/file_device.h"
#include "platform/host/registry.h"
#include "platform/pc/clock.h"
#include "platform/pc/pc_main.h"
#include "platform/pc/settings.h"
#include "render/pc/device_manager.h"
#include "render/pc/graphics_settings.h"
#include "render/port/model_draw.h"
#include "render/port/port.h"
#include "render/port/port_lists.h"
#include "render/port/terrain_draw.h"
#include "tests/tools/demo_archive.h"
#include "tests/tools/test_files.h"
#include "world/game_tracker.h"
#include "world/instance/instance.h"
#include "world/units/light_format.h"
#include "world/units/stream_unit.h"
#include "world/units/stream_units.h"
#include "world/units/unit_format.h"

namespace {

struct FrameCounts {
    int frames = 0;
    int terrain = 0;  // frames that queued terrain items
    int models = 0;   // and models
    int floor = 0;    // pictures whose floor is not the clear colour
    // In the last picture of play (the run's closing frames show no hall),
    // on a 16 by 12 grid: how many colours, and how many points share the
    // commonest one (the background, where the hall is missing).
    int colours = 0;
    int commonest = 0;
    bool lastQueuedTerrain = false;
    int effects = 0;  // frames whose effects draw queued quads (the lamp's smoke and sparks)
    uint32_t quadsBeforeEffects = 0;
    bool inEffects = false;
};
FrameCounts g_counts;

// The shadow runs: the hall's shadow-only light held on, or off, through a
// whole run on a clock that moves on a thirtieth of a second a picture, so
// that two runs show the same moments and the picture of one frame of play
// in one is compared with that of the same frame in the other. (Pictures of
// one run on the real clock are different moments: the eye flies over the
// tiled floor, and a point's brightness jumps by 80 from one picture to the
// next. The loading pictures before play may number one more or less.)
constexpr uint32_t kFirstShadowFrame = 20;  // of play: the path shows her shadow's floor
constexpr int kShadowFrames = 8;           // sampled frames of play a run takes
constexpr uint64_t kShadowRunFrameNs = 1000000000 / 30;
struct ShadowRun {
    bool lightOn = false;
    FILE* samples = nullptr;
    uint64_t clockNs = 0;
    // The picture drawn last, which the next frame's end reads: its camera
    // and frame of play.
    Matrix worldToScreen;
    bool onPath = false;
    uint32_t frame = 0;
    uint32_t lastSampled = 0;
    int sampled = 0;
};
ShadowRun g_shadowRun;

uint64_t ShadowRunClock() {
    return g_shadowRun.clockNs;
}

// The storm's thunder waits until the file system and its last stream are
// quiet, moments that differ from run to run; its flashes light the whole
// hall and its draws move the random numbers the rain and the sparks use.
// The shadow runs hold it off before each effects update.
void HoldThunder() {
    g_weather.thunderTimer = 1 << 30;
}

// The hall's light that only throws shadows, its unit's world offset.
UnitSceneLight* ShadowOnlyLight(Vector* origin) {
    for (StreamUnit& slot : g_streamUnits) {
        if (!slot.data || slot.state != UNITSTATE_LOADED || !slot.data->lighting) continue;
        UnitLighting* lighting = slot.data->lighting;
        for (int32_t i = 0; i < lighting->lightCount; ++i) {
            UnitSceneLight& light = lighting->lights[i];
            if (light.shape.colour[0] | light.shape.colour[1] | light.shape.colour[2]) continue;
            *origin = STREAM_GetWorldOffset(slot.data);
            return &light;
        }
    }
    return nullptr;
}

// The brightness (r + g + b) around a world point in the picture (5 by 5
// pixels) seen through worldToScreen; -1 when it is off the picture or
// behind the eye.
int Brightness(const std::vector<uint32_t>& texels, uint32_t width, uint32_t height, const Matrix& worldToScreen,
               const Vector& at) {
    Vector screen;
    MATH_SetCurrentMatrix(worldToScreen);
    if (!MATH_ProjectToScreen(at, &screen) || screen.z < 16.0f) return -1;
    // The 512 by 384 view of the virtual screen fills the picture.
    const int x = int(float(width) / 2 + (screen.x - 256.0f) * float(width) / 512.0f);
    const int y = int(float(height) / 2 + (screen.y - 224.0f) * float(height) / 384.0f);
    if (x < 2 || y < 2 || x + 2 >= int(width) || y + 2 >= int(height)) return -1;
    int sum = 0;
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx) {
            const uint32_t c = texels[size_t(y + dy) * width + size_t(x + dx)];
            sum += int(c >> 16 & 0xFF) + int(c >> 8 & 0xFF) + int(c & 0xFF);
        }
    return sum / 25;
}

// Holds the light in the run's state for the next frame, and writes the
// floor's brightness under her shadow and away from it in the picture shown
// (the frame before's), with that picture's camera, while the opening path
// looks at her: one line for the first picture of each frame of play (the
// closing pictures repeat the last).
void SampleShadow(const std::vector<uint32_t>& texels, uint32_t width, uint32_t height) {
    Vector origin;
    UnitSceneLight* light = ShadowOnlyLight(&origin);
    const Instance* player = g_gameTracker.playerInstance.Get();
    const Matrix shownCamera = g_shadowRun.worldToScreen;
    const bool shownOnPath = g_shadowRun.onPath;
    const uint32_t shownFrame = g_shadowRun.frame;
    g_shadowRun.worldToScreen = g_camera.worldToScreen;
    g_shadowRun.onPath = g_camera.mode == CAMERA_MODE_PATH;
    g_shadowRun.frame = g_gameTracker.frameCount;
    if (!light || !player) return;
    if (g_shadowRun.lightOn)
        light->shape.flags &= uint8_t(~LIGHT_OFF);
    else
        light->shape.flags |= LIGHT_OFF;
    if (shownFrame < kFirstShadowFrame || shownFrame <= g_shadowRun.lastSampled || !shownOnPath) return;
    // She stands at her start facing -y, her legs either side of her along
    // x: her west thigh spans 4 to 28 west of the line through her feet, 12
    // either side of it north and south, and 80 to 150 above them. With the
    // light 700 west of her and 1200 up, the light's ray through that line
    // 100 up passes through the west thigh and meets the floor 64 east of
    // her feet, past her east foot (25 east at most): her thigh's shadow.
    // The point away lies 140 west of her feet, on the light's side of her
    // and clear of her shadow, and 120 north, where no part of her hides it
    // from the path; no other instance throws a shadow.
    const Vector l(light->position[0] + origin.x, light->position[1] + origin.y, light->position[2] + origin.z);
    const Vector feet = player->position;
    const Vector thigh(feet.x, feet.y, feet.z + 100.0f);
    const float t = (l.z - feet.z) / (l.z - thigh.z);
    const Vector shadow(l.x + (thigh.x - l.x) * t, l.y + (thigh.y - l.y) * t, feet.z);
    const Vector away(feet.x - 140.0f, feet.y + 120.0f, feet.z);
    const int a = Brightness(texels, width, height, shownCamera, shadow);
    const int b = Brightness(texels, width, height, shownCamera, away);
    if (a < 0 || b < 0) return;
    // The camera's matrix tells whether the two runs show the same moment.
    uint32_t camera = 2166136261u;
    for (const auto& row : shownCamera.m)
        for (float v : row) {
            uint32_t bits;
            memcpy(&bits, &v, sizeof bits);
            camera = (camera ^ bits) * 16777619u;
        }
    fprintf(g_shadowRun.samples, "%u %08x %d %d\n", shownFrame, camera, a, b);
    g_shadowRun.lastSampled = shownFrame;
    // The run ends once it has its samples, however many frames what the
    // hall and the yard beside it load took first.
    if (++g_shadowRun.sampled == kShadowFrames) {
        SDL_Event quit{};
        quit.type = SDL_QUIT;
        SDL_PushEvent(&quit);
    }
}

// The effects draw queues its particles between its own call and the next
// call the trace sees.
void CountEffectQuads(const char* name) {
    if (g_counts.inEffects) {
        g_counts.inEffects = false;
        if (GFX_GetQuadCounter(0) > g_counts.quadsBeforeEffects) ++g_counts.effects;
    }
    if (strcmp(name, "FX_Draw") == 0) {
        g_counts.inEffects = true;
        g_counts.quadsBeforeEffects = GFX_GetQuadCounter(0);
    }
}

// At the start of each frame's end: what the frame queued, and the last
// picture shown (the frame before). The shadow runs' clock moves on there.
void AtFrameEnd(const char* name) {
    CountEffectQuads(name);
    if (g_shadowRun.samples && strcmp(name, "FX_Update") == 0) HoldThunder();
    if (strcmp(name, "GFX_EndFrame") == 0) g_shadowRun.clockNs += kShadowRunFrameNs;
    if (strcmp(name, "GFX_EndFrame") != 0 || !g_pcDeviceManager || !g_pcDeviceManager->GetDevice()) return;
    ++g_counts.frames;
    const bool previousQueuedTerrain = g_counts.lastQueuedTerrain;
    g_counts.lastQueuedTerrain = GFX_GetTerrainDrawStats().items > 0;
    if (g_counts.lastQueuedTerrain) ++g_counts.terrain;
    if (GFX_GetModelDrawStats().models > 0) ++g_counts.models;
    const uint32_t width = 800, height = 600;
    std::vector<uint32_t> texels(size_t(width) * height);
    if (!g_pcDeviceManager->GetDevice()->ReadFrontBuffer(texels.data(), width, height)) return;
    const uint32_t clear = GFX_GetColourState().clearPacked & 0xFFFFFF;
    // The camera looks down at the player from behind: the lower part of
    // the picture, left and right of her, is floor.
    int differing = 0;
    for (uint32_t x : {width / 5, width * 4 / 5})
        for (uint32_t y : {height * 3 / 4, height * 9 / 10})
            differing += (texels[size_t(y) * width + x] & 0xFFFFFF) != clear;
    if (differing == 4) ++g_counts.floor;
    if (g_shadowRun.samples) SampleShadow(texels, width, height);
    if (!previousQueuedTerrain) return;
    std::map<uint32_t, int> seen;
    for (uint32_t i = 0; i < 16; ++i)
        for (uint32_t j = 0; j < 12; ++j)
            ++seen[texels[size_t(height * (2 * j + 1) / 24) * width + width * (2 * i + 1) / 32] & 0xFFFFFF];
    g_counts.colours = int(seen.size());
    g_counts.commonest = 0;
    for (const auto& [colour, count] : seen) g_counts.commonest = std::max(g_counts.commonest, count);
}

// The demo in a folder of its own on GL at 800 by 600 for a number of
// frames, the hook counting; exits with the shell's result after the report.
[[noreturn]] void RunDemo(const char* frames, void (*report)()) {
    TempFolder folder;
    std::string error;
    if (!TEST_PutDemoArchive(folder.Path(), "PC-W", &error)) exit(99);
    HOST_SetSettingsFolder((folder / "config").c_str());
    PC_SetDefaultSettings();
    g_pcSettings.graphics.modeId = RENDER_PackModeID(800, 600, 60);
    g_pcSettings.graphics.useShader30 = 0;
    g_pcSettings.graphics.fullscreen = 0;
    PC_SaveSettings();
    if (chdir(folder.Path().c_str()) != 0) exit(98);
    setenv("HALCYRA_FRAMES", frames, 1);
    setenv("HALCYRA_GFX", "gl", 1);
    HOST_SetFileWorkAwaited(true);
    g_callRecorder = AtFrameEnd;
    char line[8] = "";
    const int32_t result = PC_Main(line);
    g_callRecorder = nullptr;
    report();
    exit(result);
}

void ReportCounts() {
    fprintf(stderr, "frames %d terrain %d models %d floor %d colours %d commonest %d effects %d\n", g_counts.frames,
            g_counts.terrain, g_counts.models, g_counts.floor, g_counts.colours, g_counts.commonest,
            g_counts.effects);
}

TEST(DemoFrameDeathTest, TheHallIsDrawnOnGl) {
    EXPECT_EXIT(RunDemo("160", ReportCounts),
                // Floor, walls and what stands in the hall: at least 20
                // colours, and no colour (the background) on half of the
                // 192 points or more.
                testing::ExitedWithCode(0),
                "frames [1-9][0-9]* terrain [1-9][0-9]* models [1-9][0-9]* floor [1-9][0-9]* "
                "colours ([2-9][0-9]|[1-9][0-9][0-9]) commonest ([0-9]|[1-8][0-9]|9[0-5]) effects [1-9][0-9]*\n");
}

// Where a shadow run writes its samples: the test program's own folder,
// which the runs (each a process of its own) share with the test.
std::string ShadowSamplesPath(bool lightOn) {
    const char* root = getenv("HALCYRA_TEST_ROOT");
    return std::string(root ? root : ".") + (lightOn ? "/shadow-on.txt" : "/shadow-off.txt");
}

void CloseShadowSamples() {
    fclose(g_shadowRun.samples);
    fprintf(stderr, "shadow samples written\n");
}

[[noreturn]] void RunShadowDemo(bool lightOn) {
    g_shadowRun.lightOn = lightOn;
    g_shadowRun.samples = fopen(ShadowSamplesPath(lightOn).c_str(), "w");
    if (!g_shadowRun.samples) exit(97);
    PC_SetClockSource(ShadowRunClock);
    // The run quits when it has its samples; the frame limit only ends a run
    // whose path never shows them.
    RunDemo("400", CloseShadowSamples);
}

struct ShadowSample {
    uint32_t frame;
    uint32_t camera;
    int shadow, away;
};

std::vector<ShadowSample> ReadShadowSamples(bool lightOn) {
    std::vector<ShadowSample> samples;
    FILE* f = fopen(ShadowSamplesPath(lightOn).c_str(), "r");
    if (!f) return samples;
    ShadowSample s;
    while (fscanf(f, "%u %x %d %d", &s.frame, &s.camera, &s.shadow, &s.away) == 4) samples.push_back(s);
    fclose(f);
    return samples;
}

// The same frames of play of a run with the light on and one with it off,
// from the moment the opening path shows the floor under her shadow (before
// it, a pillar hides it): there the floor is at least 15 % darker with the
// light on, and a floor point away from her is the same (within 2 of 765).
TEST(DemoFrameDeathTest, ThePlayersShadowDarkensTheFloor) {
    EXPECT_EXIT(RunShadowDemo(true), testing::ExitedWithCode(0), "shadow samples written\n");
    EXPECT_EXIT(RunShadowDemo(false), testing::ExitedWithCode(0), "shadow samples written\n");
    const std::vector<ShadowSample> on = ReadShadowSamples(true), off = ReadShadowSamples(false);
    int pairs = 0;
    for (const ShadowSample& a : on)
        for (const ShadowSample& b : off) {
            if (a.frame != b.frame) continue;
            SCOPED_TRACE(testing::Message() << "frame of play " << a.frame);
            ASSERT_EQ(a.camera, b.camera) << "the two runs show different moments";
            EXPECT_LT(a.shadow, 0.85 * b.shadow);
            EXPECT_NEAR(a.away, b.away, 2);
            ++pairs;
        }
    EXPECT_GE(pairs, kShadowFrames);
}

}  // namespace
