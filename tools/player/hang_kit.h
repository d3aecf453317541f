#pragma once
#include <cstdint>
#include <string>

class SectionBuilder;
struct ObjectDesc;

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

// Appends her hang animations over `segments` segments (ids from
// firstAnimId on) and one row each, in HangKitAnim order; returns the first
// row.
int16_t PLAYERKIT_AddHangAnimations(ObjectDesc* object, int32_t segments, int16_t firstAnimId);
// The hang tuning in her data block, naming the rows from firstRow on.
void PLAYERKIT_PutHangTuning(SectionBuilder& builder, uint32_t block, int16_t firstRow);
// Anim-graph programs for the hang rows from firstRow on: the state of a
// row's number queues that row (states below it, where the object has none,
// get empty ones).
void PLAYERKIT_AddHangPrograms(ObjectDesc* object, int16_t firstRow);
// Such programs for `count` rows from firstRow on; the state of alignedRow
// plays its row through the alignment record a grab from the air leaves.
void PLAYERKIT_AddRowPrograms(ObjectDesc* object, int16_t firstRow, int16_t count, int16_t alignedRow);
// Both on her object: the animations, and the tuning after whatever its data
// block lays out.
void PLAYERKIT_AddHang(ObjectDesc* object, int16_t firstAnimId);

// The hang script from a first frame (frames of 1/30 s), from her start in
// the yard: she walks round the pool's north side to the yard's north-east
// corner and down its east side to the block's north face, and jumps (E);
// she catches the block's ledge. Written as `hang.input` into a folder.
std::string PLAYERKIT_HangScript(int32_t firstFrame);
// The frame of the jump press.
int32_t PLAYERKIT_HangJumpPress(int32_t firstFrame);
bool PLAYERKIT_WriteHangScript(const std::string& folder, int32_t firstFrame, std::string* error);
