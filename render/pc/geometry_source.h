#pragma once
#include <cstdint>

#include "platform/host/gfx_device.h"

// What the state cache and the draws read of geometry, transient or static
// alike: vertex spans and mesh vertex data are vertex sources, index spans
// and mesh index data index sources.
class VertexSource {
public:
    virtual ~VertexSource() = default;
    virtual uint32_t GetFirstVertex() const = 0;
    virtual HostGfxBuffer* GetVertexBuffer() const = 0;
    virtual HostGfxVertexDeclaration* GetDeclaration() const = 0;
    virtual uint32_t GetVertexCount() const = 0;
    virtual uint16_t GetStride() const = 0;
};

class IndexSource {
public:
    virtual ~IndexSource() = default;
    virtual HostGfxBuffer* GetIndexBuffer() const = 0;
    virtual uint32_t GetIndexCount() const = 0;
};
