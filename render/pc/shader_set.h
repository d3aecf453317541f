#pragma once
#include <cstdint>

#include "render/pc/shader_cache.h"

// The shaders of one shader record, one slot per variant number, made
// through the shader cache on first use or, with DontDeferShaderCreation,
// all when the set is made.
class PCShaderSet {
public:
    // record: 16-byte aligned, checked by its maker. alwaysDefer keeps the
    // set's shaders to first use whatever the setting.
    PCShaderSet(const void* record, bool copy, bool alwaysDefer, bool pixel);
    virtual ~PCShaderSet();
    PCShaderSet(const PCShaderSet&) = delete;
    PCShaderSet& operator=(const PCShaderSet&) = delete;

    // Makes the variant's shader and lets the driver finish it (pixel sets).
    virtual void WarmUp(uint32_t variant);

    uint32_t GetVariantCount() const { return m_count; }
    bool HasVariant(uint32_t variant) const { return variant < m_count && m_offsets[variant] != -1; }

protected:
    // The slot's shader, made now if needed; null with a warning for a slot
    // without a variant.
    PCShader* GetShader(uint32_t variant);
    void MakeAll();

private:
    const uint8_t* m_record;
    const int32_t* m_offsets;
    uint32_t m_count;
    PCShader** m_shaders;
    uint32_t m_copy;
    bool m_alwaysDefer;
    bool m_pixel;
};

class PCVertexShaderSet : public PCShaderSet {
public:
    PCVertexShaderSet(const void* record, bool copy, bool alwaysDefer) : PCShaderSet(record, copy, alwaysDefer, false) {
        MakeAll();
    }
    PCVertexShader* GetVariant(uint32_t variant) { return static_cast<PCVertexShader*>(GetShader(variant)); }
};

class PCPixelShaderSet : public PCShaderSet {
public:
    PCPixelShaderSet(const void* record, bool copy, bool alwaysDefer) : PCShaderSet(record, copy, alwaysDefer, true) {
        MakeAll();
    }
    PCPixelShader* GetVariant(uint32_t variant) { return static_cast<PCPixelShader*>(GetShader(variant)); }
    void WarmUp(uint32_t variant) override;
};

// WarmUp for every existing slot.
void RENDER_WarmUpShaderSet(PCShaderSet* set);
