#include "core/loop/main_loop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "core/files/bigfile.h"
#include "core/files/file_system.h"
#include "core/game_variables.h"
#include "core/general_data.h"
#include "core/loop/argument_file.h"
#include "core/loop/data_integrity.h"
#include "core/loop/game_frame.h"
#include "core/trace/call_record.h"
#include "fx/weather.h"
#include "platform/pc/action_map.h"
#include "platform/pc/clock.h"
#include "platform/pc/pc_main.h"
#include "platform/pc/tick.h"
#include "tests/core/loop/frame_fixture.h"
#include "tests/tools/demo_archive.h"
#include "tests/ui/plain_screens.h"
#include "tools/archive/archive_writer.h"
#include "tools/audio/audio_kit.h"
#include "tools/demo/demo_data.h"
#include "tools/units/general_bank.h"
#include "ui/screens/title_backdrop.h"
#include "tools/units/world_kit.h"
#include "ui/hud/fade_groups.h"
#include "ui/screens/screen_stack.h"
#include "world/markup/markup.h"
#include "world/save/game_progress.h"
#include "world/units/object_tracker.h"

namespace {

using Calls = std::vector<std::string>;

// --- The whole loop on the demo data, in a child process -------------------------

std::vector<std::string> s_calls;
int32_t s_unitInPlay = -1;

// The heads-up texts seen in a drawn frame: the slot's text while the
// in-game overlay is open and the text's panel is up, control names marked.
std::string s_hintSeen;
std::string s_objectiveSeen;

void NoteHeadsUpText(int32_t slot, int32_t group, std::string* seen) {
    const char* text = UI_GetTextSlotText(slot);
    if (!text || !UI_IsOverlayOpen(kUIOverlayHud) || HUD_GetFadeLevel(group) <= 0.0f) return;
    *seen = text;
    std::replace(seen->begin(), seen->end(), '\x1B', '|');
}

void RecordAll(const char* name) {
    s_calls.push_back(name);
    if (s_unitInPlay < 0 && std::string(name) == "INSTANCE_ProcessAll") s_unitInPlay = g_gameTracker.currentUnitId;
    if (std::string(name) == "UI_DrawOverlays") {
        NoteHeadsUpText(22, 7, &s_hintSeen);
        NoteHeadsUpText(28, 23, &s_objectiveSeen);
    }
}

// Every read of the clock is a frame later: splash screens and fades run
// their course in a few hundred passes.
uint64_t s_clockNs;
uint64_t FrameClock() {
    return s_clockNs += 33333333u;
}

// The calls of the list that are in the set, in order.
Calls Only(const Calls& calls, const Calls& wanted) {
    const std::set<std::string> names(wanted.begin(), wanted.end());
    Calls out;
    for (const std::string& call : calls)
        if (names.count(call)) out.push_back(call);
    return out;
}

std::string Join(const Calls& calls) {
    std::string text;
    for (const std::string& call : calls) text += (text.empty() ? "" : ",") + call;
    return text;
}

// Prints "<what> ok", or what was seen instead.
void Report(const char* what, const Calls& seen, const Calls& expected) {
    if (seen == expected)
        fprintf(stderr, "%s ok\n", what);
    else
        fprintf(stderr, "%s differs:\n  seen     %s\n  expected %s\n", what, Join(seen).c_str(),
                Join(expected).c_str());
}

// The start-up in its order, as far as the services note their calls. The
// control names are left out: loading the key bindings sets them too.
const Calls kStartup = {"GAMELOOP_InitEngine",
                        "STREAM_LoadObjectLists",
                        "GFX_InitTextureSlots",
                        "ANIM_ResetRegistry",
                        "SOUND_Init",
                        "DialogueManager::Reset",
                        "MultiplexStream::Init",
                        "SCENE_CreateWorld",
                        "OBJECT_RequestByName",
                        "OBJECT_RequestByName",
                        "SOUND_RegisterSoundInfo",
                        "FONT_Init",
                        "PAD_Init",
                        "PAD_LoadKeyBindings",
                        "GAMELOOP_ResetTrackerForLevel",
                        "CAMERA_Init",
                        "DEBUGMENU_Create",
                        "SAVE_InitSavedMemory",
                        "MENU_SelectTitleBackdrop",
                        "UI_Init",
                        "UI_InitElements",
                        "UI_CreateScreenSet",
                        "UI_ClearTextSlots",
                        "HUD_InitFadeGroups",
                        "MENU_InitInputDevice",
                        "MENU_BuildStickPresets",
                        "QENCine_Init",
                        "PLAYER_CreateStateMachine",
                        "UIScreenSet::LoadGeneralAndFrontEnd",
                        "OBJECT_RequestByName",
                        "OBJECT_RequestByName",
                        "DEBUGMENU_SetDefaults",
                        "NAV_Init"};

// The shut-down in its order.
const Calls kShutdown = {
    "FX_ResetAll",        "FX_ClearScreenEffectQueue", "PHYS_DestroyGameWorld", "UI_DestroyScreenSet",
    "SCENE_DestroyWorld", "NAV_Shutdown",       "SOUND_StopAll",         "SOUND_ReleaseSoundInfo",
    "QENCine_Shutdown",   "PAD_SaveKeyBindings",       "PAD_Shutdown",          "SNDDRV_Shutdown",
    "GAMELOOP_Shutdown"};

// The road from the start to play.
const Calls kRoad = {"GAMELOOP_ShowSplash legal", "MOVIE_Play nvidia", "MOVIE_Play intro", "MENU_TitleLoop",
                     "GAMELOOP_StartLevel"};

void RunLoopOnDemoData(const char* arguments, int passes, CallRecorder recorder = RecordAll) {
    TempFolder folder;
    std::string error;
    if (!TEST_PutDemoArchive(folder.Path(), "PC-W", &error)) {
        fprintf(stderr, "demo archive: %s\n", error.c_str());
        exit(2);
    }
    // A file on disk comes before the archive's.
    if (arguments)
        WriteTestFile(folder / "ZOVE/game/pc/ZOVE.arg", std::vector<uint8_t>(arguments, arguments + strlen(arguments)));
    FILE_CreateFileLoader(folder.Path().c_str());
    BIGFILE_Open();
    FILE_SetDataFolder("PC-W");
    setenv("HALCYRA_FRAMES", std::to_string(passes).c_str(), 1);
    PC_ResetTick();
    PC_SetClockSource(FrameClock);
    PC_StartClock();
    g_callRecorder = recorder;
    GAMELOOP_Main("");
    g_callRecorder = nullptr;
}

// With the main-menu flag the splash screen, the two movies and the front end
// come first; the front end starts the level; play runs until the tick says
// quit, and the shut-down follows in its order.
TEST(MainLoopDeathTest, MainMenuWalk) {
    EXPECT_EXIT(
        {
            RunLoopOnDemoData("demo_hall\r\n", 400);
            const Calls startup = Only(s_calls, kStartup);
            Report("startup", Calls(startup.begin(), startup.begin() + std::min(startup.size(), kStartup.size())),
                   kStartup);
            const Calls road = Only(s_calls, {kRoad.begin(), kRoad.end()});
            Report("road", Calls(road.begin(), road.begin() + std::min(road.size(), kRoad.size())), kRoad);
            const Calls shutdown = Only(s_calls, kShutdown);
            Report("shutdown", Calls(shutdown.end() - std::min(shutdown.size(), kShutdown.size()), shutdown.end()),
                   kShutdown);
            fprintf(stderr, "played in unit %d, %d frames\n", int(s_unitInPlay),
                    int(std::count(s_calls.begin(), s_calls.end(), "INSTANCE_ProcessAll")));
            exit(0);
        },
        testing::ExitedWithCode(0),
        "Main loop: state 7\n.*Main loop: state 3\n.*Main loop: state 6\n.*Main loop: state 2\n.*Main loop: state "
        "1\n.*startup ok\nroad ok\nshutdown ok\nplayed in unit 1, [1-9][0-9]* frames");
}

// The title loop's frames over the demo's rainy hall: each draws the weather
// after the unit, with the backdrop's rain falling.
struct TitleWeather {
    bool inTitle = false;
    bool unitDrawn = false;      // in this frame, so far
    int32_t rainyDraws = 0;      // weather draws after the frame's unit with drops to draw
    int32_t beforeTheUnit = 0;   // weather draws before the frame's unit
    int32_t framesWithoutWeather = 0;  // frames that drew the unit but no weather
    bool weatherDrawn = false;
};
TitleWeather s_title;

void RecordTitleWeather(const char* call) {
    const std::string name = call;
    TitleWeather& t = s_title;
    if (name == "MENU_TitleLoop") t.inTitle = true;
    if (name == "GAMELOOP_StartLevel") t.inTitle = false;
    if (!t.inTitle) return;
    if (name == "GFX_BeginFrame") t.unitDrawn = t.weatherDrawn = false;
    if (name == "STREAM_DrawVisibleUnits" || name == "STREAM_ActivateCellGroup") t.unitDrawn = true;
    if (name == "FX_DrawWeather") {
        t.weatherDrawn = true;
        if (!t.unitDrawn)
            ++t.beforeTheUnit;
        else if (g_weather.rainCount > 0)
            ++t.rainyDraws;
    }
    if (name == "GFX_EndFrame" && t.unitDrawn && !t.weatherDrawn) ++t.framesWithoutWeather;
}

TEST(MainLoopDeathTest, TheTitleDrawsItsRainAfterTheUnit) {
    EXPECT_EXIT(
        {
            RunLoopOnDemoData("demo_hall\r\n", 400, RecordTitleWeather);
            fprintf(stderr, "rainy draws %s, weather before the unit %d, frames without weather %d\n",
                    s_title.rainyDraws > 0 ? "some" : "none", int(s_title.beforeTheUnit),
                    int(s_title.framesWithoutWeather));
            exit(0);
        },
        testing::ExitedWithCode(0), "rainy draws some, weather before the unit 0, frames without weather 0");
}

// "-NOMAINMENU" goes to the level at once, the chapter coming from the unit's
// name; the level's unit is the world play runs in. The hall's level code
// shows its hint, naming the key of its control, and then its objective on
// the in-game overlay.
TEST(MainLoopDeathTest, NoMainMenuStartsTheLevel) {
    EXPECT_EXIT(
        {
            RunLoopOnDemoData("demo_hall -NOMAINMENU\r\n", 300);
            const bool splash = std::count(s_calls.begin(), s_calls.end(), "GAMELOOP_ShowSplash legal") > 0;
            fprintf(stderr, "splash %d, played in unit %d, %d frames\n", splash ? 1 : 0, int(s_unitInPlay),
                    int(std::count(s_calls.begin(), s_calls.end(), "INSTANCE_ProcessAll")));
            fprintf(stderr, "hint \"%s\"\nobjective \"%s\"\n", s_hintSeen.c_str(), s_objectiveSeen.c_str());
            exit(0);
        },
        testing::ExitedWithCode(0),
        "Argument file: start unit \"demo_hall\"\n.*Main loop: state 2\n((Unit textures|camera mode|Level code|Player state|Player blend|Nav piece|Nav seam)[^\n]*\n)*"
        "Instance born: nyra, intro 1, unit 1\n(Effect started: [^\n]*\n)*"
        "((Enemy [^\n]*\n|Object state: [^\n]*\n)*Instance born: [^\n]*\n(Effect started: [^\n]*\n)*)+Main loop: state 1\n"
        ".*splash 0, played in unit 1, [1-9][0-9]* frames\n"
        "hint \"Press \\|[^|<]+\\| to take a closer look at the crate.\"\n"
        "objective \"Objective: watch the crate until the blast lifts it.\"");
}

// A chapter number of the argument file is outside input: one the demo's
// single chapter is not, however large or small, is dropped with a warning,
// and the level starts as without it.
TEST(MainLoopDeathTest, ChapterOptionsStayInsideTheChapterTable) {
    struct Case {
        const char* options;
        const char* shown;
    };
    const Case cases[] = {
        {"-CHAPTER 1", "chapter 1, variables 0"},
        {"-CHAPTER 2", "-CHAPTER names chapter 2, which(.|\n)*chapter 0, variables 0"},
        {"-CHAPTER -2147483648", "-CHAPTER takes a whole number(.|\n)*chapter 0, variables 0"},
        {"-CHAPTER -1", "-CHAPTER takes a whole number(.|\n)*chapter 0, variables 0"},
        {"-CHAPTER 2147483646", "-CHAPTER names chapter 2147483646(.|\n)*chapter 0, variables 0"},
        {"-CHAPTER 99999999999999999999", "-CHAPTER takes a whole number(.|\n)*chapter 0, variables 0"},
        {"-CHAPTERVARS 1", "chapter 0, variables 1"},
        {"-CHAPTERVARS 2147483647", "-CHAPTERVARS names chapter 2147483647(.|\n)*chapter 0, variables 0"},
        {"-CHAPTERVARS -2147483648", "-CHAPTERVARS takes a whole number(.|\n)*chapter 0, variables 0"},
    };
    for (const Case& c : cases) {
        const std::string arguments = std::string("demo_hall -NOMAINMENU ") + c.options + "\r\n";
        EXPECT_EXIT(
            {
                RunLoopOnDemoData(arguments.c_str(), 10);
                fprintf(stderr, "chapter %d, variables %d\n", int(g_mainLoop.chapterArgument),
                        int(g_mainLoop.chapterVariablesArgument));
                exit(0);
            },
            testing::ExitedWithCode(0), c.shown)
            << c.options;
    }
}

// Packs a world (and an argument file) into an archive in the folder and
// serves it as the program would.
void ServeWorld(const TempFolder& folder, const WorldKit& world, const char* arguments) {
    ArchiveWriter writer;
    std::string error;
    if (arguments)
        writer.AddData(kArgumentFileName, 0xFFFFFFFFu, std::vector<uint8_t>(arguments, arguments + strlen(arguments)));
    if (!WORLDKIT_Add(world, &writer, &error) || !writer.Write(folder / "BIGFILE.DAT", &error)) exit(2);
    FILE_CreateFileLoader(folder.Path().c_str());
    BIGFILE_Open();
    FILE_SetDataFolder("PC-W");
}

// The demo world with its general bank written from the given description.
WorldKit WorldWithBank(const GeneralBankDesc& bank) {
    WorldKit world = DEMO_World();
    for (ObjectDesc& object : world.objects)
        if (object.name == "generalbank") object = GENERALBANK_Object(object.id, bank);
    return world;
}

// Serves the demo world with that general bank from the folder and starts up on it.
void StartUpWithBank(const TempFolder& folder, const GeneralBankDesc& bank) {
    ServeWorld(folder, WorldWithBank(bank), nullptr);
    GAMELOOP_Startup();
}

// The general data is outside input: blocks the engine reads that do not fit
// their file stop start-up with a message naming the object, and digits that
// do not match stop the program on the first pass.
TEST(MainLoopDeathTest, DamagedGeneralData) {
    struct Case {
        GeneralBankDesc bank;
        const char* message;
    };
    Case cases[7];
    for (Case& c : cases) c.bank = DEMO_GeneralBank();
    cases[0].bank.recordSize = 200;
    cases[0].message = "Bad data in object generalbank: general game data lies outside";
    cases[1].bank.damagedDigits = true;
    cases[1].message = "integrity digits do not match";
    cases[2].bank.playerListCount = 30000;
    cases[2].message = "Bad data in object generalbank: player-object list lies outside";
    cases[3].bank.levels = {{3, 0, {"demo_hall"}, ""}};
    cases[3].bank.levelCount = 40;
    cases[3].message = "Bad data in object generalbank: level table lies outside";
    cases[4].bank.rewardCount = 2;
    cases[4].message = "Bad data in object generalbank: reward is missing";
    cases[5].bank.noSave = {{"demo_yard"}, 3000};
    cases[5].message = "Bad data in object generalbank: no-save unit list lies outside";
    // A group record laid over the list of group addresses: setting its timer
    // would rewrite the address of a later group.
    cases[6].bank.fadeGroups.assign(6, {1, 0.1f, 0.2f, 0.3f});
    cases[6].bank.fadeGroupOnList = 0;
    cases[6].message = "Bad data in object generalbank: heads-up fade groups overlaps the heads-up fade group";
    for (const Case& c : cases) {
        EXPECT_EXIT(
            {
                TempFolder folder;
                ServeWorld(folder, WorldWithBank(c.bank), "demo_hall -NOMAINMENU");
                setenv("HALCYRA_FRAMES", "20", 1);
                PC_ResetTick();
                GAMELOOP_Main("");
                exit(0);
            },
            testing::ExitedWithCode(3), c.message);
    }
}

// The two objects start-up takes hold data for the whole run: without their
// own "never released" flag they are kept all the same, so the end of play
// frees nothing the general data points into. The two UI objects stay too.
TEST(MainLoopDeathTest, GeneralObjectsStayLoaded) {
    EXPECT_EXIT(
        {
            TempFolder folder;
            WorldKit world = DEMO_World();
            GeneralBankDesc bank = DEMO_GeneralBank();
            bank.persistent = false;
            for (ObjectDesc& object : world.objects) {
                if (object.name == "generalbank") object = GENERALBANK_Object(object.id, bank);
                if (object.name == "globalsoundinfo") object = SOUNDINFO_Object(object.id, {}, false);
            }
            ServeWorld(folder, world, nullptr);
            GAMELOOP_Startup();
            const uint8_t* general = g_generalGameData;
            OBJECT_DumpUnneeded(nullptr);
            OBJECT_FreeReleased();
            int loaded = 0;
            for (const ObjectTrackerEntry& entry : g_objectTracker)
                if (entry.state == OBJSTATE_LOADED) ++loaded;
            fprintf(stderr, "loaded %d, same data %d, integrity %d\n", loaded, general == g_generalGameData ? 1 : 0,
                    GAMELOOP_CheckDataIntegrity() != 0 ? 1 : 0);
            exit(0);
        },
        testing::ExitedWithCode(0), "loaded 4, same data 1, integrity 1");
}

// Starts up with a no-save list of three names of which the count claims
// two, the first filling its 32 bytes, and shows which names are listed.
void ShowNoSaveList() {
    TempFolder folder;
    GeneralBankDesc bank = DEMO_GeneralBank();
    bank.noSave.units = {std::string(40, 'x'), "demo_yard", "demo_hall"};
    bank.noSave.count = 2;
    StartUpWithBank(folder, bank);
    fprintf(stderr, "cut %d, yard %d, hall %d\n", GENERAL_IsNoSaveUnit(std::string(31, 'x').c_str()) ? 1 : 0,
            GENERAL_IsNoSaveUnit("demo_yard") ? 1 : 0, GENERAL_IsNoSaveUnit("demo_hall") ? 1 : 0);
    exit(0);
}

// A name filling its 32 bytes is cut to 31 characters at load, and only the
// count's names are read.
TEST(MainLoopDeathTest, NoSaveNamesStayInsideTheirRecords) {
    EXPECT_EXIT(ShowNoSaveList(), testing::ExitedWithCode(0), "cut 1, yard 1, hall 0");
}

// Starts up on the demo world with or without the two overlay tunings in
// its general bank and shows what the effects read of them.
void ShowOverlayTuning(bool with) {
    TempFolder folder;
    GeneralBankDesc bank = DEMO_GeneralBank();
    bank.drip.reset();
    bank.alternateOverlay.reset();
    if (with) {
        bank.drip = GeneralDripTuning{7, 0.25f, 2.0f, 300.0f, 9.0f, 100, 200, 1234, 15, 0x11223344u, 5u};
        bank.alternateOverlay = GeneralAlternateOverlay{1, 0, -127, 60, 3, 70, 2, 500, 42};
    }
    StartUpWithBank(folder, bank);
    const GeneralDripTuning* drip = GENERAL_GetDripTuning();
    const GeneralAlternateOverlay* alternate = GENERAL_GetAlternateOverlay();
    if (!drip || !alternate) {
        fprintf(stderr, "drip %d alternate %d\n", drip ? 1 : 0, alternate ? 1 : 0);
        exit(0);
    }
    fprintf(stderr, "drip %g %g %d %d %x alternate %d %d %d %d %d\n", drip->speedFactor, drip->sizeLimit,
            drip->peakChance, drip->dropLifetime, drip->dropColour, alternate->request, alternate->selector,
            alternate->secondValue, alternate->batch, alternate->objectId);
    exit(0);
}

// The wet overlay's drip tuning and the alternate overlay's tuning reach the
// effects from the general data as the kit wrote them; a bank without them
// gives none.
TEST(MainLoopDeathTest, OverlayTuningComesFromTheGeneralData) {
    EXPECT_EXIT(ShowOverlayTuning(true), testing::ExitedWithCode(0),
                "drip 0.25 9 1234 15 11223344 alternate 1 -127 70 500 42");
    EXPECT_EXIT(ShowOverlayTuning(false), testing::ExitedWithCode(0), "drip 0 alternate 0");
}

// Starts up with markup margins for the rope and the ledge kinds in the
// general bank and shows what the markup reads for them and for a kind
// given none.
void ShowMarkupMargins() {
    TempFolder folder;
    GeneralBankDesc bank = DEMO_GeneralBank();
    bank.markupMargins = {{0x80000, 10.0f, 20.0f, 30.0f}, {0x40000, 1.5f, 2.5f, 3.5f}};
    StartUpWithBank(folder, bank);
    for (uint32_t kind : {0x80000u, 0x40000u, 0x400000u}) {
        const float* m = MARKUP_GetLevelParams(kind);
        fprintf(stderr, "%x %g %g %g, ", kind, m[0], m[1], m[2]);
    }
    fprintf(stderr, "\n");
    exit(0);
}

TEST(MainLoopDeathTest, MarkupMarginsComeFromTheGeneralData) {
    EXPECT_EXIT(ShowMarkupMargins(), testing::ExitedWithCode(0), "80000 10 20 30, 40000 1.5 2.5 3.5, 400000 0 0 0, ");
}

// Starts up on the demo world whose general bank holds two action tables
// claiming claimedRows rows, and shows the rows of the scheme's table.
void ShowSchemeTable(int32_t claimedRows, int32_t scheme) {
    TempFolder folder;
    GeneralBankDesc bank = DEMO_GeneralBank();
    GeneralActionTableDesc table;
    table.rows = {ActionRow{1, 0, 0, 255, 0}};
    table.definitions = {ActionDefinition{0, 0x10, 3, 100, 0, 0, 0.5f, 1.0f}};
    table.rowCount = claimedRows;
    bank.actionTables = {table, table};
    StartUpWithBank(folder, bank);
    const ActionTable* found = PAD_GetActionTable(scheme);
    fprintf(stderr, "table %d\n", found ? int(found->rowCount) : -1);
    exit(0);
}

// The control scheme comes from the profile and the general data's table
// array has no count: a scheme whose slot, table, rows or definitions lie
// outside the bank's file gets no table, with a warning, never a read past it.
TEST(MainLoopDeathTest, ControlSchemesStayInsideTheGeneralData) {
    struct Case {
        int32_t claimedRows;
        int32_t scheme;
        const char* shown;
    };
    const Case cases[] = {
        {-1, 0, "table 1"},
        {-1, 1, "table 1"},
        {-1, 5000000, "control scheme 5000000 has no action table(.|\n)*table -1"},
        {-1, -1, "table -1"},
        {100000, 0, "control scheme 0 has no action table(.|\n)*table -1"},
    };
    for (const Case& c : cases)
        EXPECT_EXIT(ShowSchemeTable(c.claimedRows, c.scheme), testing::ExitedWithCode(0), c.shown)
            << "scheme " << c.scheme << ", rows claimed " << c.claimedRows;
}

// Starts up on the demo world whose general bank holds three chapter-end
// entries but claims many more, and shows what the lookups find.
void ShowChapterEndEntries() {
    TempFolder folder;
    GeneralBankDesc bank = DEMO_GeneralBank();
    bank.chapterEnds = {0, 55, 66};
    bank.chapterEndCount = 100000;
    StartUpWithBank(folder, bank);
    for (int32_t n : {0, 1, 2, 90000, -1}) {
        int16_t value = -7;
        const bool found = GENERAL_GetChapterEndValue(n, &value);
        fprintf(stderr, "entry %d %d %d\n", n, found ? 1 : 0, value);
    }
    exit(0);
}

// The chapter-end table of the general data has a count of its own: entries
// it claims but the bank's file does not hold are not there, never read past
// the file.
TEST(MainLoopDeathTest, ChapterEndEntriesStayInsideTheGeneralData) {
    EXPECT_EXIT(ShowChapterEndEntries(), testing::ExitedWithCode(0),
                "entry 0 1 0\nentry 1 1 55\nentry 2 1 66\nentry 90000 0 -7\nentry -1 0 -7");
}

// Starts up on the demo world whose levels' restart units are the given
// names, and shows them as the engine reads them.
void ShowRestartUnits(const std::vector<std::string>& names) {
    TempFolder folder;
    GeneralBankDesc bank = DEMO_GeneralBank();
    bank.levels.clear();
    for (size_t i = 0; i < names.size(); ++i) bank.levels.push_back({int16_t(i), 0, {"demo_hall"}, names[i]});
    StartUpWithBank(folder, bank);
    for (int32_t l = 0; l < GENERAL_GetLevelCount(); ++l)
        fprintf(stderr, "level %d [%s]\n", l, GENERAL_GetLevelName(GENERAL_GetLevelRow(l)));
    exit(0);
}

// A level's restart unit lies in its row: a name that fills the 20 bytes is
// cut to 19 with a warning, so that reading it never runs into the next
// field; shorter names and an empty one stand.
TEST(MainLoopDeathTest, RestartUnitsEndInsideTheirLevelRows) {
    EXPECT_EXIT(ShowRestartUnits({"demo_hall", std::string(20, 'y'), "", std::string(19, 'z')}),
                testing::ExitedWithCode(0),
                "restart unit fills its field and is cut(.|\n)*level 0 \\[demo_hall\\]\nlevel 1 \\[yyyyyyyyyyyyyyyyyyy\\]\n"
                "level 2 \\[\\]\nlevel 3 \\[zzzzzzzzzzzzzzzzzzz\\]");
}

// --- Exit requests: one pass of play turns them into the next state ---------------

class ExitRequestTest : public frametest::FrameFixture {
protected:
    void SetUp() override {
        FrameFixture::SetUp();
        // No unit stays loaded: the end of play dumps them all.
        for (int i = 8; i < 10; ++i) g_streamUnits[i] = StreamUnit{};
        m_general = g_generalGameData;
        g_generalGameData = nullptr;
        m_loop = MainLoopState{};
        m_loop.state = MAINSTATE_PLAY;
        g_mainMenuFlag = 0;
    }
    void TearDown() override {
        g_generalGameData = m_general;
        g_mainMenuFlag = 1;
        FrameFixture::TearDown();
    }

