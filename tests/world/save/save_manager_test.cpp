// The save manager in a documents folder of each test's own: the first run,
// saves written, listed, loaded and verified through the state machine,
// damaged and foreign files refused, typed names that would leave the
// saved-games folder, the autosave, and a write killed half-way.
#include <gtest/gtest.h>

#include <chrono>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/tools/locals_table.h"
#include "core/files/file_system.h"
#include "core/game_variables.h"
#include "core/loop/main_loop.h"
#include "platform/host/host.h"
#include "platform/host/registry.h"
#include "platform/pc/pc_main.h"
#include "tests/tools/child_process.h"
#include "tests/tools/test_files.h"
#include "tests/world/progress/general_data_fixture.h"
#include "tools/saves/save_writer.h"
#include "ui/debug/debug_menu_items.h"
#include "ui/elements/element.h"
#include "ui/elements/text.h"
#include "ui/menus/dynamic_list.h"
#include "ui/menus/list_fillers.h"
#include "ui/menus/menu_tables.h"
#include "ui/menus/nav_code.h"
#include "ui/localization.h"
#include "ui/screens/screen_stack.h"
#include "ui/screens/text_entry_record.h"
#include "core/util/utf8.h"
#include "tests/ui/plain_screens.h"
#include "world/game_tracker.h"
#include "world/save/profile_data.h"
#include "world/save/save_manager.h"
#include "world/save/saved_memory.h"

namespace {

namespace fs = std::filesystem;

GeneralDataFixture s_general;

// Message k is "m<k>" but for the names and the questions that take one.
struct Texts {
    std::vector<std::string> strings;
    std::vector<const char*> pointers;
    Texts() : strings(1400) {
        for (int32_t k = 0; k < 400; ++k) strings[1000 + k] = "m" + std::to_string(k);
        strings[1000 + 253] = "Player";
        strings[1000 + 254] = "Profile";
        strings[1000 + 255] = "Save";
        strings[1000 + 249] = "Delete %s? 100%";
        strings[1000 + 262] = "Replace %s?";
        strings[1000 + 263] = "Overwrite %s?";
        for (const std::string& s : strings) pointers.push_back(s.c_str());
    }
};
Texts s_texts;

class SaveManagerTest : public testing::Test {
protected:
    void SetUp() override {
        previousDocuments = getenv("XDG_DOCUMENTS_DIR");
        setenv("XDG_DOCUMENTS_DIR", documents.Path().c_str(), 1);
        HOST_SetSettingsFolder(config.Path().c_str());
        LoadKitLocals(s_texts.pointers.data(), int32_t(s_texts.pointers.size()));
        s_general.Install();
        s_general.SetChapterCount(3);
        memset(g_gameTracker.unitName, 0, sizeof g_gameTracker.unitName);
        g_gameTracker.gameFlags = 0;
        g_gameTracker.pauseHold = 0;
        g_mainLoop.state = MAINSTATE_FRONT_END;
        UI_Init();
        UI_PopAllScreens();
        SAVE_InitSavedMemory();
        SAVE_CreateManager();
        m = SAVE_GetManager();
        folder = documents / "Pelloran/Orvanta - Halcyra";
        // The data holds the unit the games played here restart in; a save
        // is only taken when its unit can be loaded.
        WriteTestFile(data / "PC-W/unit2.drm", std::vector<uint8_t>(16, 1));
        FILE_CreateFileLoader(data.Path().c_str());
        FILE_SetDataFolder("PC-W");
    }
    void TearDown() override {
        HOST_SetFileWriteHook(nullptr);
        if (previousDocuments.empty())
            unsetenv("XDG_DOCUMENTS_DIR");
        else
            setenv("XDG_DOCUMENTS_DIR", previousDocuments.c_str(), 1);
        HOST_SetSettingsFolder(nullptr);
        LoadKitLocals(nullptr, 0);
        g_generalGameData = nullptr;
        g_mainLoop.state = 0;
        UI_PopAllScreens();
        SAVE_InitSavedMemory();
        SAVE_CreateManager();
        FILE_DestroyFileSystems();
    }

    // Ticks until the machine rests in state 0, or waits for a name to be
    // typed, with no file job; false when it never does. A file job runs on
    // its own thread: waiting for it is bounded by time, not by ticks, so a
    // loaded machine does not make a slow write look like a machine that
    // never settles.
    bool Settle() {
        constexpr int32_t kTicks = 2000;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        for (int32_t i = 0; i < kTicks;) {
            const bool typing = (m->state == 27 || m->state == 45) && UI_GetTextEntry()->result == 0;
            if ((m->state == 0 || typing) && SAVE_IsIdle() && !m->autosaveRunning && !m->pendingAutosave) return true;
            SAVE_Tick();
            if (SAVE_IsIdle()) {
                ++i;
            } else {
                if (std::chrono::steady_clock::now() > deadline) return false;
                HOST_SleepMicroseconds(200);
            }
        }
        return false;
    }
    // The message box on top is dismissed, as the player does.
    void Dismiss() {
        ASSERT_EQ(UI_GetTopScreenId(), kUIScreenMessageBox);
        UI_MessageFirstButton();
    }
    std::string ShownMessage() const { return UI_GetTopScreenId() == kUIScreenMessageBox ? UI_GetTextSlot(kUIMessageTextSlot) : ""; }
    static std::string Message(int32_t k) { return "m" + std::to_string(k); }

