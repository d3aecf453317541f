/*
 * Hands out per-frame vertex and index memory from chains of dynamic device buffers. A node's used
 * count drives everything: at 0 the next block locks the buffer, above 0 blocks are appended to
 * the locked memory, and a block that does not fit moves on to the next node, which is created if
 * needed. Ending a frame unlocks the buffers and sets the counts back to 0, so write pointers are
 * good only until then. Vertex streams merge blocks of one buffer into one span, and primitive
 * batches draw runs of vertices from such spans. Nodes outlive the device buffers, which come and
 * go with the device.
 */
#include "render/pc/transient_buffers.h"

#include <cstring>

#include "render/pc/state_cache.h"
#include "render/pc/transient_heap.h"
#include "render/pc/vertex_declaration.h"

namespace {

// Starts at 1, so the 0 of a span that got no memory matches no buffer. Vertex and index nodes
// draw from the same count.
uint32_t s_nextBufferSerial = 1;

TransientBufferNode* MakeNode() {
    return new TransientBufferNode{nullptr, nullptr, 0, nullptr, s_nextBufferSerial++};
}

// Unlocks before releasing. The node itself stays in its chain with its serial, ready to be given
// a new buffer.
void ReleaseNode(TransientBufferNode* node) {
    if (!node->buffer) return;
    if (node->locked) node->buffer->Unlock();
    node->buffer->Release();
    node->buffer = nullptr;
    node->locked = nullptr;
    node->used = 0;
}

void DeleteChain(TransientBufferNode* node) {
    while (node) {
        TransientBufferNode* next = node->next;
        ReleaseNode(node);
        delete node;
        node = next;
    }
}

// The first block of a buffer in a frame locks it whole, discarding what it held.
bool LockNode(TransientBufferNode* node) {
    // A buffer whose blocks were all given back is at 0 again but still locked; it must not be
    // locked a second time.
    if (node->locked) return true;
    void* data = nullptr;
    if (!node->buffer || !node->buffer->Lock(0, 0, &data, HOST_LOCK_DISCARD)) return false;
    node->locked = static_cast<uint8_t*>(data);
    return true;
}

// Clearing used along with the lock makes the next block start at 0, which is what causes a new
// lock.
void UnlockChain(TransientBufferNode* node) {
    for (; node; node = node->next) {
        if (node->locked) node->buffer->Unlock();
        node->locked = nullptr;
        node->used = 0;
    }
}

HostGfxBuffer* MakeIndexBuffer() {
    return g_pcDeviceManager->GetDevice()->CreateIndexBuffer(
        TransientIndexPool::kIndicesPerBuffer * 2, RENDER_DynamicUsage(), HOST_FMT_INDEX16, HOST_POOL_DEFAULT);
}

bool DeviceReady() {
    return g_pcDeviceManager && g_pcDeviceManager->GetState() == DS_READY && g_pcDeviceManager->GetDevice();
}

}  // namespace

// Without a device manager the answer is the write-only usage, as for hardware vertex processing.
uint32_t RENDER_DynamicUsage() {
    const bool software = g_pcDeviceManager && (g_pcDeviceManager->GetBehaviourFlags() & HOST_CREATE_SOFTWARE_VP);
    return software ? uint32_t(HOST_USAGE_DYNAMIC) : uint32_t(HOST_USAGE_DYNAMIC | HOST_USAGE_WRITEONLY);
}

// --- Vertex pool -----------------------------------------------------------------------

TransientVertexPool::TransientVertexPool(uint32_t bufferSize, uint32_t frameCount)
    : m_bufferSize(bufferSize), m_frameCount(frameCount ? frameCount : 1) {
    // One node per chain from the start means m_current is never null. A frame count of 0 was
    // raised to 1, which also keeps the modulus in EndFrame valid. The chains must stand before
    // CreateIfReady, since OnDeviceReady walks them.
    m_chains = new TransientBufferNode*[m_frameCount];
    for (uint32_t frame = 0; frame < m_frameCount; ++frame) m_chains[frame] = MakeNode();
    m_current = m_chains[0];
    CreateIfReady();
}

