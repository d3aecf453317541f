#include "platform/host/gfx_device.h"

#include <stdlib.h>
#include <string.h>

#include "platform/host/gfx_record.h"
#include "platform/host/host.h"

namespace {

HostGfxSystem* s_installed;

}  // namespace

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
    if (words != HOST_SHADER_CODE_WORDS || code[3] != HOST_SHADER_END) return false;
    if (pixel ? !HOST_IsPixelShaderVersion(code[0]) : !HOST_IsVertexShaderVersion(code[0])) return false;
    const uint32_t last = pixel ? HOST_PSPROG_LAST : HOST_VSPROG_LAST;
    return code[1] >= 1 && code[1] <= last && (code[2] & ~uint32_t(HOST_VSFEAT_ALL)) == 0;
}

void HOST_InstallGfxSystem(HostGfxSystem* system) {
    if (s_installed) s_installed->Release();
    s_installed = system;
}

HostGfxSystem* HOST_CreateGfxSystem() {
    if (s_installed) {
        HostGfxSystem* system = s_installed;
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
