#pragma once
#include <cstdint>

#include "render/pc/render_resource.h"

class PCDeviceTexture;

// A texture of the renderer: a device texture and the axes it wraps on
// (bit 0 U, bit 1 V, bit 2 W). It owns the device texture.
class PCTexture : public PCRenderResource {
public:
    PCTexture(PCRenderDevice* renderer, PCDeviceTexture* texture, uint32_t wrapBits);
    ~PCTexture() override;

    PCDeviceTexture* GetDeviceTexture() const { return m_texture; }
    uint32_t GetWrapBits() const { return m_wrapBits; }

private:
    PCDeviceTexture* m_texture;
    uint32_t m_wrapBits;
};
