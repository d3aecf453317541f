#include "render/port.h"

#include "core/trace/call_record.h"
#include <cstdio>

#include "platform/host/host.h"
#include "render/pc/device_manager.h"
#include "render/model_draw.h"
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
PortColourState s_savedColour;
Vector s_ambientColour(0.0f, 0.0f, 0.0f, 1.0f);
Vector s_blendLevel(0.0f, 0.0f, 0.0f, 0.0f);

// Without a device to wait for the display, a shown window gets at most one
// frame per refresh of a 60 Hz display; headless runs go as fast as they can.
constexpr uint64_t kPresentIntervalNs = 16666667;
uint64_t s_lastPresentNs;

void PacePresentation() {
    if (!HOST_HasDisplay()) return;
    const uint64_t now = HOST_MonotonicNanoseconds();
    const uint64_t due = s_lastPresentNs + kPresentIntervalNs;
    if (s_lastPresentNs && now < due) HOST_SleepMicroseconds(uint32_t((due - now) / 1000));
    s_lastPresentNs = HOST_MonotonicNanoseconds();
}

uint32_t ColourChannel(float value) {
    return value <= 0.0f ? 0 : value >= 255.0f ? 255 : uint32_t(value);
}

void PresentClearedFrame() {
    PCDeviceManager* manager = g_pcDeviceManager;
    if (!manager || manager->GetState() != DS_READY) return;
    const uint32_t colour = 0xFF000000u | ColourChannel(s_colour.clear[0]) << 16 | ColourChannel(s_colour.clear[1]) << 8 |
                            ColourChannel(s_colour.clear[2]);
    manager->Clear(HOST_CLEAR_TARGET | HOST_CLEAR_ZBUFFER | HOST_CLEAR_STENCIL, colour, 1.0f, 0);
    manager->GetDevice()->Present();
}

}  // namespace

// No device exists yet: the port layer comes with the renderer. The call is
// safe at any time, as the exit paths need.
void GFX_Shutdown() {}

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

// The port layer and the texture slots come with the renderer; so far the
// device is made for the window.
bool GFX_InitForWindow(void* window, const GraphicsSettings* settings) {
    PCDeviceManager* manager = g_pcDeviceManager;
    if (!window || !manager || !manager->ApplySettings(window, *settings)) return false;
    const AdapterInfo* adapter = manager->GetCurrentAdapter();
    uint32_t width, height;
    uint8_t refresh;
    RENDER_UnpackModeID(settings->modeId, &width, &height, &refresh);
    char line[1300];
    snprintf(line, sizeof line, "Device: adapter \"%s\", mode %ux%u at %u Hz, %s, renderer \"%s\"\n",
             adapter->displayName, width, height, refresh, settings->fullscreen ? "full screen" : "windowed",
             adapter->identifier.driver);
    HOST_DebugOutput(line);
    return true;
}

void GFX_BeginFrame(int32_t) {
    TRACE_NoteCall("GFX_BeginFrame");
}

// Until the renderer exists a frame is the clear colour: the frame's quads
// and model draws are forgotten as if drawn, and the cleared back buffer is
// presented.
void GFX_EndFrame(int32_t) {
    TRACE_NoteCall("GFX_EndFrame");
    GFX_AdvanceFade(g_gameTracker.realTimeMult);
    GFX_ClearQueuedQuads();
    GFX_ClearUnitDraws();
    GFX_ClearModelDraws();
    PresentClearedFrame();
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
    s_savedColour = s_colour;
}

void GFX_RestoreState() {
    s_colour = s_savedColour;
}

void GFX_FillScreen(uint32_t colour, float depth) {
    TRACE_NoteCall("GFX_FillScreen");
    QuadVertex quad[kQuadVertexCount] = {};
    for (int corner = 0; corner < kQuadVertexCount; ++corner)
        quad[corner] = QuadVertex{float(corner & 1) * 2.0f - 1.0f, float(corner >> 1) * 2.0f - 1.0f, depth, colour,
                                  0.0f, 0.0f, {0, 0}};
    GFX_DrawQuadListSorted(QUAD_ALPHA_BLEND, 0, quad, 1);
}

// The slots live in the texture sections' resolver until the renderer
// builds its own table.
void GFX_InitTextureSlots() {
    TRACE_NoteCall("GFX_InitTextureSlots");
}

void GFX_DrawUnitBackdrop(StreamUnitData*) {
    TRACE_NoteCall("GFX_DrawUnitBackdrop");
}
