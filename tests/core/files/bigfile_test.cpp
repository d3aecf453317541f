// The archive read through the loader, over archives packed with the data kit.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "core/files/bigfile.h"
#include "core/files/file_loader.h"
#include "core/memory/allocator.h"
#include "platform/pc/fatal_error.h"
#include "tests/tools/test_files.h"
#include "tools/archive/archive_writer.h"

namespace {

// Every bit is set, so such an entry serves whatever mask is asked for.
constexpr uint32_t kAllLanguages = 0xFFFFFFFFu;
// Small enough that the 461,500 bytes of PackTwoParts need a second part.
constexpr uint32_t kSmallPart = 256 * 1024;
// Cases that could wait for ever (a pipe for a part) end by alarm instead.
constexpr unsigned kHangLimitSeconds = 60;

// The first row is the usual check input for this CRC. '@' and '[' are the characters just before
// A and just after Z, so a fold that reached one character too far would change their hashes.
TEST(BigFileHash, IsTheBzip2CrcOfTheNameWithAToZLowerCased) {
    struct Case {
        const char* name;
        uint32_t hash;
    };
    const Case cases[] = {
        {"123456789", 0xFC891918u},
        {"", 0},
        {"a", 0x19939B6Bu},
        {"A", 0x19939B6Bu},
        {"pc-w\\generalbank.drm", 0xB3AAAFD6u},
        {"PC-W\\GeneralBank.DRM", 0xB3AAAFD6u},
        {"\xC9", 0xCEB420DDu},  // only A to Z fold
        {"@", 0x8571303Cu},
        {"[", 0xE22B202Du},
    };
    for (const Case& c : cases) EXPECT_EQ(BIGFILE_HashName(c.name), c.hash) << c.name;
}

class BigFileTest : public testing::Test {
protected:
    // The loader is built from the folder's path, so folder has to be declared before loader.
    BigFileTest() : loader(HOST_CreateFileDevice(folder.Path().c_str())) {}
    // The archive holds a pointer to the loader. This body runs before the members are destroyed,
    // so the archive goes while the loader and the folder still exist.
    ~BigFileTest() override { delete bigFile; }

    // Refills placements with the part and offset the writer gave each file, which tests compare
    // with what the reader finds.
    void Pack(const ArchiveWriter& writer) {
        std::string error;
        placements.clear();
        ASSERT_TRUE(writer.Write(folder / "BIGFILE.DAT", &error, &placements)) << error;
    }
    BigFile* OpenArchive() {
        // Lets a test pack again and reopen; on the first call the pointer is null and the delete
        // does nothing.
        delete bigFile;
        bigFile = new BigFile(&loader);
        EXPECT_TRUE(bigFile->Open("BIGFILE.DAT"));
        return bigFile;
    }
    // The whole file through the archive; empty when it is not there.
    std::vector<uint8_t> Read(const char* name) {
        // The caller owns the returned buffer, which comes from the game's allocator and has to go
        // back to it. The length is asked for separately, under the same language mask.
        char* bytes = FILE_ReadWholeFile(name, nullptr, bigFile);
        if (!bytes) return {};
        std::vector<uint8_t> result(bytes, bytes + bigFile->Size(name));
        MEM_GetAllocator()->Free(bytes);
        return result;
    }
    // Several files, one in two languages, over two parts of 256 KB.
    void PackTwoParts() {
        // Each file gets its own size and seed, so the bytes read back show which entry was found,
        // above all for the two locals.bin entries.
        ArchiveWriter writer(kSmallPart);
        writer.AddData("PC-W\\generalbank.drm", kAllLanguages, TestBytes(5000, 1));
        writer.AddData("PC-W\\locals.bin", 1, TestBytes(3000, 2));
        writer.AddData("PC-W\\locals.bin", 2, TestBytes(3500, 3));
        writer.AddData("PC-W\\units\\lab.drm", kAllLanguages, TestBytes(200000, 4), 77);
        writer.AddData("PC-W\\units\\hall.drm", kAllLanguages, TestBytes(150000, 5));
        writer.AddData("PC-W\\sndstrm\\music.mus", 0x80000001u, TestBytes(100000, 6));
        Pack(writer);
    }
    // The path on disk of a numbered part: part 0 is BIGFILE.000, part 1 is BIGFILE.001.
    std::string PartPath(uint32_t part) { return ARCHIVE_PartPath(folder / "BIGFILE.DAT", part); }

