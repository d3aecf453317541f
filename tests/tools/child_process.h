#pragma once
// A child process that a test kills at a point of its choosing.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

// Runs body in a forked child; body writes one byte to the descriptor it is
// given once the child stands where the test wants it, and never returns.
// The child is killed there with SIGKILL. Answers the child's wait status,
// or -1 when it could not be run or never got there.
inline int KillChildWhenReady(void (*body)(int ready)) {
    int ready[2];
    if (pipe(ready) != 0) return -1;
    const pid_t child = fork();
    if (child < 0) return -1;
    if (child == 0) {
        close(ready[0]);
        body(ready[1]);
        _exit(2);
    }
    close(ready[1]);
    char byte = 0;
    const bool reached = read(ready[0], &byte, 1) == 1;
    close(ready[0]);
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    return reached ? status : -1;
}