    void FirstRun() {
        SAVE_StartFirstRun();
        ASSERT_TRUE(Settle());
        ASSERT_TRUE(SAVE_IsStartupFinished());
        ASSERT_STREQ(m->profileName, "Player");
    }
    // The text-entry page ends the typing with a text and a result.
    static void FinishEntry(const char* text, int32_t result) {
        UTF8_ToUtf16(UI_GetTextEntry()->text, kUITextEntryUnits, text);
        UI_GetTextEntry()->result = result;
    }
    static std::string EntryText() {
        char text[4 * kUITextEntryUnits];
        UI_GetTextEntryText(text, sizeof text);
        return text;
    }
    // Types a name into the open entry.
    void Type(const char* name) {
        ASSERT_EQ(UI_GetTextEntry()->result, 0);
        FinishEntry(name, 1);
    }
    // A new save under the name, through the screens' path; the message that
    // follows is left open.
    void SaveAs(const char* name) {
        SAVE_AskOverwriteSave(SAVE_GetSaveCount());
        ASSERT_TRUE(Settle());
        Type(name);
        ASSERT_TRUE(Settle());
    }
    // A game with something in its header and its record area, committed.
    static void PlayAGame(int16_t chapter) {
        LE_Put16(g_savedMemoryLive, kSaveChapter, uint16_t(chapter));
        memcpy(g_savedMemoryLive + kSaveRestartUnit, "unit2", 6);
        for (uint32_t i = 0; i < 1000; ++i) g_savedMemoryLive[kSaveLevelCodeArea + i] = uint8_t(i * 3 + chapter);
        SAVE_SnapshotGameState(0);
    }
    std::string SavePath(const std::string& name) const { return folder + "/Player/" + name + ".ZOVSave"; }

