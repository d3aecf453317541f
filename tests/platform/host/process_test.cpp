// What the host readies in the process before the game starts: writes to a
// closed stream are dropped, and the game has the file handles it needs or
// is told why not.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/host/host.h"

namespace {

// Runs body in a forked child that starts with the default action for
// SIGPIPE, as a program started from a shell does; answers its wait status.
template <class Body>
int RunInChild(Body body) {
    const pid_t child = fork();
    if (child < 0) return -1;
    if (child == 0) {
        signal(SIGPIPE, SIG_DFL);
        _exit(body());
    }
    int status = 0;
    waitpid(child, &status, 0);
    return status;
}

// Standard error piped into a program that has ended: the trace lines after
// it are lost, the game goes on.
TEST(ProcessTest, WritesToAClosedStreamAreDropped) {
    const int status = RunInChild([] {
        char why[256];
        if (!HOST_PrepareProcess(why, sizeof why)) return 3;
        int ends[2];
        if (pipe(ends) != 0) return 4;
        close(ends[0]);
        if (dup2(ends[1], STDERR_FILENO) < 0) return 5;
        HOST_DebugOutput("the first line, read by nobody\n");
        HOST_DebugOutput("the next line\n");
        return 0;
    });
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// A limit of open files below what the game needs is raised when the hard
// limit allows, and one that is enough is left alone; when the hard limit is
// too low, the reason names the limit.
TEST(ProcessTest, TooFewFileHandlesAreRaisedOrRefused) {
    enum Outcome { LEFT = 0, REFUSED = 1, RAISED = 2 };
    struct Case {
        rlim_t soft, hard;
        int outcome;
    };
    const Case cases[] = {{8, 8, REFUSED}, {5, 5, REFUSED}, {8, 4096, RAISED}, {4096, 4096, LEFT}};
    for (const Case& c : cases) {
        const int status = RunInChild([&c] {
            const struct rlimit limit = {c.soft, c.hard};
            if (setrlimit(RLIMIT_NOFILE, &limit) != 0) return 10;
            char why[256] = {};
            const bool ready = HOST_PrepareProcess(why, sizeof why);
            struct rlimit now;
            getrlimit(RLIMIT_NOFILE, &now);
            if (ready) return now.rlim_cur == c.soft ? int(LEFT) : now.rlim_cur > c.soft ? int(RAISED) : 11;
            const std::string named = "only " + std::to_string(c.soft) + " files";
            return strstr(why, named.c_str()) ? int(REFUSED) : 12;
        });
        ASSERT_TRUE(WIFEXITED(status)) << c.soft;
        EXPECT_EQ(WEXITSTATUS(status), c.outcome) << c.soft << "/" << c.hard;
    }
}

}  // namespace
