/*
 * Makes and hands out the shaders of one record, which holds a head, a table of 32-bit offsets and
 * the code those offsets lead to. GetShader fills a slot through the shader cache, and the
 * destructor gives filled slots back to it. The record is read in place, so it must stay valid
 * while variants may still be made. Warm-up draws bind through the state cache so that its memory
 * keeps matching the device.
 */
#include "render/pc/shader_set.h"

#include <cstdio>
#include <cstring>

#include "platform/host/host.h"
#include "render/pc/shader_record.h"
#include "render/pc/state_cache.h"

// A tableBytes of 12 gives 12 / 4 = 3 slots, null at first. Members are initialised in the order
// the class declares them; m_offsets reads m_record and m_shaders reads m_count, so keep that
// order.
PCShaderSet::PCShaderSet(const void* record, bool copy, bool alwaysDefer, bool pixel)
    : m_record(static_cast<const uint8_t*>(record)),
      m_offsets(reinterpret_cast<const int32_t*>(m_record + sizeof(ShaderRecordHead))),
      m_count(reinterpret_cast<const ShaderRecordHead*>(record)->tableBytes / 4),
      m_shaders(new PCShader*[m_count]()),
      m_copy(copy ? 1 : 0),
      m_alwaysDefer(alwaysDefer),
      m_pixel(pixel) {
}

PCShaderSet::~PCShaderSet() {
    ShaderCache* cache = g_pcDeviceManager ? g_pcDeviceManager->GetShaderCache() : nullptr;
    for (uint32_t i = 0; i < m_count; ++i) {
        if (!m_shaders[i] || !cache) continue;
        if (m_pixel)
            cache->ReleasePixelShader(static_cast<PCPixelShader*>(m_shaders[i]));
        else
            cache->ReleaseVertexShader(static_cast<PCVertexShader*>(m_shaders[i]));
    }
    delete[] m_shaders;
}

void PCShaderSet::MakeAll() {
    if (m_alwaysDefer || !g_pcDeviceManager || !g_pcDeviceManager->GetSettings().dontDeferShaderCreation) return;
    // Empty slots are skipped here because GetShader would print a warning for each.
    for (uint32_t i = 0; i < m_count; ++i)
        if (HasVariant(i)) GetShader(i);
}

PCShader* PCShaderSet::GetShader(uint32_t variant) {
    if (variant < m_count && m_shaders[variant]) return m_shaders[variant];
    if (!HasVariant(variant)) {
        char line[128];
        snprintf(line, sizeof line, "WARNING: shader variant %u is not in its set; nothing is made for it\n", variant);
        HOST_DebugOutput(line);
        return nullptr;
    }
    ShaderCache* cache = g_pcDeviceManager ? g_pcDeviceManager->GetShaderCache() : nullptr;
    // The slot stays null, so a later call tries again.
    if (!cache) return nullptr;
    const uint32_t* code = reinterpret_cast<const uint32_t*>(m_record + m_offsets[variant]);
    m_shaders[variant] = m_pixel ? static_cast<PCShader*>(cache->AcquirePixelShader(code, m_copy))
                                 : static_cast<PCShader*>(cache->AcquireVertexShader(code, m_copy));
    return m_shaders[variant];
}

void PCShaderSet::WarmUp(uint32_t) {
}

namespace {

// Three vertices of the warm-up format: position with 1 / w, two colours and
// eight coordinate pairs, all zero.
constexpr uint32_t kWarmUpFvf = HOST_FVF_XYZRHW | HOST_FVF_DIFFUSE | HOST_FVF_SPECULAR | 8 << HOST_FVF_TEXCOUNT_SHIFT;
constexpr uint32_t kWarmUpStride = 16 + 4 + 4 + 8 * 8;
const uint8_t kWarmUpVertices[3 * kWarmUpStride] = {};

}  // namespace

// Draws one invisible triangle with the shader so the driver finishes it
// before the first real frame.
void PCPixelShaderSet::WarmUp(uint32_t variant) {
    PCPixelShader* shader = GetVariant(variant);
    PCStateCache* cache = RENDER_GetStateCache();
    HostGfxDevice* device = cache ? cache->GetDevice() : nullptr;
    if (!shader || !device) return;
    // Closes the scene afterwards only if it was opened here; a caller's open scene stays open.
    const bool began = !cache->IsInScene();
    if (began) {
        device->BeginScene();
        cache->SetInScene(true);
    }
    device->SetFVF(kWarmUpFvf);
    cache->SetPixelShader(shader);
    // SetFVF replaced the vertex declaration without the cache knowing. Binding nothing makes the
    // cache forget its declaration, so the next SetVertexStream sends one again.
    cache->SetVertexStream(nullptr, nullptr);
    device->DrawPrimitiveUP(HOST_PT_TRIANGLELIST, 1, kWarmUpVertices, kWarmUpStride);
    if (began) {
        device->EndScene();
        cache->SetInScene(false);
    }
}

void RENDER_WarmUpShaderSet(PCShaderSet* set) {
    for (uint32_t i = 0; i < set->GetVariantCount(); ++i)
        if (set->HasVariant(i)) set->WarmUp(i);
}