    TempFolder documents;
    TempFolder config;
    TempFolder data;
    std::string previousDocuments;
    std::string folder;
    uitest::PlainScreens screens;
    SaveManager* m = nullptr;
};

TEST_F(SaveManagerTest, TheFirstRunMakesAProfileWithABlankAutosave) {
    FirstRun();
    EXPECT_TRUE(fs::is_directory(folder + "/Player"));
    const std::vector<uint8_t> profile = ReadTestFile(folder + "/Player/Profile.ZOVProfile");
    ASSERT_EQ(profile.size(), kProfileFileSize);
    EXPECT_EQ(LE_Get32(profile.data(), kProfileFileChecksum), SAVEKIT_Crc32(profile.data(), kProfileFileChecksum));
    EXPECT_EQ(ReadTestFile(folder + "/Player/autosave.ZOVSave"), SAVEKIT_BlankSaveFile());
    EXPECT_FALSE(m->savingDisabled);
    EXPECT_TRUE(m->gameImagePresent);
    EXPECT_FALSE(SAVE_HasGame());
    EXPECT_STREQ(UI_GetTextSlot(26), "Player");
    EXPECT_TRUE(UI_IsScreenOnStack(1001));
    EXPECT_EQ(SAVE_GetProfileCount(), 1);
    HostRegKey key = HOST_RegOpenKey(HOST_REG_CURRENT_USER, "SOFTWARE\\Ostrevane\\Orvanta: Halcyra");
    char name[128] = {};
    ASSERT_TRUE(HOST_RegReadString(key, "MRUProfileName", name, sizeof name));
    HOST_RegCloseKey(key);
    EXPECT_STREQ(name, "Player");

    // The next start reads the remembered profile and its blank autosave,
    // and the checkpoints of that run are autosaved.
    SAVE_CreateManager();
    m = SAVE_GetManager();
    FirstRun();
    EXPECT_EQ(SAVE_GetProfileCount(), 1);
    EXPECT_TRUE(m->gameImagePresent);
    SAVE_MarkDirty();
    ASSERT_TRUE(Settle());
    EXPECT_NE(ReadTestFile(folder + "/Player/autosave.ZOVSave"), SAVEKIT_BlankSaveFile());

    // A remembered profile that is gone: the message, then play without one.
    fs::rename(folder + "/Player", folder + "/Other");
    SAVE_CreateManager();
    m = SAVE_GetManager();
    SAVE_StartFirstRun();
    ASSERT_TRUE(Settle());
    EXPECT_EQ(ShownMessage(), Message(257));
    Dismiss();
    ASSERT_TRUE(Settle());
    EXPECT_TRUE(m->savingDisabled);
    EXPECT_STREQ(m->profileName, "");
    EXPECT_TRUE(SAVE_IsStartupFinished());
}

// Without a localization table, or with one whose names are missing, the
// first profile, a new profile and a new save get English names: no folder
// or file is named after the out-of-range marker.
TEST_F(SaveManagerTest, NamesAreEnglishUntilTheTableHoldsThem) {
    Texts lacking;
    for (int32_t k : {253, 254, 255}) lacking.strings[1000 + k] = "ERROR OUT OF TABLE RANGE";
    lacking.pointers.clear();
    for (const std::string& text : lacking.strings) lacking.pointers.push_back(text.c_str());
    for (const bool withTable : {false, true}) {
        SCOPED_TRACE(withTable ? "a table lacking the names" : "no table");
        LoadKitLocals(withTable ? lacking.pointers.data() : nullptr, int32_t(lacking.pointers.size()));
        fs::remove_all(folder);
        SAVE_CreateManager();
        m = SAVE_GetManager();
        SAVE_StartFirstRun();
        ASSERT_TRUE(Settle());
        EXPECT_STREQ(m->profileName, "Profile");
        EXPECT_TRUE(fs::is_directory(folder + "/Profile"));
        SAVE_BeginNewProfile();
        ASSERT_TRUE(Settle());
        EXPECT_EQ(EntryText(), "Profile 1");
        FinishEntry("", -1);
        ASSERT_TRUE(Settle());
        SAVE_AskOverwriteSave(SAVE_GetSaveCount());
        ASSERT_TRUE(Settle());
        EXPECT_EQ(EntryText(), "Save 1");
        FinishEntry("", -1);
        ASSERT_TRUE(Settle());
        UI_PopAllScreens();
    }
}

// A save written through the states is listed, loaded and verified, and the
// mirror it restores is the saved one byte for byte.
TEST_F(SaveManagerTest, ASaveIsWrittenListedAndLoadedByteForByte) {
    FirstRun();
    PlayAGame(2);
    const std::vector<uint8_t> played(g_savedMemoryMirror, g_savedMemoryMirror + kSavedMemorySize);
    SaveAs("Slot A");
    EXPECT_EQ(ShownMessage(), Message(109));
    Dismiss();
    ASSERT_TRUE(Settle());
    EXPECT_EQ(UI_GetTopScreenId(), 1001) << "the screens of the save are closed";

    const std::vector<uint8_t> file = ReadTestFile(SavePath("Slot A"));
    EXPECT_EQ(file, SAVEKIT_SaveFile(played));
    EXPECT_EQ(LE_Get32(file.data(), 2028), SAVEKIT_Crc32(file.data(), 2028));
    EXPECT_EQ(LE_Get32(file.data(), 100844), SAVEKIT_Crc32(file.data() + 2048, 98796));
    ASSERT_EQ(SAVE_GetSaveCount(), 1);
    EXPECT_STREQ(SAVE_GetSaveDisplayText(0), "Slot A");
    SAVE_ShowSaveEntry(0);
    EXPECT_EQ(GAMEVAR_Get(502), 1.0f);
    EXPECT_EQ(GAMEVAR_Get(498), 2.0f);

    // A new game, then the save loaded back.
    SAVE_ResetGameState(0);
    ASSERT_NE(0, memcmp(g_savedMemoryMirror, played.data(), kSavedMemorySize));
    SAVE_AskLoadSave(0);
    ASSERT_TRUE(Settle());
    EXPECT_EQ(0, memcmp(g_savedMemoryMirror, played.data(), kSavedMemorySize));
    EXPECT_EQ(g_mainLoop.state, MAINSTATE_LOAD_LEVEL) << "play starts";
    EXPECT_STREQ(g_gameTracker.unitName, "unit2");
    EXPECT_EQ(ReadTestFile(folder + "/Player/autosave.ZOVSave"), file) << "the loaded save became the autosave";
    EXPECT_TRUE(SAVE_HasGame());
}

// One changed byte anywhere a checksum covers, a file of another size or
// another version word: the load shows message 60 and the game stays.
TEST_F(SaveManagerTest, DamagedOrForeignSavesAreRefused) {
    FirstRun();
    PlayAGame(1);
    SaveAs("Good");
    Dismiss();
    ASSERT_TRUE(Settle());
    const std::vector<uint8_t> good = ReadTestFile(SavePath("Good"));
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    for (uint32_t offset : {10u, 100u, 2030u, 2048u + 5000u, 99400u, 100850u}) {
        std::vector<uint8_t> bytes = good;
        bytes[offset] ^= 0x40;
        cases.push_back({"changed byte", bytes});
    }
    cases.push_back({"one byte short", std::vector<uint8_t>(good.begin(), good.end() - 1)});
    SaveImageDesc other;
    other.version = 9999;
    cases.push_back({"another version", SAVEKIT_SaveFile(SAVEKIT_Image(other))});

    PlayAGame(0);
    const std::vector<uint8_t> current(g_savedMemoryMirror, g_savedMemoryMirror + kSavedMemorySize);
    for (const Case& c : cases) {
        WriteTestFile(SavePath("Good"), c.bytes);
        SAVE_ListSaves();
        ASSERT_EQ(SAVE_GetSaveCount(), 1) << c.what;
        g_mainLoop.state = MAINSTATE_PLAY;
        SAVE_AskLoadSave(0);
        ASSERT_TRUE(Settle()) << c.what;
        EXPECT_EQ(ShownMessage(), Message(60)) << c.what;
        Dismiss();
        ASSERT_TRUE(Settle());
        EXPECT_EQ(0, memcmp(g_savedMemoryMirror, current.data(), kSavedMemorySize)) << c.what;
        EXPECT_EQ(g_mainLoop.state, MAINSTATE_PLAY) << c.what;
    }
}

// Typed names are outside input: a name that could name a place outside the
// saved-games folder, or anything but a new file or folder, is refused with
// the name message, and nothing is written.
TEST_F(SaveManagerTest, TypedNamesThatWouldLeaveTheFolderAreRefused) {
    FirstRun();
    fs::create_directory(folder + "/Player/folder.ZOVSave");
    fs::create_directory(documents / "elsewhere");
    fs::create_directory_symlink(documents / "elsewhere", folder + "/link");
    const char* names[] = {"",          ".",           "..",      "../../x", "a/b", "a\\b",
                           "tab\there", "line\nbreak", ".hidden", "folder",  "link"};
    for (const char* name : names) {
        const bool saveIsFolder = strcmp(name, "folder") == 0;
        const bool profileIsLink = strcmp(name, "link") == 0;
        if (!profileIsLink) {
            SaveAs(name);
            EXPECT_EQ(ShownMessage(), Message(105)) << name;
            Dismiss();
            ASSERT_TRUE(Settle());
        }
        if (!saveIsFolder) {
            SAVE_BeginNewProfile();
            ASSERT_TRUE(Settle());
            Type(name);
            ASSERT_TRUE(Settle());
            EXPECT_EQ(ShownMessage(), Message(258)) << name;
            Dismiss();
            ASSERT_TRUE(Settle());
        }
        UI_PopAllScreens();
    }
    EXPECT_STREQ(m->profileName, "Player");
    EXPECT_TRUE(fs::is_empty(documents / "elsewhere"));
    std::vector<std::string> entries;
    for (const auto& entry : fs::directory_iterator(folder)) entries.push_back(entry.path().filename());
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(entries, (std::vector<std::string>{"Player", "link"}));
    EXPECT_EQ(SAVE_GetSaveCount(), 0);
}

// The longest names the name entry takes, in three-byte characters (with
// one byte more), are written like any other: the file and the hidden
// temporary it is first written to fit the system's names.
TEST_F(SaveManagerTest, TheLongestNamesTheEntryTakesAreWritten) {
    FirstRun();
    PlayAGame(1);
    std::string longest;
    while (SAVE_IsUsableName((longest + "\xE2\x82\xAC").c_str(), kSaveNameCharacters)) longest += "\xE2\x82\xAC";
    ASSERT_GT(longest.size(), 200u);
    const std::string names[] = {longest, longest + "a"};
    for (const std::string& name : names) {
        SCOPED_TRACE(name.size());
        ASSERT_TRUE(SAVE_IsUsableName(name.c_str(), kSaveNameCharacters));
        SaveAs(name.c_str());
        EXPECT_EQ(ShownMessage(), Message(109));
        Dismiss();
        ASSERT_TRUE(Settle());
        EXPECT_EQ(ReadTestFile(SavePath(name)).size(), size_t(kSaveFileSize));
    }
}

TEST_F(SaveManagerTest, AnsweringNoToAnOverwriteWritesNothing) {
    FirstRun();
    PlayAGame(1);
    SaveAs("Slot");
    Dismiss();
    ASSERT_TRUE(Settle());
    const std::vector<uint8_t> before = ReadTestFile(SavePath("Slot"));
    PlayAGame(2);
    SaveAs("Slot");
    ASSERT_TRUE((UI_GetTopScreenId() == kUIScreenQuestion));
    EXPECT_EQ(std::string(UI_GetTextSlot(kUIQuestionFirstSlot)), "Overwrite Slot?");
    UI_MessageSecondButton();
    ASSERT_TRUE(Settle());
    EXPECT_EQ(m->state, 0);
    EXPECT_EQ(ReadTestFile(SavePath("Slot")), before);

    // Yes overwrites, in place.
    SAVE_AskOverwriteSave(0);
    ASSERT_TRUE((UI_GetTopScreenId() == kUIScreenQuestion));
    UI_MessageFirstButton();
    ASSERT_TRUE(Settle());
    Dismiss();
    ASSERT_TRUE(Settle());
    EXPECT_EQ(ReadTestFile(SavePath("Slot")),
              SAVEKIT_SaveFile(std::vector<uint8_t>(g_savedMemoryMirror, g_savedMemoryMirror + kSavedMemorySize)));
}

// A write that fails (here the file-size limit) shows message 105 and the
// save keeps its old content.
TEST_F(SaveManagerTest, AFailedSaveWriteKeepsTheOldSave) {
    FirstRun();
    PlayAGame(1);
    SaveAs("Kept");
    Dismiss();
    ASSERT_TRUE(Settle());
    const std::vector<uint8_t> before = ReadTestFile(SavePath("Kept"));
    PlayAGame(2);
    struct rlimit limit;
    getrlimit(RLIMIT_FSIZE, &limit);
    const struct rlimit kept = limit;
    limit.rlim_cur = 50000;
    signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &limit);
    SAVE_AskOverwriteSave(0);
    UI_MessageFirstButton();
    const bool settled = Settle();
    setrlimit(RLIMIT_FSIZE, &kept);
    signal(SIGXFSZ, SIG_DFL);
    ASSERT_TRUE(settled);
    EXPECT_EQ(ShownMessage(), Message(105));
    EXPECT_EQ(ReadTestFile(SavePath("Kept")), before);
    for (const auto& entry : fs::directory_iterator(folder + "/Player"))
        EXPECT_NE(entry.path().filename().string()[0], '.') << "no temporary file is left";
}

