#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "platform/host/instance_lock.h"
#include "tests/tools/test_files.h"

extern char** environ;

namespace {

// Stands in for a second instance that sends its request the moment it can
// read the owner's id.
void RequestActivation(int) {
    raise(SIGUSR1);
}

// The owner's id must not be readable while a request would still end the
// owner instead of raising its window: neither while the guard is taken nor
// after it was given back.
TEST(InstanceLockDeathTest, ActivationRequestsNeverEndTheOwner) {
    EXPECT_EXIT(
        {
            // With no room for file data, writing the id raises SIGXFSZ at
            // the point where the id would become readable.
            signal(SIGXFSZ, RequestActivation);
            struct rlimit limit;
            getrlimit(RLIMIT_FSIZE, &limit);
            limit.rlim_cur = 0;
            setrlimit(RLIMIT_FSIZE, &limit);
            if (!HOST_AcquireInstanceLock("ACTIVATIONTEST")) _exit(2);
            if (!HOST_TakeActivationRequest()) _exit(3);
            HOST_ReleaseInstanceLock();
            // A second instance read the id before it was cleared.
            raise(SIGUSR1);
            _exit(0);
        },
        testing::ExitedWithCode(0), "");
}

std::string ReadText(const std::string& path) {
    const std::vector<uint8_t> bytes = ReadTestFile(path);
    return std::string(bytes.begin(), bytes.end());
}

// A guard of its own name under a runtime folder of its own; the fallback
// under /tmp is shared with everything else, so it is cleared at both ends.
class InstanceLockTest : public testing::Test {
public:
    InstanceLockTest()
        : name("LOCKTEST-" + std::to_string(getpid())),
          runtime(folder / "run"),
          primary(runtime + "/" + name + "-" + std::to_string(getuid()) + ".lock"),
          fallback("/tmp/" + name + "-" + std::to_string(getuid()) + ".lock"),
          victim(folder / "precious.txt") {
        const char* old = getenv("XDG_RUNTIME_DIR");
        if (old) m_oldRuntime = old;
        m_hadRuntime = old != nullptr;
        std::filesystem::create_directories(runtime);
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        ClearFallback();
        WriteTestFile(victim, {'k', 'e', 'e', 'p', '\n'});
    }
    ~InstanceLockTest() override {
        HOST_ReleaseInstanceLock();
        ClearFallback();
        if (m_hadRuntime)
            setenv("XDG_RUNTIME_DIR", m_oldRuntime.c_str(), 1);
        else
            unsetenv("XDG_RUNTIME_DIR");
    }
    void ClearFallback() {
        std::error_code ignored;
        std::filesystem::remove_all(fallback, ignored);
    }

