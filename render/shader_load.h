#pragma once
#include <cstdint>

class PCShaderSet;

// Shader sections are streamed into load memory of the renderer, which then
// makes the shader object from it: the section's first word says pixel
// (non-zero) or vertex (0), a shader record follows.

struct RenderShader {
    uint32_t kind;     // 0 vertex shader, 1 pixel shader
    void* code;        // the load memory it was made from, owned by the shader
    PCShaderSet* set;  // over the record; null when the record was refused
};

// size bytes, 4-byte aligned; null when none can be had.
void* RENDER_AllocateLoadMemory(uint32_t size);
void RENDER_FreeLoadMemory(void* memory);
// Makes the shader from size bytes of loaded code and takes over its memory.
// A record that is damaged or holds code other than the device's own
// programs is refused with a warning: the shader has no set.
RenderShader* RENDER_CreateShader(void* code, uint32_t size);
void RENDER_ReleaseShader(RenderShader* shader);
