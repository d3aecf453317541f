/*
 * Brackets each frame between a begin call, which opens one cleared view, and an end call, which
 * renders it, and keeps the colour, fog and widescreen settings read in between. The renderer may
 * be absent: the frame calls then skip the drawing but still advance the fade, the pacing and the
 * frame count. Creating the renderer for a window first releases the one before it. Shut-down
 * takes the screenshot while a renderer still exists, then releases the texture slots and the
 * renderer in that order.
 */
#include "render/port.h"

#include <cstdio>
#include <vector>

#include "core/trace/call_record.h"
#include "platform/host/host.h"
#include "platform/host/png_file.h"
#include "render/model_draw.h"
#include "render/pc/device_manager.h"
#include "render/pc/present_window.h"
#include "render/pc/render_device.h"
#include "render/port/texture_slots.h"
#include "render/quad_list.h"
#include "render/screen_fade.h"
#include "render/unit_scene.h"
#include "world/game_tracker.h"
#include "world/units/stream_units.h"

namespace {

bool s_widescreen;
bool s_aspect1610;
uint32_t s_frameCount;
PortColourState s_colour;
// One saved copy only: a second save overwrites the first, and a restore before any save gives
// zeros.
PortColourState s_savedColour;
Vector s_ambientColour(0.0f, 0.0f, 0.0f, 1.0f);
Vector s_blendLevel(0.0f, 0.0f, 0.0f, 0.0f);

// Without a device to wait for the display, a shown window gets at most one
// frame per refresh of a 60 Hz display; headless runs go as fast as they can.
constexpr uint64_t kPresentIntervalNs = 16666667;
// Zero until the first paced frame, which therefore does not wait.
uint64_t s_lastPresentNs;

void PacePresentation() {
    if (!HOST_HasDisplay()) return;
    const uint64_t now = HOST_MonotonicNanoseconds();
    const uint64_t due = s_lastPresentNs + kPresentIntervalNs;
    // If 10,000,000 ns have passed, 6,666,667 remain and the sleep is 6666 microseconds.
    if (s_lastPresentNs && now < due) HOST_SleepMicroseconds(uint32_t((due - now) / 1000));
    // The clock is read again after the sleep, so the next interval counts from the real wake-up
    // and a late frame is not made up by shorter ones.
    s_lastPresentNs = HOST_MonotonicNanoseconds();
}

float ClearChannel(float value) {
    // Channels from 0 to 255 become 0 to 1, with values outside held at the ends: 51 gives 0.2 and
    // 300 gives 1.
    return value <= 0.0f ? 0.0f : value >= 255.0f ? 1.0f : value / 255.0f;
}

bool s_screenshotSaved;

void ReleaseRenderer() {
    if (!g_pcRenderDevice) return;
    GFX_ShutdownTextureSlots(true);
    g_pcRenderDevice->Release();
}

}  // namespace

void GFX_SaveScreenshot() {
    const char* path = HOST_GetScreenshotPath();
    PCDeviceManager* manager = g_pcDeviceManager;
    PCRenderDevice* renderer = g_pcRenderDevice;
    if (s_screenshotSaved || !path || !manager || !manager->GetDevice() || !renderer) return;
    // Set before the attempt, so a failed read or write is not tried again. The returns above
    // leave it clear, and a later call can still succeed once a device and renderer exist.
    s_screenshotSaved = true;
    const PCRenderSurface* surface = renderer->GetWindowTarget()->GetRenderSurface();
    const uint32_t width = surface->GetWidth(), height = surface->GetHeight();
    std::vector<uint32_t> texels(size_t(width) * height);
    char line[600];
    if (manager->GetDevice()->ReadFrontBuffer(texels.data(), width, height) &&
        HOST_WritePng(path, texels.data(), width, height))
        snprintf(line, sizeof line, "Screenshot: %ux%u written to %s\n", width, height, path);
    else
        snprintf(line, sizeof line, "WARNING: no screenshot could be written to %s\n", path);
    HOST_DebugOutput(line);
}

// The port ends with its texture slots and the renderer. Threads other than
// the game's (a fatal error's exit path) leave both: the heap is not theirs.
void GFX_Shutdown() {
    if (!HOST_IsAllocatorThread()) return;
    // Must come before the release, as the picture's size is read from the renderer's window
    // target.
    GFX_SaveScreenshot();
    ReleaseRenderer();
}

// Until the camera exists the mode is only kept.
void GFX_SetWidescreenMode(bool wide) {
    s_widescreen = wide;
}

bool GFX_GetWidescreenMode() {
    return s_widescreen;
}

void GFX_SetAspect1610(bool on) {
    s_aspect1610 = on;
}

bool GFX_IsAspect1610() {
    return s_aspect1610;
}

