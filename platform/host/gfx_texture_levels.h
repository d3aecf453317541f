#pragma once
#include <cstdint>
#include <vector>

#include "platform/host/gfx_device.h"

// A texture's level surfaces as both backends keep them: one per level,
// owned by the texture. Only platform/host uses this.
class HostLeveledTexture : public HostGfxTexture {
public:
    uint32_t GetLevelCount() const override { return uint32_t(m_surfaces.size()); }
    bool GetLevelDesc(uint32_t level, HostSurfaceDesc* desc) const override {
        if (level >= m_surfaces.size()) return false;
        m_surfaces[level]->GetDesc(desc);
        return true;
    }
    HostGfxSurface* GetSurfaceLevel(uint32_t level) override {
        return level < m_surfaces.size() ? m_surfaces[level] : nullptr;
    }

protected:
    std::vector<HostGfxSurface*> m_surfaces;
};
