/*
 * Moves the graphics options between the settings record and registry values, and checks a record
 * against the adapters present. One table of names, offsets and kinds drives both loading and
 * saving, so the two directions stay in step; the adapter's identity is text and has its own pair
 * of helpers. Loading converts values but does not judge their range. That is left to validation,
 * which refuses a full-screen record whose mode id names no mode, so settling the mode id has to
 * come before it.
 */
#include "render/pc/graphics_settings.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "core/math/angles.h"
#include "platform/host/registry.h"
#include "render/pc/device_manager.h"

namespace {

// The kind also fixes how many bytes are touched at the offset: one for a switch, four for the
// other two. A one-byte member listed as FIELD_U32 would overwrite the three bytes after it.
enum FieldKind { FIELD_U32, FIELD_SWITCH, FIELD_PERCENT };

struct Field {
    const char* name;
    uint32_t offset;
    FieldKind kind;
    bool keepDefault;  // a missing value keeps the default instead of 0
};

// An entry here is all a new option needs to be both loaded and saved. The order carries no
// meaning, since each entry has its own offset.
const Field kFields[] = {
    {"AdapterID", offsetof(GraphicsSettings, adapter), FIELD_U32, false},
    {"FullscreenModeID", offsetof(GraphicsSettings, modeId), FIELD_U32, false},
    {"Fullscreen", offsetof(GraphicsSettings, fullscreen), FIELD_SWITCH, false},
    {"EnableVSync", offsetof(GraphicsSettings, enableVSync), FIELD_SWITCH, false},
    {"AntiAliasing", offsetof(GraphicsSettings, antiAliasing), FIELD_U32, false},
    {"EnableFullscreenEffects", offsetof(GraphicsSettings, enableFullscreenEffects), FIELD_SWITCH, false},
    {"EnableDepthOfField", offsetof(GraphicsSettings, enableDepthOfField), FIELD_SWITCH, false},
    {"UseLowResDepthOfField", offsetof(GraphicsSettings, useLowResDepthOfField), FIELD_SWITCH, false},
    {"EnableShadows", offsetof(GraphicsSettings, enableShadows), FIELD_SWITCH, false},
    {"DisableHardwareVP", offsetof(GraphicsSettings, disableHardwareVP), FIELD_SWITCH, false},
    {"Disable32BitTextures", offsetof(GraphicsSettings, disable32BitTextures), FIELD_SWITCH, false},
    {"DisableHardwareDXTC", offsetof(GraphicsSettings, disableHardwareDXTC), FIELD_SWITCH, false},
    {"DisablePureDevice", offsetof(GraphicsSettings, disablePureDevice), FIELD_SWITCH, false},
    {"UseRefDevice", offsetof(GraphicsSettings, useRefDevice), FIELD_SWITCH, false},
    {"UseD3DFPUPreserve", offsetof(GraphicsSettings, useD3DFPUPreserve), FIELD_SWITCH, false},
    {"DisableDriverManagement", offsetof(GraphicsSettings, disableDriverManagement), FIELD_SWITCH, false},
    {"DisableDynamicTextures", offsetof(GraphicsSettings, disableDynamicTextures), FIELD_SWITCH, true},
    {"DisableNonPow2Textures", offsetof(GraphicsSettings, disableNonPow2Textures), FIELD_SWITCH, false},
    {"DisableHardwareShadowMaps", offsetof(GraphicsSettings, disableHardwareShadowMaps), FIELD_SWITCH, false},
    {"DisableNullRenderTargets", offsetof(GraphicsSettings, disableNullRenderTargets), FIELD_SWITCH, false},
    {"DontDeferShaderCreation", offsetof(GraphicsSettings, dontDeferShaderCreation), FIELD_SWITCH, false},
    {"AlwaysRenderZPassFirst", offsetof(GraphicsSettings, alwaysRenderZPassFirst), FIELD_SWITCH, true},
    {"CreateGameFourCC", offsetof(GraphicsSettings, createGameFourCC), FIELD_SWITCH, true},
    {"Brightness", offsetof(GraphicsSettings, brightness), FIELD_PERCENT, false},
    {"Contrast", offsetof(GraphicsSettings, contrast), FIELD_PERCENT, false},
    {"UseShader20", offsetof(GraphicsSettings, useShader20), FIELD_SWITCH, false},
    {"UseShader30", offsetof(GraphicsSettings, useShader30), FIELD_SWITCH, false},
    {"EnableReflection", offsetof(GraphicsSettings, enableReflection), FIELD_SWITCH, true},
    {"EnableWaterFX", offsetof(GraphicsSettings, enableWaterFX), FIELD_SWITCH, true},
    {"BestTextureFilter", offsetof(GraphicsSettings, bestTextureFilter), FIELD_U32, false},
};

constexpr char kIdentifierName[] = "AdapterIdentifier";
// Used for both printing and scanning, so saved text reads back. The field widths matter when
// scanning: they split the unbroken runs of digits into single bytes.
constexpr char kIdentifierFormat[] = "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}";

// All or nothing: the 16 bytes are cleared first and filled only when all eleven parts parse.
// Missing or malformed text therefore leaves zeros, which RENDER_ValidateSettings accepts for any
// adapter.
void ReadIdentifier(HostRegKey key, uint8_t* identifier) {
    memset(identifier, 0, 16);
    char text[64];
    if (!HOST_RegReadString(key, kIdentifierName, text, sizeof text)) return;
    // %X stores a whole unsigned int, so the parts are scanned at that width and narrowed
    // afterwards.
    unsigned int part[11];
    if (sscanf(text, kIdentifierFormat, &part[0], &part[1], &part[2], &part[3], &part[4], &part[5], &part[6], &part[7],
               &part[8], &part[9], &part[10]) != 11)
        return;
    // The first three groups are numbers and go in with the machine's byte order; the last eight
    // are plain bytes in text order. On a little-endian machine the group 12345678 is stored as 78
    // 56 34 12.
    const uint32_t data1 = part[0];
    const uint16_t data2 = uint16_t(part[1]);
    const uint16_t data3 = uint16_t(part[2]);
    memcpy(identifier, &data1, 4);
    memcpy(identifier + 4, &data2, 2);
    memcpy(identifier + 6, &data3, 2);
    for (int i = 0; i < 8; ++i) identifier[8 + i] = uint8_t(part[3 + i]);
}

// The reverse of ReadIdentifier. The numbers are copied out with memcpy because a byte pointer
// promises no alignment. The text is 38 characters and its terminator, well within the buffer.
void WriteIdentifier(HostRegKey key, const uint8_t* identifier) {
    uint32_t data1;
    uint16_t data2, data3;
    memcpy(&data1, identifier, 4);
    memcpy(&data2, identifier + 4, 2);
    memcpy(&data3, identifier + 6, 2);
    char text[64];
    snprintf(text, sizeof text, kIdentifierFormat, data1, data2, data3, identifier[8], identifier[9], identifier[10],
             identifier[11], identifier[12], identifier[13], identifier[14], identifier[15]);
    HOST_RegWriteString(key, kIdentifierName, text);
}

}  // namespace

