// The driver of every fuzz target: the game's own set-up (low memory, the
// game thread, the static initialisers, a private settings folder), then
// libFuzzer, with a fatal data error turned into the end of the input.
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

#include "core/memory/allocator.h"
#include "core/trace/static_init.h"
#include "platform/host/host.h"
#include "platform/pc/fatal_error.h"
#include "tests/fuzz/fuzz_target.h"
#include "tests/sanitizer_options.h"

extern "C" int LLVMFuzzerRunDriver(int* argc, char*** argv, int (*callback)(const uint8_t* data, size_t size));

namespace {

struct Arguments {
    int argc;
    char** argv;
};

// A fatal error ends the game with the whole process, so what a loader had
// half-built when one stopped it is never freed: a target gives back what it
// can reach, and once the game's heap has grown this far the process ends
// (between inputs) and tests/fuzz/run starts it again on the corpus.
constexpr uint32_t kRestartFootprint = 160u << 20;

jmp_buf g_inputReturn;
char g_fatalText[kFatalTextSize];
char g_root[64];
std::string g_seedFolder;
int g_seedCount;
// libFuzzer closes standard error for the target (-close_fd_mask=2); the
// driver's own lines go where it writes its own.
int g_reportFd = 2;
uint64_t g_runs;
bool g_showFatal;

[[noreturn]] void LeaveInput(const char* text) {
    // A request larger than the heap is a loader sizing memory from
    // unchecked data, not a clear error.
    if (strncmp(text, "ERROR: Out of memory", 20) == 0) {
        dprintf(g_reportFd, "fuzz-driver: a fatal error that is a finding: %s\n", text);
        abort();
    }
    snprintf(g_fatalText, sizeof g_fatalText, "%s", text);
    // Replaying a seed or a finding with HALCYRA_FUZZ_SHOW_FATAL=1 tells how
    // the input ended.
    if (g_showFatal) dprintf(g_reportFd, "fuzz-driver: the input ended with: %s\n", text);
    longjmp(g_inputReturn, 1);
}

void RemoveRoot();

void ReportRuns() {
    dprintf(g_reportFd, "fuzz-driver: %llu runs\n", static_cast<unsigned long long>(g_runs));
}

int RunInput(const uint8_t* data, size_t size) {
    if (setjmp(g_inputReturn) == 0) {
        FUZZ_Run(data, size);
        FUZZ_Finish(nullptr);
    } else {
        // A fatal error while putting things back is a finding: no hook.
        PC_SetFatalHook(nullptr);
        FUZZ_Finish(g_fatalText);
        PC_SetFatalHook(LeaveInput);
    }
    ++g_runs;
    if (MEM_GetAllocator()->GetFootprint() > kRestartFootprint) {
        ReportRuns();
        dprintf(g_reportFd, "fuzz-driver: restarting, the heap holds %u bytes\n", MEM_GetAllocator()->GetFootprint());
        RemoveRoot();
        _exit(0);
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
    const char* folders[][2] = {
        {"XDG_CONFIG_HOME", "config"}, {"XDG_RUNTIME_DIR", "run"}, {"XDG_DOCUMENTS_DIR", "documents"}};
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
    g_reportFd = dup(2);
    g_showFatal = getenv("HALCYRA_FUZZ_SHOW_FATAL") != nullptr;
    atexit(ReportRuns);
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
