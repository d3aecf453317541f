/*
 * Carries a shader section from streamed bytes to a renderer object, with one counted record per
 * id. Begin adds a use to an existing record or takes load memory for a new one. Receive fills
 * that memory, Loaded trades it for the shader, and Release or Abandon gives back whichever of the
 * two the record holds. The write position belongs to the resolver, not to a record, so one
 * section must reach Loaded or Abandon before another starts receiving.
 */
#include "core/resources/shader_section_resolver.h"

#include <cstring>

#include "platform/pc/fatal_error.h"
#include "render/shader_load.h"

namespace {

constexpr uint32_t kBucketCount = 100;

struct ShaderRecord {
    uint32_t id;
    uint32_t size;
    uint32_t useCount;
    void* memory;          // load memory until the shader is made
    RenderShader* shader;  // null until then
    ShaderRecord* next;
};

ShaderRecord** g_buckets;

// Gives the chain's head by reference so that callers can relink it. Ids 5, 105 and 205 share
// bucket 5. The table is made on demand, so a lookup does not depend on the static initialisers
// having run.
ShaderRecord*& BucketOf(uint32_t id) {
    SECTION_CreateShaderTable();
    return g_buckets[id % kBucketCount];
}

ShaderRecord* Find(uint32_t id) {
    for (ShaderRecord* record = BucketOf(id); record; record = record->next)
        if (record->id == id) return record;
    return nullptr;
}

// Unlinks and frees the record; what it holds is the caller's to give back.
void Remove(ShaderRecord* record) {
    // Walking the links rather than the records lets one assignment unlink the head and a later
    // record alike.
    for (ShaderRecord** link = &BucketOf(record->id); *link; link = &(*link)->next) {
        if (*link == record) {
            *link = record->next;
            break;
        }
    }
    delete record;
}

}  // namespace

void SECTION_CreateShaderTable() {
    if (g_buckets) return;
    // The trailing parentheses zero the heads, so an untouched bucket reads as an empty chain.
    g_buckets = new ShaderRecord*[kBucketCount]();
}

void SECTION_DestroyShaderTable() {
    if (!g_buckets) return;
    for (uint32_t i = 0; i < kBucketCount; ++i) {
        for (ShaderRecord* record = g_buckets[i]; record;) {
            ShaderRecord* next = record->next;
            delete record;
            record = next;
        }
    }
    delete[] g_buckets;
    // Null marks the table as absent, so SECTION_CreateShaderTable can build it again.
    g_buckets = nullptr;
}

uint32_t ShaderSectionResolver::Begin(uint32_t id, uint16_t, uint32_t size, bool* alreadyLoaded) {
    // Ids are the handles, and this one stands for no resource.
    if (id == kSectionNoHandle) PC_FatalError("Out of range shader ID!");
    if (ShaderRecord* record = Find(id)) {
        ++record->useCount;
        *alreadyLoaded = true;
        return id;
    }
    void* memory = RENDER_AllocateLoadMemory(size);
    if (!memory) PC_FatalError("No renderer memory to load shader %u (%u bytes)\n", id, size);
    ShaderRecord*& bucket = BucketOf(id);
    // The old head is read into the new record's next before the assignment replaces it.
    bucket = new ShaderRecord{id, size, 1, memory, nullptr, bucket};
    *alreadyLoaded = false;
    return id;
}

void ShaderSectionResolver::Release(uint32_t handle) {
    ShaderRecord* record = Find(handle);
    // With two users the count goes from 2 to 1 and returns here; the second call reaches 0 and
    // frees.
    if (!record || --record->useCount > 0) return;
    // A section of size 0 never made its shader.
    if (record->shader)
        RENDER_ReleaseShader(record->shader);
    else
        RENDER_FreeLoadMemory(record->memory);
    Remove(record);
}

uint32_t ShaderSectionResolver::Receive(uint32_t handle, const void* data, uint32_t length, uint32_t) {
    ShaderRecord* record = Find(handle);
    memcpy(static_cast<uint8_t*>(record->memory) + m_writeOffset, data, length);
    // Pieces of 4096 and 1000 bytes land at 0 and 4096 and leave the position at 5096.
    m_writeOffset += length;
    return length;
}

void ShaderSectionResolver::Loaded(uint32_t handle, const SectionHeader&) {
    ShaderRecord* record = Find(handle);
    record->shader = RENDER_CreateShader(record->memory, record->size);
    record->memory = nullptr;
    // The next shader section must start at the beginning of its own load memory.
    m_writeOffset = 0;
}

void ShaderSectionResolver::Abandon(uint32_t handle) {
    if (ShaderRecord* record = Find(handle)) {
        if (record->shader)
            RENDER_ReleaseShader(record->shader);
        else
            RENDER_FreeLoadMemory(record->memory);
        Remove(record);
    }
    // Cleared even when no record is found, or a half-received section would shift the next one's
    // bytes.
    m_writeOffset = 0;
}

void* ShaderSectionResolver::GetData(uint32_t handle) {
    const ShaderRecord* record = Find(handle);
    if (!record) return nullptr;
    return record->shader ? static_cast<void*>(record->shader) : record->memory;
}

// The size of what GetData gives: once the shader is made, that is the
// shader, not the section's bytes (readers bound their records by it).
uint32_t ShaderSectionResolver::GetSize(uint32_t handle) {
    const ShaderRecord* record = Find(handle);
    if (!record) return 0;
    return record->shader ? uint32_t(sizeof(RenderShader)) : record->size;
}

uint32_t ShaderSectionResolver::GetUseCount(uint32_t handle) {
    const ShaderRecord* record = Find(handle);
    return record ? record->useCount : 0;
}
