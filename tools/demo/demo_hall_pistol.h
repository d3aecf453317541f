#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tools/player/player_kit.h"
#include "tools/units/object_writer.h"
#include "tools/units/unit_writer.h"

// A pistol lying on the hall's floor a few steps from the heroine's start
// (intro 66): the hand-held weapon of her slot 1, named as the equipment
// table names that slot, whose shots launch the yard's bolts. The script
// `projectile.input` walks her to it, picks it up with the action key,
// draws it and fires a bolt at her target (guard_01).
constexpr int32_t kDemoHallPistolIntro = 66;
constexpr int16_t kDemoHallPistolObject = 116;
constexpr const char* kDemoHallPistolName = "magnum_rbweapon";
// The bolt it launches, its own (the yard's crossbow keeps the yard's).
constexpr int16_t kDemoHallBoltObject = 117;
constexpr const char* kDemoHallBoltName = "pistolbolt";

// The pistol, with her arm's animations from `firstAnimId` for a player of
// `playerSegments` segments.
ObjectDesc DEMO_HallPistol(int16_t firstAnimId, int32_t playerSegments);
ObjectDesc DEMO_HallBolt();
// Places it in the hall and adds the objects it needs (itself and the bolt)
// to the hall and to its row of needed objects.
void DEMO_AddHallPistol(UnitDesc* hall, std::vector<uint16_t>* hallRow);
// Her senses offer pickups within reach of her feet.
void DEMO_SetHeroinePickupReach(PlayerKitTuning* tuning);

// The script from `firstFrame` (frames of 1/30 s) and the frame after its
// last key; written as `projectile.input` into a folder.
std::string DEMO_ProjectileScript(int32_t firstFrame);
int32_t DEMO_ProjectileScriptEnd(int32_t firstFrame);
bool DEMO_WriteProjectileScript(const std::string& folder, int32_t firstFrame, std::string* error);
