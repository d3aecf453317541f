#pragma once
#include <cstdint>
#include <string>

#include "tools/player/player_kit.h"
#include "tools/units/general_bank.h"

struct ObjectDesc;
struct UnitMarkupDesc;

// The heroine on a horizontal pole for the data kit: her catch, idle hang,
// swing, turn and let-go animations under the pole's tuning fields, the
// swing's window tables and bands, how her jump reaches a pole, the pole
// kind's margins in the general data, the hall's pole, and a script that
// jumps her onto it, swings her and lets her go into the release jump.

// Her pole animations, by place after her other rows.
enum PoleKitAnim : int16_t {
    POLEKIT_ANIM_CATCH = 0,  // once: her hands close on the pole, her legs swing in
    POLEKIT_ANIM_IDLE = 1,   // loop: hanging still
    POLEKIT_ANIM_SWING = 2,  // once, replayed while she swings: legs forward, back and forward
    POLEKIT_ANIM_TURN = 3,   // once: a turn under the pole
    POLEKIT_ANIM_LET_GO = 4,  // once: her hands open
    POLEKIT_ANIMS
};
constexpr uint16_t kPoleKitSwingFrames = 30;
// The swing's release window: her legs at their forward reach.
constexpr uint16_t kPoleKitReleaseFirst = 18, kPoleKitReleaseLast = 24;

// The hall's pole: along y at x 450 from the south pillar's north face
// northward, high enough that she hangs clear of the floor (her grip is 256
// over her feet) and far enough south that neither her jump to the hall's
// rope nor her jump off its swing passes it.
constexpr float kPoleKitGrip = 256.0f;
constexpr float kPoleKitX = 450.0f, kPoleKitSouthY = -275.0f, kPoleKitNorthY = -185.0f, kPoleKitHeight = 330.0f;
UnitMarkupDesc PLAYERKIT_HallPole();

// How her jump reaches a pole, and the pole kind's margins: her body from
// `below` under the pole to `above` over it, within `around` of it.
PlayerKitMarkupReach PLAYERKIT_PoleReach();
GeneralMarkupMarginsDesc PLAYERKIT_PoleMargins();
// Her stick on a pole is her own, measured against the pole's frame.
PlayerStickPreset PLAYERKIT_PoleStickPreset();

// Appends her pole animations over `segments` segments (ids from
// firstAnimId on) and one row each, in PoleKitAnim order; returns the first
// row.
int16_t PLAYERKIT_AddPoleAnimations(ObjectDesc* object, int32_t segments, int16_t firstAnimId);
// The pole's tuning with its animation fields naming rows from firstRow:
// every role plays one of the five, and the swing's windows and bands.
PlayerKitTuning PLAYERKIT_PoleTuning(int16_t firstRow);
// Both on her object: the animations and their anim-graph states, and after
// whatever its data block lays out the pole's tuning over it.
void PLAYERKIT_AddPole(ObjectDesc* object, int16_t firstAnimId);

// The pole script from a first frame (frames of 1/30 s), from her start in
// the hall: she runs to the south pillar, turns east under the pole and
// jumps (E); on the pole the stick toward her facing swings her, and E in
// the swing arms the release, which lets her go into the release jump in
// the swing's release window. Written as `pole.input`
// into a folder.
std::string PLAYERKIT_PoleScript(int32_t firstFrame);
int32_t PLAYERKIT_PoleScriptEnd(int32_t firstFrame);
bool PLAYERKIT_WritePoleScript(const std::string& folder, int32_t firstFrame, std::string* error);
