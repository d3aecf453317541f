// The packer's command line, down to reading its archive through the engine.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "core/files/bigfile.h"
#include "core/files/file_loader.h"
#include "core/memory/allocator.h"
#include "tests/tools/test_files.h"
#include "tools/archive/pack_command.h"

namespace {

// Runs the pack command in this process and judges it by exit code, output and errors. One test
// feeds it command lines it must refuse. The other packs a folder and a list into an archive, then
// opens that archive with the engine's BigFile over a host file device, so the bytes are compared
// as a reader gets them. Payloads come from TestBytes with a size and seed per file, so a mixed-up
// entry shows.
struct Result {
    int code;
    std::string out, err;
};

Result RunPack(const std::vector<std::string>& arguments) {
    std::ostringstream out, err;
    const int code = ARCHIVE_RunPackCommand(arguments, out, err);
    return {code, out.str(), err.str()};
}

TEST(PackCommand, UsageAndBadArguments) {
    struct Case {
        std::vector<std::string> arguments;
        int code;
        const char* text;  // in the output for code 0, else in the errors
    };
    // Code 2 answers a command line that cannot be taken, code 1 a well-formed one whose work
    // fails. Part sizes show both: 157288448 is 76801 * 2048, so its alignment is not what refuses
    // it, while 3000 passes the parser and fails as no multiple of 2048. The mask 0x1FFFFFFFF
    // needs 33 bits.
    const Case cases[] = {
        {{"--help"}, 0, "Usage: bigfile-pack [options] ARCHIVE"},
        {{}, 2, "no archive named"},
        {{"--bogus", "x.DAT"}, 2, "unknown option --bogus"},
        {{"--folder"}, 2, "--folder needs a value"},
        {{"a.DAT", "b.DAT"}, 2, "more than one archive"},
        {{"--mask", "0", "x.DAT"}, 2, "bad language mask 0"},
        {{"--mask", "0x1FFFFFFFF", "x.DAT"}, 2, "bad language mask"},
        {{"--part-size", "157288448", "x.DAT"}, 2, "bad part size"},
        {{"--part-size", "3000", "x.DAT"}, 1, "part size must be a multiple of 2048"},
        {{"--folder", "/nonexistent-folder", "x.DAT"}, 1, "no such folder"},
        {{"--list", "/nonexistent-list", "x.DAT"}, 1, "cannot read /nonexistent-list"},
    };
    for (const Case& c : cases) {
        const Result r = RunPack(c.arguments);
        EXPECT_EQ(r.code, c.code) << r.err;
        EXPECT_NE((c.code == 0 ? r.out : r.err).find(c.text), std::string::npos) << r.out << r.err;
    }
}

TEST(PackCommand, PacksFoldersAndListsIntoPartsTheArchiveReads) {
    TempFolder folder;
    WriteTestFile(folder / "data/generalbank.drm", TestBytes(5000, 1));
    WriteTestFile(folder / "data/units/lab.drm", TestBytes(7000, 2));
    WriteTestFile(folder / "text/english.bin", TestBytes(300, 3));
    WriteTestFile(folder / "text/french.bin", TestBytes(400, 4));
    WriteTestFile(folder / "text/list.txt",
                  [] {
                      const std::string list =
                          "# the localized table\n"
                          "PC-W\\locals.bin 1 english.bin\n"
                          "PC-W\\locals.bin 2 french.bin 9\n";
                      return std::vector<uint8_t>(list.begin(), list.end());
                  }());
    const std::string archive = folder / "out/BIGFILE.DAT";
    std::filesystem::create_directories(folder / "out");
    const Result r = RunPack({"--part-size", "16384", "--prefix", "PC-W\\", "--folder", folder / "data", "--list",
                          folder / "text/list.txt", archive});
    ASSERT_EQ(r.code, 0) << r.err;
    // The payloads total 12700 bytes, less than one part of 16384, so the second part comes from
    // the room the archive takes around them.
    EXPECT_NE(r.out.find("4 files in 2 parts"), std::string::npos) << r.out;

    FileLoader loader(HOST_CreateFileDevice((folder / "out").c_str()));
    BigFile bigFile(&loader);
    bigFile.Open("BIGFILE.DAT");
    EXPECT_EQ(bigFile.GetPartCount(), 2u);
    struct Case {
        const char* name;
        uint32_t mask, size, seed;
    };
    const Case cases[] = {
        {"PC-W\\generalbank.drm", 1, 5000, 1},
        {"PC-W\\units\\lab.drm", 1, 7000, 2},
        {"PC-W\\locals.bin", 1, 300, 3},
        {"PC-W\\locals.bin", 2, 400, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Two entries share the name locals.bin and the mask picks one, so it is set before both
        // the read and Size.
        bigFile.SetLanguageMask(c.mask);
        char* bytes = FILE_ReadWholeFile(c.name, nullptr, &bigFile);
        ASSERT_NE(bytes, nullptr);
        EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + bigFile.Size(c.name)), TestBytes(c.size, c.seed));
        MEM_GetAllocator()->Free(bytes);
    }
    bigFile.SetLanguageMask(2);
    EXPECT_EQ(bigFile.FindEntry("PC-W\\locals.bin")->extra, 9u);
}

}  // namespace