bool RENDER_LoadSettings(const char* keyPath, GraphicsSettings* settings) {
    *settings = kDefaultGraphicsSettings;
    const HostRegKey key = HOST_RegOpenKey(HOST_REG_CURRENT_USER, keyPath);
    if (!key) return false;
    uint8_t* base = reinterpret_cast<uint8_t*>(settings);
    for (const Field& field : kFields) {
        uint32_t value = 0;
        // Without keepDefault a failed read goes on to store 0 over the default: Fullscreen, 1 by
        // default, becomes 0 when the key exists but lacks that value.
        if (!HOST_RegReadDword(key, field.name, &value) && field.keepDefault) continue;
        uint8_t* target = base + field.offset;
        // Any nonzero number becomes exactly 1, so that records which mean the same also compare
        // equal byte for byte.
        if (field.kind == FIELD_SWITCH) {
            *target = value != 0 ? 1 : 0;
        } else if (field.kind == FIELD_PERCENT) {
            // Read as signed, so a stored 0xFFFFFFFF means -1 percent and not some 4 billion. A
            // stored 50 gives 0.5.
            const float percent = float(int32_t(value)) * 0.01f;
            memcpy(target, &percent, 4);
        } else {
            memcpy(target, &value, 4);
        }
    }
    ReadIdentifier(key, settings->adapterIdentifier);
    HOST_RegCloseKey(key);
    return true;
}

