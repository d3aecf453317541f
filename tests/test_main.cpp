#include <gtest/gtest.h>

#include "core/trace/static_init.h"
#include "platform/host/host.h"

namespace {

struct Arguments {
    int argc;
    char** argv;
};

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
    Arguments arguments{argc, argv};
    return HOST_RunGameThread(RunTests, &arguments);
}
