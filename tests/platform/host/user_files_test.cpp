// The user's files: the documents folder, whole-file jobs that never leave a
// file half written, folder listings in a defined order, and deletions that
// stay inside their folder.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/host/host.h"
#include "platform/host/file_device.h"
#include "platform/host/user_files.h"
#include "tests/tools/child_process.h"

namespace {

namespace fs = std::filesystem;

// Drives the host file functions against a fresh folder under /tmp and checks the result with
// plain streams and std::filesystem, so the code under test never vouches for itself. A job is
// started, then polled until it ends, and its end has to be collected before the next job starts.
// The write hook and the awaited switch are set through global calls and outlast a test, so
// TearDown puts both back before it removes the folder.
class UserFilesTest : public testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the X's, so the pattern has to be a writable array
        // and not a string literal.
        char pattern[] = "/tmp/halcyra-userfiles-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
    }
    void TearDown() override {
        // A hook left set would act on the writes of later tests: the sleeping one would slow
        // them, the parking one would hang them.
        HOST_SetFileWriteHook(nullptr);
        HOST_SetFileWorkAwaited(false);
        fs::remove_all(root);
    }

    static void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
        // The stream is a temporary that dies at the end of this statement, so the file is flushed
        // and closed before the function returns.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    // A file that cannot be opened gives an empty vector, which fails a comparison with the
    // non-empty data expected here.
    static std::vector<uint8_t> ReadBytes(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    }
    // Sets access and modification time to a whole second. AT_SYMLINK_NOFOLLOW stamps a link
    // itself and not its target.
    static void SetTime(const std::string& path, time_t seconds) {
        struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
        utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
    }
    // Polls the job to its end.
    static HostFileJobState Finish(uint32_t* transferred) {
        // Ends on any state but PENDING, NONE included, so a call with no job running returns at
        // once. There is no time limit: a job that never ends hangs the test.
        for (;;) {
            const HostFileJobState state = HOST_PollFileJob(transferred);
            if (state != HOST_FILEJOB_PENDING) return state;
            HOST_SleepMicroseconds(200);
        }
    }
    static std::vector<std::string> List(const std::string& folder) {
        std::vector<std::string> names;
        // The callback captures nothing, so the vector travels through the context pointer. Names
        // are kept in the order they are reported, which the ordering test relies on.
        HOST_ListFolder(
            folder.c_str(),
            [](const HostFolderEntry& entry, void* context) {
                static_cast<std::vector<std::string>*>(context)->push_back(entry.name);
                return true;
            },
            &names);
        return names;
    }

    std::string root;
};

// Without an absolute XDG_DOCUMENTS_DIR or HOME (a service account), the
// home folder comes from the password database.
TEST_F(UserFilesTest, TheDocumentsFolderComesFromTheEnvironment) {
    // The values are copied because setenv and unsetenv may invalidate what getenv returned.
    // Afterwards the two pointers only tell whether the variable was set at all, so that an unset
    // one is unset again and not left empty.
    const char* savedXdg = getenv("XDG_DOCUMENTS_DIR");
    const std::string xdg = savedXdg ? savedXdg : "";
    const char* savedHome = getenv("HOME");
    const std::string home = savedHome ? savedHome : "";
    const passwd* user = getpwuid(getuid());
    ASSERT_NE(user, nullptr);
    // getpwuid returns static storage that a later lookup may overwrite, so the path is copied
    // before the function under test runs.
    const std::string account = std::string(user->pw_dir) + "/Documents";
    struct Case {
        const char* xdg;   // null: unset
        const char* home;  // null: unset
        std::string path;
    };
    // In order: trailing slashes are dropped, a relative documents path gives way to HOME, and
    // with neither usable the account's home folder is taken.
    const Case cases[] = {
        {"/srv/papers//", "/home/someone", "/srv/papers"},
        {"relative/papers", "/home/someone", "/home/someone/Documents"},
        {nullptr, nullptr, account},
        {"relative/papers", "relative/home", account},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.xdg ? c.xdg : "(unset)") << " " << (c.home ? c.home : "(unset)"));
        c.xdg ? setenv("XDG_DOCUMENTS_DIR", c.xdg, 1) : unsetenv("XDG_DOCUMENTS_DIR");
        c.home ? setenv("HOME", c.home, 1) : unsetenv("HOME");
        char path[kHostPathSize];
        ASSERT_TRUE(HOST_GetDocumentsFolder(path, sizeof path));
        EXPECT_EQ(path, c.path);
        // "/srv/papers" has 11 characters and needs 12 bytes, so a buffer size of 11 must be
        // refused.
        EXPECT_FALSE(HOST_GetDocumentsFolder(path, c.path.size())) << "no room for the terminating zero";
    }
    savedHome ? setenv("HOME", home.c_str(), 1) : unsetenv("HOME");
    savedXdg ? setenv("XDG_DOCUMENTS_DIR", xdg.c_str(), 1) : unsetenv("XDG_DOCUMENTS_DIR");
}

