#pragma once
// Sanitizer options of every test and fuzz program and of the game's
// sanitizer build, whoever starts them; include once, in the program's main
// file, with HALCYRA_LSAN_SUPPRESSIONS defined as the suppressions file's
// path.
extern "C" const char* __asan_default_options() {
    return "detect_leaks=1:abort_on_error=0";
}
extern "C" const char* __ubsan_default_options() {
    return "print_stacktrace=1:halt_on_error=1";
}
extern "C" const char* __lsan_default_options() {
    return "suppressions=" HALCYRA_LSAN_SUPPRESSIONS;
}