TEST_F(SaveManagerTest, ProfilesAreMadeChosenAndDeleted) {
    FirstRun();
    SAVE_BeginNewProfile();
    ASSERT_TRUE(Settle());
    EXPECT_EQ(EntryText(), "Profile 1");
    Type("Second");
    ASSERT_TRUE(Settle());
    EXPECT_STREQ(m->profileName, "Second");
    EXPECT_EQ(ReadTestFile(folder + "/Second/autosave.ZOVSave"), SAVEKIT_BlankSaveFile());
    SAVE_ListProfiles();
    ASSERT_EQ(SAVE_GetProfileCount(), 2);

    // The current profile cannot be deleted; another can, after the question
    // with its name (the data's text is taken as it stands).
    const int32_t second = strcmp(m->profiles[0].name, "Second") == 0 ? 0 : 1;
    SAVE_AskDeleteProfile(second);
    EXPECT_EQ(ShownMessage(), Message(261));
    Dismiss();
    ASSERT_TRUE(Settle());
    EXPECT_TRUE(fs::exists(folder + "/Second"));
    SAVE_LoadProfile(1 - second);
    ASSERT_TRUE(Settle());
    EXPECT_STREQ(m->profileName, "Player");
    // Its autosave is blank: taken, not restored over the game.
    EXPECT_TRUE(m->gameImageEmpty);
    EXPECT_EQ(LE_Get32(g_savedMemoryLive, kSaveSentinel), kSaveSentinelValue);
    EXPECT_EQ(LE_Get32(g_savedMemoryMirror, kSaveSentinel), kSaveSentinelValue);
    SAVE_AskDeleteProfile(second);
    EXPECT_EQ(std::string(UI_GetTextSlot(kUIQuestionFirstSlot)), "Delete Second? 100%");
    UI_MessageFirstButton();
    ASSERT_TRUE(Settle());
    EXPECT_FALSE(fs::exists(folder + "/Second"));
    EXPECT_EQ(SAVE_GetProfileCount(), 1);

    // A name already taken asks first; yes replaces the folder.
    SAVE_BeginNewProfile();
    ASSERT_TRUE(Settle());
    Type("Player");
    ASSERT_TRUE(Settle());
    EXPECT_EQ(std::string(UI_GetTextSlot(kUIQuestionFirstSlot)), "Replace Player?");
    UI_MessageFirstButton();
    ASSERT_TRUE(Settle());
    EXPECT_STREQ(m->profileName, "Player");
    EXPECT_EQ(SAVE_GetProfileCount(), 1);
}