    uint8_t* m_general = nullptr;
    MainLoopState m_loop{};
};

TEST_F(ExitRequestTest, EachRequestBecomesTheNextState) {
    struct Case {
        int8_t exitRequest;
        int32_t state;
        int8_t exitAfter;
        int8_t loadingMode;  // -1: not checked
        bool tornDown;
        int32_t mainMenu;
    };
    const Case cases[] = {
        {EXIT_TO_FRONT_END, MAINSTATE_FRONT_END, EXIT_TO_FRONT_END, -1, true, 0},
        {EXIT_GAME_OVER, MAINSTATE_PLAY, EXIT_GAME_OVER_SCREENS, -1, true, 0},
        {EXIT_RELOAD_UNIT, MAINSTATE_LOAD_LEVEL, EXIT_RELOAD_UNIT, 0, true, 0},
        {EXIT_RELOAD_5, MAINSTATE_LOAD_LEVEL, EXIT_RELOAD_5, -1, true, 0},
        {EXIT_LEVEL_CHANGE, MAINSTATE_LOAD_LEVEL, EXIT_NONE, 2, true, 0},
        {EXIT_CHAPTER_CHANGE, MAINSTATE_LOAD_LEVEL, EXIT_CHAPTER_CHANGE, 1, true, 0},
        {EXIT_RELOAD_9, MAINSTATE_LOAD_LEVEL, EXIT_RELOAD_9, -1, true, 0},
        {EXIT_RESTART_FROM_SAVE, MAINSTATE_LOAD_LEVEL, EXIT_RESTART_FROM_SAVE, 1, true, 0},
        {EXIT_MAIN_MENU, MAINSTATE_FRONT_END, EXIT_MAIN_MENU, -1, true, 1},
        {EXIT_GAME_OVER_SCREENS, MAINSTATE_FRONT_END, EXIT_NONE, -1, false, 1},
        {13, MAINSTATE_LOAD_LEVEL, 13, -1, true, 0},
        // A level completed in its first 30 frames plays on.
        {EXIT_LEVEL_COMPLETED, MAINSTATE_PLAY, EXIT_LEVEL_COMPLETED, -1, false, 0},
    };
    for (const Case& c : cases) {
        m_loop.state = MAINSTATE_PLAY;
        g_mainMenuFlag = 0;
        g_gameTracker.exitRequest = c.exitRequest;
        g_gameTracker.loadingMode = -1;
        g_gameTracker.frameCount = 0;
        UI_PopAllScreens();
        Take();
        GAMELOOP_RunStatePass(&m_loop);
        const Calls calls = Take();
        EXPECT_EQ(m_loop.state, c.state) << int(c.exitRequest);
        EXPECT_EQ(g_gameTracker.exitRequest, c.exitAfter) << int(c.exitRequest);
        if (c.loadingMode >= 0) {
            EXPECT_EQ(g_gameTracker.loadingMode, c.loadingMode) << int(c.exitRequest);
        }
        EXPECT_EQ(std::count(calls.begin(), calls.end(), "GAMELOOP_ResetAfterPlay"), c.tornDown ? 1 : 0)
            << int(c.exitRequest);
        EXPECT_EQ(g_mainMenuFlag, c.mainMenu) << int(c.exitRequest);
    }
}

// Game over in a chapter opens its screens; the main loop then waits in them
// one pass at a time, so the platform tick still ends the program.
TEST_F(ExitRequestTest, GameOverScreensWaitPassByPass) {
    uitest::PlainScreens screens;
    LE_Put16(g_savedMemoryLive, kSaveChapter, 2);
    g_gameTracker.exitRequest = EXIT_GAME_OVER;
    GAMELOOP_RunStatePass(&m_loop);
    EXPECT_TRUE(UI_IsScreenOnStack(15));
    EXPECT_TRUE(UI_IsScreenOnStack(14));
    EXPECT_EQ(LE_Get32(g_savedMemoryLive, kSaveLevelCodeBits), 0xFFFFFFFFu);
    const Calls calls = Take();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "SAVE_CompleteGame"), calls.end());

    setenv("HALCYRA_FRAMES", "5", 1);
    PC_ResetTick();
    int passes = 0;
    while (GAMELOOP_RunPass(&m_loop) && !m_loop.quit && passes < 100) ++passes;
    unsetenv("HALCYRA_FRAMES");
    PC_ResetTick();
    EXPECT_EQ(passes, 5);
    EXPECT_EQ(m_loop.state, MAINSTATE_PLAY);
    EXPECT_EQ(g_gameTracker.exitRequest, EXIT_GAME_OVER_SCREENS);
}