    TempFolder folder;
    const std::string name;
    const std::string runtime;
    const std::string primary;
    const std::string fallback;
    const std::string victim;

private:
    std::string m_oldRuntime;
    bool m_hadRuntime = false;
};

// A lock path that cannot be used safely is never written through; the guard
// is taken under /tmp instead.
TEST_F(InstanceLockTest, UnusableLockPathsFallBackWithoutTouchingOtherFiles) {
    struct Case {
        const char* what;
        std::function<bool(InstanceLockTest&)> plant;  // false: the case cannot be made here
    };
    const Case cases[] = {
        {"a symbolic link to a file of the player's",
         [](InstanceLockTest& t) { return symlink(t.victim.c_str(), t.primary.c_str()) == 0; }},
        {"a hard link to a file of the player's",
         [](InstanceLockTest& t) { return link(t.victim.c_str(), t.primary.c_str()) == 0; }},
        {"a symbolic link to a missing file",
         [](InstanceLockTest& t) { return symlink((t.folder / "planted").c_str(), t.primary.c_str()) == 0; }},
        {"a folder", [](InstanceLockTest& t) { return mkdir(t.primary.c_str(), 0700) == 0; }},
        {"a pipe", [](InstanceLockTest& t) { return mkfifo(t.primary.c_str(), 0600) == 0; }},
        {"a file of another user",
         [](InstanceLockTest& t) {
             WriteTestFile(t.primary, {});
             return getuid() == 0 && chown(t.primary.c_str(), 65534, 65534) == 0;
         }},
        {"a runtime folder that is not there",
         [](InstanceLockTest& t) { return setenv("XDG_RUNTIME_DIR", (t.folder / "missing").c_str(), 1) == 0; }},
        {"a runtime folder path too long",
         [](InstanceLockTest& t) { return setenv("XDG_RUNTIME_DIR", (t.runtime + std::string(600, 'x')).c_str(), 1) == 0; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::error_code ignored;
        std::filesystem::remove_all(primary, ignored);
        std::filesystem::remove(folder / "planted", ignored);
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        if (!c.plant(*this)) {
            std::filesystem::remove_all(primary, ignored);
            continue;
        }
        ASSERT_TRUE(HOST_AcquireInstanceLock(name.c_str()));
        EXPECT_EQ(ReadText(fallback), std::to_string(getpid()) + "\n");
        EXPECT_TRUE(HOST_IsInstanceLockHeld(name.c_str()));
        HOST_ReleaseInstanceLock();
        EXPECT_FALSE(HOST_IsInstanceLockHeld(name.c_str()));
        EXPECT_EQ(ReadText(victim), "keep\n");
        EXPECT_FALSE(std::filesystem::exists(folder / "planted"));
        ClearFallback();
    }
}

// With no safe place for a lock file at all, the guard is refused and says
// why, rather than letting the program run unguarded.
TEST_F(InstanceLockTest, NoSafePlaceForTheLockIsARefusal) {
    ASSERT_EQ(mkdir(primary.c_str(), 0700), 0);
    ASSERT_EQ(symlink(victim.c_str(), fallback.c_str()), 0);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(HOST_AcquireInstanceLock(name.c_str()));
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find(primary + ": Is a directory"), std::string::npos) << said;
    EXPECT_NE(said.find(fallback + ": a symbolic link"), std::string::npos) << said;
    EXPECT_FALSE(HOST_IsInstanceLockHeld(name.c_str()));
    EXPECT_EQ(ReadText(victim), "keep\n");
}

// A process that ends when SIGUSR1 reaches it: another program, or this one
// forked without the activation handler.
pid_t StartForeignProgram() {
    pid_t pid = 0;
    char sleep[] = "sleep";
    char seconds[] = "60";
    char* argv[] = {sleep, seconds, nullptr};
    return posix_spawnp(&pid, "sleep", nullptr, nullptr, argv, environ) == 0 ? pid : -1;
}

pid_t StartThisProgramWithoutTheLock() {
    int ready[2];
    if (pipe(ready) != 0) return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        signal(SIGUSR1, SIG_DFL);
        const char byte = 1;
        if (write(ready[1], &byte, 1) != 1) _exit(1);
        for (;;) pause();
    }
    char byte;
    close(ready[1]);
    const bool started = pid > 0 && read(ready[0], &byte, 1) == 1;
    close(ready[0]);
    return started ? pid : -1;
}

// Ends the process; true when it was still running.
bool Survived(pid_t pid) {
    const bool alive = waitpid(pid, nullptr, WNOHANG) == 0;
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return alive;
}

void WriteOwner(const std::string& path, pid_t pid) {
    const std::string text = std::to_string(pid) + "\n";
    WriteTestFile(path, std::vector<uint8_t>(text.begin(), text.end()));
}

// The id in the lock file may be one left behind by an owner ended by force,
// and now belong to any process: only the process that holds the lock, and
// only when it is this program, is asked to come forward.
TEST_F(InstanceLockTest, ActivationGoesOnlyToTheHolderOfTheLock) {
    struct Case {
        const char* what;
        pid_t (*start)();
        bool held;  // the guard is held by this process
    };
    const Case cases[] = {
        {"another program, while the guard is held", StartForeignProgram, true},
        {"this program not holding the guard, while the guard is held", StartThisProgramWithoutTheLock, true},
        {"this program, while nobody holds the guard", StartThisProgramWithoutTheLock, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const pid_t stranger = c.start();
        ASSERT_GT(stranger, 0);
        if (c.held) {
            ASSERT_TRUE(HOST_AcquireInstanceLock(name.c_str()));
        }
        WriteOwner(primary, stranger);
        EXPECT_FALSE(HOST_ActivateInstanceLockOwner(name.c_str()));
        usleep(20000);  // a signal sent would have landed by now
        EXPECT_TRUE(Survived(stranger));
        HOST_ReleaseInstanceLock();
    }
}

}  // namespace
