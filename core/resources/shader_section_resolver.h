#pragma once
#include "core/resources/section_resolver.h"

// Compiled shaders (section type 9), kept by section id in a table of shader
// records and shared between files. The handle is the id. A section streams
// into load memory of the renderer, which makes the shader object from it
// once the section is loaded.
class ShaderSectionResolver final : public SectionResolver {
public:
    uint32_t Begin(uint32_t id, uint16_t tag, uint32_t size, bool* alreadyLoaded) override;
    void Release(uint32_t handle) override;
    // The offset is not used: one running write position serves every shader
    // load, as files are read one after another.
    uint32_t Receive(uint32_t handle, const void* data, uint32_t length, uint32_t offset) override;
    void Loaded(uint32_t handle, const SectionHeader& header) override;
    void Abandon(uint32_t handle) override;
    // The load memory until the section is loaded, then the shader object.
    void* GetData(uint32_t handle) override;
    uint32_t GetSize(uint32_t handle) override;
    uint32_t GetUseCount(uint32_t handle) override;
    uint32_t Lookup(uint32_t id) override { return id; }

private:
    uint32_t m_writeOffset = 0;
};

// The table of shader records: 100 buckets of records chained by id. Created
// at start-up (nothing when it exists); destroying it frees the records and
// the buckets and leaves the shaders alone.
void SECTION_CreateShaderTable();
void SECTION_DestroyShaderTable();
