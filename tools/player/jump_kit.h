#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "tools/player/blend_kit.h"
#include "tools/player/player_kit.h"
#include "tools/units/general_bank.h"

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

// Her hands over her feet as she reaches up in the air: the jump's search
// follows her hands, from this high over where she takes off.
constexpr float kJumpKitHandReach = 200.0f;

// Her reach of ledges for the jump's search: the ledge kind's record (kind
// 0x40000000, which takes her default slot). The flight of her hands must
// pass within the level's tolerance of an edge, its apex at most 40 under
// it, and cross the edge's face from 100 under the edge to 150 over it.
PlayerKitMarkupReach PLAYERKIT_LedgeJumpReach();
// The ledge kind's margins in the general data: a flight from 200 under an
// edge to 201 over it meets it, within a tolerance of 60. The broad phase
// grows the links' boxes by them too, so that the search's chord, which
// runs below the flight, still meets the box of a ledge high over her.
GeneralMarkupMarginsDesc PLAYERKIT_LedgeJumpMargins();
// The heroine's jump tuning: the ledge reach, and falls that hurt from 200
// (half her health at 400, all of it past 700).
void PLAYERKIT_SetJumpTuning(PlayerKitTuning* heroine);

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
// adds other kits' records to the graph before it is written.
void PLAYERKIT_AddJump(ObjectDesc* object, int16_t firstAnimId, int16_t walkFirstRow,
                       KitBlendExtension more = nullptr);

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

// The ledge jump from a first frame, from her start in the yard: she runs
// round the pool's north side (Left, then Up) and south down the yard's
// east side (Right) toward the block's north face, turns a little west
// (Down with Right) and jumps (E) on the way: her take-off finds the
// block's ledge and she flies to it. Written as `ledge.input` into a
// folder.
std::string PLAYERKIT_LedgeScript(int32_t firstFrame);
// The frame of the jump press, and the last release.
int32_t PLAYERKIT_LedgeJumpPress(int32_t firstFrame);
int32_t PLAYERKIT_LedgeScriptEnd(int32_t firstFrame);
bool PLAYERKIT_WriteLedgeScript(const std::string& folder, int32_t firstFrame, std::string* error);

// The walk off the block from a first frame, from her start in the yard: the
// hang script's keys take her onto the block's top (PLAYERKIT_HangScript:
// she catches its north ledge, shimmies east and climbs up); standing, she
// walks north (Up) off its north edge and falls to the yard's floor.
// Written as `edge.input` into a folder.
std::string PLAYERKIT_EdgeScript(int32_t firstFrame);
// The frame she starts walking off the top, and the last release.
int32_t PLAYERKIT_EdgeWalkPress(int32_t firstFrame);
int32_t PLAYERKIT_EdgeScriptEnd(int32_t firstFrame);
bool PLAYERKIT_WriteEdgeScript(const std::string& folder, int32_t firstFrame, std::string* error);
