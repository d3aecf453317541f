#include "render/device_manager.h"

#include "platform/host/host.h"
#include "platform/host/window.h"
#include "render/display_mode.h"

namespace {

bool s_created;

// Headless runs have one adapter of this size, whatever SDL's stand-in
// driver reports, so that they behave the same everywhere.
constexpr AdapterRect kHeadlessAdapter{0, 0, 800, 600};

uint32_t AdapterCount() {
    if (!HOST_HasDisplay()) return 1;
    return static_cast<uint32_t>(HOST_GetDisplayCount());
}

}  // namespace

// No device exists yet: the manager is a flag and the device is never lost.
bool RENDER_CreateDeviceManager() {
    s_created = true;
    return true;
}

void RENDER_ReleaseDeviceManager() {
    s_created = false;
}

void RENDER_TestDevice() {}

bool RENDER_IsDeviceLost() {
    return false;
}

// The path needs pixel shaders of the renderer, which does not exist yet.
bool RENDER_IsAlternativePath() {
    return false;
}

bool RENDER_GetAdapterRect(uint32_t adapter, AdapterRect* rect) {
    if (!HOST_HasDisplay()) {
        if (adapter != 0) return false;
        *rect = kHeadlessAdapter;
        return true;
    }
    HostRect bounds;
    if (adapter > INT32_MAX || !HOST_GetDisplayBounds(static_cast<int32_t>(adapter), &bounds)) return false;
    *rect = AdapterRect{bounds.left, bounds.top, bounds.right, bounds.bottom};
    return true;
}

// Modes are not listed yet: any mode with a size counts as one of the
// adapter's.
bool RENDER_ValidateSettings(const GraphicsSettings* settings) {
    if (settings->adapter >= AdapterCount()) return false;
    const DisplayMode mode = RENDER_UnpackModeID(settings->modeId);
    return mode.width > 0 && mode.height > 0;
}
