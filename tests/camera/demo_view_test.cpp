// What the follow camera shows of the heroine in the whole game on the demo
// data, on the recording device and a clock of whole thirtieths of a
// second, while the kit's scripts drive her through the hall and the yard:
// at chosen moments of standing, walking, jumping, hanging and swimming her
// drawn model lies inside the picture and fills a fair share of its height,
// and in no frame of the follow camera does the eye lie behind a surface of
// the units' collision meshes (inside a wall or the floor slab). The
// picture is measured with the frame's own view (the camera's
// world-to-screen matrix) and the port's projection; the surfaces are the
// meshes' triangles, crossed on the segment from her to the eye.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "camera/camera.h"
#include "core/math/matrix.h"
#include "core/math/projection.h"
#include "physics/collision_mesh.h"
#include "physics/game_world.h"
#include "physics/physics_world.h"
#include "player/player_machine.h"
#include "tests/platform/pc/demo_run.h"
#include "tools/demo/demo_data.h"
#include "tools/player/hang_kit.h"
#include "tools/player/jump_kit.h"
#include "tools/player/nyra_blend_kit.h"
#include "tools/player/pole_kit.h"
#include "tools/player/swim_kit.h"
#include "world/game_tracker.h"
#include "world/instance/instance.h"
#include "world/scene/scene_proxies.h"
#include "world/units/object_format.h"

namespace {

// The projection's near plane: nearer corners are cut off the picture.
constexpr float kNearPlane = 16.0f;
// A fair share of the picture's height: a figure 300 tall seen whole from
// the follow camera's usual distances takes well over half of it; a third
// rules out the far and the cut-off pictures.
constexpr float kFairShare = 0.33f;
// Frames of the follow camera before a moment counts: the hand-over from
// the opening's cinematic cameras has settled.
constexpr int32_t kSettled = 30;

struct Shot {
    // Her model's box in the picture, -1 to 1 across and down, and the
    // nearest depth of its corners.
    float left, right, top, bottom, nearest;
    bool eyeInside;
    Vector eye, middle;
};

// Her model's vertices placed by her segment matrices, as the skinned draw
// places them: the world box about them.
bool ModelBounds(const Instance* player, Vector* low, Vector* high) {
    const ObjectModel* model = player && player->object ? OBJECT_GetModel(player->object, player->drawModel) : nullptr;
    if (!model || !player->matrices || model->segmentCount <= 0 || !model->vertices) return false;
    GrowableArray<Matrix> bones;
    SCENE_ConvertBones(player->matrices, model->segments, model->segmentCount, model->segmentCount, &bones);
    bool any = false;
    for (int32_t s = 0; s < model->segmentCount; ++s) {
        const ModelSegment& segment = model->segments.Get()[s];
        for (int32_t v = std::max<int32_t>(segment.firstVertex, 0);
             segment.firstVertex >= 0 && v <= segment.lastVertex && v < model->vertexCount; ++v) {
            const ModelVertex& mv = model->vertices.Get()[v];
            Vector p;
            bones[uint32_t(s)].MulPoint(&p, Vector(float(mv.x), float(mv.y), float(mv.z), 1.0f));
            if (!any) *low = *high = p;
            low->x = std::min(low->x, p.x), low->y = std::min(low->y, p.y), low->z = std::min(low->z, p.z);
            high->x = std::max(high->x, p.x), high->y = std::max(high->y, p.y), high->z = std::max(high->z, p.z);
            any = true;
        }
    }
    return any;
}

// The segment against every colliding face of the physics world's meshes:
// the faces it passes from their front (corners counter-clockwise) to their
// back, less those it passes the other way. Above 0 its end lies behind a
// surface its start is in front of.
int32_t Depth(const Vector& from, const Vector& to) {
    const PhysicsWorld* world = g_gameWorld;
    if (!world) return 0;
    const double d[3] = {double(to.x) - from.x, double(to.y) - from.y, double(to.z) - from.z};
    int32_t depth = 0;
    for (int32_t l = 0; l < world->limits.meshLists; ++l) {
        for (int32_t m = 0; m < world->meshLists[l].count; ++m) {
            const CollisionMesh* mesh = world->meshLists[l].meshes[m];
            if (!mesh || !mesh->faces || !mesh->vertices) continue;
            for (uint32_t f = 0; f < mesh->faceCount; ++f) {
                const CollisionFace& face = mesh->faces.Get()[f];
                if (face.flags & kFaceNoCollide) continue;
                double c[3][3];
                for (int k = 0; k < 3; ++k) {
                    const Vector v = COLL_MeshVertex(*mesh, face.corners[k]);
                    c[k][0] = double(v.x) + mesh->origin.x;
                    c[k][1] = double(v.y) + mesh->origin.y;
                    c[k][2] = double(v.z) + mesh->origin.z;
                }
                const double e1[3] = {c[1][0] - c[0][0], c[1][1] - c[0][1], c[1][2] - c[0][2]};
                const double e2[3] = {c[2][0] - c[0][0], c[2][1] - c[0][1], c[2][2] - c[0][2]};
                const double n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                                     e1[0] * e2[1] - e1[1] * e2[0]};
                const double along = n[0] * d[0] + n[1] * d[1] + n[2] * d[2];
                if (along == 0.0) continue;
                const double w[3] = {from.x - c[0][0], from.y - c[0][1], from.z - c[0][2]};
                const double t = -(n[0] * w[0] + n[1] * w[1] + n[2] * w[2]) / along;
                if (t < 0.0 || t > 1.0) continue;
                // Where the segment meets the plane, in the face's corner
                // coordinates.
                const double p[3] = {w[0] + t * d[0], w[1] + t * d[1], w[2] + t * d[2]};
                const double d00 = e1[0] * e1[0] + e1[1] * e1[1] + e1[2] * e1[2];
                const double d01 = e1[0] * e2[0] + e1[1] * e2[1] + e1[2] * e2[2];
                const double d11 = e2[0] * e2[0] + e2[1] * e2[1] + e2[2] * e2[2];
                const double d20 = p[0] * e1[0] + p[1] * e1[1] + p[2] * e1[2];
                const double d21 = p[0] * e2[0] + p[1] * e2[1] + p[2] * e2[2];
                const double det = d00 * d11 - d01 * d01;
                if (det == 0.0) continue;
                const double b = (d11 * d20 - d01 * d21) / det, g = (d00 * d21 - d01 * d20) / det;
                if (b < 0.0 || g < 0.0 || b + g > 1.0) continue;
                depth += along < 0.0 ? 1 : -1;
            }
        }
    }
    return depth;
}

