/*
 * Checks a shader record before its offsets are followed. The size fields are tested first, then
 * each slot's offset, then the code it leads to, so that no read passes the record's stated end.
 */
#include "render/pc/shader_record.h"

#include <cstring>

#include "platform/host/gfx_device.h"

uint32_t SHADER_CodeWords(const uint32_t* code, uint32_t available) {
    for (uint32_t i = 0; i < available; ++i)
        if (code[i] == kShaderEndToken) return i + 1;
    return 0;
}

bool SHADER_CheckRecord(const void* record, uint32_t size, bool pixel) {
    if (size < sizeof(ShaderRecordHead) || (reinterpret_cast<uintptr_t>(record) & 3)) return false;
    const uint32_t* words = static_cast<const uint32_t*>(record);
    const uint32_t tableBytes = words[0], totalBytes = words[1];
    // The total is known to hold the head before the head is subtracted from it, so the unsigned
    // difference can't wrap.
    if (tableBytes % 4 || totalBytes % 4 || totalBytes > size || totalBytes < sizeof(ShaderRecordHead) ||
        tableBytes > totalBytes - sizeof(ShaderRecordHead))
        return false;
    const uint32_t variantsStart = uint32_t(sizeof(ShaderRecordHead)) + tableBytes;
    for (uint32_t slot = 0; slot < tableBytes / 4; ++slot) {
        const int32_t offset = int32_t(words[2 + slot]);
        if (offset == kShaderNoVariant) continue;
        // With two slots the table takes 8 bytes and variants start at byte 16; an offset of 12
        // would point into the table and fails.
        if (offset < int32_t(variantsStart) || uint32_t(offset) >= totalBytes || offset % 4) return false;
        const uint32_t* variant = words + offset / 4;
        uint32_t available = (totalBytes - uint32_t(offset)) / 4;
        if (available >= 4 && variant[0] == kShaderVariantMarker && variant[1] == kShaderVariantMarker2) {
            variant += 4;
            available -= 4;
        }
        const uint32_t codeWords = SHADER_CodeWords(variant, available);
        if (!codeWords || !HOST_IsDeviceShaderCode(variant, codeWords, pixel)) return false;
    }
    return true;
}
