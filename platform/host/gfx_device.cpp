/*
 * Supplies the backend-independent parts of the graphics device and picks the backend. Format
 * lookups give the bytes and block size from which row and level sizes are derived, shader code is
 * checked against the device's own programs, and unsupported requests are reported once per kind.
 * A small state machine tells a full-screen device when its window's inactivity has cost it the
 * screen. Creation hands out an installed system first and otherwise reads HALCYRA_GFX. The
 * installed system sits in a plain global without a lock, so installing and creating must not
 * overlap on different threads.
 */
#include "platform/host/gfx_device.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "platform/host/gfx_record.h"
#include "platform/host/host.h"

namespace {

// Owned here from installation until creation passes it to its caller; null when none is waiting.
HostGfxSystem* s_installed;

}  // namespace

bool HOST_IsStageOpSupported(uint32_t op) {
    switch (op) {
        case HOST_TOP_DISABLE:
        case HOST_TOP_SELECTARG1:
        case HOST_TOP_SELECTARG2:
        case HOST_TOP_MODULATE:
        case HOST_TOP_MODULATE2X:
        case HOST_TOP_MODULATE4X:
        case HOST_TOP_ADD:
        case HOST_TOP_ADDSIGNED:
        case HOST_TOP_SUBTRACT:
        case HOST_TOP_BLENDDIFFUSEALPHA:
        case HOST_TOP_BLENDTEXTUREALPHA:
        case HOST_TOP_BLENDCURRENTALPHA:
        case HOST_TOP_MULTIPLYADD:
        case HOST_TOP_LERP:
            return true;
        default:
            return false;
    }
}

// Bits of HostRequestCheck's warnings: the stage operations by number, then
// the other kinds.
namespace {
// Operations up to 31 use the bit of their own number, so 9 and 11 are reported separately. Larger
// ones share bit 35, which keeps the shift in Warn below 64.
constexpr uint32_t kWarnOpLast = 31;
constexpr uint32_t kWarnStage = 32;
constexpr uint32_t kWarnSampler = 33;
constexpr uint32_t kWarnTexcoord = 34;
constexpr uint32_t kWarnOpBeyond = 35;
}  // namespace

// The bit alone decides: after stage 9 was reported, stage 10 stays silent.
void HostRequestCheck::Warn(uint32_t bit, const char* what, uint32_t value) {
    if (m_warned & (uint64_t(1) << bit)) return;
    m_warned |= uint64_t(1) << bit;
    char line[160];
    snprintf(line, sizeof line, "WARNING: the graphics device cannot carry out %s %u; reported once\n", what, value);
    HOST_DebugOutput(line);
}

bool HostRequestCheck::Stage(uint32_t stage) {
    if (stage < HOST_MAX_STAGES) return true;
    Warn(kWarnStage, "texture stage", stage);
    return false;
}

bool HostRequestCheck::Sampler(uint32_t sampler) {
    if (sampler < HOST_MAX_SAMPLERS) return true;
    Warn(kWarnSampler, "sampler", sampler);
    return false;
}

void HostRequestCheck::StageValue(uint32_t state, uint32_t value) {
    if ((state == HOST_TSS_COLOROP || state == HOST_TSS_ALPHAOP) && !HOST_IsStageOpSupported(value))
        Warn(value <= kWarnOpLast ? value : kWarnOpBeyond, "stage operation", value);
    else if (state == HOST_TSS_TEXCOORDINDEX && value >= HOST_MAX_TEXCOORD_SETS)
        Warn(kWarnTexcoord, "texture coordinate index", value);
}

// Nothing here clears m_lost, so once a loss was seen, an active window answers NOT_RESET until a
// new object replaces this one. A loss is noticed only when polled.
HostDeviceStatus HostFocusLoss::Test() {
    if (m_windowed) return HOST_DEVICE_OK;
    if (!HOST_IsWindowActive(m_window)) {
        m_lost = true;
        return HOST_DEVICE_LOST;
    }
    return m_lost ? HOST_DEVICE_NOT_RESET : HOST_DEVICE_OK;
}

