// The resource-file writer, checked by reading its bytes back by hand.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/tools/test_files.h"
#include "tools/resources/resource_writer.h"

namespace {

// Builds resource files in memory and reads them back at offsets worked out by hand, so the layout
// is checked without the engine's loader. The expected order is an 8-byte file header, a 20-byte
// header per section, then each section's 8-byte relocations followed at once by its data. U32 and
// U16 copy with memcpy because nothing is padded and a field may start at an odd offset. A second
// test checks that relocations too wide for their fields are refused with a message.
uint32_t U32(const std::vector<uint8_t>& bytes, uint64_t at) {
    uint32_t value = 0;
    memcpy(&value, bytes.data() + at, 4);
    return value;
}

uint16_t U16(const std::vector<uint8_t>& bytes, uint64_t at) {
    uint16_t value = 0;
    memcpy(&value, bytes.data() + at, 2);
    return value;
}

TEST(ResourceWriter, WritesHeadersThenEachSectionsRelocationsAndData) {
    ResourceWriter writer;
    ResourceSection first;
    first.type = 7;
    first.flags = 0x80;
    first.tag = 0xBEEF;
    first.id = 57;
    first.languageMask = 0x80000002u;
    first.relocWordLow = 0x5A;
    first.data = TestBytes(13, 1);
    // The helpers take the offset first and the target second, while the raw entry at the end
    // lists kind, target, high half and offset. Targets 9 and 8191 name no section of this file,
    // and the offset 0xFFFFFFFF lies far past the 13 data bytes: Write stores them as given.
    first.relocations = {RESOURCE_SectionPointer(0, 2),
                         RESOURCE_IdToHandle(4, 9),
                         RESOURCE_IdToLow16(8, 5, 0x1234),
                         RESOURCE_IdToData(9, 8191),
                         {7, 1, 0xFFFF, 0xFFFFFFFFu}};
    writer.AddSection(first);
    ResourceSection empty;  // no data, no relocations
    empty.type = 1;
    writer.AddSection(empty);
    ResourceSection last;
    last.type = 10;
    // Writing a word at 20 grows the empty data to 24 bytes, the size expected in the third
    // header.
    last.PutWord(20, 0xCAFEF00Du);
    last.relocations = {RESOURCE_SectionPointer(20, 0)};
    writer.AddSection(last);

    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(writer.Write(&bytes, &error)) << error;
    // That is 8 + 60 + 40 + 13 + 8 + 24 = 153 bytes; any alignment padding after the 13 data bytes
    // would break the sum.
    ASSERT_EQ(bytes.size(), 8u + 3 * 20 + 5 * 8 + 13 + 8 + 24);
    EXPECT_EQ(U32(bytes, 0), 14u);
    EXPECT_EQ(U32(bytes, 4), 3u);

    struct Header {
        uint32_t size;
        uint8_t type, flags;
        uint16_t tag;
        uint32_t relocWord, id, mask;
    };
    // The relocation word holds the count above the low byte: five entries with 0x5A give 0x55A.
    // Sections that set no language mask get all bits.
    const Header headers[] = {
        {13, 7, 0x80, 0xBEEF, 5u << 8 | 0x5A, 57, 0x80000002u},
        {0, 1, 0, 0, 0, 0, 0xFFFFFFFFu},
        {24, 10, 0, 0, 1u << 8, 0, 0xFFFFFFFFu},
    };
    for (uint32_t k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        const uint64_t at = 8 + 20 * k;
        EXPECT_EQ(U32(bytes, at), headers[k].size);
        EXPECT_EQ(bytes[at + 4], headers[k].type);
        EXPECT_EQ(bytes[at + 5], headers[k].flags);
        EXPECT_EQ(U16(bytes, at + 6), headers[k].tag);
        EXPECT_EQ(U32(bytes, at + 8), headers[k].relocWord);
        EXPECT_EQ(U32(bytes, at + 12), headers[k].id);
        EXPECT_EQ(U32(bytes, at + 16), headers[k].mask);
    }

    // Section 0's relocations: kind in the low three bits, target above.
    struct Entry {
        uint16_t kindAndTarget, idHigh;
        uint32_t offset;
    };
    // Kind and target share 16 bits, 3 for the kind and 13 for the target, so 8191 with kind 3
    // packs to 65531, and 8191 is the highest target that fits.
    const Entry entries[] = {
        {2 << 3 | 0, 0, 0},
        {9 << 3 | 1, 0, 4},
        {5 << 3 | 2, 0x1234, 8},
        {8191 << 3 | 3, 0, 9},
        {1 << 3 | 7, 0xFFFF, 0xFFFFFFFFu},
    };
    const uint64_t body0 = 8 + 3 * 20;
    EXPECT_EQ(ResourceWriter::BodyOffset(writer.GetSections(), 0), body0);
    for (uint32_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(U16(bytes, body0 + 8 * i), entries[i].kindAndTarget);
        EXPECT_EQ(U16(bytes, body0 + 8 * i + 2), entries[i].idHigh);
        EXPECT_EQ(U32(bytes, body0 + 8 * i + 4), entries[i].offset);
    }
    const uint64_t data0 = body0 + 5 * 8;
    EXPECT_EQ(ResourceWriter::DataOffset(writer.GetSections(), 0), data0);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + data0, bytes.begin() + data0 + 13), TestBytes(13, 1));
    // The empty section takes no bytes; the last one's table and data follow.
    const uint64_t body2 = data0 + 13;
    // Worked out, body0 is 68, data0 is 108 and body2 is 121, so the last section's relocation
    // table starts at an odd offset.
    EXPECT_EQ(ResourceWriter::BodyOffset(writer.GetSections(), 2), body2);
    EXPECT_EQ(U16(bytes, body2), 0 << 3 | 0);
    EXPECT_EQ(U32(bytes, body2 + 4), 20u);
    EXPECT_EQ(ResourceWriter::DataOffset(writer.GetSections(), 2), body2 + 8);
    EXPECT_EQ(U32(bytes, body2 + 8 + 20), 0xCAFEF00Du);

    TempFolder folder;
    ASSERT_TRUE(writer.WriteFile(folder / "file.drm", &error)) << error;
    EXPECT_EQ(ReadTestFile(folder / "file.drm"), bytes);
}

TEST(ResourceWriter, RefusesRelocationsTheFormatCannotHold) {
    struct Case {
        ResourceRelocation relocation;
        const char* message;
    };
    // Each case is one past a field's limit: kind 8 needs a fourth bit, and 8192 << 3 is 65536,
    // which overflows 16 bits.
    const Case cases[] = {
        {{8, 0, 0, 0}, "section 1, relocation 0: kind 8 and target 0 do not fit"},
        {{1, 8192, 0, 0}, "section 1, relocation 0: kind 1 and target 8192 do not fit"},
    };
    for (const Case& c : cases) {
        ResourceWriter writer;
        // An empty section goes first so that the bad one has index 1, which shows that the
        // message names the section at fault, counted from zero.
        writer.AddSection(ResourceSection());
        ResourceSection section;
        section.relocations.push_back(c.relocation);
        writer.AddSection(section);
        std::vector<uint8_t> bytes;
        std::string error;
        EXPECT_FALSE(writer.Write(&bytes, &error));
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
}

}  // namespace