void RENDER_SaveSettings(const char* keyPath, const GraphicsSettings* settings) {
    const HostRegKey key = HOST_RegCreateKey(HOST_REG_CURRENT_USER, keyPath);
    if (!key) return;
    const uint8_t* base = reinterpret_cast<const uint8_t*>(settings);
    for (const Field& field : kFields) {
        const uint8_t* source = base + field.offset;
        uint32_t value;
        if (field.kind == FIELD_SWITCH) {
            value = *source != 0 ? 1 : 0;
        } else if (field.kind == FIELD_PERCENT) {
            float fraction;
            memcpy(&fraction, source, 4);
            // The fraction of a percent is dropped, not rounded: 0.555 is saved as 55 and loads as
            // 0.55. A negative result wraps here and is turned back by the signed cast when
            // loading.
            value = uint32_t(MATH_TruncateToInt32(fraction * 100.0f));
        } else {
            memcpy(&value, source, 4);
        }
        HOST_RegWriteDword(key, field.name, value);
    }
    WriteIdentifier(key, settings->adapterIdentifier);
    HOST_RegCloseKey(key);
}

// For example 0x3C438780 splits into 0x780 = 1920 wide, 0x438 = 1080 high and 0x3C = 60 hertz.
uint8_t RENDER_UnpackModeID(uint32_t modeId, uint32_t* width, uint32_t* height, uint8_t* refresh) {
    *width = modeId & 0xFFF;
    *height = (modeId >> 12) & 0xFFF;
    *refresh = uint8_t(modeId >> 24);
    return *refresh;
}

void RENDER_SettleModeId(const PCDeviceManager* manager, GraphicsSettings* settings) {
    if (!manager || settings->adapter >= manager->GetAdapterCount()) return;
    // The count is tested first, so resolution 0 exists when it is read below. An id that already
    // names a mode is left as it is.
    if (manager->GetResolutionCount(settings->adapter) == 0 || manager->HasModeId(settings->adapter, settings->modeId))
        return;
    settings->modeId = manager->GetResolution(settings->adapter, 0).modes[0].modeId;
}

// Changes nothing in the record. The adapter index must be checked before GetAdapter uses it, and
// every later test compares with that adapter.
bool RENDER_ValidateSettings(const PCDeviceManager* manager, const GraphicsSettings* settings) {
    if (!manager || !manager->HasSystem()) return false;
    if (settings->adapter >= manager->GetAdapterCount()) return false;
    const AdapterInfo& adapter = manager->GetAdapter(settings->adapter);
    static const uint8_t kAnyAdapter[16] = {};
    // The same index can mean another adapter once the hardware changes, so an identity that is
    // not all zero must match in all 16 bytes.
    if (memcmp(settings->adapterIdentifier, kAnyAdapter, 16) != 0 &&
        memcmp(settings->adapterIdentifier, adapter.identifier.deviceIdentifier, 16) != 0)
        return false;
    // Only full screen depends on the mode id; a windowed record passes with any id.
    if (settings->fullscreen && !manager->HasModeId(settings->adapter, settings->modeId)) return false;
    // 256 is a request for the best level and not a level itself, so it is exempt from the limit.
    // With a limit of 10 (8 times anisotropic), 18 is refused.
    if (settings->bestTextureFilter > adapter.maxFilterLevel && settings->bestTextureFilter != kBestTextureFilter)
        return false;
    if (settings->enableFullscreenEffects &&
        (settings->disableNonPow2Textures || !(adapter.capabilityFlags & ADAPTER_FULLSCREEN_EFFECTS)))
        return false;
    const bool shader3 = adapter.vertexShaderVersion >= HOST_VertexShaderVersion(3, 0) &&
                         adapter.pixelShaderVersion >= HOST_PixelShaderVersion(3, 0);
    // Either switch, useShader20 included, requires version 3.0 for vertex and pixel shaders
    // alike. The default record sets useShader30, so it fails on a lesser adapter.
    if ((settings->useShader20 || settings->useShader30) && !shader3) return false;
    return true;
}