// What the lists take: folders with a profile file, at most 50 saves, saves
// of another size as invalid, equal times in name order.
TEST_F(SaveManagerTest, TheListsTakeWhatTheyShould) {
    FirstRun();
    fs::create_directory(folder + "/Empty folder");
    fs::create_directory(folder + "/.hidden");
    WriteTestFile(folder + "/.hidden/Profile.ZOVProfile", {1});
    SAVE_ListProfiles();
    EXPECT_EQ(SAVE_GetProfileCount(), 1);

    const std::vector<uint8_t> save = SAVEKIT_SaveFile(SAVEKIT_Image({3113, 1, "unit1", 0, 75, 10}));
    for (int32_t i = 0; i < 51; ++i) {
        char name[16];
        snprintf(name, sizeof name, "s%02d", i);
        WriteTestFile(SavePath(name), save);
        const time_t when = 1000000 + (i >= 10 && i <= 12 ? 10 : i);
        struct timespec times[2] = {{when, 0}, {when, 0}};
        utimensat(AT_FDCWD, SavePath(name).c_str(), times, 0);
    }
    WriteTestFile(SavePath("short"), std::vector<uint8_t>(save.begin(), save.end() - 1));
    WriteTestFile(folder + "/Player/notes.txt", {1});
    SAVE_ListSaves();
    ASSERT_EQ(SAVE_GetSaveCount(), 50);
    EXPECT_STREQ(m->saves[0].name, "short") << "the newest first";
    EXPECT_FALSE(m->saves[0].valid);
    EXPECT_STREQ(m->saves[1].name, "s50");
    EXPECT_TRUE(m->saves[1].valid);
    EXPECT_EQ(m->saves[1].playSeconds, 75u);
    // s10 to s12 share a time and come in name order; the oldest two of the
    // 52 saves are not listed.
    EXPECT_STREQ(m->saves[39].name, "s10");
    EXPECT_STREQ(m->saves[40].name, "s11");
    EXPECT_STREQ(m->saves[41].name, "s12");
    EXPECT_STREQ(m->saves[49].name, "s02");
    EXPECT_FALSE(SAVE_CanCreateSave());
}

TEST_F(SaveManagerTest, TheAutosaveFollowsTheGameAndTheHub) {
    FirstRun();
    PlayAGame(1);
    SAVE_MarkDirty();
    ASSERT_TRUE(Settle());
    const std::vector<uint8_t> mirror(g_savedMemoryMirror, g_savedMemoryMirror + kSavedMemorySize);
    EXPECT_EQ(ReadTestFile(folder + "/Player/autosave.ZOVSave"), SAVEKIT_SaveFile(mirror));
    std::vector<uint8_t> profile = ReadTestFile(folder + "/Player/Profile.ZOVProfile");
    EXPECT_FALSE(PROFILE_FileHasGame(profile.data()));

    // In the hub the profile carries the game and the autosave is left.
    snprintf(g_gameTracker.unitName, sizeof g_gameTracker.unitName, "ma2");
    PlayAGame(2);
    SAVE_MarkDirty();
    ASSERT_TRUE(Settle());
    EXPECT_EQ(ReadTestFile(folder + "/Player/autosave.ZOVSave"), SAVEKIT_SaveFile(mirror));
    profile = ReadTestFile(folder + "/Player/Profile.ZOVProfile");
    EXPECT_TRUE(PROFILE_FileHasGame(profile.data()));
    EXPECT_EQ(0, memcmp(profile.data() + kProfileFileImage, g_savedMemoryMirror, kSavedMemorySize));
}

// The process is killed while the autosave is half written: the old
// autosave is whole and still loads.
TEST_F(SaveManagerTest, AnAutosaveKilledHalfWayLeavesTheOldOne) {
    FirstRun();
    PlayAGame(1);
    SAVE_MarkDirty();
    ASSERT_TRUE(Settle());
    const std::vector<uint8_t> old = ReadTestFile(folder + "/Player/autosave.ZOVSave");
    const int status = KillChildWhenReady([](int ready) {
        static int s_ready;
        s_ready = ready;
        HOST_SetFileWriteHook([](uint32_t written) {
            if (written >= kSaveFileSize) return;
            const char byte = 1;
            if (write(s_ready, &byte, 1) != 1) _exit(3);
            for (;;) pause();
        });
        PlayAGame(2);
        SAVE_MarkDirty();
        for (;;) {
            SAVE_Tick();
            HOST_SleepMicroseconds(1000);
        }
    });
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(ReadTestFile(folder + "/Player/autosave.ZOVSave"), old);

    SAVE_CreateManager();
    m = SAVE_GetManager();
    SAVE_ResetGameState(0);
    FirstRun();
    EXPECT_TRUE(SAVE_HasGame());
    EXPECT_EQ(0, memcmp(g_savedMemoryMirror, old.data() + kSaveFileImage, kSavedMemorySize));
}