// The frame as drawn: the box corners through the camera's world-to-screen
// matrix, then the port's projection (x times d / 256, y times d / 224 over
// the depth, d the projection distance).
bool Measure(Shot* shot) {
    const Instance* player = g_gameTracker.playerInstance;
    Vector low, high;
    if (!ModelBounds(player, &low, &high)) return false;
    const float d = MATH_GetProjectionDistance();
    shot->left = shot->top = shot->nearest = 1e30f;
    shot->right = shot->bottom = -1e30f;
    for (int k = 0; k < 8; ++k) {
        const Vector corner((k & 1) ? high.x : low.x, (k & 2) ? high.y : low.y, (k & 4) ? high.z : low.z, 1.0f);
        Vector view;
        g_camera.worldToScreen.MulPoint(&view, corner);
        shot->nearest = std::min(shot->nearest, view.z);
        const float z = std::max(view.z, 1.0f);
        shot->left = std::min(shot->left, view.x * d / (256.0f * z));
        shot->right = std::max(shot->right, view.x * d / (256.0f * z));
        shot->top = std::min(shot->top, view.y * d / (224.0f * z));
        shot->bottom = std::max(shot->bottom, view.y * d / (224.0f * z));
    }
    shot->eye = g_camera.viewPoint;
    shot->middle = Vector((low.x + high.x) / 2.0f, (low.y + high.y) / 2.0f, (low.z + high.z) / 2.0f);
    shot->eyeInside = Depth(shot->middle, shot->eye) > 0;
    return true;
}

// The follow camera on her (before her level starts the camera follows
// nothing).
bool FollowsHer() {
    const Instance* player = g_gameTracker.playerInstance;
    return player && g_camera.target.Get() == player &&
           (g_camera.mode == CAMERA_MODE_FOLLOW || g_camera.mode == CAMERA_MODE_FOLLOW_RECENTRED);
}

