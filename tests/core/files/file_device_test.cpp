// The loader over the host's files: names in their Windows form, reads on
// the reader thread.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/files/file_loader.h"
#include "core/memory/allocator.h"
#include "platform/host/file_device.h"
#include "platform/pc/fatal_error.h"
#include "tests/tools/test_files.h"

namespace {

// Runs the real loader over a device that reads from a temporary folder, so each test writes its
// files there first and then asks for them by name. Tests of whole files go through the loader;
// those about single reads, opening and error texts also call the device that the loader holds. A
// device read goes from Open through Read to GetResult, polled until it is no longer pending, and
// then to Close. The tests at the end cover how failures are reported.
class HostFileDeviceTest : public testing::Test {
protected:
    HostFileDeviceTest() : loader(HOST_CreateFileDevice(folder.Path().c_str())) {}

    // Reads the whole file through the loader; empty when it is not there.
    std::vector<uint8_t> ReadThroughLoader(const char* name) {
        // The result belongs to the caller and goes back through the allocator. It carries no
        // length, so Size is asked for how many bytes to copy.
        char* bytes = FILE_ReadWholeFile(name, nullptr, &loader);
        if (!bytes) return {};
        std::vector<uint8_t> result(bytes, bytes + loader.Size(name));
        MEM_GetAllocator()->Free(bytes);
        return result;
    }

    // Must stay ahead of the loader: members are built in the order declared, and the loader's
    // device is made from this folder's path. Destruction runs the other way, so the folder
    // outlives the loader.
    TempFolder folder;
    FileLoader loader;
};

TEST_F(HostFileDeviceTest, ReadsFilesByteForByte) {
    // One byte either side of a 2048-byte sector, then 524288, the longest single read expected in
    // the loader's own tests, and two sizes beyond it that end inside a sector.
    const uint32_t sizes[] = {1, 2047, 2048, 2049, 524288, 700001, 1600000};
    for (uint32_t size : sizes) {
        SCOPED_TRACE(size);
        const std::string name = "file" + std::to_string(size) + ".bin";
        const std::vector<uint8_t> bytes = TestBytes(size, size);
        WriteTestFile(folder / name, bytes);
        EXPECT_EQ(loader.Size(name.c_str()), size);
        EXPECT_EQ(ReadThroughLoader(name.c_str()), bytes);
    }
}

TEST_F(HostFileDeviceTest, HandleRequestsReadFromTheirOffset) {
    const std::vector<uint8_t> bytes = TestBytes(300000, 4);
    WriteTestFile(folder / "part.bin", bytes);
    FileHandle* handle = loader.OpenHandle("part.bin");
    EXPECT_EQ(handle->Size(), 300000u);
    // 123456 is no sector boundary: it lies 576 bytes into sector 60, and the receiver must still
    // get its bytes from exactly there.
    for (uint32_t offset : {0u, 4096u, 123456u}) {
        std::vector<uint8_t> got(5000);
        FileRequest* request = handle->OpenRequest(new BufferReceiver(got.data()), "part.bin", offset);
        request->SetSize(5000);
        request->Start(kFilePriorityNormal);
        request->Release();
        // The caller's hold is already gone, but the started request still runs. Waiting here
        // keeps the buffer alive until the last byte is in it.
        loader.WaitAll();
        EXPECT_EQ(got, std::vector<uint8_t>(bytes.begin() + offset, bytes.begin() + offset + 5000)) << offset;
    }
    delete handle;
}

TEST_F(HostFileDeviceTest, NamesUseBackslashesAndMatchRegardlessOfCase) {
    WriteTestFile(folder / "Data/Sub/File.BIN", TestBytes(100, 1));
    WriteTestFile(folder / "lower/name.txt", TestBytes(200, 2));
    WriteTestFile(folder / "empty.bin", {});
    std::filesystem::create_directories(folder / "Folder");
    struct Case {
        const char* name;
        uint32_t size;  // 0: not there
    };
    const Case cases[] = {
        {"Data\\Sub\\File.BIN", 100},
        {"data\\sub\\file.bin", 100},
        {"DATA\\SUB\\FILE.bin", 100},
        {"Data/Sub/File.BIN", 100},
        {"\\data\\sub\\file.bin", 100},    // from the root folder
        {"C:\\data\\sub\\file.bin", 100},  // a drive letter too
        {"LOWER\\NAME.TXT", 200},
        {"lower\\.\\name.txt", 200},
        {"data\\sub\\..\\sub\\file.bin", 100},
        {"data\\sub\\file.bin\\", 0},
        {"data\\file.bin", 0},
        {"lower\\name.tx", 0},
        {"Folder", 0},  // a folder is not a file
        {"empty.bin", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(loader.Size(c.name), c.size);
        EXPECT_EQ(loader.Exists(c.name), c.size != 0);
        // A missing file comes back as an empty vector, so the expected 0 fits here too.
        EXPECT_EQ(ReadThroughLoader(c.name).size(), c.size);
    }
    FileDevice* device = loader.GetDevice();
    EXPECT_EQ(device->Open("folder"), 0u);
    const FileDeviceHandle empty = device->Open("EMPTY.BIN");  // opens, though it does not count as there
    EXPECT_NE(empty, 0u);
    device->Close(empty);
}

TEST_F(HostFileDeviceTest, ReadsStopAtTheEndOfTheFile) {
    WriteTestFile(folder / "short.bin", TestBytes(3000, 9));
    FileDevice* device = loader.GetDevice();
    const FileDeviceHandle handle = device->Open("short.bin");
    ASSERT_NE(handle, 0u);
    struct Case {
        uint32_t offset, length, transferred;
    };
    // A read past the end is cut short rather than failed: 2048 bytes from 2048 in a 3000-byte
    // file give 952, and from 3000 or 8192 they give 0.
    const Case cases[] = {{0, 2048, 2048}, {2048, 2048, 952}, {0, 4096, 3000}, {3000, 2048, 0}, {8192, 2048, 0}};
    std::vector<uint8_t> buffer(4096);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        ASSERT_TRUE(device->Read(handle, c.offset, c.length, buffer.data()));
        // Refused even if the reader thread has finished by now, since a read counts as in flight
        // until GetResult has handed out its result.
        EXPECT_FALSE(device->Read(handle, 0, 2048, buffer.data()));  // one read at a time
        uint32_t transferred = 0;
        FileReadStatus status;
        while ((status = device->GetResult(handle, &transferred)) == FILEREAD_PENDING) {
        }
        EXPECT_EQ(status, FILEREAD_COMPLETE);
        EXPECT_EQ(transferred, c.transferred);
    }
    uint32_t transferred = 0;
    EXPECT_EQ(device->GetResult(handle, &transferred), FILEREAD_FAILED);  // nothing in flight
    device->Close(handle);
}

// A run paced by frames has each read end by the first poll, so a load
// finishes at the same frame however slowly the disk answers.
TEST_F(HostFileDeviceTest, AnAwaitedReadEndsByTheFirstPoll) {
    const uint32_t size = 8u << 20;
    const std::vector<uint8_t> bytes = TestBytes(size, 3);
    WriteTestFile(folder / "large.bin", bytes);
    FileDevice* device = loader.GetDevice();
    const FileDeviceHandle handle = device->Open("large.bin");
    ASSERT_NE(handle, 0u);
    std::vector<uint8_t> buffer(size);
    HOST_SetFileWorkAwaited(true);
    // Restores the setting in a destructor, so a failed ASSERT that leaves the test early cannot
    // carry it into later tests.
    struct Restore {
        ~Restore() { HOST_SetFileWorkAwaited(false); }
    } restore;
    for (int32_t pass = 0; pass < 3; ++pass) {
        SCOPED_TRACE(pass);
        // Clears what the pass before read, or its bytes would pass for this one's.
        std::fill(buffer.begin(), buffer.end(), 0);
        ASSERT_TRUE(device->Read(handle, 0, size, buffer.data()));
        uint32_t transferred = 0;
        EXPECT_EQ(device->GetResult(handle, &transferred), FILEREAD_COMPLETE);
        EXPECT_EQ(transferred, size);
        EXPECT_TRUE(buffer == bytes);
    }
    device->Close(handle);
}

// Anything but a regular file is refused at once (a pipe would wait for a
// writer), and every refusal says why.
TEST_F(HostFileDeviceTest, RefusalsSayWhy) {
    WriteTestFile(folder / "empty.bin", {});
    std::filesystem::create_directories(folder / "Folder");
    ASSERT_EQ(mkfifo((folder / "pipe").c_str(), 0600), 0);
    std::filesystem::create_directories(folder / "Lower");
    ASSERT_EQ(mkfifo((folder / "Lower/Pipe.bin").c_str(), 0600), 0);
    struct Case {
        const char* name;
        const char* reason;
    };
    const Case cases[] = {
        {"missing.bin", "No such file or directory"},
        {"nothere\\file.bin", "No such file or directory"},
        {"Folder", "not a regular file"},
        {"pipe", "not a regular file"},
        {"lower\\pipe.BIN", "not a regular file"},  // found regardless of case, then refused
        {"empty.bin", "the file is empty"},
    };
    FileDevice* device = loader.GetDevice();
    alarm(60);  // should opening a pipe wait for a writer, the test ends instead of hanging
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(loader.Exists(c.name));
        EXPECT_STREQ(loader.FailureReason(), c.reason);
        // The device opens an empty file; only the loader counts it as missing, so there is no
        // refusal to check.
        if (strcmp(c.name, "empty.bin") != 0) {
            EXPECT_EQ(device->Open(c.name), 0u);
            EXPECT_STREQ(device->ErrorText(), c.reason);
        }
    }
    alarm(0);
    uint32_t transferred;
    // No Open above gave out a handle, so 1 stands for a file without a read.
    EXPECT_EQ(device->GetResult(1, &transferred), FILEREAD_FAILED);
    EXPECT_STREQ(device->ErrorText(), "no read was started on the file");
}