// The command line names a save or a profile by its full path: it must lie
// in a profile's folder of the saved-games folder and be whole.
TEST_F(SaveManagerTest, TheCommandLineTakesOverOnlyOurOwnFiles) {
    FirstRun();
    PlayAGame(1);
    SaveAs("Slot A");
    Dismiss();
    ASSERT_TRUE(Settle());
    std::vector<uint8_t> damaged = ReadTestFile(SavePath("Slot A"));
    damaged[5000] ^= 1;
    WriteTestFile(SavePath("Damaged"), damaged);
    WriteTestFile(documents / "Loose.ZOVSave", ReadTestFile(SavePath("Slot A")));
    fs::create_directory(folder + "/Player/Nested");
    WriteTestFile(folder + "/Player/Nested/Deep.ZOVSave", ReadTestFile(SavePath("Slot A")));
    WriteTestFile(folder + "/a-PROFILE-b/Slot A.ZOVSave", ReadTestFile(SavePath("Slot A")));
    WriteTestFile(SavePath("-setup"), ReadTestFile(SavePath("Slot A")));
    struct Case {
        std::string line;
        bool accepted;
        int32_t mode;
    };
    const std::string player = folder + "/Player/";
    const Case cases[] = {
        {"", true, SAVECMD_NONE},
        {"-savegame \"" + player + "Slot A.ZOVSave\"", true, SAVECMD_SAVE},
        // The shell lower-cases its line: the file is found regardless.
        {"-savegame \"" + player + "slot a.zovsave\" -setup", true, SAVECMD_SAVE},
        {"-SAVEGAME=\"" + player + "autosave.ZOVSave\"", true, SAVECMD_PROFILE},
        {"-profile \"" + player + "Profile.ZOVProfile\"", true, SAVECMD_PROFILE},
        {"-savegame \"" + player + "Profile.ZOVProfile\"", false, 0},
        {"-profile \"" + player + "Slot A.ZOVSave\"", false, 0},
        {"-savegame \"" + player + "Damaged.ZOVSave\"", false, 0},
        {"-savegame \"" + player + "Missing.ZOVSave\"", false, 0},
        {"-savegame \"" + documents.Path() + "/Loose.ZOVSave\"", false, 0},
        {"-savegame \"" + player + "Nested/Deep.ZOVSave\"", false, 0},
        {"-savegame \"" + player + "../Player/Slot A.ZOVSave\"", true, SAVECMD_SAVE},
        {"-savegame", false, 0},
        // A path is one word that is never read for switches: a profile
        // folder or a save may be named like one.
        {"-savegame \"" + folder + "/a-PROFILE-b/Slot A.ZOVSave\"", true, SAVECMD_SAVE},
        {"-savegame \"" + player + "-setup.ZOVSave\"", true, SAVECMD_SAVE},
        {"-savegame \"" + player + "Slot A.ZOVSave\" -PROFILEX", true, SAVECMD_SAVE},
        {"x-savegame \"" + player + "Slot A.ZOVSave\"", true, SAVECMD_NONE},
        {"-profile -savegame", false, 0},
    };
    for (const Case& c : cases) {
        SAVE_CreateManager();
        m = SAVE_GetManager();
        std::string line = c.line;
        EXPECT_EQ(SAVE_ParseCommandLine(line.data()), c.accepted) << c.line;
        EXPECT_EQ(m->commandLineMode, c.mode) << c.line;
    }

    // The save named is offered at the first run, since the autosave holds
    // a game of its own; yes loads it.
    SAVE_CreateManager();
    m = SAVE_GetManager();
    FirstRun();
    PlayAGame(2);
    SAVE_MarkDirty();
    ASSERT_TRUE(Settle());
    SAVE_ResetGameState(0);
    SAVE_CreateManager();
    m = SAVE_GetManager();
    std::string line = "-savegame \"" + player + "slot a.zovsave\"";
    ASSERT_TRUE(SAVE_ParseCommandLine(line.data()));
    EXPECT_STREQ(m->commandLineSave, "Slot A");
    SAVE_StartFirstRun();
    ASSERT_TRUE(Settle());
    EXPECT_TRUE(SAVE_IsStartupFinished());
    EXPECT_EQ(LE_GetS16(g_savedMemoryMirror, kSaveChapter), 2) << "the autosave's game";
    ASSERT_TRUE((UI_GetTopScreenId() == kUIScreenQuestion));
    EXPECT_EQ(std::string(UI_GetTextSlot(kUIQuestionFirstSlot)), Message(250));
    UI_MessageFirstButton();
    ASSERT_TRUE(Settle());
    EXPECT_EQ(g_mainLoop.state, MAINSTATE_LOAD_LEVEL);
    EXPECT_EQ(LE_GetS16(g_savedMemoryMirror, kSaveChapter), 1);
}

// A path is taken as typed: of two profile folders that differ only in case
// the one named is taken, and a path that matches several only when case is
// ignored is refused.
TEST_F(SaveManagerTest, ThePathOfTheCommandLineIsTakenAsTyped) {
    FirstRun();
    PlayAGame(1);
    SaveAs("Slot A");
    Dismiss();
    ASSERT_TRUE(Settle());
    const std::vector<uint8_t> save = ReadTestFile(SavePath("Slot A"));
    WriteTestFile(folder + "/Tester/Slot 1.ZOVSave", save);
    WriteTestFile(folder + "/tester/Slot 1.ZOVSave", save);
    struct Case {
        const char* path;
        bool accepted;
        const char* profile;
    };
    const Case cases[] = {
        {"Tester/Slot 1.ZOVSave", true, "Tester"}, {"tester/Slot 1.ZOVSave", true, "tester"},
        {"tester/SLOT 1.zovsave", true, "tester"},  // one file matches in that folder
        {"TESTER/Slot 1.ZOVSave", false, ""},      {"TeStEr/slot 1.zovsave", false, ""},
        {"Player/SLOT A.ZOVSAVE", true, "Player"},
    };
    for (const Case& c : cases) {
        SAVE_CreateManager();
        m = SAVE_GetManager();
        const std::string line = "-SAVEGAME \"" + folder + "/" + c.path + "\"";
        testing::internal::CaptureStderr();
        EXPECT_EQ(SAVE_ParseCommandLine(line.c_str()), c.accepted) << c.path;
        const std::string output = testing::internal::GetCapturedStderr();
        EXPECT_STREQ(m->commandLineProfile, c.profile) << c.path;
        if (!c.accepted) {
            EXPECT_NE(output.find("several files match"), std::string::npos) << output;
        }
    }
}

