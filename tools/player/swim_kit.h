#pragma once
#include <cstdint>
#include <string>

#include "tools/player/blend_kit.h"

class SectionBuilder;
struct ObjectDesc;

// The heroine's swimming for the data kit: the collision capsules of her
// water states.

// Her hips stand this high above her feet in the kit model; her capsule
// is carried at her hips.
constexpr float kSwimKitHipsHeight = 150.0f;
// In water her capsule sits about her reference point (her feet), where
// she floats at the surface, so that a pool's wall below its rim meets it.
constexpr float kSwimKitCapsuleRadius = 60.0f;
constexpr float kSwimKitCapsuleLength = 60.0f;

// Points the stroking, resting and climbing-out shapes of her data block
// at one capsule of that size.
void PLAYERKIT_PutSwimShapes(SectionBuilder& builder, uint32_t block);

// Her stroke speeds: each stroke the factor of her speed (world units a
// frame at the animation's own rate) and the rate it is reached at (units
// a frame each frame).
struct PlayerKitSwimTuning {
    // At the surface: the slow stroke, at rest, the fast stroke, both after
    // a fast one.
    float surfaceSlow[2] = {3.0f, 0.3f};
    float surfaceRestRate = 0.3f;
    float surfaceFast[2] = {6.0f, 0.5f};
    float surfaceAfterFastRate = 0.2f;
    // Under water: the slow stroke, its rate with a turn held, at rest, the
    // fast stroke.
    float underSlow[2] = {3.0f, 0.3f};
    float underTurnRate = 0.3f;
    float underRestRate = 0.3f;
    float underFast[2] = {6.0f, 0.5f};
    // Her pitch at the surface, lowest and highest (radians; more is her
    // head lower): about level.
    float surfacePitch[2] = {-0.17f, 0.17f};
    // The dive: the pitch it tips her by a frame (4096ths of a radian) and
    // the speed it sinks her at (units a frame).
    int16_t diveTip = 300;
    int16_t diveSink = 5;
    // Her steering in the water. Pitch (degrees, less is her head lower):
    // lowest and highest, and the target while the dive action (135) or
    // the rise action (136) is held, at rest and at full stick.
    int16_t pitchRange[2] = {-60, 60};
    int16_t divePitch[2] = {-45, -45};
    int16_t risePitch[2] = {45, 45};
    // Per set (stroking, calm or at rest, fast): the pitch's acceleration
    // and its speed limit, and the turn rate (4096ths of a turn a frame);
    // at the surface the turn rates alone (default, calm, fast).
    int16_t steering[3][3] = {{8, 60, 40}, {8, 60, 40}, {8, 60, 40}};
    int16_t surfaceTurn[3] = {40, 40, 40};
};
void PLAYERKIT_PutSwimTuning(SectionBuilder& builder, uint32_t block, const PlayerKitSwimTuning& tuning);

// The swim script from a first frame (frames of 1/30 s), played from her
// start in the yard: the Up arrow for 1.5 s runs her east off the floor
// into the pool, where she plunges and comes up by its east wall, the key
// up, and floats; C (the dive action) held for 100 frames dives her and
// keeps her under; let go, she rises and comes up; eight seconds later the
// Up arrow held for 2 s strokes her toward the east rim, within her reach,
// and she climbs out onto it. Written as `swim.input` into a folder.
std::string PLAYERKIT_SwimScript(int32_t firstFrame);
// The frames the first Up is let go, C goes down and is let go, the second
// Up goes down and is let go (the script's last key).
int32_t PLAYERKIT_SwimStrokeEnd(int32_t firstFrame);
int32_t PLAYERKIT_SwimDiveStart(int32_t firstFrame);
int32_t PLAYERKIT_SwimDiveEnd(int32_t firstFrame);
int32_t PLAYERKIT_SwimClimbStart(int32_t firstFrame);
int32_t PLAYERKIT_SwimScriptEnd(int32_t firstFrame);
bool PLAYERKIT_WriteSwimScript(const std::string& folder, int32_t firstFrame, std::string* error);

// Her swim animations, by place after her other rows: floating and
// stroking at the surface, coming up, the dive from the surface, treading
// and stroking under water, the plunge in and the climb out onto a ledge.
enum SwimKitAnim : int16_t {
    SWIMKIT_ANIM_FLOAT = 0,      // loop: at rest at the surface
    SWIMKIT_ANIM_STROKE = 1,     // loop: a slow stroke at the surface
    SWIMKIT_ANIM_FAST = 2,       // loop: a fast stroke (its end is the loop)
    SWIMKIT_ANIM_COME_UP = 3,    // once: her head breaks the surface
    SWIMKIT_ANIM_DIVE = 4,       // once: she tips forward and goes under
    SWIMKIT_ANIM_TREAD = 5,      // loop: at rest under water
    SWIMKIT_ANIM_SWIM = 6,       // loop: a stroke under water
    SWIMKIT_ANIM_PLUNGE = 7,     // once: she falls in
    SWIMKIT_ANIM_CLIMB_OUT = 8,  // once: she climbs out over the rim
    SWIMKIT_ANIMS
};
constexpr uint16_t kSwimKitDiveFrames = 40;
// The dive tips her forward over its first frames (signal 0x2) and sinks
// her over all of them (signal 0x1).
constexpr uint16_t kSwimKitDiveTipFrames = 12;
constexpr uint16_t kSwimKitClimbFrames = 30;
// The climb's root motion, in her own frame: up from the surface onto a rim
// 40 above it, and forward (her -y) over the rim. Its start is carried to
// the ledge's climb-out point (root motion through the blend's reference
// points), so a heroine that climbs out onto her feet has that point
// kSwimKitClimbRise below the ledge and kSwimKitClimbOutAcross into the
// water from it (her tuning's climb-out offsets, across and up).
constexpr float kSwimKitClimbRise = 40.0f;
constexpr float kSwimKitClimbForward = 120.0f;
constexpr int16_t kSwimKitClimbOutAcross = -60;

// Her records of the blend graph, by record number: the Part's numbers the
// water states read (403, 411 to 413, 421 to 423, 499) and those of the
// dive and the plunge.
enum SwimKitBlendRecord : int16_t {
    SWIMKIT_BLEND_COME_UP = 403,  // set 26: arriving at the surface
    SWIMKIT_BLEND_DIVE = 404,     // set 28: the dive from the surface
    SWIMKIT_BLEND_SURFACE_REST = 411,
    SWIMKIT_BLEND_SURFACE_SLOW = 412,
    SWIMKIT_BLEND_SURFACE_FAST = 413,
    SWIMKIT_BLEND_PLUNGE = 420,  // set 30
    SWIMKIT_BLEND_DEEP_REST = 421,
    SWIMKIT_BLEND_DEEP_SLOW = 422,
    SWIMKIT_BLEND_DEEP_FAST = 423,
    SWIMKIT_BLEND_CLIMB_OUT = 499,  // set 29
};

// Appends her swim animations over `segments` segments (ids from
// firstAnimId on), their events and one row each, in SwimKitAnim order;
// returns the first row.
int16_t PLAYERKIT_AddSwimAnimations(ObjectDesc* object, int32_t segments, int16_t firstAnimId);
// Adds her swim records to a graph (growing it to hold them), naming the
// rows from firstRow on; `stand` is the record she stands on once out.
void PLAYERKIT_AddSwimBlendRecords(KitBlendGraph* graph, int16_t firstRow, int16_t stand);
