#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tools/units/object_writer.h"

// The demo heroine's starting equipment and something to shoot at: the
// handgun of slot 0 (a hand-held weapon firing bullets) with its upper-body animations (draw, ready, fire,
// reload, put away; the fire animation's event fires the shot), the grab
// tool of slot 4 and the health packs of slot 5, each named as the
// equipment table names them; a post she may aim at; and the script that
// draws, aims, fires the clip empty, reloads, fires again and holsters.

// The handgun's animation rows (its own list; row 0 is the gun's own pose).
enum WeaponKitRow : int8_t {
    WEAPONKIT_ROW_HELD = 0,
    WEAPONKIT_ROW_DRAW = 1,
    WEAPONKIT_ROW_READY = 2,
    WEAPONKIT_ROW_FIRE = 3,
    WEAPONKIT_ROW_RELOAD = 4,
    WEAPONKIT_ROW_PUT_AWAY = 5,
};
// The handgun's clip and ammunition type (the reserve of type 0 starts at
// the player kit's 20).
constexpr uint8_t kWeaponKitClip = 3;
constexpr int8_t kWeaponKitAmmoType = 0;
// What each of its bullets deals, and how far it reaches.
constexpr float kWeaponKitDamage = 25.0f;
constexpr float kWeaponKitRange = 2000.0f;
// The player's event id that fires a shot, carried by the fire animation.
constexpr uint16_t kWeaponKitShotEvent = 37;

// The starting inventory's objects, ids from firstId on (handgun, grab
// tool, health packs), their animations from firstAnimId on, for a player
// model of `playerSegments` segments.
std::vector<ObjectDesc> PLAYERKIT_StartingEquipment(int16_t firstId, int16_t firstAnimId, int32_t playerSegments);
// A hand-held weapon that lies in the world for her to pick up: the
// handgun's animations and clip under another name and slot, whose shots
// launch `projectileObject` (a projectile) at `speed` a frame.
ObjectDesc PLAYERKIT_ProjectileHandgun(const char* name, int16_t id, int8_t slot, int16_t firstAnimId,
                                       int32_t playerSegments, uint16_t projectileObject, int16_t speed);
// What it offers her senses: a pickup.
constexpr uint16_t kWeaponKitPickupAbility = 0x1;
// A post 200 high offered to her aim targets (category 0), named "post".
ObjectDesc PLAYERKIT_TargetPost(int16_t id);

// The weapon script from `firstFrame`: the aim key (X) held draws the gun;
// fire (F) is tapped once per shot; the fourth tap finds the clip empty
// after the reload has begun; one more shot after the reload; the aim key
// let go puts it away.
std::string PLAYERKIT_WeaponScript(int32_t firstFrame);
// The frame after the script's last key is let go.
int32_t PLAYERKIT_WeaponScriptEnd(int32_t firstFrame);
// Written as `weapon.input` into a folder.
bool PLAYERKIT_WriteWeaponScript(const std::string& folder, int32_t firstFrame, std::string* error);