// A save whose game restarts in a unit the data does not hold is refused
// before anything is copied from it: from the command line once the data is
// open, from the list with the load message, the autosave and the game
// staying as they were.
TEST_F(SaveManagerTest, ASaveWhoseUnitIsNotInTheDataIsRefusedWhole) {
    FirstRun();
    PlayAGame(2);
    SAVE_MarkDirty();
    ASSERT_TRUE(Settle());
    const std::vector<uint8_t> autosave = ReadTestFile(folder + "/Player/autosave.ZOVSave");
    const std::vector<uint8_t> game(g_savedMemoryMirror, g_savedMemoryMirror + kSavedMemorySize);
    SaveImageDesc lost;
    lost.restartUnit = "nosuchunit";
    lost.chapter = 1;
    std::string error;
    ASSERT_TRUE(SAVEKIT_WriteFile(SavePath("Lost"), SAVEKIT_SaveFile(SAVEKIT_Image(lost)), &error)) << error;
    SaveImageDesc kept = lost;
    kept.restartUnit = "UNIT2";
    ASSERT_TRUE(SAVEKIT_WriteFile(SavePath("Kept"), SAVEKIT_SaveFile(SAVEKIT_Image(kept)), &error)) << error;

    struct Case {
        const char* save;
        bool usable;
    };
    for (const Case& c : {Case{"Lost", false}, Case{"Kept", true}}) {
        SAVE_CreateManager();
        m = SAVE_GetManager();
        const std::string line = "-SAVEGAME \"" + SavePath(c.save) + "\"";
        ASSERT_TRUE(SAVE_ParseCommandLine(line.c_str())) << c.save;
        testing::internal::CaptureStderr();
        EXPECT_EQ(SAVE_CheckCommandLineSave(), c.usable) << c.save;
        const std::string output = testing::internal::GetCapturedStderr();
        EXPECT_EQ(output.find("\"nosuchunit\", which the data does not hold") != std::string::npos, !c.usable)
            << output;
        EXPECT_EQ(m->commandLineMode, c.usable ? SAVECMD_SAVE : SAVECMD_NONE) << c.save;
    }

    SAVE_CreateManager();
    m = SAVE_GetManager();
    FirstRun();
    SAVE_ListSaves();
    int32_t lostIndex = -1;
    for (int32_t i = 0; i < SAVE_GetSaveCount(); ++i)
        if (std::string(SAVE_GetSaveDisplayText(i)) == "Lost") lostIndex = i;
    ASSERT_GE(lostIndex, 0);
    testing::internal::CaptureStderr();
    SAVE_AskLoadSave(lostIndex);
    ASSERT_TRUE(Settle());
    // The autosave holds a game: the player is asked first.
    ASSERT_TRUE((UI_GetTopScreenId() == kUIScreenQuestion));
    UI_MessageFirstButton();
    ASSERT_TRUE(Settle());
    const std::string output = testing::internal::GetCapturedStderr();
    EXPECT_NE(output.find("\"nosuchunit\", which the data does not hold"), std::string::npos) << output;
    EXPECT_EQ(ShownMessage(), Message(60));
    Dismiss();
    ASSERT_TRUE(Settle());
    EXPECT_EQ(ReadTestFile(folder + "/Player/autosave.ZOVSave"), autosave);
    EXPECT_EQ(0, memcmp(g_savedMemoryMirror, game.data(), kSavedMemorySize));
    EXPECT_EQ(g_mainLoop.state, MAINSTATE_FRONT_END);
}

// The save screens' record: made by a new game and by a profile's start,
// freed when the screens are left in play; a finish of another type does
// nothing.
TEST_F(SaveManagerTest, TheSaveScreensRecord) {
    DEBUGMENU_Create(&g_gameTracker.menuStack);
    // A level of two whose pop is pending: the new game completes it.
    DebugMenuStack* stack = g_gameTracker.menuStack;
    DEBUGMENU_Open(stack, DEBUGMENU_GetFill(0), nullptr);
    DEBUGMENU_BeginFrame(stack);
    DEBUGMENU_PushLevel(stack, DEBUGMENU_GetFill(1), nullptr);
    DEBUGMENU_BeginFrame(stack);
    ASSERT_EQ(stack->depth, 2);
    DEBUGMENU_RequestPop(stack);
    SAVE_OpNewGame();
    const SaveOpRecord* record = g_gameTracker.saveOpRecord;
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->state, 3u);
    EXPECT_EQ(record->profileData.Get(), g_profileData);
    EXPECT_EQ(record->profileSize, kProfileDataSize);
    EXPECT_EQ(m->opKind, 3);
    EXPECT_EQ(UI_GetTopScreenId(), 4017);
    EXPECT_EQ(stack->depth, 1);
    EXPECT_FALSE(stack->levels[1].fill);
    EXPECT_EQ(stack->popPending, 0);

    EXPECT_EQ(SAVE_OpFinish(1, 3), 0);
    EXPECT_NE(g_gameTracker.saveOpRecord.Get(), nullptr);
    // A finish in play: the record goes, the game resumes.
    g_mainLoop.state = MAINSTATE_PLAY;
    UI_PopAllScreens();
    SAVE_OpBeginProfile();
    EXPECT_EQ(m->opKind, 0);
    EXPECT_EQ(UI_GetTopScreenId(), 4025);
    g_gameTracker.gameFlags = 0x20000000;
    g_gameTracker.pauseHold = 1;
    EXPECT_EQ(SAVE_OpFinish(1, 7), 1);
    EXPECT_EQ(g_gameTracker.saveOpRecord.Get(), nullptr);
    EXPECT_FALSE(UI_IsScreenOnStack(4025));
    EXPECT_EQ(g_gameTracker.gameFlags, 0x40000000u);
    EXPECT_TRUE(g_gameTracker.gameFlags2 & 0x2000);
    EXPECT_EQ(g_gameTracker.pauseHold, 0);
    // Declined at the front end: a new game's screens again.
    g_mainLoop.state = MAINSTATE_FRONT_END;
    SAVE_OpBeginProfile();
    EXPECT_EQ(SAVE_OpFinish(0, 5), 1);
    EXPECT_EQ(UI_GetTopScreenId(), 4017);
    EXPECT_EQ(m->opKind, 3);
    SAVE_FreeOpRecord();
    g_gameTracker.gameFlags = 0;
    g_gameTracker.gameFlags2 = 0;
}

