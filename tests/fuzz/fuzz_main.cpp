// The driver of every fuzz target: the game's own set-up (low memory, the
// game thread, the static initialisers, a private settings folder), then
// libFuzzer, with a fatal data error turned into the end of the input.
#include <fcntl.h>
#include <ftw.h>
#include <setjmp.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "core/trace/static_init.h"
#include "platform/host/host.h"
#include "platform/pc/fatal_error.h"
#include "tests/fuzz/fuzz_target.h"

extern "C" int LLVMFuzzerRunDriver(int* argc, char*** argv, int (*callback)(const uint8_t* data, size_t size));

extern "C" const char* __asan_default_options() {
    return "detect_leaks=1";
}
extern "C" const char* __lsan_default_options() {
    return "suppressions=" HALCYRA_LSAN_SUPPRESSIONS;
}

namespace {

struct Arguments {
    int argc;
    char** argv;
};

jmp_buf g_inputReturn;
char g_root[64];
std::string g_seedFolder;
int g_seedCount;

[[noreturn]] void LeaveInput(const char*) {
    longjmp(g_inputReturn, 1);
}

int RunInput(const uint8_t* data, size_t size) {
    if (setjmp(g_inputReturn) == 0) {
        FUZZ_Run(data, size);
        FUZZ_Finish(false);
    } else {
        // A fatal error while putting things back is a finding: no hook.
        PC_SetFatalHook(nullptr);
        FUZZ_Finish(true);
        PC_SetFatalHook(LeaveInput);
    }
    return 0;
}

int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) {
    return remove(path);
}

void RemoveRoot() {
    nftw(g_root, RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
}

// Settings, saves and the instance lock go to a folder of this run.
void UsePrivateFolders() {
    snprintf(g_root, sizeof g_root, "/tmp/halcyra-fuzz-XXXXXX");
    if (!mkdtemp(g_root)) return;
    const char* folders[][2] = {{"XDG_CONFIG_HOME", "config"}, {"XDG_RUNTIME_DIR", "run"},
                                {"XDG_DOCUMENTS_DIR", "documents"}};
    for (const auto& folder : folders) {
        const std::string path = std::string(g_root) + "/" + folder[1];
        mkdir(path.c_str(), 0700);
        setenv(folder[0], path.c_str(), 1);
    }
    atexit(RemoveRoot);
}

int Fuzz(void* p) {
    Arguments* arguments = static_cast<Arguments*>(p);
    STATIC_RunInitialisers();
    FUZZ_Start();
    PC_SetFatalHook(LeaveInput);
    return LLVMFuzzerRunDriver(&arguments->argc, &arguments->argv, RunInput);
}

int WriteSeeds(void*) {
    STATIC_RunInitialisers();
    FUZZ_WriteSeeds();
    return g_seedCount > 0 ? 0 : 1;
}

}  // namespace

void FUZZ_WriteSeed(const std::string& name, const std::vector<uint8_t>& bytes) {
    const std::string path = g_seedFolder + "/" + name;
    FILE* file = fopen(path.c_str(), "wb");
    if (!file || fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size() || fclose(file) != 0) {
        fprintf(stderr, "Cannot write the seed %s\n", path.c_str());
        exit(1);
    }
    ++g_seedCount;
}

// `TARGET --write-seeds FOLDER` writes the seed corpus; anything else is
// libFuzzer's command line.
int main(int argc, char** argv) {
    setenv("HALCYRA_HEADLESS", "1", 1);
    setenv("HALCYRA_GFX", "record", 1);
    UsePrivateFolders();
    if (argc == 3 && strcmp(argv[1], "--write-seeds") == 0) {
        g_seedFolder = argv[2];
        std::error_code error;
        std::filesystem::create_directories(argv[2], error);
        return HOST_RunGameThread(WriteSeeds, nullptr);
    }
    Arguments arguments{argc, argv};
    return HOST_RunGameThread(Fuzz, &arguments);
}
