// The whole game on the demo data with the kit's turret script, on a clock
// that moves a thirtieth of a second a frame: she runs to the hall's turret,
// takes its controls by her own action, turns it a little, fires a shot
// that costs the crate a stage, and lets go; the hall's level code then
// turns the turret on the crate itself until it breaks, and disarms it.
#include <gtest/gtest.h>
#include <SDL2/SDL.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "core/trace/call_record.h"
#include "platform/pc/pc_main.h"
#include "tests/platform/pc/demo_run.h"
#include "tools/demo/demo_data.h"
#include "tools/player/turret_kit.h"
#include "world/game_tracker.h"
#include "world/instance/instance.h"
#include "world/instance/instance_messages.h"
#include "world/messages/message_catalogue.h"

namespace {

// The kit's script as a run of the demo plays it: from the program's start,
// on the fixed frame clock with loads awaited.
constexpr int32_t kFirstFrame = kDemoTurretScriptFrame;
const int32_t kScriptEnd = PLAYERKIT_TurretScriptEnd(kFirstFrame);
// Only a run whose play never starts, or whose turret is never disarmed,
// reaches this frame limit.
constexpr int32_t kFrameLimit = 3000;

// The hall's turret; her seat lies this far behind its barrel (its model
// has no seat segment).
constexpr int32_t kTurretIntro = 60;
constexpr float kSeatDistance = 200.0f;
int32_t s_frame;
int32_t s_playFrame;
int32_t s_disarmedAt;
int32_t s_levelCodeRuns;
// Every drawn frame of play is marked with her place and the turret's, so
// the judge can follow her on its seat.
void AtCall(const char* name) {
    DEMORUN_AtCall(name);
    if (strcmp(name, "GFX_EndFrame") == 0) {
        ++s_frame;
        const Instance* her = g_gameTracker.playerInstance.Get();
        const Instance* turret = INSTANCE_FindByIntroId(kTurretIntro);
        if (her && turret && s_playFrame > 0)
            fprintf(stderr, "turret test: frame %d her (%.2f, %.2f) turret (%.2f, %.2f)\n", s_frame - s_playFrame,
                    double(her->position.x), double(her->position.y), double(turret->position.x),
                    double(turret->position.y));
        // After the script, the run waits for the level code to disarm the
        // turret (its query 305 answers 0), then a second more.
        if (s_playFrame > 0 && s_disarmedAt == 0 && s_frame >= kScriptEnd && turret &&
            MSG_Query<kQueryTurretActive>(const_cast<Instance*>(turret)) == 0)
            s_disarmedAt = s_frame;
        if (s_disarmedAt > 0 && s_frame == s_disarmedAt + 30) {
            SDL_Event quit{};
            quit.type = SDL_QUIT;
            SDL_PushEvent(&quit);
        }
    }
    if (strcmp(name, "EVENT_RunUnitEventCode") == 0 && ++s_levelCodeRuns == 1) s_playFrame = s_frame;
}

// The run's lines in order: r the turret offered to her reach slot 23, e
// her turret state entered, w the turret's wind-up, f its firing, h a shot
// that hits the staged crate, s a stage the crate loses, l her turret state
// left, b the crate broken, d the turret disarmed.
struct Seen {
    std::string steps;
    std::string verdict;
};

Seen Judge(const std::string& log) {
    Seen seen;
    std::istringstream lines(log);
    std::string line;
    bool manning = false, seated = false, offSeat = false;
    float seatAngle = 0.0f, widestTurn = 0.0f;
    while (std::getline(lines, line)) {
        int frame = 0, from = 0, to = 0;
        float her[2] = {}, turret[2] = {};
        char stateName[64] = {};
        if (sscanf(line.c_str(), "turret test: frame %d her (%f, %f) turret (%f, %f)", &frame, &her[0], &her[1],
                   &turret[0], &turret[1]) == 5) {
            if (!manning) continue;
            // Once she has taken hold she stands on the seat, 200 behind the
            // barrel, wherever she turns it: on a circle about the turret.
            const float dx = her[0] - turret[0], dy = her[1] - turret[1];
            const float distance = std::sqrt(dx * dx + dy * dy);
            const float angle = std::atan2(dy, dx);
            if (!seated && std::fabs(distance - kSeatDistance) < 1.0f) {
                seated = true;
                seatAngle = angle;
            } else if (seated) {
                if (std::fabs(distance - kSeatDistance) > 1.0f) offSeat = true;
                float turn = std::fabs(angle - seatAngle);
                if (turn > 3.14159265f) turn = 6.2831853f - turn;
                if (turn > widestTurn) widestTurn = turn;
            }
        } else if (line.rfind("Player reach: slot 23 turret at", 0) == 0) {
            seen.steps += 'r';
        } else if (sscanf(line.c_str(), "Player state: %d -> %d (%63[^)])", &from, &to, stateName) == 3) {
            if (to == 44 && strcmp(stateName, "PlayerStateTurnWheel") == 0) {
                manning = true;
                seen.steps += 'e';
            } else if (from == 44 && manning) {
                manning = false;
                seen.steps += 'l';
            }
        } else if (line == "Object state: turret#60 fire 0 -> 2") {
            seen.steps += 'w';
        } else if (line == "Object state: turret#60 fire 2 -> 3") {
            seen.steps += 'f';
        } else if (line.rfind("Object event: turret#60 shot hit crate2#61 at", 0) == 0) {
            seen.steps += 'h';
        } else if (sscanf(line.c_str(), "Object state: crate2#61 stage %d -> %d", &from, &to) == 2) {
            seen.steps += 's';
        } else if (line == "Object state: crate2#61 state 6 -> 7") {
            seen.steps += 'b';
        } else if (line == "Object state: turret#60 armed 1 -> 0") {
            seen.steps += 'd';
        }
    }
    // Offered, taken by her own action, wound up and fired by her, the shot
    // costing the crate a stage; then she lets go, and later the crate
    // breaks and the level code disarms the turret.
    const size_t entered = seen.steps.find("re");
    const size_t mine = seen.steps.find("wfhs", entered == std::string::npos ? 0 : entered);
    const size_t left = seen.steps.find('l', mine == std::string::npos ? 0 : mine);
    if (entered == std::string::npos) seen.verdict += "she never took the offered turret; ";
    if (mine == std::string::npos) seen.verdict += "no shot of hers cost the crate a stage; ";
    if (left == std::string::npos || seen.steps.find('e', entered + 2) < left) seen.verdict += "she never let go; ";
    if (seen.steps.find('b', left == std::string::npos ? 0 : left) == std::string::npos ||
        seen.steps.find('d', left == std::string::npos ? 0 : left) == std::string::npos)
        seen.verdict += "the crate not broken and the turret not disarmed after; ";
    if (!seated) seen.verdict += "she never stood on the seat; ";
    if (offSeat) seen.verdict += "she left the seat while working the turret; ";
    // Right for a fifth of a second turns it by more than a twentieth of a radian.
    if (widestTurn < 0.05f) seen.verdict += "the turret never turned with her; ";
    if (seen.verdict.empty()) seen.verdict = "ok";
    return seen;
}

[[noreturn]] void RunTurret() {
    TempFolder folder;
    DEMORUN_PrepareWindowed(folder);
    DEMORUN_UseScript(folder, "turret.input", PLAYERKIT_TurretScript(kFirstFrame));
    const auto [result, log] = DEMORUN_Play(std::to_string(kFrameLimit), AtCall);
    const Seen seen = Judge(log);
    if (seen.verdict != "ok") fprintf(stderr, "%s\n", log.c_str());
    fprintf(stderr, "turret: %s (steps %s)\n", seen.verdict.c_str(), seen.steps.c_str());
    exit(result);
}

TEST(TurretDemoDeathTest, SheMansTheTurretTurnsItAndBreaksTheCrate) {
    EXPECT_EXIT(RunTurret(), testing::ExitedWithCode(0), "turret: ok ");
}

}  // namespace
