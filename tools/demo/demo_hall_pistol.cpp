#include "tools/demo/demo_hall_pistol.h"

#include <algorithm>
#include <cstring>
#include <cstdio>

#include "tools/input/input_script_writer.h"
#include "tools/demo/demo_yard_objects.h"
#include "tools/objects/physob_kit.h"
#include "tools/player/weapon_kit.h"
#include "tools/units/model_kit.h"
#include "tools/units/section_builder.h"
#include "world/units/object_format.h"

namespace {

// The bolt leaves at 40 a frame, as the yard's crossbow shoots it.
constexpr int16_t kBoltSpeed = 40;
// Where it lies (the hall's frame): within her pickup reach where her
// step toward guard_01 ends.
constexpr float kPistolAt[3] = {690.0f, -200.0f, 0.0f};

// Frames of 1/30 s from the script's first frame.
constexpr int32_t kWalkEnd = 12;
constexpr int32_t kPickUp = 40;
constexpr int32_t kAimDown = 80;
constexpr int32_t kShot = 140;
constexpr int32_t kAimUp = 220;
constexpr int32_t kTapFrames = 3;

}  // namespace

ObjectDesc DEMO_HallPistol(int16_t firstAnimId, int32_t playerSegments) {
    return PLAYERKIT_ProjectileHandgun(kDemoHallPistolName, kDemoHallPistolObject, 1, firstAnimId, playerSegments,
                                       uint16_t(kDemoHallBoltObject), kBoltSpeed);
}

// The pistol's bolt flies as a body: a guard's hit volume is a box, which a
// hand-moved projectile never learns of (only sphere meets sphere), while a
// body's contacts with it and with the floor reach the projectile. Struck,
// it stops where it struck and goes a rest of 60 frames later.
ObjectDesc DEMO_HallBolt() {
    ObjectDesc bolt;
    bolt.name = kDemoHallBoltName;
    bolt.id = kDemoHallBoltObject;
    bolt.flags = kObjectPhysical | kObjectBodyMeetsTerrain;
    bolt.flags2 = kObjectMayBuildBody;
    const float centre[3] = {0.0f, 0.0f, 4.0f}, half[3] = {2.0f, 12.0f, 2.0f};
    MODELKIT_AddBox(&bolt.drawing, 0, centre, half, 0, 0x80C0C0C0);
    bolt.collision = {{1, 0, 0, 0}};
    KitSphere tip;
    tip.radius = 4;
    tip.mass = 1;
    tip.centre[2] = 4;
    bolt.spheres = {tip};
    std::vector<uint8_t> block = DEMO_ProjectileBlock();
    block[12] = 2;  // an instance struck: stop
    block[13] = 2;  // the world: likewise
    const int16_t rest = 60;
    memcpy(&block[22], &rest, sizeof rest);
    bolt.dataBlock = [block](SectionBuilder& b) { return PHYSOBKIT_PutDataBlockWithBodies(b, block, {{124, KitBody{}}}); };
    return bolt;
}

void DEMO_AddHallPistol(UnitDesc* hall, std::vector<uint16_t>* hallRow) {
    for (const int16_t id : {kDemoHallPistolObject, kDemoHallBoltObject}) {
        if (std::find(hall->objectIds.begin(), hall->objectIds.end(), uint16_t(id)) == hall->objectIds.end())
            hall->objectIds.push_back(uint16_t(id));
        if (std::find(hallRow->begin(), hallRow->end(), uint16_t(id)) == hallRow->end())
            hallRow->push_back(uint16_t(id));
    }
    hall->intros.push_back({kDemoHallPistolObject, kDemoHallPistolIntro, {kPistolAt[0], kPistolAt[1], kPistolAt[2]}, 0});
    hall->introData.resize(hall->intros.size());
    hall->introDataLinks.resize(hall->intros.size());
}

void DEMO_SetHeroinePickupReach(PlayerKitTuning* tuning) {
    tuning->pickupReach[0] = 80;
    tuning->pickupReach[1] = -100;
    tuning->pickupReach[2] = 100;
}

int32_t DEMO_ProjectileScriptEnd(int32_t first) {
    return first + kAimUp + 1;
}

std::string DEMO_ProjectileScript(int32_t first) {
    std::string s = "# She steps toward guard_01 (Right with Down) to the pistol on the floor, picks it up with the\n";
    s += "# action key (E), holds the aim key (X), which draws it, fires one bolt (F) and lets the aim key go.\n";
    auto at = [&](int32_t frame, const char* what) { s += std::to_string(first + frame) + " " + what + "\n"; };
    at(0, "key-down Right");
    at(0, "key-down Down");
    at(kWalkEnd, "key-up Right");
    at(kWalkEnd, "key-up Down");
    at(kPickUp, "key-down E");
    at(kPickUp + kTapFrames, "key-up E");
    at(kAimDown, "key-down X");
    at(kShot, "key-down F");
    at(kShot + kTapFrames, "key-up F");
    at(kAimUp, "key-up X");
    return s;
}

bool DEMO_WriteProjectileScript(const std::string& folder, int32_t firstFrame, std::string* error) {
    return INPUTKIT_WriteScript(folder, "projectile.input", DEMO_ProjectileScript(firstFrame), error);
}