    TempFolder folder;
    FileLoader loader;
    BigFile* bigFile = nullptr;
    std::vector<ArchivePlacement> placements;
};

// An entry serves a request only if it has every bit of the current mask. The music entry
// 0x80000001 therefore serves mask 1 but not 0x80000002, although that shares the top bit with it.
TEST_F(BigFileTest, ReadsEveryFileBackByNameAndLanguageMask) {
    PackTwoParts();
    OpenArchive();
    EXPECT_EQ(bigFile->GetPartCount(), 2u);
    // Six rather than five, because locals.bin has one entry for each of its two languages.
    EXPECT_EQ(bigFile->GetEntryCount(), 6u);
    struct Case {
        const char* name;
        uint32_t mask;
        uint32_t size, seed;  // size 0: not there for that mask
    };
    const Case cases[] = {
        {"PC-W\\generalbank.drm", 1, 5000, 1},
        {"pc-w\\GENERALBANK.DRM", 2, 5000, 1},
        {"PC-W\\locals.bin", 1, 3000, 2},
        {"PC-W\\locals.bin", 2, 3500, 3},
        {"PC-W\\locals.bin", 4, 0, 0},
        {"PC-W\\locals.bin", 3, 0, 0},  // no entry serves both languages
        {"PC-W\\units\\lab.drm", 1, 200000, 4},
        {"PC-W\\units\\hall.drm", 1 << 9, 150000, 5},
        {"PC-W\\sndstrm\\music.mus", 0x80000001u, 100000, 6},
        {"PC-W\\sndstrm\\music.mus", 1, 100000, 6},
        {"PC-W\\sndstrm\\music.mus", 0x80000002u, 0, 0},
        {"PC-W/units/hall.drm", 1, 0, 0},  // the hash keeps the backslashes
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << " mask " << c.mask);
        // The mask is state of the archive, and the lookups by name below all use it.
        bigFile->SetLanguageMask(c.mask);
        EXPECT_EQ(bigFile->GetLanguageMask(), c.mask);
        EXPECT_EQ(bigFile->Exists(c.name), c.size != 0);
        EXPECT_EQ(bigFile->Size(c.name), c.size);
        EXPECT_EQ(Read(c.name), c.size ? TestBytes(c.size, c.seed) : std::vector<uint8_t>());
    }
}

// Positions are counted as if each part were a full stride long, even when the parts on disk are
// much shorter. The file that opens part 1 thus has byte position kBigFilePartStride, which is
// sector 76800, though part 0 ended long before.
TEST_F(BigFileTest, AFileStartingAtTheStrideLiesAtTheStartOfTheNextPart) {
    PackTwoParts();
    OpenArchive();
    uint32_t inSecondPart = 0;
    for (const ArchivePlacement& p : placements) {
        // Looking up with the file's own mask picks the right one of the two locals.bin entries.
        bigFile->SetLanguageMask(p.languageMask);
        const BigFileEntry* entry = bigFile->FindEntry(p.name.c_str());
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(BIGFILE_BytePosition(*entry), p.part * kBigFilePartStride + p.offset) << p.name;
        if (p.part == 1 && p.offset == 0) {
            EXPECT_EQ(entry->sector, 76800u);
            ++inSecondPart;
        }
    }
    // Makes sure that the case in the test's name really came up, and just once.
    EXPECT_EQ(inSecondPart, 1u);
}

