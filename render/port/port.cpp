/*
 * Runs the port's frame from device start to shutdown and keeps its shared state: camera view,
 * colours, fog, fade and unit blends. Game code opens a frame with GFX_BeginFrame and closes it
 * with GFX_EndFrame, which advances the fade, submits the drawing, flushes deferred releases and
 * paces the display. The device listener picks one of two paths at readiness: the shader path
 * describes views to the renderer, while the fixed path fills its own lists and fog constants.
 * Setters mostly store values; on the shader path these reach the renderer at the next camera
 * setup.
 */
#include "render/port/port.h"

#include "render/port/model_draw.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "camera/camera.h"
#include "core/math/angles.h"
#include "core/math/projection.h"
#include "core/trace/call_record.h"
#include "fx/effect_manager.h"
#include "platform/host/host.h"
#include "platform/host/png_file.h"
#include "render/pc/present_window.h"
#include "render/pc/render_device.h"
#include "render/pc/render_surface.h"
#include "render/pc/state_cache.h"
#include "render/port/costume_objects.h"
#include "render/port/model_draw.h"
#include "render/port/port_lists.h"
#include "render/port/projected_shadows.h"
#include "render/port/terrain_draw.h"
#include "render/port/texture_slots.h"
#include "ui/localization.h"
#include "world/game_tracker.h"
#include "world/units/stream_units.h"
#include "world/units/unit_animation.h"
#include "world/units/unit_format.h"

