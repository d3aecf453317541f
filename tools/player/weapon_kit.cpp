#include "tools/player/weapon_kit.h"

#include <cstdio>
#include <cstring>

#include "tools/input/input_script_writer.h"
#include "anim/anim_format.h"
#include "objects/weapons/weapon.h"
#include "player/equipment/equipment_data.h"
#include "tools/anim/anim_writer.h"
#include "tools/player/equipment_kit.h"
#include "tools/player/player_kit.h"
#include "tools/units/model_kit.h"
#include "tools/units/section_builder.h"
#include "world/units/object_format.h"

namespace {

// Her right arm's swing about x, radians, from `from` to `to` over the
// frames (a straight line; `to` held when the frames run longer).
AnimBlockDesc ArmSwing(int32_t segments, uint16_t frames, float from, float to) {
    AnimBlockDesc d;
    d.frameCount = frames;
    d.ticksPerFrame = 100;
    d.segments.resize(size_t(segments));
    std::vector<float> x;
    for (uint16_t f = 0; f < frames; ++f)
        x.push_back(frames > 1 ? from + (to - from) * float(f) / float(frames - 1) : to);
    if (PLAYERKIT_RIGHT_UPPER_ARM < segments)
        d.segments[PLAYERKIT_RIGHT_UPPER_ARM].channels[ANIMCH_ROT_X] = AnimChannelDesc{x, {}};
    return d;
}

// The gun's own pose: one segment, one frame.
AnimBlockDesc StillPose() {
    AnimBlockDesc d;
    d.frameCount = 1;
    d.ticksPerFrame = 100;
    d.segments.resize(1);
    return d;
}

AnimEntry Row(int16_t anim, uint8_t mode, uint8_t blendFrames) {
    AnimEntryDesc e;
    e.anims = {anim};
    e.playMode = mode;
    e.blendFrames = blendFrames;
    return ANIMKIT_Entry(e);
}

// The arm held out before her (raised a little short of level).
constexpr float kArmRaised = -1.4f;

ObjectDesc Handgun(const char* name, int16_t id, int8_t slot, int16_t firstAnimId, int32_t segments) {
    EquipmentData data = PLAYERKIT_EmptyEquipment();
    data.slot = slot;
    data.drawAnim = WEAPONKIT_ROW_DRAW;
    data.readyAnim = WEAPONKIT_ROW_READY;
    data.fireAnim = WEAPONKIT_ROW_FIRE;
    data.reloadAnim = WEAPONKIT_ROW_RELOAD;
    data.putAwayAnim = WEAPONKIT_ROW_PUT_AWAY;
    data.handSegment = PLAYERKIT_RIGHT_HAND;
    data.holsterSegment = PLAYERKIT_HIPS;
    data.ammoType = kWeaponKitAmmoType;
    data.clipSize = kWeaponKitClip;
    data.effectiveRange = 2000.0f;
    data.markerRange = 2000.0f;
    // The first fire phase lasts four frames; the others pass at once, and
    // the cycle ends with the fire animation.
    data.phaseTimes[0] = 4.0f;
    data.counterKind = 0;
    // Each bullet deals 25 of damage kind 0 in every stance but the low one.
    data.normalShotTimes[0] = data.farShotTimes[0] = data.specialShotTimes[0] = kWeaponKitDamage;
    ObjectDesc gun = PLAYERKIT_WeaponObject(name, id, data, kWeaponKitRange);
    const float centre[3] = {0, 0, 0}, half[3] = {4, 12, 6};
    MODELKIT_AddBox(&gun.drawing, 0, centre, half, 0, 0x80303030);
    const AnimBlockDesc blocks[] = {
        StillPose(),
        ArmSwing(segments, 10, 0.0f, kArmRaised),                   // draw
        ArmSwing(segments, 2, kArmRaised, kArmRaised),              // ready, held
        ArmSwing(segments, 8, kArmRaised - 0.3f, kArmRaised),       // fire: the kick and back
        ArmSwing(segments, 20, kArmRaised + 0.8f, kArmRaised),      // reload: down to the belt and up
        ArmSwing(segments, 10, kArmRaised, 0.0f)};                  // put away
    const uint8_t modes[] = {ANIM_PLAY_LOOP, ANIM_PLAY_ONCE, ANIM_PLAY_LOOP,
                             ANIM_PLAY_ONCE, ANIM_PLAY_ONCE, ANIM_PLAY_ONCE};
    for (size_t n = 0; n < std::size(blocks); ++n) {
        std::string error;
        gun.animations.push_back({int16_t(firstAnimId + int16_t(n)), ANIMKIT_BuildBlock(blocks[n], &error)});
        gun.animEntries.push_back(Row(int16_t(n), modes[n], n == 0 ? 0 : 3));
    }
    // The shot leaves on the fire animation's second frame: a player event
    // (class 2) whose payload is the event id and its parameter.
    AnimEventDesc shot;
    shot.kind = 2;
    shot.frame = 1;
    shot.payload = {uint32_t(kWeaponKitShotEvent)};
    gun.eventLists.resize(std::size(blocks));
    gun.eventLists[WEAPONKIT_ROW_FIRE] = ANIMKIT_BuildEvents({shot});
    return gun;
}

ObjectDesc Item(const char* name, int16_t id, int8_t slot, int16_t maxCount) {
    EquipmentData data = PLAYERKIT_EmptyEquipment();
    data.slot = slot;
    data.maxCount = maxCount;
    data.countPerPickup = 1;
    return PLAYERKIT_EquipmentObject(name, id, data);
}

}  // namespace

