#pragma once
#include <cstdint>
#include <vector>

#include "tools/units/object_writer.h"
#include "tools/units/unit_writer.h"

// The hall's physical objects, which its level code
// (tools/eventcode/modules/demo_hall_objects.c) drives by their intro ids: a
// lever (40) that opens a door (41), a brazier (42) lit from the start, a
// woodpile (43) it sets alight, a barrel (44) that breaks under hits and a
// gem (45) the heroine picks up; a turret (60), a crate that breaks in
// stages (61), a medkit (62) and a rock (63) hung on the lamp and thrown.
constexpr int32_t kDemoLeverIntro = 40;
constexpr int32_t kDemoDoorIntro = 41;
constexpr int32_t kDemoBrazierIntro = 42;
constexpr int32_t kDemoWoodpileIntro = 43;
constexpr int32_t kDemoBarrelIntro = 44;
constexpr int32_t kDemoGemIntro = 45;
constexpr int32_t kDemoTurretIntro = 60;
constexpr int32_t kDemoStagedCrateIntro = 61;
constexpr int32_t kDemoMedkitIntro = 62;
constexpr int32_t kDemoRockIntro = 63;

std::vector<ObjectDesc> DEMO_HallObjects();
// Their intros in the hall (positions in the hall's frame).
std::vector<UnitIntroDesc> DEMO_HallObjectIntros();
// The data block of the object's intro (its kind word first), or none.
std::vector<uint8_t> DEMO_HallObjectIntroData(int32_t introId);
// The objects' ids, for the hall's row of needed objects.
std::vector<uint16_t> DEMO_HallObjectIds();

// The hall's contraptions: a gate (family 2, intro 70) that the level code
// opens when it turns the lever on and that closes by itself 90 frames
// later after its warning, and a rope (family 31, intro 71) hung from 390
// down to a placement at 90 (intro 72, one of the given point objects).
constexpr int32_t kDemoGateIntro = 70;
constexpr int32_t kDemoRopeIntro = 71;
constexpr int32_t kDemoRopeEndIntro = 72;
std::vector<ObjectDesc> DEMO_HallContraptions();
std::vector<uint16_t> DEMO_HallContraptionIds();
// Places them in the hall with the rope's placement record.
void DEMO_AddHallContraptionIntros(UnitDesc* hall, int16_t pointObject);
