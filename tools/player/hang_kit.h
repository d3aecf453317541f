#pragma once
#include <cstdint>
#include <string>

#include "tools/player/blend_kit.h"

class SectionBuilder;
struct ObjectDesc;
struct PlayerStickPreset;

// The heroine's ledge hang for the data kit: her grab, hang, shimmy,
// end-of-edge, climb-up and drop animations, and the hang tuning of her data
// block that names them.

// Her hang animations, by place after her other rows.
enum HangKitAnim : int16_t {
    HANGKIT_ANIM_GRAB = 0,      // once: her arms up, her legs swinging in under her
    HANGKIT_ANIM_IDLE = 1,      // loop: hanging by her hands
    HANGKIT_ANIM_SHIMMY = 2,    // loop: hand over hand along the edge (her root moves sideways)
    HANGKIT_ANIM_EDGE_END = 3,  // loop: reaching on at the end of the edge
    HANGKIT_ANIM_CLIMB_UP = 4,  // once: she pulls herself up and over
    HANGKIT_ANIM_DROP = 5,      // once: she lets go
    HANGKIT_ANIMS
};
// Frames of the ones that end (frames of 1/30 s), and how far the shimmy
// carries her along the edge a frame.
constexpr uint16_t kHangKitGrabFrames = 8;
constexpr uint16_t kHangKitClimbUpFrames = 20;
constexpr uint16_t kHangKitDropFrames = 6;
constexpr float kHangKitShimmySpeed = 2.0f;
// Where she hangs: her body (her root) this far out of the wall from her
// hands and this far under them. Her tuning holds it as her body's offset
// from her hands along her facing (toward the wall, so the way out is
// negative) and down.
constexpr float kHangKitBodyOut = 30.0f;
constexpr float kHangKitBodyDown = 150.0f;
// Where the climb-up stands her on the ledge's top: this far behind the edge.
constexpr float kHangKitStandBehind = 60.0f;
// How far the climb-up carries her root toward the wall and up, from where
// she hangs to where she stands.
constexpr float kHangKitClimbAhead = kHangKitBodyOut + kHangKitStandBehind;
constexpr float kHangKitClimbRise = kHangKitBodyDown;

// Her graph's records for the hang. The grab's record is her set while the
// grab is on top of the hang (the grab state plays its own animation, carried
// onto the edge by its alignment record); the others name the hang's rows.
// The climb-up's anim-graph state queues its record, which takes charge of
// her and, once the climb-up may end, stands her in her ground set.
enum HangKitBlendRecord : int16_t {
    HANGKIT_BLEND_GRAB = 230,
    HANGKIT_BLEND_IDLE = 231,
    HANGKIT_BLEND_SHIMMY = 232,
    HANGKIT_BLEND_CORNER_A = 233,
    HANGKIT_BLEND_CORNER_B = 234,
    HANGKIT_BLEND_CLIMB_UP = 235,
};
// The set the grab's record belongs to: the state pair of the hang with the
// grab on top.
constexpr int32_t kHangKitGrabSet = 23;

// Adds the hang's records to her graph: rows from firstRow on, `stand` the
// record the climb-up's end leads to.
void PLAYERKIT_AddHangBlendRecords(KitBlendGraph* graph, int16_t firstRow, int16_t stand);

// Appends her hang animations over `segments` segments (ids from
// firstAnimId on) and one row each, in HangKitAnim order; returns the first
// row.
int16_t PLAYERKIT_AddHangAnimations(ObjectDesc* object, int32_t segments, int16_t firstAnimId);
// The hang tuning in her data block, naming the rows from firstRow on.
void PLAYERKIT_PutHangTuning(SectionBuilder& builder, uint32_t block, int16_t firstRow);
// Her stick preset while she hangs (the tuning's hang preset index names it
// in her preset table): the stick keeps to her own axes, whichever way the
// camera looks along the wall as she catches it. Up reaches for the wall
// (quadrant 1), right moves her to her right along the edge (quadrant 4),
// which is the edge's own direction as she faces it.
PlayerStickPreset PLAYERKIT_HangStickPreset();
// Anim-graph programs for the hang rows from firstRow on: the state of a
// row's number queues that row (states below it, where the object has none,
// get empty ones).
void PLAYERKIT_AddHangPrograms(ObjectDesc* object, int16_t firstRow);
// Such programs for `count` rows from firstRow on; the state of alignedRow
// plays its row through the alignment record a grab from the air leaves, and
// the state of recordRow, when given, queues blend record `record` instead.
void PLAYERKIT_AddRowPrograms(ObjectDesc* object, int16_t firstRow, int16_t count, int16_t alignedRow,
                              int16_t recordRow = -1, int32_t record = -1);
// Both on her object: the animations, and the tuning after whatever its data
// block lays out; returns the first row (for her graph's hang records).
int16_t PLAYERKIT_AddHang(ObjectDesc* object, int16_t firstAnimId);

// The hang script from a first frame (frames of 1/30 s), from her start in
// the yard: she walks round the pool's north side to the yard's north-east
// corner and down its east side to the block's north face, and jumps (E);
// she catches the block's ledge, shimmies east along it (Left) and climbs
// up onto the block (E). Written as `hang.input` into a folder.
std::string PLAYERKIT_HangScript(int32_t firstFrame);
// The frames of the jump press and of the climb key's press.
int32_t PLAYERKIT_HangJumpPress(int32_t firstFrame);
int32_t PLAYERKIT_HangClimbPress(int32_t firstFrame);
bool PLAYERKIT_WriteHangScript(const std::string& folder, int32_t firstFrame, std::string* error);