// A moment of a run: the n-th settled follow-camera frame she spends in her
// base state (0: the run's last frame, which must find her in it).
struct Moment {
    const char* what;
    int32_t state;
    int32_t nth;
};

struct Watch {
    const Moment* moments = nullptr;
    size_t count = 0;
    int32_t frame = 0, follow = 0;
    bool updated = false;
    std::vector<int32_t> seen;  // a moment's frames in its state so far
    std::vector<bool> taken;
    std::vector<Shot> shots;
    Shot last{};
    int32_t lastState = -1;
    int32_t followFrames = 0, insideFrames = 0;
    std::string firstInside;
};
Watch s_watch;

void AtFrame(const char* name) {
    Watch& w = s_watch;
    // Only frames the camera was moved for are judged.
    if (strcmp(name, "CAMERA_Update") == 0) w.updated = true;
    if (strcmp(name, "GFX_EndFrame") != 0) return;
    g_demoRunClockNs += 33333333u;
    ++w.frame;
    w.follow = w.updated && FollowsHer() ? w.follow + 1 : 0;
    w.updated = false;
    Shot shot;
    if (w.follow == 0 || !Measure(&shot)) return;
    ++w.followFrames;
    if (shot.eyeInside && w.insideFrames++ == 0) {
        char line[160];
        snprintf(line, sizeof line, "frame %d: eye (%.0f, %.0f, %.0f) behind a surface seen from (%.0f, %.0f, %.0f)",
                 w.frame, shot.eye.x, shot.eye.y, shot.eye.z, shot.middle.x, shot.middle.y, shot.middle.z);
        w.firstInside = line;
    }
    const int32_t state = g_playerStateMachine ? g_playerStateMachine->BaseIndex() : -1;
    w.last = shot;
    w.lastState = state;
    if (w.follow < kSettled) return;
    for (size_t i = 0; i < w.count; ++i) {
        const Moment& m = w.moments[i];
        if (m.nth <= 0 || w.taken[i] || state != m.state || ++w.seen[i] < m.nth) continue;
        w.taken[i] = true;
        w.shots[i] = shot;
    }
}

std::string Describe(const Shot& s) {
    char line[160];
    snprintf(line, sizeof line, "across %.2f..%.2f, down %.2f..%.2f, nearest %.0f", double(s.left), double(s.right),
             double(s.top), double(s.bottom), double(s.nearest));
    return line;
}

std::string Judge(const Moment& m, bool taken, const Shot& s) {
    if (!taken) return std::string(m.what) + ": not reached";
    const bool inside =
        s.nearest > kNearPlane && s.left >= -1.0f && s.right <= 1.0f && s.top >= -1.0f && s.bottom <= 1.0f;
    if (!inside) return std::string(m.what) + ": not inside the picture (" + Describe(s) + ")";
    if ((s.bottom - s.top) / 2.0f < kFairShare) return std::string(m.what) + ": too small (" + Describe(s) + ")";
    return "";
}

// One run: the unit it starts in (null: the hall), its script and frames;
// prints a line per fault and "view: ok" when there is none.
[[noreturn]] void RunView(const char* unit, const char* name, const std::string& script, int32_t frames,
                          const Moment* moments, size_t count) {
    TempFolder folder;
    DEMORUN_PrepareWindowed(folder);
    if (unit) DEMORUN_StartIn(unit);
    DEMORUN_UseScript(folder, name, script);
    s_watch = Watch{};
    s_watch.moments = moments;
    s_watch.count = count;
    s_watch.seen.assign(count, 0);
    s_watch.taken.assign(count, false);
    s_watch.shots.assign(count, Shot{});
    const auto [result, log] = DEMORUN_Play(std::to_string(frames), AtFrame);
    const Watch& w = s_watch;
    std::vector<std::string> faults;
    for (size_t i = 0; i < count; ++i) {
        const Moment& m = moments[i];
        const bool last = m.nth <= 0;
        const std::string fault =
            Judge(m, last ? w.lastState == m.state : bool(w.taken[i]), last ? w.last : w.shots[i]);
        if (!fault.empty()) faults.push_back(fault);
    }
    if (w.followFrames < 100) faults.push_back("only " + std::to_string(w.followFrames) + " follow-camera frames");
    if (w.insideFrames > 0)
        faults.push_back(std::to_string(w.insideFrames) + " frames with the eye inside; the first at " + w.firstInside);
    for (const std::string& fault : faults) fprintf(stderr, "view: %s\n", fault.c_str());
    if (faults.empty()) fprintf(stderr, "view: ok\n");
    exit(result);
}

