// Screenshots written to a path the user names: a link, a pipe or a file
// already there is replaced by the picture, never written through, waited
// on or removed.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/host/png_file.h"
#include "tests/tools/test_files.h"

namespace {

const uint32_t kTexels[4] = {0xFF0000FF, 0xFF00FF00, 0xFFFF0000, 0x80FFFFFF};

bool IsPng(const std::string& path) {
    const std::vector<uint8_t> bytes = ReadTestFile(path);
    const uint8_t signature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    return bytes.size() > 8 && std::equal(signature, signature + 8, bytes.begin());
}

TEST(PngFileTest, WhatStandsAtThePathIsReplacedNotWrittenThrough) {
    TempFolder folder;
    const std::string kept = folder / "kept.txt";
    WriteTestFile(kept, {'k', 'e', 'p', 't'});
    const std::string link = folder / "link.png";
    ASSERT_EQ(symlink(kept.c_str(), link.c_str()), 0);
    const std::string pipe = folder / "pipe.png";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    const std::string plain = folder / "plain.png";
    WriteTestFile(plain, {'o', 'l', 'd'});
    for (const std::string& path : {link, pipe, plain}) {
        SCOPED_TRACE(path);
        ASSERT_TRUE(HOST_WritePng(path.c_str(), kTexels, 2, 2));
        struct stat info;
        ASSERT_EQ(lstat(path.c_str(), &info), 0);
        EXPECT_TRUE(S_ISREG(info.st_mode));
        EXPECT_TRUE(IsPng(path));
    }
    EXPECT_EQ(ReadTestFile(kept), (std::vector<uint8_t>{'k', 'e', 'p', 't'}));
}

// A picture that cannot be written leaves the path as it was.
TEST(PngFileTest, AFailedWriteLeavesThePathAlone) {
    TempFolder folder;
    const std::string missing = folder / "no such folder/shot.png";
    EXPECT_FALSE(HOST_WritePng(missing.c_str(), kTexels, 2, 2));
    const std::string kept = folder / "kept.png";
    WriteTestFile(kept, {'o', 'l', 'd'});
    ASSERT_EQ(chmod(folder.Path().c_str(), 0500), 0);
    const bool written = HOST_WritePng(kept.c_str(), kTexels, 2, 2);
    chmod(folder.Path().c_str(), 0700);
    if (geteuid() != 0) {
        EXPECT_FALSE(written);
        EXPECT_EQ(ReadTestFile(kept), (std::vector<uint8_t>{'o', 'l', 'd'}));
    }
    EXPECT_FALSE(HOST_WritePng(kept.c_str(), kTexels, 0, 2));
}

}  // namespace
