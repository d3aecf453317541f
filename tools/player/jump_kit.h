#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "tools/player/blend_kit.h"

struct ObjectDesc;

// The heroine's jump for the data kit: her take-off, flight, reach and
// landing animations, and the records of her blend graph that play them: a
// fresh jump press standing or running takes off (the take-off's set), the
// landing plays in the landing's set and stands her again once it may end.

// Her jump animations, by place after her other rows.
enum JumpKitAnim : int16_t {
    JUMPKIT_ANIM_TAKEOFF = 0,  // once: she crouches and springs
    JUMPKIT_ANIM_JUMP = 1,     // loop: knees drawn up in the air
    JUMPKIT_ANIM_REACH = 2,    // loop: arms up toward a grab
    JUMPKIT_ANIM_LANDING = 3,  // once: she takes the landing in her knees
    JUMPKIT_ANIMS
};
// Frames of the two that end (frames of 1/30 s).
constexpr uint16_t kJumpKitTakeoffFrames = 6;
constexpr uint16_t kJumpKitLandingFrames = 8;

// Her pull down in the air (hundredths of a unit a frame squared).
constexpr int16_t kJumpKitAirDrag = 572;

// Her graph's records for the jump, after the walk's.
enum JumpKitBlendRecord : int16_t {
    JUMPKIT_BLEND_TAKEOFF = 4,
    JUMPKIT_BLEND_LANDING = 5,
    JUMPKIT_BLEND_RECORDS
};

// Appends her jump animations over `segments` segments (ids from
// firstAnimId on) and one row each, in JumpKitAnim order; returns the first
// row.
int16_t PLAYERKIT_AddJumpAnimations(ObjectDesc* object, int32_t segments, int16_t firstAnimId);
// Her walking graph (its rows from walkFirstRow on) with the jump's records
// (rows from jumpFirstRow on) and the ways into them.
KitBlendGraph PLAYERKIT_JumpBlendGraph(int16_t walkFirstRow, int16_t jumpFirstRow);
// Both on her object, whose walking animations (PLAYERKIT_AddNyraAnimations)
// start at walkFirstRow: the jump's animations, and her blend data with
// this graph after whatever its data block lays out; `more`, when given,
// adds further records to the graph before it is written.
void PLAYERKIT_AddJump(ObjectDesc* object, int16_t firstAnimId, int16_t walkFirstRow,
                       const std::function<void(KitBlendGraph*)>& more = {});

// The jump script from a first frame (frames of 1/30 s): she stands and
// taps the jump key (E), a standing jump (straight up); three seconds later
// she runs to her right (Right) and taps it again, a running jump, and
// lets Right go once she has landed. Written as `jump.input` into a folder.
std::string PLAYERKIT_JumpScript(int32_t firstFrame);
// The frames of the two presses, and the last release.
int32_t PLAYERKIT_JumpStandingPress(int32_t firstFrame);
int32_t PLAYERKIT_JumpRunningPress(int32_t firstFrame);
int32_t PLAYERKIT_JumpScriptEnd(int32_t firstFrame);
bool PLAYERKIT_WriteJumpScript(const std::string& folder, int32_t firstFrame, std::string* error);

// The ramp drop from a first frame: the standing jump's tap, then she runs
// to her right (Right) up the hall's ramp onto its platform, turns back left
// (Left) and taps the jump key on the platform, jumping off its edge down
// onto the ramp. Written as `ramp.input` into a folder.
std::string PLAYERKIT_RampScript(int32_t firstFrame);
// The frame of the press on the platform, and the last release.
int32_t PLAYERKIT_RampLeapPress(int32_t firstFrame);
int32_t PLAYERKIT_RampScriptEnd(int32_t firstFrame);
bool PLAYERKIT_WriteRampScript(const std::string& folder, int32_t firstFrame, std::string* error);
