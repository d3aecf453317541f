#include <benchmark/benchmark.h>

#include "core/trace/static_init.h"
#include "platform/host/host.h"

namespace {

struct Arguments {
    int argc;
    char** argv;
};

int RunBenchmarks(void* p) {
    Arguments* arguments = static_cast<Arguments*>(p);
    STATIC_RunInitialisers();
    benchmark::Initialize(&arguments->argc, arguments->argv);
    if (benchmark::ReportUnrecognizedArguments(arguments->argc, arguments->argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    Arguments arguments{argc, argv};
    return HOST_RunGameThread(RunBenchmarks, &arguments);
}
