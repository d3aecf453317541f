// The renderer's lighting, constants, fog and reflection plane: what the
// shader path's programs read.

#include <cstdio>
#include <cstring>

#include "platform/host/host.h"
#include "render/pc/render_device.h"
#include "render/pc/state_cache.h"

namespace {

Vector Scaled(const Vector& v, float s) {
    return Vector(v.x * s, v.y * s, v.z * s, v.w * s);
}

void AddScaled(Vector* sum, const Vector& v, float s) {
    *sum = Vector(sum->x + v.x * s, sum->y + v.y * s, sum->z + v.z * s, sum->w + v.w * s);
}

float Channel(const Vector& v, int channel) {
    return channel == 0 ? v.x : channel == 1 ? v.y : v.z;
}

void Warn(const char* what, uint32_t index) {
    char line[160];
    snprintf(line, sizeof line, "WARNING: %s %u is outside the renderer's table; nothing changes\n", what, index);
    HOST_DebugOutput(line);
}

uint32_t FloatBits(float value) {
    uint32_t bits;
    memcpy(&bits, &value, 4);
    return bits;
}

// The negated test sends NaN to 0 along with negative channels. Fractions are cut off: 0.5 gives
// 127.5, stored as 127.
uint32_t FogByte(float channel) {
    const float scaled = channel * 255.0f;
    if (!(scaled > 0.0f)) return 0;
    return scaled >= 255.0f ? 255 : uint32_t(scaled);
}

}  // namespace

// --- Live copies -----------------------------------------------------------------------

Vector* PCRenderDevice::LiveCopy(Vector** live, uint32_t count) {
    // While a view is open and not suppressed, every call moves the live pointer to a fresh heap
    // copy, so whoever took the earlier pointer keeps its old values. The contents are copied
    // because a caller may leave them unwritten, as SetPointLight does for a null light. Otherwise
    // the current array is changed in place.
    if (m_viewOpen && !m_suppressed) {
        Vector* copy = static_cast<Vector*>(m_heap.Allocate(count * uint32_t(sizeof(Vector))));
        memcpy(copy, *live, count * sizeof(Vector));
        *live = copy;
    }
    return *live;
}

void PCRenderDevice::FoldLiveCopies() {
    // Brings the last values set back into the device's own arrays and points the live pointers
    // there, so that none still refers to heap memory.
    for (uint32_t set = 0; set < 2; ++set) {
        if (m_shLive[set] != m_sh[set]) memcpy(m_sh[set], m_shLive[set], sizeof m_sh[set]);
        m_shLive[set] = m_sh[set];
    }
    for (uint32_t i = 0; i < kPointLightCount; ++i) {
        if (m_pointLive[i] != m_pointLights[i]) memcpy(m_pointLights[i], m_pointLive[i], sizeof m_pointLights[i]);
        m_pointLive[i] = m_pointLights[i];
    }
}

// --- Directional lights and spherical harmonics ----------------------------------------------

void PCRenderDevice::SetAmbient(float red, float green, float blue) {
    // Only stored here: ambient and directional lights enter the SH vectors when UpdateLightSH
    // runs.
    m_ambient = Vector(red, green, blue, 0.0f);
}

void PCRenderDevice::SetLight(uint32_t index, const RenderLight* light) {
    if (index >= kDirectionalLightCount) return Warn("light", index);
    if (light) {
        m_lights[index].colour = Vector(light->colour.x, light->colour.y, light->colour.z, 0.0f);
        m_lights[index].direction = light->direction;
    } else {
        m_lights[index] = RenderLight{};
    }
}

void PCRenderDevice::SetExtraColor(float red, float green, float blue) {
    m_extraColour = Vector(red, green, blue, 1.0f);
}

// Projects the lights onto the nine spherical harmonics of bands 0 to 2. Directions must have unit
// length and point the way the light travels: the linear terms are negated to face the source,
// while in the quadratic terms the signs cancel. A light shining along (0, -1, 0) adds 0.488603 of
// its colour to c[1] and -0.546274 to c[8].
void PCRenderDevice::ComputeLightSH(const RenderLight* lights, uint32_t count, const Vector& ambient, Vector* c) const {
    // The factor cancels k4 in StoreSHSet: 0.886227 * 1.1283791 is 1, so an ambient of 0.2 ends as
    // a constant term of 0.2.
    c[0] = Scaled(ambient, 1.1283791f);
    for (int k = 1; k < 9; ++k) c[k] = Vector(0, 0, 0, 0);
    for (uint32_t i = 0; i < count; ++i) {
        const Vector& L = lights[i].colour;
        const float x = lights[i].direction.x, y = lights[i].direction.y, z = lights[i].direction.z;
        AddScaled(&c[0], L, 0.282095f);
        AddScaled(&c[1], L, -0.488603f * y);
        AddScaled(&c[2], L, -0.488603f * z);
        AddScaled(&c[3], L, -0.488603f * x);
        AddScaled(&c[4], L, 1.092548f * x * y);
        AddScaled(&c[5], L, 1.092548f * y * z);
        AddScaled(&c[6], L, 0.315392f * (3.0f * z * z - 1.0f));
        AddScaled(&c[7], L, 1.092548f * x * z);
        AddScaled(&c[8], L, 0.546274f * (x * x - y * y));
    }
}