namespace {

// Everything that lives as long as the port does. The renderer, listener and lists are owned here
// and freed by GFX_Shutdown, while the blends and widescreen flags can be set without a renderer.
struct PortFrame {
    PCRenderDevice* renderer = nullptr;
    bool shaderPath = false;
    bool frameOpen = false;
    GraphicsSettings settings = kDefaultGraphicsSettings;
    GfxDeviceListener* listener = nullptr;
    RenderViewDesc view{};
    TransientList* rendererLists[2] = {};
    bool widescreen = false;
    bool widescreen1610 = false;
    Vector blendColour{0, 0, 0, 0};
    Vector blendLevel{0, 0, 0, 0};
};

PortFrame s_port;
PortColourState s_colour{};
PortFade s_fade{0, 128, 128, 0, 0.0f, 128.0f};
PortFade s_savedFade = s_fade;
// Kept apart from s_fade.level because an inactive fade outputs 128 whatever level it last stopped
// at.
int32_t s_fadeOutput = 128;
bool s_screenshotSaved;

// Without a device to wait for the display, a shown window gets at most one
// frame per refresh of a 60 Hz display; headless runs go as fast as they can.
constexpr uint64_t kPresentIntervalNs = 16666667;
uint64_t s_lastPresentNs;

// Sleeps off what is left of the interval since the previous call. The first call has no earlier
// time and does not wait. The time is read again after the sleep, so a late frame starts a new
// interval and no debt builds up.
void PacePresentation() {
    if (!HOST_HasDisplay()) return;
    const uint64_t now = HOST_MonotonicNanoseconds();
    const uint64_t due = s_lastPresentNs + kPresentIntervalNs;
    if (s_lastPresentNs && now < due) HOST_SleepMicroseconds(uint32_t((due - now) / 1000));
    s_lastPresentNs = HOST_MonotonicNanoseconds();
}

// Fractions are cut off and only the low eight bits of each channel are kept, so callers pass 0 to
// 255. For example (255, 128, 0) gives 0xFF8000.
uint32_t Pack(float r, float g, float b) {
    return (uint32_t(int32_t(r)) & 0xFF) << 16 | (uint32_t(int32_t(g)) & 0xFF) << 8 | (uint32_t(int32_t(b)) & 0xFF);
}

// One frame of the fade; the output level.
int32_t AdvanceFade() {
    PortFade& f = s_fade;
    if (!f.active) return 128;
    // The hold counts down from the start of the fade, alongside the step below, not after the
    // target is reached. When it runs out, the fade turns round from whatever level it has. From
    // level 28 the step is (128 - 28) x 0.2 = 20, five ticks back to full at a time multiplier of
    // 1.
    if (f.hold != 0) {
        f.hold -= FX_GetWholeTicks();
        if (f.hold <= 0) {
            f.levelExact = float(f.level);
            f.target = 128;
            f.hold = 0;
            f.step = float(128 - f.level) * 0.2f;
        }
    }
    if (f.step != 0.0f) {
        // The exact level carries the fractions between frames. Stepping the integer level alone
        // would lose any step smaller than one.
        f.levelExact += f.step * g_gameTracker.timeMult;
        f.level = int32_t(f.levelExact);
        // The comparison is strict, so the fade ends on the frame that passes the target, not the
        // one that lands on it. With a step of -4 from 128 towards 0, tick 32 gives 0 and tick 33
        // gives -4, which is set back to 0.
        if ((f.step < 0.0f && f.level < f.target) || (f.step > 0.0f && f.level > f.target)) {
            f.level = f.target;
            f.step = 0.0f;
            // Only a fade that ends at full brightness switches itself off. One that ends darker
            // stays active, and its level is returned each frame until a hold runs out or another
            // call changes it.
            if (f.target == 128) {
                f.active = 0;
                f.hold = 0;
            }
        }
    }
    return f.level;
}

// Seconds for the renderer's frame: a time multiplier of 1 is one thirtieth of a second. Paused
// and finished levels give zero, although frames are still drawn.
float RendererTimeStep() {
    const uint8_t state = g_gameTracker.playState;
    if (state == PLAYSTATE_PAUSED || state == PLAYSTATE_LEVEL_FINISHED) return 0.0f;
    return g_gameTracker.timeMult * (1.0f / 30.0f);
}

bool DeviceUsable() {
    return g_pcDeviceManager && g_pcDeviceManager->GetState() == DS_READY;
}

// The fixed path's fog constants: 1 at the near distance, 0 at the far one.
void ApplyFixedFog(float fogNear, float fogFar) {
    if (RENDER_IsDeviceLost()) return;
    // The fog range is widened to at least 300 by moving the near distance: 900 to 1000 becomes
    // 700 to 1000. The clamp to zero comes after, so a far distance of 200 ends with a range of
    // only 200.
    if (fogFar - fogNear < 300.0f) fogNear = fogFar - 300.0f;
    if (fogNear < 0.0f) fogNear = 0.0f;
    // Packed before the early return below, so a change of colour alone is recorded even when the
    // distances match the cached ones.
    s_colour.fogPacked = Pack(s_colour.fog[0], s_colour.fog[1], s_colour.fog[2]);
    if (fogNear == s_colour.cachedNear && fogFar == s_colour.cachedFar) return;
    s_colour.cachedNear = fogNear;
    s_colour.cachedFar = fogFar;
    // Scale and offset of a straight line over depth. For 700 to 1000 they are -1/300 and
    // 1000/300, which give 1 at depth 700 and 0 at depth 1000.
    const float constant[4] = {1.0f / (fogNear - fogFar), fogFar / (fogFar - fogNear), 0.0f, 1.0f};
    if (PCStateCache* cache = RENDER_GetStateCache(); cache && cache->GetDevice())
        cache->SetVertexShaderConstants(4, constant, 1);
}

void BeginRendererFrame() {
    PCRenderDevice* renderer = s_port.renderer;
    if (!renderer) return;
    renderer->NextFrameNumber();
    renderer->BeginFrame(RendererTimeStep());
}

void ReflectionPass() {
    PCRenderDevice* renderer = s_port.renderer;
    if (!s_port.settings.enableReflection) return;
    Vector plane, point;
    void* owner = nullptr;
    // Nothing in this system registers a reflecting surface with an owner
    // the port could place; the pass stays idle without one.
    if (!renderer->GetReflectionPlane(&plane, &point, &owner) || !owner) return;
    // The mirrored camera is put into the shared view only for this pass. It must be restored
    // before returning, because GFX_BeginFrame begins the main view from the same record.
    const Matrix saved = s_port.view.camera;
    GFX_MirrorCamera(&s_port.view.camera, plane, point);
    s_port.view.reflection = 1;
    // The plane is stored as its normal and the normal's dot product with a point on it. Normal
    // (0, 0, 1) through (5, 5, 40) gives 40.
    const float distance = plane.x * point.x + plane.y * point.y + plane.z * point.z;
    s_port.view.clipPlane[0] = plane.x;
    s_port.view.clipPlane[1] = plane.y;
    s_port.view.clipPlane[2] = plane.z;
    s_port.view.clipPlane[3] = distance;
    renderer->BeginView(s_port.view);
    renderer->RenderView();
    s_port.view.camera = saved;
    s_port.view.reflection = 0;
}

void SubmitFrame() {
    if (!s_port.frameOpen) return;
    // Cleared first, so a second submit without a new GFX_BeginFrame does nothing.
    s_port.frameOpen = false;
    PCRenderDevice* renderer = s_port.renderer;
    if (s_port.shaderPath) {
        if (renderer) {
            // Renders the view begun in GFX_BeginFrame. The collected after-primitives then go
            // into a second view with the same camera, so they are drawn after the whole scene.
            // The changed clear mode lasts only until GFX_SetupCamera initialises the view again.
            renderer->RenderView();
            s_port.view.clearMode = 0;
            renderer->BeginView(s_port.view);
            GFX_DrawAfterPrimitives();
            renderer->RenderView();
        }
    } else {
        GFX_SetCurrentModeWord(-1);
        GFX_DrawFrameLists();
    }
    if (renderer) {
        // Level 128 becomes 1.0 and level 64 becomes 0.5. It has to be set before EndFrame for
        // this frame to use it.
        renderer->SetFadeLevel(float(s_fadeOutput) / 128.0f);
        renderer->EndFrame();
    }
    if (!s_port.shaderPath && DeviceUsable()) GFX_RestoreDefaultStates();
}

}  // namespace