TransientVertexPool::~TransientVertexPool() {
    for (uint32_t frame = 0; frame < m_frameCount; ++frame) DeleteChain(m_chains[frame]);
    delete[] m_chains;
}

bool TransientVertexPool::MakeBuffer(TransientBufferNode* node) {
    node->buffer =
        g_pcDeviceManager->GetDevice()->CreateVertexBuffer(m_bufferSize, RENDER_DynamicUsage(), 0, HOST_POOL_DEFAULT);
    return node->buffer != nullptr;
}

bool TransientVertexPool::OnDeviceReady() {
    // Drops buffers that are still held, so a repeated call does not leak them.
    OnDeviceLost();
    for (uint32_t frame = 0; frame < m_frameCount; ++frame) {
        for (TransientBufferNode* node = m_chains[frame]; node; node = node->next) {
            if (!MakeBuffer(node)) {
                Fail();
                return false;
            }
        }
    }
    return true;
}

// Buffer and write pointers handed out earlier must not be used after this; the chains keep their
// length for the next device.
void TransientVertexPool::OnDeviceLost() {
    for (uint32_t frame = 0; frame < m_frameCount; ++frame)
        for (TransientBufferNode* node = m_chains[frame]; node; node = node->next) ReleaseNode(node);
}

// Links the node in even when the device is not ready. It then has no buffer, and locking it
// fails.
TransientBufferNode* TransientVertexPool::NewNode() {
    TransientBufferNode* node = MakeNode();
    if (DeviceReady()) MakeBuffer(node);
    node->next = m_current->next;
    m_current->next = node;
    return node;
}

void* TransientVertexPool::Allocate(uint32_t bytes, uint32_t alignment, HostGfxBuffer** buffer, uint32_t* offset) {
    if (bytes > m_bufferSize) return nullptr;
    TransientBufferNode* node = m_current;
    uint32_t start = node->used;
    // Rounds up by division because the alignment is a vertex stride and need not be a power of
    // two: 100 used bytes at stride 24 give (100 + 23) / 24 = 5, so the block starts at 120.
    if (alignment > 1) start = (start + alignment - 1) / alignment * alignment;
    // Testing start first keeps the subtraction from wrapping when rounding has gone past the end.
    if (start <= m_bufferSize && bytes <= m_bufferSize - start) {
        if (start == 0 && !LockNode(node)) return nullptr;
        // Reached with an unlocked buffer when an earlier lock failed after used had been set
        // below; the node then refuses blocks until used is 0 again.
        if (!node->locked) return nullptr;
        node->used = start + bytes;
    } else {
        // The rest of the old buffer stays unused for this frame. Offset 0 suits every alignment,
        // so no rounding is needed.
        node = m_current->next ? m_current->next : NewNode();
        m_current = node;
        start = 0;
        node->used = bytes;
        if (!LockNode(node)) return nullptr;
    }
    *buffer = node->buffer;
    *offset = start;
    return node->locked + start;
}

// Reaches back only within the current buffer and stops at 0, so it has to follow the allocation
// it shortens, before any other.
void TransientVertexPool::GiveBack(uint32_t bytes) {
    m_current->used = bytes < m_current->used ? m_current->used - bytes : 0;
}

void TransientVertexPool::EndFrame() {
    UnlockChain(m_chains[m_frame]);
    // Goes round the chains: with two frames the order is 0, 1, 0. The chain entered was unlocked
    // and emptied when it was last left.
    m_frame = (m_frame + 1) % m_frameCount;
    m_current = m_chains[m_frame];
}

// --- Index pool --------------------------------------------------------------------------

TransientIndexPool::TransientIndexPool(TransientHeap* heap, uint32_t bufferCount) : m_heap(heap) {
    // Made outside the loop, so there is a current node even for a buffer count of 0.
    m_first = MakeNode();
    TransientBufferNode* last = m_first;
    for (uint32_t i = 1; i < bufferCount; ++i) last = last->next = MakeNode();
    m_current = m_first;
    CreateIfReady();
}

