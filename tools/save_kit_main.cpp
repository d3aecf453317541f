// Writes saves and profiles for the game to take over:
//   halcyra-save-kit profile PROFILE_FOLDER
//   halcyra-save-kit save FILE [UNIT [CHAPTER]]
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tools/saves/save_writer.h"

namespace {

// Hands the code back so that a caller can print and return in one statement: 0 for requested
// help, 2 for wrong arguments.
int Usage(FILE* out, int code) {
    fprintf(out,
            "usage: halcyra-save-kit profile PROFILE_FOLDER\n"
            "       halcyra-save-kit save FILE [UNIT [CHAPTER]]\n"
            "Writes a new profile (the folder is made) or a save file whose game restarts at UNIT\n"
            "(\"demo_hall\" unless given) in CHAPTER (0 unless given).\n");
    return code;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::string(argv[1]) == "--help") return Usage(stdout, 0);
    if (argc < 3) return Usage(stderr, 2);
    const std::string command = argv[1];
    std::string error;
    if (command == "profile" && argc == 3) {
        std::error_code ignored;
        // The result is not looked at, because a folder that could not be made shows up when the
        // profile is written into it.
        std::filesystem::create_directories(argv[2], ignored);
        const std::string path = std::string(argv[2]) + "/Profile.ZOVProfile";
        if (SAVEKIT_WriteFile(path, SAVEKIT_ProfileFile(SAVEKIT_ProfileData()), &error)) return 0;
    } else if (command == "save" && argc <= 5) {
        SaveImageDesc desc;
        // Arguments left out keep the description's own defaults.
        if (argc > 3) desc.restartUnit = argv[3];
        // Text that does not start with a number gives chapter 0.
        if (argc > 4) desc.chapter = int16_t(atoi(argv[4]));
        if (SAVEKIT_WriteFile(argv[2], SAVEKIT_SaveFile(SAVEKIT_Image(desc)), &error)) return 0;
    } else {
        return Usage(stderr, 2);
    }
    // Reached only when a write failed, so the message comes from SAVEKIT_WriteFile.
    fprintf(stderr, "halcyra-save-kit: %s\n", error.c_str());
    return 1;
}