// --- Listener ---------------------------------------------------------------------

GfxDeviceListener::GfxDeviceListener() {
    // Called from this class's own constructor body, where a virtual call already reaches the
    // OnDeviceReady defined here. From the base constructor it would not.
    CreateIfReady();
}

GfxDeviceListener::~GfxDeviceListener() {
    // Releases the fixed path's resources if the listener is still ready; after an earlier loss
    // the ready flag makes this do nothing.
    OnDeviceLost();
}

// Takes the settings and path from the device manager, then builds the buffers, shaders and states
// that only the fixed path needs. The path is read before anything that depends on it, and the two
// flags at the end are passed on for either path.
bool GfxDeviceListener::OnDeviceReady() {
    if (m_ready) return true;
    m_ready = true;
    PCDeviceManager* manager = g_pcDeviceManager;
    s_port.settings = manager->GetSettings();
    s_port.shaderPath = manager->IsShaderModel2Active();
    if (!s_port.shaderPath) {
        GFX_CreateBuffers();
        GFX_CreateTerrainShaders();
        if (PCStateCache* cache = manager->GetStateCache(); cache && cache->GetDevice()) {
            GFX_SetStageDefaults(cache->GetDevice());
            const float scroll[4] = {0.0f, 0.0f, 0.0f, 1.0f / 4096.0f};
            cache->SetVertexShaderConstants(6, scroll, 1);
            cache->SetRenderStateCached(HOST_RS_FOGTABLEMODE, HOST_FOG_NONE);
            cache->SetRenderStateCached(HOST_RS_FOGENABLE, 1);
            cache->SetPixelShader(nullptr);
        }
        // Values no call produces, so that the next fog is sent.
        s_colour.fogPacked = 0x12345678;
        s_colour.cachedNear = 0.6262f;
        s_colour.cachedFar = 352626.0f;
        // GFX_SetFog overwrites the game's fog along with the cached constants. This copy lets the
        // colour, distances and enabled flag be put back, while the packed colour and cached
        // distances keep what the call left there.
        const PortColourState keep = s_colour;
        GFX_SetFog(0.0f, 0.0f, 0.0f, 131070.0f, 131071.0f);
        // The shader path's copy stays as the game last set it.
        for (int c = 0; c < 4; ++c) s_colour.fog[c] = keep.fog[c];
        s_colour.fogNear = keep.fogNear;
        s_colour.fogFar = keep.fogFar;
        s_colour.fogEnabled = keep.fogEnabled;
    }
    LOCALS_SetLanguageFlag(s_port.shaderPath);
    STREAM_SetShaderPathFlag(s_port.shaderPath);
    return true;
}

void GfxDeviceListener::OnDeviceLost() {
    if (!m_ready) return;
    m_ready = false;
    // The shader path created nothing at readiness, so there is nothing to release. The path flag
    // must still hold its value from readiness, or creation and release no longer pair up.
    if (s_port.shaderPath) return;
    GFX_ReleaseTerrainShaders();
    GFX_ReleaseBuffers();
}

// --- Start-up and shut-down -----------------------------------------------------------

bool GFX_CreateDeviceManager() {
    return RENDER_CreateDeviceManager() != nullptr;
}

void GFX_ReleaseDeviceManager() {
    RENDER_ReleaseDeviceManager();
}

