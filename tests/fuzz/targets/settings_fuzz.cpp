// The settings file: read at start-up for the installation values, the
// graphics record and the user's options, and for the key bindings.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/host/registry.h"
#include "platform/pc/controllers.h"
#include "platform/pc/settings.h"
#include "tests/fuzz/fuzz_target.h"

namespace {

std::string g_folder;

void WriteFile(const std::string& path, const uint8_t* data, size_t size) {
    FILE* file = fopen(path.c_str(), "wb");
    if (!file) return;
    fwrite(data, 1, size, file);
    fclose(file);
}

// The folder of this run's settings file, with the file to be read at the
// next open.
std::string SettingsFolder() {
    return std::string(getenv("XDG_CONFIG_HOME")) + "/fuzz";
}

}  // namespace

void FUZZ_Start() {
    g_folder = SettingsFolder();
    std::filesystem::create_directories(g_folder);
    PAD_Init();
}

void FUZZ_Run(const uint8_t* data, size_t size) {
    WriteFile(g_folder + "/settings.ini", data, size);
    HOST_SetSettingsFolder(g_folder.c_str());
    PC_LoadSettings();
    PC_ReadUserSettings();
    PAD_LoadKeyBindings();
}

void FUZZ_Finish(const char*) {
    HOST_SetSettingsFolder(nullptr);
}

// The game's own writer makes the settings file of the defaults; a
// hand-written one has every kind of value.
void FUZZ_WriteSeeds() {
    const std::string folder = SettingsFolder();
    std::filesystem::create_directories(folder);
    HOST_SetSettingsFolder(folder.c_str());
    PC_SetDefaultSettings();
    PC_SaveSettings();
    PAD_Init();
    PAD_SaveKeyBindings();
    HOST_SetSettingsFolder(nullptr);
    std::ifstream written(folder + "/settings.ini", std::ios::binary);
    FUZZ_WriteSeed("defaults.ini", std::vector<uint8_t>(std::istreambuf_iterator<char>(written), {}));
    const std::string kinds =
        "[LocalMachine]\nFullInstall = 0\nLanguageString = \"Deutsch\"\n"
        "[CurrentUser]\nLanguage = 0x2\nSubtitles = -1\nGamepad = \"Disabled\"\nMRUProfileName = \"a\\x41\\n\"\n"
        "[CurrentUser\\Graphics]\nSettings = hex:00ff10203040\n"
        "[CurrentUser\\Input]\n0 = \"1,2,3\"\nA1 = 4\n; comment\n# comment\nbroken line\n";
    FUZZ_WriteSeed("kinds.ini", std::vector<uint8_t>(kinds.begin(), kinds.end()));
}
