#pragma once
#include <cstdint>
#include <vector>

#include "platform/host/gfx_device.h"

// A state block as both backends keep one: the stage, sampler and render
// states set while it was recorded, set again through the device's own
// setters. Only platform/host uses this.
class HostRecordedStateBlock : public HostGfxStateBlock {
public:
    enum Kind : uint8_t { RENDER, STAGE, SAMPLER };
    struct Change {
        Kind kind;
        uint32_t unit;  // stage or sampler
        uint32_t state;
        uint32_t value;
    };

    explicit HostRecordedStateBlock(HostGfxDevice* device) : m_device(device) {}
    void Add(Kind kind, uint32_t unit, uint32_t state, uint32_t value) {
        m_changes.push_back(Change{kind, unit, state, value});
    }
    void Apply() override {
        for (const Change& c : m_changes) {
            if (c.kind == RENDER)
                m_device->SetRenderState(c.state, c.value);
            else if (c.kind == STAGE)
                m_device->SetTextureStageState(c.unit, c.state, c.value);
            else
                m_device->SetSamplerState(c.unit, c.state, c.value);
        }
    }
    void Release() override { delete this; }

protected:
    ~HostRecordedStateBlock() override = default;

private:
    HostGfxDevice* m_device;
    std::vector<Change> m_changes;
};
