#pragma once
#include <cstdint>

// Shader sections are streamed into load memory of the renderer, which then
// makes the shader object from it.

struct RenderShader {
    uint32_t kind;  // 0 vertex shader, 1 pixel shader
    void* code;     // the load memory it was made from, owned by the shader
};

// size bytes, 4-byte aligned; null when none can be had.
void* RENDER_AllocateLoadMemory(uint32_t size);
void RENDER_FreeLoadMemory(void* memory);
// Makes the shader from size bytes of loaded code and takes over its memory:
// a vertex shader when the code's first 32-bit word is 0 (bytes the code
// lacks count as 0), else a pixel shader.
RenderShader* RENDER_CreateShader(void* code, uint32_t size);
void RENDER_ReleaseShader(RenderShader* shader);
