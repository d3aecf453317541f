#pragma once
#include <cstdint>

class PCRenderDevice;

// Base of every object a renderer makes and must be able to destroy: linked
// at the tail of the renderer's resource list, with a serial from one
// counter. Release defers the destruction to the end of the frame; the
// renderer destroys what is left of its list when it goes.
class PCRenderResource {
public:
    explicit PCRenderResource(PCRenderDevice* renderer);
    virtual ~PCRenderResource();
    PCRenderResource(const PCRenderResource&) = delete;
    PCRenderResource& operator=(const PCRenderResource&) = delete;

    void Release();
    uint32_t GetSerial() const { return m_serial; }
    PCRenderDevice* GetRenderer() const { return m_renderer; }

private:
    friend class PCRenderDevice;
    uint32_t m_serial;
    PCRenderResource* m_previous = nullptr;
    PCRenderResource* m_next = nullptr;
    PCRenderDevice* m_renderer;
};
