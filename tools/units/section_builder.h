#pragma once
#include <cstdint>
#include <vector>

#include "tools/resources/resource_writer.h"

// Lays records out in one plain-data section: blocks are reserved at their
// alignment, filled in place, and joined by section-pointer relocations.
class SectionBuilder {
public:
    // A zero-filled block; returns its offset.
    uint32_t Reserve(uint32_t size, uint32_t alignment);
    uint8_t* At(uint32_t offset) { return m_data.data() + offset; }
    void PutWord(uint32_t offset, uint32_t value);
    void PutHalf(uint32_t offset, uint16_t value);
    void PutByte(uint32_t offset, uint8_t value) { m_data.at(offset) = value; }
    void PutFloat(uint32_t offset, float value);
    // The word at `at` points at `target` of the same section once loaded.
    void Point(uint32_t at, uint32_t target);
    uint32_t Size() const { return uint32_t(m_data.size()); }
    // The section: plain data, in every language.
    ResourceSection Finish() const;

private:
    std::vector<uint8_t> m_data;
    std::vector<ResourceRelocation> m_relocations;
};
