#pragma once
#include <cstdint>
#include <vector>

#include "platform/host/gfx_device.h"
#include "render/pc/buffer_arena.h"
#include "render/pc/device_manager.h"
#include "render/pc/geometry_source.h"

class VertexDeclaration;

// Geometry that stays: every mesh's vertices share a few large managed
// vertex buffers and its indices a few index buffers, one buffer per page of
// the arena's sub-allocator.
struct MeshBlock {
    uint32_t offset;  // in its buffer
    uint32_t bytes;
    HostGfxBuffer* buffer;
    BufferArena::Node* node;  // null when nothing was allocated
};

class MeshBufferArena : public PCDeviceListener {
public:
    MeshBufferArena(uint32_t vertexPageSize, uint32_t indexPageSize, bool indices32);
    ~MeshBufferArena() override;

    bool OnDeviceReady() override { return true; }
    void OnDeviceLost() override;

    // stride × count bytes aligned to the stride; the page's buffer is made
    // when a block first lands in it. A null node: the arena is full or the
    // buffer could not be made.
    MeshBlock AllocVertices(uint32_t stride, uint32_t count);
    MeshBlock AllocIndices(uint32_t count);
    void FreeVertices(const MeshBlock& block);
    void FreeIndices(const MeshBlock& block);
    bool HasWideIndices() const { return m_indices32; }
    const BufferArena& GetVertexArena() const { return m_vertexArena; }
    const BufferArena& GetIndexArena() const { return m_indexArena; }

private:
    MeshBlock Place(BufferArena::Node* node, uint32_t bytes, uint32_t pageSize, std::vector<HostGfxBuffer*>* buffers,
                    bool vertices);

    uint32_t m_vertexPageSize, m_indexPageSize;
    bool m_indices32;
    std::vector<HostGfxBuffer*> m_vertexBuffers;
    std::vector<HostGfxBuffer*> m_indexBuffers;
    BufferArena m_vertexArena;
    BufferArena m_indexArena;
};

// Copies count × stride bytes; the default fill of mesh vertex data.
void MESH_CopyVertices(void* destination, const void* source, uint32_t count, uint32_t stride);
using MeshFill = void (*)(void* destination, const void* source, uint32_t count, uint32_t stride);

// One mesh's vertices in the arena, filled again after every new device.
class MeshVertexData : public PCDeviceListener, public VertexSource {
public:
    // elements end with HOST_DECL_END; fill null copies the data.
    MeshVertexData(MeshBufferArena* arena, const void* data, const HostVertexElement* elements, uint32_t stride,
                   uint32_t count, MeshFill fill);
    ~MeshVertexData() override;

    bool OnDeviceReady() override;
    void OnDeviceLost() override;

    uint32_t GetFirstVertex() const override { return m_firstVertex; }
    HostGfxBuffer* GetVertexBuffer() const override { return m_block.buffer; }
    HostGfxVertexDeclaration* GetDeclaration() const override;
    uint32_t GetVertexCount() const override { return m_count; }
    uint16_t GetStride() const override { return uint16_t(m_stride); }
    const MeshBlock& GetBlock() const { return m_block; }

private:
    MeshBufferArena* m_arena;
    const void* m_data;
    uint32_t m_stride, m_count;
    VertexDeclaration* m_declaration;
    MeshFill m_fill;
    MeshBlock m_block{};
    uint32_t m_firstVertex = 0;
};

// One mesh's 16-bit indices in the arena (widened where it holds 32-bit ones).
class MeshIndexData : public PCDeviceListener, public IndexSource {
public:
    MeshIndexData(MeshBufferArena* arena, const uint16_t* data, uint32_t count);
    ~MeshIndexData() override;

    bool OnDeviceReady() override;
    void OnDeviceLost() override;

    HostGfxBuffer* GetIndexBuffer() const override { return m_block.buffer; }
    uint32_t GetIndexCount() const override { return m_count; }
    uint32_t GetFirstIndex() const { return m_firstIndex; }
    const MeshBlock& GetBlock() const { return m_block; }

private:
    MeshBufferArena* m_arena;
    const uint16_t* m_data;
    uint32_t m_count;
    MeshBlock m_block{};
    uint32_t m_firstIndex = 0;
};
