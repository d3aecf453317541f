#pragma once
#include <cstdint>
#include <string>

#include "tools/player/blend_kit.h"
#include "tools/player/player_kit.h"
#include "tools/units/general_bank.h"

class SectionBuilder;
struct ObjectDesc;

// The heroine's ladders for the data kit: her ladder animations (the catch,
// hanging on, a rung up, a rung down, off over the top and off at the
// foot, letting go), the ladder tuning of her data block, her reach record
// and the margins of the ladder kind, and the blend records that climb her.

enum LadderKitAnim : int16_t {
    LADDERKIT_ANIM_CATCH = 0,       // once: her hands close on a rung
    LADDERKIT_ANIM_HOLD = 1,        // loop: hanging on
    LADDERKIT_ANIM_UP = 2,          // loop: a rung up (her root rises one step)
    LADDERKIT_ANIM_DOWN = 3,        // loop: a rung down
    LADDERKIT_ANIM_OFF_TOP = 4,     // once: up over the top and forward onto it
    LADDERKIT_ANIM_OFF_BOTTOM = 5,  // once: her feet onto the floor
    LADDERKIT_ANIM_LET_GO = 6,      // once: her hands open
    LADDERKIT_ANIMS
};

// Her ladder in world units. Rungs lie kLadderKitStep apart; her hands on a
// rung, her root hangs kLadderKitHandsAbove under them and kLadderKitOut out
// from the ladder along its normal (her standing jump at the yard's ladder
// tops out with her root 140 up: she catches it with her root some 80 up).
// A loop of a rung up or down takes kLadderKitStepFrames frames (of 1/30 s).
constexpr int16_t kLadderKitStep = 20;
constexpr int16_t kLadderKitHandsAbove = 60;
constexpr int16_t kLadderKitOut = 100;
constexpr uint16_t kLadderKitStepFrames = 10;
// Off over the top: her root rises by her hands' height and moves this far
// on, past the edge onto the top.
constexpr float kLadderKitOffTopForward = 160.0f;
constexpr uint16_t kLadderKitOffTopFrames = 20;

// Blend records of the ladder (set 16, the ladder base with its climb).
// While one of 100 to 104 plays the climb leaves its limits to it: those
// are the ones that carry her off the ladder. Hanging on and the climbs
// come after, where the limits hold her every frame.
enum LadderKitBlendRecord : int16_t {
    LADDERKIT_BLEND_OFF_TOP = 100,
    LADDERKIT_BLEND_OFF_BOTTOM = 102,
    LADDERKIT_BLEND_HOLD = 105,
    LADDERKIT_BLEND_UP = 106,
    LADDERKIT_BLEND_DOWN = 107,
};

// Appends her ladder animations over `segments` segments (ids from
// firstAnimId on) and one row each, in LadderKitAnim order, with an
// anim-graph state for each row that plays it (the catch through the
// alignment record a catch leaves); returns the first row.
int16_t PLAYERKIT_AddLadderAnimations(ObjectDesc* object, int32_t segments, int16_t firstAnimId);
// The ladder tuning in her data block, naming the rows from firstRow on.
void PLAYERKIT_PutLadderTuning(SectionBuilder& builder, uint32_t block, int16_t firstRow);
// Her reach record for ladders and the ladder kind's margins in the
// general data.
PlayerKitMarkupReach PLAYERKIT_LadderReach();
GeneralMarkupMarginsDesc PLAYERKIT_LadderMargins();
// Adds the ladder's records to her graph (rows from firstRow on); `stand`
// is the record she stands in once off the ladder.
void PLAYERKIT_AddLadderBlendRecords(KitBlendGraph* graph, int16_t firstRow, int16_t stand);

// The ladder script from a first frame (frames of 1/30 s), from her start
// in the yard: the hang script's way to the block's north face; once the
// yard's opening scene has ended, walking (R), west along the face (Down),
// south along the block's west face to the yard's south wall (Right) and
// square to the ladder (Up with Right); the jump (E) catches the ladder.
// Held Down takes her down it, held Up back up and over the top onto the
// block. Written as `ladder.input`.
std::string PLAYERKIT_LadderScript(int32_t firstFrame);
// The frames of the jump press, of the climb down's start and of the climb
// up's start.
int32_t PLAYERKIT_LadderJumpPress(int32_t firstFrame);
int32_t PLAYERKIT_LadderDownStart(int32_t firstFrame);
int32_t PLAYERKIT_LadderUpStart(int32_t firstFrame);
int32_t PLAYERKIT_LadderScriptEnd(int32_t firstFrame);
bool PLAYERKIT_WriteLadderScript(const std::string& folder, int32_t firstFrame, std::string* error);