TEST_F(UserFilesTest, WholeFilesAreWrittenInPlaceAndReadByExactSize) {
    const std::string path = root + "/one.ZOVSave";
    std::vector<uint8_t> data(100000);
    // 13 is odd, so the pattern repeats only every 256 bytes (i = 20 gives 260, stored as 4). Data
    // shifted by a few bytes would not compare equal.
    for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 13);
    ASSERT_TRUE(HOST_StartFileWrite(path.c_str(), data.data(), uint32_t(data.size())));
    // No poll lies between the two starts, so the refusal must hold even if the first write has
    // already finished.
    EXPECT_FALSE(HOST_StartFileWrite(path.c_str(), data.data(), 10)) << "one job at a time";
    uint32_t transferred = 0;
    EXPECT_EQ(Finish(&transferred), HOST_FILEJOB_DONE);
    EXPECT_EQ(transferred, data.size());
    // The end of a job is handed out once; the next poll finds no job.
    EXPECT_EQ(HOST_PollFileJob(&transferred), HOST_FILEJOB_NONE);
    EXPECT_EQ(ReadBytes(path), data);
    EXPECT_EQ(List(root), std::vector<std::string>{"one.ZOVSave"}) << "no temporary file is left";

    std::vector<uint8_t> head(2048, 0);
    // 100000 is the size the file must have, 2048 the part wanted from its start. The buffer has
    // to outlive the job.
    ASSERT_TRUE(HOST_StartFileRead(path.c_str(), 100000, head.data(), 2048));
    EXPECT_EQ(Finish(&transferred), HOST_FILEJOB_DONE);
    EXPECT_EQ(transferred, 2048u);
    EXPECT_TRUE(std::equal(head.begin(), head.end(), data.begin()));

    // A file of another size, a folder, a pipe and a missing file all fail,
    // and none of them waits.
    mkfifo((root + "/pipe").c_str(), 0600);
    fs::create_directory(root + "/folder");
    // Opening a pipe without a writer normally blocks, so a job that waited would hang in Finish.
    for (const std::string& name : {std::string("one.ZOVSave"), std::string("pipe"), std::string("folder"),
                                    std::string("missing")}) {
        // The real file holds 100000 bytes, so asking for 100001 makes its size the only thing
        // wrong with it.
        const uint32_t size = name == "one.ZOVSave" ? 100001 : 100000;
        // The start succeeds even for a bad path; the failure arrives through the poll, so callers
        // must check both.
        ASSERT_TRUE(HOST_StartFileRead((root + "/" + name).c_str(), size, head.data(), 2048)) << name;
        EXPECT_EQ(Finish(&transferred), HOST_FILEJOB_FAILED) << name;
    }

    // A write into a folder that does not exist fails and leaves nothing.
    ASSERT_TRUE(HOST_StartFileWrite((root + "/nowhere/two.ZOVSave").c_str(), data.data(), 10));
    EXPECT_EQ(Finish(&transferred), HOST_FILEJOB_FAILED);
    EXPECT_FALSE(fs::exists(root + "/nowhere"));
}

