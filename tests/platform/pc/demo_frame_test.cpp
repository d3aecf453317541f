// A headless run of the demo on OpenGL (llvmpipe): once the hall has loaded,
// the frames read back differ from the clear colour where the floor lies,
// and the port queued terrain, instance records, models and the effects'
// particles. The last picture
// of play is the hall seen from inside: floor, walls and what stands there in
// many colours, with no one colour (the background where geometry is
// missing) over half of it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

#include "core/trace/call_record.h"
#include "platform/host/registry.h"
#include "platform/pc/pc_main.h"
#include "platform/pc/settings.h"
#include "render/pc/device_manager.h"
#include "render/pc/graphics_settings.h"
#include "render/port/model_draw.h"
#include "render/port/port.h"
#include "render/port/port_lists.h"
#include "render/port/terrain_draw.h"
#include "tests/tools/test_files.h"
#include "tools/demo/demo_data.h"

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
// picture shown (the frame before).
void AtFrameEnd(const char* name) {
    CountEffectQuads(name);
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
    if (!previousQueuedTerrain) return;
    std::map<uint32_t, int> seen;
    for (uint32_t i = 0; i < 16; ++i)
        for (uint32_t j = 0; j < 12; ++j)
            ++seen[texels[size_t(height * (2 * j + 1) / 24) * width + width * (2 * i + 1) / 32] & 0xFFFFFF];
    g_counts.colours = int(seen.size());
    g_counts.commonest = 0;
    for (const auto& [colour, count] : seen) g_counts.commonest = std::max(g_counts.commonest, count);
}

TEST(DemoFrameDeathTest, TheHallIsDrawnOnGl) {
    EXPECT_EXIT(
        {
            TempFolder folder;
            std::string error;
            if (!DEMO_WriteArchive(folder.Path(), "PC-W", &error)) exit(99);
            HOST_SetSettingsFolder((folder / "config").c_str());
            PC_SetDefaultSettings();
            g_pcSettings.graphics.modeId = RENDER_PackModeID(800, 600, 60);
            g_pcSettings.graphics.useShader30 = 0;
            g_pcSettings.graphics.fullscreen = 0;
            PC_SaveSettings();
            if (chdir(folder.Path().c_str()) != 0) exit(98);
            setenv("HALCYRA_FRAMES", "160", 1);
            setenv("HALCYRA_GFX", "gl", 1);
            g_callRecorder = AtFrameEnd;
            char line[8] = "";
            const int32_t result = PC_Main(line);
            g_callRecorder = nullptr;
            fprintf(stderr, "frames %d terrain %d models %d floor %d colours %d commonest %d effects %d\n",
                    g_counts.frames, g_counts.terrain, g_counts.models, g_counts.floor, g_counts.colours,
                    g_counts.commonest, g_counts.effects);
            exit(result);
        },
        // Floor, walls and what stands in the hall: at least 20 colours, and
        // no colour (the background) on half of the 192 points or more.
        testing::ExitedWithCode(0),
        "frames [1-9][0-9]* terrain [1-9][0-9]* models [1-9][0-9]* floor [1-9][0-9]* "
        "colours ([2-9][0-9]|[1-9][0-9][0-9]) commonest ([0-9]|[1-8][0-9]|9[0-5]) effects [1-9][0-9]*\n");
}

}  // namespace