// Two level changes asked in one frame end play once, toward the first unit.
TEST_F(ExitRequestTest, TwoLevelChangeRequestsEndPlayOnce) {
    GAMELOOP_RequestLevelChange("demo_yard", &g_gameTracker, EXIT_LEVEL_CHANGE);
    GAMELOOP_RequestLevelChange("demo_hall", &g_gameTracker, EXIT_LEVEL_CHANGE);
    GAMELOOP_RunStatePass(&m_loop);
    const Calls calls = Take();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "GAMELOOP_ResetAfterPlay"), 1);
    EXPECT_EQ(m_loop.state, MAINSTATE_LOAD_LEVEL);
    EXPECT_STREQ(g_gameTracker.unitName, "demo_yard");
}

// The end screen's statistics come from the level row 53 selects; a value
// that names none of the 15 levels shows level 0, never another block's rows.
TEST_F(ExitRequestTest, LevelStatisticsStayInTheirBlocks) {
    uitest::PlainScreens screens;
    const float levelZero[4] = {11.0f, 22.0f, 33.0f, 44.0f};  // rows 360, 400, 380, 420
    for (float level : {30.0f, -5.0f, 1000000.0f}) {
        for (int row = 360; row < 440; ++row) GAMEVAR_Set(row, float(row), false);
        GAMEVAR_Set(GV_LEVEL_STATS_A, levelZero[0], false);
        GAMEVAR_Set(GV_LEVEL_STATS_C, levelZero[1], false);
        GAMEVAR_Set(GV_LEVEL_STATS_B, levelZero[2], false);
        GAMEVAR_Set(GV_LEVEL_STATS_D, levelZero[3], false);
        GAMEVAR_Set(GV_STATISTICS_LEVEL, level, false);
        UI_PopAllScreens();
        m_loop.state = MAINSTATE_PLAY;
        g_gameTracker.exitRequest = EXIT_LEVEL_COMPLETED;
        g_gameTracker.frameCount = 31;
        GAMELOOP_RunStatePass(&m_loop);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(GAMEVAR_Get(GV_END_SCREEN_STATS + i), levelZero[i]) << level << " " << i;
        EXPECT_TRUE(UI_IsScreenOnStack(50)) << level;
        SAVE_ChapterEndLatch(0);
    }
    GAMEVAR_Set(GV_STATISTICS_LEVEL, 0.0f, false);
}

