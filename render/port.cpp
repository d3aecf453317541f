#include "render/port.h"

#include "core/trace/call_record.h"
#include "platform/host/host.h"
#include "render/quad_list.h"
#include "render/screen_fade.h"
#include "world/game_tracker.h"
#include "world/units/stream_units.h"

namespace {

bool s_widescreen;
bool s_aspect1610;
uint32_t s_frameCount;
PortColourState s_colour;
PortColourState s_savedColour;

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

// The port layer comes with the renderer; a window is all it needs so far.
bool GFX_InitForWindow(void* window) {
    return window != nullptr;
}

void GFX_BeginFrame(int32_t) {
    TRACE_NoteCall("GFX_BeginFrame");
}

// Nothing reaches a screen before the renderer exists: the frame's quads are
// forgotten as if drawn.
void GFX_EndFrame(int32_t) {
    TRACE_NoteCall("GFX_EndFrame");
    GFX_AdvanceFade(g_gameTracker.realTimeMult);
    GFX_ClearQueuedQuads();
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
