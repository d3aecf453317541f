/*
 * Collects sections in memory and writes them as one resource file. A section's place in the order
 * it was added is its index, which pointer relocations use as their target. Writing checks every
 * section before it touches the output, then puts down the head, all the headers and the bodies in
 * that same order. The offset functions work out the same layout by arithmetic, so a change to the
 * written order must be made in both places.
 */
#include "tools/resources/resource_writer.h"

#include <cstring>
#include <fstream>

namespace {

// The count shares a 32-bit word with eight other bits, which leaves it 24.
constexpr uint32_t kMaxRelocations = (1u << 24) - 1;

// Structures are copied as they lie in memory, so their layout and the host's byte order are those
// of the file.
void Append(std::vector<uint8_t>* out, const void* bytes, size_t size) {
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    out->insert(out->end(), p, p + size);
}

}  // namespace

ResourceRelocation RESOURCE_SectionPointer(uint32_t offset, uint16_t targetSection) {
    return {RELOC_SECTION_POINTER, targetSection, 0, offset};
}

ResourceRelocation RESOURCE_IdToHandle(uint32_t offset, uint16_t type) {
    return {RELOC_ID_TO_HANDLE, type, 0, offset};
}

// The id 0x00051234 is split into idHigh 5 and 0x1234 in the patched word.
ResourceRelocation RESOURCE_IdToLow16(uint32_t offset, uint16_t type, uint16_t idHigh) {
    return {RELOC_ID_TO_LOW16, type, idHigh, offset};
}

ResourceRelocation RESOURCE_IdToData(uint32_t offset, uint16_t type) {
    return {RELOC_ID_TO_DATA, type, 0, offset};
}

void ResourceSection::PutWord(uint32_t offset, uint32_t value) {
    // The sum is made in size_t so that an offset near 2^32 does not wrap on 64-bit hosts. A gap
    // before the word is filled with zeros.
    if (data.size() < size_t(offset) + 4) data.resize(size_t(offset) + 4);
    memcpy(data.data() + offset, &value, 4);
}

// Does not grow the data or test its size: the four bytes at the offset must already be there.
uint32_t ResourceSection::GetWord(uint32_t offset) const {
    uint32_t value = 0;
    memcpy(&value, data.data() + offset, 4);
    return value;
}

uint32_t ResourceWriter::AddSection(ResourceSection section) {
    const uint32_t index = uint32_t(m_sections.size());
    // The index is known only now. Relocations added later through Section() are not translated
    // and must name the real index, since Write refuses the placeholder as too large.
    for (ResourceRelocation& relocation : section.relocations)
        if (relocation.kind == RELOC_SECTION_POINTER && relocation.target == kRelocationOwnSection)
            relocation.target = uint16_t(index);
    m_sections.push_back(std::move(section));
    return index;
}

// An index equal to the number of sections gives the end of the last body, which is the size of
// the whole file.
uint64_t ResourceWriter::BodyOffset(const std::vector<ResourceSection>& sections, uint32_t index) {
    uint64_t at = sizeof(SectionFileHead) + sizeof(SectionHeader) * uint64_t(sections.size());
    for (uint32_t k = 0; k < index; ++k)
        at += sizeof(SectionRelocation) * uint64_t(sections[k].relocations.size()) + sections[k].data.size();
    return at;
}

// Unlike BodyOffset, this needs the index of an existing section, as it reads that section's
// relocation count.
uint64_t ResourceWriter::DataOffset(const std::vector<ResourceSection>& sections, uint32_t index) {
    return BodyOffset(sections, index) + sizeof(SectionRelocation) * uint64_t(sections[index].relocations.size());
}

// On failure the output keeps its old content, as it is cleared only after all the checks.
bool ResourceWriter::Write(std::vector<uint8_t>* out, std::string* error) const {
    for (size_t k = 0; k < m_sections.size(); ++k) {
        const ResourceSection& section = m_sections[k];
        const std::string where = "section " + std::to_string(k);
        if (section.relocations.size() > kMaxRelocations) {
            *error = where + ": " + std::to_string(section.relocations.size()) + " relocations, at most " +
                     std::to_string(kMaxRelocations);
            return false;
        }
        if (section.data.size() > 0xFFFFFFFFu) {
            *error = where + ": more than 4 GB of data";
            return false;
        }
        for (size_t i = 0; i < section.relocations.size(); ++i) {
            const ResourceRelocation& r = section.relocations[i];
            // Kinds below 8 need three bits and targets below 8192 thirteen, so a packed pair
            // takes sixteen.
            if (r.kind >= kRelocationKindCount || r.target >= kRelocationTargetLimit) {
                *error = where + ", relocation " + std::to_string(i) + ": kind " + std::to_string(r.kind) +
                         " and target " + std::to_string(r.target) + " do not fit (kinds below 8, targets below 8192)";
                return false;
            }
        }
    }
    // Summed in 64 bits, so a total above 4 GB is seen here and does not wrap.
    const uint64_t total = BodyOffset(m_sections, uint32_t(m_sections.size()));
    if (total > 0xFFFFFFFFu) {
        *error = "the file would hold " + std::to_string(total) + " bytes, more than 4 GB";
        return false;
    }

    out->clear();
    out->reserve(size_t(total));
    const SectionFileHead head{m_version, uint32_t(m_sections.size())};
    Append(out, &head, sizeof head);
    for (const ResourceSection& section : m_sections) {
        SectionHeader header{};
        header.size = uint32_t(section.data.size());
        header.type = section.type;
        header.flags = section.flags;
        header.tag = section.tag;
        // Two relocations with low bits 0x05 give 0x205.
        header.relocWord = uint32_t(section.relocations.size()) << 8 | section.relocWordLow;
        header.id = section.id;
        header.languageMask = section.languageMask;
        Append(out, &header, sizeof header);
    }
    for (const ResourceSection& section : m_sections) {
        for (const ResourceRelocation& r : section.relocations) {
            const SectionRelocation entry{RELOC_Pack(r.kind, r.target), r.idHigh, r.offset};
            Append(out, &entry, sizeof entry);
        }
        // No padding follows the data; the next section's relocations start at the very next byte.
        Append(out, section.data.data(), section.data.size());
    }
    return true;
}

bool ResourceWriter::WriteFile(const std::string& path, std::string* error) const {
    std::vector<uint8_t> bytes;
    // The file is built in memory first, so a refused one leaves an existing file at the path as
    // it was.
    if (!Write(&bytes, error)) return false;
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // A file that did not open is caught here too, since writing to it sets the stream's error
    // state.
    if (!file) {
        *error = "cannot write " + path;
        return false;
    }
    return true;
}