// Any name the system takes can be written: the hidden temporary beside it
// fits however long the name is.
TEST_F(UserFilesTest, NamesUpToTheSystemsLongestAreWritten) {
    const std::vector<uint8_t> data(64, 0x5A);
    // A temporary named with a dot before and after the full name would take at least 257
    // characters for a name of 255, past the usual limit of 255.
    for (size_t length : {size_t(1), size_t(200), size_t(247), size_t(248), size_t(255)}) {
        SCOPED_TRACE(length);
        const std::string name(length, 'n');
        const std::string path = root + "/" + name;
        ASSERT_TRUE(HOST_StartFileWrite(path.c_str(), data.data(), uint32_t(data.size())));
        uint32_t transferred = 0;
        EXPECT_EQ(Finish(&transferred), HOST_FILEJOB_DONE);
        EXPECT_EQ(ReadBytes(path), data);
        EXPECT_EQ(List(root), std::vector<std::string>{name}) << "no temporary file is left";
        // Removed so that the next length's listing again holds one name only.
        fs::remove(path);
    }
}

// The process dies while the new content is half written: the file keeps its
// old content and nothing half written takes its name.
TEST_F(UserFilesTest, AWriteKilledHalfWayLeavesTheOldFileWhole) {
    const std::string path = root + "/autosave.ZOVSave";
    const std::vector<uint8_t> old(100864, 0x26);
    WriteBytes(path, old);
    // The child's function captures nothing, so the path reaches it through a static.
    static std::string s_path;
    s_path = path;
    // The child reports on `ready` from inside the write hook and then stands still, so the kill
    // lands while the content is incomplete.
    const int status = KillChildWhenReady([](int ready) {
        static int s_ready;
        s_ready = ready;
        static std::vector<uint8_t> fresh(100864, 0x55);
        HOST_SetFileWriteHook([](uint32_t written) {
            // A call that reports all 100864 bytes passes through; only a partial count signals
            // and parks.
            if (written >= 100864) return;
            const char byte = 1;
            // Exit codes 3 and 4 mark a child that failed by itself: it was not ended by a signal,
            // so the WIFSIGNALED check catches it.
            if (write(s_ready, &byte, 1) != 1) _exit(3);
            for (;;) pause();
        });
        if (!HOST_StartFileWrite(s_path.c_str(), fresh.data(), uint32_t(fresh.size()))) _exit(4);
        for (;;) pause();
    });
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(ReadBytes(path), old);
    // The half-written file lies under a hidden name of its own.
    for (const std::string& name : List(root)) {
        // A leftover is allowed but not required. Searching backwards from position 0 can match
        // only at the start, so this is a prefix test.
        if (name != "autosave.ZOVSave") {
            EXPECT_EQ(name.rfind(".autosave.ZOVSave.", 0), 0u) << name;
        }
    }
}

// A slow write: unawaited, the first poll finds it running; awaited, the
// first poll has its end, and the file is whole.
TEST_F(UserFilesTest, AnAwaitedJobEndsByTheFirstPoll) {
    const std::string path = root + "/Profile.ZOVProfile";
    const std::vector<uint8_t> bytes(100864, 0x5A);
    // Each hook call sleeps 20 ms, far longer than the step from start to first poll, so the
    // unawaited write is still running there.
    HOST_SetFileWriteHook([](uint32_t) { usleep(20000); });
    struct Case {
        bool awaited;
        HostFileJobState first;
    };
    for (const Case& c : {Case{false, HOST_FILEJOB_PENDING}, Case{true, HOST_FILEJOB_DONE}}) {
        SCOPED_TRACE(c.awaited);
        HOST_SetFileWorkAwaited(c.awaited);
        ASSERT_TRUE(HOST_StartFileWrite(path.c_str(), bytes.data(), uint32_t(bytes.size())));
        uint32_t transferred = 0;
        EXPECT_EQ(HOST_PollFileJob(&transferred), c.first);
        // Switched on with the job already running: the next poll must then wait for the end and
        // not report PENDING again.
        HOST_SetFileWorkAwaited(true);
        if (c.first == HOST_FILEJOB_PENDING) {
            EXPECT_EQ(HOST_PollFileJob(&transferred), HOST_FILEJOB_DONE);
        }
        EXPECT_EQ(transferred, bytes.size());
        EXPECT_EQ(HOST_PollFileJob(&transferred), HOST_FILEJOB_NONE);
        EXPECT_EQ(ReadBytes(path), bytes);
    }
}