TEST_F(BigFileTest, EmptyFilesBehindAFullPartStartInsideAPart) {
    // The first file fills part 0 up to the stride; what follows begins the
    // next part even when it has no bytes.
    const std::string full = folder / "full.bin";
    // The file is created empty and then grown, so its bytes never have to be built in memory
    // here.
    std::ofstream(full, std::ios::binary).close();
    // One sector short of the stride, since the index at the front of part 0 takes up a sector of
    // its own.
    std::filesystem::resize_file(full, kBigFilePartStride - kBigFileSectorSize);
    ArchiveWriter writer;
    writer.AddFile("full.bin", kAllLanguages, full);
    writer.AddData("empty.bin", kAllLanguages, {});
    std::string error;
    std::vector<std::string> parts;
    ASSERT_TRUE(writer.Write(folder / "BIGFILE.DAT", &error, &placements, &parts)) << error;
    for (const ArchivePlacement& p : placements) {
        // An empty file adds no bytes that would bring a new part into being, yet its part number
        // has to name a part that was written, and its offset may not equal the stride.
        EXPECT_LT(p.part, parts.size()) << p.name;
        EXPECT_LT(p.offset, kBigFilePartStride) << p.name;
    }
    // The checks in the loop do not end the test, so it stops here rather than open an archive
    // with bad placements.
    ASSERT_FALSE(HasFailure());
    OpenArchive();
    EXPECT_EQ(bigFile->GetPartCount(), parts.size());
    // An empty file exists with size 0, so Size alone cannot tell it from a missing one.
    EXPECT_TRUE(bigFile->Exists("empty.bin"));
    EXPECT_EQ(bigFile->Size("empty.bin"), 0u);
    EXPECT_EQ(bigFile->Size("full.bin"), kBigFilePartStride - kBigFileSectorSize);
}

TEST_F(BigFileTest, LanguageChoiceDoesNotDependOnWhereTheSearchLands) {
    // The name's two entries sit at different places among other names, in
    // both orders, so the search lands on either of them.
    for (int fillers = 0; fillers < 8; ++fillers) {
        for (bool maskOneFirst : {true, false}) {
            SCOPED_TRACE(testing::Message() << fillers << " other names, mask 1 first: " << maskOneFirst);
            ArchiveWriter writer;
            for (int i = 0; i < fillers; ++i)
                writer.AddData("filler" + std::to_string(i) + ".drm", kAllLanguages, TestBytes(10, i));
            // Mask and size; the size also serves as the seed, so length and content both identify
            // the entry.
            const std::pair<uint32_t, uint32_t> one(1, 11), three(3, 33);
            for (const auto& [mask, size] : maskOneFirst ? std::vector{one, three} : std::vector{three, one})
                writer.AddData("x.drm", mask, TestBytes(size, size));
            Pack(writer);
            OpenArchive();
            // Mask 2 is contained in 3 but not in 1, so the 33-byte entry must be found in either
            // order.
            bigFile->SetLanguageMask(2);
            EXPECT_EQ(bigFile->Size("x.drm"), 33u);
            EXPECT_EQ(Read("x.drm"), TestBytes(33, 33));
            // Neither 1 nor 3 contains bit 4, so the name is not there although its hash is found
            // twice.
            bigFile->SetLanguageMask(4);
            EXPECT_FALSE(bigFile->Exists("x.drm"));
        }
    }
}

TEST_F(BigFileTest, TheWalkOverEqualHashesStaysWithinTheIndex) {
    // Both entries have the hash 2, which is also the count word in front of
    // the hashes; read as an entry, the words around it would serve mask 2.
    const std::string name = ARCHIVE_NameWithHash("walk", 2);
    // If the built name had another hash, the test would pass without touching the case it is
    // meant for.
    ASSERT_EQ(BIGFILE_HashName(name.c_str()), 2u);
    ArchiveWriter writer;
    writer.AddData(name, 1, TestBytes(2, 1));
    writer.AddData(name, 4, TestBytes(2, 2));
    Pack(writer);
    OpenArchive();
    // Neither entry, 1 or 4, serves mask 2, so the walk has to pass over both and stop at the ends
    // of the hash table.
    bigFile->SetLanguageMask(2);
    EXPECT_FALSE(bigFile->Exists(name.c_str()));
    // The walk must still reach the later of the two equal hashes.
    bigFile->SetLanguageMask(4);
    EXPECT_EQ(Read(name.c_str()), TestBytes(2, 2));
}

