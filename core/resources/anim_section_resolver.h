#pragma once
#include "core/resources/section_resolver.h"

// Animations (section type 2), kept in the animation registry: the handle
// names the registry row, so a file that brings an animation already loaded
// shares its row. Each block is checked as it arrives.
class AnimSectionResolver final : public SectionResolver {
public:
    uint32_t Begin(uint32_t id, uint16_t tag, uint32_t size, bool* alreadyLoaded) override;
    void Release(uint32_t handle) override;
    uint32_t Receive(uint32_t handle, const void* data, uint32_t length, uint32_t offset) override;
    void Loaded(uint32_t handle, const SectionHeader& header) override;
    void Abandon(uint32_t handle) override;
    void* GetData(uint32_t handle) override;
    uint32_t GetSize(uint32_t handle) override;
    uint32_t GetUseCount(uint32_t handle) override;
    // 0 for an animation that is not loaded.
    uint32_t Lookup(uint32_t id) override;
};
