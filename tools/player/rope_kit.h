#pragma once
#include <cstdint>
#include <string>

#include "tools/player/player_kit.h"
#include "tools/units/general_bank.h"

struct ObjectDesc;
struct AnimBlockDesc;

// A hanging pose over `frames` frames: her arms raised by `arms` radians,
// her thighs drawn up by `knees` (her shins back by as much), each from its
// first to its second value; `sway` swings her legs once round the loop;
// `reach` moves her arms alternately that much round the loop (hand over
// hand).
struct PlayerKitHangingPose {
    float arms[2];
    float knees[2];
    float sway = 0.0f;
    float reach = 0.0f;
};
AnimBlockDesc PLAYERKIT_HangingPose(int32_t segments, uint16_t frames, const PlayerKitHangingPose& pose);

// The heroine on a hanging rope for the data kit: her catch, swing, push,
// push-return and climbing animations under the rope's animation indices
// of her costume table, how her jump reaches a rope and where her hands
// take it, the rope kind's margins in the general data, and a script that
// jumps her onto the hall's rope, swings her, climbs and jumps her off.

// Her rope animations, by place after her other rows.
enum RopeKitAnim : int16_t {
    ROPEKIT_ANIM_CATCH = 0,        // once: her hands close on the rope, her legs swing in
    ROPEKIT_ANIM_SWING = 1,        // loop: hanging, legs together
    ROPEKIT_ANIM_PUSH = 2,         // once: she drives her legs forward
    ROPEKIT_ANIM_PUSH_RETURN = 3,  // once: and draws them back
    ROPEKIT_ANIM_CLIMB_UP = 4,     // loop: hand over hand
    ROPEKIT_ANIM_CLIMB_DOWN = 5,   // loop: sliding her grip down
    ROPEKIT_ANIMS
};
constexpr uint16_t kRopeKitCatchFrames = 10;

// The indices of her costume table the rope states play.
constexpr int32_t kRopeKitAnimCatch = 241;
constexpr int32_t kRopeKitAnimSwing[2] = {230, 231};  // by the side she swings on
constexpr int32_t kRopeKitAnimClimb[2] = {232, 233};  // up, down
constexpr int32_t kRopeKitAnimTurn[2] = {234, 235};
constexpr int32_t kRopeKitAnimPush[2] = {236, 238};  // by the animation style
constexpr int32_t kRopeKitAnimPushReturn = 237;

// How her jump reaches a rope: a flight passing within the rope kind's
// "around" margin of it (a fixed tolerance) while her feet are within its
// height margins of the rope's lower end, the flight's top no more than the
// apex margin under the grab. Her feet are launched this far under the
// point of the rope the flight passes.
constexpr float kRopeKitApexMargin = 300.0f;
constexpr int16_t kRopeKitHandDown = 20;
PlayerKitMarkupReach PLAYERKIT_RopeReach();
// Such a reach for markup of any kind: the flight passing within the kind's
// "around" margin (a fixed tolerance), its top no more than apexMargin
// under the grab.
PlayerKitMarkupReach PLAYERKIT_FlightReach(uint32_t kind, float apexMargin);
// Her stick on a rope is her own, not the camera's: forward (Up) along her
// facing pushes the swing on, back (Down) pushes against it, the sides turn
// her.
PlayerStickPreset PLAYERKIT_RopeStickPreset();
GeneralMarkupMarginsDesc PLAYERKIT_RopeMargins();

// Appends her rope animations over `segments` segments (ids from
// firstAnimId on) and one row each, in RopeKitAnim order; returns the first
// row.
int16_t PLAYERKIT_AddRopeAnimations(ObjectDesc* object, int32_t segments, int16_t firstAnimId);
// Both on her object: the animations, and after whatever its data block
// lays out (her costume table among it) the rope indices of costume 0 and
// where her hands take the rope.
void PLAYERKIT_AddRope(ObjectDesc* object, int16_t firstAnimId);

// The rope script from a first frame (frames of 1/30 s), from her start in
// the hall: she runs away from the rope (Right), turns and runs back at it
// (Left) and jumps (E); on the rope the stick along her facing pushes her
// swing wider twice (Left), Z held with Up climbs her, and E jumps her off.
// Written as `rope.input` into a folder.
std::string PLAYERKIT_RopeScript(int32_t firstFrame);
int32_t PLAYERKIT_RopeJumpPress(int32_t firstFrame);
int32_t PLAYERKIT_RopeScriptEnd(int32_t firstFrame);
bool PLAYERKIT_WriteRopeScript(const std::string& folder, int32_t firstFrame, std::string* error);
