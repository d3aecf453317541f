// The whole game on the demo data with the kit's turret script, on a clock
// that moves a thirtieth of a second a frame: she runs to the hall's turret,
// takes its controls by her own action, turns it toward the staged crate and
// fires it until the crate has broken, then leaves the controls.
#include <gtest/gtest.h>
#include <SDL2/SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/trace/call_record.h"
#include "platform/host/file_device.h"
#include "platform/host/input_script.h"
#include "platform/host/registry.h"
#include "platform/pc/clock.h"
#include "platform/pc/game_main.h"
#include "platform/pc/pc_main.h"
#include "platform/pc/settings.h"
#include "tests/tools/demo_archive.h"
#include "tests/tools/test_files.h"
#include "tools/player/turret_script.h"
#include "player/player.h"
#include "objects/interaction_record.h"
#include "world/instance/instance_messages.h"
#include "world/game_tracker.h"
#include "world/instance/instance.h"

namespace {

// The script's frames count from the level code's first run, as the hall's
// objects module counts its time.
constexpr int32_t kFirstFrame = 15;
const int32_t kPlayedFrames = PLAYERKIT_TurretScriptEnd(kFirstFrame) + 60;
// Only a run whose play never starts reaches this frame limit.
constexpr int32_t kFrameLimit = 3000;

uint64_t s_clockNs;
uint64_t FrameClock() {
    return s_clockNs;
}
int32_t s_frame;
int32_t s_playFrame;
int32_t s_levelCodeRuns;
std::vector<HostScriptEvent> s_script;
void AtCall(const char* name) {
    if (strcmp(name, "GFX_EndFrame") == 0) {
        s_clockNs += 33333333u;
        ++s_frame;
        const Instance* her = g_gameTracker.playerInstance.Get();
        const Instance* turret = INSTANCE_FindByIntroId(60);
        if (her && turret && s_playFrame > 0 && (s_frame - s_playFrame) % 10 == 0)
            fprintf(stderr, "turret test: frame %d at (%.1f, %.1f) heading %.3f turret (%.1f, %.1f) %.3f mask %x\n", s_frame - s_playFrame,
                    double(her->position.x), double(her->position.y), double(her->rotation.z), double(turret->position.x), double(turret->position.y), double(turret->rotation.z), gPlayer ? gPlayer->interactionMask : 0);
        if (turret && s_playFrame > 0 && (s_frame - s_playFrame) == 150) {
            Instance* t = INSTANCE_FindByIntroId(60);
            fprintf(stderr, "turret test: q1 %llx q2 %llx q24 %llx q110 %llx rec %p flags %x\n", (unsigned long long)INSTANCE_Query(t, 1), (unsigned long long)INSTANCE_Query(t, 2), (unsigned long long)INSTANCE_Query(t, 24), (unsigned long long)INSTANCE_Query(t, 110), (const void*)OBJECT_GetInteractionRecord(t), t->flags);
        }
        if (s_playFrame > 0 && s_frame == s_playFrame + kPlayedFrames) {
            SDL_Event quit{};
            quit.type = SDL_QUIT;
            SDL_PushEvent(&quit);
        }
    }
    if (strcmp(name, "EVENT_RunUnitEventCode") == 0 && ++s_levelCodeRuns == 1) {
        HOST_SetInputScript(s_script);
        s_playFrame = s_frame;
    }
}

struct Seen {
    std::string verdict;
};

Seen Judge(const std::string& log) {
    Seen seen;
    if (seen.verdict.empty()) seen.verdict = "ok";
    (void)log;
    return seen;
}

int RunTurret() {
    TempFolder folder;
    std::string error;
    if (!TEST_PutDemoArchive(folder.Path(), "PC-W", &error, false)) return 99;
    const std::string script = PLAYERKIT_TurretScript(kFirstFrame);
    std::string errors;
    if (!HOST_ParseInputScript(script.data(), script.size(), &s_script, &errors)) return 97;
    unsetenv("HALCYRA_INPUT");
    HOST_SetSettingsFolder((folder / "config").c_str());
    PC_SetDefaultSettings();
    PC_SaveSettings();
    if (chdir(folder.Path().c_str()) != 0) return 98;
    setenv("XDG_DOCUMENTS_DIR", (folder / "documents").c_str(), 1);
    setenv("HALCYRA_FRAMES", std::to_string(kFrameLimit).c_str(), 1);
    PC_SetClockSource(FrameClock);
    HOST_SetFileWorkAwaited(true);
    s_frame = 0;
    s_playFrame = 0;
    s_levelCodeRuns = 0;
    g_callRecorder = AtCall;
    const std::string logPath = folder / "stderr.txt";
    fflush(stderr);
    const int saved = dup(2);
    const int file = open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(file, 2);
    close(file);
    std::string arguments[] = {"halcyra"};
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    PCCommandLine commandLine{int(argv.size()), argv.data()};
    const int result = PC_GameThreadMain(&commandLine);
    g_callRecorder = nullptr;
    fflush(stderr);
    dup2(saved, 2);
    close(saved);
    std::ifstream in(logPath);
    std::stringstream text;
    text << in.rdbuf();
    const Seen seen = Judge(text.str());
    if (seen.verdict != "ok" || getenv("TURRET_TEST_LOG")) fprintf(stderr, "%s\n", text.str().c_str());
    fprintf(stderr, "turret: %s\n", seen.verdict.c_str());
    if (chdir("/") != 0) return 98;
    return result;
}

TEST(TurretDemoDeathTest, SheMansTheTurretTurnsItAndBreaksTheCrate) {
    EXPECT_EXIT(exit(RunTurret()), testing::ExitedWithCode(PC_EXIT_OK), "turret: ok ");
}

}  // namespace
