#pragma once
#include <bit>
#include <cstddef>
#include <cstdint>

// A resource file (.drm), little-endian, read in place:
//   u32 version (kSectionFileVersion)
//   u32 section count N
//   N × SectionHeader, in the order of the bodies
//   N bodies, in header order: the section's relocation table
//           (relocation count × SectionRelocation) followed by its data
//           (size bytes)
// Each section is placed in memory by the resolver of its type; its
// relocations then patch 32-bit words of its data with addresses and
// handles.

static_assert(std::endian::native == std::endian::little, "resource files are read in place");

// Version of the data build step that writes resource files.
constexpr uint32_t kSectionFileVersion = 14;
constexpr uint32_t kSectionTypeCount = 11;

// Section types with a meaning of their own; 0, 4 and 10 are plain data, 3
// and 8 have no resolver and cannot be loaded.
enum SectionType : uint8_t {
    SECTIONTYPE_EMPTY = 1,
    SECTIONTYPE_ANIMATION = 2,
    SECTIONTYPE_TEXTURE = 5,
    SECTIONTYPE_SOUNDBANK = 6,
    SECTIONTYPE_DTPDATA = 7,
    SECTIONTYPE_SHADER = 9,
};

struct SectionFileHead {  // 8 bytes, as stored
    uint32_t version;
    uint32_t sectionCount;
};
static_assert(sizeof(SectionFileHead) == 8);

// Flag bit 0: the loader marks a section whose bytes are passed over.
constexpr uint8_t kSectionSkipMark = 0x01;

struct SectionHeader {  // 20 bytes, as stored
    uint32_t size;      // of the data, in bytes
    uint8_t type;       // selects the resolver
    uint8_t flags;
    uint16_t tag;        // handed to the resolver
    uint32_t relocWord;  // relocation count in bits 8..31
    uint32_t id;         // resource id: a DTPData id, an animation id, ...
    uint32_t languageMask;
};
static_assert(sizeof(SectionHeader) == 20);
static_assert(offsetof(SectionHeader, type) == 4);
static_assert(offsetof(SectionHeader, tag) == 6);
static_assert(offsetof(SectionHeader, relocWord) == 8);
static_assert(offsetof(SectionHeader, id) == 12);
static_assert(offsetof(SectionHeader, languageMask) == 16);

constexpr uint32_t SECTION_RelocationCount(const SectionHeader& header) {
    return header.relocWord >> 8;
}

// What a relocation does to the 32-bit word w it patches.
enum RelocationKind : uint8_t {
    RELOC_SECTION_POINTER = 0,  // w += data address of section `target` of the same file
    RELOC_ID_TO_HANDLE = 1,     // w := handle of id w in the resolver of type `target`
    RELOC_ID_TO_LOW16 = 2,      // low 16 bits of w := handle of id (idHigh << 16 | low 16 bits of w)
    RELOC_ID_TO_DATA = 3,       // w := data address of the resource with id w of type `target`
};
// Kinds 4 to 7 do nothing.
constexpr uint32_t kRelocationKindCount = 8;
// The target shares a 16-bit field with the kind.
constexpr uint32_t kRelocationTargetLimit = 1u << 13;

struct SectionRelocation {   // 8 bytes, as stored
    uint16_t kindAndTarget;  // kind in bits 0..2, target in bits 3..15
    uint16_t idHigh;         // RELOC_ID_TO_LOW16 only
    uint32_t offset;         // of the patched word within the section's data
};
static_assert(sizeof(SectionRelocation) == 8);
static_assert(offsetof(SectionRelocation, idHigh) == 2);
static_assert(offsetof(SectionRelocation, offset) == 4);

constexpr uint32_t RELOC_Kind(const SectionRelocation& r) {
    return r.kindAndTarget & 7u;
}
constexpr uint32_t RELOC_Target(const SectionRelocation& r) {
    return uint32_t(r.kindAndTarget) >> 3;
}
constexpr uint16_t RELOC_Pack(uint32_t kind, uint32_t target) {
    return uint16_t((target << 3) | (kind & 7u));
}

// A section applies in the current language when every bit of the current
// mask is set in its own.
constexpr bool SECTION_Applies(uint32_t sectionMask, uint32_t currentMask) {
    return (sectionMask & currentMask) == currentMask;
}
