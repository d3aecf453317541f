#pragma once
#include <cstdint>
#include <vector>

#include "tools/units/object_writer.h"
#include "tools/units/unit_writer.h"

// The yard's weapons and their mark, which its level code
// (tools/eventcode/modules/demo_yard.c) fires by their intro ids: a crossbow
// (80) shooting bolts, a pistol (81) of six rounds, a mortar (82) lobbing
// bombs, and a dummy (83) with a body that takes the shots.
constexpr int32_t kDemoCrossbowIntro = 80;
constexpr int32_t kDemoPistolIntro = 81;
constexpr int32_t kDemoMortarIntro = 82;
constexpr int32_t kDemoDummyIntro = 83;
// The pistol's object, which guard_01 also carries in the hall.
constexpr int16_t kDemoPistolObject = 81;
// The bolt's object, which the hall's pistol launches too.
constexpr int16_t kDemoBoltObject = 84;

std::vector<ObjectDesc> DEMO_YardObjects();
// A projectile's data block (family 21): no animations, no ground probe, no
// timers; callers set the rest.
std::vector<uint8_t> DEMO_ProjectileBlock();
// Their intros in the yard (positions in the yard's frame).
std::vector<UnitIntroDesc> DEMO_YardObjectIntros();
// The ids of every object the yard needs for them, the projectiles among
// them.
std::vector<uint16_t> DEMO_YardObjectIds();

// The yard's contraptions: a drawbridge (family 34, intro 92), a deck
// hinged to the world that stands raised until the level code switches its
// motor on and lowers it to -90 degrees, and a wall of 12 bricks (family 30,
// intro 93) beside the mortar's target that its first hit blasts apart.
// Six floating boxes (family 32, intros 94 to 99) drop into the pool.
constexpr int32_t kDemoDrawbridgeIntro = 92;
constexpr int32_t kDemoWallIntro = 93;
constexpr int32_t kDemoFirstFloatBoxIntro = 94;
constexpr int32_t kDemoFloatBoxes = 6;
std::vector<ObjectDesc> DEMO_YardContraptions();
std::vector<uint16_t> DEMO_YardContraptionIds();
std::vector<UnitIntroDesc> DEMO_YardContraptionIntros();

// The crate she pushes (object 86, intro 100), south of where she stands
// in the yard, its handle toward her.
constexpr int32_t kDemoPushCrateIntro = 100;
constexpr int16_t kDemoPushCrateObject = 86;
ObjectDesc DEMO_YardPushCrate();
UnitIntroDesc DEMO_YardPushCrateIntro();