bool GFX_Init(void* window, uint32_t width, uint32_t height) {
    s_port.renderer = PCRenderDevice::Create(window, width, height, true);
    if (!s_port.renderer) return false;
    // The lists are built on the renderer's heap, so GFX_Shutdown deletes them before it releases
    // the renderer.
    for (TransientList*& list : s_port.rendererLists) list = new TransientList(&s_port.renderer->GetHeap());
    s_colour.fogEnabled = 0;
    for (float& c : s_colour.clear) c = 0.0f;
    s_port.blendColour = Vector(0, 0, 0, 0);
    s_port.blendLevel = Vector(0, 0, 0, 0);
    return true;
}

bool GFX_StartDevice(void* window, const GraphicsSettings& settings) {
    PCDeviceManager* manager = g_pcDeviceManager;
    // An earlier renderer is torn down before new settings are applied, because GFX_Init
    // overwrites the stored pointer without releasing it.
    GFX_Shutdown();
    if (!manager || !manager->ApplySettings(window, settings)) return false;
    const AdapterInfo* adapter = manager->GetCurrentAdapter();
    uint32_t width, height;
    uint8_t refresh;
    RENDER_UnpackModeID(settings.modeId, &width, &height, &refresh);
    if (!GFX_Init(window, width, height)) return false;
    GFX_InitTextureSlots();
    s_port.listener = new GfxDeviceListener;
    char line[1300];
    snprintf(line, sizeof line, "Device: adapter \"%s\", mode %ux%u at %u Hz, %s, renderer \"%s\"\n",
             adapter->displayName, width, height, refresh, settings.fullscreen ? "full screen" : "windowed",
             adapter->identifier.driver);
    HOST_DebugOutput(line);
    return true;
}

void GFX_SaveScreenshot() {
    const char* path = HOST_GetScreenshotPath();
    PCDeviceManager* manager = g_pcDeviceManager;
    PCRenderDevice* renderer = s_port.renderer;
    if (s_screenshotSaved || !path || !manager || !manager->GetDevice() || !renderer) return;
    // Set before the attempt, so a failed read or write is reported once and not tried again.
    s_screenshotSaved = true;
    const PCRenderSurface* surface = renderer->GetWindowTarget()->GetRenderSurface();
    const uint32_t width = surface->GetWidth(), height = surface->GetHeight();
    // The width is widened before multiplying, so the product is not computed in 32 bits.
    std::vector<uint32_t> texels(size_t(width) * height);
    char line[600];
    if (manager->GetDevice()->ReadFrontBuffer(texels.data(), width, height) &&
        HOST_WritePng(path, texels.data(), width, height))
        snprintf(line, sizeof line, "Screenshot: %ux%u written to %s\n", width, height, path);
    else
        snprintf(line, sizeof line, "WARNING: no screenshot could be written to %s\n", path);
    HOST_DebugOutput(line);
}

// Threads other than the game's (a fatal error's exit path) leave the port:
// the heap is not theirs.
void GFX_Shutdown() {
    if (!HOST_IsAllocatorThread() || !s_port.renderer) return;
    // The screenshot reads the window target through the renderer, so it comes before any
    // teardown. The slots, listener and lists follow, and the renderer is released last because
    // the lists use its heap.
    GFX_SaveScreenshot();
    GFX_ShutdownTextureSlots(true);
    delete s_port.listener;
    s_port.listener = nullptr;
    for (TransientList*& list : s_port.rendererLists) {
        delete list;
        list = nullptr;
    }
    PCRenderDevice* renderer = s_port.renderer;
    // A frame left open closes its scene, so that a later renderer can begin.
    if (s_port.frameOpen) renderer->EndFrame();
    // Cleared before Release, so anything that asks GFX_GetRenderer during the release gets null.
    s_port.renderer = nullptr;
    s_port.frameOpen = false;
    renderer->Release();
}

PCRenderDevice* GFX_GetRenderer() {
    return s_port.renderer;
}

bool GFX_IsShaderPath() {
    return s_port.shaderPath;
}

void GFX_SetShaderPath(bool on) {
    s_port.shaderPath = on;
}

const GraphicsSettings& GFX_GetCurrentSettings() {
    return s_port.settings;
}

TransientList* GFX_GetRendererList(int index) {
    // Null for an index other than 0 or 1, and also before GFX_Init and after GFX_Shutdown.
    return index >= 0 && index < 2 ? s_port.rendererLists[index] : nullptr;
}

// --- The frame --------------------------------------------------------------------

