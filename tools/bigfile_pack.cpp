// Packs files into an archive with its numbered parts; see --help.
#include <iostream>
#include <string>
#include <vector>

#include "tools/archive/pack_command.h"

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    return ARCHIVE_RunPackCommand(arguments, std::cout, std::cerr);
}
