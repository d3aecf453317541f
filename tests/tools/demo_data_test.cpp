#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "core/files/bigfile.h"
#include "core/files/file_system.h"
#include "core/resources/section_file.h"
#include "core/resources/section_loader.h"
#include "tests/tools/test_files.h"
#include "tools/demo/demo_data.h"

namespace {

// The demo data must be what the engine reads: its archive opens and its
// general bank loads as a resource file.
TEST(DemoDataDeathTest, GeneralBankLoadsThroughTheArchive) {
    EXPECT_EXIT(
        {
            TempFolder folder;
            std::string error;
            if (!DEMO_WriteArchive(folder.Path(), "PC-W", &error)) {
                fprintf(stderr, "%s\n", error.c_str());
                exit(2);
            }
            FILE_CreateFileLoader(folder.Path().c_str());
            BIGFILE_Open();
            void* bank = nullptr;
            SectionFile* file = SECTION_RequestLoad("PC-W\\generalbank.drm", nullptr, 0, 0, &bank);
            // The file device reads on its own thread: wait by the clock.
            const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (!SECTION_IsLoaded(file) && std::chrono::steady_clock::now() < giveUp) {
                FILE_GetFileSystem()->Pump();
                std::this_thread::yield();
            }
            fprintf(stderr, "loaded=%d bank=%d\n", SECTION_IsLoaded(file) ? 1 : 0, bank != nullptr ? 1 : 0);
            exit(0);
        },
        testing::ExitedWithCode(0), "loaded=1 bank=1");
}

}  // namespace