TransientIndexPool::~TransientIndexPool() {
    DeleteChain(m_first);
}

bool TransientIndexPool::OnDeviceReady() {
    OnDeviceLost();
    for (TransientBufferNode* node = m_first; node; node = node->next) {
        node->buffer = MakeIndexBuffer();
        if (!node->buffer) {
            Fail();
            return false;
        }
    }
    return true;
}

void TransientIndexPool::OnDeviceLost() {
    for (TransientBufferNode* node = m_first; node; node = node->next) ReleaseNode(node);
}

IndexSpan* TransientIndexPool::Allocate(uint32_t count) {
    if (count > kIndicesPerBuffer) return nullptr;
    TransientBufferNode* node = m_current;
    // Counted in indices here, not bytes. Both terms of the sum below are at most 65535, so it
    // cannot wrap.
    uint32_t first = node->used;
    if (first + count <= kIndicesPerBuffer) {
        if (first == 0 && !LockNode(node)) return nullptr;
        if (!node->locked) return nullptr;
        node->used = first + count;
    } else {
        node = m_current->next;
        if (!node) {
            node = MakeNode();
            if (DeviceReady()) node->buffer = MakeIndexBuffer();
            node->next = m_current->next;
            m_current->next = node;
        }
        m_current = node;
        first = 0;
        node->used = count;
        if (!LockNode(node)) return nullptr;
    }
    // The cast comes before the addition, so first advances by 16-bit indices.
    uint16_t* data = reinterpret_cast<uint16_t*>(node->locked) + first;
    return m_heap->New<IndexSpan>(node->buffer, data, first, count);
}

void TransientIndexPool::EndFrame() {
    // There is one chain for all frames; the whole of it is unlocked and filling starts over at
    // its first node.
    UnlockChain(m_first);
    m_current = m_first;
}

// --- Dynamic index buffer ------------------------------------------------------------------

DynamicIndexBuffer::DynamicIndexBuffer(uint32_t indexCount) : m_indexCount(indexCount) {
    CreateIfReady();
}

DynamicIndexBuffer::~DynamicIndexBuffer() {
    OnDeviceLost();
}

bool DynamicIndexBuffer::OnDeviceReady() {
    OnDeviceLost();
    m_buffer = g_pcDeviceManager->GetDevice()->CreateIndexBuffer(m_indexCount * 2, RENDER_DynamicUsage(),
                                                                 HOST_FMT_INDEX16, HOST_POOL_DEFAULT);
    if (m_buffer) return true;
    Fail();
    return false;
}

void DynamicIndexBuffer::OnDeviceLost() {
    if (!m_buffer) return;
    if (m_locked) m_buffer->Unlock();
    m_locked = false;
    m_buffer->Release();
    m_buffer = nullptr;
}

// Also gives null while an earlier lock is still held, so each successful call needs its Unlock
// before the next.
uint16_t* DynamicIndexBuffer::Lock() {
    void* data = nullptr;
    if (!m_buffer || m_locked || !m_buffer->Lock(0, 0, &data, HOST_LOCK_DISCARD)) return nullptr;
    m_locked = true;
    return static_cast<uint16_t*>(data);
}

void DynamicIndexBuffer::Unlock() {
    if (m_buffer && m_locked) m_buffer->Unlock();
    m_locked = false;
}

// --- Spans and streams ------------------------------------------------------------------

VertexSpan::VertexSpan(TransientVertexPool* pool, const VertexDeclaration* format, uint32_t count)
    : m_buffer(nullptr), m_data(nullptr), m_format(format), m_first(0), m_count(count), m_bufferSerial(0) {
    const uint32_t stride = format->GetVertexSize();
    uint32_t offset = 0;
    // Passing the stride as alignment makes the offset a whole number of vertices, so the division
    // below is exact: offset 120 at stride 24 is vertex 5. A stride of 0 never reaches that
    // division.
    void* data = stride ? pool->Allocate(count * stride, stride, &m_buffer, &offset) : nullptr;
    if (!data) {
        m_buffer = nullptr;
        return;
    }
    m_data = static_cast<uint8_t*>(data);
    m_first = offset / stride;
    m_bufferSerial = pool->GetCurrentNode()->serial;
}