// The tracker keeps 19 characters of a unit name: a longer start unit is cut
// with a warning, not copied past the field.
TEST(MainLoopTest, LongStartUnitNamesAreCutForTheTracker) {
    const std::string name(kStartUnitNameSize - 1, 'n');
    testing::internal::CaptureStderr();
    GAMELOOP_SetUnitName(name.c_str());
    const std::string output = testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::string(g_gameTracker.unitName), name.substr(0, sizeof g_gameTracker.unitName - 1));
    EXPECT_NE(output.find("is cut to 19 characters"), std::string::npos) << output;
    g_gameTracker.unitName[0] = 0;
}

// --- The integrity test ----------------------------------------------------------------

alignas(16) uint8_t s_general[kGeneralGameDataSize];
GeneralIntegrityBlock s_integrity;

TEST(DataIntegrityDeathTest, DigitsMustMatchTheTexts) {
    uint8_t* previous = g_generalGameData;
    memcpy(s_integrity.texts[0], "Orvanta", 8);
    memcpy(s_integrity.texts[1], "sixteen letters!", 16);  // no terminator in its field
    const uint32_t hash = GENERAL_IntegrityHash(s_integrity);
    GENERAL_IntegrityDigits(hash, s_integrity.digits);
    *reinterpret_cast<Ptr32<GeneralIntegrityBlock>*>(s_general + kGeneralIntegrityOffset) = &s_integrity;
    g_generalGameData = s_general;
    EXPECT_EQ(GAMELOOP_CheckDataIntegrity(), hash);
    // The first digit holds the lowest four bits.
    EXPECT_EQ(s_integrity.digits[0], "0123456789ABCDEF"[hash & 0xF]);
    s_integrity.digits[7] = s_integrity.digits[7] == 'A' ? 'B' : 'A';
    EXPECT_EXIT(GAMELOOP_CheckDataIntegrity(), testing::ExitedWithCode(3), "integrity digits do not match");
    s_integrity.digits[7] = 'a';  // lower case is not a digit of the block
    EXPECT_EXIT(GAMELOOP_CheckDataIntegrity(), testing::ExitedWithCode(3), "integrity digits do not match");
    g_generalGameData = previous;
}

}  // namespace

