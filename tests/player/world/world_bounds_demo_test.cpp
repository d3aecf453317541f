// The whole game on the demo data with each of the kit's scripts, and two
// of the test's own, at 30 Hz and at the game's longest variable frame:
// every frame her position lies inside the walls of the unit she is in and
// not under its floor (the pool's water and her way out of it aside), her
// proxy's capsule stays out of both, and so do her ragdoll's bones. The
// test's scripts run her into the hall's south-east corner with a jump
// (at 30 Hz she gets there), and jump her off the yard's block to the east,
// over the wall 20 beyond it (400 high, the block 240): that fall leaves
// the world and ends as a deadly fall does, a little below the world's
// lowest floor.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "core/frame_timing.h"
#include "core/loop/game_frame.h"
#include "physics/character_proxy.h"
#include "physics/collision_geometry.h"
#include "physics/ragdoll.h"
#include "physics/rigid_body.h"
#include "physics/vector_ops.h"
#include "player/player.h"
#include "player/player_machine.h"
#include "player/world/post_move.h"
#include "tests/platform/pc/demo_run.h"
#include "tests/player/game_thread_run.h"
#include "tools/demo/demo_data.h"
#include "tools/demo/demo_pool.h"
#include "tools/player/player_kit.h"
#include "world/game_tracker.h"
#include "world/instance/instance.h"
#include "world/units/stream_units.h"

namespace {

constexpr uint64_t kThirtiethNs = 33333333u;
constexpr uint64_t kLongestNs = uint64_t(kMaxVariableFrameUs) * 1000u;

// What the move leaves of a capsule in what it touches (its skin of 2)
// and of a plane once the solve settles (a unit).
constexpr float kCapsuleGive = 3.0f;
// A falling limb lands some way into the floor before its contacts push it
// out again; the faces push a capsule back only while its axis is in front
// of them, so a bone whose axis is behind a face has gone through.
// Her position while the ground probe and the proxy take turns with it.
constexpr float kPositionGive = 1.0f;

// Her water states: in the pool, diving, swimming and climbing out over
// its rim, where her place is the water exit's.
bool InWater(int32_t state) {
    return state >= 17 && state <= 21;
}

struct UnitBox {
    float x0, x1, y0, y1;
    bool pool;  // the yard, whose floor is dug into a pool
};

// The unit's walls in the world: both units share the kit's box, and the
// hall moves with its origin (the world's follows the unit she is in).
bool BoxOf(const Instance* player, UnitBox* box) {
    const StreamUnit* unit = STREAM_FindUnit(player->unitId);
    if (!unit || !unit->data) return false;
    const bool hall = strcmp(unit->name, kDemoStartUnit) == 0;
    Vector shift(0.0f, 0.0f, 0.0f, 0.0f);
    const UnitGeometry* geometry = unit->data->geometry;
    if (geometry && geometry->origin) {
        const Vector& now = geometry->origin->origin;
        shift = hall ? Vector(now.x - kDemoHallOrigin[0], now.y - kDemoHallOrigin[1], 0.0f, 0.0f)
                     : Vector(now.x, now.y, 0.0f, 0.0f);
    }
    *box = UnitBox{kDemoUnitX0 + shift.x, kDemoUnitX1 + shift.x, kDemoUnitY0 + shift.y, kDemoUnitY1 + shift.y, !hall};
    return true;
}

float FloorAt(const UnitBox& box, float x, float y) {
    const bool inPool = box.pool && x >= kDemoPoolX0 && x <= kDemoPoolX1 && y >= kDemoPoolY0 && y <= kDemoPoolY1;
    return inPool ? kDemoPoolBottom : 0.0f;
}

// The two ends of a capsule geometry's axis.
void CapsuleEnds(const CollisionGeometry* g, Vector* a, Vector* b) {
    const Vector half = PHYS_Rotate(g->worldOrientation, Vector(0.0f, 0.0f, 0.5f * g->length));
    *a = PHYS_Sub(g->worldPosition, half);
    *b = PHYS_Add(g->worldPosition, half);
}

// How far a point keeps from the solid behind a wall (depth the point lies
// beyond the wall's plane, negative when it does), the wall rising to its
// top: over the top the solid is as far as its edge.
float FromWall(float depth, float z) {
    const float above = z - kDemoWallTop;
    if (depth >= 0.0f || above >= 0.0f)
        return std::sqrt(std::max(depth, 0.0f) * std::max(depth, 0.0f) + std::max(above, 0.0f) * std::max(above, 0.0f));
    return std::max(depth, -above);
}

// How far a sphere at p of radius r keeps from the walls and the floor
// under it (negative: inside).
float Clearance(const UnitBox& box, const Vector& p, float r) {
    const float walls = std::min({FromWall(p.x - box.x0, p.z), FromWall(box.x1 - p.x, p.z), FromWall(p.y - box.y0, p.z),
                                  FromWall(box.y1 - p.y, p.z)});
    return std::min(walls, p.z - FloorAt(box, p.x, p.y)) - r;
}

float CapsuleClearance(const UnitBox& box, const CollisionGeometry* g) {
    Vector a, b;
    CapsuleEnds(g, &a, &b);
    return std::min(Clearance(box, a, g->radius), Clearance(box, b, g->radius));
}

// What the frames showed: the first faults, how many frames of play moved
// the game on by the clock's frame, and how far down she got.
struct Watch {
    std::vector<std::string> faults;
    int32_t frame = 0;
    float asked = 1.0f;  // the time factor of the clock's frame
    int32_t played = 0, asAsked = 0;
    float lowest = 0.0f;
    // How near her capsule came to the south-east corner: the larger of its
    // gaps to the east and the south wall, at its nearest.
    float cornerGap = 1e9f;
    bool leftTheWorld = false;  // the run leaves over a wall: from then on its end is judged
    bool movedBefore = false;   // the last frame moved her by her proxy
    uint32_t lastGameFrame = 0;
    uint64_t frameNs = kThirtiethNs;