HostGfxVertexDeclaration* VertexSpan::GetDeclaration() const {
    return m_format->GetDeclaration();
}

uint16_t VertexSpan::GetStride() const {
    return m_format->GetVertexSize();
}

TransientVertexStream::TransientVertexStream(TransientHeap* heap, const VertexDeclaration* format)
    : m_format(format), m_pool(kBufferSize, 1), m_heap(heap) {
}

VertexSpan* TransientVertexStream::Allocate(uint32_t count, uint32_t* firstVertex, uint8_t** data) {
    const uint32_t stride = m_format->GetVertexSize();
    HostGfxBuffer* buffer = nullptr;
    uint32_t offset = 0;
    void* block = stride ? m_pool.Allocate(count * stride, stride, &buffer, &offset) : nullptr;
    if (!block) return nullptr;
    *firstVertex = offset / stride;
    *data = static_cast<uint8_t*>(block);
    // The same buffer as last time means the pool has not moved on, so the existing span still
    // covers the block. Another buffer needs a new span, whose data pointer is moved back by the
    // offset to the buffer's start.
    if (buffer == m_lastBuffer && m_span) {
        m_span->Grow(count);
    } else {
        // The span starts at the buffer's first vertex and covers the buffer.
        m_span = m_heap->New<VertexSpan>(buffer, static_cast<uint8_t*>(block) - offset, m_format, 0u,
                                         m_pool.GetBufferSize() / stride, m_pool.GetCurrentNode()->serial);
        m_lastBuffer = buffer;
    }
    m_total += count;
    return m_span;
}

// Meant for the tail of the latest Allocate, since the pool takes the bytes from its current
// buffer.
void TransientVertexStream::GiveBack(uint32_t count) {
    m_pool.GiveBack(count * m_format->GetVertexSize());
    m_total = count < m_total ? m_total - count : 0;
}

// Leaves the pool alone: until EndFrame, later blocks still go behind the earlier ones, but in a
// new span.
void TransientVertexStream::Reset() {
    m_span = nullptr;
    m_lastBuffer = nullptr;
    m_total = 0;
}

// --- Primitive batches ------------------------------------------------------------------

PrimitiveBatch::PrimitiveBatch(TransientHeap* heap, const VertexDeclaration* format, uint32_t primitiveType)
    : m_heap(heap),
      m_stream(heap, format),
      m_primitiveType(primitiveType),
      m_verticesPerPrimitive(primitiveType == HOST_PT_LINELIST || primitiveType == HOST_PT_LINESTRIP ? 2 : 3),
      m_stride(format->GetVertexSize()) {
}

// Only the current node is remembered, so the caller has to keep the first one to pass it to Draw.
PrimitiveBatch::Node* PrimitiveBatch::NewNode() {
    Node* node = m_heap->New<Node>(Node{nullptr, 0, 0, nullptr});
    if (m_current) m_current->next = node;
    m_current = node;
    return node;
}

void PrimitiveBatch::Draw(const Node* first) const {
    PCStateCache* cache = RENDER_GetStateCache();
    if (!cache || !cache->GetDevice()) return;
    // A fresh node has no vertices and no span, so stopping at a count of 0 also keeps a null span
    // from being used.
    for (const Node* node = first; node && node->vertexCount; node = node->next) {
        cache->SetVertexStream(node->span, nullptr);
        // The span's position in the buffer and the node's position in the span add up to the
        // start vertex. For a triangle list, 12 vertices make 12 / 3 = 4 primitives.
        cache->GetDevice()->DrawPrimitive(m_primitiveType, node->span->GetFirstVertex() + node->startVertex,
                                          node->vertexCount / m_verticesPerPrimitive);
    }
}

void PrimitiveBatch::Reset() {
    m_stream.Reset();
    m_current = nullptr;
}