// These three calls only report a missing name, with false, 0 or null; OpenRequest for a missing
// name ends the program instead. The empty name and one of 1000 characters are looked up like any
// other.
TEST_F(BigFileTest, MissingNamesAreReportedWithoutAnError) {
    PackTwoParts();
    OpenArchive();
    const std::string longName(1000, 'x');
    for (const char* name : {"nothing.drm", "", longName.c_str()}) {
        EXPECT_FALSE(bigFile->Exists(name));
        EXPECT_EQ(bigFile->Size(name), 0u);
        EXPECT_EQ(bigFile->OpenHandle(name), nullptr);
    }
}

TEST_F(BigFileTest, HandlesReadTheirFileFromItsPart) {
    PackTwoParts();
    OpenArchive();
    const std::vector<uint8_t> bytes = TestBytes(150000, 5);
    FileHandle* handle = bigFile->OpenHandle("PC-W\\units\\hall.drm");
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(handle->Size(), 150000u);
    // The last offset reads up to the final byte: 145000 + 5000 is the file's size of 150000.
    for (uint32_t offset : {0u, 1000u, 145000u}) {
        std::vector<uint8_t> got(5000);
        FileRequest* request = handle->OpenRequest(new BufferReceiver(got.data()), "PC-W\\units\\hall.drm", offset);
        // The request is for a piece of the file, so its size is set before it starts.
        request->SetSize(5000);
        request->Start(kFilePriorityNormal);
        request->Release();
        // The receiver writes into got, so the reads must be finished before the bytes are
        // compared and the buffer goes out of scope.
        bigFile->WaitAll();
        EXPECT_EQ(got, std::vector<uint8_t>(bytes.begin() + offset, bytes.begin() + offset + 5000)) << offset;
    }
    delete handle;
}

// Creating the loader makes it the current file system; opening the archive then takes that place,
// while the loader stays reachable as the OS file system.
TEST_F(BigFileTest, StartUpMakesTheArchiveTheCurrentFileSystem) {
    PackTwoParts();
    FileLoader* os = FILE_CreateFileLoader(folder.Path().c_str());
    EXPECT_EQ(FILE_GetFileSystem(), os);
    BigFile* archive = BIGFILE_Open();
    EXPECT_EQ(FILE_GetFileSystem(), archive);
    EXPECT_EQ(FILE_GetOSFileSystem(), os);
    // The part is a file on disk, so the loader sees it, but it is not a name within the archive.
    EXPECT_TRUE(os->Exists("BIGFILE.000"));
    EXPECT_FALSE(archive->Exists("BIGFILE.000"));

    // The prefix is global and goes in front of every path made below, so it is emptied again
    // before the test ends.
    FILE_SetDataPrefix("PC-W\\");
    char path[64];
    FILE_MakeDataPath(path, sizeof path, "units\\lab", "drm");
    EXPECT_STREQ(path, "PC-W\\units\\lab.drm");
    char* lab = FILE_ReadWholeFile(path, nullptr, FILE_GetFileSystem());
    ASSERT_NE(lab, nullptr);
    EXPECT_EQ(memcmp(lab, TestBytes(200000, 4).data(), 200000), 0);
    MEM_GetAllocator()->Free(lab);
    FILE_MakeDataPathNoExt(path, sizeof path, "locals.bin");
    EXPECT_STREQ(path, "PC-W\\locals.bin");
    FILE_MakeRawPath(path, sizeof path, "speech");
    EXPECT_STREQ(path, "PC-W\\speech.raw");
    FILE_SetDataPrefix("");

    // Takes down both file systems, so os and archive are not used after this line.
    FILE_DestroyFileSystems();
    EXPECT_EQ(FILE_GetFileSystem(), nullptr);
    EXPECT_EQ(FILE_GetOSFileSystem(), nullptr);
}

using BigFileDeathTest = BigFileTest;

