#pragma once
#include <cstdint>

#include "platform/host/gfx_device.h"
#include "render/pc/device_manager.h"
#include "render/pc/geometry_source.h"

class TransientHeap;
class VertexDeclaration;

// Geometry rewritten every frame: chains of dynamic device buffers handed out
// in blocks. The first block of a buffer in a frame locks it with a discard;
// later blocks are appended to the memory already locked, so a frame never
// waits for the GPU.

// One buffer of a chain (from the global allocator).
struct TransientBufferNode {
    HostGfxBuffer* buffer;
    uint8_t* locked;  // null while not locked
    uint32_t used;    // bytes of vertex buffers, indices of index buffers
    TransientBufferNode* next;
    uint32_t serial;  // creation order: draws sort by buffer in this order
};

class TransientVertexPool : public PCDeviceListener {
public:
    TransientVertexPool(uint32_t bufferSize, uint32_t frameCount);
    ~TransientVertexPool() override;

    bool OnDeviceReady() override;
    void OnDeviceLost() override;
    // Nothing to do before drawing: blocks are written where draws read them.
    void ReadyForDrawing() {}
    // Unlocks the frame's buffers and moves on to the next frame's chain.
    void EndFrame();

    // bytes aligned to alignment from the start of a buffer; the write
    // pointer, or null when no memory can be had (no device, a failed lock,
    // or more than a buffer holds).
    void* Allocate(uint32_t bytes, uint32_t alignment, HostGfxBuffer** buffer, uint32_t* offset);
    // Takes the last bytes of the current buffer back.
    void GiveBack(uint32_t bytes);
    TransientBufferNode* GetCurrentNode() const { return m_current; }
    uint32_t GetBufferSize() const { return m_bufferSize; }

private:
    TransientBufferNode* NewNode();
    bool MakeBuffer(TransientBufferNode* node);

    uint32_t m_bufferSize;
    TransientBufferNode* m_current = nullptr;
    TransientBufferNode** m_chains;
    uint32_t m_frameCount;
    uint32_t m_frame = 0;
};

// A span of 16-bit indices in a transient index buffer.
class IndexSpan : public IndexSource {
public:
    IndexSpan(HostGfxBuffer* buffer, uint16_t* data, uint32_t first, uint32_t count)
        : m_buffer(buffer), m_data(data), m_first(first), m_count(count) {}
    HostGfxBuffer* GetIndexBuffer() const override { return m_buffer; }
    uint32_t GetIndexCount() const override { return m_count; }
    uint16_t* GetData() const { return m_data; }
    uint32_t GetFirstIndex() const { return m_first; }

private:
    HostGfxBuffer* m_buffer;
    uint16_t* m_data;
    uint32_t m_first;
    uint32_t m_count;
};

// Buffers of 65535 16-bit indices in one chain; spans live in the transient heap.
class TransientIndexPool : public PCDeviceListener {
public:
    static constexpr uint32_t kIndicesPerBuffer = 65535;

    TransientIndexPool(TransientHeap* heap, uint32_t bufferCount);
    ~TransientIndexPool() override;

    bool OnDeviceReady() override;
    void OnDeviceLost() override;
    void EndFrame();
    // Null when no memory can be had.
    IndexSpan* Allocate(uint32_t count);

private:
    TransientHeap* m_heap;
    TransientBufferNode* m_current = nullptr;
    TransientBufferNode* m_first = nullptr;
};

// One dynamic index buffer of a fixed number of 16-bit indices.
class DynamicIndexBuffer : public PCDeviceListener {
public:
    explicit DynamicIndexBuffer(uint32_t indexCount);
    ~DynamicIndexBuffer() override;

    bool OnDeviceReady() override;
    void OnDeviceLost() override;
    // The whole buffer for writing, discarding what it held; null without one.
    uint16_t* Lock();
    void Unlock();
    HostGfxBuffer* GetBuffer() const { return m_buffer; }

private:
    uint32_t m_indexCount;
    HostGfxBuffer* m_buffer = nullptr;
    bool m_locked = false;
};

// Vertices of one format in a transient vertex buffer.
class VertexSpan : public VertexSource {
public:
    VertexSpan(HostGfxBuffer* buffer, uint8_t* data, const VertexDeclaration* format, uint32_t first, uint32_t count,
               uint32_t bufferSerial)
        : m_buffer(buffer),
          m_data(data),
          m_format(format),
          m_first(first),
          m_count(count),
          m_bufferSerial(bufferSerial) {}
    // Allocates count vertices of the format from the pool; the span's data
    // is null when the pool had no memory.
    VertexSpan(TransientVertexPool* pool, const VertexDeclaration* format, uint32_t count);

    uint32_t GetFirstVertex() const override { return m_first; }
    HostGfxBuffer* GetVertexBuffer() const override { return m_buffer; }
    HostGfxVertexDeclaration* GetDeclaration() const override;
    uint32_t GetVertexCount() const override { return m_count; }
    uint16_t GetStride() const override;
    // The span's first vertex.
    uint8_t* GetData() const { return m_data; }
    const VertexDeclaration* GetFormat() const { return m_format; }
    uint32_t GetBufferSerial() const { return m_bufferSerial; }
    void Grow(uint32_t count) { m_count += count; }

private:
    HostGfxBuffer* m_buffer;
    uint8_t* m_data;
    const VertexDeclaration* m_format;
    uint32_t m_first;
    uint32_t m_count;
    uint32_t m_bufferSerial;
};

// A stream of one vertex format through a pool of its own: blocks that land
// in the same buffer grow one span, whose users draw from their own start
// vertices.
class TransientVertexStream {
public:
    static constexpr uint32_t kBufferSize = 0x80000;

    TransientVertexStream(TransientHeap* heap, const VertexDeclaration* format);

    // count vertices; the span they lie in (null without memory), their
    // first vertex in it and where to write them.
    VertexSpan* Allocate(uint32_t count, uint32_t* firstVertex, uint8_t** data);
    void GiveBack(uint32_t count);
    void Reset();
    void EndFrame() { m_pool.EndFrame(); }
    uint32_t GetTotalVertices() const { return m_total; }

private:
    const VertexDeclaration* m_format;
    TransientVertexPool m_pool;
    TransientHeap* m_heap;
    HostGfxBuffer* m_lastBuffer = nullptr;
    VertexSpan* m_span = nullptr;
    uint32_t m_total = 0;
};

// Primitives of one type gathered for the port's fixed path in nodes of the
// transient heap, each a run of vertices in a span.
class PrimitiveBatch {
public:
    struct Node {
        VertexSpan* span;
        uint32_t vertexCount;
        uint32_t startVertex;
        Node* next;
    };

    PrimitiveBatch(TransientHeap* heap, const VertexDeclaration* format, uint32_t primitiveType);

    // A zeroed node after the current one; it becomes the current node.
    Node* NewNode();
    // Draws every node from the first up to one with no vertices.
    void Draw(const Node* first) const;
    void Reset();
    void EndFrame() { m_stream.EndFrame(); }
    TransientVertexStream& GetStream() { return m_stream; }
    Node* GetCurrentNode() const { return m_current; }
    uint32_t GetVerticesPerPrimitive() const { return m_verticesPerPrimitive; }

private:
    TransientHeap* m_heap;
    TransientVertexStream m_stream;
    uint32_t m_primitiveType;
    uint32_t m_verticesPerPrimitive;
    uint16_t m_stride;
    Node* m_current = nullptr;
};

// The usage of the transient device buffers: write-only unless vertices are
// processed in software.
uint32_t RENDER_DynamicUsage();
