/*
 * Grows one zeroed buffer and notes a relocation for each pointer word; offsets stay valid
 * throughout, but an address from At may not outlive the next Reserve.
 */
#include "tools/units/section_builder.h"

#include <cstring>

uint32_t SectionBuilder::Reserve(uint32_t size, uint32_t alignment) {
    // Rounds the end up: at size 10 and alignment 4 the block starts at 12.
    const size_t at = (m_data.size() + alignment - 1) / alignment * alignment;
    m_data.resize(at + size, 0);
    return uint32_t(at);
}

void SectionBuilder::PutWord(uint32_t offset, uint32_t value) {
    // Checking the last byte covers the whole word, so a write past the end throws.
    memcpy(&m_data.at(offset + 3) - 3, &value, 4);
}

void SectionBuilder::PutHalf(uint32_t offset, uint16_t value) {
    memcpy(&m_data.at(offset + 1) - 1, &value, 2);
}

void SectionBuilder::PutFloat(uint32_t offset, float value) {
    uint32_t word;
    memcpy(&word, &value, 4);
    PutWord(offset, word);
}

void SectionBuilder::Point(uint32_t at, uint32_t target) {
    PutWord(at, target);
    m_relocations.push_back(RESOURCE_SectionPointer(at, 0));
}

ResourceSection SectionBuilder::Finish() const {
    ResourceSection section;
    section.type = 0;
    section.data = m_data;
    section.relocations = m_relocations;
    return section;
}
