#include <gtest/gtest.h>

#include <ftw.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/trace/static_init.h"
#include "platform/host/host.h"
#include "tests/sanitizer_options.h"

namespace {

struct Arguments {
    int argc;
    char** argv;
};

char g_testRoot[64];

int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) {
    return remove(path);
}

void RemoveTestRoot() {
    nftw(g_testRoot, RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
}

// Settings files, saved games and the single-instance lock go to a folder of
// this run, not the user's. Death-test children inherit the parent's folder, so a lock the
// parent holds is seen by its child.
void UsePrivateFolders() {
    if (getenv("HALCYRA_TEST_ROOT")) return;
    snprintf(g_testRoot, sizeof g_testRoot, "/tmp/halcyra-test-XXXXXX");
    if (!mkdtemp(g_testRoot)) return;
    char folder[128];
    snprintf(folder, sizeof folder, "%s/config", g_testRoot);
    mkdir(folder, 0700);
    setenv("XDG_CONFIG_HOME", folder, 1);
    snprintf(folder, sizeof folder, "%s/run", g_testRoot);
    mkdir(folder, 0700);
    setenv("XDG_RUNTIME_DIR", folder, 1);
    snprintf(folder, sizeof folder, "%s/documents", g_testRoot);
    mkdir(folder, 0700);
    setenv("XDG_DOCUMENTS_DIR", folder, 1);
    setenv("HALCYRA_TEST_ROOT", g_testRoot, 1);
    atexit(RemoveTestRoot);
}

int RunTests(void* p) {
    Arguments* arguments = static_cast<Arguments*>(p);
    STATIC_RunInitialisers();
    testing::InitGoogleTest(&arguments->argc, arguments->argv);
    // Death tests re-run the program for the one test, so the child starts
    // on its own game thread like the parent.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    return RUN_ALL_TESTS();
}

}  // namespace

int main(int argc, char** argv) {
    // Tests never need a display, and the graphics device records unless a
    // test makes an OpenGL one itself.
    setenv("HALCYRA_HEADLESS", "1", 1);
    setenv("HALCYRA_GFX", "record", 1);
    UsePrivateFolders();
    Arguments arguments{argc, argv};
    return HOST_RunGameThread(RunTests, &arguments);
}
