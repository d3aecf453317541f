#pragma once
// Loads a localization table the way the game does: the kit writes the texts
// as "local\locals.bin" of a temporary folder and the table is read through
// an operating-system loader over it. The test's own file system and data
// prefix are put back afterwards; the table stays loaded.
#include <optional>
#include <string>
#include <vector>

#include "core/files/file_loader.h"
#include "core/files/file_system.h"
#include "platform/host/file_device.h"
#include "tests/tools/test_files.h"
#include "tools/ui/locals_writer.h"
#include "ui/localization.h"

inline void LoadKitLocalsFile(const std::vector<uint8_t>& file) {
    TempFolder folder;
    WriteTestFile(folder / "local/locals.bin", file);
    const std::string prefix = FILE_GetDataPrefix();
    FileSystem* previous = FILE_GetFileSystem();
    {
        FileLoader loader(HOST_CreateFileDevice(folder.Path().c_str()));
        FILE_SetDataPrefix("");
        FILE_SetFileSystem(&loader);
        LOCALS_LoadTable();
        FILE_SetFileSystem(previous);
    }
    FILE_SetDataPrefix(prefix.c_str());
}

inline void LoadKitLocals(const std::vector<std::optional<std::string>>& texts) {
    LoadKitLocalsFile(LOCALSKIT_Build(texts));
}

// Null entries have no text; no texts at all loads an empty table, which
// answers every number with "ERROR OUT OF TABLE RANGE".
inline void LoadKitLocals(const char* const* texts, int32_t count) {
    std::vector<std::optional<std::string>> entries;
    for (int32_t i = 0; texts && i < count; ++i)
        entries.push_back(texts[i] ? std::optional<std::string>(texts[i]) : std::nullopt);
    LoadKitLocals(entries);
}