// The device for the window and the renderer over it.
bool GFX_InitForWindow(void* window, const GraphicsSettings* settings) {
    PCDeviceManager* manager = g_pcDeviceManager;
    // The old renderer goes before the new settings are applied, so a failure on the next line
    // returns with it already released.
    ReleaseRenderer();
    if (!window || !manager || !manager->ApplySettings(window, *settings)) return false;
    const AdapterInfo* adapter = manager->GetCurrentAdapter();
    uint32_t width, height;
    uint8_t refresh;
    // The mode's size and refresh rate are packed in its id; the renderer is created with the size
    // unpacked here.
    RENDER_UnpackModeID(settings->modeId, &width, &height, &refresh);
    if (!PCRenderDevice::Create(window, width, height, true)) return false;
    char line[1300];
    snprintf(line, sizeof line, "Device: adapter \"%s\", mode %ux%u at %u Hz, %s, renderer \"%s\"\n",
             adapter->displayName, width, height, refresh, settings->fullscreen ? "full screen" : "windowed",
             adapter->identifier.driver);
    HOST_DebugOutput(line);
    return true;
}

// Until the port draws through the renderer a frame is one view cleared to
// the clear colour.
void GFX_BeginFrame(int32_t) {
    TRACE_NoteCall("GFX_BeginFrame");
    PCRenderDevice* renderer = g_pcRenderDevice;
    if (!renderer) return;
    renderer->BeginFrame(g_gameTracker.realTimeMult / 30.0f);
    RenderViewDesc view;
    RENDER_InitViewDesc(&view);
    view.clearMode = 5;
    for (int c = 0; c < 3; ++c) view.clearColour[c] = ClearChannel(s_colour.clear[c]);
    renderer->BeginView(view);
}

// The frame's quads and model draws are forgotten as if drawn.
void GFX_EndFrame(int32_t) {
    TRACE_NoteCall("GFX_EndFrame");
    // The fade advances by the same frame time that GFX_BeginFrame scales for the renderer.
    GFX_AdvanceFade(g_gameTracker.realTimeMult);
    GFX_ClearQueuedQuads();
    GFX_ClearUnitDraws();
    GFX_ClearModelDraws();
    if (PCRenderDevice* renderer = g_pcRenderDevice) {
        // The view may have been rendered already or never opened, so it is rendered here only
        // when still open.
        if (renderer->IsViewOpen()) renderer->RenderView();
        renderer->EndFrame();
    }
    // Comes after the renderer has ended the frame, so data dumped during the frame stays in
    // memory until then.
    STREAM_FreeDumped();
    PacePresentation();
    ++s_frameCount;
}

uint32_t GFX_GetFrameCount() {
    return s_frameCount;
}

void GFX_SetClearColor(float r, float g, float b) {
    s_colour.clear[0] = r;
    s_colour.clear[1] = g;
    s_colour.clear[2] = b;
}

void GFX_SetFog(float r, float g, float b, float fogNear, float fogFar) {
    s_colour.fog[0] = r;
    s_colour.fog[1] = g;
    s_colour.fog[2] = b;
    s_colour.fogNear = fogNear;
    s_colour.fogFar = fogFar;
}

// Returns a reference to the live state: a caller holding it sees later changes, including those
// of GFX_RestoreState.
const PortColourState& GFX_GetColourState() {
    return s_colour;
}

void GFX_SetUnitBlendColor(const Vector& colour) {
    s_ambientColour = colour;
}

void GFX_SetUnitBlendLevel(const Vector& level) {
    s_blendLevel = level;
}

Vector GFX_GetUnitBlendLevel() {
    return s_blendLevel;
}

Vector PORT_GetAmbientColour() {
    return s_ambientColour;
}

void GFX_SaveState() {
    // Covers the clear colour and fog, but not the unit blend colour and level.
    s_savedColour = s_colour;
}

void GFX_RestoreState() {
    s_colour = s_savedColour;
}

void GFX_FillScreen(uint32_t colour, float depth) {
    TRACE_NoteCall("GFX_FillScreen");
    // The corner bits map to -1 or 1, so the quad covers the screen: corner 1 lies at x 1, y -1.
    // Its texture coordinates are all 0.
    QuadVertex quad[kQuadVertexCount] = {};
    for (int corner = 0; corner < kQuadVertexCount; ++corner)
        quad[corner] = QuadVertex{
            float(corner & 1) * 2.0f - 1.0f, float(corner >> 1) * 2.0f - 1.0f, depth, colour, 0.0f, 0.0f, {0, 0}};
    GFX_DrawQuadListSorted(QUAD_ALPHA_BLEND, 0, quad, 1);
}

void GFX_DrawUnitBackdrop(StreamUnitData*) {
    TRACE_NoteCall("GFX_DrawUnitBackdrop");
}