std::vector<ObjectDesc> PLAYERKIT_StartingEquipment(int16_t firstId, int16_t firstAnimId, int32_t playerSegments) {
    return {Handgun("handgun_rbweapon", firstId, 0, firstAnimId, playerSegments), Item("grapple_hook", int16_t(firstId + 1), 4, 1),
            Item("g_healthpack", int16_t(firstId + 2), 5, 5)};
}

ObjectDesc PLAYERKIT_ProjectileHandgun(const char* name, int16_t id, int8_t slot, int16_t firstAnimId,
                                       int32_t playerSegments, uint16_t projectileObject, int16_t speed) {
    ObjectDesc gun = Handgun(name, id, slot, firstAnimId, playerSegments);
    // It lies in the world to be picked up (ability bit 0 of its
    // interaction flags), and its shots launch the projectile at its speed.
    const auto block = gun.dataBlock;
    gun.dataBlock = [block, projectileObject, speed](SectionBuilder& b) {
        const uint32_t at = block(b);
        WeaponData weapon;
        memcpy(static_cast<void*>(&weapon), b.At(at), sizeof weapon);
        weapon.header.interactionFlags |= kWeaponKitPickupAbility;
        weapon.firingKind = 2;
        weapon.projectileObject = projectileObject;
        weapon.projectileSpeed = speed;
        memcpy(b.At(at), &weapon, sizeof weapon);
        return at;
    };
    return gun;
}

ObjectDesc PLAYERKIT_TargetPost(int16_t id) {
    ObjectDesc post;
    post.name = "post";
    post.id = id;
    // A physical object (which answers that it may be aimed at) offered to
    // her aim targets (category 0), as the crate is: a heavy body standing
    // on the floor.
    post.flags = kObjectPhysical | kObjectBodyMeetsTerrain;
    post.flags2 = 1u << 24;
    post.collision = {{0, 1, 0, 0}};
    KitBox box;
    box.sides[0] = box.sides[1] = 30.0f;
    box.sides[2] = 200.0f;
    box.centre[2] = 100.0f;
    box.mass = 200;
    post.boxes = {box};
    const float centre[3] = {0, 0, 100}, half[3] = {15, 15, 100};
    MODELKIT_AddBox(&post.drawing, 0, centre, half, 0, 0x80C04020);
    return post;
}

namespace {

// Frames of 1/30 s from the script's first frame.
constexpr int32_t kAimDown = 0;
constexpr int32_t kShots[] = {40, 70, 100};  // the clip; the reload follows the last
constexpr int32_t kShotAfterReload = 160;
constexpr int32_t kAimUp = 200;
constexpr int32_t kTapFrames = 3;

}  // namespace

int32_t PLAYERKIT_WeaponScriptEnd(int32_t first) {
    return first + kAimUp + 1;
}

std::string PLAYERKIT_WeaponScript(int32_t first) {
    std::string s = "# She holds the aim key (X), which draws her handgun; each tap of F fires a shot: three\n";
    s += "# empty the clip, she reloads, fires once more, and lets the aim key go to put it away.\n";
    auto at = [&](int32_t frame, const char* what) { s += std::to_string(first + frame) + " " + what + "\n"; };
    at(kAimDown, "key-down X");
    for (int32_t shot : kShots) {
        at(shot, "key-down F");
        at(shot + kTapFrames, "key-up F");
    }
    at(kShotAfterReload, "key-down F");
    at(kShotAfterReload + kTapFrames, "key-up F");
    at(kAimUp, "key-up X");
    return s;
}

bool PLAYERKIT_WriteWeaponScript(const std::string& folder, int32_t firstFrame, std::string* error) {
    return INPUTKIT_WriteScript(folder, "weapon.input", PLAYERKIT_WeaponScript(firstFrame), error);
}