// The outputs are written only on success, so test the result before reading them.
bool HOST_GetFormatBlock(uint32_t format, uint32_t* bytes, uint32_t* blockSize) {
    uint32_t size = 0;
    uint32_t block = 1;
    switch (format) {
        case HOST_FMT_A8:
            size = 1;
            break;
        case HOST_FMT_R5G6B5:
        case HOST_FMT_X1R5G5B5:
        case HOST_FMT_A1R5G5B5:
        case HOST_FMT_A4R4G4B4:
        case HOST_FMT_A8L8:
        case HOST_FMT_D15S1:
        case HOST_FMT_D16:
        case HOST_FMT_R16F:
            size = 2;
            break;
        case HOST_FMT_A8R8G8B8:
        case HOST_FMT_X8R8G8B8:
        case HOST_FMT_G16R16:
        case HOST_FMT_D32:
        case HOST_FMT_D24S8:
        case HOST_FMT_D24X8:
        case HOST_FMT_D24X4S4:
        case HOST_FMT_D24FS8:
        case HOST_FMT_G16R16F:
        case HOST_FMT_R32F:
            size = 4;
            break;
        case HOST_FMT_DXT1:
            size = 8;
            block = 4;
            break;
        case HOST_FMT_DXT2:
        case HOST_FMT_DXT3:
        case HOST_FMT_DXT4:
        case HOST_FMT_DXT5:
            size = 16;
            block = 4;
            break;
        default:
            return false;
    }
    *bytes = size;
    *blockSize = block;
    return true;
}

uint32_t HOST_RowBytes(uint32_t format, uint32_t width) {
    uint32_t bytes, block;
    if (!HOST_GetFormatBlock(format, &bytes, &block)) return 0;
    // Rounds up to whole blocks: DXT1 at width 10 gives (10 + 3) / 4 = 3 blocks of 8 bytes, 24 in
    // all.
    return (width + block - 1) / block * bytes;
}

uint32_t HOST_RowCount(uint32_t format, uint32_t height) {
    uint32_t bytes, block;
    if (!HOST_GetFormatBlock(format, &bytes, &block)) return 0;
    return (height + block - 1) / block;
}

uint32_t HOST_LevelBytes(uint32_t format, uint32_t width, uint32_t height) {
    return HOST_RowBytes(format, width) * HOST_RowCount(format, height);
}

bool HOST_IsDeviceShaderCode(const uint32_t* code, uint32_t words, bool pixel) {
    // The length is tested first, so code[3] is read only when four words exist.
    if (words != HOST_SHADER_CODE_WORDS || code[3] != HOST_SHADER_END) return false;
    if (pixel ? !HOST_IsPixelShaderVersion(code[0]) : !HOST_IsVertexShaderVersion(code[0])) return false;
    const uint32_t last = pixel ? uint32_t(HOST_PSPROG_LAST) : uint32_t(HOST_VSPROG_LAST);
    if (code[1] < 1 || code[1] > last) return false;
    // Variants use bits the feature mask below would refuse. The three-bit light count can hold 7,
    // but 6 is the limit: 24 passes, 28 fails.
    if (!pixel && code[1] == HOST_VSPROG_TERRAIN) return code[2] < HOST_TERRAIN_VARIANTS && ((code[2] >> 2) & 7) <= 6;
    return (code[2] & ~uint32_t(HOST_VSFEAT_ALL)) == 0;
}

// Takes ownership; a system still waiting is released, and null just clears the place.
void HOST_InstallGfxSystem(HostGfxSystem* system) {
    if (s_installed) s_installed->Release();
    s_installed = system;
}

void HOST_HangAtPresentWhenAsked() {
    // Read once, at the first call; unset, empty or non-numeric text gives 0, which turns the hang
    // off.
    static const long long hangAt = [] {
        const char* text = getenv("HALCYRA_HANG_FRAME");
        return text && *text ? strtoll(text, nullptr, 10) : 0;
    }();
    static long long presents = 0;
    if (hangAt <= 0 || ++presents != hangAt) return;
    char line[96];
    snprintf(line, sizeof line, "Graphics device: present %lld never returns (HALCYRA_HANG_FRAME)\n", hangAt);
    HOST_DebugOutput(line);
    // pause returns after a handled signal, so the loop waits again.
    for (;;) pause();
}

HostGfxSystem* HOST_CreateGfxSystem() {
    if (s_installed) {
        HostGfxSystem* system = s_installed;
        // Cleared so that the caller becomes the sole owner and the next call chooses by
        // environment.
        s_installed = nullptr;
        return system;
    }
    const char* backend = getenv("HALCYRA_GFX");
    if (backend && strcmp(backend, "record") == 0) {
        RecordGfxSystem* system = new RecordGfxSystem;
        system->adapters.push_back(RECORD_DefaultAdapter());
        return system;
    }
    if (backend && *backend && strcmp(backend, "gl") != 0) {
        HOST_DebugOutput("HALCYRA_GFX names no graphics backend (\"gl\" or \"record\"): using OpenGL\n");
    }
    return HOST_CreateGlSystem();
}