using HostFileDeviceDeathTest = HostFileDeviceTest;

// A file too large for 32-bit offsets opens, but its size cannot be given.
TEST_F(HostFileDeviceDeathTest, DiscErrorsNameTheFileAndTheCause) {
    const std::string path = folder / "huge.bin";
    WriteTestFile(path, {});
    std::filesystem::resize_file(path, 5ull << 30);  // sparse
    EXPECT_FALSE(loader.Exists("huge.bin"));
    EXPECT_STREQ(loader.FailureReason(), "the file is larger than 4 GB");
    // Runs in a child process, because Size reports the fault by ending the program; the pattern
    // is matched against what the child wrote to stderr.
    EXPECT_EXIT(loader.OpenHandle("huge.bin")->Size(), testing::ExitedWithCode(PC_FATAL_EXIT_CODE),
                "Disc error\nhuge.bin: the file is larger than 4 GB\n");
}

TEST(HostFileDevice, RefusesARootFolderThatDoesNotFit) {
    // One character too many: the terminating zero needs a place as well, so the name one shorter
    // is the longest accepted.
    const std::string root(kFileRootSize, 'r');
    EXPECT_EQ(HOST_CreateFileDevice(root.c_str()), nullptr);
    FileDevice* device = HOST_CreateFileDevice(root.substr(1).c_str());
    EXPECT_NE(device, nullptr);
    delete device;
}

}  // namespace
