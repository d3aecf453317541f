// Quitting whatever the game thread does: a quit signal reaches the game
// as its quit event, and a game thread that has not come back within the
// time limit of a quit (a signal, or one the game took itself) is left
// behind: the process ends with the game's quit code, after a whole-file
// write under way has finished. Each case runs in a child process of its
// own, all at once.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/host/host.h"
#include "platform/host/window.h"

namespace {

constexpr int kQuitCode = 7;

// What the game thread of a child does; it tells the parent it has started
// (and anything else) through the pipe.
enum Game {
    GAME_STUCK,         // never comes back
    GAME_ANSWERS_QUIT,  // polls its events and ends with 3 at the quit
    GAME_TAKES_QUIT,    // takes a quit itself, then never comes back
    GAME_WRITES_STUCK,  // a whole-file write takes 4.5 s, then never comes back
};

int g_pipe = -1;
Game g_game;

void Tell(char c) {
    if (write(g_pipe, &c, 1) != 1) _exit(90);
}

int GameThread(void*) {
    Tell('s');
    switch (g_game) {
        case GAME_STUCK:
            for (;;) pause();
        case GAME_ANSWERS_QUIT:
            for (;;) {
                HostEvent event;
                if (HOST_PollEvent(nullptr, &event) && event.type == HOST_EVENT_QUIT) return 3;
                HOST_SleepMicroseconds(1000);
            }
        case GAME_TAKES_QUIT: {
            // When it took the quit, on the clock all processes share: the
            // parent may read the start line long after.
            const uint64_t now = HOST_MonotonicNanoseconds();
            if (write(g_pipe, &now, sizeof now) != sizeof now) _exit(90);
            HOST_NoteQuitRequest();
            for (;;) pause();
        }
        case GAME_WRITES_STUCK:
            HOST_BeginWholeFileWrite();
            HOST_SleepMicroseconds(4500000);
            Tell('w');
            HOST_EndWholeFileWrite();
            for (;;) pause();
    }
    return 0;
}

uint64_t Now() {
    return HOST_MonotonicNanoseconds();
}

struct Child {
    pid_t pid;
    int pipe;
    uint64_t signalled = 0;  // when the signal went (0: none)
    std::string told;
    int status = 0;
    uint64_t ended = 0;
};

Child Start(Game game, bool catchQuits) {
    int ends[2];
    EXPECT_EQ(pipe(ends), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        // As a program started from a shell: the runner's own handlers go.
        signal(SIGTERM, SIG_DFL);
        signal(SIGINT, SIG_DFL);
        // A child nothing ends fails the test instead of holding it.
        alarm(10);
        close(ends[0]);
        g_pipe = ends[1];
        g_game = game;
        if (catchQuits) HOST_CatchQuitSignals(kQuitCode);
        _exit(HOST_RunGameThread(GameThread, nullptr));
    }
    close(ends[1]);
    return Child{pid, ends[0]};
}

// Waits for every child to end, noting when each did, then reads what
// each said.
void Collect(std::vector<Child>* children) {
    for (size_t left = children->size(); left > 0; --left) {
        int status = 0;
        const pid_t pid = waitpid(-1, &status, 0);
        for (Child& child : *children)
            if (child.pid == pid) {
                child.status = status;
                child.ended = Now();
            }
    }
    for (Child& child : *children) {
        char c;
        while (read(child.pipe, &c, 1) == 1) child.told += c;
        close(child.pipe);
    }
}

// Waits for the child's start line, then signals it.
void Signal(Child* child, int signal) {
    char c = 0;
    ASSERT_EQ(read(child->pipe, &c, 1), 1);
    child->told += c;
    child->signalled = Now();
    kill(child->pid, signal);
}

double Seconds(uint64_t from, uint64_t to) {
    return double(to - from) / 1e9;
}

TEST(QuitTest, AQuitEndsTheProcessWithinTheTimeLimitWhateverTheGameThreadDoes) {
    struct Case {
        const char* what;
        Game game;
        int signal;  // 0: none sent
        int code;
        double earliest, latest;  // seconds after the signal, or after the quit the game took
        const char* told;
    };
    const Case cases[] = {
        {"SIGTERM to a stuck game thread", GAME_STUCK, SIGTERM, kQuitCode, 3.9, 5.0, "s"},
        {"SIGINT to a stuck game thread", GAME_STUCK, SIGINT, kQuitCode, 3.9, 5.0, "s"},
        {"SIGTERM to a game that answers its quit event", GAME_ANSWERS_QUIT, SIGTERM, 3, 0.0, 1.0, "s"},
        {"a quit the game took, then stuck", GAME_TAKES_QUIT, 0, kQuitCode, 3.9, 5.0, "s"},
        // The write ends 4.5 s after the start line: "w" is told before the end.
        {"SIGTERM during a long whole-file write", GAME_WRITES_STUCK, SIGTERM, kQuitCode, 3.9, 5.0, "sw"},
    };
    std::vector<Child> children;
    for (const Case& c : cases) children.push_back(Start(c.game, true));
    for (size_t i = 0; i < children.size(); ++i) {
        Child& child = children[i];
        if (cases[i].signal) {
            Signal(&child, cases[i].signal);
        } else {
            char c = 0;
            ASSERT_EQ(read(child.pipe, &c, 1), 1);
            child.told += c;
            ASSERT_EQ(read(child.pipe, &child.signalled, sizeof child.signalled), ssize_t(sizeof child.signalled));
        }
    }
    Collect(&children);
    for (size_t i = 0; i < children.size(); ++i) {
        const Case& c = cases[i];
        const Child& child = children[i];
        ASSERT_TRUE(WIFEXITED(child.status)) << c.what << ": ended by signal " << WTERMSIG(child.status);
        EXPECT_EQ(WEXITSTATUS(child.status), c.code) << c.what;
        const double took = Seconds(child.signalled, child.ended);
        EXPECT_GE(took, c.earliest) << c.what;
        EXPECT_LE(took, c.latest) << c.what;
        EXPECT_EQ(child.told, c.told) << c.what;
    }
}

// Without HOST_CatchQuitSignals (the tests' own runner, for one) a quit the
// game takes sets no time limit, and the signals keep their usual action.
TEST(QuitTest, WithoutCaughtQuitsNothingEndsTheGameThread) {
    Child took = Start(GAME_TAKES_QUIT, false);
    Child stuck = Start(GAME_STUCK, false);
    char c = 0;
    ASSERT_EQ(read(took.pipe, &c, 1), 1);
    Signal(&stuck, SIGTERM);
    HOST_SleepMicroseconds(4500000);
    EXPECT_EQ(waitpid(took.pid, &took.status, WNOHANG), 0) << "the game thread was left behind";
    kill(took.pid, SIGKILL);
    std::vector<Child> children = {took, stuck};
    Collect(&children);
    ASSERT_TRUE(WIFSIGNALED(children[1].status));
    EXPECT_EQ(WTERMSIG(children[1].status), SIGTERM);
}

}  // namespace
