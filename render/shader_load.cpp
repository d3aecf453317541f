#include "render/shader_load.h"

#include <cstring>

#include "core/memory/allocator.h"
#include "core/memory/heap.h"

void* RENDER_AllocateLoadMemory(uint32_t size) {
    MEM_EnsureInitialised();
    return MEM_GetMainHeap()->AllocateAligned(4, size);
}

void RENDER_FreeLoadMemory(void* memory) {
    MEM_GetMainHeap()->Free(memory);
}

RenderShader* RENDER_CreateShader(void* code, uint32_t size) {
    // The block may be larger than the code; bytes past the code are not its own.
    uint32_t first = 0;
    memcpy(&first, code, size < 4 ? size : 4);
    return new RenderShader{first == 0 ? 0u : 1u, code};
}

void RENDER_ReleaseShader(RenderShader* shader) {
    RENDER_FreeLoadMemory(shader->code);
    delete shader;
}