void GFX_BeginFrame(int32_t reflect) {
    TRACE_NoteCall("GFX_BeginFrame");
    GFX_ResetShadowReceivers();
    if (!s_port.shaderPath) GFX_ResetQuadCounters();
    GFX_ResetModelDrawStats();
    BeginRendererFrame();
    if (s_port.shaderPath) {
        // The camera comes first because the reflection pass mirrors the view it fills in. The
        // main view begins only after that pass has restored the camera.
        GFX_SetupCamera();
        if (reflect && s_port.renderer) ReflectionPass();
        if (s_port.renderer) s_port.renderer->BeginView(s_port.view);
        s_port.frameOpen = true;
        return;
    }
    if (!RENDER_IsDeviceLost() && s_port.renderer) GFX_ResetFrameLists();
    GFX_ClearTerrainItemTable();
    GFX_ResetTerrainDrawStats();
    s_port.frameOpen = true;
}

void GFX_EndFrame(int32_t) {
    TRACE_NoteCall("GFX_EndFrame");
    // The fade advances before the submit, so this frame already shows the new level. Deferred
    // releases wait until the frame's drawing has been submitted.
    s_fadeOutput = AdvanceFade();
    SubmitFrame();
    STREAM_FlushPendingReleases();
    PacePresentation();
}

bool GFX_IsFrameOpen() {
    return s_port.frameOpen;
}

// --- Colours, fog and fade --------------------------------------------------------------

void GFX_SetClearColor(float r, float g, float b) {
    // Keeps the colour in two forms: packed bytes and fractions for the renderer's view. A channel
    // of 255 becomes 1.0.
    s_colour.clearPacked = Pack(r, g, b);
    s_colour.clear[0] = r / 255.0f;
    s_colour.clear[1] = g / 255.0f;
    s_colour.clear[2] = b / 255.0f;
}

void GFX_SetFog(float r, float g, float b, float fogNear, float fogFar) {
    s_colour.fog[0] = r;
    s_colour.fog[1] = g;
    s_colour.fog[2] = b;
    s_colour.fog[3] = 0.0f;
    // Distances come from units and level code: no number, or one past 32
    // bits, must not reach a plain conversion.
    s_colour.fogNear = MATH_TruncateToInt32(fogNear);
    s_colour.fogFar = MATH_TruncateToInt32(fogFar);
    s_colour.fogEnabled = 1;
    // The fixed path gets the distances at once and with their fractions. The shader path reads
    // the truncated ones at its next camera setup.
    ApplyFixedFog(fogNear, fogFar);
}

const PortColourState& GFX_GetColourState() {
    return s_colour;
}

void GFX_StartFade(int32_t percent, int32_t frames, int32_t hold) {
    PortFade& f = s_fade;
    // Zero for both is the off switch: output returns to 128 at the next frame end, but the stored
    // level is left as it was.
    if (percent == 0 && frames == 0) {
        f.active = 0;
        return;
    }
    // Starts from the current level, so a new fade takes over from a running one without a jump.
    f.levelExact = float(f.level);
    // The percentage is darkness: 0 aims at 128, 25 at 96 and 100 at 0.
    f.target = (100 - percent) * 128 / 100;
    f.active = 1;
    f.hold = hold;
    if (frames > 0) {
        f.step = float(f.target - f.level) / float(frames);
    } else {
        f.level = f.target;
        f.step = 0.0f;
        // Without frames the level jumps to its target. It must stay active to remain dark, since
        // an inactive fade outputs 128.
        f.active = percent != 0;
    }
}

const PortFade& GFX_GetFade() {
    return s_fade;
}

int32_t GFX_GetFadeOutput() {
    return s_fadeOutput;
}

float GFX_GetFadeHold() {
    return float(s_fade.hold);
}

void GFX_SaveFade() {
    // There is one saved copy, so saves do not nest: a second save before the restore replaces the
    // first with a fade already switched off.
    s_savedFade = s_fade;
    s_fade.active = 0;
}

void GFX_RestoreFade() {
    s_fade = s_savedFade;
}

// --- Widescreen and unit blends ----------------------------------------------------------

void GFX_SetWidescreenMode(bool wide) {
    s_port.widescreen = wide;
    // The camera's scales follow the aspect; a camera not yet set up has no
    // projection to re-apply.
    if (g_camera.projectionDistance > 0.0f) CAMERA_SetProjectionDistance(&g_camera, g_camera.projectionDistance);
}

bool GFX_GetWidescreenMode() {
    return s_port.widescreen;
}

