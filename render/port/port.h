#pragma once
#include <cstdint>

#include "core/math/vector.h"
#include "render/pc/device_manager.h"
#include "render/pc/graphics_settings.h"
#include "render/pc/render_view.h"

class PCRenderDevice;
class TransientList;
struct StreamUnitData;

// The graphics port: the face of rendering game code sees. Every loop that
// shows anything brackets its drawing with GFX_BeginFrame and GFX_EndFrame.
// At every device readiness the port chooses its path: the shader path turns
// port drawing into the renderer's primitives, the fixed path draws with the
// port's own buffers and lists.

// The screen fade: levels 0 (black) to 128 (the picture as drawn). The output
// level / 128 becomes the effect set's frame persistence.
struct PortFade {
    int32_t active;
    int32_t level;
    int32_t target;
    int32_t hold;  // whole ticks before the automatic turn back to 128
    float step;    // level change per tick; 0 none
    float levelExact;
};

// The port's listener of the device manager; a second ready notice while
// ready does nothing.
class GfxDeviceListener : public PCDeviceListener {
public:
    GfxDeviceListener();
    ~GfxDeviceListener() override;
    bool OnDeviceReady() override;
    void OnDeviceLost() override;
    bool IsReady() const { return m_ready; }

private:
    bool m_ready = false;
};

// Records the processor flags (both pass here) and takes a reference on the
// device manager; true when there is one.
bool GFX_CreateDeviceManager();
void GFX_ReleaseDeviceManager();
// The device for the window with the settings, the renderer over it, the
// texture slots and the port's listener; false when the device cannot be
// made.
bool GFX_StartDevice(void* window, const GraphicsSettings& settings);
// The renderer for the window's client size and the two renderer lists;
// clears the fog-enabled flag, the clear colour and the unit blends.
bool GFX_Init(void* window, uint32_t width, uint32_t height);
// Writes the HALCYRA_SCREENSHOT picture (unless written), frees the texture
// slots, the listener and the renderer.
void GFX_Shutdown();
// With HALCYRA_SCREENSHOT set: the picture the window shows now, once per
// run.
void GFX_SaveScreenshot();
PCRenderDevice* GFX_GetRenderer();

// Whether port drawing goes through the renderer's primitives; taken from
// the device manager at every readiness. Tests force it with the setter.
bool GFX_IsShaderPath();
void GFX_SetShaderPath(bool on);
// The settings the device was made with, refreshed at every readiness.
const GraphicsSettings& GFX_GetCurrentSettings();

// reflect: only the game frame.
void GFX_BeginFrame(int32_t reflect);
// Advances the fade, submits the frame, runs the deferred releases.
void GFX_EndFrame(int32_t present);
bool GFX_IsFrameOpen();
// The renderer's lists the fixed path hands its depth layers in.
TransientList* GFX_GetRendererList(int index);

// Clear colour and fog, channels 0 to 255.
void GFX_SetClearColor(float r, float g, float b);
void GFX_SetFog(float r, float g, float b, float fogNear, float fogFar);
struct PortColourState {
    uint32_t clearPacked;  // 0x00RRGGBB
    float clear[4];        // 0 to 1, the fourth 0
    float fog[4];          // 0 to 255, the fourth 0
    int32_t fogNear, fogFar;
    uint8_t fogEnabled;
    uint32_t fogPacked;           // 0x00RRGGBB of the fixed path
    float cachedNear, cachedFar;  // of the last fog constants sent
};
const PortColourState& GFX_GetColourState();

void GFX_StartFade(int32_t percent, int32_t frames, int32_t hold);
const PortFade& GFX_GetFade();
// The level handed to the renderer by the last frame end (128 without fade).
int32_t GFX_GetFadeOutput();
float GFX_GetFadeHold();
// A pause keeps the fade and switches it off; resuming restores it.
void GFX_SaveFade();
void GFX_RestoreFade();

// The wide flag (16:9 or 16:10 picture) and the 16:10 flag.
void GFX_SetWidescreenMode(bool wide);
bool GFX_GetWidescreenMode();
void GFX_SetWidescreen1610(bool on);
bool GFX_GetWidescreen1610();

// The units' per-frame lighting blend: colour 0 to 255 and grey level.
void GFX_SetUnitBlendColor(const Vector& colour);
void GFX_SetUnitBlendLevel(const Vector& level);
const Vector* GFX_GetUnitBlendLevel();
const Vector& GFX_GetUnitBlendColor();

// Shader path: the port view and the renderer's per-frame constants.
void GFX_SetupCamera();
const RenderViewDesc& GFX_GetPortView();
// Each axis a becomes a - 2 (a.n) n, the position p becomes
// p - 2 ((p - q).n) n, for the plane's normal n and point q.
void GFX_MirrorCamera(Matrix* camera, const Vector& normal, const Vector& point);

// The drawn unit's backdrop and its cinematic figures, before the world.
void GFX_DrawUnitBackdrop(StreamUnitData* data);
