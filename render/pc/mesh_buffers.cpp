/*
 * Packs the vertices and indices of many meshes into a few large device buffers. An arena hands
 * out offsets in one long range that is cut into pages, and each page gets its device buffer when
 * a block first lands on it. Each mesh data object holds one block, fills it when the device is
 * ready and gives it back when the device is lost. Its destructor frees through the arena, so the
 * arena must outlive it.
 */
#include "render/pc/mesh_buffers.h"

#include <cstring>

#include "render/pc/vertex_declaration.h"

namespace {

constexpr uint32_t kMinimumFragment = 64;
// This bounds the range of offsets, not memory: buffers are created page by page as blocks need
// them.
constexpr uint32_t kArenaLimit = 0x7FFFFFFF;

}  // namespace

MeshBufferArena::MeshBufferArena(uint32_t vertexPageSize, uint32_t indexPageSize, bool indices32)
    : m_vertexPageSize(vertexPageSize), m_indexPageSize(indexPageSize), m_indices32(indices32) {
    m_vertexArena.Init(0, 0, kArenaLimit, vertexPageSize, kMinimumFragment);
    m_indexArena.Init(0, 0, kArenaLimit, indexPageSize, kMinimumFragment);
    CreateIfReady();
}

MeshBufferArena::~MeshBufferArena() {
    OnDeviceLost();
}

// The slots are emptied but not removed, so page numbers keep their meaning and Place can create
// the buffers again. Blocks handed out earlier still hold the released pointers, so their owners
// must allocate anew before using them.
void MeshBufferArena::OnDeviceLost() {
    for (std::vector<HostGfxBuffer*>* buffers : {&m_vertexBuffers, &m_indexBuffers}) {
        for (HostGfxBuffer*& buffer : *buffers) {
            if (buffer) buffer->Release();
            buffer = nullptr;
        }
    }
}

// Turns an arena offset into a buffer and an offset within it: with pages of 0x10000 bytes, offset
// 0x12340 is page 1, offset 0x2340. This is right only for a block that lies within a single page.
MeshBlock MeshBufferArena::Place(BufferArena::Node* node, uint32_t bytes, uint32_t pageSize,
                                 std::vector<HostGfxBuffer*>* buffers, bool vertices) {
    if (!node) return MeshBlock{0, bytes, nullptr, nullptr};
    const uint32_t data = BufferArena::DataOffset(node);
    const uint32_t page = data / pageSize;
    if (buffers->size() <= page) buffers->resize(page + 1, nullptr);
    // A reference to the slot, so that a new buffer is remembered for the page's later blocks. It
    // is taken after the resize, which may move the slots.
    HostGfxBuffer*& buffer = (*buffers)[page];
    if (!buffer && g_pcDeviceManager && g_pcDeviceManager->GetDevice()) {
        HostGfxDevice* device = g_pcDeviceManager->GetDevice();
        buffer = vertices ? device->CreateVertexBuffer(pageSize, 0, 0, HOST_POOL_MANAGED)
                          : device->CreateIndexBuffer(pageSize, 0, m_indices32 ? HOST_FMT_INDEX32 : HOST_FMT_INDEX16,
                                                      HOST_POOL_MANAGED);
        if (!buffer) Fail();
    }
    return MeshBlock{data % pageSize, bytes, buffer, node};
}

MeshBlock MeshBufferArena::AllocVertices(uint32_t stride, uint32_t count) {
    const uint32_t bytes = stride * count;
    return Place(m_vertexArena.Allocate(bytes, stride), bytes, m_vertexPageSize, &m_vertexBuffers, true);
}

MeshBlock MeshBufferArena::AllocIndices(uint32_t count) {
    const uint32_t size = m_indices32 ? 4 : 2;
    return Place(m_indexArena.Allocate(count * size, size), count * size, m_indexPageSize, &m_indexBuffers, false);
}

// Only the range goes back to the arena. The page's buffer stays for other blocks until the device
// is lost.
void MeshBufferArena::FreeVertices(const MeshBlock& block) {
    m_vertexArena.Free(block.node);
}