TEST_F(UserFilesTest, ListingsAreNewestFirstThenByName) {
    for (const char* name : {"b", "a", "c", "d"}) WriteBytes(root + "/" + name, {1});
    fs::create_directory(root + "/e");
    // Times are set after all files are written, since writing would renew them.
    SetTime(root + "/a", 1000);
    SetTime(root + "/b", 1000);
    SetTime(root + "/c", 3000);
    SetTime(root + "/d", 2000);
    SetTime(root + "/e", 1000);
    // c (3000) and d (2000) lead by time; a, b and e share 1000 and fall back to name order, the
    // folder sorted among the files.
    EXPECT_EQ(List(root), (std::vector<std::string>{"c", "d", "a", "b", "e"}));
    EXPECT_EQ(HOST_GetPathInfo((root + "/e").c_str()).kind, HOST_PATH_FOLDER);
    EXPECT_EQ(HOST_GetPathInfo((root + "/a").c_str()).kind, HOST_PATH_FILE);
    // Times are in nanoseconds. The cast comes first so that the product, 10^12, is computed in 64
    // bits.
    EXPECT_EQ(HOST_GetPathInfo((root + "/a").c_str()).modified, int64_t(1000) * 1000000000);
    EXPECT_EQ(HOST_GetPathInfo((root + "/x").c_str()).kind, HOST_PATH_MISSING);
    // A missing folder is a failure, not an empty listing.
    EXPECT_FALSE(HOST_ListFolder((root + "/x").c_str(), [](const HostFolderEntry&, void*) { return true; }, nullptr));
}

// Deleting a profile's folder removes its files and itself; a link inside is
// removed without touching what it points at, and a folder that is a link is
// refused.
TEST_F(UserFilesTest, DeletingAFolderNeverReachesOutsideIt) {
    const std::string outside = root + "/outside";
    fs::create_directory(outside);
    WriteBytes(outside + "/precious", {7});
    const std::string profile = root + "/Profile 1";
    fs::create_directory(profile);
    WriteBytes(profile + "/Profile.ZOVProfile", {1});
    WriteBytes(profile + "/a.ZOVSave", {2});
    fs::create_symlink(outside + "/precious", profile + "/link");
    fs::create_symlink(outside, profile + "/folderlink");
    EXPECT_TRUE(HOST_DeleteFolderFiles(profile.c_str()));
    EXPECT_FALSE(fs::exists(profile));
    EXPECT_EQ(ReadBytes(outside + "/precious"), std::vector<uint8_t>{7});

    fs::create_directory_symlink(outside, root + "/sneaky");
    EXPECT_FALSE(HOST_DeleteFolderFiles((root + "/sneaky").c_str()));
    EXPECT_TRUE(fs::exists(outside + "/precious"));
    // A folder that is already gone counts as deleted.
    EXPECT_TRUE(HOST_DeleteFolderFiles((root + "/never-was").c_str()));

    EXPECT_TRUE(HOST_MakeFolder((root + "/made").c_str()));
    EXPECT_TRUE(HOST_MakeFolder((root + "/made").c_str()));
    // Making an existing folder succeeds, but a file in the place of the folder is an error.
    EXPECT_FALSE(HOST_MakeFolder((outside + "/precious").c_str()));
    uint64_t free = 0;
    EXPECT_TRUE(HOST_GetFreeSpace(root.c_str(), &free));
    EXPECT_GT(free, 0u);
}

}  // namespace