void GFX_SetWidescreen1610(bool on) {
    s_port.widescreen1610 = on;
}

bool GFX_GetWidescreen1610() {
    return s_port.widescreen1610;
}

void GFX_SetUnitBlendColor(const Vector& colour) {
    s_port.blendColour = colour;
}

void GFX_SetUnitBlendLevel(const Vector& level) {
    s_port.blendLevel = level;
}

const Vector* GFX_GetUnitBlendLevel() {
    return &s_port.blendLevel;
}

const Vector& GFX_GetUnitBlendColor() {
    return s_port.blendColour;
}

// --- The shader path's camera -----------------------------------------------------------

void GFX_SetupCamera() {
    RenderViewDesc& view = s_port.view;
    // Resets the whole view, including the clear mode that the last submit changed.
    RENDER_InitViewDesc(&view);
    const Vector& level = s_port.blendLevel;
    view.blendLevel[0] = level.x;
    view.blendLevel[1] = level.y;
    view.blendLevel[2] = level.z;
    view.blendLevel[3] = level.w;
    view.camera = g_camera.viewToWorld;
    // Row 1 is the camera's second axis. Negating it turns the view upside down relative to the
    // game's camera, and g_camera itself is not touched.
    for (int c = 0; c < 4; ++c) view.camera.m[1][c] = -view.camera.m[1][c];
    view.nearDistance = 16.0f;
    view.farDistance = 131071.0f;
    // The wide aspect is 16:9, about 1.778, and the 16:10 flag does not change it.
    view.aspect = s_port.widescreen ? (4.0f / 3.0f) * (4.0f / 3.0f) : 4.0f / 3.0f;
    const float d = MATH_GetProjectionDistance();
    // The expression reduces to twice the arctangent of 192 / d. A projection distance of 192
    // gives 90 degrees and 384 gives about 53.
    view.fieldOfView = 2.0f * std::atan2(1.0f / (d * (1.0f / 384.0f) * 2.0f), 1.0f);
    for (int c = 0; c < 3; ++c) view.clearColour[c] = s_colour.clear[c];
    view.clearColour[3] = 0.0f;
    PCRenderDevice* renderer = s_port.renderer;
    GFX_ClearAfterPrimitives();
    if (!renderer) return;
    // Starts zeroed and is sent even when fog is off, so the renderer does not keep fog from an
    // earlier frame.
    RenderFog fog{};
    if (s_colour.fogEnabled) {
        fog.nearDistance = float(s_colour.fogNear);
        fog.farDistance = float(s_colour.fogFar);
        fog.red = s_colour.fog[0] / 255.0f;
        fog.green = s_colour.fog[1] / 255.0f;
        fog.blue = s_colour.fog[2] / 255.0f;
        fog.enabled = 1;
    }
    renderer->SetFog(fog);
    const Vector& colour = s_port.blendColour;
    renderer->SetAmbient(colour.x / 255.0f, colour.y / 255.0f, colour.z / 255.0f);
    for (uint32_t i = 0; i < 8; ++i) renderer->SetVectorConstant(i, g_waveTable.entries[i]);
}

const RenderViewDesc& GFX_GetPortView() {
    return s_port.view;
}

// Reflects the axes as directions and the position as a point. The normal must have unit length,
// and the result has the opposite handedness to the camera passed in.
void GFX_MirrorCamera(Matrix* camera, const Vector& n, const Vector& q) {
    for (int row = 0; row < 3; ++row) {
        float* a = camera->m[row];
        const float dot = a[0] * n.x + a[1] * n.y + a[2] * n.z;
        a[0] -= 2.0f * dot * n.x;
        a[1] -= 2.0f * dot * n.y;
        a[2] -= 2.0f * dot * n.z;
    }
    float* p = camera->m[3];
    // Measured from the plane's point, not the origin. With normal (0, 0, 1) and a plane at height
    // 40, a camera at height 100 moves to -20.
    const float dot = (p[0] - q.x) * n.x + (p[1] - q.y) * n.y + (p[2] - q.z) * n.z;
    p[0] -= 2.0f * dot * n.x;
    p[1] -= 2.0f * dot * n.y;
    p[2] -= 2.0f * dot * n.z;
}

// Behind a menu on the shader path: the unit's costume figures join the
// scene, which the frame then draws.
void GFX_DrawUnitBackdrop(StreamUnitData* data) {
    TRACE_NoteCall("GFX_DrawUnitBackdrop");
    if (data) GFX_BindCostumeObjects(data->unitId);
}