// The save lists of the menus: a row per save and, where a new save may be
// made, one more; accept writes into a slot (a new one past the saves) or
// loads it, delete asks first, other codes show the selected save's details,
// and a changed save list builds the rows again.
TEST_F(SaveManagerTest, SaveListRowsActOnTheirSaves) {
    FirstRun();
    const std::vector<uint8_t> save = SAVEKIT_SaveFile(SAVEKIT_Image({3113, 1, "unit1", 0, 75, 10}));
    const std::pair<const char*, time_t> files[] = {{"Older", 1000000}, {"Newer", 2000000}};
    for (const auto& [name, when] : files) {
        WriteTestFile(SavePath(name), save);
        struct timespec times[2] = {{when, 0}, {when, 0}};
        utimensat(AT_FDCWD, SavePath(name).c_str(), times, 0);
    }
    SAVE_ListSaves();
    ASSERT_EQ(SAVE_GetSaveCount(), 2);
    ASSERT_TRUE(SAVE_CanCreateSave());

    // Rows show their text as it is given.
    UITextStyle style{};
    UI_InitTextStyle(&style);
    UIFormatStringRecord text{};
    text.text.header.type = ELEM_FORMAT_STRING;
    text.text.slot = -1;
    text.text.style = &style;
    text.argumentSlot = -1;
    text.direct = 1;
    std::vector<uint8_t> shape(UI_TextRowTemplateSize(1, 0), 0);
    UITextRowTemplate* row = reinterpret_cast<UITextRowTemplate*>(shape.data());
    row->elementCount = 1;
    row->elements[0] = reinterpret_cast<UIElement*>(&text);
    auto shown = [](UIDynamicList* list, int32_t i) {
        return std::string(reinterpret_cast<const UIFormatStringRecord*>(list->TextRow(i)->elements[0].Get())->shown);
    };
    struct List {
        std::vector<uint8_t> bytes = std::vector<uint8_t>(UI_DynamicListRecordSize(0), 0);
        UIDynamicList* Get() { return reinterpret_cast<UIDynamicList*>(bytes.data()); }
    };
    List load;
    load.Get()->filler = 10;
    load.Get()->textRow = row;
    ASSERT_TRUE(MENU_GetListFiller(10)(load.Get(), nullptr));
    EXPECT_EQ(load.Get()->RowCount(), 2) << "no new-save row to load";
    load.Get()->Release();

    List write;
    UIDynamicList* list = write.Get();
    list->filler = 9;
    list->visibleRows = 8;
    list->textRow = row;
    ASSERT_TRUE(MENU_GetListFiller(9)(list, nullptr));
    ASSERT_EQ(list->RowCount(), 3);
    EXPECT_EQ(shown(list, 0), m->saves[0].displayText);
    EXPECT_EQ(shown(list, 1), m->saves[1].displayText);
    EXPECT_EQ(shown(list, 2), MENU_GeneralText(246));
    EXPECT_STREQ(m->saves[0].name, "Newer");

    list->Activate();
    ASSERT_EQ(list->Selected(), 0);
    GAMEVAR_Set(502, 0.0f, false);
    list->HandleInput(nullptr, nullptr, NAV_NONE);
    EXPECT_EQ(GAMEVAR_Get(502), 1.0f) << "the selected save's details";
    list->Select(2);
    list->HandleInput(nullptr, nullptr, NAV_NONE);
    EXPECT_EQ(GAMEVAR_Get(502), 0.0f) << "the new-save row has none";

    EXPECT_EQ(list->HandleInput(nullptr, nullptr, NAV_ACCEPT), NAV_ACCEPT);
    EXPECT_EQ(m->state, 26) << "a new save";
    m->state = 0;
    list->Select(1);
    EXPECT_EQ(list->HandleInput(nullptr, nullptr, NAV_DELETE), NAV_DELETE);
    EXPECT_EQ(m->selectedSave, 1) << "asked to delete the older save";
    UI_PopAllScreens();
    m->state = 0;

    // The older save went: the rows are built again on the next input and
    // the selection stays on row 1, now the new-save row.
    std::filesystem::remove(SavePath("Older"));
    SAVE_ListSaves();
    m->saveListChanged = true;
    list->HandleInput(nullptr, nullptr, NAV_NONE);
    EXPECT_FALSE(m->saveListChanged) << "the mark is taken";
    ASSERT_EQ(list->RowCount(), 2);
    EXPECT_EQ(shown(list, 1), MENU_GeneralText(246));
    EXPECT_EQ(list->Selected(), 1);
    list->Release();
}

}  // namespace
