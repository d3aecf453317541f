// The archive writer, checked by reading its parts back by hand.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/tools/test_files.h"
#include "tools/archive/archive_writer.h"

namespace {

// Copies the bytes because the offset need not be aligned for a 32-bit read. The value is taken in
// the host's byte order, and the caller must make sure that four bytes exist at the offset.
uint32_t WordAt(const std::vector<uint8_t>& bytes, uint64_t offset) {
    uint32_t value = 0;
    memcpy(&value, bytes.data() + offset, 4);
    return value;
}

// Joins what the archive stores apart: the hashes stand in one table and the entries in another,
// matched by position.
struct IndexEntry {
    uint32_t hash;
    BigFileEntry entry;
};

// Part 0 begins with the entry count, then one 4-byte hash per entry, then one 16-byte record per
// entry. With six entries the hashes start at byte 4, the records at 4 + 24 = 28, and the index
// ends at 28 + 96 = 124.
std::vector<IndexEntry> ReadIndex(const std::vector<uint8_t>& part0) {
    const uint32_t count = WordAt(part0, 0);
    std::vector<IndexEntry> index(count);
    for (uint32_t i = 0; i < count; ++i) {
        index[i].hash = WordAt(part0, 4 + 4 * i);
        memcpy(&index[i].entry, part0.data() + 4 + 4 * count + 16 * i, 16);
    }
    return index;
}

// Follows the layout by hand with 2048-byte sectors. a.drm starts after the index at 2048 and ends
// at 5048, so the next free sector is at 6144; the 5000 bytes of b.drm would pass 8192 there and
// open part 1. The empty file still fits at the very end of part 1, while the full one needs a
// part to itself.
TEST(ArchiveWriter, PlacesFilesOnSectorsWithinPartsAndIndexesThemByHash) {
    struct File {
        const char* name;
        uint32_t mask, extra, size;
        uint32_t part, offset;  // expected
    };
    // Parts of 8 KB; the index of six entries takes the first sector.
    const File files[] = {
        {"PC-W\\a.drm", 0xFFFFFFFFu, 0, 3000, 0, 2048},
        {"PC-W\\b.drm", 1, 5, 5000, 1, 0},  // does not fit the rest of part 0
        {"PC-W\\c.drm", 2, 0, 100, 1, 6144},
        {"PC-W\\empty.drm", 1, 0, 0, 1, 8192},
        {"PC-W\\full.drm", 1, 0, 8192, 2, 0},
        {"PC-W\\d.drm", 0x80000001u, 0xDEADBEEFu, 2048, 3, 0},
    };
    // A part is padded to a whole sector but not to the part limit: part 0 stops at 6144 because
    // the next file did not fit.
    const uint32_t partSizes[] = {6144, 8192, 8192, 2048};
    TempFolder folder;
    ArchiveWriter writer(8192);
    for (const File& f : files) writer.AddData(f.name, f.mask, TestBytes(f.size, f.size), f.extra);
    std::string error;
    std::vector<std::string> parts;
    ASSERT_TRUE(writer.Write(folder / "BIGFILE.DAT", &error, nullptr, &parts)) << error;
    ASSERT_EQ(parts.size(), 4u);
    std::vector<std::vector<uint8_t>> partBytes;
    for (uint32_t k = 0; k < 4; ++k) {
        EXPECT_EQ(parts[k], folder / ("BIGFILE.00" + std::to_string(k)));
        partBytes.push_back(ReadTestFile(parts[k]));
        EXPECT_EQ(partBytes[k].size(), partSizes[k]) << "part " << k;
    }
    // The name passed to Write serves only to derive the part names; no file of that name appears.
    EXPECT_FALSE(std::filesystem::exists(folder / "BIGFILE.DAT"));

    const std::vector<IndexEntry> index = ReadIndex(partBytes[0]);
    ASSERT_EQ(index.size(), std::size(files));
    // Strictly rising, which also shows that the six names have six different hashes, so the
    // lookup by hash below finds one entry each.
    for (size_t i = 1; i < index.size(); ++i) EXPECT_LT(index[i - 1].hash, index[i].hash);
    for (const File& f : files) {
        SCOPED_TRACE(f.name);
        const uint32_t hash = BIGFILE_HashName(f.name);
        const IndexEntry* found = nullptr;
        for (const IndexEntry& e : index)
            if (e.hash == hash) found = &e;
        ASSERT_NE(found, nullptr);
        // Positions count parts by the fixed stride, not by their real length: b.drm lies at one
        // whole stride although part 0 holds just 6144 bytes.
        EXPECT_EQ(BIGFILE_BytePosition(found->entry), f.part * kBigFilePartStride + f.offset);
        EXPECT_EQ(found->entry.size, f.size);
        EXPECT_EQ(found->entry.languageMask, f.mask);
        EXPECT_EQ(found->entry.extra, f.extra);
        const std::vector<uint8_t>& part = partBytes[f.part];
        // For the empty file both ends of the range are the end of part 1, which gives an empty
        // vector and not a read past it.
        EXPECT_EQ(std::vector<uint8_t>(part.begin() + f.offset, part.begin() + f.offset + f.size),
                  TestBytes(f.size, f.size));
    }
}

// The three spellings differ only in case and so share one hash. Twenty other names are added
// between them, so their entries come together only through the sorting, which must keep equal
// hashes in the order added.
TEST(ArchiveWriter, EntriesOfOneNameAreAdjacentInTheOrderAdded) {
    TempFolder folder;
    ArchiveWriter writer;
    writer.AddData("Text\\Locals.bin", 1, TestBytes(10, 1));
    for (int i = 0; i < 20; ++i) writer.AddData("other" + std::to_string(i), 1, TestBytes(10, i));
    writer.AddData("text\\locals.bin", 2, TestBytes(10, 2));
    writer.AddData("TEXT\\LOCALS.BIN", 4, TestBytes(10, 3));
    std::string error;
    ASSERT_TRUE(writer.Write(folder / "BIGFILE.DAT", &error)) << error;
    const std::vector<IndexEntry> index = ReadIndex(ReadTestFile(folder / "BIGFILE.000"));
    std::vector<uint32_t> masks;
    // The index size means that no match has been seen yet.
    size_t first = index.size();
    for (size_t i = 0; i < index.size(); ++i) {
        if (index[i].hash != BIGFILE_HashName("text\\locals.bin")) continue;
        if (first == index.size()) first = i;
        // masks.size() is the number of matches so far. If the first is at 7, the next two must be
        // at 8 and 9; a foreign entry between them breaks the equality.
        EXPECT_EQ(i, first + masks.size());
        masks.push_back(index[i].entry.languageMask);
    }
    EXPECT_EQ(masks, (std::vector<uint32_t>{1, 2, 4}));
}

// The writer takes bad part sizes and bad entries without complaint and reports them from Write,
// so each case builds its own writer and looks for a piece of the message.
TEST(ArchiveWriter, RefusesWhatTheReaderCouldNotServe) {
    TempFolder folder;
    struct Case {
        const char* what;
        uint64_t partSize;
        std::vector<std::pair<std::string, uint32_t>> entries;  // name, mask; 10 bytes each
        const char* error;
    };
    // A different name with the hash of the first entry. The case gives the two different masks,
    // so the shared hash alone is the reason for the refusal.
    const std::string collision = ARCHIVE_NameWithHash("other", BIGFILE_HashName("pc-w\\a.drm"));
    std::vector<std::pair<std::string, uint32_t>> tooMany;
    // An index takes 4 + 20 bytes per entry: 102 entries need 2044 bytes and would fit a 2048-byte
    // part, 103 need 2064 and do not.
    for (int i = 0; i < 103; ++i) tooMany.push_back({std::to_string(i) + ".drm", 1});
    const Case cases[] = {
        {"same name twice in one mask", kBigFilePartStride, {{"PC-W\\A.drm", 1}, {"pc-w\\a.DRM", 1}},
         "added twice for the same language mask"},
        {"different names of one hash", kBigFilePartStride, {{"PC-W\\a.drm", 1}, {collision, 2}},
         "have the same name hash"},
        {"no language", kBigFilePartStride, {{"a", 0}}, "serves no language"},
        {"no name", kBigFilePartStride, {{"", 1}}, "has no name"},
        {"part size not whole sectors", 3000, {{"a", 1}}, "part size"},
        {"part size beyond the stride", kBigFilePartStride + 2048, {{"a", 1}}, "part size"},
        {"index larger than a part", 2048, tooMany, "does not fit a part"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ArchiveWriter writer(c.partSize);
        for (const auto& [name, mask] : c.entries) writer.AddData(name, mask, TestBytes(10, 1));
        std::string error;
        EXPECT_FALSE(writer.Write(folder / "BIGFILE.DAT", &error));
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
    struct Input {
        const char* what;
        std::string path;
        uint32_t size;
        const char* error;
    };
    const Input inputs[] = {
        {"missing input file", folder / "missing.bin", 0, "no such file"},
        {"input larger than a part", folder / "big.bin", 4097, "do not fit a part"},
    };
    // One byte more than the 4096-byte part used below, the smallest input that is too large.
    WriteTestFile(folder / "big.bin", TestBytes(4097, 1));
    for (const Input& in : inputs) {
        SCOPED_TRACE(in.what);
        ArchiveWriter writer(4096);
        writer.AddFile("x", 1, in.path);
        std::string error;
        EXPECT_FALSE(writer.Write(folder / "BIGFILE.DAT", &error));
        EXPECT_NE(error.find(in.error), std::string::npos) << error;
    }
}

// Tries both ends of the 32-bit range and the hash of a real name. The name must hold no zero
// byte, because hashing it as a C string would stop there and cover only its beginning.
TEST(ArchiveWriter, NameWithHashGivesDifferentNamesOfTheChosenHash) {
    for (uint32_t hash : {0u, 2u, 0x12345678u, 0xFFFFFFFFu, BIGFILE_HashName("pc-w\\a.drm")}) {
        const std::string name = ARCHIVE_NameWithHash("prefix", hash);
        EXPECT_EQ(BIGFILE_HashName(name.c_str()), hash);
        EXPECT_EQ(name.rfind("prefix", 0), 0u);
        EXPECT_EQ(name.find('\0'), std::string::npos);
    }
}

// The files are created in another order than they are expected in. The expected order is by byte
// value, where the capital U of Units comes before the small t of top.bin, so the result must not
// depend on how the system lists a folder.
TEST(ArchiveWriter, FolderFilesAreNamedByTheirPathWithBackslashes) {
    TempFolder folder;
    WriteTestFile(folder / "in/Units/Lab.drm", TestBytes(10, 1));
    WriteTestFile(folder / "in/top.bin", TestBytes(20, 2));
    WriteTestFile(folder / "in/Units/sub/deep.raw", TestBytes(30, 3));
    ArchiveWriter writer;
    std::string error;
    ASSERT_TRUE(writer.AddFolder(folder / "in", "PC-W\\", 6, &error)) << error;
    std::vector<std::string> names;
    for (const ArchiveInput& input : writer.GetInputs()) {
        names.push_back(input.name);
        EXPECT_EQ(input.languageMask, 6u);
    }
    const std::vector<std::string> expected = {"PC-W\\Units\\Lab.drm", "PC-W\\Units\\sub\\deep.raw", "PC-W\\top.bin"};
    EXPECT_EQ(names, expected);
    EXPECT_FALSE(writer.AddFolder(folder / "nothing", "", 1, &error));
    EXPECT_NE(error.find("no such folder"), std::string::npos);
}

// The accepted cases show that EXTRA defaults to 0, relative paths are joined to the base folder
// while absolute ones stay, and blank lines, comments and outer spaces are skipped. The refused
// numbers sit at the edges: 0x100000000 is one more than 32 bits hold, -1 must not wrap round to a
// large mask, and 0x has no digits.
TEST(ArchiveWriter, ListLinesGiveEntriesOrAnErrorWithTheLine) {
    struct Case {
        const char* text;
        std::vector<ArchiveInput> inputs;  // name, mask, extra, path
        const char* error;                 // null: accepted
    };
    auto input = [](const char* name, uint32_t mask, uint32_t extra, const char* path) {
        ArchiveInput in;
        in.name = name;
        in.languageMask = mask;
        in.extra = extra;
        in.path = path;
        return in;
    };
    const Case cases[] = {
        {"PC-W\\a.drm 1 a.bin\n", {input("PC-W\\a.drm", 1, 0, "base/a.bin")}, nullptr},
        {"x 0x80000001 /abs/file 7", {input("x", 0x80000001u, 7, "/abs/file")}, nullptr},
        {"# comment\n\n   y 2 sub/f   \n", {input("y", 2, 0, "base/sub/f")}, nullptr},
        {"x 1\n", {}, "line 1: expected NAME MASK FILE [EXTRA]"},
        {"x 1 f 2 3\n", {}, "line 1: expected"},
        {"ok 1 f\nx one f\n", {}, "line 2: not a 32-bit number: one"},
        {"x 0x100000000 f", {}, "not a 32-bit number"},
        {"x -1 f", {}, "not a 32-bit number"},
        {"x 1 f 0x", {}, "not a 32-bit number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<ArchiveInput> inputs;
        std::string error;
        const bool accepted = ARCHIVE_ParseList(c.text, "base", &inputs, &error);
        EXPECT_EQ(accepted, c.error == nullptr) << error;
        if (!accepted) {
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
            // What the list holds after a refusal is left unchecked, even where an earlier line
            // was good.
            continue;
        }
        ASSERT_EQ(inputs.size(), c.inputs.size());
        for (size_t i = 0; i < inputs.size(); ++i) {
            EXPECT_EQ(inputs[i].name, c.inputs[i].name);
            EXPECT_EQ(inputs[i].languageMask, c.inputs[i].languageMask);
            EXPECT_EQ(inputs[i].extra, c.inputs[i].extra);
            EXPECT_EQ(inputs[i].path, c.inputs[i].path);
        }
    }
}

TEST(ArchiveWriter, PartNamesFollowTheArchiveName) {
    struct Case {
        const char* archive;
        const char* part1;
    };
    const Case cases[] = {
        {"BIGFILE.DAT", "BIGFILE.001"},
        {"out/BIGFILE.DAT", "out/BIGFILE.001"},
        {"out.d/BIGFILE", "out.d/BIGFILE.001"},
        {"out/.hidden", "out/.hidden.001"},
        {"a.b.c", "a.b.001"},
    };
    for (const Case& c : cases) EXPECT_EQ(ARCHIVE_PartPath(c.archive, 1), c.part1) << c.archive;
}

}  // namespace
