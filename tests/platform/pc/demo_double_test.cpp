// The mirror double in the real program on the recording device, started
// in the yard, with a clock of whole 1/30 s frames: she draws her handgun
// and fires, and the double, born holding its own handgun, fires at her aim
// point reflected through the middle of the two.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

#include "anim/anim_component.h"
#include "anim/anim_layer.h"
#include "anim/anim_section.h"
#include "platform/pc/pc_main.h"
#include "player/doppelganger.h"
#include "world/instance/instance.h"
#include "world/instance/instance_messages.h"
#include "tests/platform/pc/demo_run.h"
#include "tests/tools/test_files.h"
#include "tools/demo/demo_data.h"
#include "tools/demo/demo_yard_double.h"
#include "tools/player/weapon_kit.h"

namespace {

constexpr int32_t kWeaponFirstFrame = kDemoWeaponScriptFrame;
// Where she and the double stand in the yard.
constexpr float kHer[2] = {400.0f, 0.0f};

// Her first shot's aim point and the double's first mirrored one, with
// whether the latter is the former reflected through the middle of the
// two (by hand: m + p - a on the ground, the height kept).
std::string MirrorLines(const std::string& log) {
    std::istringstream in(log);
    float a[3] = {}, m[3] = {};
    bool shot = false, mirrored = false;
    for (std::string line; std::getline(in, line);) {
        if (!shot && sscanf(line.c_str(), "Player shot: slot 0 hand 0 at (%f, %f, %f)", &a[0], &a[1], &a[2]) == 3)
            shot = true;
        else if (shot && !mirrored && sscanf(line.c_str(), "Mirror shot: aim (%f, %f, %f)", &m[0], &m[1], &m[2]) == 3)
            mirrored = true;
    }
    const UnitIntroDesc twin = DEMO_YardDoubleIntro();
    const float expected[3] = {twin.position.x + kHer[0] - a[0], twin.position.y + kHer[1] - a[1], a[2]};
    bool reflected = shot && mirrored;
    for (int i = 0; i < 3; ++i) reflected = reflected && std::fabs(m[i] - expected[i]) < 5.0f;
    char out[160];
    snprintf(out, sizeof out, "her shot %s, mirrored %s, reflected through the middle %s\n", shot ? "yes" : "no",
             mirrored ? "yes" : "no", reflected ? "yes" : "no");
    return out;
}

// Seen as each frame ends while the double stands in the yard: whether its
// first layer plays an animation (hers, copied) over every segment of its
// model, in every frame, and whether its gun ever stood at no number.
bool g_seen = false, g_posed = true, g_gunNaN = false;
void WatchDouble(const char* name) {
    if (strcmp(name, "GFX_EndFrame") != 0) return;
    g_demoRunClockNs += 33333333u;
    Instance* twin = g_doppelganger;
    if (!twin || !twin->anim || twin->anim->count == 0) return;
    const AnimSection& own = twin->anim->sections[0];
    if (!own.model) return;
    g_seen = true;
    g_posed = g_posed && own.layerCount > 0 && own.layers[0].anim && own.layers[0].firstSegment == 0 &&
              own.layers[0].segmentCount == own.model->segmentCount;
    if (Instance* gun = INSTANCE_RefGet(&g_doppelgangerRecord.weapon))
        g_gunNaN = g_gunNaN || !std::isfinite(gun->position.x + gun->position.y + gun->position.z);
}

[[noreturn]] void RunDouble() {
    TempFolder folder;
    DEMORUN_PrepareWindowed(folder);
    DEMORUN_StartIn("demo_yard");
    DEMORUN_UseScript(folder, "weapon.input", PLAYERKIT_WeaponScript(kWeaponFirstFrame));
    const auto [result, log] = DEMORUN_Play(std::to_string(kWeaponFirstFrame + 160), WatchDouble);
    fprintf(stderr, "%s", MirrorLines(log).c_str());
    fprintf(stderr, "the double plays her animation over its whole model: %s; its gun stands at a number: %s\n",
            g_seen && g_posed ? "yes" : "no", g_gunNaN ? "no" : "yes");
    exit(result);
}

// Her shot at whatever is before her is followed by the double's, aimed at
// the point opposite hers across the middle of the two. All along the double
// plays her animation over its whole model: a layer left posing no segment
// left its hand, and the gun in it, wherever the last pose built put them,
// at times at no number.
TEST(DemoDoubleDeathTest, TheDoubleMirrorsHerShot) {
    EXPECT_EXIT(RunDouble(), testing::ExitedWithCode(0),
                "her shot yes, mirrored yes, reflected through the middle yes\n"
                "the double plays her animation over its whole model: yes; its gun stands at a number: yes\n");
}

}  // namespace
