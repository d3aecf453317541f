#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "core/files/bigfile.h"
#include "core/files/file_system.h"
#include "core/loop/argument_file.h"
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

// The kit starts play in the unit it is told: the argument file in the
// archive names it, and a unit the demo does not hold is refused before
// anything is written.
TEST(DemoDataDeathTest, TheArgumentFileNamesTheStartUnit) {
    struct Case {
        const char* unit;
        bool frontEnd;
        const char* arguments;  // null: refused
    };
    const Case cases[] = {
        {"demo_hall", false, "demo_hall -NOMAINMENU\r\n"},
        {"demo_yard", false, "demo_yard -NOMAINMENU\r\n"},
        {"demo_yard", true, "demo_yard -MAINMENU\r\n"},
        {"yard", false, nullptr},
        {"", false, nullptr},
    };
    for (const Case& c : cases) {
        EXPECT_EXIT(
            {
                TempFolder folder;
                std::string error;
                if (!DEMO_WriteArchive(folder.Path(), "PC-W", &error, c.frontEnd, c.unit)) {
                    const bool empty = !std::filesystem::exists(folder / "BIGFILE.000");
                    fprintf(stderr, "refused%s: %s\n", empty ? ", nothing written" : "", error.c_str());
                    exit(0);
                }
                FILE_CreateFileLoader(folder.Path().c_str());
                BIGFILE_Open();
                char* text = FILE_ReadWholeFile(kArgumentFileName, nullptr, FILE_GetFileSystem());
                fprintf(stderr, "arguments: [%s]\n", text ? text : "none");
                exit(0);
            },
            testing::ExitedWithCode(0),
            c.arguments ? "arguments: \\[" + std::string(c.arguments) + "\\]"
                        : "refused, nothing written: no unit \"" + std::string(c.unit) +
                              "\" to start in; the demo's units: demo_hall, demo_yard")
            << c.unit;
    }
}

}  // namespace
