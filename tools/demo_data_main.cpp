// Writes the demo data set into a folder: halcyra-demo-data [--front-end] FOLDER
#include <cstdio>
#include <string>

#include "tools/demo/demo_data.h"

int main(int argc, char** argv) {
    const bool help = argc == 2 && std::string(argv[1]) == "--help";
    const bool frontEnd = argc == 3 && std::string(argv[1]) == "--front-end";
    if (help || (argc != 2 && !frontEnd)) {
        fprintf(help ? stdout : stderr, "usage: halcyra-demo-data [--front-end] FOLDER\n"
                                        "Writes the demo archive (BIGFILE.000, ...) into FOLDER; with --front-end\n"
                                        "the game shows its splash screens and front end before the hall.\n");
        return help ? 0 : 2;
    }
    std::string error;
    if (!DEMO_WriteArchive(argv[argc - 1], "PC-W", &error, frontEnd)) {
        fprintf(stderr, "halcyra-demo-data: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