namespace {

// Starts up on the demo world whose general bank holds the given title
// backdrops (claiming `claimed` of them), and shows the names start-up left.
void ShowTitleBackdrops(const std::vector<TitleBackdrop>& backdrops, int32_t claimed) {
    TempFolder folder;
    GeneralBankDesc bank = DEMO_GeneralBank();
    bank.titleBackdrops = backdrops;
    bank.titleBackdropCount = claimed;
    StartUpWithBank(folder, bank);
    for (int32_t n = 0; n < TITLE_GetBackdropCount(); ++n)
        fprintf(stderr, "backdrop %d \"%s\" \"%s\"\n", n, TITLE_GetBackdrop(n)->unitName,
                TITLE_GetBackdrop(n)->characterName);
    exit(0);
}

}  // namespace

// The title backdrops are outside input: a count past the bank's file or
// below 0 stops start-up with a message naming the object; names without
// their zero are cut at their 16th byte.
TEST(MainLoopDeathTest, TitleBackdropsAreCheckedAtStartup) {
    TitleBackdrop whole{};
    memcpy(whole.unitName, "pu_title", 8);
    TitleBackdrop unterminated{};
    memset(unterminated.unitName, 'a', sizeof unterminated.unitName);
    memset(unterminated.characterName, 'b', sizeof unterminated.characterName);
    EXPECT_EXIT(ShowTitleBackdrops({whole, unterminated}, -1), testing::ExitedWithCode(0),
                "backdrop 0 \"pu_title\" \"\"\nbackdrop 1 \"aaaaaaaaaaaaaaa\" \"bbbbbbbbbbbbbbb\"");
    EXPECT_EXIT(ShowTitleBackdrops({whole}, 100000), testing::ExitedWithCode(3),
                "Bad data in object generalbank: title backdrops lies outside");
    EXPECT_EXIT(ShowTitleBackdrops({whole}, -2), testing::ExitedWithCode(3),
                "Bad data in object generalbank: title backdrops has a negative count");
}