// The ten vectors the programs evaluate the irradiance with: three rows of
// the quadratic form per colour channel, then the constant term.
void PCRenderDevice::StoreSHSet(uint32_t set, const Vector* c) {
    constexpr float k1 = 0.429043f, k2 = 1.023328f, k3 = 0.743125f, k4 = 0.886227f, k5 = 0.247708f;
    // All ten vectors are rewritten. Rows are grouped by axis, then channel: green has its x, y
    // and z rows in out[1], out[4] and out[7].
    Vector* out = LiveCopy(&m_shLive[set], kSHVectorCount);
    for (int ch = 0; ch < 3; ++ch) {
        const auto C = [&](int k) { return Channel(c[k], ch); };
        out[ch] = Vector(k1 * C(8), k1 * C(4), k1 * C(7), k2 * C(3));
        out[3 + ch] = Vector(k1 * C(4), -k1 * C(8), k1 * C(5), k2 * C(1));
        out[6 + ch] = Vector(k1 * C(7), k1 * C(5), k3 * C(6), k2 * C(2));
    }
    // Coefficient 6 belongs to 3zz - 1, so it is split: the zz part is in the z row with k3, the
    // -1 part is taken off here with k5.
    const auto constant = [&](int ch) { return k4 * Channel(c[0], ch) - k5 * Channel(c[6], ch); };
    out[9] = Vector(constant(0), constant(1), constant(2), 0.0f);
}

void PCRenderDevice::UpdateLightSH() {
    Vector coefficients[9];
    ComputeLightSH(m_lights, kDirectionalLightCount, m_ambient, coefficients);
    StoreSHSet(0, coefficients);
}

// Expects nine vectors in the coefficient order of ComputeLightSH; set 0, made from the
// directional lights, is left alone.
void PCRenderDevice::SetEnvironmentSH(const Vector* coefficients) {
    StoreSHSet(1, coefficients);
}

// --- Point lights, constants and fog ------------------------------------------------------

void PCRenderDevice::SetPointLight(uint32_t index, const RenderPointLight* light) {
    if (index >= kPointLightCount) return;
    Vector* out = LiveCopy(&m_pointLive[index], 2);
    // A null light only clears the enabled mark; the slot's vectors keep their values.
    m_pointEnabled[index] = light != nullptr;
    if (!light) return;
    // The range must not be 0, as its reciprocal is stored: 8 gives 0.125. Colours are kept at
    // half strength, red 1 as 0.5.
    out[0] = Vector(light->x, light->y, light->z, 1.0f / light->range);
    out[1] = Vector(light->red * 0.5f, light->green * 0.5f, light->blue * 0.5f, 0.0f);
}

void PCRenderDevice::SetVectorConstant(uint32_t index, const Vector& value) {
    if (index >= kVectorConstantCount) return Warn("vector constant", index);
    Vector& constant = m_vectorConstants[index];
    // The slot keeps its own w; the caller's is ignored.
    constant = Vector(value.x, value.y, value.z, constant.w);
}

void PCRenderDevice::SetFog(const RenderFog& fog) {
    m_fog = fog;
    m_fogColour = 0xFF000000u | FogByte(fog.red) << 16 | FogByte(fog.green) << 8 | FogByte(fog.blue);
    if (fog.enabled) {
        const float range = fog.farDistance - fog.nearDistance;
        // Makes x + y * distance run from 0 at near to 1 at far: near 10 and far 110 give (-0.1,
        // 0.01). The two distances must differ.
        m_fogVectors[0] = Vector(-fog.nearDistance / range, 1.0f / range, 0.0f, 0.0f);
        m_fogVectors[1] = Vector(fog.red, fog.green, fog.blue, 0.0f);
        if (PCStateCache* cache = RENDER_GetStateCache(); cache && cache->GetDevice()) {
            // The render state takes a 32-bit word, so the float's bits are passed unconverted.
            cache->GetDevice()->SetRenderState(HOST_RS_FOGSTART, FloatBits(fog.nearDistance));
            cache->GetDevice()->SetRenderState(HOST_RS_FOGEND, FloatBits(fog.farDistance));
        }
    } else {
        m_fogVectors[0] = m_fogVectors[1] = Vector(0, 0, 0, 0);
    }
    if (PCStateCache* cache = RENDER_GetStateCache()) cache->SetFog(m_fogColour, fog.enabled != 0);
}

// --- Reflection ---------------------------------------------------------------------------

bool PCRenderDevice::GetReflectionPlane(Vector* plane, Vector* point, void** owner) const {
    if (!g_pcDeviceManager || !g_pcDeviceManager->GetSettings().enableReflection) return false;
    // The outputs are optional, and none is written when the answer is false.
    if (m_reflectionAvailable) {
        if (plane) *plane = m_reflectionPlane;
        if (point) *point = m_reflectionPoint;
        if (owner) *owner = m_reflectionOwner;
    }
    return m_reflectionAvailable;
}

void PCRenderDevice::RegisterReflectionCandidate(const Vector& plane, const Vector& point, void* owner,
                                                 float distance) {
    // Keeps the nearest candidate; at equal distance the first registered stays.
    // GetReflectionPlane reads other members, so registering alone does not change its answer.
    if (distance >= m_candidate.distance) return;
    m_candidate = ReflectionCandidate{plane, point, owner, distance};
}
