#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/resources/section_format.h"

// Builds resource files (.drm) in the format the game's section loader
// reads: the version, the section headers, then each section's relocation
// table followed by its data.

struct ResourceRelocation {
    uint8_t kind = RELOC_SECTION_POINTER;  // 0 to 7
    uint16_t target = 0;                   // a section index for kind 0, a section type otherwise
    uint16_t idHigh = 0;                   // high 16 bits of the id, kind 2 only
    uint32_t offset = 0;                   // of the patched word within the section's data
};

// The patched word holds an offset into the target section; loading adds the
// target's data address. A target of kRelocationOwnSection becomes the
// section's own index when it is added to a writer.
constexpr uint16_t kRelocationOwnSection = 0xFFFF;
ResourceRelocation RESOURCE_SectionPointer(uint32_t offset, uint16_t targetSection);
// The patched word holds an id; loading puts the resolver's handle for it there.
ResourceRelocation RESOURCE_IdToHandle(uint32_t offset, uint16_t type);
// The patched word's low 16 bits hold the low half of an id whose high half
// is given; loading puts the handle in the low 16 bits.
ResourceRelocation RESOURCE_IdToLow16(uint32_t offset, uint16_t type, uint16_t idHigh);
// The patched word holds an id; loading puts the resource's data address there.
ResourceRelocation RESOURCE_IdToData(uint32_t offset, uint16_t type);

struct ResourceSection {
    uint8_t type = 0;
    uint8_t flags = 0;
    uint16_t tag = 0;
    uint32_t id = 0;
    uint32_t languageMask = 0xFFFFFFFFu;
    uint8_t relocWordLow = 0;  // bits 0 to 7 of the relocation word, unused by the loader
    std::vector<uint8_t> data;
    std::vector<ResourceRelocation> relocations;

    // Stores a little-endian word in the data, which grows to hold it.
    void PutWord(uint32_t offset, uint32_t value);
    uint32_t GetWord(uint32_t offset) const;
};

class ResourceWriter {
public:
    // Returns the section's index.
    uint32_t AddSection(ResourceSection section);
    ResourceSection& Section(uint32_t index) { return m_sections.at(index); }
    const std::vector<ResourceSection>& GetSections() const { return m_sections; }
    // Another version than the loader's makes a file it refuses.
    void SetVersion(uint32_t version) { m_version = version; }

    // Refuses what the format cannot hold: kinds above 7, targets of 8192 and
    // more, more than 2^24 - 1 relocations in a section, files of 4 GB. What
    // it can hold is written as given, valid or not for the loader.
    bool Write(std::vector<uint8_t>* out, std::string* error) const;
    bool WriteFile(const std::string& path, std::string* error) const;

    // Byte offsets of a written section's relocation table and data.
    static uint64_t BodyOffset(const std::vector<ResourceSection>& sections, uint32_t index);
    static uint64_t DataOffset(const std::vector<ResourceSection>& sections, uint32_t index);

private:
    uint32_t m_version = kSectionFileVersion;
    std::vector<ResourceSection> m_sections;
};
