// Writes the demo data set into a folder: halcyra-demo-data FOLDER
#include <cstdio>
#include <string>

#include "tools/demo/demo_data.h"

int main(int argc, char** argv) {
    if (argc != 2 || std::string(argv[1]) == "--help") {
        fprintf(argc == 2 ? stdout : stderr, "usage: halcyra-demo-data FOLDER\n"
                                             "Writes the demo archive (BIGFILE.000, ...) into FOLDER.\n");
        return argc == 2 ? 0 : 2;
    }
    std::string error;
    if (!DEMO_WriteArchive(argv[1], "PC-W", &error)) {
        fprintf(stderr, "halcyra-demo-data: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