// EXPECT_EXIT runs its statement in a child process, so the fatal exit ends only the child and the
// test goes on to its next check.
TEST_F(BigFileDeathTest, MissingNamesAndTooLongPathsEndTheProgram) {
    PackTwoParts();
    OpenArchive();
    EXPECT_EXIT(bigFile->OpenRequest(new BufferReceiver(nullptr), "nothing.drm", 0),
                testing::ExitedWithCode(PC_FATAL_EXIT_CODE), "Can't open file nothing.drm");
    // The path needs 21 characters and a terminator even without a prefix, which is more than the
    // 16 bytes here.
    char path[16];
    EXPECT_EXIT(FILE_MakeDataPath(path, sizeof path, "units\\a-long-name", "drm"),
                testing::ExitedWithCode(PC_FATAL_EXIT_CODE), "Data path too long");
}

// Damage done to a packed archive before it is opened.
void PatchWord(const std::string& path, uint64_t offset, uint32_t value) {
    // Reads the whole file, changes four bytes and writes it back. The offset is not checked, so
    // all four bytes must lie within the file.
    std::vector<uint8_t> bytes = ReadTestFile(path);
    memcpy(bytes.data() + offset, &value, 4);
    WriteTestFile(path, bytes);
}

uint32_t ReadWord(const std::string& path, uint64_t offset) {
    const std::vector<uint8_t> bytes = ReadTestFile(path);
    uint32_t value = 0;
    memcpy(&value, bytes.data() + offset, 4);
    return value;
}

void MakePipe(const std::string& path) {
    // mkfifo fails when the path exists, so the packed part is removed first.
    std::filesystem::remove(path);
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0) << path;
}

void Truncate(const std::string& path, uint32_t size) {
    std::vector<uint8_t> bytes = ReadTestFile(path);
    // Only ever used to shorten; a size above the current one would pad the file with zeros.
    bytes.resize(size);
    WriteTestFile(path, bytes);
}

