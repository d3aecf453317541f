#pragma once
#include <cstdint>

#include "core/resources/section_resolver.h"

// Texture sections (type 5): each texture id gets a texture slot, which is
// the handle and what relocations fill 16-bit texture fields with. A
// texture of the old language stays in its slot until the new language's
// texture of the same id has been streamed into it.
class TextureSectionResolver final : public SectionResolver {
public:
    // Slot 0 stands for no texture.
    static constexpr uint32_t kSlotCount = 8192;

    uint32_t Begin(uint32_t id, uint16_t tag, uint32_t size, bool* alreadyLoaded) override;
    void Reuse(uint32_t handle, uint32_t id, uint32_t size) override;
    void Release(uint32_t handle) override;
    uint32_t Receive(uint32_t handle, const void* data, uint32_t length, uint32_t offset) override;
    void Abandon(uint32_t handle) override;
    bool KeepsUntilReplaced() const override { return true; }
    void* GetData(uint32_t handle) override;
    uint32_t GetSize(uint32_t handle) override;
    uint32_t GetUseCount(uint32_t handle) override;
    // The slot of a loaded texture id; 0 when it is not loaded.
    uint32_t Lookup(uint32_t id) override;

private:
    struct Slot {
        uint32_t id;
        uint32_t useCount;  // 0: free
        void* data;         // on the section heap
    };
    Slot* SlotOf(uint32_t handle);
    void DropUse(uint32_t handle);

    Slot m_slots[kSlotCount] = {};
    uint32_t m_top = 1;  // slots at and above are free
};
