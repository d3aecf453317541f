#pragma once
// Sanitizer options of every test and fuzz program and of the game's
// sanitizer build, whoever starts them; include once, in the program's main
// file, with HALCYRA_LSAN_SUPPRESSIONS defined as the suppressions file's
// path.
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace sanitizer_options {

// Whether GoogleTest started this process as a death test's child. Asked
// before the sanitizers are up: no instrumented access, only raw system calls.
__attribute__((no_sanitize("address", "undefined"))) inline bool IsDeathTestChild() {
    static const char kFlag[] = "--gtest_internal_run_death_test";
    char line[8192];
    const long fd = syscall(SYS_open, "/proc/self/cmdline", O_RDONLY);
    if (fd < 0) return false;
    const long n = syscall(SYS_read, fd, line, sizeof line);
    syscall(SYS_close, fd);
    // The arguments are separated by zero bytes; a flag starts after one.
    for (long at = 0; at < n; ++at) {
        if (at > 0 && line[at - 1] != '\0') continue;
        long i = 0;
        while (kFlag[i] && at + i < n && line[at + i] == kFlag[i]) ++i;
        if (!kFlag[i]) return true;
    }
    return false;
}

}  // namespace sanitizer_options

extern "C" __attribute__((no_sanitize("address", "undefined"))) const char* __asan_default_options() {
    // A death test's child ends in the middle of its work on purpose: what it
    // holds then is no leak, and the check would scan its whole heap.
    return sanitizer_options::IsDeathTestChild() ? "detect_leaks=0:abort_on_error=0" : "detect_leaks=1:abort_on_error=0";
}
extern "C" const char* __ubsan_default_options() {
    return "print_stacktrace=1:halt_on_error=1";
}
extern "C" const char* __lsan_default_options() {
    return "suppressions=" HALCYRA_LSAN_SUPPRESSIONS;
}