void MeshBufferArena::FreeIndices(const MeshBlock& block) {
    m_indexArena.Free(block.node);
}

// --- Mesh data ----------------------------------------------------------------------------

void MESH_CopyVertices(void* destination, const void* source, uint32_t count, uint32_t stride) {
    memcpy(destination, source, size_t(count) * stride);
}

// Keeps the data pointer and makes no copy. The data must stay valid for the object's life,
// because OnDeviceReady reads it again each time.
MeshVertexData::MeshVertexData(MeshBufferArena* arena, const void* data, const HostVertexElement* elements,
                               uint32_t stride, uint32_t count, MeshFill fill)
    : m_arena(arena),
      m_data(data),
      m_stride(stride),
      m_count(count),
      m_declaration(VertexDeclaration::Get(elements)),
      m_fill(fill ? fill : MESH_CopyVertices) {
    CreateIfReady();
}

MeshVertexData::~MeshVertexData() {
    OnDeviceLost();
}

HostGfxVertexDeclaration* MeshVertexData::GetDeclaration() const {
    return m_declaration->GetDeclaration();
}

bool MeshVertexData::OnDeviceReady() {
    // Gives back a block still held, so that a repeated call does not leak arena space.
    OnDeviceLost();
    m_block = m_arena->AllocVertices(m_stride, m_count);
    // A full arena fails like a missing buffer: no block is ever used empty.
    // (A buffer that could not be made has failed the device already.)
    void* destination = nullptr;
    if (m_block.node && !m_block.buffer) return false;
    // The node test comes first because a block without a node has no buffer to lock. After a
    // failed lock the block stays held until OnDeviceLost frees it.
    if (!m_block.node || !m_block.buffer->Lock(m_block.offset, m_block.bytes, &destination, 0)) {
        Fail();
        return false;
    }
    m_fill(destination, m_data, m_count, m_stride);
    m_block.buffer->Unlock();
    // From bytes to vertices: offset 640 with stride 32 is vertex 20. This relies on the block
    // starting a whole number of strides into its buffer.
    m_firstVertex = m_stride ? m_block.offset / m_stride : 0;
    return true;
}

void MeshVertexData::OnDeviceLost() {
    if (m_block.node) m_arena->FreeVertices(m_block);
    m_block = MeshBlock{};
    m_firstVertex = 0;
}

MeshIndexData::MeshIndexData(MeshBufferArena* arena, const uint16_t* data, uint32_t count)
    : m_arena(arena), m_data(data), m_count(count) {
    CreateIfReady();
}

MeshIndexData::~MeshIndexData() {
    OnDeviceLost();
}

bool MeshIndexData::OnDeviceReady() {
    OnDeviceLost();
    m_block = m_arena->AllocIndices(m_count);
    void* destination = nullptr;
    if (m_block.node && !m_block.buffer) return false;
    if (!m_block.node || !m_block.buffer->Lock(m_block.offset, m_block.bytes, &destination, 0)) {
        Fail();
        return false;
    }
    // The source indices are always 16 bits wide. For a 32-bit buffer they are widened one by one,
    // since a plain copy would pack two into each entry. Byte offset 128 is then index 32, against
    // 64 in a 16-bit buffer.
    if (m_arena->HasWideIndices()) {
        uint32_t* wide = static_cast<uint32_t*>(destination);
        for (uint32_t i = 0; i < m_count; ++i) wide[i] = m_data[i];
        m_firstIndex = m_block.offset / 4;
    } else {
        memcpy(destination, m_data, size_t(m_count) * 2);
        m_firstIndex = m_block.offset / 2;
    }
    m_block.buffer->Unlock();
    return true;
}

// Harmless without a block, so the destructor and OnDeviceReady call it unconditionally. The
// buffer is not released here, as it belongs to the arena.
void MeshIndexData::OnDeviceLost() {
    if (m_block.node) m_arena->FreeIndices(m_block);
    m_block = MeshBlock{};
    m_firstIndex = 0;
}
