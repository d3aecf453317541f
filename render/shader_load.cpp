/*
 * Turns a loaded shader section into a RenderShader that owns its memory, and takes it apart
 * again; the blocks come from the main heap and return to it.
 */
#include "render/shader_load.h"

#include <cstring>

#include "core/memory/allocator.h"
#include "core/memory/heap.h"
#include "platform/host/host.h"
#include "render/pc/shader_record.h"
#include "render/pc/shader_set.h"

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
    const bool pixel = first != 0;
    PCShaderSet* set = nullptr;
    const void* record = static_cast<uint8_t*>(code) + 4;
    // Testing size first keeps the unsigned size - 4 from wrapping round for a block shorter than
    // the leading word.
    if (size >= 4 && SHADER_CheckRecord(record, size - 4, pixel)) {
        if (pixel)
            set = new PCPixelShaderSet(record, false, false);
        else
            set = new PCVertexShaderSet(record, false, false);
    } else {
        HOST_DebugOutput("WARNING: a shader section holds no shader record of this program's own; it is not used\n");
    }
    return new RenderShader{pixel ? 1u : 0u, code, set};
}

void RENDER_ReleaseShader(RenderShader* shader) {
    // The set was built over the record inside code, so it goes before that memory does.
    delete shader->set;
    RENDER_FreeLoadMemory(shader->code);
    delete shader;
}
