/*
 * Keeps one declaration object per distinct element list, found by walking a linked list and added
 * at its head when no match exists. The elements are copied, so the device object can be made
 * again from them after a device loss. DeleteAll ends every shared pointer that Get returned.
 */
#include "render/pc/vertex_declaration.h"

#include <cstring>

#include "platform/pc/fatal_error.h"

namespace {

VertexDeclaration* s_shared;

uint32_t ElementCount(const HostVertexElement* elements) {
    uint32_t count = 0;
    // Only the stream field marks the end. Fifteen elements pass and a sixteenth is fatal, which
    // leaves room in the array for the end element.
    while (elements[count].stream != HOST_DECL_END.stream) {
        if (++count > kMaxDeclarationElements)
            PC_FatalError("A vertex declaration has more than %u elements", kMaxDeclarationElements);
    }
    return count;
}

}  // namespace

uint32_t RENDER_DeclTypeSize(uint32_t type) {
    switch (type) {
        case HOST_DECLTYPE_FLOAT1:
            return 4;
        case HOST_DECLTYPE_FLOAT2:
            return 8;
        case HOST_DECLTYPE_FLOAT3:
            return 12;
        case HOST_DECLTYPE_FLOAT4:
            return 16;
        case HOST_DECLTYPE_SHORT4:
        case HOST_DECLTYPE_SHORT4N:
        case HOST_DECLTYPE_USHORT4N:
        case HOST_DECLTYPE_FLOAT16_4:
            return 8;
        default:
            return type <= 16 ? 4 : 0;
    }
}

VertexDeclaration* VertexDeclaration::Get(const HostVertexElement* elements) {
    const uint32_t count = ElementCount(elements);
    for (VertexDeclaration* d = s_shared; d; d = d->m_next)
        if (d->m_count == count && memcmp(d->m_elements, elements, count * sizeof(HostVertexElement)) == 0) return d;
    VertexDeclaration* declaration = new VertexDeclaration(elements, count);
    declaration->m_next = s_shared;
    s_shared = declaration;
    declaration->CreateIfReady();
    return declaration;
}

void VertexDeclaration::DeleteAll() {
    while (VertexDeclaration* d = s_shared) {
        // The head moves on before the delete, because the link is part of the object.
        s_shared = d->m_next;
        delete d;
    }
}

VertexDeclaration::VertexDeclaration(const HostVertexElement* elements, uint32_t count) : m_count(count) {
    memcpy(m_elements, elements, count * sizeof(HostVertexElement));
    m_elements[count] = HOST_DECL_END;
    uint32_t size = 0;
    // The size is the plain sum of the element sizes: FLOAT3, FLOAT2 and a 4-byte type give 12 + 8
    // + 4 = 24.
    for (uint32_t i = 0; i < count; ++i) size += RENDER_DeclTypeSize(elements[i].type);
    m_vertexSize = uint16_t(size);
}

VertexDeclaration::~VertexDeclaration() {
    OnDeviceLost();
}

bool VertexDeclaration::OnDeviceReady() {
    // An earlier device object is released first, so a repeated call does not leak it.
    OnDeviceLost();
    m_declaration = g_pcDeviceManager->GetDevice()->CreateVertexDeclaration(m_elements);
    if (m_declaration) return true;
    Fail();
    return false;
}

void VertexDeclaration::OnDeviceLost() {
    if (m_declaration) m_declaration->Release();
    m_declaration = nullptr;
}