TEST_F(BigFileDeathTest, DamagedArchivesEndWithAMessageNamingTheFile) {
    constexpr uint32_t kCount = 6;
    // The index is a count word, one hash word for each entry, then 16 bytes for each entry. With
    // six entries the entry records begin at 4 + 24 = 28; in each, the size is at offset 0 and the
    // start sector at 4.
    constexpr uint32_t kEntries = 4 + 4 * kCount;
    struct Case {
        const char* what;
        // Receives the paths of the first and the second part.
        std::function<void(const std::string&, const std::string&)> damage;
        // A regular expression matched against what the child writes to stderr, which is why
        // brackets are escaped and varying numbers are patterns.
        const char* message;
    };
    // The index takes 4 + 20 bytes for each entry: 124 for six, 2000004 for 100000. For 2^32 - 1
    // entries the total is 85899345904, which needs more than 32 bits. Entries are ordered by hash
    // rather than by packing order, so an entry number does not say which part its file is in, and
    // such messages accept either part. Sector 3 * 76800 lies in part 3, so part 2 is the first
    // one found missing.
    const Case cases[] = {
        {"entry count beyond the file", [](const std::string& first, const std::string&) { PatchWord(first, 0, 100000); },
         "BIGFILE.000 is damaged: an index of 100000 entries needs 2000004 bytes, the file holds [0-9]+"},
        {"entry count of 2^32 - 1", [](const std::string& first, const std::string&) { PatchWord(first, 0, 0xFFFFFFFFu); },
         "BIGFILE.000 is damaged: an index of 4294967295 entries needs 85899345904 bytes"},
        {"too short for a count", [](const std::string& first, const std::string&) { Truncate(first, 3); },
         "BIGFILE.000 is damaged: 3 bytes cannot hold its index"},
        {"index cut short", [](const std::string& first, const std::string&) { Truncate(first, 4 + 20 * kCount - 1); },
         "BIGFILE.000 is damaged: an index of 6 entries needs 124 bytes, the file holds 123"},
        {"size past the end of the part",
         [](const std::string& first, const std::string&) { PatchWord(first, kEntries + 16 * 2, 0x7FFFFFFFu); },
         "BIGFILE.00[01] is damaged: entry 2 \\(hash [0-9A-F]{8}\\) at offset [0-9]+ with 2147483647 bytes runs past "
         "the end of the file"},
        {"start past the end of the part",
         [](const std::string& first, const std::string&) {
             // Offset 4 in entry 4 is its start sector; adding 1000 sectors puts the start beyond
             // the short part's end.
             const uint64_t at = kEntries + 16 * 4 + 4;
             PatchWord(first, at, ReadWord(first, at) + 1000);
         },
         "BIGFILE.00[01] is damaged: entry 4 .* runs past the end of the file"},
        {"start in a part that is not there",
         [](const std::string& first, const std::string&) { PatchWord(first, kEntries + 16 * 1 + 4, 3 * 76800); },
         "Failed to open BIGFILE.002"},
        {"missing second part", [](const std::string&, const std::string& second) { std::filesystem::remove(second); },
         "Failed to open BIGFILE.001"},
        {"missing first part", [](const std::string& first, const std::string&) { std::filesystem::remove(first); },
         "Failed to open BIGFILE.000\nBIGFILE.000: No such file or directory"},
        // A pipe would wait for a writer for ever.
        {"second part is a pipe", [](const std::string&, const std::string& second) { MakePipe(second); },
         "Failed to open BIGFILE.001\nBIGFILE.001: not a regular file"},
        {"first part is a pipe", [](const std::string& first, const std::string&) { MakePipe(first); },
         "Failed to open BIGFILE.000\nBIGFILE.000: not a regular file"},
        {"hashes out of order",
         [](const std::string& first, const std::string&) {
             // Swaps the first two hashes. Entry 1 is then the first whose hash is lower than the
             // one before it, so the message names it.
             const uint32_t hash0 = ReadWord(first, 4);
             PatchWord(first, 4, ReadWord(first, 8));
             PatchWord(first, 8, hash0);
         },
         "BIGFILE.000 is damaged: its name hashes are out of order at entry 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A child ended by the alarm dies from a signal, not by exiting with the fatal code, so a
        // read that hangs shows up as a failed case rather than a stuck run.
        EXPECT_EXIT(
            {
                alarm(kHangLimitSeconds);  // a read that waits on a pipe ends the child
                PackTwoParts();
                c.damage(PartPath(0), PartPath(1));
                OpenArchive();
            },
            testing::ExitedWithCode(PC_FATAL_EXIT_CODE), c.message);
    }
}

// Start-up names the archive, then on a second line the part and the cause.
TEST_F(BigFileDeathTest, StartUpSaysWhyTheArchiveCannotBeOpened) {
    struct Case {
        const char* what;
        // Only the first part is touched here, so one path is enough and MakePipe can be used as
        // it is.
        std::function<void(const std::string&)> damage;
        const char* message;
    };
    const Case cases[] = {
        {"missing", [](const std::string& first) { std::filesystem::remove(first); },
         "Unable to open bigfile BIGFILE.DAT!\nBIGFILE.000: No such file or directory\n"},
        {"a pipe", MakePipe, "Unable to open bigfile BIGFILE.DAT!\nBIGFILE.000: not a regular file\n"},
        {"a folder",
         [](const std::string& first) {
             // The part has to go first, since a folder cannot be made where a file of that name
             // exists.
             std::filesystem::remove(first);
             std::filesystem::create_directory(first);
         },
         "Unable to open bigfile BIGFILE.DAT!\nBIGFILE.000: not a regular file\n"},
        {"empty", [](const std::string& first) { Truncate(first, 0); },
         "Unable to open bigfile BIGFILE.DAT!\nBIGFILE.000: the file is empty\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Opens through the start-up functions instead of the fixture's own archive, so the first
        // line names BIGFILE.DAT as a whole and the second gives the part. The loader is created
        // first, in the same order as in the start-up test above.
        EXPECT_EXIT(
            {
                alarm(kHangLimitSeconds);
                PackTwoParts();
                c.damage(PartPath(0));
                FILE_CreateFileLoader(folder.Path().c_str());
                BIGFILE_Open();
            },
            testing::ExitedWithCode(PC_FATAL_EXIT_CODE), c.message);
    }
}

}  // namespace