    void Fault(const char* what, const Vector& at, float by, int32_t state) {
        if (faults.size() >= 5) return;
        char line[200];
        snprintf(line, sizeof line, "frame %d, state %d: %s by %.1f at (%.1f, %.1f, %.1f)", int(frame), int(state),
                 what, double(-by), double(at.x), double(at.y), double(at.z));
        faults.push_back(line);
    }
};
Watch s_watch;

void CheckFrame(Watch& w) {
    const Instance* player = g_gameTracker.playerInstance.Get();
    const PlayerStateMachine* machine = g_playerStateMachine;
    UnitBox box;
    // Frames of play only: loading and its screens draw frames too.
    const bool played = g_gameTracker.frameCount != w.lastGameFrame;
    w.lastGameFrame = g_gameTracker.frameCount;
    if (!played || !player || !machine || !BoxOf(player, &box)) {
        w.movedBefore = false;
        return;
    }
    ++w.played;
    if (std::fabs(g_gameTracker.timeMult - w.asked) < 0.01f) ++w.asAsked;
    const Vector& at = player->position;
    w.lowest = std::min(w.lowest, at.z);
    const int32_t state = machine->BaseIndex();
    // Out over a wall's top she has left the unit: that fall is judged by
    // how it ends.
    const float wallsBy = std::min({at.x - box.x0, box.x1 - at.x, at.y - box.y0, box.y1 - at.y});
    if (wallsBy < 0.0f && at.z > kDemoWallTop - PlayerKitTuning{}.height) w.leftTheWorld = true;
    if (w.leftTheWorld) return;
    if (wallsBy < -kPositionGive) w.Fault("her position is outside the walls", at, wallsBy, state);
    // Dead, her position is her ragdoll's lowest point, on a bone's skin.
    const RagdollPartSet* set = RAGDOLL_GetInstanceRagdoll(player);
    float skin = 0.0f;
    for (int32_t i = 0; set && i < set->ragdoll.boneCount; ++i) skin = std::max(skin, set->ragdoll.bones[i].radius);
    const float floorBy = at.z - FloorAt(box, at.x, at.y);
    if (!InWater(state) && floorBy < -(skin + kPositionGive))
        w.Fault("her position is under the floor", at, floorBy, state);
    // Her proxy where its move keeps it, in frames that move her by it, and
    // once a frame of that has settled it after what placed it before (a
    // hang, a climb, her birth at her feet).
    const CharacterProxy* proxy = player->characterProxy;
    const bool moved = proxy && proxy->body && proxy->geometry && !proxy->suspended &&
                       g_gameTracker.playState == PLAYSTATE_RUNNING &&
                       !(g_gameTracker.gameFlags2 & GAMEFLAG2_SEQUENCE) && !(gPlayerMoveFlags & PLAYERMOVE_NO_PROXY) &&
                       !PLAYER_IsCinematicRunning();
    if (proxy && proxy->geometry)
        w.cornerGap = std::min(w.cornerGap, std::max(box.x1 - at.x, at.y - box.y0) - proxy->geometry->radius);
    if (moved && w.movedBefore) {
        const float by = CapsuleClearance(box, proxy->geometry);
        if (by < -kCapsuleGive) w.Fault("her capsule is in a wall or the floor", at, by, state);
    }
    w.movedBefore = moved;
    if (set) {
        for (int32_t i = 0; i < set->ragdoll.boneCount; ++i) {
            const RigidBody* body = set->ragdoll.bones[i].body;
            const CollisionGeometry* g = body ? body->geometries : nullptr;
            if (!g) continue;
            Vector a, b;
            CapsuleEnds(g, &a, &b);
            const float by = std::min(Clearance(box, a, 0.0f), Clearance(box, b, 0.0f));
            if (by < -kPositionGive)
                w.Fault("a bone of her ragdoll is through a wall or the floor", g->worldPosition, by, state);
        }
    }
}

void AtCall(const char* name) {
    if (strcmp(name, "GFX_EndFrame") != 0) return;
    g_demoRunClockNs += s_watch.frameNs;
    ++s_watch.frame;
    CheckFrame(s_watch);
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The last frame a script names.
int32_t LastFrame(const std::string& script) {
    std::istringstream lines(script);
    int32_t last = 0;
    for (std::string line; std::getline(lines, line);) {
        int frame = 0;
        if (line.empty() || line[0] == '#' || sscanf(line.c_str(), "%d", &frame) != 1) continue;
        last = std::max(last, int32_t(frame));
    }
    return last;
}

// From her start in the hall she runs east (Right) to the crate by the east
// wall, turns south along the wall with Down and jumps (E) on the way, clear
// of the crate; she lands in the hall's south-east corner.
std::string CornerScript() {
    return "90 key-down Right\n115 key-down Down\n135 key-down E\n139 key-up E\n195 key-up Down\n195 key-up Right\n";
}

// The kit's hang script takes her onto the block; on its top she turns to
// the east wall (Right) and jumps (E) four times.
std::string OverTheWallScript(const std::string& hang) {
    const int32_t on = LastFrame(hang) + 116;
    std::string s = hang;
    s += std::to_string(on) + " key-down Right\n";
    for (int32_t jump = 0; jump < 4; ++jump) {
        s += std::to_string(on + 4 + 40 * jump) + " key-down E\n";
        s += std::to_string(on + 8 + 40 * jump) + " key-up E\n";
    }
    s += std::to_string(on + 140) + " key-up Right\n";
    return s;
}

struct Run {
    const char* name;
    const char* kitScript;  // a script the kit writes, or null for one of the test's
    bool yard;
    int32_t after;             // frames after the script's last
    bool leavesAt30Hz;         // at 30 Hz the run goes over a wall
    bool intoTheCornerAt30Hz;  // at 30 Hz the run takes her into the south-east corner
};

const Run kRuns[] = {
    {"death", "death.input", false, 420, false, false},
    {"edge", "edge.input", true, 120, false, false},
    {"guard_fight", "guard_fight.input", false, 120, false, false},
    {"hang", "hang.input", true, 120, false, false},
    {"heroine", "heroine.input", false, 120, false, false},
    {"jump", "jump.input", false, 120, false, false},
    {"ladder", "ladder.input", true, 120, false, false},
    {"ledge", "ledge.input", true, 120, false, false},
    {"lever", "lever.input", false, 120, false, false},
    {"pole", "pole.input", false, 120, false, false},
    {"projectile", "projectile.input", false, 120, false, false},
    {"push", "push.input", true, 120, false, false},
    {"ramp", "ramp.input", false, 120, false, false},
    {"rope", "rope.input", false, 120, false, false},
    {"swim", "swim.input", true, 120, false, false},
    {"turret", "turret.input", false, 120, false, false},
    {"weapon", "weapon.input", false, 120, false, false},
    {"corner", nullptr, false, 90, false, true},
    {"over_the_wall", nullptr, true, 300, true, false},
};

struct Clock {
    const char* name;
    uint64_t frameNs;
};
const Clock kClocks[] = {{"at30Hz", kThirtiethNs}, {"atTheLongestFrame", kLongestNs}};

// A fall that left the world ended as a deadly fall: all her health for
// the drop, her death, and its end; nothing below the world's lowest floor
// (the pool's) held her more than two of her heights under it.
std::string JudgeTheWayOut(const std::string& log, const Watch& w) {
    const bool fell =
        log.find("damage 100.0") != std::string::npos && log.find("Player fall: drop") != std::string::npos;
    if (!fell) return "she left the world and her fall did not end as a deadly fall";
    if (log.find("-> 16 (PlayerStateDeath)") == std::string::npos) return "her deadly fall did not kill her";
    if (log.find("Player death finished") == std::string::npos) return "her death did not finish";
    if (w.lowest < kDemoPoolBottom - 2.0f * PlayerKitTuning{}.height)
        return "she fell on to " + std::to_string(w.lowest) + " before her fall ended";
    return "ok";
}

int PlayRun(const Run& run, const Clock& clock) {
    TempFolder folder;
    std::string error;
    if (!TEST_PutDemoArchive(folder.Path(), "PC-W", &error, false)) return 99;
    std::string script;
    if (run.kitScript) {
        script = ReadFile(folder / run.kitScript);
    } else if (!run.yard) {
        script = CornerScript();
    } else {
        script = OverTheWallScript(ReadFile(folder / "hang.input"));
    }
    if (script.empty()) return 96;
    DEMORUN_UseScript(folder, "bounds.input", script);
    if (chdir(folder.Path().c_str()) != 0) return 98;
    if (run.yard) DEMORUN_StartIn("demo_yard");
    // The test's own clock, not the scripts' fixed one.
    setenv("HALCYRA_WALL_CLOCK", "1", 1);
    s_watch = Watch{};
    s_watch.frameNs = clock.frameNs;
    s_watch.asked = float(clock.frameNs / 1000u) * 0.00003f;
    g_demoRunClockNs = 0;
    const int32_t frames = LastFrame(script) + run.after;
    const auto [result, log] = PLAYERTEST_RunGameThread(folder, frames, DEMORUN_FrameClock, AtCall);
    std::string verdict = "ok";
    if (s_watch.asAsked < s_watch.played * 9 / 10)
        verdict = "only " + std::to_string(s_watch.asAsked) + " of " + std::to_string(s_watch.played) +
                  " frames moved the game on by the clock's frame";
    else if (!s_watch.faults.empty())
        verdict = s_watch.faults.front();
    else if (s_watch.leftTheWorld)
        verdict = JudgeTheWayOut(log, s_watch);
    else if (run.leavesAt30Hz && clock.frameNs == kThirtiethNs)
        verdict = "she never went over the wall";
    else if (run.intoTheCornerAt30Hz && clock.frameNs == kThirtiethNs && s_watch.cornerGap > kCapsuleGive)
        verdict = "she never came into the corner (" + std::to_string(s_watch.cornerGap) + " short)";
    for (size_t i = 1; i < s_watch.faults.size(); ++i) fprintf(stderr, "also %s\n", s_watch.faults[i].c_str());
    fprintf(stderr, "bounds: %s\n", verdict.c_str());
    if (chdir("/") != 0) return 98;
    return result;
}

void PrintTo(const Run& run, std::ostream* out) {
    *out << run.name;
}
void PrintTo(const Clock& clock, std::ostream* out) {
    *out << clock.name;
}

class WorldBoundsDemoDeathTest : public testing::TestWithParam<std::tuple<Run, Clock>> {};

TEST_P(WorldBoundsDemoDeathTest, SheStaysInsideTheWallsAndOverTheFloor) {
    const auto& [run, clock] = GetParam();
    EXPECT_EXIT(exit(PlayRun(run, clock)), testing::ExitedWithCode(PC_EXIT_OK), "bounds: ok\n");
}

INSTANTIATE_TEST_SUITE_P(Scripts, WorldBoundsDemoDeathTest,
                         testing::Combine(testing::ValuesIn(kRuns), testing::ValuesIn(kClocks)),
                         [](const testing::TestParamInfo<std::tuple<Run, Clock>>& info) {
                             return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
                         });

}  // namespace
