#pragma once
#include "core/resources/section_resolver.h"

// Plain data (section types 0, 4 and 10): a block of the section heap, whose
// address is the handle. Every section is its own resource.
class HeapSectionResolver : public SectionResolver {
public:
    uint32_t Begin(uint32_t id, uint16_t tag, uint32_t size, bool* alreadyLoaded) override;
    void Release(uint32_t handle) override;
    uint32_t Receive(uint32_t handle, const void* data, uint32_t length, uint32_t offset) override;
    void Abandon(uint32_t handle) override;
    void* GetData(uint32_t handle) override;
    uint32_t GetSize(uint32_t handle) override;
    uint32_t GetUseCount(uint32_t handle) override;
    uint32_t Lookup(uint32_t id) override;
};

// Section type 1: nothing is kept. Begin answers already-loaded, so the bytes
// are passed over; its resources are never released.
class EmptySectionResolver final : public SectionResolver {
public:
    uint32_t Begin(uint32_t id, uint16_t tag, uint32_t size, bool* alreadyLoaded) override;
    void Release(uint32_t) override {}
    uint32_t Receive(uint32_t, const void*, uint32_t length, uint32_t) override { return length; }
    void Abandon(uint32_t) override {}
    void* GetData(uint32_t) override { return nullptr; }
    uint32_t GetSize(uint32_t) override { return 0; }
    uint32_t GetUseCount(uint32_t) override { return 1; }
    uint32_t Lookup(uint32_t) override { return 0; }
};
