#pragma once
#include <cstdint>
#include <vector>

// A shader record: a table of variant slots over the variants' code, as the
// executable's shader section and loaded shader sections store them
// (little-endian 32-bit words, the record at a 16-byte aligned address):
//
//   word 0   T, the bytes of the offset table (T / 4 slots)
//   word 1   the bytes of the whole record; the last variant ends there
//   T / 4    signed byte offsets from the record's start, -1 for no variant
//   ...      the variants back to back
//
// A variant is the 16-byte header below (in records with headers) followed
// by the code, which ends with the word 0x0000FFFF. Variants with equal
// identities are the same program; several slots may share one variant.

constexpr uint32_t kShaderVariantMarker = 0xBAADF00D;
constexpr uint32_t kShaderVariantMarker2 = 0xDEADBABE;
constexpr uint32_t kShaderEndToken = 0x0000FFFF;
constexpr int32_t kShaderNoVariant = -1;

struct ShaderRecordHead {
    uint32_t tableBytes;
    uint32_t totalBytes;
    // int32_t offsets[tableBytes / 4] follow.
};
static_assert(sizeof(ShaderRecordHead) == 8);

struct ShaderVariantHeader {
    uint32_t marker;   // kShaderVariantMarker
    uint32_t marker2;  // kShaderVariantMarker2
    uint32_t identity[2];
};
static_assert(sizeof(ShaderVariantHeader) == 16);

// Builds a record word by word; the engine's own records are built by it at
// compile time, tests build theirs at run time.
class ShaderRecordWriter {
public:
    constexpr explicit ShaderRecordWriter(uint32_t slotCount) : m_words(2 + slotCount, 0xFFFFFFFFu) {
        m_words[0] = slotCount * 4;
    }
    // Appends a variant (with a header carrying the identity, or without
    // one) and returns its byte offset. code runs through its end token.
    constexpr uint32_t AddVariant(const uint32_t* code, uint32_t words, bool withHeader, uint32_t identity0 = 0,
                                  uint32_t identity1 = 0) {
        const uint32_t offset = uint32_t(m_words.size()) * 4;
        if (withHeader) {
            m_words.push_back(kShaderVariantMarker);
            m_words.push_back(kShaderVariantMarker2);
            m_words.push_back(identity0);
            m_words.push_back(identity1);
        }
        for (uint32_t i = 0; i < words; ++i) m_words.push_back(code[i]);
        return offset;
    }
    constexpr void SetSlot(uint32_t slot, uint32_t offset) { m_words[2 + slot] = offset; }
    // The finished record.
    constexpr std::vector<uint32_t> Words() const {
        std::vector<uint32_t> words = m_words;
        words[1] = uint32_t(words.size()) * 4;
        return words;
    }

private:
    std::vector<uint32_t> m_words;
};

// The words of a variant's code up to and including its end token, when that
// lies within `available` words; 0 otherwise.
uint32_t SHADER_CodeWords(const uint32_t* code, uint32_t available);
// True when the record's bytes hold a well-formed record whose every
// variant's code is one of the device's own programs of the kind (pixel or
// vertex); size is the bytes available.
bool SHADER_CheckRecord(const void* record, uint32_t size, bool pixel);
