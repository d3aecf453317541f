#pragma once
#include <cstdint>

#include "platform/host/gfx_device.h"
#include "render/pc/device_manager.h"

constexpr uint32_t kMaxDeclarationElements = 15;

// A vertex declaration shared by every user of the same element list; the
// shared ones are deleted together when the device manager goes.
class VertexDeclaration : public PCDeviceListener {
public:
    // The shared declaration of the list (ending with HOST_DECL_END): equal
    // element by element up to the end element.
    static VertexDeclaration* Get(const HostVertexElement* elements);
    static void DeleteAll();

    bool OnDeviceReady() override;
    void OnDeviceLost() override;

    HostGfxVertexDeclaration* GetDeclaration() const { return m_declaration; }
    uint16_t GetVertexSize() const { return m_vertexSize; }

private:
    VertexDeclaration(const HostVertexElement* elements, uint32_t count);
    ~VertexDeclaration() override;

    HostVertexElement m_elements[kMaxDeclarationElements + 1];
    uint32_t m_count;
    HostGfxVertexDeclaration* m_declaration = nullptr;
    uint16_t m_vertexSize;
    VertexDeclaration* m_next = nullptr;
};

// Bytes of one element of the type.
uint32_t RENDER_DeclTypeSize(uint32_t type);