// The hall: after the opening's cameras she walks down the ramp and across
// the floor toward the west wall, and stands there.
const Moment kHeroine[] = {{"walking", 35, 90}, {"standing", 33, 0}};
// The hall's pole: her leap onto it, hanging and swinging on it, the
// release jump and standing after it.
const Moment kPole[] = {{"leaping", 1, 6}, {"on the pole", 55, 25}, {"standing", 33, 0}};
// The yard's block: she hangs from its ledge, shimmies and climbs onto it.
const Moment kHang[] = {{"hanging", 54, 150}, {"standing on the block", 33, 0}};
// The yard's pool: she floats at its surface, climbs out over its rim and
// stands beside it.
const Moment kSwim[] = {{"at the surface", 17, 40}, {"standing by the pool", 33, 0}};

TEST(DemoViewDeathTest, WalkingAndStandingInTheHall) {
    EXPECT_EXIT(RunView(nullptr, "heroine.input", PLAYERKIT_HeroineScript(kDemoHeroineScriptFrame),
                        PLAYERKIT_HeroineScriptEnd(kDemoHeroineScriptFrame) + 60, kHeroine, std::size(kHeroine)),
                testing::ExitedWithCode(0), "view: ok\n");
}

TEST(DemoViewDeathTest, LeapingOntoThePoleAndOffIt) {
    EXPECT_EXIT(RunView(nullptr, "pole.input", PLAYERKIT_PoleScript(kDemoJumpScriptFrame),
                        PLAYERKIT_PoleScriptEnd(kDemoJumpScriptFrame) + 60, kPole, std::size(kPole)),
                testing::ExitedWithCode(0), "view: ok\n");
}

TEST(DemoViewDeathTest, HangingFromTheBlocksLedgeAndClimbingOntoIt) {
    EXPECT_EXIT(RunView("demo_yard", "hang.input", PLAYERKIT_HangScript(kDemoSwimScriptFrame),
                        PLAYERKIT_HangClimbPress(kDemoSwimScriptFrame) + 90, kHang, std::size(kHang)),
                testing::ExitedWithCode(0), "view: ok\n");
}

TEST(DemoViewDeathTest, SwimmingAndLeavingThePool) {
    EXPECT_EXIT(RunView("demo_yard", "swim.input", PLAYERKIT_SwimScript(kDemoSwimScriptFrame),
                        PLAYERKIT_SwimScriptEnd(kDemoSwimScriptFrame) + 90, kSwim, std::size(kSwim)),
                testing::ExitedWithCode(0), "view: ok\n");
}

// Her running jump ends by the hall's north wall, in its corner with the
// platform, 150 from the wall: the eye stays out of the walls, and in the
// jump's fall, on landing and standing there after it she is seen whole.
// The script starts once the hall's opening camera path has handed the
// view back to the follow camera, so the follow camera sees both jumps.
const Moment kCorner[] = {{"falling into the corner", 1, 12},
                          {"landing in the corner", 5, 6},
                          {"standing in the corner", 33, 0}};

TEST(DemoViewDeathTest, ARunningJumpIntoTheHallsCornerShowsHerWholeAndKeepsTheEyeOutOfTheWalls) {
    constexpr int32_t kAfterTheOpening = 420;
    EXPECT_EXIT(RunView(nullptr, "jump.input", PLAYERKIT_JumpScript(kAfterTheOpening),
                        PLAYERKIT_JumpScriptEnd(kAfterTheOpening) + 60, kCorner, std::size(kCorner)),
                testing::ExitedWithCode(0), "view: ok\n");
}

}  // namespace
