#pragma once
// The demo's data for the whole-game tests.
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tools/demo/demo_data.h"

// Puts the demo's data into a folder as DEMO_WriteArchive writes it. Under
// the sanitizers writing it costs more than most runs that read it, so it is
// written once per test program, edition and front-end choice into the
// program's own folder (which death tests' children share) and copied from
// there.
inline bool TEST_PutDemoArchive(const std::string& folder, const std::string& edition, std::string* error,
                                bool frontEnd = false) {
    namespace fs = std::filesystem;
    const char* root = getenv("HALCYRA_TEST_ROOT");
    if (!root) return DEMO_WriteArchive(folder, edition, error, frontEnd);
    const std::string kept = std::string(root) + "/demo-" + edition + (frontEnd ? "-front-end" : "");
    std::error_code e;
    if (!fs::is_directory(kept, e)) {
        const std::string part = kept + ".part";
        fs::remove_all(part, e);
        if (!fs::create_directories(part, e)) return DEMO_WriteArchive(folder, edition, error, frontEnd);
        if (!DEMO_WriteArchive(part, edition, error, frontEnd)) {
            fs::remove_all(part, e);
            return false;
        }
        fs::rename(part, kept, e);
        if (e) return DEMO_WriteArchive(folder, edition, error, frontEnd);
    }
    fs::copy(kept, folder, fs::copy_options::recursive | fs::copy_options::overwrite_existing, e);
    if (e) {
        *error = "the kept demo data could not be copied: " + e.message();
        return false;
    }
    return true;
}
